// The binary filing of an MText, the partial-undo record of its transforms and its audit. The placement filed
// here is that of the default scale; the other scales are objects of their own in the extension dictionary, and
// undo and copies carry them with the MText's context-data manager.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/filers/binary/compact_values.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"
#include "entities/curves/curve/curve_audit.h"
#include "foundation/basics/sound_real.h"
#include "objects/scales/context_data_filing.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/mtext/mtext_loader.h"
#include "text/entities/text_heights.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

using Change = kodb::text::TextLayoutCache::Change;

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
// The partial-undo step of a transform.
constexpr std::int16_t kUndoTransform = 1;

std::int32_t versionOf(const KoDbZsfFiler* filer, std::int32_t& maintenance)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion release = KoDb::kMReleaseCurrent;
    if (filer->zsfVersion(version, release) != Tarn::eOk) {
        maintenance = 0;
        return 0;
    }
    maintenance = release;
    return version;
}

bool onlyReferences(const KoDbZsfFiler* filer, bool reading)
{
    const KoDb::FilerType type = filer->filerType();
    if (reading)
        return type == KoDb::kIdXlateFiler;
    return type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler;
}

// What a record carries, read into one place before anything is stored.
struct MTextRecord
{
    KoGePoint3d location;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    KoGeVector3d direction = KoGeVector3d::kXAxis;
    double definedWidth = 0.0;
    double definedHeight = 0.0;
    KoDbHardPointerId style;
    double textHeight = 0.0;
    std::int32_t attachment = 1;
    std::int32_t flowDirection = KoDbMText::kByStyle;
    double actualHeight = 0.0;
    double actualWidth = 0.0;
    KoString contents;
    std::int32_t lineSpacingStyle = KoDb::kAtLeast;
    double lineSpacingFactor = 1.0;
    std::int32_t backgroundFlags = 0;
    double backgroundScale = 1.5;
    KoCmColor backgroundColor;
    std::uint32_t backgroundTransparency = 0;
    bool wordBreak = false;
};

} // namespace

Tarn::ErrorStatus KoDbMText::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = kodb::zsfOutContextData(this, filer, KoDbEntity::zsfOutFields(filer));
    return status != Tarn::eOk ? status : mtextImp()->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbMText::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status =
        kodb::zsfInContextData(this, filer, kodb::ContextExtension::kOptional, KoDbEntity::zsfInFields(filer));
    return status != Tarn::eOk ? status : mtextImp()->zsfInFields(filer);
}

Tarn::ErrorStatus KoDbImpMText::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (onlyReferences(filer, false))
        return filer->writeHardPointerId(textStyle);
    std::int32_t maintenance = 0;
    const std::int32_t version = versionOf(filer, maintenance);
    // A save prepared contents in the form the file holds; the field keeps the checksum of what is written.
    const bool prepared = filer->isFileFiler() && !saveContents.empty() && !contents.empty();
    if (prepared)
        kodb::recordMTextFieldChecksum(*mtext(), saveContents, version < KoDb::kZsf2010, version <= KoDb::kZsf2004);
    else if (filer->isFileFiler())
        kodb::recordMTextFieldChecksum(*mtext(), version < KoDb::kZsf2010, version <= KoDb::kZsf2004);
    else
        (void)kodb::contentsFromField(*mtext());
    const KoDbMTextObjectContextData* data = defaultData();
    const KoDbMTextPlacement placement = data ? data->mtextImp()->values : KoDbMTextPlacement();
    (void)filer->writePoint3d(placement.location);
    (void)filer->writeVector3d(normal);
    (void)filer->writeVector3d(placement.direction);
    (void)filer->writeDouble(placement.definedWidth);
    if (version > KoDb::kZsf2007)
        (void)filer->writeDouble(placement.definedHeight);
    (void)filer->writeHardPointerId(textStyle);
    (void)filer->writeDouble(textHeight / scaleOf(data));
    (void)filer->writeInt32(placement.attachment);
    (void)filer->writeInt32(flowDirectionFor(version, maintenance));
    (void)filer->writeDouble(placement.actualHeight);
    (void)filer->writeDouble(placement.actualWidth);
    (void)filer->writeString(prepared ? saveContents.c_str() : contents.c_str());
    if (version > KoDb::kZsfR14) {
        (void)filer->writeInt32(lineSpacingStyle);
        (void)filer->writeDouble(lineSpacingFactor);
        (void)filer->writeBool(false);
    }
    if (version >= KoDb::kZsf2007) {
        const std::uint32_t kept = textFlags & (kBackgroundFill | kUseBackgroundColor);
        (void)filer->writeInt32(static_cast<std::int32_t>(kept));
        if ((textFlags & kBackgroundFill) != 0) {
            const MTextBackground fill = background ? *background : MTextBackground();
            (void)filer->writeDouble(fill.scaleFactor);
            (void)fill.fillColor.zsfOut(filer);
            (void)filer->writeUInt32(fill.transparency.serializeOut());
        }
    }
    // Drawing files hold no word-break setting; a copy, an undo record or a paged-out object carries it, so that
    // the text wraps as before.
    if (!filer->isFileFiler())
        (void)filer->writeBool((textFlags & kUseWordBreak) != 0);
    return filer->filerStatus();
}

