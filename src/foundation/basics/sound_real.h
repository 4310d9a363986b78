#pragma once

#include <kodb/foundation/basics/real_checks.h>

namespace kodb {

/// Whether a real number from a file is one that the real checks keep as it stands: finite and within range.
inline bool isSoundReal(double value)
{
    double checked = value;
    return VerifyReal::impCheckScalar(checked, nullptr) != 0 && checked == value;
}

} // namespace kodb
