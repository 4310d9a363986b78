#include "support/drawing_helpers.h"
#include "support/report_host.h"

#include "blocks/records/entity_lists/space.h"
#include "database/audit/audit_info_imp.h"
#include "database/objects/object_imp.h"
#include "entities/multilines/mline_imp.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "operations/audit/dictionary_audit.h"

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layers/layer_table.h>

#include "symbols/tables/symbol_table_imp.h"
#include <kodb/operations/audit/audit_info.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kodb::test::ReportHost;

// An object whose check breaks down.
class ThrowingXrecord : public KoDbXrecord
{
public:
    Tarn::ErrorStatus audit(KoDbAuditInfo*) override { throw std::runtime_error("broken"); }
};

KoDbObjectId addToNamedObjects(KoDbDatabase& database, const char16_t* key, KoDbObject* object)
{
    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
    KoDbObjectId id;
    EXPECT_EQ(named->setAt(key, object, id), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

TEST(DatabaseAudit, ASoundDrawingAuditsClean)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    for (bool fix : {false, true}) {
        KoDbAuditInfo info;
        EXPECT_EQ(kodbAuditDatabase(&database, &info, fix), Tarn::eOk);
        EXPECT_EQ(info.numErrors(), 0);
        EXPECT_EQ(info.numFixes(), 0);
        EXPECT_TRUE(host.reports.empty()) << std::string(host.reports.front().begin(), host.reports.front().end());
    }
    KoDbAuditInfo none;
    EXPECT_EQ(kodbAuditDatabase(nullptr, &none, false), Tarn::eInvalidInput);
}

TEST(DatabaseAudit, AnObjectWhoseAuditThrowsIsErasedWhenFixing)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId broken = addToNamedObjects(database, u"BROKEN", new ThrowingXrecord);

    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_GE(looking.numErrors(), 1);
    EXPECT_EQ(looking.numFixes(), 0);
    EXPECT_FALSE(broken.isErased());
    EXPECT_TRUE(host.reported(u"Not repaired."));

    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    EXPECT_TRUE(broken.isErased());
    EXPECT_TRUE(host.reported(u"Object erased."));
    EXPECT_TRUE(KoDbImpAuditInfo::getImp(&fixing)->unrecoverable());

    host.reports.clear();
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
    EXPECT_TRUE(host.reports.empty());
}

// The three faults of an extension dictionary id, each found, fixed, and gone on the next audit.
TEST(DatabaseAudit, ExtensionDictionaries)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId wrongType = addToNamedObjects(database, u"WRONG", new KoDbXrecord);
    const KoDbObjectId foreign = addToNamedObjects(database, u"FOREIGN", new KoDbXrecord);
    const KoDbObjectId elsewhere = addToNamedObjects(database, u"ELSEWHERE", new KoDbDictionary);
    {
        KoDbObjectPointer<KoDbXrecord> record(wrongType, KoDb::kForWrite);
        record->imp()->setItem(KoDbImpObject::kItemExtensionDictionary, database.layerZero().asValue());
        KoDbObjectPointer<KoDbXrecord> other(foreign, KoDb::kForWrite);
        other->imp()->setItem(KoDbImpObject::kItemExtensionDictionary, elsewhere.asValue());
    }

    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(looking.numErrors(), 2);
    EXPECT_TRUE(host.reported(u"Wrong type"));
    EXPECT_TRUE(host.reported(u"Not this object"));
    {
        KoDbObjectPointer<KoDbXrecord> record(wrongType, KoDb::kForRead);
        EXPECT_EQ(record->extensionDictionary(), database.layerZero());
    }

    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    EXPECT_EQ(fixing.numErrors(), 2);
    EXPECT_EQ(fixing.numFixes(), 2);
    {
        KoDbObjectPointer<KoDbXrecord> record(wrongType, KoDb::kForRead);
        EXPECT_TRUE(record->extensionDictionary().isNull());
        KoDbObjectPointer<KoDbXrecord> other(foreign, KoDb::kForRead);
        EXPECT_EQ(other->extensionDictionary(), elsewhere);
        KoDbObjectPointer<KoDbDictionary> dictionary(elsewhere, KoDb::kForRead);
        EXPECT_EQ(dictionary->ownerId(), foreign);
    }
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
    EXPECT_EQ(again.numErrors(), 0);
}

} // namespace

