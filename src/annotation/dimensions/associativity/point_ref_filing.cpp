// The filing of point references, in drawing files and exchange files. A reference of any class travels with its
// class name; reading makes only classes of the reference family, and a chain of previous references is read to a
// bounded depth so that a damaged file cannot exhaust the stack.

#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "annotation/dimensions/associativity/point_ref_imp.h"

#include <cstdint>

namespace {

// Longer chains of previous references than this are taken for damage.
constexpr int kDeepestChain = 64;
// Thread rule: each thread's own depth of the chain it reads.
thread_local int gChainDepth = 0;

// Counts one envelope read for as long as it lives. Both envelope readers make one as their first
// act, and since a reference reads its previous one through the envelope, the count is the depth
// of nesting on this thread. Leaving the scope takes the count back on early returns and
// exceptions alike, so a failed read does not shorten the chain the next one may read.
struct ChainStep
{
    ChainStep() { ++gChainDepth; }
    ~ChainStep() { --gChainDepth; }
    // A copy would lower the count once more than it was raised.
    ChainStep(const ChainStep&) = delete;
    ChainStep& operator=(const ChainStep&) = delete;
    // The step has already counted itself, so 64 nested envelope reads pass and the 65th, which
    // finds the count at 65, is refused.
    bool tooDeep() const { return gChainDepth > kDeepestChain; }
};

enum Group : std::int16_t {
    kGroupClassName = 1,
    kGroupPoint = 10,
    kGroupNearParam = 40,
    kGroupType = 72,
    kGroupMainSubentType = 73,
    kGroupIntSubentType = 74,
    kGroupHasPrevious = 75,
    kGroupMainSubentIndex = 91,
    kGroupIntSubentIndex = 92,
    kGroupMainHandle = 301,
    kGroupIntHandle = 302,
    kGroupMainId = 331,
    kGroupIntId = 332,
};

// The filers that make the reference anew and so carry its class name.
bool carriesClassName(const KoDbZsfFiler* filer)
{
    // The writer and the reader both ask here, so the name is read just where it was written. For
    // the kinds not listed no name goes out, and the reader then needs an existing reference to
    // read into.
    switch (filer->filerType()) {
    case KoDb::kFileFiler:
    case KoDb::kCopyFiler:
    case KoDb::kUndoFiler:
    case KoDb::kPageFiler:
    case KoDb::kDeepCloneFiler:
    case KoDb::kWblockCloneFiler: return true;
    default: return false;
    }
}

// A new reference of the named class; null unless the class is one of the reference family.
KoDbPointRef* makeReference(const char16_t* name)
{
    KoRxDictionary* classes = korxSysClasses();
    auto* found = KoRxClass::cast(classes && name ? classes->getAt(name) : nullptr);
    // The class is checked before anything is created, so a name that belongs to some other
    // registered class makes no object. A name that is null or not registered ends here too.
    if (!found || !found->isDerivedFrom(KoDbPointRef::desc()))
        return nullptr;
    KoRxObject* made = found->create();
    auto* ref = KoDbPointRef::cast(made);
    // The caller becomes the owner of what is returned; an object that does not cast is deleted
    // here, since nothing else holds it.
    if (!ref)
        delete made;
    return ref;
}

// Writes the count of ids, the ids, the subentity's type and index, then the count of handles and
// their texts. readPath takes the same order and has to be changed together with this.
void writePath(KoDbZsfFiler* filer, const KoDbFullSubentPath& path, const KoArray<KoDbHandle>& handles)
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    (void)filer->writeInt32(ids.length());
    for (int i = 0; i < ids.length(); ++i)
        (void)filer->writeSoftPointerId(ids[i]);
    // An empty path is its zero count alone: neither subentity nor handles follow, and readPath
    // skips them on the same condition.
    if (ids.isEmpty())
        return;
    (void)filer->writeUInt32(static_cast<std::uint32_t>(path.subentId().type()));
    (void)filer->writeInt32(static_cast<std::int32_t>(path.subentId().index()));
    (void)filer->writeInt32(handles.length());
    for (int i = 0; i < handles.length(); ++i) {
        char16_t text[32] = {};
        handles[i].getIntoAsciiBuffer(text);
        (void)filer->writeString(text);
    }
}

