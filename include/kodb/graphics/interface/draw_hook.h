#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbEntity;
class KoDbGlobals;
class KoGiViewportDraw;
class KoGiWorldDraw;

// Thread rule for the hooks and the resolution below: the process's, unlocked; the host sets them while no other
// thread draws, and every thread that draws then sees the same ones.

/// Lets a host watch or veto the drawing of every entity, process-wide. Around each entity's worldDraw the
/// library asks begin (which may substitute the draw), allow (zero skips the entity's own drawing), and end.
class KODB_API KoGiEntityDrawHook : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiEntityDrawHook);

public:
    virtual KoGiWorldDraw* beginWorldDraw(KoDbEntity* entity, KoGiWorldDraw* draw) = 0;
    virtual std::int32_t allowWorldDraw(KoDbEntity* entity, KoGiWorldDraw* draw) = 0;
    virtual void endWorldDraw(KoDbEntity* entity, KoGiWorldDraw* draw) = 0;
    virtual KoGiViewportDraw* beginViewportDraw(KoDbEntity* entity, KoGiViewportDraw* draw) = 0;
    virtual std::int32_t allowViewportDraw(KoDbEntity* entity, KoGiViewportDraw* draw) = 0;
    virtual void endViewportDraw(KoDbEntity* entity, KoGiViewportDraw* draw) = 0;

protected:
    KoGiEntityDrawHook() = default;
};

/// The hook in force, null at start-up. The caller keeps ownership; null removes it.
KODB_API void kogiSetEntityDrawHook(KoGiEntityDrawHook* hook);
KODB_API KoGiEntityDrawHook* kogiGetEntityDrawHook();

class KoGiTransientManager;
/// The host's manager of transient graphics, kept and handed back; the library never calls it.
KODB_API void kogiSetTransientManager(KoGiTransientManager* manager);
KODB_API KoGiTransientManager* kogiGetTransientManager();

/// Line weights and their indices 0 to 24 (-3, 0, 5, 9, ... 211).
struct KODB_API KoGiLineAttrUtils
{
    /// Above 24 gives 211, a negative index 0.
    static std::int32_t kogiIndexToLineWeight(std::int8_t index);
    /// By layer, by block and default give 0; above 211 gives 25; otherwise the index of the largest standard
    /// weight not above the weight, at least 1.
    static std::int8_t kogiLineWeightToIndex(std::int32_t lineWeight);
};

/// Whether 2D points lie on one line (coordinates within 1e-6 count as equal). Two points count as colinear
/// only when they share their x or their y.
KODB_API bool kogiAllPointsColinear(const KoArray<KoGePoint2d>& points);

/// The resolution asked for when arcs are sampled and no viewport is known; 36 by default.
using KoGiTessellationCallback = double (*)(double centreX, double centreY, double radius, KoDbGlobals* globals);
KODB_API void kodbSetHatchCircleTessellationCallBack(KoGiTessellationCallback callback);

/// Appends points along an arc, from its start angle in steps, without its end point: between 2 and 600 points
/// by the resolution in force. eInvalidInput for a radius that is not positive.
KODB_API Tarn::ErrorStatus getArcSamplePoints(double centreX, double centreY, double radius, double startAngle,
                                              double endAngle, bool mirror, KoArray<KoGePoint2d>& points,
                                              KoDbGlobals* globals);
