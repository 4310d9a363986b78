// The audit of block table records: anonymous names, the markers and what a fixing audit makes of them.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/layouts/layout_manager.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/drawing_helpers.h"
#include "support/report_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Damages block table records, their layouts or their draw-order table, then audits them and
// compares the returned status, the host's messages and the state left behind. The usual course is
// a check that must leave the damage alone, a fixing audit that mends it, and a last audit that
// finds nothing more. The helpers open an object, use it and close it again before they return, so
// that the next step can open the same object in another mode. The audit helper clears the host's
// reports first, so a test must ask for messages before it audits again.
struct BlockRecordAudit : ::testing::Test
{
    kodb::test::ReportHost host;
    KoDbDatabase database{true, true};

    // Audits the block in one pass; the status, with what the host was told in `reports`.
    Tarn::ErrorStatus audit(KoDbObjectId block, bool fix, KoDbAuditInfo::AuditPass pass)
    {
        host.reports.clear();
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        info.setAuditPass(pass);
        // The open mode follows `fix`: a fixing audit changes the record and needs it for write,
        // while a check gets by with read. The pointer closes the record as the function returns.
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, fix ? KoDb::kForWrite : KoDb::kForRead);
        EXPECT_EQ(record.status(), Tarn::eOk);
        return record->audit(&info);
    }

    // Reads the name as the implementation stores it. The public getName adds the record's index
    // to an anonymous name, which would make a comparison with a plain "*U" fail.
    std::u16string storedName(KoDbObjectId block)
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        return record->blockImp()->name();
    }

    KoDbObjectId layoutOf(KoDbObjectId block)
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        return record->getLayoutId();
    }

    std::u16string layoutName(KoDbObjectId layout)
    {
        KoDbObjectPointer<KoDbLayout> opened(layout, KoDb::kForRead);
        return opened->getLayoutName();
    }

    // Takes the layout out of the layout dictionary and gives it the name that another layout holds there.
    void pushOut(KoDbObjectId layout, const char16_t* takenName)
    {
        KoDbDictionary* layouts = nullptr;
        ASSERT_EQ(database.getLayoutDictionary(layouts, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(layouts->remove(layout), Tarn::eOk);
        // Guards the set-up: unless another layout holds the name in the dictionary, there would
        // be no clash for the audit to solve.
        EXPECT_TRUE(layouts->has(takenName));
        EXPECT_EQ(layouts->close(), Tarn::eOk);
        KoDbObjectPointer<KoDbLayout> opened(layout, KoDb::kForWrite);
        // With the entry removed above and the owner cleared here, the link is gone from both
        // sides. The rename then gives the layout a name whose dictionary entry leads to the other
        // layout.
        EXPECT_EQ(opened->setOwnerId(KoDbObjectId::kNull), Tarn::eOk);
        EXPECT_EQ(opened->setLayoutName(takenName), Tarn::eOk);
    }

    // The status of getAt is dropped on purpose: a name without an entry gives back the null id,
    // and callers test for that to see that a name is free.
    KoDbObjectId dictionaryEntry(const char16_t* name)
    {
        KoDbDictionary* layouts = nullptr;
        EXPECT_EQ(database.getLayoutDictionary(layouts, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId id;
        (void)layouts->getAt(name, id);
        EXPECT_EQ(layouts->close(), Tarn::eOk);
        return id;
    }

    // Runs the callable on the implementation object while the record is open for write, and
    // closes the record on return. Damage is made this way because the implementation's setters
    // take states that the public ones refuse, such as a number after "*U" that is not the
    // record's index.
    template <class Change>
    void change(KoDbObjectId block, Change change)
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        change(*record->blockImp());
    }
};

} // namespace

TEST_F(BlockRecordAudit, AnonymousNamesThatCarryMoreThanTheirLetterAreCut)
{
    const struct
    {
        const char16_t* stored;
        const char16_t* fixed;
    } cases[] = {{u"*U77", u"*U"}, {u"*M", u"*N"}, {u"*p", u"*N"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.stored, each.stored + std::char_traits<char16_t>::length(each.stored)));
        // Each round makes a block of its own under the same name "*U"; names that begin with a
        // star may be shared, so the rounds do not collide.
        const KoDbObjectId block = kodb::test::addBlock(database, u"*U");
        change(block, [&](KoDbImpBlockTableRecord& state) { ASSERT_EQ(state.setNameQuick(each.stored), Tarn::eOk); });
        EXPECT_EQ(audit(block, false, KoDbAuditInfo::PASS1), Tarn::eLeftErrorsUnfixed);
        EXPECT_TRUE(host.reported(u"Invalid anonymous name"));
        // The message quotes the replacement even when nothing is fixed: for "*U77" the check
        // already announces "*U", while the stored name stays "*U77" until the fixing run. "*M"
        // and "*p" both end as "*N", since their letter is replaced as well.
        EXPECT_TRUE(host.reported(u"\"" + std::u16string(each.fixed) + u"\""));
        EXPECT_EQ(storedName(block), each.stored);
        EXPECT_EQ(audit(block, true, KoDbAuditInfo::PASS1), Tarn::eFixedAllErrors);
        EXPECT_EQ(storedName(block), each.fixed);
        EXPECT_EQ(audit(block, true, KoDbAuditInfo::PASS1), Tarn::eOk);
    }
}

