#include <kodb/fonts/text_engine.h>

#include "fonts/messages.h"
#include "fonts/outline_fonts.h"
#include "fonts/shape_interpreter.h"
#include "fonts/shape_store.h"
#include "fonts/shape_text.h"
#include "fonts/text_boxes.h"
#include "foundation/basics/thread_own.h"
#include "graphics/interface/lines_only_geometry.h"
#include "runtime/host/fatal.h"

#include <kodb/database/ids/object_id.h>
#include <kodb/fonts/text_style.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

// No chord of a text's arc spans less than this part of a turn. Glyphs are drawn at unit height, where a finer
// step shows nothing; an arc whose radius a font has scaled far beyond its glyph would otherwise take millions of
// points at a small deviation.
constexpr int kMaxSegmentsPerTurn = 512;
// The points that a text may give for each of its characters, on average over the text. A real glyph needs some
// hundreds at the usual deviations; a font whose glyphs draw more has the rest of its text left out.
constexpr std::size_t kMaxPointsPerCharacter = 1 << 14;

/// Gathers what the shape interpreter draws as polylines: a segment that starts where the last one ended
/// continues it.
class PolylineCollector final : public kodb::ShapeOutput
{
public:
    std::vector<std::int32_t> counts;
    std::vector<KoGePoint3d> points;
    double deviation = 0.01;
    // The most points that the text being drawn may give, and whether it wanted more.
    std::size_t pointLimit = 0;
    bool overLimit = false;
    // Carries the points of circles and arcs when it is not the identity.
    KoGeMatrix3d transform;
    bool transformed = false;

    void clear()
    {
        counts.clear();
        points.clear();
        overLimit = false;
    }

    /// Whether there is room for that many more points; once there is not, the text takes no more.
    bool room(std::size_t more)
    {
        if (!overLimit && points.size() + more > pointLimit)
            overLimit = true;
        return !overLimit;
    }

    void line(const KoGePoint3d& from, const KoGePoint3d& to) override
    {
        if (!room(2))
            return;
        if (!counts.empty() && counts.back() > 0 && points.back().isEqualTo(from)) {
            points.push_back(to);
            ++counts.back();
            return;
        }
        points.push_back(from);
        points.push_back(to);
        counts.push_back(2);
    }
    void circle(const KoGePoint3d& center, double radius, const KoGeVector3d&) override
    {
        if (overLimit)
            return;
        append(KoGeCircArc3d(center, KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0), radius, 0.0, 2 * std::numbers::pi),
               false);
    }
    void arc(const KoGePoint3d& center, double radius, const KoGeVector3d&, const KoGeVector3d& startVector,
             double sweep) override
    {
        if (overLimit)
            return;
        const double start = std::atan2(startVector.y, startVector.x);
        double end = start + sweep;
        if (end - start > 2 * std::numbers::pi)
            end -= 2 * std::numbers::pi;
        append(KoGeCircArc3d(center, KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0), radius, start, end), true);
    }

private:
    void append(const KoGeCircArc3d& arc, bool mayContinue)
    {
        KoGeInterval range;
        arc.getInterval(range);
        const double sweep = std::clamp(range.upperBound() - range.lowerBound(), 0.0, 2 * std::numbers::pi);
        const double radius = arc.radius();
        const KoGePoint3d center = arc.center();
        // An arc whose size or place is not a number shows nothing.
        if (!std::isfinite(sweep) || !std::isfinite(radius) || !std::isfinite(center.x) || !std::isfinite(center.y) ||
            !std::isfinite(center.z))
            return;
        // A chord of angle h deviates by r (1 - cos(h / 2)) from its arc; the step may not fall below the least.
        const double leastStep = 2 * std::numbers::pi / kMaxSegmentsPerTurn;
        const double step = 2 * std::acos(std::clamp(1.0 - deviation / radius, -1.0, 1.0));
        const int bounded = std::max(1, static_cast<int>(std::ceil(sweep / leastStep)));
        const std::size_t most = step < leastStep
                                     ? static_cast<std::size_t>(bounded) + 1
                                     : std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(sweep / step))) + 1;
        if (!room(most))
            return;
        KoGePoint3dArray samples;
        KoGeDoubleArray params;
        if (step < leastStep)
            arc.getSamplePoints(bounded + 1, samples, params);
        else
            arc.getSamplePoints(range.lowerBound(), range.upperBound(), deviation, samples, params);
        if (samples.length() == 0)
            return;
        int first = 0;
        if (mayContinue && !counts.empty() && counts.back() > 0 && points.back().isEqualTo(samples[0]))
            first = 1;
        else
            counts.push_back(0);
        for (int i = first; i < samples.length(); ++i) {
            points.push_back(transformed ? samples[i].transformBy(transform) : samples[i]);
            ++counts.back();
        }
    }
};

