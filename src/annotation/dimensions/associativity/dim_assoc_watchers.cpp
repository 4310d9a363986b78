// What an association tells the host's watchers. The command watcher hears of changes to the dimension and to the
// geometry it follows, so that the host can update the dimension at the end of its command; the oops watcher keeps
// the references that an erase took away.

#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>

#include "annotation/dimensions/associativity/dim_assoc_imp.h"
#include "annotation/dimensions/associativity/point_ref_imp.h"

namespace {

// The host's functions, with the arguments they take.
using CommandWatcher = void (*)(KoDbObjectId key, bool transSpatial, KoDbObjectId object, std::int32_t code);
using OopsWatcher = std::int32_t (*)(KoDbObjectId key, std::int32_t operation, KoDbPointRef* ref, std::int32_t index,
                                     KoDbPointRef** recorded);
using AssociationNotice = void (*)(std::int32_t what);

// What the command watcher hears.
constexpr std::int32_t kWatchEnds = 3;
constexpr std::int32_t kWatchStarts = 4;
constexpr std::int32_t kServedObjectChanged = 5;
constexpr std::int32_t kGeometryChanged = 6;

// What the oops watcher is asked.
constexpr std::int32_t kForget = 3;
constexpr std::int32_t kBeginRecording = 7;
constexpr std::int32_t kRecord = 8;
constexpr std::int32_t kHandBack = 9;

constexpr std::int32_t kAssociationPosted = 4;

// Whether the reference's geometry is gone, as the reference itself tells (its previous references included, a
// crossing short of a path); eOutOfMemory when its paths cannot all be listed to tell.
Tarn::ErrorStatus isErasedReference(const KoDbPointRef& ref, bool& erased)
{
    if (const auto* snap = KoDbOsnapPointRef::cast(&ref))
        return kodb::geometryErased(*snap, erased);
    erased = ref.isGeomErased();
    return Tarn::eOk;
}

// The number of ids over all paths of a reference (its previous ones included); erased, when given, receives how
// many of them are erased. -1 when the paths cannot all be listed, which counts nothing.
std::int32_t getObjectsCount(const KoDbPointRef* ref, std::int32_t* erased)
{
    if (erased)
        *erased = 0;
    if (!ref)
        return 0;
    KoArray<KoDbFullSubentPath> paths;
    if (ref->getEntities(paths, true) != Tarn::eOk)
        return -1;
    std::int32_t count = 0;
    for (int i = 0; i < paths.length(); ++i)
        for (int j = 0; j < paths[i].objectIds().length(); ++j) {
            ++count;
            if (erased && paths[i].objectIds()[j].isErased())
                ++*erased;
        }
    return count;
}

} // namespace

void kodbTellCommandWatcher(const KoDbDimAssoc& assoc, KoDbObjectId object, std::int32_t code)
{
    if (const auto watcher =
            reinterpret_cast<CommandWatcher>(kodbHostCallback(KoDbHostCallback::kDimensionAssociation1)))
        watcher(static_cast<const KoDbImpDimAssoc*>(assoc.imp())->commandWatcher, assoc.isTransSpatial(), object, code);
}

std::int32_t kodbTellOopsWatcher(const KoDbDimAssoc& assoc, std::int32_t operation, KoDbPointRef* ref,
                                 std::int32_t index, KoDbPointRef** recorded)
{
    if (const auto watcher = reinterpret_cast<OopsWatcher>(kodbHostCallback(KoDbHostCallback::kDimensionAssociation2)))
        return watcher(static_cast<const KoDbImpDimAssoc*>(assoc.imp())->oopsWatcher, operation, ref, index, recorded);
    return 0;
}

void kodbTellAssociationNotice()
{
    if (const auto notice =
            reinterpret_cast<AssociationNotice>(kodbHostCallback(KoDbHostCallback::kDimensionAssociationNotice)))
        notice(kAssociationPosted);
}

