/*
 * Answers questions about an object id, which is the address of a stub, by asking that stub. Null
 * is caught first in each query, because there is no stub to ask. A stub can forward to another
 * one, so some answers describe the stub itself and others the end of its chain; the two families
 * of comparisons differ in the same way. The longest query climbs the chain of owners to find out
 * whether an object is still reachable from a root of the database.
 */
#include <kodb/database/ids/object_id.h>

#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/core/database_imp.h"
#include "database/ids/object_reader.h"

#include <string_view>

const KoDbObjectId KoDbObjectId::kNull{};

namespace {

KoDbStub* endOfChain(KoDbObjectId id)
{
    return id.isNull() ? nullptr : id.stub()->redirected();
}

// Null resolves to 0, so two null ids compare equal in the c5 functions.
std::uintptr_t resolved(KoDbObjectId id)
{
    return reinterpret_cast<std::uintptr_t>(endOfChain(id));
}

// The symbol tables are defined above this layer; their common class is known here by its name.
bool isSymbolTable(const KoDbObject& object)
{
    // Climbs the parent classes, so every class derived from the common one is recognised as well.
    for (const KoRxClass* cls = object.isA(); cls; cls = cls->parentClass())
        if (std::u16string_view(cls->name()) == u"KoDbSymbolTable")
            return true;
    return false;
}

} // namespace

KoDbObjectId KoDbObjectId::fromCheckedValue(std::uint64_t value) noexcept
{
    // The cast reads no memory. The table's test has to come before any use of the stub, since the
    // number may not be the address of one.
    auto* stub = reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(value));
    return KoDbHandleTable::isValid(stub) ? KoDbObjectId(stub) : KoDbObjectId::kNull;
}

bool KoDbObjectId::isMarker() const noexcept
{
    return is(Marker::kNone) || is(Marker::kDefault) || is(Marker::kUnknown);
}

// Markers are special values and not stubs, so they are ruled out before the handle table is
// asked.
bool KoDbObjectId::isValid() const noexcept
{
    return !isNull() && !isMarker() && KoDbHandleTable::isValid(mStub);
}

KoDbDatabase* KoDbObjectId::database() const noexcept
{
    return isNull() ? nullptr : mStub->database();
}

KoDbDatabase* KoDbObjectId::originalDatabase() const noexcept
{
    return isNull() ? nullptr : mStub->ownDatabase();
}

// Gives the handle of the stub forwarded to. When there is none to be had, the id's own handle is
// the answer.
KoDbHandle KoDbObjectId::handle() const noexcept
{
    if (isNull())
        return KoDbHandle();
    const KoDbStub* stub = mStub->forwarded();
    return stub ? stub->ownHandle() : mStub->ownHandle();
}

KoDbHandle KoDbObjectId::nonForwardedHandle() const noexcept
{
    return isNull() ? KoDbHandle() : mStub->ownHandle();
}

bool KoDbObjectId::isErased() const noexcept
{
    // Null counts as erased, so callers that skip erased ids skip null ones too.
    return isNull() || mStub->isErased();
}

bool KoDbObjectId::isResident() const noexcept
{
    return !isNull() && mStub->isResident();
}

bool KoDbObjectId::objectLeftOnDisk() const noexcept
{
    return !isNull() && mStub->hasFlag(KoDbStub::kLeftOnDisk);
}

// Tries the object in memory first, then the class recorded in the drawing file. If any link is
// missing, such as the database, its reader or a recorded class, the answer falls back to the
// general KoRxObject class.
KoRxClass* KoDbObjectId::objectClass() const
{
    if (!isNull()) {
        if (const KoDbStub* stub = mStub->forwarded(); stub && stub->residentObject())
            return stub->residentObject()->isA();
        // An object still in the drawing file: the file names its class.
        if (const KoDbStub* stub = mStub->forwarded(); stub && stub->hasFlag(KoDbStub::kInFile) && stub->targetWord())
            if (KoDbImpDatabase* database = KoDbImpDatabase::of(stub->ownDatabase()))
                if (kodb::ObjectReader* reader = database->objectReader())
                    if (KoRxClass* recorded = reader->classOfObject(*stub, stub->targetWord()))
                        return recorded;
    }
    return KoRxObject::desc();
}

