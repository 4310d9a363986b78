#pragma once

// The dynamic dimensions of the cylinder, cone, sphere and torus grips.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>

class KoDbGripData;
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

/// After a drag of one grip of a cylinder or cone, sphere or torus: its dimensions measure the moved node again.
void cylinderRepositionDimensions(KoDbShCylinder& node, const ConeAppData& grip);
void sphereRepositionDimensions(KoDbShSphere& node, const ShPrimitiveAppData& grip);
void torusRepositionDimensions(KoDbShTorus& node, const TorusAppData& grip);
