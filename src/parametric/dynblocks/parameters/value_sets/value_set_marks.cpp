// Value-set marks: short ticks at the legal values of a parameter, drawn while a definition is edited and beside
// the grips of a reference.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "parametric/dynblocks/parameters/value_sets/value_set_imp.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"

#include <cmath>
#include <optional>

namespace {

// Absorbs rounding where a step should land exactly on a limit: a mark at 9.9999999 still counts
// as the one at 10. It decides which step is first and widens the ends of the ranges that are
// walked.
constexpr double kStepTolerance = 1e-6;
// More marks than this could not be told apart on any screen: a finer step draws none.
constexpr std::size_t kMostMarks = 4096;
constexpr std::uint16_t kAuthoringColor = 8;
constexpr std::uint16_t kGripColor = 253;

} // namespace

const KoViewport* kodbGetCurrentViewport()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    KoDbDatabase* drawing = host ? host->workingDatabase() : nullptr;
    KoDbGlobals* globals = drawing ? getGlobalsOf(drawing) : nullptr;
    return services && globals ? services->koGetDocsCurVP(globals) : nullptr;
}

namespace {

// Compares x and y with the sheet limits and ignores z. Points on the border count as inside, and
// a null view gives false, so without a current viewport inViewLine draws nothing.
bool insideView(const KoViewport* view, const KoGePoint3d& point)
{
    return view && point.x >= view->sheetMinX && point.x <= view->sheetMaxX && point.y >= view->sheetMinY &&
           point.y <= view->sheetMaxY;
}

// Draws the segment in the authoring colour when both ends lie in the current view.
template <class Draw>
void inViewLine(Draw* draw, const KoViewport* view, const KoGePoint3d& from, const KoGePoint3d& to)
{
    // The traits belong to the draw object and outlive this call, so the colour is saved first and
    // put back whether or not the line is drawn. Otherwise whatever is drawn next would take the
    // authoring colour.
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    const KoCmEntityColor saved = traits.trueColor();
    traits.setColor(kAuthoringColor);
    // Nothing is clipped: a segment with one end outside the view is dropped whole.
    if (insideView(view, from) && insideView(view, to)) {
        const KoGePoint3d points[2] = {from, to};
        (void)draw->geometry().polyline(2, points, nullptr, -1);
    }
    traits.setTrueColor(saved);
}

// Turns a distance along the measured line into the two ends of a tick. along and side are
// expected as unit vectors, because distance, offset and size are multiplied onto them directly.
struct MarkFrame
{
    KoGePoint3d start;
    KoGeVector3d along;
    KoGeVector3d side;
    double size;
    double offset;
    double scale; // 0.5 for the symmetric layout

    // With scale 0.5, offset 2 and size 3, a distance of 10 gives a tick 5 along from start,
    // reaching from 2 to 5 out along side.
    std::pair<KoGePoint3d, KoGePoint3d> ends(double distance) const
    {
        const KoGePoint3d at = start + along * (distance * scale);
        return {at + side * offset, at + side * (offset + size)};
    }
};

KoGePoint3d middle(const std::pair<KoGePoint3d, KoGePoint3d>& ends)
{
    return ends.first + (ends.second - ends.first) * 0.5;
}

} // namespace

