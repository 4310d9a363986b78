#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/objects/layouts/plot_settings.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// The host's gatekeeper for the values of page set-ups: a host that knows its devices, media and plot style
/// tables derives from it and hands it out through KoDbHostApplicationServices::plotSettingsValidator. The base
/// stores each value without any device check; the range checks of KoDbPlotSettings still apply.
class KODB_API KoDbPlotSettingsValidator
{
public:
    KoDbPlotSettingsValidator() = default;
    virtual ~KoDbPlotSettingsValidator() = default;

    /// Sets the device and, when that succeeds and a media name is given, the canonical media name.
    virtual Tarn::ErrorStatus setPlotCfgName(KoDbPlotSettings* settings, const char16_t* device,
                                             const char16_t* media = nullptr);
    virtual Tarn::ErrorStatus setCanonicalMediaName(KoDbPlotSettings* settings, const char16_t* media);
    virtual Tarn::ErrorStatus setPlotOrigin(KoDbPlotSettings* settings, double x, double y);
    virtual Tarn::ErrorStatus setPlotPaperUnits(KoDbPlotSettings* settings, KoDbPlotSettings::PlotPaperUnits units);
    virtual Tarn::ErrorStatus setPlotWindowArea(KoDbPlotSettings* settings, double x1, double y1, double x2, double y2);
    virtual Tarn::ErrorStatus setPlotRotation(KoDbPlotSettings* settings, KoDbPlotSettings::PlotRotation rotation);
    virtual Tarn::ErrorStatus setPlotCentered(KoDbPlotSettings* settings, bool on);
    virtual Tarn::ErrorStatus setPlotType(KoDbPlotSettings* settings, KoDbPlotSettings::PlotType type);
    /// Looks the view up in the view table of the set-up's database.
    virtual Tarn::ErrorStatus setPlotViewName(KoDbPlotSettings* settings, const char16_t* viewName);
    virtual Tarn::ErrorStatus setUseStandardScale(KoDbPlotSettings* settings, bool on);
    virtual Tarn::ErrorStatus setCustomPrintScale(KoDbPlotSettings* settings, double numerator, double denominator);
    virtual Tarn::ErrorStatus setCurrentStyleSheet(KoDbPlotSettings* settings, const char16_t* styleSheet);
    virtual Tarn::ErrorStatus setStdScaleType(KoDbPlotSettings* settings, KoDbPlotSettings::StdScaleType type);
    virtual Tarn::ErrorStatus setStdScale(KoDbPlotSettings* settings, double scale);
    virtual void setZoomToPaperOnUpdate(KoDbPlotSettings* settings, bool on);
};
