#pragma once

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "fonts/shape_font_fixture.h"
#include "support/drawing_helpers.h"

#include <memory>

namespace kodb::test {

/// A working drawing whose standard text style draws with the font of known metrics: every character is 6 units
/// wide and 8 high at height 8, so a string of n characters measures 0.75 n h wide at height h.
class TextTest : public ShapeFontTest
{
protected:
    void SetUp() override
    {
        ShapeFontTest::SetUp();
        ShapeFontBuilder::write(mFolder / "known.shx", ShapeFontBuilder::shapeFile(ShapeFontBuilder::knownTextFont()));
        mHost.setWorkingDatabase(&mDrawing);
        KoDbTextStyleTable* table = nullptr;
        ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(table->getAt(u"Standard", mStyle), Tarn::eOk);
        (void)table->close();
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, mStyle, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbTextStyleTableRecord::cast(record)->setFileName(u"known.shx"), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    void TearDown() override
    {
        mHost.setWorkingDatabase(nullptr);
        ShapeFontTest::TearDown();
    }

    /// A text of the drawing's standard style, outside the drawing.
    std::unique_ptr<KoDbText> makeText(const char16_t* string, double height = 2.0)
    {
        auto text = std::make_unique<KoDbText>(KoGePoint3d(1.0, 2.0, 0.0), string, mStyle, height, 0.0);
        return text;
    }
    /// Appends the entity to model space and answers its id; the entity is closed.
    KoDbObjectId add(KoDbEntity* entity) { return appendToBlock(mDrawing.currentSpaceId(), entity); }

    KoDbDatabase mDrawing;
    KoDbObjectId mStyle;
};

} // namespace kodb::test
