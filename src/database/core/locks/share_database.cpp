#include <kodb/database/core/database.h>
#include <kodb/database/core/share_database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>

namespace {

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

KoGeMatrix3d ucsToWorld(const KoDbDatabase& database)
{
    const KoGeVector3d xAxis = database.ucsxdir();
    const KoGeVector3d yAxis = database.ucsydir();
    KoGeMatrix3d matrix;
    matrix.setCoordSystem(database.ucsorg(), xAxis, yAxis, xAxis.crossProduct(yAxis));
    return matrix;
}

} // namespace

namespace ShareDB {

Tarn::ErrorStatus getCurrentDatabase(KoDbDatabase*& database)
{
    database = workingDatabase();
    return database ? Tarn::eOk : Tarn::eNoDatabase;
}

Tarn::ErrorStatus getBlockTableFromCurrentDatabase(KoDbSymbolTable*& table, KoDb::OpenMode mode)
{
    table = nullptr;
    KoDbDatabase* database = nullptr;
    if (const Tarn::ErrorStatus status = getCurrentDatabase(database); status != Tarn::eOk)
        return status;
    return database->getBlockTable(table, mode);
}

const std::u16string& getCachedComputerName()
{
    static const std::u16string name = kodb::platform::computerName().substr(0, 15);
    return name;
}

int inCurrentUcsXY(const KoGeVector3d& vector)
{
    const KoDbDatabase* database = workingDatabase();
    if (!database)
        return 0;
    const KoGeVector3d zAxis = database->ucsxdir().crossProduct(database->ucsydir());
    return vector.isCodirectionalTo(zAxis) ? 1 : 0;
}

int getUcs2Wcs(KoGeMatrix3d& matrix)
{
    const KoDbDatabase* database = workingDatabase();
    if (!database)
        return 0;
    matrix = ucsToWorld(*database);
    return 1;
}

int getWcs2Ucs(KoGeMatrix3d& matrix)
{
    const KoDbDatabase* database = workingDatabase();
    if (!database)
        return 0;
    matrix = ucsToWorld(*database).inverse();
    return 1;
}

void xformWcs2Ucs(KoGeVector3d& vector)
{
    if (const KoDbDatabase* database = workingDatabase())
        vector.transformBy(ucsToWorld(*database).inverse());
}

void xformWcs2Ucs(KoGePoint3d& point)
{
    if (const KoDbDatabase* database = workingDatabase())
        point.transformBy(ucsToWorld(*database).inverse());
}

void xformEcs2Ucs(KoGeVector3d& vector, const KoGeVector3d& normal)
{
    vector.transformBy(KoGeMatrix3d().setToPlaneToWorld(normal));
    xformWcs2Ucs(vector);
}

void xformEcs2Ucs(KoGePoint3d& point, const KoGeVector3d& normal)
{
    point.transformBy(KoGeMatrix3d().setToPlaneToWorld(normal));
    xformWcs2Ucs(point);
}

} // namespace ShareDB

namespace DbUtil {

Tarn::ErrorStatus validateId(KoDbObjectId id, const KoRxClass* requiredClass, std::uint32_t flags)
{
    if (id.isNull())
        return (flags & kRejectNull) != 0 ? Tarn::eNullObjectId : Tarn::eOk;
    KoDbStub* stub = id.stub();
    if ((flags & kRequireStub) != 0 && !KoDbHandleTable::isValid(stub))
        return Tarn::eInvalidInput;
    if (!id.isResident()) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead, true);
        if (opened != Tarn::eOk)
            return opened;
        (void)object->close();
        if (!id.isResident())
            return Tarn::ePermanentlyErased;
    }
    // The object in memory answers for itself, whoever holds it open.
    const KoDbObject* object = stub->forwarded()->residentObject();
    if (!object)
        return Tarn::ePermanentlyErased;
    const KoRxClass* objectClass = object->isA();
    const bool erased = object->isErased();
    if (!objectClass)
        return Tarn::eNoClassId;
    if ((flags & kExactClass) != 0 && objectClass != requiredClass)
        return Tarn::eNotThatKindOfClass;
    if (requiredClass && !objectClass->isDerivedFrom(requiredClass))
        return Tarn::eNotThatKindOfClass;
    if ((flags & kRejectErased) != 0 && erased)
        return Tarn::eWasErased;
    if ((flags & kRejectForwarding) != 0 && stub->isForwarding())
        return Tarn::eInvalidInput;
    return Tarn::eOk;
}

} // namespace DbUtil
