// The graphics that the layout engine gives aligned and rotated dimensions, against figures worked out by hand for
// a set of styles, and the block that holds them: made, rebuilt, placed, saved and read back.
//
// The drawing's text style draws with a font of known metrics: a text of n characters at height h is 0.75 n h
// wide and h high. With the default style (DIMTXT 0.18, DIMGAP 0.09, DIMASZ 0.18, DIMEXO 0.0625, DIMEXE 0.18,
// DIMDEC 4) the value "10.0000" is 0.945 wide, so its box reaches 0.5625 (half the width and a gap) to each side.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/last_dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/international.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/layout/arc_length_layout.h"
#include "annotation/dimensions/layout/gaps.h"
#include "annotation/dimensions/layout/ordinate_layout.h"
#include "annotation/dimensions/layout/radial_layout.h"
#include "annotation/dimensions/layout/two_line_layout.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/header/dimension_variable_codes.h"
#include "database/objects/xdata.h"
#include "database/undo/undo_controller_imp.h"
#include "fonts/font_state.h"
#include "objects/scales/scale_imp.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/thread_clock.h"
#include "symbols/dim_styles/arrow_blocks.h"
#include "symbols/tables/symbol_table_imp.h"
#include "text/entities/text_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kodb::test::describe;

KoCmColor colorOfIndex(std::int16_t value)
{
    KoCmColor color;
    (void)color.setColorIndex(value);
    return color;
}

std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// One line per entity of a block, in its order.
std::vector<std::string> contentsOf(KoDbObjectId blockId, bool withPoints = false)
{
    std::vector<std::string> lines;
    KoDbBlockTableRecord* block = nullptr;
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
        } else if (auto* solid = KoDbSolid::cast(entity)) {
            std::string text = "solid";
            for (std::int32_t i = 0; i < 3; ++i) {
                KoGePoint3d corner;
                (void)solid->getPointAt(i, corner);
                text += " " + describe(corner);
            }
            lines.push_back(text);
        } else if (auto* mtext = KoDbMText::cast(entity)) {
            char16_t* contents = mtext->contents();
            lines.push_back("text " + narrow(contents) + " " + describe(mtext->location()) + " " +
                            std::to_string(static_cast<int>(mtext->attachment())));
            delete[] contents;
        } else if (auto* reference = KoDbBlockReference::cast(entity)) {
            const char16_t* name = nullptr;
            KoDbBlockTableRecord* arrow = nullptr;
            if (kodbOpenKoDbObject(arrow, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
                (void)arrow->getName(name);
                lines.push_back("insert " + narrow(name) + " " + describe(reference->position()) + " " +
                                describe(reference->rotation()) + " " + describe(reference->scaleFactors().sx));
                (void)arrow->close();
            }
        } else if (auto* arc = KoDbArc::cast(entity)) {
            lines.push_back("arc " + describe(arc->center()) + " " + describe(arc->radius()) + " " +
                            describe(arc->startAngle()) + " " + describe(arc->endAngle()));
        } else if (auto* point = KoDbPoint::cast(entity)) {
            if (withPoints)
                lines.push_back("point " + describe(point->position()));
        } else {
            lines.push_back("other entity");
        }
        (void)entity->close();
    }
    (void)block->close();
    return lines;
}

class DimensionLayoutTest : public kodb::test::TextTest
{
protected:
    /// A rotated dimension of the origins (0, 0) and (length, 0) with its line at y = 3, after the changes.
    KoDbObjectId rotated(double length, const std::function<void(KoDbDimStyleTableRecord&)>& style = {},
                         const std::function<void(KoDbRotatedDimension&)>& edit = {})
    {
        const KoDbObjectId id =
            add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(length, 0, 0), KoGePoint3d(5, 3, 0)));
        if (style || edit) {
            KoDbRotatedDimension* dimension = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
            if (style)
                overrideStyle(*dimension, style);
            if (edit)
                edit(*dimension);
            EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
            EXPECT_EQ(dimension->close(), Tarn::eOk);
        }
        return id;
    }

    /// Gives the dimension overrides for what the function changes in the drawing's current variables, as a
    /// user styling one dimension would.
    void overrideStyle(KoDbDimension& dimension, const std::function<void(KoDbDimStyleTableRecord&)>& style)
    {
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

    KoDbObjectId graphicsBlock(KoDbObjectId id)
    {
        KoDbRotatedDimension* dimension = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId block = dimension ? dimension->dimBlockId() : KoDbObjectId();
        if (dimension)
            (void)dimension->close();
        return block;
    }

    /// A layer "Dims" and a linetype "Dashed" of the drawing.
    std::pair<KoDbObjectId, KoDbObjectId> addDimsLayerAndDashedLinetype()
    {
        KoDbLayerTable* layers = nullptr;
        EXPECT_EQ(mDrawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
        const KoDbObjectId dims = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Dims");
        EXPECT_EQ(layers->close(), Tarn::eOk);
        KoDbLinetypeTable* linetypes = nullptr;
        EXPECT_EQ(mDrawing.getSymbolTable(linetypes, KoDb::kForWrite), Tarn::eOk);
        const KoDbObjectId dashed = kodb::test::addNamedRecord<KoDbLinetypeTableRecord>(*linetypes, u"Dashed");
        EXPECT_EQ(linetypes->close(), Tarn::eOk);
        return {dims, dashed};
    }

    void rebuild(KoDbObjectId id)
    {
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        EXPECT_EQ(dimension->close(), Tarn::eOk);
    }

    std::vector<std::string> graphicsOf(KoDbObjectId id, bool withPoints = false)
    {
        KoDbRotatedDimension* dimension = nullptr;
        if (kodbOpenKoDbObject(dimension, id, KoDb::kForRead) != Tarn::eOk)
            return {"not opened"};
        const KoDbObjectId block = dimension->dimBlockId();
        (void)dimension->close();
        return contentsOf(block, withPoints);
    }
};

using Lines = std::vector<std::string>;

// Every case lays out the dimension of 0 to 10 (or 0 to 1, too short for its text) at y = 3, the dimension line
// running along X. The figures beside each are worked by hand from the style.
TEST_F(DimensionLayoutTest, LinearGraphicsFollowTheStyle)
{
    struct Case
    {
        const char* name;
        double length;
        std::function<void(KoDbDimStyleTableRecord&)> style;
        Lines expected;
    };
    const std::vector<Case> cases = {
        // Text in the line (DIMTAD 0): the line breaks 0.5625 to each side of the text at the middle; closed
        // filled arrowheads are triangles 0.18 long and 0.06 wide; extension lines leave a gap of 0.0625 at
        // their origins and reach 0.18 beyond the line.
        {"centred in the line",
         10.0,
         {},
         {"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0", "line 0.18,3,0 4.4375,3,0",
          "line 9.82,3,0 5.5625,3,0", "solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 9.82,3.03,0 9.82,2.97,0 10,3,0",
          "text \\A1;10.0000 5,3,0 5"}},
        // DIMTAD 1: the line runs whole; the text sits its half height and a gap above it.
        {"text above",
         10.0,
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimtad(1); },
         {"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0", "line 0.18,3,0 9.82,3,0",
          "solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 9.82,3.03,0 9.82,2.97,0 10,3,0",
          "text \\A1;10.0000 5,3.18,0 5"}},
        // Ticks (DIMTSZ 0.1) with DIMDLE 0.1: the line runs on 0.1 past each extension line; 45-degree strokes.
        {"ticks",
         10.0,
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimtsz(0.1);
             (void)s.setDimdle(0.1);
         },
         {"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0", "line -0.1,3,0 4.4375,3,0",
          "line 10.1,3,0 5.5625,3,0", "line 9.9,2.9,0 10.1,3.1,0", "line -0.1,2.9,0 0.1,3.1,0",
          "text \\A1;10.0000 5,3,0 5"}},
        // DIMJUST 1: the text stands next to the first extension line, its box a gap and an arrow size off it.
        {"beside the first extension line",
         10.0,
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimjust(1); },
         {"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0", "line 9.82,3,0 1.395,3,0", "line 0.18,3,0 0.27,3,0",
          "solid 9.82,3.03,0 9.82,2.97,0 10,3,0", "solid 0.18,3.03,0 0.18,2.97,0 0,3,0",
          "text \\A1;10.0000 0.8325,3,0 5"}},
        // "1.0000" is 0.81 wide, its box 0.99: on a line of 1 it fits alone, the arrowheads (0.54) too, but not
        // both. Best fit (DIMATFIT 3) keeps the wider text inside and sends the arrowheads out.
        {"best fit keeps the text inside",
         1.0,
         {},
         {"line 0,0.0625,0 0,3.18,0", "line 1,0.0625,0 1,3.18,0", "line -0.18,3,0 -0.36,3,0", "line 1.18,3,0 1.36,3,0",
          "solid -0.18,3.03,0 -0.18,2.97,0 0,3,0", "solid 1.18,3.03,0 1.18,2.97,0 1,3,0",
          "text \\A1;1.0000 0.5,3,0 5"}},
        // On a line of 0.9 the text does not fit: it goes out past the second end, an arrow size and half its box
        // beyond it (0.9 + 0.18 + 0.495); the line runs on to a gap before the text.
        {"text too wide moves outside",
         0.9,
         {},
         {"line 0,0.0625,0 0,3.18,0", "line 0.9,0.0625,0 0.9,3.18,0", "line 0.18,3,0 0.72,3,0", "line 0.9,3,0 1.08,3,0",
          "solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 0.72,3.03,0 0.72,2.97,0 0.9,3,0",
          "text \\A1;0.9000 1.575,3,0 5"}},
        // Arrowheads first (DIMATFIT 1): they go out and the text stays, as it fits.
        {"arrows first",
         1.0,
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(1); },
         {"line 0,0.0625,0 0,3.18,0", "line 1,0.0625,0 1,3.18,0", "line -0.18,3,0 -0.36,3,0", "line 1.18,3,0 1.36,3,0",
          "solid -0.18,3.03,0 -0.18,2.97,0 0,3,0", "solid 1.18,3.03,0 1.18,2.97,0 1,3,0",
          "text \\A1;1.0000 0.5,3,0 5"}},
        // Text first (DIMATFIT 2): the text goes out, the arrowheads stay as they fit.
        {"text first",
         1.0,
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(2); },
         {"line 0,0.0625,0 0,3.18,0", "line 1,0.0625,0 1,3.18,0", "line 0.18,3,0 0.82,3,0", "line 1,3,0 1.18,3,0",
          "solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 0.82,3.03,0 0.82,2.97,0 1,3,0",
          "text \\A1;1.0000 1.675,3,0 5"}},
        // Neither fits alone in the rule of DIMATFIT 0: both go out.
        {"both outside",
         1.0,
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(0); },
         {"line 0,0.0625,0 0,3.18,0", "line 1,0.0625,0 1,3.18,0", "line -0.18,3,0 -0.36,3,0", "line 1.18,3,0 1.36,3,0",
          "solid -0.18,3.03,0 -0.18,2.97,0 0,3,0", "solid 1.18,3.03,0 1.18,2.97,0 1,3,0",
          "text \\A1;1.0000 1.855,3,0 5"}},
        // DIMTIX keeps the text inside; the arrowheads go out, each with a tail of one arrow size.
        {"text forced inside",
         0.9,
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimtix(true); },
         {"line 0,0.0625,0 0,3.18,0", "line 0.9,0.0625,0 0.9,3.18,0", "line -0.18,3,0 -0.36,3,0",
          "line 1.08,3,0 1.26,3,0", "solid -0.18,3.03,0 -0.18,2.97,0 0,3,0", "solid 1.08,3.03,0 1.08,2.97,0 0.9,3,0",
          "text \\A1;0.9000 0.45,3,0 5"}},
        // DIMTIX with DIMSOXD: arrowheads that do not fit are left out, and so is the line.
        {"outside arrows suppressed",
         0.9,
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimtix(true);
             (void)s.setDimsoxd(true);
         },
         {"line 0,0.0625,0 0,3.18,0", "line 0.9,0.0625,0 0.9,3.18,0", "text \\A1;0.9000 0.45,3,0 5"}},
        // DIMSE1 and DIMSE2 leave out the extension lines.
        {"extension lines suppressed",
         10.0,
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimse1(true);
             (void)s.setDimse2(true);
             (void)s.setDimtad(1);
         },
         {"line 0.18,3,0 9.82,3,0", "solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 9.82,3.03,0 9.82,2.97,0 10,3,0",
          "text \\A1;10.0000 5,3.18,0 5"}},
        // DIMEXO 0.5, DIMEXE 0.25, fixed-length extension lines of 1: they start 1.25 before their ends.
        {"fixed-length extension lines",
         10.0,
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimexo(0.5);
             (void)s.setDimexe(0.25);
             (void)s.setDimfxlenOn(true);
             (void)s.setDimfxlen(1.0);
             (void)s.setDimtad(1);
         },
         {"line 0,2,0 0,3.25,0", "line 10,2,0 10,3.25,0", "line 0.18,3,0 9.82,3,0",
          "solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 9.82,3.03,0 9.82,2.97,0 10,3,0",
          "text \\A1;10.0000 5,3.18,0 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphicsOf(rotated(c.length, c.style)), c.expected);
    }
}

// An aligned dimension of (0, 0) to (6, 8) with its line 3 to the left: the picture of the first case above, turned
// into the direction (0.6, 0.8) with its aligned text. A level text (DIMTIH) stays in the line; the line leaves
// its box (0.36 high with the gaps) 0.18 / 0.8 = 0.225 to each side of the middle. Above the line (DIMTAD 1) the
// aligned text moves half its height and a gap across it, to (5, 3.18) in the line's frame.
TEST_F(DimensionLayoutTest, AnAlignedDimensionTurnsItsPictureWithIt)
{
    const Lines ends = {"line -0.05,0.0375,0 -2.544,1.908,0", "line 5.95,8.0375,0 3.456,9.908,0"};
    const Lines arrows = {"solid -2.316,1.962,0 -2.268,1.926,0 -2.4,1.8,0",
                          "solid 3.468,9.674,0 3.516,9.638,0 3.6,9.8,0"};
    struct Case
    {
        const char* name;
        bool level;
        std::int32_t tad;
        Lines line;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"aligned",
         false,
         0,
         {"line -2.292,1.944,0 0.2625,5.35,0", "line 3.492,9.656,0 0.9375,6.25,0"},
         "text \\A1;10.0000 0.6,5.8,0 5"},
        {"level",
         true,
         0,
         {"line -2.292,1.944,0 0.465,5.62,0", "line 3.492,9.656,0 0.735,5.98,0"},
         "text \\A1;10.0000 0.6,5.8,0 5"},
        {"aligned above", false, 1, {"line -2.292,1.944,0 3.492,9.656,0"}, "text \\A1;10.0000 0.456,5.908,0 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(6, 8, 0), KoGePoint3d(0.6, 5.8, 0)));
        KoDbAlignedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        overrideStyle(*dimension, [&c](KoDbDimStyleTableRecord& s) {
            (void)s.setDimtih(c.level);
            (void)s.setDimtoh(c.level);
            (void)s.setDimtad(c.tad);
        });
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        const KoDbObjectId block = dimension->dimBlockId();
        ASSERT_EQ(dimension->close(), Tarn::eOk);
        Lines expected = ends;
        expected.insert(expected.end(), c.line.begin(), c.line.end());
        expected.insert(expected.end(), arrows.begin(), arrows.end());
        expected.push_back(c.text);
        EXPECT_EQ(contentsOf(block), expected);
    }
}

// Obliqued extension lines lean the dimension line's ends along with them; every multiple of π is no obliquing,
// also π itself, which would otherwise divide by a sine of almost 0.
TEST_F(DimensionLayoutTest, ObliquedExtensionLines)
{
    const Lines straight = {
        "line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0",          "line 0.18,3,0 4.4375,3,0",
        "line 9.82,3,0 5.5625,3,0", "solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 9.82,3.03,0 9.82,2.97,0 10,3,0",
        "text \\A1;10.0000 5,3,0 5"};
    for (const double oblique : {0.0, std::numbers::pi / 2.0, std::numbers::pi, 2.0 * std::numbers::pi}) {
        SCOPED_TRACE(oblique);
        EXPECT_EQ(graphicsOf(rotated(10.0, {}, [&](KoDbRotatedDimension& d) { (void)d.setOblique(oblique); })),
                  straight);
    }
    // At 45 degrees each end moves 3 along X for the 3 across; the value stays the distance along the line.
    EXPECT_EQ(graphicsOf(rotated(10.0, {}, [](KoDbRotatedDimension& d) { (void)d.setOblique(std::numbers::pi / 4); })),
              (Lines{"line 0.0625,0.0625,0 3.18,3.18,0", "line 10.0625,0.0625,0 13.18,3.18,0",
                     "line 3.18,3,0 7.4375,3,0", "line 12.82,3,0 8.5625,3,0", "solid 3.18,3.03,0 3.18,2.97,0 3,3,0",
                     "solid 12.82,3.03,0 12.82,2.97,0 13,3,0", "text \\A1;10.0000 8,3,0 5"}));
}

// The block of the graphics: an anonymous "*D" block of the dimension's own, rebuilt in place, placed in the
// dimension's plane, drawn through the block transform, and kept by a save.
TEST_F(DimensionLayoutTest, TheBlockOfTheGraphics)
{
    const KoDbObjectId id = rotated(10.0);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId block = dimension->dimBlockId();
    ASSERT_TRUE(block.isValid());
    const Lines first = contentsOf(block, true);
    EXPECT_EQ(first.size(), 10u); // seven parts and three definition points
    EXPECT_EQ(first.back(), "point 10,3,0");

    // A rebuild empties the same block and fills it again.
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_EQ(dimension->dimBlockId(), block);
    EXPECT_EQ(contentsOf(block, true), first);

    // The entities are kept in the plane, the elevation in the block's place: the graphics (at the elevation)
    // are stored as before, the origins (at z 0) come 5 lower.
    ASSERT_EQ(dimension->setElevation(5.0), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    Lines lowered = first;
    lowered[7] = "point 0,0,-5";
    lowered[8] = "point 10,0,-5";
    EXPECT_EQ(contentsOf(block, true), lowered);
    EXPECT_EQ(describe(dimension->dimBlockPosition()), "0,0,5");
    EXPECT_TRUE(dimension->blockTransform().isEqualTo(KoGeMatrix3d::translation(KoGeVector3d(0, 0, 5))));

    // Drawn, the block goes through its transform.
    kodb::test::RecordingDraw draw;
    draw.setDrawsNested(true);
    (void)dimension->worldDraw(&draw);
    const Lines& drawn = draw.lines();
    EXPECT_NE(std::find_if(drawn.begin(), drawn.end(),
                           [](const std::string& l) { return l == "pushMatrix 1,0,0,0,0,1,0,0,0,0,1,5,0,0,0,1"; }),
              drawn.end());

    // A scale that waits for its rebuild is laid out as it is drawn while open for write, and the fresh entities are
    // drawn as they are, not the block, which stays as it was.
    ASSERT_EQ(dimension->setElevation(0.0), Tarn::eOk);
    ASSERT_EQ(dimension->setXLine2Point(KoGePoint3d(20, 0, 0)), Tarn::eOk);
    kodb::test::RecordingDraw stale;
    stale.setDrawsNested(true);
    (void)dimension->worldDraw(&stale);
    const Lines& fresh = stale.lines();
    EXPECT_EQ(
        std::count_if(fresh.begin(), fresh.end(), [](const std::string& l) { return l.starts_with("pushMatrix"); }), 0);
    EXPECT_NE(std::find(fresh.begin(), fresh.end(), "polyline 20,0.0625,0 20,3.18,0 normal 0,0,1"), fresh.end());
    EXPECT_EQ(contentsOf(block, true), lowered);

    // A layout alone leaves the block as it is; the next rebuild writes it.
    ASSERT_EQ(dimension->generateLayout(), Tarn::eOk);
    EXPECT_EQ(contentsOf(block, true), lowered);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_EQ(contentsOf(block, true).front(), "line 0,0.0625,0 0,3.18,0");
    EXPECT_EQ(contentsOf(block, true)[1], "line 20,0.0625,0 20,3.18,0");
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    // Open for read nothing is rebuilt.
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    (void)dimension->close();

    // A save keeps the block and its graphics.
    kodb::test::TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(mDrawing, KoDb::kZsfCurrent, folder, back));
    KoDbObjectId readId;
    ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(dimension, readId, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId readBlock = dimension->dimBlockId();
    (void)dimension->close();
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    const Lines written = contentsOf(dimension->dimBlockId(), true);
    (void)dimension->close();
    EXPECT_EQ(contentsOf(readBlock, true), written);
}

namespace {

// The name of the layer that an entity stands on.
std::string layerNameOf(const KoDbEntity& entity)
{
    KoDbLayerTableRecord* layer = nullptr;
    if (kodbOpenKoDbObject(layer, entity.layerId(), KoDb::kForRead) != Tarn::eOk)
        return "no layer";
    const char16_t* name = nullptr;
    (void)layer->getName(name);
    std::string text = narrow(name);
    (void)layer->close();
    return text;
}

// Every entity of a block, with the layer it stands on, checked by the function.
void forEachPart(KoDbObjectId blockId, const std::function<void(const KoDbEntity&, const std::string&)>& check)
{
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, blockId, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* raw = nullptr;
    ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(iterator->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        check(*entity, layerNameOf(*entity));
        (void)entity->close();
    }
    (void)block->close();
}

// The ids of a block's entities, in its order.
std::vector<KoDbObjectId> partIdsOf(KoDbObjectId blockId)
{
    std::vector<KoDbObjectId> parts;
    forEachPart(blockId, [&](const KoDbEntity& part, const std::string&) { parts.push_back(part.objectId()); });
    return parts;
}

} // namespace

// Each part takes the drawing's current defaults and then the dimension's layer and linetype scale; the definition
// points stand on "Defpoints", which a rebuild finds again, or makes again once it was renamed.
TEST_F(DimensionLayoutTest, ThePartsTakeTheDrawingsDefaultsAndTheDimensionsProperties)
{
    ASSERT_EQ(mDrawing.setCshadow(3), Tarn::eOk);
    // New texts of the drawing would take another text style and height: the dimension's text keeps its style's.
    KoDbTextStyleTable* textStyles = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(textStyles, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId otherTextStyle = kodb::test::addNamedRecord<KoDbTextStyleTableRecord>(*textStyles, u"Other");
    ASSERT_EQ(textStyles->close(), Tarn::eOk);
    ASSERT_EQ(mDrawing.setTextstyle(otherTextStyle), Tarn::eOk);
    ASSERT_EQ(mDrawing.setTextsize(5.0), Tarn::eOk);
    const auto [dims, dashed] = addDimsLayerAndDashedLinetype();
    const KoDbObjectId id = rotated(10.0, {}, [&](KoDbRotatedDimension& d) {
        ASSERT_EQ(d.setLayer(dims), Tarn::eOk);
        ASSERT_EQ(d.setLinetype(dashed), Tarn::eOk);
        ASSERT_EQ(d.setLinetypeScale(2.5), Tarn::eOk);
    });
    KoDbLine reference;
    reference.setDatabaseDefaults(&mDrawing);
    KoDbObjectId referenceStyle;
    const KoDb::PlotStyleNameType referenceType = reference.getPlotStyleNameId(referenceStyle);

    const auto check = [&](const char* defpoints, int expectedPoints) {
        int points = 0;
        int parts = 0;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string& layer) {
            SCOPED_TRACE(narrow(part.isA()->name()));
            ++parts;
            EXPECT_EQ(part.shadowFlags(), 3);
            EXPECT_EQ(part.linetypeScale(), 2.5);
            EXPECT_EQ(part.linetypeId(), dashed);
            KoDbObjectId style;
            EXPECT_EQ(part.getPlotStyleNameId(style), referenceType);
            EXPECT_EQ(style, referenceStyle);
            if (const auto* text = KoDbMText::cast(&part)) {
                EXPECT_EQ(text->textHeight(), 0.18);
                EXPECT_EQ(text->textStyle(), mStyle);
            }
            if (KoDbPoint::cast(&part)) {
                ++points;
                EXPECT_EQ(layer, defpoints);
            } else {
                EXPECT_EQ(layer, "Dims");
            }
        });
        EXPECT_EQ(parts, 10);
        EXPECT_EQ(points, expectedPoints);
    };
    check("Defpoints", 3);
    rebuild(id);
    check("Defpoints", 3);

    // Renamed, the old layer is no longer the one: the next rebuild makes "Defpoints" again.
    KoDbLayerTable* layers = nullptr;
    KoDbLayerTableRecord* old = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(layers, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(layers->getAt(u"Defpoints", old, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(layers->close(), Tarn::eOk);
    const KoDbObjectId oldId = old->objectId();
    ASSERT_EQ(old->setName(u"Points of old"), Tarn::eOk);
    ASSERT_EQ(old->close(), Tarn::eOk);
    rebuild(id);
    check("Defpoints", 3);
    ASSERT_EQ(mDrawing.getSymbolTable(layers, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId made;
    EXPECT_EQ(layers->getAt(u"Defpoints", made), Tarn::eOk);
    EXPECT_NE(made, oldId);
    ASSERT_EQ(layers->close(), Tarn::eOk);
}

// Whatever happens to the layers between two rebuilds, the definition points stand on the layer that the table
// answers for "Defpoints" then, made anew where it has none: after a rename of it or to it, an erase, an unerase,
// its removal from the table, and the undo of a command that renamed one layer to it and erased the other. While
// the table cannot be read, there are none.
TEST_F(DimensionLayoutTest, TheDefinitionPointsStandOnTheLayerThatIsDefpointsAtEachRebuild)
{
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& undo = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    const KoDbObjectId id = rotated(10.0);
    const auto defpoints = [&] {
        KoDbLayerTable* layers = nullptr;
        EXPECT_EQ(mDrawing.getSymbolTable(layers, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId found;
        (void)layers->getAt(u"Defpoints", found);
        EXPECT_EQ(layers->close(), Tarn::eOk);
        return found;
    };
    const auto change = [&](KoDbObjectId layer, const std::function<void(KoDbLayerTableRecord&)>& what) {
        KoDbLayerTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, layer, KoDb::kForWrite, true), Tarn::eOk);
        what(*record);
        EXPECT_EQ(record->close(), Tarn::eOk);
    };
    const auto rename = [&](KoDbObjectId layer, const char16_t* name) {
        change(layer, [&](KoDbLayerTableRecord& record) { EXPECT_EQ(record.setName(name), Tarn::eOk); });
    };
    const auto erase = [&](KoDbObjectId layer, bool erasing) {
        change(layer, [&](KoDbLayerTableRecord& record) { EXPECT_EQ(record.erase(erasing), Tarn::eOk); });
    };
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId spare = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Spare");
    ASSERT_EQ(layers->close(), Tarn::eOk);
    const KoDbObjectId first = defpoints();
    ASSERT_FALSE(first.isNull());
    KoDbObjectId second;
    struct Step
    {
        const char* name;
        std::function<void()> change;
        // The layer the points must stand on; null for one made anew.
        std::function<KoDbObjectId()> expected;
    };
    const Step steps[] = {
        {"nothing", [] {}, [&] { return first; }},
        {"renamed", [&] { rename(first, u"Old points"); }, [] { return KoDbObjectId(); }},
        {"erased, another renamed to it",
         [&] {
             second = defpoints();
             erase(second, true);
             rename(first, u"Defpoints");
         },
         [&] { return first; }},
        {"erased", [&] { erase(first, true); }, [] { return KoDbObjectId(); }},
        {"unerased after the other was erased",
         [&] {
             erase(defpoints(), true);
             erase(first, false);
         },
         [&] { return first; }},
        {"taken from the table",
         [&] {
             KoDbLayerTable* table = nullptr;
             ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
             KoDbLayerTableRecord* record = nullptr;
             ASSERT_EQ(kodbOpenKoDbObject(record, first, KoDb::kForRead), Tarn::eOk);
             EXPECT_EQ(table->tableImp()->clearRecordId(record), Tarn::eOk);
             EXPECT_EQ(record->close(), Tarn::eOk);
             EXPECT_EQ(table->close(), Tarn::eOk);
         },
         [] { return KoDbObjectId(); }},
        {"undone: another renamed to it and the layer erased",
         [&] {
             second = defpoints();
             undo.writeControl(KoDbImpUndoController::kCommand);
             erase(second, true);
             rename(spare, u"Defpoints");
             rebuild(id);
             ASSERT_EQ(undo.undoCommand(1), Tarn::eOk);
         },
         [&] { return second; }},
    };
    rebuild(id);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rebuild(id);
        const KoDbObjectId before = defpoints();
        step.change();
        rebuild(id);
        const KoDbObjectId now = defpoints();
        EXPECT_FALSE(now.isNull());
        EXPECT_FALSE(now.isErased());
        if (const KoDbObjectId expected = step.expected(); !expected.isNull())
            EXPECT_EQ(now, expected);
        else
            EXPECT_NE(now, before);
        int points = 0;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
            if (KoDbPoint::cast(&part)) {
                ++points;
                EXPECT_EQ(part.layerId(), now);
            }
        });
        EXPECT_EQ(points, 3);
    }
    // Held open for write, the table cannot be read for the layer, and the layout makes no definition points.
    const auto points = [&] {
        int count = 0;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
            if (KoDbPoint::cast(&part)) {
                ++count;
                EXPECT_EQ(part.layerId(), second);
            }
        });
        return count;
    };
    KoDbLayerTable* held = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(held, KoDb::kForWrite), Tarn::eOk);
    rebuild(id);
    EXPECT_EQ(points(), 0);
    ASSERT_EQ(held->close(), Tarn::eOk);
    rebuild(id);
    EXPECT_EQ(points(), 3);
}

