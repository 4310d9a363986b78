// The binary filing of the common entity data. One pair of operations serves drawing files and every in-memory
// filer; the filer's type and format version choose the fields.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/storage/container/format_versions.h>

#include "database/entities/entity_imp.h"
#include "database/filers/binary/compact_values.h"
#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/filer_writes.h"
#include "database/objects/space_services.h"

namespace {

// The colour word of the 2007 pre-release and later.
constexpr std::uint16_t kColorWordTransparency = 0x2000;
constexpr std::uint16_t kColorWordObject = 0x4000;
constexpr std::uint16_t kColorWordFull = 0x8000;

KoDbObjectId markerId(std::uint32_t marker)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(marker)));
}

// A two-bit code of the bit stream, the high bit first; a failed read leaves the filer's status to tell.
template <class Reads>
std::uint32_t readTwoBits(Reads& in)
{
    std::uint32_t code = 0;
    (void)kodb::readTwoBitCode(in, code);
    return code;
}

std::uint16_t colorWordOf(const KoDbImpEntity& entity)
{
    std::uint16_t word = entity.colorIndex();
    if (entity.secondWord() & KoDbImpEntity::kHasTransparency)
        word |= kColorWordTransparency;
    if (entity.secondWord() & KoDbImpEntity::kColorObject)
        word |= kColorWordObject;
    if (entity.secondWord() & KoDbImpEntity::kFullColor)
        word |= kColorWordFull;
    return word;
}

} // namespace

Tarn::ErrorStatus KoDbImpEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The drawing writer's own filer is written in line; every other through its operations.
    return kodb::withFilerWrites(filer, [&](auto& out) -> Tarn::ErrorStatus {
        // The form knows the type and version of the undo filer without asking it.
        const std::int32_t version = out.version();
        const KoDb::FilerType type = out.filerType();
        const bool file = type == KoDb::kFileFiler;
        const KoDbObjectId linetype = linetypeId();

        if (file && version < kVersionPlotStyles) {
            (void)out.writeHardPointerId(mLayer);
            const bool byLayer = linetypeMode() == kModeByLayer;
            (void)out.writeBool(byLayer);
            if (!byLayer)
                (void)out.writeHardPointerId(linetype);
        } else if (!file) {
            (void)out.writeHardPointerId(mLayer);
            if (type == KoDb::kWblockCloneFiler) {
                (void)out.writeUInt32(static_cast<std::uint32_t>(linetypeMode()) * 2u);
                if (linetypeMode() == kModeExplicit)
                    (void)out.writeHardPointerId(linetype);
            } else {
                (void)out.writeHardPointerId(linetype);
            }
            if (version >= kVersionMaterials) {
                (void)out.writeHardPointerId(materialId());
                (void)out.writeUInt8(shadowFlags());
            }
            if (version >= kVersionPlotStyles) {
                const Mode mode = plotStyleMode();
                (void)out.writeBoolean(mode & 1u);
                (void)out.writeBoolean((mode >> 1) & 1u);
                if (mode == kModeExplicit)
                    (void)out.writeHardPointerId(plotStyleSlotId());
            }
            if (type == KoDb::kIdFiler || type == KoDb::kPurgeFiler || type == KoDb::kIdXlateFiler)
                return out.status();
        }

        // Colour.
        if (file && version < kVersionFullColors && stub()) {
            // The neighbours in the owning block's list: one bit when their handles are the next lower and higher
            // ones (or a list end), else both as references.
            KoDbObjectId previous;
            KoDbObjectId next;
            (void)kodb::entityNeighbours(*stub(), previous, next);
            const std::uint64_t own = stub()->ownHandle().value();
            const bool consecutive = (previous.isNull() || previous.handle().value() + 1 == own) &&
                                     (next.isNull() || next.handle().value() == own + 1);
            (void)out.writeBool(consecutive);
            if (!consecutive) {
                (void)out.writeSoftPointerId(previous);
                (void)out.writeSoftPointerId(next);
            }
        }
        if (file && stub()) {
            if (version < kVersionFullColors) {
                (void)out.writeInt16(static_cast<std::int16_t>(colorIndex()));
            } else {
                const std::uint16_t word = colorWordOf(*this);
                (void)out.writeInt16(static_cast<std::int16_t>(word));
                if (word & kColorWordFull) {
                    if (word & kColorWordObject)
                        (void)out.writeHardPointerId(colorObjectId());
                    else
                        (void)out.writeInt32(static_cast<std::int32_t>(mColor));
                }
                if (word & kColorWordTransparency)
                    (void)out.writeInt32(static_cast<std::int32_t>(mTransparency.serializeOut()));
            }
        } else if (version >= kVersionFullColors) {
            const std::uint16_t word = colorWordOf(*this);
            (void)out.writeUInt16(word);
            if (word & kColorWordFull) {
                if (word & kColorWordObject)
                    (void)out.writeHardPointerId(colorObjectId());
                else
                    (void)out.writeUInt32(static_cast<std::uint32_t>(mColor));
            }
            if (word & kColorWordTransparency)
                (void)out.writeUInt32(mTransparency.serializeOut());
        } else {
            if (!stub()) {
                (void)out.writeInt32(0);
                (void)out.writeInt32(0);
            }
            (void)out.writeUInt16(colorIndex());
        }

        // Linetype scale, the references of newer files and the visibility.
        if (file && stub()) {
            (void)out.writeDouble(linetypeScale());
            if (version >= kVersionPlotStyles) {
                (void)out.writeHardPointerId(out.kNullsInvalidIds || mLayer.isValid() ? mLayer : KoDbObjectId::kNull);
                (void)kodb::writeTwoBitCode(out, linetypeMode());
                if (linetypeMode() == kModeExplicit)
                    (void)out.writeHardPointerId(linetypeSlotId());
                if (version >= kVersionMaterials) {
                    (void)kodb::writeTwoBitCode(out, materialMode());
                    if (materialMode() == kModeExplicit)
                        (void)out.writeHardPointerId(materialSlotId());
                    (void)out.writeUInt8(shadowFlags());
                }
                const Mode mode = plotStyleMode();
                (void)out.writeBool((mode & 1u) != 0);
                (void)out.writeBool((mode & 2u) != 0);
                if (mode == kModeExplicit)
                    (void)out.writeHardPointerId(plotStyleSlotId());
            }
            (void)out.writeInt16(static_cast<std::int16_t>(visibilityBits()));
        } else {
            (void)out.writeDouble(linetypeScale());
            (void)out.writeUInt16(visibilityBits());
        }
        if (version >= kVersionPlotStyles)
            (void)out.writeUInt8(lineWeightIndex());
        return out.status();
    });
}

