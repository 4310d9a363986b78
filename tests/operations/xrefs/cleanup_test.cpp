// The tidying of dependent records after a resolve: which go, which become the drawing's own, what is told.

#include <kodb/database/undo/undo_controller.h>
#include <kodb/runtime/host/lock_service.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "operations/xrefs/xref_bind.h"
#include "operations/xrefs/xref_internal.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "xref_fixture.h"

namespace kodb::test::xrefs {
namespace {

// A dependent record of a reference block (null for one whose block is gone), unresolved.
template <class Record, class Table>
KoDbObjectId addDependent(KoDbDatabase& drawing, const char16_t* name, KoDbObjectId block)
{
    // The record goes in unresolved, with its dependent flag and block id set by hand, so a test
    // gets the state a reference leaves behind without having to attach a drawing.
    Table* table = nullptr;
    EXPECT_EQ(drawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* record = new Record;
    // Most names given here hold '|', which a symbol name may not normally contain, so the checks
    // are off for setName alone and back on before the record joins the table.
    record->recordImp()->suspendNameChecks(true);
    EXPECT_EQ(record->setName(name), Tarn::eOk);
    record->recordImp()->suspendNameChecks(false);
    record->recordImp()->setXrefDependentFlag(true);
    (void)record->recordImp()->setXrefBlockId(block);
    const KoDbObjectId id = addRecord(*table, record);
    EXPECT_EQ(table->close(), Tarn::eOk);
    return id;
}

// The defaults are what stateOf gives for a record that cannot be opened at all: it counts as
// erased and not dependent.
struct RecordState
{
    bool erased = true;
    bool dependent = false;
};

RecordState stateOf(KoDbObjectId id)
{
    // The last argument lets an erased record open as well; without it the open would fail and
    // isErased could never be read from the record itself.
    const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead, true);
    if (record.status() != Tarn::eOk)
        return {};
    return {record->isErased(), record->isDependent()};
}

// Each record stands for one rule. What decides is whether its block is still a reference in the
// graph, whether its name holds '|', what kind of record it is and whether it is resolved already.
TEST(XrefCleanUp, RecordsOfGoneReferencesGoOrBecomeOwnAndUnloadedOnesStay)
{
    TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId unloaded = addBlock(drawing, u"late");
    const KoDbObjectId gone = addBlock(drawing, u"gone");
    const KoDbObjectId barred = addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, u"gone|Walls", gone);
    const KoDbObjectId plain = addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, u"Walls2", KoDbObjectId());
    const KoDbObjectId style = addDependent<KoDbTextStyleTableRecord, KoDbTextStyleTable>(drawing, u"Std2", gone);
    const KoDbObjectId kept =
        addDependent<KoDbTextStyleTableRecord, KoDbTextStyleTable>(drawing, u"late|Std", unloaded);
    const KoDbObjectId dim = addDependent<KoDbDimStyleTableRecord, KoDbDimStyleTable>(drawing, u"gone|Dim", gone);
    const KoDbObjectId resolved = addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, u"late|Done", gone);
    {
        // This layer has a '|' name and the block "gone", just like the erased "gone|Walls", so
        // its resolved status alone accounts for its staying and for its absence from the output.
        KoDbObjectPointer<KoDbSymbolTableRecord> record(resolved, KoDb::kForWrite);
        record->recordImp()->setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    }

    struct Case
    {
        bool keep;
        bool listsUnloaded;
    };
    // Both passes tidy the same drawing, so the second finds "gone|Walls" and "Std2" erased
    // already; the erasing itself is proved by the first pass. What the second adds is that
    // records of an unloaded reference are listed once dependents are not kept.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.keep);
        drawing.setKeepXrefDependents(c.keep);
        // The output would otherwise still hold the first pass's lines, and the searches below
        // could match those.
        host.clearOutput();
        // The graph of a drawing whose one reference is unloaded; "gone" is no reference any more.
        KoDbXrefGraph graph(new KoDbXrefGraphNode(u"host", KoDbObjectId(), &drawing, KoDb::kXrefStatusNone));
        // The node ties "late" to its block id with no database behind it, which is what spares
        // "late|Std". The block "gone" is still in the block table but has no node, so a block's
        // mere existence does not keep its records.
        ASSERT_EQ(graph.addNode(new KoDbXrefGraphNode(u"late", unloaded, nullptr, KoDb::kXrefStatusUnloaded)),
                  Tarn::eOk);
        ASSERT_EQ(kodb::xrefs::cleanUpXrefDependentRecords(graph, true), Tarn::eOk);

        EXPECT_TRUE(stateOf(barred).erased);
        EXPECT_FALSE(stateOf(plain).erased);
        EXPECT_FALSE(stateOf(plain).dependent) << "a name without '|' becomes the drawing's own";
        EXPECT_TRUE(stateOf(style).erased) << "a text style goes whatever its name";
        EXPECT_FALSE(stateOf(kept).erased);
        EXPECT_TRUE(stateOf(kept).dependent);
        EXPECT_FALSE(stateOf(dim).erased);
        EXPECT_TRUE(stateOf(dim).dependent) << "dimension styles are only told";
        EXPECT_FALSE(stateOf(resolved).erased);

        const std::u16string& told = host.output();
        EXPECT_NE(told.find(u"gone|Dim"), std::u16string::npos) << narrow(told);
        EXPECT_EQ(told.find(u"late|Done"), std::u16string::npos) << narrow(told);
        // Comparing the two truth values checks presence and absence with one line: the name must
        // be missing when dependents are kept and there when they are not.
        EXPECT_EQ(told.find(u"late|Std") != std::u16string::npos, c.listsUnloaded) << narrow(told);
        EXPECT_NE(told.find(u"1 dependent dimension styles"), std::u16string::npos) << narrow(told);
    }
    // A graph without nodes has no host drawing to tidy, so the call is refused.
    KoDbXrefGraph empty;
    EXPECT_EQ(kodb::xrefs::cleanUpXrefDependentRecords(empty, false), Tarn::eInvalidInput);
}

