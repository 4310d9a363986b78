// The association of a dimension with the geometry it measures: its point references, its place in the
// dimension's extension dictionary, the reactors it sits on and its filing.

#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_guards.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "annotation/dimensions/associativity/dim_assoc_imp.h"
#include "blocks/records/block_table/dimension_blocks.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/ids/reference_check.h"

#include <string_view>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbDimAssoc, KoDbObject, .drawingVersion = KoDb::kZsf2004, .maintenanceVersion = 12,
                         .proxyFlags = 0, .ztxName = u"DIMASSOC", .appName = u"Plexibase Classes")

namespace {

constexpr const char16_t* kAssocKey = u"TARN_DIMASSOC";

bool inRange(int index)
{
    return index >= 0 && index < KoDbDimAssoc::kMaxPointRefs;
}

/// Whether every object that a reference's paths name, previous geometry included, may be kept by an object of
/// the drawing: eOk, or the first refusal of the reference check, or the failure to list the paths.
Tarn::ErrorStatus checkGeometryOf(const KoDbPointRef* ref, const KoDbDatabase* drawing)
{
    if (!ref)
        return Tarn::eOk;
    KoArray<KoDbFullSubentPath> paths;
    if (const Tarn::ErrorStatus listed = ref->getEntities(paths, true); listed != Tarn::eOk)
        return listed;
    for (const KoDbFullSubentPath& path : paths)
        for (const KoDbObjectId id : path.objectIds())
            if (const Tarn::ErrorStatus own = kodb::checkOwnReference(drawing, id); own != Tarn::eOk)
                return own;
    return Tarn::eOk;
}

// Gives the objects back the reactor they had before it was added to them or taken off them.
void takeBackReactor(const std::vector<KoDbObjectId>& changed, KoDbObjectId reactor, bool added)
{
    for (const KoDbObjectId id : changed) {
        KoDbObject* object = nullptr;
        if (kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        try {
            if (added)
                (void)object->removePersistentReactor(reactor);
            else
                object->addPersistentReactor(reactor);
        } catch (...) {
            (void)object->close();
            throw;
        }
        (void)object->close();
    }
}

// Objects along a path that cannot be opened are passed over; a path stops after its first block reference, the
// object that changes when anything inside it does. An object that cannot be opened for want of memory, or a
// reactor list that cannot grow, is a failure that leaves every object with the reactors it had.
Tarn::ErrorStatus reactToPaths(const KoArray<KoDbFullSubentPath>& paths, KoDbObjectId reactor, bool add)
{
    std::size_t count = 0;
    for (const KoDbFullSubentPath& path : paths)
        count += static_cast<std::size_t>(path.objectIds().length());
    std::vector<KoDbObjectId> changed;
    changed.reserve(count);
    try {
        for (const KoDbFullSubentPath& path : paths)
            for (const KoDbObjectId id : path.objectIds()) {
                KoDbObject* object = nullptr;
                const Tarn::ErrorStatus opened = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite);
                if (opened == Tarn::eOutOfMemory) {
                    takeBackReactor(changed, reactor, add);
                    return opened;
                }
                if (opened != Tarn::eOk)
                    continue;
                bool isReference = false;
                try {
                    const bool had = object->hasPersistentReactor(reactor);
                    if (add)
                        object->addPersistentReactor(reactor);
                    else
                        (void)object->removePersistentReactor(reactor);
                    if (had != object->hasPersistentReactor(reactor))
                        changed.push_back(id); // room was had before the first object
                    isReference = object->isA()->name() == std::u16string_view(u"KoDbBlockReference");
                } catch (...) {
                    (void)object->close();
                    throw;
                }
                (void)object->close();
                if (isReference)
                    break;
            }
    } catch (...) {
        takeBackReactor(changed, reactor, add);
        throw;
    }
    return Tarn::eOk;
}

// A reference has geometry when it lists a path that ends in an id: eOk, else eInvalidInput, or eOutOfMemory when
// its paths cannot be listed to tell. A plain point with no path has none: it would follow nothing.
Tarn::ErrorStatus checkHasGeometry(const KoDbPointRef* ref)
{
    if (!ref)
        return Tarn::eInvalidInput;
    KoArray<KoDbFullSubentPath> paths;
    if (const Tarn::ErrorStatus listed = ref->getEntities(paths, false); listed != Tarn::eOk)
        return listed == Tarn::eOutOfMemory ? listed : Tarn::eInvalidInput;
    if (paths.isEmpty())
        return Tarn::eInvalidInput;
    const KoArray<KoDbObjectId>& ids = paths[0].objectIds();
    return !ids.isEmpty() && !ids[ids.length() - 1].isNull() ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus reactTo(KoDbObjectId target, KoDbObjectId reactor, bool add)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(object, target, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    if (add) {
        // Closed before a refusal for want of memory goes on.
        try {
            object->addPersistentReactor(reactor);
        } catch (...) {
            (void)object->close();
            throw;
        }
    } else {
        (void)object->removePersistentReactor(reactor);
    }
    (void)object->close();
    return Tarn::eOk;
}

// Takes the association's reactor off the served object and the geometry of every reference, or puts it on them.
// A reactor that cannot come off or go on for want of memory gives back what this call changed and answers the
// shortage; any other failure is passed over, as objects that cannot be opened are.
Tarn::ErrorStatus reactEverywhere(KoDbDimAssoc& assoc, bool add)
{
    if (const Tarn::ErrorStatus served = assoc.addToDimensionReactor(add); served == Tarn::eOutOfMemory)
        return served;
    for (int i = 0; i < KoDbDimAssoc::kMaxPointRefs; ++i) {
        if (!assoc.pointRef(i))
            continue;
        if (const Tarn::ErrorStatus moved = assoc.setPointRefReactor(i, add); moved == Tarn::eOutOfMemory) {
            for (int j = 0; j < i; ++j)
                if (assoc.pointRef(j))
                    (void)assoc.setPointRefReactor(j, !add);
            (void)assoc.addToDimensionReactor(!add);
            return moved;
        }
    }
    return Tarn::eOk;
}

} // namespace

KoDbDimAssoc::KoDbDimAssoc() : KoDbObject(new KoDbImpDimAssoc(this)) {}

KoDbDimAssoc::~KoDbDimAssoc()
{
    kodbTellWatchersOfEnd(*this);
}

KoDbImpDimAssoc* KoDbDimAssoc::assocImp() const
{
    return static_cast<KoDbImpDimAssoc*>(imp());
}

KoDbObjectId KoDbDimAssoc::dimObjId() const
{
    return assocImp()->dimension;
}

Tarn::ErrorStatus KoDbDimAssoc::setDimObjId(const KoDbObjectId& dimension)
{
    assertWriteEnabled();
    assocImp()->dimension = dimension;
    return Tarn::eOk;
}

bool KoDbDimAssoc::isTransSpatial() const
{
    return assocImp()->transSpatial;
}

Tarn::ErrorStatus KoDbDimAssoc::setTransSpatial(bool value)
{
    assertWriteEnabled();
    assocImp()->transSpatial = value;
    return Tarn::eOk;
}

KoDbDimAssoc::RotatedDimType KoDbDimAssoc::rotatedDimType() const
{
    return assocImp()->rotatedType;
}

Tarn::ErrorStatus KoDbDimAssoc::setRotatedDimType(RotatedDimType type)
{
    if (type > kParallel)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    assocImp()->rotatedType = type;
    return Tarn::eOk;
}

std::int32_t KoDbDimAssoc::assocFlag() const
{
    return assocImp()->flags;
}

void KoDbDimAssoc::setAssocFlag(std::int32_t flags)
{
    assocImp()->flags = flags;
}

bool KoDbDimAssoc::assocFlag(int index) const
{
    return inRange(index) && (assocImp()->flags & (1 << index)) != 0;
}

Tarn::ErrorStatus KoDbDimAssoc::setAssocFlag(int index, bool value)
{
    if (!inRange(index))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    std::int32_t& flags = assocImp()->flags;
    flags = value ? flags | (1 << index) : flags & ~(1 << index);
    return Tarn::eOk;
}

KoDbPointRef* KoDbDimAssoc::pointRef(int index) const
{
    return inRange(index) ? assocImp()->refs[static_cast<std::size_t>(index)].get() : nullptr;
}

// The reference is taken only once its geometry has the reactors: a reference kept without them would not hear of
// its geometry's changes. The one it replaces goes off its geometry first, since both may share an object, and goes
// back on when the new one cannot take its place.
Tarn::ErrorStatus KoDbDimAssoc::setPointRef(int index, KoDbPointRef* ref)
{
    if (!inRange(index))
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus geometry = checkHasGeometry(ref); geometry != Tarn::eOk)
        return geometry;
    assertWriteEnabled();
    KoArray<KoDbFullSubentPath> paths;
    if (const Tarn::ErrorStatus listed = ref->getEntities(paths, true); listed != Tarn::eOk)
        return listed;
    const bool replaces = pointRef(index) && pointRef(index) != ref;
    if (!objectId().isNull()) {
        if (replaces)
            if (const Tarn::ErrorStatus detached = setPointRefReactor(index, false); detached != Tarn::eOk)
                return detached;
        if (const Tarn::ErrorStatus attached = reactToPaths(paths, objectId(), true); attached != Tarn::eOk) {
            if (replaces)
                (void)setPointRefReactor(index, true);
            return attached;
        }
    }
    if (replaces)
        assocImp()->refs[static_cast<std::size_t>(index)].reset();
    assocImp()->refs[static_cast<std::size_t>(index)].release();
    assocImp()->refs[static_cast<std::size_t>(index)].reset(ref);
    assocImp()->flags |= 1 << index;
    return Tarn::eOk;
}

