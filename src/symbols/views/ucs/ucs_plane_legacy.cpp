// A coordinate system moved between a plane and a legacy entity record.

#include <kodb/database/legacy/legacy_record.h>
#include <kodb/symbols/views/ucs_plane.h>

namespace {

// The first three 3D-point slots of a record hold origin, X axis and Y axis.
constexpr int kOriginSlot = 0;
constexpr int kXAxisSlot = 3;
constexpr int kYAxisSlot = 6;

KoGeVector3d slotVector(const erstruc& record, int slot)
{
    // The slot accessors give addresses for reading and writing alike; nothing is written here.
    auto& slots = const_cast<erstruc&>(record);
    return {*slots.er3dPoint(slot), *slots.er3dPoint(slot + 1), *slots.er3dPoint(slot + 2)};
}

} // namespace

void KoDbUcsPlaneDeleter::operator()(KoDbUcsPlane* plane) const
{
    delete plane;
}

void KoDbUcsPlane::fromE(const erstruc* record)
{
    if (!record)
        return;
    if (record->ucsPlane) {
        *this = *record->ucsPlane;
        return;
    }
    mOrigin = KoGePoint3d::kOrigin + slotVector(*record, kOriginSlot);
    const KoGeVector3d xAxis = slotVector(*record, kXAxisSlot);
    const KoGeVector3d yAxis = slotVector(*record, kYAxisSlot);
    if (xAxis.isZeroLength() || yAxis.isZeroLength()) {
        mXAxis = KoGeVector3d::kXAxis;
        mYAxis = KoGeVector3d::kYAxis;
    } else {
        mXAxis = xAxis;
        mYAxis = yAxis;
    }
    mElevation = record->elevation;
    mUcs = record->objectId;
    mLockCount = 0;
}

void KoDbUcsPlane::toE(erstruc* record) const
{
    if (record)
        record->ucsPlane.reset(new KoDbUcsPlane(*this));
}
