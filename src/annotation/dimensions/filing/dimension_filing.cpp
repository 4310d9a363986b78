// The binary filing of dimensions: the common data of every kind after the entity's, then the kind's own fields.
// The values that exist per scale are filed as the default scale's; the other scales are objects of their own in
// the extension dictionary. Reference filers see the ids alone.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/aligned_dimension_imp.h"
#include "database/header/dimension_variable_codes.h"
#include "objects/scales/context_data_filing.h"

#include <array>

namespace {

// The bits of the filed flags byte that come from the default scale's data.
constexpr std::uint8_t kFiledDefaultTextLocation = 1;
constexpr std::uint8_t kFiledOwnBlock = 2;

// The blocks and the text style that the reference form names, by their dimension-variable codes.
constexpr std::array<std::int16_t, 5> kReferencedCodes = {kodb::dimvar::kDimtxsty, kodb::dimvar::kDimblk,
                                                          kodb::dimvar::kDimblk1, kodb::dimvar::kDimblk2,
                                                          kodb::dimvar::kDimldrblk};

// The five fit settings that a scale may override, by their codes.
constexpr std::array<std::int16_t, 5> kFitCodes = {kodb::dimvar::kDimtofl, kodb::dimvar::kDimsoxd,
                                                   kodb::dimvar::kDimtix, kodb::dimvar::kDimatfit,
                                                   kodb::dimvar::kDimtmove};

bool writesReferencesOnly(KoDb::FilerType type)
{
    return type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler;
}

bool readsWithoutOwnBlock(KoDb::FilerType type)
{
    return type == KoDb::kCopyFiler || type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler;
}

std::int32_t versionOf(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

void setBit(std::uint8_t& flags, std::uint8_t bit, bool on)
{
    flags = on ? static_cast<std::uint8_t>(flags | bit) : static_cast<std::uint8_t>(flags & ~bit);
}

// The text style and arrowheads that the dimension draws with: its overrides, else its style's. All five or none.
std::array<KoDbObjectId, 5> referencedIds(const KoDbImpDimension& d)
{
    std::array<KoDbObjectId, 5> ids{};
    const KoDbDimension* dimension = d.dimension();
    resbuf* xdata = dimension->xData(nullptr);
    const bool hasXdata = xdata != nullptr;
    koutRelRb(xdata);
    if (!hasXdata || d.dimensionStyle.isNull())
        return ids;
    std::array<KoDbObjectId, 5> found{};
    for (std::size_t i = 0; i < kReferencedCodes.size(); ++i) {
        kodb::HeaderValue value;
        if (kodb::getOverride(dimension, kReferencedCodes[i], value, true) != Tarn::eOk)
            return ids;
        found[i] = value.id;
    }
    return found;
}

} // namespace

// The public doors

Tarn::ErrorStatus KoDbDimension::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = kodb::zsfOutContextData(this, filer, KoDbEntity::zsfOutFields(filer));
    if (status != Tarn::eOk)
        return status;
    const KoDbImpDimension& d = *dimensionImp();
    status = d.zsfOutCommon(filer);
    if (status != Tarn::eOk || writesReferencesOnly(filer->filerType()))
        return status;
    return d.zsfOutKind(filer);
}

Tarn::ErrorStatus KoDbDimension::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status =
        kodb::zsfInContextData(this, filer, kodb::ContextExtension::kRequired, KoDbEntity::zsfInFields(filer));
    if (status != Tarn::eOk)
        return status;
    KoDbImpDimension& d = *dimensionImp();
    status = d.zsfInCommon(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    status = d.zsfInKind(filer);
    if (status != Tarn::eOk || !filer->isFileFiler())
        return status;
    // The data of the other scales are loaded from the extension dictionary when they are first asked for, not
    // while the drawing is being read.
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this);
    if (KoDbContextDataSubManager* scales = pe->getContextDataSubManager(
            this, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, false, false))
        scales->setUpdate(!extensionDictionary().isNull());
    return status;
}

// The common data

