#include "svg_draw.h"

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace floorplan {

namespace {

constexpr double kPi = std::numbers::pi;

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", value);
    std::string out = text;
    while (out.size() > 1 && out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out == "-0" ? "0" : out;
}

std::string point(const KoGePoint3d& p)
{
    return number(p.x) + "," + number(p.y);
}

std::string hex(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof(text), "#%06x", rgb & 0xFFFFFFu);
    return text;
}

// White on screen is black on paper, as is anything that has no colour of its own to give.
std::string strokeOfIndex(std::int32_t index)
{
    if (index <= 0 || index == 7 || index > 255)
        return "#000000";
    return hex(kodbiGetRGB(index));
}

std::string strokeOf(const KoCmEntityColor& color)
{
    if (color.isByColor())
        return hex((std::uint32_t(color.red()) << 16) | (std::uint32_t(color.green()) << 8) | color.blue());
    return strokeOfIndex(color.colorIndex());
}

bool sameName(const char16_t* name, std::u16string_view wanted)
{
    if (!name)
        return false;
    std::size_t at = 0;
    for (; name[at] && at < wanted.size(); ++at) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(name[at]) != lower(wanted[at]))
            return false;
    }
    return !name[at] && at == wanted.size();
}

// An arc in the plan from its start, sweeping counter-clockwise by sweep (clockwise when negative). SVG draws a
// whole turn only in two halves.
std::string arcPath(const KoGePoint3d& center, double radius, double startAngle, double sweep,
                    std::vector<KoGePoint3d>& frame)
{
    sweep = std::clamp(sweep, -2 * kPi, 2 * kPi);
    auto at = [&](double angle) {
        return KoGePoint3d(center.x + radius * std::cos(angle), center.y + radius * std::sin(angle), 0);
    };
    const int pieces = std::fabs(sweep) > kPi ? 2 : 1;
    std::string data = "M" + point(at(startAngle));
    frame.push_back(at(startAngle));
    for (int piece = 1; piece <= pieces; ++piece) {
        const KoGePoint3d end = at(startAngle + sweep * piece / pieces);
        data += " A" + number(radius) + "," + number(radius) + " 0 0," + (sweep > 0 ? "1 " : "0 ") + point(end);
        frame.push_back(end);
    }
    // The frame takes the arc's extreme points in the four directions that it passes.
    for (int quarter = -8; quarter <= 8; ++quarter) {
        const double angle = quarter * kPi / 2;
        const double from = std::min(startAngle, startAngle + sweep), to = std::max(startAngle, startAngle + sweep);
        if (angle > from && angle < to)
            frame.push_back(at(angle));
    }
    return data;
}

} // namespace

class SvgDraw::Traits : public KoGiDrawableTraits
{
public:
    void setColor(std::uint16_t index) override { (void)mColor.setColorIndex(static_cast<std::int16_t>(index)); }
    void setTrueColor(const KoCmEntityColor& color) override { mColor = color; }
    void setLayer(KoDbObjectId id) override { mLayer = id; }
    void setLineType(KoDbObjectId id) override { mLinetype = id; }
    void setSelectionMarker(std::int64_t) override {}
    void setFillType(KoGiFillType type) override { mFill = type; }
    void setLineWeight(std::int32_t weight) override { mWeight = weight; }
    void setLineTypeScale(double scale) override { mScale = scale; }
    void setThickness(double thickness) override { mThickness = thickness; }

    std::uint16_t color() const override { return static_cast<std::uint16_t>(mColor.colorIndex()); }
    KoCmEntityColor trueColor() const override { return mColor; }
    KoDbObjectId layerId() const override { return mLayer; }
    KoDbObjectId lineTypeId() const override { return mLinetype; }
    KoGiFillType fillType() const override { return mFill; }
    std::int32_t lineWeight() const override { return mWeight; }
    double lineTypeScale() const override { return mScale; }
    double thickness() const override { return mThickness; }

private:
    KoCmEntityColor mColor{KoCmEntityColor::kByLayer};
    KoDbObjectId mLayer;
    KoDbObjectId mLinetype;
    KoGiFillType mFill = kKoGiFillNever;
    std::int32_t mWeight = 0;
    double mScale = 1.0;
    double mThickness = 0.0;
};

// Every primitive becomes one path. Each answers false: drawing goes on. What has no meaning in a plan drawing of lines
// (text, images, meshes) is left out, the texts of the dimensions among it.
class SvgDraw::Geometry : public KoGiWorldGeometry2
{
public:
    explicit Geometry(const SvgDraw& owner) : mOwner(owner) {}

