// The placement of a block reference per annotation scale, and the object-context protocol that keeps it.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/views/vx_table.h>

#include "blocks/references/attribute_walk.h"
#include "blocks/references/block_reference_imp.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "foundation/basics/message.h"
#include "objects/scales/attribute_blocks.h"
#include "objects/scales/held_context_manager.h"
#include "symbols/views/viewport_facts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Keeps a separate position, rotation and scale for a block reference at each annotation scale,
// and decides which of them is in force. The protocol class creates, removes and synchronizes this
// data, and passes scale changes on to those attributes that have a protocol of their own. Reads
// and writes meet in the reference's placement(), which asks scaleData() for the current scale's
// data and otherwise falls back to the placement stored in the reference itself. The reference
// holds the manager of the data; closing it after a change saves the data, and its destructor
// deletes the manager. Throughout, factors times the scale's ratio give the size on paper, which
// new and synchronized scales preserve.
KORX_CONS_DEFINE_MEMBERS(KoDbBlkRefObjectContextData, KoDbAnnotScaleObjectContextData, .drawingVersion = KoDb::kZsf2010,
                         .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_BLKREFOBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextBlkRefPE, KoDbObjectContextPE)

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// The groups of the placement in a reference's context record.
enum PlacementGroup : std::int16_t {
    kGroupPosition = 10, // in the reference's object coordinates
    kGroupScaleX = 41,
    kGroupScaleY = 42,
    kGroupScaleZ = 43,
    kGroupRotation = 50,
};

// A scale ratio that cannot serve as a divisor counts as 1.
double usableRatio(double ratio)
{
    // Only an exact 0 is replaced; a negative or very small ratio passes through as it is.
    return ratio == 0.0 ? 1.0 : ratio;
}

double ratioOf(const KoDbAnnotScaleObjectContextData& data)
{
    double ratio = 1.0;
    // The ratio is set back to 1 after a failure, so whatever the failed call may have left in it
    // is not used.
    if (data.getScale(ratio) != Tarn::eOk)
        ratio = 1.0;
    return usableRatio(ratio);
}

double ratioOf(const KoDbObjectContext* context)
{
    double ratio = 1.0;
    // A context that is not an annotation scale, or whose ratio cannot be read, counts as scale 1.
    if (const auto* scale = KoDbAnnotationScale::cast(context); !scale || scale->getScale(ratio) != Tarn::eOk)
        ratio = 1.0;
    return usableRatio(ratio);
}

KoGeScale3d divided(const KoGeScale3d& scale, double by)
{
    // The divisor must not be 0. Callers here pass a result of ratioOf, which has already replaced
    // 0 by 1.
    return KoGeScale3d(scale.sx / by, scale.sy / by, scale.sz / by);
}

} // namespace

// The data

KoDbBlkRefObjectContextData::KoDbBlkRefObjectContextData() = default;
KoDbBlkRefObjectContextData::~KoDbBlkRefObjectContextData() = default;

