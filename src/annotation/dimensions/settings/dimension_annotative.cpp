// What a dimension does when it becomes annotative or stops being so: its sizes and fit settings move between its
// own overrides and the data of its current scale.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/zero_dim_scale.h"
#include "database/header/dimension_variable_codes.h"

#include <cmath>

namespace {

// The fit settings that a scale may override, in the order they are taken over.
constexpr std::int16_t kFitCodes[] = {kodb::dimvar::kDimtofl, kodb::dimvar::kDimsoxd, kodb::dimvar::kDimtix,
                                      kodb::dimvar::kDimatfit, kodb::dimvar::kDimtmove};
// The sizes that an annotative dimension scales, in the order they are scaled.
constexpr std::int16_t kSizeCodes[] = {kodb::dimvar::kDimtxt, kodb::dimvar::kDimasz, kodb::dimvar::kDimexe,
                                       kodb::dimvar::kDimexo, kodb::dimvar::kDimcen, kodb::dimvar::kDimgap};
constexpr double kUnitScale = 8.9e-15;
// The number of a layout's own viewport, the one that shows the sheet itself.
constexpr std::int16_t kPaperSpaceViewport = 1;

std::int32_t fitValueOf(const KoDbDimensionObjectContextData& data, std::int16_t code)
{
    switch (code) {
    case kodb::dimvar::kDimtofl: return data.dimtofl() ? 1 : 0;
    case kodb::dimvar::kDimsoxd: return data.dimsoxd() ? 1 : 0;
    case kodb::dimvar::kDimtix: return data.dimtix() ? 1 : 0;
    case kodb::dimvar::kDimatfit: return data.dimatfit();
    default: return data.dimtmove();
    }
}

// No longer annotative: the dimension keeps what was in force, the current scale's fit settings where it had its
// own, and the scale's size in DIMSCALE.
Tarn::ErrorStatus leaveAnnotative(KoDbDimension& d, const KoDbDimensionObjectContextData& data)
{
    for (const std::int16_t code : kFitCodes) {
        kodb::HeaderValue value;
        if (kodb::getOverride(&d, code, value, true) == Tarn::eOk)
            (void)kodb::setOverride(&d, code, value);
    }
    for (const std::int16_t code : kFitCodes)
        if (data.hasOverride(code))
            (void)kodb::setOverride(&d, code, kodb::HeaderValue::ofInt(fitValueOf(data, code)));
    return kodb::setOverride(&d, kodb::dimvar::kDimscale, kodb::HeaderValue::ofReal(data.calcZeroDimScale()));
}

// Annotative: the sizes that were scaled by DIMSCALE and the current scale take that scale into their values.
Tarn::ErrorStatus becomeAnnotative(KoDbDimension& d)
{
    KoDbDatabase* drawing = d.database();
    if (!drawing)
        return Tarn::eOk;
    double factor = getCurrentAnnoScaleFactor(drawing, &d);
    if (!(factor > 0.0))
        factor = 1.0;
    kodb::HeaderValue scale;
    double dimscale = kodb::getOverride(&d, kodb::dimvar::kDimscale, scale, true) == Tarn::eOk ? scale.real[0] : 1.0;
    if (dimscale == 0.0)
        dimscale = static_cast<KoDbImpDimension*>(d.imp())->calcZeroDimScale(drawing);
    const double k = dimscale * factor;
    if (std::fabs(k - 1.0) <= kUnitScale)
        return Tarn::eOk;
    for (const std::int16_t code : kSizeCodes) {
        kodb::HeaderValue value;
        if (kodb::getOverride(&d, code, value, true) != Tarn::eOk)
            continue;
        const Tarn::ErrorStatus status = kodb::setOverride(&d, code, kodb::HeaderValue::ofReal(k * value.real[0]));
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace

double KoDbImpDimension::calcZeroDimScale(KoDbDatabase* drawing) const
{
    KoDbDimension* d = dimension();
    if (const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(d); pe && pe->annotative(d)) {
        const KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(d);
        return data ? data->calcZeroDimScale() : 1.0;
    }
    return kodb::viewportZeroDimScale(drawing);
}

double kodb::viewportZeroDimScale(KoDbDatabase* drawing)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    if (!drawing)
        drawing = host ? host->workingDatabase() : nullptr;
    if (!services || !drawing || drawing->tilemode())
        return 1.0;
    if (const KoViewport* own = services->koGetDocsCurVP(getGlobalsOf(drawing));
        own && own->number == kPaperSpaceViewport)
        return 1.0;
    const KoViewport* viewport = services->koGetDocsCurVP(kodbCurrentGlobals(host));
    if (!viewport)
        return 1.0;
    // A window of no height on the sheet gives no ratio.
    const double height = viewport->sheetMaxY - viewport->sheetMinY;
    return height > 0.0 ? viewport->viewHeight / height : 1.0;
}

namespace kodb {

bool dimensionTakesAnnotativeState(KoDbObject* object, bool annotative, Tarn::ErrorStatus& status)
{
    auto* d = KoDbDimension::cast(object);
    if (!d)
        return false;
    status = Tarn::eOk;
    const KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(d);
    if (!data)
        return true;
    status = annotative ? becomeAnnotative(*d) : leaveAnnotative(*d, *data);
    // An annotative dimension takes its overall scale from its annotation scales, not from DIMSCALE.
    if (annotative)
        (void)d->setDimscale(0.0);
    return true;
}

bool dimensionSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status)
{
    auto* d = KoDbDimension::cast(object);
    if (!d)
        return false;
    changed = false;
    status = Tarn::eOk;
    const KoDbAnnotativeObjectPE* mine = KoDbAnnotativeObjectPE::of(d);
    if (d->dimensionStyle().isNull() || !mine)
        return true;
    bool annotative = false;
    {
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(d->dimensionStyle(), KoDb::kForRead);
        if ((status = style.status()) != Tarn::eOk)
            return true;
        const KoDbAnnotativeObjectPE* fromStyle = KoDbAnnotativeObjectPE::of(style.object());
        annotative = fromStyle && fromStyle->annotative(style.object());
    }
    if (mine->annotative(d) != annotative && mine->setAnnotative(d, annotative) == Tarn::eOk)
        changed = true;
    return true;
}

} // namespace kodb
