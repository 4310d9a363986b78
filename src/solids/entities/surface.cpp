// Surfaces: the base that every kind shares (its body and isolines, their filing and listing), the planar surface
// made from a region, and the surface in NURBS form.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>

#include "database/filers/binary/compact_values.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/modeler_entity.h"
#include "solids/entities/surface_imp.h"

namespace {

// 4095 is 0xFFF, the twelve lowest bits set. The three classes registered below share it.
constexpr std::int32_t kSurfaceProxyFlags = 4095;
// The writer and the reader of the exchange format both use this code and the next. A new value
// would make the reader refuse files written before.
constexpr std::int16_t kUIsolineGroup = 71;
constexpr std::int16_t kVIsolineGroup = 72;

// The answer of the base class. A kind with an identity of its own overrides getClassID, as the
// planar surface below does.
const kodb::platform::Guid kSurfaceClassId{
    0x8ED07FEF, 0xE1B0, 0x4CC3, {0xB2, 0xBA, 0xD3, 0x54, 0x82, 0x8A, 0xB9, 0x52}};

} // namespace

// The two concrete kinds are registered under KoDbSurface, so a cast to the base accepts them.
// Each ztxName is the name its objects carry in the exchange format.
KORX_CONS_DEFINE_MEMBERS(KoDbSurface, KoDbEntity, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"SURFACE", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbPlaneSurface, KoDbSurface, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"PLANESURFACE", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbNurbSurface, KoDbSurface, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"NURBSURFACE", .appName = u"Plexibase Classes")

KoDbImpSurface::KoDbImpSurface(KoDbSurface* owner) : KoDbImpModelerGeometry(owner, true)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // Either the host or its working database can be absent. The densities then keep the values
    // their members start with.
    if (const KoDbDatabase* working = host ? host->workingDatabase() : nullptr) {
        uIsolines = static_cast<std::uint16_t>(working->surfu());
        vIsolines = static_cast<std::uint16_t>(working->surfv());
    }
    // Comes after the densities are set, because it passes on whatever the two members hold at
    // that moment.
    showIsolines();
    setRegionDrawFlag(true);
}

KoDbImpSurface::~KoDbImpSurface() = default;

// Hands the two densities to the display cache, if there is one. The cache does not follow the
// members by itself, so each change of a density or of the body here is followed by this call.
void KoDbImpSurface::showIsolines()
{
    if (displayCache())
        (void)kodb::modelerSetDisplayIsolines(displayCache(), 1, uIsolines, vIsolines);
}

// The implementation object is made with a pointer back to its owner and handed to the entity
// base.
KoDbSurface::KoDbSurface() : KoDbEntity(new KoDbImpSurface(this)) {}

// For kinds that bring a larger implementation object, which must derive from KoDbImpSurface.
KoDbSurface::KoDbSurface(KoDbImpSurface* imp) : KoDbEntity(imp) {}

KoDbSurface::~KoDbSurface() = default;

KoDbImpSurface* KoDbSurface::surfaceImp() const
{
    // An unchecked cast. It holds because the constructors above accept nothing but a
    // KoDbImpSurface.
    return static_cast<KoDbImpSurface*>(imp());
}

Tarn::ErrorStatus KoDbSurface::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is tolerated: nothing is written and the answer is still eOk.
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

// Puts a modeler body into the surface. The creation methods in this file pass a body made for the
// purpose, never one that another entity still holds; anyone adding a caller should do the same.
Tarn::ErrorStatus KoDbSurface::setBody(const void* newBody)
{
    if (!newBody)
        return Tarn::eInvalidInput;
    surfaceImp()->setEntity(static_cast<ENTITY*>(const_cast<void*>(newBody)));
    // The densities are sent again because the display data has to match the new body.
    surfaceImp()->showIsolines();
    return Tarn::eOk;
}

std::uint32_t KoDbSurface::numChanges() const
{
    return surfaceImp()->changeCount();
}

