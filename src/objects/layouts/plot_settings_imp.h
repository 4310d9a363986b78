#pragma once

#include <kodb/objects/layouts/plot_settings.h>

#include "database/objects/object_imp.h"

#include <optional>
#include <string>

namespace kodb {

/// Text that may be unset: the getters answer null for it.
using OptionalText = std::optional<std::u16string>;

inline const char16_t* textOrNull(const OptionalText& text)
{
    return text ? text->c_str() : nullptr;
}

/// The values of a page set-up, kept together so that a copy takes them in one step.
struct PlotValues
{
    OptionalText name;
    OptionalText device;
    double paperWidth = 0.0;
    double paperHeight = 0.0;
    OptionalText media;
    double margins[4] = {0.0, 0.0, 0.0, 0.0};
    std::int32_t rotation = 0;
    bool plotPlotStyles = true;
    bool showPlotStyles = false;
    OptionalText styleSheet;
    std::int32_t paperUnits = 0;
    std::int32_t plotType = KoDbPlotSettings::kLayout;
    KoDbObjectId plotView;
    double window[4] = {0.0, 0.0, 0.0, 0.0};
    bool useStandardScale = true;
    double customNumerator = 1.0;
    double customDenominator = 1.0;
    std::int32_t stdScaleType = KoDbPlotSettings::k1_1;
    double stdScale = 1.0;
    bool scaleLineweights = false;
    double originX = 0.0;
    double originY = 0.0;
    bool plotCentered = false;
    double imageOriginX = 0.0;
    double imageOriginY = 0.0;
    bool printLineweights = true;
    bool plotViewportBorders = false;
    bool plotHidden = false;
    bool drawViewportsFirst = true;
    std::int32_t shadePlot = KoDbPlotSettings::kAsDisplayed;
    std::int32_t shadePlotResLevel = KoDbPlotSettings::kNormal;
    std::int16_t shadePlotCustomDPI = 300;
    bool modelType = false;
    bool updatePaper = false;
    bool zoomToPaperOnUpdate = false;
    bool initializing = false;
    bool prevPlotInit = false;
    KoDbObjectId shadePlotId;
};

/// The four device texts and the raster resolution that a set-up keeps beside its fields.
struct PlotDeviceData
{
    OptionalText data[4];
    std::int16_t rasterDpi = 0;
};

/// The bits of the flag word that both formats file.
enum PlotFlag : std::uint16_t {
    kFlagViewportBorders = 1 << 0,
    kFlagShowPlotStyles = 1 << 1,
    kFlagPlotCentered = 1 << 2,
    kFlagPlotHidden = 1 << 3,
    kFlagUseStandardScale = 1 << 4,
    kFlagPlotPlotStyles = 1 << 5,
    kFlagScaleLineweights = 1 << 6,
    kFlagPrintLineweights = 1 << 7,
    kFlagDrawViewportsFirst = 1 << 9,
    kFlagModelType = 1 << 10,
    kFlagUpdatePaper = 1 << 11,
    kFlagZoomToPaper = 1 << 12,
    kFlagInitializing = 1 << 13,
    kFlagPrevPlotInit = 1 << 14,
};

std::uint16_t packPlotFlags(const PlotValues& values);
void unpackPlotFlags(PlotValues& values, std::uint16_t flags);

/// The registered application under which a set-up in a database keeps its device data.
inline constexpr const char16_t* kPlotDeviceApp = u"TARN_PSEXT";

} // namespace kodb

/// The state of a KoDbPlotSettings.
class KoDbImpPlotSettings : public KoDbImpObject
{
public:
    KoDbImpPlotSettings(KoDbPlotSettings* owner, bool modelType);
    ~KoDbImpPlotSettings() override;

    static KoDbImpPlotSettings* of(const KoDbPlotSettings* settings) { return settings->plotSettingsImp(); }
    KoDbPlotSettings* settings() const;

    kodb::PlotValues values;

