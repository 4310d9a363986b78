// The audit of block references, what their attribute lists may hold and the block that they show, and what an
// attribute's change tells its reference.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/entities/curves/line.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "blocks/references/block_reference_imp.h"
#include "database/core/database_imp.h"
#include "support/drawing_helpers.h"
#include "support/report_host.h"

#include <gtest/gtest.h>

namespace {

struct BlockReferenceAudit : ::testing::Test
{
    kodb::test::ReportHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId model = database.imp()->modelSpaceId();
    KoDbObjectId block = kodb::test::addBlock(database, u"Part");
    KoDbObjectId reference = kodb::test::appendToBlock(model, new KoDbBlockReference(KoGePoint3d(1, 2, 0), block));

    Tarn::ErrorStatus audit(bool fix, KoDbAuditInfo::AuditPass pass)
    {
        host.reports.clear();
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        info.setAuditPass(pass);
        KoDbObjectPointer<KoDbBlockReference> opened(reference, fix ? KoDb::kForWrite : KoDb::kForRead);
        EXPECT_EQ(opened.status(), Tarn::eOk);
        return opened->audit(&info);
    }

    // Moves an entity of model space into the reference's attribute list, owned by `owner`.
    KoDbStub* smuggle(KoDbEntity* entity, KoDbObjectId owner)
    {
        const KoDbObjectId id = kodb::test::appendToBlock(model, entity);
        KoDbStub* stub = id.stub();
        {
            KoDbObjectPointer<KoDbBlockTableRecord> space(model, KoDb::kForWrite);
            EXPECT_EQ(space->blockImp()->entities().remove(stub, false), Tarn::eOk);
        }
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForWrite);
        EXPECT_EQ(opened->referenceImp()->subEntities().appendStubs(&stub, 1), Tarn::eOk);
        KoDbObjectPointer<KoDbEntity> moved(id, KoDb::kForWrite);
        EXPECT_EQ(moved->setOwnerId(owner), Tarn::eOk);
        return stub;
    }

    bool listHolds(KoDbStub* stub)
    {
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForRead);
        KoDbSpaceIterator walk;
        EXPECT_EQ(walk.setSpace(&opened->referenceImp()->subEntities(), false, false, 0), Tarn::eOk);
        for (KoDbStub* at = walk.getStub(); at; at = walk.nextStub(false, false, 0))
            if (at == stub)
                return true;
        return false;
    }
};

} // namespace

// Only the second pass looks at the list; an entry of a class that no attribute has, or that the reference does
// not own, is taken out when fixing. An object of the wrong class also ends erased.
TEST_F(BlockReferenceAudit, AnAttributeListHoldsOnlyItsOwnAttributes)
{
    const struct
    {
        bool owned;
        const char16_t* validation;
        bool erased;
    } cases[] = {{true, u"wrong subobject class", true}, {false, u"unreadable subobject", false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.owned ? "owned" : "not owned");
        KoDbStub* stub =
            smuggle(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)), each.owned ? reference : model);
        EXPECT_EQ(audit(true, KoDbAuditInfo::PASS1), Tarn::eOk);
        EXPECT_EQ(audit(false, KoDbAuditInfo::PASS2), Tarn::eLeftErrorsUnfixed);
        EXPECT_TRUE(host.reported(each.validation));
        EXPECT_TRUE(listHolds(stub));
        EXPECT_EQ(audit(true, KoDbAuditInfo::PASS2), Tarn::eFixedAllErrors);
        EXPECT_TRUE(host.reported(u"removed"));
        EXPECT_FALSE(listHolds(stub));
        EXPECT_EQ(stub->isErased(), each.erased);
        EXPECT_EQ(audit(true, KoDbAuditInfo::PASS2), Tarn::eOk);
    }
}

TEST_F(BlockReferenceAudit, AReferenceToABlockThatIsGoneStaysReported)
{
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        ASSERT_EQ(record->erase(), Tarn::eOk);
    }
    EXPECT_EQ(audit(true, KoDbAuditInfo::PASS2), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"BTR Id"));
}