// A reference whose reactors cannot all be taken off for want of memory stays, with its reactors.
Tarn::ErrorStatus KoDbDimAssoc::removePointRef(int index)
{
    if (!inRange(index))
        return Tarn::eInvalidInput;
    if (!pointRef(index))
        return Tarn::eOk;
    assertWriteEnabled();
    if (const Tarn::ErrorStatus detached = setPointRefReactor(index, false); detached == Tarn::eOutOfMemory)
        return detached;
    assocImp()->refs[static_cast<std::size_t>(index)].reset();
    assocImp()->flags &= ~(1 << index);
    return Tarn::eOk;
}

// Paths that cannot all be listed are a failure before any object changes: an object left out would not tell the
// association of its changes, or would keep telling one that let go of it.
Tarn::ErrorStatus KoDbDimAssoc::setPointRefReactor(int index, bool add)
{
    const KoDbPointRef* ref = pointRef(index);
    if (!ref)
        return Tarn::eInvalidInput;
    if (objectId().isNull())
        return Tarn::eNullObjectId;
    KoArray<KoDbFullSubentPath> paths;
    if (const Tarn::ErrorStatus listed = ref->getEntities(paths, true); listed != Tarn::eOk)
        return listed;
    return reactToPaths(paths, objectId(), add);
}

