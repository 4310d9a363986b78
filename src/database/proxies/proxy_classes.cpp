#include "database/proxies/proxy_classes.h"

#include <kodb/database/proxies/proxy.h>
#include <kodb/database/proxies/proxy_entity_data.h>
#include <kodb/database/proxies/zombie.h>

#include "runtime/classes/class_table.h"

namespace kodb {
namespace {

const ClassEntry kProxyClasses[] = {
    KODB_CLASS(KoDbProxyObject),        KODB_CLASS(KoDbProxyEntity),     KODB_CLASS(KoDbZombieObject),
    KODB_CLASS(KoDbZombieEntity),       KODB_CLASS(KoDbProxyEntityData), KODB_CLASS(KoDbProxyObjectWrapper),
    KODB_CLASS(KoDbProxyEntityWrapper),
};

} // namespace

KODB_FOLDER_TABLE(proxiesClassTable, kProxyClasses)

} // namespace kodb
