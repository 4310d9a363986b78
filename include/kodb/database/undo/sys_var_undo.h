#pragma once

#include <cstdint>

/// The constant record of a variable whose changes are undone: a drawing's header variable or one the host
/// keeps. The setters record the old value under it, and undo finds the variable's setter again by its name.
struct SysVarUndoDescriptor
{
    /// The tag that marks a record as a descriptor, "!vsu" in its bytes.
    static constexpr std::uint32_t kTag = 0x75737621;

    std::uint32_t tag = kTag;
    /// The variable's name in capitals.
    const char16_t* name;
    /// The size of the saved value in bytes; 0 for a value of varying size (a string or a colour).
    std::int32_t size;
    /// The kind of the value; 16 in the upper half marks a colour.
    std::int32_t kind;
};
