#include <kodb/database/core/database_functions.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>

#include "parametric/dynblocks/door_drawing.h"
#include "parametric/dynblocks/references/representations/result_reuse.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;

// The door and three more references of it; the last is set to a width of 12 when asked, which has the drawing's
// representations watched.
struct Doors : DoorDrawing
{
    std::vector<KoDbObjectId> doors;

    explicit Doors(bool lastSet = true)
    {
        doors.push_back(reference);
        for (int i = 1; i < 4; ++i)
            doors.push_back(
                appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(30.0 * i, 0, 0), block)));
        if (lastSet) {
            EXPECT_EQ(setProperty(doors[3], u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        }
    }

    KoDbObjectId blockOf(std::size_t door) const { return shownBlock(doors[door]); }
};

// A context of a door, with the door open for read while it lives.
struct DoorContext
{
    KoDbBlockReference* door = nullptr;
    std::unique_ptr<KoDbBlockRefContext> context;

    explicit DoorContext(KoDbObjectId id)
    {
        EXPECT_EQ(kodbOpenKoDbObject(door, id, KoDb::kForRead), Tarn::eOk);
        context = std::make_unique<KoDbBlockRefContext>(door, kDoorGraphKey);
    }
    ~DoorContext()
    {
        context.reset();
        if (door) {
            EXPECT_EQ(door->close(), Tarn::eOk);
        }
    }
    DoorContext(const DoorContext&) = delete;
    DoorContext& operator=(const DoorContext&) = delete;

    KoDbBlockParamNodeRef parameter(const char16_t* name) const
    {
        KoArray<KoDbBlockParamNodeRef> parameters;
        EXPECT_EQ(context->getParameterList(parameters), Tarn::eOk);
        for (int i = 0; i < parameters.length(); ++i)
            if (parameters[i].name == name)
                return parameters[i];
        ADD_FAILURE() << "no parameter of that name";
        return {};
    }
    double distance() const
    {
        KoDbBlkParamPropertyDescriptor descriptor;
        descriptor.name = u"Distance";
        KoDbEvalVariant value;
        EXPECT_EQ(context->getPropertyValue(parameter(u"Width"), descriptor, value), Tarn::eOk);
        return value.type() == KoDbEvalVariant::kReal ? value.real() : -1.0;
    }
    std::vector<std::u16string> parameterNames() const
    {
        KoArray<KoDbBlockParamNodeRef> parameters;
        EXPECT_EQ(context->getParameterList(parameters), Tarn::eOk);
        std::vector<std::u16string> names;
        for (int i = 0; i < parameters.length(); ++i)
            names.emplace_back(parameters[i].name.kwszPtr());
        return names;
    }
};