namespace {

// Contents of the versions that file them in the drawing's code page: the editor decodes them, so that the escapes
// of characters of other code pages resolve in the text and stay as written inside codes. A filer that keeps no
// bytes converts them itself.
Tarn::ErrorStatus readMultibyteContents(KoDbZsfFiler* filer, KoString& contents)
{
    char* bytes = nullptr;
    std::uint16_t count = 0;
    const Tarn::ErrorStatus status = filer->readMultibyteString(&bytes, &count);
    if (status == Tarn::eNotApplicable)
        return filer->readString(contents);
    if (status != Tarn::eOk)
        return status;
    kodb::MTextLoader loader;
    const std::u16string wide = loader.load(std::string_view(bytes, count), filer->controller().codePage);
    std::free(bytes);
    contents = wide.c_str();
    return Tarn::eOk;
}

/// The fields of an MText's record in the order the version files them; the first failed read answers.
Tarn::ErrorStatus readMTextRecord(KoDbZsfFiler* filer, std::int32_t version, MTextRecord& read)
{
    (void)filer->readPoint3d(&read.location);
    (void)filer->readVector3d(&read.normal);
    (void)filer->readVector3d(&read.direction);
    (void)filer->readDouble(&read.definedWidth);
    if (version > KoDb::kZsf2007)
        (void)filer->readDouble(&read.definedHeight);
    (void)filer->readHardPointerId(&read.style);
    (void)filer->readDouble(&read.textHeight);
    (void)filer->readInt32(&read.attachment);
    (void)filer->readInt32(&read.flowDirection);
    (void)filer->readDouble(&read.actualHeight);
    (void)filer->readDouble(&read.actualWidth);
    Tarn::ErrorStatus last =
        version <= KoDb::kZsf2007 ? readMultibyteContents(filer, read.contents) : filer->readString(read.contents);
    if (version > KoDb::kZsfR14) {
        (void)filer->readInt32(&read.lineSpacingStyle);
        (void)filer->readDouble(&read.lineSpacingFactor);
        bool reserved = false;
        last = filer->readBool(&reserved);
        if (reserved) {
            // Values of a feature the format set aside: read past them.
            KoGePoint3d point;
            double a = 0.0;
            double b = 0.0;
            std::uint8_t byte = 0;
            (void)filer->readPoint3d(&point);
            (void)filer->readDouble(&a);
            (void)filer->readDouble(&b);
            last = filer->readUInt8(&byte);
        }
    }
    if (version >= KoDb::kZsf2007) {
        last = filer->readInt32(&read.backgroundFlags);
        if ((read.backgroundFlags & KoDbImpMText::kBackgroundFill) != 0) {
            (void)filer->readDouble(&read.backgroundScale);
            (void)read.backgroundColor.zsfIn(filer);
            last = filer->readUInt32(&read.backgroundTransparency);
        }
    }
    if (!filer->isFileFiler())
        last = filer->readBool(&read.wordBreak);
    if (last != Tarn::eOk)
        return last;
    return filer->filerStatus();
}

} // namespace