// The drawing's defaults that the parts keep (the shadows of every part, the line weight of the definition points)
// are those of the drawing at each rebuild, also when they change between rebuilds.
TEST_F(DimensionLayoutTest, ThePartsTakeTheDefaultsOfTheDrawingAtEachRebuild)
{
    const KoDbObjectId id = rotated(10.0);
    struct Step
    {
        std::int32_t shadows;
        KoDb::LineWeight weight;
    };
    for (const Step step :
         {Step{0, KoDb::kLnWt030}, Step{2, KoDb::kLnWt030}, Step{2, KoDb::kLnWt050}, Step{0, KoDb::kLnWtByLayer}}) {
        SCOPED_TRACE(step.weight);
        ASSERT_EQ(mDrawing.setCshadow(step.shadows), Tarn::eOk);
        ASSERT_EQ(mDrawing.setCelweight(step.weight), Tarn::eOk);
        rebuild(id);
        int points = 0;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
            SCOPED_TRACE(narrow(part.isA()->name()));
            EXPECT_EQ(part.shadowFlags(), step.shadows);
            if (KoDbPoint::cast(&part)) {
                ++points;
                EXPECT_EQ(part.lineWeight(), step.weight);
            }
        });
        EXPECT_EQ(points, 3);
    }
}

// The text takes the dimension's line weight, the drawing's current one or another.
TEST_F(DimensionLayoutTest, TheTextTakesTheLineWeightOfTheDimension)
{
    ASSERT_EQ(mDrawing.setCelweight(KoDb::kLnWt030), Tarn::eOk);
    for (const KoDb::LineWeight weight : {KoDb::kLnWt030, KoDb::kLnWt050, KoDb::kLnWtByLayer}) {
        SCOPED_TRACE(weight);
        const KoDbObjectId id =
            rotated(10.0, {}, [&](KoDbRotatedDimension& d) { ASSERT_EQ(d.setLineWeight(weight), Tarn::eOk); });
        int texts = 0;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
            if (KoDbMText::cast(&part)) {
                ++texts;
                EXPECT_EQ(part.lineWeight(), weight);
            }
        });
        EXPECT_EQ(texts, 1);
    }
}

// The common properties of every part of a block, in the block's order.
std::vector<std::string> looksOf(KoDbObjectId blockId)
{
    std::vector<std::string> looks;
    forEachPart(blockId, [&](const KoDbEntity& part, const std::string& layer) {
        KoDbObjectId style;
        const KoDb::PlotStyleNameType styleType = part.getPlotStyleNameId(style);
        looks.push_back(narrow(part.isA()->name()) + " " + layer + " " + std::to_string(part.entityColor().color()) +
                        " " + std::to_string(part.lineWeight()) + " " + std::to_string(part.linetypeId().asValue()) +
                        " " + std::to_string(part.linetypeScale()) + " " + std::to_string(part.materialId().asValue()) +
                        " " + std::to_string(part.shadowFlags()) + " " + std::to_string(styleType) + " " +
                        std::to_string(style.asValue()));
    });
    return looks;
}

// A rebuild's first line, solid and definition point may take the look that a rebuild before worked out from the
// same defaults, colour and line weight (a point, on the same layer of definition points). After each change below,
// the parts of a rebuild on this thread, which has rebuilt before, are those of a rebuild on a thread of its own,
// which has not: through the drawing's defaults, the colours and weights of the style, the layer, linetype and
// linetype scale of the dimension, which its parts must take by the setters, a new layer of definition points, and a
// hidden layer of the defaults, which the points stay on.
TEST_F(DimensionLayoutTest, ARebuildEndsAsTheSettersLeaveItsPartsWhateverARebuildBeforeWorkedOut)
{
    const auto [dims, dashed] = addDimsLayerAndDashedLinetype();
    const KoDbObjectId zero = mDrawing.clayer();
    const KoDbObjectId id = rotated(10.0);
    struct Step
    {
        const char* name;
        std::function<void()> drawing;
        std::function<void(KoDbRotatedDimension&)> dimension;
        /// The parts in the dashed linetype, where the step decides it.
        std::optional<int> dashed;
    };
    const std::vector<Step> steps = {
        {"nothing", {}, {}},
        {"the drawing's shadows", [&] { ASSERT_EQ(mDrawing.setCshadow(2), Tarn::eOk); }, {}},
        {"the drawing's line weight", [&] { ASSERT_EQ(mDrawing.setCelweight(KoDb::kLnWt050), Tarn::eOk); }, {}},
        {"the style's colours",
         {},
         [&](KoDbRotatedDimension& d) {
             overrideStyle(d, [&](KoDbDimStyleTableRecord& s) {
                 ASSERT_EQ(s.setDimclrd(colorOfIndex(1)), Tarn::eOk);
                 ASSERT_EQ(s.setDimclre(colorOfIndex(5)), Tarn::eOk);
             });
         }},
        {"the style's line weights",
         {},
         [&](KoDbRotatedDimension& d) {
             overrideStyle(d, [&](KoDbDimStyleTableRecord& s) {
                 ASSERT_EQ(s.setDimclrd(colorOfIndex(1)), Tarn::eOk);
                 ASSERT_EQ(s.setDimclre(colorOfIndex(5)), Tarn::eOk);
                 ASSERT_EQ(s.setDimlwd(KoDb::kLnWt030), Tarn::eOk);
                 ASSERT_EQ(s.setDimlwe(KoDb::kLnWt050), Tarn::eOk);
             });
         }},
        {"the dimension's layer", {}, [&](KoDbRotatedDimension& d) { ASSERT_EQ(d.setLayer(dims), Tarn::eOk); }},
        {"the dimension back on the drawing's layer",
         {},
         [&](KoDbRotatedDimension& d) { ASSERT_EQ(d.setLayer(zero), Tarn::eOk); }},
        {"the dimension's linetype scale",
         {},
         [&](KoDbRotatedDimension& d) { ASSERT_EQ(d.setLinetypeScale(2.5), Tarn::eOk); }},
        {"the dimension's linetype",
         {},
         [&](KoDbRotatedDimension& d) {
             ASSERT_EQ(d.setLinetypeScale(1.0), Tarn::eOk);
             ASSERT_EQ(d.setLinetype(dashed), Tarn::eOk);
         },
         10},
        {"the style's linetype of an extension line",
         {},
         [&](KoDbRotatedDimension& d) {
             ASSERT_EQ(d.setLinetype(mDrawing.byLayerLinetype()), Tarn::eOk);
             overrideStyle(d, [&](KoDbDimStyleTableRecord& s) { ASSERT_EQ(s.setDimltex1(dashed), Tarn::eOk); });
         },
         1},
        {"the drawing's layer, the dimension's too", [&] { ASSERT_EQ(mDrawing.setClayer(dims), Tarn::eOk); },
         [&](KoDbRotatedDimension& d) { ASSERT_EQ(d.setLayer(dims), Tarn::eOk); }},
        {"the definition points' layer made again",
         [&] {
             KoDbLayerTable* layers = nullptr;
             KoDbLayerTableRecord* old = nullptr;
             ASSERT_EQ(mDrawing.getSymbolTable(layers, KoDb::kForRead), Tarn::eOk);
             ASSERT_EQ(layers->getAt(u"Defpoints", old, KoDb::kForWrite), Tarn::eOk);
             ASSERT_EQ(layers->close(), Tarn::eOk);
             ASSERT_EQ(old->setName(u"Points of old"), Tarn::eOk);
             ASSERT_EQ(old->close(), Tarn::eOk);
         },
         {}},
        {"the drawing's layer hidden",
         [&] {
             KoDbLayerTableRecord* layer = nullptr;
             ASSERT_EQ(kodbOpenKoDbObject(layer, dims, KoDb::kForWrite), Tarn::eOk);
             ASSERT_EQ(layer->setIsHidden(true), Tarn::eOk);
             ASSERT_EQ(layer->close(), Tarn::eOk);
         },
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.drawing)
            step.drawing();
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (step.dimension)
            step.dimension(*dimension);
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
        const std::vector<std::string> here = looksOf(graphicsBlock(id));
        std::thread([&] { rebuild(id); }).join();
        EXPECT_EQ(here, looksOf(graphicsBlock(id)));
        ASSERT_EQ(here.size(), 10u);
        if (step.dashed) {
            int inDashed = 0;
            forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
                inDashed += part.linetypeId() == dashed ? 1 : 0;
            });
            EXPECT_EQ(inDashed, *step.dashed);
        }
    }
}

// The defaults are those of each part's own drawing: with two drawings rebuilt in turn, with a drawing made after
// the other was destroyed, and with a rebuild on a thread of its own, which then ends.
TEST_F(DimensionLayoutTest, ThePartsTakeTheDefaultsOfTheirOwnDrawing)
{
    const auto setDefaults = [](KoDbDatabase& drawing, std::int32_t shadows, KoDb::LineWeight weight) {
        EXPECT_EQ(drawing.setCshadow(shadows), Tarn::eOk);
        EXPECT_EQ(drawing.setCelweight(weight), Tarn::eOk);
    };
    const auto expectDefaults = [&](KoDbObjectId id, std::int32_t shadows, KoDb::LineWeight weight) {
        rebuild(id);
        int points = 0;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
            SCOPED_TRACE(narrow(part.isA()->name()));
            EXPECT_EQ(part.shadowFlags(), shadows);
            if (KoDbPoint::cast(&part)) {
                ++points;
                EXPECT_EQ(part.lineWeight(), weight);
            }
        });
        EXPECT_EQ(points, 3);
    };
    setDefaults(mDrawing, 2, KoDb::kLnWt050);
    const KoDbObjectId here = rotated(10.0);
    for (const char* round : {"a second drawing", "a drawing made after it was destroyed"}) {
        SCOPED_TRACE(round);
        KoDbDatabase other(true, true);
        setDefaults(other, 1, KoDb::kLnWt030);
        const KoDbObjectId there = kodb::test::appendToBlock(
            other.currentSpaceId(),
            new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
        expectDefaults(there, 1, KoDb::kLnWt030);
        expectDefaults(here, 2, KoDb::kLnWt050);
        expectDefaults(there, 1, KoDb::kLnWt030);
    }
    std::thread([&] { expectDefaults(here, 2, KoDb::kLnWt050); }).join();
    setDefaults(mDrawing, 0, KoDb::kLnWt030);
    std::thread([&] { expectDefaults(here, 0, KoDb::kLnWt030); }).join();
    expectDefaults(here, 0, KoDb::kLnWt030);
}

// The text is measured with the fonts of the dimension's own drawing, whichever drawing the host works in, and
// when it works in none.
TEST_F(DimensionLayoutTest, TheTextIsMeasuredInTheDimensionsOwnDrawing)
{
    const Lines own = graphicsOf(rotated(10.0));
    KoDbDatabase other(true, true);
    for (KoDbDatabase* working : {&other, static_cast<KoDbDatabase*>(nullptr)}) {
        SCOPED_TRACE(working ? "another drawing" : "none");
        mHost.setWorkingDatabase(working);
        EXPECT_EQ(graphicsOf(rotated(10.0)), own);
    }
    mHost.setWorkingDatabase(&mDrawing);
}

// With undo recording on, the undo of a change that rebuilt the block gives the block its old parts back, and the
// redo the new ones; the block stays the same throughout.
TEST_F(DimensionLayoutTest, UndoOfARebuildGivesTheBlockItsOldPartsBack)
{
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& undo = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    const KoDbObjectId id = rotated(10.0);
    const KoDbObjectId block = graphicsBlock(id);
    const Lines before = graphicsOf(id, true);
    const std::vector<KoDbObjectId> oldParts = partIdsOf(block);
    ASSERT_FALSE(oldParts.empty());

    undo.writeControl(KoDbImpUndoController::kCommand);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(dimension->setXLine2Point(KoGePoint3d(20, 0, 0)), Tarn::eOk);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    const Lines changed = graphicsOf(id, true);
    const std::vector<KoDbObjectId> newParts = partIdsOf(block);
    ASSERT_NE(changed, before);
    EXPECT_EQ(graphicsBlock(id), block);
    for (const KoDbObjectId old : oldParts)
        EXPECT_EQ(std::find(newParts.begin(), newParts.end(), old), newParts.end());

    ASSERT_EQ(undo.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(graphicsBlock(id), block);
    EXPECT_EQ(graphicsOf(id, true), before);
    EXPECT_EQ(partIdsOf(block), oldParts);
    ASSERT_EQ(undo.redo(), Tarn::eOk);
    EXPECT_EQ(graphicsBlock(id), block);
    EXPECT_EQ(graphicsOf(id, true), changed);
    EXPECT_EQ(partIdsOf(block), newParts);
    // The block now starts with the erased old parts, which the next rebuild passes over.
    rebuild(id);
    EXPECT_EQ(graphicsOf(id, true), changed);
    EXPECT_EQ(partIdsOf(block).size(), newParts.size());
}

// The parts of every earlier rebuild stay in the block, erased: once they fill blocks of its list, an old part
// unerased, or brought back by the undo of many rebuilds, is live in the block again, and the next rebuild erases
// it with the rest.
TEST_F(DimensionLayoutTest, OldPartsBroughtBackAfterManyRebuildsAreLiveAgain)
{
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& undo = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    const KoDbObjectId id = rotated(10.0);
    const KoDbObjectId block = graphicsBlock(id);
    const auto holds = [](const std::vector<KoDbObjectId>& parts, KoDbObjectId part) {
        return std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    const auto rebuildTimes = [&](int times) {
        for (int i = 0; i < times; ++i)
            rebuild(id);
    };
    const std::vector<KoDbObjectId> oldest = partIdsOf(block);
    ASSERT_FALSE(oldest.empty());
    // Far more erased parts than one block of the list holds.
    rebuildTimes(80);
    const std::vector<KoDbObjectId> current = partIdsOf(block);
    ASSERT_EQ(current.size(), oldest.size());

    KoDbEntity* part = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(part, oldest.front(), KoDb::kForWrite, true), Tarn::eOk);
    ASSERT_EQ(part->erase(false), Tarn::eOk);
    ASSERT_EQ(part->close(), Tarn::eOk);
    std::vector<KoDbObjectId> parts = partIdsOf(block);
    EXPECT_EQ(parts.size(), current.size() + 1);
    EXPECT_TRUE(holds(parts, oldest.front()));
    rebuild(id);
    parts = partIdsOf(block);
    EXPECT_EQ(parts.size(), oldest.size());
    EXPECT_FALSE(holds(parts, oldest.front()));
    EXPECT_TRUE(oldest.front().isErased());

    const std::vector<KoDbObjectId> before = partIdsOf(block);
    const Lines drawnBefore = graphicsOf(id, true);
    undo.writeControl(KoDbImpUndoController::kCommand);
    rebuildTimes(80);
    const std::vector<KoDbObjectId> after = partIdsOf(block);
    ASSERT_EQ(undo.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(partIdsOf(block), before);
    EXPECT_EQ(graphicsOf(id, true), drawnBefore);
    rebuild(id);
    parts = partIdsOf(block);
    EXPECT_EQ(parts.size(), before.size());
    for (const KoDbObjectId old : before)
        EXPECT_FALSE(holds(parts, old));
}

// A rebuild walks past the erased parts of the rebuilds before it: after thousands of them it costs what one of the
// first rebuilds costs. Processor time of rounds of rebuilds of a dimension rebuilt a few times and of one rebuilt
// thousands of times, taken in turns.
TEST_F(DimensionLayoutTest, ARebuildCostsTheSameAfterThousandsOfRebuilds)
{
    const KoDbObjectId young = rotated(10.0);
    const KoDbObjectId old = rotated(20.0);
    for (int i = 0; i < 4000; ++i)
        rebuild(old);
    constexpr int kRebuilds = 20;
    const auto round = [&](KoDbObjectId id) {
        KoDbRotatedDimension* dimension = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (!dimension)
            return 0.0;
        const double start = kodb::test::threadSeconds();
        for (int i = 0; i < kRebuilds; ++i)
            EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        const double seconds = kodb::test::threadSeconds() - start;
        EXPECT_EQ(dimension->close(), Tarn::eOk);
        return seconds / kRebuilds;
    };
    double fastestYoung = 1e300;
    double fastestOld = 1e300;
    for (int i = 0; i < 15; ++i) {
        fastestYoung = std::min(fastestYoung, round(young));
        fastestOld = std::min(fastestOld, round(old));
    }
    ASSERT_GT(fastestYoung, 0.0);
    EXPECT_LT(fastestOld / fastestYoung, 1.3) << "young " << fastestYoung << " s, old " << fastestOld << " s";
}

// Each scale of an annotative dimension lays out with the size of its own text, also where a rebuild takes the size
// kept from the one before. Everything of the half scale is twice the full scale's: the text, its gap and so the
// opening the text leaves in the dimension line at y = 3.
TEST_F(DimensionLayoutTest, EachScaleLaysOutWithItsOwnTextAtEveryRebuild)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    const auto scaleNamed = [&](const char16_t* name) {
        std::unique_ptr<KoDbObjectContext> context(scales->getContext(name));
        return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
    };
    const auto full = scaleNamed(u"1:1");
    const auto half = scaleNamed(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(mDrawing.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id = rotated(20.0);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &mDrawing), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
    // The text's height and the opening between the two pieces of the dimension line, in a scale's block.
    const auto textOf = [&](const KoDbObjectContext& context) {
        double height = 0.0;
        std::vector<std::pair<double, double>> pieces;
        const auto* data = KoDbDimensionObjectContextData::cast(pe->getContextData(dimension, context));
        EXPECT_NE(data, nullptr);
        if (data)
            forEachPart(data->blockIndex(), [&](const KoDbEntity& part, const std::string&) {
                if (const auto* text = KoDbMText::cast(&part))
                    height = text->textHeight();
                if (const auto* line = KoDbLine::cast(&part);
                    line && std::abs(line->startPoint().y - 3.0) < 1e-9 && std::abs(line->endPoint().y - 3.0) < 1e-9)
                    pieces.emplace_back(std::min(line->startPoint().x, line->endPoint().x),
                                        std::max(line->startPoint().x, line->endPoint().x));
            });
        std::sort(pieces.begin(), pieces.end());
        EXPECT_EQ(pieces.size(), 2u);
        const double opening = pieces.size() == 2 ? pieces[1].first - pieces[0].second : 0.0;
        return std::pair<double, double>{height, opening};
    };
    std::pair<double, double> first{0.0, 0.0};
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        SCOPED_TRACE(rebuild);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        const auto [fullHeight, fullOpening] = textOf(*full);
        const auto [halfHeight, halfOpening] = textOf(*half);
        EXPECT_GT(fullOpening, 0.0);
        EXPECT_DOUBLE_EQ(halfHeight, 2.0 * fullHeight);
        EXPECT_NEAR(halfOpening, 2.0 * fullOpening, 1e-9);
        if (rebuild == 0)
            first = {fullHeight, fullOpening};
        EXPECT_EQ(fullHeight, first.first);
        EXPECT_EQ(fullOpening, first.second);
    }
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// The dimension's text spaces its lines as the dimension says, also where that is the spacing a new text has.
TEST_F(DimensionLayoutTest, TheTextSpacesItsLinesAsTheDimensionSays)
{
    struct Case
    {
        std::int32_t style;
        double factor;
    };
    for (const Case c : {Case{1, 1.0}, Case{2, 1.0}, Case{1, 1.5}, Case{2, 0.5}}) {
        SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.factor));
        const KoDbObjectId id = rotated(10.0, {}, [&](KoDbRotatedDimension& d) {
            ASSERT_EQ(d.setTextLineSpacingStyle(c.style), Tarn::eOk);
            ASSERT_EQ(d.setTextLineSpacingFactor(c.factor), Tarn::eOk);
        });
        int texts = 0;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
            if (const auto* text = KoDbMText::cast(&part)) {
                ++texts;
                EXPECT_EQ(text->lineSpacingStyle(), c.style);
                EXPECT_EQ(text->lineSpacingFactor(), c.factor);
            }
        });
        EXPECT_EQ(texts, 1);
    }
}

// The text of a dimension lies in the dimension's plane and runs along its line, in a tilted plane too and whatever
// angle the working coordinate system would give a new text; the block holds it in the dimension's plane.
TEST_F(DimensionLayoutTest, TheTextLiesInThePlaneOfTheDimension)
{
    kodb::LegacyGeometryState& state = kodb::workingLegacyState();
    const double savedAngle = state.ucsAngle;
    state.ucsAngle = 0.5;
    for (const KoGeVector3d& normal : {KoGeVector3d::kZAxis, KoGeVector3d(0, 0, -1), KoGeVector3d(0, 0.6, 0.8)}) {
        SCOPED_TRACE(describe(normal));
        const KoDbObjectId id =
            rotated(10.0, {}, [&](KoDbRotatedDimension& d) { ASSERT_EQ(d.setNormal(normal), Tarn::eOk); });
        int texts = 0;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
            if (const auto* text = KoDbMText::cast(&part)) {
                ++texts;
                EXPECT_EQ(describe(text->normal()), "0,0,1");
                EXPECT_EQ(describe(text->direction()), "1,0,0");
            }
        });
        EXPECT_EQ(texts, 1);
    }
    state.ucsAngle = savedAngle;
}

// A dimension's data of the current scale and the sub-manager of its scales are those its class's extension
// answers: the stock one's, also where they are read from the settled manager, the sub-manager that a look-up that
// must first load what the extension dictionary holds answers after loading, and a host's own while it stands in,
// also for a dimension whose one data would answer otherwise.
TEST_F(DimensionLayoutTest, ADimensionStandsByTheDataItsClasssExtensionAnswers)
{
    const KoString& scalesName = KoDbObjectContextDataManager::mAnnotationScaleCollectionName;
    struct HostExtension : KoDbObjectContextAlDimPE
    {
        KoDbObjectContextData* getCurrentContextData(const KoDbObject*, const KoString&, bool) const override
        {
            return answer;
        }
        KoDbObjectContextDataManager* contextDataManager(const KoDbObject*, bool) const override { return manager; }
        KoDbObjectContextData* answer = nullptr;
        KoDbObjectContextDataManager* manager = nullptr;
    } host;
    KoDbAlignedDimensionObjectContextData own;
    KoDbObjectContextDataManager hostManager;
    host.answer = &own;
    host.manager = &hostManager;
    const KoDbObjectId id = rotated(10.0);
    KoDbObjectPointer<KoDbRotatedDimension> dimension(id, KoDb::kForRead);
    ASSERT_EQ(dimension.status(), Tarn::eOk);
    const auto& d = *static_cast<const KoDbImpDimension*>(dimension->imp());
    KoDbDimensionObjectContextData* stock = getDimensionAnnoScaleCurrentContextData(dimension.object());
    ASSERT_NE(stock, nullptr);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension.object());
    ASSERT_NE(pe, nullptr);
    KoDbContextDataSubManager* scales = pe->getContextDataSubManager(dimension.object(), scalesName, true, true);
    ASSERT_NE(scales, nullptr);
    EXPECT_EQ(d.settledScaleSubManager(), scales);
    EXPECT_EQ(d.scaleSubManager(), scales);
    scales->setUpdate(true);
    EXPECT_EQ(d.settledScaleSubManager(), nullptr);
    EXPECT_EQ(d.scaleSubManager(), scales);
    EXPECT_FALSE(scales->getUpdate());

    KoRxObject* before = KoDbRotatedDimension::desc()->addX(KoDbObjectContextInterface::desc(), &host);
    KoDbDimensionObjectContextData* answered = getDimensionAnnoScaleCurrentContextData(dimension.object());
    const KoDbContextDataSubManager* settledScales = d.settledScaleSubManager();
    const KoDbContextDataSubManager* answeredScales = d.scaleSubManager();
    (void)KoDbRotatedDimension::desc()->addX(KoDbObjectContextInterface::desc(), before);
    EXPECT_EQ(answered, &own);
    EXPECT_EQ(settledScales, nullptr);
    EXPECT_EQ(answeredScales, hostManager.getSubManager(scalesName));
    EXPECT_NE(answeredScales, scales);
    EXPECT_EQ(getDimensionAnnoScaleCurrentContextData(dimension.object()), stock);
    EXPECT_EQ(d.scaleSubManager(), scales);
}

// A rebuild asks the annotative extension that the dimension's class has, also a host's that stands in.
TEST_F(DimensionLayoutTest, ARebuildAsksTheAnnotativeExtensionThatStandsIn)
{
    struct HostExtension : KoDbAnnoEntityPE
    {
        bool annotative(KoDbObject* object) const override
        {
            ++asked;
            return KoDbAnnoEntityPE::annotative(object);
        }
        mutable int asked = 0;
    } host;
    const KoDbObjectId id = rotated(10.0);
    KoRxObject* before = KoDbRotatedDimension::desc()->addX(KoDbAnnotativeObjectPE::desc(), &host);
    rebuild(id);
    if (before)
        (void)KoDbRotatedDimension::desc()->addX(KoDbAnnotativeObjectPE::desc(), before);
    else
        (void)KoDbRotatedDimension::desc()->delX(KoDbAnnotativeObjectPE::desc());
    EXPECT_GT(host.asked, 0);
}

// A dimension's close saves the data of its scales through the extension its class has, also a host's that stands in.
TEST_F(DimensionLayoutTest, ACloseSavesTheScalesThroughTheExtensionThatStandsIn)
{
    struct HostExtension : KoDbObjectContextAlDimPE
    {
        Tarn::ErrorStatus saveContextData(const KoDbObject* object) const override
        {
            ++saved;
            return KoDbObjectContextAlDimPE::saveContextData(object);
        }
        mutable int saved = 0;
    } host;
    const KoDbObjectId id = rotated(10.0);
    KoRxObject* before = KoDbRotatedDimension::desc()->addX(KoDbObjectContextInterface::desc(), &host);
    rebuild(id);
    (void)KoDbRotatedDimension::desc()->addX(KoDbObjectContextInterface::desc(), before);
    EXPECT_GT(host.saved, 0);
}

// Every line, solid and definition point of the block stores its normal as its class's setter stores that normal in a
// new part: +Z by its state and any other as its vector, the first part of a look as those copied from it.
TEST_F(DimensionLayoutTest, ThePartsStoreTheirNormalAsTheirSetterDoes)
{
    const auto stateOf = [](const KoDbEntity& part) {
        return static_cast<const KoDbImpEntity*>(part.imp())->normalState();
    };
    const auto check = [&](const auto& part, auto reference) {
        ASSERT_EQ(reference.setNormal(part.normal()), Tarn::eOk);
        EXPECT_EQ(stateOf(part), stateOf(reference));
        EXPECT_EQ(describe(part.normal()), describe(reference.normal()));
    };
    for (const KoGeVector3d& normal : {KoGeVector3d::kZAxis, KoGeVector3d(0, 0.6, 0.8)}) {
        SCOPED_TRACE(describe(normal));
        const KoDbObjectId id =
            rotated(10.0, {}, [&](KoDbRotatedDimension& d) { ASSERT_EQ(d.setNormal(normal), Tarn::eOk); });
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            int simple = 0;
            forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
                SCOPED_TRACE(narrow(part.isA()->name()));
                if (const auto* line = KoDbLine::cast(&part)) {
                    ++simple;
                    check(*line, KoDbLine());
                } else if (const auto* point = KoDbPoint::cast(&part)) {
                    ++simple;
                    check(*point, KoDbPoint());
                } else if (const auto* solid = KoDbSolid::cast(&part)) {
                    ++simple;
                    check(*solid, KoDbSolid());
                }
            });
            EXPECT_EQ(simple, 9);
            rebuild(id);
        }
    }
}

