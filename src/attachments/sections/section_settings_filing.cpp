#include <kodb/attachments/sections/section_settings.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>

#include "attachments/sections/section_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

namespace {

// The group codes of section settings in the exchange format.
enum GroupCode : std::int16_t {
    kRecordStart = 1,
    kGeometryStart = 2,
    kRecordEnd = 3,
    kFirstValue = 90,
    kSecondValue = 91,
    kThirdValue = 92,
    kFourthValue = 93,
    kLayer = 8,
    kLinetype = 6,
    kLinetypeScale = 40,
    kHatchAngle = 41,
    kHatchScale = 42,
    kHatchSpacing = 43,
    kLineWeight = 370,
    kFaceTransparency = 70,
    kEdgeTransparency = 71,
    kPatternType = 72,
    kSourceObject = 330,
    kDestinationBlock = 331,
    kColorIndex = 62,
    kTrueColor = 420,
    kColorName = 430,
};

KoDbImpSectionSettings* impOf(const KoDbSectionSettings* settings)
{
    return KoDbImpSectionSettings::of(settings);
}

void readText(KoDbZsfFiler* filer, KoString& field)
{
    KoString text;
    field = filer->readString(text) == Tarn::eOk ? text : KoString();
}

KoString textOf(const resbuf& item)
{
    return KoString(item.resval.rstring ? item.resval.rstring : u"");
}

KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    return kodbGetObjectId(id, item.resval.rlname) == Tarn::eOk ? id : KoDbObjectId::kNull;
}

/// Reads a geometry record up to its end group.
void readGeometryGroups(KoDbZtxFiler* filer, SectionGeometrySettings& record)
{
    while (!filer->atEndOfObject()) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            return;
        const KoResbufValue& value = item.resval;
        switch (item.restype) {
        case kRecordEnd: return;
        case kFirstValue: record.sectionType = value.rlong; break;
        case kSecondValue: record.geometry = value.rlong; break;
        case kThirdValue: record.flags = static_cast<std::uint32_t>(value.rlong); break;
        case kColorIndex:
        case kTrueColor:
        case kColorName:
            (void)filer->pushBackItem();
            (void)record.color.ztxIn(filer, 0);
            break;
        case kLayer: record.layer = textOf(item); break;
        case kLinetype: record.linetype = textOf(item); break;
        case kLinetypeScale: record.linetypeScale = value.rreal; break;
        case kRecordStart: record.plotStyleName = textOf(item); break;
        case kLineWeight: record.lineWeight = value.rint; break;
        case kFaceTransparency: record.faceTransparency = value.rint; break;
        case kEdgeTransparency: record.edgeTransparency = value.rint; break;
        case kPatternType: record.hatchPatternType = value.rint; break;
        case kGeometryStart: record.hatchPatternName = textOf(item); break;
        case kHatchAngle: record.hatchAngle = value.rreal; break;
        case kHatchScale: record.hatchScale = value.rreal; break;
        case kHatchSpacing: record.hatchSpacing = value.rreal; break;
        default: break;
        }
    }
}

/// Reads a type record up to its end group.
void readTypeGroups(KoDbZtxFiler* filer, SectionTypeSettings& record)
{
    while (!filer->atEndOfObject()) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            return;
        const KoResbufValue& value = item.resval;
        switch (item.restype) {
        case kRecordEnd: return;
        case kRecordStart: record.destinationFile = textOf(item); break;
        case kGeometryStart: {
            auto geometry = std::make_unique<SectionGeometrySettings>();
            readGeometryGroups(filer, *geometry);
            const std::int32_t kind = geometry->geometry;
            record.geometries[kind] = std::move(geometry);
            break;
        }
        case kFirstValue: record.sectionType = value.rlong; break;
        case kSecondValue: record.generationOptions = static_cast<std::uint32_t>(value.rlong); break;
        case kSourceObject:
            if (const KoDbObjectId id = idOf(item); !id.isNull())
                record.sourceObjects.push_back(id);
            break;
        case kDestinationBlock: record.destinationBlock = idOf(item); break;
        default: break;
        }
    }
}

} // namespace

