// The linetype engine and the library's own linetype generator: the pattern of a linetype laid along a segment
// or a polyline, each dash handed to the draw, as a line or, with widths, as a filled quadrilateral.

#include <kodb/database/core/database.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/tessellation/linetype_pattern.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/linetypes/linetype_engine.h>
#include <kodb/symbols/linetypes/linetype_legacy.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/entities/entity_references.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoGiLinetypeEngine, KoRxObject)

namespace {

// The width of the segment being drawn; set for one segment and cleared after it.
struct WidthState
{
    // kNone draws dashes as plain lines and kAlong as quadrilaterals. kNoDirection means a width
    // was given but the segment has no extent in x and y, so there is no side to widen to and
    // nothing is drawn.
    enum Mode { kNone, kAlong, kNoDirection };
    Mode mode = kNone;
    // Offsets from the centre line to one edge, half a width long and at right angles to the
    // segment in the xy plane; the other edge lies at the negated offset.
    double start[2] = {0.0, 0.0};
    double end[2] = {0.0, 0.0};
    // True when the two widths differ by less than one part in a million, so that no taper has to
    // be worked out for each dash.
    bool equal = false;
};

// What one generator run draws into.
struct Output
{
    KoGiCommonDraw* draw = nullptr;
    // Applied to the corners of widened dashes; null, as for polylines, leaves them as they are.
    const KoGeMatrix3d* transform = nullptr;
    WidthState width;
};

// Turns the two widths into edge offsets. For a segment from (0,0) to (3,4) with widths 2 and 1,
// `length` is 10, the normal is (-0.4, 0.3), `start` becomes (-0.8, 0.6), which is 1 long, and
// `end` (-0.4, 0.3), which is 0.5 long.
WidthState widthFor(const KoGePoint3d& from, const KoGePoint3d& to, double startWidth, double endWidth)
{
    WidthState state;
    if (startWidth == 0.0 && endWidth == 0.0)
        return state;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    if (dx == 0.0 && dy == 0.0) {
        state.mode = WidthState::kNoDirection;
        return state;
    }
    state.mode = WidthState::kAlong;
    // Twice the segment's length, so that the division below yields a normal of length one half
    // and the full widths can be multiplied in directly.
    const double length = 2.0 * std::sqrt(dx * dx + dy * dy);
    const double nx = -dy / length;
    const double ny = dx / length;
    state.start[0] = startWidth * nx;
    state.start[1] = startWidth * ny;
    state.end[0] = endWidth * nx;
    state.end[1] = endWidth * ny;
    // A start width of zero cannot be divided by; such a segment counts as tapered and grows from
    // a point.
    const double ratio = startWidth != 0.0 ? endWidth / startWidth - 1.0 : 0.0;
    state.equal = startWidth != 0.0 && ratio > -1e-6 && ratio < 1e-6;
    return state;
}

// The geometry is reached through the concrete draw type, so both are tried in turn. For another
// kind of draw, or a null result from both casts, drawDash leaves the dash out.
KoGiGeometry* geometryOf(KoGiCommonDraw* draw)
{
    if (auto* world = KoGiWorldDraw::cast(draw))
        return &world->geometry();
    if (auto* viewport = KoGiViewportDraw::cast(draw))
        return &viewport->geometry();
    return nullptr;
}

// The dash output: one dash from `from` to `to`, lying from `startAt` to `endAt` of a segment of `length`.
void drawDash(const Output& out, const KoGePoint3d& from, const KoGePoint3d& to, double length, double startAt,
              double endAt, bool solid)
{
    KoGiGeometry* geometry = geometryOf(out.draw);
    if (!geometry)
        return;
    const WidthState& width = out.width;
    if (width.mode == WidthState::kNone) {
        const KoGePoint3d points[2] = {from, to};
        (void)geometry->polyline(2, points);
        return;
    }
    if (width.mode == WidthState::kNoDirection)
        return;
    double a[2] = {width.start[0], width.start[1]};
    double b[2] = {width.end[0], width.end[1]};
    // For half-widths 1 and 0.5 on a segment of length 5, a dash from 1 to 2 has s = 0.2 and e =
    // 0.4, hence half-widths 0.9 and 0.8 at its ends. The test on `length` keeps the divisions
    // from a zero length.
    if (!width.equal && !solid && length > 0.0) {
        // A tapered width: the half-widths at the dash's two ends, between those of the segment's ends.
        const double s = std::clamp(startAt / length, 0.0, 1.0);
        // The places are measured as separate distances and may pass the length by a rounding
        // error; the clamp keeps the offsets between those of the segment's ends.
        const double e = std::clamp(endAt / length, 0.0, 1.0);
        for (int i = 0; i < 2; ++i) {
            a[i] = width.start[i] + (width.end[i] - width.start[i]) * s;
            b[i] = width.start[i] + (width.end[i] - width.start[i]) * e;
        }
    }
    // The corners go row by row, as a mesh of two rows and two columns takes them: both edges at
    // `from`, then both at `to`. Listed around the outline instead, the face would cross itself.
    KoGePoint3d corners[4] = {
        KoGePoint3d(from.x + a[0], from.y + a[1], from.z),
        KoGePoint3d(from.x - a[0], from.y - a[1], from.z),
        KoGePoint3d(to.x + b[0], to.y + b[1], to.z),
        KoGePoint3d(to.x - b[0], to.y - b[1], to.z),
    };
    // The offsets were added before this point, so the width is transformed together with the
    // dash. An identity transform is skipped because it would change nothing.
    if (out.transform && !out.transform->isEqualTo(KoGeMatrix3d::kIdentity))
        for (KoGePoint3d& corner : corners)
            corner = *out.transform * corner;
    (void)geometry->mesh(2, 2, corners);
}

// The pattern of a linetype as its record holds it; no pattern when the record cannot be read (a solid line).
bool patternOf(KoDbObjectId linetype, KoGiLinetypePattern& pattern)
{
    KoDbDatabase* database = linetype.database();
    // A null id or a record that cannot be opened gives -1, which ends up as index 0 and so as a
    // solid line rather than an error.
    std::int32_t index = kodb::linetypeIndex(linetype);
    // An index outside the table's range means the first record, a continuous line.
    if (index < 0 || index > 32767)
        index = 0;
    if (index == 0)
        return false;
    s_ltype legacy;
    const bool read = database && getsm(database, kSmioLinetype, index, &legacy) == Tarn::eOk;
    // The name is released before `read` is tested, so that the early return does not leak it.
    std::free(legacy.name);
    if (!read)
        return false;
    pattern.alignment = static_cast<std::uint8_t>(legacy.alignment);
    // The count is cut to what `pattern.elements` can hold, since the loop below writes one
    // element for each dash.
    pattern.elementCount = std::min<std::int32_t>(legacy.dashCount, KoGiLinetypePattern::kMaxElements);
    pattern.patternLength = legacy.patternLength;
    for (std::int32_t i = 0; i < pattern.elementCount; ++i) {
        KoGiLinetypePattern::Element& element = pattern.elements[i];
        element.length = legacy.dashLengths[i];
        // The order within `placing` is fixed: x offset, y offset, scale, rotation.
        element.placing[0] = legacy.offsetsX[i];
        element.placing[1] = legacy.offsetsY[i];
        element.placing[2] = legacy.scales[i];
        element.placing[3] = legacy.rotations[i];
        element.shapeCode = legacy.shapeNumbers[i];
    }
    return true;
}

// Hands the pieces of the pattern walk to the dash output, with their places along the segment being walked.
class DashSink : public KoGiPatternSink
{
public:
    // Both arguments are kept by reference and must outlive the sink. In return the sink sees each
    // change that generate makes to the state between segments.
    DashSink(const Output& out, const KoGiPatternState& state) : mOut(out), mState(state) {}