// The parts that share colour, line weight and linetype end alike, each as the setters leave a new part: the first
// extension line dashed and the second plain, the dimension lines, arrowheads and definition points in their own.
TEST_F(DimensionLayoutTest, EachPartTakesItsOwnColourWeightAndLinetype)
{
    const auto [dims, dashed] = addDimsLayerAndDashedLinetype();
    const KoDbObjectId id = rotated(
        10.0,
        [&](KoDbDimStyleTableRecord& s) {
            ASSERT_EQ(s.setDimclrd(colorOfIndex(1)), Tarn::eOk);
            ASSERT_EQ(s.setDimclre(colorOfIndex(5)), Tarn::eOk);
            ASSERT_EQ(s.setDimlwd(KoDb::kLnWt050), Tarn::eOk);
            ASSERT_EQ(s.setDimlwe(KoDb::kLnWt030), Tarn::eOk);
            ASSERT_EQ(s.setDimltex1(dashed), Tarn::eOk);
        },
        [&](KoDbRotatedDimension& d) {
            ASSERT_EQ(d.setLayer(dims), Tarn::eOk);
            ASSERT_EQ(d.setLinetypeScale(2.5), Tarn::eOk);
        });
    KoDbLine reference;
    reference.setDatabaseDefaults(&mDrawing);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<std::string> seen;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string& layer) {
            if (KoDbMText::cast(&part))
                return;
            std::string look = narrow(part.isA()->name()) + " " + layer + " " + std::to_string(part.colorIndex()) +
                               " " + std::to_string(part.lineWeight()) + (part.linetypeId() == dashed ? " dashed" : "");
            seen.push_back(look);
            EXPECT_EQ(part.linetypeScale(), 2.5) << look;
            EXPECT_EQ(part.materialId(), reference.materialId()) << look;
            EXPECT_EQ(part.shadowFlags(), reference.shadowFlags()) << look;
            if (part.linetypeId() != dashed) {
                EXPECT_EQ(part.linetypeId(), reference.linetypeId()) << look;
            }
        });
        std::sort(seen.begin(), seen.end());
        const std::string weight = std::to_string(reference.lineWeight());
        EXPECT_EQ(seen, (std::vector<std::string>{
                            "KoDbLine Dims 1 50",
                            "KoDbLine Dims 1 50",
                            "KoDbLine Dims 5 30",
                            "KoDbLine Dims 5 30 dashed",
                            "KoDbPoint Defpoints 0 " + weight,
                            "KoDbPoint Defpoints 0 " + weight,
                            "KoDbPoint Defpoints 0 " + weight,
                            "KoDbSolid Dims 1 " + weight,
                            "KoDbSolid Dims 1 " + weight,
                        }));
        rebuild(id);
    }
}

// The frame's turn is the general rotation about Z to the bit, signed zeros included, for angles of every quadrant,
// the smallest and largest and those that are no number.
TEST(DimensionFrameTest, TheFramesTurnIsTheRotationAboutZToTheBit)
{
    constexpr double pi = std::numbers::pi;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double angles[] = {0.0,     -0.0,     pi / 6.0, -pi / 2.0, pi,  -pi, 2.5 * pi,
                             -1e-300, 4.9e-324, 1e300,    -7.25e15,  inf, nan};
    for (const double angle : angles) {
        SCOPED_TRACE(angle);
        const KoGeMatrix3d expected = KoGeMatrix3d::rotation(angle, KoGeVector3d::kZAxis);
        const KoGeMatrix3d turn = KoDbDimLayout::turnAboutZ(angle);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(turn.entry[row][column]),
                          std::bit_cast<std::uint64_t>(expected.entry[row][column]))
                    << row << " " << column;
    }
}

// The zero angle's answers are those of the general way, to the bit: the cosine and sine of the library, and a
// whole number of turns as bringing the angle into one turn finds it.
TEST(DimensionFrameTest, ZeroAnglesAnswerAsTheGeneralWay)
{
    constexpr double pi = std::numbers::pi;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double angles[] = {0.0,  -0.0,   4.9e-324, -4.9e-324, 1e-7,   -1e-7, 1e-6,     -1e-6, 1.5e-6, -1.5e-6,
                             2e-6, 2 * pi, -2 * pi,  pi,        1e-300, 1e300, -7.25e15, inf,   nan};
    for (const double angle : angles) {
        SCOPED_TRACE(angle);
        double cosine = 2.0;
        double sine = 2.0;
        KoDbDimLayout::cosineAndSine(angle, cosine, sine);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(cosine), std::bit_cast<std::uint64_t>(std::cos(angle)));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(sine), std::bit_cast<std::uint64_t>(std::sin(angle)));
        EXPECT_EQ(KoDbDimLayout::isZeroAngle(angle), fixangle(angle + 1e-6) < 2e-6);
    }
}

// The measurement is the value of the last layout: an override of DIMLFAC changes it once the dimension is laid out
// again, as it closes, and a dimension marked for a rebuild measures anew at once.
TEST_F(DimensionLayoutTest, TheMeasurementFollowsANewLinearScaleAtTheNextLayout)
{
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId paper = table->paperSpaceId();
    ASSERT_EQ(table->close(), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(
        paper, new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    const auto measured = [&](const std::function<void(KoDbRotatedDimension&)>& edit) {
        KoDbRotatedDimension* dimension = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        edit(*dimension);
        double value = 0.0;
        EXPECT_EQ(dimension->measurement(value), Tarn::eOk);
        EXPECT_EQ(dimension->close(), Tarn::eOk);
        return value;
    };
    EXPECT_DOUBLE_EQ(measured([](KoDbRotatedDimension&) {}), 10.0);
    EXPECT_DOUBLE_EQ(measured([](KoDbRotatedDimension& d) { ASSERT_EQ(d.setDimlfac(-2.0), Tarn::eOk); }), 10.0);
    EXPECT_DOUBLE_EQ(measured([](KoDbRotatedDimension&) {}), 20.0);
    EXPECT_DOUBLE_EQ(measured([](KoDbRotatedDimension& d) {
                         ASSERT_EQ(d.setDimlfac(3.0), Tarn::eOk);
                         ASSERT_EQ(getDimensionAnnoScaleCurrentContextData(&d)->setRecomputeDimBlock(true), Tarn::eOk);
                     }),
                     30.0);
}

// What one run of a layout holds: its arrows and the variables it runs with.
struct RunProbe : KoDbDimLayout
{
    static double arrowSize(const KoDbDimLayout& l) { return l.*(&RunProbe::mArrowSize); }
    static double extent(const KoDbDimLayout& l, int end)
    {
        return end == 1 ? l.*(&RunProbe::mArrowExtent1) : l.*(&RunProbe::mArrowExtent2);
    }
    static KoDbObjectId arrow(const KoDbDimLayout& l, int end)
    {
        return end == 1 ? l.*(&RunProbe::mArrowBlock1) : l.*(&RunProbe::mArrowBlock2);
    }
};

// Ticks replace arrowheads whatever DIMBLK names: DIMTSZ 0.1 at DIMSCALE 2 gives arrows 0.4 long that reach nowhere
// along the line, of no block; without ticks DIMASZ 0.18 gives 0.36 and the named arrowhead at both ends.
TEST_F(DimensionLayoutTest, TicksReplaceTheNamedArrowheadsAtTheOverallScale)
{
    for (const double tick : {0.1, 0.0}) {
        SCOPED_TRACE(tick);
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, rotated(10.0), KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(dimension->setDimblk(u"_Open"), Tarn::eOk);
        ASSERT_EQ(dimension->setDimtsz(tick), Tarn::eOk);
        ASSERT_EQ(dimension->setDimasz(0.18), Tarn::eOk);
        ASSERT_EQ(dimension->setDimscale(2.0), Tarn::eOk);
        KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
        ASSERT_NE(data, nullptr);
        const std::unique_ptr<KoDbDimLayout> layout = static_cast<KoDbImpDimension*>(dimension->imp())->createLayout();
        data->releaseLayoutGeometry();
        ASSERT_EQ(layout->generate(false, data), Tarn::eOk);
        EXPECT_DOUBLE_EQ(RunProbe::arrowSize(*layout), tick > 0.0 ? 0.4 : 0.36);
        for (const int end : {1, 2}) {
            EXPECT_DOUBLE_EQ(RunProbe::extent(*layout, end), tick > 0.0 ? 0.0 : 0.36);
            EXPECT_EQ(RunProbe::arrow(*layout, end), tick > 0.0 ? KoDbObjectId::kNull : dimension->dimblk());
        }
        EXPECT_FALSE(dimension->dimblk().isNull());
        data->releaseLayoutGeometry();
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
}

// An annotative dimension lays out each scale with the scale's own DIMTIX when the scale overrides it, whatever its
// style says (off in a new drawing), and with the style's where it does not.
TEST_F(DimensionLayoutTest, AScaleThatOverridesDimtixLaysOutWithIt)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    const std::unique_ptr<KoDbObjectContext> full(scales->getContext(u"1:1"));
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(full.get())), Tarn::eOk);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, rotated(10.0), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &mDrawing), Tarn::eOk);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->setOverride(kodb::dimvar::kDimtix, false), Tarn::eOk);
    ASSERT_FALSE(mDrawing.dimtix());
    for (const bool overridden : {false, true}) {
        SCOPED_TRACE(overridden);
        if (overridden) {
            ASSERT_EQ(data->setDimtix(true), Tarn::eOk);
        }
        EXPECT_EQ(data->hasOverride(kodb::dimvar::kDimtix), overridden);
        const std::unique_ptr<KoDbDimLayout> layout = static_cast<KoDbImpDimension*>(dimension->imp())->createLayout();
        data->releaseLayoutGeometry();
        ASSERT_EQ(layout->generate(false, data), Tarn::eOk);
        EXPECT_EQ(layout->style().dimtix(), overridden);
        data->releaseLayoutGeometry();
    }
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A run that only measures writes nothing back: the text keeps the place it had, placed by hand or not, and the
// stored measurement stays; a run that lays out the graphics writes the text position and the measurement.
TEST_F(DimensionLayoutTest, OnlyALayoutOfTheGraphicsWritesItsResultsBack)
{
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, rotated(10.0), KoDb::kForWrite), Tarn::eOk);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_NE(data, nullptr);
    auto& imp = *static_cast<KoDbImpDimension*>(dimension->imp());
    ASSERT_EQ(data->setTextLocation(KoGePoint2d(40, 40), false), Tarn::eOk);
    ASSERT_TRUE(data->defTextLocation());
    ASSERT_EQ(dimension->setMeasurement(7.0), Tarn::eOk);
    double value = 0.0;
    ASSERT_EQ(imp.createLayout()->measurement(value), Tarn::eOk);
    EXPECT_DOUBLE_EQ(value, 10.0);
    EXPECT_TRUE(data->textLocation().isEqualTo(KoGePoint2d(40, 40)));
    EXPECT_TRUE(data->defTextLocation());
    EXPECT_EQ(imp.measurement, 7.0);
    std::u16string text;
    ASSERT_EQ(imp.createLayout()->formatMeasurement(&text, 3.0, nullptr), Tarn::eOk);
    EXPECT_TRUE(data->textLocation().isEqualTo(KoGePoint2d(40, 40)));
    EXPECT_EQ(imp.measurement, 7.0);

    data->releaseLayoutGeometry();
    ASSERT_EQ(imp.createLayout()->generate(false, data), Tarn::eOk);
    EXPECT_FALSE(data->textLocation().isEqualTo(KoGePoint2d(40, 40)));
    EXPECT_EQ(imp.measurement, 10.0);
    EXPECT_TRUE(data->defTextLocation());
    data->releaseLayoutGeometry();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A negative DIMLFAC scales by its size a dimension of paper space and leaves one of model space unscaled; with
// DIMRND 0 a value is nudged by a tenth of a billionth of itself (below 1) or of a unit, to format its halves up.
TEST_F(DimensionLayoutTest, ANegativeLinearScaleCountsOnPaperAlone)
{
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId paper = table->paperSpaceId();
    ASSERT_EQ(table->close(), Tarn::eOk);
    for (const bool onPaper : {false, true}) {
        SCOPED_TRACE(onPaper ? "paper space" : "model space");
        auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
        const KoDbObjectId id = onPaper ? kodb::test::appendToBlock(paper, made) : add(made);
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        overrideStyle(*dimension, [](KoDbDimStyleTableRecord& s) { (void)s.setDimlfac(-2.0); });
        ASSERT_EQ(dimension->dimlfac(), -2.0);
        double value = 0.0;
        ASSERT_EQ(static_cast<KoDbImpDimension*>(dimension->imp())->createLayout()->measurement(value), Tarn::eOk);
        EXPECT_DOUBLE_EQ(value, onPaper ? 20.0 : 10.0);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }

    struct Probe : KoDbDimLayout
    {
        static double rounded(KoDbDimLayout& l, double m)
        {
            l.*(&Probe::mMeasurement) = m;
            return (l.*(&Probe::roundedMeasurement))(true);
        }
    };
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, rotated(10.0), KoDb::kForWrite), Tarn::eOk);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_NE(data, nullptr);
    const std::unique_ptr<KoDbDimLayout> layout = static_cast<KoDbImpDimension*>(dimension->imp())->createLayout();
    data->releaseLayoutGeometry();
    ASSERT_EQ(layout->generate(false, data), Tarn::eOk);
    EXPECT_EQ(Probe::rounded(*layout, 0.0), 0.0);
    EXPECT_EQ(Probe::rounded(*layout, 0.5), 0.5 + 0.5 * 1e-10);
    EXPECT_EQ(Probe::rounded(*layout, -0.5), -0.5 + 0.5 * 1e-10);
    EXPECT_EQ(Probe::rounded(*layout, 2.5), 2.5 + 1e-10);
    data->releaseLayoutGeometry();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// The frame's angle comes between -π/2 and π/2, turning the text over when it had to turn by half a turn; a
// vertical angle goes down unless asked up, and whole turns become 0.
TEST(DimensionFrameTest, TheFrameAngleComesIntoTheReadableHalf)
{
    struct Probe : KoDbDimLayout
    {
        using KoDbDimLayout::normalizeTextAngle;
    };
    constexpr double pi = std::numbers::pi;
    struct Case
    {
        double angle;
        bool upward;
        double expected;
        bool turned;
    };
    const Case cases[] = {{3 * pi / 4, false, -pi / 4, true}, {pi / 2, false, -pi / 2, false},
                          {pi / 2, true, pi / 2, false},      {-pi / 2, false, -pi / 2, false},
                          {3 * pi / 2, true, pi / 2, false},  {2 * pi, false, 0.0, false},
                          {-1e-7, false, 0.0, false},         {pi, false, 0.0, true},
                          {pi / 4, false, pi / 4, false},     {-3 * pi / 4, false, pi / 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        double angle = c.angle;
        EXPECT_EQ(Probe::normalizeTextAngle(angle, c.upward), c.turned);
        EXPECT_NEAR(angle, c.expected, 1e-12);
    }
}

// A point goes from the frame into the world as the frame's matrix takes it, to the bit: in a frame that is the
// identity (a dimension along X in its drawing's plane, signed zeros, the largest and smallest numbers, infinities
// and no number among the coordinates) and in frames that turn or stand in another plane.
TEST_F(DimensionLayoutTest, PointsGoIntoTheWorldAsTheFramesMatrixTakesThem)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<KoGePoint3d> points = {
        {1.5, -2.25, 3.0},     {0.0, 0.0, 0.0}, {-0.0, -0.0, -0.0}, {-0.0, 7.0, -0.0}, {1e308, -1e308, 0.0},
        {4.9e-324, -0.0, 1.0}, {inf, 0.0, 0.0}, {0.0, -inf, 1.0},   {2.0, 3.0, nan},   {-0.0, nan, inf},
    };
    const std::function<void(KoDbRotatedDimension&)> frames[] = {
        {},
        [](KoDbRotatedDimension& d) { ASSERT_EQ(d.setRotation(-0.0), Tarn::eOk); },
        [](KoDbRotatedDimension& d) { ASSERT_EQ(d.setRotation(0.3), Tarn::eOk); },
        [](KoDbRotatedDimension& d) { ASSERT_EQ(d.setHorizontalRotation(0.5), Tarn::eOk); },
        [](KoDbRotatedDimension& d) { ASSERT_EQ(d.setNormal(KoGeVector3d(0.0, 0.6, 0.8)), Tarn::eOk); },
    };
    bool sawIdentity = false;
    for (std::size_t frame = 0; frame < std::size(frames); ++frame) {
        SCOPED_TRACE(frame);
        const KoDbObjectId id = rotated(10.0, {}, frames[frame]);
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
        ASSERT_NE(data, nullptr);
        const std::unique_ptr<KoDbDimLayout> layout = static_cast<KoDbImpDimension*>(dimension->imp())->createLayout();
        data->releaseLayoutGeometry();
        ASSERT_EQ(layout->generate(false, data), Tarn::eOk);
        const KoGeMatrix3d matrix = layout->frameToWorld();
        sawIdentity =
            sawIdentity || std::memcmp(&matrix.entry, &KoGeMatrix3d::kIdentity.entry, sizeof matrix.entry) == 0;
        for (const KoGePoint3d& point : points) {
            SCOPED_TRACE(testing::Message() << point.x << " " << point.y << " " << point.z);
            KoGePoint3d expected = point;
            expected.transformBy(matrix);
            KoGePoint3d placed = point;
            layout->placeInWorld({&placed, 1});
            for (unsigned axis = 0; axis < 3; ++axis)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(placed[axis]), std::bit_cast<std::uint64_t>(expected[axis]))
                    << axis;
        }
        data->releaseLayoutGeometry();
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
    EXPECT_TRUE(sawIdentity);
}

// A layout run a second time makes its parts afresh: what it copied from in the first run may be gone by then, as
// the data lets those parts go. Each run's lines and solids have the colours and weights of their style.
TEST_F(DimensionLayoutTest, ALayoutRunAgainCopiesNothingOfTheRunBefore)
{
    const auto index = [](std::int16_t value) {
        KoCmColor color;
        (void)color.setColorIndex(value);
        return color;
    };
    const KoDbObjectId id = rotated(10.0, [&](KoDbDimStyleTableRecord& s) {
        ASSERT_EQ(s.setDimclrd(index(1)), Tarn::eOk);
        ASSERT_EQ(s.setDimclre(index(5)), Tarn::eOk);
        ASSERT_EQ(s.setDimlwd(KoDb::kLnWt050), Tarn::eOk);
        ASSERT_EQ(s.setDimlwe(KoDb::kLnWt030), Tarn::eOk);
    });
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_NE(data, nullptr);
    const std::unique_ptr<KoDbDimLayout> layout = static_cast<KoDbImpDimension*>(dimension->imp())->createLayout();
    KoDbLine reference;
    reference.setDatabaseDefaults(&mDrawing);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        data->releaseLayoutGeometry();
        ASSERT_EQ(layout->generate(false, data), Tarn::eOk);
        std::vector<std::string> seen;
        for (std::size_t at = 0; at < data->geometryCount(); ++at) {
            const KoDbEntity* part = data->geometryAt(at);
            if (KoDbLine::cast(part) || KoDbSolid::cast(part))
                seen.push_back(narrow(part->isA()->name()) + " " + std::to_string(part->colorIndex()) + " " +
                               std::to_string(part->lineWeight()));
        }
        std::sort(seen.begin(), seen.end());
        const std::string weight = std::to_string(reference.lineWeight());
        EXPECT_EQ(seen, (std::vector<std::string>{"KoDbLine 1 50", "KoDbLine 1 50", "KoDbLine 5 30", "KoDbLine 5 30",
                                                  "KoDbSolid 1 " + weight, "KoDbSolid 1 " + weight}));
    }
    data->releaseLayoutGeometry();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// The parts keep the properties they were made with through a save and a read, in both file forms: the colour,
// layer, linetype and its scale, line weight, material, plot style and shadows of each.
TEST_F(DimensionLayoutTest, ThePartsKeepTheirPropertiesThroughAFile)
{
    ASSERT_EQ(mDrawing.setCshadow(3), Tarn::eOk);
    ASSERT_EQ(mDrawing.setCelweight(KoDb::kLnWt020), Tarn::eOk);
    const auto [dims, dashed] = addDimsLayerAndDashedLinetype();
    const KoDbObjectId id = rotated(
        10.0,
        [&](KoDbDimStyleTableRecord& s) {
            KoCmColor color;
            ASSERT_EQ(color.setColorIndex(1), Tarn::eOk);
            ASSERT_EQ(s.setDimclrd(color), Tarn::eOk);
            ASSERT_EQ(color.setColorIndex(5), Tarn::eOk);
            ASSERT_EQ(s.setDimclre(color), Tarn::eOk);
            ASSERT_EQ(s.setDimlwd(KoDb::kLnWt050), Tarn::eOk);
            ASSERT_EQ(s.setDimltex1(dashed), Tarn::eOk);
        },
        [&](KoDbRotatedDimension& d) {
            ASSERT_EQ(d.setLayer(dims), Tarn::eOk);
            ASSERT_EQ(d.setLinetypeScale(2.5), Tarn::eOk);
        });
    rebuild(id);

    const auto nameOf = [](KoDbObjectId record) {
        KoDbSymbolTableRecord* opened = nullptr;
        if (record.isNull() || kodbOpenKoDbObject(opened, record, KoDb::kForRead) != Tarn::eOk)
            return std::string("-");
        const char16_t* name = nullptr;
        (void)opened->getName(name);
        const std::string text = narrow(name);
        (void)opened->close();
        return text;
    };
    const auto propertiesIn = [&](KoDbDatabase& drawing) {
        KoDbObjectId dimensionId;
        EXPECT_EQ(drawing.getKoDbObjectId(dimensionId, false, id.handle()), Tarn::eOk);
        KoDbRotatedDimension* dimension = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(dimension, dimensionId, KoDb::kForRead), Tarn::eOk);
        if (!dimension)
            return Lines{};
        const KoDbObjectId block = dimension->dimBlockId();
        (void)dimension->close();
        Lines parts;
        forEachPart(block, [&](const KoDbEntity& part, const std::string& layer) {
            KoDbObjectId plotStyle;
            const KoDb::PlotStyleNameType plotStyleType = part.getPlotStyleNameId(plotStyle);
            const std::string material = part.materialId() == drawing.byLayerMaterial() ? "ByLayer" : "other";
            parts.push_back(narrow(part.isA()->name()) + " " + layer + " " +
                            std::to_string(part.entityColor().color()) + " " + nameOf(part.linetypeId()) + " " +
                            describe(part.linetypeScale()) + " " + std::to_string(part.lineWeight()) + " " + material +
                            " " + std::to_string(plotStyleType) + " " + std::to_string(part.shadowFlags()));
        });
        return parts;
    };
    const Lines made = propertiesIn(mDrawing);
    ASSERT_EQ(made.size(), 10u);

    kodb::test::TempFolder folder;
    {
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(mDrawing, KoDb::kZsfCurrent, folder, back));
        EXPECT_EQ(propertiesIn(back), made);
    }
    const std::u16string exchange = folder.file("drawing.ztx");
    ASSERT_EQ(mDrawing.ztxOut(exchange.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(exchange.c_str()), Tarn::eOk);
    EXPECT_EQ(propertiesIn(back), made);
}

// A linetype scale of 1.0 and a line weight of ByLayer are values the layout gives its parts like any other: the
// parts keep them when they go into the block, and through a file, whatever the drawing's current scale and weight.
// The parts without a weight of their own (the definition points, the text, the arrow solids) still take the
// drawing's.
TEST_F(DimensionLayoutTest, ThePartsKeepAScaleOfOneAndByLayerWeightsInTheBlock)
{
    struct Case
    {
        const char* name;
        double currentScale;
        KoDb::LineWeight currentWeight;
        KoDb::LineWeight styleWeight;
        std::vector<std::string> parts; // class, linetype scale, line weight
    };
    const std::string byLayer = std::to_string(KoDb::kLnWtByLayer);
    const std::string w030 = std::to_string(KoDb::kLnWt030);
    const std::string w050 = std::to_string(KoDb::kLnWt050);
    const std::vector<Case> cases = {
        {"scale of one against CELTSCALE 2",
         2.0,
         KoDb::kLnWtByLayer,
         KoDb::kLnWt050,
         {"KoDbLine 1 " + w050, "KoDbLine 1 " + w050, "KoDbLine 1 " + w050, "KoDbLine 1 " + w050,
          "KoDbMText 1 " + byLayer, "KoDbPoint 1 " + byLayer, "KoDbPoint 1 " + byLayer, "KoDbPoint 1 " + byLayer,
          "KoDbSolid 1 " + byLayer, "KoDbSolid 1 " + byLayer}},
        {"ByLayer weights against CELWEIGHT 0.30",
         1.0,
         KoDb::kLnWt030,
         KoDb::kLnWtByLayer,
         {"KoDbLine 1 " + byLayer, "KoDbLine 1 " + byLayer, "KoDbLine 1 " + byLayer, "KoDbLine 1 " + byLayer,
          "KoDbMText 1 " + w030, "KoDbPoint 1 " + w030, "KoDbPoint 1 " + w030, "KoDbPoint 1 " + w030,
          "KoDbSolid 1 " + w030, "KoDbSolid 1 " + w030}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mDrawing.setCeltscale(c.currentScale), Tarn::eOk);
        ASSERT_EQ(mDrawing.setCelweight(c.currentWeight), Tarn::eOk);
        const KoDbObjectId id = rotated(
            10.0,
            [&](KoDbDimStyleTableRecord& s) {
                ASSERT_EQ(s.setDimlwd(c.styleWeight), Tarn::eOk);
                ASSERT_EQ(s.setDimlwe(c.styleWeight), Tarn::eOk);
            },
            [](KoDbRotatedDimension& d) { ASSERT_EQ(d.setLinetypeScale(1.0), Tarn::eOk); });
        rebuild(id);

        const auto partsIn = [&](KoDbDatabase& drawing) {
            KoDbObjectId dimensionId;
            EXPECT_EQ(drawing.getKoDbObjectId(dimensionId, false, id.handle()), Tarn::eOk);
            KoDbRotatedDimension* dimension = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(dimension, dimensionId, KoDb::kForRead), Tarn::eOk);
            if (!dimension)
                return Lines{};
            const KoDbObjectId block = dimension->dimBlockId();
            (void)dimension->close();
            Lines parts;
            forEachPart(block, [&](const KoDbEntity& part, const std::string&) {
                parts.push_back(narrow(part.isA()->name()) + " " + describe(part.linetypeScale()) + " " +
                                std::to_string(part.lineWeight()));
            });
            std::sort(parts.begin(), parts.end());
            return parts;
        };
        EXPECT_EQ(partsIn(mDrawing), c.parts);

        kodb::test::TempFolder folder;
        {
            KoDbDatabase back(false, true);
            ASSERT_TRUE(kodb::test::saveAndReadBack(mDrawing, KoDb::kZsfCurrent, folder, back));
            EXPECT_EQ(partsIn(back), c.parts);
        }
        const std::u16string exchange = folder.file("drawing.ztx");
        ASSERT_EQ(mDrawing.ztxOut(exchange.c_str()), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(exchange.c_str()), Tarn::eOk);
        EXPECT_EQ(partsIn(back), c.parts);
    }
}

// The dimension lines and the extension lines keep apart when their looks differ in the colour alone or in the
// line weight alone.
TEST_F(DimensionLayoutTest, LinesOfLooksThatDifferInOneValueKeepTheirOwn)
{
    struct Case
    {
        std::int16_t lineColor;
        std::int16_t extensionColor;
        KoDb::LineWeight lineWeight;
        KoDb::LineWeight extensionWeight;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {1, 5, KoDb::kLnWt030, KoDb::kLnWt030, {"1 30", "1 30", "5 30", "5 30"}},
        {3, 3, KoDb::kLnWt050, KoDb::kLnWt030, {"3 30", "3 30", "3 50", "3 50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        const KoDbObjectId id = rotated(10.0, [&](KoDbDimStyleTableRecord& s) {
            KoCmColor color;
            (void)color.setColorIndex(c.lineColor);
            ASSERT_EQ(s.setDimclrd(color), Tarn::eOk);
            (void)color.setColorIndex(c.extensionColor);
            ASSERT_EQ(s.setDimclre(color), Tarn::eOk);
            ASSERT_EQ(s.setDimlwd(c.lineWeight), Tarn::eOk);
            ASSERT_EQ(s.setDimlwe(c.extensionWeight), Tarn::eOk);
        });
        rebuild(id);
        std::vector<std::string> lines;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
            if (KoDbLine::cast(&part))
                lines.push_back(std::to_string(part.colorIndex()) + " " + std::to_string(part.lineWeight()));
        });
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.lines);
    }
}

