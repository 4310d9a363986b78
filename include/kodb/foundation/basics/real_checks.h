#pragma once

#include <kodb/platform/export.h>

class KoGePoint3d;

namespace KoUtil {

/// Guards a real number from a file or a caller: accepts it (1) when it is an ordinary finite double within
/// -1e100 to 1e100, else overwrites it with the fallback (0). A negative zero first becomes +0. The two names are
/// for the caller's messages and are not used.
KODB_API int checkRealValue(double& value, double fallback, const char16_t* contextName, const char16_t* valueName);

} // namespace KoUtil

/// Checks of every coordinate (Z, then Y, then X) with checkRealValue and a fallback of 0; 1 only when all were
/// accepted. Each coordinate is checked and, if needed, replaced, whatever the others gave.
namespace VerifyReal {

/// Defined beside the points of the geometry library.
KODB_API int impCheck3dPoint(KoGePoint3d& point, const char16_t* name);
KODB_API int impCheck3dPoint(double point[3], const char16_t* name);
KODB_API int impCheck2dPoint(double point[2], const char16_t* name);
KODB_API int impCheckScalar(double& value, const char16_t* name);

} // namespace VerifyReal