Tarn::ErrorStatus KoDbImpDimension::zsfOutCommon(KoDbZsfFiler* filer) const
{
    const KoDbDimensionObjectContextData* data = defaultData();
    const KoDb::FilerType type = filer->filerType();
    const KoDbObjectId block = data ? data->blockIndex() : KoDbObjectId::kNull;
    if (writesReferencesOnly(type) || type == KoDb::kWblockCloneFiler) {
        if (type != KoDb::kWblockCloneFiler) {
            (void)filer->writeHardPointerId(KoDbHardPointerId(dimensionStyle));
            (void)filer->writeHardPointerId(KoDbHardPointerId(block));
        }
        for (const KoDbObjectId& id : referencedIds(*this))
            (void)filer->writeHardPointerId(KoDbHardPointerId(id));
        if (type != KoDb::kWblockCloneFiler)
            return filer->filerStatus();
    }
    const std::int32_t version = versionOf(filer);
    std::uint8_t filed = flags;
    if (data) {
        setBit(filed, kFiledDefaultTextLocation, data->defTextLocation());
        setBit(filed, kFiledOwnBlock, data->isOwnDimBlock());
    }
    (void)filer->writeVector3d(normal);
    (void)filer->writePoint2d(data ? data->textLocation() : KoGePoint2d());
    (void)filer->writeDouble(elevation);
    (void)filer->writeUInt8(filed);
    (void)filer->writeString(cachedDimensionText().c_str());
    if (filer->isFileFiler())
        recordFieldChecksum(version, true);
    // The rotation of the default scale, like every other per-scale value here: the current scale's would
    // overwrite the default's when read back.
    (void)filer->writeDouble(data ? data->textRotation() : 0.0);
    (void)filer->writeHardPointerId(KoDbHardPointerId(dimensionStyle));
    (void)filer->writeDouble(horizontalRotation);
    (void)filer->writeHardPointerId(KoDbHardPointerId(block));
    (void)filer->writeScale3d(blockScale);
    (void)filer->writeDouble(blockRotation);
    if (version >= KoDb::kZsf2000) {
        (void)filer->writeInt32(textAttachment);
        (void)filer->writeInt32(textLineSpacingStyle);
        (void)filer->writeDouble(textLineSpacingFactor);
        (void)filer->writeDouble(measurement);
    }
    if (version >= KoDb::kZsf2010 - 1) {
        (void)filer->writeBool(data && data->isFlipArrow());
        (void)filer->writeBool(data && data->getArrowFirstIsFlipped());
        (void)filer->writeBool(data && data->getArrowSecondIsFlipped());
    }
    (void)filer->writePoint2d(blockInsertPoint);
    return filer->filerStatus();
}

// A dimension that is not annotative keeps its own fit overrides, which its only scale follows.
void KoDbImpDimension::takeOwnFitOverrides(KoDbDimensionObjectContextData& data)
{
    KoDbDimension* owner = dimension();
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(owner);
    if (!annotative || !annotative->annotative(owner)) {
        for (const std::int16_t code : kFitCodes) {
            kodb::HeaderValue value;
            if (kodb::hasOverride(owner, code) && kodb::getOverride(owner, code, value) == Tarn::eOk) {
                switch (code) {
                case kodb::dimvar::kDimtofl: (void)data.setDimtofl(value.integer != 0); break;
                case kodb::dimvar::kDimsoxd: (void)data.setDimsoxd(value.integer != 0); break;
                case kodb::dimvar::kDimtix: (void)data.setDimtix(value.integer != 0); break;
                case kodb::dimvar::kDimatfit: (void)data.setDimatfit(value.integer); break;
                default: (void)data.setDimtmove(value.integer); break;
                }
            } else {
                (void)data.setOverride(code, false);
            }
        }
        (void)data.setRecomputeDimBlock(false);
    }
}

// The references that id translation and wblock cloning carry; finished tells that an id translation has read
// all it files.
Tarn::ErrorStatus KoDbImpDimension::zsfInTranslatedIds(KoDbZsfFiler* filer, KoDbDimensionObjectContextData* data,
                                                       bool& finished)
{
    const KoDb::FilerType type = filer->filerType();
    KoDbDimension* owner = dimension();
    if (type == KoDb::kIdXlateFiler || type == KoDb::kWblockCloneFiler) {
        KoDbHardPointerId style;
        KoDbHardPointerId block;
        if (type == KoDb::kIdXlateFiler) {
            (void)filer->readHardPointerId(&style);
            (void)filer->readHardPointerId(&block);
        }
        for (std::size_t i = 0; i < kReferencedCodes.size(); ++i) {
            KoDbHardPointerId dropped;
            (void)filer->readHardPointerId(&dropped);
        }
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        // Translating ids, or cloning into another drawing than the one being worked on, changes no graphics.
        const KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (type == KoDb::kIdXlateFiler || !host || owner->database() != host->workingDatabase())
            kodbClearGraphicsModified(owner);
        if (type == KoDb::kIdXlateFiler) {
            const KoDbObjectId sourceBlock = sourceOwnedBlock;
            sourceOwnedBlock = KoDbObjectId::kNull;
            dimensionStyle = style;
            if (data) {
                // A copy whose source owned its block takes the copy of that block as its own; a block that the
                // translation leaves as it was (a copy inside one drawing) stays the source's.
                if (!sourceBlock.isNull() && !block.isNull() && block != sourceBlock)
                    (void)data->setOwnDimBlock(true);
                (void)data->setBlockIndex(block);
                (void)data->setRecomputeDimBlock(false);
            }
            finished = true;
            return Tarn::eOk;
        }
    }
    return Tarn::eOk;
}

