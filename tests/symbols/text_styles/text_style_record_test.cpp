// Text style records: the checks of their setters, filing through the binary and exchange filers, and the table's
// rule that shape-file records are told apart by file.

#include <kodb/database/core/database.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/owner_filer.h"
#include "support/temp_folder.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Runs text style records and their table through in-memory databases and temporary files,
// checking the returned statuses and the values read back. Most cases share a fixture whose host
// supplies the working database and the font search folders. Records pass between objects through
// a memory filer, through an exchange chain edited by hand, or through saved files. A record that
// a database or table has taken has an object id and is closed; a refused one has none and is
// deleted by the case itself.
struct Closer
{
    void operator()(KoDbObject* object) const { EXPECT_EQ(object->close(), Tarn::eOk); }
};

class TextStyleTest : public ::testing::Test
{
protected:
    // The host is a fixture member, so it outlives every local of a test body. A case that makes a
    // stack database the working one therefore has to unset it before returning, or the host would
    // be left pointing at a destroyed database.
    kodb::test::TestHost host;
};

TEST_F(TextStyleTest, SettersCheckTheirRanges)
{
    // The record belongs to no database, so only the setters' own checks are at work.
    KoDbTextStyleTableRecord record;
    // No working database is set here, so the record falls back on 0.2; with one set, a new record
    // takes that drawing's text size, as the last case shows.
    EXPECT_DOUBLE_EQ(record.priorSize(), 0.2);
    EXPECT_EQ(record.setTextSize(0.0), Tarn::eOk);
    EXPECT_EQ(record.setTextSize(-1.0), Tarn::eInvalidInput);
    // Zero is a valid size, but a positive size as tiny as 1e-60 is refused, so the check is more
    // than a test of the sign.
    EXPECT_EQ(record.setTextSize(1e-60), Tarn::eInvalidInput);
    EXPECT_EQ(record.setTextSize(2.5), Tarn::eOk);
    EXPECT_DOUBLE_EQ(record.textSize(), 2.5);

    // The upper limit of the width factor belongs to the range: 100 passes and 100.0001 does not.
    EXPECT_EQ(record.setXScale(100.0), Tarn::eOk);
    EXPECT_EQ(record.setXScale(100.0001), Tarn::eInvalidInput);
    EXPECT_EQ(record.setXScale(0.01), Tarn::eOk);
    EXPECT_DOUBLE_EQ(record.xScale(), 0.01);

    EXPECT_EQ(record.setObliquingAngle(-0.5), Tarn::eOk);
    // A negative angle is accepted but kept as its positive equivalent: -0.5 reads back as 2 pi -
    // 0.5, about 5.783. Code that compares angles must expect the wrapped value.
    EXPECT_NEAR(record.obliquingAngle(), 2.0 * std::numbers::pi - 0.5, 1e-12);
    // 1.5 radians is about 85.9 degrees, just past the 85 degrees accepted below. The refused call
    // must leave the earlier angle in place, which the next line checks.
    EXPECT_EQ(record.setObliquingAngle(1.5), Tarn::eInvalidInput);
    EXPECT_NEAR(record.obliquingAngle(), 2.0 * std::numbers::pi - 0.5, 1e-12);
    EXPECT_EQ(record.setObliquingAngle(85.0 * std::numbers::pi / 180.0), Tarn::eOk);

    // Unlike the text size, the prior size may not be zero.
    EXPECT_EQ(record.setPriorSize(0.0), Tarn::eInvalidInput);
    EXPECT_EQ(record.setPriorSize(3.0), Tarn::eOk);
}