// Every reference is tried; the first shortage is answered.
Tarn::ErrorStatus KoDbDimAssoc::addToPointRefReactor()
{
    Tarn::ErrorStatus result = Tarn::eOk;
    for (int i = 0; i < kMaxPointRefs; ++i)
        if (pointRef(i))
            if (const Tarn::ErrorStatus added = setPointRefReactor(i, true);
                added == Tarn::eOutOfMemory && result == Tarn::eOk)
                result = added;
    return result;
}

Tarn::ErrorStatus KoDbDimAssoc::addToDimensionReactor(bool add)
{
    if (objectId().isNull())
        return Tarn::eNullObjectId;
    return reactTo(dimObjId(), objectId(), add);
}

Tarn::ErrorStatus KoDbDimAssoc::swapReferences(const KoDbIdMapping& idMap)
{
    if (const Tarn::ErrorStatus detached = reactEverywhere(*this, false); detached != Tarn::eOk)
        return detached;
    Tarn::ErrorStatus status = KoDbObject::swapReferences(idMap);
    if (status != Tarn::eOk) {
        (void)reactEverywhere(*this, true);
        return status;
    }
    // The filing carries only the outer ids of a path into an external reference: the paths follow the map whole
    // before the reactors go back on. A path left on erased or lost geometry is found when the association next
    // evaluates, so that is no failure of the swap.
    (void)updateSubentPath(idMap);
    KoDbObject* served = nullptr;
    if ((status = kodbOpenKoDbObject(served, dimObjId(), KoDb::kForRead)) != Tarn::eOk)
        return status;
    bool anotherAssociation = false;
    if (const KoArray<void*>* entries = served->reactors())
        for (int i = 0; i < entries->length() && !anotherAssociation; ++i) {
            if (!kodbIsPersistentReactor((*entries)[i]))
                continue;
            const KoDbObjectId reactor = kodbPersistentReactorObjectId((*entries)[i]);
            KoDbDimAssoc* other = nullptr;
            if (reactor != objectId() && kodbOpenKoDbObject(other, reactor, KoDb::kForRead) == Tarn::eOk) {
                anotherAssociation = true;
                (void)other->close();
            }
        }
    (void)served->close();
    if (anotherAssociation)
        return Tarn::eOk;
    return reactEverywhere(*this, true);
}