Tarn::ErrorStatus KoDbDimAssoc::startCmdWatcher()
{
    assocImp()->commandWatcher = objectId();
    kodbTellCommandWatcher(*this, KoDbObjectId(), kWatchStarts);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimAssoc::startOopsWatcher(bool all)
{
    KoDbImpDimAssoc& a = *assocImp();
    // Which references to record is known before the host hears anything: a reference whose paths cannot be
    // listed would go unrecorded and could not be restored.
    bool record[kMaxPointRefs] = {};
    for (std::int32_t i = 0; i < kMaxPointRefs; ++i)
        if (const KoDbPointRef* ref = a.refs[static_cast<std::size_t>(i)].get()) {
            record[i] = all;
            if (!all)
                if (const Tarn::ErrorStatus told = isErasedReference(*ref, record[i]); told != Tarn::eOk)
                    return told;
        }
    a.oopsWatcher = objectId();
    (void)kodbTellOopsWatcher(*this, kForget, nullptr, -1, nullptr);
    (void)kodbTellOopsWatcher(*this, kBeginRecording, nullptr, -1, nullptr);
    for (std::int32_t i = 0; i < kMaxPointRefs; ++i) {
        KoDbPointRef* ref = a.refs[static_cast<std::size_t>(i)].get();
        if (!ref || !record[i])
            continue;
        if (const std::int32_t refused = kodbTellOopsWatcher(*this, kRecord, ref, i, nullptr); refused != 0)
            return static_cast<Tarn::ErrorStatus>(refused);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimAssoc::removeOopsWatcher()
{
    (void)kodbTellOopsWatcher(*this, kForget, nullptr, -1, nullptr);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimAssoc::restoreAssocFromOopsWatcher()
{
    if (!kodbHostCallback(KoDbHostCallback::kDimensionAssociation2))
        return Tarn::eOk;
    KoDbPointRef* recorded[kMaxPointRefs] = {};
    if (kodbTellOopsWatcher(*this, kHandBack, nullptr, -1, recorded) != 0)
        return Tarn::eNotApplicable;
    // The references to restore are known before any changes; the watcher stays when they cannot be, so that the
    // references can still be had.
    bool alive[kMaxPointRefs] = {};
    for (std::int32_t i = 0; i < kMaxPointRefs; ++i) {
        std::int32_t erased = 0;
        const std::int32_t count = recorded[i] ? getObjectsCount(recorded[i], &erased) : 0;
        if (count < 0)
            return Tarn::eOutOfMemory;
        alive[i] = count > 0 && erased == 0;
    }
    bool restored = false;
    bool shortage = false;
    for (std::int32_t i = 0; i < kMaxPointRefs; ++i) {
        if (!alive[i])
            continue;
        KoRxObject* cloned = recorded[i]->clone();
        KoDbPointRef* copy = KoDbPointRef::cast(cloned);
        if (!copy) {
            delete cloned;
            return Tarn::eOutOfMemory;
        }
        if (const Tarn::ErrorStatus set = setPointRef(i, copy); set != Tarn::eOk) {
            delete copy;
            shortage = shortage || set == Tarn::eOutOfMemory;
            continue;
        }
        restored = true;
    }
    if (restored) {
        KoDbObjectId entry;
        if (kodbGetDimAssocId(dimObjId(), entry) != Tarn::eOk || entry.isNull()) {
            KoDbObjectId posted;
            (void)post(dimObjId(), posted, true);
        }
        if (isErased())
            (void)erase(false);
    }
    // A reference that found no memory can be had again while the watcher stays.
    if (shortage)
        return Tarn::eOutOfMemory;
    (void)removeOopsWatcher();
    return Tarn::eOk;
}

bool KoDbDimAssoc::hasOopsWatcher() const
{
    return assocImp()->oopsWatcher.isValid();
}

void KoDbDimAssoc::modifiedGraphics(const KoDbObject* object)
{
    if (assocImp()->updating || !object || object->isUndoing())
        return;
    (void)startCmdWatcher();
    const bool served = object->objectId() == dimObjId() || KoDbDimension::cast(object) != nullptr;
    kodbTellCommandWatcher(*this, served ? KoDbObjectId() : object->objectId(),
                           served ? kServedObjectChanged : kGeometryChanged);
}

void kodbTellWatchersOfEnd(const KoDbDimAssoc& assoc)
{
    kodbTellCommandWatcher(assoc, KoDbObjectId(), kWatchEnds);
    (void)kodbTellOopsWatcher(assoc, kForget, nullptr, -1, nullptr);
}