    // Has to run before the walk of each segment: piece measures the places of its dashes from the
    // point and length stored here, and stale values would give the wrong taper.
    void startSegment(const KoGePoint3d& from, const KoGePoint3d& to)
    {
        mFrom = from;
        mLength = from.distanceTo(to);
    }

    void piece(const KoGePoint3d& from, const KoGePoint3d& to) override
    {
        // The pieces lie on a straight segment, so the distance from its start is also the place
        // along it.
        drawDash(mOut, from, to, mLength, mFrom.distanceTo(from), mFrom.distanceTo(to), mState.continuous);
    }

private:
    const Output& mOut;
    const KoGiPatternState& mState;
    KoGePoint3d mFrom;
    double mLength = 0.0;
};

// The library's own generator: a polyline drawn with a linetype, the pattern set up over the whole run and then
// run on across the vertices, or set up anew for every segment after the first.
void generate(const Output& out, const std::vector<KoGePoint3d>& points, KoDbObjectId linetype, double scale,
              bool continuous)
{
    KoGiLinetypePattern pattern;
    // Without a pattern a null pointer goes to the setup, and `pattern` is not used again because
    // `solid` is then true.
    const bool patterned = patternOf(linetype, pattern);
    // A scale of zero or below counts as 1, so the pattern can neither collapse nor run backwards.
    const double factor = scale > 0.0 ? scale : 1.0;
    KoGiPatternState state;
    const double total = kogiSetupPolylinePattern(static_cast<std::uint32_t>(points.size()), points.data(),
                                                  patterned ? &pattern : nullptr, factor, state);
    // A pattern so fine that it would give more dashes than anyone can see is drawn solid.
    constexpr double kMostRepetitions = 100000.0;
    // With a run of 50000 and a pattern length of 0.25 there would be 200000 repetitions, above
    // the limit, so the line is drawn solid. A continuous state is sorted out before the division
    // by its pattern length.
    const bool solid = !patterned || (!state.continuous && total / state.pattern.patternLength > kMostRepetitions);
    // The fresh state drops the pattern that the setup has put in, so the walk below no longer
    // breaks the line into dashes.
    if (solid)
        state = KoGiPatternState{};
    DashSink sink(out, state);
    for (std::size_t s = 0; s + 1 < points.size(); ++s) {
        // When `continuous` is set, the state left by one segment is carried into the next, and a
        // dash may run round a vertex. Otherwise the pattern is fitted to each later segment's own
        // length. A solid line must skip this, or the pattern would come back.
        if (!continuous && s > 0 && !solid)
            kogiSetupLinetypePattern(points[s].distanceTo(points[s + 1]), 0.0, &pattern, factor, state);
        sink.startSegment(points[s], points[s + 1]);
        kogiWalkPatternSegment(points[s], points[s + 1], state, sink);
    }
}

// Null when there is no host or the host offers no such services; lines and polylines then fall
// back on generate.
TarnInternalServices* internalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

} // namespace

