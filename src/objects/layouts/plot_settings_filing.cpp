#include <kodb/database/core/database.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/layouts/plot_settings.h>
#include <kodb/storage/container/format_versions.h>
#include <kodb/symbols/views/view_table.h>

#include "database/core/database_imp.h"
#include "database/filers/round_trip.h"
#include "objects/layouts/layout_manager_imp.h"
#include "objects/layouts/plot_settings_imp.h"

namespace {

// The file versions at which the set-up's record grew.

using kodb::OptionalText;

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

const char16_t* orEmpty(const OptionalText& text)
{
    return text ? text->c_str() : u"";
}

std::int32_t fileVersion(const KoDbZsfFiler* filer, std::int32_t* maintenance = nullptr)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion release{};
    (void)filer->zsfVersion(version, release);
    if (maintenance)
        *maintenance = release;
    return version;
}

std::int32_t fileVersion(const KoDbZtxFiler* filer, std::int32_t* maintenance = nullptr)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion release{};
    (void)filer->zsfVersion(version, release);
    if (maintenance)
        *maintenance = release;
    return version;
}

KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// A plot view read by name is looked up in the view table of the set-up's database.
KoDbObjectId viewNamed(const KoDbPlotSettings& settings, const std::u16string& name)
{
    KoDbDatabase* database = settings.database();
    if (name.empty() || !database)
        return KoDbObjectId::kNull;
    KoDbViewTable* table = nullptr;
    if (database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (table->getAt(name.c_str(), id) != Tarn::eOk)
        id = KoDbObjectId::kNull;
    (void)table->close();
    return id;
}

std::u16string viewName(const KoDbPlotSettings& settings)
{
    const char16_t* name = settings.getPlotViewName();
    return name ? std::u16string(name) : std::u16string();
}

// A set-up that the file repaired: values that no plot can use go back to the defaults.
void repairScales(kodb::PlotValues& values)
{
    if (values.stdScale != 0.0 && values.customNumerator != 0.0)
        return;
    values.paperWidth = 0.0;
    values.paperHeight = 0.0;
    values.stdScale = 1.0;
    values.customNumerator = 1.0;
    values.customDenominator = 1.0;
    values.plotType = values.modelType ? KoDbPlotSettings::kDisplay : KoDbPlotSettings::kLayout;
    values.stdScaleType = values.modelType ? KoDbPlotSettings::kScaleToFit : KoDbPlotSettings::k1_1;
}

// The shade-plot values that an older format cannot hold travel in round-trip sections.
void takeBackRoundTrip(KoDbPlotSettings& settings, std::int32_t version)
{
    kodb::PlotValues& values = settings.plotSettingsImp()->values;
    resbuf* section = nullptr;
    if (KoXrecRoundTrip::yankSection(section, &settings, u"SHADEPLOTID") == KoXrecRoundTrip::eOk) {
        resbufPointer owned(section);
        if (section && section->restype == 330 && !section->rbnext)
            values.shadePlotId = idOf(*section);
    }
    if (version <= KoDb::kZsf2004) {
        std::int16_t value = 0;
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
    if (values.plotHidden)
        values.shadePlot = KoDbPlotSettings::kHidden;
}

void putInt16Section(KoDbPlotSettings& settings, const char16_t* name, std::int32_t value)
{
    resbufPointer chain(koutBuildList(70, value, 0));
    if (chain.get())
        (void)KoXrecRoundTrip::putSection(*chain.get(), &settings, name);
}

} // namespace

KoDbObject* KoDbPlotSettings::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                               bool& exchangeXData)
{
    KoDbObject* standIn = KoDbObject::decomposeForSave(version, replaceId, exchangeXData);
    if (version > KoDb::kZsf2007)
        return standIn;
    const kodb::PlotValues& values = plotSettingsImp()->values;
    if (!values.shadePlotId.isNull()) {
        resbuf* item = koutNewRb(330);
        if (item && kodbGetKdsName(item->resval.rlname, values.shadePlotId) == Tarn::eOk)
            (void)KoXrecRoundTrip::putSection(*item, this, u"SHADEPLOTID");
        (void)koutRelRb(item);
    }
    if (version <= KoDb::kZsf2004) {
        // A reader that finds no section keeps the value of a new set-up, so defaults need none.
        const kodb::PlotValues defaults;
        if (values.shadePlot != defaults.shadePlot)
            putInt16Section(*this, u"SHADEPLOT", values.shadePlot);
        if (values.shadePlotResLevel != defaults.shadePlotResLevel)
            putInt16Section(*this, u"SHADEPLOTRESLEVEL", values.shadePlotResLevel);
        if (values.shadePlotCustomDPI != defaults.shadePlotCustomDPI)
            putInt16Section(*this, u"SHADEPLOTCUSTOMDPI", values.shadePlotCustomDPI);
    }
    return standIn;
}