// A record whose font is a shape file still answers font() with success, but with an empty
// typeface and neutral values instead of an error.
TEST_F(TextStyleTest, ShapeFontFileClearsTheOutlineFont)
{
    KoDbTextStyleTableRecord record;
    ASSERT_EQ(record.setFileName(u"romans.shx"), Tarn::eOk);
    char16_t* typeface = nullptr;
    // Seven is none of the expected answers, so the checks below fail if font() leaves an output
    // untouched.
    int bold = 7, italic = 7, charset = 7, pitch = 7;
    ASSERT_EQ(record.font(typeface, bold, italic, charset, pitch), Tarn::eOk);
    EXPECT_EQ(std::u16string(typeface), u"");
    EXPECT_EQ(bold, 0);
    EXPECT_EQ(italic, 0);
    EXPECT_EQ(charset, 1);
    EXPECT_EQ(pitch, 0);
    // The typeface comes back in a buffer that the caller must release. It goes through a separate
    // void pointer variable because that is what koutDelBuffer is handed here, not the typed
    // pointer.
    void* buffer = typeface;
    koutDelBuffer(buffer);
    // The file name, in contrast, comes back as a pointer to const and is not released by the
    // caller.
    const char16_t* file = nullptr;
    ASSERT_EQ(record.fileName(file), Tarn::eOk);
    EXPECT_EQ(std::u16string(file), u"romans.shx");
    EXPECT_EQ(record.setFont(u"No Such Typeface Anywhere", 0, 0, 1, 0), Tarn::eInvalidInput);
}