// The text of each dimension has the colour of its style and the dimension's line weight, also where dimensions of
// other looks were rebuilt in between: a text takes no look that a rebuild of another made.
TEST_F(DimensionLayoutTest, TextsOfLooksThatDifferInOneValueKeepTheirOwn)
{
    struct Case
    {
        std::int16_t textColor;
        KoDb::LineWeight weight;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1, KoDb::kLnWt030, "1 30"},
        {1, KoDb::kLnWt050, "1 50"},
        {3, KoDb::kLnWt050, "3 50"},
        {0, KoDb::kLnWtByLayer, "0 -1"},
    };
    std::vector<KoDbObjectId> ids;
    for (const Case& c : cases)
        ids.push_back(rotated(
            10.0,
            [&](KoDbDimStyleTableRecord& s) {
                KoCmColor color;
                (void)color.setColorIndex(c.textColor);
                ASSERT_EQ(s.setDimclrt(color), Tarn::eOk);
            },
            [&](KoDbRotatedDimension& d) { ASSERT_EQ(d.setLineWeight(c.weight), Tarn::eOk); }));
    for (int round = 0; round < 2; ++round)
        for (const KoDbObjectId id : ids)
            rebuild(id);
    for (std::size_t at = 0; at < cases.size(); ++at) {
        SCOPED_TRACE(cases[at].text);
        std::vector<std::string> texts;
        forEachPart(graphicsBlock(ids[at]), [&](const KoDbEntity& part, const std::string&) {
            if (KoDbMText::cast(&part))
                texts.push_back(std::to_string(part.colorIndex()) + " " + std::to_string(part.lineWeight()));
        });
        EXPECT_EQ(texts, std::vector<std::string>{cases[at].text});
    }
}

// A block that cannot be made leaves the scale waiting and says why; a block that is not the dimension's own
// anonymous block is never emptied.
// A dimension on a locked layer, opened by one who may (an update of its style or its geometry), rebuilds its
// block: the old graphics, on the same locked layer, are emptied out all the same.
// A text split by "\X" shows its lower part as a text of its own only while it stands level at its default place;
// a text moved by hand keeps it as its second line.
// A rebuild takes the size of the text from the rebuild before only while nothing that the size depends on
// changed: after each change below the graphics are those of a dimension laid out for the first time.
TEST_F(DimensionLayoutTest, ARebuildMeasuresTheTextAgainAfterWhatItDependsOnChanged)
{
    // Without a kept size the text is measured as at the first layout.
    const auto rebuild = [&](KoDbObjectId id, const std::function<void(KoDbRotatedDimension&)>& edit,
                             bool forget = false) {
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (edit)
            edit(*dimension);
        if (forget)
            static_cast<KoDbImpDimensionObjectContextData*>(
                static_cast<KoDbImpDimension*>(dimension->imp())->currentData()->imp())
                ->measuredText.reset();
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    };
    const auto restyle = [&](const std::function<void(KoDbTextStyleTableRecord&)>& change) {
        KoDbTextStyleTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, mStyle, KoDb::kForWrite), Tarn::eOk);
        change(*record);
        ASSERT_EQ(record->close(), Tarn::eOk);
    };
    struct Case
    {
        const char* name;
        std::function<void()> drawing;
        std::function<void(KoDbRotatedDimension&)> edit;
    };
    const std::vector<Case> cases = {
        {"the contents", {}, [](KoDbRotatedDimension& d) { (void)d.setDimensionText(u"<>00"); }},
        {"the height",
         {},
         [&](KoDbRotatedDimension& d) {
             overrideStyle(d, [](KoDbDimStyleTableRecord& s) { (void)s.setDimtxt(0.36); });
         }},
        {"the width factor of the style",
         [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setXScale(2.0); }); },
         {}},
        {"the fixed height of the style",
         [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setTextSize(0.5); }); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id = rotated(10.0);
        rebuild(id, {});
        const Lines before = graphicsOf(id);
        if (c.drawing)
            c.drawing();
        rebuild(id, c.edit);
        const Lines after = graphicsOf(id);
        EXPECT_NE(after, before);
        const KoDbObjectId fresh = rotated(10.0);
        rebuild(fresh, c.edit, true);
        EXPECT_EQ(after, graphicsOf(fresh));
    }
}

// A rebuild takes the text it writes from the rebuild before only while nothing it is written from changed: after
// each change below the text is the one a rebuild writes without a text kept.
TEST_F(DimensionLayoutTest, ARebuildWritesTheTextAgainAfterWhatItIsWrittenFromChanged)
{
    // A style of the drawing's values but one place.
    auto* other = new KoDbDimStyleTableRecord;
    ASSERT_EQ(other->setName(u"Other"), Tarn::eOk);
    KoDbDimStyleTableRecord* standard = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(standard, mDrawing.dimstyle(), KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(other->setDimstyleData(standard->dimstyleData()), Tarn::eOk);
    (void)standard->close();
    ASSERT_EQ(other->setDimdec(1), Tarn::eOk);
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, KoDbDimStyleTable::tableIdIn(mDrawing), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId otherId;
    ASSERT_EQ(table->add(otherId, other), Tarn::eOk);
    (void)other->close();
    (void)table->close();
    const auto textOf = [&](KoDbObjectId id) {
        const Lines lines = graphicsOf(id);
        return lines.empty() ? std::string() : lines.back();
    };
    const auto rebuildWith = [&](KoDbObjectId id, const std::function<void(KoDbRotatedDimension&)>& edit) {
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (edit)
            edit(*dimension);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    };
    // The style of the dimensions, changed in place and closed.
    const auto restyle = [&](const std::function<void(KoDbDimStyleTableRecord&)>& change) {
        KoDbDimStyleTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, mDrawing.dimstyle(), KoDb::kForWrite), Tarn::eOk);
        change(*record);
        ASSERT_EQ(record->close(), Tarn::eOk);
    };
    struct Case
    {
        const char* name;
        std::function<void()> drawing;
        std::function<void(KoDbRotatedDimension&)> edit;
        const char* text;
    };
    KoDbObjectId current;
    const std::vector<Case> cases = {
        {"the places of the style",
         [&] { restyle([](KoDbDimStyleTableRecord& r) { (void)r.setDimdec(2); }); },
         {},
         "text \\A1;10.00 5,3,0 5"},
        {"the post text of the style",
         [&] { restyle([](KoDbDimStyleTableRecord& r) { (void)r.setDimpost(u"<> mm"); }); },
         {},
         "text \\A1;10.0000 mm 5,3,0 5"},
        {"the linear factor of the style",
         [&] { restyle([](KoDbDimStyleTableRecord& r) { (void)r.setDimlfac(2.0); }); },
         {},
         "text \\A1;20.0000 5,3,0 5"},
        {"the style given another's values",
         [&] {
             KoDbDimStyleTableRecord* source = nullptr;
             ASSERT_EQ(kodbOpenKoDbObject(source, otherId, KoDb::kForRead), Tarn::eOk);
             restyle([&](KoDbDimStyleTableRecord& r) { (void)r.setDimstyleData(source->dimstyleData()); });
             (void)source->close();
         },
         {},
         "text \\A1;10.0 5,3,0 5"},
        {"the undo of a change of the style",
         [&] {
             ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
             auto& undo = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
             undo.writeControl(KoDbImpUndoController::kCommand);
             restyle([](KoDbDimStyleTableRecord& r) { (void)r.setDimdec(2); });
             rebuildWith(current, {});
             ASSERT_EQ(textOf(current), "text \\A1;10.00 5,3,0 5");
             ASSERT_EQ(undo.undoCommand(1), Tarn::eOk);
             ASSERT_EQ(kodbiForceUndo(&mDrawing, false), Tarn::eOk);
         },
         {},
         "text \\A1;10.0000 5,3,0 5"},
        {"another style",
         {},
         [&](KoDbRotatedDimension& d) { (void)d.setDimensionStyle(otherId); },
         "text \\A1;10.0 5,3,0 5"},
        {"an override",
         {},
         [&](KoDbRotatedDimension& d) { overrideStyle(d, [](KoDbDimStyleTableRecord& s) { (void)s.setDimzin(8); }); },
         "text \\A1;10 5,3,0 5"},
        {"the user text",
         {},
         [](KoDbRotatedDimension& d) { (void)d.setDimensionText(u"<> x"); },
         "text \\A1;10.0000 x 5,3,0 5"},
        {"the measurement",
         {},
         [](KoDbRotatedDimension& d) { (void)d.setXLine2Point(KoGePoint3d(12, 0, 0)); },
         "text \\A1;12.0000 6,3,0 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restyle([](KoDbDimStyleTableRecord& r) {
            (void)r.setDimdec(4);
            (void)r.setDimpost(u"");
            (void)r.setDimlfac(1.0);
        });
        const KoDbObjectId id = current = rotated(10.0);
        rebuildWith(id, {});
        ASSERT_EQ(textOf(id), "text \\A1;10.0000 5,3,0 5");
        if (c.drawing)
            c.drawing();
        rebuildWith(id, c.edit);
        EXPECT_EQ(textOf(id), c.text);
        // Without the text kept, the rebuild writes the same.
        rebuildWith(id, [](KoDbRotatedDimension& d) {
            static_cast<KoDbImpDimensionObjectContextData*>(
                static_cast<KoDbImpDimension*>(d.imp())->currentData()->imp())
                ->formattedText.reset();
        });
        EXPECT_EQ(textOf(id), c.text);
    }
}

// A field code that the post text brings makes the text part a field at every rebuild, also at one that takes the
// text the rebuild before wrote; a post text without one leaves the part without a field.
TEST_F(DimensionLayoutTest, AFieldCodeOfThePostTextMakesTheTextPartAField)
{
    const KoDbObjectId id = rotated(10.0);
    const auto partHasField = [&] {
        KoDbObjectPointer<KoDbRotatedDimension> dimension(id, KoDb::kForRead);
        KoDbObjectPointer<KoDbBlockTableRecord> block(dimension->dimBlockId(), KoDb::kForRead);
        KoDbBlockTableRecordIterator* raw = nullptr;
        EXPECT_EQ(block->newIterator(raw), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        std::optional<bool> found;
        for (; !iterator->done(); iterator->step()) {
            KoDbEntity* entity = nullptr;
            EXPECT_EQ(iterator->getEntity(entity, KoDb::kForRead), Tarn::eOk);
            if (KoDbMText::cast(entity))
                found = entity->hasFields();
            (void)entity->close();
        }
        return found;
    };
    const char16_t* withCode = u"<> %<\\AcVar Filename>%";
    const char16_t* plain = u"<> mm";
    const char16_t* given = nullptr;
    for (const char16_t* post : {withCode, withCode, plain, plain, withCode}) {
        SCOPED_TRACE(post == withCode ? "field code" : "plain");
        if (post != given) {
            KoDbDimStyleTableRecord* style = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(style, mDrawing.dimstyle(), KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(style->setDimpost(post), Tarn::eOk);
            ASSERT_EQ(style->close(), Tarn::eOk);
            given = post;
        }
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
        EXPECT_EQ(partHasField(), std::optional<bool>(post == withCode));
    }
}

// The size kept is what a rebuild uses while nothing changed, the text in the block included; a change of the
// fonts drops it.
TEST_F(DimensionLayoutTest, TheKeptTextSizeGoesWithTheFonts)
{
    const KoDbObjectId id = rotated(10.0);
    const Lines laidOut = graphicsOf(id);
    const auto rebuild = [&](double keptWidth) {
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        auto* scale = static_cast<KoDbImpDimensionObjectContextData*>(
            static_cast<KoDbImpDimension*>(dimension->imp())->currentData()->imp());
        ASSERT_TRUE(scale->measuredText.has_value());
        if (keptWidth > 0.0)
            scale->measuredText->width = keptWidth;
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    };
    // "10.0000" at 0.18 is 0.945 wide and 0.18 high, kept by the text in the block as its own layout keeps it.
    rebuild(0.0);
    EXPECT_EQ(graphicsOf(id), laidOut);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, dimension->dimBlockId(), KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* raw = nullptr;
    ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    bool found = false;
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(iterator->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        if (const auto* text = KoDbMText::cast(entity)) {
            const KoDbMTextObjectContextData* data = getMTextAnnoScaleCurrentContextData(text);
            ASSERT_NE(data, nullptr);
            EXPECT_NEAR(data->actualWidth(), 0.945, 1e-9);
            EXPECT_NEAR(data->actualHeight(), 0.18, 1e-9);
            found = true;
        }
        (void)entity->close();
    }
    iterator.reset();
    (void)block->close();
    (void)dimension->close();
    EXPECT_TRUE(found);

    // A kept size of 3 breaks the line 1.5 and a gap to each side of the middle.
    rebuild(3.0);
    EXPECT_EQ(graphicsOf(id)[2], "line 0.18,3,0 3.41,3,0");
    rebuild(3.0);
    kodb::fontStateChanged();
    rebuild(0.0);
    EXPECT_EQ(graphicsOf(id), laidOut);
}

TEST_F(DimensionLayoutTest, TheTextBelowTheLine)
{
    const KoDbObjectId id = rotated(10.0, {}, [](KoDbRotatedDimension& d) { (void)d.setDimensionText(u"A\\X  B"); });
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    const auto texts = [&] {
        std::vector<std::string> found;
        for (const std::string& line : contentsOf(dimension->dimBlockId(), false))
            if (line.rfind("text ", 0) == 0)
                found.push_back(line.substr(5, line.rfind(' ', line.rfind(' ') - 1) - 5));
        return found;
    };
    // The lower part loses its leading spaces and takes the tolerance alignment.
    EXPECT_EQ(texts(), (std::vector<std::string>{"\\A1;A", "\\A1;B"}));
    ASSERT_EQ(dimension->setTextPosition(KoGePoint3d(5, 8, 0)), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_EQ(texts(), (std::vector<std::string>{"\\A1;A\\P  B"}));
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// The text's background comes from the dimension's fill, else from its style's; the factor leaves room round it.
TEST_F(DimensionLayoutTest, TheTextBackground)
{
    const auto background = [&](const KoDbObjectId id, bool& on, bool& drawing, double& factor, KoCmColor& color) {
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, dimension->dimBlockId(), KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        bool seen = false;
        for (; !iterator->done(); iterator->step()) {
            KoDbEntity* entity = nullptr;
            ASSERT_EQ(iterator->getEntity(entity, KoDb::kForRead), Tarn::eOk);
            if (auto* text = KoDbMText::cast(entity)) {
                seen = true;
                on = text->backgroundFillOn();
                drawing = text->useBackgroundColorOn();
                (void)text->getBackgroundScaleFactor(factor);
                (void)text->getBackgroundFillColor(color);
            }
            (void)entity->close();
        }
        EXPECT_TRUE(seen);
        (void)block->close();
        (void)dimension->close();
    };
    bool on = false;
    bool drawing = true;
    double factor = 0.0;
    KoCmColor color;
    background(rotated(10.0), on, drawing, factor, color);
    EXPECT_FALSE(on);

    // The dimension's own fill of 0 gives way to the fill of its style.
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    const KoDbObjectId filled = rotated(10.0, {}, [](KoDbRotatedDimension& d) { (void)d.setDimtfill(0); });
    {
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, filled, KoDb::kForRead), Tarn::eOk);
        KoDbDimStyleTableRecord* style = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(style, dimension->dimensionStyle(), KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(style->setDimtfill(2), Tarn::eOk);
        ASSERT_EQ(style->setDimtfillclr(red), Tarn::eOk);
        ASSERT_EQ(style->close(), Tarn::eOk);
        ASSERT_EQ(dimension->upgradeOpen(), Tarn::eOk);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
    background(filled, on, drawing, factor, color);
    EXPECT_TRUE(on);
    EXPECT_FALSE(drawing);
    EXPECT_DOUBLE_EQ(factor, 1.25);
    EXPECT_EQ(color.colorIndex(), 1);

    // An arc length text leaves room for its arc symbol: before the text the factor turns negative, above it it
    // doubles too; a metric drawing starts from 1.1.
    ASSERT_EQ(mDrawing.setMeasurement(1), Tarn::eOk);
    for (const auto& [symbol, expected] : {std::pair{0, -1.1}, std::pair{1, -2.2}, std::pair{2, 1.1}}) {
        SCOPED_TRACE(symbol);
        const KoDbObjectId arc = add(new KoDbArcDimension({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {12, 12, 0}));
        KoDbArcDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, arc, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(dimension->setArcSymbolType(symbol), Tarn::eOk);
        ASSERT_EQ(dimension->setDimtfill(1), Tarn::eOk);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
        background(arc, on, drawing, factor, color);
        EXPECT_TRUE(on);
        EXPECT_TRUE(drawing);
        EXPECT_DOUBLE_EQ(factor, expected);
    }
}

// The entities of a scale are those waiting for its block, else the block's own, opened for the caller.
TEST_F(DimensionLayoutTest, TheEntitiesOfAScale)
{
    KoDbDimensionObjectContextData loose;
    KoArray<KoDbEntity*> entities;
    bool opened = true;
    EXPECT_EQ(loose.getEntityList(entities, opened), Tarn::eInvalidInput);
    loose.addEntity(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    ASSERT_EQ(loose.getEntityList(entities, opened), Tarn::eOk);
    EXPECT_FALSE(opened);
    ASSERT_EQ(entities.length(), 1);
    EXPECT_EQ(entities[0], loose.geometryAt(0));
    // Without a block the waiting entities stay where they are.
    EXPECT_EQ(loose.stuffNewEntitiesInDatabase(true, KoGeMatrix3d(), nullptr), Tarn::eOk);
    EXPECT_EQ(loose.geometryCount(), 1u);
    // Releasing them marks the data changed.
    ASSERT_EQ(loose.setModified(false), Tarn::eOk);
    loose.releaseLayoutGeometry();
    EXPECT_EQ(loose.geometryCount(), 0u);
    EXPECT_TRUE(loose.isModified());

    const KoDbObjectId id = rotated(10.0);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    const std::size_t parts = contentsOf(dimension->dimBlockId(), true).size();
    entities.setLogicalLength(0);
    ASSERT_EQ(getDimensionAnnoScaleDefaultContextData(dimension)->getEntityList(entities, opened), Tarn::eOk);
    EXPECT_TRUE(opened);
    EXPECT_EQ(static_cast<std::size_t>(entities.length()), parts);
    for (int i = 0; i < entities.length(); ++i) {
        EXPECT_FALSE(entities[i]->objectId().isNull());
        EXPECT_EQ(entities[i]->close(), Tarn::eOk);
    }
    // The object's own lookup goes through its current annotation scale to the same list.
    KoArray<KoDbEntity*> viaObject;
    opened = false;
    ASSERT_EQ(getAnnotationScaleEntities(dimension, viaObject, opened), Tarn::eOk);
    EXPECT_TRUE(opened);
    ASSERT_EQ(viaObject.length(), entities.length());
    for (int i = 0; i < viaObject.length(); ++i) {
        EXPECT_EQ(viaObject[i]->objectId(), entities[i]->objectId());
        EXPECT_EQ(viaObject[i]->close(), Tarn::eOk);
    }
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    EXPECT_EQ(getAnnotationScaleEntities(nullptr, viaObject, opened), Tarn::eNullObjectPointer);
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(getAnnotationScaleEntities(&line, viaObject, opened), Tarn::eInvalidInput);
}

// A dimension keeps the graphics it has in an ordinary block definition, but not in a layout's block nor in a
// block that represents another.
TEST_F(DimensionLayoutTest, TheBlocksInWhichADimensionKeepsItsGraphics)
{
    const auto block = [&](const char16_t* name) {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord();
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, record), Tarn::eOk);
        (void)table->close();
        (void)record->close();
        return id;
    };
    const KoDbObjectId plain = block(u"Plain");
    const KoDbObjectId representation = block(u"*U1");
    ASSERT_TRUE(kodb::registerApplication(&mDrawing, u"KoDbBlockRepBTag"));
    {
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, representation, KoDb::kForWrite), Tarn::eOk);
        resbuf* link = koutBuildList(1001, u"KoDbBlockRepBTag", 1070, 1, 1005, u"1F", RTNONE);
        ASSERT_EQ(record->setXData(link), Tarn::eOk);
        (void)koutRelRb(link);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId model = table->modelSpaceId();
    (void)table->close();

    KoDbDimensionObjectContextData data;
    EXPECT_FALSE(data.isBlockSpace(plain, &mDrawing)) << "a scale without a block";
    ASSERT_EQ(data.setBlockIndex(plain), Tarn::eOk);
    EXPECT_TRUE(data.isBlockSpace(plain, &mDrawing));
    EXPECT_FALSE(data.isBlockSpace(plain, nullptr));
    EXPECT_FALSE(data.isBlockSpace(KoDbObjectId(), &mDrawing));
    EXPECT_FALSE(data.isBlockSpace(model, &mDrawing));
    EXPECT_FALSE(data.isBlockSpace(representation, &mDrawing));
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    EXPECT_TRUE(data.isBlockSpace(line, &mDrawing)) << "an id that opens as no block";
}

TEST_F(DimensionLayoutTest, ADimensionOnALockedLayerRebuilds)
{
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId layerId;
    ASSERT_EQ(layers->add(layerId, layer), Tarn::eOk);
    (void)layers->close();
    const KoDbObjectId id = rotated(10.0, {}, [&](KoDbRotatedDimension& d) { (void)d.setLayer(layerId); });
    layer->setIsLocked(true);
    (void)layer->close();

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite), Tarn::eOk);
    auto* dimension = KoDbRotatedDimension::cast(object);
    ASSERT_NE(dimension, nullptr);
    ASSERT_EQ(dimension->setXLine2Point(KoGePoint3d(20, 0, 0)), Tarn::eOk);
    EXPECT_EQ(dimension->recomputeDimBlock(false), Tarn::eOk);
    const KoDbObjectId block = dimension->dimBlockId();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    const Lines lines = contentsOf(block);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[1], "line 20,0.0625,0 20,3.18,0");
}

// The host continues from the last rotated, aligned, angular or ordinate dimension of its working drawing: one made
// is recorded as it first closes, one laid out again only while DIMASO is off; a radial one never.
TEST_F(DimensionLayoutTest, TheLastDimensionIsRecorded)
{
    const KoDbObjectId first = rotated(10.0);
    ASSERT_NE(ShareDB::getLastDim(), nullptr);
    KoDbDimension* last = ShareDB::openLastDim();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->objectId(), first);
    ShareDB::closeLastDim();

    const KoDbObjectId second = rotated(20.0);
    (void)add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 0.0));
    last = ShareDB::openLastDim();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->objectId(), second);
    ShareDB::closeLastDim();

    // A rebuild records only without associative dimensioning.
    const auto rebuild = [&](KoDbObjectId id) {
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    };
    rebuild(first);
    last = ShareDB::openLastDim();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->objectId(), second);
    ShareDB::closeLastDim();
    ASSERT_EQ(mDrawing.setDimaso(false), Tarn::eOk);
    rebuild(first);
    std::unique_ptr<KoDbDimension> copy(ShareDB::cloneLastDim());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->objectId().isNull());
    EXPECT_EQ(describe(static_cast<KoDbRotatedDimension*>(copy.get())->xLine2Point()), "10,0,0");

    ASSERT_EQ(ShareDB::setLastDim(static_cast<KoDbDimension*>(nullptr)), Tarn::eOk);
    EXPECT_EQ(ShareDB::getLastDim(), nullptr);
    EXPECT_EQ(ShareDB::openLastDim(), nullptr);
}

// Which made dimensions the host continues from, and which recorded ones it is given back: each continued kind of
// the working drawing in turn; not a diametric one, nor one of another drawing; one of paper space is not opened
// while model space is current; one in no drawing is opened as it stands.
TEST_F(DimensionLayoutTest, TheLastDimensionIsOnlyAContinuedOneOfTheCurrentSpace)
{
    const auto lastId = [] {
        KoDbDimension* last = ShareDB::openLastDim();
        const KoDbObjectId id = last ? last->objectId() : KoDbObjectId::kNull;
        if (last)
            ShareDB::closeLastDim();
        return id;
    };
    const KoGePoint3d o(0, 0, 0);
    const KoGePoint3d x(10, 0, 0);
    const KoGePoint3d y(0, 10, 0);
    const KoGePoint3d arc(5, 5, 0);
    KoDbEntity* const continued[] = {
        new KoDbAlignedDimension(o, x, KoGePoint3d(5, 3, 0)), new KoDb3PointAngularDimension(o, x, y, arc),
        new KoDb2LineAngularDimension(o, x, o, y, arc), new KoDbOrdinateDimension(1, x, KoGePoint3d(10, 5, 0))};
    KoDbObjectId id;
    for (KoDbEntity* made : continued) {
        id = add(made);
        EXPECT_EQ(lastId(), id);
    }
    (void)add(new KoDbDiametricDimension(x, KoGePoint3d(-10, 0, 0), 0.0));
    EXPECT_EQ(lastId(), id);
    KoDbDatabase other(true, true);
    (void)kodb::test::appendToBlock(other.currentSpaceId(), new KoDbRotatedDimension(0.0, o, x, KoGePoint3d(5, 3, 0)));
    EXPECT_EQ(lastId(), id);

    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId paper = table->paperSpaceId();
    ASSERT_EQ(table->close(), Tarn::eOk);
    ASSERT_NE(paper, mDrawing.currentSpaceId());
    const KoDbObjectId onPaper =
        kodb::test::appendToBlock(paper, new KoDbRotatedDimension(0.0, o, x, KoGePoint3d(5, 3, 0)));
    ASSERT_EQ(ShareDB::setLastDim(onPaper), Tarn::eOk);
    EXPECT_NE(ShareDB::getLastDim(), nullptr);
    EXPECT_EQ(ShareDB::openLastDim(), nullptr);

    auto* loose = new KoDbRotatedDimension(0.0, o, x, KoGePoint3d(5, 3, 0));
    ASSERT_EQ(ShareDB::setLastDim(loose), Tarn::eOk);
    EXPECT_EQ(ShareDB::openLastDim(), loose);
    ShareDB::closeLastDim();
    std::unique_ptr<KoDbDimension> copy(ShareDB::cloneLastDim());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), loose);
    EXPECT_EQ(describe(static_cast<KoDbRotatedDimension*>(copy.get())->xLine2Point()), "10,0,0");
    ASSERT_EQ(ShareDB::setLastDim(static_cast<KoDbDimension*>(nullptr)), Tarn::eOk);
}

