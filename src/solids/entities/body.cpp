// The body entity: a modeler body that is neither a solid nor a region, and the modeler files of bodies.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/entities/exploded_pieces.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/modeler_entity.h"
#include "solids/entities/regions/region_imp.h"
#include "solids/entities/solid3d_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbBody, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"BODY",
                         .appName = u"Plexibase Classes")

KoDbImpBody::KoDbImpBody(KoDbEntity* owner) : KoDbImpModelerGeometry(owner, true) {}

KoDbImpBody::~KoDbImpBody() = default;

// The implementation is an argument of the base constructor, so it is built before the KoDbEntity
// part of this object exists. Its constructor may keep the owner pointer but must not call through
// it.
KoDbBody::KoDbBody() : KoDbEntity(new KoDbImpBody(this)) {}

KoDbBody::~KoDbBody() = default;

KoDbImpBody* KoDbBody::bodyImp() const
{
    return static_cast<KoDbImpBody*>(imp());
}

bool KoDbBody::isNull() const
{
    return bodyImp()->isNull();
}

void* KoDbBody::body() const
{
    return bodyImp()->entity();
}

// On eOk the modeler entity passes to this object and the caller must no longer delete it. On
// eInvalidInput it stays the caller's, which the conversion from modeler entities relies on when
// it deletes a refused one. Null is refused, so a body cannot be emptied this way.
Tarn::ErrorStatus KoDbBody::setBody(const void* newBody)
{
    if (!newBody || !kodb::modelerIsBody(static_cast<ENTITY*>(const_cast<void*>(newBody))))
        return Tarn::eInvalidInput;
    bodyImp()->setEntity(static_cast<ENTITY*>(const_cast<void*>(newBody)));
    return Tarn::eOk;
}

std::uint32_t KoDbBody::numChanges() const
{
    return bodyImp()->changeCount();
}

void* KoDbBody::internalSubentPtr(const KoDbSubentId& id) const
{
    return bodyImp()->acisSubentPtr(id);
}

KoDbSubentId KoDbBody::internalSubentId(void* subent) const
{
    return bodyImp()->acisSubentId(static_cast<ENTITY*>(subent));
}

void KoDbBody::invalidateCachedBodySubentIds()
{
    if (void* map = bodyImp()->indexMap())
        (void)kodb::modelerInvalidateIndexMap(map);
}

// Restored bodies go one by one through the conversion, and each entity made joins the caller's
// list. A body that converts to nothing does not stop the reading; it is only counted for the
// message at the end.
Tarn::ErrorStatus KoDbBody::acisIn(const char16_t* fileName, KoArray<void*>& entities)
{
    if (!fileName)
        return Tarn::eInvalidInput;
    Darray restored;
    if (const Tarn::ErrorStatus status = kodb::modelerRestoreEntitiesFromFile(fileName, 1, restored);
        status != Tarn::eOk)
        return status;
    // New splines keep a modeler entity only while the document's modeler setting is on.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbGlobals* globals = kodbCurrentGlobals(host);
    // True makes the conversion return splines of the geometry library, false splines that hold
    // the modeler's curve. Missing globals count as the setting being off: no globals or a setting
    // of 0 gives true, a setting of 1 gives false.
    const bool splineFlag = !globals || globals->modelerSetting() == 0;
    std::int32_t added = 0;
    for (std::int32_t i = 0; i < restored.length(); ++i) {
        // Names of parts that the file carries mean nothing to the working drawing's names.
        removePersSubentNamingFromSolidBody(static_cast<BODY*>(restored[i]), nullptr);
        // The second true lets the conversion consume the body: whether or not an entity comes
        // back, restored[i] is no longer this method's to delete. The third allows a solid as the
        // result; without it a solid body would come back as a surface.
        if (KoDbEntity* made =
                acisEntity2KoDbEntity(true, static_cast<ENTITY*>(restored[i]), true, true, nullptr, splineFlag)) {
            // A list without room for an entity answers eOutOfMemory: the entity and the bodies not yet converted
            // are deleted, those the list holds are the caller's.
            if (!kodb::appendPiece(entities, made)) {
                // Deletion starts behind the current body because the conversion has already
                // consumed that one. With four bodies restored and no room for the entity of body
                // 1, bodies 2 and 3 are deleted here, while the entity made from body 0 stays in
                // the list.
                for (std::int32_t rest = i + 1; rest < restored.length(); ++rest)
                    (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(restored[rest]));
                return Tarn::eOutOfMemory;
            }
            ++added;
        }
    }
    // With five bodies restored and three entities made, lost is 2. The loss leads only to a
    // message, shown when the host is ready for one; the status is eOk even if no body converted.
    if (const std::int32_t lost = restored.length() - added; lost > 0 && host && host->readyToDisplayMessages())
        (void)aprintf(kodb::messageText(kodb::msg::modelerFileUnconverted), lost);
    return Tarn::eOk;
}

