// What the tables share: reserved names, emptied places, the table's exchange name, the record list in binary
// form, and layer lookups by name.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fonts/text_style.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/purge_targets.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/tables/reserved_names.h>
#include <kodb/symbols/tables/symbol_utilities.h>
#include <kodb/symbols/views/view_table.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/owner_filer.h"
#include "database/ids/object_reader.h"
#include "graphics/recording/recording_hooks.h"
#include "support/test_host.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Each reserved name belongs to one kind: the spelling may differ in case, but asking under
// another kind answers false, and so does a null name.
TEST(TableHelpers, ReservedNamesInBothForms)
{
    kodb::test::TestHost host;
    EXPECT_TRUE(kodbIsReservedString(u"bylayer", KoDb::kByLayer));
    EXPECT_TRUE(kodbIsReservedString(u"BYLAYER", KoDb::kByLayer));
    EXPECT_FALSE(kodbIsReservedString(u"bylayer", KoDb::kByBlock));
    // A kind forced in by cast from 20 matches nothing, even for a name that is reserved under its
    // proper kind. The answer is a plain false, so callers need not range-check the kind first.
    EXPECT_FALSE(kodbIsReservedString(u"bylayer", static_cast<KoDb::reservedStringEnumType>(20)));
    EXPECT_FALSE(kodbIsReservedString(nullptr, KoDb::kByLayer));
    EXPECT_NE(kodbXlateReservedString(u"Continuous", true), nullptr);
    EXPECT_EQ(kodbXlateReservedString(u"Walls", true), nullptr);

    // The pointer goes from null to a string and back to null. A null source empties it, so the
    // test has nothing left to free at the end.
    char16_t* text = nullptr;
    kodbUpdString(u"abc", text);
    EXPECT_EQ(std::u16string(text), u"abc");
    kodbUpdString(nullptr, text);
    EXPECT_EQ(text, nullptr);
    // A writable array is needed because the text is rewritten in place. The seven characters
    // \U+0041 become the single letter A and the rest is raised to upper case, so 11 characters
    // shrink to the 5 of DOORA and still fit the array.
    char16_t mixed[] = u"Door\\U+0041";
    EXPECT_EQ(kodbXStrCase(mixed), 5100);
    EXPECT_EQ(std::u16string(mixed), u"DOORA");
}

namespace {

// Shared set-up for the tests below. The host is declared before the database, so it is built
// first and destroyed last, and is still there while the database is torn down.
struct Tables : ::testing::Test
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};

    // Creates a view record through the symbol services, then marks on its implementation object
    // whether it came from an external reference. The record is closed again on return, so callers
    // can open the id in whatever mode they need.
    KoDbObjectId addView(const char16_t* name, bool dependent)
    {
        KoDbObjectId id;
        // EXPECT is used here because the ASSERT macros return without a value and cannot stand in
        // a function that returns an id.
        EXPECT_EQ(KoDbSymbolUtilities::servicesPtr106()->createViewTableRecord(id, name, &database), Tarn::eOk);
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite);
        record->recordImp()->setXrefDependentFlag(dependent);
        return id;
    }
};

} // namespace

