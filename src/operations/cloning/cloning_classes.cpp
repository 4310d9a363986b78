#include "operations/cloning/cloning_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/database/ids/id_mapping.h>
#include <kodb/operations/cloning/long_transaction.h>

#include "operations/cloning/clone_filers.h"

namespace kodb {
namespace {

const ClassEntry kCloningClasses[] = {
    KODB_CLASS(KoDbIdMapping),
    KODB_CLASS(KoDbIdMappingIter),
    KODB_CLASS(KoDbDeepCloneFiler),
    KODB_CLASS(KoDbWblockCloneFiler),
    KODB_NUMBERED_CLASS(KoDbLongTransaction, 76),
};

} // namespace

KODB_FOLDER_TABLE(cloningClassTable, kCloningClasses)

} // namespace kodb
