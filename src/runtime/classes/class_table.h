#pragma once

#include <kodb/runtime/classes/rx_class.h>

#include <array>
#include <cstdint>
#include <span>

namespace kodb {

/// One class of a folder's table: how to register it and, for the built-in classes of binary drawings, its
/// fixed object type number.
struct ClassEntry
{
    void (*rxInit)();
    KoRxClass* (*desc)();
    std::uint16_t objectType = 0;
};

/// A protocol extension that the library attaches to one of its classes at start-up and removes at shut-down.
struct ExtensionEntry
{
    KoRxClass* (*host)();
    KoRxClass* (*protocol)();
    KoRxObject* (*make)();
};

/// Marks a built-in class of binary drawings in a class list: CLASS with its fixed object type NUMBER.
template <class Class, std::uint16_t Number>
struct Numbered
{};

namespace detail {

template <class Class>
struct ClassListEntry
{
    static constexpr ClassEntry value{&Class::rxInit, &Class::desc, 0};
};

template <class Class, std::uint16_t Number>
struct ClassListEntry<Numbered<Class, Number>>
{
    static constexpr ClassEntry value{&Class::rxInit, &Class::desc, Number};
};

} // namespace detail

/// A folder's class table, each class named once in the order of registration: a parent before its children, and
/// a built-in class written as `Numbered<CLASS, NUMBER>` where it stands in that order.
template <class... Classes>
inline constexpr std::array<ClassEntry, sizeof...(Classes)> classList{detail::ClassListEntry<Classes>::value...};

/// What one folder registers: its classes in order, then its protocol extensions.
struct FolderTable
{
    std::span<const ClassEntry> classes;
    std::span<const ExtensionEntry> extensions;
};

/// Registers a folder's classes in table order and gives the numbered ones their object type numbers.
void registerFolderClasses(const FolderTable& table);
/// Attaches a folder's protocol extensions. The engine's teardown takes each off again by name and deletes it, in
/// the order of the shut-down (engine/teardown.cpp); its test holds that no entry of any table is left out.
void attachFolderExtensions(const FolderTable& table);

/// The built-in class of an object type number of binary drawings (1 to 82), or null.
KoRxClass* classOfObjectType(std::uint16_t objectType);
/// The object type number of a built-in class, 0 for any other class.
std::uint16_t objectTypeOf(const KoRxClass* aClass);
/// Empties the table of numbers.
void clearObjectTypes();

/// The runtime's own table.
const FolderTable& runtimeClassTable();

} // namespace kodb

/// An entry of a folder's extension table: an EXTENSION object, made by its default constructor, attached to
/// HOST as its extension of PROTOCOL.
#define KODB_EXTENSION(HOST, PROTOCOL, EXTENSION)                                   \
    ::kodb::ExtensionEntry                                                          \
    {                                                                               \
        &HOST::desc, &PROTOCOL::desc, []() -> KoRxObject* { return new EXTENSION; } \
    }
/// Defines `const kodb::FolderTable& NAME()`, the accessor of a folder's table: its class list and, where the
/// folder attaches extensions, its extension list.
#define KODB_FOLDER_TABLE(NAME, ...)                         \
    const ::kodb::FolderTable& NAME()                        \
    {                                                        \
        static const ::kodb::FolderTable table{__VA_ARGS__}; \
        return table;                                        \
    }
