#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbHeader;
class KoDbZsfFiler;

namespace kodb {

/// Files the header's dimension variables as the dimension-style data of the filer's format keeps them; the
/// values read are stored unchecked where that data stores them so. Defined by the dimension styles.
Tarn::ErrorStatus fileHeaderDimensionVariables(KoDbHeader& header, KoDbZsfFiler* filer, bool reading);

} // namespace kodb