namespace {

// The audit of the standard dictionaries lets go of the style that multilines read from before it looks at the
// styles, and gives a drawing that lost its standard multiline style a new one. (The header's audit, which runs
// first in a whole audit, makes it again without a word.)
TEST(DatabaseAudit, AMissingStandardMultilineStyleIsReportedAndMadeAgain)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    {
        KoDbObjectPointer<KoDbDictionary> styles(database.mLStyleDictionaryId(), KoDb::kForWrite);
        KoDbObjectId standard;
        ASSERT_EQ(styles->remove(u"Standard", standard), Tarn::eOk);
        KoDbObjectPointer<KoDbMlineStyle> gone(standard, KoDb::kForWrite);
        ASSERT_EQ(gone->erase(), Tarn::eOk);
    }
    auto* walls = new KoDbMlineStyle;
    walls->initMlineStyle();
    ASSERT_EQ(walls->setName(u"WALLS"), Tarn::eOk);
    KoDbObjectId wallsId;
    {
        KoDbObjectPointer<KoDbDictionary> styles(database.mLStyleDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(styles->setAt(u"WALLS", walls, wallsId), Tarn::eOk);
        ASSERT_EQ(walls->close(), Tarn::eOk);
    }
    const KoDbMlineStyle* held = kodb::cachedMlineStyle(wallsId);
    ASSERT_NE(held, nullptr);

    for (const bool fix : {false, true}) {
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        EXPECT_EQ(kodb::auditStandardDictionaries(&database, &info), Tarn::eOk);
        EXPECT_FALSE(held->isReadEnabled()) << "the audit closed the style that multilines held open";
        EXPECT_TRUE(host.reported(u"Is Missing"));
        EXPECT_EQ(info.numErrors(), 1);
        EXPECT_EQ(info.numFixes(), fix ? 1 : 0);
    }
    KoDbObjectPointer<KoDbDictionary> styles(database.mLStyleDictionaryId(), KoDb::kForRead);
    EXPECT_TRUE(styles->has(u"Standard"));
}

TEST(DatabaseAudit, AStyleOutsideItsDictionaryIsPlacedThere)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    auto* style = new KoDbMlineStyle;
    ASSERT_EQ(style->setName(u"EXTRA"), Tarn::eOk);
    const KoDbObjectId id = addToNamedObjects(database, u"EXTRA", style);

    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    EXPECT_TRUE(host.reported(u"Placing EXTRA in"));
    {
        KoDbObjectPointer<KoDbDictionary> styles(database.mLStyleDictionaryId(), KoDb::kForRead);
        EXPECT_TRUE(styles->has(id));
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
        EXPECT_FALSE(named->has(id));
        KoDbObjectPointer<KoDbMlineStyle> placed(id, KoDb::kForRead);
        EXPECT_EQ(placed->ownerId(), database.mLStyleDictionaryId());
    }
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
}

} // namespace

TEST(SymbolTableAudit, EachTableIsAuditedAndFixedOnlyWhenAsked)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    // A layer listed twice in its table.
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        std::vector<KoDbObjectId> records = table->tableImp()->records();
        records.push_back(records.front());
        table->tableImp()->resetRecords(records);
    }
    auto listed = [&database] {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForRead);
        return table->tableImp()->records().size();
    };
    const std::size_t damaged = listed();
    KoDbAuditInfo looking;
    ASSERT_EQ(database.auditSymbolTables(&looking), Tarn::eOk);
    EXPECT_GT(looking.numErrors(), 0);
    EXPECT_EQ(looking.numFixes(), 0);
    EXPECT_EQ(listed(), damaged);

    KoDbAuditInfo fixing;
    fixing.setFixErrors(true);
    ASSERT_EQ(database.auditSymbolTables(&fixing), Tarn::eOk);
    EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
    EXPECT_EQ(listed(), damaged - 1);
}

