#pragma once

class KoDbDatabase;

namespace kodb {

/// Once an exchange file is read: every text whose height came at the size of its default scale gets its height
/// at scale 1 again.
void applyPendingTextHeights(KoDbDatabase& database);

} // namespace kodb