// A dimension in no drawing, laid out while the working drawing has no associative dimensioning, is recorded as a copy
// of its own, which the host owns through the record; laying that copy out again keeps it as it is, the record still
// holding it (a new copy would delete the one being laid out).
TEST_F(DimensionLayoutTest, ALooseDimensionIsRecordedAsACopyOfItsOwn)
{
    ASSERT_EQ(mDrawing.setDimaso(false), Tarn::eOk);
    KoDbRotatedDimension loose(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
    ASSERT_EQ(loose.recomputeDimBlock(true), Tarn::eOk);
    KoDbDimension* last = ShareDB::openLastDim();
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last, &loose);
    EXPECT_TRUE(last->objectId().isNull());
    EXPECT_EQ(describe(static_cast<KoDbRotatedDimension*>(last)->xLine2Point()), "10,0,0");
    ASSERT_EQ(static_cast<KoDbRotatedDimension*>(last)->setXLine2Point(KoGePoint3d(12, 0, 0)), Tarn::eOk);
    ASSERT_EQ(last->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_EQ(ShareDB::openLastDim(), last);
    EXPECT_EQ(describe(static_cast<KoDbRotatedDimension*>(last)->xLine2Point()), "12,0,0");
    ShareDB::closeLastDim();
    ASSERT_EQ(ShareDB::setLastDim(static_cast<KoDbDimension*>(nullptr)), Tarn::eOk);
}

// A host whose globals report a state in which new dimensions are not continued from keeps the last dimension it
// had; in its ordinary state (0) a new dimension is recorded.
TEST(LastDimension, AHostStateCanKeepANewDimensionFromBeingRecorded)
{
    struct StateGlobals : KoDbGlobals
    {
        std::int16_t GetLastDimensionState() const override { return state; }
        std::int16_t state = 0;
    } globals;
    kodb::test::TestHost host;
    host.setWorkingGlobals(&globals);
    {
        KoDbDatabase drawing(true, true);
        host.setWorkingDatabase(&drawing);
        for (const std::int16_t state : {1, 0}) {
            SCOPED_TRACE(state);
            globals.state = state;
            const KoDbObjectId id = kodb::test::appendToBlock(
                drawing.currentSpaceId(),
                new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
            KoDbDimension* last = ShareDB::openLastDim();
            EXPECT_EQ(last != nullptr, state == 0);
            if (last) {
                EXPECT_EQ(last->objectId(), id);
                ShareDB::closeLastDim();
            }
        }
        ASSERT_EQ(ShareDB::setLastDim(static_cast<KoDbDimension*>(nullptr)), Tarn::eOk);
        host.setWorkingDatabase(nullptr);
    }
    host.setWorkingGlobals(nullptr);
}

// The text of a dimension with a field on its text is the field's value, not the stored text.
TEST_F(DimensionLayoutTest, TheTextOfAFieldStandsForTheStoredText)
{
    const KoDbObjectId id = rotated(10.0);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(dimension->setDimensionText(u"stored"), Tarn::eOk);
    auto* field = new KoDbField();
    const KoValue value(u"from the field");
    ASSERT_EQ(field->setValue(&value), Tarn::eOk);
    KoDbObjectId fieldId;
    ASSERT_EQ(dimension->setField(u"TEXT", field, fieldId), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    const KoDbObjectId block = dimension->dimBlockId();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    const Lines lines = contentsOf(block);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "text \\A1;from the field 5,3,0 5"), lines.end())
        << ::testing::PrintToString(lines);
}

// The MTexts of a scale evaluate their fields; asked to, they keep the field's text and give up the field, which
// is erased. A field update of a dimension asks that of its texts, and leaves a dimension open for read so.
TEST_F(DimensionLayoutTest, TheTextsOfAScaleTakeTheirFieldsText)
{
    const KoDbObjectId id = rotated(10.0);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleDefaultContextData(dimension);
    ASSERT_NE(data, nullptr);
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, dimension->dimBlockId(), KoDb::kForWrite), Tarn::eOk);
    auto* mtext = new KoDbMText;
    KoDbObjectId mtextId;
    ASSERT_EQ(block->appendKoDbEntity(mtextId, mtext), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
    auto* field = new KoDbField();
    ASSERT_EQ(field->setFieldCode(u"from the field", KoDbField::kTextField), Tarn::eOk);
    KoDbObjectId fieldId;
    ASSERT_EQ(mtext->setField(u"TEXT", field, fieldId), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);
    ASSERT_EQ(mtext->close(), Tarn::eOk);

    ASSERT_EQ(data->updateContentsFromField(false), Tarn::eOk);
    KoDbObjectId kept;
    ASSERT_EQ(kodbOpenKoDbObject(mtext, mtextId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(mtext->getField(u"TEXT", kept), Tarn::eOk);
    ASSERT_EQ(mtext->close(), Tarn::eOk);

    // The dimension has no field of its own: the update goes to its texts alone, and its block stays.
    auto* hook = KoDbFieldHook::cast(dimension->queryX(KoDbFieldHook::desc()));
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->updateFields(dimension, KoDbField::kDemand), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(mtext, mtextId, KoDb::kForRead), Tarn::eOk);
    EXPECT_NE(mtext->getField(u"TEXT", kept), Tarn::eOk);
    const std::unique_ptr<char16_t[]> contents(mtext->contents());
    EXPECT_EQ(narrow(contents.get()), "from the field");
    ASSERT_EQ(mtext->close(), Tarn::eOk);
    KoDbObject* erased = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(erased, fieldId, KoDb::kForRead), Tarn::eWasErased);

    ASSERT_EQ(dimension->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(hook->updateFields(dimension, KoDbField::kDemand), Tarn::eOk);
    EXPECT_TRUE(dimension->isReadEnabled());
    EXPECT_FALSE(dimension->isWriteEnabled());
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// Text moved off a linear dimension (0 to 10 at y = 3, DIMTAD 0 so the text counts as in the line; gap 0.09, text
// 0.945 wide and 0.18 high, so hw = 0.5625 and the near band is DIMEXE + height / 2 + gap = 0.36).
TEST_F(DimensionLayoutTest, LeadersToMovedText)
{
    struct Case
    {
        const char* name;
        double rotation;
        KoGePoint3d text;
        std::int32_t movement;
        Lines leader; // the lines not found without a moved text: the line, now whole, and the leader
    };
    const std::vector<Case> cases = {
        // Well above: from the middle of the line to the text less its hook of 3 gaps, then a landing of 2 gaps.
        {"leader and landing",
         0.0,
         {5, 8, 0},
         1,
         {"line 0.18,3,0 9.82,3,0", "line 5,3,0 4.73,8,0", "line 4.73,8,0 4.91,8,0"}},
        {"no leader with DIMTMOVE 2", 0.0, {5, 8, 0}, 2, {"line 0.18,3,0 9.82,3,0"}},
        // Level with the line beyond its end: along the extended line from hw before the text to the nearer end.
        {"onto the extended line", 0.0, {13, 3.05, 0}, 1, {"line 0.18,3,0 9.82,3,0", "line 12.4375,3,0 10,3,0"}},
        // Horizontal text beside a vertical line, beyond its top: level to the line's extension (hw short of the
        // text, as it is in the line), then down it to the nearer end.
        {"level to a turned line",
         std::numbers::pi / 2.0,
         {4, 13, 0},
         1,
         {"line 3,0.18,0 3,9.82,0", "line 3.4375,13,0 3,13,0", "line 3,13,0 3,10,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto style = [&c](KoDbDimStyleTableRecord& s) {
            (void)s.setDimtmove(c.movement);
            (void)s.setDimtih(true);
            (void)s.setDimtoh(true);
        };
        const auto made = [&](bool moved) {
            const KoDbObjectId id = add(new KoDbRotatedDimension(
                c.rotation, KoGePoint3d(0, 0, 0), c.rotation == 0.0 ? KoGePoint3d(10, 0, 0) : KoGePoint3d(0, 10, 0),
                c.rotation == 0.0 ? KoGePoint3d(5, 3, 0) : KoGePoint3d(3, 5, 0)));
            KoDbRotatedDimension* dimension = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
            overrideStyle(*dimension, style);
            if (moved) {
                EXPECT_EQ(dimension->setTextPosition(c.text), Tarn::eOk);
            }
            EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
            const KoDbObjectId block = dimension->dimBlockId();
            EXPECT_EQ(dimension->close(), Tarn::eOk);
            return contentsOf(block, false);
        };
        const Lines before = made(false);
        Lines leader;
        for (const std::string& line : made(true))
            if (line.starts_with("line ") && std::find(before.begin(), before.end(), line) == before.end())
                leader.push_back(line);
        EXPECT_EQ(leader, c.leader);
    }
}

// Outside text that stays horizontal (DIMTOH) beside a vertical dimension line of 0.9: it stands an arrow size
// past the top end, half its width, a gap and an arrow size right of the line (3 + 0.405 + 0.09 + 0.18); the
// line runs on to the text's height and a landing of one arrow size turns towards the text.
TEST_F(DimensionLayoutTest, ALandingTowardsHorizontalTextBesideATurnedLine)
{
    const KoDbObjectId id = add(new KoDbRotatedDimension(std::numbers::pi / 2.0, KoGePoint3d(0, 0, 0),
                                                         KoGePoint3d(0, 0.9, 0), KoGePoint3d(3, 0.45, 0)));
    {
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        overrideStyle(*dimension, [](KoDbDimStyleTableRecord& s) { (void)s.setDimtoh(true); });
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        EXPECT_EQ(dimension->close(), Tarn::eOk);
    }
    const Lines lines = graphicsOf(id);
    const Lines wanted = {"line 3,0.18,0 3,0.72,0", "line 3,0.9,0 3,1.08,0", "line 3,1.08,0 3.18,1.08,0",
                          "text \\A1;0.9000 3.675,1.08,0 5"};
    for (const std::string& line : wanted)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    // The same on an aligned line of 0.9 in the direction (0.6, 0.8), 3 to its left, where the aligned text does not
    // fit (DIMTIH off; a level one would, being 0.45 long on the line): the text's clearance of 0.675
    // turns to 0.405 along the line and 0.54 across it, so the text stands at (1.485, 2.46) in the line's frame;
    // the line runs on to 1.08 and the landing of 0.18 turns level, ending a gap short of the text.
    const KoDbObjectId turned =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(0.54, 0.72, 0), KoGePoint3d(-2.13, 2.16, 0)));
    {
        KoDbAlignedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, turned, KoDb::kForWrite), Tarn::eOk);
        overrideStyle(*dimension, [](KoDbDimStyleTableRecord& s) {
            (void)s.setDimtih(false);
            (void)s.setDimtoh(true);
        });
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        const KoDbObjectId block = dimension->dimBlockId();
        EXPECT_EQ(dimension->close(), Tarn::eOk);
        const Lines turnedLines = contentsOf(block);
        for (const std::string line : {"line -1.86,2.52,0 -1.752,2.664,0", "line -1.752,2.664,0 -1.572,2.664,0",
                                       "text \\A1;0.9000 -1.077,2.664,0 5"})
            EXPECT_NE(std::find(turnedLines.begin(), turnedLines.end(), line), turnedLines.end()) << line;
    }
}

// The last dimension of a drawing goes with the drawing: asking for it afterwards finds none, and never reads the
// freed drawing.
TEST_F(DimensionLayoutTest, TheLastDimensionGoesWithItsDrawing)
{
    auto other = std::make_unique<KoDbDatabase>();
    mHost.setWorkingDatabase(other.get());
    KoDbRotatedDimension* made =
        new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 3, 0));
    (void)kodb::test::appendToBlock(other->currentSpaceId(), made);
    KoDbDimension* last = ShareDB::openLastDim();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->database(), other.get());
    ShareDB::closeLastDim();

    other.reset();
    mHost.setWorkingDatabase(&mDrawing);
    EXPECT_EQ(ShareDB::getLastDim(), nullptr);
    EXPECT_EQ(ShareDB::openLastDim(), nullptr);

    // A last dimension of another drawing stays when one goes.
    const KoDbObjectId kept = rotated(10.0);
    {
        KoDbDatabase passing;
    }
    last = ShareDB::openLastDim();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->objectId(), kept);
    ShareDB::closeLastDim();
}

// Moving only where the block sits turns and shifts its placement but not the dimension's plane or graphics.
TEST_F(DimensionLayoutTest, TheBlockPlacementMovesAlone)
{
    const KoDbObjectId id = rotated(10.0);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    const Lines before = contentsOf(dimension->dimBlockId(), true);
    KoDbImpDimension& d = *static_cast<KoDbImpDimension*>(dimension->imp());
    const KoGeMatrix3d turn = KoGeMatrix3d::translation(KoGeVector3d(4, 5, 0)) *
                              KoGeMatrix3d::rotation(std::numbers::pi / 2.0, KoGeVector3d::kZAxis) *
                              KoGeMatrix3d::scaling(2.0);
    ASSERT_EQ(d.xformBlockData(turn), Tarn::eOk);
    EXPECT_EQ(describe(dimension->dimBlockPosition()), "4,5,0");
    EXPECT_EQ(describe(dimension->blockTransform() * KoGePoint3d(1, 0, 0)), "4,7,0");
    EXPECT_EQ(describe(dimension->normal()), "0,0,1");
    EXPECT_EQ(contentsOf(dimension->dimBlockId(), true), before);
    EXPECT_FALSE(d.currentData()->recomputeDimBlock());

    KoGeMatrix3d uneven;
    uneven.entry[0][0] = 2.0;
    EXPECT_EQ(d.xformBlockData(uneven), Tarn::eCannotScaleNonUniformly);
    EXPECT_EQ(describe(dimension->dimBlockPosition()), "4,5,0");
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// Recorded for a proxy, the block is drawn entity by entity with the colours it inherits resolved: ByBlock is
// the dimension's, ByLayer its layer's; the arrowhead references are opened up, their ByBlock lines taking the
// reference's colour.
TEST_F(DimensionLayoutTest, ProxyGraphicsResolveInheritedColours)
{
    const KoDbObjectId id = rotated(
        10.0,
        [](KoDbDimStyleTableRecord& s) {
            (void)s.setDimblk(u"_Oblique");
            KoCmColor byLayer;
            (void)byLayer.setColorMethod(KoCmEntityColor::kByLayer);
            (void)s.setDimclre(byLayer);
        },
        [](KoDbRotatedDimension& d) { (void)d.setColorIndex(3); });
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    draw.setRegenType(kKoGiSaveWorldDrawForProxy);
    (void)dimension->worldDraw(&draw);
    (void)dimension->close();
    Lines shown;
    for (const std::string& line : draw.lines())
        if (line.rfind("color", 0) == 0 || line.rfind("polyline", 0) == 0 || line.rfind("pushMatrix", 0) == 0 ||
            line.rfind("draw", 0) == 0)
            shown.push_back(line);
    const Lines expected = {
        "pushMatrix 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1",
        // The extension lines by layer: layer 0 is white.
        "color 7", "polyline 0,0.0625,0 0,3.18,0 normal 0,0,1", "color 7",
        "polyline 10,0.0625,0 10,3.18,0 normal 0,0,1",
        // The dimension line by block: the dimension's green.
        "color 3", "polyline 0,3,0 4.4375,3,0 normal 0,0,1", "color 3", "polyline 10,3,0 5.5625,3,0 normal 0,0,1",
        // Each tick through its reference, turned and scaled by the arrow size, in no block reference of its own.
        "pushMatrix -0.18,-2.20436424e-17,0,0,2.20436424e-17,-0.18,0,3,0,0,0.18,0,0,0,0,1", "color 3",
        "polyline -0.5,-0.5,0 0.5,0.5,0 normal 0,0,1", "pushMatrix 0.18,0,0,10,0,0.18,0,3,0,0,0.18,0,0,0,0,1",
        "color 3", "polyline -0.5,-0.5,0 0.5,0.5,0 normal 0,0,1",
        // The text, then the three definition points by block.
        "color 3", "color 3", "polyline 0,0,0 0,0,0 normal 0,0,1", "color 3", "polyline 10,0,0 10,0,0 normal 0,0,1",
        "color 3", "polyline 10,3,0 10,3,0 normal 0,0,1"};
    EXPECT_EQ(shown, expected);
}

// Graphics recorded for a format before the 2000 one give colours as indices: a true colour goes as its nearest
// index; from the 2000 format on it goes as the true colour.
TEST_F(DimensionLayoutTest, ProxyGraphicsOfOlderFormatsGiveColourIndices)
{
    KoCmColor red;
    ASSERT_EQ(red.setRGB(255, 0, 0), Tarn::eOk);
    const KoDbObjectId id = rotated(10.0, {}, [&](KoDbRotatedDimension& d) { (void)d.setColor(red); });
    KoDbObjectPointer<KoDbRotatedDimension> dimension(id, KoDb::kForRead);
    ASSERT_EQ(dimension.status(), Tarn::eOk);
    for (const auto& [version, expected] :
         {std::pair{std::int32_t{KoDb::kZsfR14}, std::string("color 1")},
          {std::int32_t{KoDb::kZsf2000}, "trueColor " + std::to_string(red.entityColor().color())}}) {
        KoGiCommandBuffer buffer;
        ProxyContextImp proxy;
        ASSERT_EQ(proxy.record(dimension.object(), &buffer, &mDrawing, version), Tarn::eOk);
        kodb::test::RecordingDraw replayed;
        (void)buffer.drawIt(&replayed, &mDrawing);
        // The colour set before the dimension line, which takes the dimension's colour by block.
        const Lines& drawn = replayed.lines();
        const auto line = std::find_if(drawn.begin(), drawn.end(), [](const std::string& l) {
            return l.starts_with("polyline 0.18,3,0 4.4375,3,0");
        });
        ASSERT_NE(line, drawn.end()) << ::testing::PrintToString(drawn);
        const auto set = std::find_if(std::reverse_iterator(line), drawn.rend(), [](const std::string& l) {
            return l.starts_with("color ") || l.starts_with("trueColor ");
        });
        ASSERT_NE(set, drawn.rend());
        EXPECT_EQ(*set, expected) << version;
    }
}

TEST_F(DimensionLayoutTest, ABlockThatCannotBeMadeOrIsNotOursIsLeft)
{
    auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId id = add(made);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    EXPECT_TRUE(dimension->dimBlockId().isNull());
    EXPECT_TRUE(dimension->isRecomputePending());
    EXPECT_NE(dimension->recomputeDimBlock(false), Tarn::eOk);
    EXPECT_TRUE(dimension->isRecomputePending());
    (void)table->close();
    EXPECT_EQ(dimension->recomputeDimBlock(false), Tarn::eOk);
    EXPECT_FALSE(dimension->isRecomputePending());
    EXPECT_TRUE(dimension->dimBlockId().isValid());

    // A user's block named as the dimension's (as a damaged file may do) keeps its entity.
    auto* user = new KoDbBlockTableRecord;
    ASSERT_EQ(user->setName(u"Frame"), Tarn::eOk);
    ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId userId;
    ASSERT_EQ(table->add(userId, user), Tarn::eOk);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
    ASSERT_EQ(user->appendKoDbEntity(line), Tarn::eOk);
    (void)line->close();
    (void)user->close();
    (void)table->close();
    ASSERT_EQ(dimension->setDimBlockId(userId), Tarn::eOk);
    ASSERT_EQ(getDimensionAnnoScaleCurrentContextData(dimension)->setOwnDimBlock(true), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_NE(dimension->dimBlockId(), userId);
    EXPECT_EQ(contentsOf(userId), (Lines{"line 0,0,0 1,1,0"}));
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A part of the block held open elsewhere keeps the rebuild from finishing: the failure is answered and the scale
// stays marked, and the new parts wait outside the drawing naming its standard linetype and material, as parts made
// outside a drawing do. Once the part is closed, the next rebuild empties the whole block, past the parts the first
// one erased, and the block holds the new parts alone.
TEST_F(DimensionLayoutTest, APartHeldOpenElsewhereKeepsTheRebuildWaiting)
{
    const KoDbObjectId id = rotated(10.0);
    const KoDbObjectId block = graphicsBlock(id);
    const std::vector<KoDbObjectId> before = partIdsOf(block);
    ASSERT_GT(before.size(), 3u);
    KoDbEntity* held = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(held, before[3], KoDb::kForRead), Tarn::eOk);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    EXPECT_NE(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_TRUE(dimension->isRecomputePending());
    EXPECT_FALSE(before[3].isErased());
    const KoDbDimensionObjectContextData* waiting = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_EQ(waiting->geometryCount(), before.size());
    for (std::size_t at = 0; at < waiting->geometryCount(); ++at) {
        const KoDbEntity& part = *waiting->geometryAt(at);
        SCOPED_TRACE(narrow(part.isA()->name()));
        EXPECT_EQ(part.database(), nullptr);
        EXPECT_EQ(part.linetypeId(), mDrawing.byLayerLinetype());
        EXPECT_EQ(part.materialId(), mDrawing.byLayerMaterial());
    }
    ASSERT_EQ(held->close(), Tarn::eOk);
    EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_FALSE(dimension->isRecomputePending());
    EXPECT_EQ(dimension->dimBlockId(), block);
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    const std::vector<KoDbObjectId> after = partIdsOf(block);
    EXPECT_EQ(after.size(), before.size());
    for (const KoDbObjectId old : before) {
        EXPECT_TRUE(old.isErased());
        EXPECT_EQ(std::find(after.begin(), after.end(), old), after.end());
    }
}

// An erase of a part that moves the entries of the block under the emptying (its reactor puts the part erased before
// it back in front of the list, which moves the entry before the hole it left) does not end the emptying:
// it goes on after the part it stood on, and every old part ends erased.
TEST_F(DimensionLayoutTest, APartWhoseEraseMovesTheBlocksEntriesLeavesNoOldPartLive)
{
    const KoDbObjectId id = rotated(10.0);
    const KoDbObjectId block = graphicsBlock(id);
    const std::vector<KoDbObjectId> before = partIdsOf(block);
    ASSERT_GT(before.size(), 4u);
    struct Mover : KoDbObjectReactor
    {
        KoDbObjectId block;
        KoDbObjectId moved;
        int moves = 0;
        void erased(const KoDbObject*, bool erasing) override
        {
            KoDbObject* record = nullptr;
            KoDbObject* part = nullptr;
            if (!erasing || block.stub()->getObject(record) != Tarn::eOk || moved.stub()->getObject(part) != Tarn::eOk)
                return;
            KoDbBlockSpace& list = KoDbBlockTableRecord::cast(record)->blockImp()->entities();
            if (list.remove(moved.stub(), false) == Tarn::eOk &&
                list.insertEntityAfter(nullptr, KoDbEntity::cast(part), false) == Tarn::eOk)
                ++moves;
        }
    } mover;
    mover.block = block;
    mover.moved = before[1];
    KoDbEntity* third = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(third, before[2], KoDb::kForWrite), Tarn::eOk);
    third->addReactor(&mover);
    ASSERT_EQ(third->close(), Tarn::eOk);
    rebuild(id);
    EXPECT_EQ(mover.moves, 1);
    const std::vector<KoDbObjectId> after = partIdsOf(block);
    EXPECT_EQ(after.size(), before.size());
    for (const KoDbObjectId old : before) {
        EXPECT_TRUE(old.isErased());
        EXPECT_EQ(std::find(after.begin(), after.end(), old), after.end());
    }
    KoDbEntity* part = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(part, before[2], KoDb::kForWrite, true), Tarn::eOk);
    part->removeReactor(&mover);
    ASSERT_EQ(part->close(), Tarn::eOk);
}

// Every old part of a rebuild is heard by the drawing's reactors as the ordinary erase tells them: opened for modify
// and erased, once each. So is every part erased after a reactor joined the drawing during the emptying: here the
// reactor of the second part adds it as it hears that part's erase, so that it hears the second part erased and
// every later one opened and erased.
TEST_F(DimensionLayoutTest, TheDrawingsReactorsHearEachOldPartErasedEvenOneThatJoinedDuringTheEmptying)
{
    const KoDbObjectId id = rotated(10.0);
    rebuild(id);
    const KoDbObjectId block = graphicsBlock(id);
    const std::vector<KoDbObjectId> before = partIdsOf(block);
    ASSERT_GT(before.size(), 4u);
    struct Hearer : KoDbDatabaseReactor
    {
        std::vector<KoDbObjectId> opened;
        std::vector<KoDbObjectId> erased;
        void objectOpenedForModify(const KoDbDatabase*, const KoDbObject* object) override
        {
            opened.push_back(object->objectId());
        }
        void objectErased(const KoDbDatabase*, const KoDbObject* object, bool erasing) override
        {
            if (erasing)
                erased.push_back(object->objectId());
        }
    };
    const auto heardOf = [&](const std::vector<KoDbObjectId>& heard, KoDbObjectId part) {
        return std::count(heard.begin(), heard.end(), part);
    };
    struct Row
    {
        const char* name;
        bool fromTheStart;
    };
    for (const Row row : {Row{"a reactor of the drawing", true}, Row{"a reactor that joins", false}}) {
        SCOPED_TRACE(row.name);
        const std::vector<KoDbObjectId> parts = partIdsOf(block);
        Hearer hearer;
        struct Joiner : KoDbObjectReactor
        {
            KoDbDatabase* drawing = nullptr;
            KoDbDatabaseReactor* joining = nullptr;
            void erased(const KoDbObject*, bool erasing) override
            {
                if (erasing && joining)
                    drawing->addReactor(std::exchange(joining, nullptr));
            }
        } joiner;
        joiner.drawing = &mDrawing;
        if (row.fromTheStart) {
            mDrawing.addReactor(&hearer);
        } else {
            joiner.joining = &hearer;
            KoDbEntity* second = nullptr;
            ASSERT_EQ(kodbOpenKoDbEntity(second, parts[1], KoDb::kForWrite), Tarn::eOk);
            second->addReactor(&joiner);
            ASSERT_EQ(second->close(), Tarn::eOk);
        }
        rebuild(id);
        mDrawing.removeReactor(&hearer);
        for (std::size_t at = 0; at < parts.size(); ++at) {
            SCOPED_TRACE(at);
            EXPECT_TRUE(parts[at].isErased());
            EXPECT_EQ(heardOf(hearer.opened, parts[at]), row.fromTheStart || at > 1 ? 1 : 0);
            EXPECT_EQ(heardOf(hearer.erased, parts[at]), row.fromTheStart || at > 0 ? 1 : 0);
        }
        if (!row.fromTheStart) {
            KoDbEntity* second = nullptr;
            ASSERT_EQ(kodbOpenKoDbEntity(second, parts[1], KoDb::kForWrite, true), Tarn::eOk);
            second->removeReactor(&joiner);
            ASSERT_EQ(second->close(), Tarn::eOk);
        }
    }
}

// A rebuild empties the block in one open and fills it in the next: a reactor of the block hears the first closed
// unchanged and the second changed, and so does a host that hears each write close. Whoever listens to the drawing
// alone hears the block changed once; an undo of the rebuild gives the old parts back whether or not anyone listened.
TEST_F(DimensionLayoutTest, TheBlockIsHeardClosedOnceEmptiedAndOnceFilled)
{
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& undo = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    const KoDbObjectId id = rotated(10.0);
    const KoDbObjectId block = graphicsBlock(id);
    struct Heard : KoDbObjectReactor, KoDbDatabaseReactor, KoDbHostDocumentListener
    {
        KoDbObjectId block;
        std::vector<std::string> events;
        void openedForModify(const KoDbObject*) override { events.push_back("opened for modify"); }
        void modified(const KoDbObject*) override { events.push_back("modified"); }
        void objectClosed(KoDbObjectId) override { events.push_back("closed"); }
        void objectOpenedForModify(const KoDbDatabase*, const KoDbObject* object) override
        {
            if (object->objectId() == block)
                events.push_back("drawing: opened for modify");
        }
        void objectModified(const KoDbDatabase*, const KoDbObject* object) override
        {
            if (object->objectId() == block)
                events.push_back("drawing: modified");
        }
        void objectClosedForWrite(const KoDbObject* object) override
        {
            if (object->objectId() == block)
                events.push_back("host: closed for write");
        }
    };
    enum class Listener { kDrawing, kBlock, kHost };
    struct Row
    {
        const char* name;
        Listener listener;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"the drawing", Listener::kDrawing, {"drawing: opened for modify", "drawing: modified"}},
        {"the block", Listener::kBlock, {"closed", "opened for modify", "modified", "closed"}},
        {"a host", Listener::kHost, {"host: closed for write", "host: closed for write"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Heard heard;
        heard.block = block;
        const auto listen = [&](bool on) {
            if (row.listener == Listener::kDrawing) {
                on ? mDrawing.addReactor(&heard) : mDrawing.removeReactor(&heard);
            } else if (row.listener == Listener::kHost) {
                getGlobalsOf(&mDrawing)->setReportsWriteCloses(on);
                mHost.setDocumentListener(on ? &heard : nullptr);
            } else {
                KoDbObject* record = nullptr;
                ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
                on ? record->addReactor(&heard) : record->removeReactor(&heard);
                ASSERT_EQ(record->close(), Tarn::eOk);
            }
        };
        listen(true);
        heard.events.clear();
        const std::vector<KoDbObjectId> before = partIdsOf(block);
        const Lines graphics = graphicsOf(id, true);
        undo.writeControl(KoDbImpUndoController::kCommand);
        rebuild(id);
        EXPECT_EQ(heard.events, row.expected);
        listen(false);
        const std::vector<KoDbObjectId> after = partIdsOf(block);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_NE(after, before);
        ASSERT_EQ(undo.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(partIdsOf(block), before);
        EXPECT_EQ(graphicsOf(id, true), graphics);
        ASSERT_EQ(undo.redo(), Tarn::eOk);
        EXPECT_EQ(partIdsOf(block), after);
    }
}

// An erase whose reactor empties the block's list, which frees its blocks under the emptying, and puts the parts
// after the one it heard back in a new block of the list still leaves every old part erased and none live.
TEST_F(DimensionLayoutTest, APartWhoseEraseReleasesTheListsBlocksLeavesNoOldPartLive)
{
    const KoDbObjectId id = rotated(10.0);
    const KoDbObjectId block = graphicsBlock(id);
    const std::vector<KoDbObjectId> before = partIdsOf(block);
    ASSERT_GT(before.size(), 6u);
    struct Refiller : KoDbObjectReactor
    {
        KoDbObjectId block;
        std::vector<KoDbObjectId> kept;
        std::uint32_t moves = 0;
        int refilled = 0;
        void erased(const KoDbObject*, bool erasing) override
        {
            KoDbObject* record = nullptr;
            if (!erasing || block.stub()->getObject(record) != Tarn::eOk)
                return;
            KoDbBlockSpace& list = KoDbBlockTableRecord::cast(record)->blockImp()->entities();
            const std::uint32_t movesBefore = KoDbSpace::entryMoves();
            list.removeAll();
            moves = KoDbSpace::entryMoves() - movesBefore;
            for (auto part = kept.rbegin(); part != kept.rend(); ++part) {
                KoDbObject* object = nullptr;
                if (part->stub()->getObject(object) == Tarn::eOk &&
                    list.insertEntityAfter(nullptr, KoDbEntity::cast(object), false) == Tarn::eOk)
                    ++refilled;
            }
        }
    } refiller;
    refiller.block = block;
    refiller.kept.assign(before.begin() + 4, before.end());
    KoDbEntity* fourth = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(fourth, before[3], KoDb::kForWrite), Tarn::eOk);
    fourth->addReactor(&refiller);
    ASSERT_EQ(fourth->close(), Tarn::eOk);
    rebuild(id);
    EXPECT_GT(refiller.moves, 0u);
    EXPECT_EQ(refiller.refilled, static_cast<int>(before.size()) - 4);
    const std::vector<KoDbObjectId> after = partIdsOf(block);
    EXPECT_EQ(after.size(), before.size());
    for (const KoDbObjectId old : before) {
        EXPECT_TRUE(old.isErased());
        EXPECT_EQ(std::find(after.begin(), after.end(), old), after.end());
    }
    KoDbEntity* part = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(part, before[3], KoDb::kForWrite, true), Tarn::eOk);
    part->removeReactor(&refiller);
    ASSERT_EQ(part->close(), Tarn::eOk);
}

// A default that the undo of a command gives back (here the drawing's shadows and line weight) is what the next
// rebuild gives its parts, as a value set through the setter is.
TEST_F(DimensionLayoutTest, ThePartsTakeTheDefaultsThatAnUndoGaveBack)
{
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& undo = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    const KoDbObjectId id = rotated(10.0);
    const auto expectParts = [&](std::int32_t shadows, KoDb::LineWeight weight) {
        int points = 0;
        forEachPart(graphicsBlock(id), [&](const KoDbEntity& part, const std::string&) {
            SCOPED_TRACE(narrow(part.isA()->name()));
            EXPECT_EQ(part.shadowFlags(), shadows);
            if (KoDbPoint::cast(&part)) {
                ++points;
                EXPECT_EQ(part.lineWeight(), weight);
            }
        });
        EXPECT_EQ(points, 3);
    };
    rebuild(id);
    expectParts(0, KoDb::kLnWtByLayer);
    undo.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(mDrawing.setCshadow(2), Tarn::eOk);
    ASSERT_EQ(mDrawing.setCelweight(KoDb::kLnWt050), Tarn::eOk);
    rebuild(id);
    expectParts(2, KoDb::kLnWt050);
    ASSERT_EQ(undo.undoCommand(1), Tarn::eOk);
    ASSERT_EQ(mDrawing.cshadow(), 0);
    ASSERT_EQ(mDrawing.celweight(), KoDb::kLnWtByLayer);
    rebuild(id);
    expectParts(0, KoDb::kLnWtByLayer);
}

// A scale's block: a new one is marked referenced while the drawing gathers what it refers to (so that no sweep
// of unreferenced anonymous blocks takes it); an own block that cannot be opened is no reason for another block,
// the failure is answered and the scale stays marked; either way the data is marked modified.
TEST_F(DimensionLayoutTest, TheBlockOfAScaleIsMadeReferencedOrEmptiedInPlace)
{
    const KoDbObjectId id =
        add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_NE(data, nullptr);
    // As in a copy of a scale: a block named but not owned.
    const KoDbObjectId first = data->blockIndex();
    ASSERT_EQ(data->setOwnDimBlock(false), Tarn::eOk);
    mDrawing.imp()->setTracksReferencedObjects(true);
    ASSERT_EQ(data->setModified(false), Tarn::eOk);
    ASSERT_EQ(data->createOrClearBlock(&mDrawing), Tarn::eOk);
    mDrawing.imp()->setTracksReferencedObjects(false);
    const KoDbObjectId block = data->blockIndex();
    ASSERT_TRUE(block.isValid());
    EXPECT_NE(block, first);
    EXPECT_FALSE(contentsOf(first).empty());
    EXPECT_TRUE(block.stub()->hasFlag(KoDbStub::kReferenced));
    EXPECT_TRUE(data->isOwnDimBlock());
    EXPECT_TRUE(data->isModified());

    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    ASSERT_EQ(dimension->dimBlockId(), block);
    ASSERT_FALSE(contentsOf(block).empty());
    ASSERT_EQ(data->setModified(false), Tarn::eOk);
    ASSERT_EQ(data->createOrClearBlock(&mDrawing), Tarn::eOk);
    EXPECT_EQ(data->blockIndex(), block);
    EXPECT_TRUE(contentsOf(block).empty());
    EXPECT_TRUE(data->isModified());

    KoDbBlockTableRecord* reader = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reader, block, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(dimension->setXLine2Point(KoGePoint3d(20, 0, 0)), Tarn::eOk);
    EXPECT_EQ(data->createOrClearBlock(&mDrawing), Tarn::eWasOpenForRead);
    EXPECT_EQ(data->blockIndex(), block);
    EXPECT_EQ(dimension->recomputeDimBlock(false), Tarn::eWasOpenForRead);
    EXPECT_EQ(dimension->dimBlockId(), block);
    EXPECT_TRUE(dimension->isRecomputePending());
    (void)reader->close();
    EXPECT_EQ(dimension->recomputeDimBlock(false), Tarn::eOk);
    EXPECT_EQ(dimension->dimBlockId(), block);
    EXPECT_FALSE(dimension->isRecomputePending());
    const Lines rebuilt = contentsOf(block);
    ASSERT_GE(rebuilt.size(), 2U);
    EXPECT_EQ(rebuilt[1], "line 20,0.0625,0 20,3.18,0");
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// An own block that was erased is not replaced behind the caller's back: each rebuild answers the failure and keeps
// the scale pending, the laid-out entities stay to be drawn, and an audit that fixes errors lets the next rebuild
// make a new block.
TEST_F(DimensionLayoutTest, AnErasedOwnBlockWaitsForTheAudit)
{
    const KoDbObjectId id = rotated(10.0);
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_NE(data, nullptr);
    const KoDbObjectId block = data->blockIndex();
    KoDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(record->erase(), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);

    ASSERT_EQ(dimension->setXLine2Point(KoGePoint3d(20, 0, 0)), Tarn::eOk);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(dimension->recomputeDimBlock(false), Tarn::eWasErased) << attempt;
        EXPECT_TRUE(dimension->isRecomputePending()) << attempt;
        EXPECT_EQ(data->blockIndex(), block) << attempt;
        EXPECT_GT(data->geometryCount(), 0U) << attempt;
    }

    KoDbAuditInfo fix;
    fix.setFixErrors(true);
    ASSERT_EQ(data->audit(&fix, dimension), Tarn::eOk);
    EXPECT_EQ(fix.numErrors(), 1);
    EXPECT_EQ(fix.numFixes(), 1);
    EXPECT_TRUE(data->blockIndex().isNull());
    EXPECT_EQ(dimension->recomputeDimBlock(false), Tarn::eOk);
    EXPECT_FALSE(dimension->isRecomputePending());
    const KoDbObjectId made = data->blockIndex();
    ASSERT_TRUE(made.isValid());
    EXPECT_NE(made, block);
    EXPECT_TRUE(data->isOwnDimBlock());
    const Lines rebuilt = contentsOf(made);
    ASSERT_GE(rebuilt.size(), 2U);
    EXPECT_EQ(rebuilt[1], "line 20,0.0625,0 20,3.18,0");
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// Until its block is rebuilt (never, for a dimension kept in a block definition) a transformed dimension draws its
// block where the transform takes it: moved, turned and scaled with it.
TEST_F(DimensionLayoutTest, ATransformCarriesTheBlockUntilItIsRebuilt)
{
    // The block's placement is the same for every kind.
    const KoDbObjectId ids[] = {
        rotated(10.0),
        add(new KoDbOrdinateDimension(0, KoGePoint3d(2, 5, 0), KoGePoint3d(6, 5, 0))),
        add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 0.0)),
        add(new KoDbArcDimension({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {12, 12, 0})),
    };
    for (std::size_t kind = 0; kind < std::size(ids); ++kind) {
        SCOPED_TRACE(kind);
        const KoDbObjectId id = ids[kind];
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_TRUE(dimension->dimBlockId().isValid());
        ASSERT_EQ(dimension->setElevation(0.5), Tarn::eOk);
        // Turned, scaled and moved; mirrored (in its plane and across it); tilted out of its plane; one after the
        // other, so that each starts from the placement the one before left.
        const KoGeMatrix3d transforms[] = {
            KoGeMatrix3d::translation(KoGeVector3d(4, -1, 3)) *
                KoGeMatrix3d::rotation(std::numbers::pi / 2.0, KoGeVector3d::kZAxis, KoGePoint3d(1, 2, 0)) *
                KoGeMatrix3d::scaling(2.0),
            KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d(3, 0, 0), KoGeVector3d::kXAxis)),
            KoGeMatrix3d::rotation(0.7, KoGeVector3d(1, 1, 0), KoGePoint3d(0, 1, 2)),
            KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d(0, 0, 1), KoGeVector3d(0.3, -0.2, 1.0))),
            KoGeMatrix3d::mirroring(KoGePoint3d(1, 1, 1)),
        };
        for (std::size_t i = 0; i < std::size(transforms); ++i) {
            const KoGeMatrix3d before = dimension->blockTransform();
            ASSERT_EQ(dimension->transformBy(transforms[i]), Tarn::eOk) << i;
            const KoGeMatrix3d expected = transforms[i] * before;
            const KoGeMatrix3d placed = dimension->blockTransform();
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 4; ++column)
                    EXPECT_NEAR(placed.entry[row][column], expected.entry[row][column], 1e-9)
                        << i << ": " << row << "," << column;
            // The block's plane is the dimension's: the normal of the placement is the normal of the dimension.
            const KoGeVector3d normal = dimension->normal();
            const KoGeVector3d planeNormal = placed * KoGeVector3d::kZAxis;
            EXPECT_NEAR(normal.crossProduct(planeNormal).length(), 0.0, 1e-9) << i;
        }
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
}

