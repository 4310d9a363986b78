// The surfaces that remember how they were made: extruded, revolved, swept and lofted. Each keeps private copies
// of its profile, path, guides or cross sections with its options, makes its body from them through the sweep
// builders, makes it again when a parameter changes, transforms them with the body, and files them in both formats.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/solids/entities/procedural_surfaces.h>

#include "database/filers/binary/compact_values.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/modeler_entity.h"
#include "solids/entities/surfaces/procedural_surfaces_imp.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/modeler/embedded_entities.h"

#include <cmath>
#include <initializer_list>
#include <memory>

namespace {

constexpr std::int32_t kSurfaceProxyFlags = 4095;
// 90 serves twice: it opens a profile or a cross section, and as kBitCountGroup it is handed to
// the reader of embedded entities. That reader has to consume its own items, or the loop over the
// kind's items would take a bit count for another profile.
constexpr std::int16_t kProfileGroup = 90;
constexpr std::int16_t kPathGroup = 91;
constexpr std::int16_t kLoftPathGroup = 92;
constexpr std::int16_t kChunkGroup = 310;
constexpr std::int16_t kBitCountGroup = 90;
// The kinds share the codes below with different meanings. 10 is the sweep vector of an extruded
// surface but the axis point of a revolved one, and 40 is a matrix in three kinds but the revolve
// angle in the fourth. A code can be read only inside its class section.
constexpr std::int16_t kFirstPointGroup = 10;
constexpr std::int16_t kSecondPointGroup = 11;
constexpr std::int16_t kFirstMatrixGroup = 40;
constexpr std::int16_t kSecondMatrixGroup = 41;
constexpr std::int16_t kThirdMatrixGroup = 42;

// The shortest length or angle that counts as one. When the modeler reports no positive value,
// 1e-6 stands in, so that comparisons with it still reject zero.
double resolution()
{
    const double resabs = kodb::modelerResabs();
    return resabs > 0.0 ? resabs : 1e-6;
}

// The caller owns the copy. A null answer means either that there was nothing to copy or that the
// copy failed, so a caller for whom the entity is optional has to check what it passed in.
KoDbEntity* privateCopy(const KoDbEntity* entity)
{
    return entity ? KoDbEntity::cast(entity->clone()) : nullptr;
}

// Changes an owning pointer: the old entity is deleted and the new one taken over. Passing null
// empties the slot.
void replace(KoDbEntity*& slot, KoDbEntity* entity)
{
    // Handing in the entity already held must not delete it.
    if (slot != entity)
        delete slot;
    slot = entity;
}

/// Hands an entity to a surface's list, which then owns it; one the list has no room for is deleted and the answer
/// is eOutOfMemory, so that no section or guide goes missing unnoticed.
Tarn::ErrorStatus keepIn(KoArray<KoDbEntity*>& list, KoDbEntity* entity)
{
    // The list answers the index of the new entry, so 0 is a success and only a negative value a
    // failure.
    if (list.append(entity) < 0) {
        delete entity;
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

/// The kinds file nothing of their own for filers that gather owned ids or count references.
bool kindSkips(const KoDbZsfFiler* filer)
{
    return filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler;
}

// Sixteen numbers, row by row. The single results are dropped because the filer keeps its own
// status, which is asked once at the end.
Tarn::ErrorStatus writeMatrix(KoDbZsfFiler* filer, const KoGeMatrix3d& matrix)
{
    for (const auto& row : matrix.entry)
        for (const double value : row)
            (void)filer->writeDouble(value);
    return filer->filerStatus();
}

// Reads in the order of writeMatrix and stops at the first failure. The entries read until then
// have already been overwritten.
Tarn::ErrorStatus readMatrix(KoDbZsfFiler* filer, KoGeMatrix3d& matrix)
{
    for (auto& row : matrix.entry)
        for (double& value : row)
            if (const Tarn::ErrorStatus status = filer->readDouble(&value); status != Tarn::eOk)
                return status;
    return Tarn::eOk;
}

// All sixteen items carry the same group code; only their order tells which entry is which.
void writeMatrix(KoDbZtxFiler* filer, std::int16_t code, const KoGeMatrix3d& matrix)
{
    for (const auto& row : matrix.entry)
        for (const double value : row)
            (void)filer->writeDouble(code, value);
}

/// A matrix from the item read and the fifteen after it, row by row, whatever their group codes.
Tarn::ErrorStatus readMatrix(KoDbZtxFiler* filer, const resbuf& first, KoGeMatrix3d& matrix)
{
    // The item that made the caller recognise the matrix already holds its first entry, so fifteen
    // remain to be read.
    matrix.entry[0][0] = first.resval.rreal;
    for (int i = 1; i < 16; ++i) {
        resbuf item{};
        if (const Tarn::ErrorStatus status = filer->readResBuf(&item); status != Tarn::eOk)
            return status;
        // The running number gives the row by division and the column by remainder: item 7 goes to
        // row 1, column 3.
        matrix.entry[i / 4][i % 4] = item.resval.rreal;
    }
    return Tarn::eOk;
}

KoGePoint3d pointOf(const resbuf& item)
{
    return {item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]};
}

KoGeVector3d vectorOf(const resbuf& item)
{
    return {item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]};
}

// The item opens an embedded entity; the reader takes the items after it from the filer itself.
Tarn::ErrorStatus readEmbedded(KoDbZtxFiler* filer, const resbuf& item, KoDbEntity*& slot)
{
    return readEmbeddedEntity(slot, filer, static_cast<std::uint16_t>(item.resval.rlong), kChunkGroup, kBitCountGroup);
}

/// Reads a kind's items to the end of the object. The kind takes what it knows; anything else goes to the options'
/// reader, and an item that neither takes is refused.
template <typename TakeItem, typename ReadOptions>
Tarn::ErrorStatus readKindItems(KoDbZtxFiler* filer, TakeItem&& takeItem, ReadOptions&& readOptions)
{
    // Remembers that the item now at hand was given back by the options' reader. Without it, an
    // item that nobody knows would be pushed back and read again without end.
    bool optionsTried = false;
    for (;;) {
        resbuf item{};
        const Tarn::ErrorStatus read = filer->readResBuf(&item);
        // The end of the data also leaves here, so a complete read answers eEndOfFile and not eOk.
        if (read != Tarn::eOk)
            return read;
        bool known = false;
        // The kind looks first, so a code that both could use belongs to the kind. It reports
        // through the flag whether the item was one of its own.
        if (const Tarn::ErrorStatus status = takeItem(item, known); status != Tarn::eOk)
            return status;
        // A known item clears the mark, so the options may stand in more than one stretch, with
        // items of the kind between them.
        if (known) {
            optionsTried = false;
            continue;
        }
        // The options' reader gives back the first item that is not theirs.
        if (optionsTried)
            return kodb::refuseZtxGroup(filer, item.restype);
        (void)filer->pushBackItem();
        // The item was pushed back just before, because the options' reader starts by reading it
        // for itself.
        const Tarn::ErrorStatus status = readOptions(item);
        if (status == Tarn::eEndOfFile)
            return status;
        // The code reported is that of the item at which the options' reader was started.
        if (status != Tarn::eOk)
            return kodb::refuseZtxGroup(filer, item.restype);
        optionsTried = true;
    }
}

/// A body the creation made becomes the surface's once the modeler has taken it in; a refused body is deleted.
Tarn::ErrorStatus installBody(KoDbSurface& surface, BODY* body)
{
    return kodb::adoptNewBody(surface, body);
}

/// Whether the entities a surface keeps all take a transform, tried on copies: one that refuses it is answered
/// before the body or anything else moves, so that body and inputs stay in step.
Tarn::ErrorStatus keptTake(std::initializer_list<const KoDbEntity*> entities, const KoGeMatrix3d& transform)
{
    // Null entries are passed over, so callers can list an optional path or profile without
    // testing it.
    for (const KoDbEntity* entity : entities) {
        if (!entity)
            continue;
        // The trial copy is freed at the end of each round; the kept entity itself is not touched.
        const std::unique_ptr<KoDbEntity> copy(privateCopy(entity));
        if (!copy)
            return Tarn::eCopyFailed;
        if (const Tarn::ErrorStatus status = copy->transformBy(transform); status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

/// Moves an entity a surface keeps; the matrix that records its moves follows one it took. The entity's status.
Tarn::ErrorStatus moveKept(KoDbEntity* entity, const KoGeMatrix3d& transform, KoGeMatrix3d& moves)
{
    // The entity must not be null; callers test that first.
    const Tarn::ErrorStatus status = entity->transformBy(transform);
    // The new move is multiplied from the left. A surface moved by A and then by B holds B * A *
    // M, where M is the matrix it began with, so the product describes the moves in the order they
    // were made.
    if (status == Tarn::eOk)
        moves = transform * moves;
    return status;
}

/// A new body replaces the old one when the setter built one.
Tarn::ErrorStatus replaceBody(KoDbSurface& surface, BODY* body)
{
    // A null body means that the setter had nothing to build from. The surface then keeps its
    // present body and the call counts as a success.
    return body ? installBody(surface, body) : Tarn::eOk;
}

/// The options' frames of the profile and, with a path, the inferred base point and the path's frame, where not
/// set yet. A profile that gives no frame (a line, a curve out of plane) is swept as it lies; one that could not be
/// weighed for want of memory answers eOutOfMemory, as a surface made as it lies would not be the one asked for.
Tarn::ErrorStatus deriveTransforms(KoDbImpSweepOptions& options, KoDbEntity* profile, const KoDbEntity* path)
{
    // The options' methods take a list of profiles, so the single one is wrapped. The list only
    // points to it.
    KoArray<KoDbEntity*> profiles;
    if (profiles.append(profile) < 0)
        return Tarn::eOutOfMemory;
    // A frame that the caller's options brought along is left alone, and the base point is then
    // not inferred either.
    if (!options.sweepTransformComputed) {
        const Tarn::ErrorStatus framed = options.setSweepEntityTransform(profiles, false);
        // Only lack of memory stops the work. Any other failure means that the profile has no
        // frame, and it is swept as it lies.
        if (framed == Tarn::eOutOfMemory)
            return framed;
        if (framed == Tarn::eOk && path)
            (void)options.setInferredBasePoint(profiles, path);
    }
    // The path is looked at only when the profile has a frame. The start alignment is inferred
    // before the path's own frame is set.
    if (path && options.sweepTransformComputed) {
        (void)options.inferAlignStart(path);
        if (!options.pathTransformComputed)
            (void)options.setPathEntityTransform(path, false);
    }
    return Tarn::eOk;
}

} // namespace

// Opens the helper of the unnamed namespace to other source files, so that their surfaces take in
// a new body in the same way.
Tarn::ErrorStatus kodb::installSurfaceBody(KoDbSurface& surface, BODY* body)
{
    return installBody(surface, body);
}

// The four kinds derive directly from KoDbSurface and share its proxy flags and drawing version.
// The ztxName tells them apart in the exchange format.
KORX_CONS_DEFINE_MEMBERS(KoDbExtrudedSurface, KoDbSurface, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"EXTRUDEDSURFACE",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbRevolvedSurface, KoDbSurface, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"REVOLVEDSURFACE",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbSweptSurface, KoDbSurface, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"SWEPTSURFACE", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbLoftedSurface, KoDbSurface, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = kSurfaceProxyFlags, .ztxName = u"LOFTEDSURFACE", .appName = u"Plexibase Classes")

KoDbImpExtrudedSurface::~KoDbImpExtrudedSurface()
{
    // The profile is the surface's private copy, so nobody else frees it; deleting a null pointer
    // does nothing.
    delete profile;
}

KoDbImpRevolvedSurface::~KoDbImpRevolvedSurface()
{
    delete profile;
}

KoDbImpSweptSurface::~KoDbImpSweptSurface()
{
    // Profile and path are separate private copies, each deleted once.
    delete profile;
    delete path;
}

KoDbImpLoftedSurface::~KoDbImpLoftedSurface()
{
    clearEntities();
}

// Deletes the sections, the guides and the path and leaves the lists empty and the path null. It
// can therefore run twice in a row, and it serves the destructor, a new creation, a failed
// creation and both readers.
void KoDbImpLoftedSurface::clearEntities()
{
    for (std::int32_t i = 0; i < crossSections.length(); ++i)
        delete crossSections[i];
    for (std::int32_t i = 0; i < guides.length(); ++i)
        delete guides[i];
    // Without this the lists would go on holding pointers to deleted entities, which the next call
    // would delete again.
    crossSections.setLogicalLength(0);
    guides.setLogicalLength(0);
    replace(path, nullptr);
}

// Extruded surface

KoDbExtrudedSurface::KoDbExtrudedSurface() : KoDbSurface(new KoDbImpExtrudedSurface(this)) {}

KoDbExtrudedSurface::~KoDbExtrudedSurface() = default;

KoDbImpExtrudedSurface* KoDbExtrudedSurface::extrudedImp() const
{
    // The cast is not checked. It relies on the constructor above, which makes the implementation
    // object of this kind; the other three kinds do the same.
    return static_cast<KoDbImpExtrudedSurface*>(surfaceImp());
}

// Keeps a copy of the profile, derives its frame, builds the body and installs it. The body the
// surface already had is not touched before the last step. A failure while the frame is derived or
// the body is built drops the copy again.
Tarn::ErrorStatus KoDbExtrudedSurface::createExtrudedSurface(const KoDbEntity* profile, const KoGeVector3d& sweepVector,
                                                             const KoDbSweepOptions& options)
{
    assertWriteEnabled();
    if (!profile)
        return Tarn::eInvalidInput;
    KoDbImpExtrudedSurface& imp = *extrudedImp();
    // The copy is made before the old profile is deleted, because arguments are evaluated before
    // the call. Passing the surface's own profile therefore works.
    replace(imp.profile, privateCopy(profile));
    if (!imp.profile)
        return Tarn::eOutOfMemory;
    imp.sweepVector = sweepVector;
    imp.options.assignFrom(options);
    // Set after the caller's options are taken over, so that it wins over what they say: the
    // result here is a surface.
    imp.options.solid = false;
    // No path is passed, so only the frame of the profile is derived.
    if (const Tarn::ErrorStatus status = deriveTransforms(imp.options, imp.profile, nullptr); status != Tarn::eOk) {
        replace(imp.profile, nullptr);
        return status;
    }
    // The starting value of the matrix that later moves are multiplied onto. It is taken after the
    // derivation, which may just have set it.
    imp.sweepTransform = imp.options.sweepTransform;
    BODY* body = nullptr;
    const Tarn::ErrorStatus status =
        kodb::buildSweptBody(imp.options, imp.profile, nullptr, sweepVector, body, true, 0.0, false);
    if (status != Tarn::eOk) {
        // No profile is kept that has no body to go with it.
        replace(imp.profile, nullptr);
        return status;
    }
    return installBody(*this, body);
}

// The entity stays the property of the surface. A caller must not delete it, and the pointer ends
// when the profile is replaced.
KoDbEntity* KoDbExtrudedSurface::getSweepEntity() const
{
    return extrudedImp()->profile;
}

KoGeVector3d KoDbExtrudedSurface::getSweepVec() const
{
    return extrudedImp()->sweepVector;
}

double KoDbExtrudedSurface::getHeight() const
{
    // The height is not stored; it is the length of the sweep vector and so never negative. A
    // surface extruded downwards by 3 answers 3.
    return extrudedImp()->sweepVector.length();
}

void KoDbExtrudedSurface::getSweepOptions(KoDbSweepOptions& options) const
{
    extrudedImp()->options.assignTo(options);
}

// The common path of all changes to an extruded surface. The new body is built and installed
// first, and only then are the vector and the options replaced, so a failure leaves the old
// parameters with the old body.
Tarn::ErrorStatus KoDbExtrudedSurface::setExtrude(const KoGeVector3d& sweepVector, const KoDbSweepOptions& options)
{
    assertWriteEnabled();
    KoDbImpExtrudedSurface& imp = *extrudedImp();
    // The new options are prepared in a local, since those in use must survive a failed build.
    KoDbImpSweepOptions next;
    next.assignFrom(options);
    BODY* body = nullptr;
    // Without a profile, or with a vector shorter than the resolution, no body is built. The
    // surface keeps the one it has, and the new vector and options are stored all the same.
    if (imp.profile && sweepVector.length() >= resolution())
        if (const Tarn::ErrorStatus status =
                kodb::buildSweptBody(next, imp.profile, nullptr, sweepVector, body, true, 0.0, false);
            status != Tarn::eOk)
            return status;
    if (const Tarn::ErrorStatus status = replaceBody(*this, body); status != Tarn::eOk)
        return status;
    // Nothing can fail from here on, so the parameters change together.
    imp.sweepVector = sweepVector;
    imp.options = next;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbExtrudedSurface::setSweepOptions(const KoDbSweepOptions& options)
{
    // The stored vector goes back in unchanged; only the options differ.
    return setExtrude(extrudedImp()->sweepVector, options);
}

Tarn::ErrorStatus KoDbExtrudedSurface::setHeight(double height)
{
    // The present options are fetched and passed back so that the setter changes the height alone.
    KoDbSweepOptions options;
    getSweepOptions(options);
    KoGeVector3d direction = extrudedImp()->sweepVector;
    // A zero vector has no direction along which a height could be measured.
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    // The direction is kept and the length replaced: (0,0,4) with a height of 10 gives (0,0,10),
    // and a height of -2 gives (0,0,-2), which turns the extrusion round.
    return setExtrude(direction.normalize() * height, options);
}

Tarn::ErrorStatus KoDbExtrudedSurface::setSweepVec(const KoGeVector3d& sweepVector)
{
    KoDbSweepOptions options;
    getSweepOptions(options);
    return setExtrude(sweepVector, options);
}

// The order matters: the move is tried on a copy of the profile, then the body moves, then the
// vector, the profile and the options. A profile that would refuse stops the call while everything
// is still in place.
Tarn::ErrorStatus KoDbExtrudedSurface::transformBy(const KoGeMatrix3d& transform)
{
    KoDbImpExtrudedSurface& imp = *extrudedImp();
    if (const Tarn::ErrorStatus tried = keptTake({imp.profile}, transform); tried != Tarn::eOk)
        return tried;
    const Tarn::ErrorStatus body = KoDbSurface::transformBy(transform);
    if (body != Tarn::eOk)
        return body;
    // A vector takes the turning and scaling of the transform but not its shift. Scaling by 2
    // makes (0,0,3) into (0,0,6) and so doubles the height.
    imp.sweepVector.transformBy(transform);
    // Without a profile there is no entity to move and no matrix to carry on.
    if (!imp.profile)
        return body;
    // The status is kept while the options follow the move, and is answered after that.
    const Tarn::ErrorStatus profile = moveKept(imp.profile, transform, imp.sweepTransform);
    (void)imp.options.transformBy(transform);
    return profile;
}

void KoDbExtrudedSurface::list() const
{
    KoDbSurface::list();
    (void)aprintf(kodb::messageText(kodb::msg::listSurfaceHeight), u"", getHeight());
    (void)aprintf(kodb::messageText(kodb::msg::listSurfaceDraftAngle), u"", extrudedImp()->options.draftAngle);
}

// Written in the order options, vector, matrix, profile, after the data of the base class. The
// reader depends on exactly this order, because the binary format carries no labels here.
Tarn::ErrorStatus KoDbExtrudedSurface::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbSurface::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // The base class has already given such a filer what it needs. The reader makes the same test.
    if (kindSkips(filer))
        return Tarn::eOk;
    const KoDbImpExtrudedSurface& imp = *extrudedImp();
    if (const Tarn::ErrorStatus status = imp.options.zsfOut(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeVector3d(imp.sweepVector);
    (void)writeMatrix(filer, imp.sweepTransform);
    if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.profile, filer); status != Tarn::eOk)
        return status;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbExtrudedSurface::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbSurface::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (kindSkips(filer))
        return Tarn::eOk;
    KoDbImpExtrudedSurface& imp = *extrudedImp();
    if (const Tarn::ErrorStatus status = imp.options.zsfIn(filer, this); status != Tarn::eOk)
        return status;
    // The calls are joined so that the first failure stops the reading; the matrix is not read
    // after a vector that failed.
    if (filer->readVector3d(&imp.sweepVector) != Tarn::eOk || readMatrix(filer, imp.sweepTransform) != Tarn::eOk)
        return filer->filerStatus();
    // The old profile is deleted before the slot is filled, as the reader of embedded entities is
    // given the bare pointer.
    replace(imp.profile, nullptr);
    // Whatever a failed read left in the slot is deleted. The surface then has its body and
    // options but no profile, and later setters will not rebuild it.
    if (readEmbeddedEntity(imp.profile, filer) != Tarn::eOk)
        replace(imp.profile, nullptr);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbExtrudedSurface::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbSurface::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpExtrudedSurface& imp = *extrudedImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbExtrudedSurface");
    // The profile goes first under its own code, followed by the vector and the matrix; the
    // options close the record.
    if (const Tarn::ErrorStatus status =
            writeEmbeddedEntity(imp.profile, filer, kProfileGroup, kChunkGroup, kBitCountGroup);
        status != Tarn::eOk)
        return status;
    (void)filer->writeVector3d(kFirstPointGroup, imp.sweepVector);
    writeMatrix(filer, kFirstMatrixGroup, imp.sweepTransform);
    return imp.options.ztxOut(filer);
}

Tarn::ErrorStatus KoDbExtrudedSurface::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbSurface::ztxInFields(filer); status != Tarn::eOk)
        return status;
    // The section of another class, or none, is not read. The filer's status is the answer.
    if (!filer->atSubclassData(u"KoDbExtrudedSurface"))
        return filer->filerStatus();
    KoDbImpExtrudedSurface& imp = *extrudedImp();
    // An object that is read a second time must not keep the profile of the first.
    replace(imp.profile, nullptr);
    // The items are recognised by their codes, so their order does not matter to the kind. What it
    // does not know goes to the options.
    return readKindItems(
        filer,
        [&](const resbuf& item, bool& known) {
            // Taken as known at the start and withdrawn in the default case, so the cases that
            // return directly need not set it.
            known = true;
            switch (item.restype) {
            case kProfileGroup: return readEmbedded(filer, item, imp.profile);
            case kFirstPointGroup: imp.sweepVector = vectorOf(item); return Tarn::eOk;
            case kFirstMatrixGroup: return readMatrix(filer, item, imp.sweepTransform);
            default: known = false; return Tarn::eOk;
            }
        },
        [&](const resbuf&) { return imp.options.ztxIn(filer); });
}

// Revolved surface

KoDbRevolvedSurface::KoDbRevolvedSurface() : KoDbSurface(new KoDbImpRevolvedSurface(this)) {}

KoDbRevolvedSurface::~KoDbRevolvedSurface() = default;

KoDbImpRevolvedSurface* KoDbRevolvedSurface::revolvedImp() const
{
    return static_cast<KoDbImpRevolvedSurface*>(surfaceImp());
}

// Checks the profile against the axis, keeps a copy, turns that copy to the start angle and
// revolves it. The profile that the surface keeps is therefore the turned one, not the one passed
// in.
Tarn::ErrorStatus KoDbRevolvedSurface::createRevolvedSurface(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                                             const KoGeVector3d& axisVector, double revolveAngle,
                                                             double startAngle, const KoDbRevolveOptions& options)
{
    assertWriteEnabled();
    // The sign of the angle is free; only an angle too small to make a surface is refused.
    if (!profile || std::abs(revolveAngle) < resolution())
        return Tarn::eInvalidInput;
    KoDbImpRevolvedSurface& imp = *revolvedImp();
    imp.options.assignFrom(options);
    imp.options.firstFlag = false;
    bool closed = false;
    bool onAxis = false;
    bool planar = false;
    // The check belongs to the public options class, so the stored options are copied into one. It
    // runs on the caller's profile, before the old copy is given up.
    KoDbRevolveOptions check;
    imp.options.assignTo(check);
    // The three flags are required by the call but not used here; only the status counts.
    if (const Tarn::ErrorStatus status =
            check.checkRevolveCurve(profile, axisPoint, axisVector, closed, onAxis, planar, false);
        status != Tarn::eOk)
        return status;
    replace(imp.profile, privateCopy(profile));
    if (!imp.profile)
        return Tarn::eOutOfMemory;
    // The stored point is the one found from the profile and the axis, not simply the point the
    // caller gave.
    imp.axisPoint = kodb::axisFootOfProfile(imp.profile, axisPoint, axisVector);
    imp.axisVector = axisVector;
    imp.revolveAngle = revolveAngle;
    imp.startAngle = startAngle;
    // The start angle is worked into the profile itself, which is why the build below is given
    // only the revolve angle. The matrix of that turn is kept as the start transform.
    if (const Tarn::ErrorStatus status =
            kodb::rotateProfileToStartAngle(imp.profile, imp.axisPoint, axisVector, startAngle, imp.startTransform);
        status != Tarn::eOk) {
        replace(imp.profile, nullptr);
        return status;
    }
    BODY* body = nullptr;
    const Tarn::ErrorStatus status =
        kodb::buildRevolvedBody(imp.options, imp.profile, imp.axisPoint, imp.axisVector, revolveAngle, body);
    if (status != Tarn::eOk) {
        // The turned copy is dropped, so a failed build leaves no profile behind.
        replace(imp.profile, nullptr);
        return status;
    }
    return installBody(*this, body);
}

KoDbEntity* KoDbRevolvedSurface::getRevolveEntity() const
{
    return revolvedImp()->profile;
}

KoGePoint3d KoDbRevolvedSurface::getAxisPnt() const
{
    return revolvedImp()->axisPoint;
}

KoGeVector3d KoDbRevolvedSurface::getAxisVec() const
{
    return revolvedImp()->axisVector;
}

double KoDbRevolvedSurface::getRevolveAngle() const
{
    return revolvedImp()->revolveAngle;
}

double KoDbRevolvedSurface::getStartAngle() const
{
    return revolvedImp()->startAngle;
}

void KoDbRevolvedSurface::getRevolveOptions(KoDbRevolveOptions& options) const
{
    revolvedImp()->options.assignTo(options);
}

// The common path of all changes to a revolved surface: build, install, then store. The start
// angle is not among the parameters, because the kept profile is already turned to it.
Tarn::ErrorStatus KoDbRevolvedSurface::setRevolve(const KoGePoint3d& axisPoint, const KoGeVector3d& axisVector,
                                                  double revolveAngle, const KoDbRevolveOptions& options)
{
    assertWriteEnabled();
    KoDbImpRevolvedSurface& imp = *revolvedImp();
    KoDbImpRevolveOptions next;
    next.assignFrom(options);
    BODY* body = nullptr;
    // All three conditions must hold for a build: a profile, an angle and an axis that are long
    // enough. Otherwise the body stays and the new values are only stored.
    if (imp.profile && std::abs(revolveAngle) >= resolution() && axisVector.length() >= resolution())
        if (const Tarn::ErrorStatus status =
                kodb::buildRevolvedBody(next, imp.profile, axisPoint, axisVector, revolveAngle, body);
            status != Tarn::eOk)
            return status;
    if (const Tarn::ErrorStatus status = replaceBody(*this, body); status != Tarn::eOk)
        return status;
    // Stored after the new body is in, so that a refused change leaves the old axis, angle and
    // options in force.
    imp.axisPoint = axisPoint;
    imp.axisVector = axisVector;
    imp.revolveAngle = revolveAngle;
    imp.options = next;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRevolvedSurface::setRevolveOptions(const KoDbRevolveOptions& options)
{
    const KoDbImpRevolvedSurface& imp = *revolvedImp();
    // The stored axis and angle go back in unchanged.
    return setRevolve(imp.axisPoint, imp.axisVector, imp.revolveAngle, options);
}

Tarn::ErrorStatus KoDbRevolvedSurface::setRevolveAngle(double revolveAngle)
{
    // This setter and the two below work alike: they fetch the present values, replace one and
    // hand the set to setRevolve, where the body is rebuilt.
    KoDbRevolveOptions options;
    getRevolveOptions(options);
    return setRevolve(getAxisPnt(), getAxisVec(), revolveAngle, options);
}

Tarn::ErrorStatus KoDbRevolvedSurface::setAxisVec(const KoGeVector3d& axisVector)
{
    KoDbRevolveOptions options;
    getRevolveOptions(options);
    return setRevolve(getAxisPnt(), axisVector, getRevolveAngle(), options);
}

Tarn::ErrorStatus KoDbRevolvedSurface::setAxisPnt(const KoGePoint3d& axisPoint)
{
    KoDbRevolveOptions options;
    getRevolveOptions(options);
    return setRevolve(axisPoint, getAxisVec(), getRevolveAngle(), options);
}

Tarn::ErrorStatus KoDbRevolvedSurface::transformBy(const KoGeMatrix3d& transform)
{
    KoDbImpRevolvedSurface& imp = *revolvedImp();
    // The trial on a copy comes before the body moves, so a profile that refuses leaves the
    // surface where it was.
    if (const Tarn::ErrorStatus tried = keptTake({imp.profile}, transform); tried != Tarn::eOk)
        return tried;
    const Tarn::ErrorStatus body = KoDbSurface::transformBy(transform);
    if (body != Tarn::eOk)
        return body;
    // The point takes the whole transform, while the vector takes only its turning and scaling.
    // The two angles stay as they are.
    imp.axisPoint.transformBy(transform);
    imp.axisVector.transformBy(transform);
    if (!imp.profile)
        return body;
    // The start transform collects the moves of the profile on top of its turn to the start angle.
    const Tarn::ErrorStatus profile = moveKept(imp.profile, transform, imp.startTransform);
    (void)imp.options.transformSnapshotBy(transform);
    return profile;
}

void KoDbRevolvedSurface::list() const
{
    KoDbSurface::list();
    const KoDbImpRevolvedSurface& imp = *revolvedImp();
    {
        // A whole turn is listed as 360, not 0, and the switch is set back as it was whatever happens.
        struct FullTurn
        {
            // The initialiser of a member runs before the body of the constructor, so this keeps
            // the setting as it was before the switch.
            bool before = kodb::angleFormatterFullTurn;
            FullTurn() { kodb::angleFormatterFullTurn = true; }
            // Runs at the closing brace of the block, also when a print call leaves early. Only
            // the two angles are printed with the switch on.
            ~FullTurn() { kodb::angleFormatterFullTurn = before; }
            // A copy would set the switch back a second time, at a moment of its own.
            FullTurn(const FullTurn&) = delete;
            FullTurn& operator=(const FullTurn&) = delete;
        } fullTurn;
        (void)aprintf(kodb::messageText(kodb::msg::listSurfaceStartAngle), u"", imp.startAngle);
        (void)aprintf(kodb::messageText(kodb::msg::listSurfaceRevolveAngle), u"", imp.revolveAngle);
    }
    // The axis is listed as the user sees it: its direction in the current coordinate system.
    KoGeVector3d axis = imp.axisVector;
    // A zero axis cannot be normalised and is listed as zeros.
    if (!axis.isZeroLength())
        axis.normalize();
    const double world[3] = {axis.x, axis.y, axis.z};
    double user[3] = {};
    // Converts the direction into the second array. The stored axis stays in world coordinates.
    cvwtuv(world, user);
    (void)aprintf(kodb::messageText(kodb::msg::listSurfaceAxis), u"", user[0], user[1], user[2]);
}

Tarn::ErrorStatus KoDbRevolvedSurface::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbSurface::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    if (kindSkips(filer))
        return Tarn::eOk;
    const KoDbImpRevolvedSurface& imp = *revolvedImp();
    // The order is options, axis point, axis vector, the two angles, the matrix and the profile,
    // and the reader follows it step by step.
    if (const Tarn::ErrorStatus status = imp.options.zsfOut(filer); status != Tarn::eOk)
        return status;
    (void)filer->writePoint3d(imp.axisPoint);
    (void)filer->writeVector3d(imp.axisVector);
    (void)filer->writeDouble(imp.revolveAngle);
    (void)filer->writeDouble(imp.startAngle);
    (void)writeMatrix(filer, imp.startTransform);
    if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.profile, filer); status != Tarn::eOk)
        return status;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbRevolvedSurface::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbSurface::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (kindSkips(filer))
        return Tarn::eOk;
    KoDbImpRevolvedSurface& imp = *revolvedImp();
    if (const Tarn::ErrorStatus status = imp.options.zsfIn(filer); status != Tarn::eOk)
        return status;
    // Reading stops at the first failure. The members read until then already hold the new values,
    // so a failed read leaves a mixture and the object should not be used.
    if (filer->readPoint3d(&imp.axisPoint) != Tarn::eOk || filer->readVector3d(&imp.axisVector) != Tarn::eOk ||
        filer->readDouble(&imp.revolveAngle) != Tarn::eOk || filer->readDouble(&imp.startAngle) != Tarn::eOk ||
        readMatrix(filer, imp.startTransform) != Tarn::eOk)
        return filer->filerStatus();
    // Emptied before the read, so the old profile is freed once and the reader starts from null.
    replace(imp.profile, nullptr);
    if (readEmbeddedEntity(imp.profile, filer) != Tarn::eOk)
        replace(imp.profile, nullptr);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbRevolvedSurface::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbSurface::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpRevolvedSurface& imp = *revolvedImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbRevolvedSurface");
    // The profile, the axis, the angles and the matrix each have their own code. 40 and 41 carry
    // single numbers here and 42 the sixteen of the matrix.
    if (const Tarn::ErrorStatus status =
            writeEmbeddedEntity(imp.profile, filer, kProfileGroup, kChunkGroup, kBitCountGroup);
        status != Tarn::eOk)
        return status;
    (void)filer->writePoint3d(kFirstPointGroup, imp.axisPoint);
    (void)filer->writeVector3d(kSecondPointGroup, imp.axisVector);
    (void)filer->writeDouble(kFirstMatrixGroup, imp.revolveAngle);
    (void)filer->writeDouble(kSecondMatrixGroup, imp.startAngle);
    writeMatrix(filer, kThirdMatrixGroup, imp.startTransform);
    return imp.options.ztxOut(filer);
}

