// The checks that the audit of views and viewports makes of their values.

#include <kodb/geometry/legacy/vector_kit.h>

#include <cmath>

#include "symbols/views/view_checks.h"
#include "symbols/views/view_records_imp.h"

namespace kodb {
namespace {

// An angle outside 0 to 2π: one that its normal form moves by more than a small tolerance.
bool angleOutOfRange(double angle)
{
    // For 7.0 the normal form is about 0.717, a move of 6.28, so it is out of range; 1.5 stays
    // where it is and passes. The tolerance absorbs rounding in the reduction.
    return std::fabs(fixangle(angle) - angle) > 1e-6;
}

// Counts findings and passes them on. Without a report function the findings are still counted.
struct Findings
{
    ViewFindingReport report;
    void* context;
    std::int32_t count = 0;

    void operator()(const char16_t* name, const char16_t* fault, const char16_t* repair)
    {
        ++count;
        if (report)
            report(context, name, fault, repair);
    }
};

} // namespace

// The tests do not depend on one another, so one pass can yield several findings. Without `fix`
// the view stays untouched, though the report still names the value that a fix would set.
std::int32_t checkViewDefinition(KoDbViewDefinition& view, bool fix, ViewFindingReport report, void* context)
{
    Findings found{report, context};
    if (view.height <= 0.0) {
        found(u"View Height", u"<= 0.0", u"1.0");
        if (fix)
            view.height = 1.0;
    }
    if (view.width <= 0.0) {
        found(u"View Width", u"<= 0.0", u"1.0");
        if (fix)
            view.width = 1.0;
    }
    const double squared = view.viewDirection.lengthSqrd();
    // The test is on the squared length, so a direction shorter than 0.001 counts as none:
    // (0.0005, 0, 0) has the square 2.5e-7 and is replaced by the Z axis.
    if (squared > -1e-6 && squared < 1e-6) {
        found(u"View Direction", u"Invalid", u"0.0 0.0 1.0");
        if (fix)
            view.viewDirection.set(0.0, 0.0, 1.0);
    }
    if (angleOutOfRange(view.viewTwist)) {
        found(u"View Twist", u"Out of Range", u"0.0");
        if (fix)
            view.viewTwist = 0.0;
    }
    if (view.lensLength <= 0.0) {
        found(u"Lens Length", u"<= 0.0", u"50.0");
        if (fix)
            view.lensLength = 50.0;
    }
    // Only 0 and 1 are accepted.
    if (view.defaultLightingType < 0 || view.defaultLightingType >= 2) {
        found(u"Default Lighting Type", u"Out of Range", u"KoGiViewportTraits::kTwoDistantLights");
        if (fix)
            view.defaultLightingType = KoDbAbstractViewTableRecord::kTwoDistantLights;
    }
    // Brightness and contrast share the range of their setters and readers.
    if (view.brightness < -10.0 || view.brightness > 10.0) {
        found(u"Brightness", u"Out of Range", u"1.0");
        if (fix)
            view.brightness = 1.0;
    }
    // Both ends of the range are valid. A value beyond them is reset, not clamped: 10.5 becomes
    // 1.0 and not 10.0.
    if (view.contrast < -10.0 || view.contrast > 10.0) {
        found(u"Contrast", u"Out of Range", u"1.0");
        if (fix)
            view.contrast = 1.0;
    }
    return found.count;
}

// Corners are judged together with the namesake. The left half, (0,0) to (0.5,1), is valid as one
// tile of several, but alone it is reset to the whole screen. Corners (0.5,0) to (0.5,1) enclose
// no width: with a namesake the record is marked for erasure, alone it is reset.
std::int32_t checkViewportFields(KoDbImpViewportTableRecord& viewport, bool hasNamesake, bool fix, bool& erase,
                                 ViewFindingReport report, void* context)
{
    Findings found{report, context};
    erase = false;
    // These are references into the viewport, so the fix below changes them too; `invalid` and
    // `whole` must be worked out before it writes.
    const KoGePoint2d& lower = viewport.lowerLeft;
    const KoGePoint2d& upper = viewport.upperRight;
    const bool invalid =
        lower.x < 0.0 || lower.x > 1.0 || lower.y < 0.0 || lower.y > 1.0 || lower.x >= upper.x || lower.y >= upper.y;
    if (invalid && hasNamesake) {
        found(u"Tilemode Viewport Corners", u"Invalid", u"Delete it");
        // In a pass that only reports, `erase` stays false and the caller keeps the record. Either
        // way the snap, grid and axis checks below are left out.
        erase = fix;
        return found.count;
    }
    const bool whole = lower.x == 0.0 && lower.y == 0.0 && upper.x == 1.0 && upper.y == 1.0;
    if (invalid || (!whole && !hasNamesake)) {
        found(u"Tilemode Viewport Corners", invalid ? u"Invalid" : u"Not filling up whole screen", u"Set to 0,0..1,1");
        if (fix) {
            viewport.lowerLeft.set(0.0, 0.0);
            viewport.upperRight.set(1.0, 1.0);
        }
    }
    if (angleOutOfRange(viewport.snapAngle)) {
        found(u"Snap Angle", u"Out of Range", u"0.0");
        if (fix)
            viewport.snapAngle = 0.0;
    }
    // Zero is allowed for an increment; only negative values are reset.
    const auto notNegative = [&](const char16_t* name, double& value) {
        if (value < 0.0) {
            found(name, u"< 0.0", u"0.0");
            if (fix)
                value = 0.0;
        }
    };
    notNegative(u"Snap X Increment", viewport.snapIncrements.x);
    notNegative(u"Snap Y Increment", viewport.snapIncrements.y);
    notNegative(u"Grid X Increment", viewport.gridIncrements.x);
    notNegative(u"Grid Y Increment", viewport.gridIncrements.y);
    // `checkAxes` reports directly to the caller's function and answers its own number, so the
    // number is added here; sending its findings through `found` as well would count them twice.
    found.count += viewport.ucs.checkAxes(fix, report, context);
    return found.count;
}

} // namespace kodb