// Makes one region for each planar face that the modeler can cut out and convert. Curved faces are
// passed over without an error, so eOk with no regions is possible: two flat faces and a curved
// one give at most two.
Tarn::ErrorStatus KoDbSurface::convertToRegion(KoArray<KoDbEntity*>& regions) const
{
    if (isNull())
        return Tarn::eInvalidInput;
    Darray faces;
    if (const Tarn::ErrorStatus status = kodb::getAllFaces(static_cast<BODY*>(body()), faces, 0); status != Tarn::eOk)
        return status;
    for (std::int32_t i = 0; i < faces.length(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        BODY* piece = nullptr;
        // The planar test stands first, so no body is cut out for a face that could not become a
        // region anyway.
        if (!kodb::isPlanarFace(face) ||
            kodb::modelerBodyFromSubentity(reinterpret_cast<ENTITY*>(face), piece) != Tarn::eOk || !piece)
            continue;
        KoDbEntity* made = acisEntity2KoDbEntity(true, reinterpret_cast<ENTITY*>(piece), true, false, nullptr, false);
        // What the conversion makes is kept only if it is a region. It then takes over the
        // surface's properties and goes to the caller through the array; anything else is deleted
        // here.
        if (KoDbRegion::cast(made)) {
            (void)made->setPropertiesFrom(this, true);
            regions.append(made);
        } else {
            delete made;
        }
    }
    return Tarn::eOk;
}

// Makes a solid by giving the surface a thickness. The work is done on a copy of the body, as the
// modeler thickens in place and the surface has to stay as it is. The caller owns the solid on
// success and gets null on failure.
Tarn::ErrorStatus KoDbSurface::thicken(double thickness, bool bothSides, KoDb3dSolid*& solid) const
{
    solid = nullptr;
    if (isNull())
        return Tarn::eInvalidInput;
    ENTITY* copy = nullptr;
    if (const Tarn::ErrorStatus status = kodb::modelerCopyEntity(surfaceImp()->entity(), copy, true);
        status != Tarn::eOk)
        return status;
    // Until a solid has accepted the copy it belongs to this method, so each failure from here on
    // has to delete it.
    if (const Tarn::ErrorStatus status = kodb::modelerThicken(thickness, bothSides, reinterpret_cast<BODY*>(copy));
        status != Tarn::eOk) {
        (void)kodb::modelerDeleteEntity(copy);
        return status;
    }
    auto* made = new KoDb3dSolid;
    // A refused body still belongs here. The copy and the empty solid are therefore deleted one by
    // one.
    if (const Tarn::ErrorStatus status = made->setBody(copy); status != Tarn::eOk) {
        (void)kodb::modelerDeleteEntity(copy);
        delete made;
        return status;
    }
    // Set last, so a failing call leaves the caller's pointer null.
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
    // Must come before the change: the entity has to be open for writing, and its earlier state is
    // what an undo needs.
    assertWriteEnabled();
    surfaceImp()->uIsolines = density;
    // The display takes the new density first; then the surface is reported as modified.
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
    // The same four steps as for the other direction; the two densities are independent and one
    // call changes just one.
    surfaceImp()->vIsolines = density;
    surfaceImp()->showIsolines();
    surfaceImp()->modified(false, false);
    return Tarn::eOk;
}

// The inverse of internalSubentId: an id goes in and the modeler's own pointer comes out. The
// pointer belongs to the body, so it is of no use once the body has been replaced.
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
    // The qualified call runs this very implementation and skips any override further down; the
    // same is done for transformBy.
    return surfaceImp()->KoDbImpModelerGeometry::setColor(color, doSubents);
}

Tarn::ErrorStatus KoDbSurface::setColorIndex(std::uint16_t colorIndex, bool doSubents)
{
    return kodb::setModelerColorIndex(*surfaceImp(), colorIndex, doSubents);
}

Tarn::ErrorStatus KoDbSurface::getGeomExtents(KoDbExtents& extents) const
{
    return surfaceImp()->geomExtents(extents);
}

