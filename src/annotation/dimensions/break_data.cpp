// The breaks of a dimension: each reference names an object whose crossings break a line of the dimension, or two
// points between which it is broken; the break data holds them in the dimension's extension dictionary and files
// them inside its own record.

#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/object_imp.h"

#include <algorithm>
#include <memory>
#include <vector>

// Keeps the breaks of a dimension's lines and ties them to the objects that cause them. The break
// data owns its references and, once it has an object id, is a persistent reactor of the objects
// along their paths. setDimObjId has to come before postToDb, which enters the data under the
// dimension and attaches the reactors; eraseFromDb takes both back. In between,
// updateAssociativity moves references from erased objects to their successors, and
// removeAssociativity drops object breaks. In both formats the references follow their count
// inside the break data's record.
KORX_CONS_DEFINE_MEMBERS(KoDbBreakPointRef, KoDbObject, .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kDisablesProxyWarning, .ztxName = u"BREAKPOINTREF",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBreakData, KoDbObject, .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kDisablesProxyWarning, .ztxName = u"BREAKDATA",
                         .appName = u"Plexibase Classes")

class KoDbImpBreakPointRef : public KoDbImpObject
{
public:
    using KoDbImpObject::KoDbImpObject;

    // Held as a plain integer because the filers read it as a word, a flag or a group value. The
    // start value 1 is also what a set flag in an older record gives.
    std::int32_t type = 1;
    // Carried through reading and writing unchanged; nothing here acts on its value.
    std::uint16_t reserved = 0;
    // Starts at -1, the lowest index that setLineIndex accepts.
    std::int32_t lineIndex = -1;
    KoGePoint3d first;
    KoGePoint3d second;
    KoDbFullSubentPath path;
    // The handles of the objects below an external reference, outermost first. The readers fill
    // the list, and rebuildXrefPath turns it back into ids.
    KoArray<KoDbHandle> handles;

    /// Finds the objects below the external reference that opens the path again by their handles; where one is
    /// missing the path ends at the reference. Always 0.
    int rebuildXrefPath();
};

namespace {

// The host's internal services, told of the break data's events (graphics changed 1, 2; gone 3, 0).
void noteBreakDataEvent(KoDbObjectId id, std::int32_t event, std::int32_t detail)
{
    // With no host, or a host without these services, the event is dropped. The destructor of the
    // break data comes through here too, so a missing host must not be an error.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr)
        (void)services->noteObjectEvent(id, event, detail);
}

} // namespace

// The state behind a break data object: the dimension it belongs to and the references it owns.
class KoDbImpBreakData : public KoDbImpObject
{
public:
    using KoDbImpObject::KoDbImpObject;
    ~KoDbImpBreakData() override
    {
        // The references go before the event is sent, so whoever receives it finds them already
        // destroyed. Left to the members' own destruction, they would go after it.
        refs.clear();
        noteBreakDataEvent(objectId(), 3, 0);
    }

    std::uint16_t reserved = 0;
    KoDbObjectId dimension;
    // Sole owner of the references. getBreakPointRef hands out bare pointers into this list, which
    // are dead once their element is erased or the list is cleared or read anew.
    std::vector<std::unique_ptr<KoDbBreakPointRef>> refs;
};

namespace {

// postToDb enters the break data under this key in the dimension's extension dictionary, so a
// dimension has one entry for it.
constexpr const char16_t* kBreakKey = u"TARN_BREAKDATA";
// Files of the newest format before these maintenance versions lack parts of a reference's record; the
// releases before the first with break data wrote none of it at all.
constexpr std::int32_t kFirstBreakDataMaintenance = 16;
// Below this a reference's record has neither the common object data at its head nor the handles
// at its end.
constexpr std::int32_t kReferencesWithCommonData = 19;
// Below this the type is a single flag; from here on it is a 16-bit word.
constexpr std::int32_t kReferencesWithWordType = 24;

// Gives the filer's version as plain integers, to be compared with the maintenance constants
// above. Both start from the current version, which stands if the filer sets nothing.
void versionOf(const KoDbZsfFiler* filer, std::int32_t& version, std::int32_t& maintenance)
{
    KoDb::KoDbZsfVersion v = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion m = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(v, m);
    version = v;
    maintenance = m;
}

// The objects of a break path carry the break data among their reactors, up to the first block reference.
void reactAlong(const KoDbFullSubentPath& path, KoDbObjectId reactor, bool add)
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    for (int i = 0; i < ids.length(); ++i) {
        KoDbObject* object = nullptr;
        // An object that does not open is passed over, and the walk goes on with the next one.
        if (kodbForceOpenObjectOnLockedLayer(object, ids[i], KoDb::kForWrite) != Tarn::eOk)
            continue;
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
        // The name is compared while the object is still open, as the pointer is not to be used
        // after close. Adding and removing stop at the same place: for a path [R, L] with R a
        // block reference, R alone gets or loses the reactor and L is not touched.
        const bool isReference = object->isA()->name() == std::u16string_view(u"KoDbBlockReference");
        (void)object->close();
        if (isReference)
            break;
    }
}