// Does the work behind KoGiLinetypeEngine. Lines and polylines are first offered to the host's
// services, and generate draws them only if those are absent or decline, so nothing is drawn
// twice.
class KoGiImpLinetypeEngine
{
public:
    virtual ~KoGiImpLinetypeEngine() = default;

    virtual Tarn::ErrorStatus tessellate(const KoGeLineSeg3d& segment, const KoGeMatrix3d& transform, double startWidth,
                                         double endWidth, KoGiCommonDraw* draw, KoDbObjectId linetype, double scale)
    {
        TarnInternalServices* services = internalServices();
        const KoGePoint3d points[2] = {segment.startPoint(), segment.endPoint()};
        // Tested before the services are called, so they do not get a null linetype from here.
        if (linetype.isNull())
            return Tarn::eNullObjectId;
        if (services && services->tessellateLine(points, transform, startWidth, endWidth, draw, linetype, scale))
            return Tarn::eOk;
        // The services have had their chance by now, even with a null draw; generate would have
        // nothing to draw into, and this counts as success.
        if (!draw)
            return Tarn::eOk;
        Output out;
        out.draw = draw;
        out.transform = &transform;
        out.width = widthFor(points[0], points[1], startWidth, endWidth);
        // There is a single segment and so no vertex to cross; the `continuous` flag makes no
        // difference here.
        generate(out, {points[0], points[1]}, linetype, scale, true);
        return Tarn::eOk;
    }

