#pragma once

class KoDbAnnotScaleObjectContextData;
class KoDbDatabase;
class KoDbObject;

namespace kodb {

/// Whether the per-scale data of an object are in memory: false while a read leaves them in the extension
/// dictionary, to be loaded when first asked for.
bool scalesLoaded(const KoDbObject* object);

/// The scale of a text's per-scale data: 1 where there are none, or none that can be read, or it is 0.
double scaleOfData(const KoDbAnnotScaleObjectContextData* data);

/// A height that a read left at the size of the default scale (`pending`) is brought to scale 1 by that scale's
/// data, once the object's scales are in memory; until then it waits.
void settlePendingHeight(const KoDbObject* object, const KoDbAnnotScaleObjectContextData* defaultData, bool& pending,
                         double& height);

/// Once an exchange file is read: every text whose height came at the size of its default scale gets its height
/// at scale 1 again.
void applyPendingTextHeights(KoDbDatabase& database);

} // namespace kodb
