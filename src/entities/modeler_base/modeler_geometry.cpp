// The body of the modeler-geometry entities: owning and replacing it, measuring, transforming with undo, erasing,
// drawing and colouring it.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"

#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace {

constexpr std::int16_t kTransformStep = 1;
constexpr std::uint8_t kPurgeBulletins = 0x80;

// The classes whose transforms the undo records name, in the order in which an object is matched against them.
constexpr std::u16string_view kTransformClasses[] = {
    u"KoDbEllipse",      u"KoDbSpline",          u"KoDbRegion",        u"KoDb3dSolid",
    u"KoDbBody",         u"KoDbExtrudedSurface", u"KoDbLoftedSurface", u"KoDbNurbSurface",
    u"KoDbPlaneSurface", u"KoDbRevolvedSurface", u"KoDbSweptSurface",  u"KoDbSurface",
};

// The first class of the object's chain named in the list.
KoRxClass* transformRecordClass(const KoRxObject& object)
{
    for (std::u16string_view name : kTransformClasses)
        for (KoRxClass* c = object.isA(); c; c = c->parentClass())
            if (name == c->name())
                return c;
    return nullptr;
}

// A record names its class by address, and the records of other classes hold other data where the address would
// be: the address is only compared with the classes of the object's own chain, never followed.
bool isRecordClass(const KoRxObject& object, const KoRxClass* recordClass)
{
    return recordClass && recordClass == transformRecordClass(object);
}

// The host's word on the modeler; 0 for a host without internal services.
std::int32_t hostState()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    return internal ? internal->modelerHostState() : 0;
}

KoDbGlobals* currentGlobals()
{
    return kodbCurrentGlobals(kodbHostApplicationServices());
}

KoCmEntityColor drawColorOf(const KoDbEntity& entity)
{
    KoCmEntityColor color = entity.entityColor();
    if (color.colorMethod() == KoCmEntityColor::kNone)
        (void)color.setColorMethod(KoCmEntityColor::kByColor);
    return color;
}

KoDbDatabase* drawingDatabase(const KoDbImpModelerGeometry& geometry, KoGiCommonDraw* draw)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (KoDbDatabase* working = host ? host->workingDatabase() : nullptr)
        return working;
    if (KoGiContext* context = draw ? draw->context() : nullptr)
        if (KoDbDatabase* database = context->database())
            return database;
    return geometry.database();
}

} // namespace

KoDbImpModelerGeometry::KoDbImpModelerGeometry(KoDbEntity* owner, bool forceModeler) : KoDbImpEntity(owner)
{
    const KoDbGlobals* globals = currentGlobals();
    mModelerEnabled = forceModeler ? 1 : (globals ? globals->modelerSetting() : 0);
    if (modelerEnabled())
        startCompanions();
}

KoDbImpModelerGeometry::~KoDbImpModelerGeometry()
{
    deleteBody();
    if (mDisplayCache)
        (void)kodb::modelerDeleteDisplayCache(mDisplayCache);
    if (mIndexMap)
        (void)kodb::modelerDeleteIndexMap(mIndexMap);
    mDisplayCache = nullptr;
    mIndexMap = nullptr;
    const KoDbGlobals* globals = currentGlobals();
    if (modelerEnabled() && (hostState() != 0 || (globals && (globals->modelerFlags() & kPurgeBulletins)))) {
        const std::int32_t before = kodbAcisGetDeleteBulletins();
        (void)kodbAcisSetDeleteBulletins(1);
        kodb::modelerDeleteAllAcisBulletins();
        (void)kodbAcisSetDeleteBulletins(before);
    }
}

KoGeCurve3d* KoDbImpModelerGeometry::curve() const
{
    return modelerEnabled() ? nullptr : static_cast<KoGeCurve3d*>(mBody);
}

// A map that finds no memory takes the cache made before it along, so that an entity whose construction throws
// here leaves nothing behind and one that lives on makes both again at its next body.
void KoDbImpModelerGeometry::startCompanions()
{
    (void)kodb::modelerCreateDisplayCache(mDisplayCache);
    try {
        (void)kodb::modelerNewIndexMap(mIndexMap);
    } catch (...) {
        (void)kodb::modelerDeleteDisplayCache(std::exchange(mDisplayCache, nullptr));
        throw;
    }
    kodb::modelerStart();
}