Tarn::ErrorStatus KoDbDimAssoc::post(KoDbObjectId dimension, KoDbObjectId& assocId, bool isActive)
{
    KoDbObject* served = nullptr;
    Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(served, dimension, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // The association becomes a reactor of its geometry, which must lie in the dimension's drawing.
    for (int index = 0; index < 4 && status == Tarn::eOk; ++index)
        status = checkGeometryOf(pointRef(index), served->database());
    if (status != Tarn::eOk) {
        (void)served->close();
        return status;
    }
    if (served->extensionDictionary().isNull())
        (void)served->createExtensionDictionary();
    const KoDbObjectId dictionaryId = served->extensionDictionary();
    (void)served->close();
    KoDbDictionary* dictionary = nullptr;
    if ((status = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite)) != Tarn::eOk)
        return status;
    status = dictionary->setAt(kAssocKey, this, assocId);
    if (status == Tarn::eOk && isActive) {
        (void)addToPointRefReactor();
        (void)addToDimensionReactor(true);
        kodbTellAssociationNotice();
    }
    (void)dictionary->close();
    return status;
}

namespace {

// Takes the association out of the served object's extension dictionary, releasing an emptied dictionary, and off
// the object's reactors; the object is open for write.
void takeOutOfServed(KoDbObject& served, KoDbDimAssoc& assoc)
{
    KoDbDictionary* dictionary = nullptr;
    if (!served.extensionDictionary().isNull() &&
        kodbOpenKoDbObject(dictionary, served.extensionDictionary(), KoDb::kForWrite) == Tarn::eOk) {
        // The dictionary cannot open an association that is open for write here: the association lets go of the
        // dictionary's reactor itself.
        if (assoc.isWriteEnabled())
            (void)assoc.removePersistentReactor(dictionary->objectId());
        (void)dictionary->remove(assoc.objectId());
        const bool empty = dictionary->numEntries() == 0;
        (void)dictionary->close();
        if (empty)
            (void)served.releaseExtensionDictionary();
    }
    (void)served.removePersistentReactor(assoc.objectId());
}

} // namespace

