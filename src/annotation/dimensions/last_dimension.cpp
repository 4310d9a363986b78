// The last dimension that a document made or laid out, for the host to continue from.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/last_dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_component.h>

#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/working_database.h"

namespace {

KoDbGlobals* currentGlobals()
{
    return kodbCurrentGlobals(kodbHostApplicationServices());
}

} // namespace

namespace ShareDB {

KoDmComponent* getLastDim()
{
    KoDbGlobals* globals = currentGlobals();
    return globals ? static_cast<KoDmComponent*>(globals->lastDimension()) : nullptr;
}

Tarn::ErrorStatus setLastDim(KoDbObjectId id)
{
    KoDbGlobals* globals = currentGlobals();
    if (!globals)
        return Tarn::eNullObjectPointer;
    globals->setLastDimension(new KoDmComponent(id), id.isValid() ? id.database() : nullptr);
    return Tarn::eOk;
}

Tarn::ErrorStatus setLastDim(KoDbDimension* dimension)
{
    KoDbGlobals* globals = currentGlobals();
    if (!globals)
        return Tarn::eNullObjectPointer;
    globals->setLastDimension(nullptr);
    if (!dimension)
        return Tarn::eOk;
    const KoDbObjectId id = dimension->objectId();
    if (id.isNull())
        globals->setLastDimension(new KoDmComponent(static_cast<KoDbObject*>(dimension)));
    else
        globals->setLastDimension(new KoDmComponent(id), dimension->database());
    return Tarn::eOk;
}

KoDbDimension* openLastDim()
{
    KoDmComponent* handle = getLastDim();
    if (!handle)
        return nullptr;
    KoDbObject* object = handle->open(KoDb::kForRead);
    KoDbDimension* dimension = KoDbDimension::cast(object);
    if (!dimension) {
        handle->close();
        return nullptr;
    }
    KoDbDatabase* database = dimension->database();
    if (!database)
        return dimension;
    if (database == kodb::dimensions::workingDatabase() && dimension->ownerId() == database->currentSpaceId())
        return dimension;
    handle->close();
    return nullptr;
}

void closeLastDim()
{
    if (KoDmComponent* handle = getLastDim())
        handle->close();
}

KoDbDimension* cloneLastDim()
{
    KoDbDimension* dimension = openLastDim();
    if (!dimension)
        return nullptr;
    KoDbDimension* copy = KoDbDimension::cast(dimension->clone());
    closeLastDim();
    return copy;
}

} // namespace ShareDB

// Only the kinds that a host continues from are recorded: a dimension of a drawing when that is the host's working
// drawing, one in no drawing as a copy of its own.
void KoDbImpDimension::recordLastDimension()
{
    KoDbDimension& dimension = *this->dimension();
    const bool continued = KoDbRotatedDimension::cast(&dimension) || KoDbAlignedDimension::cast(&dimension) ||
                           KoDb3PointAngularDimension::cast(&dimension) ||
                           KoDb2LineAngularDimension::cast(&dimension) || KoDbOrdinateDimension::cast(&dimension);
    if (!continued)
        return;
    if (KoDbDatabase* database = dimension.database()) {
        if (database == kodb::dimensions::workingDatabase())
            (void)ShareDB::setLastDim(&dimension);
        return;
    }
    // The dimension in no drawing that the record holds already is the record's own: a copy of it recorded in its
    // place would delete it while it is laid out.
    if (KoDmComponent* held = ShareDB::getLastDim()) {
        KoDbObjectId id;
        held->get(id);
        if (id.isNull() && held->open(KoDb::kForRead) == &dimension)
            return;
    }
    KoRxObject* made = dimension.clone();
    KoDbDimension* copy = KoDbDimension::cast(made);
    if (!copy) {
        delete made;
        return;
    }
    (void)ShareDB::setLastDim(copy);
}