namespace kodb {

// The hatch values go angle, scale, spacing, as the exchange groups 41, 42 and 43 do.
void writeSectionGeometrySettings(const SectionGeometrySettings& record, KoDbZsfFiler* filer)
{
    (void)filer->writeInt32(record.sectionType);
    (void)filer->writeInt32(record.geometry);
    (void)filer->writeInt32(static_cast<std::int32_t>(record.flags));
    (void)record.color.zsfOutAsTrueColor(filer);
    (void)filer->writeString(record.layer);
    (void)filer->writeString(record.linetype);
    (void)filer->writeDouble(record.linetypeScale);
    (void)filer->writeString(record.plotStyleName);
    (void)filer->writeInt32(record.lineWeight);
    (void)filer->writeInt16(static_cast<std::int16_t>(record.faceTransparency));
    (void)filer->writeInt16(static_cast<std::int16_t>(record.edgeTransparency));
    (void)filer->writeInt32(record.hatchPatternType);
    (void)filer->writeString(record.hatchPatternName);
    (void)filer->writeDouble(record.hatchAngle);
    (void)filer->writeDouble(record.hatchScale);
    (void)filer->writeDouble(record.hatchSpacing);
}

void readSectionGeometrySettings(SectionGeometrySettings& record, KoDbZsfFiler* filer)
{
    std::int32_t flags = 0;
    std::int16_t face = 0;
    std::int16_t edge = 0;
    (void)filer->readInt32(&record.sectionType);
    (void)filer->readInt32(&record.geometry);
    (void)filer->readInt32(&flags);
    record.flags = static_cast<std::uint32_t>(flags);
    (void)record.color.zsfInAsTrueColor(filer);
    readText(filer, record.layer);
    readText(filer, record.linetype);
    (void)filer->readDouble(&record.linetypeScale);
    readText(filer, record.plotStyleName);
    (void)filer->readInt32(&record.lineWeight);
    (void)filer->readInt16(&face);
    (void)filer->readInt16(&edge);
    record.faceTransparency = face;
    record.edgeTransparency = edge;
    (void)filer->readInt32(&record.hatchPatternType);
    readText(filer, record.hatchPatternName);
    (void)filer->readDouble(&record.hatchAngle);
    (void)filer->readDouble(&record.hatchScale);
    (void)filer->readDouble(&record.hatchSpacing);
}

} // namespace kodb

