#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

class KoDbBlockReference;
class KoDbBlockTableRecord;
class KoDbEntity;
class KoDbDatabase;

/// Appends the annotative entities of model space and of the blocks its references use, each block walked once,
/// depth first; with stopAtFirst a block's walk ends at its first one (the walks above it go on).
/// eNullObjectPointer without a database, or the status of opening a block and walking it; eOutOfMemory when the
/// list cannot take them all. A failure leaves the list as it came.
KODB_API Tarn::ErrorStatus kodbGetAnnotativeEntities(KoDbDatabase* database, KoArray<KoDbObjectId>& ids,
                                                     bool stopAtFirst = false);
/// The same from one block; `visited` lists the blocks walked already and gains those this walk enters. A failure
/// gives both lists back as they came.
KODB_API Tarn::ErrorStatus kodbGetBlockAnnotativeEntities(KoDbObjectId blockId, KoArray<KoDbObjectId>& ids,
                                                          KoArray<KoDbObjectId>& visited, bool stopAtFirst);

/// Asks the host for new graphics of what shows annotation in model space: its annotative entities and the
/// references whose blocks hold annotative content, with the attributes of the references. eNullObjectPointer
/// without a database, or the status of opening model space and walking it; an entity that does not open is
/// passed over.
KODB_API Tarn::ErrorStatus kodbQueueAnnotationEntitiesForRegen(KoDbDatabase* database);

/// Asks the host for new graphics of a reference's attributes: all of them for an annotative reference, else the
/// annotative ones. Nothing for a reference in no database.
KODB_API void queueAnnotationAttributesForRegen(KoDbBlockReference* reference, bool annotativeReference);

/// Whether model space holds an annotative entity: eNullObjectPointer without a database, or the status of
/// opening model space and walking it.
KODB_API Tarn::ErrorStatus hasModelSpaceAnnotativeEntities(KoDbDatabase* database, bool& has);

namespace kodb {

/// Whether a reference shows annotative content: it is annotative itself, or its block holds an annotative entity
/// or a reference that shows such content, depth first. eInvalidInput for a null reference or a block that does not
/// open; a block met again inside itself adds nothing.
KODB_API Tarn::ErrorStatus hasAnnotativeContent(KoDbBlockReference* reference, bool& has);

/// Gathers, for the annotation scales of layers, what of a block lies on the layers given: each entity on one of
/// them, the attributes and vertices of the block's references and meshes that lie on them (when layers are
/// given; nothing deeper), and each annotative block reference left without an annotation scale once its scales
/// were repaired. Entities stay in the drawing file where they are: only references and meshes are loaded. Ids
/// are appended once to `ids`. The record, open for read, is closed here. A block whose list is lent or borrowed
/// gives nothing. Only a list that cannot be walked is reported.
KODB_API Tarn::ErrorStatus collectBlockEntitiesOnLayers(KoDbBlockTableRecord* block, KoDbDatabase* database,
                                                        const KoArray<KoDbObjectId>& layers,
                                                        KoArray<KoDbObjectId>& ids);

/// Whether a drawing holds annotative content: objects other than table styles wait in its recomposition record, or
/// a block of its block table is annotative. False without a database or when the block table does not open.
KODB_API bool databaseHasAnnotativeContent(KoDbDatabase* database);

/// Explodes a block reference into plain entities, appended to `entities`: what lay on layer "0" takes the
/// reference's layer (unless the reference lies on "0" itself), and each nested reference is exploded the same
/// way, its pieces following the others. The entities are the caller's. eOk: a reference that does not explode
/// adds nothing.
KODB_API Tarn::ErrorStatus explodeNestedBlockReferences(const KoDbBlockReference* reference,
                                                        KoArray<KoDbEntity*>& entities);

} // namespace kodb