TEST_F(TextStyleTest, ShapeFileRecordsAreKeptApartByFile)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto* table = new KoDbTextStyleTable;
    KoDbObjectId tableId;
    ASSERT_EQ(database->addKoDbObject(tableId, table), Tarn::eOk);

    // Adds a shape-file record without a name and returns the table's answer. The object id tells
    // who owns the record afterwards: a null id means that the table refused it, so it is deleted
    // here; otherwise the table holds it and it only needs closing.
    auto addShapeFile = [&](const char16_t* file) {
        auto* record = new KoDbTextStyleTableRecord;
        record->setIsShapeFile(1);
        EXPECT_EQ(record->setFileName(file), Tarn::eOk);
        KoDbObjectId id;
        const Tarn::ErrorStatus status = table->add(id, record);
        if (record->objectId().isNull())
            delete record;
        else
            EXPECT_EQ(record->close(), Tarn::eOk);
        return status;
    };
    EXPECT_EQ(addShapeFile(u"ltypeshp.shx"), Tarn::eOk);
    EXPECT_EQ(addShapeFile(u"other.shx"), Tarn::eOk);
    // File names are compared without regard to case, so this is the file of the first record
    // again.
    EXPECT_EQ(addShapeFile(u"LTYPESHP.SHX"), Tarn::eDuplicateRecordName);

    KoDbTextStyleTableRecord* found = nullptr;
    // The record found is returned open and must be closed by the caller. Its id is taken before
    // that, for use further down.
    ASSERT_EQ(findShapeFileStyle(table, found, u"Other.shx"), Tarn::eOk);
    KoDbObjectId otherId = found->objectId();
    EXPECT_EQ(found->close(), Tarn::eOk);
    EXPECT_EQ(findShapeFileStyle(table, found, u"none.shx"), Tarn::eKeyNotFound);
    // A null id is answered with false rather than an error, as is the id of a shape-file record.
    EXPECT_FALSE(isTextStyleVertical(KoDbObjectId::kNull));
    EXPECT_FALSE(isTextStyleVertical(otherId));

    // The same file at its own index is no duplicate.
    auto* again = new KoDbTextStyleTableRecord;
    again->setIsShapeFile(1);
    ASSERT_EQ(again->setFileName(u"other.shx"), Tarn::eOk);
    KoDbObjectId id;
    // Index 0 holds ltypeshp.shx, while other.shx already stands at index 1. Putting it at 0 would
    // leave that file with two records, so the table refuses and the record still belongs to this
    // case.
    EXPECT_EQ(table->setAtIndex(0, id, again), Tarn::eDuplicateRecordName);
    delete again;
    // A record of that file may take the place where the file's record stands.
    auto* replacing = new KoDbTextStyleTableRecord;
    replacing->setIsShapeFile(1);
    ASSERT_EQ(replacing->setFileName(u"OTHER.SHX"), Tarn::eOk);
    // Here the only record with the same file is the one being replaced, so the comparison must
    // leave out the index that is written to.
    EXPECT_EQ(table->setAtIndex(1, id, replacing), Tarn::eOk);
    if (replacing->objectId().isNull())
        delete replacing;
    else
        EXPECT_EQ(replacing->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(TextStyleTest, GraphicsStyleAndRecordConvert)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto* table = new KoDbTextStyleTable;
    KoDbObjectId tableId;
    ASSERT_EQ(database->addKoDbObject(tableId, table), Tarn::eOk);
    auto* record = new KoDbTextStyleTableRecord;
    ASSERT_EQ(record->setName(u"Notes"), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(table->add(id, record), Tarn::eOk);
    // Both the record and the table are closed before the conversions, which receive only an id
    // and have to open the record themselves.
    ASSERT_EQ(record->close(), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);

    KoGiTextStyle style;
    style.setFileName(u"romans.shx");
    style.setBigFontFileName(u"big.shx");
    style.setTextSize(2.5);
    style.setXScale(0.75);
    style.setBackward(true);
    style.setVertical(true);
    // The style carries the record's own name, so the conversion into the record does not amount
    // to a renaming.
    ASSERT_EQ(style.setStyleName(u"Notes"), Tarn::eOk);
    ASSERT_EQ(toKoDbTextStyle(id, style), Tarn::eOk);

    KoGiTextStyle back;
    ASSERT_EQ(fromKoDbTextStyle(back, id), Tarn::eOk);
    EXPECT_EQ(std::u16string(back.fileName()), u"romans.shx");
    EXPECT_EQ(std::u16string(back.bigFontFileName()), u"big.shx");
    EXPECT_DOUBLE_EQ(back.textSize(), 2.5);
    EXPECT_DOUBLE_EQ(back.xScale(), 0.75);
    EXPECT_TRUE(back.isBackward());
    // Upside down was never set on the style, so this shows that the backward flag does not spill
    // over into its neighbour.
    EXPECT_FALSE(back.isUpsideDown());
    EXPECT_TRUE(back.isVertical());
    EXPECT_EQ(std::u16string(back.styleName()), u"Notes");
    EXPECT_EQ(fromKoDbTextStyle(back, KoDbObjectId::kNull), Tarn::eNullObjectId);

    // A typeface that is not installed is refused, and the refusal is not reported as success.
    ASSERT_EQ(style.setFont(u"No Such Typeface Anywhere", false, false, 1, 0), Tarn::eOk);
    EXPECT_EQ(toKoDbTextStyle(id, style), Tarn::eInvalidInput);
}

// By name, in the working database's table: a record is added when missing and found again by its name; a style
// without a name gets one of its own.
TEST_F(TextStyleTest, AStyleGoesIntoTheWorkingDatabaseByName)
{
    KoGiTextStyle style;
    KoDbObjectId id;
    // This overload has no database argument, so it depends on the host's working database and
    // fails while there is none.
    EXPECT_EQ(toKoDbTextStyle(style, u"Labels", id), Tarn::eNoDatabase);
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    style.setFileName(u"romans.shx");
    style.setTextSize(3.0);
    // A null name and a name with forbidden characters are told apart by their statuses.
    EXPECT_EQ(toKoDbTextStyle(style, nullptr, id), Tarn::eInvalidInput);
    EXPECT_EQ(toKoDbTextStyle(style, u"bad<name>", id), Tarn::eInvalidSymbolTableName);
    ASSERT_EQ(toKoDbTextStyle(style, u"Labels", id), Tarn::eOk);
    // The name used for the record is also written back into the style that was passed in.
    EXPECT_EQ(std::u16string(style.styleName()), u"Labels");
    style.setTextSize(4.0);
    KoDbObjectId again;
    // The name differs only in case, so the existing record is found and overwritten: the same id
    // comes back, and the size read below is 4.0 instead of 3.0.
    ASSERT_EQ(toKoDbTextStyle(style, u"LABELS", again), Tarn::eOk);
    EXPECT_EQ(again, id);
    KoGiTextStyle back;
    ASSERT_EQ(fromKoDbTextStyle(back, id), Tarn::eOk);
    EXPECT_DOUBLE_EQ(back.textSize(), 4.0);

    KoGiTextStyle unnamed;
    KoDbObjectId made;
    ASSERT_EQ(toKoDbTextStyle(unnamed, made), Tarn::eOk);
    ASSERT_NE(made, id);
    const std::u16string name = unnamed.styleName();
    // The generated name starts with these five characters and continues with something more,
    // which the size check confirms. The table lookup below then proves that the name in the style
    // is the one the record was stored under.
    EXPECT_EQ(name.substr(0, 5), u"+KOGI");
    EXPECT_GT(name.size(), 5u);
    KoDbSymbolTable* table = nullptr;
    ASSERT_EQ(database.getTextStyleTable(table, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(table->has(name.c_str()));
    EXPECT_EQ(table->close(), Tarn::eOk);
    // The database is destroyed at the end of this body, before the host, so the host must let go
    // of it first.
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

// Writes a record through a memory filer and reads it into another record of the database.
void transfer(KoDbDatabase& database, const KoDbTextStyleTableRecord& from, KoDbTextStyleTableRecord& to)
{
    KoDbMemoryZsfFiler filer(&database);
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // statement.
    ASSERT_EQ(from.zsfOutFields(&filer), Tarn::eOk);
    // Writing leaves the filer positioned after the last value, so it has to be rewound before the
    // same data can be read.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(to.zsfInFields(&filer), Tarn::eOk);
}

// The file name travels from record to record while the typeface arrives separately. First is
// given missing.ttf and filed into second; second then gets a typeface that cannot be resolved to
// a file; third, read from second, must still name missing.ttf rather than lose it.
TEST_F(TextStyleTest, SavingKeepsTheFileOfATypefaceThatIsNotInstalled)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    // The database owns each record from here on, and the record is returned still open, so every
    // call must be matched by one close.
    auto make = [&] {
        auto* record = new KoDbTextStyleTableRecord;
        EXPECT_EQ(database->addKoDbObject(record), Tarn::eOk);
        return record;
    };
    KoDbTextStyleTableRecord* first = make();
    ASSERT_EQ(first->setFileName(u"missing.ttf"), Tarn::eOk);
    ASSERT_EQ(first->setBigFontFileName(u""), Tarn::eOk);

    // The drawing names a typeface that this machine lacks; it arrives through the extended data.
    KoDbTextStyleTableRecord* second = make();
    transfer(*database, *first, *second);
    // The list pairs group codes with values and ends with a zero: 1001 names the application,
    // 1000 holds a string and 1071 a long integer. The integer reads back below as bold 1 and
    // character set 1.
    resbuf* data = koutBuildList(1001, u"TARN", 1000, u"Face Not Installed Here", 1071, 0x2000100, 0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(second->setXData(data), Tarn::eOk);
    (void)koutRelRb(data);
    ASSERT_EQ(second->close(), Tarn::eOk);

    // The typeface is asked for only after the record has been closed and opened again by its id.
    // Second is still used as a pointer while reopened keeps the record open, and the record is
    // closed once, through reopened.
    KoDbObject* reopened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reopened, second->objectId(), KoDb::kForRead), Tarn::eOk);
    char16_t* typeface = nullptr;
    int bold = 0, italic = 0, charset = 0, pitch = 0;
    ASSERT_EQ(second->font(typeface, bold, italic, charset, pitch), Tarn::eOk);
    EXPECT_EQ(std::u16string(typeface), u"Face Not Installed Here");
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(charset, 1);
    void* buffer = typeface;
    koutDelBuffer(buffer);

    KoDbTextStyleTableRecord* third = make();
    transfer(*database, *second, *third);
    const char16_t* file = nullptr;
    ASSERT_EQ(third->fileName(file), Tarn::eOk);
    EXPECT_EQ(std::u16string(file), u"missing.ttf");
    EXPECT_EQ(reopened->close(), Tarn::eOk);
    EXPECT_EQ(first->close(), Tarn::eOk);
    EXPECT_EQ(third->close(), Tarn::eOk);
}

TEST_F(TextStyleTest, EmptyFontFileWithBigFontReadsAsTxt)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto* from = new KoDbTextStyleTableRecord;
    auto* to = new KoDbTextStyleTableRecord;
    ASSERT_EQ(database->addKoDbObject(from), Tarn::eOk);
    ASSERT_EQ(database->addKoDbObject(to), Tarn::eOk);
    // Only the big font is set, so the font file name is empty when the record is filed. The
    // record that reads it back must end up with a usable font file, txt.shx.
    ASSERT_EQ(from->setBigFontFileName(u"bigfont.shx"), Tarn::eOk);
    transfer(*database, *from, *to);
    const char16_t* file = nullptr;
    ASSERT_EQ(to->fileName(file), Tarn::eOk);
    EXPECT_EQ(std::u16string(file), u"txt.shx");
    EXPECT_EQ(from->close(), Tarn::eOk);
    EXPECT_EQ(to->close(), Tarn::eOk);
}

// Saving a style to a file records the font files the drawing then depends on: a typeface stands for the file
// that holds it, not for the file name the record last kept.
TEST_F(TextStyleTest, SavingToAFileRecordsTheFontFilesUsed)
{
    kodb::test::TempFolder fonts;
    // The four files hold nothing but a word; what matters is that they exist in a folder the host
    // searches.
    for (const char* name : {"DejaVuSans.ttf", "kept.ttf", "plain.shx", "big.shx"})
        (void)fonts.write(name, "font");
    host.addSearchFolder(fonts.path(""));
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto make = [&] {
        auto* record = new KoDbTextStyleTableRecord;
        EXPECT_EQ(database->addKoDbObject(record), Tarn::eOk);
        return record;
    };
    KoDbFileDependencyManager& dependencies = KoDbImpDatabase::of(database.get())->fileDependencies();
    // Looks a file up among the text dependencies. The entry found is handed over to the caller
    // and deleted here; the pointer starts as null, so the delete does no harm when nothing is
    // found.
    auto listed = [&](const char16_t* file) {
        KoFileDependencyInfo* info = nullptr;
        const bool found = dependencies.getEntry(u"Tarn:Text", file, info, true) == Tarn::eOk;
        delete info;
        return found;
    };

    KoDbTextStyleTableRecord* shapes = make();
    ASSERT_EQ(shapes->setFileName(u"plain.shx"), Tarn::eOk);
    ASSERT_EQ(shapes->setBigFontFileName(u"big.shx"), Tarn::eOk);
    KoDbTextStyleTableRecord* copy = make();
    // Writing shapes out is expected to record two files at once, its font file and its big font.
    transfer(*database, *shapes, *copy);
    EXPECT_TRUE(listed(u"plain.shx"));
    EXPECT_TRUE(listed(u"big.shx"));

    // The typeface arrives with a filed record, through its extended data.
    KoDbTextStyleTableRecord* kept = make();
    ASSERT_EQ(kept->setFileName(u"kept.ttf"), Tarn::eOk);
    KoDbTextStyleTableRecord* outline = make();
    // Kept has no typeface, so its own file name is what gets recorded. Outline takes over that
    // file name by reading the same data.
    transfer(*database, *kept, *outline);
    EXPECT_TRUE(listed(u"kept.ttf"));
    resbuf* data = koutBuildList(1001, u"TARN", 1000, u"DejaVu Sans", 1071, 0, 0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(outline->setXData(data), Tarn::eOk);
    (void)koutRelRb(data);
    ASSERT_EQ(outline->close(), Tarn::eOk);
    KoDbObject* reopened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reopened, outline->objectId(), KoDb::kForRead), Tarn::eOk);
    KoDbTextStyleTableRecord* second = make();
    // Outline still carries the name kept.ttf from its transfer, but now has a typeface too, so
    // writing it must record the file of that typeface. The total rises from three to four, since
    // kept.ttf is already listed.
    transfer(*database, *outline, *second);
    EXPECT_TRUE(listed(u"DejaVuSans.ttf"));
    EXPECT_EQ(dependencies.countEntries(), 4) << "plain.shx, big.shx, kept.ttf and the typeface's file";
    // Outline is missing from this list because it was closed above and is open again only through
    // reopened.
    for (KoDbObject* object : {static_cast<KoDbObject*>(shapes), static_cast<KoDbObject*>(copy),
                               static_cast<KoDbObject*>(kept), reopened, static_cast<KoDbObject*>(second)})
        EXPECT_EQ(object->close(), Tarn::eOk);
}

} // namespace