// The block reference of an external reference's block that opens the path, and the ids below it.
bool splitAtXref(const KoDbFullSubentPath& path, KoDbObjectId& base, KoArray<KoDbObjectId>& rest)
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    if (ids.isEmpty())
        return false;
    // Only the first id is tested, so a path that reaches an external reference further down does
    // not count as one.
    KoDbObjectPointer<KoDbBlockReference> reference(ids[0], KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return false;
    KoDbObjectPointer<KoDbBlockTableRecord> block(reference->blockTableRecord(), KoDb::kForRead);
    if (block.status() != Tarn::eOk || !block->isFromExternalReference())
        return false;
    // Both results are set only once the tests have passed; until then the caller's values stay.
    // The path [R, a, b] gives R as the base and [a, b] as the rest.
    base = ids[0];
    rest.setLogicalLength(0);
    for (int i = 1; i < ids.length(); ++i)
        rest.append(ids[i]);
    return true;
}

// The entity of the reference's block, erased ones aside, that carries the handle.
bool findNestedByHandle(KoDbObjectId referenceId, const KoDbHandle& handle, KoDbObjectId& found)
{
    if (referenceId.isNull() || handle.isNull())
        return false;
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return false;
    KoDbObjectPointer<KoDbBlockTableRecord> block(reference->blockTableRecord(), KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return false;
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (block->newIterator(raw) != Tarn::eOk)
        return false;
    // The iterator is the caller's to delete, and the unique_ptr does so on both ways out of the
    // search.
    const std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) == Tarn::eOk && id.handle() == handle) {
            found = id;
            return true;
        }
    }
    return false;
}

// A path counts as gone when it is empty or when a single id in it is null or erased: [R, L] is
// gone as soon as either R or L is erased.
bool pathIsGone(const KoDbFullSubentPath& path)
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    if (ids.isEmpty())
        return true;
    for (int i = 0; i < ids.length(); ++i)
        if (ids[i].isNull() || ids[i].isErased())
            return true;
    return false;
}

} // namespace

int KoDbImpBreakPointRef::rebuildXrefPath()
{
    KoDbObjectId base;
    KoArray<KoDbObjectId> rest;
    // A path that does not open with an external reference, or a reference without handles, stays
    // exactly as it is.
    if (!splitAtXref(path, base, rest) || handles.isEmpty())
        return 0;
    // Begins again with the external reference alone and keeps the subentity; the ids below it are
    // found anew from the handles.
    KoDbFullSubentPath rebuilt(base, path.subentId());
    KoDbObjectId current = base;
    for (int i = 0; i < handles.length(); ++i) {
        KoDbObjectId found;
        if (!findNestedByHandle(current, handles[i], found)) {
            // One missing object makes the ids already found useless, so they are cut off too.
            // With handles [h1, h2], h1 found and h2 not, [R, o1] goes back to [R].
            rebuilt.objectIds().setLogicalLength(1);
            break;
        }
        rebuilt.objectIds().append(found);
        // The next handle is looked for in the block of the object just found, so every object but
        // the last has to be a block reference for the search to go on.
        current = found;
    }
    path = rebuilt;
    return 0;
}

// The reference

KoDbBreakPointRef::KoDbBreakPointRef() : KoDbObject(new KoDbImpBreakPointRef(this)) {}

KoDbBreakPointRef::~KoDbBreakPointRef() = default;

// The cast holds because the constructor gives the base class an implementation of this very type.
KoDbImpBreakPointRef* KoDbBreakPointRef::breakImp() const
{
    return static_cast<KoDbImpBreakPointRef*>(imp());
}

KoDbBreakPointRef::BreakPointType KoDbBreakPointRef::pointType() const
{
    return static_cast<BreakPointType>(breakImp()->type);
}

Tarn::ErrorStatus KoDbBreakPointRef::setPointType(BreakPointType type)
{
    breakImp()->type = type;
    return Tarn::eOk;
}

std::int32_t KoDbBreakPointRef::lineIndex() const
{
    return breakImp()->lineIndex;
}

