#include <kodb/database/proxies/zombie_guts.h>

KoDbZombieGuts::KoDbZombieGuts(Kind kind) : mKind(kind), mVersion(KoDb::kZsf2010), mMaintenance(KoDb::kMReleaseCurrent)
{}

KoDbZombieGuts::~KoDbZombieGuts() = default;

void KoDbZombieGuts::setVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance)
{
    mVersion = version;
    mMaintenance = maintenance;
}
