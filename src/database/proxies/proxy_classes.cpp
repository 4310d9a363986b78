/*
 * Collects the proxy classes, their entity data and the wrappers in one list, from which the table
 * macro defines proxiesClassTable; the order here is the order of registration.
 */
#include "database/proxies/proxy_classes.h"

#include <kodb/database/proxies/proxy.h>
#include <kodb/database/proxies/proxy_entity_data.h>
#include <kodb/database/proxies/zombie.h>

#include "runtime/classes/class_table.h"

namespace kodb {
namespace {

constexpr auto kProxyClasses = classList<KoDbProxyObject, KoDbProxyEntity, KoDbZombieObject, KoDbZombieEntity,
                                         KoDbProxyEntityData, KoDbProxyObjectWrapper, KoDbProxyEntityWrapper>;

} // namespace

KODB_FOLDER_TABLE(proxiesClassTable, kProxyClasses)

} // namespace kodb
