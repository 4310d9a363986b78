#pragma once

#include <string>
#include <string_view>

class KoDbDatabase;
class KoDbEntity;

namespace kodb {

/// How a pattern name is shown in a listing: "_U" as the user-defined name, a style suffix by its word;
/// userDefined tells whether the user-defined name was used.
std::u16string shownHatchPattern(std::u16string_view name, bool& userDefined);

/// Lists the pattern, spacing or scale, angle and associativity that a block reference of an old-style hatch block
/// keeps in the extended data of the application "TARN"; nothing when it keeps none. The database gives the base
/// angle.
void listOldHatchData(const KoDbEntity& reference, const KoDbDatabase* database);

} // namespace kodb
