// The exchange filing of a single-line text and its legacy entity record.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <cmath>
#include <optional>

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kSubclass = u"KoDbText";

enum Group : std::int16_t {
    kGroupString = 1,
    kGroupStyle = 7,
    kGroupPosition = 10,
    kGroupAlignment = 11,
    kGroupThickness = 39,
    kGroupHeight = 40,
    kGroupWidthFactor = 41,
    kGroupRotation = 50,
    kGroupOblique = 51,
    kGroupGenerationFlags = 71,
    kGroupHorizontalMode = 72,
    kGroupVerticalMode = 73,
    kGroupNormal = 210,
};

// Entity lists hand out the placement of the current scale and take it back there; every other filer carries
// the default scale's.
KoDbTextObjectContextData* dataFor(const KoDbImpText& text, const KoDbZtxFiler* filer)
{
    return filer->filerType() == KoDb::kBagFiler ? text.currentData() : text.defaultData();
}

KoDbObjectId firstTextStyle(KoDbDatabase* database)
{
    KoDbObjectId id;
    if (!database || indexToObjectId(id, 0, kMemberTextStyle, database) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

KoGePoint3d pointOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

// The groups of the text's first subclass, read before anything is stored.
struct ReadGroups
{
    std::u16string string;
    KoDbObjectId style;
    KoGePoint3d position;
    KoGePoint3d alignment;
    bool hasPosition = false;
    bool hasAlignment = false;
    bool hasString = false;
    bool hasHeight = false;
    double height = 0.0;
    double widthFactor = 1.0;
    double rotation = 0.0;
    double oblique = 0.0;
    std::int16_t generationFlags = 0;
    std::int16_t horizontalMode = 0;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    double thickness = 0.0;
};

} // namespace

Tarn::ErrorStatus KoDbText::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return textImp()->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbImpText::ztxOutTextPart(KoDbZtxFiler* filer) const
{
    const KoDbTextObjectContextData* data = dataFor(*this, filer);
    const KoGePoint2d position = data ? data->positionInEcs() : KoGePoint2d();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, kSubclass);
    if (const double thick = thickness(); thick != 0.0)
        (void)filer->writeDouble(kGroupThickness, thick);
    (void)filer->writePoint3d(kGroupPosition, KoGePoint3d(position.x, position.y, elevation));
    (void)filer->writeDouble(kGroupHeight, height / scaleOf(data));
    (void)filer->writeString(kGroupString, kodb::displayedText(*this).c_str());
    if (filer->filerType() == KoDb::kFileFiler) {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        (void)filer->zsfVersion(version, maintenance);
        kodb::recordFieldChecksum(*this, static_cast<std::int32_t>(version), false);
    }
    return ztxOutPlacement(filer);
}

Tarn::ErrorStatus KoDbImpText::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = ztxOutTextPart(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, kSubclass);
    if (filer->includesDefaultValues() || verticalMode != 0)
        (void)filer->writeInt16(kGroupVerticalMode, verticalMode);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpText::ztxOutPlacement(KoDbZtxFiler* filer) const
{
    const bool defaults = filer->includesDefaultValues();
    const KoDbTextObjectContextData* data = dataFor(*this, filer);
    const double rotation = data ? data->rotation() : 0.0;
    const std::int16_t horizontal = static_cast<std::int16_t>(data ? data->horizontalMode() : 0);
    if (defaults || rotation != 0.0)
        (void)filer->writeDouble(kGroupRotation, rotation);
    if (defaults || std::fabs(widthFactor - 1.0) >= 1e-12)
        (void)filer->writeDouble(kGroupWidthFactor, widthFactor);
    if (defaults || oblique != 0.0)
        (void)filer->writeDouble(kGroupOblique, oblique);
    if (!textStyle.isNull()) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened =
            kodbOpenKoDbObject(object, textStyle, KoDb::kForRead, KoDbTextStyleTableRecord::desc());
        if (opened != Tarn::eOk)
            return opened;
        const auto* style = KoDbTextStyleTableRecord::cast(object);
        const bool first = textStyle == firstTextStyle(textStyle.database());
        if (style && (defaults || !first)) {
            const char16_t* name = nullptr;
            if (style->getName(name) == Tarn::eOk && name)
                (void)filer->writeString(kGroupStyle, name);
        }
        (void)object->close();
    }
    if (defaults || generationFlags != 0)
        (void)filer->writeInt16(kGroupGenerationFlags, static_cast<std::int16_t>(generationFlags));
    if (defaults || horizontal != 0)
        (void)filer->writeInt16(kGroupHorizontalMode, horizontal);
    if (defaults || !isLeftBaseline(data)) {
        const KoGePoint2d alignment = data ? data->alignmentPointInEcs() : KoGePoint2d();
        (void)filer->writePoint3d(kGroupAlignment, KoGePoint3d(alignment.x, alignment.y, elevation));
    }
    const KoGeVector3d normal = storedNormal();
    if (defaults || !(normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0))
        (void)filer->writeVector3d(kGroupNormal, normal);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbText::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // A whole file read replaces the copies of the other scales, which are loaded again once it is done; a
    // record changed through an entity list keeps them.
    std::optional<KoDbObjectContextDataRefresher> kept;
    std::optional<KoDbObjectContextDataRefresher> reloaded;
    if (filer->filerType() == KoDb::kFileFiler)
        reloaded.emplace(this, KoString(kAnnotationScales), true);
    else
        kept.emplace(this, KoString(kAnnotationScales));
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(kSubclass))
        return filer->filerStatus();
    return textImp()->ztxInFields(filer);
}