// The plane, the text location and the flags, then the text.
Tarn::ErrorStatus KoDbImpDimension::zsfInTextAndPlane(KoDbZsfFiler* filer, KoDbDimensionObjectContextData* data,
                                                      std::int32_t version)
{
    KoGeVector3d readNormal;
    KoGePoint2d textLocation;
    double readElevation = 0.0;
    std::uint8_t readFlags = 0;
    KoString text;
    if (filer->readVector3d(&readNormal) != Tarn::eOk || filer->readPoint2d(&textLocation) != Tarn::eOk ||
        filer->readDouble(&readElevation) != Tarn::eOk || filer->readUInt8(&readFlags) != Tarn::eOk)
        return filer->filerStatus();
    normal = readNormal;
    elevation = readElevation;
    flags = readFlags;
    if (data) {
        (void)data->setTextLocation(textLocation, false);
        (void)data->setDefTextLocation((readFlags & kFiledDefaultTextLocation) != 0);
    }
    // A copy makes its own block and registers with its style again.
    if (readsWithoutOwnBlock(filer->filerType())) {
        sourceOwnsBlock = (readFlags & kFiledOwnBlock) != 0;
        if (data)
            (void)data->setOwnDimBlock(false);
        setBit(flags, kStyleReactor, false);
    } else if (data) {
        (void)data->setOwnDimBlock((readFlags & kFiledOwnBlock) != 0);
    }
    if (filer->readString(text) != Tarn::eOk)
        return filer->filerStatus();
    dimensionText = text.kwszPtr() ? std::u16string(text.kwszPtr()) : std::u16string();
    if (filer->isFileFiler())
        checkFieldChecksum(version, static_cast<std::int32_t>(filer->controller().codePage));
    return Tarn::eOk;
}

// The text rotation, the style and the block with its scale and rotation.
Tarn::ErrorStatus KoDbImpDimension::zsfInBlockFields(KoDbZsfFiler* filer, KoDbDimensionObjectContextData* data)
{
    double rotation = 0.0;
    KoDbHardPointerId style;
    double horizontal = 0.0;
    KoDbHardPointerId block;
    KoGeScale3d scale;
    double readBlockRotation = 0.0;
    if (filer->readDouble(&rotation) != Tarn::eOk || filer->readHardPointerId(&style) != Tarn::eOk ||
        filer->readDouble(&horizontal) != Tarn::eOk || filer->readHardPointerId(&block) != Tarn::eOk ||
        filer->readScale3d(&scale) != Tarn::eOk || filer->readDouble(&readBlockRotation) != Tarn::eOk)
        return filer->filerStatus();
    if (data) {
        (void)data->setTextRotation(rotation);
        (void)data->setBlockIndex(block);
    }
    if (readsWithoutOwnBlock(filer->filerType()))
        sourceOwnedBlock = sourceOwnsBlock ? KoDbObjectId(block) : KoDbObjectId::kNull;
    horizontalRotation = horizontal;
    blockScale = scale;
    blockRotation = readBlockRotation;
    dimensionStyle = style;
    return Tarn::eOk;
}