// One entry is filled three times over, so each step also shows what becomes of the values left by
// the step before.
TEST(XrefCleanUp, AReportEntryTakesTheBlocksNamePathAndId)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("door.zsf");
    ASSERT_EQ(drawingWithLine(u"Door", 2.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);

    kodb::xrefs::XrefReportEntry entry;
    ASSERT_EQ(kodb::xrefs::fillXrefReportEntryFromId(entry, block), Tarn::eOk);
    EXPECT_EQ(entry.name, u"door");
    EXPECT_EQ(entry.path, path);
    EXPECT_EQ(entry.blockId, block);

    const KoDbObjectId erased = addBlock(drawing, u"old");
    {
        // The block is erased in its own scope, so the record is closed again before its id is
        // handed to the report.
        KoDbObjectPointer<KoDbBlockTableRecord> record(erased, KoDb::kForWrite);
        ASSERT_EQ(record->erase(true), Tarn::eOk);
    }
    EXPECT_NE(kodb::xrefs::fillXrefReportEntryFromId(entry, erased), Tarn::eOk);
    EXPECT_EQ(entry.blockId, block) << "a failed open leaves the entry as it was";

    const KoDbObjectId anonymous = addBlock(drawing, u"*U");
    ASSERT_EQ(kodb::xrefs::fillXrefReportEntryFromId(entry, anonymous), Tarn::eOk);
    const KoDbObjectPointer<KoDbBlockTableRecord> record(anonymous, KoDb::kForRead);
    std::u16string expected = u"*U";
    // The number is appended digit by digit because std::to_string yields narrow characters; a
    // record of index 12 would be expected as "*U12".
    for (const char digit : std::to_string(record->recordImp()->index()))
        expected += static_cast<char16_t>(digit);
    EXPECT_EQ(entry.name, expected) << "an anonymous name carries the record's index";
    // The entry still held the path of door.zsf, so an empty path shows that filling clears what
    // the block does not have.
    EXPECT_EQ(entry.path, u"");
}