// Once an exchange file is read, its fields too: a string that another program edited gives the field its text.
Tarn::ErrorStatus KoDbImpText::ztxInFromVersion(std::int32_t version, std::int32_t maintenance)
{
    ztxInFieldChecksum(version);
    return KoDbImpEntity::ztxInFromVersion(version, maintenance);
}

void KoDbImpText::ztxInFieldChecksum(std::int32_t version)
{
    kodb::checkFieldChecksum(*this, version, false);
}

Tarn::ErrorStatus KoDbImpText::ztxInFields(KoDbZtxFiler* filer)
{
    KoDbDatabase* drawing = database() ? database() : filer->database();
    ReadGroups read;
    read.style = firstTextStyle(drawing);
    // The filer may have kept a group 39 that came with the common groups; it is the default.
    read.thickness = filer->thickness();
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupString:
            read.string = item.resval.rstring ? item.resval.rstring : u"";
            read.hasString = true;
            break;
        case kGroupStyle: {
            // A name that the table lacks keeps the first style; the groups after it still count.
            KoDbTextStyleTable* table = nullptr;
            if (drawing && item.resval.rstring && drawing->getSymbolTable(table, KoDb::kForRead) == Tarn::eOk) {
                KoDbObjectId found;
                if (table->getAt(item.resval.rstring, found) == Tarn::eOk)
                    read.style = found;
                (void)table->close();
            }
            break;
        }
        case kGroupPosition:
            read.position = pointOf(item);
            read.hasPosition = true;
            break;
        case kGroupAlignment:
            read.alignment = pointOf(item);
            read.hasAlignment = true;
            break;
        case kGroupHeight:
            read.height = item.resval.rreal;
            read.hasHeight = true;
            break;
        case kGroupThickness: read.thickness = item.resval.rreal; break;
        case kGroupWidthFactor: read.widthFactor = item.resval.rreal; break;
        case kGroupRotation: read.rotation = item.resval.rreal; break;
        case kGroupOblique: read.oblique = item.resval.rreal; break;
        case kGroupGenerationFlags: read.generationFlags = item.resval.rint; break;
        case kGroupHorizontalMode: read.horizontalMode = item.resval.rint; break;
        case kGroupNormal: read.normal = pointOf(item).asVector(); break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    if (status != Tarn::eEndOfFile)
        return status;
    for (const auto& [code, present] :
         {std::pair{kGroupPosition, read.hasPosition}, std::pair{kGroupHeight, read.hasHeight},
          std::pair{kGroupString, read.hasString}}) {
        if (!present)
            return kodb::refuseMissingZtxGroup(filer, code);
    }

    KoDbTextObjectContextData* data = dataFor(*this, filer);
    if (!data)
        return Tarn::eZsfObjectImproperlyRead;
    (void)text()->setTextString(read.string.c_str());
    textStyle = read.style;
    (void)data->setPositionInEcs(KoGePoint2d(read.position.x, read.position.y));
    elevation = read.position.z;
    if (read.hasAlignment) {
        (void)data->setAlignmentPointInEcs(KoGePoint2d(read.alignment.x, read.alignment.y));
        elevation = read.alignment.z;
    }
    if (filer->filerType() == KoDb::kBagFiler) {
        height = read.height * scaleOf(data);
        heightPendingScaling = false;
    } else {
        // The height is at the default scale's size until its data are known.
        height = read.height;
        heightPendingScaling = true;
    }
    widthFactor = read.widthFactor;
    (void)data->setRotation(read.rotation);
    oblique = read.oblique;
    generationFlags = static_cast<std::uint16_t>(read.generationFlags);
    (void)data->setHorizontalMode(static_cast<KoDb::TextHorzMode>(read.horizontalMode));
    if (!read.normal.isZeroLength())
        setStoredNormal(read.normal);
    storeThickness(read.thickness);
    regenQueued = false;

    if (!hasSecondExchangeSubclass())
        return Tarn::eOk;
    if (!filer->atSubclassData(kSubclass))
        return filer->filerStatus();
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        if (item.restype != kGroupVerticalMode)
            return kodb::refuseZtxGroup(filer, item.restype);
        verticalMode = item.resval.rint;
    }
    return status == Tarn::eEndOfFile ? Tarn::eOk : status;
}