    virtual Tarn::ErrorStatus tessellate(const KoGeCircArc3d& arc, const KoGeMatrix3d& transform, double startWidth,
                                         double endWidth, KoGiCommonDraw* draw, KoDbObjectId linetype, double scale,
                                         double extra)
    {
        if (linetype.isNull())
            return Tarn::eNullObjectId;
        if (TarnInternalServices* services = internalServices())
            (void)services->tessellateArc(arc, transform, startWidth, endWidth, draw, linetype, scale, extra);
        return Tarn::eOk;
    }

    // A template, so that the services are called with the concrete world or viewport draw, while
    // generate takes either through the common base.
    template <class Draw>
    Tarn::ErrorStatus polyline(bool continuous, bool second, std::uint32_t count, const KoGePoint3d* points, Draw* draw,
                               KoDbObjectId linetype, double scale, const KoGeVector3d* normal)
    {
        if (linetype.isNull())
            return Tarn::eNullObjectId;
        // A null linetype has been reported already; these checks also protect the copy of the
        // points below. Unlike for a single line, a null draw is an error here.
        if (count < 2 || !points || !draw)
            return Tarn::eInvalidInput;
        TarnInternalServices* services = internalServices();
        // `second` and `normal` matter only to the services; generate takes neither.
        if (services && services->tessellatePolyline(continuous, second, count, points, draw, linetype, scale, normal))
            return Tarn::eOk;
        // Transform and width keep their defaults, so the dashes of a polyline come out as plain
        // lines.
        Output out;
        out.draw = draw;
        generate(out, std::vector<KoGePoint3d>(points, points + count), linetype, scale, continuous);
        return Tarn::eOk;
    }
};

// Constructor and destructor are defined here because the unique_ptr needs the complete
// KoGiImpLinetypeEngine, which only this source file has.
KoGiLinetypeEngine::KoGiLinetypeEngine() : mImp(std::make_unique<KoGiImpLinetypeEngine>()) {}
KoGiLinetypeEngine::~KoGiLinetypeEngine() = default;

Tarn::ErrorStatus KoGiLinetypeEngine::tessellate(const KoGeLineSeg3d& segment, const KoGeMatrix3d& transform,
                                                 double startWidth, double endWidth, KoGiCommonDraw* draw,
                                                 KoDbObjectId linetype, double linetypeScale)
{
    return mImp->tessellate(segment, transform, startWidth, endWidth, draw, linetype, linetypeScale);
}

Tarn::ErrorStatus KoGiLinetypeEngine::tessellate(const KoGeCircArc3d& arc, const KoGeMatrix3d& transform,
                                                 double startWidth, double endWidth, KoGiCommonDraw* draw,
                                                 KoDbObjectId linetype, double linetypeScale, double extra)
{
    return mImp->tessellate(arc, transform, startWidth, endWidth, draw, linetype, linetypeScale, extra);
}

Tarn::ErrorStatus KoGiLinetypeEngine::tessellate(bool continuous, bool second, std::uint32_t count,
                                                 const KoGePoint3d* points, KoGiViewportDraw* draw,
                                                 KoDbObjectId linetype, double linetypeScale,
                                                 const KoGeVector3d* normal)
{
    return mImp->polyline(continuous, second, count, points, draw, linetype, linetypeScale, normal);
}

Tarn::ErrorStatus KoGiLinetypeEngine::tessellate(bool continuous, bool second, std::uint32_t count,
                                                 const KoGePoint3d* points, KoGiWorldDraw* draw, KoDbObjectId linetype,
                                                 double linetypeScale, const KoGeVector3d* normal)
{
    return mImp->polyline(continuous, second, count, points, draw, linetype, linetypeScale, normal);
}
