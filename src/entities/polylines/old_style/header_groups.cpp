/*
 * Reads an exchange record group by group into a small array of integers until the filer reports
 * the end or a failure.
 */
#include "entities/polylines/old_style/header_groups.h"

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"

namespace kodb::polylines {

Tarn::ErrorStatus readHeaderGroups(KoDbZtxFiler* filer, HeaderIntegers& integers)
{
    resbuf item{};
    Tarn::ErrorStatus read = Tarn::eOk;
    while ((read = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupFlags:
        case kGroupMeshM:
        case kGroupMeshN:
        case kGroupDensityM:
        case kGroupDensityN:
        // The code less 70 is the index: group 75 lands in integers[5], the last place of the
        // array.
        case kGroupCurveType: integers[item.restype - kGroupFlags] = item.resval.rint; break;
        case kGroupPoint:
        case kGroupStartWidth:
        case kGroupEndWidth:
        case kodb::ztx::kEntitiesFollow:
        case kodb::ztx::kNormal: break;
        default: return refuseZtxGroup(filer, item.restype);
        }
    }
    // The loop ends only on a status other than eOk, and the end of the record is the expected
    // one.
    return read == Tarn::eEndOfFile ? Tarn::eOk : read;
}

} // namespace kodb::polylines
