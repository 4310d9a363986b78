#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbDatabase;

/// The constant record of a variable whose changes are undone: a drawing's header variable or one the host
/// keeps. The setters record the old value under it, and undo gives the old value back through its restore
/// function, which sets the variable (recording the present value in turn).
struct SysVarUndoDescriptor
{
    /// The tag that marks a record as a descriptor, "!vsu" in its bytes.
    static constexpr std::uint32_t kTag = 0x75737621;
    /// The upper half of kind that marks a colour.
    static constexpr std::int32_t kColorKind = 16;

    /// A value of varying size that is not a text: a colour in its serialized form.
    struct SerializedValue
    {
        const void* bytes;
        std::uint32_t count;
    };

    /// Sets the variable from the bytes a record kept: a value of size bytes, a text with its terminator, or a
    /// colour's serialized form. database is the one the record names (null for a host variable).
    using Restore = Tarn::ErrorStatus (*)(KoDbDatabase* database, const SysVarUndoDescriptor* descriptor,
                                          const void* bytes, std::uint32_t size);

    std::uint32_t tag = kTag;
    /// The variable's name in capitals.
    const char16_t* name;
    /// The size of the saved value in bytes; 0 for a value of varying size (a text or a colour). The value
    /// passed to the recording is then a null-terminated char16_t text, or a SerializedValue for a colour.
    std::int32_t size;
    /// The kind of the value; kColorKind in the upper half marks a colour.
    std::int32_t kind;
    /// Null for a host variable whose bytes are copied back to the recorded address.
    Restore restore = nullptr;

    bool isColor() const { return (kind >> 16) == kColorKind; }
};
