/*
 * Prepares a drawing whose text measures can be worked out by hand, so that tests can compare
 * layouts with exact numbers. SetUp writes a shape font into a temporary folder that the host
 * searches, then points the drawing's Standard style at it. The request and layout helpers build
 * on that style, and a test may swap in the vertical font before it creates a layout. TearDown
 * detaches the drawing from the host and removes the folder.
 */
#pragma once

#include "support/shape_font_builder.h"
#include "support/test_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/editor/text_layout.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kodb::test {

/// A drawing whose standard style draws in the font of known metrics: every character advances 3/4 of the
/// height and its ink fills that width from the base line to the height.
class KnownFontLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep the folders of tests running in parallel apart.
        mFolder =
            std::filesystem::temp_directory_path() / ("kodb-layout-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mFolder);
        mHost.addSearchFolder(mFolder);
        ShapeFontBuilder::write(mFolder / "known.shx", ShapeFontBuilder::shapeFile(ShapeFontBuilder::knownTextFont()));
        mHost.setWorkingDatabase(&mDrawing);
        KoDbObject* table = nullptr;
        // A failed ASSERT here leaves SetUp at once; the test body is then skipped, but TearDown
        // still runs.
        ASSERT_EQ(kodbOpenKoDbObject(table, mDrawing.textStyleTableId(), KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(static_cast<KoDbSymbolTable*>(table)->getAt(u"Standard", mStyle), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, mStyle, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(static_cast<KoDbTextStyleTableRecord*>(record)->setFileName(u"known.shx"), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    void TearDown() override
    {
        // The members are destroyed after TearDown, so the host must let go of mDrawing here,
        // while it still exists.
        mHost.setWorkingDatabase(nullptr);
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    // A width of 0 means no wrapping. At height 1 a character takes 0.75, so the seven of "ABC
    // DEF" measure 5.25 and fit a width of 6.
    text::MTextLayoutRequest request(std::u16string contents, double width = 0.0) const
    {
        text::MTextLayoutRequest r;
        r.contents = std::move(contents);
        r.database = const_cast<KoDbDatabase*>(&mDrawing);
        r.textStyle = mStyle;
        r.textHeight = 1.0;
        r.definedWidth = width;
        return r;
    }
    std::unique_ptr<text::TextLayout> layout(std::u16string contents, double width = 0.0) const
    {
        return text::TextLayout::create(request(std::move(contents), width));
    }

    // A font whose characters, drawn vertically, stand 6 units wide around the pen and advance 10 units down: at
    // height 1 each is 0.75 wide and 1.25 long. The drawing's standard style draws in it.
    static void useVerticalFont(const std::filesystem::path& folder, KoDbObjectId style)
    {
        // One unit is an eighth of the height: 6 / 8 = 0.75 and 10 / 8 = 1.25.
        std::vector<ShapeDefinition> font{ShapeFontBuilder::description(8, 2, 2)};
        const std::vector<std::uint8_t> box = {2,    14, 8,    0xFD, 0xF8, 1,    0x84, 0x60, 0x8C,
                                               0x68, 2,  0x60, 14,   8,    0xFD, 0xFE, 1,    0};
        font.push_back({' ', " ", {2, 0x60, 14, 8, 0xFA, 0xF6, 1, 0}});
        for (char c : {'A', 'B', 'C', 'D'})
            font.push_back({static_cast<std::uint16_t>(c), std::string(1, c), box});
        ShapeFontBuilder::write(folder / "vertical.shx", ShapeFontBuilder::shapeFile(font));
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, style, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(static_cast<KoDbTextStyleTableRecord*>(record)->setFileName(u"vertical.shx"), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }

    TestHost mHost;
    std::filesystem::path mFolder;
    KoDbDatabase mDrawing;
    KoDbObjectId mStyle;
};

} // namespace kodb::test
