/*
 * Checks that parameters and their authoring entities, when built from a name and points, hold
 * those values in every place they are kept, and that entities answer snaps, grip moves and
 * listings. The constructor tests gather the kinds under their common base class and then cast
 * back to look at what one kind adds. The listing tests share the global gListed, which
 * ListCapture fills through the console hooks while it lives. Captures therefore have to follow
 * one another and not overlap.
 */
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>

#include <kodb/geometry/linear/matrix3d.h>

#include <kodb/foundation/basics/assertions.h>
#include <kodb/platform/interop/guid.h>

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

// Compares within the geometry library's default tolerance and prints the actual coordinates on
// failure.
void expectAt(const KoGePoint3d& actual, const KoGePoint3d& expected)
{
    EXPECT_TRUE(actual.isEqualTo(expected)) << actual.x << ", " << actual.y << ", " << actual.z;
}

// A parameter made with its points holds them as current, updated and definition copies, keeps the element name
// and still has its kind's own defaults.
TEST(ParameterConstructors, TheNamedFormsPlaceEveryCopyOfTheirPoints)
{
    const KoGePoint3d base(1, 2, 0);
    const KoGePoint3d end(4, 6, 0);
    // The casts further down pick elements by position: 0 is linear, 1 polar, 4 alignment and 5
    // rotation. A new kind inserted before these would make the static_casts wrong without a
    // compile error.
    std::unique_ptr<KoDbBlock2PtParameter> twoPoint[] = {
        std::make_unique<KoDbBlockLinearParameter>(u"Width", base, end),
        std::make_unique<KoDbBlockPolarParameter>(u"Width", base, end),
        std::make_unique<KoDbBlockXYParameter>(u"Width", base, end),
        std::make_unique<KoDbBlockFlipParameter>(u"Width", base, end),
        std::make_unique<KoDbBlockAlignmentParameter>(u"Width", base, end),
        std::make_unique<KoDbBlockRotationParameter>(u"Width", base, end, KoGePoint3d(2, 3, 0)),
    };
    for (const auto& parameter : twoPoint) {
        EXPECT_EQ(parameter->name(), KoString(u"Width"));
        for (const KoGePoint3d& point :
             {parameter->basePoint(), parameter->updatedBasePoint(), parameter->definitionBasePoint()})
            expectAt(point, base);
        for (const KoGePoint3d& point :
             {parameter->endPoint(), parameter->updatedEndPoint(), parameter->definitionEndPoint()})
            expectAt(point, end);
    }
    // From (1,2) to (4,6) is 3 across and 4 up, so the distance is 5.
    EXPECT_EQ(static_cast<KoDbBlockLinearParameter*>(twoPoint[0].get())->distance(), 5.0);
    // No angle point is passed for a polar parameter; it is placed 10 units along X from the base,
    // at (11,2).
    expectAt(static_cast<KoDbBlockPolarParameter*>(twoPoint[1].get())->baseAnglePoint(), {11, 2, 0});
    auto* rotation = static_cast<KoDbBlockRotationParameter*>(twoPoint[5].get());
    expectAt(rotation->baseAnglePoint(), {2, 3, 0});
    // From the base (1,2) to (2,3) is one step in X and one in Y, which is 45 degrees or pi/4.
    EXPECT_NEAR(rotation->baseAngle(), std::numbers::pi / 4, 1e-12);
    EXPECT_TRUE(static_cast<KoDbBlockAlignmentParameter*>(twoPoint[4].get())->alignPerpendicular());

    const KoGePoint3d at(7, 8, 0);
    KoDbBlockPointParameter point(u"Hinge", at, KoGePoint3d(9, 9, 0));
    KoDbBlockVisibilityParameter visibility(u"Swing", at);
    KoDbBlockLookupParameter lookup(u"Sizes", at);
    // The casts give all three pointers one type, which a braced list in a range-based for needs.
    for (const KoDbBlock1PtParameter* parameter :
         {static_cast<KoDbBlock1PtParameter*>(&point), static_cast<KoDbBlock1PtParameter*>(&visibility),
          static_cast<KoDbBlock1PtParameter*>(&lookup)}) {
        for (const KoGePoint3d& p : {parameter->point(), parameter->updatedPoint(), parameter->definitionPoint()})
            expectAt(p, at);
    }
    EXPECT_EQ(point.name(), KoString(u"Hinge"));
    expectAt(point.definitionLabelPoint(), {9, 9, 0});
    // The property label is not an argument of the constructor, so a text here shows that the
    // kind's default was still set.
    EXPECT_FALSE(point.positionName().isEmpty());
    EXPECT_EQ(lookup.name(), KoString(u"Sizes"));
    EXPECT_FALSE(lookup.lookupName().isEmpty());
}

