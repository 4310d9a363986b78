#include "formats/release12/exchange_types.h"

#include <kodb/database/legacy/legacy_record.h>
#include <kodb/formats/release12/exchange_descriptors.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace kodb::release12 {

namespace {

constexpr std::int32_t k3d = kLegacyExchangeThreeDimensional;
constexpr std::int32_t kAt = kLegacyExchangeAttribute;

// The lists of all types in one run: the types whose lists share storage stand one after the other, and each list
// that its type owns alone ends with 0.
constexpr std::int32_t kCodes[] = {0,
                                   // 1 LINE, at 1
                                   10, 11, 210, 0,
                                   // 2 POINT, at 5
                                   10, 210, 50, 0,
                                   // 3 CIRCLE, at 9
                                   10, 40, 210, 0,
                                   // 4 SHAPE at 13, running on into 6 ENDREP at 21, 7 TEXT at 25 and 8 ARC at 37
                                   10, 40, 70, 50, 71, 41, 51, 210, 70, 71, 40, 41, 10, 40, 1, 50, 41, 51, 64, 71, 72,
                                   11, 210, 73, 10, 40, 50, 51, 210, 0,
                                   // 9 TRACE and 11 SOLID, at 43
                                   10, 11, 12, 13, 210, 0,
                                   // 12 BLOCK at 49, running on into 14 INSERT at 53
                                   10, 30, 1, 3, 65, 10, 41, 42, 50, 43, 70, 71, 44, 45, 210, 0,
                                   // 15 ATTDEF at 65, running on into 16 ATTRIB at 81
                                   10, 40, 1, 3, 2, 70, 73, 50, 41, 51, 64, 71, 72, 11, 210, 74, 10 + kAt, 40 + kAt, 1,
                                   2, 70, 73, 50 + kAt, 41 + kAt, 51 + kAt, 64 + kAt, 71 + kAt, 72 + kAt, 11 + kAt,
                                   210 + kAt, 74 + kAt, 0,
                                   // 19 POLYLINE, at 97
                                   70, 40, 41, 210, 71, 72, 73, 74, 75, 0,
                                   // 20 VERTEX at 107, running on into 23 DIMENSION at 117
                                   10, 40, 41, 42, 70, 50, 71, 72, 73, 74, 65, 10, 11, 12, 70, 1, 13, 14, 15, 16, 40,
                                   50, 52, 53, 43, 54, 51, 210, 63, 41, 42, 0,
                                   // 21 3DLINE, at 139
                                   10 + k3d, 11 + k3d, 210, 0,
                                   // 22 3DFACE, at 143
                                   10 + k3d, 11 + k3d, 12 + k3d, 13 + k3d, 70, 0,
                                   // 24 VIEWPORT, at 149
                                   10, 40, 41, 69, 0};

constexpr KoDbLegacyExchangeType kTypes[kLegacyExchangeTypeCount] = {
    {u"Invalid", kCodes},        {u"LINE", kCodes + 1},     {u"POINT", kCodes + 5},    {u"CIRCLE", kCodes + 9},
    {u"SHAPE", kCodes + 13},     {u"REPEAT", kCodes},       {u"ENDREP", kCodes + 21},  {u"TEXT", kCodes + 25},
    {u"ARC", kCodes + 37},       {u"TRACE", kCodes + 43},   {u"Invalid", kCodes},      {u"SOLID", kCodes + 43},
    {u"BLOCK", kCodes + 49},     {u"ENDBLK", kCodes},       {u"INSERT", kCodes + 53},  {u"ATTDEF", kCodes + 65},
    {u"ATTRIB", kCodes + 81},    {u"SEQEND", kCodes},       {u"Invalid", kCodes},      {u"POLYLINE", kCodes + 97},
    {u"VERTEX", kCodes + 107},   {u"3DLINE", kCodes + 139}, {u"3DFACE", kCodes + 143}, {u"DIMENSION", kCodes + 117},
    {u"VIEWPORT", kCodes + 149},
};

// The codes that a type owns: from its start to the end of its list or to the start of the next type's list that
// runs on from it, without their flags.
std::vector<std::int16_t> ownCodes(int number)
{
    const std::int32_t* begin = kTypes[number].codes;
    const std::int32_t* end = begin;
    while (*end != 0)
        ++end;
    for (const KoDbLegacyExchangeType& other : kTypes)
        if (other.codes > begin && other.codes < end)
            end = other.codes;
    std::vector<std::int16_t> codes;
    for (const std::int32_t* code = begin; code != end; ++code)
        codes.push_back(
            static_cast<std::int16_t>(*code & ~(kLegacyExchangeThreeDimensional | kLegacyExchangeAttribute)));
    return codes;
}

// The groups that each type requires.
const std::initializer_list<std::int16_t> kRequired[kLegacyExchangeTypeCount] = {
    {},
    {10, 11},
    {10},
    {10, 40},
    {10, 40, 70},
    {},
    {70, 71, 40, 41},
    {10, 40, 1},
    {10, 40, 50, 51},
    {10, 11, 12, 13},
    {},
    {10, 11, 12, 13},
    {10},
    {},
    {65, 10},
    {10, 40, 1, 3, 2, 70},
    {10, 40, 1, 2, 70},
    {},
    {},
    {},
    {10},
    {10, 11},
    {10, 11, 12, 13},
    {65, 10, 11},
    {10, 40, 41, 69},
};

std::array<ExchangeType, 25> makeTypes()
{
    std::array<ExchangeType, 25> types;
    for (int number = 0; number < 25; ++number) {
        ExchangeType& type = types[static_cast<std::size_t>(number)];
        type.name = kTypes[number].name;
        const std::initializer_list<std::int16_t>& required = kRequired[number];
        const KoDbLegacyRecordDescription* description = erdef(number);
        const KoDbLegacyField* field = description ? description->fields : nullptr;
        for (std::int16_t code : ownCodes(number)) {
            if (!field || field->type == 0)
                break;
            const bool isRequired = std::find(required.begin(), required.end(), code) != required.end();
            type.fields.push_back({code, static_cast<std::uint8_t>(isRequired ? 0 : 1), field->type, field->slot});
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

const KoDbLegacyExchangeType* eztxdArr()
{
    return kodb::release12::kTypes;
}