namespace kodb::dynblocks {

std::vector<double> incrementMarkDistances(const KoDbBlockParamValueSet& set, double current, double width)
{
    // An empty result is the answer for unusable input. The test is written as !(step > 0.0) so
    // that a NaN increment is refused too.
    std::vector<double> distances;
    const double step = set.increment();
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(current))
        return distances;
    // The steps are anchored at the current value, not at 0, so k counts steps from current to the
    // first mark. With current 5, step 2 and minimum 0, floor gives k = -3 and the value -1, which
    // misses the minimum, so ceil gives k = -2 and the first mark at 1. Trying floor first keeps a
    // minimum that lies on a step when the quotient comes out a hair above a whole number, where
    // ceil would skip it.
    double k = 0.0;
    if (set.useMinimum()) {
        const double m = set.minimum();
        k = std::floor((m - current) / step);
        if (std::fabs(k * step + current - m) > kStepTolerance)
            k = std::ceil((m - current) / step);
    } else {
        k = std::ceil(-current / step);
    }
    const double first = k * step + current;
    const double last = set.useMaximum() ? set.maximum() : first + width;
    // A step lost against the values it is added to, or one too fine to be seen, draws no marks.
    if (!std::isfinite(first) || !std::isfinite(last) || (last - first) / step > static_cast<double>(kMostMarks))
        return distances;
    // With a maximum, t is the distance itself; without one it is the offset from first and runs
    // from 0 to width. For first 1 and step 2, a maximum of 8 gives 1, 3, 5, 7, while a width of
    // 10 and no maximum gives 1, 3 and so on to 11.
    for (double t = set.useMaximum() ? first : 0.0; t <= (set.useMaximum() ? last : width) + kStepTolerance;) {
        distances.push_back(set.useMaximum() ? t : first + t);
        const double next = t + step;
        // When the step is too small to change t, the loop would never end. The marks gathered so
        // far are dropped as well.
        if (next == t)
            return {};
        t = next;
    }
    return distances;
}

bool insideCurrentView(const KoGePoint3d& point)
{
    return insideView(kodbGetCurrentViewport(), point);
}

double currentViewSizeFactor()
{
    // A view height of 50 on a sheet 10 high gives 5. A missing view or a height that is not
    // positive falls back to 1, which also keeps the division away from zero.
    const KoViewport* view = kodbGetCurrentViewport();
    const double sheetHeight = view ? view->sheetMaxY - view->sheetMinY : 0.0;
    return view && sheetHeight > 0.0 && view->viewHeight > 0.0 ? view->viewHeight / sheetHeight : 1.0;
}

void drawXMarker(KoGiWorldDraw* draw, const KoGePoint3d& point, double h)
{
    const KoGePoint3d falling[2] = {{point.x - h, point.y + h, point.z}, {point.x + h, point.y - h, point.z}};
    const KoGePoint3d rising[2] = {{point.x + h, point.y + h, point.z}, {point.x - h, point.y - h, point.z}};
    (void)draw->geometry().polyline(2, falling, nullptr, -1);
    (void)draw->geometry().polyline(2, rising, nullptr, -1);
}

double authoringSize(double length)
{
    // A setting of 12 is neutral and is also the fallback without preferences. With a view factor
    // of 5, a length of 12 becomes 60, and a setting of 24 doubles that to 120.
    const double viewFactor = currentViewSizeFactor();
    const KoDbHostPreferences* preferences = getPrefsVariable();
    const double setting = preferences ? static_cast<double>(preferences->authoringSizeFactor) : 12.0;
    return length * viewFactor * setting / 12.0;
}

} // namespace kodb::dynblocks

using namespace kodb::dynblocks;

