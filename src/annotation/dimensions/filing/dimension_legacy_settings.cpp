// Settings that older drawing files keep in a dimension's extended data and newer ones in its fields or in the
// current variables: brought into the current form when such a file is read.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/dimension_variable_codes.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The codes of the variables concerned.
constexpr std::int16_t kOldDimunit = kodb::dimvar::kLegacyDimunit;
constexpr std::int16_t kOldDimfit = kodb::dimvar::kLegacyDimfit;
using kodb::dimvar::kDimadec;
using kodb::dimvar::kDimatfit;
using kodb::dimvar::kDimazin;
using kodb::dimvar::kDimdec;
using kodb::dimvar::kDimfrac;
using kodb::dimvar::kDimlunit;
using kodb::dimvar::kDimtmove;
using kodb::dimvar::kDimzin;

constexpr const char16_t* kFlipArrow = u"TARN_DSTYLE_DIMFLIPARROW_SYMBOL";
constexpr const char16_t* kFlipWhich = u"TARN_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL";

// The value that follows an integer code in the "Tarn" extended data, as older files keep their variables.
std::optional<std::int32_t> legacyValue(const KoDbObject* dimension, std::int16_t code)
{
    resbuf* chain = dimension->xData(u"Tarn");
    std::optional<std::int32_t> found;
    for (const resbuf* item = chain; item && item->rbnext; item = item->rbnext)
        if (item->restype == kodb::ztx::kXDataInteger16 && item->resval.rint == code &&
            item->rbnext->restype == kodb::ztx::kXDataInteger16) {
            found = item->rbnext->resval.rint;
            break;
        }
    koutRelRb(chain);
    return found;
}

std::int32_t effective(const KoDbObject* dimension, std::int16_t code)
{
    kodb::HeaderValue value;
    return kodb::getOverride(dimension, code, value, true) == Tarn::eOk ? value.integer : 0;
}

// The zero suppression of angles from that of lengths, by the older rule.
std::int32_t angularZeroSuppression(std::int32_t dimzin)
{
    switch (dimzin) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 1;
    case 4: return 1;
    case 8: return 2;
    case 12: return 3;
    default: return 0;
    }
}

void overrideWhereDifferent(KoDbObject* dimension, std::int16_t code, std::int32_t value)
{
    if (effective(dimension, code) != value)
        (void)kodb::setOverride(dimension, code, kodb::HeaderValue::ofInt(value));
}

// An angular dimension's own DIMDEC in an older file is the precision of its angles, which DIMADEC now holds: the
// override goes, so that the dimension has no DIMDEC of its own that it did not have before it was saved.
void dropStandInPrecision(KoDbObject* dimension)
{
    if (!kodb::hasOverride(dimension, kDimdec))
        return;
    KoDmPropertyBaseSet overrides = kodb::readOverrides(dimension);
    if (overrides.remove(kDimdec) == Tarn::eOk)
        (void)kodb::setOverrides(dimension, overrides);
}

// An application name alone takes the setting away.
void removeSetting(KoDbObject* dimension, const char16_t* app)
{
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    const resbufPointer held(koutNewRb(kodb::ztx::kXDataAppName));
    resbuf* name = held.get();
    if (!name)
        return;
    const std::size_t length = std::u16string_view(app).size() + 1;
    name->resval.rstring = static_cast<char16_t*>(std::malloc(length * sizeof(char16_t)));
    if (name->resval.rstring) {
        std::memcpy(name->resval.rstring, app, length * sizeof(char16_t));
        (void)dimension->setXData(name);
    }
}

} // namespace

// Files before version 22 keep the older DIMUNIT and DIMFIT, and for angles DIMDEC and DIMZIN stand in for their
// angular forms.
void KoDbImpDimension::convertOlderVariables()
{
    KoDbDimension* d = dimension();
    const std::int16_t type = dimensionType();
    const bool angular = type == 2 || type == 5;
    if (!angular) {
        if (const std::optional<std::int32_t> unit = legacyValue(d, kOldDimunit)) {
            overrideWhereDifferent(d, kDimlunit, KoDmUtil::dimlunit(*unit));
            overrideWhereDifferent(d, kDimfrac, KoDmUtil::dimfrac(*unit));
        }
    } else {
        overrideWhereDifferent(d, kDimadec, effective(d, kDimdec));
        overrideWhereDifferent(d, kDimazin, angularZeroSuppression(effective(d, kDimzin)));
        dropStandInPrecision(d);
    }
    if (const std::optional<std::int32_t> fit = legacyValue(d, kOldDimfit)) {
        overrideWhereDifferent(d, kDimatfit, KoDmUtil::dimatfit(*fit));
        overrideWhereDifferent(d, kDimtmove, KoDmUtil::dimtmove(*fit));
    }
}

// Files before version 26 keep the arrow flips in extended data, which the default scale takes over.
void KoDbImpDimension::takeOlderFlips(KoDbDimensionObjectContextData& data)
{
    KoDbDimension* d = dimension();
    std::int32_t flip = 0;
    std::int32_t which = 0;
    const bool hasFlip = kodbGetDimFlipArrow(d, flip);
    const bool hasWhich = kodbGetDimFlipArrowWhich(d, which);
    // The block read with the file already shows the flips: taking the settings off is no change of the graphics,
    // which would lay the dimension out again from what the older format keeps as it closes.
    const bool graphicsChanged = d->isModifiedGraphics();
    if (hasFlip)
        removeSetting(d, kFlipArrow);
    if (hasWhich)
        removeSetting(d, kFlipWhich);
    if (!graphicsChanged && d->isModifiedGraphics())
        kodbClearGraphicsModified(d);
    (void)data.setFlipArrow(hasFlip && flip > 0);
    (void)data.setArrowFirstIsFlipped(hasWhich && (which == 1 || which == 3));
    (void)data.setArrowSecondIsFlipped(hasWhich && (which == 2 || which == 3));
    (void)data.setRecomputeDimBlock(false);
}
