/*
 * Reads and writes a page set-up's plot values in two formats: a positional one (zsf), where each
 * value is known by its place, and a tagged one (ztx), where a group code names it. Both readers
 * fill a local copy of the values and store it in the object only after the filer has reported no
 * failure. Shade-plot values that an older format has no field for are put into named round-trip
 * sections by decomposeForSave before saving, and taken back after loading. The version thresholds
 * in the writers, the readers and the section code have to stay in step.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/plot_settings.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/round_trip.h"
#include "objects/layouts/layout_manager_imp.h"
#include "objects/layouts/plot_settings_imp.h"

#include <memory>
#include <vector>

namespace {

// The code of the id item in the round-trip section that keeps the shade-plot id for older formats.
constexpr std::int16_t kShadePlotIdItem = 330;

// The file versions at which the set-up's record grew.

using kodb::OptionalText;

// The result always holds a string: null and empty text both give a present, empty value. nameOf
// differs, as it gives no value at all for these.
OptionalText textOf(const KoString& text)
{
    return std::u16string(text.kwszPtr() ? text.kwszPtr() : u"");
}

OptionalText nameOf(const KoString& text)
{
    // A set-up without a page set-up name files an empty one.
    if (!text.kwszPtr() || text.kwszPtr()[0] == 0)
        return std::nullopt;
    return std::u16string(text.kwszPtr());
}

// The pointer belongs to the optional passed in, so it is valid only while that optional lives
// unchanged.
const char16_t* orEmpty(const OptionalText& text)
{
    return text ? text->c_str() : u"";
}

// Returned as a plain integer so that callers can compare it with the KoDb::kZsf constants. The
// maintenance release is stored only when the caller passes a place for it.
std::int32_t fileVersion(const KoDbZsfFiler* filer, std::int32_t* maintenance = nullptr)
{
    // Both start at zero because the status of the call below is dropped: a filer that sets
    // nothing yields version 0, which takes the oldest-format branch of each comparison.
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion release{};
    (void)filer->zsfVersion(version, release);
    if (maintenance)
        *maintenance = release;
    return version;
}

// Same contract for the tagged filer. It yields the same version numbers, so one set of thresholds
// serves both formats.
std::int32_t fileVersion(const KoDbZtxFiler* filer, std::int32_t* maintenance = nullptr)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion release{};
    (void)filer->zsfVersion(version, release);
    if (maintenance)
        *maintenance = release;
    return version;
}

// Turns the object name carried by a result-buffer item into an id. A name that does not resolve
// gives the null id, not an error.
KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// Copies the name so that callers hold no pointer into the settings; a null name becomes an empty
// string.
std::u16string viewName(const KoDbPlotSettings& settings)
{
    const char16_t* name = settings.getPlotViewName();
    return name ? std::u16string(name) : std::u16string();
}

// A set-up that the file repaired: values that no plot can use go back to the defaults.
void repairScales(kodb::PlotValues& values)
{
    // One zero among these two is enough to reset the whole group. With stdScale 0.5 and
    // customNumerator 0.0, the 0.5 is dropped as well and the set-up ends at 1.0 with a ratio of 1
    // to 1.
    if (values.stdScale != 0.0 && values.customNumerator != 0.0)
        return;
    values.paperWidth = 0.0;
    values.paperHeight = 0.0;
    values.stdScale = 1.0;
    values.customNumerator = 1.0;
    values.customDenominator = 1.0;
    // The plot type and the scale type are chosen as a pair: a model set-up plots the display
    // scaled to fit, any other plots the layout at 1:1.
    values.plotType = values.modelType ? KoDbPlotSettings::kDisplay : KoDbPlotSettings::kLayout;
    values.stdScaleType = values.modelType ? KoDbPlotSettings::kScaleToFit : KoDbPlotSettings::k1_1;
}

// The shade-plot values that an older format cannot hold travel in round-trip sections.
void takeBackRoundTrip(KoDbPlotSettings& settings, std::int32_t version)
{
    // This is the object's own value record, not a copy, so each value accepted below takes effect
    // at once. Both readers therefore store their values before calling this function.
    kodb::PlotValues& values = settings.plotSettingsImp()->values;
    resbuf* section = nullptr;
    if (KoXrecRoundTrip::yankSection(section, &settings, u"SHADEPLOTID") == KoXrecRoundTrip::eOk) {
        // Takes ownership of the chain, which is released at the end of this block whether or not
        // the item is accepted.
        resbufPointer owned(section);
        // Only a section of exactly one item with the expected code is accepted; a longer chain or
        // another code leaves the present id alone.
        if (section && section->restype == kShadePlotIdItem && !section->rbnext)
            values.shadePlotId = idOf(*section);
    }
    // Later formats file these three values as fields of their own, so a section must not override
    // what was just read from them.
    if (version <= KoDb::kZsf2004) {
        std::int16_t value = 0;
        // A value outside the enumerated range is ignored and the present one stays. The same
        // holds for the two sections below; for the resolution, 99 is ignored and 100 is taken.
        if (KoXrecRoundTrip::yankSectionInt16(&settings, u"SHADEPLOT", value) == KoXrecRoundTrip::eOk &&
            value >= KoDbPlotSettings::kAsDisplayed && value <= KoDbPlotSettings::kRenderPreset)
            values.shadePlot = value;
        if (KoXrecRoundTrip::yankSectionInt16(&settings, u"SHADEPLOTRESLEVEL", value) == KoXrecRoundTrip::eOk &&
            value >= KoDbPlotSettings::kDraft && value <= KoDbPlotSettings::kCustom)
            values.shadePlotResLevel = value;
        if (KoXrecRoundTrip::yankSectionInt16(&settings, u"SHADEPLOTCUSTOMDPI", value) == KoXrecRoundTrip::eOk &&
            value >= 100)
            values.shadePlotCustomDPI = value;
    }
    // Runs last and for every version, so the hidden flag wins over whatever shade-plot value came
    // from a field or a section.
    if (values.plotHidden)
        values.shadePlot = KoDbPlotSettings::kHidden;
}

// Files one integer as a section of a single item with code 70. Nothing is put if the list cannot
// be built.
void putInt16Section(KoDbPlotSettings& settings, const char16_t* name, std::int32_t value)
{
    // The 0 ends the variable argument list and must stay last. The pointer wrapper releases the
    // chain on return.
    resbufPointer chain(koutBuildList(70, value, 0));
    if (chain.get())
        (void)KoXrecRoundTrip::putSection(*chain.get(), &settings, name);
}

} // namespace

KoDbObject* KoDbPlotSettings::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                               bool& exchangeXData)
{
    KoDbObject* standIn = KoDbObject::decomposeForSave(version, replaceId, exchangeXData);
    // Newer formats have a field for every shade-plot value, so no section is needed.
    if (version > KoDb::kZsf2007)
        return standIn;
    const kodb::PlotValues& values = plotSettingsImp()->values;
    if (!values.shadePlotId.isNull()) {
        // The id travels as an object name, which idOf turns back into an id on loading. The item
        // is released here once the section has been put.
        resbuf* item = koutNewRb(kShadePlotIdItem);
        if (item && kodbGetKdsName(item->resval.rlname, values.shadePlotId) == Tarn::eOk)
            (void)KoXrecRoundTrip::putSection(*item, this, u"SHADEPLOTID");
        (void)koutRelRb(item);
    }
    if (version <= KoDb::kZsf2004) {
        // A reader that finds no section keeps the value of a new set-up, so defaults need none.
        const kodb::PlotValues defaults;
        // The limits match takeBackRoundTrip: a value outside the ranges checked there would be
        // written here but ignored on loading.
        if (values.shadePlot != defaults.shadePlot)
            putInt16Section(*this, u"SHADEPLOT", values.shadePlot);
        if (values.shadePlotResLevel != defaults.shadePlotResLevel)
            putInt16Section(*this, u"SHADEPLOTRESLEVEL", values.shadePlotResLevel);
        if (values.shadePlotCustomDPI != defaults.shadePlotCustomDPI)
            putInt16Section(*this, u"SHADEPLOTCUSTOMDPI", values.shadePlotCustomDPI);
    }
    return standIn;
}

// The record has no tags, so the order and width of these writes are the format: zsfInFields must
// read the same sequence under the same version conditions. The single write results are dropped,
// and the filer's status at the end stands for all of them.
Tarn::ErrorStatus KoDbPlotSettings::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const kodb::PlotValues& values = plotSettingsImp()->values;
    const std::int32_t version = fileVersion(filer);
    // Undo and other filers also pass through here, but only a real file save should register
    // dependencies. An object outside a database has no dependency manager to ask.
    if (filer->filerType() == KoDb::kFileFiler && database()) {
        // The device and the style sheet are files the drawing depends on.
        KoDbFileDependencyManager& dependencies = database()->imp()->fileDependencies();
        if (values.device && !values.device->empty())
            (void)dependencies.createEntry(u"Tarn:PlotConfig", values.device->c_str(), false, false);
        if (values.styleSheet && !values.styleSheet->empty())
            (void)dependencies.createEntry(u"Tarn:PlotStyle", values.styleSheet->c_str(), true, false);
    }
    (void)filer->writeString(orEmpty(values.name));
    (void)filer->writeString(orEmpty(values.device));
    (void)filer->writeUInt16(kodb::packPlotFlags(values));
    for (const double margin : values.margins)
        (void)filer->writeDouble(margin);
    (void)filer->writeDouble(values.paperWidth);
    (void)filer->writeDouble(values.paperHeight);
    (void)filer->writeString(orEmpty(values.media));
    (void)filer->writeDouble(values.originX);
    (void)filer->writeDouble(values.originY);
    (void)filer->writeInt16(static_cast<std::int16_t>(values.paperUnits));
    (void)filer->writeInt16(static_cast<std::int16_t>(values.rotation));
    (void)filer->writeInt16(static_cast<std::int16_t>(values.plotType));
    for (const double corner : values.window)
        (void)filer->writeDouble(corner);
    // Older formats name the plot view, newer ones point to it. Exactly one of the two is written,
    // in the same place, so the reader has to choose by the same version test.
    if (version <= KoDb::kZsf2004) {
        (void)filer->writeString(viewName(*this).c_str());
    } else {
        // An id that is not valid is filed as null, which keeps the field present and the
        // following values in place.
        const KoDbObjectId view = values.plotView.isValid() ? values.plotView : KoDbObjectId::kNull;
        (void)filer->writeHardPointerId(view);
    }
    (void)filer->writeDouble(values.customNumerator);
    (void)filer->writeDouble(values.customDenominator);
    (void)filer->writeString(orEmpty(values.styleSheet));
    (void)filer->writeInt16(static_cast<std::int16_t>(values.stdScaleType));
    (void)filer->writeDouble(values.stdScale);
    (void)filer->writeDouble(values.imageOriginX);
    (void)filer->writeDouble(values.imageOriginY);
    // These fields exist only after 2004; for earlier versions decomposeForSave has put the values
    // into sections.
    if (version > KoDb::kZsf2004) {
        (void)filer->writeInt16(static_cast<std::int16_t>(values.shadePlot));
        (void)filer->writeInt16(static_cast<std::int16_t>(values.shadePlotResLevel));
        (void)filer->writeInt16(values.shadePlotCustomDPI);
    }
    // Written even when null, since a positional record cannot leave a field out. The tagged
    // writer does omit a null id.
    if (version > KoDb::kZsf2007)
        (void)filer->writeSoftPointerId(values.shadePlotId);
    return filer->filerStatus();
}

// Mirrors zsfOutFields field by field. Nothing in the object changes until the filer's status has
// been checked, so a truncated record leaves the former plot values in place.
Tarn::ErrorStatus KoDbPlotSettings::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    std::int32_t maintenance = 0;
    const std::int32_t version = fileVersion(filer, &maintenance);
    // Starts from the present values, so whatever this version has no field for keeps its former
    // value instead of becoming zero.
    kodb::PlotValues read = plotSettingsImp()->values;
    KoString name;
    KoString device;
    KoString media;
    KoString styleSheet;
    std::uint16_t flags = 0;
    std::int16_t units = 0;
    std::int16_t rotation = 0;
    std::int16_t type = 0;
    std::int16_t scaleType = 0;
    (void)filer->readString(name);
    (void)filer->readString(device);
    (void)filer->readUInt16(&flags);
    for (double& margin : read.margins)
        (void)filer->readDouble(&margin);
    (void)filer->readDouble(&read.paperWidth);
    (void)filer->readDouble(&read.paperHeight);
    (void)filer->readString(media);
    (void)filer->readDouble(&read.originX);
    (void)filer->readDouble(&read.originY);
    (void)filer->readInt16(&units);
    (void)filer->readInt16(&rotation);
    (void)filer->readInt16(&type);
    for (double& corner : read.window)
        (void)filer->readDouble(&corner);
    KoString view;
    KoDbHardPointerId viewId;
    if (version <= KoDb::kZsf2004)
        (void)filer->readString(view);
    else
        (void)filer->readHardPointerId(&viewId);
    (void)filer->readDouble(&read.customNumerator);
    (void)filer->readDouble(&read.customDenominator);
    (void)filer->readString(styleSheet);
    (void)filer->readInt16(&scaleType);
    (void)filer->readDouble(&read.stdScale);
    (void)filer->readDouble(&read.imageOriginX);
    (void)filer->readDouble(&read.imageOriginY);
    // Seeded from the present values because they are stored back below in any case. For a 2004
    // file the reads are skipped and both values come through unchanged.
    std::int16_t shade = static_cast<std::int16_t>(read.shadePlot);
    std::int16_t level = static_cast<std::int16_t>(read.shadePlotResLevel);
    if (version > KoDb::kZsf2004) {
        (void)filer->readInt16(&shade);
        (void)filer->readInt16(&level);
        (void)filer->readInt16(&read.shadePlotCustomDPI);
    }
    KoDbSoftPointerId shadeId;
    if (version > KoDb::kZsf2007)
        (void)filer->readSoftPointerId(&shadeId);
    // One check covers all the reads above. It must stay ahead of the conversions, which would
    // otherwise work on values that were never read.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // Everything was read: the set-up takes it.
    read.name = nameOf(name);
    read.device = textOf(device);
    read.media = nameOf(media);
    read.styleSheet = textOf(styleSheet);
    kodb::unpackPlotFlags(read, flags);
    read.paperUnits = units;
    read.rotation = rotation;
    read.plotType = type;
    read.stdScaleType = scaleType;
    read.shadePlot = shade;
    read.shadePlotResLevel = level;
    // Without this test, a file up to 2007 would replace the present id with the null one declared
    // above.
    if (version > KoDb::kZsf2007)
        read.shadePlotId = shadeId;
    // A name is looked up to find the view, while an id is taken as read. A null name is passed on
    // as an empty string.
    read.plotView =
        version <= KoDb::kZsf2004 ? kodb::plotViewNamed(*this, view.kwszPtr() ? view.kwszPtr() : u"") : viewId;
    // Has to be copied before the record is replaced, or the comparison below would set the new
    // style sheet against itself.
    const OptionalText formerStyleSheet = plotSettingsImp()->values.styleSheet;
    plotSettingsImp()->values = read;
    // Undo and redo bring the style sheet back through this reader, so it is here that reactors
    // are told. The message goes out after the values are stored, so a reactor that queries the
    // set-up sees the restored ones.
    if (filer->filerType() == KoDb::kUndoFiler && formerStyleSheet != read.styleSheet)
        KoDbLayoutManagerImp::send<&KoDbLayoutManagerReactor::plotStyleTableChanged>(orEmpty(read.styleSheet),
                                                                                     objectId());
    // Sections are looked for only in files from another version or maintenance release, and not
    // for undo or copying, where the record carries the values itself.
    if (filer->filerType() == KoDb::kFileFiler &&
        (version != KoDb::kZsfCurrent || maintenance != KoDb::kMReleaseCurrent))
        takeBackRoundTrip(*this, version);
    return Tarn::eOk;
}

namespace {

// The group codes of a page set-up in the exchange format; the margins and the plot window are filed slot by slot.
#include "objects/layouts/plot_settings_groups.h"

} // namespace

// Each value carries a group code, so its place matters less than in zsfOutFields: here the
// shade-plot values come before the image origin. The plot view is filed by name in every version,
// never by id.
Tarn::ErrorStatus KoDbPlotSettings::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const kodb::PlotValues& values = plotSettingsImp()->values;
    const std::int32_t version = fileVersion(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbPlotSettings");
    (void)filer->writeString(kName, orEmpty(values.name));
    (void)filer->writeString(kDevice, orEmpty(values.device));
    (void)filer->writeString(kMedia, orEmpty(values.media));
    (void)filer->writeString(kViewName, viewName(*this).c_str());
    (void)filer->writeDouble(kMargin0, values.margins[0]);
    (void)filer->writeDouble(kMargin1, values.margins[1]);
    (void)filer->writeDouble(kMargin2, values.margins[2]);
    (void)filer->writeDouble(kMargin3, values.margins[3]);
    (void)filer->writeDouble(kPaperWidth, values.paperWidth);
    (void)filer->writeDouble(kPaperHeight, values.paperHeight);
    (void)filer->writeDouble(kOriginX, values.originX);
    (void)filer->writeDouble(kOriginY, values.originY);
    (void)filer->writeDouble(kWindow0, values.window[0]);
    (void)filer->writeDouble(kWindow1, values.window[1]);
    (void)filer->writeDouble(kWindow2, values.window[2]);
    (void)filer->writeDouble(kWindow3, values.window[3]);
    (void)filer->writeDouble(kCustomNumerator, values.customNumerator);
    (void)filer->writeDouble(kCustomDenominator, values.customDenominator);
    (void)filer->writeInt16(kPlotFlags, static_cast<std::int16_t>(kodb::packPlotFlags(values)));
    (void)filer->writeInt16(kPaperUnits, static_cast<std::int16_t>(values.paperUnits));
    (void)filer->writeInt16(kRotation, static_cast<std::int16_t>(values.rotation));
    (void)filer->writeInt16(kPlotType, static_cast<std::int16_t>(values.plotType));
    (void)filer->writeString(kStyleSheet, orEmpty(values.styleSheet));
    (void)filer->writeInt16(kStdScaleType, static_cast<std::int16_t>(values.stdScaleType));
    (void)filer->writeDouble(kStdScale, values.stdScale);
    // The same threshold as in the positional format, so the sections put by decomposeForSave
    // serve both.
    if (version > KoDb::kZsf2004) {
        (void)filer->writeInt16(kShadePlot, static_cast<std::int16_t>(values.shadePlot));
        (void)filer->writeInt16(kShadePlotResLevel, static_cast<std::int16_t>(values.shadePlotResLevel));
        (void)filer->writeInt16(kShadePlotCustomDPI, values.shadePlotCustomDPI);
    }
    (void)filer->writeDouble(kImageOriginX, values.imageOriginX);
    (void)filer->writeDouble(kImageOriginY, values.imageOriginY);
    // A null id needs no group: a reader that meets none keeps the id it already has.
    if (version > KoDb::kZsf2007 && !values.shadePlotId.isNull())
        (void)filer->writeObjectId(kShadePlotId, values.shadePlotId);
    return filer->filerStatus();
}

// Takes groups in whatever order they come, up to the next subclass marker or the end of the data.
// A missing group leaves the present value, except for the view name, which then counts as empty.
Tarn::ErrorStatus KoDbPlotSettings::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbPlotSettings"))
        return filer->filerStatus();
    std::int32_t maintenance = 0;
    const std::int32_t version = fileVersion(filer, &maintenance);
    kodb::PlotValues read = plotSettingsImp()->values;
    std::u16string view;
    bool flagsRead = false;
    // A failed read ends the loop, be it the end of the data or a real error; the status check
    // after the loop tells them apart.
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        // Copies the string out of the item, and turns a null one into empty text.
        const auto text = [&value]() { return std::u16string(value.rstring ? value.rstring : u""); };
        bool known = true;
        switch (item.restype) {
        case kName: read.name = text().empty() ? std::nullopt : OptionalText(text()); break;
        case kDevice: read.device = text(); break;
        case kMedia: read.media = text().empty() ? std::nullopt : OptionalText(text()); break;
        case kViewName: view = text(); break;
        case kStyleSheet: read.styleSheet = text(); break;
        case kMargin0:
        case kMargin1:
        case kMargin2:
        // The code's distance from kMargin0 is the slot, so kMargin2 goes to margins[2]. This
        // needs the four margin codes to be consecutive; the window codes have a case each and do
        // not.
        case kMargin3: read.margins[item.restype - kMargin0] = value.rreal; break;
        case kPaperWidth: read.paperWidth = value.rreal; break;
        case kPaperHeight: read.paperHeight = value.rreal; break;
        case kOriginX: read.originX = value.rreal; break;
        case kOriginY: read.originY = value.rreal; break;
        case kWindow0: read.window[0] = value.rreal; break;
        case kWindow1: read.window[1] = value.rreal; break;
        case kWindow2: read.window[2] = value.rreal; break;
        case kWindow3: read.window[3] = value.rreal; break;
        case kCustomNumerator: read.customNumerator = value.rreal; break;
        case kCustomDenominator: read.customDenominator = value.rreal; break;
        case kPlotFlags:
            // The writer files the flag word as a signed 16-bit number, and this cast restores the
            // bits: 0x8001 goes out as -32767 and comes back as 32769.
            kodb::unpackPlotFlags(read, static_cast<std::uint16_t>(value.rint));
            flagsRead = true;
            break;
        case kPaperUnits: read.paperUnits = value.rint; break;
        case kRotation: read.rotation = value.rint; break;
        case kPlotType: read.plotType = value.rint; break;
        case kStdScaleType: read.stdScaleType = value.rint; break;
        case kStdScale: read.stdScale = value.rreal; break;
        case kShadePlot: read.shadePlot = value.rint; break;
        case kShadePlotResLevel: read.shadePlotResLevel = value.rint; break;
        case kShadePlotCustomDPI: read.shadePlotCustomDPI = value.rint; break;
        case kImageOriginX: read.imageOriginX = value.rreal; break;
        case kImageOriginY: read.imageOriginY = value.rreal; break;
        case kShadePlotId: read.shadePlotId = idOf(item); break;
        // The marker opens the data of the next class. It is pushed back after the switch, so that
        // the reader of that class still finds it.
        case kodb::ztx::kSubclassMarker: known = false; break;
        default: break; // groups of other releases are skipped
        }
        if (!known) {
            (void)filer->pushBackItem();
            break;
        }
    }
    // The end of the file is a normal way to finish this object. Any other failure returns before
    // the values are stored.
    if (filer->filerStatus() != Tarn::eOk && filer->filerStatus() != Tarn::eEndOfFile)
        return filer->filerStatus();
    (void)flagsRead;
    // Must wait for the end of the loop: it weighs the scale, the numerator and the model flag
    // together, and their groups may arrive in any order.
    repairScales(read);
    // Resolved only now because the name is all that the groups give; the loop just remembers it.
    read.plotView = kodb::plotViewNamed(*this, view);
    plotSettingsImp()->values = read;
    if (version != KoDb::kZsfCurrent || maintenance != KoDb::kMReleaseCurrent)
        takeBackRoundTrip(*this, version);
    return Tarn::eOk;
}

// Goes through the set-ups in the plot-settings dictionary and the layout dictionary and applies
// takeBackRoundTrip to each. Entries that cannot be opened as plot settings are passed over, and a
// dictionary that cannot be opened does not stop the other.
void kodb::takePlotSettingsRoundTripsAfterZtxIn(KoDbDatabase& database, std::int32_t version)
{
    for (const KoDbObjectId dictionaryId : {database.plotSettingsDictionaryId(), database.layoutDictionaryId()}) {
        // The ids are collected first so that the iterator and the dictionary are closed before
        // any entry is opened.
        std::vector<KoDbObjectId> ids;
        {
            KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
            if (dictionary.status() != Tarn::eOk)
                continue;
            std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
            for (; entries && !entries->done(); entries->next())
                ids.push_back(entries->objectId());
        }
        for (const KoDbObjectId id : ids) {
            {
                // Only a set-up with an extension dictionary can hold sections: the others are not opened for write.
                KoDbObjectPointer<KoDbPlotSettings> settings(id, KoDb::kForRead);
                // The inner block closes the read-only pointer before the set-up is opened for
                // write; left open, it would stand in the way of that second open.
                if (settings.status() != Tarn::eOk || settings->extensionDictionary().isNull())
                    continue;
            }
            KoDbObjectPointer<KoDbPlotSettings> settings(id, KoDb::kForWrite);
            if (settings.status() == Tarn::eOk)
                takeBackRoundTrip(*settings.object(), version);
        }
    }
}
