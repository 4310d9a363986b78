#include "database/ids/reference_check.h"

namespace kodb {

Tarn::ErrorStatus checkOwnReference(const KoDbDatabase* database, KoDbObjectId id)
{
    if (id.isNull() || id.isMarker())
        return Tarn::eOk;
    if (!id.isValid())
        return Tarn::eInvalidInput;
    return database && id.database() != database ? Tarn::eWrongDatabase : Tarn::eOk;
}

} // namespace kodb
