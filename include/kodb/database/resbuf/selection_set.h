#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/platform/export.h>

#include <cstdint>

class Selector;
struct hlist;

/// One entry of a selection set as single entries pass it: the second word is the object id.
struct ent_id
{
    std::int64_t tag = 0;
    KoDbObjectId id;
};

/// The implementation behind a selection set: the host may supply its own through its internal variable
/// "newKoDbImpSSet"; the library's own keeps an array of ids.
class KODB_API KoDbImpSSet
{
public:
    virtual ~KoDbImpSSet();
    virtual std::int32_t init() = 0;
    virtual std::int32_t add(const std::int64_t name[2], hlist* path, std::int32_t flag) = 0;
    virtual std::int32_t wipe(std::int32_t flag) = 0;
    virtual std::int32_t copy(KoDbImpSSet* other) = 0;
    virtual std::int32_t is_empty() = 0;
    virtual std::int32_t rwsel() = 0;
    virtual std::int32_t rdsel(ent_id* entry) = 0;
    virtual std::int32_t term() = 0;
    virtual std::int32_t node_count() = 0;
    virtual std::int32_t in(const ent_id* entry) = 0;
    virtual std::int32_t del(const ent_id* entry, std::int32_t flag) = 0;
    virtual std::int32_t plus(KoDbImpSSet* a, KoDbImpSSet* b) = 0;
    virtual std::int32_t is_terminated() = 0;
    virtual std::int32_t make_unique() = 0;
    virtual std::int32_t not_unique() = 0;
    virtual std::int32_t count() = 0;
    virtual std::int32_t minus(KoDbImpSSet* a, KoDbImpSSet* b) = 0;
    virtual std::int32_t grow(const ent_id* entry) = 0;
    virtual std::int32_t apnd(const std::int64_t name[2], hlist* path, Selector* selector, std::int32_t flag) = 0;
    virtual std::int32_t add_hilite() = 0;
    virtual std::int32_t draw(std::int32_t a, std::int32_t b) = 0;
    virtual std::int32_t current_position() = 0;
    virtual std::int32_t set_position(std::int32_t position) = 0;
    /// The ids in order, for the library's own operations between sets.
    virtual KoDbObjectId idAt(std::int32_t index) = 0;
};

/// The library's own implementation: a new, empty set over an array of ids; null when memory is short.
KODB_API KoDbImpSSet* newKoDbImpSSet();

/// A selection set: an ordered list of ids with a read cursor. Its implementation is made on first use, by the
/// host's factory when it supplies one, else by the library's own; a set that made its implementation deletes it.
class KODB_API KoDbSSet
{
public:
    explicit KoDbSSet(KoDbImpSSet* implementation = nullptr) : mImp(implementation) {}
    ~KoDbSSet();
    KoDbSSet(const KoDbSSet&) = delete;
    KoDbSSet& operator=(const KoDbSSet&) = delete;

    std::int32_t init();
    std::int32_t add(const std::int64_t name[2], hlist* path = nullptr, std::int32_t flag = 0);
    std::int32_t wipe(std::int32_t flag = 0);
    std::int32_t copy(KoDbSSet& other);
    std::int32_t is_empty();
    std::int32_t rwsel();
    std::int32_t rdsel(ent_id* entry);
    std::int32_t term();
    std::int32_t node_count();
    std::int32_t in(const ent_id* entry);
    std::int32_t del(const ent_id* entry, std::int32_t flag = 0);
    std::int32_t plus(KoDbSSet& a, KoDbSSet& b);
    std::int32_t is_terminated();
    std::int32_t make_unique();
    std::int32_t not_unique();
    std::int32_t count();
    std::int32_t minus(KoDbSSet& a, KoDbSSet& b);
    std::int32_t grow(const ent_id* entry);
    std::int32_t apnd(const std::int64_t name[2], hlist* path = nullptr, Selector* selector = nullptr,
                      std::int32_t flag = 0);
    std::int32_t add_hilite();
    std::int32_t draw(std::int32_t a, std::int32_t b);
    std::int32_t current_position();
    std::int32_t set_position(std::int32_t position);

private:
    KoDbImpSSet* imp();

    KoDbImpSSet* mImp;
    bool mOwns = false;
};
