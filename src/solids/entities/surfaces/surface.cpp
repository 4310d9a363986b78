// Surfaces: the base that every kind shares (its body and isolines, their filing and listing), the planar surface
// made from a region, and the surface in NURBS form.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/procedural_surfaces.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>

#include "database/entities/exploded_pieces.h"
#include "database/filers/binary/compact_values.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/modeler_entity.h"
#include "solids/entities/surfaces/surface_imp.h"
#include "solids/modeler/entity_bodies.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr std::int32_t kSurfaceProxyFlags = 4095;
// The two group codes are shared by ztxOutFields and ztxInFields, so they have to stay equal on
// both sides. The reader refuses a group it does not know, and a changed code here would turn away
// records written with the old one.
constexpr std::int16_t kUIsolineGroup = 71;
constexpr std::int16_t kVIsolineGroup = 72;

const kodb::platform::Guid kSurfaceClassId{
    0x8ED07FEF, 0xE1B0, 0x4CC3, {0xB2, 0xBA, 0xD3, 0x54, 0x82, 0x8A, 0xB9, 0x52}};

} // namespace

KORX_CONS_DEFINE_MEMBERS(KoDbSurface, KoDbEntity, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"SURFACE", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbPlaneSurface, KoDbSurface, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"PLANESURFACE", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbNurbSurface, KoDbSurface, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"NURBSURFACE", .appName = u"Plexibase Classes")

KoDbImpSurface::KoDbImpSurface(KoDbSurface* owner) : KoDbImpModelerGeometry(owner, true)
{
    // The isoline counts start from the working database's surfu and surfv, not from whichever
    // database the surface is later added to. Without a host or a working database both keep the
    // values they were initialized with.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (const KoDbDatabase* working = host ? host->workingDatabase() : nullptr) {
        uIsolines = static_cast<std::uint16_t>(working->surfu());
        vIsolines = static_cast<std::uint16_t>(working->surfv());
    }
    // This has to follow the reading of the counts above, because showIsolines passes on the
    // fields as they stand at the moment of the call.
    showIsolines();
    setRegionDrawFlag(true);
}

KoDbImpSurface::~KoDbImpSurface() = default;

// Passes both counts to the display cache and does nothing while there is no cache. The modeler's
// status is dropped, so a failure here does not fail the caller. Code in this file that changes a
// count or replaces the body calls this afterwards; without that call the cache would keep drawing
// with the earlier counts.
void KoDbImpSurface::showIsolines()
{
    if (displayCache())
        (void)kodb::modelerSetDisplayIsolines(displayCache(), 1, uIsolines, vIsolines);
}

KoDbSurface::KoDbSurface() : KoDbEntity(new KoDbImpSurface(this)) {}

// Lets a derived kind hand in its own implementation object, as the planar and NURBS surfaces do,
// in place of the plain KoDbImpSurface made by the default constructor.
KoDbSurface::KoDbSurface(KoDbImpSurface* imp) : KoDbEntity(imp) {}

KoDbSurface::~KoDbSurface() = default;

KoDbImpSurface* KoDbSurface::surfaceImp() const
{
    // The cast is unchecked. It holds because both constructors take or create a KoDbImpSurface,
    // so a derived class has to pass an object of that type or one derived from it.
    return static_cast<KoDbImpSurface*>(imp());
}

Tarn::ErrorStatus KoDbSurface::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted: nothing is written and the result is still eOk.
    if (classId)
        *classId = kSurfaceClassId;
    return Tarn::eOk;
}

bool KoDbSurface::isNull() const
{
    return surfaceImp()->isNull();
}

void* KoDbSurface::body() const
{
    return surfaceImp()->entity();
}

// Null is refused, so this cannot be used to empty a surface. The isolines are sent again after
// the swap so that the display of the new body uses this surface's own counts.
Tarn::ErrorStatus KoDbSurface::setBody(const void* newBody)
{
    if (!newBody)
        return Tarn::eInvalidInput;
    surfaceImp()->setEntity(static_cast<ENTITY*>(const_cast<void*>(newBody)));
    surfaceImp()->showIsolines();
    return Tarn::eOk;
}

std::uint32_t KoDbSurface::numChanges() const
{
    return surfaceImp()->changeCount();
}

