#pragma once

class KoDbDatabase;
class KoDbObject;

namespace kodb {

/// Whether the per-scale data of an object are in memory: false while a read leaves them in the extension
/// dictionary, to be loaded when first asked for.
bool scalesLoaded(const KoDbObject* object);

/// Once an exchange file is read: every text whose height came at the size of its default scale gets its height
/// at scale 1 again.
void applyPendingTextHeights(KoDbDatabase& database);

} // namespace kodb
