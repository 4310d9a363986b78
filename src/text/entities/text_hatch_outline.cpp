// The box that a hatch keeps clear around a text or an MText that bounds it: the text's own box with a margin of a
// quarter of its height on every side.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "entities/hatches/loops/hatch_boundary.h"
#include "fonts/font_resolution.h"
#include "fonts/text_boxes.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <cmath>
#include <string>

namespace {

// Fractions of a height. A text box 4 units high gets a margin of 1, or 0.1 when its style is
// vertical. An MText applies the first fraction to its text height, not to the height of its box.
constexpr double kMarginOfHeight = 0.25;
constexpr double kVerticalMarginOfHeight = 0.025;

// Compares unit vectors and ignores the sign: (0,0,1) against (0,0,-1) gives 1 and passes, against
// (1,0,0) it gives 0 and counts as edge-on. Seen edge-on, the box would shrink to a line that
// encloses no area.
bool edgeOn(const KoGeVector3d& textNormal, const KoGeVector3d& normal)
{
    return std::fabs(textNormal.normal().dotProduct(normal.normal())) < 1e-10;
}

// An eOk with the corners left untouched means that there is nothing to outline, so a caller has
// to test the vector as well as the status.
Tarn::ErrorStatus textCorners(const KoDbText& text, const KoGeVector3d& normal, std::vector<KoGePoint3d>& corners)
{
    if (edgeOn(text.normal(), normal))
        return Tarn::eInvalidInput;
    if (const auto* attribute = KoDbAttribute::cast(&text); attribute && attribute->isInvisible())
        return Tarn::eInvalidInput;
    const KoDbImpText& imp = *text.textImp();
    std::u16string string;
    // An attribute definition is bounded by its tag. A null tag becomes the empty string and so
    // ends as nothing to outline.
    if (const auto* definition = KoDbAttributeDefinition::cast(&text))
        string = definition->tagConst() ? definition->tagConst() : u"";
    else
        string = kodb::displayedText(imp);
    if (string.empty())
        return Tarn::eOk;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // A text outside a drawing is measured with the fonts of the working database. Without either
    // the call fails below.
    KoDbDatabase* drawing = text.database() ? text.database() : (host ? host->workingDatabase() : nullptr);
    // No style gives index -1, which is replaced by the first record of the table.
    const std::int32_t index = imp.styleIndex() < 0 ? 0 : imp.styleIndex();
    if (!drawing || kodb::getts(index, drawing) < 0)
        return Tarn::eInvalidInput;
    KoDbObjectPointer<KoDbTextStyleTableRecord> style(text.textStyle(), KoDb::kForRead);
    const bool styleOpen = style.status() == Tarn::eOk;
    const bool codirectional = normal.isCodirectionalTo(text.normal());
    std::int32_t flags = styleOpen ? style->flagBits() : 0;
    // Seen from behind, left and right swap, so the mirroring is judged relative to the hatch
    // normal: mirrored and codirectional sets the bit, and so does unmirrored and seen from
    // behind. The other two cases leave it alone.
    if (text.isMirroredInX() == codirectional)
        flags += 2;
    if (text.isMirroredInY())
        flags += 4;
    KoGePoint3d insertion = text.position();
    insertion.transformBy(KoGeMatrix3d::worldToPlane(normal));
    KoGePoint3d box[4];
    (void)kodb::placedTextCorners(insertion, normal, text.height(), string.c_str(), text.rotation(), text.widthFactor(),
                                  text.oblique(), flags, index, drawing, box);
    // Whether the margin is the vertical one depends on the style, so without the record the bare
    // box is returned.
    if (!styleOpen) {
        corners.assign(box, box + 4);
        return Tarn::eOk;
    }
    KoGeVector3d up = box[3] - box[0];
    if (up.isZeroLength())
        return Tarn::eOk;
    // Taken from the length of up before the next line rescales that vector to the margin.
    const double margin = up.length() * (style->isVertical() ? kVerticalMarginOfHeight : kMarginOfHeight);
    up = up.normal() * margin;
    KoGeVector3d side = up.perpVector();
    if (side.isZeroLength())
        return Tarn::eOk;
    side = side.normal() * margin;
    // The same test as for the flag above: where the box runs the other way, the sign turns so
    // that the corners still move outwards.
    if (text.isMirroredInX() == codirectional)
        side = -side;
    // Corners 0 and 3 move along side, 1 and 2 against it; 0 and 1 move down, 2 and 3 up. A height
    // of 4 with a margin of 1 becomes 6.
    box[0] += side - up;
    box[1] += -side - up;
    box[2] += -side + up;
    box[3] += side + up;
    corners.assign(box, box + 4);
    return Tarn::eOk;
}

Tarn::ErrorStatus mtextCorners(const KoDbMText& mtext, const KoGeVector3d& normal, std::vector<KoGePoint3d>& corners)
{
    if (edgeOn(mtext.normal(), normal))
        return Tarn::eInvalidInput;
    KoGePoint3dArray points;
    if (mtext.getBoundingPoints(points) != Tarn::eOk || points.length() < 4)
        return Tarn::eInvalidInput;
    // The last two points are swapped so that the four go round the box instead of crossing it;
    // p[3] - p[0] is then an edge and not a diagonal.
    const KoGePoint3d p[4] = {points[0], points[1], points[3], points[2]};
    KoGeVector3d x = p[1] - p[0];
    KoGeVector3d y = p[3] - p[0];
    if (x.isZeroLength() || y.isZeroLength()) {
        corners.assign(p, p + 4);
        return Tarn::eOk;
    }
    x = x.normal();
    y = y.normal();
    const double h = mtext.actualHeight();
    const double w = mtext.actualWidth();
    // With a text height of 2 the margin is 0.5, and an actual size of 30 by 10 becomes 31 by 11.
    // A margin larger than the actual height is dropped altogether.
    double m = mtext.textHeight() * kMarginOfHeight;
    if (m < 0.0 || m > h)
        m = 0.0;
    const double width = w + 2.0 * m;
    const double height = h + 2.0 * m;
    KoGePoint3d c[4];
    // The width is rebuilt from the actual width, so the attachment decides which part of the
    // bounding edge stays put: its left end, its middle or its right end.
    switch (mtext.attachment()) {
    case KoDbMText::kTopLeft:
    case KoDbMText::kMiddleLeft:
    case KoDbMText::kBottomLeft:
        c[0] = p[0] - x * m - y * m;
        c[1] = c[0] + x * width;
        break;
    case KoDbMText::kTopCenter:
    case KoDbMText::kMiddleCenter:
    case KoDbMText::kBottomCenter:
        c[0] = KoGePoint3d((p[0].x + p[1].x) / 2.0, (p[0].y + p[1].y) / 2.0, (p[0].z + p[1].z) / 2.0) -
               x * (width / 2.0) - y * m;
        c[1] = c[0] + x * width;
        break;
    case KoDbMText::kTopRight:
    case KoDbMText::kMiddleRight:
    case KoDbMText::kBottomRight:
        c[1] = p[1] + x * m - y * m;
        c[0] = c[1] - x * width;
        break;
    default: corners.assign(p, p + 4); return Tarn::eOk;
    }
    c[2] = c[1] + y * height;
    c[3] = c[0] + y * height;
    corners.assign(c, c + 4);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbTextBoundaryCorners(const KoDbEntity& entity, const KoGeVector3d& normal,
                                          std::vector<KoGePoint3d>& corners)
{
    // Attributes and attribute definitions pass this cast too, and textCorners tells them apart.
    if (const auto* text = KoDbText::cast(&entity))
        return textCorners(*text, normal, corners);
    if (const auto* mtext = KoDbMText::cast(&entity))
        return mtextCorners(*mtext, normal, corners);
    return Tarn::eNotThatKindOfClass;
}

// An MText bounds a hatch by the boxes of the pieces it explodes into, each its own loop.
Tarn::ErrorStatus kodbMTextBoundaryOutlines(const KoDbEntity& entity, const KoGeVector3d& normal,
                                            std::vector<std::vector<KoGePoint3d>>& outlines)
{
    if (!KoDbMText::cast(&entity))
        return Tarn::eNotThatKindOfClass;
    KoArray<KoDbEntity*> pieces;
    // The status is kept instead of returned at once, because pieces handed out by a failed
    // explode must still be deleted below.
    const Tarn::ErrorStatus exploded = entity.explode(pieces);
    for (int i = 0; i < pieces.length(); ++i) {
        std::vector<KoGePoint3d> corners;
        // A piece that is no text, lies edge-on or has nothing to outline is skipped without
        // changing the result. Outlines are appended to what the caller already holds.
        if (exploded == Tarn::eOk && pieces[i] && kodbIsTextBoundaryKind(*pieces[i]) &&
            kodbTextBoundaryCorners(*pieces[i], normal, corners) == Tarn::eOk && !corners.empty())
            outlines.push_back(std::move(corners));
        delete pieces[i];
    }
    return exploded;
}

bool kodbIsTextBoundaryKind(const KoDbEntity& entity)
{
    return KoDbText::cast(&entity) || KoDbMText::cast(&entity);
}