Tarn::ErrorStatus KoDbRevolvedSurface::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbSurface::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbRevolvedSurface"))
        return filer->filerStatus();
    KoDbImpRevolvedSurface& imp = *revolvedImp();
    // The profile of an earlier read is dropped before the items arrive.
    replace(imp.profile, nullptr);
    // This kind has a loop of its own, because its options take one item at a time. Nothing has to
    // be pushed back, unlike in readKindItems.
    for (;;) {
        resbuf item{};
        // The loop has no other successful end: when the data runs out, the answer is eEndOfFile.
        if (const Tarn::ErrorStatus read = filer->readResBuf(&item); read != Tarn::eOk)
            return read;
        Tarn::ErrorStatus status = Tarn::eOk;
        switch (item.restype) {
        case kProfileGroup: status = readEmbedded(filer, item, imp.profile); break;
        case kFirstPointGroup: imp.axisPoint = pointOf(item); break;
        case kSecondPointGroup: imp.axisVector = vectorOf(item); break;
        case kFirstMatrixGroup: imp.revolveAngle = item.resval.rreal; break;
        case kSecondMatrixGroup: imp.startAngle = item.resval.rreal; break;
        // Takes the fifteen items after this one as well, so the loop goes on behind the matrix.
        case kThirdMatrixGroup: status = readMatrix(filer, item, imp.startTransform); break;
        default:
            // The options are asked last. An item that they do not take either makes the whole
            // read fail.
            if (imp.options.ztxInItem(item) != Tarn::eOk)
                return kodb::refuseZtxGroup(filer, item.restype);
        }
        // Catches the failures of the embedded profile and of the matrix, the two cases that read
        // further items.
        if (status != Tarn::eOk)
            return status;
    }
}