// A value list takes precedence over an increment, and an increment over plain limits. False means
// a missing argument or a set with nothing to mark; true does not promise visible marks, since
// ticks outside the view are dropped.
bool drawLinearValueSetMarks(KoGiViewportDraw* draw, const KoDbAlignedDimension* dimension,
                             const KoDbBlockParamValueSet* set, double size, double offset, double current,
                             bool symmetric)
{
    if (!draw || !dimension || !set)
        return false;
    // True when at most a minimum is in use. Such a set is refused if it has no minimum, or if
    // that minimum is 0, the state a new set starts in.
    const bool limitsOnly = !set->useMaximum() && !set->useIncrement() && !set->useValueList();
    if (!set->useMinimum() && limitsOnly)
        return false;
    if (limitsOnly && set->minimum() == 0.0)
        return false;
    KoGePoint3d a = dimension->xLine1Point();
    const KoGePoint3d b = dimension->xLine2Point();
    const KoGePoint3d h = dimension->dimLinePoint();
    // Both directions need a fallback because a zero vector cannot be normalised. d must be taken
    // before a moves to the middle below.
    const KoGeVector3d d = (b - a).isZeroLength() ? KoGeVector3d(-1.0, 0.0, 0.0) : (b - a).normal();
    const KoGeVector3d o = (h - b).isZeroLength() ? d.perpVector() : (h - b).normal();
    if (symmetric)
        a = a + (b - a) * 0.5;
    // The side is -o, so a positive offset puts the ticks on the far side of the line from the
    // dimension line. In the symmetric layout a is now the middle and a distance of 10 is marked 5
    // from it.
    const MarkFrame frame{a, d, -o, size, offset, symmetric ? 0.5 : 1.0};
    const KoViewport* view = kodbGetCurrentViewport();
    const auto mark = [&](double distance) {
        const auto ends = frame.ends(distance);
        inViewLine(draw, view, ends.first, ends.second);
    };
    if (set->useValueList()) {
        mark(current);
        const KoArray<double> values = set->valueList();
        for (int i = 0; i < values.length(); ++i)
            mark(values[i]);
        return true;
    }
    if (set->useIncrement()) {
        // Without a view there is no width to bound the steps, yet the set counts as handled.
        if (!view)
            return true;
        const double width = std::fabs(view->sheetMaxX - view->sheetMinX);
        for (const double distance : incrementMarkDistances(*set, current, width))
            mark(distance);
        return true;
    }
    std::optional<std::pair<KoGePoint3d, KoGePoint3d>> low;
    std::optional<std::pair<KoGePoint3d, KoGePoint3d>> high;
    if (set->useMinimum()) {
        low = frame.ends(set->minimum());
        inViewLine(draw, view, low->first, low->second);
    }
    if (set->useMaximum()) {
        high = frame.ends(set->maximum());
        inViewLine(draw, view, high->first, high->second);
    }
    // In the symmetric layout a has moved to the middle, so b - a is half the line and is doubled
    // to get the full length back.
    const double length = (b - a).length() * (symmetric ? 2.0 : 1.0);
    if (low && high) {
        inViewLine(draw, view, middle(*low), middle(*high));
    } else if (low) {
        // With only a minimum, a ray starts at the middle of its tick. The second point only gives
        // the direction, so it is measured at full scale even in the symmetric layout.
        MarkFrame whole = frame;
        whole.scale = 1.0;
        (void)draw->geometry().ray(middle(*low), middle(whole.ends(1.5 * length)));
    } else if (high) {
        // With only a maximum, the ray runs back from its tick through a point one full length
        // behind the frame's start, hence the negated direction.
        MarkFrame backwards = frame;
        backwards.along = -d;
        backwards.scale = 1.0;
        (void)draw->geometry().ray(middle(*high), middle(backwards.ends(length)));
    }
    return true;
}

bool drawAngularValueSetMarks(KoGiWorldDraw* draw, const KoDbBlockParamValueSet* set, const KoGePoint3d& center,
                              const KoGePoint3d& onCircle, double current)
{
    if (!draw || !set)
        return false;
    // The circle is laid out in the XY plane, so a height difference between the points is left
    // out of radius and start angle. Coinciding points get radius 0.1 and start angle 0.
    const KoGeVector3d flat(onCircle.x - center.x, onCircle.y - center.y, 0.0);
    const bool degenerate = flat.isZeroLength();
    const double radius = degenerate ? 0.1 : flat.length();
    const double start = degenerate ? 0.0 : std::atan2(flat.y, flat.x);
    // Keeps the inner end of a tick from passing the centre. With radius 3 and a half size of 6,
    // half becomes 1.5 and the tick runs from 1.5 to 4.5.
    const double half = authoringSize(12.0) / 2.0 > radius ? radius / 2.0 : authoringSize(12.0) / 2.0;
    const KoViewport* view = kodbGetCurrentViewport();
    const auto mark = [&](double angle) {
        const KoGeVector3d ray(std::cos(angle), std::sin(angle), 0.0);
        inViewLine(draw, view, center + ray * (radius - half), center + ray * (radius + half));
    };
    if (set->useValueList()) {
        // A list combined with an increment or a limit is refused here, unlike in the linear case,
        // where the list simply wins.
        if (set->useIncrement() || set->useMinimum() || set->useMaximum())
            return false;
        const KoArray<double> values = set->valueList();
        for (int i = 0; i < values.length(); ++i)
            mark(fixangle(start + values[i]));
        mark(fixangle(start + current));
        return true;
    }
    if (!set->useIncrement())
        return false;
    // start goes in as the offset, so the returned angles are drawn without adding it again, as
    // the listed values need.
    const std::vector<double> angles = legalAnglesFrom(*set, current, start);
    for (const double angle : angles)
        mark(fixangle(angle));
    return !angles.empty();
}

