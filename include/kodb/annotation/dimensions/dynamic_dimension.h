#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbDimension;
class KoDbDimData;
class KoDbEntity;
class KoGePoint3d;

/// What a dimension shown while a grip is dragged measures, as the entity that made it numbers its quantities,
/// with a number and data of the entity's handed through to its value-change callback.
class KODB_API KoDimAppData
{
public:
    KoDimAppData(std::int32_t kind, double value, void* data) : mKind(kind), mValue(value), mData(data) {}
    virtual ~KoDimAppData();

    std::int32_t kind() const { return mKind; }
    double value() const { return mValue; }
    void* data() const { return mData; }

private:
    std::int32_t mKind = 0;
    double mValue = 1.0;
    void* mData = nullptr;
};

/// Told the value that the user typed into a dimension of a grip; answers the offset that the grip moves by.
using KoDbDimDataSetValueFunc = KoGeVector3d (*)(KoDbDimData* record, KoDbEntity* entity, double value,
                                                 const KoGeVector3d& offset);

/// A dimension that the host shows while a grip is dragged: a dimension in no database, the entity it belongs to,
/// the host's flags and the entity's application data. The record owns the dimension and the application data.
class KODB_API KoDbDimData
{
public:
    /// The host shows the dimension while the grip is hovered or dragged.
    static constexpr std::int32_t kEditable = 1;
    /// The user may type a value into it.
    static constexpr std::int32_t kFocal = 4;
    /// The first dimension of a pair that a grip shows.
    static constexpr std::int32_t kFirstOfPair = 32;

    KoDbDimData(KoDbDimension* dimension, KoDbObjectId owner);
    ~KoDbDimData();
    KoDbDimData(const KoDbDimData&) = delete;
    KoDbDimData& operator=(const KoDbDimData&) = delete;

    KoDbDimension* dimension() const { return mDimension.get(); }
    KoDbObjectId ownerId() const { return mOwner; }
    std::int32_t bitFlags() const { return mFlags; }
    void setBitFlags(std::int32_t flags) { mFlags = flags; }
    KoDimAppData* appData() const { return mAppData.get(); }
    void setAppData(KoDimAppData* appData);
    KoDbDimDataSetValueFunc setValueFunc() const { return mSetValue; }
    void setSetValueFunc(KoDbDimDataSetValueFunc func) { mSetValue = func; }

private:
    std::unique_ptr<KoDbDimension> mDimension;
    KoDbObjectId mOwner;
    std::int32_t mFlags = 0;
    std::unique_ptr<KoDimAppData> mAppData;
    KoDbDimDataSetValueFunc mSetValue = nullptr;
};

/// An aligned dimension of a grip, with the working drawing's defaults and its length units and precision, on the
/// layer given (none: the default's). editable and focal set those flags; extraFlags are added. The caller owns
/// the record.
KODB_API KoDbDimData* kodbCreateDynamicAlignedDimension(std::int32_t kind, KoDbObjectId owner,
                                                        const KoGePoint3d& xLine2Point, const KoGePoint3d& xLine1Point,
                                                        const KoGePoint3d& dimLinePoint, const KoGeVector3d& normal,
                                                        KoDbObjectId layer, double elevation, double value, bool focal,
                                                        bool editable, void* data, std::int32_t extraFlags = 0);
/// The same for a three-point angular dimension, with the working drawing's angle units and precision (surveyor's
/// units become decimal degrees). The point after the first leg is not read.
KODB_API KoDbDimData*
kodbCreateDynamic3PointAngularDimension(std::int32_t kind, KoDbObjectId owner, const KoGePoint3d& centerPoint,
                                        const KoGePoint3d& xLine1Point, const KoGePoint3d& unused,
                                        const KoGePoint3d& xLine2Point, const KoGePoint3d& arcPoint,
                                        const KoGeVector3d& normal, KoDbObjectId layer, double elevation, double value,
                                        bool focal, bool editable, void* data, std::int32_t extraFlags = 0);
/// Adds a record to the records of a grip unless it is there already.
KODB_API void kodbAddGripDimension(std::vector<KoDbDimData*>& records, KoDbDimData* record);