    // Block references draw their blocks through a model transform; the stack holds the product of them all.
    void getModelToWorldTransform(KoGeMatrix3d& transform) const override { transform = mStack.back(); }
    void getWorldToModelTransform(KoGeMatrix3d& transform) const override
    {
        transform = mStack.back();
        (void)transform.invert();
    }
    // A plan is drawn from above: an entity's own plane counts only through the transforms of its references.
    bool pushModelTransform(const KoGeVector3d&) override
    {
        mStack.push_back(mStack.back());
        return false;
    }
    bool pushModelTransform(const KoGeMatrix3d& transform) override
    {
        mStack.push_back(mStack.back() * transform);
        return false;
    }
    bool popModelTransform() override
    {
        if (mStack.size() > 1)
            mStack.pop_back();
        return false;
    }

    bool circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) const override
    {
        return circularArc(center, radius, normal, KoGeVector3d(1, 0, 0), 2 * kPi, kKoGiArcChord);
    }
    bool circle(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& third) const override
    {
        KoGePoint3d center;
        double radius = 0;
        if (!circumcircle(first, second, third, center, radius))
            return polyline3(first, second, third);
        // The points are in model coordinates, and so is the circle through them.
        return circle(center, radius, KoGeVector3d(0, 0, 1));
    }
    bool circularArc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,
                     const KoGeVector3d& startVector, double sweep, KoGiArcType type) const override
    {
        // Seen from below, or through a mirroring reference, the arc turns the other way.
        const KoGeMatrix3d& m = mStack.back();
        const double turn = (normal.z < 0 ? -1.0 : 1.0) * (m.isMirroring() ? -1.0 : 1.0);
        const KoGePoint3d c = m * center;
        const KoGeVector3d along = m * (startVector.length() > 0 ? startVector / startVector.length() : startVector);
        const double r = radius * along.length();
        const double start = std::atan2(along.y, along.x);
        drawArc(c, r, start, sweep * turn, type);
        return false;
    }
    bool circularArc(const KoGePoint3d& start, const KoGePoint3d& through, const KoGePoint3d& end,
                     KoGiArcType type) const override
    {
        const KoGePoint3d first = mStack.back() * start, middle = mStack.back() * through, last = mStack.back() * end;
        KoGePoint3d center;
        double radius = 0;
        if (!circumcircle(first, middle, last, center, radius))
            return polyline3(first, middle, last);
        const double a0 = std::atan2(first.y - center.y, first.x - center.x);
        const double a2 = std::atan2(last.y - center.y, last.x - center.x);
        const double turn = (middle.x - first.x) * (last.y - middle.y) - (middle.y - first.y) * (last.x - middle.x);
        double sweep = turn > 0 ? a2 - a0 : a0 - a2;
        while (sweep <= 0)
            sweep += 2 * kPi;
        drawArc(center, radius, a0, turn > 0 ? sweep : -sweep, type);
        return false;
    }
    bool polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d*, std::int64_t) const override
    {
        return path(count, points, false, false);
    }
    bool polygon(std::uint32_t count, const KoGePoint3d* points) const override
    {
        return path(count, points, true, mOwner.mTraits->fillType() == kKoGiFillAlways);
    }
    bool mesh(std::uint32_t, std::uint32_t, const KoGePoint3d*, const KoGiEdgeData*, const KoGiFaceData*,
              const KoGiVertexData*) const override
    {
        return false;
    }
    bool shell(std::uint32_t, const KoGePoint3d*, std::uint32_t, const std::int32_t*, const KoGiEdgeData*,
               const KoGiFaceData*, const KoGiVertexData*) const override
    {
        return false;
    }
    bool text(const KoGePoint3d&, const KoGeVector3d&, const KoGeVector3d&, double, double, double,
              const char16_t*) const override
    {
        return false;
    }
    bool text(const KoGePoint3d&, const KoGeVector3d&, const KoGeVector3d&, const char16_t*, std::int32_t, bool,
              const KoGiTextStyle&) const override
    {
        return false;
    }
    bool xline(const KoGePoint3d&, const KoGePoint3d&) const override { return false; }
    bool ray(const KoGePoint3d&, const KoGePoint3d&) const override { return false; }
    // Declined: polylines then draw their segments through the primitives above.
    bool pline(const KoDbPolyline&, std::uint32_t, std::uint32_t) const override { return true; }
    bool draw(KoGiDrawable* drawable) const override
    {
        if (drawable)
            mOwner.drawNested(*drawable);
        return false;
    }
    bool pushClipBoundary(KoGiClipBoundary*) override { return false; }
    void popClipBoundary() override {}
    void setExtents(const KoGePoint3d*) const override {}
    bool pushPositionTransform(KoGiTransformBehavior, const KoGePoint2d&) override { return false; }
    bool pushScaleTransform(KoGiTransformBehavior, const KoGePoint2d&) override { return false; }
    bool pushOrientationTransform(KoGiTransformBehavior) override { return false; }
    bool popTransform() override { return false; }
    bool image(std::uint32_t, std::uint32_t, const std::uint32_t*, const KoGePoint3d&, const KoGeVector3d&,
               const KoGeVector3d&, std::uint32_t) const override
    {
        return false;
    }
    bool rowOfDots(std::uint32_t, const KoGePoint3d&, const KoGeVector3d&) const override { return false; }
    bool ellipticalArc(const KoGePoint3d&, const KoGeVector3d&, double, double, double, double, double,
                       KoGiArcType) const override
    {
        return false;
    }
    bool polyPolygon(std::uint32_t, const std::uint32_t*, const KoGePoint3d*, std::uint32_t,
                     const std::uint32_t*) const override
    {
        return false;
    }

