#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"
#include "fonts/font_resolution.h"
#include "fonts/font_table_access.h"
#include "shape_font_fixture.h"
#include "symbols/tables/symbol_table_imp.h"

#include <memory>
#include <new>
#include <string>
#include <thread>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

TEST_F(ShapeFontTest, FontsLoadedForADrawingAreTakenFromItsFontTableAgain)
{
    KoDbDatabase database{true, true};
    initCachedTextFontIndices();
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    ASSERT_EQ(loadFontFile(u"known", 1, &database), 1);
    fs_ent recorded;
    ASSERT_GE(findFontRecord(u"KNOWN.SHX", recorded, &database), 0);
    EXPECT_EQ(recorded.fileName, u"known.shx");
    EXPECT_DOUBLE_EQ(recorded.above, 8.0);
    fs_ent none;
    EXPECT_EQ(findFontRecord(u"other.shx", none, &database), -1);

    // With its file gone, the font still comes from the drawing's record.
    std::filesystem::remove(mFolder / "known.shx");
    shld().textFont = fs_ent{};
    ASSERT_EQ(loadFontFile(u"known", 1, &database), 1);
    EXPECT_EQ(shld().textFont.fileName, u"known.shx");
    EXPECT_TRUE(findShape(u'A'));
    // A record that cannot be opened counts as a missing font of the drawing; the lookup gives up.
    KoDbSymbolTable* fonts = nullptr;
    ASSERT_EQ(database.imp()->getFontTable(fonts, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId recordId = fonts->tableImp()->idAtPosition(0);
    ASSERT_EQ(fonts->close(), Tarn::eOk);
    KoDbObject* held = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(held, recordId, KoDb::kForWrite), Tarn::eOk);
    const std::int32_t missingBefore = database.imp()->missingFontCount();
    EXPECT_EQ(findFontRecord(u"known.shx", recorded, &database), -1);
    EXPECT_EQ(database.imp()->missingFontCount(), missingBefore + 1);
    ASSERT_EQ(held->close(), Tarn::eOk);
    EXPECT_GE(findFontRecord(u"known.shx", recorded, &database), 0);
    EXPECT_EQ(database.imp()->missingFontCount(), missingBefore + 1);
    // A drawing that never loaded it has no such record.
    KoDbDatabase other{true, true};
    shld().textFont = fs_ent{};
    EXPECT_EQ(loadFontFile(u"known", 1, &other), 0);
}

// Each thread loads fonts into caches of its own: a record that another thread's load left in the drawing names
// that thread's caches, so this thread loads the font for itself and finds its own record after.
TEST_F(ShapeFontTest, AFontThatAnotherThreadLoadedIsLoadedAgainForThisOne)
{
    KoDbDatabase database{true, true};
    initCachedTextFontIndices();
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    ASSERT_EQ(loadFontFile(u"known", 1, &database), 1);
    fs_ent recorded;
    const std::int32_t own = findFontRecord(u"known.shx", recorded, &database);
    ASSERT_GE(own, 0);
    std::thread([&] {
        fs_ent other;
        EXPECT_EQ(findFontRecord(u"known.shx", other, &database), -1);
        ASSERT_EQ(loadFontFile(u"known", 1, &database), 1);
        EXPECT_EQ(shld().textFont.fileName, u"known.shx");
        EXPECT_TRUE(findShape(u'A'));
        const std::int32_t its = findFontRecord(u"known.shx", other, &database);
        EXPECT_GE(its, 0);
        EXPECT_NE(its, own);
    }).join();
    EXPECT_EQ(findFontRecord(u"known.shx", recorded, &database), own);
    shld().textFont = fs_ent{};
    ASSERT_EQ(loadFontFile(u"known", 1, &database), 1);
    EXPECT_TRUE(findShape(u'A'));
}

// A thread that has ended leaves its records behind, naming caches that are gone: the next thread to load the
// font fills one anew, so that threads started and ended in turn do not grow the drawing.
TEST_F(ShapeFontTest, ThreadsThatEndInTurnReuseTheRecordsOfTheEndedOnes)
{
    KoDbDatabase database{true, true};
    initCachedTextFontIndices();
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    ASSERT_EQ(loadFontFile(u"known", 1, &database), 1);
    fs_ent recorded;
    const std::int32_t own = findFontRecord(u"known.shx", recorded, &database);
    ASSERT_GE(own, 0);
    const auto recordCount = [&database] {
        KoDbSymbolTable* fonts = nullptr;
        if (database.imp()->getFontTable(fonts, KoDb::kForRead) != Tarn::eOk)
            return -1;
        const std::int32_t count = fonts->tableImp()->count();
        (void)fonts->close();
        return count;
    };
    const std::int32_t before = recordCount();
    for (int job = 0; job < 20; ++job)
        std::thread([&] {
            ASSERT_EQ(loadFontFile(u"known", 1, &database), 1);
            EXPECT_TRUE(findShape(u'A'));
            fs_ent its;
            EXPECT_NE(findFontRecord(u"known.shx", its, &database), own) << "a live engine's record stays its own";
        }).join();
    EXPECT_EQ(recordCount(), before + 1) << "one record serves every thread that ended";
    EXPECT_EQ(findFontRecord(u"known.shx", recorded, &database), own);
    shld().textFont = fs_ent{};
    ASSERT_EQ(loadFontFile(u"known", 1, &database), 1);
    EXPECT_TRUE(findShape(u'A'));
}

// Two drawings made and freed in turn at one address, their standard styles of two widths: while the host caches
// indices, the second drawing's style is read as its own and the first one's end leaves nothing cached; before, the
// second drawing was taken for the first and given the first one's style.
TEST_F(ShapeFontTest, ADrawingMadeWhereAFreedOneWasGetsItsOwnStyle)
{
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    mHost.cacheIndices = true;
    initCachedTextFontIndices();
    alignas(KoDbDatabase) unsigned char room[sizeof(KoDbDatabase)];
    for (const double width : {0.75, 0.25}) {
        SCOPED_TRACE(width);
        auto* drawing = new (room) KoDbDatabase(true, true);
        {
            KoDbObjectPointer<KoDbTextStyleTable> styles(drawing->textStyleTableId(), KoDb::kForRead);
            KoDbTextStyleTableRecord* standard = nullptr;
            ASSERT_EQ(styles->getAt(u"Standard", standard, KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(standard->setFileName(u"known"), Tarn::eOk);
            ASSERT_EQ(standard->setXScale(width), Tarn::eOk);
            ASSERT_EQ(standard->close(), Tarn::eOk);
        }
        EXPECT_EQ(getts(0, drawing), 1);
        EXPECT_DOUBLE_EQ(ts_rec().widthFactor, width);
        EXPECT_EQ(cachedStyleIndex(), 0);
        drawing->~KoDbDatabase();
        EXPECT_EQ(cachedStyleIndex(), -1) << "the drawing took its style along";
    }
    mHost.cacheIndices = false;
}

TEST_F(ShapeFontTest, TextStylesAreMadeCurrentByTheirNumber)
{
    KoDbDatabase database{true, true};
    initCachedTextFontIndices();
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.textStyleTableId(), KoDb::kForRead), Tarn::eOk);
    KoDbTextStyleTableRecord* standard = nullptr;
    ASSERT_EQ(KoDbTextStyleTable::cast(object)->getAt(u"Standard", standard, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(standard->setFileName(u"known"), Tarn::eOk);
    ASSERT_EQ(standard->setXScale(0.75), Tarn::eOk);
    ASSERT_EQ(standard->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    shld().textFont = fs_ent{};
    EXPECT_EQ(getts(0, &database), 1);
    EXPECT_EQ(shld().textFont.fileName, u"known.shx");
    EXPECT_DOUBLE_EQ(ts_rec().widthFactor, 0.75);
    EXPECT_EQ(cachedStyleIndex(), -1); // the host keeps no indices
    mHost.cacheIndices = true;
    EXPECT_EQ(getts(0, &database), 1);
    EXPECT_EQ(cachedStyleIndex(), 0);
    // While the host lets it cache, the same style again is not read again: a changed width goes unseen.
    ASSERT_EQ(kodbOpenKoDbObject(object, database.textStyleTableId(), KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(KoDbTextStyleTable::cast(object)->getAt(u"Standard", standard, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(standard->setXScale(0.5), Tarn::eOk);
    ASSERT_EQ(standard->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(getts(0, &database), 1);
    EXPECT_DOUBLE_EQ(ts_rec().widthFactor, 0.75);
    // The same number in another drawing is that drawing's own style, whichever drawing is the working one.
    {
        KoDbDatabase other{true, true};
        ASSERT_EQ(kodbOpenKoDbObject(object, other.textStyleTableId(), KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(KoDbTextStyleTable::cast(object)->getAt(u"Standard", standard, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(standard->setFileName(u"known"), Tarn::eOk);
        ASSERT_EQ(standard->setXScale(0.25), Tarn::eOk);
        ASSERT_EQ(standard->close(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(getts(0, &other), 1);
        EXPECT_DOUBLE_EQ(ts_rec().widthFactor, 0.25);
        EXPECT_EQ(getts(0, &other), 1);
        EXPECT_DOUBLE_EQ(ts_rec().widthFactor, 0.25);
        EXPECT_EQ(getts(0, &database), 1);
        EXPECT_DOUBLE_EQ(ts_rec().widthFactor, 0.5);
    }
    mHost.cacheIndices = false;
    EXPECT_EQ(getts(0, &database), 1);
    EXPECT_DOUBLE_EQ(ts_rec().widthFactor, 0.5);
    // -1 stands for the first style; a number past the table makes nothing current.
    EXPECT_EQ(getts(-1, &database), 1);
    EXPECT_EQ(getts(400, &database), 0);
    EXPECT_EQ(cachedStyleIndex(), -1);
    // By the style's id as well.
    EXPECT_EQ(getTextStyle(database.textstyle(), &database), 1);
    EXPECT_EQ(getTextStyle(database.layerTableId(), &database), 0);
}

// A drawing read from a file records the fonts that it loads in the font table its header names. The file keeps
// that table, with no record, under its handle: reading it back takes the same table, and saving and reading again
// neither moves the table nor takes another handle.
TEST_F(ShapeFontTest, ADrawingReadFromAFileRecordsItsFontsInItsOwnFontTable)
{
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        KoDbDatabase made{true, true};
        const KoDbHandle table = kodbiFontTableId(&made).handle();
        // Each drawing is saved and read back into the next; an older format settles after its first save.
        std::unique_ptr<KoDbDatabase> drawings[3];
        KoDbDatabase* from = &made;
        for (int round = 0; round < 3; ++round) {
            const std::u16string name = (mFolder / ("round" + std::to_string(round) + ".zsf")).u16string();
            ASSERT_EQ(from->saveAs(name.c_str(), true, version), Tarn::eOk);
            drawings[round] = std::make_unique<KoDbDatabase>(false, true);
            ASSERT_EQ(drawings[round]->readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
            EXPECT_EQ(kodbiFontTableId(drawings[round].get()).handle(), table);
            from = drawings[round].get();
        }
        EXPECT_EQ(drawings[2]->handseed(), drawings[1]->handseed());
        KoDbDatabase& twice = *drawings[2];

        initCachedTextFontIndices();
        shld().textFont = fs_ent{};
        ASSERT_EQ(loadFontFile(u"known", 1, &twice), 1);
        KoDbObjectPointer<KoDbFontTable> fonts(kodbiFontTableId(&twice), KoDb::kForRead);
        ASSERT_EQ(fonts.status(), Tarn::eOk);
        ASSERT_EQ(fonts->tableImp()->count(), 1);
        fs_ent recorded;
        EXPECT_GE(findFontRecord(u"known.shx", recorded, &twice), 0);
    }
}

// A file that holds no font table gives its drawing a new one, which records the fonts loaded after the read.
TEST_F(ShapeFontTest, ADrawingReadFromAFileWithoutAFontTableGetsANewOne)
{
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    KoDbDatabase made{true, true};
    {
        KoDbObjectPointer<KoDbFontTable> fonts(kodbiFontTableId(&made), KoDb::kForWrite);
        ASSERT_EQ(fonts.status(), Tarn::eOk);
        ASSERT_EQ(fonts->erase(), Tarn::eOk);
    }
    const std::u16string name = (mFolder / "none.zsf").u16string();
    ASSERT_EQ(made.saveAs(name.c_str(), true, KoDb::kZsf2010), Tarn::eOk);
    KoDbDatabase back{false, true};
    ASSERT_EQ(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    const KoDbObjectId table = kodbiFontTableId(&back);
    ASSERT_FALSE(table.isNull());
    EXPECT_NE(table.handle(), kodbiFontTableId(&made).handle());
    initCachedTextFontIndices();
    shld().textFont = fs_ent{};
    ASSERT_EQ(loadFontFile(u"known", 1, &back), 1);
    KoDbObjectPointer<KoDbFontTable> fonts(table, KoDb::kForRead);
    ASSERT_EQ(fonts.status(), Tarn::eOk);
    EXPECT_EQ(fonts->tableImp()->count(), 1);
}

} // namespace
} // namespace kodb::test
