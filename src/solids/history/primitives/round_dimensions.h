#pragma once

// The dynamic dimensions of the cylinder, cone, sphere and torus grips.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>

class KoDbDimData;
class KoDbGripData;
class KoGePoint3d;
class KoGeVector3d;
class KoDbShCylinder;
class KoDbShSphere;
class KoDbShTorus;
struct ConeAppData;
struct ShPrimitiveAppData;
struct TorusAppData;

void cylinderHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                             KoArray<void*>& dimensionData);
void cylinderHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                               KoArray<void*>& dimensionData);
void sphereHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                           KoArray<void*>& dimensionData);
void sphereHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                             KoArray<void*>& dimensionData);
void torusHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData);
void torusHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                            KoArray<void*>& dimensionData);

/// The point a grip's dimensions measured from when the grip was made; false for a grip without dimensions.
bool dimensionFixedPoint(const ConeAppData& grip, KoGePoint3d& fixed);
bool dimensionFixedPoint(const TorusAppData& grip, KoGePoint3d& fixed);

/// After a drag of one grip, its dimensions measure the moved node again. For cylinder and cone radius grips and
/// for the sphere, the resulting value runs from the fixed point as it is now to where the grip was dragged
/// (toNewPosition is the vector from the fixed point at grip time to the grip's new position), and the change from
/// the distance the grip had at grip time along that way. The height grips of a cylinder measure along its axis
/// from the end that stayed; axisTurned tells that the drag turned the axis over. A torus measures along the grip's
/// direction, from the fixed point rebuilt from the grip point and the value it had at grip time.
void cylinderRepositionDimensions(KoDbShCylinder& node, double valueAtGripTime, const KoGeVector3d& toNewPosition,
                                  const KoArray<KoDbDimData*>& dimensions, const ConeAppData& grip, bool axisTurned);
void sphereRepositionDimensions(KoDbShSphere& node, double gripDistance, const KoGeVector3d& toNewPosition,
                                const KoArray<KoDbDimData*>& dimensions);
void torusRepositionDimensions(KoDbShTorus& node, double valueAtGripTime, const KoArray<KoDbDimData*>& dimensions,
                               const KoGePoint3d& gripPoint, const KoGePoint3d& fixedPoint);