// The geometry of the engine's own world draw: lines, circles and arcs go to the engine's polylines, and every
// other primitive is taken without effect.
class TextEngineGeometry final : public kodb::LinesOnlyGeometry<KoGiWorldGeometry>
{
public:
    PolylineCollector* engine = nullptr;

    void getModelToWorldTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    void getWorldToModelTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    bool pushModelTransform(const KoGeVector3d&) override { return false; }
    bool pushModelTransform(const KoGeMatrix3d& transform) override
    {
        engine->transform = transform;
        engine->transformed = !transform.isEqualTo(KoGeMatrix3d::kIdentity);
        return false;
    }
    bool popModelTransform() override
    {
        engine->transform = KoGeMatrix3d::kIdentity;
        engine->transformed = false;
        return false;
    }
    bool circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) const override
    {
        engine->circle(center, radius, normal);
        return false;
    }
    bool circle(const KoGePoint3d&, const KoGePoint3d&, const KoGePoint3d&) const override { return false; }
    bool circularArc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,
                     const KoGeVector3d& startVector, double sweepAngle, KoGiArcType) const override
    {
        engine->arc(center, radius, normal, startVector, sweepAngle);
        return false;
    }
    bool circularArc(const KoGePoint3d&, const KoGePoint3d&, const KoGePoint3d&, KoGiArcType) const override
    {
        return false;
    }
    bool polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d*, std::int64_t) const override
    {
        if (count == 2)
            engine->line(points[0], points[1]);
        return false;
    }
    bool polygon(std::uint32_t, const KoGePoint3d*) const override { return false; }
    void setExtents(const KoGePoint3d*) const override {}
};

// Traits of the engine's world draw: nothing is kept, and the defaults are given back.
class TextEngineSubEntityTraits final : public KoGiSubEntityTraits
{
public:
    void setColor(std::uint16_t) override {}
    void setTrueColor(const KoCmEntityColor&) override {}
    void setLayer(KoDbObjectId) override {}
    void setLineType(KoDbObjectId) override {}
    void setSelectionMarker(std::int64_t) override {}
    void setFillType(KoGiFillType) override {}
    void setLineWeight(std::int32_t) override {}
    void setLineTypeScale(double) override {}
    void setThickness(double) override {}
    std::uint16_t color() const override { return 0; }
    KoCmEntityColor trueColor() const override { return KoCmEntityColor(KoCmEntityColor::kByColor); }
    KoDbObjectId layerId() const override { return KoDbObjectId(); }
    KoDbObjectId lineTypeId() const override { return KoDbObjectId(); }
    KoGiFillType fillType() const override { return kKoGiFillNever; }
    std::int32_t lineWeight() const override { return 0; }
    double lineTypeScale() const override { return 1.0; }
    double thickness() const override { return 0.0; }
};

// The context of the engine's world draw: no database, no plot, no clipping.
class TextEngineContext final : public KoGiContext
{
public:
    KoDbDatabase* database() const override { return nullptr; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }
};

// Thread rule for this file: each thread's own, as the text engine's state is (fonts/shape_store.h).
TextEngineGeometry& textEngineGeometry()
{
    return kodb::ThreadOwn<TextEngineGeometry>::get();
}

TextEngineSubEntityTraits& textEngineTraits()
{
    return kodb::ThreadOwn<TextEngineSubEntityTraits>::get();
}

TextEngineContext& textEngineContext()
{
    return kodb::ThreadOwn<TextEngineContext>::get();
}

// The world draw that the engine hands to the shape interpreter and the style's measuring.
class TextEngineWorldDraw final : public KoGiWorldDraw
{
public:
    explicit TextEngineWorldDraw(PolylineCollector& engine) : mEngine(engine) {}

    KoGiWorldGeometry& geometry() const override
    {
        textEngineGeometry().engine = &mEngine;
        return textEngineGeometry();
    }
    KoRxObject* rawGeometry() const override { return &geometry(); }
    KoGiSubEntityTraits& subEntityTraits() const override { return textEngineTraits(); }
    KoGiContext* context() override { return &textEngineContext(); }
    bool regenAbort() const override { return false; }
    KoGiRegenType regenType() const override { return kKoGiStandardDisplay; }
    bool isDragging() const override { return false; }
    std::uint32_t numberOfIsolines() const override { return 4; }
    double deviation(KoGiDeviationType, const KoGePoint3d&) const override { return 1.0; }

private:
    PolylineCollector& mEngine;
};

