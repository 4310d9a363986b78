/*
 * Declares two functions of one signature that take a pyramid grip, its solid's id and a scale,
 * and answer through the dimensionData array.
 */
#pragma once

// The dynamic dimensions of the pyramid's grips.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>

class KoDbGripData;

void pyramidHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                            KoArray<void*>& dimensionData);
void pyramidHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                              KoArray<void*>& dimensionData);
