#include <kodb/database/ids/stub.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/fatal.h>

#include "database/core/database_imp.h"
#include "database/ids/object_reader.h"
#include "database/ids/stub_livening.h"
#include "database/ids/stub_page.h"
#include "database/objects/object_imp.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace {

// The livening count. Thread rule: shared by every thread, moved on and read as a relaxed atomic; a thread's own
// drawings see their own changes in order, and a change on another thread only moves it on more.
std::atomic<std::uint32_t> gLivenings{1};

} // namespace

std::uint32_t kodb::stubs::liveningCount() noexcept
{
    return gLivenings.load(std::memory_order_relaxed);
}

void kodb::stubs::noteLivening() noexcept
{
    // Past the largest value the count starts again at 1.
    if (gLivenings.fetch_add(1, std::memory_order_relaxed) == std::numeric_limits<std::uint32_t>::max())
        gLivenings.fetch_add(1, std::memory_order_relaxed);
}

KoDbStub* KoDbStub::redirected() noexcept
{
    KoDbStub* stub = this;
    while (stub && stub->isForwarding())
        stub = reinterpret_cast<KoDbStub*>(stub->mTarget);
    return stub;
}

KoDbHandleTable* KoDbStub::table() const noexcept
{
    return kodb::tableOfStub(this);
}

KoDbDatabase* KoDbStub::ownDatabase() const noexcept
{
    return kodb::tableOfStub(this)->database();
}

KoDbHandle KoDbStub::ownHandle() const noexcept
{
    return KoDbHandleTable::handleOf(this);
}

KoDbDatabase* KoDbStub::database() const noexcept
{
    if (!isForwarding())
        return ownDatabase();
    const KoDbStub* end = const_cast<KoDbStub*>(this)->redirected();
    return end ? end->ownDatabase() : nullptr;
}

bool KoDbStub::isErased() const noexcept
{
    const KoDbStub* stub = forwarded();
    return (stub ? stub : this)->hasFlag(kErased);
}

bool KoDbStub::isResident() const noexcept
{
    const KoDbStub* stub = forwarded();
    return stub && stub->hasFlag(kResident);
}

bool KoDbStub::isSpaceStub() const noexcept
{
    const KoDbStub* stub = forwarded();
    return stub && stub->hasFlag(kSpaceStub);
}

bool KoDbStub::hasVecInfo() const noexcept
{
    const KoDbStub* stub = forwarded();
    return stub && stub->hasFlag(kHasVecInfo);
}

void KoDbStub::setErased(bool erased) noexcept
{
    KoDbStub* stub = forwarded();
    if (!erased)
        kodb::stubs::noteLivening();
    (stub ? stub : this)->setFlag(kErased, erased);
}

bool KoDbStub::isPermanentlyErased() const noexcept
{
    const KoDbStub* stub = forwarded();
    return !stub || stub->targetWord() == 0;
}

std::uint8_t KoDbStub::objectOpenState() const noexcept
{
    const KoDbStub* end = const_cast<KoDbStub*>(this)->redirected();
    const KoDbObject* object = end ? end->residentObject() : nullptr;
    return object ? object->imp()->openState() : 0;
}

bool KoDbStub::canBeOpenedForRead() const noexcept
{
    const KoDbStub* end = const_cast<KoDbStub*>(this)->redirected();
    if (!end)
        return false;
    const KoDbObject* object = end->residentObject();
    if (!object)
        return end->targetWord() != 0;
    const std::uint8_t state = object->imp()->openState();
    if (state == 0)
        return true;
    constexpr std::uint8_t kReadable =
        KoDbImpObject::kOpenForRead | KoDbImpObject::kTransactionResident | KoDbImpObject::kWrittenInTransaction;
    if (!(state & kReadable))
        return false;
    return end->readerCount() < 255;
}

Tarn::ErrorStatus KoDbStub::getObject(KoDbObject*& object)
{
    object = nullptr;
    KoDbStub* stub = forwarded();
    if (!stub)
        return Tarn::eInvalidInput;
    if (stub->hasFlag(kResident)) {
        object = stub->residentObject();
        return Tarn::eOk;
    }
    if (stub->targetWord() == 0)
        return Tarn::ePermanentlyErased;
    if (!stub->hasFlag(kInFile))
        return Tarn::eInvalidObjectId;
    return stub->slowObject(object);
}

Tarn::ErrorStatus KoDbStub::slowObject(KoDbObject*& object)
{
    KoDbImpDatabase* database = KoDbImpDatabase::of(ownDatabase());
    if (!database)
        return Tarn::eNoDatabase;
    kodb::ObjectReader* reader = database->objectReader();
    if (!reader)
        return Tarn::eNoInputFiler;
    const Tarn::ErrorStatus status = reader->readObject(*this, targetWord(), object);
    if (status != Tarn::eOk) {
        object = nullptr;
        return status;
    }
    setFlag(kInFile, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbStub::openKoDbObject(KoDbObject*& object, KoDb::OpenMode mode, bool openErased,
                                           bool onLockedLayer, bool skipLeftOnDiskGuard)
{
    object = nullptr;
    KoDbImpDatabase* guarded = nullptr;
    if (!skipLeftOnDiskGuard && hasFlag(kLeftOnDisk)) {
        KoDbImpDatabase* database = KoDbImpDatabase::of(ownDatabase());
        if (database && !database->openingLeftBehindObject()) {
            database->setOpeningLeftBehindObject(true);
            guarded = database;
        }
    }

    KoDbObject* found = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbStub* stub = forwarded();
    if (!stub)
        status = Tarn::eInvalidInput;
    else if (stub->hasFlag(kResident))
        found = stub->residentObject();
    else
        status = stub->getObject(found);
    if (status == Tarn::eOk && !found)
        status = Tarn::ePermanentlyErased;
    if (status == Tarn::eOk)
        status = found->imp()->open(mode, openErased, onLockedLayer);
    if (status == Tarn::eOk)
        object = found;

    if (guarded)
        guarded->setOpeningLeftBehindObject(false);
    return status;
}

Tarn::ErrorStatus KoDbStub::openKoDbEntity(KoDbEntity*& entity, KoDb::OpenMode mode, bool openErased,
                                           bool onLockedLayer, bool skipLeftOnDiskGuard)
{
    entity = nullptr;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = openKoDbObject(object, mode, openErased, onLockedLayer, skipLeftOnDiskGuard);
    if (status != Tarn::eOk)
        return status;
    if (!object->imp()->isEntity()) {
        if (object->close() != Tarn::eOk)
            KODB_FATAL(u"Failed KoDbObject::close()");
        return Tarn::eNotAnEntity;
    }
    entity = static_cast<KoDbEntity*>(object);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbStub::changeForwardingStub(KoDbStub* target) noexcept
{
    kodb::stubs::noteLivening();
    setFlag(kForwarding, true);
    mTarget = reinterpret_cast<std::uint64_t>(target);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbStub::unsetForwardingStub(KoDbObject* object) noexcept
{
    if (!isForwarding())
        return Tarn::eWasNotForwarding;
    if (!object)
        return Tarn::eNullObjectPointer;
    kodb::stubs::noteLivening();
    setFlag(kForwarding, false);
    setFlag(kInFile, false);
    setFlag(kModified, true);
    setFlag(kTouched, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbDeleteObject(KoDbObjectId id)
{
    if (id.isNull() || id.isMarker())
        return Tarn::eNullObjectId;
    return id.stub()->deleteObject();
}
