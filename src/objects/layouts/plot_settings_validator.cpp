/*
 * Passes changes to a plot set-up on to the KoDbImpPlotSettings behind it. Each operation fetches
 * that state through impOf, leaves a null set-up alone, and otherwise calls the matching setter of
 * the state. No value is checked or stored here and nothing of the validator object is consulted,
 * so the rules for a value belong in the state's setters. Those setters need the set-up open for
 * write, which the caller must have seen to beforehand.
 */
#include <kodb/objects/layouts/plot_settings_validator.h>

#include "objects/layouts/plot_settings_imp.h"

namespace {

KoDbImpPlotSettings* impOf(KoDbPlotSettings* settings)
{
    return settings ? settings->plotSettingsImp() : nullptr;
}

} // namespace

// A null set-up is refused by every operation alike.
#define KODB_VALIDATOR_FORWARD(call)            \
    KoDbImpPlotSettings* imp = impOf(settings); \
    if (!imp)                                   \
        return Tarn::eNullObjectPointer;        \
    return imp->call

// Written out because two setters run in turn. The device goes first, and a failure there ends the
// call with the media untouched. A null media means that only the device changes. When the media
// is refused, its error is returned while the new device stays set.
Tarn::ErrorStatus KoDbPlotSettingsValidator::setPlotCfgName(KoDbPlotSettings* settings, const char16_t* device,
                                                            const char16_t* media)
{
    KoDbImpPlotSettings* imp = impOf(settings);
    if (!imp)
        return Tarn::eNullObjectPointer;
    const Tarn::ErrorStatus status = imp->setPlotCfgName(device);
    if (status != Tarn::eOk || !media)
        return status;
    return imp->setPlotPaperSizeDescription(media);
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setCanonicalMediaName(KoDbPlotSettings* settings, const char16_t* media)
{
    // The macro declares a local imp and returns, so it must be the whole body, and it relies on
    // the parameter being called settings.
    KODB_VALIDATOR_FORWARD(setPlotPaperSizeDescription(media));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setPlotOrigin(KoDbPlotSettings* settings, double x, double y)
{
    KODB_VALIDATOR_FORWARD(setPlotOrigin(x, y));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setPlotPaperUnits(KoDbPlotSettings* settings,
                                                               KoDbPlotSettings::PlotPaperUnits units)
{
    KODB_VALIDATOR_FORWARD(setPlotPaperUnits(units));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setPlotWindowArea(KoDbPlotSettings* settings, double x1, double y1,
                                                               double x2, double y2)
{
    KODB_VALIDATOR_FORWARD(setPlotWindowArea(x1, y1, x2, y2));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setPlotRotation(KoDbPlotSettings* settings,
                                                             KoDbPlotSettings::PlotRotation rotation)
{
    KODB_VALIDATOR_FORWARD(setPlotRotation(rotation));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setPlotCentered(KoDbPlotSettings* settings, bool on)
{
    KODB_VALIDATOR_FORWARD(setPlotCentered(on));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setPlotType(KoDbPlotSettings* settings, KoDbPlotSettings::PlotType type)
{
    KODB_VALIDATOR_FORWARD(setPlotType(type));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setPlotViewName(KoDbPlotSettings* settings, const char16_t* viewName)
{
    KODB_VALIDATOR_FORWARD(setPlotViewName(viewName));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setUseStandardScale(KoDbPlotSettings* settings, bool on)
{
    // The state's own status is not handed on here: a non-null set-up gives eOk.
    KoDbImpPlotSettings* imp = impOf(settings);
    if (!imp)
        return Tarn::eNullObjectPointer;
    (void)imp->setUseStandardScale(on);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setCustomPrintScale(KoDbPlotSettings* settings, double numerator,
                                                                 double denominator)
{
    KODB_VALIDATOR_FORWARD(setCustomPrintScale(numerator, denominator));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setCurrentStyleSheet(KoDbPlotSettings* settings,
                                                                  const char16_t* styleSheet)
{
    KODB_VALIDATOR_FORWARD(setCurrentStyleSheet(styleSheet));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setStdScaleType(KoDbPlotSettings* settings,
                                                             KoDbPlotSettings::StdScaleType type)
{
    KODB_VALIDATOR_FORWARD(setStdScaleType(type));
}

Tarn::ErrorStatus KoDbPlotSettingsValidator::setStdScale(KoDbPlotSettings* settings, double scale)
{
    KODB_VALIDATOR_FORWARD(setStdScale(scale));
}

#undef KODB_VALIDATOR_FORWARD

// With no status to return, a null set-up is passed over silently.
void KoDbPlotSettingsValidator::setZoomToPaperOnUpdate(KoDbPlotSettings* settings, bool on)
{
    if (KoDbImpPlotSettings* imp = impOf(settings))
        imp->setZoomToPaperOnUpdate(on);
}
