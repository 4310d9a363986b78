#pragma once

// The dynamic dimensions of the pyramid's grips.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>

class KoDbGripData;
class KoDbShPyramid;
struct PyramidAppData;

void pyramidHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                            KoArray<void*>& dimensionData);
void pyramidHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                              KoArray<void*>& dimensionData);
/// Moves the dimensions of a grip after a drag of that grip alone onto the pyramid as it now is.
void pyramidRepositionDimensions(KoDbShPyramid& node, const PyramidAppData& grip);