void KoDbObjectId::convertToRedirectedId() noexcept
{
    if (isNull())
        return;
    KoDbStub* stub = mStub;
    // While a stub forwards, its raw target is the address of the next stub. For A to B to C the
    // id ends as C. A forwarding stub with a zero target ends the walk and is kept, so the id
    // never turns null here.
    while (stub->isForwarding() && stub->rawTarget() != 0)
        stub = reinterpret_cast<KoDbStub*>(stub->rawTarget());
    mStub = stub;
}

// True when the object or any of its owners is erased or cannot be opened, or when the chain ends
// at something other than a root. An object whose owner's owner is a symbol table takes three
// turns and gives false, provided none of the three is erased.
bool KoDbObjectId::isEffectivelyErased() const
{
    KoDbObjectId current = *this;
    while (true) {
        if (current.isNull() || current.isErased())
            return true;
        KoDbObject* object = nullptr;
        bool opened = false;
        Tarn::ErrorStatus status = current.stub()->openKoDbObject(object, KoDb::kForRead, true, true, true);
        if (status == Tarn::eOk) {
            opened = true;
        } else if (status == Tarn::eWasOpenForWrite || status == Tarn::eWasOpenForNotify) {
            // An object already open for writing or notification is borrowed as it stands. As it
            // was not opened here, it must not be closed here, which is what `opened` keeps track
            // of.
            if (current.stub()->getObject(object) != Tarn::eOk || !object)
                return true;
        } else {
            return true;
        }
        // The owner, and below it the test for a root, are taken before the close, since the
        // object may not be used afterwards.
        const KoDbObjectId owner = object->ownerId();
        bool answer = true;
        bool done = false;
        if (owner.isNull()) {
            done = true;
            // The named-objects dictionary and the symbol tables are the roots of ownership.
            KoDbImpDatabase* database = KoDbImpDatabase::of(current.database());
            answer = !(isSymbolTable(*object) || (database && current == database->namedObjectsDictionaryId()));
        }
        if (opened && object->close() != Tarn::eOk)
            KODB_FATAL(u"Failed KoDbObject::close()");
        if (done)
            return answer;
        current = owner;
    }
}

// The c4 functions compare stub addresses and ignore forwarding: if A forwards to B, they call the
// two different, while the c5 functions call them equal.
bool c4ObjIdIsEqualTo(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return a.asValue() == b.asValue();
}

bool c4ObjIdNotEqualTo(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return a.asValue() != b.asValue();
}

bool c4ObjIdIsLessThan(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return a.asValue() < b.asValue();
}

bool c4ObjIdIsGreaterThan(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return a.asValue() > b.asValue();
}

bool c4ObjIdLessThanOrEqual(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return a.asValue() <= b.asValue();
}

bool c4ObjIdGreaterThanOrEqual(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return a.asValue() >= b.asValue();
}

bool c5ObjIdIsEqualTo(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return resolved(a) == resolved(b);
}

// Forwarding a stub changes its place in this order, so a container sorted by it does not stay
// sorted when one of its ids is redirected.
bool c5ObjIdIsLessThan(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return resolved(a) < resolved(b);
}

bool c5ObjIdIsGreaterThan(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return resolved(a) > resolved(b);
}

bool c5ObjIdLessThanOrEqual(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return resolved(a) <= resolved(b);
}

bool c5ObjIdGreaterThanOrEqual(KoDbObjectId a, KoDbObjectId b) noexcept
{
    return resolved(a) >= resolved(b);
}

// The caller provides room for 8 bytes. The handle is the forwarded one, as handle() gives it; a
// null id yields the default handle.
void getHandleBytes(KoDbObjectId id, std::uint8_t* bytes8) noexcept
{
    id.handle().copyToOldType(bytes8);
}