// A dimension changed within a transaction rebuilds its block when the graphics are flushed (queued with the host
// that draws the working drawing); erased with the entities of a block, it takes its own block along.
TEST_F(DimensionLayoutTest, FlushAndEraseReachTheBlock)
{
    TarnInternalServices services;
    mHost.setInternalServices(&services);
    const KoDbObjectId id = rotated(10.0);
    KoDbTransactionManager* transactions = mDrawing.transactionManager();
    ASSERT_NE(transactions->startTransaction(), nullptr);
    KoDbObject* object = nullptr;
    ASSERT_EQ(transactions->getObject(object, id, KoDb::kForWrite), Tarn::eOk);
    auto* dimension = KoDbRotatedDimension::cast(object);
    ASSERT_NE(dimension, nullptr);
    ASSERT_EQ(dimension->setXLine2Point(KoGePoint3d(20, 0, 0)), Tarn::eOk);
    EXPECT_TRUE(dimension->isRecomputePending());
    ASSERT_EQ(transactions->queueForGraphicsFlush(), Tarn::eOk);
    EXPECT_FALSE(dimension->isRecomputePending());
    const KoDbObjectId block = dimension->dimBlockId();
    EXPECT_EQ(contentsOf(block)[1], "line 20,0.0625,0 20,3.18,0");
    ASSERT_EQ(transactions->endTransaction(), Tarn::eOk);
    mHost.setInternalServices(nullptr);

    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    KoArray<KoDbEntity*> entities;
    entities.append(dimension);
    ASSERT_EQ(removeOrDeleteEntities(entities), Tarn::eOk);
    KoDbObject* erased = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(erased, block, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_TRUE(erased->isErased());
    (void)erased->close();
}

// A jog in the dimension line: a zigzag one and a half text heights long (0.27) and as high, centred where the
// dimension keeps it, or in the middle of the first piece of line while it has no place of its own.
TEST_F(DimensionLayoutTest, JogSymbolInTheDimensionLine)
{
    const auto jogged = [&](const std::function<void(KoDbDimStyleTableRecord&)>& style, const KoGePoint3d* at) {
        return rotated(10.0, style, [&](KoDbRotatedDimension& d) {
            (void)d.setJogSymbolOn(true);
            if (at)
                (void)d.setJogSymbolPosition(*at);
        });
    };
    const KoDbObjectId free = jogged({}, nullptr);
    EXPECT_EQ(graphicsOf(free),
              (Lines{"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0", "line 0.18,3,0 2.17375,3,0",
                     "line 2.17375,3,0 2.26375,3.135,0", "line 2.26375,3.135,0 2.35375,2.865,0",
                     "line 2.35375,2.865,0 2.44375,3,0", "line 2.44375,3,0 4.4375,3,0", "line 9.82,3,0 5.5625,3,0",
                     "solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 9.82,3.03,0 9.82,2.97,0 10,3,0",
                     "text \\A1;10.0000 5,3,0 5"}));
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, free, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(describe(dimension->jogSymbolPosition()), "2.30875,3,0");
    (void)dimension->close();

    // A place off the line is brought onto it and kept.
    const KoGePoint3d off(7, 3.3, 0);
    const KoDbObjectId placed = jogged([](KoDbDimStyleTableRecord& s) { (void)s.setDimtad(1); }, &off);
    EXPECT_EQ(graphicsOf(placed),
              (Lines{"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0", "line 0.18,3,0 6.865,3,0",
                     "line 6.865,3,0 6.955,3.135,0", "line 6.955,3.135,0 7.045,2.865,0", "line 7.045,2.865,0 7.135,3,0",
                     "line 7.135,3,0 9.82,3,0", "solid 0.18,3.03,0 0.18,2.97,0 0,3,0",
                     "solid 9.82,3.03,0 9.82,2.97,0 10,3,0", "text \\A1;10.0000 5,3.18,0 5"}));
    ASSERT_EQ(kodbOpenKoDbObject(dimension, placed, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(describe(dimension->jogSymbolPosition()), "7,3,0");
    (void)dimension->close();
}

// An ordinate dimension writes the feature's distance from the datum at the end of its leader, half the text box
// beyond it; the leader leaves a DIMEXO gap at the feature and jogs two and four arrow sizes before its end when the
// end is not level with the feature.
// Text moved to just beyond the feature keeps the side it was put on: the leader end follows it to half its box
// (0.495) before it, and the leader still starts DIMEXO past the feature on that side.
TEST_F(DimensionLayoutTest, OrdinateTextMovedCloseToTheFeature)
{
    const KoDbObjectId id = add(new KoDbOrdinateDimension(0, KoGePoint3d(2, 5, 0), KoGePoint3d(6, 5, 0)));
    KoDbOrdinateDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(dimension->setTextPosition(KoGePoint3d(2.3, 5, 0)), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    const KoDbObjectId block = dimension->dimBlockId();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    const Lines expected = {"line 2.0625,5,0 1.805,5,0", "text \\A1;5.0000 2.3,5,0 5"};
    EXPECT_EQ(contentsOf(block), expected);
}

TEST_F(DimensionLayoutTest, OrdinateLeaders)
{
    struct Case
    {
        const char* name;
        int xAxis;
        KoGePoint3d feature;
        KoGePoint3d end;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"straight", 0, {2, 5, 0}, {6, 5, 0}, {"line 2.0625,5,0 6,5,0", "text \\A1;5.0000 6.495,5,0 5"}},
        {"jogged",
         0,
         {2, 5, 0},
         {6, 7, 0},
         {"line 2.0625,5,0 5.28,5,0", "line 5.28,5,0 5.64,7,0", "line 5.64,7,0 6,7,0", "text \\A1;5.0000 6.495,7,0 5"}},
        {"feature close to the end",
         0,
         {5.5, 5, 0},
         {6, 7, 0},
         {"line 5.5625,5,0 5.86,5,0", "line 5.86,5,0 5.64,7,0", "line 5.64,7,0 6,7,0", "text \\A1;5.0000 6.495,7,0 5"}},
        {"along X", 1, {5, 2, 0}, {5, 6, 0}, {"line 5,2.0625,0 5,6,0", "text \\A1;5.0000 5,6.495,0 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id = add(new KoDbOrdinateDimension(c.xAxis, c.feature, c.end));
        KoDbOrdinateDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId block = dimension->dimBlockId();
        double value = 0.0;
        EXPECT_EQ(dimension->measurement(value), Tarn::eOk);
        EXPECT_NEAR(value, 5.0, 1e-9);
        (void)dimension->close();
        EXPECT_EQ(contentsOf(block), c.expected);
    }
}

// An ordinate leader goes only with both extension-line suppressions; a fixed length keeps the part of it that
// reaches the text, 2 of the 10 here, on a straight leader and after the jog alike.
TEST_F(DimensionLayoutTest, OrdinateLeadersSuppressedAndOfFixedLength)
{
    const auto leader = [&](KoGePoint3d end, const std::function<void(KoDbDimStyleTableRecord&)>& style) {
        const KoDbObjectId id = add(new KoDbOrdinateDimension(0, KoGePoint3d(2, 5, 0), end));
        KoDbOrdinateDimension* dimension = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (!dimension)
            return Lines{};
        overrideStyle(*dimension, style);
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        const KoDbObjectId block = dimension->dimBlockId();
        EXPECT_EQ(dimension->close(), Tarn::eOk);
        return contentsOf(block);
    };
    const char* text = "text \\A1;5.0000 12.495,5,0 5";
    EXPECT_EQ(leader({12, 5, 0},
                     [](KoDbDimStyleTableRecord& s) {
                         (void)s.setDimse1(true);
                         (void)s.setDimse2(true);
                     }),
              (Lines{text}));
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        EXPECT_EQ(
            leader({12, 5, 0},
                   [first](KoDbDimStyleTableRecord& s) { (void)(first ? s.setDimse1(true) : s.setDimse2(true)); }),
            (Lines{"line 2.0625,5,0 12,5,0", text}));
    }
    const std::function<void(KoDbDimStyleTableRecord&)> fixed = [](KoDbDimStyleTableRecord& s) {
        (void)s.setDimfxlenOn(true);
        (void)s.setDimfxlen(2.0);
    };
    EXPECT_EQ(leader({12, 5, 0}, fixed), (Lines{"line 10,5,0 12,5,0", text}));
}

// Gaps on a line or an arc are clipped to it, ordered and merged.
TEST_F(DimensionLayoutTest, GapsOnLinesAndArcs)
{
    using Points = std::vector<KoGePoint3d>;
    const auto on = [](const Points& raw) {
        Points out;
        EXPECT_TRUE(kodbGapsOnLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), raw, out));
        std::vector<double> xs;
        for (const KoGePoint3d& p : out)
            xs.push_back(p.x);
        return xs;
    };
    struct Case
    {
        const char* name;
        Points raw;
        std::vector<double> expected;
    };
    const std::vector<Case> lineCases = {
        {"overlapping gaps merge", {{3.9, 0, 0}, {4.1, 0, 0}, {4.0, 0, 0}, {4.5, 0, 0}}, {3.9, 4.5}},
        {"a gap over the start is clipped", {{-1, 0, 0}, {1, 0, 0}}, {0, 1}},
        {"a gap over the whole line is clipped to it", {{-1, 0, 0}, {11, 0, 0}}, {0, 10}},
        {"a gap off the line is dropped", {{11, 0, 0}, {12, 0, 0}}, {}},
        {"a gap inside another goes", {{2, 0, 0}, {6, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {2, 6}},
        {"touching gaps stay two", {{2, 0, 0}, {3, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {2, 3, 3, 4}},
        {"reversed ends are ordered", {{5, 0, 0}, {4, 0, 0}, {2, 0, 0}, {1, 0, 0}}, {1, 2, 4, 5}},
    };
    for (const Case& c : lineCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(on(c.raw), c.expected);
    }
    Points out{{0, 0, 0}};
    EXPECT_FALSE(kodbGapsOnLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), {}, out));
    out.clear();
    EXPECT_FALSE(kodbGapsOnLine(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 0), {}, out));

    // An arc of radius 1 from 0 to 90 degrees keeps a gap within it and clips one over its end.
    const auto onArc = [](double from, double to) {
        const double a = from * std::numbers::pi / 180.0;
        const double b = to * std::numbers::pi / 180.0;
        Points out;
        EXPECT_TRUE(kodbGapsOnArc(KoGePoint3d(0, 0, 0), 1.0, 0.0, std::numbers::pi / 2.0,
                                  {KoGePoint3d(std::cos(a), std::sin(a), 0), KoGePoint3d(std::cos(b), std::sin(b), 0)},
                                  out));
        std::vector<long> degrees;
        for (const KoGePoint3d& p : out)
            degrees.push_back(std::lround(std::atan2(p.y, p.x) * 180.0 / std::numbers::pi));
        return degrees;
    };
    EXPECT_EQ(onArc(40, 50), (std::vector<long>{40, 50}));
    EXPECT_EQ(onArc(80, 100), (std::vector<long>{80, 90}));
    EXPECT_EQ(onArc(-10, 10), (std::vector<long>{0, 10}));
    EXPECT_EQ(onArc(120, 150), (std::vector<long>{}));
}

// A dimension lays out with the style it names, not the drawing's current one.
TEST_F(DimensionLayoutTest, TheStyleOfTheDimensionHolds)
{
    auto* above = new KoDbDimStyleTableRecord;
    ASSERT_EQ(above->setName(u"Above"), Tarn::eOk);
    ASSERT_EQ(above->setDimtad(1), Tarn::eOk);
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, KoDbDimStyleTable::tableIdIn(mDrawing), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId styleId;
    ASSERT_EQ(table->add(styleId, above), Tarn::eOk);
    (void)above->close();
    (void)table->close();
    const KoDbObjectId id = rotated(10.0, {}, [&](KoDbRotatedDimension& d) { (void)d.setDimensionStyle(styleId); });
    EXPECT_EQ(graphicsOf(id).back(), "text \\A1;10.0000 5,3.18,0 5");

    // An override of one variable goes on top of the style's others and stays the dimension's own: the style and
    // the dimension beside it keep theirs.
    const KoDbObjectId twoPlaces = rotated(10.0, {}, [&](KoDbRotatedDimension& d) {
        (void)d.setDimensionStyle(styleId);
        ASSERT_EQ(kodb::setOverride(&d, 271, kodb::HeaderValue::ofInt(2)), Tarn::eOk);
    });
    EXPECT_EQ(graphicsOf(twoPlaces).back(), "text \\A1;10.00 5,3.18,0 5");
    rebuild(id);
    EXPECT_EQ(graphicsOf(id).back(), "text \\A1;10.0000 5,3.18,0 5");

    // The dimension watches its style: a change of the style, once closed, rebuilds it; a change that no layout
    // reads leaves it alone.
    const auto editStyle = [&](const std::function<void(KoDbDimStyleTableRecord&)>& edit) {
        KoDbDimStyleTableRecord* style = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(style, styleId, KoDb::kForWrite), Tarn::eOk);
        edit(*style);
        ASSERT_EQ(style->close(), Tarn::eOk);
    };
    editStyle([](KoDbDimStyleTableRecord& style) { ASSERT_EQ(style.setDimtad(0), Tarn::eOk); });
    EXPECT_EQ(graphicsOf(id).back(), "text \\A1;10.0000 5,3,0 5");
    {
        ASSERT_EQ(kodbOpenKoDbObject(table, KoDbDimStyleTable::tableIdIn(mDrawing), KoDb::kForRead), Tarn::eOk);
        ASSERT_FALSE(table->recentStyles().empty());
        EXPECT_EQ(table->recentStyles().front(), styleId);
        (void)table->close();
    }

    // Erasing the style moves the dimension to the drawing's current style, and off the erased one's reactors.
    editStyle([](KoDbDimStyleTableRecord& style) { ASSERT_EQ(style.erase(), Tarn::eOk); });
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(dimension->dimensionStyle(), mDrawing.dimstyle());
    (void)dimension->close();
    KoDbDimStyleTableRecord* standard = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(standard, mDrawing.dimstyle(), KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(standard->hasPersistentReactor(id));
    (void)standard->close();

    // Unerased, a style takes back the dimension.
    KoDbDimStyleTableRecord* erased = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(erased, styleId, KoDb::kForWrite, true), Tarn::eOk);
    ASSERT_EQ(erased->erase(false), Tarn::eOk);
    ASSERT_EQ(erased->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(dimension->dimensionStyle(), styleId);
    (void)dimension->close();
}

// A dimension given its style before it joined the drawing joins the style's reactors as it first closes: the
// style's own reactors hear that it changed, the drawing's reactors hear nothing of the style, and a change of the
// style then rebuilds the dimension.
TEST_F(DimensionLayoutTest, ADimensionJoinsItsStyleAsItFirstCloses)
{
    struct Counting : KoDbObjectReactor
    {
        int changes = 0;
        void modified(const KoDbObject*) override { ++changes; }
    } counting;
    struct Drawing : KoDbDatabaseReactor
    {
        KoDbObjectId style;
        int heard = 0;
        void objectOpenedForModify(const KoDbDatabase*, const KoDbObject* object) override { count(object); }
        void objectModified(const KoDbDatabase*, const KoDbObject* object) override { count(object); }
        void count(const KoDbObject* object)
        {
            if (object->objectId() == style)
                ++heard;
        }
    } drawing;
    auto* above = new KoDbDimStyleTableRecord;
    ASSERT_EQ(above->setName(u"Above"), Tarn::eOk);
    ASSERT_EQ(above->setDimtad(1), Tarn::eOk);
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, KoDbDimStyleTable::tableIdIn(mDrawing), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId styleId;
    ASSERT_EQ(table->add(styleId, above), Tarn::eOk);
    above->addReactor(&counting);
    (void)above->close();
    (void)table->close();
    counting.changes = 0;

    auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
    ASSERT_EQ(made->setDimensionStyle(styleId), Tarn::eOk);
    drawing.style = styleId;
    mDrawing.addReactor(&drawing);
    const KoDbObjectId id = add(made);
    mDrawing.removeReactor(&drawing);
    EXPECT_EQ(drawing.heard, 0);
    KoDbDimStyleTableRecord* style = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(style, styleId, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(style->hasPersistentReactor(id));
    (void)style->close();
    EXPECT_EQ(counting.changes, 1);
    EXPECT_EQ(graphicsOf(id).back(), "text \\A1;10.0000 5,3.18,0 5");

    ASSERT_EQ(kodbOpenKoDbObject(style, styleId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(style->setDimtad(0), Tarn::eOk);
    style->removeReactor(&counting);
    ASSERT_EQ(style->close(), Tarn::eOk);
    EXPECT_EQ(graphicsOf(id).back(), "text \\A1;10.0000 5,3,0 5");

    // Once among the reactors, later closes leave the style alone.
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    EXPECT_EQ(counting.changes, 1);
}

// A run reads its style as the style stood when the run began, with overrides on top or without. While the run
// reads it, the style does not open for write: a reactor that would change it from inside the run (here as the
// rebuild first changes the dimension) hears that it is open for read, and so cannot start a second rebuild of the
// dimension inside the first, which would leave the block empty. Once the run is over, the style opens and a change
// rebuilds.
TEST_F(DimensionLayoutTest, AStyleDoesNotChangeUnderARunThatReadsIt)
{
    const KoDbObjectId styleId = mDrawing.dimstyle();
    struct Meddling : KoDbDatabaseReactor
    {
        KoDbObjectId style;
        std::vector<Tarn::ErrorStatus> opens;
        void objectOpenedForModify(const KoDbDatabase*, const KoDbObject* object) override
        {
            if (!KoDbDimension::cast(object))
                return;
            KoDbDimStyleTableRecord* record = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, style, KoDb::kForWrite);
            opens.push_back(opened);
            if (opened == Tarn::eOk) {
                (void)record->setDimtad(record->dimtad() == 0 ? 1 : 0);
                (void)record->close();
            }
        }
    } meddling;
    meddling.style = styleId;

    for (const bool overridden : {false, true}) {
        SCOPED_TRACE(overridden ? "with an override" : "with the style alone");
        const auto make = [&] {
            if (!overridden)
                return rotated(10.0);
            return rotated(10.0, [](KoDbDimStyleTableRecord& s) { (void)s.setDimdec(2); });
        };
        const KoDbObjectId id = make();
        // Its graphics are those of a twin rebuilt without the reactor.
        const KoDbObjectId twin = make();
        rebuild(twin);
        meddling.opens.clear();
        mDrawing.addReactor(&meddling);
        rebuild(id);
        mDrawing.removeReactor(&meddling);
        EXPECT_EQ(meddling.opens, std::vector<Tarn::ErrorStatus>{Tarn::eWasOpenForRead});
        const Lines built = graphicsOf(id);
        EXPECT_EQ(built, graphicsOf(twin));
        ASSERT_FALSE(built.empty());

        KoDbDimStyleTableRecord* style = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(style, styleId, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(style->setDimtad(style->dimtad() == 0 ? 1 : 0), Tarn::eOk);
        ASSERT_EQ(style->close(), Tarn::eOk);
        EXPECT_NE(graphicsOf(id), built);
        EXPECT_EQ(graphicsOf(id), graphicsOf(twin));
    }
}

// The arrowhead of each end: a block of the drawing scaled by the arrow size, turned to point out of the line, or
// the filled triangle of the default; flipping turns it over and adds its tail.
// A dimension that is not annotative with DIMSCALE 0 is laid out at full size and keeps that scale as its own.
TEST_F(DimensionLayoutTest, AZeroScaleBecomesTheDimensionsOwn)
{
    const KoDbObjectId id = rotated(10.0, [](KoDbDimStyleTableRecord& s) { (void)s.setDimscale(0.0); });
    EXPECT_EQ(graphicsOf(id).front(), "line 0,0.0625,0 0,3.18,0");
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    kodb::HeaderValue scale;
    EXPECT_EQ(kodb::getOverride(dimension, 40, scale, false), Tarn::eOk);
    EXPECT_EQ(scale.real[0], 1.0);
    (void)dimension->close();
}

// A dimension without a style is laid out with the drawing's current variables and takes the current style, with
// overrides for where those variables differ from it: its graphics then no longer follow the drawing's variables.
TEST_F(DimensionLayoutTest, ADimensionWithoutStyleTakesTheCurrentOne)
{
    ASSERT_EQ(mDrawing.setDimtad(1), Tarn::eOk);
    const KoDbObjectId id = rotated(10.0);
    {
        // The style is taken as the dimension first closes, which joins it to the style's reactors.
        KoDbDimStyleTableRecord* current = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(current, mDrawing.dimstyle(), KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(current->hasPersistentReactor(id));
        (void)current->close();
    }
    EXPECT_EQ(graphicsOf(id).back(), "text \\A1;10.0000 5,3.18,0 5");
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(dimension->dimensionStyle(), mDrawing.dimstyle());
    ASSERT_EQ(mDrawing.setDimtad(0), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    EXPECT_EQ(graphicsOf(id).back(), "text \\A1;10.0000 5,3.18,0 5");
}

TEST_F(DimensionLayoutTest, ArrowheadsOfEachKind)
{
    constexpr const char* kText = "text \\A1;10.0000 5,3,0 5";
    const Lines extension = {"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0"};
    const Lines broken = {"line 0.18,3,0 4.4375,3,0", "line 9.82,3,0 5.5625,3,0"};
    const Lines brokenAtTips = {"line 0,3,0 4.4375,3,0", "line 10,3,0 5.5625,3,0"};
    const auto join = [&](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        all.push_back(kText);
        return all;
    };
    {
        // A user block for the arrowheads.
        auto* block = new KoDbBlockTableRecord;
        ASSERT_EQ(block->setName(u"MyArrow"), Tarn::eOk);
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(table->add(block), Tarn::eOk);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(-1, 0, 0));
        ASSERT_EQ(block->appendKoDbEntity(line), Tarn::eOk);
        (void)line->close();
        (void)block->close();
        (void)table->close();
    }
    struct Case
    {
        const char* name;
        std::function<void(KoDbDimStyleTableRecord&)> style;
        std::function<void(KoDbRotatedDimension&)> edit;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"dot",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimblk(u"_Dot"); },
         {},
         join({extension, broken, {"insert _Dot 0,3,0 3.14159265 0.18", "insert _Dot 10,3,0 0 0.18"}})},
        {"open",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimblk(u"_Open"); },
         {},
         join({extension, broken, {"insert _Open 0,3,0 3.14159265 0.18", "insert _Open 10,3,0 0 0.18"}})},
        // A tick has no length on the line: the line runs to the tips.
        {"architectural tick",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimblk(u"_ArchTick"); },
         {},
         join({extension, brokenAtTips, {"insert _ArchTick 0,3,0 3.14159265 0.18", "insert _ArchTick 10,3,0 0 0.18"}})},
        {"none", [](KoDbDimStyleTableRecord& s) { (void)s.setDimblk(u"_None"); }, {}, join({extension, brokenAtTips})},
        {"user block",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimblk(u"MyArrow"); },
         {},
         join({extension, broken, {"insert MyArrow 0,3,0 3.14159265 0.18", "insert MyArrow 10,3,0 0 0.18"}})},
        // Separate arrowheads: the second falls back to DIMBLK, here the default triangle.
        {"separate arrowheads",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimsah(true);
             (void)s.setDimblk1(u"_Dot");
         },
         {},
         join({extension, broken, {"insert _Dot 0,3,0 3.14159265 0.18", "solid 9.82,3.03,0 9.82,2.97,0 10,3,0"}})},
        // A flipped first end points into the line and gets a tail out of it.
        {"flipped",
         {},
         [](KoDbRotatedDimension& d) { (void)d.setArrowFirstIsFlipped(true); },
         join({extension,
               broken,
               {"solid -0.18,3.03,0 -0.18,2.97,0 0,3,0", "line -0.18,3,0 -0.36,3,0", "line 0,3,0 0.18,3,0",
                "solid 9.82,3.03,0 9.82,2.97,0 10,3,0"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphicsOf(rotated(10.0, c.style, c.edit)), c.expected);
    }
}

// Flipped arrowheads of each look, and flips asked for at a pick point: the end nearer the point turns over (the
// first when the point lies halfway), and a second request at that end turns it back.
TEST_F(DimensionLayoutTest, FlippedArrowheadsAndFlipRequests)
{
    const Lines extension = {"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0"};
    const Lines broken = {"line 0.18,3,0 4.4375,3,0", "line 9.82,3,0 5.5625,3,0"};
    const Lines brokenAtTips = {"line 0,3,0 4.4375,3,0", "line 10,3,0 5.5625,3,0"};
    const auto join = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        all.push_back("text \\A1;10.0000 5,3,0 5");
        return all;
    };
    const Lines plainFirst = {"solid 0.18,3.03,0 0.18,2.97,0 0,3,0"};
    const Lines plainSecond = {"solid 9.82,3.03,0 9.82,2.97,0 10,3,0"};
    // A flipped triangle points into the line from outside it, with a tail on each side of its tip.
    const Lines flippedFirst = {"solid -0.18,3.03,0 -0.18,2.97,0 0,3,0", "line -0.18,3,0 -0.36,3,0",
                                "line 0,3,0 0.18,3,0"};
    const Lines flippedSecond = {"solid 10.18,3.03,0 10.18,2.97,0 10,3,0", "line 10.18,3,0 10.36,3,0",
                                 "line 10,3,0 9.82,3,0"};
    struct Case
    {
        const char* name;
        std::function<void(KoDbDimStyleTableRecord&)> style;
        std::vector<KoGePoint3d> picks; // one rebuild for each request
        bool flipFirst;
        Lines expected;
    };
    const std::vector<Case> cases = {
        // A tick turns a quarter and has no length for a tail; a block of length turns a half and gets the tail.
        {"tick",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimblk(u"_ArchTick"); },
         {},
         true,
         join({extension, brokenAtTips, {"insert _ArchTick 0,3,0 4.71238898 0.18", "insert _ArchTick 10,3,0 0 0.18"}})},
        {"closed block",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimblk(u"_Closed"); },
         {},
         true,
         join({extension,
               broken,
               {"insert _Closed 0,3,0 0 0.18", "line -0.18,3,0 -0.36,3,0", "line 0,3,0 0.18,3,0",
                "insert _Closed 10,3,0 0 0.18"}})},
        {"picked near the second end",
         {},
         {KoGePoint3d(9, 3, 0)},
         false,
         join({extension, broken, plainFirst, flippedSecond})},
        {"picked halfway", {}, {KoGePoint3d(5, 3, 0)}, false, join({extension, broken, flippedFirst, plainSecond})},
        {"picked twice at one end",
         {},
         {KoGePoint3d(9, 3, 0), KoGePoint3d(8, 2, 0)},
         false,
         join({extension, broken, plainFirst, plainSecond})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id = rotated(10.0, c.style, [&](KoDbRotatedDimension& d) {
            if (c.flipFirst)
                (void)d.setArrowFirstIsFlipped(true);
        });
        for (const KoGePoint3d& pick : c.picks) {
            KoDbRotatedDimension* dimension = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
            KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
            ASSERT_NE(data, nullptr);
            ASSERT_EQ(data->setFlipArrowPickPoint(pick), Tarn::eOk);
            ASSERT_EQ(data->setFlipArrow(true), Tarn::eOk);
            EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
            EXPECT_FALSE(data->isFlipArrow()) << "the request is taken";
            EXPECT_FALSE(dimension->isRecomputePending()) << "taking the request asks for no other rebuild";
            EXPECT_EQ(dimension->close(), Tarn::eOk);
        }
        EXPECT_EQ(graphicsOf(id), c.expected);
    }
    // A pick near the second end flips the second arrowhead also when the text's horizontal is turned: the pick is
    // judged in the frame the ends are in.
    for (const double horizontal : {0.0, std::numbers::pi / 2.0, 1.0}) {
        SCOPED_TRACE(horizontal);
        const KoDbObjectId id =
            rotated(10.0, {}, [horizontal](KoDbRotatedDimension& d) { (void)d.setHorizontalRotation(horizontal); });
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->setFlipArrowPickPoint(KoGePoint3d(9, 3, 0)), Tarn::eOk);
        ASSERT_EQ(data->setFlipArrow(true), Tarn::eOk);
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        EXPECT_FALSE(dimension->getArrowFirstIsFlipped());
        EXPECT_TRUE(dimension->getArrowSecondIsFlipped());
        EXPECT_EQ(dimension->close(), Tarn::eOk);
    }
}

// The straight dimension line of a linear dimension, worked by hand for the settings that cut or extend it: one
// half suppressed (DIMSD1, DIMSD2), the inner line between outside arrowheads (DIMTOFL), the text beside the second
// extension line or over the first (DIMJUST 2, 3), and text that has no room beside an end (DIMJUST 1).
TEST_F(DimensionLayoutTest, TheDimensionLineFollowsSuppressionAndPlacement)
{
    const Lines extension = {"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0"};
    const Lines shortExtension = {"line 0,0.0625,0 0,3.18,0", "line 1,0.0625,0 1,3.18,0"};
    const char* first = "solid 0.18,3.03,0 0.18,2.97,0 0,3,0";
    const char* second = "solid 9.82,3.03,0 9.82,2.97,0 10,3,0";
    struct Case
    {
        const char* name;
        double length;
        std::function<void(KoDbDimStyleTableRecord&)> style;
        Lines expected;
    };
    const auto with = [](Lines head, std::initializer_list<std::string> rest) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    const std::vector<Case> cases = {
        // The first half goes: the second runs from its arrowhead to the break at 5.5625, and only its
        // arrowhead is drawn.
        {"first half suppressed", 10.0, [](KoDbDimStyleTableRecord& s) { (void)s.setDimsd1(true); },
         with(extension, {"line 9.82,3,0 5.5625,3,0", second, "text \\A1;10.0000 5,3,0 5"})},
        {"second half suppressed", 10.0, [](KoDbDimStyleTableRecord& s) { (void)s.setDimsd2(true); },
         with(extension, {"line 0.18,3,0 4.4375,3,0", first, "text \\A1;10.0000 5,3,0 5"})},
        {"both halves suppressed", 10.0,
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimsd1(true);
             (void)s.setDimsd2(true);
         },
         with(extension, {"text \\A1;10.0000 5,3,0 5"})},
        // Best fit sends the arrowheads out of the line of 1; DIMTOFL draws the line between them too, broken
        // around the text box (0.5 - 0.495 to 0.5 + 0.495).
        {"inner line between outside arrowheads", 1.0, [](KoDbDimStyleTableRecord& s) { (void)s.setDimtofl(true); },
         with(shortExtension, {"line -0.18,3,0 -0.36,3,0", "line 1.18,3,0 1.36,3,0", "line 0,3,0 0.005,3,0",
                               "line 1,3,0 0.995,3,0", "solid -0.18,3.03,0 -0.18,2.97,0 0,3,0",
                               "solid 1.18,3.03,0 1.18,2.97,0 1,3,0", "text \\A1;1.0000 0.5,3,0 5"})},
        // With the text outside as well the inner line runs whole.
        {"inner line with the text outside", 1.0,
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimtofl(true);
             (void)s.setDimatfit(0);
         },
         with(shortExtension, {"line -0.18,3,0 -0.36,3,0", "line 1.18,3,0 1.36,3,0", "line 0,3,0 1,3,0",
                               "solid -0.18,3.03,0 -0.18,2.97,0 0,3,0", "solid 1.18,3.03,0 1.18,2.97,0 1,3,0",
                               "text \\A1;1.0000 1.855,3,0 5"})},
        // Outside text on a line of 0.9 goes past the first end when the second half is suppressed, mirrored to
        // 0.45 - 1.125 = -0.675. The first half runs from its end to the text's near edge (-0.675 + 0.495) and
        // from the back of the arrowhead to one arrow size beyond it.
        {"outside text with the second half suppressed",
         0.9,
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimsd2(true); },
         {"line 0,0.0625,0 0,3.18,0", "line 0.9,0.0625,0 0.9,3.18,0", "line 0.36,3,0 0.18,3,0", "line 0,3,0 -0.18,3,0",
          first, "text \\A1;0.9000 -0.675,3,0 5"}},
        // DIMJUST 2: the text's box a gap and an arrow size off the second extension line, 10 - (0.5625 + 0.09 +
        // 0.18) = 9.1675; the line breaks 0.5625 to each side of it.
        {"beside the second extension line", 10.0, [](KoDbDimStyleTableRecord& s) { (void)s.setDimjust(2); },
         with(extension,
              {"line 0.18,3,0 8.605,3,0", "line 9.82,3,0 9.73,3,0", first, second, "text \\A1;10.0000 9.1675,3,0 5"})},
        // DIMJUST 3: the text stands on beyond the first extension line, DIMEXE + gap + half its width (0.18 +
        // 0.09 + 0.4725) past the dimension line (along a direction of π/2, whose cosine is not quite 0); the line
        // runs whole between the arrowheads.
        {"over the first extension line", 10.0, [](KoDbDimStyleTableRecord& s) { (void)s.setDimjust(3); },
         with(extension, {"line 9.82,3,0 0.18,3,0", second, first, "text \\A1;10.0000 4.54650124e-17,3.7425,0 5"})},
        // Text over an extension line takes every suppression of the line's halves away.
        {"over the first extension line with a half suppressed", 10.0,
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimjust(3);
             (void)s.setDimsd1(true);
         },
         with(extension, {"line 9.82,3,0 0.18,3,0", second, first, "text \\A1;10.0000 4.54650124e-17,3.7425,0 5"})},
        // DIMJUST 1 without arrowheads (DIMTIX, DIMSOXD) on a line of 0.9: a gap and an arrow size beside the
        // first end would take 0.765 of the 0.45 to the middle, so the text stays in the middle.
        {"no room beside the first extension line",
         0.9,
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimjust(1);
             (void)s.setDimtix(true);
             (void)s.setDimsoxd(true);
         },
         {"line 0,0.0625,0 0,3.18,0", "line 0.9,0.0625,0 0.9,3.18,0", "text \\A1;0.9000 0.45,3,0 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id = rotated(c.length, c.style);
        EXPECT_EQ(graphicsOf(id), c.expected);
        // The side of the text is judged from where the last run put it: a rebuild finds the same.
        rebuild(id);
        EXPECT_EQ(graphicsOf(id), c.expected);
    }
    // A text turned upright breaks the line for its height and a gap to each side (5 -+ 0.18) and stays in that
    // break, DIMTAD 1 or not.
    for (const std::int32_t tad : {0, 1}) {
        SCOPED_TRACE(tad);
        EXPECT_EQ(graphicsOf(rotated(
                      10.0, [tad](KoDbDimStyleTableRecord& s) { (void)s.setDimtad(tad); },
                      [](KoDbRotatedDimension& d) { (void)d.setTextRotation(std::numbers::pi / 2.0); })),
                  with(extension, {"line 0.18,3,0 4.82,3,0", "line 9.82,3,0 5.18,3,0", first, second,
                                   "text \\A1;10.0000 5,3,0 5"}));
    }
}

