// The header's dimension variables are filed as a dimension-style data set.

#include <kodb/database/header/header.h>
#include <kodb/symbols/dim_styles/dim_style_data.h>

#include "database/header/dimension_filing.h"

namespace kodb {

Tarn::ErrorStatus fileHeaderDimensionVariables(KoDbHeader& header, KoDbZsfFiler* filer, bool reading)
{
    KoDmDimstyleData data(header.database());
    for (std::size_t i = 0; i < kDimVarCount; ++i)
        data.storeValue(dimVarKey(i), header.value(dimVarKey(i)));
    if (!reading)
        return data.zsfOut(filer);
    const Tarn::ErrorStatus status = data.zsfIn(filer, false);
    // What was read before a failure is kept, as for the other header variables.
    for (std::size_t i = 0; i < kDimVarCount; ++i)
        header.storeValue(dimVarKey(i), data.value(dimVarKey(i)));
    return status;
}

} // namespace kodb