// Only a surface whose body is a region, flat, turns into regions: the faces of any other, curved or not, bound
// no region of their own.
Tarn::ErrorStatus KoDbSurface::convertToRegion(KoArray<KoDbEntity*>& regions) const
{
    // The array is emptied before the checks, so it holds nothing from an earlier call even when
    // the surface is refused. This only drops the pointers; the entities they point to are not
    // deleted here.
    regions.setLogicalLength(0);
    if (isNull())
        return Tarn::eInvalidInput;
    if (kodb::isRegion(surfaceImp()->entity()) == 0)
        return Tarn::eNonPlanarEntity;
    Darray faces;
    if (const Tarn::ErrorStatus status = kodb::getAllFaces(static_cast<BODY*>(body()), faces, 0); status != Tarn::eOk)
        return status;
    // Each planar face becomes a body of its own and then a region. A face that is not planar, or
    // that yields no body, is skipped and does not end the loop, so eOk may come with fewer
    // regions than faces, or with none.
    for (std::int32_t i = 0; i < faces.length(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        BODY* piece = nullptr;
        if (!kodb::isPlanarFace(face) ||
            kodb::modelerBodyFromSubentity(reinterpret_cast<ENTITY*>(face), piece) != Tarn::eOk || !piece)
            continue;
        // The conversion may return another kind of entity or nothing. Only a region is kept, and
        // it takes over this surface's properties; anything else is deleted on the spot, which for
        // a null pointer does nothing.
        KoDbEntity* made = acisEntity2KoDbEntity(true, reinterpret_cast<ENTITY*>(piece), true, false, nullptr, false);
        if (KoDbRegion::cast(made)) {
            (void)made->setPropertiesFrom(this, true);
            // A failed append ends the conversion, but the regions added before it stay in the
            // array for the caller.
            if (!kodb::appendPiece(regions, made))
                return Tarn::eOutOfMemory;
        } else {
            delete made;
        }
    }
    return Tarn::eOk;
}

// Works on a copy of the body, since thickening alters the body it is given and this surface must
// stay as it is. The copy belongs to this method until the new solid's setBody succeeds, so the
// failure paths after the copying delete it. The solid argument stays null unless the whole
// sequence succeeds.
Tarn::ErrorStatus KoDbSurface::thicken(double thickness, bool bothSides, KoDb3dSolid*& solid) const
{
    solid = nullptr;
    if (isNull())
        return Tarn::eInvalidInput;
    ENTITY* copy = nullptr;
    if (const Tarn::ErrorStatus status = kodb::modelerCopyEntity(surfaceImp()->entity(), copy, true);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = kodb::modelerThicken(thickness, bothSides, reinterpret_cast<BODY*>(copy));
        status != Tarn::eOk) {
        (void)kodb::modelerDeleteEntity(copy);
        return status;
    }
    auto* made = new KoDb3dSolid;
    // Once setBody succeeds the solid holds the body, and deleting the copy as well would destroy
    // it twice. Only when it is refused are the copy and the empty solid deleted separately.
    if (const Tarn::ErrorStatus status = made->setBody(copy); status != Tarn::eOk) {
        (void)kodb::modelerDeleteEntity(copy);
        delete made;
        return status;
    }
    solid = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSurface::getArea(double& area) const
{
    return surfaceImp()->area(area);
}

std::uint16_t KoDbSurface::uIsolineDensity() const
{
    return surfaceImp()->uIsolines;
}

Tarn::ErrorStatus KoDbSurface::setUIsolineDensity(std::uint16_t density)
{
    // Write access is checked before the field is touched. The change is then sent to the display
    // cache and only after that announced through modified, so whatever reacts to the announcement
    // finds the field and the cache in agreement.
    assertWriteEnabled();
    surfaceImp()->uIsolines = density;
    surfaceImp()->showIsolines();
    surfaceImp()->modified(false, false);
    return Tarn::eOk;
}

std::uint16_t KoDbSurface::vIsolineDensity() const
{
    return surfaceImp()->vIsolines;
}

Tarn::ErrorStatus KoDbSurface::setVIsolineDensity(std::uint16_t density)
{
    assertWriteEnabled();
    surfaceImp()->vIsolines = density;
    // showIsolines sends both counts together, so setting the V count sends the current U count
    // again unchanged.
    surfaceImp()->showIsolines();
    surfaceImp()->modified(false, false);
    return Tarn::eOk;
}

void* KoDbSurface::internalSubentPtr(const KoDbSubentId& id) const
{
    return surfaceImp()->acisSubentPtr(id);
}

KoDbSubentId KoDbSurface::internalSubentId(void* subent) const
{
    return surfaceImp()->acisSubentId(static_cast<ENTITY*>(subent));
}

Tarn::ErrorStatus KoDbSurface::setColor(const KoCmColor& color, bool doSubents)
{
    // The qualified name calls the version in KoDbImpModelerGeometry directly, bypassing any
    // override in a class derived from it. An override added further down would not be reached
    // through this call; transformBy below works the same way.
    return surfaceImp()->KoDbImpModelerGeometry::setColor(color, doSubents);
}

Tarn::ErrorStatus KoDbSurface::setColorIndex(std::uint16_t colorIndex, bool doSubents)
{
    return kodb::setModelerColorIndex(*surfaceImp(), colorIndex, doSubents);
}

Tarn::ErrorStatus KoDbSurface::setMaterial(KoDbObjectId materialId, bool doSubents)
{
    return surfaceImp()->setMaterial(materialId, doSubents);
}

Tarn::ErrorStatus KoDbSurface::getGeomExtents(KoDbExtents& extents) const
{
    return surfaceImp()->geomExtents(extents);
}

Tarn::ErrorStatus KoDbSurface::transformBy(const KoGeMatrix3d& transform)
{
    return surfaceImp()->KoDbImpModelerGeometry::transformBy(transform);
}

KoDbObject* KoDbSurface::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    if (KoDbObject* standIn = kodb::decomposeModelerEntityForSave(*this, version, replaceId, exchangeXData))
        return standIn;
    return KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
}

Tarn::ErrorStatus KoDbSurface::explode(KoArray<KoDbEntity*>& pieces) const
{
    return kodb::explodeModelerEntity(*this, *surfaceImp(), nullptr, pieces);
}

Tarn::ErrorStatus KoDbSurface::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                             KoArray<std::int32_t>&) const
{
    return kodb::modelerGripPoints(*surfaceImp(), points, snapModes);
}

