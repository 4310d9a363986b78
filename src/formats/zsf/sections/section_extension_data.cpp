// Typed values behind a section's own data.

#include "formats/zsf/sections/section_extension_data.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/strings/ko_string.h>

namespace kodb::zsf {

// Holds keyed values of four types and moves them to and from a filer as one run: a leading 32-bit
// value, the item count, then each item as key, type byte and payload. The add functions append
// without looking for an equal key, so duplicates stay in the order added. An item fills only the
// field its type names, and the others keep their defaults. Writing and reading must agree on the
// payload of each type, as nothing in the run marks where an item ends.
Tarn::ErrorStatus SectionExtensionData::addInt32(std::uint32_t key, std::uint32_t value)
{
    Item item;
    item.key = key;
    item.type = Type::integer;
    item.integer = value;
    mItems.push_back(std::move(item));
    return Tarn::eOk;
}

Tarn::ErrorStatus SectionExtensionData::addDouble(std::uint32_t key, double value)
{
    Item item;
    item.key = key;
    item.type = Type::real;
    item.real = value;
    mItems.push_back(std::move(item));
    return Tarn::eOk;
}

Tarn::ErrorStatus SectionExtensionData::addString(std::uint32_t key, const char16_t* text)
{
    Item item;
    item.key = key;
    item.type = Type::text;
    // Null text is kept as an empty string, unlike null bytes in addBinary, which are refused.
    item.text = text ? text : u"";
    mItems.push_back(std::move(item));
    return Tarn::eOk;
}

Tarn::ErrorStatus SectionExtensionData::addBinary(std::uint32_t key, const std::uint8_t* bytes, std::uint32_t length)
{
    if (length == 0 || !bytes)
        return Tarn::eMustBeNonZero;
    Item item;
    item.key = key;
    item.type = Type::binary;
    item.bytes.assign(bytes, bytes + length);
    mItems.push_back(std::move(item));
    return Tarn::eOk;
}

Tarn::ErrorStatus SectionExtensionData::zsfOut(KoDbZsfFiler& filer) const
{
    (void)filer.writeInt32(mFirst);
    (void)filer.writeInt32(static_cast<std::int32_t>(mItems.size()));
    for (const Item& item : mItems) {
        if (filer.filerStatus() != Tarn::eOk)
            break;
        (void)filer.writeUInt32(item.key);
        (void)filer.writeUInt8(static_cast<std::uint8_t>(item.type));
        switch (item.type) {
        case Type::integer: (void)filer.writeUInt32(item.integer); break;
        case Type::real: (void)filer.writeDouble(item.real); break;
        case Type::text: (void)filer.writeString(item.text.c_str()); break;
        case Type::binary:
            (void)filer.writeUInt32(static_cast<std::uint32_t>(item.bytes.size()));
            (void)filer.writeBytes(item.bytes.data(), static_cast<std::uint32_t>(item.bytes.size()));
            break;
        }
    }
    return filer.filerStatus();
}

Tarn::ErrorStatus SectionExtensionData::zsfIn(KoDbZsfFiler& filer, std::size_t bytesLeft)
{
    std::int32_t first = 0;
    std::int32_t count = 0;
    (void)filer.readInt32(&first);
    (void)filer.readInt32(&count);
    if (filer.filerStatus() != Tarn::eOk)
        return filer.filerStatus();
    // Up to here a failed read leaves the object as it was; from here on the old items are gone,
    // even when the count is refused below.
    mFirst = first;
    mItems.clear();
    // Every item takes at least its key and its type.
    if (count < 0 || static_cast<std::size_t>(count) * 5 > bytesLeft)
        return Tarn::eFilerError;
    // Taken behind the two leading values, whose 8 bytes are part of bytesLeft and are added back
    // to the used count below.
    const std::int64_t start = filer.tell();
    for (std::int32_t i = 0; i < count && filer.filerStatus() == Tarn::eOk; ++i) {
        Item item;
        std::uint8_t type = 0;
        (void)filer.readUInt32(&item.key);
        (void)filer.readUInt8(&type);
        item.type = static_cast<Type>(type);
        switch (item.type) {
        case Type::integer: (void)filer.readUInt32(&item.integer); break;
        case Type::real: (void)filer.readDouble(&item.real); break;
        case Type::text: {
            KoString text;
            (void)filer.readString(text);
            item.text = text.kwszPtr() ? text.kwszPtr() : u"";
            break;
        }
        case Type::binary: {
            std::uint32_t length = 0;
            (void)filer.readUInt32(&length);
            // The length comes from the file: it cannot pass the bytes left in the section.
            const std::int64_t used = filer.tell() - start + 8;
            // The minimum keeps the subtraction from wrapping below zero. With a byte filer and 40
            // bytes left at the call, a first binary item has used 8 + 4 + 1 + 4 = 17, so a length
            // of 23 passes and 24 fails.
            if (used < 0 || length > bytesLeft - std::min<std::size_t>(bytesLeft, static_cast<std::size_t>(used))) {
                // The break leaves only the switch; the status set here keeps the item out of the
                // list and ends the loop.
                filer.setFilerStatus(Tarn::eFilerError);
                break;
            }
            item.bytes.resize(length);
            (void)filer.readBytes(item.bytes.data(), length);
            break;
        }
        }
        if (filer.filerStatus() == Tarn::eOk)
            mItems.push_back(std::move(item));
    }
    return filer.filerStatus();
}

} // namespace kodb::zsf
