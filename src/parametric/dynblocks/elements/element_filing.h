#pragma once

// What the filing of every block element, grip and action shares: the release tests of a filer, the filers that
// carry no plain fields, and the exchange reader that takes a class's groups in any order.

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>

namespace kodb::dynblocks {

/// The id-translation, id and purge filers get none of a class's plain fields.
inline bool carriesNoPlainFields(KoDb::FilerType type)
{
    return type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler;
}

/// Before maintenance 55: a format version below 25, or 25 below maintenance 55.
bool isBefore55(std::int32_t version, std::int32_t maintenance);
/// From maintenance m: a format version of 26 or more, or 25 with a maintenance version of m or more.
bool isFrom(std::int32_t version, std::int32_t maintenance, std::int32_t from);

template <class Filer>
void filerRelease(Filer* filer, std::int32_t& version, std::int32_t& maintenance)
{
    KoDb::KoDbZsfVersion zsfVersion{};
    KoDb::MaintenanceReleaseVersion zsfMaintenance{};
    (void)filer->zsfVersion(zsfVersion, zsfMaintenance);
    version = static_cast<std::int32_t>(zsfVersion);
    maintenance = static_cast<std::int32_t>(zsfMaintenance);
}

/// One group of a class's exchange section: its code, the bit that marks it met, and what it sets.
struct ZtxGroup
{
    std::int16_t code;
    std::uint32_t bit;
    std::function<void(const resbuf&)> take;
};

/// Reads groups in any order until one of another code, which it gives back. met has the bits of the groups
/// read. eInvalidResBuf when the filer fails.
Tarn::ErrorStatus readZtxGroups(KoDbZtxFiler* filer, std::initializer_list<ZtxGroup> groups, std::uint32_t& met);
Tarn::ErrorStatus readZtxGroups(KoDbZtxFiler* filer, std::span<const ZtxGroup> groups, std::uint32_t& met);

/// The first group of the list whose bit is required but not met is reported missing: eMissingZtxField, the
/// filer's error naming it. eOk when none is.
struct RequiredGroup
{
    std::int16_t code;
    std::uint32_t bit;
    bool required;
};
Tarn::ErrorStatus checkRequired(KoDbZtxFiler* filer, std::uint32_t met, std::initializer_list<RequiredGroup> groups);

} // namespace kodb::dynblocks