namespace {

struct SubObjectNotes : KoDbObjectReactor
{
    std::vector<KoDbObjectId> changed;
    void subObjModified(const KoDbObject*, const KoDbObject* subObject) override
    {
        changed.push_back(subObject->objectId());
    }
};

} // namespace

// A change of an attribute reaches the reactors of its reference as a change of a sub-object.
TEST_F(BlockReferenceAudit, AChangedAttributeTellsItsReferencesReactors)
{
    KoDbObjectId attribute;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForWrite);
        auto* made = new KoDbAttribute;
        ASSERT_EQ(opened->appendAttribute(attribute, made), Tarn::eOk);
        EXPECT_EQ(made->close(), Tarn::eOk);
    }
    SubObjectNotes notes;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForRead);
        opened->addReactor(&notes);
    }
    {
        KoDbObjectPointer<KoDbAttribute> opened(attribute, KoDb::kForWrite);
        ASSERT_EQ(opened->setTextString(u"changed"), Tarn::eOk);
    }
    EXPECT_EQ(notes.changed, std::vector<KoDbObjectId>{attribute});
    KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForRead);
    opened->removeReactor(&notes);
}

namespace {

// Keeps a second attribute in step with the first: it changes the second while the reference hears of the first.
struct MirrorAttribute : SubObjectNotes
{
    KoDbObjectId source, target;
    void subObjModified(const KoDbObject* object, const KoDbObject* subObject) override
    {
        SubObjectNotes::subObjModified(object, subObject);
        if (subObject->objectId() != source)
            return;
        KoDbObjectPointer<KoDbAttribute> copy(target, KoDb::kForWrite);
        ASSERT_EQ(copy.status(), Tarn::eOk);
        ASSERT_EQ(copy->setTextString(KoDbAttribute::cast(subObject)->textStringConst()), Tarn::eOk);
    }
};

} // namespace

// An attribute changed while its reference is already open to hear of another one tells the open reference.
TEST_F(BlockReferenceAudit, AnAttributeChangedWhileItsReferenceHearsOfAnotherTellsItToo)
{
    MirrorAttribute mirror;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForWrite);
        for (KoDbObjectId* id : {&mirror.source, &mirror.target}) {
            auto* made = new KoDbAttribute;
            ASSERT_EQ(opened->appendAttribute(*id, made), Tarn::eOk);
            EXPECT_EQ(made->close(), Tarn::eOk);
        }
        opened->addReactor(&mirror);
    }
    {
        KoDbObjectPointer<KoDbAttribute> opened(mirror.source, KoDb::kForWrite);
        ASSERT_EQ(opened->setTextString(u"both"), Tarn::eOk);
    }
    EXPECT_EQ(mirror.changed, (std::vector<KoDbObjectId>{mirror.source, mirror.target}));
    {
        KoDbObjectPointer<KoDbAttribute> copy(mirror.target, KoDb::kForRead);
        EXPECT_EQ(std::u16string(copy->textStringConst()), u"both");
    }

    // The same holds for a reference that its caller keeps open for notify, and for its sequence end.
    mirror.changed.clear();
    KoDbObjectId sequenceEnd;
    {
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForRead);
        KoDbSequenceEnd* end = nullptr;
        ASSERT_EQ(opened->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
        sequenceEnd = end->objectId();
        EXPECT_EQ(end->close(), Tarn::eOk);
    }
    KoDbObject* notified = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(notified, reference, KoDb::kForNotify, false), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbAttribute> opened(mirror.target, KoDb::kForWrite);
        ASSERT_EQ(opened->setTextString(u"alone"), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbSequenceEnd> opened(sequenceEnd, KoDb::kForWrite);
        ASSERT_EQ(opened->setColorIndex(3), Tarn::eOk);
    }
    EXPECT_EQ(notified->close(), Tarn::eOk);
    EXPECT_EQ(mirror.changed, (std::vector<KoDbObjectId>{mirror.target, sequenceEnd}));
    KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForRead);
    opened->removeReactor(&mirror);
}