namespace {

// Shape files named as the shape files of a bound reference may repeat that name; any other name is unique.
TEST_F(TextStyleTest, OnlyTheReferenceShapeFileNameMayRepeat)
{
    // Each pair holds a name and the status expected when a second record of that name is added.
    // Every pair gets a fresh database, so the first add always meets a table without these names.
    for (const auto& [name, second] :
         {std::pair{u"shape|ref", Tarn::eOk}, std::pair{u"SHAPEREF", Tarn::eDuplicateRecordName}}) {
        // The name is narrowed character by character for the trace message, which works because
        // both names are plain ASCII.
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        auto database = std::make_unique<KoDbDatabase>(true, true);
        auto* table = new KoDbTextStyleTable;
        ASSERT_EQ(database->addKoDbObject(table), Tarn::eOk);
        std::vector<Tarn::ErrorStatus> added;
        // The two records name different files, so the rule against two records for one file
        // cannot be what refuses the second.
        for (const char16_t* file : {u"a.shx", u"b.shx"}) {
            auto* record = new KoDbTextStyleTableRecord;
            ASSERT_EQ(record->setName(name), Tarn::eOk);
            record->setIsShapeFile(1);
            ASSERT_EQ(record->setFileName(file), Tarn::eOk);
            KoDbObjectId id;
            // The add goes through the base class, so the repeat rule must hold for callers that
            // know only the common symbol table.
            KoDbSymbolTable& common = *table;
            added.push_back(common.add(id, record));
            if (record->objectId().isNull())
                delete record;
            else
                EXPECT_EQ(record->close(), Tarn::eOk);
        }
        EXPECT_EQ(added[0], Tarn::eOk);
        EXPECT_EQ(added[1], second);
        EXPECT_EQ(table->close(), Tarn::eOk);
    }
}

} // namespace