Tarn::ErrorStatus KoDbBlkRefObjectContextData::setPositionInEcs(const KoGePoint3d& position)
{
    // changePlacement checks for write access and marks the data modified before the assignment
    // happens, so the setters need no such steps of their own.
    changePlacement().positionInEcs = position;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlkRefObjectContextData::setRotation(double rotation)
{
    // The angle is normalized by fixangle here; the two field readers store the rotation just as
    // it was filed.
    changePlacement().rotation = fixangle(rotation);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlkRefObjectContextData::setScaleFactors(const KoGeScale3d& scale)
{
    // The factors are stored as given, a 0 included; only the reading of exchange fields turns a 0
    // into 1.
    changePlacement().scale = scale;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlkRefObjectContextData::audit(KoDbAuditInfo* auditInfo, KoDbBlockReference* reference,
                                                     int& errors, bool& changed)
{
    if (!auditInfo)
        return Tarn::eInvalidInput;
    // The checks work on a copy, so an audit that only reports leaves the stored placement and the
    // modified mark alone.
    KoDbBlockPlacement checked = mPlacement;
    const bool badRotation = auditAngleValue(auditInfo, checked.rotation, reference);
    bool repaired = badRotation;
    // The coordinates go through a plain array because the check takes a run of reals; they are
    // put back only if it objects.
    double position[3] = {checked.positionInEcs.x, checked.positionInEcs.y, checked.positionInEcs.z};
    if (auditRealArray(auditInfo, position, 3, reference)) {
        ++errors;
        checked.positionInEcs.set(position[0], position[1], position[2]);
        repaired = true;
    }
    double factors[3] = {checked.scale.sx, checked.scale.sy, checked.scale.sz};
    bool badScale = false;
    for (double& factor : factors)
        badScale = auditScaleValue(auditInfo, factor) || badScale;
    if (badScale) {
        checked.scale.set(factors[0], factors[1], factors[2]);
        repaired = true;
    }
    changed = changed || badScale || badRotation;
    // The copy is written back only when something was repaired and the audit is one that fixes
    // errors.
    if (repaired && auditInfo->fixErrors())
        changePlacement() = checked;
    return Tarn::eOk;
}

KoDbBlockPlacement& KoDbBlkRefObjectContextData::changePlacement()
{
    // Both steps come before the reference is handed out, since the caller writes through it
    // afterwards and nothing runs after that write. Calling this without changing anything still
    // marks the data modified.
    assertWriteEnabled();
    (void)setModified(true);
    return mPlacement;
}

Tarn::ErrorStatus KoDbBlkRefObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    // The class must match exactly: an object of a derived class is refused too. That check is
    // what makes the static_cast below valid.
    if (!other || other->isA() != desc())
        return Tarn::eIllegalEntityType;
    mPlacement = static_cast<const KoDbBlkRefObjectContextData*>(other)->mPlacement;
    return KoDbAnnotScaleObjectContextData::copyFrom(other);
}

Tarn::ErrorStatus KoDbBlkRefObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The base class's fields come first, then rotation, position and scale. These values carry no
    // group codes, so their order is the format and zsfInFields must read them in the same one.
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeDouble(mPlacement.rotation);
    (void)filer->writePoint3d(mPlacement.positionInEcs);
    (void)filer->writeScale3d(mPlacement.scale);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlkRefObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfInFields(filer);
    // The values are read into a local placement and stored only if the filer is still in order,
    // so a record that breaks off does not leave half a placement behind.
    KoDbBlockPlacement read;
    (void)filer->readDouble(&read.rotation);
    (void)filer->readPoint3d(&read.positionInEcs);
    (void)filer->readScale3d(&read.scale);
    // A failure of the base class is reported ahead of the filer's own status, and the placement
    // stays as it was.
    if (status != Tarn::eOk)
        return status;
    if (filer->filerStatus() == Tarn::eOk)
        mPlacement = read;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlkRefObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    // Each value is written under its own group code, so the reader accepts them in another order
    // as well.
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeDouble(kGroupRotation, mPlacement.rotation);
    (void)filer->writePoint3d(kGroupPosition, mPlacement.positionInEcs);
    (void)filer->writeDouble(kGroupScaleX, mPlacement.scale.sx);
    (void)filer->writeDouble(kGroupScaleY, mPlacement.scale.sy);
    (void)filer->writeDouble(kGroupScaleZ, mPlacement.scale.sz);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlkRefObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    // Each group has a bit of its own, so the groups met can be gathered in one number. With all
    // but the rotation read, seen is 1 + 4 + 8 + 16 = 29, and the clear bit 2 leads to group 50.
    enum Seen : std::uint32_t { kPosition = 1, kRotation = 2, kScaleX = 4, kScaleY = 8, kScaleZ = 16 };
    // Every group is required; the first one missing, in this order, is the one named.
    struct Required
    {
        Seen seen;
        PlacementGroup group;
    };
    // The order of this table decides which group is reported when several are missing: the
    // position first, the z factor last.
    static constexpr Required kRequired[] = {{kPosition, kGroupPosition},
                                             {kRotation, kGroupRotation},
                                             {kScaleX, kGroupScaleX},
                                             {kScaleY, kGroupScaleY},
                                             {kScaleZ, kGroupScaleZ}};
    const auto missing = [filer](std::uint32_t seen) {
        for (const Required& required : kRequired)
            if ((seen & required.seen) == 0)
                return kodb::refuseMissingZtxGroup(filer, required.group);
        return Tarn::eOk;
    };
    // When the base class fails, no group counts as seen, so missing(0) refuses the record by
    // naming the first required group, 10.
    if (KoDbAnnotScaleObjectContextData::ztxInFields(filer) != Tarn::eOk)
        return missing(0);
    // Starting from the current placement gives no defaults: the check for missing groups lets the
    // result through only if all five were read.
    KoDbBlockPlacement read = mPlacement;
    std::uint32_t seen = 0;
    // A factor of 0 cannot place anything: it is taken as 1.
    const auto factor = [](double value) { return value == 0.0 ? 1.0 : value; };
    while (filer->filerStatus() == Tarn::eOk && !filer->atEndOfObject()) {
        resbuf item{};
        // A failed read only ends the loop; the check after it then refuses a record that is still
        // incomplete, and otherwise the filer's status is returned.
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        // The groups may come in any order, and a repeated one overwrites the value before it.
        switch (item.restype) {
        case kGroupPosition:
            read.positionInEcs = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            seen |= kPosition;
            break;
        case kGroupScaleX:
            read.scale.sx = factor(item.resval.rreal);
            seen |= kScaleX;
            break;
        case kGroupScaleY:
            read.scale.sy = factor(item.resval.rreal);
            seen |= kScaleY;
            break;
        case kGroupScaleZ:
            read.scale.sz = factor(item.resval.rreal);
            seen |= kScaleZ;
            break;
        case kGroupRotation:
            read.rotation = item.resval.rreal;
            seen |= kRotation;
            break;
        // A group that does not belong here is put back for the filer, and the read ends with the
        // stored placement unchanged.
        default: (void)filer->pushBackItem(); return Tarn::eInvalidZtxCode;
        }
    }
    const Tarn::ErrorStatus complete = missing(seen);
    if (complete != Tarn::eOk)
        return complete;
    // Stored only now, when all five groups are present.
    mPlacement = read;
    return filer->filerStatus();
}

// The protocol

namespace {

// Hands each attribute of a block reference with its own protocol to the step.
void forEachAttributeWithContexts(const KoDbObject* object,
                                  const std::function<void(KoDbEntity&, const KoDbObjectContextPE&)>& step)
{
    // Any other kind of object has no attributes to visit, so callers can pass what they were
    // given without testing its class.
    const auto* reference = KoDbBlockReference::cast(object);
    if (!reference)
        return;
    (void)kodb::references::forEachAttribute(*reference, KoDb::kForWrite, [&](KoDbEntity& attribute) {
        // An attribute without a protocol is passed over, and the walk goes on to the next.
        if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(&attribute))
            step(attribute, *pe);
        // What the step does to one attribute does not stop the walk; only a throw gets out of it
        // early.
        return Tarn::eOk;
    });
}

bool hasAttributes(const KoDbObject* object)
{
    const auto* reference = KoDbBlockReference::cast(object);
    if (!reference)
        return false;
    // The iterator is owned here and deleted on every way out.
    const std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
    if (!attributes)
        return false;
    attributes->start();
    return !attributes->done();
}

} // namespace