void KoDbImpModelerGeometry::deleteBody()
{
    deleteLooseBody(entity(), modelerEnabled());
    mBody = nullptr;
}

void KoDbImpModelerGeometry::deleteLooseBody(ENTITY* body, bool modeler)
{
    if (!body)
        return;
    if (modeler)
        (void)kodb::modelerDeleteEntity(body);
    else
        delete reinterpret_cast<KoGeCurve3d*>(body);
}

void KoDbImpModelerGeometry::setEntity(ENTITY* body)
{
    assertWriteEnabled(1, 1);
    modified(true, false);
    if (body != mBody)
        deleteBody();
    mBody = body;
    if (modelerEnabled() && !mDisplayCache)
        startCompanions();
}

void KoDbImpModelerGeometry::setCurve(KoGeCurve3d* newCurve)
{
    setEntity(reinterpret_cast<ENTITY*>(newCurve));
}

void KoDbImpModelerGeometry::holdFirstBody(ENTITY* body)
{
    if (mBody)
        return;
    mBody = body;
    if (modelerEnabled() && !mDisplayCache)
        startCompanions();
}

void KoDbImpModelerGeometry::leaveModelerMode()
{
    if (!mBody)
        mModelerEnabled = 0;
}

void KoDbImpModelerGeometry::takeMode(bool modeler)
{
    if (mBody || modeler == modelerEnabled())
        return;
    if (!modeler) {
        leaveModelerMode();
        return;
    }
    mModelerEnabled = 1;
    startCompanions();
}

ENTITY* KoDbImpModelerGeometry::copyModelerRep() const
{
    if (isNull())
        return nullptr;
    ENTITY* copy = nullptr;
    if (kodb::modelerCopyEntity(entity(), copy, mModelerEnabled) != Tarn::eOk)
        return nullptr;
    return copy;
}

void KoDbImpModelerGeometry::copyCompanionsFrom(const KoDbImpModelerGeometry& source)
{
    if (!source.mDisplayCache) {
        if (mDisplayCache)
            (void)kodb::modelerDeleteDisplayCache(mDisplayCache);
        mDisplayCache = nullptr;
    } else {
        if (!mDisplayCache && modelerEnabled())
            (void)kodb::modelerCreateDisplayCache(mDisplayCache);
        if (mDisplayCache)
            (void)kodb::modelerCopyDisplayCache(source.mDisplayCache, mDisplayCache);
    }
    if (!source.mIndexMap) {
        if (mIndexMap)
            (void)kodb::modelerDeleteIndexMap(mIndexMap);
        mIndexMap = nullptr;
    } else {
        if (!mIndexMap && modelerEnabled())
            (void)kodb::modelerNewIndexMap(mIndexMap);
        if (mIndexMap)
            (void)kodb::modelerCopyIndexMap(source.mIndexMap, mIndexMap);
    }
}

void KoDbImpModelerGeometry::modified(bool bodyChanged, bool keepCache)
{
    setFlag(kGraphicsModified, true);
    if (bodyChanged && mDisplayCache)
        (void)kodb::modelerDisplayCacheChanged(mDisplayCache, keepCache);
    if (mIndexMap)
        (void)kodb::modelerInvalidateIndexMap(mIndexMap);
    ++mChangeCount;
}

Tarn::ErrorStatus KoDbImpModelerGeometry::geomExtents(KoDbExtents& extents) const
{
    if (modelerEnabled()) {
        KoGePoint3d low;
        KoGePoint3d high;
        const Tarn::ErrorStatus status = kodb::modelerGetExtents(entity(), low, high);
        if (status == Tarn::eOk)
            extents = KoDbExtents(low, high);
        return status;
    }
    if (isNull()) {
        extents = KoDbExtents(KoGePoint3d::kOrigin, KoGePoint3d::kOrigin);
        return Tarn::eOk;
    }
    KoGePoint3d low;
    KoGePoint3d high;
    const Tarn::ErrorStatus status = curve()->getGeomExtents(low, high);
    if (status == Tarn::eOk)
        extents = KoDbExtents(low, high);
    return status;
}

Tarn::ErrorStatus KoDbImpModelerGeometry::area(double& value) const
{
    value = 0.0;
    if (isNull())
        return Tarn::eOk;
    if (!modelerEnabled())
        return Tarn::eGeneralModelingFailure;
    return kodb::modelerGetArea(entity(), value);
}