Tarn::ErrorStatus KoDbSurface::transformBy(const KoGeMatrix3d& transform)
{
    return surfaceImp()->KoDbImpModelerGeometry::transformBy(transform);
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

// The general lines of a modeler entity come first, then the two densities. They are widened to 32
// bits for the variable arguments of the print call.
void KoDbSurface::list() const
{
    kodb::listModelerEntity(*this, *surfaceImp());
    (void)aprintf(kodb::messageText(kodb::msg::listUIsolines), u"", static_cast<std::int32_t>(uIsolineDensity()));
    (void)aprintf(kodb::messageText(kodb::msg::listVIsolines), u"", static_cast<std::int32_t>(vIsolineDensity()));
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
    // The entity's own erase decides. If it refuses, the implementation is not told and the two
    // stay in step.
    if (const Tarn::ErrorStatus status = KoDbEntity::subErase(erasing); status != Tarn::eOk)
        return status;
    return surfaceImp()->subErase(erasing);
}

// A body that was not written is a failure of the whole record, whatever the isolines after it.
Tarn::ErrorStatus KoDbSurface::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = kodb::zsfOutModelerEntity(*this, *surfaceImp(), filer); status != Tarn::eOk)
        return status;
    // A filer that only looks for references gets no densities. The reader makes the same test, so
    // that both sides agree on what is in the stream.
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
    std::uint16_t u = 0;
    std::uint16_t v = 0;
    // Read into locals first: if the second count fails, neither density has been changed.
    if (filer->readUInt16(&u) != Tarn::eOk || filer->readUInt16(&v) != Tarn::eOk)
        return filer->filerStatus();
    surfaceImp()->uIsolines = u;
    surfaceImp()->vIsolines = v;
    // The body was read before the densities, so the display gets their values only at this point.
    surfaceImp()->showIsolines();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSurface::ztxOutFields(KoDbZtxFiler* filer) const
{
    // A failure of the body ends the record here, before the marker of this class is written.
    if (const Tarn::ErrorStatus status = kodb::ztxOutModelerEntity(*this, *surfaceImp(), filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSurface");
    (void)filer->writeUInt16(kUIsolineGroup, surfaceImp()->uIsolines);
    return filer->writeUInt16(kVIsolineGroup, surfaceImp()->vIsolines);
}

Tarn::ErrorStatus KoDbSurface::ztxInFields(KoDbZtxFiler* filer)
{
    // Without the marker of this class there is nothing to read, and the filer's own status is the
    // answer.
    if (kodb::ztxInModelerEntity(*this, *surfaceImp(), filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbSurface"))
        return filer->filerStatus();
    // The items may come in either order. A missing one leaves its density as it was, and of a
    // repeated one the last counts.
    for (;;) {
        resbuf item{};
        const Tarn::ErrorStatus read = filer->readResBuf(&item);
        // The end of the data is the normal way out of the loop and leads to eOk.
        if (read == Tarn::eEndOfFile)
            break;
        if (read != Tarn::eOk)
            return read;
        if (item.restype == kUIsolineGroup)
            surfaceImp()->uIsolines = static_cast<std::uint16_t>(item.resval.rint);
        else if (item.restype == kVIsolineGroup)
            surfaceImp()->vIsolines = static_cast<std::uint16_t>(item.resval.rint);
        else
            return kodb::refuseZtxGroup(filer, item.restype);
    }
    // Done once after the loop, when both densities are final.
    surfaceImp()->showIsolines();
    return Tarn::eOk;
}

KoDbPlaneSurface::KoDbPlaneSurface() = default;

KoDbPlaneSurface::~KoDbPlaneSurface() = default;

Tarn::ErrorStatus KoDbPlaneSurface::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x6451051B, 0xAD22, 0x4C6A, {0xAC, 0xCE, 0x01, 0x3A, 0x0E, 0x1D, 0xDB, 0xC3}};
    return Tarn::eOk;
}

// Takes the shape of a region. The body is copied because the region keeps and later frees its
// own; the surface must hold a separate one.
Tarn::ErrorStatus KoDbPlaneSurface::createFromRegion(const KoDbRegion* region)
{
    // A region without a body offers nothing to copy and is refused like a missing one.
    if (!region || region->isNull())
        return Tarn::eInvalidInput;
    ENTITY* copy = nullptr;
    if (const Tarn::ErrorStatus status = kodb::modelerCopyEntity(static_cast<ENTITY*>(region->body()), copy, true);
        status != Tarn::eOk)
        return status;
    return setBody(copy);
}

KoDbNurbSurface::KoDbNurbSurface() = default;

KoDbNurbSurface::~KoDbNurbSurface() = default;

// Makes this surface the NURBS form of another. A source that is already a NURBS surface is
// refused, as is one without a body. The source itself is only read, and the converted body is
// separate from it.
Tarn::ErrorStatus KoDbNurbSurface::createNurbSurface(const KoDbSurface* source)
{
    if (!source || KoDbNurbSurface::cast(source) || source->isNull())
        return Tarn::eInvalidInput;
    BODY* converted = nullptr;
    if (const Tarn::ErrorStatus status = kodb::modelerConvertToNurbs(static_cast<BODY*>(source->body()), converted);
        status != Tarn::eOk)
        return status;
    // The new body goes through the setter, which records the change for undo and deletes the body held.
    return setBody(converted);
}
