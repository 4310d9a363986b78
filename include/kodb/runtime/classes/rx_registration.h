#pragma once

#include <kodb/runtime/classes/rx_class.h>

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

/// The class object kept in a class's slot, looked up once by name when the class was not registered through
/// the slot (a class of another module).
KODB_API KoRxClass* findAndKeepClass(KoRxClass*& slot, const char16_t* name);
inline KoRxClass* keptClass(KoRxClass*& slot, const char16_t* name)
{
    return slot ? slot : findAndKeepClass(slot, name);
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
