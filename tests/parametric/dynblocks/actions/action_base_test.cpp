/*
 * Tests what block actions share: a base point that either follows connected parameters or is set
 * directly, the connections that feed it, and filing in binary and as a chain of records. A bare
 * action about a base point stands in for the concrete kinds, and a small node with one real value
 * acts as the parameter. In the evaluation graph, values flow from the sources through the slots
 * BaseX and BaseY into the base point when the action is evaluated. The dependent flag decides
 * which way is open, so tests that set the point directly must switch it off first.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "parametric/dynblocks/elements/element_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An action about a base point with no kind of its own.
class PivotAction : public KoDbBlockActionWithBasePt
{
public:
    // The implementation object receives the address of an action whose base class is not built
    // yet, so at that moment the address is good for keeping, not for calling through.
    PivotAction() : KoDbBlockActionWithBasePt(new KoDbImpBlockActionWithBasePt(this)) {}
};

// A node that offers one real connection "Value".
class RealSource : public KoDbEvalConnectable
{
public:
    explicit RealSource(double value) : mValue(value) {}

    bool hasConnectionNamed(const KoString& name) const override { return name.compare(u"Value") == 0; }
    // The type is written even for an unknown name, so a caller has to go by the returned status;
    // the value below behaves alike.
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override
    {
        type = KoDbEvalVariant::kReal;
        return hasConnectionNamed(name) ? Tarn::eOk : Tarn::eKeyNotFound;
    }
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override
    {
        value = mValue;
        return hasConnectionNamed(name) ? Tarn::eOk : Tarn::eKeyNotFound;
    }

private:
    double mValue;
};

TEST(BlockActionWithBasePt, ADependentBasePointIsSetOnlyThroughItsParameters)
{
    PivotAction action;
    EXPECT_TRUE(action.dependent());
    EXPECT_EQ(action.setBasePoint(KoGePoint3d(1, 2, 0)), Tarn::eInvalidInput);
    // The refused call must leave the point at the origin, where a new action has it.
    EXPECT_EQ(action.basePoint(), KoGePoint3d());
    EXPECT_EQ(action.setDependent(false), Tarn::eOk);
    EXPECT_EQ(action.setBasePoint(KoGePoint3d(1, 2, 0)), Tarn::eOk);

    // An index listed twice is applied twice, so x goes from 1 to 3 and not to 2.
    KoArray<std::int32_t> twice;
    twice.append(0);
    twice.append(0);
    EXPECT_EQ(action.moveStretchPointsAt(twice, KoGeVector3d(1, 0, 0)), Tarn::eOk);
    EXPECT_EQ(action.basePoint(), KoGePoint3d(3, 2, 0));
    KoArray<std::int32_t> badSecond;
    badSecond.append(0);
    badSecond.append(1);
    EXPECT_EQ(action.moveStretchPointsAt(badSecond, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    // Index 0 was valid and had moved x from 3 to 4 before index 1 was refused; the earlier step
    // is not taken back.
    EXPECT_EQ(action.basePoint(), KoGePoint3d(4, 2, 0));
}

// An action without a base point has no stretch points and leaves the list as it came; one with a base point adds it.
TEST(BlockAction, OnlyAnActionAboutABasePointHasAStretchPoint)
{
    KoDbBlockMoveAction move;
    KoDbBlockFlipAction flip;
    PivotAction pivot;
    ASSERT_EQ(pivot.setDependent(false), Tarn::eOk);
    ASSERT_EQ(pivot.setBasePoint(KoGePoint3d(1, 2, 0)), Tarn::eOk);
    const struct
    {
        const char* name;
        const KoDbBlockAction* action;
        std::vector<KoGePoint3d> added;
    } rows[] = {{"move", &move, {}}, {"flip", &flip, {}}, {"about a base point", &pivot, {KoGePoint3d(1, 2, 0)}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KoGePoint3dArray points;
        // A marker point put in beforehand: it shows that the call appends to the list and neither
        // clears nor overwrites it.
        points.append(KoGePoint3d(-7, -7, -7));
        ASSERT_EQ(row.action->getStretchPoints(points), Tarn::eOk);
        // Must stop the test on failure, because the loop below indexes the points that were
        // added.
        ASSERT_EQ(points.length(), 1 + static_cast<int>(row.added.size()));
        EXPECT_EQ(points[0], KoGePoint3d(-7, -7, -7));
        for (std::size_t i = 0; i < row.added.size(); ++i)
            EXPECT_EQ(points[static_cast<int>(i) + 1], row.added[i]);
    }
}

TEST(BlockActionWithBasePt, SlotsConnectByExactNameAndFeedADependentBasePoint)
{
    KoDbEvalGraph graph;
    // The node is made with new and never deleted here; the raw pointer is used only while the
    // graph is in scope.
    auto* action = new PivotAction;
    std::uint32_t actionId = 0;
    std::uint32_t xId = 0;
    std::uint32_t yId = 0;
    ASSERT_EQ(graph.addNode(action, actionId), Tarn::eOk);
    ASSERT_EQ(graph.addNode(new RealSource(5.0), xId), Tarn::eOk);
    ASSERT_EQ(graph.addNode(new RealSource(7.0), yId), Tarn::eOk);

    // Slot names are matched with their case, so this spelling finds no slot, although the source
    // and its connection are fine.
    EXPECT_EQ(action->connectTo(u"basex", xId, u"Value"), Tarn::eInvalidInput);
    // Here the slot is right but the source has no connection of that name, which is refused with
    // the same error.
    EXPECT_EQ(action->connectTo(u"BaseX", xId, u"Other"), Tarn::eInvalidInput);
    EXPECT_TRUE(action->connectionAllowed(u"BaseX", xId, u"Value"));
    EXPECT_EQ(action->connectTo(u"BaseX", xId, u"Value"), Tarn::eOk);
    EXPECT_FALSE(action->connectionAllowed(u"BaseX", xId, u"Value"));
    // A bound slot has to be disconnected before another node can take it; the separate error
    // tells this from a wrong name.
    EXPECT_EQ(action->connectTo(u"BaseX", yId, u"Value"), Tarn::eIllegalReplacement);

    // With one slot free the base point stays.
    EXPECT_EQ(action->evaluate(nullptr), Tarn::eOk);
    // Both coordinates have to be available, so the result is the origin and not a half-updated
    // (5, 0, 0).
    EXPECT_EQ(action->basePoint(), KoGePoint3d());
    EXPECT_EQ(action->connectTo(u"BaseY", yId, u"Value"), Tarn::eOk);
    EXPECT_EQ(action->evaluate(nullptr), Tarn::eOk);
    EXPECT_EQ(action->basePoint(), KoGePoint3d(5, 7, 0));

    // An independent base point ignores its parameters.
    ASSERT_EQ(action->setDependent(false), Tarn::eOk);
    ASSERT_EQ(action->setBasePoint(KoGePoint3d(1, 1, 0)), Tarn::eOk);
    EXPECT_EQ(action->evaluate(nullptr), Tarn::eOk);
    EXPECT_EQ(action->basePoint(), KoGePoint3d(1, 1, 0));

    // Removing a node frees the slot bound to it.
    EXPECT_EQ(action->disconnectFrom(u"BaseX", yId, u"Value"), Tarn::eInvalidInput);
    EXPECT_EQ(action->disconnectFrom(u"BaseX", xId, u"Value"), Tarn::eOk);
    EXPECT_TRUE(action->connectionAllowed(u"BaseX", xId, u"Value"));
}

TEST(BlockActionWithBasePt, BinaryRecordsKeepTheBasePointItsDependenceAndOffset)
{
    KoDbDatabase database(false, true);
    PivotAction written;
    ASSERT_EQ(written.setDependent(false), Tarn::eOk);
    ASSERT_EQ(written.setBasePoint(KoGePoint3d(2, 3, 0)), Tarn::eOk);
    // The offset is kept beside the base point and not added to it, so the point must read back as
    // (2, 3) and not (3, 4).
    ASSERT_EQ(written.setBasePointOffset(KoGeVector3d(1, 1, 0)), Tarn::eOk);
    ASSERT_EQ(written.setDisplayLocation(KoGePoint3d(9, 9, 0)), Tarn::eOk);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsfCurrent}) {
        SCOPED_TRACE(static_cast<int>(version));
        KoDbMemoryZsfFiler filer(&database);
        // The version is set before writing, and the same filer is then read, so both directions
        // use the same layout.
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        // A new action for each version, so values left from the round before cannot hide a field
        // that was not read.
        PivotAction read;
        ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(read.basePoint(), KoGePoint3d(2, 3, 0));
        EXPECT_EQ(read.displayLocation(), KoGePoint3d(9, 9, 0));
        EXPECT_FALSE(read.dependent());
        EXPECT_EQ(read.basePointOffset(), KoGeVector3d(1, 1, 0));
    }
}

// Lets unique_ptr release a whole record chain by its head, also when a failed assertion leaves
// the test early.
struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};

TEST(BlockActionFiling, ACountThatAnnouncesMoreNodesThanFollowIsABadSequence)
{
    KoDbDatabase database(false, true);
    PivotAction written;
    BagOutFiler out;
    ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> chain(out.getResBufChain());
    // True from the marker of the KoDbBlockAction section up to the next class marker, so a group
    // 70 in the section of another class keeps its value.
    bool inAction = false;
    for (resbuf* item = chain.get(); item; item = item->rbnext) {
        if (item->restype == 100)
            inAction = std::u16string_view(item->resval.rstring) == u"KoDbBlockAction";
        if (inAction && item->restype == 70)
            item->resval.rint = 3;
    }
    // Reading begins at the second record, while the unique_ptr keeps the head and with it the
    // whole chain; the chain has to outlive the filer.
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    PivotAction read;
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eBadZtxSequence);

    // The untouched record reads back.
    BagOutFiler again;
    // Written afresh because the first chain was changed in place. That this one reads well shows
    // that the altered count alone caused the error.
    ASSERT_EQ(written.ztxOutFields(&again), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> good(again.getResBufChain());
    BagInFiler goodIn(good->rbnext, &database);
    goodIn.haltAtClassBoundries(true);
    PivotAction readGood;
    EXPECT_EQ(readGood.ztxInFields(&goodIn), Tarn::eOk);
}

TEST(BlockActionEvaluation, TheReloadModeChangesNothing)
{
    KoDbEvalContext context;
    kodbSetEvalMode(context, 1);
    PivotAction action;
    // The qualified name bypasses virtual dispatch, so this runs the base class's own evaluation
    // and not that of the action about a base point.
    EXPECT_EQ(action.KoDbBlockAction::evaluate(&context), Tarn::eOk);
}

} // namespace