Tarn::ErrorStatus KoDbImpMText::zsfInFields(KoDbZsfFiler* filer)
{
    drawNormal = nullptr;
    drawXAxis = nullptr;
    annoHighlighted = false;
    heightUnscaled = false;
    columnInfoPending = true;
    saveContents.clear();
    if (onlyReferences(filer, true)) {
        KoDbHardPointerId style;
        const Tarn::ErrorStatus status = filer->readHardPointerId(&style);
        if (status == Tarn::eOk)
            textStyle = style;
        return status;
    }
    std::int32_t maintenance = 0;
    const std::int32_t version = versionOf(filer, maintenance);
    MTextRecord read;
    if (const Tarn::ErrorStatus status = readMTextRecord(filer, version, read); status != Tarn::eOk)
        return status;

    KoDbMTextObjectContextData* data = defaultData();
    if (data) {
        KoDbMTextPlacement& p = data->mtextImp()->values;
        p.location = read.location;
        p.direction = read.direction;
        p.definedWidth = read.definedWidth;
        if (version > KoDb::kZsf2007)
            p.definedHeight = read.definedHeight;
        p.attachment = read.attachment;
        p.actualHeight = read.actualHeight;
        p.actualWidth = read.actualWidth;
        (void)data->setModified(true);
    }
    normal = read.normal;
    textStyle = read.style;
    textHeight = read.textHeight * scaleOf(data);
    setFlowDirectionFrom(read.flowDirection, version, maintenance);
    contents = read.contents.kwszPtr() ? std::u16string(read.contents.kwszPtr()) : std::u16string();
    (void)cutToLimit(contents);
    if (version > KoDb::kZsfR14) {
        lineSpacingStyle = read.lineSpacingStyle;
        lineSpacingFactor = read.lineSpacingFactor;
    }
    if (!filer->isFileFiler())
        textFlags = read.wordBreak ? kUseWordBreak : 0;
    else
        textFlags &= kUseWordBreak;
    if (version >= KoDb::kZsf2007) {
        textFlags |= static_cast<std::uint32_t>(read.backgroundFlags) & (kBackgroundFill | kUseBackgroundColor);
        if ((read.backgroundFlags & kBackgroundFill) != 0) {
            if (!background)
                background = std::make_unique<MTextBackground>();
            background->scaleFactor = read.backgroundScale;
            background->fillColor = read.backgroundColor;
            background->transparency.serializeIn(read.backgroundTransparency);
        }
    }
    if (filer->isFileFiler() && version < KoDb::kZsf2010)
        kodb::restoreMTextRoundTrip(*this, version);
    if (filer->isFileFiler())
        if (KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(mtext()))
            if (KoDbContextDataSubManager* subManager = pe->getContextDataSubManager(
                    mtext(), KoDbObjectContextDataManager::mAnnotationScaleCollectionName, false, false))
                subManager->setUpdate(!mtext()->extensionDictionary().isNull());
    // The height was read at the size of the default scale, which stays in the extension dictionary until it is
    // asked for: the data read with the record stand at scale 1 meanwhile, so the height is as read.
    if (filer->isFileFiler() && !kodb::scalesLoaded(mtext()))
        heightUnscaled = true;
    if (filer->isFileFiler())
        kodb::restoreFullContents(*this, version);
    if (filer->isFileFiler())
        (void)kodb::checkMTextFieldChecksum(*mtext(), version < KoDb::kZsf2010);
    markChanged(Change::kEverything);
    return Tarn::eOk;
}

namespace {

// The maintenance release of version 20 from which a file can keep the flow direction as by style.
constexpr std::int32_t kFirstFlowByStyleR13Maintenance = 128;

bool knowsNoFlowByStyle(std::int32_t version, std::int32_t maintenance)
{
    return version < KoDb::kZsfR13 || (version == KoDb::kZsfR13 && maintenance < kFirstFlowByStyleR13Maintenance);
}

} // namespace

std::int32_t KoDbImpMText::flowDirectionFor(std::int32_t version, std::int32_t maintenance) const
{
    return flowDirection == KoDbMText::kByStyle && knowsNoFlowByStyle(version, maintenance) ? resolvedFlowDirection()
                                                                                            : flowDirection;
}

void KoDbImpMText::setFlowDirectionFrom(std::int32_t read, std::int32_t version, std::int32_t maintenance)
{
    flowDirection = read;
    // Only an early release 13 file needs the style; a read leaves every other record's style unopened.
    if (!knowsNoFlowByStyle(version, maintenance) || (read != KoDbMText::kLtoR && read != KoDbMText::kTtoB))
        return;
    flowDirection = KoDbMText::kByStyle;
    if (resolvedFlowDirection() != read)
        flowDirection = read;
}

// Partial undo