Tarn::ErrorStatus KoDbSurface::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                              const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                              const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                              KoArray<std::int32_t>& geometryIds) const
{
    return kodb::modelerOsnapPoints(*surfaceImp(), osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform,
                                    snapPoints, geometryIds);
}

void KoDbSurface::list() const
{
    kodb::listModelerEntity(*this, *surfaceImp());
    (void)aprintf(kodb::messageText(kodb::msg::listUIsolines), u"", static_cast<std::int32_t>(uIsolineDensity()));
    (void)aprintf(kodb::messageText(kodb::msg::listVIsolines), u"", static_cast<std::int32_t>(vIsolineDensity()));
    KoGePoint3d box[2];
    kodb::ucsBoundingBox(*surfaceImp(), box);
    kodb::listBoundingBox(box, kodb::msg::listBoxHeading, kodb::msg::listBoxColumn, kodb::msg::listBoxLower,
                          kodb::msg::listBoxUpperLabel, kodb::msg::listBoxUpper);
}

Tarn::ErrorStatus KoDbSurface::copyFrom(const KoRxObject* other)
{
    return kodb::copyModelerEntity(*this, *surfaceImp(), other);
}

Tarn::ErrorStatus KoDbSurface::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    return kodb::applyModelerUndo(*this, *surfaceImp(), filer, recordClass);
}

bool KoDbSurface::subWorldDraw(KoGiWorldDraw* draw)
{
    return surfaceImp()->worldDraw(draw);
}

void KoDbSurface::subViewportDraw(KoGiViewportDraw* draw)
{
    surfaceImp()->viewportDraw(draw);
}

Tarn::ErrorStatus KoDbSurface::subErase(bool erasing)
{
    // The base class goes first. If it refuses to erase or restore the entity, the implementation
    // object is left alone and the two do not end up in different states.
    if (const Tarn::ErrorStatus status = KoDbEntity::subErase(erasing); status != Tarn::eOk)
        return status;
    return surfaceImp()->subErase(erasing);
}

