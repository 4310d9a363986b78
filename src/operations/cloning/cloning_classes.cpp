/*
 * Builds, at compile time, the list of run-time classes that cloning uses and exposes it through
 * cloningClassTable; a class left out of the list is not in that table.
 */
#include "operations/cloning/cloning_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/database/ids/id_mapping.h>
#include <kodb/operations/cloning/long_transaction.h>

#include "operations/cloning/clone_filers.h"

namespace kodb {
namespace {

constexpr auto kCloningClasses = classList<KoDbIdMapping, KoDbIdMappingIter, KoDbDeepCloneFiler, KoDbWblockCloneFiler,
                                           Numbered<KoDbLongTransaction, 76>>;

} // namespace

KODB_FOLDER_TABLE(cloningClassTable, kCloningClasses)

} // namespace kodb