Tarn::ErrorStatus KoDbMText::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbMText::desc())
        return KoDbEntity::applyPartialUndo(filer, recordClass);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    if (step != kUndoTransform)
        return Tarn::eOk;
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    (void)filer->readPoint3d(&origin);
    (void)filer->readVector3d(&x);
    (void)filer->readVector3d(&y);
    if (filer->readVector3d(&z) != Tarn::eOk)
        return filer->filerStatus();
    KoGeMatrix3d inverse;
    if (KoGeMatrix3d().setCoordSystem(origin, x, y, z).inverse(inverse) != Tarn::eOk)
        return Tarn::eDegenerateGeometry;
    // The replay is a transform like any other: it records the step that redoes it.
    return transformBy(inverse);
}

namespace kodb {

/// Records a transform that is about to be applied to the MText, when its database records undo.
void recordMTextTransform(KoDbImpMText& mtext, const KoGeMatrix3d& transform)
{
    KoDbZsfUndoFiler* filer = kodb::undo::recordItem(mtext, false, KoDbImpObject::kUndoModify);
    if (!filer) {
        mtext.setFlag(KoDbImpObject::kGraphicsModified, true);
        return;
    }
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    transform.getCoordSystem(origin, x, y, z);
    KoDbZsfFiler* out = filer;
    (void)out->writeAddress(KoDbMText::desc());
    (void)out->writeInt16(kUndoTransform);
    (void)out->writePoint3d(origin);
    (void)out->writeVector3d(x);
    (void)out->writeVector3d(y);
    (void)out->writeVector3d(z);
}

} // namespace kodb

// Audit

Tarn::ErrorStatus KoDbMText::audit(KoDbAuditInfo* info)
{
    KoDbImpMText& m = *mtextImp();
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(m, info);
    bool otherFindings = false;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this);
    const KoDbContextDataSubManager* scales =
        pe ? pe->getContextDataSubManager(this, kAnnotationScales, true, true) : nullptr;
    const int count = scales ? scales->numContexts(false) : 0;
    for (int i = 0; i < count; ++i)
        if (auto* data = KoDbMTextObjectContextData::cast(scales->getContextData(i, false)))
            otherFindings = data->audit(info, this) != Tarn::eOk || otherFindings;
    if (count == 0)
        if (KoDbMTextObjectContextData* data = m.defaultData())
            otherFindings = data->audit(info, this) != Tarn::eOk || otherFindings;
    const bool fix = info->fixErrors();
    std::int32_t found = 0;
    const auto finding = [&](auto repair) {
        ++found;
        if (fix)
            repair();
    };
    const auto valid = kodb::isSoundReal;
    if (!valid(m.normal.x) || !valid(m.normal.y) || !valid(m.normal.z) || !m.normal.isUnitLength())
        finding([&] { m.normal = KoGeVector3d::kZAxis; });
    KoDbObject* style = nullptr;
    if (kodbOpenKoDbObject(style, m.textStyle, KoDb::kForRead, KoDbTextStyleTableRecord::desc()) == Tarn::eOk) {
        (void)style->close();
    } else {
        finding([&] {
            // The first text style of the entity's own drawing, which the working drawing is while a host audits
            // it: one of any other drawing would leave the entity naming an object there.
            const KoDbHostApplicationServices* host = kodbHostApplicationServices();
            KoDbDatabase* drawing = database() ? database() : host ? host->workingDatabase() : nullptr;
            KoDbObjectId first;
            if (drawing && indexToObjectId(first, 0, kMemberTextStyle, drawing) == Tarn::eOk)
                m.textStyle = first;
        });
    }
    if (!valid(m.textHeight) || m.textHeight <= 0.0)
        finding([&] { m.textHeight = database() ? database()->textsize() : 0.2; });
    if (m.flowDirection < KoDbMText::kLtoR || m.flowDirection > KoDbMText::kByStyle)
        finding([&] { m.flowDirection = KoDbMText::kByStyle; });
    if (m.lineSpacingStyle < KoDb::kAtLeast || m.lineSpacingStyle > KoDb::kExactly)
        finding([&] { m.lineSpacingStyle = KoDb::kAtLeast; });
    if (!valid(m.lineSpacingFactor))
        finding([&] { m.lineSpacingFactor = 1.0; });
    if (fix && found > 0) {
        assertWriteEnabled();
        m.markChanged(Change::kEverything);
    }
    return kodb::settleAudit(info, base, found, otherFindings);
}