double KoDbImpModelerGeometry::length() const
{
    if (isNull() || !modelerEnabled())
        return 0.0;
    double value = 0.0;
    return kodb::modelerGetLength(entity(), value) == Tarn::eOk ? value : 0.0;
}

Tarn::ErrorStatus KoDbImpModelerGeometry::transformBy(const KoGeMatrix3d& transform)
{
    // The object's whole state goes to undo only when extended data may change with it; the body itself is kept
    // as the transform's record below.
    resbuf* xdata = publicObject()->xData();
    const bool hasXData = xdata != nullptr;
    (void)koutRelRb(xdata);
    // Without extended data nothing is recorded here: an empty record would be replayed as a step of its own.
    assertWriteEnabled(hasXData ? 1 : 0, hasXData ? 1 : 0);
    modified(false, false);
    if (modelerEnabled()) {
        if (const Tarn::ErrorStatus status = kodb::modelerTransformBody(reinterpret_cast<BODY*>(mBody), transform);
            status != Tarn::eOk)
            return status;
    } else if (KoGeCurve3d* held = curve()) {
        if (const Tarn::ErrorStatus status = held->transformBy(transform); status != Tarn::eOk)
            return status;
    }
    if (KoRxClass* recordClass = transformRecordClass(*publicObject())) {
        // The record follows the move, so that a move the modeler refuses records nothing; a record that finds no
        // memory takes the move back before the failure goes on, so that nothing moves unrecorded.
        KoDbZsfUndoFiler* filer = nullptr;
        try {
            filer = kodb::undo::recordItem(*this, false, kUndoModify);
        } catch (const std::bad_alloc&) {
            KoGeMatrix3d back;
            if (transform.inverse(back) == Tarn::eOk) {
                if (modelerEnabled())
                    (void)kodb::modelerTransformBody(reinterpret_cast<BODY*>(mBody), back);
                else if (KoGeCurve3d* held = curve())
                    (void)held->transformBy(back);
            }
            throw;
        }
        if (filer) {
            KoGePoint3d origin;
            KoGeVector3d x;
            KoGeVector3d y;
            KoGeVector3d z;
            transform.getCoordSystem(origin, x, y, z);
            (void)filer->writeAddress(recordClass);
            (void)filer->writeInt16(kTransformStep);
            (void)filer->writePoint3d(origin);
            (void)filer->writeVector3d(x);
            (void)filer->writeVector3d(y);
            (void)filer->writeVector3d(z);
        }
    }
    if (mDisplayCache && modelerEnabled()) {
        (void)kodb::modelerTransformDisplayCache(mDisplayCache, transform, hostState());
    }
    if (mTransformExtensionData && !transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)publicObject()->xDataTransformBy(transform);
    return Tarn::eOk;
}

bool KoDbImpModelerGeometry::applyTransformUndo(KoDbZsfFiler* filer, KoRxClass* recordClass, Tarn::ErrorStatus& status)
{
    if (!isRecordClass(*publicObject(), recordClass))
        return false;
    status = Tarn::eOk;
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk || step != kTransformStep)
        return true;
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    (void)filer->readPoint3d(&origin);
    (void)filer->readVector3d(&x);
    (void)filer->readVector3d(&y);
    if (filer->readVector3d(&z) != Tarn::eOk)
        return true;
    KoGeMatrix3d forward;
    forward.setCoordSystem(origin, x, y, z);
    // A 3D solid's history is left out of the undone transform: its nodes undo their own.
    status = KoDbEntity::cast(publicObject())->transformBy(forward.inverse());
    return true;
}

Tarn::ErrorStatus KoDbImpModelerGeometry::subErase(bool erasing)
{
    modified(true, false);
    KoDbImpDatabase* database = databaseImp();
    if (KoGsModel* model = database ? database->graphicsModel() : nullptr) {
        if (KoGiDrawable* drawable = publicObject()->drawable(); drawable && drawable->gsNode()) {
            if (erasing)
                model->onErased(drawable, publicObject()->ownerId());
            else
                model->onAdded(drawable, publicObject()->ownerId());
        }
    }
    if (erasing || isUndoing() || !isNull())
        return Tarn::eOk;
    for (const KoRxClass* c = publicObject()->isA(); c; c = c->parentClass())
        if (std::u16string_view(c->name()) == u"KoDbBody")
            return Tarn::eOk;
    return Tarn::eCannotBeErasedByCaller;
}

