/*
 * Keeps the plot values of a page set-up, checks changes to them and copies them between drawings.
 * The public KoDbPlotSettings forwards to a KoDbImpPlotSettings, whose `values` hold the plain
 * settings; setters there check that the object is open for write before they store. The device
 * texts and the raster resolution are kept apart from `values`: in a database they are extended
 * data on the object, and before that they wait in a process-wide table keyed by the address of
 * the implementation. Closing the set-up once it is in a database moves the waiting data into the
 * extended data, and destroying it drops what is left. Copying carries the values over and clones
 * the plot view and shade-plot object when the target is another database.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/layouts/plot_settings.h>

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout_manager.h>
#include <kodb/objects/visual_styles/render_modes.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/strings/text_copy.h"
#include "objects/layouts/layout_manager_imp.h"
#include "objects/layouts/plot_settings_imp.h"

#include <cstring>
#include <map>
#include <mutex>

KORX_CONS_DEFINE_MEMBERS(KoDbPlotSettings, KoDbObject, .drawingVersion = KoDb::kZsf2000, .maintenanceVersion = 42,
                         .proxyFlags = 0, .ztxName = u"PLOTSETTINGS", .appName = u"Plexibase Classes")

namespace kodb {

// Gathers the switches into one word, one bit for each. unpackPlotFlags reads the same bits back,
// so a switch added here needs its line there too, or it is lost on the way.
std::uint16_t packPlotFlags(const PlotValues& values)
{
    std::uint16_t flags = 0;
    const auto put = [&flags](bool on, PlotFlag bit) {
        if (on)
            flags |= bit;
    };
    put(values.plotViewportBorders, kFlagViewportBorders);
    put(values.showPlotStyles, kFlagShowPlotStyles);
    put(values.plotCentered, kFlagPlotCentered);
    put(values.plotHidden, kFlagPlotHidden);
    put(values.useStandardScale, kFlagUseStandardScale);
    put(values.plotPlotStyles, kFlagPlotPlotStyles);
    put(values.scaleLineweights, kFlagScaleLineweights);
    put(values.printLineweights, kFlagPrintLineweights);
    put(values.drawViewportsFirst, kFlagDrawViewportsFirst);
    put(values.modelType, kFlagModelType);
    put(values.updatePaper, kFlagUpdatePaper);
    put(values.zoomToPaperOnUpdate, kFlagZoomToPaper);
    put(values.initializing, kFlagInitializing);
    put(values.prevPlotInit, kFlagPrevPlotInit);
    return flags;
}

// Overwrites all the switches that packPlotFlags writes: a bit that is clear turns its switch off
// and does not leave the former value. Other values that go with a switch, such as shadePlot
// beside plotHidden, are not touched.
void unpackPlotFlags(PlotValues& values, std::uint16_t flags)
{
    const auto has = [flags](PlotFlag bit) { return (flags & bit) != 0; };
    values.plotViewportBorders = has(kFlagViewportBorders);
    values.showPlotStyles = has(kFlagShowPlotStyles);
    values.plotCentered = has(kFlagPlotCentered);
    values.plotHidden = has(kFlagPlotHidden);
    values.useStandardScale = has(kFlagUseStandardScale);
    values.plotPlotStyles = has(kFlagPlotPlotStyles);
    values.scaleLineweights = has(kFlagScaleLineweights);
    values.printLineweights = has(kFlagPrintLineweights);
    values.drawViewportsFirst = has(kFlagDrawViewportsFirst);
    values.modelType = has(kFlagModelType);
    values.updatePaper = has(kFlagUpdatePaper);
    values.zoomToPaperOnUpdate = has(kFlagZoomToPaper);
    values.initializing = has(kFlagInitializing);
    values.prevPlotInit = has(kFlagPrevPlotInit);
}

namespace {

bool nearlyEqual(double first, double second)
{
    const double difference = first > second ? first - second : second - first;
    return difference <= 1e-10;
}

// The table of device data of set-ups that are in no database yet, keyed by their state. Thread rule: every use
// holds its lock.
struct PendingTable
{
    std::mutex lock;
    std::map<const KoDbImpPlotSettings*, PlotDeviceData> records;
};

// The table is made on first use, so it is there even for a set-up built while static objects are
// still being initialised.
PendingTable& pendingTable()
{
    static PendingTable table;
    return table;
}

} // namespace

// The pointer leads into the table. A map keeps its entries in place while others are added or
// removed, so the pointer lasts until the entry of this same set-up is dropped; a caller that goes
// on to change or drop that entry copies the data first.
const PlotDeviceData* pendingDeviceData(const KoDbImpPlotSettings* settings)
{
    PendingTable& table = pendingTable();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto found = table.records.find(settings);
    return found == table.records.end() ? nullptr : &found->second;
}

// Replaces the whole record, so a caller that changes only the texts or only the resolution starts
// from the pending record and puts the merged result back.
void setPendingDeviceData(const KoDbImpPlotSettings* settings, const PlotDeviceData& data)
{
    PendingTable& table = pendingTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.records[settings] = data;
}

// Does nothing for a set-up without an entry, so it can be called without asking first.
void dropPendingDeviceData(const KoDbImpPlotSettings* settings)
{
    PendingTable& table = pendingTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.records.erase(settings);
}

// Lengths, scales and origins are compared with the tolerance of nearlyEqual, everything else
// exactly. The passing states initializing, prevPlotInit, updatePaper and zoomToPaperOnUpdate take
// no part. The name counts only when withNames is set, so that two set-ups that differ in name
// alone can be recognised as the same.
bool samePlotValues(const PlotValues& a, const PlotValues& b, bool withNames)
{
    if (withNames && a.name != b.name)
        return false;
    for (int at = 0; at < 4; ++at)
        if (!nearlyEqual(a.margins[at], b.margins[at]) || !nearlyEqual(a.window[at], b.window[at]))
            return false;
    return a.device == b.device && a.media == b.media && a.styleSheet == b.styleSheet &&
           nearlyEqual(a.paperWidth, b.paperWidth) && nearlyEqual(a.paperHeight, b.paperHeight) &&
           a.rotation == b.rotation && a.plotPlotStyles == b.plotPlotStyles && a.showPlotStyles == b.showPlotStyles &&
           a.paperUnits == b.paperUnits && a.plotType == b.plotType && a.plotView == b.plotView &&
           a.useStandardScale == b.useStandardScale && nearlyEqual(a.customNumerator, b.customNumerator) &&
           nearlyEqual(a.customDenominator, b.customDenominator) && a.stdScaleType == b.stdScaleType &&
           nearlyEqual(a.stdScale, b.stdScale) && a.scaleLineweights == b.scaleLineweights &&
           nearlyEqual(a.originX, b.originX) && nearlyEqual(a.originY, b.originY) && a.plotCentered == b.plotCentered &&
           nearlyEqual(a.imageOriginX, b.imageOriginX) && nearlyEqual(a.imageOriginY, b.imageOriginY) &&
           a.printLineweights == b.printLineweights && a.plotViewportBorders == b.plotViewportBorders &&
           a.plotHidden == b.plotHidden && a.drawViewportsFirst == b.drawViewportsFirst && a.shadePlot == b.shadePlot &&
           a.shadePlotResLevel == b.shadePlotResLevel && a.shadePlotCustomDPI == b.shadePlotCustomDPI &&
           a.modelType == b.modelType;
}

} // namespace kodb

namespace {

using kodb::OptionalText;

// The stored form of "no device". setPlotCfgName puts it in place of names that the host
// recognises, and getPlotCfgName turns it back into the host's wording.
constexpr const char16_t* kNoDevice = u"none_device";
// The size includes the ending zero, which leaves at most 263 characters for a text from the host.
constexpr std::int32_t kHostTextSize = 264;

// Keeps null apart from a text: null becomes "no value", whereas a string of no characters is
// still a value. Comparisons such as the one in setCurrentStyleSheet see the two as different.
OptionalText textOf(const char16_t* text)
{
    return text ? OptionalText(std::u16string(text)) : std::nullopt;
}

// Null when there is no host application or the host offers no such services; callers then do
// without the host's wording for devices.
TarnInternalServices* internalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return value >= low && value <= high;
}

// Each setter of the implementation changes one value of a set-up open for write.
template <class T, class V>
Tarn::ErrorStatus store(KoDbImpPlotSettings& imp, T kodb::PlotValues::*field, V value)
{
    imp.settings()->assertWriteEnabled();
    imp.values.*field = value;
    return Tarn::eOk;
}

// An enumerated value of a set-up with the last value that its enumeration names; a setter refuses others.
struct Choice
{
    // Says which value of PlotValues the choice governs, so that one function, choose, can serve
    // all the enumerated settings.
    std::int32_t kodb::PlotValues::*field;
    std::int32_t last;
};
// The first value of each choice is taken to be 0 by choose; only the last one is given here. An
// enumeration that grows at its end needs its last value changed in this table, or the new value
// is refused.
constexpr Choice kRotationChoice{&kodb::PlotValues::rotation, KoDbPlotSettings::k270degrees};
constexpr Choice kPaperUnitsChoice{&kodb::PlotValues::paperUnits, KoDbPlotSettings::kPixels};
constexpr Choice kPlotTypeChoice{&kodb::PlotValues::plotType, KoDbPlotSettings::kLayout};
constexpr Choice kStdScaleTypeChoice{&kodb::PlotValues::stdScaleType, 33};

// The write check comes before the range check, so the object must be open for write even when the
// value is then refused. With kStdScaleTypeChoice, 0 and 33 are stored, while -1 and 34 give
// eInvalidInput and leave the former value.
Tarn::ErrorStatus choose(KoDbImpPlotSettings& imp, const Choice& choice, std::int32_t value)
{
    imp.settings()->assertWriteEnabled();
    if (!inRange(value, 0, choice.last))
        return Tarn::eInvalidInput;
    imp.values.*choice.field = value;
    return Tarn::eOk;
}

} // namespace

// A set-up that is in no database is treated as belonging to the host's working database. The
// result is null when there is no host or the host has no working database, so callers test it.
KoDbDatabase* kodb::plotSettingsDatabase(const KoDbObject& object)
{
    if (KoDbDatabase* database = object.database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Construction

KoDbImpPlotSettings::KoDbImpPlotSettings(KoDbPlotSettings* owner, bool modelType) : KoDbImpObject(owner)
{
    // A model set-up starts with another plot type and scale than a paper-space one. The values
    // are written directly, because the object is only being built and is not open for write yet.
    if (modelType) {
        values.modelType = true;
        values.plotType = KoDbPlotSettings::kDisplay;
        values.stdScaleType = KoDbPlotSettings::kScaleToFit;
    }
    // The buffers start as zeros, so without a host both names come out as texts of no characters
    // rather than as absent values.
    char16_t device[kHostTextSize] = {};
    char16_t styleSheet[kHostTextSize] = {};
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices()) {
        host->getDefaultPlotCfgInfo(device, styleSheet);
        // The host writes into buffers of a fixed size: a text without its end is cut there.
        device[kHostTextSize - 1] = 0;
        styleSheet[kHostTextSize - 1] = 0;
    }
    values.device = std::u16string(device);
    values.styleSheet = std::u16string(styleSheet);
}

// The pending table is keyed by address. Were the entry left behind, a later set-up created at the
// same address would find it and take the device data for its own.
KoDbImpPlotSettings::~KoDbImpPlotSettings()
{
    kodb::dropPendingDeviceData(this);
}

// The cast holds because the constructor takes its owner as a KoDbPlotSettings.
KoDbPlotSettings* KoDbImpPlotSettings::settings() const
{
    return static_cast<KoDbPlotSettings*>(publicObject());
}

KoDbPlotSettings::KoDbPlotSettings() : KoDbObject(new KoDbImpPlotSettings(this, false)) {}

KoDbPlotSettings::KoDbPlotSettings(bool modelType) : KoDbObject(new KoDbImpPlotSettings(this, modelType)) {}

// Lets a derived class hand in its own implementation object. It must derive from
// KoDbImpPlotSettings, since plotSettingsImp casts to that type without a check.
KoDbPlotSettings::KoDbPlotSettings(KoDbImpPlotSettings* imp) : KoDbObject(imp) {}

KoDbPlotSettings::~KoDbPlotSettings() = default;

KoDbImpPlotSettings* KoDbPlotSettings::plotSettingsImp() const
{
    return static_cast<KoDbImpPlotSettings*>(imp());
}

Tarn::ErrorStatus KoDbPlotSettings::getClassID(kodb::platform::Guid* classId) const
{
    static constexpr kodb::platform::Guid kPlotSettings{
        0xEA34A0C0, 0x5CE7, 0x4701, {0xA6, 0xFA, 0x11, 0x7D, 0x25, 0xCD, 0x5E, 0xBB}};
    if (!classId)
        return Tarn::eNullPtr;
    *classId = kPlotSettings;
    return Tarn::eOk;
}

// Names

const char16_t* KoDbPlotSettings::getPlotSettingsName() const
{
    return kodb::textOrNull(plotSettingsImp()->values.name);
}

// The copy belongs to the caller, unlike the pointer that the other overload returns.
Tarn::ErrorStatus KoDbPlotSettings::getPlotSettingsName(char16_t*& name) const
{
    name = kodb::newTextCopy(getPlotSettingsName());
    return Tarn::eOk;
}

// Stores the name only. The entry in the dictionary is made by addToPlotSettingsDict, which takes
// this name as its key, so the name has to be set before that call.
void KoDbImpPlotSettings::addPlotSettingsName(const char16_t* name)
{
    values.name = textOf(name);
}

void KoDbPlotSettings::addPlotSettingsName(const char16_t* name)
{
    plotSettingsImp()->addPlotSettingsName(name);
}

Tarn::ErrorStatus KoDbPlotSettings::addToPlotSettingsDict(KoDbDatabase* database)
{
    // A missing database, or a plot-settings dictionary that does not open for write, is handled
    // as a fatal error and not returned as a status.
    if (!database)
        KODB_FATAL(u"a page set-up is added to the plot-settings dictionary of no database");
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = database->getPlotSettingsDictionary(dictionary, KoDb::kForWrite);
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    KoDbObjectId id;
    // A set-up without a name still hands the dictionary a string and not null. The dictionary is
    // closed right after, before the status is judged, so that the early return for lack of memory
    // does not leave it open.
    status = dictionary->setAt(getPlotSettingsName() ? getPlotSettingsName() : u"", this, id);
    (void)dictionary->close();
    // A page set-up that finds no memory to be entered is refused; any other failure is the dictionary's
    // inconsistency.
    if (status == Tarn::eOutOfMemory)
        return status;
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    return Tarn::eOk;
}

// Device and paper

const char16_t* KoDbPlotSettings::getPlotCfgName() const
{
    // The stored text and the text shown can differ. If the device is stored as "none_device" and
    // the host calls it "None", the caller gets "None" while samePlotValues goes on comparing
    // "none_device". Without services, or when they give no name, the stored text itself is
    // returned.
    const kodb::PlotValues& values = plotSettingsImp()->values;
    if (values.device && *values.device == kNoDevice)
        if (TarnInternalServices* services = internalServices())
            if (const char16_t* shown = services->noPlotDeviceName())
                return shown;
    return kodb::textOrNull(values.device);
}

// The host decides which names mean "no device", and those are stored as the one marker, whatever
// their spelling. Without the host's services the name is stored as given, and null leaves the
// set-up without a device.
Tarn::ErrorStatus KoDbImpPlotSettings::setPlotCfgName(const char16_t* name)
{
    settings()->assertWriteEnabled();
    TarnInternalServices* services = internalServices();
    if (services && services->replacesPlotDevice(name))
        values.device = std::u16string(kNoDevice);
    else
        values.device = textOf(name);
    return Tarn::eOk;
}

const char16_t* KoDbPlotSettings::getCanonicalMediaName() const
{
    return kodb::textOrNull(plotSettingsImp()->values.media);
}

Tarn::ErrorStatus KoDbImpPlotSettings::setPlotPaperSizeDescription(const char16_t* media)
{
    return store(*this, &kodb::PlotValues::media, textOf(media));
}

Tarn::ErrorStatus KoDbPlotSettings::getPlotPaperSize(double& width, double& height) const
{
    width = plotSettingsImp()->values.paperWidth;
    height = plotSettingsImp()->values.paperHeight;
    return Tarn::eOk;
}

// Takes the size as given, without a range check, and leaves the media name alone; a caller that
// changes the paper sets both.
Tarn::ErrorStatus KoDbImpPlotSettings::setPlotPaperSize(double width, double height)
{
    settings()->assertWriteEnabled();
    values.paperWidth = width;
    values.paperHeight = height;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPlotSettings::getPlotPaperMargins(double& first, double& second, double& third,
                                                        double& fourth) const
{
    const double* margins = plotSettingsImp()->values.margins;
    first = margins[0];
    second = margins[1];
    third = margins[2];
    fourth = margins[3];
    return Tarn::eOk;
}

// The four values keep the order in which getPlotPaperMargins returns them, and none is checked
// for range.
Tarn::ErrorStatus KoDbImpPlotSettings::setPlotPaperMargins(double first, double second, double third, double fourth)
{
    settings()->assertWriteEnabled();
    values.margins[0] = first;
    values.margins[1] = second;
    values.margins[2] = third;
    values.margins[3] = fourth;
    return Tarn::eOk;
}

KoDbPlotSettings::PlotRotation KoDbPlotSettings::plotRotation() const
{
    return static_cast<PlotRotation>(plotSettingsImp()->values.rotation);
}

Tarn::ErrorStatus KoDbImpPlotSettings::setPlotRotation(std::int32_t rotation)
{
    return choose(*this, kRotationChoice, rotation);
}

KoDbPlotSettings::PlotPaperUnits KoDbPlotSettings::plotPaperUnits() const
{
    return static_cast<PlotPaperUnits>(plotSettingsImp()->values.paperUnits);
}

Tarn::ErrorStatus KoDbImpPlotSettings::setPlotPaperUnits(std::int32_t units)
{
    return choose(*this, kPaperUnitsChoice, units);
}

KoDbPlotSettings::PlotType KoDbPlotSettings::plotType() const
{
    return static_cast<PlotType>(plotSettingsImp()->values.plotType);
}

Tarn::ErrorStatus KoDbImpPlotSettings::setPlotType(std::int32_t type)
{
    return choose(*this, kPlotTypeChoice, type);
}

// The plot view

KoDbObjectId KoDbPlotSettings::plotViewId() const
{
    return plotSettingsImp()->values.plotView;
}

Tarn::ErrorStatus KoDbPlotSettings::getPlotWindowArea(double& x1, double& y1, double& x2, double& y2) const
{
    const double* window = plotSettingsImp()->values.window;
    x1 = window[0];
    y1 = window[1];
    x2 = window[2];
    y2 = window[3];
    return Tarn::eOk;
}

// The corners are stored as given: they are not sorted, so x1 may be greater than x2. Setting a
// window does not change the plot type.
Tarn::ErrorStatus KoDbImpPlotSettings::setPlotWindowArea(double x1, double y1, double x2, double y2)
{
    settings()->assertWriteEnabled();
    values.window[0] = x1;
    values.window[1] = y1;
    values.window[2] = x2;
    values.window[3] = y2;
    return Tarn::eOk;
}

// Scale and origin

bool KoDbPlotSettings::useStandardScale() const
{
    return plotSettingsImp()->values.useStandardScale;
}

Tarn::ErrorStatus KoDbImpPlotSettings::setUseStandardScale(bool on)
{
    return store(*this, &kodb::PlotValues::useStandardScale, on);
}

Tarn::ErrorStatus KoDbPlotSettings::getCustomPrintScale(double& numerator, double& denominator) const
{
    numerator = plotSettingsImp()->values.customNumerator;
    denominator = plotSettingsImp()->values.customDenominator;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpPlotSettings::setCustomPrintScale(double numerator, double denominator)
{
    settings()->assertWriteEnabled();
    // Written as "not greater than zero" so that a NaN is refused along with zero and negative
    // numbers. Both parts are tested before either is stored: 1 and 50 are taken, while 1 and 0
    // leave the former pair whole.
    if (!(numerator > 0.0) || !(denominator > 0.0))
        return Tarn::eInvalidInput;
    values.customNumerator = numerator;
    values.customDenominator = denominator;
    return Tarn::eOk;
}

KoDbPlotSettings::StdScaleType KoDbPlotSettings::stdScaleType() const
{
    return plotSettingsImp()->values.stdScaleType;
}

Tarn::ErrorStatus KoDbImpPlotSettings::setStdScaleType(std::int32_t type)
{
    return choose(*this, kStdScaleTypeChoice, type);
}

Tarn::ErrorStatus KoDbPlotSettings::getStdScale(double& scale) const
{
    scale = plotSettingsImp()->values.stdScale;
    return Tarn::eOk;
}

// Stores the factor alone. The factor and the scale type are set separately, and neither setter
// derives one from the other or turns useStandardScale on.
Tarn::ErrorStatus KoDbImpPlotSettings::setStdScale(double scale)
{
    return store(*this, &kodb::PlotValues::stdScale, scale);
}

Tarn::ErrorStatus KoDbPlotSettings::getPlotOrigin(double& x, double& y) const
{
    x = plotSettingsImp()->values.originX;
    y = plotSettingsImp()->values.originY;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpPlotSettings::setPlotOrigin(double x, double y)
{
    settings()->assertWriteEnabled();
    values.originX = x;
    values.originY = y;
    return Tarn::eOk;
}

bool KoDbPlotSettings::plotCentered() const
{
    return plotSettingsImp()->values.plotCentered;
}

// The plot origin keeps its value when centring is switched on or off; setPlotOrigin in turn
// leaves the centring alone.
Tarn::ErrorStatus KoDbImpPlotSettings::setPlotCentered(bool on)
{
    return store(*this, &kodb::PlotValues::plotCentered, on);
}

Tarn::ErrorStatus KoDbImpPlotSettings::getPaperImageOrigin(double& x, double& y) const
{
    x = values.imageOriginX;
    y = values.imageOriginY;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpPlotSettings::setPaperImageOrigin(double x, double y)
{
    settings()->assertWriteEnabled();
    values.imageOriginX = x;
    values.imageOriginY = y;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPlotSettings::setPaperImageOrigin(double x, double y)
{
    return plotSettingsImp()->setPaperImageOrigin(x, y);
}

// The style sheet

const char16_t* KoDbPlotSettings::getCurrentStyleSheet() const
{
    return kodb::textOrNull(plotSettingsImp()->values.styleSheet);
}

Tarn::ErrorStatus KoDbImpPlotSettings::setCurrentStyleSheet(const char16_t* name)
{
    KoDbPlotSettings* self = settings();
    self->assertWriteEnabled();
    // Copied before the new name is stored, as the comparison below needs the old text. Setting
    // the name that is already there ends without an event.
    const OptionalText former = values.styleSheet;
    values.styleSheet = textOf(name);
    if (former == values.styleSheet)
        return Tarn::eOk;
    // The reactors may open the set-up: they see it open for read.
    const bool downgraded = self->objectId() && self->downgradeOpen() == Tarn::eOk;
    // Sent after the new name is stored, so a reactor that reads the set-up finds the new value. A
    // set-up outside a database is reported with a null id, and its open state is left as it is.
    // The set-up is opened for write again only if the downgrade worked, so the caller gets it
    // back in the mode it had.
    KoDbLayoutManagerImp::send<&KoDbLayoutManagerReactor::plotStyleTableChanged>(name, self->objectId());
    if (downgraded)
        (void)self->upgradeOpen();
    return Tarn::eOk;
}

// Switches

bool KoDbPlotSettings::modelType() const
{
    return plotSettingsImp()->values.modelType;
}

// Changes the flag alone; the plot type and scale that the constructor chooses for a model set-up
// are not applied. The flag also decides which set-ups copyFrom accepts as a source.
Tarn::ErrorStatus KoDbImpPlotSettings::setModelType(bool on)
{
    return store(*this, &kodb::PlotValues::modelType, on);
}

Tarn::ErrorStatus KoDbPlotSettings::setModelType(bool on)
{
    return plotSettingsImp()->setModelType(on);
}

// The status can be dropped here and in the similar setters below, because store returns nothing
// but eOk.
void KoDbImpPlotSettings::setPrevPlotInit(bool on)
{
    (void)store(*this, &kodb::PlotValues::prevPlotInit, on);
}

void KoDbImpPlotSettings::setInitializing(bool on)
{
    (void)store(*this, &kodb::PlotValues::initializing, on);
}

bool KoDbPlotSettings::initializing() const
{
    return plotSettingsImp()->initializing();
}

void KoDbPlotSettings::setInitializing(bool on)
{
    plotSettingsImp()->setInitializing(on);
}

bool KoDbPlotSettings::prevPlotInit() const
{
    return plotSettingsImp()->prevPlotInit();
}

void KoDbPlotSettings::setPrevPlotInit(bool on)
{
    plotSettingsImp()->setPrevPlotInit(on);
}

void KoDbImpPlotSettings::setZoomToPaperOnUpdate(bool on)
{
    (void)store(*this, &kodb::PlotValues::zoomToPaperOnUpdate, on);
}

void KoDbImpPlotSettings::setUpdatePaper(bool on)
{
    (void)store(*this, &kodb::PlotValues::updatePaper, on);
}

bool KoDbPlotSettings::updatePaper() const
{
    return plotSettingsImp()->updatePaper();
}

void KoDbPlotSettings::setUpdatePaper(bool on)
{
    plotSettingsImp()->setUpdatePaper(on);
}

// Writes a getter and a setter for a switch that affects no other value. plotHidden is not among
// them, because its setter has to change the shade-plot values as well.
#define KODB_PLOT_SWITCH(getter, setter, field) \
    bool KoDbPlotSettings::getter() const       \
    {                                           \
        return plotSettingsImp()->values.field; \
    }                                           \
    void KoDbPlotSettings::setter(bool on)      \
    {                                           \
        assertWriteEnabled();                   \
        plotSettingsImp()->values.field = on;   \
    }
KODB_PLOT_SWITCH(plotPlotStyles, setPlotPlotStyles, plotPlotStyles)
KODB_PLOT_SWITCH(showPlotStyles, setShowPlotStyles, showPlotStyles)
KODB_PLOT_SWITCH(scaleLineweights, setScaleLineweights, scaleLineweights)
KODB_PLOT_SWITCH(printLineweights, setPrintLineweights, printLineweights)
KODB_PLOT_SWITCH(plotViewportBorders, setPlotViewportBorders, plotViewportBorders)
KODB_PLOT_SWITCH(drawViewportsFirst, setDrawViewportsFirst, drawViewportsFirst)
#undef KODB_PLOT_SWITCH

// Shade plot

bool KoDbPlotSettings::plotHidden() const
{
    return plotSettingsImp()->values.plotHidden;
}

void KoDbPlotSettings::setPlotHidden(bool on)
{
    // Three values are kept in step here. Switching off selects wireframe whatever was chosen
    // before: a set-up at kRendered that gets setPlotHidden(false) ends at kWireframe. The id is
    // cleared because neither type uses one.
    assertWriteEnabled();
    kodb::PlotValues& values = plotSettingsImp()->values;
    values.plotHidden = on;
    values.shadePlot = on ? kHidden : kWireframe;
    values.shadePlotId = KoDbObjectId::kNull;
}

KoDbPlotSettings::ShadePlotType KoDbPlotSettings::shadePlot() const
{
    return static_cast<ShadePlotType>(plotSettingsImp()->values.shadePlot);
}

KoDbObjectId KoDbPlotSettings::shadePlotId() const
{
    return plotSettingsImp()->values.shadePlotId;
}

Tarn::ErrorStatus KoDbPlotSettings::setShadePlot(ShadePlotType type)
{
    return setShadePlot(type, KoDbObjectId::kNull);
}

// All tests come before the first assignment, so a refused call leaves the former type, id and
// hidden switch together. The id is tested even for types that do not use it: an erased id with
// kHidden is refused.
Tarn::ErrorStatus KoDbPlotSettings::setShadePlot(ShadePlotType type, KoDbObjectId id)
{
    if (!id.isNull() && (!id.isValid() || id.isErased()))
        return Tarn::eInvalidInput;
    // These two types have no meaning without the object they name, so the overload without an id
    // refuses them through this test.
    if ((type == kVisualStyle || type == kRenderPreset) && id.isNull())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    if (!inRange(type, kAsDisplayed, kRenderPreset))
        return Tarn::eInvalidInput;
    // Holds only an id that the type uses. With kHidden and a valid id, the call succeeds but the
    // id is not kept.
    KoDbObjectId stored;
    if (type == kVisualStyle) {
        // Opening the object shows that the id really is a visual style. A render preset gets no
        // such test; its id is taken as it is.
        KoDbObjectPointer<KoDbVisualStyle> style(id, KoDb::kForRead);
        if (style.status() != Tarn::eOk)
            return Tarn::eInvalidInput;
        stored = id;
    } else if (type == kRenderPreset) {
        stored = id;
    }
    kodb::PlotValues& values = plotSettingsImp()->values;
    values.shadePlot = type;
    values.shadePlotId = stored;
    // Keeps the older switch in agreement with the type, as plotWireframe asks the switch and not
    // the type.
    values.plotHidden = type == kHidden;
    return Tarn::eOk;
}

KoDbPlotSettings::ShadePlotResLevel KoDbPlotSettings::shadePlotResLevel() const
{
    return static_cast<ShadePlotResLevel>(plotSettingsImp()->values.shadePlotResLevel);
}

Tarn::ErrorStatus KoDbPlotSettings::setShadePlotResLevel(ShadePlotResLevel level)
{
    assertWriteEnabled();
    // The cast to unsigned lets one comparison cover both ends: -1 becomes 4294967295, which is
    // above kCustom and is refused.
    if (static_cast<std::uint32_t>(level) > kCustom)
        return Tarn::eInvalidInput;
    plotSettingsImp()->values.shadePlotResLevel = level;
    return Tarn::eOk;
}

std::int16_t KoDbPlotSettings::shadePlotCustomDPI() const
{
    return plotSettingsImp()->values.shadePlotCustomDPI;
}

Tarn::ErrorStatus KoDbPlotSettings::setShadePlotCustomDPI(std::int16_t dpi)
{
    assertWriteEnabled();
    // The lowest resolution taken is 100: 99 is refused and leaves the former value.
    if (dpi < 100)
        return Tarn::eInvalidInput;
    plotSettingsImp()->values.shadePlotCustomDPI = dpi;
    return Tarn::eOk;
}

bool KoDbPlotSettings::plotAsRaster() const
{
    // Rendered output and render presets always plot as raster; wireframe and hidden never do.
    switch (shadePlot()) {
    case kRendered:
    case kRenderPreset: return true;
    case kVisualStyle:
    case kAsDisplayed:
        // The host's viewport records keep no rendered state, so "as displayed" judges its visual style alone.
        return ShareDB::plotAsRaster(shadePlot(), false, shadePlotId(), kodb::currentViewportVisualStyle());
    default: return false;
    }
}

bool KoDbPlotSettings::plotWireframe() const
{
    // True for whatever is neither raster nor hidden. This includes kVisualStyle and kAsDisplayed
    // when plotAsRaster judges their style not to need raster output, not just kWireframe.
    return !plotAsRaster() && !plotHidden();
}

// Device data

Tarn::ErrorStatus KoDbImpPlotSettings::readDeviceData(kodb::PlotDeviceData& data) const
{
    // Reads only what is stored on the object in its database; pending data is left to the
    // callers. On failure `data` may be partly filled, so callers replace it as a whole before
    // they use it.
    const KoDbPlotSettings* self = settings();
    if (!self->database())
        return Tarn::eNoDatabase;
    resbufPointer chain(self->xData(kodb::kPlotDeviceApp));
    if (!chain.get())
        return Tarn::eInvalidInput;
    int text = 0;
    bool resolution = false;
    // The first item names the application and is skipped. The first four strings become the texts
    // in their order and the first 16-bit integer the resolution; further items are ignored, and
    // the test on `text` keeps the writes inside the array. Three strings and an integer are not
    // enough: the result is eInvalidInput.
    for (const resbuf* item = chain.get()->rbnext; item; item = item->rbnext) {
        if (item->restype == kodb::ztx::kXDataString && text < 4)
            data.data[text++] = textOf(item->resval.rstring ? item->resval.rstring : u"");
        else if (item->restype == kodb::ztx::kXDataInteger16 && !resolution) {
            data.rasterDpi = item->resval.rint;
            resolution = true;
        }
    }
    return text == 4 && resolution ? Tarn::eOk : Tarn::eInvalidInput;
}

// Writes the chain in the form readDeviceData expects: four strings in order, then one integer.
// The object has to be open for write already; this function does not upgrade it.
Tarn::ErrorStatus KoDbImpPlotSettings::storeDeviceData(const kodb::PlotDeviceData& data)
{
    KoDbPlotSettings* self = settings();
    if (!self->database())
        return Tarn::eNoDatabase;
    if (!self->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    (void)registerAppID(self->database(), kodb::kPlotDeviceApp);
    // An absent text is still written as a string item, because readDeviceData accepts the chain
    // only when it finds all four.
    const auto text = [&data](int at) { return data.data[at] ? data.data[at]->c_str() : u""; };
    resbufPointer chain(koutBuildList(kodb::ztx::kXDataAppName, kodb::kPlotDeviceApp, kodb::ztx::kXDataString, text(0),
                                      kodb::ztx::kXDataString, text(1), kodb::ztx::kXDataString, text(2),
                                      kodb::ztx::kXDataString, text(3), kodb::ztx::kXDataInteger16,
                                      static_cast<std::int32_t>(data.rasterDpi), 0));
    return self->setXData(chain.get());
}

// A set-up added to a database may still hold the values it was given before, waiting for its first close. A
// change made in the meantime starts from them and replaces them, so that the close does not write the older
// values over the newer ones.
kodb::PlotDeviceData KoDbImpPlotSettings::deviceDataToRewrite() const
{
    kodb::PlotDeviceData data;
    // Data already stored on the object goes before pending data, which serves only when the
    // object has no complete record.
    if (readDeviceData(data) == Tarn::eOk)
        return data;
    if (const kodb::PlotDeviceData* pending = kodb::pendingDeviceData(this))
        return *pending;
    // With neither source the resolution starts at 0. If only the texts are then set, 0 is what
    // gets stored and what getRasterDPI returns, although setRasterDPI itself would refuse it.
    return {{u"", u"", u"", u""}, 0};
}

Tarn::ErrorStatus KoDbImpPlotSettings::rewriteDeviceData(const kodb::PlotDeviceData& data)
{
    const Tarn::ErrorStatus status = storeDeviceData(data);
    // The pending record is dropped only after the write succeeded, so that a failure leaves it
    // for the next close to try.
    if (status == Tarn::eOk)
        kodb::dropPendingDeviceData(this);
    return status;
}

// Sets the four texts and keeps the resolution. After setRasterDPI(300), a call here starts from
// the record with 300 in it and replaces only the texts. In a database the result goes straight to
// the object, otherwise into the pending table, where no write check is made.
Tarn::ErrorStatus KoDbImpPlotSettings::setDeviceData(const char16_t* d1, const char16_t* d2, const char16_t* d3,
                                                     const char16_t* d4)
{
    if (!d1 || !d2 || !d3 || !d4)
        return Tarn::eInvalidInput;
    kodb::PlotDeviceData data;
    if (settings()->database()) {
        if (!settings()->isWriteEnabled())
            return Tarn::eNotOpenForWrite;
        data = deviceDataToRewrite();
    } else if (const kodb::PlotDeviceData* pending = kodb::pendingDeviceData(this)) {
        data = *pending;
    }
    data.data[0] = textOf(d1);
    data.data[1] = textOf(d2);
    data.data[2] = textOf(d3);
    data.data[3] = textOf(d4);
    if (settings()->database())
        return rewriteDeviceData(data);
    kodb::setPendingDeviceData(this, data);
    return Tarn::eOk;
}

// The counterpart of setDeviceData: it replaces the resolution and keeps the texts, by the same
// two routes. The limit of 100 is tested before anything is read.
Tarn::ErrorStatus KoDbImpPlotSettings::setRasterDPI(std::int16_t dpi)
{
    if (dpi < 100)
        return Tarn::eInvalidInput;
    kodb::PlotDeviceData data;
    if (settings()->database()) {
        if (!settings()->isWriteEnabled())
            return Tarn::eNotOpenForWrite;
        data = deviceDataToRewrite();
        data.rasterDpi = dpi;
        return rewriteDeviceData(data);
    }
    if (const kodb::PlotDeviceData* pending = kodb::pendingDeviceData(this))
        data = *pending;
    data.rasterDpi = dpi;
    kodb::setPendingDeviceData(this, data);
    return Tarn::eOk;
}

// Data stored on the object goes before pending data, and with neither the result is eKeyNotFound
// with the arguments untouched. The four copies belong to the caller, who frees each with
// delete[], as copyFrom does.
Tarn::ErrorStatus KoDbImpPlotSettings::getDeviceData(char16_t*& d1, char16_t*& d2, char16_t*& d3, char16_t*& d4) const
{
    kodb::PlotDeviceData data;
    if (readDeviceData(data) != Tarn::eOk) {
        const kodb::PlotDeviceData* pending = kodb::pendingDeviceData(this);
        if (!pending)
            return Tarn::eKeyNotFound;
        // Replaces the whole record, including what a failed read may have left in it.
        data = *pending;
    }
    const auto copy = [&data](int at) { return kodb::newTextCopy(data.data[at] ? data.data[at]->c_str() : u""); };
    d1 = copy(0);
    d2 = copy(1);
    d3 = copy(2);
    d4 = copy(3);
    return Tarn::eOk;
}

// Looks in the same order as getDeviceData. The value may lie below 100 when only the texts were
// ever set, so a caller that passes it on to setRasterDPI tests it first.
Tarn::ErrorStatus KoDbImpPlotSettings::getRasterDPI(std::int16_t& dpi) const
{
    kodb::PlotDeviceData data;
    if (readDeviceData(data) != Tarn::eOk) {
        const kodb::PlotDeviceData* pending = kodb::pendingDeviceData(this);
        if (!pending)
            return Tarn::eKeyNotFound;
        data = *pending;
    }
    dpi = data.rasterDpi;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPlotSettings::setDeviceData(const char16_t* d1, const char16_t* d2, const char16_t* d3,
                                                  const char16_t* d4)
{
    return plotSettingsImp()->setDeviceData(d1, d2, d3, d4);
}

Tarn::ErrorStatus KoDbPlotSettings::getDeviceData(char16_t*& d1, char16_t*& d2, char16_t*& d3, char16_t*& d4) const
{
    return plotSettingsImp()->getDeviceData(d1, d2, d3, d4);
}

Tarn::ErrorStatus KoDbPlotSettings::setRasterDPI(std::int16_t dpi)
{
    return plotSettingsImp()->setRasterDPI(dpi);
}

Tarn::ErrorStatus KoDbPlotSettings::getRasterDPI(std::int16_t& dpi) const
{
    return plotSettingsImp()->getRasterDPI(dpi);
}

// Moves pending data onto the object once it is in a database. Without pending data, outside a
// database or on an erased object it does nothing.
void KoDbImpPlotSettings::flushPendingDeviceData()
{
    KoDbPlotSettings* self = settings();
    const kodb::PlotDeviceData* pending = kodb::pendingDeviceData(this);
    if (!pending || !self->database() || self->isErased())
        return;
    // A copy, so that the data no longer depends on the table entry while the object is upgraded,
    // written and its entry dropped.
    const kodb::PlotDeviceData data = *pending;
    // Remembers whether the upgrade was made here, so that a set-up opened for read is returned to
    // read and one opened for write stays so. If the upgrade fails, the data stays pending for a
    // later close.
    const bool upgraded = !self->isWriteEnabled();
    if (upgraded && self->upgradeOpen() != Tarn::eOk)
        return;
    if (storeDeviceData(data) == Tarn::eOk)
        kodb::dropPendingDeviceData(this);
    if (upgraded)
        (void)self->downgradeOpen();
}

// The base class closes first, and only its success leads to the flush; after a failure the
// pending data stays in the table.
Tarn::ErrorStatus KoDbPlotSettings::subClose()
{
    const Tarn::ErrorStatus status = KoDbObject::subClose();
    if (status != Tarn::eOk)
        return status;
    plotSettingsImp()->flushPendingDeviceData();
    return Tarn::eOk;
}

// Copying

namespace {

// The object that an id of another database stands for, cloned into the target under the given owner; a
// record the target already holds by name is taken instead. Null when the clone fails.
KoDbObjectId cloneInto(KoDbDatabase* target, KoDbObjectId id, KoDbObjectId owner)
{
    // Without a target or an owner there is no place for the clone. The null owner also covers the
    // case where shadePlotOwner could not find or make its dictionary.
    if (!target || owner.isNull())
        return KoDbObjectId::kNull;
    KoDbIdMapping map;
    KoArray<KoDbObjectId> ids;
    ids.append(id);
    if (target->wblockCloneObjects(ids, owner, map, KoDb::kDupIgnore) != Tarn::eOk)
        return KoDbObjectId::kNull;
    // The pair goes in with only the source id as its key; compute looks it up in the mapping that
    // the cloning filled and supplies the id in the target.
    KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
    return map.compute(pair) ? pair.value() : KoDbObjectId::kNull;
}

// Where a shade-plot object of another database goes in the target: a visual style among the visual styles,
// anything else in the dictionary of render plot settings, which is made when missing.
KoDbObjectId shadePlotOwner(KoDbDatabase* target, KoDbObjectId source)
{
    if (!target)
        return KoDbObjectId::kNull;
    // The id is tested for validity before its class is asked for.
    if (source.isValid() && source.objectClass()->isDerivedFrom(KoDbVisualStyle::desc()))
        return target->visualStyleDictionaryId();
    // Opened for write even though the entry may exist, because a missing one is added through the
    // same open dictionary.
    KoDbDictionary* named = nullptr;
    if (target->getNamedObjectsDictionary(named, KoDb::kForWrite) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (named->getAt(u"TARN_RENDER_PLOT_SETTINGS", id) != Tarn::eOk) {
        auto* dictionary = new KoDbDictionary;
        // Once entered, the new dictionary belongs to the database and is only closed here. If
        // entering it fails it still belongs to this function, which deletes it and returns a null
        // id.
        if (named->setAt(u"TARN_RENDER_PLOT_SETTINGS", dictionary, id) == Tarn::eOk) {
            (void)dictionary->close();
        } else {
            delete dictionary;
            id = KoDbObjectId::kNull;
        }
    }
    (void)named->close();
    return id;
}

// The id that a copy into the target keeps: the same within one database, else a clone under the owner that
// ownerOf names (asked only then).
template <typename OwnerOf>
KoDbObjectId carriedId(KoDbObjectId id, KoDbDatabase* target, KoDbDatabase* source, OwnerOf ownerOf)
{
    // An id that no longer leads to anything is not carried over.
    if (id.isNull() || !id.isValid())
        return KoDbObjectId::kNull;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const bool working = host && host->workingDatabase() == target;
    // A source without a database counts as part of the working database: copying from it into a
    // set-up of that database keeps the id, while copying into any other database clones. Without
    // a target the id is kept as well, so ownerOf runs only with a target present, which the
    // callers' lambdas rely on. Asking it late also avoids making a render dictionary that no
    // clone needs.
    if (!target || (!source && working) || target == source)
        return id;
    return cloneInto(target, id, ownerOf());
}

} // namespace

Tarn::ErrorStatus KoDbPlotSettings::copyFrom(const KoRxObject* other)
{
    // A model set-up cannot take the values of a paper-space one or the reverse; the refusal comes
    // before anything is changed.
    const KoDbPlotSettings* source = KoDbPlotSettings::cast(other);
    if (!source || source->modelType() != modelType())
        return Tarn::eWrongObjectType;
    assertWriteEnabled();
    KoDbImpPlotSettings* imp = plotSettingsImp();
    const kodb::PlotValues& from = source->plotSettingsImp()->values;
    // Takes everything at once, the name and the passing states included. The two ids are then
    // cleared, as they may belong to another database; they return below only if they can be
    // carried over, so a failed clone leaves a null id and not a foreign one.
    imp->values = from;
    imp->values.plotView = KoDbObjectId::kNull;
    imp->values.shadePlotId = KoDbObjectId::kNull;
    KoDbDatabase* target = kodb::plotSettingsDatabase(*this);
    KoDbDatabase* sourceDatabase = source->database();
    if (!from.plotView.isNull()) {
        // A plot view that is not a view record is left out, and the copy has no plot view.
        if (kodb::isViewRecord(from.plotView))
            imp->values.plotView =
                carriedId(from.plotView, target, sourceDatabase, [target] { return target->viewTableId(); });
    }
    if (!from.shadePlotId.isNull() && from.shadePlotId.isValid()) {
        // A visual style goes to the target's visual styles, anything else to its render plot settings.
        const KoDbObjectId shade = from.shadePlotId;
        imp->values.shadePlotId =
            carriedId(shade, target, sourceDatabase, [target, shade] { return shadePlotOwner(target, shade); });
    }
    // The device data is not part of `values`, so it is copied through the getter and setter.
    // These find it on the object or in the pending table, and store it wherever the target keeps
    // its own.
    char16_t* d[4] = {};
    if (source->plotSettingsImp()->getDeviceData(d[0], d[1], d[2], d[3]) == Tarn::eOk)
        (void)imp->setDeviceData(d[0], d[1], d[2], d[3]);
    // Runs after a failed read too; the pointers are then still null, and delete[] does nothing
    // with them.
    for (char16_t* text : d)
        delete[] text;
    std::int16_t dpi = 0;
    // The source may hold a resolution below 100, such as the 0 of a record in which only the
    // texts were set. setRasterDPI would refuse it, so it is not passed on.
    if (source->plotSettingsImp()->getRasterDPI(dpi) == Tarn::eOk && dpi >= 100)
        (void)imp->setRasterDPI(dpi);
    return Tarn::eOk;
}

// Global functions

Tarn::ErrorStatus kodbSetPaperSize(KoDbPlotSettings* settings, double width, double height)
{
    // These functions take a pointer from outside, so null is answered with eInvalidInput; the
    // write check is left to the implementation's setter.
    if (!settings)
        return Tarn::eInvalidInput;
    return settings->plotSettingsImp()->setPlotPaperSize(width, height);
}

Tarn::ErrorStatus kodbSetPaperMargins(KoDbPlotSettings* settings, double first, double second, double third,
                                      double fourth)
{
    if (!settings)
        return Tarn::eInvalidInput;
    return settings->plotSettingsImp()->setPlotPaperMargins(first, second, third, fourth);
}

// Only reads, so the set-up need not be open for write.
Tarn::ErrorStatus kodbGetPaperImageOrigin(const KoDbPlotSettings* settings, double& x, double& y)
{
    if (!settings)
        return Tarn::eInvalidInput;
    return settings->plotSettingsImp()->getPaperImageOrigin(x, y);
}

// Ends the initialising state by clearing both flags together. Each goes through store, so the
// set-up must be open for write; null is ignored, as there is no status to return.
void kodbEndPlotInitialize(KoDbPlotSettings* settings)
{
    if (!settings)
        return;
    settings->plotSettingsImp()->setPrevPlotInit(false);
    settings->plotSettingsImp()->setInitializing(false);
}