    // The setters that the validator and the host use; each needs the set-up open for write.
    Tarn::ErrorStatus setPlotCfgName(const char16_t* name);
    Tarn::ErrorStatus setPlotPaperSizeDescription(const char16_t* media);
    Tarn::ErrorStatus setPlotPaperSize(double width, double height);
    Tarn::ErrorStatus setPlotPaperMargins(double first, double second, double third, double fourth);
    Tarn::ErrorStatus setPlotOrigin(double x, double y);
    Tarn::ErrorStatus setPlotWindowArea(double x1, double y1, double x2, double y2);
    /// Looks the name up in the view table (of the working database for a set-up in none).
    Tarn::ErrorStatus setPlotViewName(const char16_t* name);
    /// A null id, or a live view table record of the set-up's database; an erased one only while undoing.
    Tarn::ErrorStatus setPlotViewId(KoDbObjectId id);
    Tarn::ErrorStatus setCustomPrintScale(double numerator, double denominator);
    Tarn::ErrorStatus setStdScale(double scale);
    Tarn::ErrorStatus setStdScaleType(std::int32_t type);
    Tarn::ErrorStatus setUseStandardScale(bool on);
    Tarn::ErrorStatus setPlotType(std::int32_t type);
    Tarn::ErrorStatus setPlotRotation(std::int32_t rotation);
    Tarn::ErrorStatus setPlotPaperUnits(std::int32_t units);
    Tarn::ErrorStatus setPlotCentered(bool on);
    /// Tells the layout-manager reactors of a changed name.
    Tarn::ErrorStatus setCurrentStyleSheet(const char16_t* name);
    Tarn::ErrorStatus setPaperImageOrigin(double x, double y);
    Tarn::ErrorStatus getPaperImageOrigin(double& x, double& y) const;
    Tarn::ErrorStatus setModelType(bool on);
    void setPrevPlotInit(bool on);
    void setInitializing(bool on);
    void setZoomToPaperOnUpdate(bool on);
    void setUpdatePaper(bool on);
    bool updatePaper() const { return values.updatePaper; }
    bool zoomToPaperOnUpdate() const { return values.zoomToPaperOnUpdate; }
    bool initializing() const { return values.initializing; }
    bool prevPlotInit() const { return values.prevPlotInit; }
    /// Stores the name as it is, without checks or the dictionary.
    void addPlotSettingsName(const char16_t* name);

    /// The device data: in extended data for a set-up in a database, else in the process-wide table until the
    /// set-up's first close in one. Strings come back as copies (new[]); eKeyNotFound when there are none.
    Tarn::ErrorStatus setDeviceData(const char16_t* d1, const char16_t* d2, const char16_t* d3, const char16_t* d4);
    Tarn::ErrorStatus getDeviceData(char16_t*& d1, char16_t*& d2, char16_t*& d3, char16_t*& d4) const;
    Tarn::ErrorStatus setRasterDPI(std::int16_t dpi);
    Tarn::ErrorStatus getRasterDPI(std::int16_t& dpi) const;

    /// Writes pending device data of the process-wide table into the extended data; called when closing.
    void flushPendingDeviceData();

private:
    Tarn::ErrorStatus storeDeviceData(const kodb::PlotDeviceData& data);
    Tarn::ErrorStatus readDeviceData(kodb::PlotDeviceData& data) const;
    kodb::PlotDeviceData deviceDataToRewrite() const;
    Tarn::ErrorStatus rewriteDeviceData(const kodb::PlotDeviceData& data);
};

namespace kodb {

/// The pending device data of a set-up outside a database; null when there are none.
const PlotDeviceData* pendingDeviceData(const KoDbImpPlotSettings* settings);
void setPendingDeviceData(const KoDbImpPlotSettings* settings, const PlotDeviceData& data);
void dropPendingDeviceData(const KoDbImpPlotSettings* settings);

/// The set-up's database, or the host's working database for a set-up in none.
KoDbDatabase* plotSettingsDatabase(const KoDbObject& object);
/// Whether the id names a record of a view table that opens.
bool isViewRecord(KoDbObjectId id);
/// The record of the set-up's database's view table that a plot view read by name names; null for none.
KoDbObjectId plotViewNamed(const KoDbPlotSettings& settings, const std::u16string& name);

/// Whether two set-ups hold the same values; with withNames their page set-up names too.
bool samePlotValues(const PlotValues& first, const PlotValues& second, bool withNames);

/// The visual style of the host's current viewport; null without one. Defined with the viewports.
KoDbObjectId currentViewportVisualStyle();

/// After an exchange read of an older format: every page set-up and layout takes back the shade-plot values that
/// the older format could not hold, from the round-trip sections of its extension dictionary, which the file holds
/// after the set-up's own record.
void takePlotSettingsRoundTripsAfterZtxIn(KoDbDatabase& database, std::int32_t version);

} // namespace kodb
