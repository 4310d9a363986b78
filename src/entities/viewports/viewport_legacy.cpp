// The viewport in the old entity record: its rectangle, its record's index and its coordinate system.

#include <kodb/database/legacy/legacy_record.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/views/ucs_plane.h>

#include "entities/viewports/viewport_imp.h"

namespace {

// The slots of the record that a viewport fills.
constexpr int kCenterSlot = 24;
constexpr int kWidthSlot = 1;
constexpr int kHeightSlot = 2;
constexpr int kRecordIndexSlot = 24;
constexpr int kUcsSavedSlot = 0;
constexpr int kIconUnlockedSlot = 1;

KoDbDatabase* hostWorkingDatabase()
{
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbViewport::fillLegacyRecord(erstruc& record) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record); status != Tarn::eOk)
        return status;
    const KoDbImpViewport& v = *viewportImp();
    record.setKind(v.tcode());
    double* center = record.er3dPoint(kCenterSlot);
    center[0] = v.center.x;
    center[1] = v.center.y;
    center[2] = v.center.z;
    *record.erReal(kWidthSlot) = v.width;
    *record.erReal(kHeightSlot) = v.height;
    *record.erInt(kRecordIndexSlot) = static_cast<std::int16_t>(getIndexFromId(v.vxRecord, kMemberViewportEntity));
    *record.erInt(kUcsSavedSlot) = v.ucsSavedWithViewport ? 1 : 0;
    *record.erInt(kIconUnlockedSlot) = v.ucsIconUnlocked ? 1 : 0;
    v.ucs.toE(&record);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::setFromLegacyRecord(const erstruc& record)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record); status != Tarn::eOk)
        return status;
    auto& slots = const_cast<erstruc&>(record);
    KoDbImpViewport& v = *viewportImp();
    const double* center = slots.er3dPoint(kCenterSlot);
    v.center.set(center[0], center[1], center[2]);
    v.width = *slots.erReal(kWidthSlot);
    v.height = *slots.erReal(kHeightSlot);
    v.vxRecord = getIdFromIndex(*slots.erInt(kRecordIndexSlot), kMemberViewportEntity, hostWorkingDatabase());
    v.ucsSavedWithViewport = *slots.erInt(kUcsSavedSlot) != 0;
    v.ucsIconUnlocked = *slots.erInt(kIconUnlockedSlot) != 0;
    v.ucs.fromE(&record);
    return Tarn::eOk;
}
