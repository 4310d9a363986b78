// The filing of block elements, and what the filing of their kinds shares.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/parametric/dynblocks/block_element.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/element_imp.h"

namespace kodb::dynblocks {

bool isBefore55(std::int32_t version, std::int32_t maintenance)
{
    return version < KoDb::kZsf2007 || (version == KoDb::kZsf2007 && maintenance < 55);
}

bool isFrom(std::int32_t version, std::int32_t maintenance, std::int32_t from)
{
    return version > KoDb::kZsf2007 || (version == KoDb::kZsf2007 && maintenance >= from);
}

Tarn::ErrorStatus readZtxGroups(KoDbZtxFiler* filer, std::initializer_list<ZtxGroup> groups, std::uint32_t& met)
{
    return readZtxGroups(filer, std::span<const ZtxGroup>(groups.begin(), groups.size()), met);
}

Tarn::ErrorStatus readZtxGroups(KoDbZtxFiler* filer, std::span<const ZtxGroup> groups, std::uint32_t& met)
{
    resbuf item{};
    while (!filer->atEndOfObject()) {
        // At the marker of the next class the filer stops as at the end of the record.
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const ZtxGroup* match = nullptr;
        for (const ZtxGroup& group : groups)
            if (group.code == item.restype) {
                match = &group;
                break;
            }
        if (!match) {
            (void)filer->pushBackItem();
            break;
        }
        match->take(item);
        met |= match->bit;
    }
    return filer->filerStatus() == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidResBuf;
}

Tarn::ErrorStatus checkRequired(KoDbZtxFiler* filer, std::uint32_t met, std::initializer_list<RequiredGroup> groups)
{
    for (const RequiredGroup& group : groups)
        if (group.required && (met & group.bit) == 0)
            return kodb::refuseMissingZtxGroup(filer, group.code);
    return Tarn::eOk;
}

} // namespace kodb::dynblocks

using namespace kodb::dynblocks;

namespace {

// The version pair that an element records with its data: that of the release it is written for.
constexpr std::uint32_t kCurrentVersion = 27;
constexpr std::uint32_t kCurrentMaintenance = 53;
constexpr std::uint32_t kVersion2007 = 25;
constexpr std::uint32_t kMaintenance2007 = 104;

enum Group : std::int16_t {
    kGroupName = 300,
    kGroupVersion = 98,
    kGroupMaintenance = 99,
    kGroupAlert = 1071,
};

constexpr std::uint32_t kMetName = 1;
constexpr std::uint32_t kMetAlert = 2;
constexpr std::uint32_t kMetVersion = 4;
constexpr std::uint32_t kMetMaintenance = 8;

template <class Filer>
bool writesCurrentRelease(Filer* filer)
{
    std::int32_t version = 0;
    std::int32_t maintenance = 0;
    filerRelease(filer, version, maintenance);
    return version > KoDb::kZsf2007;
}

} // namespace

Tarn::ErrorStatus KoDbBlockElement::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEvalConnectable::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlockElement* imp = impOf(this);
    const bool current = writesCurrentRelease(filer);
    (void)filer->writeString(imp->name);
    (void)filer->writeUInt32(current ? kCurrentVersion : kVersion2007);
    (void)filer->writeUInt32(current ? kCurrentMaintenance : kMaintenance2007);
    (void)filer->writeUInt32(imp->alertState);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockElement::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (KoDbEvalConnectable::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    if (carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    KoDbImpBlockElement* imp = impOf(this);
    std::int32_t version = 0;
    std::int32_t maintenance = 0;
    filerRelease(filer, version, maintenance);
    (void)filer->readString(imp->name);
    imp->alertState = 0;
    if (isFrom(version, maintenance, 61) && !isFrom(version, maintenance, 63))
        (void)filer->readUInt32(&imp->alertState);
    if (isBefore55(version, maintenance) || isFrom(version, maintenance, 63)) {
        (void)filer->readUInt32(&imp->version);
        (void)filer->readUInt32(&imp->maintenanceVersion);
        (void)filer->readUInt32(&imp->alertState);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockElement::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEvalConnectable::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockElement* imp = impOf(this);
    const bool current = writesCurrentRelease(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockElement");
    (void)filer->writeString(kGroupName, imp->name);
    (void)filer->writeUInt32(kGroupVersion, current ? kCurrentVersion : kVersion2007);
    (void)filer->writeUInt32(kGroupMaintenance, current ? kCurrentMaintenance : kMaintenance2007);
    (void)filer->writeUInt32(kGroupAlert, imp->alertState);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockElement::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus base = KoDbEvalConnectable::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockElement"))
        return filer->filerStatus();
    KoDbImpBlockElement* imp = impOf(this);
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read = readZtxGroups(
        filer,
        {
            {kGroupName, kMetName,
             [&](const resbuf& item) { imp->name = item.resval.rstring ? item.resval.rstring : u""; }},
            {kGroupAlert, kMetAlert, [&](const resbuf& item) { imp->alertState = item.resval.rlong != 0 ? 1 : 0; }},
            {kGroupVersion, kMetVersion,
             [&](const resbuf& item) { imp->version = static_cast<std::uint32_t>(item.resval.rlong); }},
            {kGroupMaintenance, kMetMaintenance,
             [&](const resbuf& item) { imp->maintenanceVersion = static_cast<std::uint32_t>(item.resval.rlong); }},
        },
        met);
    if (read != Tarn::eOk)
        return read;
    std::int32_t version = 0;
    std::int32_t maintenance = 0;
    filerRelease(filer, version, maintenance);
    const bool before55 = isBefore55(version, maintenance);
    const bool versioned = before55 || isFrom(version, maintenance, 63);
    return checkRequired(filer, met,
                         {
                             {kGroupName, kMetName, true},
                             {kGroupAlert, kMetAlert, before55 || isFrom(version, maintenance, 61)},
                             {kGroupVersion, kMetVersion, versioned},
                             {kGroupMaintenance, kMetMaintenance, versioned},
                         });
}
