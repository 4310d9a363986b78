// The filing of a dimension's per-scale data, in drawing files and exchange files, after the base data of every
// per-scale data object.

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/host/host_services.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/messages.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The group codes of the context data in the exchange format.
#include "annotation/dimensions/context_data/dimension_context_data_groups.h"

// The required groups in the order they are checked; the flip groups only from data version 1 on.
constexpr std::array<std::int16_t, 10> kRequired = {
    kGroupTextLocation, kGroupTextRotation, kGroupDimtofl,  kGroupDimsoxd,         kGroupDimatfit,
    kGroupDimtix,       kGroupDimtmove,     kGroupOwnBlock, kGroupDefTextLocation, kGroupOverrideMask};
constexpr std::array<std::int16_t, 3> kRequiredFlips = {kGroupFlipArrow, kGroupFirstFlipped, kGroupSecondFlipped};

bool readsWithoutOwnBlock(KoDb::FilerType type)
{
    return type == KoDb::kCopyFiler || type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler;
}

// Reads a fit value that a drawing file keeps as a flag only.
bool readFitValue(KoDbZsfFiler* filer, std::int32_t& value)
{
    if (filer->isFileFiler()) {
        std::int32_t flag = 0;
        if (filer->readBoolean(&flag) != Tarn::eOk)
            return false;
        value = flag != 0 ? 1 : 0;
        return true;
    }
    return filer->readInt32(&value) == Tarn::eOk;
}

void writeFitValue(KoDbZsfFiler* filer, std::int32_t value)
{
    if (filer->isFileFiler())
        (void)filer->writeBoolean(value != 0 ? 1 : 0);
    else
        (void)filer->writeInt32(value);
}

// The block of that name in the drawing, or the status of the failure to find it.
Tarn::ErrorStatus blockNamed(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id)
{
    if (!database)
        return Tarn::eNoDatabase;
    KoDbBlockTable* table = nullptr;
    Tarn::ErrorStatus status = database->getSymbolTable(table, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = table->getAt(name, id);
    (void)table->close();
    return status;
}

std::int32_t dataVersionOf(const KoDbDimensionObjectContextData* data)
{
    return KoDbImpObjectContextData::of(data)->classVersion;
}

} // namespace

Tarn::ErrorStatus KoDbDimensionObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpDimensionObjectContextData& d = *dimensionImp();
    const KoDbDimensionScaleValues& v = d.values;
    (void)filer->writePoint2d(v.textLocation);
    (void)filer->writeBool(v.defTextLocation);
    (void)filer->writeDouble(v.textRotation);
    (void)filer->writeHardPointerId(KoDbHardPointerId(v.blockIndex));
    (void)filer->writeBool(d.ownDimBlock);
    (void)filer->writeBool(v.dimtofl);
    (void)filer->writeBool(v.dimsoxd);
    writeFitValue(filer, v.dimatfit);
    (void)filer->writeBool(v.dimtix);
    writeFitValue(filer, v.dimtmove);
    (void)filer->writeUInt8(v.overrideMask);
    (void)filer->writeBool(v.flipArrow);
    (void)filer->writeBool(v.arrowFirstIsFlipped);
    (void)filer->writeBool(v.arrowSecondIsFlipped);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpDimensionObjectContextData& d = *dimensionImp();
    d.recomputeDimBlock = false;
    d.toBeRemoved = false;
    KoDbDimensionScaleValues v = d.values;
    KoDbHardPointerId block;
    bool own = false;
    if (filer->readPoint2d(&v.textLocation) != Tarn::eOk || filer->readBool(&v.defTextLocation) != Tarn::eOk ||
        filer->readDouble(&v.textRotation) != Tarn::eOk || filer->readHardPointerId(&block) != Tarn::eOk ||
        filer->readBool(&own) != Tarn::eOk || filer->readBool(&v.dimtofl) != Tarn::eOk ||
        filer->readBool(&v.dimsoxd) != Tarn::eOk || !readFitValue(filer, v.dimatfit) ||
        filer->readBool(&v.dimtix) != Tarn::eOk || !readFitValue(filer, v.dimtmove) ||
        filer->readUInt8(&v.overrideMask) != Tarn::eOk)
        return filer->filerStatus();
    if (dataVersionOf(this) > 0 &&
        (filer->readBool(&v.flipArrow) != Tarn::eOk || filer->readBool(&v.arrowFirstIsFlipped) != Tarn::eOk ||
         filer->readBool(&v.arrowSecondIsFlipped) != Tarn::eOk))
        return filer->filerStatus();
    v.blockIndex = block;
    d.values = v;
    // A copy never owns the block of its source.
    d.ownDimBlock = own && !readsWithoutOwnBlock(filer->filerType());
    (void)setModified(true);
    (void)kodb::takeFitOverridesBack(*this);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpDimensionObjectContextData& d = *dimensionImp();
    const KoDbDimensionScaleValues& v = d.values;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbDimensionObjectContextData");
    const std::u16string name = kodb::exchangeBlockName(v.blockIndex, filer);
    if (!name.empty())
        (void)filer->writeString(kGroupBlockName, name.c_str());
    (void)filer->writeBool(kGroupOwnBlock, d.ownDimBlock);
    (void)filer->writePoint2d(kGroupTextLocation, v.textLocation);
    (void)filer->writeBool(kGroupDefTextLocation, v.defTextLocation);
    (void)filer->writeDouble(kGroupTextRotation, v.textRotation);
    (void)filer->writeBool(kGroupDimtofl, v.dimtofl);
    (void)filer->writeBool(kGroupDimsoxd, v.dimsoxd);
    (void)filer->writeInt16(kGroupDimatfit, static_cast<std::int16_t>(v.dimatfit));
    (void)filer->writeBool(kGroupDimtix, v.dimtix);
    (void)filer->writeInt16(kGroupDimtmove, static_cast<std::int16_t>(v.dimtmove));
    (void)filer->writeInt8(kGroupOverrideMask, static_cast<std::int8_t>(v.overrideMask));
    (void)filer->writeBool(kGroupFlipArrow, v.flipArrow);
    (void)filer->writeBool(kGroupFirstFlipped, v.arrowFirstIsFlipped);
    (void)filer->writeBool(kGroupSecondFlipped, v.arrowSecondIsFlipped);
    return filer->filerStatus();
}