// The count of ids is checked against what the filer still holds before anything is made.
Tarn::ErrorStatus readPath(KoDbZsfFiler* filer, KoDbFullSubentPath& path, KoArray<KoDbHandle>& handles)
{
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The number itself was read without error, so the refusal has to name a status of its own.
    if (count < 0)
        return Tarn::eZsfObjectImproperlyRead;
    // Ids and subentity gather in locals, so the path is replaced only after a complete read. The
    // handles are appended to the caller's list as they come, and that list may be partly filled
    // when an error is returned.
    KoArray<KoDbObjectId> ids;
    for (std::int32_t i = 0; i < count; ++i) {
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) != Tarn::eOk)
            return filer->filerStatus();
        ids.append(id);
    }
    KoDbSubentId subent;
    if (count >= 1) {
        std::uint32_t type = 0;
        std::int32_t index = 0;
        std::int32_t handleCount = 0;
        if (filer->readUInt32(&type) != Tarn::eOk || filer->readInt32(&index) != Tarn::eOk ||
            filer->readInt32(&handleCount) != Tarn::eOk)
            return filer->filerStatus();
        if (handleCount < 0)
            return Tarn::eZsfObjectImproperlyRead;
        subent = KoDbSubentId(static_cast<KoDb::SubentType>(type), index);
        for (std::int32_t i = 0; i < handleCount; ++i) {
            KoString text;
            if (filer->readString(text) != Tarn::eOk)
                return filer->filerStatus();
            // Handles travel as text; one that comes out null is dropped, so the list can end up
            // shorter than its count.
            const KoDbHandle handle(text.kwszPtr());
            if (!handle.isNull())
                handles.append(handle);
        }
    }
    path = KoDbFullSubentPath(ids, subent);
    return Tarn::eOk;
}

} // namespace

// The envelope

Tarn::ErrorStatus KoDbPointRef::zsfOutFields(KoDbZsfFiler* filer, KoDbDatabase*, const KoDbPointRef* ref)
{
    if (!ref)
        return Tarn::eInvalidInput;
    // This is the name of the object's actual class, not of the declared one, so that the reader
    // can make the derived reference again.
    if (carriesClassName(filer))
        (void)filer->writeString(ref->isA()->name());
    return ref->zsfOutFields(filer);
}

// Reads a reference through the caller's pointer, which it may replace. Where a class name travels
// it makes a new object, unless undo can keep the present one; without a name it fills the one
// passed in. The caller owns whatever the pointer holds afterwards, on failure too.
Tarn::ErrorStatus KoDbPointRef::zsfInFields(KoDbZsfFiler* filer, KoDbDatabase*, KoDbPointRef*& ref)
{
    const ChainStep step;
    if (step.tooDeep())
        return Tarn::eZsfObjectImproperlyRead;
    if (carriesClassName(filer)) {
        KoString name;
        if (filer->readString(name) != Tarn::eOk)
            return filer->filerStatus();
        // An undo record reads into the reference it finds when that is of the class named.
        const bool keep = filer->isUndoFiler() && ref && std::u16string_view(ref->isA()->name()) == name.kwszPtr();
        if (!keep) {
            // The new object is made before the old one is deleted, so an unknown class leaves the
            // caller's reference as it was. If the fields then fail to read, the pointer holds the
            // new, partly read object.
            KoDbPointRef* made = makeReference(name.kwszPtr());
            if (!made)
                return Tarn::eMakeMeProxy;
            delete ref;
            ref = made;
        }
    } else if (!ref) {
        return Tarn::eInvalidInput;
    }
    return ref->zsfInFields(filer);
}

// The class name goes out whatever the filer, because the exchange reader makes a new object each
// time.
Tarn::ErrorStatus KoDbPointRef::ztxOutFields(KoDbZtxFiler* filer, KoDbDatabase*, const KoDbPointRef* ref)
{
    if (!ref)
        return Tarn::eInvalidInput;
    (void)filer->writeString(kGroupClassName, ref->isA()->name());
    return ref->ztxOutFields(filer);
}

// Unlike the drawing-file reader this one never keeps the reference it finds. Its own refusals,
// for depth, a missing name or an unsuitable class, are all told as eMakeMeProxy and leave the
// caller's pointer untouched.
Tarn::ErrorStatus KoDbPointRef::ztxInFields(KoDbZtxFiler* filer, KoDbDatabase*, KoDbPointRef*& ref)
{
    const ChainStep step;
    if (step.tooDeep())
        return Tarn::eMakeMeProxy;
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kGroupClassName)
        return Tarn::eMakeMeProxy;
    KoDbPointRef* made = makeReference(item.resval.rstring);
    if (!made)
        return Tarn::eMakeMeProxy;
    delete ref;
    ref = made;
    return ref->ztxInFields(filer);
}

// The object-snap reference