// The authoring entities made with their points hold them as definition points and keep the element name.
TEST(ParameterConstructors, TheNamedEntityFormsTakeTheirDefinitionPoints)
{
    const KoGePoint3d base(1, 2, 0);
    const KoGePoint3d end(4, 6, 0);
    std::unique_ptr<KoDbBlock2PtParameterEntity> twoPoint[] = {
        std::make_unique<KoDbBlockLinearParameterEntity>(u"Width", base, end),
        std::make_unique<KoDbBlockPolarParameterEntity>(u"Width", base, end),
        std::make_unique<KoDbBlockXYParameterEntity>(u"Width", base, end),
        std::make_unique<KoDbBlockFlipParameterEntity>(u"Width", base, end),
        std::make_unique<KoDbBlockAlignmentParameterEntity>(u"Width", base, end),
        std::make_unique<KoDbBlockRotationParameterEntity>(u"Width", base, end, KoGePoint3d(2, 3, 0)),
    };
    for (const auto& entity : twoPoint) {
        EXPECT_EQ(entity->name(), KoString(u"Width"));
        expectAt(entity->definitionBasePoint(), base);
        expectAt(entity->definitionEndPoint(), end);
        EXPECT_DOUBLE_EQ(entity->definitionDistance(), 5.0);
    }
    expectAt(static_cast<KoDbBlockRotationParameterEntity*>(twoPoint[5].get())->definitionBaseAnglePoint(), {2, 3, 0});
    const KoGePoint3d at(7, 8, 0);
    KoDbBlockPointParameterEntity point(u"Hinge", at, KoGePoint3d(9, 9, 0));
    KoDbBlockVisibilityParameterEntity visibility(u"Swing", at);
    KoDbBlockLookupParameterEntity lookup(u"Sizes", at);
    for (const KoDbBlock1PtParameterEntity* entity :
         {static_cast<KoDbBlock1PtParameterEntity*>(&point), static_cast<KoDbBlock1PtParameterEntity*>(&visibility),
          static_cast<KoDbBlock1PtParameterEntity*>(&lookup)})
        expectAt(entity->definitionPoint(), at);
    expectAt(point.definitionLabelPoint(), {9, 9, 0});
    EXPECT_EQ(lookup.name(), KoString(u"Sizes"));
    // The node and insertion snaps find the point of every one-point entity; the others nothing.
    for (const KoDbBlock1PtParameterEntity* entity :
         {static_cast<KoDbBlock1PtParameterEntity*>(&visibility), static_cast<KoDbBlock1PtParameterEntity*>(&lookup)})
        for (const std::int32_t mode : {KoDb::kOsModeNode, KoDb::kOsModeIns, KoDb::kOsModeEnd}) {
            // The arrays are new for each mode, so their length counts the snaps of that mode
            // alone.
            KoGePoint3dArray snaps;
            KoArray<std::int32_t> ids;
            EXPECT_EQ(entity->getOsnapPoints(mode, 0, at, at, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
            // An end snap finds nothing, yet the call still succeeds; no result is not an error.
            ASSERT_EQ(snaps.length(), mode == KoDb::kOsModeEnd ? 0 : 1);
            if (mode != KoDb::kOsModeEnd)
                expectAt(snaps[0], at);
        }
}

// The dimension line of a distance entity moves off along the normal of its direction; where the two points meet it
// keeps its plain distance from them.
TEST(ParameterConstructors, TheDimensionLineGripSetsTheOffset)
{
    // The line runs along X, so its normal is Y. Of the move (3,4) only the 4 counts towards the
    // offset, and the 3 along the line is lost.
    KoDbBlockLinearParameterEntity along(u"Width", KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
    KoArray<std::int32_t> line;
    // Index 2 is the grip of the dimension line, the one whose move changes the offset.
    line.append(2);
    ASSERT_EQ(along.moveGripPointsAt(line, KoGeVector3d(3, 4, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(along.offset(), 4.0);
    // With both points at (1,1) there is no direction and so no normal; the offset becomes the
    // length of the move, 5 for (3,4).
    KoDbBlockLinearParameterEntity point(u"Width", KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 0));
    ASSERT_EQ(point.moveGripPointsAt(line, KoGeVector3d(3, 4, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(point.offset(), 5.0);
    // The same list now names grips 2 and 3, and the move is refused.
    line.append(3);
    EXPECT_EQ(point.moveGripPointsAt(line, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
}

// Global so that the hook lambdas can reach it without a capture.
std::u16string gListed;

// What a listing prints, while it lives.
struct ListCapture
{
    // The text is emptied first, so each capture holds only what was printed since it began. The
    // listing arrives in pieces, which are appended.
    ListCapture()
    {
        gListed.clear();
        kodb::setConsoleLogHooks([] { return true; }, [](const char16_t* text) { gListed += text; });
    }
    // Clears the hooks for everyone, so of two overlapping captures the first to end would silence
    // the other. The text gathered so far stays in gListed.
    ~ListCapture() { kodb::setConsoleLogHooks(nullptr, nullptr); }
};

// Each kind of parameter entity names its kind, answers a class identifier of its own and lists its kind, its
// name and what it shows.
TEST(ParameterEntityKinds, EachKindNamesItselfAndListsItsState)
{
    // Positions 0 and 8 are used again below; they are the two entities built with a name and
    // points to look for in the listing.
    std::unique_ptr<KoDbBlockParameterEntity> entities[] = {
        std::make_unique<KoDbBlockLinearParameterEntity>(u"Width", KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)),
        std::make_unique<KoDbBlockPolarParameterEntity>(),
        std::make_unique<KoDbBlockXYParameterEntity>(),
        std::make_unique<KoDbBlockPointParameterEntity>(),
        std::make_unique<KoDbBlockBasepointParameterEntity>(),
        std::make_unique<KoDbBlockRotationParameterEntity>(),
        std::make_unique<KoDbBlockFlipParameterEntity>(),
        std::make_unique<KoDbBlockAlignmentParameterEntity>(),
        std::make_unique<KoDbBlockVisibilityParameterEntity>(u"Swing", KoGePoint3d(1, 2, 3)),
        std::make_unique<KoDbBlockLookupParameterEntity>(),
    };
    // Sets drop duplicates, so ten entities leave ten entries only if no two kinds share a type
    // text or an identifier.
    std::set<std::u16string> types;
    std::set<std::uint32_t> classes;
    for (const auto& entity : entities) {
        const std::u16string type(entity->type().kwszPtr());
        EXPECT_FALSE(type.empty());
        types.insert(type);
        kodb::platform::Guid id;
        EXPECT_EQ(entity->getClassID(&id), Tarn::eOk);
        // The first field of the identifier is enough: if these differ, the whole identifiers
        // differ.
        classes.insert(id.data1);
        const ListCapture capture;
        entity->list();
        // The narrowing to std::string only serves the failure message.
        EXPECT_NE(gListed.find(type), std::u16string::npos) << std::string(type.begin(), type.end());
    }
    EXPECT_EQ(types.size(), 10u);
    EXPECT_EQ(classes.size(), 10u);

    {
        // The inner block ends this capture before the next begins.
        const ListCapture capture;
        entities[0]->list();
        EXPECT_NE(gListed.find(u"Width"), std::u16string::npos);
        // Only the start of the number is matched, so the decimals that follow are left open; the
        // point of the visibility entity below is matched with all six.
        EXPECT_NE(gListed.find(u"X=10"), std::u16string::npos);
        EXPECT_NE(gListed.find(u"Distance: 10"), std::u16string::npos);
    }
    const ListCapture capture;
    entities[8]->list();
    EXPECT_NE(gListed.find(u"Swing"), std::u16string::npos);
    EXPECT_NE(gListed.find(u"X=1.000000  Y=2.000000  Z=3.000000"), std::u16string::npos);
}

} // namespace

namespace {

// The captions of the lines that a listing prints from its kind's type line on, in order.
std::vector<std::u16string> captionsFromTypeLine(const KoDbBlockParameterEntity& entity)
{
    const ListCapture capture;
    entity.list();
    std::vector<std::u16string> captions;
    std::size_t start = 0;
    while (start < gListed.size()) {
        std::size_t end = gListed.find(u'\n', start);
        // A last line without a line break still counts: its end is the end of the text, and start
        // then moves past it and stops the loop.
        if (end == std::u16string::npos)
            end = gListed.size();
        std::u16string line = gListed.substr(start, end - start);
        start = end + 1;
        // For a line of spaces only, the search gives npos and the erase empties the line, which
        // the colon check then drops.
        line.erase(0, line.find_first_not_of(u' '));
        const std::size_t colon = line.find(u':');
        if (colon == std::u16string::npos)
            continue;
        // Until the exact type line is met everything is skipped, so lines printed ahead of it do
        // not enter the result.
        if (captions.empty() && line != u"Type: " + std::u16string(entity.type().kwszPtr()))
            continue;
        captions.push_back(line.substr(0, colon));
    }
    return captions;
}

// The seven kinds of one- and two-point entities list their own lines in their own order; a base point has no
// name line.
TEST(ParameterEntityKinds, EachKindListsItsLinesInItsOrder)
{
    // Pairs an entity with the captions its listing must begin with, from the type line on.
    struct Case
    {
        std::unique_ptr<KoDbBlockParameterEntity> entity;
        std::vector<std::u16string> captions;
    };
    Case cases[] = {
        {std::make_unique<KoDbBlockPointParameterEntity>(),
         {u"Type", u"Name", u"Position name", u"Base point", u"Label point"}},
        {std::make_unique<KoDbBlockBasepointParameterEntity>(), {u"Type", u"Base point"}},
        {std::make_unique<KoDbBlockRotationParameterEntity>(),
         {u"Type", u"Name", u"Angle name", u"Base point", u"End point", u"Radius", u"Offset", u"Base angle", u"Angle"}},
        {std::make_unique<KoDbBlockFlipParameterEntity>(),
         {u"Type", u"Name", u"Flip label", u"Base state label", u"Flipped state label", u"Base point", u"End point",
          u"Label point", u"Angle"}},
        {std::make_unique<KoDbBlockAlignmentParameterEntity>(), {u"Type", u"Name", u"Base point", u"Angle"}},
        {std::make_unique<KoDbBlockVisibilityParameterEntity>(),
         {u"Type", u"Name", u"Visibility label", u"Base point"}},
        {std::make_unique<KoDbBlockLookupParameterEntity>(), {u"Type", u"Name", u"Lookup label", u"Base point"}},
    };
    for (const Case& c : cases) {
        const std::u16string type(c.entity->type().kwszPtr());
        SCOPED_TRACE(std::string(type.begin(), type.end()));
        std::vector<std::u16string> captions = captionsFromTypeLine(*c.entity);
        // What a value set lists of itself follows the kind's own lines.
        if (captions.size() > c.captions.size())
            captions.resize(c.captions.size());
        EXPECT_EQ(captions, c.captions);
    }
}

} // namespace