// A block table that cannot be opened, like a name the drawing lacks, fails the read with its status: a damaged
// or foreign file must not stop the program.
Tarn::ErrorStatus KoDbDimensionObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus base = KoDbAnnotScaleObjectContextData::ztxInFields(filer);
    if (base != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : base;
    if (!filer->atSubclassData(u"KoDbDimensionObjectContextData"))
        return filer->filerStatus();
    // The drawing being read names the block; an object not yet in it looks in the filer's or the working one.
    KoDbDatabase* database = this->database();
    if (!database)
        database = filer->database();
    if (!database && kodbHostApplicationServices())
        database = kodbHostApplicationServices()->workingDatabase();
    KoDbImpDimensionObjectContextData& d = *dimensionImp();
    KoDbDimensionScaleValues v = d.values;
    bool own = d.ownDimBlock;
    std::vector<std::int16_t> seen;
    Tarn::ErrorStatus status = Tarn::eOk;
    resbuf item{};
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        const bool flag = item.resval.rint != 0;
        switch (item.restype) {
        case kGroupBlockName: {
            KoDbObjectId block;
            const Tarn::ErrorStatus found = blockNamed(database, item.resval.rstring, block);
            if (found != Tarn::eOk) {
                filer->setError(found, kodb::messageText(kodb::msg::ztxDimensionBlockMissing),
                                item.resval.rstring ? item.resval.rstring : u"");
                return found;
            }
            v.blockIndex = block;
            break;
        }
        case kGroupOwnBlock: own = flag; break;
        case kGroupTextLocation: v.textLocation = KoGePoint2d(item.resval.rpoint[0], item.resval.rpoint[1]); break;
        case kGroupDefTextLocation: v.defTextLocation = flag; break;
        case kGroupTextRotation: v.textRotation = item.resval.rreal; break;
        case kGroupDimtofl: v.dimtofl = flag; break;
        case kGroupDimsoxd: v.dimsoxd = flag; break;
        case kGroupDimatfit: v.dimatfit = static_cast<std::int16_t>(item.resval.rint); break;
        case kGroupDimtix: v.dimtix = flag; break;
        case kGroupDimtmove: v.dimtmove = static_cast<std::int16_t>(item.resval.rint); break;
        case kGroupOverrideMask: v.overrideMask = static_cast<std::uint8_t>(item.resval.rint); break;
        case kGroupFlipArrow: v.flipArrow = flag; break;
        case kGroupFirstFlipped: v.arrowFirstIsFlipped = flag; break;
        case kGroupSecondFlipped: v.arrowSecondIsFlipped = flag; break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
        seen.push_back(item.restype);
    }
    if (status != Tarn::eOk && status != Tarn::eEndOfFile)
        return status;
    const auto missing = [&seen](std::int16_t code) { return std::find(seen.begin(), seen.end(), code) == seen.end(); };
    for (const std::int16_t code : kRequired)
        if (missing(code))
            return kodb::refuseMissingZtxGroup(filer, code);
    if (dataVersionOf(this) != 0)
        for (const std::int16_t code : kRequiredFlips)
            if (missing(code))
                return kodb::refuseMissingZtxGroup(filer, code);
    d.values = v;
    d.ownDimBlock = own;
    d.recomputeDimBlock = false;
    d.toBeRemoved = false;
    (void)setModified(true);
    return filer->filerStatus();
}

// The aligned and rotated kinds

Tarn::ErrorStatus KoDbAlignedDimensionObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return filer->writePoint3d(alignedImp()->dimLinePoint);
}

Tarn::ErrorStatus KoDbAlignedDimensionObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoGePoint3d point;
    if (filer->readPoint3d(&point) != Tarn::eOk)
        return filer->filerStatus();
    alignedImp()->dimLinePoint = point;
    (void)setModified(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAlignedDimensionObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbAlignedDimensionObjectContextData");
    (void)filer->writePoint3d(kGroupKindPoint, alignedImp()->dimLinePoint);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAlignedDimensionObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbAlignedDimensionObjectContextData"))
        return kodb::refuseMissingZtxGroup(filer, kGroupKindPoint);
    bool seen = false;
    KoGePoint3d point;
    Tarn::ErrorStatus read = Tarn::eOk;
    resbuf item{};
    while ((read = filer->readResBuf(&item)) == Tarn::eOk) {
        if (item.restype != kGroupKindPoint)
            return kodb::refuseZtxGroup(filer, item.restype);
        point = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        seen = true;
    }
    if (read != Tarn::eOk && read != Tarn::eEndOfFile)
        return read;
    if (!seen)
        return kodb::refuseMissingZtxGroup(filer, kGroupKindPoint);
    alignedImp()->dimLinePoint = point;
    (void)setModified(true);
    return filer->filerStatus();
}
