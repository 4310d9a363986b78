#pragma once

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/point3d.h>

#include "database/filers/exchange/ztx_refusals.h"

namespace kodb {

inline KoGePoint3d dimensionPointOf(const resbuf& item)
{
    return {item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]};
}

/// Reads the groups of a kind's subclass, each through take, which answers whether the group belongs. A missing
/// marker answers the filer's status; a group that does not belong is pushed back and refused.
template <class Take>
Tarn::ErrorStatus readDimensionSubclass(KoDbZtxFiler* filer, const char16_t* marker, Take take)
{
    if (!filer->atSubclassData(marker))
        return filer->filerStatus();
    Tarn::ErrorStatus status = Tarn::eOk;
    resbuf item{};
    while ((status = filer->readResBuf(&item)) == Tarn::eOk)
        if (!take(item))
            return refuseZtxGroup(filer, item.restype);
    return status == Tarn::eEndOfFile ? Tarn::eOk : status;
}

} // namespace kodb