// A door whose instance data hold another width reads its own width, also on the block that doors of another width
// show and after one of them was read.
TEST(PreparedGraph, AReferenceWithOtherInstanceDataReadsItsOwnValues)
{
    Doors drawing(false);
    for (std::size_t door = 0; door < 3; ++door)
        ASSERT_EQ(setProperty(drawing.doors[door], u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
    ASSERT_EQ(setProperty(drawing.doors[3], u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    KoDbBlockReference* moved = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(moved, drawing.doors[3], KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(moved->setBlockTableRecord(drawing.blockOf(0)), Tarn::eOk);
    ASSERT_EQ(moved->close(), Tarn::eOk);

    EXPECT_DOUBLE_EQ(propertyValue(drawing.doors[0], u"Distance").real(), 12.0);
    EXPECT_DOUBLE_EQ(propertyValue(drawing.doors[3], u"Distance").real(), 15.0);
    EXPECT_DOUBLE_EQ(propertyValue(drawing.doors[1], u"Distance").real(), 12.0);
}

// Changes the first node of the door's graph, its width parameter, opened for write.
template <typename Parameter, typename Change>
void changeWidthParameter(const Doors& drawing, const Change& change)
{
    KoDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, drawing.block, KoDb::kForRead), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);
    KoArray<std::uint32_t> nodes;
    ASSERT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
    KoDbObject* node = nullptr;
    ASSERT_EQ(graph->getNode(nodes[0], KoDb::kForWrite, node), Tarn::eOk);
    auto* width = Parameter::cast(node);
    ASSERT_NE(width, nullptr);
    change(*width);
    ASSERT_EQ(node->close(), Tarn::eOk);
    ASSERT_EQ(graph->close(), Tarn::eOk);
}

// Renames the first node of the door's graph, a parameter.
void renameFirstParameter(const Doors& drawing, const char16_t* name)
{
    changeWidthParameter<KoDbBlockParameter>(
        drawing, [&](KoDbBlockParameter& width) { ASSERT_EQ(width.setName(name), Tarn::eOk); });
}

// A change of the definition's graph after one door was read is seen by the next door read: one that the drawing
// told, one made while it told nothing, and one made while it told nothing of the reads either.
TEST(PreparedGraph, AChangedDefinitionIsReadAfresh)
{
    enum class Told { kAll, kNotTheChange, kNothing };
    for (const Told told : {Told::kAll, Told::kNotTheChange, Told::kNothing}) {
        SCOPED_TRACE(static_cast<int>(told));
        Doors drawing;
        const bool was = told == Told::kNothing && kodbSetDbNotificationSuppression(&drawing.database, true);
        {
            DoorContext first(drawing.doors[0]);
            EXPECT_EQ(first.parameterNames()[0], u"Width");
        }
        if (told == Told::kNotTheChange)
            (void)kodbSetDbNotificationSuppression(&drawing.database, true);
        renameFirstParameter(drawing, u"Breadth");
        if (told == Told::kNotTheChange)
            (void)kodbSetDbNotificationSuppression(&drawing.database, false);
        DoorContext second(drawing.doors[1]);
        EXPECT_EQ(second.parameterNames()[0], u"Breadth");
        if (told == Told::kNothing)
            (void)kodbSetDbNotificationSuppression(&drawing.database, was);
    }
}

// Gives the door's width a description and a list of the widths 10 and 16.
void describeWidth(const Doors& drawing)
{
    changeWidthParameter<KoDbBlockLinearParameter>(drawing, [](KoDbBlockLinearParameter& width) {
        EXPECT_EQ(width.setDistanceDescription(u"Clear width"), Tarn::eOk);
        KoDbBlockParamValueSet set = width.valueSet();
        KoArray<double> values;
        values.append(10);
        values.append(16);
        set.setValueList(values, true);
        EXPECT_EQ(width.setValueSet(set), Tarn::eOk);
    });
}

// The description of a door's width and how many widths it allows, as a new list of its properties gives them.
std::pair<std::u16string, int> widthAsListed(KoDbObjectId door)
{
    KoArray<KoDbDynBlockReferenceProperty> properties;
    KoDbDynBlockReference(door).getBlockProperties(properties);
    for (int i = 0; i < properties.length(); ++i)
        if (properties[i].propertyName() == u"Distance") {
            KoArray<KoDbEvalVariant> allowed;
            (void)properties[i].getAllowedValues(allowed);
            return {properties[i].description().kwszPtr(), allowed.length()};
        }
    ADD_FAILURE() << "no width listed";
    return {};
}

// A door whose properties a host holds, so that its context stays cached, lists a change of its definition's
// graph as a door that nothing holds does, in a drawing whose changes are watched and in one whose are not, also
// when the drawing told nothing of the change; a width set on it afterwards keeps to the new list.
TEST(PreparedGraph, AHeldContextListsAChangedDefinition)
{
    struct Case
    {
        bool watched;
        bool told;
    };
    for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << c.watched << c.told);
        Doors drawing(c.watched);
        KoArray<KoDbDynBlockReferenceProperty> held;
        KoDbDynBlockReference(drawing.doors[0]).getBlockProperties(held);
        ASSERT_EQ(widthAsListed(drawing.doors[0]).first, u"");
        if (!c.told)
            (void)kodbSetDbNotificationSuppression(&drawing.database, true);
        describeWidth(drawing);
        if (!c.told)
            (void)kodbSetDbNotificationSuppression(&drawing.database, false);
        const std::pair<std::u16string, int> expected{u"Clear width", 2};
        EXPECT_EQ(widthAsListed(drawing.doors[1]), expected);
        EXPECT_EQ(widthAsListed(drawing.doors[0]), expected);
        EXPECT_EQ(setProperty(drawing.doors[0], u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
        EXPECT_DOUBLE_EQ(propertyValue(drawing.doors[0], u"Distance").real(), 16.0);
    }
}

// Three doors read alike. One has a node of its context opened for write and changed, another is given a width:
// the third still reads what it has, and a context made afresh for a door reads the same.
TEST(PreparedGraph, AContextThatChangesItsGraphLeavesTheOthersTheirs)
{
    Doors drawing;
    DoorContext first(drawing.doors[0]);
    DoorContext second(drawing.doors[1]);
    DoorContext third(drawing.doors[2]);
    for (const DoorContext* context : {&first, &second, &third})
        EXPECT_DOUBLE_EQ(context->distance(), 10.0);

    KoDbObject* node = nullptr;
    ASSERT_EQ(second.context->getNodeObject(second.parameter(u"Width").nodeId, KoDb::kForWrite, node), Tarn::eOk);
    auto* width = KoDbBlockParameter::cast(node);
    ASSERT_NE(width, nullptr);
    ASSERT_EQ(width->setName(u"Breadth"), Tarn::eOk);
    (void)node->close();
    EXPECT_EQ(second.parameterNames()[0], u"Breadth");
    EXPECT_EQ(third.parameterNames()[0], u"Width");

    ASSERT_EQ(first.context->makeNodeActive(first.parameter(u"Width")), Tarn::eOk);
    ASSERT_EQ(first.context->setPropertyValue(u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
    ASSERT_EQ(first.context->evaluateActiveNode(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(first.distance(), 14.0);
    EXPECT_DOUBLE_EQ(third.distance(), 10.0);
    DoorContext fresh(drawing.doors[2]);
    EXPECT_DOUBLE_EQ(fresh.distance(), 10.0);
    EXPECT_EQ(fresh.parameterNames()[0], u"Width");
}

// A door whose instance data hold another width but that shows the block of doors set alike has its properties
// listed and held; two of the others are then set to a width, and a third is read. Set to the same width, the held
// door does not take the result that the others' update kept: it reaches what it reaches with the reuse off.
TEST(PreparedGraph, AHeldContextOfOtherInstanceDataTakesNoResultKeptSince)
{
    const auto run = [](bool reuse, std::uint64_t& reused) {
        kodb::dynblocks::setResultReuse(reuse);
        Doors drawing(false);
        for (std::size_t door = 0; door < 3; ++door)
            EXPECT_EQ(setProperty(drawing.doors[door], u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        EXPECT_EQ(setProperty(drawing.doors[3], u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
        KoDbBlockReference* moved = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(moved, drawing.doors[3], KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(moved->setBlockTableRecord(drawing.blockOf(0)), Tarn::eOk);
        EXPECT_EQ(moved->close(), Tarn::eOk);

        KoDbDynBlockReference held(drawing.doors[3]);
        KoArray<KoDbDynBlockReferenceProperty> properties;
        held.getBlockProperties(properties);
        for (std::size_t door = 0; door < 2; ++door)
            EXPECT_EQ(setProperty(drawing.doors[door], u"Distance", KoDbEvalVariant(13.0)), Tarn::eOk);
        EXPECT_DOUBLE_EQ(propertyValue(drawing.doors[2], u"Distance").real(), 12.0);
        const std::uint64_t before = kodb::dynblocks::resultReuseCount();
        for (int i = 0; i < properties.length(); ++i)
            if (properties[i].propertyName() == u"Distance") {
                EXPECT_EQ(properties[i].setValue(KoDbEvalVariant(13.0)), Tarn::eOk);
            }
        reused = kodb::dynblocks::resultReuseCount() - before;
        return std::make_pair(shownWidth(drawing.doors[3]), propertyValue(drawing.doors[3], u"Distance").real());
    };
    std::uint64_t reusedOn = 0;
    std::uint64_t reusedOff = 0;
    const auto on = run(true, reusedOn);
    const auto off = run(false, reusedOff);
    kodb::dynblocks::setResultReuse(true);
    EXPECT_EQ(reusedOn, 0u);
    EXPECT_DOUBLE_EQ(on.first, off.first);
    EXPECT_DOUBLE_EQ(on.second, off.second);
}

} // namespace
