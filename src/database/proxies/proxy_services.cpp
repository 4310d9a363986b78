// What the filing of every object and entity asks of proxies.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zombie_guts.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/graphics/recording/command_buffer.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/proxy_services.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_class.h"
#include "database/proxies/proxy_records.h"

namespace kodb {

const char16_t* proxyRecordName(const KoDbObject& object, KoDb::KoDbZsfVersion version)
{
    if (!isZombie(object))
        return nullptr;
    const KoDbZombieGuts* guts = gutsOf(object);
    const bool entity = KoDbZombieEntity::cast(&object) != nullptr;
    const char16_t* own = entity ? u"TARN_PROXY_ENTITY" : u"TARN_PROXY_OBJECT";
    if (!guts)
        return own;
    const bool exchange = guts->gutsKind() == KoDbZombieGuts::kExchangeGuts;
    if (exchange && (guts->version() == version || static_cast<std::int32_t>(version) <= KoDb::kZsfR14)) {
        const char16_t* name = guts->ztxNameForVersion(object.database(), version);
        return name ? name : own;
    }
    return own;
}

Tarn::ErrorStatus writeProxyGraphicsGroups(const KoDbEntity& entity, KoDbZtxFiler* filer)
{
    if (filer->filerType() != KoDb::kFileFiler)
        return Tarn::eOk;
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    // A proxy written as a proxy record carries its graphics in its own groups.
    if (isZombie(entity)) {
        const KoDbZombieGuts* guts = gutsOf(entity);
        if (!guts || guts->gutsKind() != KoDbZombieGuts::kExchangeGuts ||
            !(guts->version() == version || static_cast<std::int32_t>(version) <= KoDb::kZsfR14))
            return Tarn::eOk;
    }
    const std::vector<std::uint8_t> bytes = recordGraphicsForSave(entity, version);
    if (bytes.empty())
        return Tarn::eOk;
    Tarn::ErrorStatus status =
        filer->writeInt32(kodb::ztx::kProxyGraphicsSize, static_cast<std::int32_t>(bytes.size()));
    constexpr std::size_t kChunk = 127;
    for (std::size_t at = 0; status == Tarn::eOk && at < bytes.size(); at += kChunk) {
        const std::size_t length = bytes.size() - at < kChunk ? bytes.size() - at : kChunk;
        status = filer->writeBChunk(kodb::ztx::kProxyGraphicsData,
                                    kds_binary{static_cast<std::int16_t>(length),
                                               reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data() + at))});
    }
    return status;
}

void takeProxyGraphicsGroups(KoDbEntity& entity, const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    (void)takeRecordGraphics(entity, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

Tarn::ErrorStatus eraseProxyAllowingIt(KoDbObject& object)
{
    KoDbClassInfo* info = nullptr;
    if (const KoDbZombieGuts* guts = gutsOf(object); guts && object.database())
        info = classMapOf(*object.database()).classInfo(static_cast<std::int32_t>(guts->realClassNumber()));
    if (!info)
        return object.erase(true);
    const std::uint32_t kept = info->proxyFlags;
    info->proxyFlags |= KoDbProxyFlags::kEraseAllowed;
    const Tarn::ErrorStatus status = object.erase(true);
    info->proxyFlags = kept;
    return status;
}

} // namespace kodb