Tarn::ErrorStatus KoDbOsnapPointRef::zsfOutFields(KoDbZsfFiler* filer) const
{
    const KoDbImpOsnapPointRef& r = *mImp;
    // The objects inside an external reference are another drawing's: a file carries them as their handles, the
    // path only up to the reference. Copies and undo within the session keep the whole path beside the handles.
    const bool toFile = filer->filerType() == KoDb::kFileFiler;
    // Writes the main or the intersection path in one of three forms. Where isXrefObj says no, the
    // handle list goes out empty, whatever the fields hold. Otherwise copies and undo get the path
    // as it stands, and a file gets the outer ids. A line L below an external reference R is thus
    // filed as the path [R] and the handle of L.
    const auto writeOne = [&](bool main) {
        const KoDbFullSubentPath& path = main ? r.mainPath : r.intPath;
        const KoArray<KoDbHandle>& handles = main ? r.xrefHandles : r.xrefIntHandles;
        KoArray<KoDbObjectId> outer;
        KoArray<KoDbObjectId> inner;
        if (!isXrefObj(outer, inner, main))
            writePath(filer, path, KoArray<KoDbHandle>());
        else if (!toFile)
            writePath(filer, path, handles);
        else
            writePath(filer, KoDbFullSubentPath(outer, path.subentId()), handles);
    };
    (void)filer->writeUInt8(static_cast<std::uint8_t>(r.type));
    writeOne(true);
    (void)filer->writeDouble(r.nearPointParam);
    (void)filer->writePoint3d(r.point);
    // The reader makes the same test on the type it has read, which is why the type stands first
    // in the record.
    if (isCrossing(r.type))
        writeOne(false);
    (void)filer->writeBool(r.previous != nullptr);
    // Going through the envelope sends the class name along where the filer needs it; the previous
    // reference then writes its own previous one in the same way.
    if (r.previous)
        return KoDbPointRef::zsfOutFields(filer, nullptr, r.previous.get());
    return filer->filerStatus();
}

// Takes the record in the order zsfOutFields wrote it and stores the fields as they arrive, so a
// read that fails part way leaves the earlier fields new and the later ones old.
Tarn::ErrorStatus KoDbOsnapPointRef::zsfInFields(KoDbZsfFiler* filer)
{
    KoDbImpOsnapPointRef& r = *mImp;
    // readPath appends to these lists, so what they held before has to go first.
    r.xrefHandles.setLogicalLength(0);
    r.xrefIntHandles.setLogicalLength(0);
    std::uint8_t type = 0;
    if (filer->readUInt8(&type) != Tarn::eOk)
        return filer->filerStatus();
    r.type = static_cast<OsnapType>(type);
    Tarn::ErrorStatus status = readPath(filer, r.mainPath, r.xrefHandles);
    if (status != Tarn::eOk)
        return status;
    double param = 0.0;
    KoGePoint3d point;
    if (filer->readDouble(&param) != Tarn::eOk || filer->readPoint3d(&point) != Tarn::eOk)
        return filer->filerStatus();
    r.nearPointParam = param;
    r.point = point;
    if (isCrossing(r.type) && (status = readPath(filer, r.intPath, r.xrefIntHandles)) != Tarn::eOk)
        return status;
    bool hasPrevious = false;
    if (filer->readBool(&hasPrevious) != Tarn::eOk)
        return filer->filerStatus();
    if (!hasPrevious) {
        r.previous.reset();
        return Tarn::eOk;
    }
    // The envelope may delete the object behind the pointer and put another in its place, so the
    // unique_ptr gives it up for the call. It takes back what the pointer holds before the status
    // is returned; otherwise a failed read would leak the object.
    KoDbPointRef* previous = r.previous.release();
    status = KoDbPointRef::zsfInFields(filer, nullptr, previous);
    r.previous.reset(previous);
    return status;
}