namespace {

// The version in which the host wants modeler files written: its variable, looked up once, read at each write.
std::int32_t modelerFileVersion()
{
    // Thread rule: looked up once, as C++ makes function statics; the host owns the value behind it.
    static const std::int16_t* const version = [] {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        return host ? static_cast<const std::int16_t*>(host->tarnInternalGetvar(u"gAcisOutVer")) : nullptr;
    }();
    // Zero stands in when there is no host or the host gives no such variable. The outcome of the
    // first lookup, null included, serves all later calls, while the value behind a found pointer
    // may change between writes.
    return version ? *version : 0;
}

} // namespace

// Each solid, region, body or surface goes out as a copy of its body in its own colour; a solid's copy leaves the
// names of its sub-entities behind, which only its drawing can read.
Tarn::ErrorStatus KoDbBody::acisOut(const char16_t* fileName, const KoArray<void*>& entities)
{
    if (!fileName)
        return Tarn::eInvalidInput;
    // The copies of the bodies written to the file, deleted however the writing ends.
    Darray copies;
    // Declared after the list and so destroyed before it: the copies are deleted while the list
    // still names them, on the early returns as well as after the save.
    const kodb::ModelerEntitiesGo copiesGo{copies};
    KoDbDatabase* database = nullptr;
    for (std::int32_t i = 0; i < entities.length(); ++i) {
        const auto* entity = static_cast<const KoDbEntity*>(entities[i]);
        if (!KoDbRegion::cast(entity) && !KoDb3dSolid::cast(entity) && !KoDbBody::cast(entity) &&
            !KoDbSurface::cast(entity))
            continue;
        // This cast relies on the kind test above, since it is right only for entities whose
        // implementation derives from KoDbImpModelerGeometry. A kind added to the test must meet
        // that condition.
        const auto* held = static_cast<const KoDbImpModelerGeometry*>(entity->imp());
        if (held->isNull())
            continue;
        ENTITY* copy = nullptr;
        // One body that fails to copy fails the whole call. The file has not been written at this
        // point, because the save comes after the loop.
        if (kodb::modelerCopyEntity(held->entity(), copy, true) != Tarn::eOk || !copy)
            return Tarn::eGeneralModelingFailure;
        // A copy the list cannot hold would be left out of the file and lost.
        if (copies.at(copies.add(copy)) != copy) {
            (void)kodb::modelerDeleteEntity(copy);
            return Tarn::eOutOfMemory;
        }
        if (KoDb3dSolid::cast(entity))
            removePersSubentNamingFromSolidBody(reinterpret_cast<BODY*>(copy), entity->database());
        (void)kodb::modelerSetColorEntry(copy, entity->entityColor(), 0);
        // The first entity copied that has a database supplies it for the save. With entities from
        // drawings A and B, in that order, A's database is passed.
        if (!database)
            database = entity->database();
    }
    // An empty list ends here, and so does one with only other kinds of entity or null bodies; no
    // file is written.
    if (copies.length() == 0)
        return Tarn::eInvalidInput;
    (void)kodb::modelerSetSaveVersion(modelerFileVersion());
    // The save takes no version argument, so the version has to be set in the modeler before this
    // call.
    return kodb::modelerSaveEntitiesToFile(fileName, 1, copies, 1, database);
}

Tarn::ErrorStatus KoDbBody::setColor(const KoCmColor& color, bool doSubents)
{
    // The qualified name calls the modeler geometry's own setColor without virtual dispatch, even
    // where a derived implementation has one of the same name. transformBy below does the same.
    return bodyImp()->KoDbImpModelerGeometry::setColor(color, doSubents);
}

Tarn::ErrorStatus KoDbBody::setColorIndex(std::uint16_t colorIndex, bool doSubents)
{
    return kodb::setModelerColorIndex(*bodyImp(), colorIndex, doSubents);
}

Tarn::ErrorStatus KoDbBody::setMaterial(KoDbObjectId materialId, bool doSubents)
{
    return bodyImp()->setMaterial(materialId, doSubents);
}

