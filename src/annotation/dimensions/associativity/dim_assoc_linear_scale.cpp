// The linear scale factor of an associative dimension that lies in a layout and measures model space through a
// viewport: DIMLFAC follows the viewport's scale from one update to the next. Three reals in the dimension's
// extended data remember what the last update computed, what it set and what the user had set, so that a change
// of DIMLFAC by the user, or of the style's, wins over the viewport's.

#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/scale_factor_data.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/associativity/dim_assoc_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/dimension_variable_codes.h"

#include <cmath>
#include <optional>

namespace {

constexpr char16_t kCalculatedApp[] = u"TARN_DIMASSOC_CALC_DIMLFAC";
constexpr char16_t kSetApp[] = u"TARN_DIMASSOC_DIMLFAC";
constexpr char16_t kOverriddenApp[] = u"TARN_DIMASSOC_OVERRIDDEN_DIMLFAC";

// The real that follows the application's name, when the dimension carries one.
std::optional<double> storedFactor(const KoDbObject& dimension, const char16_t* app)
{
    const resbufPointer chain(dimension.xData(app));
    const resbuf* value = chain.get() ? chain.get()->rbnext : nullptr;
    if (!value || value->restype != kodb::ztx::kXDataReal)
        return std::nullopt;
    return value->resval.rreal;
}

bool differs(double a, double b)
{
    return std::fabs(a - b) > 0.0;
}

double ownFactor(const KoDbDimension& dimension)
{
    kodb::HeaderValue value;
    if (kodb::getOverride(&dimension, kodb::dimvar::kDimlfac, value, true) != Tarn::eOk)
        return 1.0;
    return value.real[0];
}

double styleFactor(const KoDbDimension& dimension, double fallBack)
{
    if (dimension.dimensionStyle().isNull())
        return fallBack;
    KoDbObjectPointer<KoDbDimStyleTableRecord> style(dimension.dimensionStyle(), KoDb::kForRead);
    return style.status() == Tarn::eOk ? style->dimlfac() : fallBack;
}

// The first reference, in index order, that snaps to an object; its path leads through the viewport.
const KoDbOsnapPointRef* firstSnapReference(const KoDbDimAssoc& assoc)
{
    for (int i = 0; i < KoDbDimAssoc::kMaxPointRefs; ++i)
        if (const KoDbPointRef* ref = assoc.pointRef(i))
            if (const auto* snap = KoDbOsnapPointRef::cast(ref))
                return snap;
    return nullptr;
}

} // namespace

Tarn::ErrorStatus calcDimLFac(KoDbObjectId& viewportId, double& dimLFac)
{
    dimLFac = 1.0;
    KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
    if (viewport.status() != Tarn::eOk || viewport->height() == 0.0)
        return Tarn::eInvalidInput;
    // Negative: the factor applies while the dimension is drawn in paper space only.
    dimLFac = -(viewport->viewHeight() / viewport->height());
    return Tarn::eOk;
}

bool kodbManagesLinearScale(const KoDbDimAssoc& assoc, const KoDbDimension& dimension)
{
    const bool entries = storedFactor(dimension, kCalculatedApp) && storedFactor(dimension, kSetApp) &&
                         storedFactor(dimension, kOverriddenApp);
    return (assoc.isTransSpatial() || entries) && firstSnapReference(assoc) != nullptr;
}

void kodbUpdateLinearScale(const KoDbDimAssoc& assoc, KoDbDimension& dimension)
{
    const double current = ownFactor(dimension);
    const double style = styleFactor(dimension, current);
    double viewScale = 1.0;
    if (assoc.isTransSpatial()) {
        KoDbFullSubentPath path;
        firstSnapReference(assoc)->getIdPath(path);
        if (path.objectIds().length() > 0) {
            KoDbObjectId viewportId = path.objectIds()[0];
            double factor = 1.0;
            if (calcDimLFac(viewportId, factor) == Tarn::eOk)
                viewScale = factor;
        }
    }
    const std::optional<double> calculated = storedFactor(dimension, kCalculatedApp);
    if (!calculated) {
        // The first time only records the dimension's factor; the viewport's applies from the next update on.
        (void)kodbAddAssocDimLFacXDataObj(&dimension, 1.0, current, current);
        (void)kodb::setOverride(&dimension, kodb::dimvar::kDimlfac, kodb::HeaderValue::ofReal(current));
        return;
    }
    const double k = *calculated;
    const double relative = k != 0.0 ? current / k : current;
    double next = relative * viewScale;
    if (viewScale < 0.0 && relative < 0.0)
        next = -next;
    double overridden = storedFactor(dimension, kOverriddenApp).value_or(0.0);
    if (const std::optional<double> lastSet = storedFactor(dimension, kSetApp)) {
        if (differs(*lastSet, current)) {
            // The user changed DIMLFAC since the last update.
            next = current * viewScale;
            overridden = kodb::hasOverride(&dimension, kodb::dimvar::kDimlfac) ? current : 0.0;
        } else if (overridden == 0.0 && !differs(viewScale, k) && differs(*lastSet, style)) {
            // The style's DIMLFAC changed.
            next = style * viewScale;
        }
    }
    (void)kodbAddAssocDimLFacXDataObj(&dimension, viewScale, next, overridden);
    (void)kodb::setOverride(&dimension, kodb::dimvar::kDimlfac, kodb::HeaderValue::ofReal(next));
}