// Swept surface

KoDbSweptSurface::KoDbSweptSurface() : KoDbSurface(new KoDbImpSweptSurface(this)) {}

KoDbSweptSurface::~KoDbSweptSurface() = default;

KoDbImpSweptSurface* KoDbSweptSurface::sweptImp() const
{
    return static_cast<KoDbImpSweptSurface*>(surfaceImp());
}

// Keeps copies of the profile and the path, derives the frames of both and sweeps one along the
// other. A failure before the body is installed drops both copies, so the surface does not hold a
// profile without its path.
Tarn::ErrorStatus KoDbSweptSurface::createSweptSurface(const KoDbEntity* profile, const KoDbEntity* path,
                                                       const KoDbSweepOptions& options)
{
    assertWriteEnabled();
    if (!profile || !path)
        return Tarn::eInvalidInput;
    KoDbImpSweptSurface& imp = *sweptImp();
    replace(imp.profile, privateCopy(profile));
    replace(imp.path, privateCopy(path));
    const auto dropCopies = [&imp] {
        replace(imp.profile, nullptr);
        replace(imp.path, nullptr);
    };
    // One of the two copies may have succeeded, so both slots are emptied.
    if (!imp.profile || !imp.path) {
        dropCopies();
        return Tarn::eOutOfMemory;
    }
    imp.options.assignFrom(options);
    imp.options.solid = false;
    // Back to the identity, so that moves recorded for an earlier path do not carry over to the
    // new one.
    imp.pathTransform = KoGeMatrix3d();
    if (const Tarn::ErrorStatus status = deriveTransforms(imp.options, imp.profile, imp.path); status != Tarn::eOk) {
        dropCopies();
        return status;
    }
    // Read after the derivation, which may have set the frame of the profile.
    imp.sweepTransform = imp.options.sweepTransform;
    BODY* body = nullptr;
    // The sweep vector is left at its default, since the path gives the direction.
    const Tarn::ErrorStatus status =
        kodb::buildSweptBody(imp.options, imp.profile, imp.path, KoGeVector3d(), body, true, 0.0, true);
    if (status != Tarn::eOk) {
        replace(imp.profile, nullptr);
        replace(imp.path, nullptr);
        return status;
    }
    return installBody(*this, body);
}