// The header's audit: a handle seed at or below a handle in use is raised above them, a current layer that is no
// layer becomes "$AUDIT-BAD-LAYER", and a scale list that the named objects lost is listed again.
TEST(DatabaseAudit, TheHeaderIsAuditedWithTheDrawing)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    KoDbHeader& header = kodb::headerOf(&database);
    KoDbAuditInfo sound;
    EXPECT_EQ(header.audit(&sound), Tarn::eOk);
    EXPECT_EQ(header.audit(nullptr), Tarn::eInvalidInput);

    // A seed equal to the last handle given out.
    const KoDbHandle largest(database.handseed().value() - 1);
    ASSERT_EQ(database.setHandseed(largest), Tarn::eOk);
    ASSERT_EQ(database.setClayer(database.namedObjectsDictionaryId()), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named->remove(u"TARN_SCALELIST"), Tarn::eOk);
    }

    KoDbAuditInfo looking;
    looking.setFixErrors(false);
    EXPECT_EQ(header.audit(&looking), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(looking.numErrors(), 2);
    EXPECT_EQ(database.handseed(), largest);
    char16_t seed[17] = {};
    largest.getIntoAsciiBuffer(seed);
    EXPECT_TRUE(host.reported(u"Too low: " + std::u16string(seed))) << "the seed in hexadecimal";
    EXPECT_TRUE(host.reported(u"HandleSeed"));
    EXPECT_TRUE(host.reported(u"CLAYER"));

    KoDbAuditInfo fixing;
    fixing.setFixErrors(true);
    EXPECT_EQ(header.audit(&fixing), Tarn::eFixedAllErrors);
    EXPECT_EQ(fixing.numErrors(), 2);
    EXPECT_EQ(fixing.numFixes(), 2);
    KoDbObjectPointer<KoDbLayerTableRecord> layer(database.clayer(), KoDb::kForRead);
    ASSERT_EQ(layer.status(), Tarn::eOk);
    // The raised seed gave the layer made for CLAYER the first free handle.
    EXPECT_EQ(database.clayer().handle().value(), largest.value() + 1);
    EXPECT_EQ(database.handseed().value(), largest.value() + 2);
    const char16_t* name = nullptr;
    ASSERT_EQ(layer->getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"$AUDIT-BAD-LAYER");
    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
    EXPECT_TRUE(named->has(u"TARN_SCALELIST"));
}

namespace {

std::vector<KoDbObjectId> entitiesOf(KoDbObjectId blockId)
{
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    EXPECT_EQ(block->newIterator(iterator), Tarn::eOk);
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        EXPECT_EQ(iterator->getEntityId(id), Tarn::eOk);
        ids.push_back(id);
    }
    delete iterator;
    return ids;
}

} // namespace

// An entity that names another block than the one whose list holds it is reported, and when fixing moves into the
// list of the block it names; one that stands in no list is put into its owner's without a report.
TEST(DatabaseAudit, AnEntityNamingAnotherOwnerIsPlacedInThatOwnersList)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId block = kodb::test::addBlock(database, u"Parts");
    const KoDbObjectId resident =
        kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0)));
    const KoDbObjectId line =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    {
        KoDbObjectPointer<KoDbLine> entity(line, KoDb::kForWrite);
        ASSERT_EQ(entity->imp()->setOwnerId(block), Tarn::eOk);
    }
    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"Not In Owner's Space"));
    EXPECT_EQ(entitiesOf(database.currentSpaceId()), std::vector<KoDbObjectId>{line});

    host.reports.clear();
    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    EXPECT_TRUE(host.reported(u"Placed in Parts"));
    EXPECT_TRUE(entitiesOf(database.currentSpaceId()).empty());
    // In handle order: after the entity that was there first.
    EXPECT_EQ(entitiesOf(block), (std::vector<KoDbObjectId>{resident, line}));

    host.reports.clear();
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
    EXPECT_TRUE(host.reports.empty());
}