Tarn::ErrorStatus KoDbDimAssoc::removeDimExtDict()
{
    KoDbObject* served = nullptr;
    const Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(served, dimObjId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    takeOutOfServed(*served, *this);
    (void)served->close();
    return Tarn::eOk;
}

// The references that go come off their geometry first, all of them or none: one whose reactors cannot be taken off
// for want of memory stays with the others, and the association is not erased while its geometry holds it.
Tarn::ErrorStatus KoDbDimAssoc::removeAssociativity(bool force)
{
    assertWriteEnabled();
    bool anyLeft = false;
    bool going[kMaxPointRefs] = {};
    for (int i = 0; i < kMaxPointRefs; ++i) {
        const KoDbPointRef* ref = pointRef(i);
        if (!ref)
            continue;
        if (!force && !ref->isGeomErased()) {
            anyLeft = true;
            continue;
        }
        going[i] = true;
        if (objectId().isNull())
            continue;
        if (const Tarn::ErrorStatus detached = setPointRefReactor(i, false); detached == Tarn::eOutOfMemory) {
            for (int j = 0; j < i; ++j)
                if (going[j])
                    (void)setPointRefReactor(j, true);
            return detached;
        }
    }
    for (int i = 0; i < kMaxPointRefs; ++i)
        if (going[i]) {
            assocImp()->refs[static_cast<std::size_t>(i)].reset();
            assocImp()->flags &= ~(1 << i);
        }
    if (anyLeft)
        return addToPointRefReactor();
    (void)removeDimExtDict();
    if (!objectId().isNull())
        (void)erase();
    return Tarn::eOk;
}

bool KoDbDimAssoc::isAllGeomErased() const
{
    for (int i = 0; i < kMaxPointRefs; ++i)
        if (const KoDbPointRef* ref = pointRef(i); ref && !ref->isGeomErased())
            return false;
    return true;
}

Tarn::ErrorStatus KoDbDimAssoc::getDimAssocGeomIds(KoArray<KoDbObjectId>& ids) const
{
    const int before = ids.length();
    for (int i = 0; i < kMaxPointRefs; ++i) {
        const KoDbPointRef* ref = pointRef(i);
        if (!ref)
            continue;
        KoArray<KoDbFullSubentPath> paths;
        if (const Tarn::ErrorStatus status = ref->getEntities(paths, true); status != Tarn::eOk) {
            ids.setLogicalLength(before);
            return status;
        }
        for (int p = 0; p < paths.length(); ++p)
            for (int j = 0; j < paths[p].objectIds().length(); ++j)
                if (ids.append(paths[p].objectIds()[j]) < 0) {
                    ids.setLogicalLength(before);
                    return Tarn::eOutOfMemory;
                }
    }
    return Tarn::eOk;
}

// Filing

namespace {

// The flags that a record files: those of the references it carries. A bit set without its reference would have
// the reader take what follows for that reference.
std::int32_t filedFlags(const KoDbImpDimAssoc& a)
{
    std::int32_t flags = 0;
    for (int i = 0; i < KoDbDimAssoc::kMaxPointRefs; ++i)
        if ((a.flags & (1 << i)) && a.refs[static_cast<std::size_t>(i)])
            flags |= 1 << i;
    return flags;
}

} // namespace

Tarn::ErrorStatus KoDbDimAssoc::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpDimAssoc& a = *assocImp();
    const std::int32_t flags = filedFlags(a);
    (void)filer->writeSoftPointerId(a.dimension);
    (void)filer->writeInt32(flags);
    (void)filer->writeBool(a.transSpatial);
    (void)filer->writeUInt8(a.rotatedType);
    for (int i = 0; i < kMaxPointRefs; ++i)
        if (flags & (1 << i))
            if ((status = KoDbPointRef::zsfOutFields(filer, database(), a.refs[static_cast<std::size_t>(i)].get())) !=
                Tarn::eOk)
                return status;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDimAssoc::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpDimAssoc& a = *assocImp();
    KoDbSoftPointerId dimension;
    std::int32_t flags = 0;
    bool transSpatial = false;
    std::uint8_t rotated = 0;
    if (filer->readSoftPointerId(&dimension) != Tarn::eOk || filer->readInt32(&flags) != Tarn::eOk ||
        filer->readBool(&transSpatial) != Tarn::eOk || filer->readUInt8(&rotated) != Tarn::eOk)
        return filer->filerStatus();
    a.dimension = dimension;
    a.flags = flags & 0xF;
    a.transSpatial = transSpatial;
    a.rotatedType = rotated <= kParallel ? static_cast<RotatedDimType>(rotated) : kUnknown;
    for (int i = 0; i < kMaxPointRefs; ++i) {
        std::unique_ptr<KoDbPointRef>& slot = a.refs[static_cast<std::size_t>(i)];
        if (!(a.flags & (1 << i))) {
            slot.reset();
            continue;
        }
        KoDbPointRef* ref = slot.release();
        status = KoDbPointRef::zsfInFields(filer, database(), ref);
        slot.reset(ref);
        if (status != Tarn::eOk)
            return status;
    }
    const Tarn::ErrorStatus read = filer->filerStatus();
    // The host learns of an association it may have to watch.
    if (read == Tarn::eOk)
        kodbTellAssociationNotice();
    return read;
}

namespace {

// The groups of the "KoDbDimAssoc" subclass, before those of its point references.
enum Group : std::int16_t {
    kGroupDimension = 330,
    kGroupPointFlags = 90, // which of the point references follow
    kGroupTransSpatial = 70,
    kGroupRotatedType = 71,
};

} // namespace

