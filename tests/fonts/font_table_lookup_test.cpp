#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"
#include "fonts/font_resolution.h"
#include "fonts/font_table_access.h"
#include "shape_font_fixture.h"
#include "symbols/tables/symbol_table_imp.h"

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

} // namespace
} // namespace kodb::test
