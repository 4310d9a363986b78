/*
 * Keeps the process-wide drawing hooks, converts line weights to and from table indices, and turns
 * arcs into sample points. The number of arc points comes from the current viewport when the
 * host's internal services supply one, and otherwise from the installed tessellation callback.
 */
#include <kodb/graphics/interface/draw_hook.h>

#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "graphics/interface/viewport_window_facts.h"

#include <cmath>
#include <numbers>

KORX_NO_CONS_DEFINE_MEMBERS(KoGiEntityDrawHook, KoRxObject)

namespace {

// Both pointers are only stored and handed back; nothing here deletes the objects, and setting one
// replaces the last.
KoGiEntityDrawHook* gEntityDrawHook = nullptr;
KoGiTransientManager* gTransientManager = nullptr;

double defaultResolution(double, double, double, KoDbGlobals*)
{
    return 36.0;
}

// Starts with a routine and is never replaced by null, so getArcSamplePoints calls it without a
// test.
KoGiTessellationCallback gTessellation = &defaultResolution;

// Weights ascend with the index, which kogiLineWeightToIndex relies on.
constexpr std::int32_t kLineWeights[25] = {-3, 0,  5,  9,  13, 15,  18,  20,  25,  30,  35,  40, 50,
                                           53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

constexpr double kSame = 1e-6;

TarnInternalServices* hostInternalServices()
{
    // Null when there is no host, or when the host offers no such services.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

} // namespace

void kogiSetEntityDrawHook(KoGiEntityDrawHook* hook)
{
    gEntityDrawHook = hook;
}

KoGiEntityDrawHook* kogiGetEntityDrawHook()
{
    return gEntityDrawHook;
}

void kogiSetTransientManager(KoGiTransientManager* manager)
{
    gTransientManager = manager;
}

KoGiTransientManager* kogiGetTransientManager()
{
    return gTransientManager;
}

std::int32_t KoGiLineAttrUtils::kogiIndexToLineWeight(std::int8_t index)
{
    if (index > 24)
        return 211;
    if (index < 0)
        return 0;
    return kLineWeights[index];
}

std::int8_t KoGiLineAttrUtils::kogiLineWeightToIndex(std::int32_t lineWeight)
{
    // Index 25 lies one past the table; kogiIndexToLineWeight turns it back into 211.
    if (lineWeight > 211)
        return 25;
    if (lineWeight < 0)
        return 0;
    std::int8_t index = 1;
    // The last entry not above the weight wins, so weights round down: 27 gives index 8, which
    // stands for 25. Entry 0 is skipped because negative weights were answered above.
    for (std::int8_t candidate = 1; candidate < 25; ++candidate)
        if (kLineWeights[candidate] <= lineWeight)
            index = candidate;
    return index;
}

bool kogiAllPointsColinear(const KoArray<KoGePoint2d>& points)
{
    const int count = points.length();
    if (count == 2)
        return std::fabs(points[0].x - points[1].x) < kSame || std::fabs(points[0].y - points[1].y) < kSame;
    if (count < 3)
        return true;
    // The slope of the segment ending at point i. Testing dx first avoids a division by nearly
    // zero, and the large constant lets vertical segments match one another.
    auto slope = [&](int i) {
        const double dx = points[i].x - points[i - 1].x;
        const double dy = points[i].y - points[i - 1].y;
        if (std::fabs(dx) < kSame)
            return 1e10;
        if (std::fabs(dy) < kSame)
            return 0.0;
        return dy / dx;
    };
    // Every later segment must repeat this slope: (0, 0), (1, 2), (2, 4) gives 2 and 2, so the
    // points are colinear.
    const double first = slope(1);
    for (int i = 2; i < count; ++i)
        if (std::fabs(slope(i) - first) >= kSame)
            return false;
    return true;
}

void kodbSetHatchCircleTessellationCallBack(KoGiTessellationCallback callback)
{
    // A host with internal services gives the current viewport, from which the resolution comes instead.
    if (callback && !hostInternalServices())
        gTessellation = callback;
}

Tarn::ErrorStatus getArcSamplePoints(double centreX, double centreY, double radius, double startAngle, double endAngle,
                                     bool mirror, KoArray<KoGePoint2d>& points, KoDbGlobals* globals)
{
    // Written as a negation so that a NaN radius is rejected as well.
    if (!(radius > 0.0))
        return Tarn::eInvalidInput;
    const double sweep = endAngle - startAngle;
    // The circle zoom of the document's current viewport decides how finely arcs are drawn; without one the
    // installed routine does.
    double resolution = 0.0;
    TarnInternalServices* services = hostInternalServices();
    if (const KoViewport* viewport = services ? services->koGetDocsCurVP(globals) : nullptr)
        resolution = std::numbers::pi * std::sqrt(getsfac() * radius * kodb::viewportCircleSides(*viewport));
    else
        resolution = gTessellation(centreX, centreY, radius, globals);
    // Brings the sides of a full circle to a multiple of four: 36 stays 36 and 37 becomes 40.
    resolution = std::trunc((resolution + 3.0) * 0.25) * 4.0;
    if (resolution < 8.0)
        resolution = 8.0;
    // The arc's share of the full circle, rounded and held between 2 and 600: a half turn at 36
    // sides gives 18.
    double count = std::trunc(resolution * sweep / (2.0 * std::numbers::pi) + 0.5);
    count = count < 2.0 ? 2.0 : (count > 600.0 ? 600.0 : count);
    // Sampling starts at startAngle and stops one step short of endAngle, so 18 steps over a half
    // turn end at 170 degrees.
    const double step = sweep / count;
    double x = radius * std::cos(startAngle);
    double y = radius * std::sin(startAngle);
    const double c = std::cos(step);
    const double s = std::sin(step);
    for (int k = 0; k < static_cast<int>(count); ++k) {
        if (k > 0) {
            // Each point is the previous one turned by the step, which saves a sine and cosine per
            // point. The new x waits in a temporary because y still needs the old one.
            const double rotated = x * c - y * s;
            y = x * s + y * c;
            x = rotated;
        }
        points.append(KoGePoint2d(centreX + x, mirror ? centreY - y : centreY + y));
    }
    return Tarn::eOk;
}
