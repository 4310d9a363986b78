#pragma once

#include <cstdint>

namespace kodb::dimvar {

/// The group code of each dimension variable, as its row of the table of variables gives it: the code by which
/// dimension styles, overrides and their extended data name the variable.
enum DimensionVariableCode : std::int16_t {
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, code, ...) key = code,
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
};

/// The variables of the older releases that two of today's replace: DIMUNIT by DIMLUNIT and DIMFRAC, DIMFIT by
/// DIMATFIT and DIMTMOVE.
constexpr std::int16_t kLegacyDimunit = 270;
constexpr std::int16_t kLegacyDimfit = 287;

/// The arrowheads by name, as the older releases keep them, where DIMBLK, DIMBLK1 and DIMBLK2 now hold ids.
constexpr std::int16_t kLegacyDimblkName = 5;
constexpr std::int16_t kLegacyDimblk1Name = 6;
constexpr std::int16_t kLegacyDimblk2Name = 7;

} // namespace kodb::dimvar