void KoDbImpEntity::repairReadValues(KoDbAuditInfo& info)
{
    std::int32_t repaired = 0;
    if (!hasColorObject() && colorIndex() > kColorIndexNotSet) {
        storeColorIndex(256);
        ++repaired;
    }
    double scale = linetypeScale();
    if (!KoUtil::checkRealValue(scale, 1.0, nullptr, nullptr) || scale <= 0.0) {
        storeLinetypeScale(1.0);
        ++repaired;
    }
    info.errorsFound(repaired);
    info.errorsFixed(repaired);
}

Tarn::ErrorStatus KoDbImpEntity::zsfInFields(KoDbZsfFiler* filer)
{
    // The drawing reader's own filer is read in line; every other through its operations.
    return kodb::withFilerReads(filer, [&](auto& in) -> Tarn::ErrorStatus {
        const std::int32_t version = in.version();
        const KoDb::FilerType type = in.filerType();
        const bool file = type == KoDb::kFileFiler;

        if (file && version < kVersionPlotStyles) {
            KoDbHardPointerId layer;
            (void)in.readHardPointerId(&layer);
            mLayer = layer;
            bool byLayer = false;
            (void)in.readBool(&byLayer);
            if (byLayer) {
                storeMode(kLinetypeModeShift, kModeByLayer, kSlotLinetype);
            } else {
                KoDbHardPointerId linetype;
                (void)in.readHardPointerId(&linetype);
                storeLinetype(linetype);
            }
        } else if (!file) {
            KoDbHardPointerId layer;
            (void)in.readHardPointerId(&layer);
            mLayer = layer;
            if (type == KoDb::kWblockCloneFiler) {
                std::uint32_t twice = 0;
                (void)in.readUInt32(&twice);
                const Mode mode = static_cast<Mode>((twice / 2u) & 3u);
                if (mode == kModeExplicit) {
                    KoDbHardPointerId linetype;
                    (void)in.readHardPointerId(&linetype);
                    storeLinetype(linetype);
                } else {
                    storeMode(kLinetypeModeShift, mode, kSlotLinetype);
                }
            } else {
                KoDbHardPointerId linetype;
                (void)in.readHardPointerId(&linetype);
                storeLinetype(linetype);
            }
            if (version >= kVersionMaterials) {
                KoDbHardPointerId material;
                std::uint8_t shadows = 0;
                (void)in.readHardPointerId(&material);
                (void)in.readUInt8(&shadows);
                storeMaterial(material);
                storeShadowFlags(shadows);
            }
            if (version >= kVersionPlotStyles) {
                std::int32_t low = 0;
                std::int32_t high = 0;
                (void)in.readBoolean(&low);
                (void)in.readBoolean(&high);
                const std::uint32_t mode = (low ? 1u : 0u) | (high ? 2u : 0u);
                if (mode == kModeExplicit) {
                    KoDbHardPointerId plotStyle;
                    (void)in.readHardPointerId(&plotStyle);
                    storeMode(kPlotStyleModeShift, kModeExplicit, kSlotPlotStyle);
                    mSlots.setRaw(kSlotPlotStyle, plotStyle.asValue());
                } else {
                    storePlotStyle(markerId(mode));
                }
            }
            if (type == KoDb::kIdFiler || type == KoDb::kPurgeFiler || type == KoDb::kIdXlateFiler)
                return in.status();
        }
        if (in.status() != Tarn::eOk)
            return in.status();

        // Colour.
        if (file && version < kVersionFullColors && stub()) {
            bool consecutive = false;
            (void)in.readBool(&consecutive);
            KoDbSoftPointerId previous;
            KoDbSoftPointerId next;
            if (!consecutive) {
                (void)in.readSoftPointerId(&previous);
                (void)in.readSoftPointerId(&next);
            } else if (KoDbDatabase* db = stub()->database()) {
                // Consecutive neighbours are the handles next to this one.
                const KoDbHandle own = stub()->ownHandle();
                KoDbHandle lower(own.value() - 1);
                KoDbHandle higher(own.value() + 1);
                KoDbObjectId found;
                if (own.value() > 1 && db->getKoDbObjectId(found, true, lower) == Tarn::eOk)
                    previous = found;
                if (db->getKoDbObjectId(found, true, higher) == Tarn::eOk)
                    next = found;
            }
            // The block's list is rebuilt from these links after reading.
            kodb::noteEntityLinks(*stub(), previous, next);
        }
        const bool fileForm = file && stub();
        if (version < kVersionFullColors) {
            if (!fileForm) {
                std::int32_t ignored = 0;
                if (!stub()) {
                    (void)in.readInt32(&ignored);
                    (void)in.readInt32(&ignored);
                }
            }
            std::uint16_t index = 0;
            if (fileForm) {
                std::int16_t value = 0;
                (void)in.readInt16(&value);
                index = static_cast<std::uint16_t>(value);
            } else {
                (void)in.readUInt16(&index);
            }
            storeColorIndex(static_cast<std::uint16_t>(index & kColorIndexMask));
        } else {
            std::uint16_t word = 0;
            if (fileForm) {
                std::int16_t value = 0;
                (void)in.readInt16(&value);
                word = static_cast<std::uint16_t>(value);
            } else {
                (void)in.readUInt16(&word);
            }
            storeColorIndex(static_cast<std::uint16_t>(word & kColorIndexMask));
            if (word & kColorWordFull) {
                if (word & kColorWordObject) {
                    KoDbHardPointerId colorObject;
                    (void)in.readHardPointerId(&colorObject);
                    if (!colorObject.isNull()) {
                        mSecondWord |= kFullColor | kColorObject;
                        mColor = colorObject.asValue();
                    }
                } else {
                    std::uint32_t packed = 0;
                    if (fileForm) {
                        std::int32_t value = 0;
                        (void)in.readInt32(&value);
                        packed = static_cast<std::uint32_t>(value);
                    } else {
                        (void)in.readUInt32(&packed);
                    }
                    mSecondWord = (mSecondWord | kFullColor) & ~kColorObject;
                    mColor = packed;
                }
            }
            std::uint32_t transparency = 0;
            if (word & kColorWordTransparency) {
                if (fileForm) {
                    std::int32_t value = 0;
                    (void)in.readInt32(&value);
                    transparency = static_cast<std::uint32_t>(value);
                } else {
                    (void)in.readUInt32(&transparency);
                }
            }
            KoCmTransparency value;
            value.serializeIn(transparency);
            storeTransparency(value);
        }

        // Linetype scale, the references of newer files and the visibility.
        double scale = 1.0;
        (void)in.readDouble(&scale);
        storeLinetypeScale(scale);
        if (fileForm && version >= kVersionPlotStyles) {
            KoDbHardPointerId layer;
            (void)in.readHardPointerId(&layer);
            mLayer = layer;
            const Mode linetype = static_cast<Mode>(readTwoBits(in));
            if (linetype == kModeExplicit) {
                KoDbHardPointerId id;
                (void)in.readHardPointerId(&id);
                storeLinetype(id);
            } else {
                storeMode(kLinetypeModeShift, linetype, kSlotLinetype);
            }
            if (version >= kVersionMaterials) {
                const Mode material = static_cast<Mode>(readTwoBits(in));
                if (material == kModeExplicit) {
                    KoDbHardPointerId id;
                    (void)in.readHardPointerId(&id);
                    storeMode(kMaterialModeShift, kModeExplicit, kSlotMaterial);
                    mSlots.setRaw(kSlotMaterial, id.asValue());
                } else {
                    storeMode(kMaterialModeShift, material, kSlotMaterial);
                }
                std::uint8_t shadows = 0;
                (void)in.readUInt8(&shadows);
                storeShadowFlags(shadows);
            }
            bool low = false;
            bool high = false;
            (void)in.readBool(&low);
            (void)in.readBool(&high);
            const std::uint32_t mode = (low ? 1u : 0u) | (high ? 2u : 0u);
            if (mode == kModeExplicit) {
                KoDbHardPointerId id;
                (void)in.readHardPointerId(&id);
                storeMode(kPlotStyleModeShift, kModeExplicit, kSlotPlotStyle);
                mSlots.setRaw(kSlotPlotStyle, id.asValue());
            } else {
                storePlotStyle(markerId(mode));
            }
        }
        if (fileForm && version < kVersionMaterials) {
            // Older files know no material: by layer in a database.
            if (database())
                storeMode(kMaterialModeShift, kModeByLayer, kSlotMaterial);
            else
                storeMaterial(KoDbObjectId::kNull);
        }
        std::uint16_t visibility = 0;
        if (fileForm) {
            std::int16_t value = 0;
            (void)in.readInt16(&value);
            visibility = static_cast<std::uint16_t>(value);
        } else {
            (void)in.readUInt16(&visibility);
        }
        storeVisibilityBits(visibility);
        if (version >= kVersionPlotStyles) {
            std::uint8_t weight = kLineWeightIndexByLayer;
            (void)in.readUInt8(&weight);
            storeLineWeightIndex(static_cast<std::uint8_t>(weight & kLineWeightMask));
        }
        // A recovering read repairs what it cannot hold: a colour index past the table and a linetype scale that is
        // no positive real. The line weight is kept to the table by its mask.
        if (KoDbAuditInfo* info = filer->getAuditInfo())
            repairReadValues(*info);
        return in.status();
    });
}

Tarn::ErrorStatus KoDbEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return entityImp()->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbEntity::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    return entityImp()->zsfInFields(filer);
}

Tarn::ErrorStatus KoDbEntity::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return entityImp()->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbEntity::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    return entityImp()->ztxInFields(filer);
}