Tarn::ErrorStatus KoDbDimAssoc::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpDimAssoc& a = *assocImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbDimAssoc");
    const std::int32_t flags = filedFlags(a);
    (void)filer->writeObjectId(kGroupDimension, a.dimension);
    (void)filer->writeInt32(kGroupPointFlags, flags);
    (void)filer->writeBool(kGroupTransSpatial, a.transSpatial);
    (void)filer->writeUInt8(kGroupRotatedType, a.rotatedType);
    for (int i = 0; i < kMaxPointRefs; ++i)
        if (flags & (1 << i))
            if ((status = KoDbPointRef::ztxOutFields(filer, database(), a.refs[static_cast<std::size_t>(i)].get())) !=
                Tarn::eOk)
                return status;
    return filer->filerStatus();
}

// The four values come in a fixed order; each is taken only from the group it belongs to.
Tarn::ErrorStatus KoDbDimAssoc::ztxInFields(KoDbZtxFiler* filer)
{
    Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbDimAssoc"))
        return filer->filerStatus();
    KoDbImpDimAssoc& a = *assocImp();
    const std::int16_t expected[] = {kGroupDimension, kGroupPointFlags, kGroupTransSpatial, kGroupRotatedType};
    for (const std::int16_t code : expected) {
        resbuf item{};
        if ((status = filer->readResBuf(&item)) != Tarn::eOk)
            return status;
        if (item.restype != code)
            continue;
        switch (code) {
        case kGroupDimension:
            a.dimension = reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0]));
            break;
        case kGroupPointFlags: a.flags = item.resval.rlong & 0xF; break;
        case kGroupTransSpatial: a.transSpatial = item.resval.rint != 0; break;
        case kGroupRotatedType:
            a.rotatedType = item.resval.rint >= 0 && item.resval.rint <= kParallel
                                ? static_cast<RotatedDimType>(item.resval.rint)
                                : kUnknown;
            break;
        }
    }
    for (int i = 0; i < kMaxPointRefs; ++i) {
        std::unique_ptr<KoDbPointRef>& slot = a.refs[static_cast<std::size_t>(i)];
        if (!(a.flags & (1 << i))) {
            slot.reset();
            continue;
        }
        KoDbPointRef* ref = slot.release();
        status = KoDbPointRef::ztxInFields(filer, database(), ref);
        slot.reset(ref);
        if (status != Tarn::eOk)
            return status;
    }
    const Tarn::ErrorStatus read = filer->filerStatus();
    // The host learns of an association it may have to watch.
    if (read == Tarn::eOk && assocImp()->transSpatial)
        kodbTellAssociationNotice();
    return read;
}

// The global doors

Tarn::ErrorStatus kodbPostDimAssoc(KoDbObjectId dimension, KoDbDimAssoc* assoc, KoDbObjectId& assocId, bool isActive)
{
    if (!assoc)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = assoc->post(dimension, assocId, isActive);
    (void)assoc->close();
    return status;
}

namespace {

Tarn::ErrorStatus assocIn(KoDbObjectId dictionaryId, KoDbObjectId& assocId)
{
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    if ((status = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForRead)) != Tarn::eOk)
        return status;
    status = dictionary->getAt(kAssocKey, assocId);
    (void)dictionary->close();
    return status;
}

Tarn::ErrorStatus assocOf(KoDbObjectId served, KoDbObjectId& assocId)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, served, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const KoDbObjectId dictionaryId = object->extensionDictionary();
    (void)object->close();
    return assocIn(dictionaryId, assocId);
}

} // namespace