// A throw on the way gives the reference back open for write, and takes the scale back from the reference and the
// attributes that took it here.
Tarn::ErrorStatus KoDbObjectContextBlkRefPE::addContext(KoDbObject* object, const KoDbObjectContext& context) const
{
    // Asked before the base class adds the scale, so that the rollback can tell a scale added here
    // from one the reference already had.
    const bool had = object && hasContext(object, context);
    const Tarn::ErrorStatus status = KoDbObjectContextPE::addContext(object, context);
    // The attributes are opened while their reference is open for read only.
    const bool inDrawing = object && object->database() && object->isWriteEnabled();
    // Ids are kept rather than pointers, since the rollback opens the attributes anew in a second
    // walk.
    std::vector<KoDbObjectId> added;
    try {
        // Without attributes the base class has done all there is to do, and the reference need
        // not change its open mode.
        if (!hasAttributes(object))
            return status;
        if (inDrawing)
            if (const Tarn::ErrorStatus down = object->downgradeOpen(); down != Tarn::eOk)
                return down;
        forEachAttributeWithContexts(object, [&](KoDbEntity& attribute, const KoDbObjectContextPE& pe) {
            // An attribute may already have the scale when the reference does not, so this is
            // asked for each one and such a scale survives a rollback.
            const bool attributeHad = pe.hasContext(&attribute, context);
            try {
                (void)pe.addContext(&attribute, context);
                // The status of the call is not used; whether the attribute has the scale now, and
                // did not before, decides if it is noted for the rollback.
                if (!attributeHad && pe.hasContext(&attribute, context))
                    added.push_back(attribute.objectId());
            } catch (...) {
                // This attribute may have taken the scale without reaching the list, for instance
                // when push_back itself throws, so it is undone here. The outer handler deals with
                // those already listed.
                if (!attributeHad && pe.hasContext(&attribute, context))
                    (void)pe.removeContext(&attribute, context);
                throw;
            }
        });
    } catch (...) {
        if (!added.empty())
            forEachAttributeWithContexts(object, [&](KoDbEntity& attribute, const KoDbObjectContextPE& pe) {
                // Only the attributes noted in the first walk lose the scale; those that had it
                // before keep it.
                if (std::find(added.begin(), added.end(), attribute.objectId()) != added.end())
                    (void)pe.removeContext(&attribute, context);
            });
        // A downgrade whose close threw has closed the reference: it is opened for write again, as it came.
        if (inDrawing && object->isReadEnabled() && !object->isWriteEnabled()) {
            (void)object->upgradeOpen();
        } else if (inDrawing && !object->isReadEnabled()) {
            // The object is no longer open, so it is opened again through its id.
            KoDbObject* again = nullptr;
            (void)kodbOpenKoDbObject(again, object->objectId(), KoDb::kForWrite);
        }
        // The reference gives the scale back last, after its attributes and once it is open for
        // write again.
        if (!had && hasContext(object, context))
            (void)KoDbObjectContextPE::removeContext(object, context);
        throw;
    }
    return inDrawing ? object->upgradeOpen() : status;
}