namespace {

// Takes points in block coordinates and applies the block transform just before drawing. There is
// no view test, and the colour stays set afterwards.
void gripMark(KoGiViewportDraw* draw, const KoGeMatrix3d& block, const KoGePoint3d& from, const KoGePoint3d& to)
{
    draw->subEntityTraits().setColor(kGripColor);
    const KoGePoint3d points[2] = {KoGePoint3d(from).transformBy(block), KoGePoint3d(to).transformBy(block)};
    (void)draw->geometry().polyline(2, points, nullptr, -1);
}

// Measures how long a vector along x becomes, so only the x scale of the transform counts and the
// result is never negative. For a block scaled by 2, a length of 10 becomes 5, which gripMark's
// transform brings back to 10.
double lengthInBlock(double length, const KoGeMatrix3d& toBlock)
{
    return KoGeVector3d(length, 0.0, 0.0).transformBy(toBlock).length();
}

} // namespace

void drawGripLinearValueSetMarks(const KoDbBlockReference* reference, KoGiViewportDraw* draw,
                                 const KoDbBlockParamValueSet& set, const KoGePoint3d& base,
                                 const KoGeVector3d& direction, const KoGeVector3d& side, double a, double b,
                                 double current, const GripMarkFrame& frame, bool symmetric)
{
    if (!draw || !reference || (!set.useIncrement() && !set.useValueList()))
        return;
    const KoGeMatrix3d toBlock = frame.blockTransform.inverse();
    const double along = lengthInBlock(a, toBlock);
    const double across = lengthInBlock(b, toBlock);
    if (along < 1e-6 || across < 1e-6 || direction.isZeroLength() || side.isZeroLength())
        return;
    const KoGeVector3d u = direction.normal();
    const KoGeVector3d n = side.normal() * across;
    // The listed distances and their current value are multiplied by k: an annotation scale of 0.5
    // doubles them. A scale of 0 counts as 1 to avoid dividing by zero.
    double k = 1.0;
    if (frame.annotative)
        k = frame.annotationScale == 0.0 ? 1.0 : 1.0 / frame.annotationScale;
    // The ticks lie opposite to side, from 2 to 5 times across away from the line.
    const auto mark = [&](double distance) {
        const KoGePoint3d q = base + u * (symmetric ? distance / 2.0 : distance);
        gripMark(draw, frame.blockTransform, q - n * 2.0, q - n * 5.0);
    };
    if (!set.useIncrement()) {
        mark(lengthInBlock(current * k, toBlock));
        const KoArray<double> values = set.valueList();
        for (int i = 0; i < values.length(); ++i)
            mark(lengthInBlock(values[i] * k, toBlock));
        return;
    }
    const KoViewport* view = kodbGetCurrentViewport();
    const double step = set.increment();
    if (!view || !(step > 0.0))
        return;
    const double lo = set.useMinimum() ? set.minimum() : 0.0;
    const double hi = set.useMaximum() ? set.maximum() : 0.0;
    if (set.useMinimum() && set.useMaximum() && lo >= hi)
        return;
    // Without a maximum the marks need another end. Two opposite corners of the view are projected
    // along the view direction onto the reference's plane and taken into block coordinates; the
    // larger distance from base becomes the end.
    KoGeMatrix3d eyeToWorld;
    draw->viewport().getEyeToWorldTransform(eyeToWorld);
    const KoGeVector3d viewDirection = KoGeVector3d(KoGeVector3d::kZAxis).transformBy(eyeToWorld);
    double far = 0.0;
    for (const KoGePoint3d& corner :
         {KoGePoint3d(view->sheetMinX, view->sheetMinY, 0.0), KoGePoint3d(view->sheetMaxX, view->sheetMaxY, 0.0)}) {
        const KoGePoint3d inWorld = KoGePoint3d(corner).transformBy(eyeToWorld);
        const KoGeVector3d normal = reference->normal();
        const double along = viewDirection.dotProduct(normal);
        KoGePoint3d onPlane = inWorld;
        // A view direction lying in the plane never meets it, so the corner is then used
        // unprojected instead of dividing by nearly zero.
        if (std::fabs(along) > 1e-12)
            onPlane = inWorld + viewDirection * ((reference->position() - inWorld).dotProduct(normal) / along);
        far = std::max(far, base.distanceTo(onPlane.transformBy(toBlock)));
    }
    const double low = lo - kStepTolerance;
    const double high = (set.useMaximum() ? hi : far) + kStepTolerance;
    if (!std::isfinite(current) || (high - low) / step > static_cast<double>(kMostMarks))
        return;
    // The marks run through the current value: from its step at or just below the lowest mark, however far the
    // value lies from the marks.
    double t = current - std::ceil((current - low) / step) * step;
    // With current 5, step 2 and lo 0, t starts at -1, is skipped for lying below low, and the
    // marks follow at 1, 3, 5. A step that no longer changes t ends the loop, which would
    // otherwise run forever.
    if (!std::isfinite(t))
        return;
    for (; t <= high; t += step) {
        if (t + step == t)
            return;
        if (t >= low)
            mark(t);
    }
}