// Filing a style through a reference-counting filer must report the font records that its two file
// names stand for. The names in the style differ from the records' names, so each has to be
// matched before it can be counted.
TEST(TextStyleRecordPurge, AStyleKeepsTheFontsOfItsFiles)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbSymbolTable* table = nullptr;
    ASSERT_EQ(database.imp()->getFontTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* fonts = static_cast<KoDbFontTable*>(table);
    KoDbObjectId ids[3];
    const char16_t* names[] = {u"romans.shx", u"other.shx", u"big.shx"};
    for (int i = 0; i < 3; ++i) {
        auto* record = new KoDbFontTableRecord;
        ASSERT_EQ(record->setName(names[i]), Tarn::eOk);
        ASSERT_EQ(fonts->add(ids[i], record), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    EXPECT_EQ(fonts->close(), Tarn::eOk);
    // The third record is stored as big.shx but remembers that it was asked for as bigfont, which
    // is the only way the style's big font name below can lead to it.
    setFontOriginalFilename(ids[2], u"bigfont");

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.textstyle(), KoDb::kForWrite), Tarn::eOk);
    auto* style = static_cast<KoDbTextStyleTableRecord*>(object);
    ASSERT_EQ(style->setFileName(u"ROMANS.SHX"), Tarn::eOk);
    ASSERT_EQ(style->setBigFontFileName(u"BigFont"), Tarn::eOk);
    std::uint32_t counts[3] = {0, 0, 0};
    // The filer works on the caller's arrays: counts[i] belongs to ids[i], so both must stay alive
    // and in step while the style is filed.
    KoDbRefCountFiler filer(ids, counts, 3);
    EXPECT_EQ(style->zsfOutFields(&filer), Tarn::eOk);
    EXPECT_EQ(counts[0], 1u); // the font file by its loaded name
    EXPECT_EQ(counts[1], 0u);
    EXPECT_EQ(counts[2], 1u); // the big font by the name it was asked for
    EXPECT_EQ(style->close(), Tarn::eOk);
}