Tarn::ErrorStatus KoDbSectionSettings::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSectionSettings* imp = impOf(this);
    (void)filer->writeInt32(imp->currentType);
    (void)filer->writeInt32(static_cast<std::int32_t>(imp->types.size()));
    for (const auto& [type, record] : imp->types) {
        (void)filer->writeInt32(record->sectionType);
        (void)filer->writeInt32(static_cast<std::int32_t>(record->generationOptions));
        std::vector<KoDbObjectId> sources = record->sourceObjects;
        (void)kodb::filterSectionSources(sources);
        (void)filer->writeInt32(static_cast<std::int32_t>(sources.size()));
        for (const KoDbObjectId& id : sources)
            (void)filer->writeSoftPointerId(id);
        (void)filer->writeSoftPointerId(record->destinationBlock);
        (void)filer->writeString(record->destinationFile);
        (void)filer->writeInt32(static_cast<std::int32_t>(record->geometries.size()));
        for (const auto& [kind, geometry] : record->geometries)
            kodb::writeSectionGeometrySettings(*geometry, filer);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSectionSettings::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpSectionSettings* imp = impOf(this);
    std::int32_t count = 0;
    (void)filer->readInt32(&imp->currentType);
    (void)filer->readInt32(&count);
    imp->types.clear();
    // Counts are believed only as far as reads succeed: a damaged one costs no more than the data there.
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        auto record = std::make_unique<SectionTypeSettings>();
        std::int32_t options = 0;
        std::int32_t sources = 0;
        (void)filer->readInt32(&record->sectionType);
        (void)filer->readInt32(&options);
        record->generationOptions = static_cast<std::uint32_t>(options);
        (void)filer->readInt32(&sources);
        for (std::int32_t s = 0; s < sources && filer->filerStatus() == Tarn::eOk; ++s) {
            KoDbSoftPointerId id;
            if (filer->readSoftPointerId(&id) == Tarn::eOk && !id.isNull())
                record->sourceObjects.push_back(id);
        }
        KoDbSoftPointerId block;
        (void)filer->readSoftPointerId(&block);
        record->destinationBlock = block;
        readText(filer, record->destinationFile);
        std::int32_t geometries = 0;
        (void)filer->readInt32(&geometries);
        for (std::int32_t g = 0; g < geometries && filer->filerStatus() == Tarn::eOk; ++g) {
            auto geometry = std::make_unique<SectionGeometrySettings>();
            kodb::readSectionGeometrySettings(*geometry, filer);
            const std::int32_t kind = geometry->geometry;
            record->geometries[kind] = std::move(geometry);
        }
        const std::int32_t type = record->sectionType;
        imp->types[type] = std::move(record);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSectionSettings::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSectionSettings* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSectionSettings");
    (void)filer->writeInt32(kFirstValue, imp->currentType);
    (void)filer->writeInt32(kSecondValue, static_cast<std::int32_t>(imp->types.size()));
    for (const auto& [type, record] : imp->types) {
        (void)filer->writeString(kRecordStart, u"SectionTypeSettings");
        (void)filer->writeInt32(kFirstValue, record->sectionType);
        (void)filer->writeInt32(kSecondValue, static_cast<std::int32_t>(record->generationOptions));
        std::vector<KoDbObjectId> sources = record->sourceObjects;
        (void)kodb::filterSectionSources(sources);
        (void)filer->writeInt32(kThirdValue, static_cast<std::int32_t>(sources.size()));
        for (const KoDbObjectId& id : sources)
            (void)filer->writeObjectId(kSourceObject, id);
        (void)filer->writeObjectId(kDestinationBlock, record->destinationBlock);
        (void)filer->writeString(kRecordStart, record->destinationFile);
        (void)filer->writeInt32(kFourthValue, static_cast<std::int32_t>(record->geometries.size()));
        for (const auto& [kind, geometry] : record->geometries) {
            (void)filer->writeString(kGeometryStart, u"SectionGeometrySettings");
            (void)filer->writeInt32(kFirstValue, geometry->sectionType);
            (void)filer->writeInt32(kSecondValue, geometry->geometry);
            (void)filer->writeInt32(kThirdValue, static_cast<std::int32_t>(geometry->flags));
            (void)geometry->color.ztxOut(filer, 0);
            (void)filer->writeString(kLayer, geometry->layer);
            (void)filer->writeString(kLinetype, geometry->linetype);
            (void)filer->writeDouble(kLinetypeScale, geometry->linetypeScale);
            (void)filer->writeString(kRecordStart, geometry->plotStyleName);
            (void)filer->writeInt16(kLineWeight, static_cast<std::int16_t>(geometry->lineWeight));
            (void)filer->writeInt16(kFaceTransparency, static_cast<std::int16_t>(geometry->faceTransparency));
            (void)filer->writeInt16(kEdgeTransparency, static_cast<std::int16_t>(geometry->edgeTransparency));
            (void)filer->writeInt16(kPatternType, static_cast<std::int16_t>(geometry->hatchPatternType));
            (void)filer->writeString(kGeometryStart, geometry->hatchPatternName);
            (void)filer->writeDouble(kHatchAngle, geometry->hatchAngle);
            (void)filer->writeDouble(kHatchScale, geometry->hatchScale);
            (void)filer->writeDouble(kHatchSpacing, geometry->hatchSpacing);
            (void)filer->writeString(kRecordEnd, u"SectionGeometrySettingsEnd");
        }
        (void)filer->writeString(kRecordEnd, u"SectionTypeSettingsEnd");
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSectionSettings::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbSectionSettings"))
        return filer->filerStatus();
    KoDbImpSectionSettings* imp = impOf(this);
    while (!filer->atEndOfObject()) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype == kFirstValue) {
            imp->currentType = item.resval.rlong;
        } else if (item.restype == kRecordStart) {
            auto record = std::make_unique<SectionTypeSettings>();
            readTypeGroups(filer, *record);
            const std::int32_t type = record->sectionType;
            imp->types[type] = std::move(record);
        }
    }
    return filer->filerStatus();
}
