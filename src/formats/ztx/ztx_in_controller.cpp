// The state that a read of an exchange file keeps besides its records: the linetypes that entities name are
// looked up once and remembered, the most recent first, as an entity tends to name the linetype of the one before.

#include <kodb/database/core/database.h>

#include "database/entities/entity_references.h"
#include "formats/ztx/ztx_in_controller.h"

namespace kodb::ztx {

const KoDbZtxInController::CachedLinetype* KoDbZtxInController::cachedLinetype(const char16_t* name)
{
    if (!name)
        return nullptr;
    const std::u16string_view wanted(name);
    for (auto at = mLinetypes.begin(); at != mLinetypes.end(); ++at)
        if (at->name == wanted) {
            mLinetypes.splice(mLinetypes.begin(), mLinetypes, at);
            return &mLinetypes.front();
        }
    KoDbObjectId id;
    if (kodb::linetypeForName(mDatabase, std::u16string(wanted), id) != Tarn::eOk || id.isNull())
        return nullptr;
    mLinetypes.push_front({std::u16string(wanted), id});
    return &mLinetypes.front();
}

KoDbObjectId KoDbZtxInController::lookupLinetype(const char16_t* name)
{
    const CachedLinetype* found = cachedLinetype(name);
    return found ? found->id : KoDbObjectId::kNull;
}

void KoDbZtxInController::setDatabase(KoDbDatabase& database)
{
    mDatabase = &database;
    mLinetypes.clear();
}

} // namespace kodb::ztx