// The profile and the path that these two methods answer remain the property of the surface and
// must not be deleted by the caller.
KoDbEntity* KoDbSweptSurface::getSweepEntity() const
{
    return sweptImp()->profile;
}

KoDbEntity* KoDbSweptSurface::getPathEntity() const
{
    return sweptImp()->path;
}

void KoDbSweptSurface::getSweepOptions(KoDbSweepOptions& options) const
{
    sweptImp()->options.assignTo(options);
}

// The length is the distance along the curve at its end parameter. A missing path, one that is not
// a curve and a curve that cannot answer give the same failure.
Tarn::ErrorStatus KoDbSweptSurface::getPathLength(double& length) const
{
    length = 0.0;
    const KoDbCurve* path = KoDbCurve::cast(sweptImp()->path);
    double end = 0.0;
    if (!path || path->getEndParam(end) != Tarn::eOk || path->getDistAtParam(end, length) != Tarn::eOk) {
        // A failed distance call may have written something, so the output is set to 0 again.
        length = 0.0;
        return Tarn::eGeneralModelingFailure;
    }
    return Tarn::eOk;
}

// Builds the new body from the kept profile and path, installs it and only then takes over the
// options.
Tarn::ErrorStatus KoDbSweptSurface::setSweepOptions(const KoDbSweepOptions& options)
{
    assertWriteEnabled();
    KoDbImpSweptSurface& imp = *sweptImp();
    KoDbImpSweepOptions next;
    next.assignFrom(options);
    BODY* body = nullptr;
    // With either entity missing there is nothing to build from: the body stays and the options
    // are still stored.
    if (imp.profile && imp.path)
        if (const Tarn::ErrorStatus status =
                kodb::buildSweptBody(next, imp.profile, imp.path, KoGeVector3d(), body, true,
                                     next.alignAngle - imp.options.alignAngle, false);
            status != Tarn::eOk)
            return status;
    if (const Tarn::ErrorStatus status = replaceBody(*this, body); status != Tarn::eOk)
        return status;
    // Comes last because the angle difference above is measured from the old options.
    imp.options = next;
    return Tarn::eOk;
}