// Clearing a record empties its place without closing the gap. With A at 0 and B at 1, clearing A
// leaves the count at 2 and B still at 1, so indexes held elsewhere stay valid, while the name
// lookup no longer finds A.
TEST_F(Tables, ClearedPlacesKeepTheOtherIndexes)
{
    const KoDbObjectId first = addView(u"A", false);
    const KoDbObjectId second = addView(u"B", false);
    KoDbObjectPointer<KoDbViewTable> table(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
    KoDbObjectPointer<KoDbSymbolTableRecord> record(first, KoDb::kForRead);
    KoDbImpSymbolTable& imp = *table->tableImp();
    ASSERT_EQ(imp.clearRecordId(record.object()), Tarn::eOk);
    // The place was emptied by the call before, so the same record is now simply not on the list.
    // This status differs from the one below for a record that was not added to a drawing.
    EXPECT_EQ(imp.clearRecordId(record.object()), Tarn::eKeyNotFound);
    EXPECT_EQ(imp.count(), 2);
    EXPECT_EQ(imp.idAt(1), second);
    EXPECT_FALSE(table->has(u"A"));
    EXPECT_TRUE(imp.ownerId().isNull());
    KoDbViewTableRecord outside;
    EXPECT_EQ(imp.clearRecordId(&outside), Tarn::eInvalidInput);
}

// Writes a real view table to a result buffer chain, splices in a group 2 name, and reads the
// chain back twice. The lower-case name is refused and VIEW is accepted, so the comparison
// respects case.
TEST_F(Tables, TheExchangeNameOfATableIsExact)
{
    KoDbObjectPointer<KoDbViewTable> source(KoDbViewTable::tableIdIn(database), KoDb::kForRead);
    BagOutFiler out;
    ASSERT_EQ(source->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    // A table section names its table again in group 2.
    resbuf* marker = chain;
    // The group code is tested before the string is touched, because resval holds a string only
    // for groups that carry text. The null test in front ends the walk if the marker is missing.
    while (marker && !(marker->restype == 100 && std::u16string(marker->resval.rstring) == u"KoDbSymbolTable"))
        marker = marker->rbnext;
    ASSERT_NE(marker, nullptr);
    resbuf* named = koutNewRb(2);
    ASSERT_EQ(koutNewString(u"view", named->resval.rstring), Tarn::eOk);
    // The new node must take over the rest of the chain before the marker is pointed at it; the
    // other way round the rest would be lost. Once linked, it is released together with the chain.
    named->rbnext = marker->rbnext;
    marker->rbnext = named;
    KoDbViewTable copy;
    BagInFiler lower(marker, &database);
    lower.haltAtClassBoundries(true);
    EXPECT_EQ(copy.ztxInFields(&lower), Tarn::eInvalidSymbolTableName);
    (void)koutUpdString(u"VIEW", named->resval.rstring);
    // The second reading gets a fresh table and a fresh filer that starts at the marker again, so
    // nothing from the refused reading can affect it. The node is the same one, with its text
    // replaced.
    KoDbViewTable exact;
    BagInFiler right(marker, &database);
    right.haltAtClassBoundries(true);
    EXPECT_EQ(exact.ztxInFields(&right), Tarn::eOk);
    (void)koutRelRb(chain);
}

// Writes the record list of a table with one own and one externally dependent record, and reads it
// into an empty table. Looking up layers by name is checked afterwards.
TEST_F(Tables, FilesLeaveOutRecordsOfExternalReferences)
{
    addView(u"Own", false);
    addView(u"X|Theirs", true);
    KoDbObjectPointer<KoDbViewTable> table(KoDbViewTable::tableIdIn(database), KoDb::kForRead);
    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(kodb::writeIdArrayFields(*table.object(), &filer), Tarn::eOk);
    // Writing leaves the position behind the last field, so the filer must be wound back before
    // the same bytes can be read.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbViewTable copy;
    // The qualified call bypasses the view table's own override and reads just the base table's
    // part, which matches what writeIdArrayFields put into the filer.
    ASSERT_EQ(copy.KoDbSymbolTable::zsfInFields(&filer), Tarn::eOk);
    // Two records were added, but the one flagged as dependent was not written, so one comes back.
    EXPECT_EQ(copy.tableImp()->count(), 1);

    KoDbObjectId layer;
    EXPECT_EQ(kodb::getLayerIdByName(layer, u"0", &database), Tarn::eOk);
    EXPECT_EQ(layer, database.layerZero());
    EXPECT_EQ(kodb::getLayerIdByName(layer, u"None", &database), Tarn::eKeyNotFound);
    // A missing database gets its own status, so a caller can tell it from a name that is not in
    // the table.
    EXPECT_EQ(kodb::getLayerIdByName(layer, u"0", nullptr), Tarn::eNullObjectPointer);
}

TEST_F(Tables, PurgeWalksItsTargetsInOrder)
{
    const auto targets = DbPurgeHelper::purgeTables();
    // This has to stop the test on failure: the checks below index as far as 15, which would run
    // past the end of a shorter list.
    ASSERT_EQ(targets.size(), 16u);
    EXPECT_EQ(targets[0].bit, 0x1u);
    EXPECT_EQ(targets[6].kind, SymUtil::kRegAppTable);
    EXPECT_TRUE(targets[15].isDictionary);
    // One pointer serves both targets, so the first object must be closed before the second open
    // overwrites it.
    KoDbObject* object = nullptr;
    ASSERT_EQ(targets[1].open(database, object, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->objectId(), database.layerTableId());
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(targets[13].open(database, object, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->objectId(), database.namedObjectsDictionaryId());
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST_F(Tables, OnlyTheDatabasesOwnTablesAreReachable)
{
    const KoDbObjectId view = addView(u"Reached", false);
    EXPECT_FALSE(kodb::isOrphaned(view, &database));
    EXPECT_FALSE(kodb::isOrphaned(KoDbViewTable::tableIdIn(database), &database));
    // This second view table gets an id in the same database but is not the one the database
    // reaches for its views. Having an id is therefore not enough to count as reachable.
    auto* stray = new KoDbViewTable;
    KoDbObjectId strayId;
    ASSERT_EQ(database.addKoDbObject(strayId, stray), Tarn::eOk);
    ASSERT_EQ(stray->close(), Tarn::eOk);
    EXPECT_TRUE(kodb::isOrphaned(strayId, &database));
}

TEST_F(Tables, APurgeKeepsThePlotStyleNormal)
{
    KoDbDictionaryWithDefault* styles = nullptr;
    ASSERT_EQ(database.getPlotStyleNameDictionary(styles, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId normal;
    ASSERT_EQ(styles->getAt(u"Normal", normal), Tarn::eOk);
    std::uint32_t count = 0;
    // The filer is given one id and one counter, so it tallies how often the dictionary refers to
    // Normal while it writes its fields. No bytes are looked at, just the count.
    KoDbRefCountFiler filer(&normal, &count, 1);
    ASSERT_EQ(styles->zsfOutFields(&filer), Tarn::eOk);
    // Once: as the default, or as the extra entry that purge keeps when another style is the default.
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(styles->close(), Tarn::eOk);
}

TEST(TableHelpers, TextStyleNamesFollowTheRecordNameRules)
{
    kodb::test::TestHost host;
    KoGiTextStyle style;
    // The escape is decoded before the name is stored, so \U+0041 ends up as the letter A.
    ASSERT_EQ(style.setStyleName(u"Note\\U+0041"), Tarn::eOk);
    EXPECT_EQ(std::u16string(style.styleName()), u"NoteA");
    // The character < is not allowed in a name. The refusal happens without touching the stored
    // name, which is still NoteA afterwards, whereas null is accepted and clears it.
    EXPECT_EQ(style.setStyleName(u"bad<name"), Tarn::eInvalidInput);
    EXPECT_EQ(std::u16string(style.styleName()), u"NoteA");
    ASSERT_EQ(style.setStyleName(nullptr), Tarn::eOk);
    EXPECT_EQ(style.styleName(), nullptr);
}

namespace {

// The reader of a drawing file whose records all fail to load, as a damaged record's does; it counts the loads.
class FailingObjectReader : public kodb::ObjectReader
{
public:
    Tarn::ErrorStatus readObject(KoDbStub&, std::uint64_t, KoDbObject*& object) override
    {
        // The out pointer is cleared on failure too, so a caller is not left with an earlier
        // object.
        object = nullptr;
        ++reads;
        return Tarn::eZsfObjectImproperlyRead;
    }
    KoRxClass* classOfObject(const KoDbStub&, std::uint64_t) override { return nullptr; }
    int reads = 0;
};

} // namespace

// A layer whose record is in the file but never loads is tried a few times when its table's names are looked up,
// not read again at every look-up; the others are found as before.
TEST(TableHelpers, ARecordThatNeverLoadsIsNotReadAgainAtEveryLookUp)
{
    kodb::test::TestHost host;
    // Declared before the database, which holds it by pointer, so that it outlives the database.
    FailingObjectReader reader;
    KoDbDatabase database;
    KoDbObjectId lost;
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        ASSERT_EQ(table.status(), Tarn::eOk);
        // Once added, a layer belongs to the drawing and is closed, not deleted. Beta is kept in
        // the middle so that finding Gamma means getting past the record that will not load.
        for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
            auto* layer = new KoDbLayerTableRecord;
            ASSERT_EQ(layer->setName(name), Tarn::eOk);
            KoDbObjectId id;
            ASSERT_EQ(table->add(id, layer), Tarn::eOk);
            ASSERT_EQ(layer->close(), Tarn::eOk);
            // The view makes this a comparison of text; two bare pointers would compare addresses.
            if (name == std::u16string_view(u"Beta"))
                lost = id;
        }
        // The record goes back to a place in the file that no longer reads.
        KoDbObject* loaded = lost.stub()->residentObject();
        ASSERT_NE(loaded, nullptr);
        // The stub must let go of the object before it is deleted, or the id would still lead to
        // freed memory. The stub itself stays, so the table keeps its entry, now marked as lying
        // in the file.
        loaded->imp()->detachFromStub();
        delete loaded;
        lost.stub()->setTargetWord(8);
        lost.stub()->setFlag(KoDbStub::kInFile, true);
        // The names sorted earlier would otherwise still answer for Beta, and the look-ups below
        // might not try to load it.
        table->tableImp()->invalidateSortedCache();
    }
    KoDbImpDatabase::of(&database)->setObjectReader(&reader);
    // Twenty rounds make forty name look-ups, each round on a newly opened table. At least one
    // read shows that loading was tried, and the limit of three shows that the failure is
    // remembered between openings.
    for (int lookUp = 0; lookUp < 20; ++lookUp) {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        KoDbObjectId found;
        EXPECT_EQ(table->getAt(u"Gamma", found), Tarn::eOk);
        EXPECT_EQ(table->getAt(u"Beta", found), Tarn::eKeyNotFound);
    }
    EXPECT_GT(reader.reads, 0);
    EXPECT_LE(reader.reads, 3);
    KoDbImpDatabase::of(&database)->setObjectReader(nullptr);
}

TEST_F(Tables, RecordedGraphicsKeepLayersByTheirPlace)
{
    // Layer zero sits at place 0 of its table. A null id, or an object that is not a table record,
    // gives -1, which cannot be mistaken for a place.
    EXPECT_EQ(kodb::recordedTableIndex(database.layerZero()), 0);
    EXPECT_EQ(kodb::recordedTableIndex(KoDbObjectId()), -1);
    EXPECT_EQ(kodb::recordedTableIndex(database.namedObjectsDictionaryId()), -1);
    EXPECT_EQ(kodb::recordedTableId(0, true, &database), database.layerZero());
    // A new drawing has no layer at place 7, so the way back from index to id answers a null id.
    EXPECT_TRUE(kodb::recordedTableId(7, true, &database).isNull());
}

TEST_F(Tables, RecordedGraphicsTakeOnlyRecordsOfTheirTable)
{
    // The flag chooses the table: true for layers, false for linetypes. Layer zero asked for as a
    // linetype gives -1, not its place among the layers.
    EXPECT_EQ(kodb::recordedTableIndexOf(database.layerZero(), true), 0);
    EXPECT_EQ(kodb::recordedTableIndexOf(database.layerZero(), false), -1);
    EXPECT_EQ(kodb::recordedTableIndexOf(database.byLayerLinetype(), false),
              getIndexFromId(database.byLayerLinetype(), kMemberLinetype));
    EXPECT_GE(kodb::recordedTableIndexOf(database.continuousLinetype(), false), 0);
    // The by-layer linetype is recorded under a fixed index of its own, while an ordinary linetype
    // such as Continuous gets a place of 0 or more.
    EXPECT_EQ(kodb::recordedTableIndexOf(database.byLayerLinetype(), false), KoDbLinetypeTable::kByLayerIndex);
}

TEST_F(Tables, ReplayedGraphicsFindLayersByNameAndHideTheOffOnes)
{
    const KoDbObjectId zero = database.layerZero();
    EXPECT_EQ(kodb::recordedTableIdNamed(u"0", true, &database), zero);
    EXPECT_EQ(kodb::recordedTableIdNamed(u"Continuous", false, &database), database.continuousLinetype());
    EXPECT_TRUE(kodb::recordedTableIdNamed(u"Nowhere", true, &database).isNull());
    EXPECT_FALSE(kodb::recordedLayerHidden(zero));
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(zero, KoDb::kForWrite);
        layer->setIsOff(true);
    }
    EXPECT_TRUE(kodb::recordedLayerHidden(zero));
}

// A container that is erased cannot be the owner of what it would take: each refuses the entry before anything
// changes, and takes it again once it is brought back.
TEST_F(Tables, ErasedContainersTakeNoEntry)
{
    struct Container
    {
        const char* what;
        std::function<KoDbObjectId()> make;
        // Gives the container, open for write, a new entry; answers the status and the count of its entries.
        std::function<Tarn::ErrorStatus(KoDbObject&, KoDbObjectId& entry)> give;
        std::function<int(KoDbObject&)> entries;
    };
    // Puts the object into the named objects dictionary, which gives it an id and an owner, then
    // closes it so that the test can open it again by that id.
    const auto inNamedObjects = [this](const char16_t* name, KoDbObject* object) {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        KoDbObjectId id;
        EXPECT_EQ(named->setAt(name, object, id), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return id;
    };
    const Container containers[] = {
        {"dictionary", [&] { return inNamedObjects(u"HELD", new KoDbDictionary); },
         [](KoDbObject& container, KoDbObjectId& entry) {
             // The pointer owns the record until it is accepted. After eOk the drawing owns it, so
             // it is released and closed; after a refusal it is deleted here, and its null id
             // shows that it did not join.
             auto record = std::make_unique<KoDbXrecord>();
             const Tarn::ErrorStatus status = static_cast<KoDbDictionary&>(container).setAt(u"E", record.get(), entry);
             if (status == Tarn::eOk)
                 EXPECT_EQ(record.release()->close(), Tarn::eOk);
             else
                 EXPECT_TRUE(record->objectId().isNull()) << "a refused entry does not join the drawing";
             return status;
         },
         [](KoDbObject& container) { return int(static_cast<KoDbDictionary&>(container).numEntries()); }},
        {"symbol table", [&] { return KoDbViewTable::tableIdIn(database); },
         [](KoDbObject& container, KoDbObjectId& entry) {
             auto record = std::make_unique<KoDbViewTableRecord>();
             EXPECT_EQ(record->setName(u"Front"), Tarn::eOk);
             const Tarn::ErrorStatus status = static_cast<KoDbViewTable&>(container).add(entry, record.get());
             if (status == Tarn::eOk)
                 EXPECT_EQ(record.release()->close(), Tarn::eOk);
             else
                 EXPECT_TRUE(record->objectId().isNull()) << "a refused record does not join the drawing";
             return status;
         },
         [](KoDbObject& container) { return int(static_cast<KoDbViewTable&>(container).tableImp()->count()); }},
        {"extension dictionary", [&] { return inNamedObjects(u"EXTENDED", new KoDbXrecord); },
         [](KoDbObject& container, KoDbObjectId& entry) {
             // Here the entry is the extension dictionary itself. After a refusal there is none,
             // so the id read back is null, as it is for the other containers.
             const Tarn::ErrorStatus status = container.createExtensionDictionary();
             entry = container.extensionDictionary();
             return status;
         },
         [](KoDbObject& container) { return container.extensionDictionary().isNull() ? 0 : 1; }},
    };
    for (const Container& container : containers) {
        SCOPED_TRACE(container.what);
        const KoDbObjectId id = container.make();
        // The lambda runs at once and its pointer closes the container before it is opened again
        // below. Counting after the erase keeps any effect of the erase itself out of the
        // comparison.
        const int before = [&] {
            KoDbObjectPointer<KoDbObject> open(id, KoDb::kForWrite);
            EXPECT_EQ(open->erase(), Tarn::eOk);
            return container.entries(*open);
        }();
        {
            // The third argument allows an erased object to be opened; without it the open would
            // fail before the container could refuse anything.
            KoDbObjectPointer<KoDbObject> erased(id, KoDb::kForWrite, true);
            ASSERT_EQ(erased.status(), Tarn::eOk);
            KoDbObjectId entry;
            EXPECT_EQ(container.give(*erased, entry), Tarn::eWasErased);
            EXPECT_EQ(container.entries(*erased), before);
            EXPECT_TRUE(entry.isNull());

            // Erasing with false brings the container back. The same call then succeeds, and the
            // count goes from 0 to 1.
            ASSERT_EQ(erased->erase(false), Tarn::eOk);
            ASSERT_EQ(container.give(*erased, entry), Tarn::eOk);
            EXPECT_EQ(container.entries(*erased), before + 1);
            ASSERT_FALSE(entry.isNull());
            KoDbObjectPointer<KoDbObject> taken(entry, KoDb::kForRead);
            EXPECT_EQ(taken->ownerId(), id) << "the entry knows its owner";
        }
    }
}

// A container outside any drawing is not erased: it answers that it has no drawing to give its new entry an id in,
// as it always did, and no erase.
TEST_F(Tables, ContainersOutsideADrawingAnswerThatTheyHaveNone)
{
    KoDbDictionary dictionary;
    auto record = std::make_unique<KoDbXrecord>();
    KoDbObjectId entry;
    // The container lives on the stack and belongs to no database. The refused record stays with
    // its unique pointer, which deletes it.
    EXPECT_EQ(dictionary.setAt(u"E", record.get(), entry), Tarn::eNoDatabase);
    EXPECT_EQ(dictionary.numEntries(), 0u);

    KoDbViewTable table;
    auto view = std::make_unique<KoDbViewTableRecord>();
    ASSERT_EQ(view->setName(u"Front"), Tarn::eOk);
    EXPECT_EQ(table.add(entry, view.get()), Tarn::eNoDatabase);
    EXPECT_TRUE(entry.isNull());
    EXPECT_EQ(table.tableImp()->count(), 0);
}
