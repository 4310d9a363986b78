#pragma once

#include <cstdint>

namespace kodb {

/// The object type numbers of binary drawings that the symbol tables have. Each table's number is even and its
/// record's is the one after it.
inline constexpr std::uint16_t kBlockTableType = 48;
inline constexpr std::uint16_t kLayerTableType = 50;
inline constexpr std::uint16_t kTextStyleTableType = 52;
inline constexpr std::uint16_t kFontTableType = 54;
inline constexpr std::uint16_t kLinetypeTableType = 56;
inline constexpr std::uint16_t kAbstractViewTableType = 58;
inline constexpr std::uint16_t kViewTableType = 60;
inline constexpr std::uint16_t kUcsTableType = 62;
inline constexpr std::uint16_t kViewportTableType = 64;
inline constexpr std::uint16_t kRegAppTableType = 66;
inline constexpr std::uint16_t kDimStyleTableType = 68;
inline constexpr std::uint16_t kVxTableType = 70;

/// The object type number of the records of the table of `tableType`.
constexpr std::uint16_t recordTypeOf(std::uint16_t tableType)
{
    return static_cast<std::uint16_t>(tableType + 1);
}

/// Whether an object type number of a symbol table or record is a table's.
constexpr bool isTableType(std::uint16_t objectType)
{
    return objectType % 2 == 0;
}

} // namespace kodb
