// The five fit settings that each annotation scale of a dimension may override, where a value is answered from and
// where a change goes; and the linetypes of the dimension's lines.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/header/header_value.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/header/dimension_variable_codes.h"

namespace {

using enum kodb::dimvar::DimensionVariableCode;

std::int32_t ownValue(const KoDbDimension& d, std::int16_t code)
{
    kodb::HeaderValue value;
    return kodb::getOverride(&d, code, value, true) == Tarn::eOk ? value.integer : 0;
}

bool isAnnotative(KoDbDimension& d)
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(&d);
    return pe && pe->annotative(&d);
}

// The current scale's value where it overrides the setting.
template <class Value>
Value answer(const KoDbDimension& d, std::int16_t code, Value (KoDbDimensionObjectContextData::*get)() const)
{
    const KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(&d);
    if (data && data->hasOverride(code))
        return (data->*get)();
    return static_cast<Value>(ownValue(d, code));
}

// A value that the variable refuses changes nothing, neither the current scale's data nor the override.
template <class Value>
Tarn::ErrorStatus store(KoDbDimension& d, std::int16_t code, kodb::HeaderKey key, Value value,
                        Tarn::ErrorStatus (KoDbDimensionObjectContextData::*set)(Value))
{
    d.assertWriteEnabled();
    const kodb::HeaderValue checked = kodb::HeaderValue::ofInt(static_cast<std::int32_t>(value));
    if (const Tarn::ErrorStatus refused = kodb::checkHeaderValue(key, checked); refused != Tarn::eOk)
        return refused;
    if (KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(&d))
        (void)(data->*set)(value);
    if (!isAnnotative(d))
        return kodb::setOverride(&d, code, kodb::HeaderValue::ofInt(static_cast<std::int32_t>(value)));
    return Tarn::eOk;
}

} // namespace

bool KoDbDimension::dimtofl() const
{
    return answer(*this, kDimtofl, &KoDbDimensionObjectContextData::dimtofl);
}

bool KoDbDimension::dimsoxd() const
{
    return answer(*this, kDimsoxd, &KoDbDimensionObjectContextData::dimsoxd);
}

bool KoDbDimension::dimtix() const
{
    return answer(*this, kDimtix, &KoDbDimensionObjectContextData::dimtix);
}

std::int32_t KoDbDimension::dimatfit() const
{
    return answer(*this, kDimatfit, &KoDbDimensionObjectContextData::dimatfit);
}

std::int32_t KoDbDimension::dimtmove() const
{
    return answer(*this, kDimtmove, &KoDbDimensionObjectContextData::dimtmove);
}

Tarn::ErrorStatus KoDbDimension::setDimtofl(bool value)
{
    return store(*this, kDimtofl, kodb::HeaderKey::kDimtofl, value, &KoDbDimensionObjectContextData::setDimtofl);
}

Tarn::ErrorStatus KoDbDimension::setDimsoxd(bool value)
{
    return store(*this, kDimsoxd, kodb::HeaderKey::kDimsoxd, value, &KoDbDimensionObjectContextData::setDimsoxd);
}

Tarn::ErrorStatus KoDbDimension::setDimtix(bool value)
{
    return store(*this, kDimtix, kodb::HeaderKey::kDimtix, value, &KoDbDimensionObjectContextData::setDimtix);
}

Tarn::ErrorStatus KoDbDimension::setDimatfit(std::int32_t value)
{
    return store(*this, kDimatfit, kodb::HeaderKey::kDimatfit, value, &KoDbDimensionObjectContextData::setDimatfit);
}

Tarn::ErrorStatus KoDbDimension::setDimtmove(std::int32_t value)
{
    return store(*this, kDimtmove, kodb::HeaderKey::kDimtmove, value, &KoDbDimensionObjectContextData::setDimtmove);
}

namespace {

// One routine serves the three lines, chosen by the variable that keeps the line's linetype. A refused id leaves
// the setting as it was, and the answer is eOk all the same.
Tarn::ErrorStatus setLineLinetype(KoDbDimension& d, KoDbImpDimension& imp, std::int16_t code, KoDbObjectId linetype)
{
    d.assertWriteEnabled();
    switch (code) {
    case kDimltype: (void)d.setDimltype(linetype); break;
    case kDimltex1: (void)d.setDimltex1(linetype); break;
    default: (void)d.setDimltex2(linetype); break;
    }
    imp.markContextsForRecompute(true);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbDimension::setDimLineLinetype(KoDbObjectId linetype)
{
    return setLineLinetype(*this, *dimensionImp(), kDimltype, linetype);
}

Tarn::ErrorStatus KoDbDimension::setDimExt1Linetype(KoDbObjectId linetype)
{
    return setLineLinetype(*this, *dimensionImp(), kDimltex1, linetype);
}

Tarn::ErrorStatus KoDbDimension::setDimExt2Linetype(KoDbObjectId linetype)
{
    return setLineLinetype(*this, *dimensionImp(), kDimltex2, linetype);
}