// A path that refuses the transform keeps its transform matrix; the first failure is the answer.
Tarn::ErrorStatus KoDbSweptSurface::transformBy(const KoGeMatrix3d& transform)
{
    KoDbImpSweptSurface& imp = *sweptImp();
    // Both entities are tried before anything moves, so a path that refuses cannot leave the body
    // and the profile moved without it.
    if (const Tarn::ErrorStatus tried = keptTake({imp.profile, imp.path}, transform); tried != Tarn::eOk)
        return tried;
    if (const Tarn::ErrorStatus body = KoDbSurface::transformBy(transform); body != Tarn::eOk)
        return body;
    Tarn::ErrorStatus result = Tarn::eOk;
    if (imp.profile)
        result = moveKept(imp.profile, transform, imp.sweepTransform);
    // The path is moved even if the profile has just failed, as the body has moved already. Each
    // entity has its own matrix, which follows only its own success.
    if (imp.path) {
        const Tarn::ErrorStatus path = moveKept(imp.path, transform, imp.pathTransform);
        if (result == Tarn::eOk)
            result = path;
    }
    (void)imp.options.transformBy(transform);
    return result;
}

void KoDbSweptSurface::list() const
{
    KoDbSurface::list();
    const KoDbImpSweptSurface& imp = *sweptImp();
    double length = 0.0;
    // A path that cannot tell its length leaves out this one line; the others are listed
    // regardless.
    if (getPathLength(length) == Tarn::eOk)
        (void)aprintf(kodb::messageText(kodb::msg::listSurfacePathLength), u"", length);
    (void)aprintf(kodb::messageText(kodb::msg::listSurfaceAlignAngle), u"", imp.options.alignAngle);
    (void)aprintf(kodb::messageText(kodb::msg::listSurfaceScale), u"", imp.options.scaleFactor);
    (void)aprintf(kodb::messageText(kodb::msg::listSurfaceTwist), u"", imp.options.twistAngle);
    (void)aprintf(kodb::messageText(kodb::msg::listSurfaceBank), u"",
                  kodb::messageText(imp.options.bank ? kodb::msg::listYes : kodb::msg::listNo));
}

