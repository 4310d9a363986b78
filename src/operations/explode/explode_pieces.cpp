/*
 * Builds the entities and the MText strings that stand for drawn primitives. Each maker checks its
 * input before it allocates, so a null return leaves nothing to free. What it returns has been
 * added to no database here and belongs to the caller, who still has to give it traits and a
 * place.
 */
#include "operations/explode/explode_pieces.h"

#include <kodb/database/core/database.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/fonts/text_style.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/text/entities/text.h>

#include "operations/explode/explode_geometry.h"

#include <cstdio>
#include <cstring>

namespace kodb::explode {

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The first cast that succeeds picks the setter; an entity that matches none is left as it is.
void setPieceThickness(KoDbEntity& entity, double thickness)
{
    if (auto* line = KoDbLine::cast(&entity))
        (void)line->setThickness(thickness);
    else if (auto* circle = KoDbCircle::cast(&entity))
        (void)circle->setThickness(thickness);
    else if (auto* arc = KoDbArc::cast(&entity))
        (void)arc->setThickness(thickness);
    else if (auto* polyline = KoDbPolyline::cast(&entity))
        (void)polyline->setThickness(thickness);
    else if (auto* polyline2d = KoDb2dPolyline::cast(&entity))
        (void)polyline2d->setThickness(thickness);
    else if (auto* text = KoDbText::cast(&entity))
        (void)text->setThickness(thickness);
}

KoDbText* plainText(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                    double height, double width, double oblique, const char16_t* string, KoDbDatabase* database)
{
    KoDbObjectId style;
    // Index 0 stands for the first text style. The lookup comes before the allocation, so its
    // failure needs no clean-up.
    if (!database || normal.isZeroLength() || indexToObjectId(style, 0, kMemberTextStyle, database) != Tarn::eOk)
        return nullptr;
    // The same unit normal goes to the text and to the rotation, since the angle has a meaning
    // only in the plane that the text lies in.
    const KoGeVector3d unit = normal.normal();
    auto* made = new KoDbText();
    (void)made->setTextStyle(style);
    (void)made->setNormal(unit);
    (void)made->setPosition(position);
    (void)made->setTextString(string);
    (void)made->setHeight(height);
    (void)made->setWidthFactor(width);
    (void)made->setOblique(oblique);
    (void)made->setRotation(angleInPlane(direction, unit));
    return made;
}

KoDbEntity* planarOrSpacePolyline(const KoGePoint3d* points, std::uint32_t count, bool polygon)
{
    if (count < 2)
        return nullptr;
    KoGeVector3d normal;
    if (isPlanarPointRun(points, count, normal)) {
        const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
        auto* made = new KoDbPolyline(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const KoGePoint3d inPlane = KoGePoint3d(points[i]).transformBy(toPlane);
            (void)made->addVertexAt(i, KoGePoint2d(inPlane.x, inPlane.y), 0.0, -1.0, -1.0);
        }
        (void)made->setNormal(normal);
        // Every vertex has the same z in the plane, so the first one gives the elevation: points
        // at z = 5 with a z normal give 5.
        made->setElevation(KoGePoint3d(points[0]).transformBy(toPlane).z);
        made->setClosed(polygon);
        return made;
    }
    KoArray<KoGePoint3d> vertices;
    for (std::uint32_t i = 0; i < count; ++i)
        vertices.append(points[i]);
    // The 3D polyline is made open, so a polygon's last edge comes from the repeated point: four
    // corners become five vertices.
    if (polygon)
        vertices.append(points[0]);
    return new KoDb3dPolyline(KoDb::k3dSimplePoly, vertices, false);
}

namespace {

void appendAscii(std::u16string& to, const char* text)
{
    // Going through unsigned char keeps a byte above 127 from being sign-extended: 0x80 becomes
    // 0x0080, not 0xFF80.
    for (; *text; ++text)
        to.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

void appendValue(std::u16string& to, const char16_t* code, double value)
{
    // Zero writes no code, and neither does NaN, because the comparison is negated. A width of 0.8
    // writes \W0.8000000000; with the semicolon that ends the code.
    if (!(value > 1e-10))
        return;
    char digits[64];
    (void)std::snprintf(digits, sizeof digits, "%.10f;", value);
    to += code;
    appendAscii(to, digits);
}

void appendNumber(std::u16string& to, std::int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and the terminator, so 16 are enough.
    char digits[16];
    (void)std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    appendAscii(to, digits);
}

} // namespace

std::u16string styledTextContents(const KoGiTextStyle& style, const std::u16string& run)
{
    std::u16string contents;
    char16_t* typeface = nullptr;
    bool bold = false, italic = false;
    std::int32_t charset = 0, pitchAndFamily = 0;
    // A typeface counts only when the call succeeds and the name is not empty; otherwise the font
    // files are used. Arial, bold, with charset 0 and pitch 34 gives \fArial|b1|i0|c0|p34;
    const bool hasFace =
        style.font(typeface, bold, italic, charset, pitchAndFamily) == Tarn::eOk && typeface && *typeface;
    if (hasFace) {
        contents += u"\\f";
        contents += typeface;
        contents += bold ? u"|b1" : u"|b0";
        contents += italic ? u"|i1" : u"|i0";
        contents += u"|c";
        appendNumber(contents, charset);
        contents += u"|p";
        appendNumber(contents, pitchAndFamily);
        contents += u";";
    } else {
        const std::u16string file = style.fileName() ? style.fileName() : u"";
        const std::u16string bigFont = style.bigFontFileName() ? style.bigFontFileName() : u"";
        // Either file name is enough for the code. A lone big font leaves the first place empty,
        // as in \F,big; and with neither name the run gets no font code.
        if (!file.empty() || !bigFont.empty()) {
            contents += u"\\F" + file;
            if (!bigFont.empty())
                contents += u"," + bigFont;
            contents += u";";
        }
    }
    // font() hands the name over as an array, which is freed once both branches are done with it.
    delete[] typeface;
    appendValue(contents, u"\\W", style.xScale());
    appendValue(contents, u"\\Q", style.obliquingAngle());
    appendValue(contents, u"\\T", style.trackingPercent());
    // Both switches are written even when off, so the run does not take over the state of text
    // before it.
    contents += style.isOverlined() ? u"\\O" : u"\\o";
    contents += style.isUnderlined() ? u"\\L" : u"\\l";
    // The run is shown as it was drawn: what MText would read as a code is escaped.
    for (const char16_t c : run) {
        // The run a{b becomes a\{b, so the brace is shown instead of opening a group.
        if (c == u'\\' || c == u'{' || c == u'}')
            contents.push_back(u'\\');
        contents.push_back(c);
    }
    return contents;
}

} // namespace kodb::explode