Tarn::ErrorStatus KoDbPlotSettings::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const kodb::PlotValues& values = plotSettingsImp()->values;
    const std::int32_t version = fileVersion(filer);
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
    if (version <= KoDb::kZsf2004) {
        (void)filer->writeString(viewName(*this).c_str());
    } else {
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
    if (version > KoDb::kZsf2004) {
        (void)filer->writeInt16(static_cast<std::int16_t>(values.shadePlot));
        (void)filer->writeInt16(static_cast<std::int16_t>(values.shadePlotResLevel));
        (void)filer->writeInt16(values.shadePlotCustomDPI);
    }
    if (version > KoDb::kZsf2007)
        (void)filer->writeSoftPointerId(values.shadePlotId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPlotSettings::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    std::int32_t maintenance = 0;
    const std::int32_t version = fileVersion(filer, &maintenance);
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
    if (version > KoDb::kZsf2007)
        read.shadePlotId = shadeId;
    read.plotView = version <= KoDb::kZsf2004 ? viewNamed(*this, view.kwszPtr() ? view.kwszPtr() : u"") : viewId;
    const OptionalText formerStyleSheet = plotSettingsImp()->values.styleSheet;
    plotSettingsImp()->values = read;
    if (filer->filerType() == KoDb::kUndoFiler && formerStyleSheet != read.styleSheet)
        KoDbLayoutManagerImp::sendPlotStyleTableChanged(orEmpty(read.styleSheet), objectId());
    if (filer->filerType() == KoDb::kFileFiler &&
        (version != KoDb::kZsfCurrent || maintenance != KoDb::kMReleaseCurrent))
        takeBackRoundTrip(*this, version);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPlotSettings::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const kodb::PlotValues& values = plotSettingsImp()->values;
    const std::int32_t version = fileVersion(filer);
    (void)filer->writeString(100, u"KoDbPlotSettings");
    (void)filer->writeString(1, orEmpty(values.name));
    (void)filer->writeString(2, orEmpty(values.device));
    (void)filer->writeString(4, orEmpty(values.media));
    (void)filer->writeString(6, viewName(*this).c_str());
    (void)filer->writeDouble(40, values.margins[0]);
    (void)filer->writeDouble(41, values.margins[1]);
    (void)filer->writeDouble(42, values.margins[2]);
    (void)filer->writeDouble(43, values.margins[3]);
    (void)filer->writeDouble(44, values.paperWidth);
    (void)filer->writeDouble(45, values.paperHeight);
    (void)filer->writeDouble(46, values.originX);
    (void)filer->writeDouble(47, values.originY);
    (void)filer->writeDouble(48, values.window[0]);
    (void)filer->writeDouble(49, values.window[1]);
    (void)filer->writeDouble(140, values.window[2]);
    (void)filer->writeDouble(141, values.window[3]);
    (void)filer->writeDouble(142, values.customNumerator);
    (void)filer->writeDouble(143, values.customDenominator);
    (void)filer->writeInt16(70, static_cast<std::int16_t>(kodb::packPlotFlags(values)));
    (void)filer->writeInt16(72, static_cast<std::int16_t>(values.paperUnits));
    (void)filer->writeInt16(73, static_cast<std::int16_t>(values.rotation));
    (void)filer->writeInt16(74, static_cast<std::int16_t>(values.plotType));
    (void)filer->writeString(7, orEmpty(values.styleSheet));
    (void)filer->writeInt16(75, static_cast<std::int16_t>(values.stdScaleType));
    (void)filer->writeDouble(147, values.stdScale);
    if (version > KoDb::kZsf2004) {
        (void)filer->writeInt16(76, static_cast<std::int16_t>(values.shadePlot));
        (void)filer->writeInt16(77, static_cast<std::int16_t>(values.shadePlotResLevel));
        (void)filer->writeInt16(78, values.shadePlotCustomDPI);
    }
    (void)filer->writeDouble(148, values.imageOriginX);
    (void)filer->writeDouble(149, values.imageOriginY);
    if (version > KoDb::kZsf2007 && !values.shadePlotId.isNull())
        (void)filer->writeObjectId(333, values.shadePlotId);
    return filer->filerStatus();
}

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
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        const auto text = [&value]() { return std::u16string(value.rstring ? value.rstring : u""); };
        bool known = true;
        switch (item.restype) {
        case 1: read.name = text().empty() ? std::nullopt : OptionalText(text()); break;
        case 2: read.device = text(); break;
        case 4: read.media = text().empty() ? std::nullopt : OptionalText(text()); break;
        case 6: view = text(); break;
        case 7: read.styleSheet = text(); break;
        case 40:
        case 41:
        case 42:
        case 43: read.margins[item.restype - 40] = value.rreal; break;
        case 44: read.paperWidth = value.rreal; break;
        case 45: read.paperHeight = value.rreal; break;
        case 46: read.originX = value.rreal; break;
        case 47: read.originY = value.rreal; break;
        case 48: read.window[0] = value.rreal; break;
        case 49: read.window[1] = value.rreal; break;
        case 140: read.window[2] = value.rreal; break;
        case 141: read.window[3] = value.rreal; break;
        case 142: read.customNumerator = value.rreal; break;
        case 143: read.customDenominator = value.rreal; break;
        case 70:
            kodb::unpackPlotFlags(read, static_cast<std::uint16_t>(value.rint));
            flagsRead = true;
            break;
        case 72: read.paperUnits = value.rint; break;
        case 73: read.rotation = value.rint; break;
        case 74: read.plotType = value.rint; break;
        case 75: read.stdScaleType = value.rint; break;
        case 147: read.stdScale = value.rreal; break;
        case 76: read.shadePlot = value.rint; break;
        case 77: read.shadePlotResLevel = value.rint; break;
        case 78: read.shadePlotCustomDPI = value.rint; break;
        case 148: read.imageOriginX = value.rreal; break;
        case 149: read.imageOriginY = value.rreal; break;
        case 333: read.shadePlotId = idOf(item); break;
        case 100: known = false; break;
        default: break; // groups of other releases are skipped
        }
        if (!known) {
            (void)filer->pushBackItem();
            break;
        }
    }
    if (filer->filerStatus() != Tarn::eOk && filer->filerStatus() != Tarn::eEndOfFile)
        return filer->filerStatus();
    (void)flagsRead;
    repairScales(read);
    read.plotView = viewNamed(*this, view);
    plotSettingsImp()->values = read;
    if (version != KoDb::kZsfCurrent || maintenance != KoDb::kMReleaseCurrent)
        takeBackRoundTrip(*this, version);
    return Tarn::eOk;
}
