// The exchange records of indexes and the layer filter.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>

#include "blocks/indexes/spatial_index_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <cmath>
#include <vector>

namespace {

// The groups of the index classes' subclasses.
enum Group : std::int16_t {
    kGroupUpdatedAt = 40, // the index's stamp
    // The spatial index's
    kGroupFrameValue = 40, // the frame's scale and origin of each axis
    kGroupOverflowCount = 90,
    kGroupOverflowEntity = 330, // an entity without a box
    kGroupStoreSize = 90,
    kGroupStoreChunk = 310,
    kGroupStoreEnd = 1,
};

// Half a millisecond, in days: a stamp read back lands on the millisecond it was written at.
constexpr double kHalfMillisecond = 5.787037037037037e-9;
constexpr const char16_t* kStoreEnd = u"END KODBSPATIALINDEX BINARY DATA";
constexpr std::size_t kChunk = 127;

// Reads the next item; false at the end of the object's data.
bool nextItem(KoDbZtxFiler* filer, resbuf& item)
{
    item = resbuf{};
    return filer->readResBuf(&item) == Tarn::eOk;
}

} // namespace

// The stamp goes out in local time, as a Julian date with the time as its fraction.
Tarn::ErrorStatus KoDbIndex::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbIndex");
    const KoDbDate local = lastUpdatedAt();
    return filer->writeDouble(kGroupUpdatedAt, local.julianFraction(), 16);
}

Tarn::ErrorStatus KoDbIndex::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbIndex"))
        return filer->filerStatus();
    resbuf item;
    if (!nextItem(filer, item) || item.restype != kGroupUpdatedAt) {
        filer->setError(u"Real (group code 40) expected");
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eMissingZtxField;
    }
    const double value = item.resval.rreal + kHalfMillisecond;
    const double days = std::floor(value);
    KoDbDate stamp;
    stamp.setJulianDate(static_cast<std::int32_t>(days),
                        static_cast<std::int32_t>((value - days) * KoDbDate::kMsecsPerDay));
    if (!(stamp == KoDbDate()))
        stamp.localToUniversal();
    mUpdatedAt = stamp;
    // An index read from an exchange file keeps no contents: the next update builds it.
    mNeedsFullRebuild = true;
    return filer->filerStatus();
}

// The layer filter: its names.

Tarn::ErrorStatus KoDbLayerFilter::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status == Tarn::eOk)
        status = filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbFilter");
    if (status == Tarn::eOk)
        status = filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbLayerFilter");
    for (std::int32_t i = 0; i < layerCount() && status == Tarn::eOk; ++i) {
        const char16_t* name = nullptr;
        (void)getAt(i, name);
        status = filer->writeString(kodb::ztx::kLayerName, name);
    }
    return status;
}

Tarn::ErrorStatus KoDbLayerFilter::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    if (!filer->atSubclassData(u"KoDbFilter"))
        filer->resetFilerStatus();
    if (!filer->atSubclassData(u"KoDbLayerFilter"))
        return filer->filerStatus();
    std::vector<std::u16string> names;
    resbuf item;
    while (nextItem(filer, item)) {
        if (item.restype != kodb::ztx::kLayerName) {
            filer->setError(Tarn::eInvalidZtxCode, u"Layer Name (group code 8) expected");
            break;
        }
        names.emplace_back(item.resval.rstring ? item.resval.rstring : u"");
    }
    while (layerCount() > 0) {
        const char16_t* name = nullptr;
        (void)getAt(0, name);
        const std::u16string first = name;
        (void)remove(first.c_str());
    }
    for (const std::u16string& name : names)
        (void)add(name.c_str());
    return filer->filerStatus();
}

// The spatial index: the frame, the entities without a box, and the tree's byte stream in binary chunks. A read
// keeps none of it: the tree is built again at the next update.

Tarn::ErrorStatus KoDbSpatialIndex::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbIndex::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSpatialIndex& imp = *mImp;
    status = filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSpatialIndex");
    for (int axis = 0; axis < 3 && status == Tarn::eOk; ++axis) {
        status = filer->writeDouble(kGroupFrameValue, imp.frame.scale[axis]);
        if (status == Tarn::eOk)
            status = filer->writeDouble(kGroupFrameValue, imp.frame.origin[axis]);
    }
    if (status == Tarn::eOk)
        status = filer->writeInt32(kGroupOverflowCount, static_cast<std::int32_t>(imp.overflow.size()));
    for (std::size_t i = 0; i < imp.overflow.size() && status == Tarn::eOk; ++i)
        status = filer->writeObjectId(kGroupOverflowEntity, imp.overflow[i]);
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    const bool old = filer->zsfVersion(version, maintenance) != Tarn::eOk || version < KoDb::kZsf2000;
    std::vector<std::uint8_t> store = kodb::indexes::encodeTree(imp.root.get(), old);
    if (status == Tarn::eOk)
        status = filer->writeInt32(kGroupStoreSize, static_cast<std::int32_t>(store.size()));
    for (std::size_t at = 0; at < store.size() && status == Tarn::eOk; at += kChunk) {
        const std::size_t length = std::min(kChunk, store.size() - at);
        status = filer->writeBChunk(kGroupStoreChunk, kds_binary{static_cast<std::int16_t>(length),
                                                                 reinterpret_cast<char*>(store.data() + at)});
    }
    if (status == Tarn::eOk)
        status = filer->writeString(kGroupStoreEnd, kStoreEnd);
    return status;
}

Tarn::ErrorStatus KoDbSpatialIndex::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbIndex::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbSpatialIndex"))
        return filer->filerStatus();
    resbuf item;
    // Each group the format puts here has its own complaint when something else stands in its place.
    const auto expect = [&](std::int16_t code, const char16_t* complaint) {
        if (nextItem(filer, item) && item.restype == code)
            return true;
        if (complaint)
            filer->setError(Tarn::eInvalidZtxCode, complaint);
        else
            filer->setError(Tarn::eInvalidZtxCode, u"\nError: expected group code %d", code);
        return false;
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    for (int value = 0; value < 6 && status == Tarn::eOk; ++value)
        if (!expect(kGroupFrameValue, u"Real (group code 40) expected"))
            status = Tarn::eInvalidZtxCode;
    std::int32_t overflow = 0;
    if (status == Tarn::eOk && expect(kGroupOverflowCount, u"Count (Group code 90) expected"))
        overflow = item.resval.rlong;
    else
        status = Tarn::eInvalidZtxCode;
    for (std::int32_t i = 0; i < overflow && status == Tarn::eOk; ++i)
        if (!expect(kGroupOverflowEntity, u"Handle (group code 330) expected"))
            status = Tarn::eInvalidZtxCode;
    if (status == Tarn::eOk && !expect(kGroupStoreSize, nullptr))
        status = Tarn::eInvalidZtxCode;
    while (status == Tarn::eOk) {
        if (!nextItem(filer, item)) {
            status = Tarn::eZtxReadAborted;
            break;
        }
        if (item.restype == kGroupStoreEnd) {
            break;
        }
        if (item.restype != kGroupStoreChunk)
            status = Tarn::eZtxReadAborted;
    }
    reset();
    setNeedsFullRebuild(true);
    return status != Tarn::eOk ? status : filer->filerStatus();
}