namespace {

// An exchange list of a text style whose name is replaced by the one given, read back into a new record.
Tarn::ErrorStatus readBackNamed(const std::u16string& name)
{
    // The record is written under a harmless name and the real one is put into the chain
    // afterwards, so the reader meets it without setName having checked it first.
    KoDbTextStyleTableRecord written;
    EXPECT_EQ(written.setName(u"Short"), Tarn::eOk);
    BagOutFiler out;
    EXPECT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    // Reading starts at the first subclass marker, group 100, and skips whatever stands before it.
    // The head of the chain is kept, because the whole chain has to be released later.
    const resbuf* first = chain;
    while (first && first->restype != 100)
        first = first->rbnext;
    for (resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 2) {
            // The string belongs to the chain and is released with it, so the old one is freed and
            // the new one allocated with malloc. The size includes the terminator: 255 characters
            // take 256 * 2 = 512 bytes.
            std::free(item->resval.rstring);
            item->resval.rstring = static_cast<char16_t*>(std::malloc((name.size() + 1) * sizeof(char16_t)));
            std::memcpy(item->resval.rstring, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        }
    KoDbTextStyleTableRecord read;
    // The filer reads from the chain itself, so the chain may be released only after ztxInFields
    // has returned.
    BagInFiler in(first, nullptr);
    in.haltAtClassBoundries(true);
    const Tarn::ErrorStatus status = read.ztxInFields(&in);
    (void)koutRelRb(chain);
    return status;
}

TEST_F(TextStyleTest, ExchangeNamesAreCheckedForLength)
{
    // The longest name accepted on reading has 255 characters; one more is refused with the same
    // status as a name containing a vertical bar.
    EXPECT_EQ(readBackNamed(std::u16string(255, u'n')), Tarn::eOk);
    EXPECT_EQ(readBackNamed(std::u16string(256, u'n')), Tarn::eInvalidSymbolTableName);
    EXPECT_EQ(readBackNamed(u"A|B"), Tarn::eInvalidSymbolTableName);
    // With false as the last argument the limit is 31 characters, so 32 are too many; with true
    // the same 32 pass.
    EXPECT_EQ(kodb::checkNameLength(std::u16string(32, u'n').c_str(), false), Tarn::eStringTooLong);
    EXPECT_EQ(kodb::checkNameLength(std::u16string(31, u'n').c_str(), false), Tarn::eOk);
    EXPECT_EQ(kodb::checkNameLength(std::u16string(32, u'n').c_str(), true), Tarn::eOk);
    // The 2000 version itself no longer counts as earlier than 2000; the number just below it
    // does.
    EXPECT_TRUE(KoDb::isPre2000Version(KoDb::kZsf2000 - 1));
    EXPECT_FALSE(KoDb::isPre2000Version(KoDb::kZsf2000));
}

} // namespace

namespace {

// Releases before 2000 knew style names in capitals only: a style written for one reads back upper-cased, a file
// of the 2000 series keeps its case, and either is found by its name in any case.
TEST_F(TextStyleTest, ExchangeNamesOfReleasesBefore2000ReadBackInCapitals)
{
    const kodb::test::TempFolder folder;
    const std::u16string file = folder.file("styles.ztx");

    KoDbDatabase drawing;
    KoDbTextStyleTable* table = nullptr;
    ASSERT_EQ(drawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* record = new KoDbTextStyleTableRecord;
    ASSERT_EQ(record->setName(u"Notes-Mixed"), Tarn::eOk);
    ASSERT_EQ(record->setFileName(u"txt.shx"), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(table->add(id, record), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);

    // Each round writes the same drawing over the same file in another version. The drawing in
    // memory keeps its mixed case throughout, so capitals read back can only come from the file
    // written for the older release.
    for (const auto& [version, expected] :
         {std::pair{KoDb::kZsfR14, u"NOTES-MIXED"}, std::pair{KoDb::kZsf2000, u"Notes-Mixed"}}) {
        SCOPED_TRACE(static_cast<int>(version));
        ASSERT_EQ(kodbZtxOutAsVersion(&drawing, file.c_str(), 16, version, KoDb::MaintenanceReleaseVersion(0)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(file.c_str()), Tarn::eOk);
        KoDbTextStyleTable* styles = nullptr;
        ASSERT_EQ(back.getSymbolTable(styles, KoDb::kForRead), Tarn::eOk);
        // All three spellings must find the record whichever way its name was stored, and the name
        // returned is the stored one, not the one asked for.
        for (const char16_t* asked : {u"notes-mixed", u"NOTES-MIXED", u"Notes-Mixed"}) {
            KoDbTextStyleTableRecord* found = nullptr;
            ASSERT_EQ(styles->getAt(asked, found, KoDb::kForRead), Tarn::eOk);
            KoString name;
            EXPECT_EQ(found->getName(name), Tarn::eOk);
            EXPECT_EQ(std::u16string(name.kwszPtr()), expected);
            EXPECT_EQ(found->close(), Tarn::eOk);
        }
        EXPECT_EQ(styles->close(), Tarn::eOk);
    }
}

} // namespace

// A text style of a drawing that is read as it is needed is made, then filled from the file. Making it must not
// ask the working drawing for TEXTSIZE: that asks the current text style, the very record being made.
TEST_F(TextStyleTest, TheCurrentStyleOfAWorkingDrawingReadFromAFileOpens)
{
    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("styles.zsf");
    {
        KoDbDatabase database(true, true);
        host.setWorkingDatabase(&database);
        ASSERT_EQ(database.setTextsize(2.5), Tarn::eOk);
        // The host lets go of the database before it is saved and destroyed at the end of the
        // block, so the reading below starts without a working database.
        host.setWorkingDatabase(nullptr);
        ASSERT_EQ(database.saveAs(name.c_str()), Tarn::eOk);
    }
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(name.c_str()), Tarn::eOk);
    // The drawing becomes the working one before its current style is opened for the first time
    // here. This order sets up the case described above, where making the record could lead back
    // to itself.
    host.setWorkingDatabase(&database);
    KoDbTextStyleTableRecord* style = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(style, database.textstyle(), KoDb::kForRead), Tarn::eOk);
    EXPECT_DOUBLE_EQ(style->priorSize(), 2.5);
    EXPECT_EQ(style->close(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(database.textsize(), 2.5);

    // A record made while that drawing is the working one takes its size.
    KoDbTextStyleTableRecord made;
    EXPECT_DOUBLE_EQ(made.priorSize(), 2.5);
    // The host would otherwise keep pointing at the database after it is destroyed with the
    // locals.
    host.setWorkingDatabase(nullptr);
}
