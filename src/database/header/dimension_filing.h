#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

class KoDbDatabase;
class KoDbHeader;
class KoDbZsfFiler;

namespace kodb {

/// Files the header's dimension variables as the dimension-style data of the filer's format keeps them; the
/// values read are stored unchecked where that data stores them so. Defined by the dimension styles.
Tarn::ErrorStatus fileHeaderDimensionVariables(KoDbHeader& header, KoDbZsfFiler* filer, bool reading);

/// Whether the block of an id is annotative, which no arrowhead may be; a null id or a block that cannot be read
/// is not. Defined by the dimension styles.
bool isAnnotativeBlock(KoDbObjectId id);

/// Puts a style that becomes current first in the dimension style table's recent styles (its parent for a child
/// style); nothing happens for one that cannot be listed. Defined by the dimension styles.
void noteDimStyleUsed(KoDbDatabase* database, KoDbObjectId style);

} // namespace kodb