// Takes -1 and anything above it; -2 is refused and the old index stays.
Tarn::ErrorStatus KoDbBreakPointRef::setLineIndex(std::int32_t index)
{
    if (index < -1)
        return Tarn::eInvalidInput;
    breakImp()->lineIndex = index;
    return Tarn::eOk;
}

KoGePoint3d KoDbBreakPointRef::breakPoint() const
{
    return breakImp()->first;
}

Tarn::ErrorStatus KoDbBreakPointRef::setBreakPoint(const KoGePoint3d& point)
{
    breakImp()->first = point;
    return Tarn::eOk;
}

KoGePoint3d KoDbBreakPointRef::breakPoint2() const
{
    return breakImp()->second;
}

Tarn::ErrorStatus KoDbBreakPointRef::setBreakPoint2(const KoGePoint3d& point)
{
    breakImp()->second = point;
    return Tarn::eOk;
}

// Gives out a copy. Changing it does nothing to the reference until it is handed to
// setBreakPointId.
Tarn::ErrorStatus KoDbBreakPointRef::getBreakPointId(KoDbFullSubentPath& path) const
{
    path = breakImp()->path;
    return Tarn::eOk;
}

// Replaces the stored path and nothing else. Reactors are not moved here; the break data takes
// itself off the old path before this call and adds itself along the new one after it.
Tarn::ErrorStatus KoDbBreakPointRef::setBreakPointId(const KoDbFullSubentPath& path)
{
    breakImp()->path = path;
    return Tarn::eOk;
}

// Gives an entity that the caller owns, or null. What KoDbPointRef::subentPtr has made new is
// passed on as it is.
KoDbEntity* KoDbBreakPointRef::subentPtr() const
{
    bool isNew = false;
    bool reversed = false;
    bool isArc = false;
    KoDbEntity* entity = KoDbPointRef::subentPtr(breakImp()->path, isNew, reversed, isArc);
    if (!entity || isNew)
        return entity;
    // This is an open entity of the database, not a new one, so the caller gets a clone and the
    // original is closed here. The clone has to come first, while the entity is still open.
    KoDbEntity* copy = KoDbEntity::cast(entity->clone());
    (void)entity->close();
    return copy;
}

// The break data

KoDbBreakData::KoDbBreakData() : KoDbObject(new KoDbImpBreakData(this)) {}

KoDbBreakData::~KoDbBreakData() = default;

// A change that comes from undo is not passed on. A null object cannot be asked about undo, and
// its event goes out.
void KoDbBreakData::modifiedGraphics(const KoDbObject* object)
{
    if (object && object->isUndoing())
        return;
    noteBreakDataEvent(objectId(), 1, 2);
}

KoDbImpBreakData* KoDbBreakData::dataImp() const
{
    return static_cast<KoDbImpBreakData*>(imp());
}

KoDbObjectId KoDbBreakData::dimObjId() const
{
    return dataImp()->dimension;
}

// Runs the base class's part first, then finds the paths into external references again.
// Rebuilding changes the references, so it is done only when the object is open for write and not
// merely for notification. The status returned is that of the base class.
Tarn::ErrorStatus KoDbBreakData::subClose()
{
    const Tarn::ErrorStatus status = KoDbObject::subClose();
    if (isWriteEnabled() && !isNotifyEnabled())
        for (const std::unique_ptr<KoDbBreakPointRef>& ref : dataImp()->refs)
            (void)static_cast<KoDbImpBreakPointRef*>(ref->imp())->rebuildXrefPath();
    return status;
}

// Null and invalid ids are refused with separate statuses, before write access is asserted, so a
// refused call changes nothing.
Tarn::ErrorStatus KoDbBreakData::setDimObjId(const KoDbObjectId& dimension)
{
    if (dimension.isNull())
        return Tarn::eNullObjectId;
    if (!dimension.isValid())
        return Tarn::eInvalidObjectId;
    assertWriteEnabled();
    dataImp()->dimension = dimension;
    return Tarn::eOk;
}

// Takes over the reference when it returns eOk; after a refusal the caller still owns it.
Tarn::ErrorStatus KoDbBreakData::addBreakPointRef(KoDbBreakPointRef* ref)
{
    if (!ref)
        return Tarn::eNullObjectPointer;
    assertWriteEnabled();
    if (ref->pointType() == KoDbBreakPointRef::kObjectBreak) {
        KoDbFullSubentPath path;
        (void)ref->getBreakPointId(path);
        for (const auto& held : dataImp()->refs) {
            KoDbFullSubentPath heldPath;
            (void)held->getBreakPointId(heldPath);
            if (held->pointType() == ref->pointType() && held->lineIndex() == ref->lineIndex() && heldPath == path)
                return Tarn::eInvalidInput;
        }
    }
    dataImp()->refs.emplace_back(ref);
    // Without an object id there is nothing to enter as a reactor yet; postToDb then does it for
    // all references held.
    if (!objectId().isNull()) {
        KoDbFullSubentPath path;
        (void)ref->getBreakPointId(path);
        reactAlong(path, objectId(), true);
    }
    return Tarn::eOk;
}

