// The binary filing of a single-line text. Drawing files of format 22 and later get the compact form, in which a
// flags byte leaves out every value that has its default; every other filer gets the plain form. The placement
// filed here is that of the default scale; the other scales are objects of their own in the extension
// dictionary, and undo and copies carry them with the text's context-data manager.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/platform/text/code_page_table.h>

#include "database/filers/binary/compact_values.h"
#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/filer_writes.h"
#include "fonts/shape_store.h"
#include "objects/scales/context_data_filing.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_heights.h"
#include "text/entities/text_imp.h"

namespace {

// A set bit of the compact form's flags byte: the value has its default and is left out.
enum CompactDefault : std::uint8_t {
    kDefaultElevation = 1,
    kDefaultAlignment = 2,
    kDefaultOblique = 4,
    kDefaultRotation = 8,
    kDefaultWidthFactor = 16,
    kDefaultGenerationFlags = 32,
    kDefaultHorizontalMode = 64,
    kDefaultVerticalMode = 128,
};

// What a record carries, read into one place before anything is stored.
struct TextRecord
{
    double elevation = 0.0;
    KoGePoint2d position;
    KoGePoint2d alignment;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    double thickness = 0.0;
    double oblique = 0.0;
    double rotation = 0.0;
    double height = 0.0;
    double widthFactor = 1.0;
    KoString string;
    KoDbHardPointerId style;
    bool pendingScaling = false;
    std::int16_t generationFlags = 0;
    std::int16_t horizontalMode = 0;
    std::int16_t verticalMode = 0;
};

bool onlyReferences(const KoDbZsfFiler* filer, bool reading)
{
    const KoDb::FilerType type = filer->filerType();
    if (reading)
        return type == KoDb::kIdXlateFiler;
    return type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler;
}

std::int32_t fileVersion(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return static_cast<std::int32_t>(version);
}

bool isPlusZ(const KoGeVector3d& normal)
{
    return normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0;
}

} // namespace

Tarn::ErrorStatus KoDbText::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = kodb::zsfOutContextData(this, filer, KoDbEntity::zsfOutFields(filer));
    return status != Tarn::eOk ? status : textImp()->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbText::zsfInFields(KoDbZsfFiler* filer)
{
    // The text's own record follows whatever the common part answered: it lies in the stream either way.
    (void)KoDbEntity::zsfInFields(filer);
    const Tarn::ErrorStatus status = kodb::zsfInContextData(this, filer, kodb::ContextExtension::kRequired);
    if (status != Tarn::eOk)
        return status;
    if (!textImp()->defaultData())
        return Tarn::eZsfObjectImproperlyRead;
    return textImp()->zsfInFields(filer);
}

namespace {

// The code pages of the double-byte languages.
bool isDoubleByteCodePage(std::uint32_t codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

} // namespace

Tarn::ErrorStatus KoDbImpText::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (onlyReferences(filer, false))
        return filer->writeHardPointerId(textStyle);
    if (filer->isFileFiler())
        kodb::recordFieldChecksum(*this, fileVersion(filer), true);
    return kodb::filesCompactly(filer) ? writeCompactFields(filer) : writePlainFields(filer);
}

Tarn::ErrorStatus KoDbImpText::zsfInFields(KoDbZsfFiler* filer)
{
    if (onlyReferences(filer, true)) {
        KoDbHardPointerId style;
        const Tarn::ErrorStatus status = filer->readHardPointerId(&style);
        if (status == Tarn::eOk)
            textStyle = style;
        return status;
    }
    const Tarn::ErrorStatus status = kodb::filesCompactly(filer) ? readCompactFields(filer) : readPlainFields(filer);
    if (status != Tarn::eOk || !filer->isFileFiler())
        return status;
    // The copies of the other scales are loaded from the extension dictionary when they are first asked for,
    // not while the drawing is being read.
    if (KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(text()))
        if (KoDbContextDataSubManager* subManager = pe->getContextDataSubManager(
                text(), KoDbObjectContextDataManager::mAnnotationScaleCollectionName, false, false))
            subManager->setUpdate(!text()->extensionDictionary().isNull());
    // The height was read at the size of the default scale, which stays in the extension dictionary until it is
    // asked for: the data read with the record stand at scale 1 meanwhile, so the height is as read.
    if (!kodb::scalesLoaded(text()))
        heightPendingScaling = true;
    kodb::checkFieldChecksum(*this, fileVersion(filer), true);
    if (fileVersion(filer) <= KoDb::kZsf2007 && isDoubleByteCodePage(filer->controller().codePage))
        repairBigFontEscapes(filer->controller().codePage);
    return status;
}