// The style is reached only through the linetype's dash. Moving the linetype must therefore change
// the block id of both records and leave both resolved.
TEST(XrefCleanUp, MovingALinetypesDependenceTakesItsShapeStylesAlong)
{
    TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId before = addBlock(drawing, u"before");
    const KoDbObjectId after = addBlock(drawing, u"after");
    const KoDbObjectId style = addDependent<KoDbTextStyleTableRecord, KoDbTextStyleTable>(drawing, u"a|Shapes", before);
    const KoDbObjectId linetype = addDependent<KoDbLinetypeTableRecord, KoDbLinetypeTable>(drawing, u"a|Dots", before);
    {
        KoDbObjectPointer<KoDbLinetypeTableRecord> record(linetype, KoDb::kForWrite);
        // The style sits on the second dash, index 1, and the first has none, so the move has to
        // go on past a dash without a style.
        ASSERT_EQ(record->setNumDashes(2), Tarn::eOk);
        record->setShapeStyleAt(1, style);
    }
    ASSERT_EQ(kodbMoveXrefDependency(linetype, after, true), Tarn::eOk);
    for (const KoDbObjectId id : {linetype, style}) {
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
        EXPECT_EQ(record->recordImp()->xrefBlockId(), after);
        EXPECT_TRUE(record->isResolved());
    }
    EXPECT_TRUE(host.output().empty()) << "records resolved here are not told";
    // The style was resolved by the linetype's move, so moving it again still returns eOk but now
    // tells the host about it.
    ASSERT_EQ(kodbMoveXrefDependency(style, before, true), Tarn::eOk);
    EXPECT_NE(host.output().find(u"text style \"a|Shapes\" is resolved already"), std::u16string::npos)
        << narrow(host.output());

    // This record never gets the dependent flag or a block id, unlike those made by addDependent.
    KoDbLinetypeTable* linetypes = nullptr;
    ASSERT_EQ(drawing.getSymbolTable(linetypes, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId own = addNamedRecord<KoDbLinetypeTableRecord>(*linetypes, u"Own");
    ASSERT_EQ(linetypes->close(), Tarn::eOk);
    const KoDbObjectId layer = addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, u"a|Walls", before);
    KoDbDatabase other;
    const KoDbObjectId elsewhere = addBlock(other, u"elsewhere");
    // A layer is refused by its type, though it is as dependent on the same block as the linetype
    // was.
    EXPECT_EQ(kodbMoveXrefDependency(layer, after, false), Tarn::eWrongObjectType);
    // The new block has to lie in the record's own database.
    EXPECT_EQ(kodbMoveXrefDependency(linetype, elsewhere, false), Tarn::eWrongDatabase);
    // A record that is not dependent is no error: the call succeeds and changes nothing, as its
    // null block id shows below.
    EXPECT_EQ(kodbMoveXrefDependency(own, after, false), Tarn::eOk);
    const KoDbObjectPointer<KoDbSymbolTableRecord> record(own, KoDb::kForRead);
    EXPECT_TRUE(record->recordImp()->xrefBlockId().isNull()) << "a record of the drawing's own is left alone";
}

} // namespace
} // namespace kodb::test::xrefs