// A body that was not written is a failure of the whole record, whatever the isolines after it.
Tarn::ErrorStatus KoDbSurface::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = kodb::zsfOutModelerEntity(*this, *surfaceImp(), filer); status != Tarn::eOk)
        return status;
    // A filer that is only looking for references gets no isoline counts, as they refer to no
    // other object. The reading side makes the same test and must skip the same fields, or the two
    // would disagree about where the record ends. The counts are written U first, then V, the
    // order in which zsfInFields reads them.
    if (kodb::onlySeeksReferences(filer, false))
        return filer->filerStatus();
    (void)filer->writeUInt16(surfaceImp()->uIsolines);
    (void)filer->writeUInt16(surfaceImp()->vIsolines);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSurface::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = kodb::zsfInModelerEntity(*this, *surfaceImp(), filer); status != Tarn::eOk)
        return status;
    if (kodb::onlySeeksReferences(filer, true))
        return filer->filerStatus();
    // Both counts are read into locals first. If the second read fails, neither field has changed
    // and the surface does not end up with a new U count beside an old V count.
    std::uint16_t u = 0;
    std::uint16_t v = 0;
    if (filer->readUInt16(&u) != Tarn::eOk || filer->readUInt16(&v) != Tarn::eOk)
        return filer->filerStatus();
    surfaceImp()->uIsolines = u;
    surfaceImp()->vIsolines = v;
    surfaceImp()->showIsolines();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSurface::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = kodb::ztxOutModelerEntity(*this, *surfaceImp(), filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSurface");
    (void)filer->writeUInt16(kUIsolineGroup, surfaceImp()->uIsolines);
    return filer->writeUInt16(kVIsolineGroup, surfaceImp()->vIsolines);
}

Tarn::ErrorStatus KoDbSurface::ztxInFields(KoDbZtxFiler* filer)
{
    // A body that could not be read fails the record, whatever the filer says of itself.
    if (const Tarn::ErrorStatus status = kodb::ztxInModelerEntity(*this, *surfaceImp(), filer); status != Tarn::eOk)
        return status;
    // Data that does not stand at this subclass marker leaves the counts as they were, and the
    // filer's own status becomes the result.
    if (!filer->atSubclassData(u"KoDbSurface"))
        return filer->filerStatus();
    // Groups are taken until the filer reports eEndOfFile, which is the normal end here and gives
    // eOk. The two counts may come in either order; one that is absent keeps its present value,
    // and one that is repeated takes the last value read. Any other group is refused and fails the
    // record.
    for (;;) {
        resbuf item{};
        const Tarn::ErrorStatus read = filer->readResBuf(&item);
        if (read == Tarn::eEndOfFile)
            break;
        if (read != Tarn::eOk)
            return read;
        // Unlike the binary reader, this stores each count as soon as it is met, so a later
        // refusal leaves the counts already read in place.
        if (item.restype == kUIsolineGroup)
            surfaceImp()->uIsolines = static_cast<std::uint16_t>(item.resval.rint);
        else if (item.restype == kVIsolineGroup)
            surfaceImp()->vIsolines = static_cast<std::uint16_t>(item.resval.rint);
        else
            return kodb::refuseZtxGroup(filer, item.restype);
    }
    surfaceImp()->showIsolines();
    return Tarn::eOk;
}

KoDbPlaneSurface::KoDbPlaneSurface() : KoDbSurface(new KoDbImpPlaneSurface(this)) {}

KoDbPlaneSurface::~KoDbPlaneSurface() = default;