TEST_F(BlockRecordAudit, AnAnonymousFormWithoutTheFlagGetsAnAuditName)
{
    const KoDbObjectId block = kodb::test::addBlock(database, u"*U");
    // Leaves the name "*U" in place and takes just the flag away, so name and flag contradict each
    // other. The audit settles it in favour of the flag: the block gets an ordinary name and stays
    // not anonymous.
    change(block, [](KoDbImpBlockTableRecord& state) { state.setAnonymous(false); });
    EXPECT_EQ(audit(block, false, KoDbAuditInfo::PASS1), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(storedName(block), u"*U");
    EXPECT_EQ(audit(block, true, KoDbAuditInfo::PASS1), Tarn::eFixedAllErrors);
    // Searching backwards from position 0 can match at the very start or not at all, so a result
    // of 0 means that the name begins with the prefix. What follows the prefix is left open.
    EXPECT_EQ(storedName(block).rfind(u"AUDIT_I", 0), 0u);
    KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    EXPECT_FALSE(record->isAnonymous());
}

// A block begin that another block took is dropped and made anew, in the second pass only.
TEST_F(BlockRecordAudit, AMarkerOfAnotherBlockIsReplaced)
{
    const KoDbObjectId first = kodb::test::addBlock(database, u"First");
    const KoDbObjectId second = kodb::test::addBlock(database, u"Second");
    KoDbObjectId taken;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(first, KoDb::kForWrite);
        KoDbBlockBegin* begin = nullptr;
        ASSERT_EQ(record->openBlockBegin(begin, KoDb::kForWrite), Tarn::eOk);
        taken = begin->objectId();
        KoDbObjectPointer<KoDbBlockTableRecord> other(second, KoDb::kForWrite);
        // Now both blocks name the same begin marker. Its id was kept in `taken` first, so that
        // the end of the test can tell a new marker from the old one.
        other->blockImp()->setBlockBegin(begin);
        EXPECT_EQ(begin->close(), Tarn::eOk);
    }
    // Even a fixing audit passes in the first pass, which shows that the marker's owner is not
    // examined there; the same damage is found in the second.
    EXPECT_EQ(audit(first, true, KoDbAuditInfo::PASS1), Tarn::eOk);
    EXPECT_EQ(audit(first, false, KoDbAuditInfo::PASS2), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"Not ours"));
    EXPECT_EQ(audit(first, true, KoDbAuditInfo::PASS2), Tarn::eFixedAllErrors);
    EXPECT_TRUE(host.reported(u"Block Begin Null or invalid;"));
    KoDbObjectPointer<KoDbBlockTableRecord> record(first, KoDb::kForRead);
    // Both checks are needed: a null id would also differ from the taken one, so the second proves
    // that a marker was really made.
    EXPECT_NE(record->blockImp()->blockBeginId(), taken);
    EXPECT_FALSE(record->blockImp()->blockBeginId().isNull());
}