// An entity that names an owner holding no entities, a layer, stays in the list that holds it, which owns it once
// the audit has fixed it.
TEST(DatabaseAudit, AnEntityNamingAnOwnerOfAnotherKindStaysInTheListThatHoldsIt)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId space = database.currentSpaceId();
    const KoDbObjectId line =
        kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    {
        KoDbObjectPointer<KoDbLine> entity(line, KoDb::kForWrite);
        ASSERT_EQ(entity->imp()->setOwnerId(database.layerZero()), Tarn::eOk);
    }
    KoDbAuditInfo fixing;
    (void)kodbAuditDatabase(&database, &fixing, true);
    EXPECT_EQ(entitiesOf(space), std::vector<KoDbObjectId>{line});
    KoDbObjectPointer<KoDbLine> entity(line, KoDb::kForRead);
    EXPECT_EQ(entity->ownerId(), space);
    EXPECT_EQ(entity.close(), Tarn::eOk);

    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, false), Tarn::eOk);
}

// An entity whose stub lost the link to its slot while the slot still holds it is linked again, not put in a second
// time, and nothing is reported.
TEST(DatabaseAudit, AStubThatLostItsSlotIsLinkedToItAgain)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId block = kodb::test::addBlock(database, u"Parts");
    const KoDbObjectId line =
        kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0)));
    void** slot = kodb::space::slotOf(line.stub());
    ASSERT_NE(slot, nullptr);
    kodb::space::unlinkStub(line.stub());
    ASSERT_EQ(kodb::space::slotOf(line.stub()), nullptr);
    host.reports.clear();
    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eOk);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(kodb::space::slotOf(line.stub()), slot);
    EXPECT_EQ(entitiesOf(block), std::vector<KoDbObjectId>{line});
}

// The header's id of a standard dictionary and the named objects' entry under its key are brought to agree, and a
// repair that cannot be made is not reported as done.
TEST(DatabaseAudit, TheHeaderAndTheNamedObjectsAgreeOnAStandardDictionary)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    auto* loose = new KoDbDictionary;
    KoDbObjectId looseId;
    ASSERT_EQ(database.addKoDbObject(looseId, loose), Tarn::eOk);
    ASSERT_EQ(loose->close(), Tarn::eOk);
    const KoDbObjectId kept = addToNamedObjects(database, u"KEPT", new KoDbDictionary);
    const struct
    {
        const char16_t* key;
        KoDbObjectId header;
        Tarn::ErrorStatus status;
        bool inPlace;
        std::int32_t fixed;
        const char16_t* said;
    } cases[] = {
        {u"HEADER_ONLY", looseId, Tarn::eOk, true, 1, u"\nSetting NOD HEADER_ONLY dict id."},
        {u"KEPT", KoDbObjectId(), Tarn::eOk, true, 1, u"\nSetting hdr KEPT dict id."},
        {u"NEITHER", KoDbObjectId(), Tarn::eOk, true, 1, u"\nMade a new NEITHER dictionary."},
        {u"BAD:KEY", KoDbObjectId(), Tarn::eInvalidKey, false, 0, u"\nMade a new BAD:KEY dictionary."},
    };
    for (const auto& c : cases) {
        KoDbAuditInfo info;
        KoDbObjectId id = c.header;
        bool inPlace = !c.inPlace;
        EXPECT_EQ(kodbiReconcileDictionaryId(&database, c.key, id, &info, false, inPlace, KoDbMlineStyle::desc()),
                  c.status);
        EXPECT_EQ(inPlace, c.inPlace);
        EXPECT_EQ(info.numErrors(), 1);
        EXPECT_EQ(info.numFixes(), c.fixed);
        EXPECT_NE(host.output().find(c.said), std::u16string::npos) << std::string(c.key, c.key + 3);
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
        KoDbObjectId entry;
        if (!c.inPlace) {
            EXPECT_NE(named->getAt(c.key, entry), Tarn::eOk);
            continue;
        }
        ASSERT_EQ(named->getAt(c.key, entry), Tarn::eOk);
        EXPECT_EQ(entry, id);
        if (std::u16string_view(c.key) == u"KEPT") {
            EXPECT_EQ(id, kept);
        }
        // A dictionary that had no owner is linked: its owner holds it and watches it.
        KoDbObjectPointer<KoDbDictionary> placed(entry, KoDb::kForRead);
        EXPECT_EQ(placed->ownerId(), database.namedObjectsDictionaryId());
        EXPECT_TRUE(placed->hasPersistentReactor(database.namedObjectsDictionaryId()));
    }
    // The dictionary made anew asks its entries to be of the given class.
    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
    KoDbObjectId made;
    ASSERT_EQ(named->getAt(u"NEITHER", made), Tarn::eOk);
    KoDbObjectPointer<KoDbDictionary> dictionary(made, KoDb::kForRead);
    EXPECT_EQ(static_cast<const KoDbImpDictionary*>(dictionary->imp())->requiredEntryClass, KoDbMlineStyle::desc());
}

