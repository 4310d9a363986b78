#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbImpEvalContext;
class KoDbImpEvalContextIterator;
class KoDbImpEvalIdMap;
class KoDbEvalContextIterator;

/// One entry of an evaluation context: a key, copied and owned, and a pointer that the pair never owns.
class KODB_API KoDbEvalContextPair
{
public:
    KoDbEvalContextPair() = default;
    /// A null key stays null.
    KoDbEvalContextPair(const char16_t* key, void* value);
    KoDbEvalContextPair(const KoDbEvalContextPair& other);
    KoDbEvalContextPair& operator=(const KoDbEvalContextPair& other);
    ~KoDbEvalContextPair();

    const char16_t* key() const { return mKey; }
    void* value() const { return mValue; }
    void setKey(const char16_t* key);
    void setValue(void* value) { mValue = value; }

private:
    char16_t* mKey = nullptr;
    void* mValue = nullptr;
};

/// The bag of named pointers that an evaluation hands to every node. Keys compare case-sensitively, unit by unit;
/// the context never owns or frees what the pointers point to.
class KODB_API KoDbEvalContext : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbEvalContext);

public:
    KoDbEvalContext();
    ~KoDbEvalContext() override;
    KoDbEvalContext(const KoDbEvalContext&) = delete;
    KoDbEvalContext& operator=(const KoDbEvalContext&) = delete;

    /// A pair with a null key is ignored; a key that is present keeps its old value.
    void insertAt(const KoDbEvalContextPair& pair);
    /// A null key is ignored; an absent one changes nothing.
    void removeAt(const char16_t* key);
    /// eInvalidKey when the pair's key is absent (or null); else the pair takes the stored value. eOk.
    Tarn::ErrorStatus getAt(KoDbEvalContextPair& pair) const;
    /// A new iterator at the first entry, which the caller deletes; it must not outlive the context.
    KoDbEvalContextIterator* newIterator() const;

    KoDbImpEvalContext* imp() const { return mImp; }

private:
    KoDbImpEvalContext* mImp;
};

/// A walk over the entries of a context in key order. An iterator without a context behaves as an exhausted one.
class KODB_API KoDbEvalContextIterator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbEvalContextIterator);

public:
    KoDbEvalContextIterator();
    ~KoDbEvalContextIterator() override;
    KoDbEvalContextIterator(const KoDbEvalContextIterator&) = delete;
    KoDbEvalContextIterator& operator=(const KoDbEvalContextIterator&) = delete;

    void start();
    bool done() const;
    /// Advances; true while an entry remains.
    bool next();
    /// The current entry, or an empty pair when done.
    KoDbEvalContextPair contextPair() const;

    KoDbImpEvalContextIterator* imp() const { return mImp; }

private:
    KoDbImpEvalContextIterator* mImp;
};

/// The renumbering of node ids when the nodes of one graph move or are copied into another.
class KODB_API KoDbEvalIdMap
{
public:
    KoDbEvalIdMap();
    ~KoDbEvalIdMap();
    KoDbEvalIdMap(const KoDbEvalIdMap&) = delete;
    KoDbEvalIdMap& operator=(const KoDbEvalIdMap&) = delete;

    /// Maps a source id to a target id; a source id already mapped takes the new target.
    void add(std::uint32_t source, std::uint32_t target);
    /// The target of a source id; 0 when it is not mapped.
    std::uint32_t find(std::uint32_t source) const;
    std::uint32_t count() const;

private:
    KoDbImpEvalIdMap* mImp;
};

/// The key under which a context marks the purpose of a dynamic-block evaluation, by a small integer (1 to 3)
/// stored as the pointer value.
inline constexpr const char16_t* kodbEvalModeKey = u"TARN_ENHANCEDBLOCKEVALKEY";

/// Replaces the mode entry of a context by `mode`.
KODB_API void kodbSetEvalMode(KoDbEvalContext& context, std::uintptr_t mode);
/// Whether the context carries the mode entry `mode`; false without one.
KODB_API bool kodbHasEvalMode(const KoDbEvalContext& context, std::uintptr_t mode);
