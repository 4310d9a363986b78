// The linetype table: its reserved records, its iteration order, its filing, the old procedural form of its
// records, and loading definition files into it.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/linetypes/linetype_filing.h>
#include <kodb/symbols/linetypes/linetype_legacy.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "support/shape_font_builder.h"
#include "support/test_host.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Opens with the flag for erased objects set, because a walk that includes erased records must
// still name them. The id has to belong to a symbol table record, since the cast is unchecked. An
// object that cannot be opened gives "<closed>".
std::u16string nameOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
        return u"<closed>";
    // The name is copied while the record is open, as the record must not be used after its close.
    std::u16string name = static_cast<KoDbSymbolTableRecord*>(object)->recordImp()->name();
    (void)object->close();
    return name;
}

// The host is declared before the database, so it is built first and destroyed last. The database
// starts without its default contents, and the tests see just what the setup puts in.
struct LinetypeTableTest : ::testing::Test
{
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(false, true);

    // The table has to exist before the standard records can be placed in it.
    void SetUp() override
    {
        ASSERT_EQ(kodb::createDefaultLinetypeTable(*database), Tarn::eOk);
        ASSERT_EQ(kodb::createStandardLinetypes(*database), Tarn::eOk);
    }

    // The caller closes the table. A failed open is noted as a test failure but does not stop the
    // caller, which is why tests check the pointer for null.
    KoDbLinetypeTable* open(KoDb::OpenMode mode)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, kodb::linetypeTableId(database.get()), mode), Tarn::eOk);
        return KoDbLinetypeTable::cast(object);
    }

    // Joins the visited names, each followed by a semicolon, so one comparison covers order,
    // omissions and repeats. The two flags go to both the creation and each step; with different
    // values the walk would start by one rule and go on by another.
    std::u16string walk(const KoDbLinetypeTable& table, bool forward, bool skipDeleted)
    {
        KoDbLinetypeTableIterator* raw = nullptr;
        EXPECT_EQ(table.newIterator(raw, forward, skipDeleted), Tarn::eOk);
        // The iterator is handed over to the caller, who has to delete it.
        std::unique_ptr<KoDbLinetypeTableIterator> iterator(raw);
        std::u16string names;
        for (; !iterator->done(); iterator->step(forward, skipDeleted)) {
            KoDbObjectId id;
            EXPECT_EQ(iterator->getRecordId(id), Tarn::eOk);
            names += nameOf(id) + u";";
        }
        // Past the end the iterator must answer a status of its own instead of repeating the last
        // record.
        KoDbObjectId none;
        EXPECT_EQ(iterator->getRecordId(none), Tarn::eIteratorDone);
        return names;
    }

    // The table must be open for write. Once added, the record belongs to the database and is
    // closed instead of deleted. The id is what remains for the caller.
    KoDbObjectId addLinetype(KoDbLinetypeTable& table, const char16_t* name)
    {
        auto* record = new KoDbLinetypeTableRecord;
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table.add(id, record), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        return id;
    }
};