namespace kodb::test::xrefs {
namespace {

// The same file is read twice, and only the tracking of references differs. One of its two
// anonymous blocks is marked as referenced, the other is not.
TEST(XrefCleanUp, LettingAFileGoErasesTheBlocksNothingMarkedReferenced)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("blocks.zsf");
    {
        KoDbDatabase drawing;
        (void)addBlock(drawing, u"*U");
        (void)addBlock(drawing, u"*U");
        ASSERT_EQ(drawing.saveAs(path.c_str()), Tarn::eOk);
    }
    for (const bool tracking : {false, true}) {
        SCOPED_TRACE(tracking);
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(path.c_str()), Tarn::eOk);
        std::vector<KoDbObjectId> anonymous;
        for (const KoDbObjectId id : kodb::liveRecordIds(read.blockTableId())) {
            const KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
            if (block.status() == Tarn::eOk && block->isAnonymous())
                anonymous.push_back(id);
        }
        // The layout blocks do not count as anonymous, so these are the two "*U" blocks saved
        // above; both must be there before they are indexed below.
        ASSERT_EQ(anonymous.size(), 2u);
        // Tracking has to be set before the mark is made, since a mark counts only if it is kept.
        KoDbImpDatabase::of(&read)->setTracksReferencedObjects(tracking);
        ASSERT_EQ(kodbSetReferenced(anonymous[1]), Tarn::eOk);
        // The erasing happens here, as the input file is let go.
        ASSERT_EQ(read.closeInput(true), Tarn::eOk);
        EXPECT_EQ(anonymous[0].isErased(), tracking) << "only marks that were kept tell a block is unused";
        EXPECT_FALSE(anonymous[1].isErased());
        // Model space was never marked either, yet it stays.
        EXPECT_FALSE(KoDbObjectId(KoDbImpDatabase::of(&read)->modelSpaceId()).isErased());
    }
}

} // namespace
} // namespace kodb::test::xrefs

namespace kodb::test::xrefs {
namespace {

// Binding turns the '|' of a name into '$', a number and '$', counting up from 0 until the table
// has no such name. With "A$0$WALL" taken, "A|WALL" becomes "A$1$WALL"; a name without '|' stays
// as it is.
TEST(XrefCleanUp, ABoundRecordTakesTheLowestFreeNumber)
{
    TestHost host;
    KoDbDatabase drawing;
    const KoDbObjectId taken = addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, u"A$0$WALL", {});
    const KoDbObjectId bound = addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, u"A|WALL", {});
    const KoDbObjectId own = addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, u"PLAIN", {});
    // A missing part stays empty.
    const KoDbObjectId unnamed = addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, u"B|", {});
    // The name has 256 characters, and binding makes it two longer: "A$0$" and 254 letters are
    // 258.
    const std::u16string longName = u"A|" + std::u16string(254, u'W');
    const KoDbObjectId tooLong =
        addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, longName.c_str(), KoDbObjectId());
    (void)taken;
    KoDbObjectPointer<KoDbLayerTable> table(drawing.layerTableId(), KoDb::kForRead);
    for (const auto& [id, expected] :
         {std::pair{bound, u"A$1$WALL"}, std::pair{own, u"PLAIN"}, std::pair{unnamed, u"B$0$"}}) {
        KoDbObjectPointer<KoDbLayerTableRecord> record(id, KoDb::kForWrite);
        EXPECT_EQ(kodb::xrefs::bindXrefDependentName(*record.object(), *table.object(), u"layer"), Tarn::eOk);
        const char16_t* name = nullptr;
        ASSERT_EQ(record->getName(name), Tarn::eOk);
        EXPECT_EQ(std::u16string(name), expected);
    }
    // A bound name past the longest allowed leaves the record as it is; only a host that locks its documents hears.
    KoDbDocumentLockService lock;
    // The cast gives both elements of the list one type, which a bare nullptr beside the address
    // of lock would not.
    for (KoDbDocumentLockService* service : {static_cast<KoDbDocumentLockService*>(nullptr), &lock}) {
        host.clearOutput();
        kodbSetHostLockService(service);
        KoDbObjectPointer<KoDbLayerTableRecord> record(tooLong, KoDb::kForWrite);
        const Tarn::ErrorStatus status =
            kodb::xrefs::bindXrefDependentName(*record.object(), *table.object(), u"layer");
        // The service is taken away before anything is checked, so a failing assertion cannot
        // return with the host still pointing at the local lock.
        kodbSetHostLockService(nullptr);
        EXPECT_EQ(status, Tarn::eStringTooLong);
        const char16_t* name = nullptr;
        ASSERT_EQ(record->getName(name), Tarn::eOk);
        EXPECT_EQ(std::u16string(name), longName);
        EXPECT_EQ(host.output().find(u"WWW") != std::u16string::npos, service != nullptr);
    }
}

