#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <filesystem>
#include <stdexcept>
#include <string>

class KoDbDatabase;

namespace floorplan {

/// A step that failed, with the status the library gave.
class Failure : public std::runtime_error
{
public:
    Failure(const std::string& what, Tarn::ErrorStatus status);
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    Tarn::ErrorStatus mStatus;
};

/// Throws a Failure naming the step unless the status is eOk.
void check(Tarn::ErrorStatus status, const char* step);

/// What buildFloorPlan made that the host works on afterwards.
struct FloorPlan
{
    KoDbObjectId table; ///< the round table in the living room
    int entities = 0;   ///< entities in model space
};

/// Draws a small flat into a new drawing: walls, doors, windows and furniture on layers of their own, hidden and
/// centre lines in linetypes loaded from a linetype file that is written into the given folder, polylines with
/// arcs, a block of a chair, room names, hatches, a multileader and a title block attached from a drawing file
/// written into the same folder.
FloorPlan buildFloorPlan(KoDbDatabase& database, const std::filesystem::path& folder);

} // namespace floorplan