void addSegment(const KoGePoint3d& from, const KoGePoint3d& to, const void* data)
{
    auto* collector = static_cast<PolylineCollector*>(const_cast<void*>(data));
    collector->points.push_back(from);
    collector->points.push_back(to);
    collector->counts.push_back(2);
}

class KoGiTextEngineImp final : public KoGiTextEngine
{
public:
    void extents(const KoGiTextStyle& style, const char16_t* text, std::int32_t length, bool penups, bool raw,
                 KoGePoint2d& out) override
    {
        if (style.loadStyleRec() & 1)
            out = style.extents(text, penups, length, raw, &mWorldDraw);
    }

    void outlineText(const KoGiTextStyle& style, const char16_t* text, std::int32_t length, bool raw, void* userData,
                     TextCallback textCallback, PolylineCallback linesCallback) override
    {
        if (!(style.loadStyleRec() & 1) || !text)
            return;
        char16_t* face = nullptr;
        bool bold = false, italic = false;
        std::int32_t charSet = 0, pitch = 0;
        (void)style.font(face, bold, italic, charSet, pitch);
        const bool hasFace = face && *face;
        delete[] face;
        if (!hasFace)
            return;
        // A length below -1 uses ~length characters as they are.
        if (length < -1) {
            length = ~length;
            raw = true;
        }
        std::u16string held =
            length < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(length));
        std::int32_t count = static_cast<std::int32_t>(held.size());
        kodb::TextParams params;
        params.flags = static_cast<std::uint16_t>((style.isUnderlined() ? kodb::TextParams::kUnderlined : 0) |
                                                  (style.isOverlined() ? kodb::TextParams::kOverlined : 0));
        // The host's callbacks meet an identity transform of the legacy stack, and the caller's comes back after.
        mp_switch(0);
        mCollector.clear();
        if (!raw)
            kodb::process_uc_string(held.data(), count, params, true, addSegment, &mCollector);
        else if (params.flags != 0)
            kodb::process_underoverline(held.c_str(), count, params, addSegment, &mCollector);
        if (textCallback)
            textCallback(kodb::tt_font_handle(), held.c_str(), count, userData);
        if (linesCallback)
            linesCallback(static_cast<std::int32_t>(mCollector.counts.size()), mCollector.points.data(),
                          mCollector.counts.data(), userData);
        (void)mp_pop();
    }

    void polylineText(const KoGiTextStyle& style, const char16_t* text, std::int32_t length, bool raw, double deviation,
                      void* userData, PolylineCallback polylineCallback) override
    {
        mCollector.deviation = deviation > 0.0 ? deviation : 0.01;
        mCollector.clear();
        // The characters that the length names: -1 the whole text, below -1 ~length characters as they stand (they
        // need not end with a 0), otherwise up to length characters.
        std::u16string body;
        if (text) {
            if (length < -1) {
                body.assign(text, static_cast<std::size_t>(~length));
            } else {
                const std::size_t most = length < 0 ? std::u16string_view::npos : static_cast<std::size_t>(length);
                for (std::size_t i = 0; i < most && text[i] != 0; ++i)
                    body += text[i];
            }
        }
        mCollector.pointLimit = kMaxPointsPerCharacter * (body.size() + 1);
        if ((style.loadStyleRec() & 1) && kodb::tt_font_handle() == 0 && text) {
            style.setTrackKerning(style.trackingPercent());
            const double origin[2] = {0.0, 0.0};
            const KoGeVector3d normal(0, 0, 1);
            (void)kodb::shpset(0.0, 1.0, origin, 1.0, 0.0, 0, &normal, 0.0, &mWorldDraw, 0, nullptr);
            std::u16string string;
            if (style.isUnderlined())
                string += u"%%u";
            if (style.isOverlined())
                string += u"%%o";
            const bool lined = !string.empty();
            std::int32_t count = length;
            if (lined) {
                string += body;
                count = length == -1 ? -1 : static_cast<std::int32_t>(string.size());
                raw = false;
            } else {
                string = body;
            }
            (void)kodb::shtext(string.c_str(), true, count, raw);
            kodb::shpunset();
            kodb::setTrackingData(nullptr);
        }
        if (mCollector.overLimit)
            kodb::printMessage(kodb::msg::textTooManyPoints);
        if (polylineCallback)
            polylineCallback(static_cast<std::int32_t>(mCollector.counts.size()), mCollector.points.data(),
                             mCollector.counts.data(), userData);
    }

private:
    PolylineCollector mCollector;
    TextEngineWorldDraw mWorldDraw{mCollector};
};

} // namespace

KoGiTextEngine* KoGiTextEngine::create()
{
    return new (std::nothrow) KoGiTextEngineImp;
}

KoGiTextEngine::~KoGiTextEngine() = default;