Tarn::ErrorStatus KoDbBody::getGeomExtents(KoDbExtents& extents) const
{
    return bodyImp()->geomExtents(extents);
}

Tarn::ErrorStatus KoDbBody::transformBy(const KoGeMatrix3d& transform)
{
    return bodyImp()->KoDbImpModelerGeometry::transformBy(transform);
}

KoDbObject* KoDbBody::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    if (KoDbObject* standIn = kodb::decomposeModelerEntityForSave(*this, version, replaceId, exchangeXData))
        return standIn;
    return KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
}

Tarn::ErrorStatus KoDbBody::explode(KoArray<KoDbEntity*>& pieces) const
{
    return kodb::explodeModelerEntity(*this, *bodyImp(), nullptr, pieces);
}

// The third array is not used: it comes back as the caller passed it, and only points and snap
// modes are handed on.
Tarn::ErrorStatus KoDbBody::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                          KoArray<std::int32_t>&) const
{
    return kodb::modelerGripPoints(*bodyImp(), points, snapModes);
}

Tarn::ErrorStatus KoDbBody::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                           const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                           const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                           KoArray<std::int32_t>& geometryIds) const
{
    return kodb::modelerOsnapPoints(*bodyImp(), osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform,
                                    snapPoints, geometryIds);
}

// The pick point and the view transform are ignored; the marker, the wanted type and the inserts
// are all that the search gets.
Tarn::ErrorStatus KoDbBody::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker, const KoGePoint3d&,
                                                     const KoGeMatrix3d&, std::int32_t& pathCount,
                                                     KoDbFullSubentPath*& paths, std::int32_t insertCount,
                                                     const KoDbObjectId* inserts) const
{
    return kodb::modelerPathsAtMarker(*bodyImp(), type, gsMarker, pathCount, paths, insertCount, inserts);
}

Tarn::ErrorStatus KoDbBody::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                     KoArray<std::int64_t>& markers) const
{
    return bodyImp()->getGsMarkersAtSubentPath(path, markers);
}

KoDbEntity* KoDbBody::subentPtr(const KoDbFullSubentPath& path) const
{
    return kodb::modelerSubentPtr(*bodyImp(), path);
}

void KoDbBody::list() const
{
    kodb::listModelerEntity(*this, *bodyImp());
    KoGePoint3d box[2];
    kodb::ucsBoundingBox(*bodyImp(), box);
    kodb::listBoundingBox(box, kodb::msg::listBodyBoxHeading, kodb::msg::listBodyBoxColumn, kodb::msg::listBodyLower,
                          kodb::msg::listBodyUpperLabel, kodb::msg::listBodyUpper);
}

Tarn::ErrorStatus KoDbBody::copyFrom(const KoRxObject* other)
{
    return kodb::copyModelerEntity(*this, *bodyImp(), other);
}

Tarn::ErrorStatus KoDbBody::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    return kodb::applyModelerUndo(*this, *bodyImp(), filer, recordClass);
}

bool KoDbBody::subWorldDraw(KoGiWorldDraw* draw)
{
    return bodyImp()->worldDraw(draw);
}

void KoDbBody::subViewportDraw(KoGiViewportDraw* draw)
{
    bodyImp()->viewportDraw(draw);
}

Tarn::ErrorStatus KoDbBody::subErase(bool erasing)
{
    // The base class goes first, and when it refuses, the implementation is not told, so the
    // modeler side does not follow an erase that did not happen.
    if (const Tarn::ErrorStatus status = KoDbEntity::subErase(erasing); status != Tarn::eOk)
        return status;
    return bodyImp()->subErase(erasing);
}

Tarn::ErrorStatus KoDbBody::zsfOutFields(KoDbZsfFiler* filer) const
{
    return kodb::zsfOutModelerEntity(*this, *bodyImp(), filer);
}

// Reading must take the fields in the order in which zsfOutFields writes them, so a change to one
// helper needs the matching change in the other.
Tarn::ErrorStatus KoDbBody::zsfInFields(KoDbZsfFiler* filer)
{
    return kodb::zsfInModelerEntity(*this, *bodyImp(), filer);
}

Tarn::ErrorStatus KoDbBody::ztxOutFields(KoDbZtxFiler* filer) const
{
    return kodb::ztxOutModelerEntity(*this, *bodyImp(), filer);
}

Tarn::ErrorStatus KoDbBody::ztxInFields(KoDbZtxFiler* filer)
{
    return kodb::ztxInModelerEntity(*this, *bodyImp(), filer);
}