Tarn::ErrorStatus KoDbPlaneSurface::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x6451051B, 0xAD22, 0x4C6A, {0xAC, 0xCE, 0x01, 0x3A, 0x0E, 0x1D, 0xDB, 0xC3}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPlaneSurface::explode(KoArray<KoDbEntity*>& pieces) const
{
    // A surface without a body has nothing to explode and gives eNotApplicable, which sets it
    // apart from the failures below that give eInvalidInput.
    if (isNull())
        return Tarn::eNotApplicable;
    ENTITY* copy = nullptr;
    // The conversion gets a copy, so the region it makes does not share a body with this surface,
    // which lives on after the explosion. A copying error is reported as eInvalidInput whatever
    // the modeler's own status was.
    if (kodb::modelerCopyEntity(surfaceImp()->entity(), copy, true) != Tarn::eOk || !copy)
        return Tarn::eInvalidInput;
    KoDbEntity* made = acisEntity2KoDbEntity(true, copy, true, false, nullptr, false);
    if (!KoDbRegion::cast(made)) {
        delete made;
        return Tarn::eInvalidInput;
    }
    (void)made->setPropertiesFrom(this, true);
    return kodb::appendPiece(pieces, made) ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbPlaneSurface::createFromRegion(const KoDbRegion* region)
{
    if (!region || region->isNull())
        return Tarn::eInvalidInput;
    // The region keeps its body and the surface receives a copy. createFrom and its helpers depend
    // on this, as they delete their temporary regions right after this call.
    ENTITY* copy = nullptr;
    if (const Tarn::ErrorStatus status = kodb::modelerCopyEntity(static_cast<ENTITY*>(region->body()), copy, true);
        status != Tarn::eOk)
        return status;
    return setBody(copy);
}

KoDbNurbSurface::KoDbNurbSurface() : KoDbSurface(new KoDbImpNurbSurface(this)) {}

KoDbNurbSurface::~KoDbNurbSurface() = default;

Tarn::ErrorStatus KoDbNurbSurface::createNurbSurface(const KoDbSurface* source)
{
    // A surface that is already in NURBS form is refused along with a missing or empty source, so
    // callers have to test for that kind themselves if they want to accept it.
    if (!source || KoDbNurbSurface::cast(source) || source->isNull())
        return Tarn::eInvalidInput;
    BODY* converted = nullptr;
    if (const Tarn::ErrorStatus status = kodb::modelerConvertToNurbs(static_cast<BODY*>(source->body()), converted);
        status != Tarn::eOk)
        return status;
    // The new body goes through the setter, which records the change for undo and deletes the body held.
    return setBody(converted);
}

namespace {

/// The one point where two segments cross; false when they miss, overlap or meet more than once.
bool crossingOf(const KoGePoint3d& a0, const KoGePoint3d& a1, const KoGePoint3d& b0, const KoGePoint3d& b1,
                KoGePoint3d& point)
{
    // Writes the segments as a0 + s*u and b0 + t*v and solves for the s and t at which they come
    // closest. For (0,0)-(2,2) and (2,0)-(0,2): a = 8, b = 0, c = 8, d = -4, e = 4, so the
    // denominator is 64, s = 32/64 and t = 32/64. Both are 0.5 and the crossing is (1,1).
    const KoGeVector3d u = a1 - a0;
    const KoGeVector3d v = b1 - b0;
    const KoGeVector3d w = a0 - b0;
    const double a = u.dotProduct(u);
    const double b = u.dotProduct(v);
    const double c = v.dotProduct(v);
    const double d = u.dotProduct(w);
    const double e = v.dotProduct(w);
    const double denominator = a * c - b * b;
    // The denominator equals a*c times the squared sine of the angle between the segments.
    // Comparing it with a*c makes the parallel test independent of their lengths: directions
    // within about a millionth of a radian count as parallel. A segment of zero length is refused
    // first, and so the divisions below never have a zero divisor.
    if (a <= 0.0 || c <= 0.0 || std::abs(denominator) <= 1e-12 * a * c)
        return false;
    const double s = (b * e - c * d) / denominator;
    const double t = (a * e - b * d) / denominator;
    if (s < 0.0 || s > 1.0 || t < 0.0 || t > 1.0)
        return false;
    point = a0 + u * s;
    // In space two lines can pass each other without meeting, and s and t then give only the
    // closest points. The crossing counts only if both segments reach the same point within
    // tolerance.
    return point.isEqualTo(b0 + v * t);
}

/// The regions of one entity, new and the caller's: a 3D face, trace or 2D solid fills its corners.
Tarn::ErrorStatus regionsOf(const KoDbEntity* entity, std::vector<std::unique_ptr<KoDbRegion>>& regions)
{
    if (KoDbFace::cast(entity) || KoDbTrace::cast(entity) || KoDbSolid::cast(entity)) {
        std::vector<KoGePoint3d> corners;
        if (const Tarn::ErrorStatus status = quadrilateralCorners(entity, corners); status != Tarn::eOk)
            return status;
        // Fewer than three corners enclose no area, so the modeler is not asked to build a region
        // from them.
        if (corners.size() < 3)
            return Tarn::eDegenerateGeometry;
        BODY* body = nullptr;
        if (const Tarn::ErrorStatus status =
                kodb::makeRegion(static_cast<std::int32_t>(corners.size()), corners.data(), nullptr, body);
            status != Tarn::eOk)
            return status;
        auto region = std::make_unique<KoDbRegion>();
        // Until setBody succeeds the new body has no owner, so a refusal has to delete it here.
        // The region itself is released by its unique_ptr.
        if (const Tarn::ErrorStatus status = region->setBody(body); status != Tarn::eOk) {
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(body));
            return status;
        }
        regions.push_back(std::move(region));
        return Tarn::eOk;
    }
    KoArray<void*> curves;
    curves.append(const_cast<KoDbEntity*>(entity));
    KoArray<void*> made;
    // The regions made are put under unique_ptr before the status is returned, so those produced
    // before a failure are released too. Results are added to what the vector already holds, and
    // bowTieSurface uses this to gather two triangles with two calls.
    const Tarn::ErrorStatus status = KoDbRegion::createFromCurves(curves, made);
    for (std::int32_t i = 0; i < made.length(); ++i)
        regions.emplace_back(static_cast<KoDbRegion*>(made[i]));
    return status;
}

/// A planar surface of the one region an entity makes; eInvalidInput when it makes another number.
Tarn::ErrorStatus planeSurfaceOf(const KoDbEntity* entity, KoDbSurface*& newSurface)
{
    std::vector<std::unique_ptr<KoDbRegion>> regions;
    if (const Tarn::ErrorStatus status = regionsOf(entity, regions); status != Tarn::eOk)
        return status;
    // An entity that encloses several separate areas, or none, cannot become one planar surface.
    // The regions already made are deleted when the vector goes out of scope.
    if (regions.size() != 1)
        return Tarn::eInvalidInput;
    auto* surface = new (std::nothrow) KoDbPlaneSurface;
    if (!surface)
        return Tarn::eOutOfMemory;
    newSurface = surface;
    return surface->createFromRegion(regions.front().get());
}

/// A 2D solid whose outline crosses itself (a bow tie) as the two triangles on either side of the crossing, united
/// into one planar surface; false when its outline does not cross.
bool bowTieSurface(const KoDbSolid& solid, KoDbSurface*& newSurface, Tarn::ErrorStatus& status)
{
    // The return value tells whether the case was handled here, and status tells how it went.
    // After false the caller goes on with its other ways of making a surface, and newSurface and
    // status are untouched.
    KoGePoint3d c[4];
    for (std::int32_t i = 0; i < 4; ++i)
        if (solid.getPointAt(i, c[i]) != Tarn::eOk)
            return false;
    // Equal third and fourth corners mean a triangle, whose outline cannot cross itself.
    if (c[2].isEqualTo(c[3]))
        return false;
    KoGePoint3d x;
    // The outline of a 2D solid runs through corners 0, 1, 3, 2 and back to 0, so edges 0-2 and
    // 1-3 lie opposite each other, as do 0-1 and 2-3. Neighbouring edges share a corner and need
    // no test. With corners (0,0), (2,0), (2,2), (0,2), edges 0-2 and 1-3 cross at (1,1), giving
    // the triangles (0,0), (2,0), (1,1) and (1,1), (2,2), (0,2).
    if (!crossingOf(c[0], c[2], c[1], c[3], x) && !crossingOf(c[0], c[1], c[2], c[3], x))
        return false;
    std::vector<std::unique_ptr<KoDbRegion>> regions;
    const KoDbSolid first(c[0], c[1], x);
    const KoDbSolid second(x, c[2], c[3]);
    // The order of the conditions matters: the size is checked before either element is used, and
    // the union runs only on exactly two regions. It leaves its result in the first region, which
    // is the one the surface is made from.
    if (regionsOf(&first, regions) != Tarn::eOk || regionsOf(&second, regions) != Tarn::eOk || regions.size() != 2 ||
        regions[0]->booleanOper(KoDb::kBoolUnite, regions[1].get()) != Tarn::eOk) {
        status = Tarn::eInvalidInput;
        return true;
    }
    auto* surface = new (std::nothrow) KoDbPlaneSurface;
    if (!surface) {
        status = Tarn::eOutOfMemory;
        return true;
    }
    newSurface = surface;
    status = surface->createFromRegion(regions[0].get());
    return true;
}

} // namespace