// A layout outside the dictionary whose name another layout holds: a layout block that is no space takes a new
// name with its layout, which goes back into the dictionary under it.
TEST_F(BlockRecordAudit, ALayoutWhoseNameIsTakenGoesBackUnderANewName)
{
    KoDbObjectId first, firstBlock, second, secondBlock;
    ASSERT_EQ(kodbLayoutManager()->createLayout(u"Alpha", first, firstBlock, &database), Tarn::eOk);
    ASSERT_EQ(kodbLayoutManager()->createLayout(u"Beta", second, secondBlock, &database), Tarn::eOk);
    pushOut(first, u"Beta");
    EXPECT_EQ(audit(firstBlock, false, KoDbAuditInfo::PASS2), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"Not in Layout Dictionary"));
    EXPECT_EQ(audit(firstBlock, true, KoDbAuditInfo::PASS2), Tarn::eFixedAllErrors);
    const std::u16string renamed = storedName(firstBlock);
    EXPECT_EQ(renamed.rfind(u"AUDIT_E", 0), 0u);
    // Block, layout and dictionary key must agree on the new name; a mismatch between them would
    // be fresh damage, which the last audit of this test would find.
    EXPECT_EQ(layoutName(first), renamed);
    EXPECT_EQ(dictionaryEntry(renamed.c_str()), first);
    EXPECT_EQ(dictionaryEntry(u"Beta"), second);
    EXPECT_EQ(layoutName(second), u"Beta");
    EXPECT_EQ(audit(firstBlock, true, KoDbAuditInfo::PASS2), Tarn::eOk);
}

// Paper space keeps its name: the other layout and its block move aside, and the next audit finds the name free.
TEST_F(BlockRecordAudit, TheSpaceKeepsItsNameAndTheOtherLayoutMovesAside)
{
    KoDbObjectId space;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        ASSERT_EQ(table->getAt(u"*Paper_Space", space), Tarn::eOk);
    }
    const KoDbObjectId spaceLayout = layoutOf(space);
    KoDbObjectId other, otherBlock;
    ASSERT_EQ(kodbLayoutManager()->createLayout(u"Other", other, otherBlock, &database), Tarn::eOk);
    pushOut(spaceLayout, u"Other");
    // This run frees the name but does not yet put the space's layout back. The lookup of "Other"
    // is therefore null afterwards, and the next audit again returns eFixedAllErrors, because
    // entering the layout is a repair too. The third run finds nothing.
    EXPECT_EQ(audit(space, true, KoDbAuditInfo::PASS2), Tarn::eFixedAllErrors);
    EXPECT_EQ(storedName(space), u"*Paper_Space");
    const std::u16string moved = storedName(otherBlock);
    EXPECT_EQ(moved.rfind(u"AUDIT_E", 0), 0u);
    EXPECT_EQ(layoutName(other), moved);
    EXPECT_EQ(dictionaryEntry(moved.c_str()), other);
    EXPECT_TRUE(dictionaryEntry(u"Other").isNull());
    EXPECT_EQ(audit(space, true, KoDbAuditInfo::PASS2), Tarn::eFixedAllErrors);
    EXPECT_EQ(dictionaryEntry(u"Other"), spaceLayout);
    EXPECT_EQ(audit(space, true, KoDbAuditInfo::PASS2), Tarn::eOk);
}