TEST_F(LinetypeTableTest, StandardRecordsLieAtTheirReservedPlacesAndInTheHeader)
{
    KoDbLinetypeTable* table = open(KoDb::kForRead);
    ASSERT_NE(table, nullptr);
    const KoDbHeader& header = kodb::headerOf(database.get());
    KoDbObjectId byBlock, byLayer, continuous;
    ASSERT_EQ(table->getAt(u"BYBLOCK", byBlock), Tarn::eOk);
    // The names are asked for in other letter cases than they are stored in, so the lookup must
    // ignore case.
    ASSERT_EQ(table->getAt(u"bylayer", byLayer), Tarn::eOk);
    ASSERT_EQ(table->getAt(u"Continuous", continuous), Tarn::eOk);
    EXPECT_EQ(table->byBlockId(), byBlock);
    EXPECT_EQ(table->byLayerId(), byLayer);
    EXPECT_EQ(header.filedObject(KoDbHeader::FiledObject::kByBlockLinetype), byBlock);
    EXPECT_EQ(header.filedObject(KoDbHeader::FiledObject::kByLayerLinetype), byLayer);
    EXPECT_EQ(header.filedObject(KoDbHeader::FiledObject::kContinuousLinetype), continuous);

    // The two reserved records lie at fixed high indexes, apart from the ordinary array, in which
    // Continuous is the first at 0.
    const struct
    {
        KoDbObjectId id;
        std::int32_t index;
    } places[] = {{byBlock, 32766}, {byLayer, 32767}, {continuous, 0}};
    for (const auto& place : places) {
        // Starts at -1 so that an index left unset cannot pass for the 0 expected of Continuous.
        std::int32_t index = -1;
        EXPECT_EQ(table->tableImp()->getIndex(place.id, index), Tarn::eOk);
        EXPECT_EQ(index, place.index);
        EXPECT_EQ(table->tableImp()->idAtPosition(place.index), place.id);
    }
    KoDbLinetypeTableRecord* solid = nullptr;
    ASSERT_EQ(table->getAt(u"Continuous", solid, KoDb::kForRead), Tarn::eOk);
    const char16_t* description = nullptr;
    EXPECT_EQ(solid->comments(description), Tarn::eOk);
    EXPECT_EQ(std::u16string(description), u"Solid line");
    EXPECT_EQ(solid->numDashes(), 0);
    EXPECT_FALSE(solid->isScaledToFit());
    EXPECT_EQ(solid->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

TEST_F(LinetypeTableTest, IteratesTheReservedRecordsFirstAndSkipsOnlyErasedOrdinaryOnes)
{
    KoDbLinetypeTable* table = open(KoDb::kForWrite);
    ASSERT_NE(table, nullptr);
    // The reserved records come first going forward although their indexes are the highest. Going
    // backward gives the exact reverse, so they come last.
    EXPECT_EQ(walk(*table, true, true), u"ByBlock;ByLayer;Continuous;");
    EXPECT_EQ(walk(*table, false, true), u"Continuous;ByLayer;ByBlock;");

    const KoDbObjectId dashed = addLinetype(*table, u"Dashed");
    (void)addLinetype(*table, u"Hidden");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, dashed, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // Dashed is erased but keeps its place in the array: the walk that skips erased records passes
    // over it, and the next one finds it between Continuous and Hidden.
    EXPECT_EQ(walk(*table, true, true), u"ByBlock;ByLayer;Continuous;Hidden;");
    EXPECT_EQ(walk(*table, true, false), u"ByBlock;ByLayer;Continuous;Dashed;Hidden;");
    EXPECT_EQ(walk(*table, false, true), u"Hidden;Continuous;ByLayer;ByBlock;");

    // The reserved names belong to the reserved places.
    for (const char16_t* name : {u"ByBlock", u"BYLAYER"}) {
        auto* record = new KoDbLinetypeTableRecord;
        ASSERT_EQ(record->setName(name), Tarn::eOk);
        EXPECT_EQ(table->add(record), Tarn::eDuplicateRecordName);
        // The refused record never became part of the database, so it still belongs to the test
        // and is deleted here.
        delete record;
    }
    EXPECT_EQ(table->erase(), Tarn::eCannotBeErasedByCaller);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

TEST_F(LinetypeTableTest, ContinuousAndTheCurrentLinetypeCannotBeErased)
{
    KoDbLinetypeTable* table = open(KoDb::kForWrite);
    ASSERT_NE(table, nullptr);
    KoDbObjectId continuous;
    ASSERT_EQ(table->getAt(u"Continuous", continuous), Tarn::eOk);
    const KoDbObjectId current = addLinetype(*table, u"Current");
    const KoDbObjectId other = addLinetype(*table, u"Other");
    // The table is closed before the current linetype is set and the records are opened for
    // erasing.
    EXPECT_EQ(table->close(), Tarn::eOk);
    // Being current is the one thing that sets this record apart from Other, so it alone explains
    // the different answers to the erase.
    ASSERT_EQ(database->setCeltype(current), Tarn::eOk);
    const struct
    {
        KoDbObjectId id;
        Tarn::ErrorStatus erased;
    } cases[] = {
        {continuous, Tarn::eCannotBeErasedByCaller}, {current, Tarn::eCannotBeErasedByCaller}, {other, Tarn::eOk}};
    for (const auto& each : cases) {
        // The trace shows the length of the name, which tells the cases apart: 10 for Continuous,
        // 7 for Current and 5 for Other. The name is read before the record is opened for write.
        SCOPED_TRACE(nameOf(each.id).size());
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, each.id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(object->erase(), each.erased);
        // A refused erase must also leave the record unerased, not merely answer an error.
        EXPECT_EQ(object->isErased(), each.erased == Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
}

// The standard records are left out on purpose, so the ordinary array is empty and ByLayer is the
// only record of the table.
TEST(LinetypeTableAlone, StartingAtTheEndOfAnEmptyArrayStandsOnByLayer)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    ASSERT_EQ(kodb::createDefaultLinetypeTable(database), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, kodb::linetypeTableId(&database), KoDb::kForWrite), Tarn::eOk);
    auto* table = KoDbLinetypeTable::cast(object);
    auto* byLayer = new KoDbLinetypeTableRecord;
    ASSERT_EQ(byLayer->setName(u"ByLayer"), Tarn::eOk);
    KoDbObjectId id;
    // Index 32767 is the reserved place of ByLayer, so this call does not lengthen the ordinary
    // array.
    ASSERT_EQ(table->setAtIndex(32767, id, byLayer), Tarn::eOk);
    ASSERT_EQ(byLayer->close(), Tarn::eOk);
    KoDbLinetypeTableIterator* raw = nullptr;
    // A backward walk would start at the last ordinary record. There is none, so it must step on
    // to ByLayer at once instead of being done.
    ASSERT_EQ(table->newIterator(raw, false), Tarn::eOk);
    std::unique_ptr<KoDbLinetypeTableIterator> iterator(raw);
    KoDbObjectId at;
    ASSERT_EQ(iterator->getRecordId(at), Tarn::eOk);
    EXPECT_EQ(at, id);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

TEST_F(LinetypeTableTest, FilingKeepsTheArrayAndTheReservedRecords)
{
    KoDbLinetypeTable* table = open(KoDb::kForWrite);
    ASSERT_NE(table, nullptr);
    (void)addLinetype(*table, u"Dashed");
    // The filer gets the database because the table files ids, which must lead back to the same
    // records when read.
    KoDbMemoryZsfFiler filer(database.get());
    ASSERT_EQ(table->zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    auto* copy = new KoDbLinetypeTable;
    // The copy joins the database before it reads, and from then on it is closed like any other
    // object.
    ASSERT_EQ(database->addKoDbObject(copy), Tarn::eOk);
    ASSERT_EQ(copy->zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(copy->byBlockId(), table->byBlockId());
    EXPECT_EQ(copy->byLayerId(), table->byLayerId());
    // The table files references and not the records themselves, so both tables must list the same
    // ids in the same order.
    EXPECT_EQ(copy->tableImp()->records(), table->tableImp()->records());

    EXPECT_EQ(copy->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

TEST_F(LinetypeTableTest, TheOldProceduralFormCarriesThePatternAndBoundsIt)
{
    KoDbLinetypeTable* table = open(KoDb::kForWrite);
    ASSERT_NE(table, nullptr);
    auto* record = new KoDbLinetypeTableRecord;
    ASSERT_EQ(record->setName(u"Border"), Tarn::eOk);
    ASSERT_EQ(record->setNumDashes(3), Tarn::eOk);
    record->setDashLengthAt(0, 0.5);
    record->setDashLengthAt(1, -0.25);
    record->setDashLengthAt(2, 0.0);
    record->setPatternLength(0.75);
    record->setIsScaledToFit(true);
    ASSERT_EQ(table->add(record), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);

    s_ltype legacy;
    // The index counts ordinary records: Continuous is 0, so Border is 1.
    ASSERT_EQ(getsm(database.get(), kSmioLinetype, 1, &legacy), Tarn::eOk);
    EXPECT_EQ(std::u16string(legacy.name), u"Border");
    // The alignment letter carries the scaled-to-fit flag: 'S' stands for true here, and the 'A'
    // set further down reads back as false.
    EXPECT_EQ(legacy.alignment, 'S');
    EXPECT_EQ(legacy.dashCount, 3);
    EXPECT_DOUBLE_EQ(legacy.patternLength, 0.75);
    EXPECT_DOUBLE_EQ(legacy.dashLengths[1], -0.25);
    EXPECT_DOUBLE_EQ(legacy.scales[0], 1.0);

    // Back into a new record past the end of the table.
    std::free(legacy.name);
    // The structure's name is freed with the C library, so the new one has to come from malloc.
    // Seven letters and the terminator make 8 characters, the number copied on the next line.
    legacy.name = static_cast<char16_t*>(std::malloc(sizeof(u"Border2")));
    std::char_traits<char16_t>::copy(legacy.name, u"Border2", 8);
    legacy.alignment = 'A';
    KoDbObjectId made;
    // Indexes 0 and 1 are taken, so 2 is the first free one. The call makes a new record there and
    // answers its id.
    ASSERT_EQ(putsm(database.get(), kSmioLinetype, 2, &legacy, made), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, made, KoDb::kForRead), Tarn::eOk);
    auto* back = KoDbLinetypeTableRecord::cast(object);
    EXPECT_EQ(back->numDashes(), 3);
    EXPECT_FALSE(back->isScaledToFit());
    EXPECT_DOUBLE_EQ(back->dashLengthAt(0), 0.5);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // Thirteen slots do not exist, and a text style index outside the table is refused: nothing changes.
    legacy.dashCount = 13;
    // The arrays of the old structure hold twelve elements, so 13 must be refused before anything
    // reads past them.
    EXPECT_EQ(putsm(database.get(), kSmioLinetype, 2, &legacy, made), Tarn::eInvalidInput);
    legacy.dashCount = 2;
    legacy.flags[0] = 2;
    legacy.styleIndexes[0] = 40;
    // Any failure will do here; what counts is that the record stays as it was.
    EXPECT_NE(putsm(database.get(), kSmioLinetype, 2, &legacy, made), Tarn::eOk);
    // The id from the first call still opens the record after both refusals. Its three elements
    // show that neither the 13 nor the 2 was stored.
    ASSERT_EQ(kodbOpenKoDbObject(object, made, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLinetypeTableRecord::cast(object)->numDashes(), 3);
    EXPECT_EQ(object->close(), Tarn::eOk);
    std::free(legacy.name);

    // A pattern of more than twelve elements has no old form.
    table = open(KoDb::kForWrite);
    auto* longer = new KoDbLinetypeTableRecord;
    ASSERT_EQ(longer->setName(u"Long"), Tarn::eOk);
    // The record itself takes 14 elements, so the limit of twelve belongs to the old form alone.
    ASSERT_EQ(longer->setNumDashes(14), Tarn::eOk);
    ASSERT_EQ(table->add(longer), Tarn::eOk);
    ASSERT_EQ(longer->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    s_ltype none;
    // Long follows Continuous, Border and Border2, which puts it at index 3.
    EXPECT_EQ(getsm(database.get(), kSmioLinetype, 3, &none), Tarn::eInvalidInput);
    // A failed call leaves no name behind, so there is nothing to free.
    EXPECT_EQ(none.name, nullptr);
}

// Loading definition files into the drawing

struct LinetypeLoading : LinetypeTableTest
{
    std::filesystem::path folder;

    // The base setup runs first, since the text style table goes into the database next to the
    // linetypes. The folder must be known to the host before a test can name its files without a
    // path.
    void SetUp() override
    {
        LinetypeTableTest::SetUp();
        // The seed and the test's name keep tests that run side by side out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() /
                 ("kodb-ltload-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        host.addSearchFolder(folder);
        // The GAS definition names the text style STANDARD, so a record of that name has to exist
        // before the file is loaded.
        auto* styles = new KoDbTextStyleTable;
        KoDbObjectId stylesId;
        ASSERT_EQ(kodb::headerOf(database.get()).setTextStyleTable(stylesId, styles), Tarn::eOk);
        auto* standard = new KoDbTextStyleTableRecord;
        ASSERT_EQ(standard->setName(u"Standard"), Tarn::eOk);
        ASSERT_EQ(styles->add(standard), Tarn::eOk);
        ASSERT_EQ(standard->close(), Tarn::eOk);
        ASSERT_EQ(styles->close(), Tarn::eOk);
        // Gives the shape BOX the number 132, which the BOXES definition must find by name.
        kodb::test::ShapeFontBuilder::write(folder / "shapes.shx",
                                            kodb::test::ShapeFontBuilder::shapeFile({{132, "BOX", {0x14, 0x1c, 0}}}));
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a load reads it. The last definition has a single element and must fail.
        std::ofstream(folder / "lines.lin", std::ios::binary)
            << "*DASHED,Dashed __ __\nA,.5,-.25\n"
               "*GAS,Gas line ---- GAS ----\nA,.5,-.2,[\"GAS\",STANDARD,S=.1,R=0.0,X=-0.1,Y=-.05],-.25\n"
               "*BOXES,Boxes\nS,.25,-.1,[BOX,shapes.shx,S=.2,A=30],-.1\n"
               "*BROKEN,No pattern\nA,1\n";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Returns the record open for read, and the caller closes it. The table can be closed before
    // that. The failure message takes the first three letters, so a name needs at least three.
    KoDbLinetypeTableRecord* openLinetype(const char16_t* name)
    {
        KoDbLinetypeTable* table = open(KoDb::kForRead);
        KoDbLinetypeTableRecord* record = nullptr;
        EXPECT_EQ(table->getAt(name, record, KoDb::kForRead), Tarn::eOk) << std::string(name, name + 3);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return record;
    }
};

TEST_F(LinetypeLoading, SimpleTextAndShapeDefinitionsBecomeRecords)
{
    // The names form a comma-separated list, and the file is found without its extension. BROKEN
    // is not asked for, so it does not spoil the status.
    EXPECT_EQ(database->loadLineTypeFile(u"DASHED,GAS,BOXES", u"lines"), Tarn::eOk);

    KoDbLinetypeTableRecord* dashed = openLinetype(u"Dashed");
    ASSERT_NE(dashed, nullptr);
    EXPECT_EQ(dashed->numDashes(), 2);
    // The length adds the elements without their signs: .5 and -.25 make 0.75.
    EXPECT_DOUBLE_EQ(dashed->patternLength(), 0.75);
    EXPECT_FALSE(dashed->isScaledToFit());
    EXPECT_EQ(dashed->close(), Tarn::eOk);

    KoDbLinetypeTableRecord* gas = openLinetype(u"GAS");
    ASSERT_NE(gas, nullptr);
    // The bracket adds no element of its own but belongs to the -.2 before it. The pattern has
    // three elements, and the text sits on element 1.
    EXPECT_EQ(gas->numDashes(), 3);
    const char16_t* text = nullptr;
    ASSERT_EQ(gas->textAt(1, text), Tarn::eOk);
    EXPECT_EQ(std::u16string(text), u"GAS");
    EXPECT_EQ(gas->flagsAt(1), KoDbLinetypeDashSpec::kHasText);
    EXPECT_DOUBLE_EQ(gas->shapeScaleAt(1), 0.1);
    EXPECT_DOUBLE_EQ(gas->shapeOffsetAt(1).x, -0.1);
    EXPECT_EQ(nameOf(gas->shapeStyleAt(1)), u"Standard");
    EXPECT_EQ(gas->close(), Tarn::eOk);

    KoDbLinetypeTableRecord* boxes = openLinetype(u"BOXES");
    ASSERT_NE(boxes, nullptr);
    EXPECT_TRUE(boxes->isScaledToFit());
    // The shape was given with A=, an absolute angle, which adds the orientation flag. The text of
    // GAS used R= and has the text flag alone.
    EXPECT_EQ(boxes->flagsAt(1), KoDbLinetypeDashSpec::kHasShape | KoDbLinetypeDashSpec::kUcsOriented);
    EXPECT_EQ(boxes->shapeNumberAt(1), 132);
    KoDbObject* style = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(style, boxes->shapeStyleAt(1), KoDb::kForRead), Tarn::eOk);
    // The file names shapes.shx and no style, so the loader has to supply a style for that shape
    // file.
    EXPECT_TRUE(KoDbTextStyleTableRecord::cast(style)->isShapeFile());
    EXPECT_EQ(style->close(), Tarn::eOk);
    EXPECT_EQ(boxes->close(), Tarn::eOk);
}

TEST_F(LinetypeLoading, StatusesOfTheWholeLoad)
{
    // Loading again leaves the records and says that they existed.
    ASSERT_EQ(kodbLoadLineTypeFile(u"DASHED", u"lines", database.get()), Tarn::eOk);
    // The status speaks of DASHED, which was there already, but GAS is loaded all the same. A
    // caller must not take this status to mean that nothing was added.
    EXPECT_EQ(kodbLoadLineTypeFile(u"DASHED,GAS", u"lines", database.get()), Tarn::eDuplicateRecordName);
    KoDbLinetypeTableRecord* gas = openLinetype(u"GAS");
    ASSERT_NE(gas, nullptr);
    EXPECT_EQ(gas->close(), Tarn::eOk);

    // The single form answers the new record, and a definition that fails leaves none.
    KoDbObjectId id;
    EXPECT_EQ(loadLinetype(u"boxes", u"lines", id, database.get()), Tarn::eOk);
    EXPECT_EQ(nameOf(id), u"BOXES");
    // The id still holds BOXES from the call before and has to be cleared on failure, or the
    // caller would take the old record for the new one.
    EXPECT_EQ(loadLinetype(u"BROKEN", u"lines", id, database.get()), Tarn::eBadLinetypeName);
    EXPECT_TRUE(id.isNull());
    EXPECT_EQ(kodbLoadLineTypeFile(u"NOSUCH*", u"lines", database.get()), Tarn::eUndefinedLineType);
    // The pattern matches all four definitions. Three exist already and BROKEN fails, and the
    // failure wins over the duplicate status.
    EXPECT_EQ(kodbLoadLineTypeFile(u"*", u"lines", database.get()), Tarn::eBadLinetypeName);
    EXPECT_EQ(kodbLoadLineTypeFile(u"*", u"absent", database.get()), Tarn::eFileSystemErr);
    EXPECT_EQ(kodbLoadLineTypeFile(nullptr, u"lines", database.get()), Tarn::eNullObjectPointer);

    KoDbLinetypeTable* table = open(KoDb::kForRead);
    EXPECT_FALSE(table->has(u"BROKEN"));
    EXPECT_EQ(table->close(), Tarn::eOk);
}

TEST_F(LinetypeLoading, AFileAtAWebAddressIsFetchedThroughTheHostAndRead)
{
    // The host hands back its local copy of the remote file, which lies outside every search folder.
    const std::filesystem::path fetched = folder / "fetched" / "copy of lines.lin";
    std::filesystem::create_directories(fetched.parent_path());
    std::filesystem::copy_file(folder / "lines.lin", fetched);
    // The address is tied to the local copy, so the load goes through the host without a network.
    host.serveRemoteFile(u"https://drawings.example/lines.lin", fetched.u16string(), false);

    EXPECT_EQ(kodbLoadLineTypeFile(u"GAS", u"https://drawings.example/lines.lin", database.get()), Tarn::eOk);
    KoDbLinetypeTableRecord* gas = openLinetype(u"GAS");
    ASSERT_NE(gas, nullptr);
    EXPECT_EQ(gas->numDashes(), 3);
    EXPECT_EQ(gas->close(), Tarn::eOk);
    // An address that the host cannot fetch answers the host's status and loads nothing.
    EXPECT_EQ(kodbLoadLineTypeFile(u"DASHED", u"https://drawings.example/other.lin", database.get()),
              Tarn::eInetFileNotFound);
    KoDbLinetypeTable* table = open(KoDb::kForRead);
    // The local file does define DASHED, so finding it here would mean that the load had fallen
    // back on another file.
    EXPECT_FALSE(table->has(u"DASHED"));
    EXPECT_EQ(table->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(LinetypeTableTest, WorkingLinetypesAreFoundByTheirNames)
{
    // The lookup takes no database and searches the host's working one, so that has to be set
    // first.
    host.setWorkingDatabase(database.get());
    KoDbObjectId id;
    ASSERT_EQ(kodbFindWorkingLinetype(u"bylayer", id), Tarn::eOk);
    EXPECT_EQ(nameOf(id), u"ByLayer");
    EXPECT_EQ(kodbFindWorkingLinetype(u"Nothing", id), Tarn::eKeyNotFound);
    // A failed lookup clears the id, which still held ByLayer from the call before.
    EXPECT_TRUE(id.isNull());
    // The fixture destroys the database before the host, so the host must not keep pointing to it.
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

// A quiet load of a shape leaves the font loader's complaints unprinted; a loud one shows them.
TEST_F(LinetypeLoading, AQuietShapeLoadPrintsNothing)
{
    // This is a font of letters and not a file of shapes, so the load below has something to
    // complain about.
    kodb::test::ShapeFontBuilder::write(
        folder / "letters.shx", kodb::test::ShapeFontBuilder::shapeFile(kodb::test::ShapeFontBuilder::knownTextFont()));
    for (const bool quiet : {true, false}) {
        // Measured anew in each pass, so only the output of that pass counts.
        const std::size_t before = host.output().size();
        KoDbObjectId style;
        std::int32_t number = 0;
        // The load fails with the same status in both passes; the quiet flag changes the printing
        // and not the result.
        EXPECT_EQ(loadShape(u"A", u"letters.shx", style, number, database.get(), quiet, false), Tarn::eInvalidInput);
        EXPECT_EQ(host.output().size() > before, !quiet) << quiet;
    }
}

} // namespace

namespace {

// A definition whose texts the loader takes but that fill the record's whole text area fails, and leaves no
// record behind.
TEST_F(LinetypeLoading, ADefinitionTheRecordCannotHoldLeavesNoRecord)
{
    // The 255 letters and their terminator need 256 places, one more than the 255 a record can
    // use.
    std::ofstream(folder / "full.lin", std::ios::binary)
        << "*FULL,Full\nA,.5,-.2,[\"" << std::string(255, 'x') << "\",STANDARD],-.25\n";
    EXPECT_EQ(database->loadLineTypeFile(u"FULL", u"full"), Tarn::eStringTooLong);
    KoDbLinetypeTable* table = open(KoDb::kForRead);
    ASSERT_NE(table, nullptr);
    // The failure comes while the record is being filled, so the check makes sure that no
    // half-made record stays in the table.
    EXPECT_FALSE(table->has(u"FULL"));
    EXPECT_EQ(table->close(), Tarn::eOk);
}

} // namespace
