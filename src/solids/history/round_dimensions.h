#pragma once

// The dynamic dimensions of the cylinder, cone, sphere and torus grips.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>

class KoDbGripData;
class KoDbShPrimitive;
struct ShPrimitiveAppData;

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

/// After a drag of one grip of a cylinder, cone, sphere or torus: its dimensions measure the moved node again.
void repositionRoundDimensions(KoDbShPrimitive& node, const ShPrimitiveAppData& grip);