// A drawing of a double-byte code page wrote the second half of a big font's escape as a character of that code
// page; the shape engine wants the code itself. Only the style's fonts tell which characters are escapes.
void KoDbImpText::repairBigFontEscapes(std::uint32_t codePage)
{
    if (string.empty() || !loadStyleFonts() || !kodb::bfResident())
        return;
    const kodb::CodePageTable* page = kodb::codePageTable(codePage);
    const kodb::CodePageTable* bigFontPage =
        kodb::codePageTable(static_cast<std::uint32_t>(kodb::codePageOfIndex(kodb::bigFontCodePage())));
    if (!page)
        return;
    std::u16string repaired = string;
    for (std::size_t at = 0; at + 1 < repaired.size(); ++at) {
        const char16_t c = repaired[at];
        if (!kodb::shescp(c) || (c < 256 && bigFontPage && bigFontPage->isLeadByte(static_cast<std::uint8_t>(c))))
            continue;
        char16_t& second = repaired[++at];
        if (second <= 0xFF)
            continue;
        // A double-byte code that the code page does not decode was read as a character of its own.
        std::uint16_t userDefined = 0;
        if (KoCodePage::DBCSForUserDefinedUnicode(userDefined, second)) {
            if (userDefined != 0)
                second = static_cast<char16_t>(userDefined);
            continue;
        }
        // The code that the character stands for in the code page, of one byte or two, is the escape's second half.
        const std::uint16_t code = page->encode(second);
        if (code != 0)
            second = static_cast<char16_t>(code);
    }
    if (repaired != string)
        string = std::move(repaired);
}

Tarn::ErrorStatus KoDbImpText::writePlainFields(KoDbZsfFiler* filer) const
{
    const KoDbTextObjectContextData* data = defaultData();
    const double scale = scaleOf(data);
    (void)filer->writeDouble(elevation);
    (void)filer->writePoint2d(data ? data->positionInEcs() : KoGePoint2d());
    (void)filer->writePoint2d(data ? data->alignmentPointInEcs() : KoGePoint2d());
    (void)filer->writeVector3d(storedNormal());
    (void)filer->writeDouble(thickness());
    (void)filer->writeDouble(oblique);
    (void)filer->writeDouble(data ? data->rotation() : 0.0);
    (void)filer->writeDouble(height / scale);
    (void)filer->writeDouble(widthFactor);
    (void)filer->writeString(kodb::displayedText(*this).c_str());
    (void)filer->writeHardPointerId(textStyle);
    if (filer->filerType() == KoDb::kDeepCloneFiler)
        (void)filer->writeBool(heightPendingScaling);
    (void)filer->writeInt16(static_cast<std::int16_t>(generationFlags));
    (void)filer->writeInt16(static_cast<std::int16_t>(data ? data->horizontalMode() : 0));
    return filer->writeInt16(verticalMode);
}