private:
    static bool circumcircle(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& center,
                             double& radius)
    {
        const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
        if (std::fabs(d) < 1e-12)
            return false;
        const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
        center = KoGePoint3d((a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                             (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d, 0);
        radius = std::hypot(a.x - center.x, a.y - center.y);
        return true;
    }
    void drawArc(const KoGePoint3d& center, double radius, double start, double sweep, KoGiArcType type) const
    {
        std::vector<KoGePoint3d> frame;
        std::string data = arcPath(center, radius, start, sweep, frame);
        if (type == kKoGiArcSector)
            data += " L" + point(center) + " Z";
        else if (type == kKoGiArcChord)
            data += " Z";
        mOwner.addPath(data, frame, false);
    }
    // Three points of model coordinates in a row.
    bool polyline3(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c) const
    {
        const KoGePoint3d points[] = {a, b, c};
        return path(3, points, false, false);
    }
    bool path(std::uint32_t count, const KoGePoint3d* points, bool closed, bool filled) const
    {
        if (count == 0)
            return false;
        std::vector<KoGePoint3d> frame;
        for (std::uint32_t i = 0; i < count; ++i)
            frame.push_back(mStack.back() * points[i]);
        std::string data = "M" + point(frame[0]);
        for (std::uint32_t i = 1; i < count; ++i)
            data += " L" + point(frame[i]);
        mOwner.addPath(data + (closed ? " Z" : ""), frame, filled);
        return false;
    }

    const SvgDraw& mOwner;
    std::vector<KoGeMatrix3d> mStack{KoGeMatrix3d::kIdentity};
};

SvgDraw::SvgDraw(KoDbDatabase& database)
    : mDatabase(database), mGeometry(std::make_unique<Geometry>(*this)), mTraits(std::make_unique<Traits>())
{}

SvgDraw::~SvgDraw() = default;

KoGiSubEntityTraits& SvgDraw::subEntityTraits() const
{
    return *mTraits;
}

KoGiWorldGeometry& SvgDraw::geometry() const
{
    return *mGeometry;
}

bool SvgDraw::drawEntity(KoDbEntity& entity)
{
    if (entity.setAttributes(mTraits.get()) & kKoGiDrawableIsInvisible)
        return true;
    return entity.worldDraw(this);
}

// An entity of a block takes the colour and linetype of the reference where it says "by block".
void SvgDraw::drawNested(KoGiDrawable& drawable) const
{
    const KoCmEntityColor outerColor = mTraits->trueColor();
    const KoDbObjectId outerLayer = mTraits->layerId(), outerLinetype = mTraits->lineTypeId();
    const double outerScale = mTraits->lineTypeScale();
    if (!(drawable.setAttributes(mTraits.get()) & kKoGiDrawableIsInvisible)) {
        if (mTraits->trueColor().isByBlock())
            mTraits->setTrueColor(outerColor);
        if (mTraits->lineTypeId() == mDatabase.byBlockLinetype())
            mTraits->setLineType(outerLinetype);
        (void)drawable.worldDraw(const_cast<SvgDraw*>(this));
    }
    mTraits->setTrueColor(outerColor);
    mTraits->setLayer(outerLayer);
    mTraits->setLineType(outerLinetype);
    mTraits->setLineTypeScale(outerScale);
}

std::string SvgDraw::currentStroke() const
{
    const KoCmEntityColor color = mTraits->trueColor();
    if (!color.isByLayer())
        return strokeOf(color);
    KoDbObjectPointer<KoDbLayerTableRecord> layer(mTraits->layerId(), KoDb::kForRead);
    if (layer.status() != Tarn::eOk)
        return "#000000";
    const KoCmColor own = layer->color();
    if (own.isByColor())
        return hex((std::uint32_t(own.red()) << 16) | (std::uint32_t(own.green()) << 8) | own.blue());
    return strokeOfIndex(own.colorIndex());
}

// The linetype's pattern as an SVG dash list in drawing units: dashes and gaps by their lengths, dots as short
// dashes. Shapes and texts in a pattern are not drawn.
std::string SvgDraw::currentDashes() const
{
    KoDbObjectId id = mTraits->lineTypeId();
    {
        KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(id, KoDb::kForRead);
        if (linetype.status() != Tarn::eOk)
            return {};
        const char16_t* name = nullptr;
        if (linetype->getName(name) == Tarn::eOk && sameName(name, u"ByLayer")) {
            KoDbObjectPointer<KoDbLayerTableRecord> layer(mTraits->layerId(), KoDb::kForRead);
            if (layer.status() != Tarn::eOk)
                return {};
            id = layer->linetypeObjectId();
        }
    }
    KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(id, KoDb::kForRead);
    if (linetype.status() != Tarn::eOk || linetype->numDashes() < 2)
        return {};
    const double scale = mTraits->lineTypeScale() * mDatabase.ltscale();
    std::string dashes;
    bool dash = true; // SVG lists alternate, starting with a dash
    for (int i = 0; i < linetype->numDashes(); ++i) {
        const double length = linetype->dashLengthAt(i);
        if ((length >= 0) != dash)
            dashes += "0 ";
        dashes += number(std::max(std::fabs(length), 0.02) * scale) + " ";
        dash = length < 0;
    }
    if (!dash)
        dashes += "0";
    return dashes;
}

void SvgDraw::addPath(std::string data, const std::vector<KoGePoint3d>& frame, bool filled) const
{
    for (const KoGePoint3d& p : frame) {
        mLow[0] = std::min(mLow[0], p.x), mLow[1] = std::min(mLow[1], p.y);
        mHigh[0] = std::max(mHigh[0], p.x), mHigh[1] = std::max(mHigh[1], p.y);
    }
    mPaths.push_back({std::move(data), currentStroke(), currentDashes(), filled});
}

std::string SvgDraw::svg(const std::string& title) const
{
    double low[2] = {mLow[0], mLow[1]}, high[2] = {mHigh[0], mHigh[1]};
    if (mPaths.empty())
        low[0] = low[1] = 0, high[0] = high[1] = 1;
    const double size = std::max({high[0] - low[0], high[1] - low[1], 1e-6});
    const double margin = size * 0.04;
    const double width = high[0] - low[0] + 2 * margin, height = high[1] - low[1] + 2 * margin;
    const double pixels = 1000.0 / std::max(width, height);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      number(width * pixels) + "\" height=\"" + number(height * pixels) + "\" viewBox=\"" +
                      number(low[0] - margin) + " " + number(-high[1] - margin) + " " + number(width) + " " +
                      number(height) + "\">\n<title>" + title + "</title>\n";
    out += "<rect x=\"" + number(low[0] - margin) + "\" y=\"" + number(-high[1] - margin) + "\" width=\"" +
           number(width) + "\" height=\"" + number(height) + "\" fill=\"#ffffff\"/>\n";
    // Drawing units grow upwards, SVG units downwards.
    out += "<g transform=\"scale(1,-1)\" fill=\"none\" stroke-width=\"" + number(size / 500) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    for (const Path& path : mPaths) {
        out += "<path d=\"" + path.data + "\" stroke=\"" + path.stroke + "\"";
        if (path.filled)
            out += " fill=\"" + path.stroke + "\"";
        if (!path.dashes.empty())
            out += " stroke-dasharray=\"" + path.dashes + "\"";
        out += "/>\n";
    }
    return out + "</g>\n</svg>\n";
}

} // namespace floorplan
