// What actions do when memory runs out. A set of a reference's width answers the failure, or lets the failure out,
// and leaves no object of the drawing open; the lists that actions fill for a caller are whole or a failure.

#include "parametric/dynblocks/door_drawing.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"

#include <kodb/database/ids/handle.h>
#include <kodb/parametric/dynblocks/state_parameters.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace kodb::test;

// A width set whose list of a definition line's copies cannot grow, at any growth of any list of the set, answers
// the failure and leaves every object closed, or answers eOk and shows the new width; before, the copy that the
// list could not take stayed open for write, unmoved, and the set answered eOk.
TEST(StretchFailedAllocation, ASetWhoseListOfCopiesCannotGrowLeavesNoCopyOpen)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        DoorDrawing door;
        const KoDbObjectId other =
            appendToBlock(door.database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(30, 0, 0), door.block));
        for (const KoDbObjectId reference : {door.reference, other})
            ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            ScopedNothrowAllocationFault fault(nth);
            status = setProperty(door.reference, u"Distance", KoDbEvalVariant(19.0));
            fired = fault.failed();
        }
        EXPECT_EQ(objectsLeftOpen(door.database), std::vector<std::uint64_t>{});
        if (status == Tarn::eOk)
            EXPECT_EQ(door.shownWidth(), 19.0);
        else
            ++faults;
        if (!fired)
            break;
    }
    EXPECT_GE(faults, 1);
}

// The same set, any of whose allocations fails, a throwing one too: whatever it answers or lets out, every object is
// closed. Before, a definition line stayed open for read when the copies' list could not be prepared, and the
// reference's new instance data open for write when the old data could not be erased.
TEST(StretchFailedAllocation, ASetThatRunsOutOfMemoryAnywhereLeavesNothingOpen)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        DoorDrawing door;
        const KoDbObjectId other =
            appendToBlock(door.database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(30, 0, 0), door.block));
        for (const KoDbObjectId reference : {door.reference, other})
            ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        bool fired = false;
        {
            ScopedAllocationFault fault(nth);
            try {
                (void)setProperty(door.reference, u"Distance", KoDbEvalVariant(19.0));
            } catch (const std::bad_alloc&) {
            }
            fired = fault.failed();
        }
        EXPECT_EQ(objectsLeftOpen(door.database), std::vector<std::uint64_t>{});
        if (!fired)
            break;
        ++faults;
    }
    EXPECT_GE(faults, 100);
}

// A node that offers one real connection "Width", the input of a lookup table.
class WidthSource : public KoDbEvalConnectable
{
public:
    bool hasConnectionNamed(const KoString& name) const override { return name.compare(u"Width") == 0; }
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override
    {
        type = KoDbEvalVariant::kReal;
        return hasConnectionNamed(name) ? Tarn::eOk : Tarn::eKeyNotFound;
    }
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override
    {
        value = 90.0;
        return hasConnectionNamed(name) ? Tarn::eOk : Tarn::eKeyNotFound;
    }
};

// A lookup action in a graph of its own whose table of three rows maps a width to a size, its columns tied.
struct SizeLookup
{
    KoDbEvalGraph graph;
    KoDbBlockLookupAction* action = new KoDbBlockLookupAction;
    std::uint32_t sourceId = 0;
    std::uint32_t parameterId = 0;

    SizeLookup()
    {
        std::uint32_t actionId = 0;
        EXPECT_EQ(graph.addNode(action, actionId), Tarn::eOk);
        EXPECT_EQ(graph.addNode(new WidthSource, sourceId), Tarn::eOk);
        EXPECT_EQ(graph.addNode(new KoDbBlockLookupParameter, parameterId), Tarn::eOk);
        KoArray<KoDbLookupColumnDesc*> columns;
        for (const auto& [node, name, type, output] :
             {std::tuple{sourceId, u"Width", KoDbEvalVariant::kReal, false},
              std::tuple{parameterId, u"lookupString", KoDbEvalVariant::kText, true}}) {
            auto* column = new KoDbLookupColumnDesc;
            column->setConnectableId(node);
            column->setConnectionName(name);
            column->setPropertyType(type);
            column->setIsOutputColumn(output);
            columns.append(column);
        }
        KoArray<KoDbEvalVariant> cells;
        for (const char16_t* cell : {u"[0,80)", u"Narrow", u"[80,100]", u"Standard", u"(100,)", u"Wide"})
            cells.append(KoDbEvalVariant(cell));
        EXPECT_EQ(action->setLookupTable(cells, columns), Tarn::eOk);
        for (KoDbLookupColumnDesc* column : columns)
            delete column;
    }
};

