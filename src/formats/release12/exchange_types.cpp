#include "formats/release12/exchange_types.h"

#include <kodb/database/legacy/legacy_record.h>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace kodb::release12 {

namespace {

struct TypeRow
{
    const char16_t* name;
    std::initializer_list<std::int16_t> codes;
    std::initializer_list<std::int16_t> required;
};

// The codes of each type in the order of its record's fields; the binary form's description of the same kind
// gives each field's kind and slot.
const TypeRow kRows[] = {
    {u"Invalid", {}, {}},
    {u"LINE", {10, 11, 210}, {10, 11}},
    {u"POINT", {10, 210, 50}, {10}},
    {u"CIRCLE", {10, 40, 210}, {10, 40}},
    {u"SHAPE", {10, 40, 70, 50, 71, 41, 51, 210}, {10, 40, 70}},
    {u"REPEAT", {}, {}},
    {u"ENDREP", {70, 71, 40, 41}, {70, 71, 40, 41}},
    {u"TEXT", {10, 40, 1, 50, 41, 51, 64, 71, 72, 11, 210, 73}, {10, 40, 1}},
    {u"ARC", {10, 40, 50, 51, 210}, {10, 40, 50, 51}},
    {u"TRACE", {10, 11, 12, 13, 210}, {10, 11, 12, 13}},
    {u"Invalid", {}, {}},
    {u"SOLID", {10, 11, 12, 13, 210}, {10, 11, 12, 13}},
    {u"BLOCK", {10, 30, 1, 3}, {10}},
    {u"ENDBLK", {}, {}},
    {u"INSERT", {65, 10, 41, 42, 50, 43, 70, 71, 44, 45, 210}, {65, 10}},
    {u"ATTDEF", {10, 40, 1, 3, 2, 70, 73, 50, 41, 51, 64, 71, 72, 11, 210, 74}, {10, 40, 1, 3, 2, 70}},
    {u"ATTRIB", {10, 40, 1, 2, 70, 73, 50, 41, 51, 64, 71, 72, 11, 210, 74}, {10, 40, 1, 2, 70}},
    {u"SEQEND", {}, {}},
    {u"Invalid", {}, {}},
    {u"POLYLINE", {70, 40, 41, 210, 71, 72, 73, 74, 75}, {}},
    {u"VERTEX", {10, 40, 41, 42, 70, 50, 71, 72, 73, 74}, {10}},
    {u"3DLINE", {10, 11, 210}, {10, 11}},
    {u"3DFACE", {10, 11, 12, 13, 70}, {10, 11, 12, 13}},
    {u"DIMENSION", {65, 10, 11, 12, 70, 1, 13, 14, 15, 16, 40, 50, 52, 53, 43, 54, 51, 210, 63, 41, 42}, {65, 10, 11}},
    {u"VIEWPORT", {10, 40, 41, 69}, {10, 40, 41, 69}},
};

std::array<ExchangeType, 25> makeTypes()
{
    std::array<ExchangeType, 25> types;
    for (int number = 0; number < 25; ++number) {
        const TypeRow& row = kRows[number];
        ExchangeType& type = types[static_cast<std::size_t>(number)];
        type.name = row.name;
        const KoDbLegacyRecordDescription* description = erdef(number);
        const KoDbLegacyField* field = description ? description->fields : nullptr;
        for (std::int16_t code : row.codes) {
            if (!field || field->type == 0)
                break;
            const bool required = std::find(row.required.begin(), row.required.end(), code) != row.required.end();
            type.fields.push_back({code, static_cast<std::uint8_t>(required ? 0 : 1), field->type, field->slot});
            ++field;
        }
    }
    return types;
}

} // namespace

const ExchangeType& exchangeType(int number)
{
    static const std::array<ExchangeType, 25> types = makeTypes();
    return types[static_cast<std::size_t>(number >= 0 && number < 25 ? number : 0)];
}

int exchangeTypeNamed(std::u16string_view name)
{
    for (int number = 1; number < 25; ++number)
        if (name == exchangeType(number).name && exchangeType(number).name != std::u16string_view(u"Invalid"))
            return number;
    return 0;
}

} // namespace kodb::release12