Tarn::ErrorStatus KoDbObjectContextBlkRefPE::removeContext(KoDbObject* object, const KoDbObjectContext& context) const
{
    const Tarn::ErrorStatus status = KoDbObjectContextPE::removeContext(object, context);
    // The attributes are visited whatever the base class answered, but only its status is
    // returned, so a failure in an attribute does not show.
    forEachAttributeWithContexts(object, [&](KoDbEntity& attribute, const KoDbObjectContextPE& pe) {
        (void)pe.removeContext(&attribute, context);
    });
    return status;
}

Tarn::ErrorStatus KoDbObjectContextBlkRefPE::removeAllContexts(KoDbObject* object, const KoString& collectionName) const
{
    const Tarn::ErrorStatus status = KoDbObjectContextPE::removeAllContexts(object, collectionName);
    // As in removeContext, the attributes follow even when the base class fails, and their own
    // results are dropped.
    forEachAttributeWithContexts(object, [&](KoDbEntity& attribute, const KoDbObjectContextPE& pe) {
        (void)pe.removeAllContexts(&attribute, collectionName);
    });
    return status;
}

Tarn::ErrorStatus KoDbObjectContextBlkRefPE::addCurrentContext(KoDbObject* object, const KoString& collectionName,
                                                               KoDbObjectContextData* templateData) const
{
    const Tarn::ErrorStatus status = KoDbObjectContextPE::addCurrentContext(object, collectionName, templateData);
    // The template belongs to the block reference, so the attributes get none.
    forEachAttributeWithContexts(object, [&](KoDbEntity& attribute, const KoDbObjectContextPE& pe) {
        (void)pe.addCurrentContext(&attribute, collectionName, nullptr);
    });
    return status;
}