// Where the text stands across the line, worked by hand: DIMTVP lifts it by that many text heights (0.18 each),
// out of the line from 0.7 on; DIMTAD 2 puts it on the far side of the line from the origins; boxed text
// (negative DIMGAP) gets a rectangle a gap larger than the text all round; a text cut by "\X" stands a gap above
// and below the line; and a dimension of another text attachment shows its text in the same place.
TEST_F(DimensionLayoutTest, TheTextStandsAcrossTheLineAsTheStyleSays)
{
    const Lines extension = {"line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0"};
    const Lines whole = {"line 0.18,3,0 9.82,3,0"};
    const Lines broken = {"line 0.18,3,0 4.4375,3,0", "line 9.82,3,0 5.5625,3,0"};
    const Lines arrows = {"solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 9.82,3.03,0 9.82,2.97,0 10,3,0"};
    const Lines below = {"line 0,-0.0625,0 0,-3.18,0", "line 10,-0.0625,0 10,-3.18,0", "line 0.18,-3,0 9.82,-3,0",
                         "solid 0.18,-2.97,0 0.18,-3.03,0 0,-3,0", "solid 9.82,-2.97,0 9.82,-3.03,0 10,-3,0"};
    const auto join = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const auto lineBelow = [](KoDbRotatedDimension& d) { (void)d.setDimLinePoint(KoGePoint3d(5, -3, 0)); };
    struct Case
    {
        const char* name;
        std::function<void(KoDbDimStyleTableRecord&)> style;
        std::function<void(KoDbRotatedDimension&)> edit;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"DIMTVP 0.5 keeps the break",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimtvp(0.5); },
         {},
         join({extension, broken, arrows, {"text \\A1;10.0000 5,3.09,0 5"}})},
        {"DIMTVP 2 lifts the text out of the line",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimtvp(2.0); },
         {},
         join({extension, whole, arrows, {"text \\A1;10.0000 5,3.36,0 5"}})},
        {"DIMTAD 1 with the line below the origins", [](KoDbDimStyleTableRecord& s) { (void)s.setDimtad(1); },
         lineBelow, join({below, {"text \\A1;10.0000 5,-2.82,0 5"}})},
        {"DIMTAD 2 with the line below the origins", [](KoDbDimStyleTableRecord& s) { (void)s.setDimtad(2); },
         lineBelow, join({below, {"text \\A1;10.0000 5,-3.18,0 5"}})},
        {"boxed text",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimgap(-0.09); },
         {},
         join({extension,
               broken,
               arrows,
               {"text \\A1;10.0000 5,3,0 5", "line 4.4375,2.82,0 5.5625,2.82,0", "line 5.5625,2.82,0 5.5625,3.18,0",
                "line 5.5625,3.18,0 4.4375,3.18,0", "line 4.4375,3.18,0 4.4375,2.82,0"}})},
        // The upper text's bottom a gap above the line, the lower text's top a gap below; each then takes the
        // dimension's attachment (middle centre), half the text height from there.
        {"text above and below the line",
         {},
         [](KoDbRotatedDimension& d) { (void)d.setDimensionText(u"<>\\XLOW"); },
         join({extension, whole, arrows, {"text \\A1;10.0000 5,3.18,0 5", "text \\A1;LOW 5,2.82,0 5"}})},
        // Top left: the text's corner half its width before and half its height above the middle.
        {"the dimension's own attachment",
         {},
         [](KoDbRotatedDimension& d) { (void)d.setTextAttachment(1); },
         join({extension, broken, arrows, {"text \\A1;10.0000 4.5275,3.09,0 1"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphicsOf(rotated(10.0, c.style, c.edit)), c.expected);
    }
}

// The entities that draw a dimension at the current scale: the ones its last layout keeps while it has laid out
// without writing them, else the parts of its block, opened for the caller to close.
TEST_F(DimensionLayoutTest, TheEntitiesOfTheCurrentScaleAreTheHeldOnesOrThoseOfTheBlock)
{
    KoArray<KoDbEntity*> entities;
    bool opened = true;
    EXPECT_EQ(getAnnotationScaleEntities(nullptr, entities, opened), Tarn::eNullObjectPointer);
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(getAnnotationScaleEntities(&line, entities, opened), Tarn::eInvalidInput);
    EXPECT_FALSE(opened);

    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, rotated(10.0), KoDb::kForWrite), Tarn::eOk);
    const Lines inBlock = contentsOf(dimension->dimBlockId());
    ASSERT_EQ(getAnnotationScaleEntities(dimension, entities, opened), Tarn::eOk);
    EXPECT_TRUE(opened);
    int lines = 0;
    for (int i = 0; i < entities.length(); ++i) {
        lines += KoDbLine::cast(entities[i]) ? 1 : 0;
        EXPECT_TRUE(entities[i]->isReadEnabled());
        EXPECT_EQ(entities[i]->ownerId(), dimension->dimBlockId());
        (void)entities[i]->close();
    }
    EXPECT_GT(lines, 0);
    EXPECT_GE(static_cast<std::size_t>(entities.length()), inBlock.size());

    ASSERT_EQ(dimension->generateLayout(), Tarn::eOk);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_NE(data, nullptr);
    ASSERT_GT(data->geometryCount(), 0u);
    entities.setLogicalLength(0);
    ASSERT_EQ(getAnnotationScaleEntities(dimension, entities, opened), Tarn::eOk);
    EXPECT_FALSE(opened);
    ASSERT_EQ(static_cast<std::size_t>(entities.length()), data->geometryCount());
    for (int i = 0; i < entities.length(); ++i)
        EXPECT_EQ(entities[i], data->geometryAt(static_cast<std::size_t>(i)));
    data->releaseLayoutGeometry();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// The parts of an arrowhead block take what the reference that shows it has: they lie on layer 0 with the ByBlock
// colour and linetype, flat with no thickness; its lines and curves take the reference's lineweight, a filled shape
// its own.
TEST_F(DimensionLayoutTest, ArrowheadPartsTakeTheReferencesProperties)
{
    for (const char16_t* name : {u"_Open", u"_BoxFilled", u"_DatumFilled", u"_Origin2"}) {
        SCOPED_TRACE(narrow(name));
        KoDbObjectId arrow;
        ASSERT_EQ(KoDmUtil::getArrowId(name, arrow, &mDrawing), Tarn::eOk);
        int parts = 0;
        forEachPart(arrow, [&](const KoDbEntity& part, const std::string&) {
            ++parts;
            EXPECT_EQ(part.layerId(), mDrawing.layerZero());
            EXPECT_EQ(part.linetypeId(), mDrawing.byBlockLinetype());
            EXPECT_EQ(part.colorIndex(), 0);
            const bool filled = KoDbSolid::cast(&part) != nullptr;
            EXPECT_EQ(part.lineWeight() == KoDb::kLnWtByBlock, !filled);
            if (const auto* line = KoDbLine::cast(&part)) {
                EXPECT_EQ(line->thickness(), 0.0);
                EXPECT_TRUE(line->normal().isEqualTo(KoGeVector3d::kZAxis));
            }
            if (const auto* solid = KoDbSolid::cast(&part)) {
                EXPECT_EQ(solid->thickness(), 0.0);
                EXPECT_TRUE(solid->normal().isEqualTo(KoGeVector3d::kZAxis));
            }
        });
        EXPECT_GT(parts, 0);
    }
}

// Text lifted by DIMTVP but still crossing a line of which one half is suppressed keeps its place along the line
// and stands the same 0.8 text heights (0.144) above it at every rebuild, not a further offset each time.
TEST_F(DimensionLayoutTest, LiftedTextOverAHalfSuppressedLineStaysAtEachRebuild)
{
    const KoDbObjectId id =
        add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(2.5, 3, 0)));
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        SCOPED_TRACE(rebuild);
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (rebuild == 0) {
            ASSERT_EQ(dimension->setDimsd1(true), Tarn::eOk);
            ASSERT_EQ(dimension->setDimtvp(0.8), Tarn::eOk);
        }
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        EXPECT_TRUE(dimension->textPosition().isEqualTo(KoGePoint3d(2.5, 3.144, 0)));
        ASSERT_EQ(dimension->close(), Tarn::eOk);
        const Lines contents = graphicsOf(id);
        EXPECT_NE(std::find(contents.begin(), contents.end(), "text \\A1;5.0000 2.5,3.144,0 5"), contents.end());
    }
}

// Text outside a line of which the first half is suppressed: the half that is drawn follows where the text goes
// now, not the text position that the scale's data held before its first layout. The block of each scale is the
// same at its first rebuild as at its second.
TEST_F(DimensionLayoutTest, TheDrawnHalfFollowsTheTextNotItsFormerPosition)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    std::unique_ptr<KoDbObjectContext> context(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbAnnotationScale> full(KoDbAnnotationScale::cast(context.release()));
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(mDrawing.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id = add(new KoDbRotatedDimension(2.78, KoGePoint3d(4.8, -6.8, 0), KoGePoint3d(-2, -2.1, 0),
                                                         KoGePoint3d(-8.7, -8.7, 0)));
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(dimension->setDimsd1(true), Tarn::eOk);
    ASSERT_EQ(dimension->setDimtol(true), Tarn::eOk);
    ASSERT_EQ(dimension->setDimtxt(2.0), Tarn::eOk);
    ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &mDrawing), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    const auto partsOfTheScale = [&] {
        const auto* data = KoDbDimensionObjectContextData::cast(pe->getContextData(dimension, *full));
        return data ? contentsOf(data->blockIndex()) : Lines{"no data"};
    };
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    const Lines first = partsOfTheScale();
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_EQ(partsOfTheScale(), first);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A dimension line that follows text the user moved (DIMTMOVE 0) on obliqued extension lines ends where they reach
// its new height: the parts drawn at the first rebuild are those of the next, not those of a line still ending where
// the extension lines crossed its old height.
TEST_F(DimensionLayoutTest, ALineThatFollowsTheTextEndsOnTheObliquedExtensionLines)
{
    const KoDbObjectId id =
        add(new KoDbRotatedDimension(2.2813348659562651, KoGePoint3d(0.94080477599569656, 0.31572551570389296, 0),
                                     KoGePoint3d(0.090127404688962409, 0.13191177356170658, 0),
                                     KoGePoint3d(-0.097598570902759585, -0.026481892537745022, 0)));
    std::vector<Lines> rebuilds;
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        SCOPED_TRACE(rebuild);
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (rebuild == 0) {
            ASSERT_EQ(dimension->setOblique(-6.8915119245637024), Tarn::eOk);
            ASSERT_EQ(dimension->setDimtol(true), Tarn::eOk);
            ASSERT_EQ(dimension->setDimlunit(1), Tarn::eOk);
            ASSERT_EQ(dimension->setDimtxt(1.7012038304289805), Tarn::eOk);
            ASSERT_EQ(dimension->setDimtfac(1.573491203400601), Tarn::eOk);
            ASSERT_EQ(dimension->setDimblk(u"_OBLIQUE"), Tarn::eOk);
            ASSERT_EQ(dimension->setTextPosition(KoGePoint3d(5.8699572657013768, -0.21348624093126745, 0)), Tarn::eOk);
            ASSERT_EQ(dimension->useSetTextPosition(), Tarn::eOk);
        }
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
        rebuilds.push_back(graphicsOf(id));
    }
    EXPECT_EQ(rebuilds[1], rebuilds[0]);
    EXPECT_EQ(rebuilds[2], rebuilds[0]);
}

