#pragma once

#include <kodb/runtime/classes/rx_class.h>

#include <atomic>
#include <cstdint>

namespace kodb {

/// What a class registers beside its name, its parent and its pseudo-constructor. The defaults are those of a
/// class born with the first format version, without proxy flags, exchange name or application.
struct ClassTraits
{
    std::int32_t drawingVersion = 0;
    std::int32_t maintenanceVersion = 0;
    std::int32_t proxyFlags = 0;
    const char16_t* ztxName = nullptr;
    const char16_t* appName = nullptr;
    KoRxAppNameCallback appNameCallback = nullptr;
};

// Thread rule for class slots (the one that KORX_DEFINE_MEMBERS_WITH defines for each class, and every slot that
// keptClass fills): registering a class fills its slot and removing the class empties it; both happen while the
// library or a module starts or ends, which no other thread overlaps. Between the two any thread may read a slot,
// and any thread may fill an empty one through keptClass: the lookup and the slot's first value go one at a time.

/// The class object kept in a class's slot, looked up once by name when the class was not registered through
/// the slot (a class of another module).
KODB_API KoRxClass* findAndKeepClass(KoRxClass*& slot, const char16_t* name);
inline KoRxClass* keptClass(KoRxClass*& slot, const char16_t* name)
{
    KoRxClass* kept = std::atomic_ref<KoRxClass*>(slot).load(std::memory_order_acquire);
    return kept ? kept : findAndKeepClass(slot, name);
}

/// Registers a class through its slot: nothing happens when the slot holds the class registered under the name
/// already; another class under the name is a fatal "Class mismatch". The slot is cleared when the class is
/// deleted.
KODB_API void registerClass(KoRxClass*& slot, const char16_t* name, const char16_t* parentName,
                            KoRxPseudoConstructor constructor, const ClassTraits& traits);

} // namespace kodb

/// Defines, in one line of a source file, the members that KORX_DECLARE_MEMBERS declared. The arguments after
/// the parent are the fields of kodb::ClassTraits, in order or by designator. KORX_CONS_ makes instances through
/// the default constructor; KORX_NO_CONS_ is for abstract classes and classes that cannot be made empty.
#define KORX_DEFINE_MEMBERS_WITH(CLASS, PARENT, CONSTRUCTOR, ...)                        \
    namespace {                                                                          \
    KoRxClass* kodbClassSlot_##CLASS = nullptr;                                          \
    }                                                                                    \
    KoRxClass* CLASS::desc()                                                             \
    {                                                                                    \
        return kodb::keptClass(kodbClassSlot_##CLASS, u"" #CLASS);                       \
    }                                                                                    \
    KoRxClass* CLASS::isA() const                                                        \
    {                                                                                    \
        return CLASS::desc();                                                            \
    }                                                                                    \
    void CLASS::rxInit()                                                                 \
    {                                                                                    \
        kodb::registerClass(kodbClassSlot_##CLASS, u"" #CLASS, u"" #PARENT, CONSTRUCTOR, \
                            kodb::ClassTraits{__VA_ARGS__});                             \
    }

#define KORX_NO_CONS_DEFINE_MEMBERS(CLASS, PARENT, ...) KORX_DEFINE_MEMBERS_WITH(CLASS, PARENT, nullptr, __VA_ARGS__)
#define KORX_CONS_DEFINE_MEMBERS(CLASS, PARENT, ...) \
    KORX_DEFINE_MEMBERS_WITH(                        \
        CLASS, PARENT, []() -> KoRxObject* { return new CLASS; }, __VA_ARGS__)
/// As KORX_CONS_DEFINE_MEMBERS, and defines the second rxInit, which takes the callback that names the class's
/// application and registers the class with it; the class declares `static void rxInit(KoRxAppNameCallback)`.
#define KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(CLASS, PARENT, ...)                                 \
    KORX_CONS_DEFINE_MEMBERS(CLASS, PARENT, __VA_ARGS__)                                               \
    void CLASS::rxInit(KoRxAppNameCallback callback)                                                   \
    {                                                                                                  \
        kodb::registerClass(                                                                           \
            kodbClassSlot_##CLASS, u"" #CLASS, u"" #PARENT, []() -> KoRxObject* { return new CLASS; }, \
            kodb::ClassTraits{__VA_ARGS__, .appNameCallback = callback});                              \
    }