// A new scale keeps the block's size on paper: the factors of the source, taken back to paper by its scale, are
// divided by the new scale.
KoDbObjectContextData* KoDbObjectContextBlkRefPE::createContextData(const KoDbObject* object, const KoString&,
                                                                    const KoDbObjectContext* context,
                                                                    KoDbObjectContextData* templateData,
                                                                    const KoDbContextDataSubManager* subManager) const
{
    const auto* reference = KoDbBlockReference::cast(object);
    if (!reference || !subManager)
        return nullptr;
    // A template that is not block reference data is ignored, just like a missing one, and the
    // default scale's data take its place.
    const KoDbObjectContextData* source = KoDbBlkRefObjectContextData::cast(templateData);
    if (!source)
        source = subManager->getDefaultContextData();
    const auto* placed = KoDbBlkRefObjectContextData::cast(source);
    // Stays null when there is no usable source; the branch below then makes fresh data.
    KoDbBlkRefObjectContextData* made = nullptr;
    if (placed)
        made = KoDbBlkRefObjectContextData::cast(placed->clone());
    if (!made) {
        made = new KoDbBlkRefObjectContextData;
        // Without a source the reference's own placement is the one to start from.
        made->changePlacement() = reference->referenceImp()->defaultPlacement();
    }
    // Without a source the reference's own factors count as the size on paper, that is, as factors
    // at scale 1.
    KoGeScale3d base = made->scaleFactors();
    // Factors of 50 at a ratio of 0.02 are 50 * 0.02 = 1 on paper; for a new scale with ratio 0.01
    // the data then get 1 / 0.01 = 100.
    if (placed)
        base = placed->scaleFactors() * ratioOf(*placed);
    // Without a context the new scale is 1: the data take the source's size on paper as their factors.
    if (context)
        (void)made->setContext(*context);
    (void)made->setScaleFactors(divided(base, ratioOf(context)));
    return made;
}

KoDbObjectContextDataManager* KoDbObjectContextBlkRefPE::contextDataManager(const KoDbObject* object, bool update) const
{
    // The manager lives in the reference's implementation object; the member pointer tells the
    // shared helper where to find it.
    KoDbObjectContextDataManager* manager =
        kodb::heldContextManager<KoDbBlockReference>(object, &KoDbBlockReference::referenceImp);
    // The refresh happens only on request, and its result does not affect the manager returned.
    if (update && manager)
        (void)updateContextData(object, manager);
    return manager;
}

Tarn::ErrorStatus KoDbObjectContextBlkRefPE::saveContextDataManager(KoDbObject* object,
                                                                    KoDbObjectContextDataManager* manager) const
{
    return kodb::storeHeldContextManager<KoDbBlockReference>(object, manager, &KoDbBlockReference::referenceImp);
}

Tarn::ErrorStatus KoDbObjectContextBlkRefPE::synchronizeContextData(const KoDbObject* object,
                                                                    const KoDbObjectContext& context) const
{
    const Tarn::ErrorStatus status = kodb::synchronizeEveryScale<KoDbBlkRefObjectContextData>(
        *this, object, context, [](const KoDbBlkRefObjectContextData& given, KoDbBlkRefObjectContextData& other) {
            // The size on paper is kept: each scale's factors are those of the given scale in its own ratio.
            const KoGeScale3d onPaper = given.scaleFactors() * ratioOf(given);
            // context() hands over an object that the caller must delete, hence the unique_ptr.
            const std::unique_ptr<KoDbObjectContext> own(other.context());
            // Fetched once per scale, since each call marks the data modified.
            KoDbBlockPlacement& placement = other.changePlacement();
            placement.positionInEcs = given.positionInEcs();
            placement.rotation = given.rotation();
            // Position and rotation become the same at each scale; only the factors differ. Given
            // 10 at ratio 0.1, the size on paper is 1, so a scale of ratio 0.05 gets 1 / 0.05 =
            // 20.
            placement.scale = divided(onPaper, ratioOf(own.get()));
        });
    // The attributes are placed from the reference's new placements, so they are left alone when
    // those could not be made.
    if (status != Tarn::eOk)
        return status;
    // The attributes stand at their other scales where they stand at this one, scaled about the insertion point.
    (void)kodb::references::forEachAttribute(*KoDbBlockReference::cast(object), KoDb::kForWrite,
                                             [&](KoDbEntity& attribute) {
                                                 kodb::placeAttributeAtOtherScales(attribute, context);
                                                 return Tarn::eOk;
                                             });
    return Tarn::eOk;
}

// What the reference asks