// A draw-order table read with the id of another block, an entry of an entity that the block does not hold, and
// one that gives an entity the sort handle of another: the audit names each and, when fixing, mends them.
TEST_F(BlockRecordAudit, ADrawOrderTableIsMadeToAgreeWithItsBlock)
{
    const KoDbObjectId block = kodb::test::addBlock(database, u"Ordered");
    const KoDbObjectId other = kodb::test::addBlock(database, u"Other");
    std::vector<KoDbObjectId> ids;
    for (int at = 0; at < 3; ++at)
        ids.push_back(kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0))));
    const KoDbObjectId stranger =
        kodb::test::appendToBlock(other, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    KoDbObjectId tableId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        KoDbSortentsTable* table = nullptr;
        ASSERT_EQ(record->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
        tableId = table->objectId();
        BagOutFiler out;
        // Calls the base class's version by its qualified name, so the chain holds the common
        // object groups without the table's own. The damaged table data is then written by hand
        // behind them.
        ASSERT_EQ(table->KoDbObject::ztxOutFields(&out), Tarn::eOk);
        (void)out.writeString(100, u"KoDbSortentsTable");
        (void)out.writeObjectId(330, other);
        (void)out.writeObjectId(331, ids[0]);
        (void)out.writeKoDbHandle(5, ids[1].handle());
        (void)out.writeObjectId(331, stranger);
        (void)out.writeKoDbHandle(5, KoDbHandle(0x7777));
        resbuf* chain = out.getResBufChain();
        // A leading group of code 0 is stepped over, since the table's read begins with the groups
        // behind it. The chain is still released from its true head.
        BagInFiler in(chain->restype == 0 ? chain->rbnext : chain, &database);
        in.haltAtClassBoundries(true);
        EXPECT_EQ(table->ztxInFields(&in), Tarn::eOk);
        (void)koutRelRb(chain);
        EXPECT_EQ(table->blockId(), other);
        EXPECT_EQ(table->close(), Tarn::eOk);
    }
    // Does for the table what the fixture's helper does for a block, with the second pass fixed.
    // The table is opened by id each time, so the set-up above has to close it first.
    const auto auditTable = [&](bool fix) {
        host.reports.clear();
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        info.setAuditPass(KoDbAuditInfo::PASS2);
        KoDbObjectPointer<KoDbSortentsTable> table(tableId, fix ? KoDb::kForWrite : KoDb::kForRead);
        EXPECT_EQ(table.status(), Tarn::eOk);
        return table->audit(&info);
    };
    EXPECT_EQ(auditTable(false), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"KoDbSortEntsTable Block Id"));
    EXPECT_TRUE(host.reported(u"not valid"));
    EXPECT_EQ(auditTable(true), Tarn::eFixedAllErrors);
    EXPECT_TRUE(host.reported(u"fixed."));
    EXPECT_TRUE(host.reported(u"was Removed."));
    // The first entity was given the second one's handle, while the second has no entry and so
    // sorts by its own handle. Both would sort alike, which is the duplicate reported here.
    EXPECT_TRUE(host.reported(u"eDuplicateKey"));
    EXPECT_EQ(auditTable(true), Tarn::eOk);
    KoDbObjectPointer<KoDbSortentsTable> table(tableId, KoDb::kForRead);
    EXPECT_EQ(table->blockId(), block);
    KoDbHandle handle;
    // A return of 0 means that the table holds no entry for the entity, so the stranger's entry is
    // gone.
    EXPECT_EQ(table->sortAs(stranger, handle), 0);
    KoDbHandle first, second;
    ASSERT_EQ(table->getSortHandle(ids[0], first), Tarn::eOk);
    ASSERT_EQ(table->getSortHandle(ids[1], second), Tarn::eOk);
    EXPECT_NE(first, second);
}

namespace {

// A block begin or end that stands in an entity list cannot be mended; the second pass audits it as any entity.
TEST_F(BlockRecordAudit, AMarkerStandingInAnEntityListIsBeyondRepairInTheFirstPass)
{
    const KoDbObjectId block = kodb::test::addBlock(database, u"MARKED");
    KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
    KoDbBlockBegin* begin = nullptr;
    KoDbBlockEnd* end = nullptr;
    ASSERT_EQ(record->openBlockBegin(begin, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(record->openBlockEnd(end, KoDb::kForWrite), Tarn::eOk);
    // Audits a marker that is already open, without the fix flag. Nothing is opened or closed
    // here, so the same pointers serve through the whole test.
    const auto auditOf = [](KoDbEntity* marker, KoDbAuditInfo::AuditPass pass) {
        KoDbAuditInfo info;
        info.setAuditPass(pass);
        return marker->audit(&info);
    };
    for (KoDbEntity* marker : std::initializer_list<KoDbEntity*>{begin, end})
        EXPECT_EQ(auditOf(marker, KoDbAuditInfo::PASS1), Tarn::eOk);
    KoDbSpace& list = record->blockImp()->entities();
    ASSERT_EQ(list.appendEntityUnchecked(begin), Tarn::eOk);
    EXPECT_EQ(auditOf(begin, KoDbAuditInfo::PASS1), Tarn::eUnrecoverableErrors);
    EXPECT_EQ(auditOf(begin, KoDbAuditInfo::PASS2), Tarn::eOk);
    // The end marker was not put into the list and still passes, so the finding concerns the one
    // marker that stands there and not the block as a whole.
    EXPECT_EQ(auditOf(end, KoDbAuditInfo::PASS1), Tarn::eOk);
    EXPECT_EQ(list.remove(begin->objectId().stub(), false), Tarn::eOk);
    // Taking the marker out of the list is enough to make the first pass succeed again; the failed
    // audit left no lasting mark on it.
    EXPECT_EQ(auditOf(begin, KoDbAuditInfo::PASS1), Tarn::eOk);
    EXPECT_EQ(begin->close(), Tarn::eOk);
    EXPECT_EQ(end->close(), Tarn::eOk);
}

} // namespace