Tarn::ErrorStatus KoDbImpText::writeCompactFields(KoDbZsfFiler* filer) const
{
    const KoDbTextObjectContextData* data = defaultData();
    const double scale = scaleOf(data);
    const KoGePoint2d position = data ? data->positionInEcs() : KoGePoint2d();
    const KoGePoint2d alignment = data ? data->alignmentPointInEcs() : KoGePoint2d();
    const double rotation = data ? data->rotation() : 0.0;
    const std::int16_t horizontal = static_cast<std::int16_t>(data ? data->horizontalMode() : 0);
    std::uint8_t defaults = 0;
    if (elevation == 0.0)
        defaults |= kDefaultElevation;
    if (alignment.x == 0.0 && alignment.y == 0.0)
        defaults |= kDefaultAlignment;
    if (oblique == 0.0)
        defaults |= kDefaultOblique;
    if (rotation == 0.0)
        defaults |= kDefaultRotation;
    if (widthFactor == 1.0)
        defaults |= kDefaultWidthFactor;
    if (generationFlags == 0)
        defaults |= kDefaultGenerationFlags;
    if (horizontal == 0)
        defaults |= kDefaultHorizontalMode;
    if (verticalMode == 0)
        defaults |= kDefaultVerticalMode;

    // The values go into the drawing writer's own filer in line; into every other through its operations.
    (void)kodb::withFilerWrites(filer, [&](auto& out) -> Tarn::ErrorStatus {
        (void)out.writeUInt8(defaults);
        if (!(defaults & kDefaultElevation))
            (void)kodb::writeRawDouble(out, elevation);
        (void)kodb::writeRawDouble(out, position.x);
        (void)kodb::writeRawDouble(out, position.y);
        if (!(defaults & kDefaultAlignment)) {
            (void)kodb::writeDoubleWithDefault(out, alignment.x, position.x);
            (void)kodb::writeDoubleWithDefault(out, alignment.y, position.y);
        }
        const KoGeVector3d normal = storedNormal();
        (void)out.writeBool(isPlusZ(normal));
        if (!isPlusZ(normal))
            (void)out.filer()->writeVector3d(normal);
        const double thick = thickness();
        (void)out.writeBool(thick == 0.0);
        if (thick != 0.0)
            (void)out.writeDouble(thick);
        if (!(defaults & kDefaultOblique))
            (void)kodb::writeRawDouble(out, oblique);
        if (!(defaults & kDefaultRotation))
            (void)kodb::writeRawDouble(out, rotation);
        (void)kodb::writeRawDouble(out, height / scale);
        if (!(defaults & kDefaultWidthFactor))
            (void)kodb::writeRawDouble(out, widthFactor);
        return out.status();
    });
    (void)filer->writeString(kodb::displayedText(*this).c_str());
    (void)filer->writeHardPointerId(textStyle);
    if (!(defaults & kDefaultGenerationFlags))
        (void)filer->writeInt16(static_cast<std::int16_t>(generationFlags));
    if (!(defaults & kDefaultHorizontalMode))
        (void)filer->writeInt16(horizontal);
    if (!(defaults & kDefaultVerticalMode))
        (void)filer->writeInt16(verticalMode);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpText::readPlainFields(KoDbZsfFiler* filer)
{
    TextRecord read;
    (void)filer->readDouble(&read.elevation);
    (void)filer->readPoint2d(&read.position);
    (void)filer->readPoint2d(&read.alignment);
    (void)filer->readVector3d(&read.normal);
    (void)filer->readDouble(&read.thickness);
    (void)filer->readDouble(&read.oblique);
    (void)VerifyReal::impCheckScalar(read.oblique, u"oblique");
    (void)filer->readDouble(&read.rotation);
    (void)filer->readDouble(&read.height);
    (void)filer->readDouble(&read.widthFactor);
    (void)filer->readString(read.string);
    (void)filer->readHardPointerId(&read.style);
    if (filer->filerType() == KoDb::kDeepCloneFiler)
        (void)filer->readBool(&read.pendingScaling);
    (void)filer->readInt16(&read.generationFlags);
    (void)filer->readInt16(&read.horizontalMode);
    const Tarn::ErrorStatus last = filer->readInt16(&read.verticalMode);
    if (last != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return last != Tarn::eOk ? last : filer->filerStatus();
    KoDbTextObjectContextData* data = defaultData();
    if (!data)
        return Tarn::eZsfObjectImproperlyRead;
    (void)data->setPositionInEcs(read.position);
    (void)data->setAlignmentPointInEcs(read.alignment);
    (void)data->setRotation(read.rotation);
    (void)data->setHorizontalMode(static_cast<KoDb::TextHorzMode>(read.horizontalMode));
    elevation = read.elevation;
    setStoredNormal(read.normal);
    storeThickness(read.thickness);
    oblique = read.oblique;
    height = read.height * scaleOf(data);
    widthFactor = read.widthFactor;
    string = read.string.kwszPtr() ? std::u16string(read.string.kwszPtr()) : std::u16string();
    textStyle = read.style;
    heightPendingScaling = read.pendingScaling;
    generationFlags = static_cast<std::uint16_t>(read.generationFlags);
    verticalMode = read.verticalMode;
    regenQueued = false;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpText::readCompactFields(KoDbZsfFiler* filer)
{
    TextRecord read;
    std::uint8_t defaults = 0;
    bool plusZ = true;
    // The values come out of the drawing reader's own filer in line; out of every other through its operations.
    (void)kodb::withFilerReads(filer, [&](auto& in) -> Tarn::ErrorStatus {
        (void)in.readUInt8(&defaults);
        if (!(defaults & kDefaultElevation)) {
            (void)kodb::readRawDouble(in, read.elevation);
            (void)VerifyReal::impCheckScalar(read.elevation, u"elevation");
        }
        (void)kodb::readRawDouble(in, read.position.x);
        (void)kodb::readRawDouble(in, read.position.y);
        if (!(defaults & kDefaultAlignment)) {
            (void)kodb::readDoubleWithDefault(in, read.alignment.x, read.position.x);
            (void)kodb::readDoubleWithDefault(in, read.alignment.y, read.position.y);
        }
        (void)in.readBool(&plusZ);
        if (!plusZ)
            (void)in.readVector3d(&read.normal);
        bool noThickness = true;
        (void)in.readBool(&noThickness);
        if (!noThickness)
            (void)in.readDouble(&read.thickness);
        if (!(defaults & kDefaultOblique))
            (void)kodb::readRawDouble(in, read.oblique);
        if (!(defaults & kDefaultRotation))
            (void)kodb::readRawDouble(in, read.rotation);
        (void)kodb::readRawDouble(in, read.height);
        if (!(defaults & kDefaultWidthFactor))
            (void)kodb::readRawDouble(in, read.widthFactor);
        return in.status();
    });
    (void)filer->readString(read.string);
    Tarn::ErrorStatus last = filer->readHardPointerId(&read.style);
    if (!(defaults & kDefaultGenerationFlags))
        last = filer->readInt16(&read.generationFlags);
    if (!(defaults & kDefaultHorizontalMode))
        last = filer->readInt16(&read.horizontalMode);
    if (!(defaults & kDefaultVerticalMode))
        last = filer->readInt16(&read.verticalMode);
    if (last != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return last != Tarn::eOk ? last : filer->filerStatus();
    KoDbTextObjectContextData* data = defaultData();
    if (!data)
        return Tarn::eZsfObjectImproperlyRead;
    (void)data->setPositionInEcs(read.position);
    (void)data->setAlignmentPointInEcs(read.alignment);
    (void)data->setRotation(read.rotation);
    (void)data->setHorizontalMode(static_cast<KoDb::TextHorzMode>(read.horizontalMode));
    elevation = read.elevation;
    if (plusZ)
        storeNormalState(kNormalPlusZ);
    else
        setStoredNormal(read.normal);
    storeThickness(read.thickness);
    oblique = read.oblique;
    height = read.height * scaleOf(data);
    widthFactor = read.widthFactor;
    string = read.string.kwszPtr() ? std::u16string(read.string.kwszPtr()) : std::u16string();
    textStyle = read.style;
    heightPendingScaling = false;
    generationFlags = static_cast<std::uint16_t>(read.generationFlags);
    verticalMode = read.verticalMode;
    regenQueued = false;
    return Tarn::eOk;
}