Tarn::ErrorStatus KoDbSweptSurface::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbSurface::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    if (kindSkips(filer))
        return Tarn::eOk;
    const KoDbImpSweptSurface& imp = *sweptImp();
    // The binary order is options, profile matrix, path matrix, profile, path.
    if (const Tarn::ErrorStatus status = imp.options.zsfOut(filer); status != Tarn::eOk)
        return status;
    (void)writeMatrix(filer, imp.sweepTransform);
    (void)writeMatrix(filer, imp.pathTransform);
    if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.profile, filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.path, filer); status != Tarn::eOk)
        return status;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSweptSurface::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbSurface::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (kindSkips(filer))
        return Tarn::eOk;
    KoDbImpSweptSurface& imp = *sweptImp();
    if (const Tarn::ErrorStatus status = imp.options.zsfIn(filer, this); status != Tarn::eOk)
        return status;
    // The matrix of the profile comes first in the stream. Swapping the two calls would read
    // without an error and mix up the matrices.
    if (readMatrix(filer, imp.sweepTransform) != Tarn::eOk || readMatrix(filer, imp.pathTransform) != Tarn::eOk)
        return filer->filerStatus();
    replace(imp.profile, nullptr);
    replace(imp.path, nullptr);
    // The path lies behind the profile in the stream. If the profile cannot be read, the place
    // where the path starts is not known, so reading ends here.
    if (readEmbeddedEntity(imp.profile, filer) != Tarn::eOk) {
        replace(imp.profile, nullptr);
        return filer->filerStatus();
    }
    // The profile read before it stays, while the slot of the path is emptied.
    if (const Tarn::ErrorStatus status = readEmbeddedEntity(imp.path, filer); status != Tarn::eOk) {
        replace(imp.path, nullptr);
        return status;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSweptSurface::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbSurface::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpSweptSurface& imp = *sweptImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSweptSurface");
    // Profile and path are written the same way and differ only in the code that opens them, 90
    // and 91, by which the reader picks the slot.
    if (const Tarn::ErrorStatus status =
            writeEmbeddedEntity(imp.profile, filer, kProfileGroup, kChunkGroup, kBitCountGroup);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.path, filer, kPathGroup, kChunkGroup, kBitCountGroup);
        status != Tarn::eOk)
        return status;
    writeMatrix(filer, kFirstMatrixGroup, imp.sweepTransform);
    writeMatrix(filer, kSecondMatrixGroup, imp.pathTransform);
    return imp.options.ztxOut(filer);
}

Tarn::ErrorStatus KoDbSweptSurface::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbSurface::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbSweptSurface"))
        return filer->filerStatus();
    KoDbImpSweptSurface& imp = *sweptImp();
    // Both slots are emptied first, so a record without a path does not leave the old one in
    // place.
    replace(imp.profile, nullptr);
    replace(imp.path, nullptr);
    return readKindItems(
        filer,
        [&](const resbuf& item, bool& known) {
            known = true;
            switch (item.restype) {
            // A profile or a path makes the embedded reader take further items, so the next round
            // of the loop starts behind the entity.
            case kProfileGroup: return readEmbedded(filer, item, imp.profile);
            case kPathGroup: return readEmbedded(filer, item, imp.path);
            case kFirstMatrixGroup: return readMatrix(filer, item, imp.sweepTransform);
            case kSecondMatrixGroup: return readMatrix(filer, item, imp.pathTransform);
            default: known = false; return Tarn::eOk;
            }
        },
        [&](const resbuf&) { return imp.options.ztxIn(filer); });
}

// Lofted surface

KoDbLoftedSurface::KoDbLoftedSurface() : KoDbSurface(new KoDbImpLoftedSurface(this)) {}

KoDbLoftedSurface::~KoDbLoftedSurface() = default;

KoDbImpLoftedSurface* KoDbLoftedSurface::loftedImp() const
{
    return static_cast<KoDbImpLoftedSurface*>(surfaceImp());
}