Tarn::ErrorStatus KoDbOsnapPointRef::ztxOutFields(KoDbZtxFiler* filer) const
{
    const KoDbImpOsnapPointRef& r = *mImp;
    (void)filer->writeUInt8(kGroupType, static_cast<std::uint8_t>(r.type));
    // The exchange record has no counts. Repeated id and handle groups make up the lists in their
    // order, and the group numbers tell the main path from the intersection path.
    const auto writePathGroups = [&](const KoDbFullSubentPath& path, const KoArray<KoDbHandle>& handles,
                                     std::int16_t idGroup, std::int16_t typeGroup, std::int16_t indexGroup,
                                     std::int16_t handleGroup) {
        const KoArray<KoDbObjectId>& ids = path.objectIds();
        for (int i = 0; i < ids.length(); ++i)
            (void)filer->writeObjectId(idGroup, ids[i]);
        if (!ids.isEmpty()) {
            (void)filer->writeUInt8(typeGroup, static_cast<std::uint8_t>(path.subentId().type()));
            (void)filer->writeUInt32(indexGroup, static_cast<std::uint32_t>(path.subentId().index()));
        }
        for (int i = 0; i < handles.length(); ++i) {
            char16_t text[32] = {};
            handles[i].getIntoAsciiBuffer(text);
            (void)filer->writeString(handleGroup, text);
        }
    };
    writePathGroups(r.mainPath, r.xrefHandles, kGroupMainId, kGroupMainSubentType, kGroupMainSubentIndex,
                    kGroupMainHandle);
    (void)filer->writeDouble(kGroupNearParam, r.nearPointParam, 16);
    (void)filer->writePoint3d(kGroupPoint, r.point);
    if (isCrossing(r.type))
        writePathGroups(r.intPath, r.xrefIntHandles, kGroupIntId, kGroupIntSubentType, kGroupIntSubentIndex,
                        kGroupIntHandle);
    (void)filer->writeBool(kGroupHasPrevious, r.previous != nullptr);
    // The flag just written ends this record for the reader, so the previous reference has to
    // follow it directly, beginning with its class name.
    if (r.previous)
        return KoDbPointRef::ztxOutFields(filer, nullptr, r.previous.get());
    return filer->filerStatus();
}

// Takes the groups in whatever order they come, until the flag for a previous reference, a foreign
// group or the end of the data. Ids and subentities gather in locals, and each of these three ways
// out builds the paths from them. The intersection path is replaced only if ids for it came in.
Tarn::ErrorStatus KoDbOsnapPointRef::ztxInFields(KoDbZtxFiler* filer)
{
    KoDbImpOsnapPointRef& r = *mImp;
    KoArray<KoDbObjectId> mainIds;
    KoArray<KoDbObjectId> intIds;
    KoDbSubentId mainSubent;
    KoDbSubentId intSubent;
    r.xrefHandles.setLogicalLength(0);
    r.xrefIntHandles.setLogicalLength(0);
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupType: r.type = static_cast<OsnapType>(item.resval.rint); break;
        case kGroupMainId:
        case kGroupIntId: {
            const KoDbObjectId id(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
            // Null ids are left out, so the path can be shorter than the one written.
            if (!id.isNull())
                (item.restype == kGroupMainId ? mainIds : intIds).append(id);
            break;
        }
        case kGroupMainSubentType: mainSubent.setType(static_cast<KoDb::SubentType>(item.resval.rint)); break;
        case kGroupIntSubentType: intSubent.setType(static_cast<KoDb::SubentType>(item.resval.rint)); break;
        case kGroupMainSubentIndex: mainSubent.setIndex(item.resval.rlong); break;
        case kGroupIntSubentIndex: intSubent.setIndex(item.resval.rlong); break;
        case kGroupMainHandle:
        case kGroupIntHandle: {
            const KoDbHandle handle(item.resval.rstring ? item.resval.rstring : u"");
            if (!handle.isNull())
                (item.restype == kGroupMainHandle ? r.xrefHandles : r.xrefIntHandles).append(handle);
            break;
        }
        case kGroupNearParam: r.nearPointParam = item.resval.rreal; break;
        case kGroupPoint:
            r.point = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            break;
        case kGroupHasPrevious: {
            // The paths are set before the previous reference is read, because this case leaves
            // the function on both of its branches.
            r.mainPath = KoDbFullSubentPath(mainIds, mainSubent);
            if (!intIds.isEmpty())
                r.intPath = KoDbFullSubentPath(intIds, intSubent);
            if (item.resval.rint == 0) {
                r.previous.reset();
                return filer->filerStatus();
            }
            // Handed over as in zsfInFields, since the envelope deletes the old object once it has
            // made the new one.
            KoDbPointRef* previous = r.previous.release();
            const Tarn::ErrorStatus status = KoDbPointRef::ztxInFields(filer, nullptr, previous);
            r.previous.reset(previous);
            return status;
        }
        default:
            (void)filer->pushBackItem();
            // The foreign group has gone back to the filer for whoever reads next; this reference
            // ends with what it has gathered.
            r.mainPath = KoDbFullSubentPath(mainIds, mainSubent);
            if (!intIds.isEmpty())
                r.intPath = KoDbFullSubentPath(intIds, intSubent);
            return filer->filerStatus();
        }
    }
    r.mainPath = KoDbFullSubentPath(mainIds, mainSubent);
    if (!intIds.isEmpty())
        r.intPath = KoDbFullSubentPath(intIds, intSubent);
    return filer->filerStatus();
}