// A damaged drawing whose named objects hold another object under a standard dictionary's key, while the header and
// the dictionary itself still name each other's side: the key is given the header's dictionary again, also when the
// dictionary carries a reactor that no longer opens, and the object that stood there is no longer watched by them.
TEST(DatabaseAudit, TheNamedObjectsTakeBackTheHeadersDictionaryThatStillNamesThemItsOwner)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId namedId = database.namedObjectsDictionaryId();
    const KoDbObjectId wrong = addToNamedObjects(database, u"STANDARD", new KoDbXrecord);
    KoDbObjectId gone;
    ASSERT_EQ(database.getKoDbObjectId(gone, true, KoDbHandle(0xFFFFC)), Tarn::eOk);
    auto* standard = new KoDbDictionary;
    KoDbObjectId standardId;
    ASSERT_EQ(database.addKoDbObject(standardId, standard), Tarn::eOk);
    ASSERT_EQ(standard->imp()->setOwnerId(namedId), Tarn::eOk);
    standard->addPersistentReactor(namedId);
    standard->addPersistentReactor(gone);
    ASSERT_EQ(standard->close(), Tarn::eOk);

    KoDbAuditInfo info;
    KoDbObjectId id = standardId;
    bool inPlace = false;
    EXPECT_EQ(kodbiReconcileDictionaryId(&database, u"STANDARD", id, &info, false, inPlace, nullptr), Tarn::eOk);
    EXPECT_TRUE(inPlace);
    EXPECT_EQ(id, standardId);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), 1);
    EXPECT_NE(host.output().find(u"\nSetting NOD STANDARD dict id."), std::u16string::npos);
    {
        KoDbObjectPointer<KoDbDictionary> named(namedId, KoDb::kForRead);
        KoDbObjectId entry;
        ASSERT_EQ(named->getAt(u"STANDARD", entry), Tarn::eOk);
        EXPECT_EQ(entry, standardId);
        EXPECT_FALSE(named->has(wrong));
    }
    KoDbObjectPointer<KoDbDictionary> dictionary(standardId, KoDb::kForRead);
    EXPECT_EQ(dictionary->ownerId(), namedId);
    EXPECT_TRUE(dictionary->hasPersistentReactor(namedId));
    KoDbObjectPointer<KoDbXrecord> former(wrong, KoDb::kForRead);
    EXPECT_FALSE(former->hasPersistentReactor(namedId));
}

