// Formats that keep a scale's DIMATFIT and DIMTMOVE as 0 or 1 only: larger values travel as dimension-variable
// overrides in the extended data of that scale's data, and come back into the values when read.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/dimension_variable_codes.h"

#include <memory>

namespace {

using kodb::dimvar::kDimatfit;
using kodb::dimvar::kDimtmove;
constexpr char16_t kApplication[] = u"Tarn";

struct ChainRelease
{
    void operator()(resbuf* chain) const { (void)koutRelRb(chain); }
};

// The values above 1 whose override is set go into the data's extended data; whether the data carries any now.
bool moveFitOverridesAside(KoDbDimensionObjectContextData& data)
{
    const struct
    {
        std::int16_t code;
        std::int32_t value;
    } fits[] = {{kDimatfit, data.dimatfit()}, {kDimtmove, data.dimtmove()}};
    bool written = false;
    for (const auto& fit : fits)
        if (data.hasOverride(fit.code) && fit.value > 1)
            written = kodb::setOverride(&data, fit.code, kodb::HeaderValue::ofInt(fit.value)) == Tarn::eOk || written;
    if (written)
        (void)data.setModified(true);
    return kodb::hasOverride(&data, kDimatfit) || kodb::hasOverride(&data, kDimtmove);
}

} // namespace

bool KoDbImpDimension::hasScaleFitOverride() const
{
    return anyScale([](const KoDbDimensionObjectContextData& data) {
        return (data.hasOverride(kDimatfit) && data.dimatfit() > 1) ||
               (data.hasOverride(kDimtmove) && data.dimtmove() > 1);
    });
}

bool kodb::keepFitOverridesForOlderRelease(KoDbDimension& dimension)
{
    if (dimension.isErased() || !dimension.isWriteEnabled())
        return false;
    const bool graphicsWereModified = dimension.isModifiedGraphics();
    auto* imp = static_cast<KoDbImpDimension*>(dimension.imp());
    // The values stay in the scales' fields, and what the block shows is laid out from them: setting them aside
    // for the file marks no scale for a rebuild, which would only give the file's block new entities.
    bool changed = false;
    for (KoDbDimensionObjectContextData* data : imp->everyScale())
        changed = moveFitOverridesAside(*data) || changed;
    if (!graphicsWereModified)
        imp->setFlag(KoDbImpObject::kGraphicsModified, false);
    return changed;
}

bool kodb::takeFitOverridesBack(KoDbDimensionObjectContextData& data)
{
    if (!kodb::hasOverride(&data, kDimatfit) && !kodb::hasOverride(&data, kDimtmove))
        return false;
    // The block was laid out with the values that come back: the scale's rebuild mark stays as it was.
    const bool rebuild = data.recomputeDimBlock();
    kodb::HeaderValue value;
    if (kodb::getOverride(&data, kDimatfit, value) == Tarn::eOk)
        (void)data.setDimatfit(value.integer);
    if (kodb::getOverride(&data, kDimtmove, value) == Tarn::eOk)
        (void)data.setDimtmove(value.integer);
    // The application keeps its bare entry.
    std::unique_ptr<resbuf, ChainRelease> bare(koutBuildList(kodb::ztx::kXDataAppName, kApplication, RTNONE));
    if (bare)
        (void)data.setXData(bare.get());
    (void)data.setRecomputeDimBlock(rebuild);
    (void)data.setModified(true);
    return true;
}
