#pragma once

#include <cstdint>

namespace kodb::dimvar {

/// The group codes by which a dimension's overrides name the dimension variables that the grip and dynamic
/// dimensions set.
enum DimensionVariableCode : std::int16_t {
    kDimjogang = 50,
    kDimse1 = 75,
    kDimse2 = 76,
    kDimarcsym = 90,
    kDimlfac = 144,
    kDimadec = 179,
    kDimdec = 271,
    kDimaunit = 275,
    kDimlunit = 277,
    kDimtmove = 279,
};

} // namespace kodb::dimvar
