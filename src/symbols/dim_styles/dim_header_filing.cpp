// The header's dimension variables are filed as a dimension-style data set.

#include <kodb/database/header/header.h>
#include <kodb/database/header/round_trip.h>
#include <kodb/symbols/dim_styles/dim_style_data.h>

#include "database/header/dimension_filing.h"

namespace kodb {

namespace {

KoDmDimstyleData dataOf(const KoDbHeader& header)
{
    KoDmDimstyleData data(header.database());
    for (std::size_t i = 0; i < kDimVarCount; ++i)
        data.storeValue(dimVarKey(i), header.value(dimVarKey(i)));
    return data;
}

} // namespace

resbuf* headerDimensionRoundTripChain(const KoDbHeader& header)
{
    return dataOf(header).r14RoundTripResbuf();
}

Tarn::ErrorStatus restoreHeaderDimensionRoundTrip(KoDbHeader& header, const resbuf* chain)
{
    KoDmDimstyleData data = dataOf(header);
    const Tarn::ErrorStatus status = data.restoreFromR14RoundTripResbuf(chain);
    for (std::size_t i = 0; i < kDimVarCount; ++i)
        header.storeValue(dimVarKey(i), data.value(dimVarKey(i)));
    return status;
}

Tarn::ErrorStatus fileHeaderDimensionVariables(KoDbHeader& header, KoDbZsfFiler* filer, bool reading)
{
    KoDmDimstyleData data = dataOf(header);
    if (!reading)
        return data.zsfOut(filer);
    const Tarn::ErrorStatus status = data.zsfIn(filer, false);
    // What was read before a failure is kept, as for the other header variables.
    for (std::size_t i = 0; i < kDimVarCount; ++i)
        header.storeValue(dimVarKey(i), data.value(dimVarKey(i)));
    return status;
}

} // namespace kodb
