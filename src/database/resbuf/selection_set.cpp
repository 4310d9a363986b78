#include <kodb/database/resbuf/selection_set.h>

#include <kodb/foundation/basics/array.h>
#include <kodb/runtime/host/host_services.h>

#include "runtime/host/host_state.h"

#include <initializer_list>
#include <new>

namespace {

KoDbObjectId idOfName(const std::int64_t name[2])
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(name[0])));
}

/// The library's selection set: the ids in order and a read position that emptying keeps.
class KoDbImpKoDbSSet : public KoDbImpSSet
{
public:
    std::int32_t init() override { return empty(); }
    std::int32_t add(const std::int64_t name[2], hlist*, std::int32_t) override { return append(idOfName(name)); }
    std::int32_t wipe(std::int32_t) override { return empty(); }
    std::int32_t copy(KoDbImpSSet* other) override
    {
        const std::int32_t count = other->count();
        for (std::int32_t i = 0; i < count; ++i)
            mIds.append(other->idAt(i));
        return 0;
    }
    std::int32_t is_empty() override { return mIds.isEmpty() ? 1 : 0; }
    std::int32_t rwsel() override
    {
        mPosition = 0;
        return 0;
    }
    std::int32_t rdsel(ent_id* entry) override
    {
        if (mPosition >= mIds.length())
            return 0;
        entry->id = mIds[mPosition++];
        return 1;
    }
    std::int32_t term() override { return empty(); }
    std::int32_t node_count() override { return mIds.length(); }
    std::int32_t in(const ent_id* entry) override { return mIds.contains(entry->id) ? 1 : 0; }
    std::int32_t del(const ent_id* entry, std::int32_t) override
    {
        int index = 0;
        if (!mIds.find(entry->id, index))
            return -1;
        mIds.removeAt(index);
        return index;
    }
    std::int32_t plus(KoDbImpSSet* a, KoDbImpSSet* b) override
    {
        KoArray<KoDbObjectId> joined(0, 8);
        for (KoDbImpSSet* part : {a, b})
            for (std::int32_t i = 0, n = part->count(); i < n; ++i)
                joined.append(part->idAt(i));
        mIds = std::move(joined);
        mPosition = 0;
        return 0;
    }
    std::int32_t is_terminated() override { return is_empty(); }
    std::int32_t make_unique() override
    {
        KoArray<KoDbObjectId> unique(0, 8);
        for (const KoDbObjectId& id : mIds)
            if (!unique.contains(id))
                unique.append(id);
        mIds = std::move(unique);
        return 0;
    }
    std::int32_t not_unique() override { return 0; }
    std::int32_t count() override { return mIds.length(); }
    std::int32_t minus(KoDbImpSSet* a, KoDbImpSSet* b) override
    {
        KoArray<KoDbObjectId> rest(0, 8);
        for (std::int32_t i = 0, n = a->count(); i < n; ++i)
            rest.append(a->idAt(i));
        for (std::int32_t i = 0, n = b->count(); i < n; ++i)
            rest.remove(b->idAt(i));
        mIds = std::move(rest);
        return 0;
    }
    std::int32_t grow(const ent_id* entry) override { return append(entry->id); }
    std::int32_t apnd(const std::int64_t name[2], hlist*, Selector*, std::int32_t) override
    {
        return append(idOfName(name));
    }
    std::int32_t add_hilite() override { return 1; }
    std::int32_t draw(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t current_position() override { return mPosition; }
    std::int32_t set_position(std::int32_t position) override
    {
        mPosition = position;
        return 0;
    }
    KoDbObjectId idAt(std::int32_t index) override { return mIds.isValid(index) ? mIds[index] : KoDbObjectId(); }

private:
    std::int32_t empty()
    {
        mIds.setLogicalLength(0);
        return 0;
    }
    std::int32_t append(KoDbObjectId id) { return mIds.append(id); }

    KoArray<KoDbObjectId> mIds{0, 8};
    std::int32_t mPosition = 0;
};

using Factory = KoDbImpSSet* (*)();

} // namespace

KoDbImpSSet::~KoDbImpSSet() = default;

KoDbImpSSet* newKoDbImpSSet()
{
    return new (std::nothrow) KoDbImpKoDbSSet;
}

void* kodb::librarySelectionSetFactory()
{
    return reinterpret_cast<void*>(&newKoDbImpSSet);
}

KoDbSSet::~KoDbSSet()
{
    if (mOwns)
        delete mImp;
}

KoDbImpSSet* KoDbSSet::imp()
{
    if (!mImp) {
        // The host's factory when it supplies one; the library's own otherwise.
        Factory factory = &newKoDbImpSSet;
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            if (void* supplied = host->tarnInternalGetvar(u"newKoDbImpSSet"))
                factory = reinterpret_cast<Factory>(supplied);
        mImp = factory();
        if (!mImp)
            mImp = newKoDbImpSSet();
        // Every operation goes through the implementation: a set that memory could not make one for lets the
        // shortage out rather than step through nothing.
        if (!mImp)
            throw std::bad_alloc();
        mOwns = true;
    }
    return mImp;
}

std::int32_t KoDbSSet::init()
{
    return imp()->init();
}
std::int32_t KoDbSSet::add(const std::int64_t name[2], hlist* path, std::int32_t flag)
{
    return imp()->add(name, path, flag);
}
std::int32_t KoDbSSet::wipe(std::int32_t flag)
{
    return imp()->wipe(flag);
}
std::int32_t KoDbSSet::copy(KoDbSSet& other)
{
    return imp()->copy(other.imp());
}
std::int32_t KoDbSSet::is_empty()
{
    return imp()->is_empty();
}
std::int32_t KoDbSSet::rwsel()
{
    return imp()->rwsel();
}
std::int32_t KoDbSSet::rdsel(ent_id* entry)
{
    return imp()->rdsel(entry);
}
std::int32_t KoDbSSet::term()
{
    return imp()->term();
}
std::int32_t KoDbSSet::node_count()
{
    return imp()->node_count();
}
std::int32_t KoDbSSet::in(const ent_id* entry)
{
    return imp()->in(entry);
}
std::int32_t KoDbSSet::del(const ent_id* entry, std::int32_t flag)
{
    return imp()->del(entry, flag);
}
std::int32_t KoDbSSet::plus(KoDbSSet& a, KoDbSSet& b)
{
    return imp()->plus(a.imp(), b.imp());
}
std::int32_t KoDbSSet::is_terminated()
{
    return imp()->is_terminated();
}
std::int32_t KoDbSSet::make_unique()
{
    return imp()->make_unique();
}
std::int32_t KoDbSSet::not_unique()
{
    return imp()->not_unique();
}
std::int32_t KoDbSSet::count()
{
    return imp()->count();
}
std::int32_t KoDbSSet::minus(KoDbSSet& a, KoDbSSet& b)
{
    return imp()->minus(a.imp(), b.imp());
}
std::int32_t KoDbSSet::grow(const ent_id* entry)
{
    return imp()->grow(entry);
}
std::int32_t KoDbSSet::apnd(const std::int64_t name[2], hlist* path, Selector* selector, std::int32_t flag)
{
    return imp()->apnd(name, path, selector, flag);
}
std::int32_t KoDbSSet::add_hilite()
{
    return imp()->add_hilite();
}
std::int32_t KoDbSSet::draw(std::int32_t a, std::int32_t b)
{
    return imp()->draw(a, b);
}
std::int32_t KoDbSSet::current_position()
{
    return imp()->current_position();
}
std::int32_t KoDbSSet::set_position(std::int32_t position)
{
    return imp()->set_position(position);
}
