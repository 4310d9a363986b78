/*
 * Turns the graphics of a dimension into lines of text that a test can compare. A dimension is
 * added to the drawing, given style overrides and an optional edit, and recomputed; the entities
 * of its block are then read in iteration order, with one line for most kinds. Failures to open an
 * object come back as text too, so they show up in the comparison.
 */
#include "annotation/dimensions/layout_fixture.h"

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/text/entities/mtext.h>

#include "support/recording_draw.h"

#include <gtest/gtest.h>

namespace kodb::test {

namespace {

std::string narrow(const char16_t* text)
{
    std::string out;
    // A null pointer gives an empty string. Each UTF-16 unit of 128 or more becomes '@', so u"5°"
    // reads "5@" and a surrogate pair gives two.
    for (; text && *text; ++text)
        out += *text < 128 ? static_cast<char>(*text) : '@';
    return out;
}

} // namespace

Lines blockContentsOf(KoDbObjectId blockId)
{
    Lines lines;
    KoDbBlockTableRecord* block = nullptr;
    // A block that can't be opened gives this single line, while an open but empty block gives no
    // lines at all.
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return {"no block"};
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(block->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (auto* line = KoDbLine::cast(entity)) {
            lines.push_back("line " + describe(line->startPoint()) + " " + describe(line->endPoint()));
        } else if (auto* arc = KoDbArc::cast(entity)) {
            lines.push_back("arc " + describe(arc->center()) + " " + describe(arc->radius()) + " " +
                            describe(arc->startAngle()) + " " + describe(arc->endAngle()));
        } else if (auto* solid = KoDbSolid::cast(entity)) {
            std::string text = "solid";
            // Just the first three corners are written; a fourth has no effect on the line.
            for (std::int32_t i = 0; i < 3; ++i) {
                KoGePoint3d corner;
                (void)solid->getPointAt(i, corner);
                text += " " + describe(corner);
            }
            lines.push_back(text);
        } else if (auto* reference = KoDbBlockReference::cast(entity)) {
            // An arrowhead block: its name, where it stands, its turn and its scale.
            const char16_t* name = nullptr;
            KoDbBlockTableRecord* arrow = nullptr;
            if (kodbOpenKoDbObject(arrow, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
                (void)arrow->getName(name);
                lines.push_back("insert " + narrow(name) + " " + describe(reference->position()) + " " +
                                describe(reference->rotation()) + " " + describe(reference->scaleFactors().sx));
                (void)arrow->close();
            } else {
                lines.push_back("insert of no block");
            }
        } else if (auto* mtext = KoDbMText::cast(entity)) {
            char16_t* contents = mtext->contents();
            lines.push_back("text " + narrow(contents) + " " + describe(mtext->location()) + " " +
                            std::to_string(static_cast<int>(mtext->attachment())));
            // The caller owns the buffer from contents(); narrow has already copied it into the
            // line.
            delete[] contents;
        } else if (!KoDbPoint::cast(entity)) {
            // Points are passed over without a line, whereas an unexpected kind leaves a marker
            // that changes the result.
            lines.push_back("other entity");
        }
        (void)entity->close();
    }
    (void)block->close();
    return lines;
}

void DimensionLayoutTest::overrideStyle(KoDbDimension& dimension, const Style& style)
{
    // Both records start from the drawing's dimension style data and style changes just one, so
    // the difference holds only what the test altered.
    KoDbDimStyleTableRecord current;
    KoDbDimStyleTableRecord wanted;
    KoDbDimStyleTableRecord* pointer = &current;
    ASSERT_EQ(mDrawing.getDimstyleData(pointer), Tarn::eOk);
    pointer = &wanted;
    ASSERT_EQ(mDrawing.getDimstyleData(pointer), Tarn::eOk);
    style(wanted);
    KoDmPropertyBaseSet set;
    ASSERT_EQ(current.diffStyle(wanted, set), Tarn::eOk);
    if (!set.empty()) {
        ASSERT_EQ(kodb::setOverrides(&dimension, set), Tarn::eOk);
    }
}

Lines DimensionLayoutTest::graphicsOf(KoDbDimension* made, const Style& style,
                                      const std::function<void(KoDbDimension&)>& edit)
{
    const KoDbObjectId id = add(made);
    KoDbDimension* dimension = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    if (!dimension)
        return {"not opened"};
    if (style)
        overrideStyle(*dimension, style);
    // Runs after the overrides are set, so an edit sees them and has the last word before the
    // recompute.
    if (edit)
        edit(*dimension);
    EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    // The id is taken while the dimension is still open, because the pointer must not be used
    // after close.
    const KoDbObjectId block = dimension->dimBlockId();
    EXPECT_EQ(dimension->close(), Tarn::eOk);
    return blockContentsOf(block);
}

} // namespace kodb::test
