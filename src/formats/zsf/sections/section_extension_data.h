#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>
#include <vector>

class KoDbZsfFiler;

namespace kodb::zsf {

/// Typed values that a section of the drawing file carries behind its own data, named after the section
/// ("DbHeader", "ClassDictionary", "SummaryInfo"). Values are copies the object owns.
class SectionExtensionData
{
public:
    enum class Type : std::uint8_t { integer = 1, real = 2, text = 3, binary = 4 };
    struct Item
    {
        std::uint32_t key = 0;
        Type type = Type::integer;
        std::uint32_t integer = 0;
        double real = 0.0;
        std::u16string text;
        std::vector<std::uint8_t> bytes;
    };

    explicit SectionExtensionData(const char16_t* sectionName) : mName(sectionName) {}

    Tarn::ErrorStatus addInt32(std::uint32_t key, std::uint32_t value);
    Tarn::ErrorStatus addDouble(std::uint32_t key, double value);
    Tarn::ErrorStatus addString(std::uint32_t key, const char16_t* text);
    /// eMustBeNonZero for no bytes, with nothing added.
    Tarn::ErrorStatus addBinary(std::uint32_t key, const std::uint8_t* bytes, std::uint32_t length);

    /// The first value, the count and the items. Reading replaces the items by those read; the count always
    /// matches the items, so what was read is written again. A binary length beyond the bytes left gives
    /// eFilerError, with the items read before it kept.
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler& filer) const;
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler& filer, std::size_t bytesLeft);

    const std::vector<Item>& items() const { return mItems; }
    const char16_t* name() const { return mName; }

private:
    const char16_t* mName;
    std::int32_t mFirst = 0;
    std::vector<Item> mItems;
};

} // namespace kodb::zsf
