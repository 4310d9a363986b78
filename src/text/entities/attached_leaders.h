#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/point3d.h>

/// Whether the object is a leader, and then its last vertex at its current scale. Defined with the leaders.
bool kodbAttachedLeaderEnd(KoDbObjectId object, KoGePoint3d& end);