// The connections that actions list, whether the action keeps slots or a lookup table's columns, come out whole
// or as eOutOfMemory with the caller's list as it came; before, a list that could not grow came out short with eOk.
TEST(ActionListsFailedAllocation, ConnectionListsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoArray<KoString> names;
    names.append(KoString(u"held"));
    KoArray<std::uint32_t> ids;
    ids.append(99u);
    int failures = 0;

    SizeLookup lookup;
    KoArray<KoString> listed;
    ASSERT_EQ(lookup.action->getConnectionNames(listed), Tarn::eOk);
    ASSERT_EQ(listed.length(), 2);
    failures += sweepListQuery(names, [&](KoArray<KoString>& list) { return lookup.action->getConnectionNames(list); });
    for (const KoString& name : listed) {
        failures += sweepListQuery(
            ids, [&](KoArray<std::uint32_t>& list) { return lookup.action->getConnectedObjects(name, list); });
        failures += sweepListQuery(names, [&](KoArray<KoString>& list) {
            return lookup.action->getConnectedNames(name, lookup.sourceId, list);
        });
    }

    DoorDrawing door;
    KoDbBlockStretchAction* stretch = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(stretch, firstNodeOf<KoDbBlockStretchAction>(door), KoDb::kForRead), Tarn::eOk);
    KoDbBlockLinearParameter* width = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(width, firstNodeOf<KoDbBlockLinearParameter>(door), KoDb::kForRead), Tarn::eOk);
    const std::uint32_t widthNode = width->nodeId();
    ASSERT_EQ(width->close(), Tarn::eOk);
    failures += sweepListQuery(names, [&](KoArray<KoString>& list) { return stretch->getConnectionNames(list); });
    failures += sweepListQuery(
        ids, [&](KoArray<std::uint32_t>& list) { return stretch->getConnectedObjects(u"DeltaX", list); });
    failures += sweepListQuery(
        names, [&](KoArray<KoString>& list) { return stretch->getConnectedNames(u"DeltaX", widthNode, list); });
    ASSERT_EQ(stretch->close(), Tarn::eOk);
    EXPECT_GE(failures, 8);
}

// A lookup table copied for a caller whose lists cannot grow, at any growth, answers eOutOfMemory with both lists as
// they came and no descriptor copy left behind, or eOk with the whole table; before, a descriptor that the list
// could not take leaked and a table short of cells answered eOk.
TEST(ActionListsFailedAllocation, ALookupTableIsCopiedWholeOrNotAtAll)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    SizeLookup lookup;
    KoDbLookupColumnDesc held;
    KoArray<KoDbEvalVariant> cells;
    KoArray<KoDbLookupColumnDesc*> columns;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int64_t liveBefore = 0;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            cells = KoArray<KoDbEvalVariant>();
            cells.append(KoDbEvalVariant(u"held"));
            columns = KoArray<KoDbLookupColumnDesc*>();
            columns.append(&held);
            liveBefore = threadLiveBlocks();
        },
        [&] { status = lookup.action->getLookupTable(cells, columns); },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                ASSERT_EQ(columns.length(), 2);
                ASSERT_EQ(cells.length(), 6);
                EXPECT_EQ(std::u16string(cells[5].text()), u"Wide");
                EXPECT_EQ(columns[1]->connectableId(), lookup.parameterId);
                for (KoDbLookupColumnDesc* column : columns)
                    delete column;
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            ASSERT_EQ(cells.length(), 1);
            EXPECT_EQ(std::u16string(cells[0].text()), u"held");
            ASSERT_EQ(columns.length(), 1);
            EXPECT_EQ(columns[0], &held);
            EXPECT_EQ(threadLiveBlocks(), liveBefore);
        });
    EXPECT_GE(failures, 2);
}

} // namespace