// The legacy record

Tarn::ErrorStatus KoDbText::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpText& t = *textImp();
    const KoGePoint2d position = t.positionInEcs();
    const KoGePoint2d alignment = t.alignmentInEcs();
    *record.erPoint(10) = position.x;
    *record.erPoint(11) = position.y;
    *record.erPoint(14) = alignment.x;
    *record.erPoint(15) = alignment.y;
    record.elevation = t.elevation;
    const KoGeVector3d n = t.storedNormal();
    record.extrusion[0] = n.x;
    record.extrusion[1] = n.y;
    record.extrusion[2] = n.z;
    record.thickness = t.thickness();
    *record.erReal(8) = t.oblique;
    *record.erReal(4) = t.rotation();
    *record.erReal(3) = t.heightAt(nullptr);
    *record.erReal(11) = t.widthFactor;
    // The record keeps the marked form, field codes and all.
    record.setString(0, t.string.c_str());
    *record.erInt(10) = static_cast<std::int16_t>(t.styleIndex() < 0 ? 0 : t.styleIndex());
    *record.erInt(8) = static_cast<std::int16_t>(t.generationFlags);
    *record.erInt(7) = static_cast<std::int16_t>(t.horizontalMode());
    *record.erInt(4) = t.verticalMode;
    record.setKind(t.tcode());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbText::setFromLegacyRecord(const erstruc& record)
{
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    auto& slots = const_cast<erstruc&>(record);
    KoDbImpText& t = *textImp();
    KoDbTextObjectContextData* data = t.currentData();
    if (!data)
        return Tarn::eZsfObjectImproperlyRead;
    (void)data->setPositionInEcs(KoGePoint2d(*slots.erPoint(10), *slots.erPoint(11)));
    (void)data->setAlignmentPointInEcs(KoGePoint2d(*slots.erPoint(14), *slots.erPoint(15)));
    t.elevation = record.elevation;
    t.storeThickness(record.thickness);
    t.setStoredNormal(KoGeVector3d(record.extrusion[0], record.extrusion[1], record.extrusion[2]));
    t.oblique = *slots.erReal(8);
    (void)data->setRotation(*slots.erReal(4));
    t.setHeightAt(data, *slots.erReal(3));
    t.widthFactor = *slots.erReal(11);
    (void)setTextString(*slots.erString(0) ? *slots.erString(0) : u"");
    // An index that leads to no live text style takes the first one.
    KoDbDatabase* drawing = t.databaseOrWorking();
    KoDbObjectId style = getIdFromIndex(*slots.erInt(10), kMemberTextStyle, drawing);
    if (style.isNull() || style.isErased())
        style = firstTextStyle(drawing);
    t.textStyle = style;
    t.generationFlags = static_cast<std::uint16_t>(*slots.erInt(8));
    (void)data->setHorizontalMode(static_cast<KoDb::TextHorzMode>(*slots.erInt(7)));
    t.verticalMode = *slots.erInt(4);
    if (t.isLeftBaseline(data))
        (void)data->setAlignmentPointInEcs(KoGePoint2d());
    return Tarn::eOk;
}