KoDbBlkRefObjectContextData* getBlkAnnoScaleDefaultContextData(const KoDbBlockReference* reference)
{
    const KoDbObjectContextPE* pe = reference ? KoDbObjectContextPE::getObjectContextPE(reference) : nullptr;
    if (!pe)
        return nullptr;
    // The result is null as well when the default data are of another class.
    return KoDbBlkRefObjectContextData::cast(pe->getDefaultContextData(reference, kAnnotationScales, true));
}

KoDbBlkRefObjectContextData* getBlkAnnoCurrentScaleContextData(const KoDbBlockReference* reference)
{
    const KoDbObjectContextPE* pe = reference ? KoDbObjectContextPE::getObjectContextPE(reference) : nullptr;
    // A reference without annotation scales is answered here with null, which sends scaleData's
    // callers to the reference's own placement.
    if (!pe || pe->numContexts(reference, kAnnotationScales) == 0)
        return nullptr;
    return KoDbBlkRefObjectContextData::cast(pe->getCurrentContextData(reference, kAnnotationScales, true));
}

KoGePoint3d getBlkAnnoPositionInEcs(const KoDbBlockReference* reference)
{
    // This is the placement in force, so it follows the current annotation scale; a null reference
    // gives the origin.
    return reference ? reference->referenceImp()->placement().positionInEcs : KoGePoint3d::kOrigin;
}

namespace {

// The rotation of a reference that keeps its orientation to the paper: the direction that the current viewport
// shows as its x axis, laid into the reference's plane along the view. False when there is no viewport to ask.
bool paperRotation(const KoDbBlockReference& reference, double& rotation)
{
    // A reference outside a database is measured against the host's working database, if there is
    // one.
    KoDbDatabase* database = reference.database();
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    if (!database)
        return false;
    const KoDbObjectId viewportId = kodbGetCurVportId(database);
    // A database without a current viewport still counts as an answer: the rotation is 0 and
    // replaces the stored one. Only a return of false makes the caller use the stored rotation.
    if (viewportId.isNull()) {
        rotation = 0.0;
        return true;
    }
    KoGeVector3d view;
    KoGeVector3d paperX;
    if (!kodb::viewportPaperAxes(viewportId, view, paperX))
        return false;
    // A vector of no length cannot be normalized; it stays as it is and ends in the test for an
    // empty projection below.
    if (!paperX.isZeroLength())
        paperX.normalize();
    const KoGeVector3d normal = reference.normal();
    // Set beforehand, because the two early returns below answer with this 0.
    rotation = 0.0;
    // The view runs along the plane, so nothing can be projected along it, and the division below
    // would be by nearly 0.
    if (std::fabs(normal.dotProduct(view)) < 1e-12)
        return true;
    // Along the view onto the plane: subtract the part that the view direction moves out of it.
    const KoGeVector3d projected = paperX - view * (paperX.dotProduct(normal) / view.dotProduct(normal));
    // With normal (0, 0, 1), view (1, 0, 1) and paper axis (1, 0, -1), the quotient is -1 and the
    // projection is (2, 0, 0), which lies in the plane. The matrix then expresses it in the
    // plane's own axes, where a rotation is measured.
    KoGeVector3d inPlane = KoGeMatrix3d::worldToPlane(normal) * projected;
    // Only rounding can leave a z here; it is cleared so that the angle is measured strictly in
    // the plane.
    inPlane.z = 0.0;
    if (inPlane.isZeroLength())
        return true;
    // Measured from the plane's x axis about its normal: a direction of (0, 1, 0) gives a quarter
    // turn.
    rotation = fixangle(KoGeVector3d::kXAxis.angleTo(inPlane.normal(), KoGeVector3d::kZAxis));
    return true;
}

} // namespace

double getBlkAnnoRotation(const KoDbBlockReference* reference)
{
    if (!reference)
        return 0.0;
    // The protocol takes a pointer to a non-const object, hence the const_cast.
    if (const KoDbPaperOrientationPE* pe = KoDbPaperOrientationPE::of(reference);
        pe && pe->paperOrientation(const_cast<KoDbBlockReference*>(reference))) {
        double rotation = 0.0;
        // If no viewport can be asked, the stored rotation below is the answer.
        if (paperRotation(*reference, rotation))
            return rotation;
    }
    return reference->referenceImp()->placement().rotation;
}

