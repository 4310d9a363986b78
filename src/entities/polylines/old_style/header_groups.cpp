#include "entities/polylines/old_style/header_groups.h"

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/ztx_refusals.h"

namespace kodb::polylines {

Tarn::ErrorStatus readHeaderGroups(KoDbZtxFiler* filer, HeaderIntegers& integers)
{
    resbuf item{};
    Tarn::ErrorStatus read = Tarn::eOk;
    while ((read = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case 70:
        case 71:
        case 72:
        case 73:
        case 74:
        case 75: integers[item.restype - 70] = item.resval.rint; break;
        case 10:
        case 40:
        case 41:
        case 66:
        case 210: break;
        default: return refuseZtxGroup(filer, item.restype);
        }
    }
    return read == Tarn::eEndOfFile ? Tarn::eOk : read;
}

} // namespace kodb::polylines
