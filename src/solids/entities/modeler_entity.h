#pragma once

// What solids, regions and bodies do alike through the body they hold: the entity operations that only reach the
// body, written once for the three public classes.

#include <kodb/database/entities/entity.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "foundation/basics/message.h"

class KoDbDatabase;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoRxClass;

namespace kodb {

/// The grip points of the body, each a vertex or a centre snap; their geometry ids stay empty.
Tarn::ErrorStatus modelerGripPoints(const KoDbImpModelerGeometry& geometry, KoGePoint3dArray& points,
                                    KoArray<std::int32_t>& snapModes);

/// Snap points of the face or edge that the marker names: a face's centre; the ends, middle, perpendicular and
/// nearest points of a straight edge; the snaps of a round or free-form edge as its curve entity gives them, the
/// geometry ids handed on to it. A point that finds no room answers eOutOfMemory with the list as it came.
Tarn::ErrorStatus modelerOsnapPoints(const KoDbImpModelerGeometry& geometry, std::int32_t osnapMode,
                                     std::int64_t marker, const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                     const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                     KoArray<std::int32_t>& geometryIds);

/// The box of one face, edge or vertex.
Tarn::ErrorStatus modelerSubentExtents(const KoDbImpModelerGeometry& geometry, const KoDbFullSubentPath& path,
                                       KoDbExtents& extents);

/// Copies the source's body with its display cache and index map, and the common data, into the target, leaving
/// the target as it was when the body cannot be copied.
Tarn::ErrorStatus copyModelerEntity(KoDbEntity& target, KoDbImpModelerGeometry& targetGeometry,
                                    const KoRxObject* other);

/// Gives a body just made for it to a solid or surface: the modeler is told that an entity takes the body over,
/// settles it through the identity transform, and the owner's setBody takes it. A body refused on the way is
/// deleted: eGeneralModelingFailure when the modeler refuses it, else the setter's status.
template <class Owner>
Tarn::ErrorStatus adoptNewBody(Owner& owner, BODY* body)
{
    if (!body)
        return Tarn::eGeneralModelingFailure;
    Tarn::ErrorStatus status = Tarn::eGeneralModelingFailure;
    if (kodb::modelerAdoptBody(body) == Tarn::eOk &&
        kodb::modelerTransformBody(body, KoGeMatrix3d::kIdentity) == Tarn::eOk)
        status = owner.setBody(body);
    if (status != Tarn::eOk)
        (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(body));
    return status;
}

/// The lines that every listing of a modeler entity shares: the entity's own, then the face materials.
void listModelerEntity(const KoDbEntity& entity, const KoDbImpModelerGeometry& geometry);
/// The box of the body in the current UCS; zeros for an entity without a body.
void ucsBoundingBox(const KoDbImpModelerGeometry& geometry, KoGePoint3d box[2]);
/// The lines of a box: a heading over the column, the lower corner, the upper corner's label and the upper corner.
void listBoundingBox(const KoGePoint3d box[2], MessageId heading, MessageId column, MessageId lower,
                     MessageId upperLabel, MessageId upper);

// The filing that every modeler entity begins with: the object's data, then the entity's with the body. Each
// answers the first failure.
Tarn::ErrorStatus zsfOutModelerEntity(const KoDbEntity& entity, const KoDbImpModelerGeometry& geometry,
                                      KoDbZsfFiler* filer);
Tarn::ErrorStatus zsfInModelerEntity(KoDbEntity& entity, KoDbImpModelerGeometry& geometry, KoDbZsfFiler* filer);
Tarn::ErrorStatus ztxOutModelerEntity(const KoDbEntity& entity, const KoDbImpModelerGeometry& geometry,
                                      KoDbZtxFiler* filer);
Tarn::ErrorStatus ztxInModelerEntity(KoDbEntity& entity, KoDbImpModelerGeometry& geometry, KoDbZtxFiler* filer);

/// Replays a transform of the body, or hands the record to the entity's own undo.
Tarn::ErrorStatus applyModelerUndo(KoDbEntity& entity, KoDbImpModelerGeometry& geometry, KoDbZsfFiler* filer,
                                   KoRxClass* recordClass);

/// The paths that a marker names, with the inserts that lead to the entity in front of each; eOutOfMemory, with no
/// paths, when an insert finds no room in one.
Tarn::ErrorStatus modelerPathsAtMarker(const KoDbImpModelerGeometry& geometry, KoDb::SubentType type,
                                       std::int64_t marker, std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                       std::int32_t insertCount, const KoDbObjectId* inserts);

/// Hands out the paths of a pick that answered `status`, each led from the outermost insert down to the entity when
/// inserts are given: whole, or none (the array freed, the count 0) with the pick's failure, or eOutOfMemory when an
/// insert found no room in a path, which would then lead elsewhere.
Tarn::ErrorStatus handOutPathsUnderInserts(Tarn::ErrorStatus status, KoDbFullSubentPath*& paths, std::int32_t& count,
                                           std::int32_t insertCount, const KoDbObjectId* inserts);

/// The stand-in of a modeler entity in the release-12 format, which knows none: a reference at the origin to a new
/// anonymous block of what the entity explodes into, taken down to the pieces that explode no further (each in its
/// own stand-in for that format). Null with eOk when the entity does not explode.
Tarn::ErrorStatus decomposeForR12Save(const KoDbEntity& entity, KoDbObject*& replacement, KoDbObjectId& replaceId,
                                      bool& exchangeXData);
/// The decomposition of a modeler entity for a save: the release-12 stand-in for that format and older, none for
/// the later ones.
KoDbObject* decomposeModelerEntityForSave(KoDbEntity& entity, KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                          bool& exchangeXData);

/// Deletes the modeler entities of a list, and empties it, when it goes: however the work that fills the list ends,
/// what it made is not left behind.
struct ModelerEntitiesGo
{
    explicit ModelerEntitiesGo(Darray& list) : entities(list) {}
    ModelerEntitiesGo(const ModelerEntitiesGo&) = delete;
    ModelerEntitiesGo& operator=(const ModelerEntitiesGo&) = delete;
    ~ModelerEntitiesGo()
    {
        for (std::int32_t i = 0; i < entities.length(); ++i)
            (void)modelerDeleteEntity(static_cast<ENTITY*>(entities[i]));
        entities.init();
    }

    Darray& entities;
};

/// A face of the body as a new entity: a region when it is planar, else a body. eInvalidInput for an id that
/// names no face.
Tarn::ErrorStatus copyFaceAsEntity(const KoDbImpModelerGeometry& geometry, const KoDbSubentId& faceId,
                                   KoDbEntity*& newEntity);

} // namespace kodb