KoGeScale3d getBlkAnnoScaleFactors(const KoDbBlockReference* reference, bool annotationScaled)
{
    if (!reference)
        return KoGeScale3d();
    const KoGeScale3d factors = reference->referenceImp()->placement().scale;
    // The stored factors already include the effect of the annotation scale, so they are returned
    // as they are when that is wanted.
    if (annotationScaled)
        return factors;
    const KoDbBlkRefObjectContextData* data = getBlkAnnoCurrentScaleContextData(reference);
    double ratio = 1.0;
    if (!data || data->getScale(ratio) != Tarn::eOk || ratio == 0.0)
        return factors;
    // Multiplying by the ratio takes the annotation scale out again: 50 at a ratio of 0.02 gives
    // the plain factor 1.
    return factors * ratio;
}

// Where the reference keeps its placements

const KoDbBlockPlacement& KoDbImpBlockReference::placement() const
{
    // A placement put in use explicitly goes before both the current scale's data and the stored
    // one. Both overloads must keep this order, or a write would go to a different placement than
    // a read.
    if (mPlacementInUse)
        return *mPlacementInUse;
    if (const KoDbBlkRefObjectContextData* data = scaleData())
        return data->placement();
    return mPlacement;
}

KoDbBlockPlacement& KoDbImpBlockReference::placement()
{
    if (mPlacementInUse)
        return *mPlacementInUse;
    // A write goes to the current scale's data, which changePlacement marks modified. Calling this
    // overload merely to read would mark them too; the const one does not.
    if (KoDbBlkRefObjectContextData* data = scaleData())
        return data->changePlacement();
    return mPlacement;
}

// Only a reference that may keep placements per scale (it made them, or its extension dictionary may hold
// them) asks for them; the lookup must not come back here while it runs.
KoDbBlkRefObjectContextData* KoDbImpBlockReference::scaleData() const
{
    // Set by drawWith while one particular scale is drawn, so that everything asking for the
    // placement gets that scale instead of the current one.
    if (mDrawingData)
        return mDrawingData;
    if (mSeekingScaleData || (!mContextManager && reference()->extensionDictionary().isNull()))
        return nullptr;
    // The lookup goes through the protocol, which may ask this reference for its placement. With
    // the flag set, such a call finds no scale data and gets the stored placement instead of
    // recursing without end.
    mSeekingScaleData = true;
    KoDbBlkRefObjectContextData* data = getBlkAnnoCurrentScaleContextData(reference());
    mSeekingScaleData = false;
    return data;
}

void KoDbImpBlockReference::setContextManager(KoDbObjectContextDataManager* manager)
{
    // Only stored: whoever replaces or removes a manager deletes the one it takes away.
    mContextManager = manager;
}

KoDbImpBlockReference::~KoDbImpBlockReference()
{
    if (objectId().isNull()) {
        // Called before the attributes are deleted, while the reference still has them.
        kodbiUnplacedReferenceGoes(publicObject());
        cleanUpNDBRAttributes();
    } else {
        // A reference with an id takes this path, because cleanUpNDBRAttributes does nothing for
        // it.
        deleteHeldSubEntities(mAttributes);
    }
    // The reference owns the manager it holds at the end; deleting a null one does nothing.
    delete mContextManager;
}

void KoDbImpBlockReference::cleanUpNDBRAttributes()
{
    // The test makes a call on a reference that has an id harmless to its attributes.
    if (objectId().isNull())
        deleteHeldSubEntities(mAttributes);
}

// Placements made for new scales reach the extension dictionary when the reference is closed.
Tarn::ErrorStatus KoDbBlockReference::subClose()
{
    // Nothing is saved for a reference open for read only, during an undo, or when no manager was
    // ever made or loaded. A failure to save does not stop the close.
    if (isWriteEnabled() && !isUndoing() && referenceImp()->contextManager())
        if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this))
            (void)pe->saveContextData(this);
    // A new reference marks its block as referenced, for a database that keeps track of what is referenced.
    if (isNewObject() && !blockTableRecord().isNull())
        (void)kodbSetReferenced(blockTableRecord());
    // The base class closes last, after the placements have been saved, and its status is the one
    // returned.
    return KoDbEntity::subClose();
}
