#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbStub;
class KoRxClass;

/// The name by which the rest of the system knows a persistent object: the address of the object's stub in its
/// database's handle table. The stub never moves while the database lives, so an id stays the same across
/// loading, unloading, erasing and unerasing of its object. An id owns nothing and is copied by value.
///
/// Besides the null id (0) a few values stand for no object and mark a state where an id is expected: 1 "none
/// exists and none is to be made", 2 "the default", and all bits set "unknown" (what a 32-bit lookup of a number
/// it does not know answers, and the legacy records' form of the unset value). None of them is a valid id.
///
/// An id that arrives as a number (from a file, a text or a 32-bit caller) is taken with fromCheckedValue, which
/// answers the null id unless the number is the address of a live stub.
class KODB_API KoDbObjectId
{
public:
    enum class Marker : std::uint64_t {
        kNull = 0,
        kNone = 1,
        kDefault = 2,
        kUnknown = ~std::uint64_t{0},
    };

    constexpr KoDbObjectId() noexcept = default;
    constexpr KoDbObjectId(KoDbStub* stub) noexcept : mStub(stub) {}
    explicit KoDbObjectId(Marker marker) noexcept
        : mStub(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(marker)))
    {}

    static const KoDbObjectId kNull;

    /// The id whose number is `value` when that is the address of a live stub of some database, else the null id.
    static KoDbObjectId fromCheckedValue(std::uint64_t value) noexcept;

    /// The id as a number, for the interfaces that carry ids as numbers. fromCheckedValue takes it back.
    std::uint64_t asValue() const noexcept { return reinterpret_cast<std::uintptr_t>(mStub); }

    constexpr bool isNull() const noexcept { return mStub == nullptr; }
    constexpr void setNull() noexcept { mStub = nullptr; }

    /// True for the values 1, 2 and all bits set.
    bool isMarker() const noexcept;
    bool is(Marker marker) const noexcept { return asValue() == static_cast<std::uint64_t>(marker); }

    /// The stub, for the object layer. Null for the null id; do not follow it for a marker.
    constexpr KoDbStub* stub() const noexcept { return mStub; }
    constexpr operator KoDbStub*() const noexcept { return mStub; }

    /// False for the null id and the markers; otherwise whether the handle table of some live database holds this
    /// very stub. Safe for the id of a destroyed database, whose memory is not read.
    bool isValid() const noexcept;

    /// The database, following forwarding through the whole chain; null for the null id.
    KoDbDatabase* database() const noexcept;

    /// The database of the stub's own page, not following forwarding; null for the null id.
    KoDbDatabase* originalDatabase() const noexcept;

    /// The handle, following one level of forwarding; the null handle for the null id.
    KoDbHandle handle() const noexcept;

    /// The handle of the stub itself; the null handle for the null id.
    KoDbHandle nonForwardedHandle() const noexcept;

    /// True for the null id; otherwise the stub's erased mark (one level of forwarding).
    bool isErased() const noexcept;

    /// True when the object or any owner above it is erased, or when its ownership chain does not end in the
    /// database's root dictionary or a symbol table. Opens and closes the objects of the chain for read.
    bool isEffectivelyErased() const;

    /// False for the null id; otherwise whether the object is in memory (one level of forwarding).
    bool isResident() const noexcept;

    /// Whether a partial open left this object in the file (the stub's own mark).
    bool objectLeftOnDisk() const noexcept;

    /// The run-time class of the object: of a resident object its isA(); else the class the drawing file records
    /// for it; else the class of KoRxObject.
    KoRxClass* objectClass() const;

    /// Replaces the id by the end of its forwarding chain; stops at a null target.
    void convertToRedirectedId() noexcept;

    /// These compare the raw stub addresses, as the c4 functions do; the c5 functions resolve forwarding first.
    friend constexpr bool operator==(KoDbObjectId a, KoDbObjectId b) noexcept { return a.mStub == b.mStub; }
    friend bool operator<(KoDbObjectId a, KoDbObjectId b) noexcept { return a.asValue() < b.asValue(); }
    friend bool operator>(KoDbObjectId a, KoDbObjectId b) noexcept { return a.asValue() > b.asValue(); }
    friend bool operator<=(KoDbObjectId a, KoDbObjectId b) noexcept { return a.asValue() <= b.asValue(); }
    friend bool operator>=(KoDbObjectId a, KoDbObjectId b) noexcept { return a.asValue() >= b.asValue(); }

private:
    KoDbStub* mStub = nullptr;
};

/// The four reference kinds. They hold the same single field and differ only in how the referring object files
/// the reference: ownership or pointer, hard (keeps the target alive through purge and wblock) or soft.
class KoDbHardOwnershipId : public KoDbObjectId
{
public:
    using KoDbObjectId::KoDbObjectId;
    constexpr KoDbHardOwnershipId(const KoDbObjectId& id) noexcept : KoDbObjectId(id) {}
};

class KoDbSoftOwnershipId : public KoDbObjectId
{
public:
    using KoDbObjectId::KoDbObjectId;
    constexpr KoDbSoftOwnershipId(const KoDbObjectId& id) noexcept : KoDbObjectId(id) {}
};

class KoDbHardPointerId : public KoDbObjectId
{
public:
    using KoDbObjectId::KoDbObjectId;
    constexpr KoDbHardPointerId(const KoDbObjectId& id) noexcept : KoDbObjectId(id) {}
};

class KoDbSoftPointerId : public KoDbObjectId
{
public:
    using KoDbObjectId::KoDbObjectId;
    constexpr KoDbSoftPointerId(const KoDbObjectId& id) noexcept : KoDbObjectId(id) {}
};

static_assert(sizeof(KoDbObjectId) == 8 && sizeof(KoDbSoftPointerId) == 8);

/// Comparisons of the raw stub addresses as unsigned numbers.
KODB_API bool c4ObjIdIsEqualTo(KoDbObjectId a, KoDbObjectId b) noexcept;
KODB_API bool c4ObjIdNotEqualTo(KoDbObjectId a, KoDbObjectId b) noexcept;
KODB_API bool c4ObjIdIsLessThan(KoDbObjectId a, KoDbObjectId b) noexcept;
KODB_API bool c4ObjIdIsGreaterThan(KoDbObjectId a, KoDbObjectId b) noexcept;
KODB_API bool c4ObjIdLessThanOrEqual(KoDbObjectId a, KoDbObjectId b) noexcept;
KODB_API bool c4ObjIdGreaterThanOrEqual(KoDbObjectId a, KoDbObjectId b) noexcept;

/// The same after following each id's forwarding chain to its end (a forwarding stub with a null target resolves
/// to the null address): two ids that forward to one stub are equal here.
KODB_API bool c5ObjIdIsEqualTo(KoDbObjectId a, KoDbObjectId b) noexcept;
KODB_API bool c5ObjIdIsLessThan(KoDbObjectId a, KoDbObjectId b) noexcept;
KODB_API bool c5ObjIdIsGreaterThan(KoDbObjectId a, KoDbObjectId b) noexcept;
KODB_API bool c5ObjIdLessThanOrEqual(KoDbObjectId a, KoDbObjectId b) noexcept;
KODB_API bool c5ObjIdGreaterThanOrEqual(KoDbObjectId a, KoDbObjectId b) noexcept;

/// The handle of an id (one level of forwarding) in the older 8-byte layout.
KODB_API void getHandleBytes(KoDbObjectId id, std::uint8_t* bytes8) noexcept;