// The header's dictionary sits in another dictionary of the drawing, which owns it and holds it: it moves to the
// named objects whole, so that no dictionary is left holding an entry owned by the named objects.
TEST(DatabaseAudit, TheHeadersDictionaryHeldByAnotherDictionaryMovesToTheNamedObjects)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId namedId = database.namedObjectsDictionaryId();
    const KoDbObjectId outerId = addToNamedObjects(database, u"OUTER", new KoDbDictionary);
    KoDbObjectId standardId;
    {
        KoDbObjectPointer<KoDbDictionary> outer(outerId, KoDb::kForWrite);
        auto* standard = new KoDbDictionary;
        ASSERT_EQ(outer->setAt(u"INNER", standard, standardId), Tarn::eOk);
        ASSERT_EQ(standard->close(), Tarn::eOk);
    }

    KoDbAuditInfo info;
    KoDbObjectId id = standardId;
    bool inPlace = false;
    EXPECT_EQ(kodbiReconcileDictionaryId(&database, u"STANDARD", id, &info, false, inPlace, nullptr), Tarn::eOk);
    EXPECT_TRUE(inPlace);
    EXPECT_EQ(id, standardId);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), 1);
    {
        KoDbObjectPointer<KoDbDictionary> named(namedId, KoDb::kForRead);
        KoDbObjectId entry;
        ASSERT_EQ(named->getAt(u"STANDARD", entry), Tarn::eOk);
        EXPECT_EQ(entry, standardId);
    }
    {
        KoDbObjectPointer<KoDbDictionary> outer(outerId, KoDb::kForRead);
        EXPECT_FALSE(outer->has(standardId));
    }
    KoDbObjectPointer<KoDbDictionary> dictionary(standardId, KoDb::kForRead);
    EXPECT_EQ(dictionary->ownerId(), namedId);
    EXPECT_TRUE(dictionary->hasPersistentReactor(namedId));
    EXPECT_FALSE(dictionary->hasPersistentReactor(outerId));
    EXPECT_EQ(dictionary.close(), Tarn::eOk);

    // The drawing now audits clean: no dictionary lists an entry that another owns.
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, false), Tarn::eOk);
}