// The text spacing and measurement, which older files lack, then the arrow flips, which files before version 26
// keep in the extended data.
Tarn::ErrorStatus KoDbImpDimension::zsfInSpacingAndFlips(KoDbZsfFiler* filer, KoDbDimensionObjectContextData* data,
                                                         std::int32_t version)
{
    if (version >= KoDb::kZsf2000) {
        std::int32_t attachment = 0;
        std::int32_t spacingStyle = 0;
        double spacingFactor = 0.0;
        double readMeasurement = 0.0;
        if (filer->readInt32(&attachment) != Tarn::eOk || filer->readInt32(&spacingStyle) != Tarn::eOk ||
            filer->readDouble(&spacingFactor) != Tarn::eOk || filer->readDouble(&readMeasurement) != Tarn::eOk)
            return filer->filerStatus();
        textAttachment = attachment;
        textLineSpacingStyle = spacingStyle;
        textLineSpacingFactor = spacingFactor;
        measurement = readMeasurement;
    } else if (filer->isFileFiler()) {
        convertOlderVariables();
    }
    if (version < KoDb::kZsf2010 - 1 && filer->isFileFiler() && data)
        takeOlderFlips(*data);
    if (version >= KoDb::kZsf2010 - 1) {
        bool flip = false;
        bool first = false;
        bool second = false;
        if (filer->readBool(&flip) != Tarn::eOk || filer->readBool(&first) != Tarn::eOk ||
            filer->readBool(&second) != Tarn::eOk)
            return filer->filerStatus();
        if (data) {
            const bool flips[3] = {flip, first, second};
            takeArrowFlips(*data, flips);
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDimension::zsfInCommon(KoDbZsfFiler* filer)
{
    KoDbDimensionObjectContextData* data = defaultData();
    annotationGrips.clear();
    if (filer->isFileFiler() && data)
        takeOwnFitOverrides(*data);
    bool finished = false;
    if (const Tarn::ErrorStatus status = zsfInTranslatedIds(filer, data, finished); status != Tarn::eOk || finished)
        return status;
    const std::int32_t version = versionOf(filer);
    if (const Tarn::ErrorStatus status = zsfInTextAndPlane(filer, data, version); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = zsfInBlockFields(filer, data); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = zsfInSpacingAndFlips(filer, data, version); status != Tarn::eOk)
        return status;
    KoGePoint2d insertion;
    if (filer->readPoint2d(&insertion) != Tarn::eOk)
        return filer->filerStatus();
    blockInsertPoint = insertion;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDimension::zsfOutKind(KoDbZsfFiler* filer) const
{
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpDimension::zsfInKind(KoDbZsfFiler* filer)
{
    return filer->filerStatus();
}

// The aligned and rotated kinds

Tarn::ErrorStatus KoDbImpAlignedDimension::zsfOutKind(KoDbZsfFiler* filer) const
{
    const auto* data = KoDbAlignedDimensionObjectContextData::cast(defaultData());
    (void)filer->writePoint3d(xLine1Point);
    (void)filer->writePoint3d(xLine2Point);
    (void)filer->writePoint3d(data ? data->dimLinePoint() : KoGePoint3d());
    (void)filer->writeDouble(obliqueAngle);
    return filer->filerStatus();
}

// The default scale's rebuild flag stays as it was: the dimension-line point alone changes no block.
Tarn::ErrorStatus KoDbImpAlignedDimension::zsfInKind(KoDbZsfFiler* filer)
{
    KoGePoint3d first;
    KoGePoint3d second;
    KoGePoint3d line;
    double readOblique = 0.0;
    if (filer->readPoint3d(&first) != Tarn::eOk || filer->readPoint3d(&second) != Tarn::eOk ||
        filer->readPoint3d(&line) != Tarn::eOk || filer->readDouble(&readOblique) != Tarn::eOk)
        return filer->filerStatus();
    xLine1Point = first;
    xLine2Point = second;
    obliqueAngle = readOblique;
    if (auto* data = KoDbAlignedDimensionObjectContextData::cast(defaultData())) {
        const bool rebuild = data->recomputeDimBlock();
        (void)data->setDimLinePoint(line);
        (void)data->setRecomputeDimBlock(rebuild);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpRotatedDimension::zsfOutKind(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbImpAlignedDimension::zsfOutKind(filer);
    if (status != Tarn::eOk)
        return status;
    return filer->writeDouble(rotation);
}

Tarn::ErrorStatus KoDbImpRotatedDimension::zsfInKind(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbImpAlignedDimension::zsfInKind(filer);
    if (status != Tarn::eOk)
        return status;
    double readRotation = 0.0;
    if (filer->readDouble(&readRotation) != Tarn::eOk)
        return filer->filerStatus();
    rotation = readRotation;
    return Tarn::eOk;
}