// Checks the curves, keeps copies of them all and builds the body from the copies. From the moment
// the old curves are cleared, a failure before the body is installed leaves the surface with no
// curves at all.
Tarn::ErrorStatus KoDbLoftedSurface::createLoftedSurface(const KoArray<KoDbEntity*>& crossSections,
                                                         const KoArray<KoDbEntity*>& guides, const KoDbEntity* path,
                                                         const KoDbLoftOptions& options)
{
    assertWriteEnabled();
    KoDbImpLoftedSurface& imp = *loftedImp();
    imp.options.assignFrom(options);
    imp.options.closedSections = false;
    // The check is a method of the public options class, so the stored options are copied out for
    // it.
    KoDbLoftOptions check;
    imp.options.assignTo(check);
    bool allOpen = false;
    bool allClosed = false;
    bool allPlanar = false;
    if (const Tarn::ErrorStatus status =
            check.checkLoftCurves(crossSections, guides, path, allOpen, allClosed, allPlanar, false);
        status != Tarn::eOk)
        return status;
    // The closed setting is read back from the object that ran the check, so the stored options
    // agree with it.
    imp.options.closed = check.closed();
    imp.clearEntities();
    // Every section and guide is kept, or none: a copy or a place in the list that memory refused would loft fewer.
    Tarn::ErrorStatus status = Tarn::eOk;
    // The status is shared by both calls and the loop tests it, so after one failure nothing more
    // is copied, in this list or the next.
    const auto copyInto = [&](const KoArray<KoDbEntity*>& from, KoArray<KoDbEntity*>& to) {
        for (std::int32_t i = 0; i < from.length() && status == Tarn::eOk; ++i) {
            KoDbEntity* copy = privateCopy(from[i]);
            // A null entry in the input gives a null copy without being a failure; only a copy
            // that should exist and does not counts as lack of memory.
            status = from[i] && !copy ? Tarn::eOutOfMemory : keepIn(to, copy);
        }
    };
    copyInto(crossSections, imp.crossSections);
    copyInto(guides, imp.guides);
    if (status == Tarn::eOk) {
        // The path is optional. A null copy is an error only if a path was passed.
        imp.path = privateCopy(path);
        if (path && !imp.path)
            status = Tarn::eOutOfMemory;
    }
    BODY* body = nullptr;
    if (status == Tarn::eOk)
        status = kodb::buildLoftedBody(imp.options, imp.crossSections, imp.guides, imp.path, body);
    // Gathers the failures of the copying and of the build, so that the clearing is written once.
    if (status != Tarn::eOk) {
        imp.clearEntities();
        return status;
    }
    // The curves are fresh copies that have not been moved yet, so the record of moves starts at
    // the identity.
    imp.loftTransform = KoGeMatrix3d();
    // A body that the modeler does not take is a failure, as for the other kinds.
    return installBody(*this, body);
}

std::int32_t KoDbLoftedSurface::numCrossSections() const
{
    return loftedImp()->crossSections.length();
}

// The index runs from 0 to numCrossSections() - 1, in the order in which the sections were given.
// The entity still belongs to the surface.
KoDbEntity* KoDbLoftedSurface::getCrossSection(std::int32_t index) const
{
    return loftedImp()->crossSections[index];
}

std::int32_t KoDbLoftedSurface::numGuideCurves() const
{
    return loftedImp()->guides.length();
}

KoDbEntity* KoDbLoftedSurface::getGuideCurve(std::int32_t index) const
{
    // Valid from 0 to numGuideCurves() - 1. A loft without guides has no valid index.
    return loftedImp()->guides[index];
}

KoDbEntity* KoDbLoftedSurface::getPathEntity() const
{
    return loftedImp()->path;
}

void KoDbLoftedSurface::getLoftOptions(KoDbLoftOptions& options) const
{
    loftedImp()->options.assignTo(options);
}

// Checks a copy of the options, builds the body with it, installs the body and then stores the
// options. Until the last step the old ones are in force.
Tarn::ErrorStatus KoDbLoftedSurface::setLoftOptions(const KoDbLoftOptions& options)
{
    assertWriteEnabled();
    KoDbImpLoftedSurface& imp = *loftedImp();
    // The check runs on a copy, because the caller's options are const, and it is the checked copy
    // that is used from here on.
    KoDbLoftOptions checked(options);
    if (const Tarn::ErrorStatus status = checked.checkOptions(true); status != Tarn::eOk)
        return status;
    KoDbImpLoftOptions next;
    next.assignFrom(checked);
    BODY* body = nullptr;
    // A loft needs two sections at least. With fewer, the present body is kept and the options are
    // only stored.
    if (imp.crossSections.length() >= 2)
        if (const Tarn::ErrorStatus status = kodb::buildLoftedBody(next, imp.crossSections, imp.guides, imp.path, body);
            status != Tarn::eOk)
            return status;
    if (const Tarn::ErrorStatus status = replaceBody(*this, body); status != Tarn::eOk)
        return status;
    imp.options = next;
    return Tarn::eOk;
}

// Body, sections, guides and path move together; the first failure is the answer, and the loft transform follows
// only a move that all took.
Tarn::ErrorStatus KoDbLoftedSurface::transformBy(const KoGeMatrix3d& transform)
{
    KoDbImpLoftedSurface& imp = *loftedImp();
    // Every section, guide and path is tried before the body moves. One curve that refuses stops
    // the whole transform while all the parts still fit together.
    for (const KoArray<KoDbEntity*>* list : {&imp.crossSections, &imp.guides})
        for (std::int32_t i = 0; i < list->length(); ++i)
            if (const Tarn::ErrorStatus tried = keptTake({(*list)[i]}, transform); tried != Tarn::eOk)
                return tried;
    if (const Tarn::ErrorStatus tried = keptTake({imp.path}, transform); tried != Tarn::eOk)
        return tried;
    if (const Tarn::ErrorStatus body = KoDbSurface::transformBy(transform); body != Tarn::eOk)
        return body;
    Tarn::ErrorStatus result = Tarn::eOk;
    // Keeps the first failure but goes on moving the other curves, because the body has already
    // moved and they should follow it.
    auto move = [&](KoDbEntity* entity) {
        if (!entity)
            return;
        const Tarn::ErrorStatus status = entity->transformBy(transform);
        if (result == Tarn::eOk)
            result = status;
    };
    for (std::int32_t i = 0; i < imp.crossSections.length(); ++i)
        move(imp.crossSections[i]);
    for (std::int32_t i = 0; i < imp.guides.length(); ++i)
        move(imp.guides[i]);
    move(imp.path);
    // One matrix stands for all curves together, unlike the swept surface with its two, so a
    // single failure keeps it from advancing.
    if (result == Tarn::eOk)
        imp.loftTransform = transform * imp.loftTransform;
    (void)imp.options.transformSnapshotBy(transform);
    return result;
}

void KoDbLoftedSurface::list() const
{
    KoDbSurface::list();
    (void)aprintf(kodb::messageText(kodb::msg::listSurfaceCrossSections), u"", numCrossSections());
    (void)aprintf(kodb::messageText(kodb::msg::listSurfacePath), u"", getPathEntity() ? 1 : 0);
    (void)aprintf(kodb::messageText(kodb::msg::listSurfaceGuides), u"", numGuideCurves());
}