void drawGripAngularValueSetMarks(const KoDbBlockReference* reference, KoGiViewportDraw* draw,
                                  const KoDbBlockParamValueSet& set, const KoGePoint3d& center,
                                  const KoGePoint3d& onCircle, double a, double current, double baseAngle,
                                  const GripMarkFrame& frame, bool reversed)
{
    if (!draw || !reference)
        return;
    const double length = lengthInBlock(a, frame.blockTransform.inverse());
    const double radius = center.distanceTo(onCircle);
    // baseAngle is added here, which is why legalAnglesFrom gets an offset of 0 below. Reversed
    // angles run the other way: with a base of 90 degrees, 30 is drawn at 60 instead of 120.
    const auto mark = [&](double angle) {
        const double alpha = reversed ? baseAngle - angle : angle + baseAngle;
        const KoGeVector3d ray(std::cos(alpha), std::sin(alpha), 0.0);
        gripMark(draw, frame.blockTransform, center + ray * (radius - length), center + ray * (radius + length));
    };
    if (set.useIncrement()) {
        for (const double angle : legalAnglesFrom(set, current, 0.0))
            mark(angle);
    } else if (set.useValueList()) {
        mark(current);
        const KoArray<double> values = set.valueList();
        for (int i = 0; i < values.length(); ++i)
            mark(values[i]);
    }
}

// Changes set and current in place, so a second call would scale them again. The list and the
// current value are scaled together because they are marked on the same line.
void scaleValueSetToReference(KoDbBlockParamValueSet& set, double& current, const KoDbBlockReference* reference)
{
    if (!reference)
        return;
    // The absolute value keeps a mirrored reference from turning the values negative: with an x
    // scale of -2, the list 1, 3 becomes 2, 6. A set without a list keeps its values and current
    // untouched.
    const double factor = std::fabs(reference->scaleFactors().sx);
    if (factor == 1.0 || !set.useValueList())
        return;
    KoArray<double> values = set.valueList();
    for (int i = 0; i < values.length(); ++i)
        values[i] *= factor;
    set.setValueList(values);
    current *= factor;
}
