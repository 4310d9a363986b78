#pragma once

// The dynamic dimensions of the box and wedge grips.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>

class KoDbGripData;
class KoDbShPrimitive;
struct BoxAppData;

/// What a grip shows while hovered, and while dragged: its dimensions, appended to the host's list.
void boxHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData);
void boxHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData);
void wedgeHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData);
void wedgeHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                            KoArray<void*>& dimensionData);
/// After a drag of one grip: its dimensions measure the moved primitive again.
void boxWedgeRepositionDimensions(KoDbShPrimitive& node, const BoxAppData& grip);