Tarn::ErrorStatus KoDbLoftedSurface::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The body and the densities come first in the record; if they fail, nothing of the loft is
    // written.
    if (const Tarn::ErrorStatus status = KoDbSurface::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    if (kindSkips(filer))
        return Tarn::eOk;
    const KoDbImpLoftedSurface& imp = *loftedImp();
    (void)writeMatrix(filer, imp.loftTransform);
    (void)filer->writeUInt16(static_cast<std::uint16_t>(imp.crossSections.length()));
    (void)filer->writeUInt16(static_cast<std::uint16_t>(imp.guides.length()));
    (void)filer->writeBool(imp.path != nullptr);
    // The options stand between the counts and the curves, and the reader expects them there.
    if (const Tarn::ErrorStatus status = imp.options.zsfOut(filer); status != Tarn::eOk)
        return status;
    for (std::int32_t i = 0; i < imp.crossSections.length(); ++i)
        if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.crossSections[i], filer); status != Tarn::eOk)
            return status;
    for (std::int32_t i = 0; i < imp.guides.length(); ++i)
        if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.guides[i], filer); status != Tarn::eOk)
            return status;
    // Written only when there is one. The flag before the options tells the reader whether to look
    // for it.
    if (imp.path)
        if (const Tarn::ErrorStatus status = writeEmbeddedEntity(imp.path, filer); status != Tarn::eOk)
            return status;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLoftedSurface::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbSurface::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (kindSkips(filer))
        return Tarn::eOk;
    KoDbImpLoftedSurface& imp = *loftedImp();
    // The curves read below are appended, so those of an earlier read have to go first.
    imp.clearEntities();
    std::uint16_t sections = 0;
    std::uint16_t guides = 0;
    bool hasPath = false;
    // The counts and the flag are needed before any curve is read, as nothing in the stream marks
    // the end of a list.
    if (readMatrix(filer, imp.loftTransform) != Tarn::eOk || filer->readUInt16(&sections) != Tarn::eOk ||
        filer->readUInt16(&guides) != Tarn::eOk || filer->readBool(&hasPath) != Tarn::eOk)
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = imp.options.zsfIn(filer); status != Tarn::eOk)
        return status;
    // Reads as many entities as the stream announced and appends them in order, so the index of a
    // section survives a save. It stops at the first failure.
    auto readInto = [&](KoArray<KoDbEntity*>& list, std::uint16_t count) {
        for (std::uint16_t i = 0; i < count; ++i) {
            KoDbEntity* entity = nullptr;
            const Tarn::ErrorStatus status = readEmbeddedEntity(entity, filer);
            if (status != Tarn::eOk) {
                // A failed read may still have left an entity behind. It is in no list yet, so it
                // is deleted here.
                delete entity;
                return status;
            }
            // From this call on the entity belongs to the list, or has been deleted by keepIn, so
            // it must not be deleted here again.
            if (const Tarn::ErrorStatus kept = keepIn(list, entity); kept != Tarn::eOk)
                return kept;
        }
        return Tarn::eOk;
    };
    // Sections, guides, path: the order of the writer. Each step runs only if the one before it
    // succeeded.
    Tarn::ErrorStatus status = readInto(imp.crossSections, sections);
    if (status == Tarn::eOk)
        status = readInto(imp.guides, guides);
    if (status == Tarn::eOk && hasPath)
        status = readEmbeddedEntity(imp.path, filer);
    // A loft with some of its curves missing is not kept: one failure empties the lists and the
    // path.
    if (status != Tarn::eOk) {
        imp.clearEntities();
        return status;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLoftedSurface::ztxOutFields(KoDbZtxFiler* filer) const
{
    // A body that was not written fails the whole record, as for the other kinds.
    if (const Tarn::ErrorStatus status = KoDbSurface::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpLoftedSurface& imp = *loftedImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbLoftedSurface");
    // The matrix goes first here, then the curves, then the options. No counts are written, since
    // each curve opens with a code of its own.
    writeMatrix(filer, kFirstMatrixGroup, imp.loftTransform);
    // Repeated items with the same code fill the list when read, so the order written is the order
    // of the sections.
    for (std::int32_t i = 0; i < imp.crossSections.length(); ++i)
        if (const Tarn::ErrorStatus status =
                writeEmbeddedEntity(imp.crossSections[i], filer, kProfileGroup, kChunkGroup, kBitCountGroup);
            status != Tarn::eOk)
            return status;
    for (std::int32_t i = 0; i < imp.guides.length(); ++i)
        if (const Tarn::ErrorStatus status =
                writeEmbeddedEntity(imp.guides[i], filer, kPathGroup, kChunkGroup, kBitCountGroup);
            status != Tarn::eOk)
            return status;
    // A missing path writes nothing, and the reader, which starts with a null path, leaves it so.
    if (imp.path)
        if (const Tarn::ErrorStatus status =
                writeEmbeddedEntity(imp.path, filer, kLoftPathGroup, kChunkGroup, kBitCountGroup);
            status != Tarn::eOk)
            return status;
    return imp.options.ztxOut(filer);
}

Tarn::ErrorStatus KoDbLoftedSurface::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbSurface::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbLoftedSurface"))
        return filer->filerStatus();
    KoDbImpLoftedSurface& imp = *loftedImp();
    // The items only add curves, so the lists must be empty before the first one arrives.
    imp.clearEntities();
    // Reads one curve and gives it to the list that its code chose. The entity is held in a local
    // until it is complete, so a broken one does not enter a list.
    auto readListed = [&](const resbuf& item, KoArray<KoDbEntity*>& list) {
        KoDbEntity* entity = nullptr;
        const Tarn::ErrorStatus status = readEmbeddedEntity(
            entity, filer, static_cast<std::uint32_t>(item.resval.rlong), kChunkGroup, kBitCountGroup);
        // The list does not have the entity yet, so whatever was read is deleted here.
        if (status != Tarn::eOk) {
            delete entity;
            return status;
        }
        return keepIn(list, entity);
    };
    return readKindItems(
        filer,
        [&](const resbuf& item, bool& known) {
            known = true;
            switch (item.restype) {
            case kFirstMatrixGroup: return readMatrix(filer, item, imp.loftTransform);
            case kProfileGroup: return readListed(item, imp.crossSections);
            case kPathGroup: return readListed(item, imp.guides);
            case kLoftPathGroup:
                // The path has one slot and no list, so it is read straight into the surface.
                return readEmbeddedEntity(imp.path, filer, static_cast<std::uint32_t>(item.resval.rlong), kChunkGroup,
                                          kBitCountGroup);
            default: known = false; return Tarn::eOk;
            }
        },
        [&](const resbuf&) { return imp.options.ztxIn(filer); });
}

namespace {

/// The older versions take the options' current layout when told so.
KoDbObject* markOlderSave(KoDbSurface& surface, KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                          bool& exchangeXData)
{
    // The qualified call runs the version of the base class. An unqualified one would reach the
    // override that called this function and recurse without end.
    KoDbObject* replacement = surface.KoDbSurface::decomposeForSave(version, replaceId, exchangeXData);
    // A replacement from the base class is passed on as it is, and for the 2010 format and later
    // no marker is needed.
    if (replacement || version >= KoDb::kZsf2010)
        return replacement;
    // The marker changes the surface, which may be open only for reading during a save. The state
    // found here decides whether it is set back afterwards.
    const bool wasReadOnly = !surface.isWriteEnabled();
    // If the surface cannot be opened for writing, it is saved without the marker.
    if (wasReadOnly && surface.upgradeOpen() != Tarn::eOk)
        return nullptr;
    surface.assertWriteEnabled();
    KoDbImpSweepOptions::addSavedByVersionMarker(surface);
    // Only a surface that was raised here is lowered again; one that was already open for writing
    // stays so.
    if (wasReadOnly)
        (void)surface.downgradeOpen();
    // A null answer names no replacement: the surface is saved as itself.
    return nullptr;
}

} // namespace

// Extruded and swept surfaces both keep sweep options, which is what the marker concerns, so both
// go through the same helper.
KoDbObject* KoDbExtrudedSurface::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                  bool& exchangeXData)
{
    return markOlderSave(*this, version, replaceId, exchangeXData);
}

KoDbObject* KoDbSweptSurface::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                               bool& exchangeXData)
{
    return markOlderSave(*this, version, replaceId, exchangeXData);
}