namespace {

// Appends the associations among the persistent reactors of an open object. Lists that cannot grow answer
// eOutOfMemory with the caller's list as it came.
Tarn::ErrorStatus associationsAmongReactors(const KoDbObject& object, KoArray<KoDbObjectId>& assocIds)
{
    KoArray<KoDbObjectId> reactors;
    if (const KoArray<void*>* entries = object.reactors())
        for (int i = 0; i < entries->length(); ++i)
            if (kodbIsPersistentReactor((*entries)[i]) &&
                reactors.append(kodbPersistentReactorObjectId((*entries)[i])) < 0)
                return Tarn::eOutOfMemory;
    const int before = assocIds.length();
    bool room = true;
    for (int i = 0; i < reactors.length(); ++i) {
        KoDbDimAssoc* assoc = nullptr;
        if (kodbOpenKoDbObject(assoc, reactors[i], KoDb::kForRead) != Tarn::eOk)
            continue;
        room = assocIds.append(reactors[i]) >= 0;
        (void)assoc->close();
        if (!room) {
            assocIds.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbUpdateDimension(KoDbObjectId dimension)
{
    KoDbObjectId assocId;
    Tarn::ErrorStatus status = assocOf(dimension, assocId);
    if (status != Tarn::eOk)
        return status;
    KoDbDimAssoc* assoc = nullptr;
    if ((status = kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite)) != Tarn::eOk)
        return status;
    status = assoc->updateDimension(true, false);
    (void)assoc->close();
    return status;
}

// Every association among the object's reactors goes: the dimension's own, and those of the dimensions that measure
// the object. The object is read as the caller holds it open; held for read, it is raised to write while they go,
// past other readers and a locked layer, and put back after, so that it loses their reactors and entry as an object
// held for write does. An object that cannot be raised keeps every association, and why is answered.
Tarn::ErrorStatus kodbRemoveDimAssociativity(KoDbObject* object)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    KoArray<KoDbObjectId> assocIds;
    Tarn::ErrorStatus status = associationsAmongReactors(*object, assocIds);
    if (status != Tarn::eOk || assocIds.isEmpty())
        return status;
    // No association can open for write an object that the caller holds: what the associations would do there is
    // done here, on the object raised to write.
    KoDbObjectWriteGuard writable(object);
    if (writable.status() != Tarn::eOk)
        return writable.status();
    for (int i = 0; i < assocIds.length(); ++i) {
        KoDbDimAssoc* assoc = nullptr;
        if ((status = kodbOpenKoDbObject(assoc, assocIds[i], KoDb::kForWrite)) != Tarn::eOk)
            continue;
        status = assoc->removeAssociativity(true);
        // The association could not open the object that the caller holds open: what it would have done there is
        // done here.
        if (status == Tarn::eOk && object->isWriteEnabled()) {
            if (assoc->dimObjId() == object->objectId())
                takeOutOfServed(*object, *assoc);
            (void)object->removePersistentReactor(assocIds[i]);
        }
        (void)assoc->close();
    }
    return status;
}

Tarn::ErrorStatus kodbGetDimAssocId(KoDbObjectId dimension, KoDbObjectId& assocId)
{
    return assocOf(dimension, assocId);
}

Tarn::ErrorStatus kodbGetDimAssocIds(KoDbObjectId entity, KoArray<KoDbObjectId>& assocIds)
{
    KoDbObject* object = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, entity, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = associationsAmongReactors(*object, assocIds);
    (void)object->close();
    return status;
}

bool isLightweightPolyline(KoDbObjectId entity)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, entity, KoDb::kForRead, true) != Tarn::eOk)
        return false;
    const bool lightweight = object->isKindOf(KoDbPolyline::desc());
    (void)object->close();
    return lightweight;
}

bool lightweightPolylineVertexCount(KoDbObjectId entity, std::uint32_t& count)
{
    KoDbPolyline* polyline = nullptr;
    if (kodbOpenKoDbObject(polyline, entity, KoDb::kForRead) != Tarn::eOk)
        return false;
    count = polyline->numVerts();
    (void)polyline->close();
    return true;
}

Tarn::ErrorStatus kodbUpdateDimensionAssociations(KoDbObjectId reference)
{
    KoArray<KoDbObjectId> watching;
    Tarn::ErrorStatus status = kodbGetDimAssocIds(reference, watching);
    if (status != Tarn::eOk)
        return status;
    for (int i = 0; i < watching.length(); ++i) {
        KoDbDimAssoc* assoc = nullptr;
        if (kodbOpenKoDbObject(assoc, watching[i], KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (const Tarn::ErrorStatus updated = assoc->updateDimension(true, false); updated != Tarn::eOk)
            status = updated;
        (void)assoc->close();
    }
    return status;
}
