#pragma once

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>

#include <cstdint>

namespace kodb::tabledata {

/// The groups that open and close the records of table data.
inline constexpr std::int16_t kGroupBegin = 1;
inline constexpr std::int16_t kGroupEnd = 309;

KoDbObjectId idOf(const resbuf& item);
KoString textOf(const resbuf& item);
/// eInvalidZtxCode unless the next group opens a record; the filer's status when there is none.
Tarn::ErrorStatus expectBegin(KoDbZtxFiler* filer);

/// Reads the groups of a record up to its end group. A group that take refuses is given back to the filer and
/// ends the record. The filer's status at the end; running out of groups counts as the end.
template <typename Take>
Tarn::ErrorStatus readGroups(KoDbZtxFiler* filer, Take take)
{
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype == kGroupEnd)
            break;
        if (!take(item)) {
            (void)filer->pushBackItem();
            break;
        }
    }
    const Tarn::ErrorStatus status = filer->filerStatus();
    return status == Tarn::eEndOfFile ? Tarn::eOk : status;
}

} // namespace kodb::tabledata
