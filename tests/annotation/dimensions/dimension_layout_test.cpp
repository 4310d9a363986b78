// The graphics that the layout engine gives aligned and rotated dimensions, against figures worked out by hand for
// a set of styles, and the block that holds them: made, rebuilt, placed, saved and read back.
//
// The drawing's text style draws with a font of known metrics: a text of n characters at height h is 0.75 n h
// wide and h high. With the default style (DIMTXT 0.18, DIMGAP 0.09, DIMASZ 0.18, DIMEXO 0.0625, DIMEXE 0.18,
// DIMDEC 4) the value "10.0000" is 0.945 wide, so its box reaches 0.5625 (half the width and a gap) to each side.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/layout/gaps.h"
#include "support/recording_draw.h"
#include "text/entities/text_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using kodb::test::describe;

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

} // namespace