// Appends to the caller's array without clearing it. The pointers remain the break data's own and
// must not be deleted.
Tarn::ErrorStatus KoDbBreakData::getBreakPointRef(KoArray<KoDbBreakPointRef*>& refs) const
{
    const int before = refs.length();
    for (const auto& ref : dataImp()->refs)
        if (ref && refs.append(ref.get()) < 0) {
            // Back to the length found on entry, so a failure leaves no partial list: an array
            // that came with two entries has two again.
            refs.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBreakData::getBreakPointRef(std::int32_t lineIndex, KoArray<KoDbBreakPointRef*>& refs) const
{
    const int before = refs.length();
    for (const auto& ref : dataImp()->refs)
        if (ref && ref->lineIndex() == lineIndex && refs.append(ref.get()) < 0) {
            refs.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBreakData::deleteAllBreakPointRefs()
{
    assertWriteEnabled();
    // The reactors come off while the references can still give their paths; after the clear below
    // nobody would know which objects to visit. The break data itself stays in the database,
    // empty.
    for (const auto& ref : dataImp()->refs) {
        KoDbFullSubentPath path;
        (void)ref->getBreakPointId(path);
        if (!objectId().isNull())
            reactAlong(path, objectId(), false);
    }
    dataImp()->refs.clear();
    return Tarn::eOk;
}

// Enters the break data in the database and gives its id. The dimension must have been set,
// because the entry is made in that dimension's extension dictionary, which is created if there is
// none.
Tarn::ErrorStatus KoDbBreakData::postToDb(KoDbObjectId& id)
{
    if (dimObjId().isNull())
        return Tarn::eNullObjectId;
    KoDbObject* dimension = nullptr;
    Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(dimension, dimObjId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    if (dimension->extensionDictionary().isNull())
        (void)dimension->createExtensionDictionary();
    // Asked for after the creation above, so a new dictionary is found too, and before the close,
    // after which the dimension must not be used.
    const KoDbObjectId dictionaryId = dimension->extensionDictionary();
    (void)dimension->close();
    KoDbDictionary* dictionary = nullptr;
    if ((status = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite)) != Tarn::eOk)
        return status;
    status = dictionary->setAt(kBreakKey, this, id);
    (void)dictionary->close();
    // The objects can name the break data as their reactor only now that it has an id. If the
    // entry failed, none of them is touched.
    if (status == Tarn::eOk)
        for (const auto& ref : dataImp()->refs) {
            KoDbFullSubentPath path;
            (void)ref->getBreakPointId(path);
            reactAlong(path, id, true);
        }
    return status;
}

// Takes the reactors off the objects, the entry out of the dictionary and the data out of the
// database. A dimension that cannot be opened does not prevent the erasing; the status of that
// attempt is still returned.
Tarn::ErrorStatus KoDbBreakData::eraseFromDb()
{
    if (objectId().isNull())
        return Tarn::eNullObjectId;
    assertWriteEnabled();
    // Done before the erasing, so that no object along the paths keeps a reactor that no longer
    // exists.
    for (const auto& ref : dataImp()->refs) {
        KoDbFullSubentPath path;
        (void)ref->getBreakPointId(path);
        reactAlong(path, objectId(), false);
    }
    KoDbObject* dimension = nullptr;
    Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(dimension, dimObjId(), KoDb::kForWrite);
    if (status == Tarn::eOk) {
        KoDbDictionary* dictionary = nullptr;
        if (!dimension->extensionDictionary().isNull() &&
            kodbOpenKoDbObject(dictionary, dimension->extensionDictionary(), KoDb::kForWrite) == Tarn::eOk) {
            // The dictionary cannot open the break data, which is open for write here: the break data lets go of
            // the dictionary's reactor itself, and the entry goes all the same.
            (void)removePersistentReactor(dictionary->objectId());
            status = dictionary->remove(objectId());
            if (status == Tarn::eWasOpenForWrite)
                status = Tarn::eOk;
            // Counted while the dictionary is open, used after it is closed: a dictionary that
            // held just this entry is released, and one with other entries stays.
            const bool empty = dictionary->numEntries() == 0;
            (void)dictionary->close();
            if (empty)
                (void)dimension->releaseExtensionDictionary();
        }
        (void)dimension->removePersistentReactor(objectId());
        (void)dimension->close();
    }
    (void)erase();
    return status;
}

// Breaks between two points stay; an object break goes with its object.
Tarn::ErrorStatus KoDbBreakData::removeAssociativity(bool force)
{
    std::vector<std::unique_ptr<KoDbBreakPointRef>>& refs = dataImp()->refs;
    // With no references there is nothing to change, so the call succeeds without asserting write
    // access.
    if (refs.empty())
        return Tarn::eOk;
    assertWriteEnabled();
    // Goes from the end so that erasing does not move entries still to be visited. If entry 1 of
    // three is erased, entry 2 slides down to 1, and it has been dealt with already.
    for (std::size_t i = refs.size(); i-- > 0;) {
        KoDbBreakPointRef& ref = *refs[i];
        KoDbFullSubentPath path;
        (void)ref.getBreakPointId(path);
        // With force every object break goes; without it, just those whose path is gone.
        if (ref.pointType() != KoDbBreakPointRef::kObjectBreak || !(force || pathIsGone(path)))
            continue;
        if (!objectId().isNull())
            reactAlong(path, objectId(), false);
        refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Once the last reference is dropped the break data has no purpose in the database and erases
    // itself. Its status then becomes the result. Data not yet in the database simply stays empty.
    if (refs.empty() && !objectId().isNull())
        return eraseFromDb();
    return Tarn::eOk;
}

namespace {

// The polyline of a vertex, or the null id for anything else.
KoDbObjectId polylineOfVertex(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbVertex> vertex(id, KoDb::kForRead);
    return vertex.status() == Tarn::eOk ? vertex->ownerId() : KoDbObjectId::kNull;
}

// Recognises the three polyline classes and whatever derives from them. An object that cannot be
// opened is not one.
bool isAnyPolyline(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool any = object->isKindOf(KoDbPolyline::desc()) || object->isKindOf(KoDb2dPolyline::desc()) ||
                     object->isKindOf(KoDb3dPolyline::desc());
    (void)object->close();
    return any;
}

} // namespace

// Puts a living object in place of erased ones. The ids given are sorted into erased ones and
// candidates, and a reference whose path ends in an erased id is then pointed at the first
// candidate. With A erased and B new, [R, A] becomes [R, B].
Tarn::ErrorStatus KoDbBreakData::updateAssociativity(const KoArray<KoDbObjectId>& ids, std::int32_t)
{
    assertWriteEnabled();
    if (ids.isEmpty())
        return Tarn::eInvalidInput;
    // The ids on all paths as they stand before any change, so that an object already serving a
    // reference can be told from a new one.
    std::vector<KoDbObjectId> held;
    for (const std::unique_ptr<KoDbBreakPointRef>& ref : dataImp()->refs) {
        KoDbFullSubentPath path;
        (void)ref->getBreakPointId(path);
        for (int i = 0; i < path.objectIds().length(); ++i)
            held.push_back(path.objectIds()[i]);
    }
    std::vector<KoDbObjectId> erased;
    std::vector<KoDbObjectId> candidates;
    for (int i = 0; i < ids.length(); ++i) {
        const KoDbObjectId id = ids[i];
        if (id.isErased()) {
            erased.push_back(id);
            continue;
        }
        // A vertex is no successor if the polyline that owns it is erased.
        if (const KoDbObjectId polyline = polylineOfVertex(id); polyline.isValid() && polyline.isErased())
            continue;
        // An object already on one of the paths is not taken again, except a polyline, which may
        // stay the same object and still be the successor.
        if (!isAnyPolyline(id) && std::find(held.begin(), held.end(), id) != held.end())
            continue;
        candidates.push_back(id);
    }
    // Nothing has been changed up to here, so the references are as they were when no candidate is
    // found.
    if (candidates.empty())
        return Tarn::eInvalidInput;
    for (const std::unique_ptr<KoDbBreakPointRef>& ref : dataImp()->refs) {
        KoDbFullSubentPath path;
        (void)ref->getBreakPointId(path);
        KoArray<KoDbObjectId>& pathIds = path.objectIds();
        // Only the innermost object counts: a path whose last id still lives is left alone, even
        // if an outer one is among the erased.
        if (pathIds.isEmpty() || std::find(erased.begin(), erased.end(), pathIds[pathIds.length() - 1]) == erased.end())
            continue;
        // The ids are edited in place below, and the old path is still needed to find the objects
        // that lose the reactor.
        const KoDbFullSubentPath old = path;
        const KoDbObjectId candidate = candidates.front();
        pathIds[pathIds.length() - 1] = candidate;
        // A vertex stands below its polyline in the path, so both have to change together. With
        // vertex W of polyline Q as the candidate, [P, V] becomes [Q, W].
        if (const KoDbObjectId polyline = polylineOfVertex(candidate); polyline.isValid() && pathIds.length() >= 2)
            pathIds[pathIds.length() - 2] = polyline;
        // Off the old path first, then on the new one. An object on both paths would lose its
        // reactor again if the order were turned round.
        if (!objectId().isNull())
            reactAlong(old, objectId(), false);
        (void)ref->setBreakPointId(path);
        if (!objectId().isNull())
            reactAlong(path, objectId(), true);
    }
    return Tarn::eOk;
}

// Filing of a reference

namespace {

// The groups of a reference's record.
enum ReferenceGroup : std::int16_t {
    kRefFirstPoint = 10,
    kRefSecondPoint = 11,
    kRefType = 71,
    kRefReserved = 72,
    kRefSubentType = 73,
    kRefLineIndex = 91,
    kRefSubentIndex = 92,
    kRefPathHandle = 301, // the handles of an external reference's path, as text
    kRefPathId = 331,
};

// The groups of the break data's record, before those of its references.
enum BreakDataGroup : std::int16_t {
    kBreakReserved = 70,
    kBreakDimension = 330,
    kBreakReferenceCount = 90,
};

// The count goes out even when it is zero, since the reader expects it after every path that has
// ids.
void writeHandles(KoDbZsfFiler* filer, const KoArray<KoDbHandle>& handles)
{
    (void)filer->writeInt32(handles.length());
    for (int i = 0; i < handles.length(); ++i) {
        char16_t text[32] = {};
        handles[i].getIntoAsciiBuffer(text);
        (void)filer->writeString(text);
    }
}

} // namespace

// Writes the common object data, then the fields in the order zsfInFields reads them. The
// subentity and the handles follow only a path that has ids, so a break between two points ends
// with the zero count.
Tarn::ErrorStatus KoDbBreakPointRef::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBreakPointRef& r = *breakImp();
    (void)filer->writeInt16(static_cast<std::int16_t>(r.type));
    (void)filer->writeUInt16(r.reserved);
    (void)filer->writeInt32(r.lineIndex);
    (void)filer->writePoint3d(r.first);
    (void)filer->writePoint3d(r.second);
    const KoArray<KoDbObjectId>& ids = r.path.objectIds();
    (void)filer->writeInt32(ids.length());
    if (!ids.isEmpty()) {
        for (int i = 0; i < ids.length(); ++i)
            (void)filer->writeSoftPointerId(ids[i]);
        (void)filer->writeUInt32(static_cast<std::uint32_t>(r.path.subentId().type()));
        (void)filer->writeInt32(static_cast<std::int32_t>(r.path.subentId().index()));
        writeHandles(filer, r.handles);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBreakPointRef::zsfInFields(KoDbZsfFiler* filer)
{
    std::int32_t version = 0;
    std::int32_t maintenance = 0;
    versionOf(filer, version, maintenance);
    // The shorter layouts occur only in files of this one version. Copies, undo and the other
    // filers within the session use the full layout.
    const bool newest = version == KoDb::kZsf2010 && filer->isFileFiler();
    // At maintenance 17 both tests fail, and the record has neither common data nor a word for the
    // type. At 20 it has the common data but still the flag, and from 24 on it has both. A value
    // such as 5 lies before the first break data and is read as the full layout.
    const bool withCommon =
        !newest || maintenance >= kReferencesWithCommonData || maintenance < kFirstBreakDataMaintenance;
    const bool wordType = !newest || maintenance >= kReferencesWithWordType || maintenance < kFirstBreakDataMaintenance;
    if (withCommon) {
        const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
        if (status != Tarn::eOk)
            return status;
    }
    KoDbImpBreakPointRef& r = *breakImp();
    // Cleared before the fields are read, because the handles are appended straight to the list
    // further down.
    r.handles.setLogicalLength(0);
    std::int32_t type = 0;
    if (wordType) {
        std::int16_t word = 0;
        if (filer->readInt16(&word) != Tarn::eOk)
            return filer->filerStatus();
        type = word;
    } else {
        bool flag = false;
        if (filer->readBool(&flag) != Tarn::eOk)
            return filer->filerStatus();
        type = flag ? 1 : 0;
    }
    std::uint16_t reserved = 0;
    std::int32_t line = 0;
    KoGePoint3d first;
    KoGePoint3d second;
    std::int32_t count = 0;
    if (filer->readUInt16(&reserved) != Tarn::eOk || filer->readInt32(&line) != Tarn::eOk ||
        filer->readPoint3d(&first) != Tarn::eOk || filer->readPoint3d(&second) != Tarn::eOk ||
        filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eZsfObjectImproperlyRead;
    KoArray<KoDbObjectId> ids;
    KoDbSubentId subent;
    // A path without ids has nothing after its count, just as the writer leaves it.
    if (count >= 1) {
        for (std::int32_t i = 0; i < count; ++i) {
            KoDbSoftPointerId id;
            if (filer->readSoftPointerId(&id) != Tarn::eOk)
                return filer->filerStatus();
            ids.append(id);
        }
        std::uint32_t subentType = 0;
        std::int32_t index = 0;
        if (filer->readUInt32(&subentType) != Tarn::eOk || filer->readInt32(&index) != Tarn::eOk)
            return filer->filerStatus();
        subent = KoDbSubentId(static_cast<KoDb::SubentType>(subentType), index);
        // The handles came in together with the common data, so the same test covers both; reading
        // a count from an older record would take the bytes of what follows.
        if (withCommon) {
            std::int32_t handleCount = 0;
            if (filer->readInt32(&handleCount) != Tarn::eOk)
                return filer->filerStatus();
            if (handleCount < 0)
                return Tarn::eZsfObjectImproperlyRead;
            for (std::int32_t i = 0; i < handleCount; ++i) {
                KoString text;
                if (filer->readString(text) != Tarn::eOk)
                    return filer->filerStatus();
                const KoDbHandle handle(text.kwszPtr());
                if (!handle.isNull())
                    r.handles.append(handle);
            }
        }
    }
    // The values above were read into locals and are stored only now, so apart from the handles a
    // failed read leaves these fields as they were.
    r.type = type;
    r.reserved = reserved;
    r.lineIndex = line;
    r.first = first;
    r.second = second;
    r.path = KoDbFullSubentPath(ids, subent);
    return Tarn::eOk;
}

// Writes the marker and the fields but, unlike zsfOutFields, no common object data. The marker is
// what separates one reference from the next within the break data's record.
Tarn::ErrorStatus KoDbBreakPointRef::ztxOutFields(KoDbZtxFiler* filer) const
{
    const KoDbImpBreakPointRef& r = *breakImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBreakPointRef");
    (void)filer->writeInt16(kRefType, static_cast<std::int16_t>(r.type));
    (void)filer->writeUInt16(kRefReserved, r.reserved);
    (void)filer->writeInt32(kRefLineIndex, r.lineIndex);
    (void)filer->writePoint3d(kRefFirstPoint, r.first);
    (void)filer->writePoint3d(kRefSecondPoint, r.second);
    const KoArray<KoDbObjectId>& ids = r.path.objectIds();
    // Subentity and handles are written only along with ids, as in the drawing file.
    if (!ids.isEmpty()) {
        for (int i = 0; i < ids.length(); ++i)
            (void)filer->writeObjectId(kRefPathId, ids[i]);
        (void)filer->writeUInt16(kRefSubentType, static_cast<std::uint16_t>(r.path.subentId().type()));
        (void)filer->writeUInt32(kRefSubentIndex, static_cast<std::uint32_t>(r.path.subentId().index()));
        for (int i = 0; i < r.handles.length(); ++i) {
            char16_t text[32] = {};
            r.handles[i].getIntoAsciiBuffer(text);
            (void)filer->writeString(kRefPathHandle, text);
        }
    }
    return filer->filerStatus();
}

// A record without its marker is no reference: the break data's reader stops there.
Tarn::ErrorStatus KoDbBreakPointRef::ztxInFields(KoDbZtxFiler* filer)
{
    // A missing marker has to come back as an error even if the filer itself reports none. With
    // eOk the break data would add an empty reference for each one its count still promises.
    if (!filer->atSubclassData(u"KoDbBreakPointRef"))
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eMissingZtxField;
    KoDbImpBreakPointRef& r = *breakImp();
    r.handles.setLogicalLength(0);
    KoArray<KoDbObjectId> ids;
    KoDbSubentId subent;
    resbuf item{};
    bool more = true;
    // The flag is needed because a break inside the switch leaves only the switch, not the loop.
    while (more && filer->readResBuf(&item) == Tarn::eOk) {
        switch (item.restype) {
        case kRefFirstPoint:
            r.first = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            break;
        case kRefSecondPoint:
            r.second = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            break;
        case kRefType: r.type = item.resval.rint; break;
        case kRefReserved: r.reserved = static_cast<std::uint16_t>(item.resval.rint); break;
        case kRefSubentType: subent.setType(static_cast<KoDb::SubentType>(item.resval.rint)); break;
        case kRefLineIndex: r.lineIndex = item.resval.rlong; break;
        case kRefSubentIndex: subent.setIndex(item.resval.rlong); break;
        case kRefPathHandle: {
            const KoDbHandle handle(item.resval.rstring ? item.resval.rstring : u"");
            if (!handle.isNull())
                r.handles.append(handle);
            break;
        }
        case kRefPathId: {
            const KoDbObjectId id(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
            // Null ids are dropped, so an object that is no longer there shortens the path.
            if (!id.isNull())
                ids.append(id);
            break;
        }
        default:
            (void)filer->pushBackItem();
            // The marker of the next reference is such a foreign group: it is handed back to the
            // filer, and the next call finds it there.
            more = false;
            break;
        }
    }
    // Built after the loop, since ids, subentity type and index come as separate groups.
    r.path = KoDbFullSubentPath(ids, subent);
    return filer->filerStatus();
}

// Filing of the break data

Tarn::ErrorStatus KoDbBreakData::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBreakData& d = *dataImp();
    (void)filer->writeUInt16(d.reserved);
    (void)filer->writeSoftPointerId(d.dimension);
    (void)filer->writeInt32(static_cast<std::int32_t>(d.refs.size()));
    // Each reference writes its record in full within this one. The count has already gone out, so
    // the first failure ends the writing instead of leaving a reference out.
    for (const auto& ref : d.refs)
        if ((status = ref->zsfOutFields(filer)) != Tarn::eOk)
            return status;
    return filer->filerStatus();
}

// Each reference is made only once its record has been read whole, so a count that the data do not bear out ends
// the read at the first record that fails, with its status.
Tarn::ErrorStatus KoDbBreakData::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpBreakData& d = *dataImp();
    std::uint16_t reserved = 0;
    KoDbSoftPointerId dimension;
    std::int32_t count = 0;
    if (filer->readUInt16(&reserved) != Tarn::eOk || filer->readSoftPointerId(&dimension) != Tarn::eOk ||
        filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    d.reserved = reserved;
    d.dimension = dimension;
    // The old references go as soon as the head of the record has been read, so a negative count
    // is refused with the list already empty.
    d.refs.clear();
    if (count < 0)
        return Tarn::eZsfObjectImproperlyRead;
    for (std::int32_t i = 0; i < count; ++i) {
        // Held by the unique_ptr until it is complete: a reference that fails part way is freed on
        // return, while those read before it stay in the list.
        auto ref = std::make_unique<KoDbBreakPointRef>();
        if ((status = ref->zsfInFields(filer)) != Tarn::eOk)
            return status;
        d.refs.push_back(std::move(ref));
    }
    return Tarn::eOk;
}

// Writes the common data, the marker, then reserved value, dimension and count, in the order the
// reader looks for them. The references follow directly, each with its own marker.
Tarn::ErrorStatus KoDbBreakData::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBreakData& d = *dataImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBreakData");
    (void)filer->writeUInt16(kBreakReserved, d.reserved);
    (void)filer->writeObjectId(kBreakDimension, d.dimension);
    (void)filer->writeInt32(kBreakReferenceCount, static_cast<std::int32_t>(d.refs.size()));
    for (const auto& ref : d.refs)
        if ((status = ref->ztxOutFields(filer)) != Tarn::eOk)
            return status;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBreakData::ztxInFields(KoDbZtxFiler* filer)
{
    Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Without the marker the fields and the references stay as they were, and the filer's own
    // status is returned.
    if (!filer->atSubclassData(u"KoDbBreakData"))
        return filer->filerStatus();
    KoDbImpBreakData& d = *dataImp();
    std::int32_t count = 0;
    for (const std::int16_t code : {kBreakReserved, kBreakDimension, kBreakReferenceCount}) {
        resbuf item{};
        if ((status = filer->readResBuf(&item)) != Tarn::eOk)
            return status;
        if (item.restype != code)
            continue;
        if (code == kBreakReserved)
            d.reserved = static_cast<std::uint16_t>(item.resval.rint);
        else if (code == kBreakDimension)
            d.dimension = reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0]));
        else
            count = item.resval.rlong;
    }
    d.refs.clear();
    // A count of zero or less makes no references. A count larger than the records present ends at
    // the first one without a marker, with that reference's status, and the ones read until then
    // are kept.
    for (std::int32_t i = 0; i < count; ++i) {
        auto ref = std::make_unique<KoDbBreakPointRef>();
        if ((status = ref->ztxInFields(filer)) != Tarn::eOk)
            return status;
        d.refs.push_back(std::move(ref));
    }
    return filer->filerStatus();
}
