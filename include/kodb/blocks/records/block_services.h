#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockTableRecord;
class KoDbDatabase;
class KoDbEntity;
class KoDbExtents;
class KoGePoint3d;

namespace kodb {
struct LegacyUcsPlane;
}

/// Appends an entity to the current space of the host's working database: model space when TILEMODE is 1, paper
/// space otherwise. The entity and the space are closed on success; the space's close status is the answer.
/// eNullObjectPointer, eInvalidInput for an entity whose id is set but not valid, eNoDatabase.
KODB_API Tarn::ErrorStatus postToDb(KoDbEntity* entity, KoDbObjectId& id);
KODB_API Tarn::ErrorStatus postToDb(KoDbEntity* entity);
/// Posts every entity of the array that is in no database and opens it again for read by its new id, for the
/// caller, who closes it; the host's internal services hear of each hatch so posted. Every entity is tried; the
/// answer is the last entity's (its post's failure, else its open's status), eOk for none.
KODB_API Tarn::ErrorStatus addEntitiesToDB(KoArray<void*>& entities);

/// Adds the extents of a block's entities, in the block's own coordinates (moved by minus its origin), to a box.
/// Invisible entities and those on frozen or off layers are left out as asked; tolerant takes what it can of
/// entities whose extents are partial. eInvalidInput for a block that is not open, eNullExtents when nothing
/// counted, eAmbiguousOutput for a partial result.
KODB_API Tarn::ErrorStatus kodbiAddBlockExtents(KoDbExtents& extents, KoDbBlockTableRecord* block, bool skipFrozen,
                                                bool skipOff, bool skipInvisible, bool tolerant);

/// Erases the temporary objects of the current document's erase list within one transaction of the working
/// database, undo recording and notifications off; a dimension takes its block and the block's entities along.
/// The list is emptied; the answer is the number of objects erased (0 when no transaction starts).
KODB_API std::int32_t del_hblocklist();
/// Checks the two axes of a coordinate system: 0 when both are unit vectors and perpendicular, 1 for a bad x
/// axis, 2 for a bad y axis, 3 when they are not perpendicular (the last finding wins). With fix they are
/// made right.
KODB_API int checkUcsAxes(kodb::LegacyUcsPlane& plane, bool fix);

/// The arc cosine, with arguments beyond ±1 taken as ±1.
KODB_API double clampedAcos(double x);
/// Makes the arc through three points of the current coordinate system's plane and posts it to the current space.
/// The arc runs from the start through the middle point to the end, either way round; three points on a line
/// give nothing.
KODB_API void postArcThrough3Points(const KoGePoint3d& start, const KoGePoint3d& middle, const KoGePoint3d& end);

/// Whether a name begins with "*Paper_Space" (case ignored); whether it is the one or the other space name.
KODB_API bool isPaperSpaceName(const char16_t* name);
KODB_API bool isPaperSpaceBlockName(const char16_t* name);
KODB_API bool isModelSpaceBlockName(const char16_t* name);
/// Whether an object lies in the paper-space block "*Paper_Space" itself: a block table record by its name, any
/// other object by its owners, followed up to the first block. False for a null id or an object, or an owner on the
/// way, that does not open.
KODB_API bool isInPaperSpaceBlock(const KoDbObjectId& id);
/// The id of one of the ten tables by its old number (1 blocks to 10 dimension styles); null for other numbers.
KODB_API KoDbObjectId tableIdByNumber(std::int32_t number, const KoDbDatabase& database);

/// Hands every reference of a block, those through nested blocks too, to the host's internal services, which show
/// them anew. eNotApplicable without internal services; nothing for a layout's block (eOk). A reference that does
/// not open is passed over.
KODB_API Tarn::ErrorStatus notifyReferencesOfBlock(const KoDbObjectId& block);
/// The same for a block whose objects are taking the values of their evaluated fields; the references of any
/// other block are not told (eOk).
KODB_API Tarn::ErrorStatus notifyReferencesOfFlaggedBlock(const KoDbObjectId& block);
/// Erases the associative network that a block keeps in its extension dictionary. An external reference that is
/// resolved or loaded keeps it, as does a layout's block without an enhanced-block graph.
KODB_API Tarn::ErrorStatus kodbRemoveAssocNetworksFromBlock(const KoDbObjectId& block);

/// Gives a block without draw-order table one that holds the ids, unless skip is set or ids is null.
KODB_API Tarn::ErrorStatus makeSortEntsDict(KoDbBlockTableRecord* block, const KoArray<KoDbObjectId>* ids, bool skip);

/// The entity-posting services that the library shares with the host.
namespace ShareDB {

/// Appends an entity to a block of a database (null: the working database; no name: model space), closing the
/// entity when asked. eNoDatabase, the status of opening the block, eNullObjectId when no id came.
KODB_API Tarn::ErrorStatus postToDatabase(KoDbEntity* entity, KoDbDatabase* database, const char16_t* blockName,
                                          KoDbObjectId& id, bool close = true);
KODB_API Tarn::ErrorStatus postToDatabase(KoDbEntity* entity, KoDbDatabase* database, const char16_t* blockName);
KODB_API Tarn::ErrorStatus addToBlockTable(const char16_t* blockName, KoDbObjectId& id, KoDbEntity* entity);
/// Posts every entity by layer colour; every entity is tried and the first failure is the answer.
/// eInvalidInput for an empty array.
KODB_API Tarn::ErrorStatus appendEntities(const KoArray<KoDbEntity*>& entities, KoDbDatabase* database,
                                          const char16_t* blockName);
/// Explodes the entity and posts the pieces to model space of the working database. The status of the explode,
/// else of the first piece that could not be posted (which is deleted); eOk when there are no pieces.
KODB_API Tarn::ErrorStatus appendExplodedEntity(const KoDbEntity* entity);

} // namespace ShareDB
