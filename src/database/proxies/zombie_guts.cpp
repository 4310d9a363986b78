/*
 * Holds what a proxy knows of the object it stands for: the format version of its data and the
 * number of its real class. Setting the class number also counts an instance in the class map of
 * the owner's database, provided there is an owner that lies in one. The name lookup uses the
 * stored number with the database it is given, while resurrection needs the owner.
 */
#include <kodb/database/objects/object.h>
#include <kodb/database/proxies/zombie_guts.h>
#include <kodb/foundation/basics/format_versions.h>

#include "database/proxies/class_map.h"
#include "database/proxies/proxy_class.h"

KoDbZombieGuts::KoDbZombieGuts(Kind kind) : mKind(kind), mVersion(KoDb::kZsf2010), mMaintenance(KoDb::kMReleaseCurrent)
{}

KoDbZombieGuts::~KoDbZombieGuts() = default;

void KoDbZombieGuts::setVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance)
{
    mVersion = version;
    mMaintenance = maintenance;
}

std::uint32_t KoDbZombieGuts::versionWord() const
{
    // Version 29 with maintenance 6 packs to 0x0006001D, and setVersionWord splits it again.
    return (static_cast<std::uint32_t>(mVersion) & 0xFFFF) | (static_cast<std::uint32_t>(mMaintenance) << 16);
}

void KoDbZombieGuts::setVersionWord(std::uint32_t word)
{
    setVersion(static_cast<KoDb::KoDbZsfVersion>(word & 0xFFFF),
               static_cast<KoDb::MaintenanceReleaseVersion>(word >> 16));
}

Tarn::ErrorStatus KoDbZombieGuts::setRealClassId(std::uint32_t number)
{
    mRealClassNumber = number;
    KoDbDatabase* database = mOwner ? mOwner->database() : nullptr;
    if (number == 0 || !database)
        return Tarn::eOk;
    KoRxClassDictionary& classes = kodb::classMapOf(*database);
    // The number is already stored here, so it stays set even when eNoClassId is returned.
    if (number != kNoClass && static_cast<std::int64_t>(number) > classes.highestNumber())
        return Tarn::eNoClassId;
    classes.countInstance(static_cast<std::int32_t>(number));
    return Tarn::eOk;
}

const char16_t* KoDbZombieGuts::ztxNameForVersion(KoDbDatabase* database, KoDb::KoDbZsfVersion) const
{
    const KoDbClassInfo* info =
        database ? kodb::classMapOf(*database).classInfo(static_cast<std::int32_t>(mRealClassNumber)) : nullptr;
    return info && info->ztxName && *info->ztxName ? info->ztxName : nullptr;
}

Tarn::ErrorStatus KoDbZombieGuts::resurrect(KoDbObject*& newObject)
{
    newObject = nullptr;
    if (!mOwner)
        return Tarn::eOk;
    return kodb::proxies::makeRealObject(*mOwner, *this, newObject);
}