bool KoDbImpModelerGeometry::worldDraw(KoGiWorldDraw* draw)
{
    if (isNull() && hostState() == 0)
        return true;
    KoDbDatabase* database = drawingDatabase(*this, draw);
    if (!database)
        return false;
    // While a section plane is the drawing's live section, the entity draws itself cut by it.
    const bool drawnByHook = !draw->isDragging() && drawLiveSection(draw);
    if (!drawnByHook) {
        mDrawnBySection = false;
        (void)kodb::modelerWorldDraw(draw, drawColorOf(*KoDbEntity::cast(publicObject())), this, mDisplayCache,
                                     mIndexMap, mRegionDrawFlag ? 1 : 0, 0, 0, database);
    }
    if (draw->regenType() == kKoGiSaveWorldDrawForProxy || drawnByHook)
        return true;
    return !database->dispSilh();
}

void KoDbImpModelerGeometry::viewportDraw(KoGiViewportDraw* draw)
{
    KoDbDatabase* database = drawingDatabase(*this, draw);
    if (!database || !database->dispSilh())
        return;
    // The host's application may hold silhouettes back.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (KoDbHostApplication* application = host ? host->applicationObject() : nullptr;
        application && application->firstModeQuery())
        return;
    (void)kodb::modelerViewportDraw(entity(), draw, drawColorOf(*KoDbEntity::cast(publicObject())), mDisplayCache,
                                    mRegionDrawFlag ? 1 : 0, 0, 0, database);
}

Tarn::ErrorStatus KoDbImpModelerGeometry::setColor(const KoCmColor& color, bool doSubents)
{
    const bool faceColors = kodb::modelerHasColor(entity()) == 1;
    if (faceColors)
        assertWriteEnabled(1, 1);
    else
        assertWriteEnabled(0, 0);
    KoDbEntity* owner = KoDbEntity::cast(publicObject());
    const Tarn::ErrorStatus status = owner->KoDbEntity::setColor(color, doSubents);
    modified(false, false);
    if (faceColors)
        (void)kodb::modelerRemoveColor(entity());
    if (mDisplayCache)
        (void)kodb::modelerSetDisplayCacheColor(mDisplayCache, drawColorOf(*owner));
    return status;
}

namespace kodb {

Tarn::ErrorStatus setModelerColorIndex(KoDbImpModelerGeometry& geometry, std::uint16_t index, bool doSubents)
{
    KoCmColor color;
    if (index > 256 || color.setColorIndex(index) != Tarn::eOk)
        return Tarn::eInvalidIndex;
    return geometry.setColor(color, doSubents);
}

} // namespace kodb

// Only a body whose faces carry materials of their own changes when the whole entity takes one: then undo keeps it.
Tarn::ErrorStatus KoDbImpModelerGeometry::setMaterial(KoDbObjectId material, bool doSubents)
{
    const bool faceMaterials = modelerEnabled() && doSubents && !isNull() && kodb::modelerHasSubentMaterials(entity());
    if (faceMaterials)
        assertWriteEnabled(1, 1);
    else
        assertWriteEnabled(0, 0);
    KoDbEntity* owner = KoDbEntity::cast(publicObject());
    const Tarn::ErrorStatus status = owner->KoDbEntity::setMaterial(material, doSubents);
    modified(false, false);
    // A material the entity refused takes the place of nothing.
    if (faceMaterials && status == Tarn::eOk)
        (void)kodb::modelerRemoveSubentMaterials(entity());
    return status;
}

Tarn::ErrorStatus KoDbImpModelerGeometry::getGripPoints(KoGePoint3dArray& points,
                                                        KoArray<std::int32_t>& snapModes) const
{
    return kodb::modelerGetGripPoints(entity(), points, snapModes);
}

Tarn::ErrorStatus KoDbImpModelerGeometry::explodePieces(Darray& pieces) const
{
    if (modelerEnabled())
        return kodb::modelerExplodeBody(entity(), pieces);
    const KoGeCurve3d* held = curve();
    if (!held)
        return Tarn::eOk;
    // The curves of the geometry library do not break apart: the piece is a copy of the whole, which a list that
    // cannot grow does not take.
    std::unique_ptr<KoGeCurve3d> piece(held->copy());
    if (pieces.at(pieces.add(piece.get())) != piece.get())
        return Tarn::eOutOfMemory;
    (void)piece.release();
    return Tarn::eOk;
}