namespace {

// An object of a dictionary, asked for its owner when that dictionary is its place: it is taken out of the dictionary
// that owns it and out of the one that owns its place, keeps the key it stood under there or takes the key given or a
// made one, and is entered with the report line that says where; it stays where it is when the dictionary holds it,
// is of a class the dictionary refuses, or errors are not fixed.
TEST(DatabaseAudit, AnObjectIsPlacedInItsDictionaryFromWhereverItWas)
{
    enum class Start { kOwnedByOther, kOwnedByNothing, kOwnedByErased, kInTheOwnersPlace, kHeld, kRefused };
    struct Case
    {
        const char* name;
        Start start;
        const char16_t* key;
        bool fix;
        Tarn::ErrorStatus status;
        const char16_t* placedAs; // the key it is found under in the dictionary afterwards; null: not there
    };
    const Case cases[] = {
        {"owned and held by another dictionary", Start::kOwnedByOther, nullptr, true, Tarn::eFixedAllErrors, u"OLD"},
        {"the same, with a key given", Start::kOwnedByOther, u"GIVEN", true, Tarn::eFixedAllErrors, u"GIVEN"},
        {"the same, not fixing", Start::kOwnedByOther, nullptr, false, Tarn::eLeftErrorsUnfixed, nullptr},
        {"owned by nothing", Start::kOwnedByNothing, nullptr, true, Tarn::eFixedAllErrors, u"AUDIT_E"},
        {"owned by an erased dictionary", Start::kOwnedByErased, nullptr, true, Tarn::eFixedAllErrors, u"AUDIT_E"},
        {"owned by nothing and held where the dictionary stands", Start::kInTheOwnersPlace, nullptr, true,
         Tarn::eFixedAllErrors, u"AUDIT_E"},
        {"held by the dictionary under another owner", Start::kHeld, nullptr, true, Tarn::eOk, u"HELD"},
        {"of a class the dictionary refuses", Start::kRefused, nullptr, true, Tarn::eNotThatKindOfClass, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportHost host;
        KoDbDatabase database(true, true);
        const KoDbObjectId namedId = database.namedObjectsDictionaryId();
        const KoDbObjectId placeId = addToNamedObjects(database, u"PLACE", new KoDbDictionary);
        const KoDbObjectId otherId = addToNamedObjects(database, u"OTHER", new KoDbDictionary);
        KoDbObjectId objectId;
        {
            KoDbObjectPointer<KoDbDictionary> other(otherId, KoDb::kForWrite);
            auto* object = new KoDbXrecord;
            ASSERT_EQ(other->setAt(u"OLD", object, objectId), Tarn::eOk);
            ASSERT_EQ(object->close(), Tarn::eOk);
        }
        // Listed without being linked, as a damaged file can hold it.
        const auto list = [&](KoDbObjectId in, const char16_t* key) {
            KoDbObjectPointer<KoDbDictionary> holder(in, KoDb::kForWrite);
            ASSERT_EQ(static_cast<KoDbImpDictionary*>(holder->imp())->setEntryId(key, objectId), Tarn::eOk);
        };
        const auto ownedBy = [&](KoDbObjectId owner) {
            KoDbObjectPointer<KoDbXrecord> object(objectId, KoDb::kForWrite);
            ASSERT_EQ(object->setOwnerId(owner), Tarn::eOk);
        };
        const auto take = [&](KoDbObjectId from) {
            KoDbObjectPointer<KoDbDictionary> holder(from, KoDb::kForWrite);
            ASSERT_EQ(holder->remove(objectId), Tarn::eOk);
        };
        switch (c.start) {
        case Start::kOwnedByOther: break;
        case Start::kOwnedByNothing:
            take(otherId);
            ownedBy(KoDbObjectId::kNull);
            break;
        case Start::kOwnedByErased: {
            KoDbObjectPointer<KoDbDictionary> other(otherId, KoDb::kForWrite);
            ASSERT_EQ(other->remove(objectId), Tarn::eOk);
            (void)other.close();
            ownedBy(otherId);
            KoDbObjectPointer<KoDbDictionary> erased(otherId, KoDb::kForWrite);
            ASSERT_EQ(erased->erase(), Tarn::eOk);
            break;
        }
        case Start::kInTheOwnersPlace:
            take(otherId);
            ownedBy(KoDbObjectId::kNull);
            list(namedId, u"STRAY");
            break;
        case Start::kHeld: list(placeId, u"HELD"); break;
        case Start::kRefused: {
            KoDbObjectPointer<KoDbDictionary> place(placeId, KoDb::kForWrite);
            kodb::setRequiredEntryClass(*place.object(), KoDbDictionary::desc());
            break;
        }
        }

        KoDbAuditInfo info;
        info.setFixErrors(c.fix);
        info.setAuditPass(KoDbAuditInfo::PASS2);
        EXPECT_EQ(kodbiPlaceInDictionary(&info, objectId, c.key, placeId), c.status);
        const int found = c.status == Tarn::eOk ? 0 : 1;
        EXPECT_EQ(info.numErrors(), found);
        EXPECT_EQ(info.numFixes(), c.status == Tarn::eFixedAllErrors ? 1 : 0);

        KoDbObjectPointer<KoDbDictionary> place(placeId, KoDb::kForRead);
        if (!c.placedAs) {
            EXPECT_FALSE(place->has(objectId));
            EXPECT_FALSE(host.reported(u"Placing"));
            if (c.start == Start::kOwnedByOther) {
                KoDbObjectPointer<KoDbDictionary> other(otherId, KoDb::kForRead);
                EXPECT_TRUE(other->has(objectId));
            }
            continue;
        }
        KoString key;
        ASSERT_EQ(place->nameAt(objectId, key), Tarn::eOk);
        EXPECT_EQ(std::u16string(key.kwszPtr()).substr(0, std::u16string(c.placedAs).size()), c.placedAs);
        KoDbObjectPointer<KoDbXrecord> object(objectId, KoDb::kForRead);
        if (c.status == Tarn::eOk) {
            EXPECT_FALSE(host.reported(u"Placing"));
            continue;
        }
        EXPECT_TRUE(host.reported(u"Placing " + std::u16string(key.kwszPtr()) + u" in PLACE dictionary"));
        EXPECT_EQ(object->ownerId(), placeId);
        EXPECT_TRUE(object->hasPersistentReactor(placeId));
        KoDbObjectPointer<KoDbDictionary> named(namedId, KoDb::kForRead);
        EXPECT_FALSE(named->has(objectId));
        if (c.start == Start::kOwnedByOther) {
            KoDbObjectPointer<KoDbDictionary> other(otherId, KoDb::kForRead);
            EXPECT_FALSE(other->has(objectId));
        }
    }
}

} // namespace
