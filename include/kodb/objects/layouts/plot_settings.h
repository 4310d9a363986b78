#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbImpPlotSettings;

/// A named page set-up: the device, paper, margins, plot area, scale, rotation, plot style table and shade-plot
/// mode with which the host plots a layout or the model. Free-standing set-ups are the entries of the dictionary
/// "TARN_PLOTSETTINGS"; every layout is a set-up too. The library keeps, checks the ranges of, files and copies
/// these values and never plots: the meaning of each plot type, rotation, unit, scale type and resolution level
/// is the host's, which checks values against its devices through its KoDbPlotSettingsValidator.
///
/// Setters need the set-up open for write. The range-checked ones answer eInvalidInput and change nothing for a
/// value out of range.
class KODB_API KoDbPlotSettings : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbPlotSettings);

public:
    enum PlotPaperUnits : std::int32_t { kInches = 0, kMillimeters = 1, kPixels = 2 };
    enum PlotRotation : std::int32_t { k0degrees = 0, k90degrees = 1, k180degrees = 2, k270degrees = 3 };
    /// Of these the library itself tells only kView (the plot view is plotted) and kWindow (the plot window).
    enum PlotType : std::int32_t { kDisplay = 0, kExtents = 1, kLimits = 2, kView = 3, kWindow = 4, kLayout = 5 };
    /// 0 (fit to the paper) to 33; 16 is one to one.
    using StdScaleType = std::int32_t;
    static constexpr StdScaleType kScaleToFit = 0;
    static constexpr StdScaleType k1_1 = 16;
    enum ShadePlotType : std::int32_t {
        kAsDisplayed = 0,
        kWireframe = 1,
        kHidden = 2,
        kRendered = 3,
        kVisualStyle = 4,  // the shade plot id names a KoDbVisualStyle
        kRenderPreset = 5, // the shade plot id names a render settings object
    };
    enum ShadePlotResLevel : std::int32_t {
        kDraft = 0,
        kPreview = 1,
        kNormal = 2,
        kPresentation = 3,
        kMaximum = 4,
        kCustom = 5,
    };

    /// A layout set-up: plot type kLayout, standard scale type 16, the host's default device and style sheet.
    KoDbPlotSettings();
    /// With modelType a model set-up: plot type kDisplay, standard scale type 0, model type on.
    explicit KoDbPlotSettings(bool modelType);
    ~KoDbPlotSettings() override;

    /// The page set-up name; null while there is none. The second form hands out a copy (new[]) or null.
    const char16_t* getPlotSettingsName() const;
    Tarn::ErrorStatus getPlotSettingsName(char16_t*& name) const;
    /// eInvalidInput for null; eOk at once for the same name; the symbol-name check's failure. A set-up in its
    /// plot-settings dictionary renames its entry first: eDuplicateKey, changing nothing, when another entry
    /// holds the name.
    Tarn::ErrorStatus setPlotSettingsName(const char16_t* name);
    /// Stores the name as it is given (null clears it): no check of the name, no dictionary entry renamed, and no
    /// need to be open for write.
    void addPlotSettingsName(const char16_t* name);
    /// Adds the set-up to the database's plot-settings dictionary under its name. A refusal is fatal.
    Tarn::ErrorStatus addToPlotSettingsDict(KoDbDatabase* database);

    /// The device; a stored "none_device" reads as the host's name for no device when the host has one.
    const char16_t* getPlotCfgName() const;
    const char16_t* getCanonicalMediaName() const;
    Tarn::ErrorStatus getPlotPaperSize(double& width, double& height) const;
    Tarn::ErrorStatus getPlotPaperMargins(double& first, double& second, double& third, double& fourth) const;
    PlotRotation plotRotation() const;
    PlotPaperUnits plotPaperUnits() const;
    PlotType plotType() const;
    /// The name of the plot view; null when there is none or it was erased.
    const char16_t* getPlotViewName() const;
    KoDbObjectId plotViewId() const;
    Tarn::ErrorStatus getPlotWindowArea(double& x1, double& y1, double& x2, double& y2) const;
    bool useStandardScale() const;
    Tarn::ErrorStatus getCustomPrintScale(double& numerator, double& denominator) const;
    StdScaleType stdScaleType() const;
    Tarn::ErrorStatus getStdScale(double& scale) const;
    Tarn::ErrorStatus getPlotOrigin(double& x, double& y) const;
    bool plotCentered() const;
    const char16_t* getCurrentStyleSheet() const;
    bool modelType() const;
    /// Marks the set-up as one of the model or of a layout; the set-up must be open for write.
    Tarn::ErrorStatus setModelType(bool on);
    /// Where the plotted image lies on the paper, read with kodbGetPaperImageOrigin; stored unchecked, the set-up
    /// open for write.
    Tarn::ErrorStatus setPaperImageOrigin(double x, double y);
    /// A mark kept for the host, which sets it when the paper is to be brought up to date; the set-up must be open
    /// for write to set it.
    bool updatePaper() const;
    void setUpdatePaper(bool on);
    /// Marks kept while the host sets the set-up up for a plot; kodbEndPlotInitialize clears both. The set-up must
    /// be open for write to set them.
    bool initializing() const;
    void setInitializing(bool on);
    bool prevPlotInit() const;
    void setPrevPlotInit(bool on);

    /// The plot device's four strings and raster resolution. A set-up in a database keeps them in its extended
    /// data and must be open for write to change them; one outside a database keeps them aside until its first
    /// close in one. All four strings are needed (eInvalidInput), and the resolution lies in 100 to 32767
    /// (eInvalidInput otherwise). The getters give eKeyNotFound while nothing is set; the strings come back as
    /// copies (new[]) that the caller frees with delete[].
    Tarn::ErrorStatus setDeviceData(const char16_t* d1, const char16_t* d2, const char16_t* d3, const char16_t* d4);
    Tarn::ErrorStatus getDeviceData(char16_t*& d1, char16_t*& d2, char16_t*& d3, char16_t*& d4) const;
    Tarn::ErrorStatus setRasterDPI(std::int16_t dpi);
    Tarn::ErrorStatus getRasterDPI(std::int16_t& dpi) const;

    bool plotPlotStyles() const;
    void setPlotPlotStyles(bool on);
    bool showPlotStyles() const;
    void setShowPlotStyles(bool on);
    bool scaleLineweights() const;
    void setScaleLineweights(bool on);
    bool printLineweights() const;
    void setPrintLineweights(bool on);
    bool plotViewportBorders() const;
    void setPlotViewportBorders(bool on);
    bool drawViewportsFirst() const;
    void setDrawViewportsFirst(bool on);
    bool plotHidden() const;
    /// Sets the shade plot mode to kHidden when on, to kWireframe otherwise, and clears the shade plot id.
    void setPlotHidden(bool on);

    ShadePlotType shadePlot() const;
    KoDbObjectId shadePlotId() const;
    /// The same as setShadePlot(type, null id).
    Tarn::ErrorStatus setShadePlot(ShadePlotType type);
    /// eInvalidInput for an invalid or erased id, for kVisualStyle and kRenderPreset without an id, for a type
    /// outside 0 to 5 and for kVisualStyle with an id that is no visual style. Types 0 to 3 store no id; plot
    /// hidden follows the mode.
    Tarn::ErrorStatus setShadePlot(ShadePlotType type, KoDbObjectId id);
    ShadePlotResLevel shadePlotResLevel() const;
    Tarn::ErrorStatus setShadePlotResLevel(ShadePlotResLevel level);
    /// 100 to 32767 dots per inch.
    std::int16_t shadePlotCustomDPI() const;
    Tarn::ErrorStatus setShadePlotCustomDPI(std::int16_t dpi);

    /// Whether the set-up plots as raster, as the host decides from the shade plot mode and the visual style of
    /// its current viewport; plotWireframe is the rest that does not plot hidden.
    bool plotAsRaster() const;
    bool plotWireframe() const;

    /// Copies every value from a set-up of the same model type (eWrongObjectType otherwise). A plot view or shade
    /// plot object of another database is cloned into this one's.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    KoDbImpPlotSettings* plotSettingsImp() const;

protected:
    /// For derived classes, which bring their own state.
    explicit KoDbPlotSettings(KoDbImpPlotSettings* imp);
    Tarn::ErrorStatus subClose() override;
};

/// Sets the paper size of a set-up open for write; eInvalidInput for null.
KODB_API Tarn::ErrorStatus kodbSetPaperSize(KoDbPlotSettings* settings, double width, double height);
/// Sets the four paper margins, kept in the order given; eInvalidInput for null.
KODB_API Tarn::ErrorStatus kodbSetPaperMargins(KoDbPlotSettings* settings, double first, double second, double third,
                                               double fourth);
KODB_API Tarn::ErrorStatus kodbGetPaperImageOrigin(const KoDbPlotSettings* settings, double& x, double& y);
/// Clears the initializing and previous-plot-initialized marks; nothing for null.
KODB_API void kodbEndPlotInitialize(KoDbPlotSettings* settings);
