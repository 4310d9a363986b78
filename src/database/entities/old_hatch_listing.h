#pragma once

class KoDbDatabase;
class KoDbEntity;

namespace kodb {

/// Lists the pattern, spacing or scale, angle and associativity that a block reference of an old-style hatch block
/// keeps in the extended data of the application "TARN"; nothing when it keeps none. The database gives the base
/// angle.
void listOldHatchData(const KoDbEntity& reference, const KoDbDatabase* database);

} // namespace kodb