// The predefined arrowheads drawn as wide polylines: "_Dot" and "_DotSmall" a closed pair of half circles (its
// width fills the dot), "_Dot" with a tail, "_ArchTick" a thick open stroke. The default and "_None" hold nothing,
// and there is no predefined arrowhead after "_None".
TEST_F(DimensionLayoutTest, ArrowheadBlocksDrawnAsWidePolylines)
{
    struct Vertex
    {
        double x, y, bulge, startWidth, endWidth;
    };
    struct Case
    {
        const char16_t* name;
        bool closed;
        std::vector<Vertex> vertices;
        Lines rest;
    };
    const std::vector<Case> cases = {
        {u"_Dot", true, {{-0.25, 0, 1, 0.5, 0.5}, {0.25, 0, 1, 0.5, 0.5}}, {"line -0.5,0,0 -1,0,0"}},
        {u"_ArchTick", false, {{-0.5, -0.5, 0, 0.15, 0.15}, {0.5, 0.5, 0, 0.15, 0.15}}, {}},
        {u"_DotSmall", true, {{-0.0625, 0, 1, 0.5, 0.5}, {0.0625, 0, 1, 0.5, 0.5}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        KoDbObjectId arrow;
        ASSERT_EQ(KoDmUtil::getArrowId(c.name, arrow, &mDrawing), Tarn::eOk);
        KoDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, arrow, KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(iterator->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        const KoDbPolyline* polyline = KoDbPolyline::cast(entity);
        ASSERT_NE(polyline, nullptr);
        EXPECT_EQ(polyline->isClosed(), c.closed);
        ASSERT_EQ(polyline->numVerts(), c.vertices.size());
        for (unsigned int i = 0; i < polyline->numVerts(); ++i) {
            KoGePoint2d point;
            double bulge = 0.0;
            double startWidth = 0.0;
            double endWidth = 0.0;
            ASSERT_EQ(polyline->getPointAt(i, point), Tarn::eOk);
            ASSERT_EQ(polyline->getBulgeAt(i, bulge), Tarn::eOk);
            ASSERT_EQ(polyline->getWidthsAt(i, startWidth, endWidth), Tarn::eOk);
            const Vertex& v = c.vertices[i];
            EXPECT_DOUBLE_EQ(point.x, v.x);
            EXPECT_DOUBLE_EQ(point.y, v.y);
            EXPECT_DOUBLE_EQ(bulge, v.bulge);
            EXPECT_DOUBLE_EQ(startWidth, v.startWidth);
            EXPECT_DOUBLE_EQ(endWidth, v.endWidth);
        }
        (void)entity->close();
        iterator.reset();
        (void)block->close();
        Lines all = contentsOf(arrow);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(Lines(all.begin() + 1, all.end()), c.rest);
    }

    auto* empty = new KoDbBlockTableRecord;
    ASSERT_EQ(empty->setName(u"Empty"), Tarn::eOk);
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId emptyId;
    ASSERT_EQ(table->add(emptyId, empty), Tarn::eOk);
    (void)table->close();
    EXPECT_EQ(kodbBuildArrowBlock(0, empty), Tarn::eOk);
    EXPECT_EQ(kodbBuildArrowBlock(19, empty), Tarn::eOk);
    EXPECT_EQ(kodbBuildArrowBlock(20, empty), Tarn::eInvalidInput);
    (void)empty->close();
    EXPECT_TRUE(contentsOf(emptyId).empty());
}

// A block in no drawing takes its arrowhead's layer "0" and ByBlock linetype from the host's working drawing; with no
// working drawing its parts keep their defaults and still draw ByBlock, flat, with no thickness.
TEST_F(DimensionLayoutTest, ALooseArrowheadBlockTakesTheWorkingDrawingsLayerAndLinetype)
{
    for (const bool working : {true, false}) {
        SCOPED_TRACE(working ? "a working drawing" : "no working drawing");
        mHost.setWorkingDatabase(working ? &mDrawing : nullptr);
        const std::unique_ptr<KoDbBlockTableRecord> loose(new KoDbBlockTableRecord);
        ASSERT_EQ(kodbBuildArrowBlock(kodb::kArrowOpen, loose.get()), Tarn::eOk);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(loose->newIterator(raw), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        int parts = 0;
        for (; !iterator->done(); iterator->step()) {
            KoDbEntity* part = nullptr;
            ASSERT_EQ(iterator->getEntity(part, KoDb::kForRead), Tarn::eOk);
            ++parts;
            EXPECT_EQ(part->layerId(), working ? mDrawing.layerZero() : KoDbObjectId());
            EXPECT_EQ(part->linetypeId(), working ? mDrawing.byBlockLinetype() : KoDbObjectId());
            EXPECT_EQ(part->colorIndex(), 0);
            EXPECT_EQ(part->lineWeight(), KoDb::kLnWtByBlock);
            (void)part->close();
        }
        EXPECT_EQ(parts, 3);
    }
    mHost.setWorkingDatabase(&mDrawing);
}

// An inspection dimension: the label, the value and the rate in a row, each a gap pair apart, framed. With the
// fixture's font "AB" is 0.27 wide and "100%" 0.54; with framed ends the row is 0.945 + 2 (0.18) + 0.27 + 0.54 +
// 0.18 = 2.295 wide, its straight part reaching 2.295 / 2 - 0.09 = 1.0575 to each side of the anchor at (5, 3),
// its ends a gap beyond the row, 0.18 (half the height and a gap) above and below.
TEST_F(DimensionLayoutTest, InspectionFrameLabelAndRate)
{
    const auto inspect = [](std::int32_t frame) {
        return [frame](KoDbRotatedDimension& d) {
            (void)d.setInspection(true);
            (void)d.setInspectionLabel(u"AB");
            (void)d.setInspectionRate(u"100%");
            (void)d.setInspectionFrame(frame);
        };
    };
    const Lines row = {"text \\A1;10.0000 4.865,3,0 5", "text AB 4.0775,3,0 5", "text 100% 5.7875,3,0 5"};
    const Lines dimensionLine = {
        "line 0,0.0625,0 0,3.18,0", "line 10,0.0625,0 10,3.18,0",          "line 0.18,3,0 3.7625,3,0",
        "line 9.82,3,0 6.2375,3,0", "solid 0.18,3.03,0 0.18,2.97,0 0,3,0", "solid 9.82,3.03,0 9.82,2.97,0 10,3,0"};
    const Lines straight = {"line 3.9425,2.82,0 6.0575,2.82,0", "line 5.4275,2.82,0 5.4275,3.18,0",
                            "line 6.0575,3.18,0 3.9425,3.18,0", "line 4.3025,3.18,0 4.3025,2.82,0"};
    struct Case
    {
        const char* name;
        std::int32_t frame;
        Lines frameLines;
    };
    const std::vector<Case> cases = {
        {"angular ends",
         2 | 16 | 32,
         {"line 3.9425,2.82,0 3.7625,3,0", "line 3.7625,3,0 3.9425,3.18,0", "line 6.0575,2.82,0 6.2375,3,0",
          "line 6.2375,3,0 6.0575,3.18,0"}},
        // Each end an arc through the corners and the end point: the circle of radius 0.18 about the straight
        // part's end, from a quarter to three quarters of a turn on the left.
        {"round ends",
         1 | 16 | 32,
         {"arc 3.9425,3,0 0.18 1.57079633 4.71238898", "arc 6.0575,3,0 0.18 4.71238898 1.57079633"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines expected = dimensionLine;
        expected.insert(expected.end(), row.begin(), row.begin() + 1);
        expected.insert(expected.end(), straight.begin(), straight.end());
        expected.insert(expected.end(), c.frameLines.begin(), c.frameLines.end());
        expected.insert(expected.end(), row.begin() + 1, row.end());
        EXPECT_EQ(graphicsOf(rotated(10.0, {}, inspect(c.frame))), expected);
    }
    // Without a frame the row keeps its label and rate, each two gaps off the value: 2.115 wide.
    Lines bare = graphicsOf(rotated(10.0, {}, inspect(4 | 16 | 32)));
    const Lines expectedBare = {"line 0,0.0625,0 0,3.18,0",
                                "line 10,0.0625,0 10,3.18,0",
                                "line 0.18,3,0 3.8525,3,0",
                                "line 9.82,3,0 6.1475,3,0",
                                "solid 0.18,3.03,0 0.18,2.97,0 0,3,0",
                                "solid 9.82,3.03,0 9.82,2.97,0 10,3,0",
                                "text \\A1;10.0000 4.865,3,0 5",
                                "text AB 4.0775,3,0 5",
                                "text 100% 5.7875,3,0 5"};
    EXPECT_EQ(bare, expectedBare);
}

// The settings of an inspection dimension keep each other in their one record.
TEST_F(DimensionLayoutTest, InspectionSettings)
{
    KoDbRotatedDimension dimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
    EXPECT_FALSE(dimension.inspection());
    EXPECT_EQ(dimension.inspectionFrame(), 0);
    EXPECT_EQ(dimension.inspectionLabel(), nullptr);
    ASSERT_EQ(dimension.setInspection(true), Tarn::eOk);
    ASSERT_EQ(dimension.setInspectionLabel(u"L"), Tarn::eOk);
    ASSERT_EQ(dimension.setInspectionRate(u"R"), Tarn::eOk);
    EXPECT_TRUE(dimension.inspection());
    EXPECT_EQ(std::u16string(dimension.inspectionLabel()), u"L");
    EXPECT_EQ(std::u16string(dimension.inspectionRate()), u"R");
    const std::pair<std::int32_t, std::int32_t> frames[] = {{0, 1}, {52, 52}, {18, 18}, {4, 4}};
    for (const auto& [given, stored] : frames) {
        ASSERT_EQ(dimension.setInspectionFrame(given), Tarn::eOk);
        EXPECT_EQ(dimension.inspectionFrame(), stored);
    }
    for (const std::int32_t refused : {3, 5, 7, 53, -1})
        EXPECT_EQ(dimension.setInspectionFrame(refused), Tarn::eInvalidInput);
    EXPECT_EQ(dimension.setInspectionLabel(nullptr), Tarn::eInvalidInput);
    ASSERT_EQ(dimension.setInspectionLabel(u""), Tarn::eOk);
    EXPECT_EQ(std::u16string(dimension.inspectionLabel()), u"");
    EXPECT_TRUE(dimension.inspection());
    EXPECT_EQ(std::u16string(dimension.inspectionRate()), u"R");
    ASSERT_EQ(dimension.setInspection(false), Tarn::eOk);
    EXPECT_FALSE(dimension.inspection());
}

// The text of a value under each setting of units, tolerances, limits, alternate units and zero suppression.
TEST_F(DimensionLayoutTest, MeasurementTexts)
{
    struct Case
    {
        const char* name;
        std::function<void(KoDbDimStyleTableRecord&)> style;
        double value;
        const char16_t* user;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"default", {}, 10.0, nullptr, u"\\A1;10.0000"},
        {"precision", [](KoDbDimStyleTableRecord& s) { (void)s.setDimdec(2); }, 10.0, nullptr, u"\\A1;10.00"},
        {"no trailing zeros", [](KoDbDimStyleTableRecord& s) { (void)s.setDimzin(8); }, 10.5, nullptr, u"\\A1;10.5"},
        {"no leading zero", [](KoDbDimStyleTableRecord& s) { (void)s.setDimzin(4); }, 0.5, nullptr, u"\\A1;.5000"},
        {"decimal separator", [](KoDbDimStyleTableRecord& s) { (void)s.setDimdsep(u','); }, 10.0, nullptr,
         u"\\A1;10,0000"},
        {"rounding", [](KoDbDimStyleTableRecord& s) { (void)s.setDimrnd(0.5); }, 2.3, nullptr, u"\\A1;2.5000"},
        {"rounding down", [](KoDbDimStyleTableRecord& s) { (void)s.setDimrnd(0.5); }, 2.2, nullptr, u"\\A1;2.0000"},
        {"rounding a half to the even below", [](KoDbDimStyleTableRecord& s) { (void)s.setDimrnd(0.5); }, 1.25, nullptr,
         u"\\A1;1.0000"},
        {"rounding a half to the even above", [](KoDbDimStyleTableRecord& s) { (void)s.setDimrnd(0.5); }, 1.75, nullptr,
         u"\\A1;2.0000"},
        {"linear scale", [](KoDbDimStyleTableRecord& s) { (void)s.setDimlfac(2.0); }, 10.0, nullptr, u"\\A1;20.0000"},
        {"equal tolerances",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimtol(true);
             (void)s.setDimtp(0.1);
             (void)s.setDimtm(0.1);
         },
         10.0, nullptr, u"\\A1;10.0000\u00b10.1000"},
        {"tolerances",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimtol(true);
             (void)s.setDimtp(0.1);
             (void)s.setDimtm(0.05);
         },
         10.0, nullptr, u"\\A1;10.0000\\S+0.1000^-0.0500;"},
        {"smaller tolerances",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimtol(true);
             (void)s.setDimtp(0.1);
             (void)s.setDimtm(-0.05);
             (void)s.setDimtfac(0.5);
         },
         10.0, nullptr, u"\\A1;10.0000{\\H0.09;\\S+0.1000^+0.0500;}"},
        {"limits",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimlim(true);
             (void)s.setDimtp(0.1);
             (void)s.setDimtm(0.05);
         },
         10.0, nullptr, u"\\A1;\\S10.1000^9.9500;"},
        // Fractions of the value stack at DIMTFAC of the text's height, across or diagonally as DIMFRAC says, or
        // stand in the line; those of tolerances stay in the line.
        {"stacked fraction",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimlunit(5);
             (void)s.setDimtfac(0.5);
         },
         1.5, nullptr, u"\\A1;1{\\H0.500000x;\\S1/2;}"},
        {"diagonal fraction",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimlunit(5);
             (void)s.setDimfrac(1);
         },
         1.5, nullptr, u"\\A1;1{\\H1.000000x;\\S1#2;}"},
        {"fraction in the line",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimlunit(5);
             (void)s.setDimfrac(2);
         },
         1.5, nullptr, u"\\A1;1 1/2"},
        {"fractions of the alternate value and of tolerances",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimalt(true);
             (void)s.setDimaltu(5);
             (void)s.setDimaltf(1.0);
             (void)s.setDimlunit(5);
             (void)s.setDimtol(true);
             (void)s.setDimtp(0.5);
             (void)s.setDimtm(0.5);
         },
         1.5, nullptr, u"\\A1;1{\\H1.000000x;\\S1/2;}\u00b11/2 [1{\\H1.000000x;\\S1/2;}\u00b11/2]"},
        // The slash of a fraction inside a stack is escaped, or it would stack again.
        {"fractions of stacked tolerances",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimlunit(5);
             (void)s.setDimtol(true);
             (void)s.setDimtp(0.5);
             (void)s.setDimtm(0.25);
         },
         1.5, nullptr, u"\\A1;1{\\H1.000000x;\\S1/2;}\\S+1\\/2^-1\\/4;"},
        // Limits read as tolerances do: in the tolerance precision, whatever that of the value.
        {"limits in the tolerance precision",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimlim(true);
             (void)s.setDimtp(0.1);
             (void)s.setDimtm(0.05);
             (void)s.setDimdec(1);
             (void)s.setDimtdec(3);
         },
         10.0, nullptr, u"\\A1;\\S10.100^9.950;"},
        {"alternate units",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimalt(true);
             (void)s.setDimaltf(25.4);
             (void)s.setDimaltd(2);
         },
         10.0, nullptr, u"\\A1;10.0000 [254.00]"},
        {"suffix", [](KoDbDimStyleTableRecord& s) { (void)s.setDimpost(u"<> mm"); }, 10.0, nullptr, u"\\A1;10.0000 mm"},
        {"user text around the value", {}, 10.0, u"about <> typ", u"\\A1;about 10.0000 typ"},
        // DIMPOST without "<>" follows every number, tolerances and limits too.
        {"suffix of every number",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimpost(u"mm");
             (void)s.setDimtol(true);
             (void)s.setDimtp(0.1);
             (void)s.setDimtm(0.1);
         },
         10.0, nullptr, u"\\A1;10.0000mm\u00b10.1000mm"},
        {"suffix of both limits",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimpost(u"mm");
             (void)s.setDimlim(true);
             (void)s.setDimtp(0.1);
             (void)s.setDimtm(0.05);
         },
         10.0, nullptr, u"\\A1;\\S10.1000mm^9.9500mm;"},
        // A closing "\X" of the suffix puts the alternate text below the line, after the number's suffix.
        {"alternate text below the line",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimpost(u"mm\\X");
             (void)s.setDimalt(true);
             (void)s.setDimaltf(25.4);
             (void)s.setDimaltd(2);
         },
         10.0, nullptr, u"\\A1;10.0000mm\\X [254.00]"},
        // "[]" before "<>" puts the alternate value first.
        {"alternate value first",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimalt(true);
             (void)s.setDimaltf(25.4);
             (void)s.setDimaltd(2);
         },
         10.0, u"[]<>", u"\\A1; [254.00]10.0000"},
        // The legacy underline codes of DIMAPOST become the MText switches, on and then off.
        {"alternate prefix and suffix",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimalt(true);
             (void)s.setDimaltf(25.4);
             (void)s.setDimaltd(2);
             (void)s.setDimapost(u"%%u[]%%u");
         },
         10.0, nullptr, u"\\A1;10.0000 [\\L254.00\\l]"},
        // Stacked tolerances raise the brackets of the alternate text to 2.4 text heights, each a group of its own.
        {"brackets as high as the stack",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimalt(true);
             (void)s.setDimaltf(25.4);
             (void)s.setDimaltd(2);
             (void)s.setDimtol(true);
             (void)s.setDimtp(0.1);
             (void)s.setDimtm(0.05);
         },
         10.0, nullptr, u"\\A1;10.0000\\S+0.1000^-0.0500; {\\o\\l\\H0.432;[}254.00\\S+2.54^-1.27;{\\o\\l\\H0.432;]}"},
        // A "\\X" that is all of DIMPOST has no alternate text to put below the line without alternate units, and
        // goes; with them it stays after the number.
        {"a lone below-line marker without alternate units",
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimpost(u"\\X"); }, 10.0, u"R<>", u"\\A1;R10.0000"},
        {"a lone below-line marker with alternate units",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimpost(u"\\X");
             (void)s.setDimalt(true);
             (void)s.setDimaltf(25.4);
             (void)s.setDimaltd(2);
         },
         10.0, u"<>[] REF", u"\\A1;10.0000\\X [254.00] REF"},
        // A text without a place for the value is still joined as the only piece.
        {"user text alone", {}, 10.0, u"Hello", u"\\A1;Hello"},
        {"no text", {}, 10.0, u" ", u" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id = rotated(10.0, c.style);
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
        std::u16string text;
        EXPECT_EQ(dimension->formatMeasurement(text, c.value, c.user), Tarn::eOk);
        EXPECT_EQ(text, c.expected);
        (void)dimension->close();
    }
}

// Numbers in the desktop's own format (DIMLUNIT 6) take the user's digit groups and decimal separator, the value
// and its tolerances alike, whatever DIMDSEP says; a decimal number takes DIMDSEP and no groups.
TEST_F(DimensionLayoutTest, DesktopNumbersTakeTheUsersSeparators)
{
    kodb::platform::IniFile profile;
    profile.write(u"intl", u"sThousand", u".");
    profile.write(u"intl", u"sDecimal", u",");
    ASSERT_EQ(profile.save(kodb::platform::configurationFolder() + u"/win.ini"), kodb::platform::SystemError::success);
    IS_WinIniChanged();
    struct Case
    {
        const char* name;
        std::int32_t units;
        std::u16string expected;
    };
    const Case cases[] = {
        {"desktop", 6, u"\\A1;1.234,5000\\S+0,1000^-0,0500;"},
        {"decimal", 2, u"\\A1;1234;5000\\S+0;1000^-0;0500;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id = rotated(10.0, [&](KoDbDimStyleTableRecord& s) {
            (void)s.setDimlunit(c.units);
            (void)s.setDimdsep(u';');
            (void)s.setDimtol(true);
            (void)s.setDimtp(0.1);
            (void)s.setDimtm(0.05);
        });
        KoDbRotatedDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
        std::u16string text;
        EXPECT_EQ(dimension->formatMeasurement(text, 1234.5, nullptr), Tarn::eOk);
        EXPECT_EQ(text, c.expected);
        (void)dimension->close();
    }
    profile.removeSection(u"intl");
    ASSERT_EQ(profile.save(kodb::platform::configurationFolder() + u"/win.ini"), kodb::platform::SystemError::success);
    IS_WinIniChanged();
}

// A dimension's numbers follow its style's units, whatever units, precision and unit mode the drawing shows.
TEST_F(DimensionLayoutTest, TheDrawingsUnitsLeaveTheMeasurementAlone)
{
    ASSERT_EQ(mDrawing.setLunits(4), Tarn::eOk);
    ASSERT_EQ(mDrawing.setLuprec(0), Tarn::eOk);
    ASSERT_EQ(mDrawing.setUnitmode(1), Tarn::eOk);
    const KoDbObjectId id = rotated(10.0, [](KoDbDimStyleTableRecord& s) { (void)s.setDimdec(2); });
    KoDbRotatedDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    std::u16string text;
    EXPECT_EQ(dimension->formatMeasurement(text, 10.0, nullptr), Tarn::eOk);
    EXPECT_EQ(text, u"\\A1;10.00");
    (void)dimension->close();
}

// Whatever brings erased parts of a dimension's block back or moves them, the walks that pass erased entries hand
// out exactly the entries that are not erased, from either end: after many rebuilds, their undo and redo, a further
// rebuild, and in the drawing read back from a file, in a copy of the whole drawing and in a deep clone.
TEST_F(DimensionLayoutTest, WalksPassingErasedPartsHandOutTheLiveOnesWhateverBroughtThemBack)
{
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& undo = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    const KoDbObjectId id = rotated(10.0);
    const auto check = [&](KoDbObjectId block, const char* when) {
        SCOPED_TRACE(when);
        KoDbBlockTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForRead), Tarn::eOk);
        std::vector<KoDbObjectId> skipping, backward, filtered;
        KoDbBlockTableRecordIterator* walk = nullptr;
        ASSERT_EQ(record->newIterator(walk, true, true), Tarn::eOk);
        for (; !walk->done(); walk->step(true, true)) {
            KoDbObjectId entry;
            EXPECT_EQ(walk->getEntityId(entry), Tarn::eOk);
            skipping.push_back(entry);
        }
        delete walk;
        ASSERT_EQ(record->newIterator(walk, false, true), Tarn::eOk);
        for (; !walk->done(); walk->step(false, true)) {
            KoDbObjectId entry;
            EXPECT_EQ(walk->getEntityId(entry), Tarn::eOk);
            backward.insert(backward.begin(), entry);
        }
        delete walk;
        ASSERT_EQ(record->newIterator(walk, true, false), Tarn::eOk);
        for (; !walk->done(); walk->step(true, false)) {
            KoDbObjectId entry;
            EXPECT_EQ(walk->getEntityId(entry), Tarn::eOk);
            if (!entry.isErased())
                filtered.push_back(entry);
        }
        delete walk;
        EXPECT_EQ(record->close(), Tarn::eOk);
        EXPECT_FALSE(filtered.empty());
        EXPECT_EQ(skipping, filtered);
        EXPECT_EQ(backward, filtered);
    };
    const KoDbObjectId block = graphicsBlock(id);
    undo.writeControl(KoDbImpUndoController::kCommand);
    for (int i = 0; i < 120; ++i)
        rebuild(id);
    check(block, "after rebuilds");
    ASSERT_EQ(undo.undoCommand(1), Tarn::eOk);
    check(block, "undone");
    ASSERT_EQ(undo.redo(), Tarn::eOk);
    check(block, "redone");
    rebuild(id);
    check(block, "rebuilt after the redo");
    ASSERT_EQ(undo.undoCommand(1), Tarn::eOk);
    check(block, "undone again");
    ASSERT_EQ(undo.redo(), Tarn::eOk);
    check(block, "redone again");
    for (int i = 0; i < 120; ++i)
        rebuild(id);
    check(block, "rebuilt again");

    kodb::test::TempFolder folder;
    const std::u16string file = folder.file("rebuilt.zsf");
    ASSERT_EQ(mDrawing.saveAs(file.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(file.c_str()), Tarn::eOk);
    KoDbObjectId readBlock;
    ASSERT_EQ(back.getKoDbObjectId(readBlock, false, block.handle()), Tarn::eOk);
    check(readBlock, "read back");

    // The dimension's block in another drawing: the first dimension of its model space.
    const auto blockIn = [&](KoDbDatabase& drawing) {
        KoDbBlockTableRecord* space = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(space, drawing.currentSpaceId(), KoDb::kForRead), Tarn::eOk);
        KoDbObjectId found;
        KoDbBlockTableRecordIterator* walk = nullptr;
        EXPECT_EQ(space->newIterator(walk), Tarn::eOk);
        for (; !walk->done() && found.isNull(); walk->step()) {
            KoDbObjectId entry;
            (void)walk->getEntityId(entry);
            KoDbObjectPointer<KoDbDimension> dimension(entry, KoDb::kForRead);
            if (dimension.status() == Tarn::eOk)
                found = dimension->dimBlockId();
        }
        delete walk;
        (void)space->close();
        return found;
    };
    KoDbDatabase* copy = nullptr;
    ASSERT_EQ(mDrawing.wblock(copy), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> owned(copy);
    check(blockIn(*copy), "written out whole");

    KoArray<KoDbObjectId> ids;
    ids.append(id);
    KoDbIdMapping mapping;
    ASSERT_EQ(mDrawing.deepCloneObjects(ids, mDrawing.currentSpaceId(), mapping), Tarn::eOk);
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(mapping.compute(pair));
    check(graphicsBlock(pair.value()), "deep clone");
    rebuild(pair.value());
    check(graphicsBlock(pair.value()), "deep clone rebuilt");
    check(block, "the original after its clone");
}

} // namespace

// Stacked tolerances align at their decimal separators when the dimension, or else its style, says so.
TEST_F(DimensionLayoutTest, StackedTolerancesFollowTheirAlignment)
{
    const auto tolerances = [](KoDbDimStyleTableRecord& s) {
        (void)s.setDimtol(true);
        (void)s.setDimtp(0.1);
        (void)s.setDimtm(0.05);
    };
    const auto textOf = [&](KoDbObjectId id, const std::function<void(KoDbRotatedDimension&)>& edit) {
        KoDbRotatedDimension* dimension = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (edit)
            edit(*dimension);
        std::u16string text;
        EXPECT_EQ(dimension->formatMeasurement(text, 10.0, nullptr), Tarn::eOk);
        (void)dimension->close();
        return text;
    };
    const KoDbObjectId own = rotated(10.0, tolerances);
    EXPECT_EQ(textOf(own, {}), u"\\A1;10.0000\\S+0.1000^-0.0500;");
    EXPECT_EQ(textOf(own, [](KoDbRotatedDimension& d) { EXPECT_TRUE(kodbSetDimTolAlign(&d, 1, false)); }),
              u"\\A1;10.0000\\S+0.1000~.-0.0500;");

    const KoDbObjectId byStyle = rotated(10.0, tolerances);
    EXPECT_EQ(textOf(byStyle,
                     [](KoDbRotatedDimension& d) {
                         KoDbObject* style = nullptr;
                         ASSERT_EQ(kodbOpenKoDbObject(style, d.dimensionStyle(), KoDb::kForWrite), Tarn::eOk);
                         EXPECT_TRUE(kodbSetDimTolAlign(style, 1, false));
                         (void)style->close();
                     }),
              u"\\A1;10.0000\\S+0.1000~.-0.0500;");
}

// Each kind lays out through a layout class registered under its own name, all of them layouts.
TEST_F(DimensionLayoutTest, EachKindsLayoutIsAClassOfItsOwnName)
{
    const std::vector<std::pair<KoDbDimension*, const char16_t*>> kinds = {
        {new KoDbAlignedDimension, u"KoDbDimAlignedLayout"},
        {new KoDbRotatedDimension, u"KoDbDimAlignedLayout"},
        {new KoDbOrdinateDimension, u"KoDbDimOrdinateLayout"},
        {new KoDbRadialDimension, u"KoDbDimRadialLayout"},
        {new KoDbDiametricDimension, u"KoDbDimDiametricLayout"},
        {new KoDbRadialDimensionLarge, u"KoDbDimRadialLargeLayout"},
        {new KoDb3PointAngularDimension, u"KoDbDim3PointAngularLayout"},
        {new KoDb2LineAngularDimension, u"KoDbDim2LineAngularLayout"},
        {new KoDbArcDimension, u"KoDbDimArcLayout"},
    };
    for (const auto& [made, name] : kinds) {
        const std::unique_ptr<KoDbDimension> dimension(made);
        const std::unique_ptr<KoDbDimLayout> layout = static_cast<KoDbImpDimension*>(made->imp())->createLayout();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(korxSysClasses()->getAt(name), static_cast<KoRxObject*>(layout->isA()));
        EXPECT_TRUE(layout->isKindOf(KoDbDimLayout::desc()));
    }
    EXPECT_NE(korxSysClasses()->getAt(u"KoDbDimLayout"), nullptr);
}

// The first rebuild of a dimension makes its block, and the block table's close is heard by a host that listens to
// write closes. What that host changes of the dimension is what the layout finds: its graphics are those of a twin
// that had the change before its rebuild.
TEST_F(DimensionLayoutTest, TheFirstLayoutFindsWhatAHostChangedAsTheBlockWasMade)
{
    struct Annotating : KoDbHostDocumentListener
    {
        KoDbDimension* dimension = nullptr;
        void objectClosedForWrite(const KoDbObject* object) override
        {
            if (dimension && KoDbBlockTable::cast(object))
                (void)kodbSetAnnotative(std::exchange(dimension, nullptr), true);
        }
    } host;
    const auto firstRebuild = [&](bool byHost) {
        KoDbBlockTableRecord* space = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(space, mDrawing.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
        auto* dimension =
            new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
        KoDbObjectId id;
        EXPECT_EQ(space->appendKoDbEntity(id, dimension), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        EXPECT_EQ(dimension->setDimscale(3.0), Tarn::eOk);
        if (byHost)
            host.dimension = dimension;
        else
            EXPECT_EQ(kodbSetAnnotative(dimension, true), Tarn::eOk);
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        EXPECT_EQ(host.dimension, nullptr);
        EXPECT_TRUE(kodbAnnotative(dimension));
        const std::vector<std::string> built = contentsOf(dimension->dimBlockId());
        EXPECT_EQ(dimension->close(), Tarn::eOk);
        return built;
    };
    getGlobalsOf(&mDrawing)->setReportsWriteCloses(true);
    mHost.setDocumentListener(&host);
    const std::vector<std::string> twin = firstRebuild(false);
    const std::vector<std::string> heard = firstRebuild(true);
    mHost.setDocumentListener(nullptr);
    getGlobalsOf(&mDrawing)->setReportsWriteCloses(false);
    ASSERT_FALSE(twin.empty());
    EXPECT_EQ(heard, twin);
}