// Tries the ways in a fixed order: a self-crossing 2D solid, then an entity with thickness, a
// region, a filled face, trace or solid, and last a closed planar curve. newSurface is set before
// its body is built, so a failing status can come with a surface that is not null and belongs to
// the caller.
Tarn::ErrorStatus KoDbSurface::createFrom(const KoDbEntity* from, KoDbSurface*& newSurface)
{
    newSurface = nullptr;
    if (!from || !from->isReadEnabled())
        return Tarn::eInvalidInput;
    double thickness = 0.0;
    KoGeVector3d normal;
    if (const KoDbArc* arc = KoDbArc::cast(from)) {
        thickness = arc->thickness();
        normal = arc->normal();
    } else if (const KoDbCircle* circle = KoDbCircle::cast(from)) {
        thickness = circle->thickness();
        normal = circle->normal();
    } else if (const KoDb2dPolyline* polyline2d = KoDb2dPolyline::cast(from)) {
        thickness = polyline2d->thickness();
        normal = polyline2d->normal();
    } else if (const KoDbPolyline* polyline = KoDbPolyline::cast(from)) {
        thickness = polyline->thickness();
        normal = polyline->normal();
    } else if (const KoDbLine* line = KoDbLine::cast(from)) {
        thickness = line->thickness();
        normal = line->normal();
    } else if (const KoDbSolid* solid = KoDbSolid::cast(from)) {
        thickness = solid->thickness();
        normal = solid->normal();
        Tarn::ErrorStatus status = Tarn::eOk;
        if (bowTieSurface(*solid, newSurface, status))
            return status;
    } else if (const KoDbTrace* trace = KoDbTrace::cast(from)) {
        thickness = trace->thickness();
        normal = trace->normal();
    }
    // Thickness counts by its size, and its sign gives the direction: a thickness of -5 on the
    // normal (0,0,1) sweeps along (0,0,-5). The max with zero keeps a negative modeler tolerance
    // from letting a zero thickness through. Since this comes before the planar cases, a circle
    // with thickness becomes its extruded wall and not a disc.
    if (std::abs(thickness) > std::max(kodb::modelerResabs(), 0.0) && normal.length() > 0.0) {
        auto* surface = new (std::nothrow) KoDbExtrudedSurface;
        if (!surface)
            return Tarn::eOutOfMemory;
        newSurface = surface;
        return surface->createExtrudedSurface(from, normal * thickness, KoDbSweepOptions());
    }
    if (const KoDbRegion* region = KoDbRegion::cast(from)) {
        auto* surface = new (std::nothrow) KoDbPlaneSurface;
        if (!surface)
            return Tarn::eOutOfMemory;
        newSurface = surface;
        return surface->createFromRegion(region);
    }
    if (KoDbFace::cast(from) || KoDbTrace::cast(from) || KoDbSolid::cast(from))
        return planeSurfaceOf(from, newSurface);
    if (const KoDbCurve* curve = KoDbCurve::cast(from)) {
        // An open curve bounds nothing.
        KoGePlane plane;
        // Starting from kNonPlanar means the curve passes only if getPlane itself reports kPlanar.
        // The end points are compared by position, so a curve that returns to its start counts as
        // closed.
        KoDb::Planarity planarity = KoDb::kNonPlanar;
        KoGePoint3d start;
        KoGePoint3d end;
        const bool closed =
            curve->getStartPoint(start) == Tarn::eOk && curve->getEndPoint(end) == Tarn::eOk && start.isEqualTo(end);
        if (!closed || from->getPlane(plane, planarity) != Tarn::eOk || planarity != KoDb::kPlanar)
            return Tarn::eInvalidInput;
        return planeSurfaceOf(from, newSurface);
    }
    return Tarn::eOk;
}
