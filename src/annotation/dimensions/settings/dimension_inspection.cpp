// The settings of an inspection dimension: whether it is one, the shape of its frame, its label and its rate, kept
// as one record of extended data beside the dimension's other settings.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/dimension_imp.h"

namespace {

constexpr const char16_t* kInspect = u"TARN_DSTYLE_DIMINSPECT";
constexpr std::int16_t kOn = 393;
constexpr std::int16_t kFrame = 394;
constexpr std::int16_t kLabel = 395;
constexpr std::int16_t kRate = 396;

// The text of a code, kept in the dimension so that it outlives the reader; the kept one when there is none now.
const char16_t* keptText(const KoDbDimension& dimension, std::int16_t code, std::optional<std::u16string>& kept)
{
    KoDmXdataSysVar reader(const_cast<KoDbDimension*>(&dimension));
    const char16_t* text = nullptr;
    if (reader.getString(kInspect, code, text) && text)
        kept = std::u16string(text);
    return kept ? kept->c_str() : nullptr;
}

// A setting written changes the graphics of every scale.
Tarn::ErrorStatus written(const KoDbDimension& dimension, bool done)
{
    if (!done)
        return Tarn::eInvalidInput;
    static_cast<const KoDbImpDimension*>(dimension.imp())->markContextsForRecompute(true);
    return Tarn::eOk;
}

} // namespace

bool KoDbDimension::inspection() const
{
    KoDmXdataSysVar reader(const_cast<KoDbDimension*>(this));
    std::int32_t on = 0;
    return reader.getInteger(kInspect, kOn, on) && on > 0;
}

std::int32_t KoDbDimension::inspectionFrame() const
{
    KoDmXdataSysVar reader(const_cast<KoDbDimension*>(this));
    std::int32_t frame = 0;
    return reader.getInteger(kInspect, kFrame, frame) ? frame : 0;
}

const char16_t* KoDbDimension::inspectionLabel() const
{
    return keptText(*this, kLabel, dimensionImp()->inspectionLabel);
}

const char16_t* KoDbDimension::inspectionRate() const
{
    return keptText(*this, kRate, dimensionImp()->inspectionRate);
}

Tarn::ErrorStatus KoDbDimension::setInspection(bool on)
{
    assertWriteEnabled();
    return written(*this, KoDmXdataSysVar(this).updateInteger(kInspect, kOn, on ? 1 : 0, false));
}

Tarn::ErrorStatus KoDbDimension::setInspectionFrame(std::int32_t frame)
{
    const std::int32_t ends = frame & 7;
    if (frame < 0 || frame > 52 || !(ends == 0 || ends == 1 || ends == 2 || ends == 4))
        return Tarn::eInvalidInput;
    if (ends == 0)
        frame += 1;
    assertWriteEnabled();
    return written(*this, KoDmXdataSysVar(this).updateInteger(kInspect, kFrame, frame, false));
}

Tarn::ErrorStatus KoDbDimension::setInspectionLabel(const char16_t* label)
{
    if (!label)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    return written(*this, KoDmXdataSysVar(this).updateString(kInspect, kLabel, label, false));
}

Tarn::ErrorStatus KoDbDimension::setInspectionRate(const char16_t* rate)
{
    if (!rate)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    return written(*this, KoDmXdataSysVar(this).updateString(kInspect, kRate, rate, false));
}