// Undoing a command gives a record back the dependence on its reference that the command took away.
TEST(XrefCleanUp, UndoGivesARecordItsDependenceBack)
{
    TestHost host;
    KoDbDatabase drawing;
    const KoDbObjectId layer = addDependent<KoDbLayerTableRecord, KoDbLayerTable>(drawing, u"A|WALL", {});
    // Undo starts only after the layer was added, so adding it is not among the steps that can be
    // undone.
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    KoDbImpUndoController* undo = kodb::undo::activeController(KoDbImpDatabase::of(&drawing));
    ASSERT_NE(undo, nullptr);
    // This mark begins a command; undoCommand(1) goes back to it, and the cleared flag is the one
    // change in between.
    undo->writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        record->recordImp()->setXrefDependentFlag(false);
    }
    // The temporary pointer closes the record at the end of the statement, so it is not open when
    // the undo changes it.
    EXPECT_FALSE(KoDbObjectPointer<KoDbLayerTableRecord>(layer, KoDb::kForRead)->isDependent());
    ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
    EXPECT_TRUE(KoDbObjectPointer<KoDbLayerTableRecord>(layer, KoDb::kForRead)->isDependent());
}

// The ghost entries of a reference block keep its drawing's nested references while it is not loaded: each
// becomes an edge again, and one whose block no graph knows is dropped, or, when nodes are made, stands again
// only if its block was erased with the drawing.
TEST(XrefCleanUp, GhostEntriesBecomeEdgesOrAreDropped)
{
    TestHost host;
    KoDbDatabase drawing;
    const KoDbObjectId holder = addBlock(drawing, u"R");
    const KoDbObjectId live = addBlock(drawing, u"Live");
    const KoDbObjectId gone = addBlock(drawing, u"Gone");
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(gone, KoDb::kForWrite);
        ASSERT_EQ(block->erase(true), Tarn::eOk);
    }
    const auto ghosts = [&](KoDbImpBlockTableRecord& state) {
        std::vector<KoDbObjectId> ids;
        for (const auto& entry : state.referenceEntries())
            if (entry.kind == KoDbImpBlockTableRecord::kGhostReference)
                ids.push_back(entry.id);
        return ids;
    };
    // The first pass drops both ghost entries, so the second starts from none and its two
    // additions are not doubled.
    for (const bool create : {false, true}) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(holder, KoDb::kForWrite);
        KoDbImpBlockTableRecord& state = *block->blockImp();
        state.referenceEntries().push_back({live, KoDbImpBlockTableRecord::kGhostReference});
        state.referenceEntries().push_back({gone, KoDbImpBlockTableRecord::kGhostReference});
        // The graph knows only "R", so neither ghost's block has a node to link to when the
        // transfer begins.
        KoDbXrefGraph graph;
        auto* node = new KoDbXrefGraphNode(u"R", holder, &drawing, KoDb::kXrefStatusResolved);
        ASSERT_EQ(graph.addNode(node), Tarn::eOk);
        ASSERT_EQ(state.transferGhostReferencesTo(node, create), Tarn::eOk);
        if (!create) {
            EXPECT_TRUE(ghosts(state).empty());
            EXPECT_EQ(node->numOut(), 0);
            continue;
        }
        // The entry of "Gone" remains because its block was erased: it gets a new node, an edge
        // from "R" and its block back. "Live" was never erased, so its entry is dropped and no
        // node is made for it.
        EXPECT_EQ(ghosts(state), std::vector<KoDbObjectId>{gone});
        ASSERT_EQ(node->numOut(), 1);
        EXPECT_EQ(static_cast<KoDbXrefGraphNode*>(node->out(0))->blockId(), gone);
        EXPECT_EQ(graph.xrefNode(live), nullptr);
        EXPECT_FALSE(gone.isErased());
    }
}

} // namespace
} // namespace kodb::test::xrefs
