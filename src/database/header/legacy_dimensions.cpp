#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/undo/sys_var_undo.h>
#include <kodb/database/undo/undo_controller.h>

#include "database/core/database_imp.h"

#include <array>

using kodb::HeaderKey;
using kodb::HeaderValue;

namespace {

// Older releases kept the linear unit format with the fraction format in DIMUNIT, and the fit of text and
// arrows with the text movement in DIMFIT.
std::int32_t unitOf(std::int32_t lunit, std::int32_t frac)
{
    if (lunit < 1 || lunit > 6 || frac < 0 || frac > 2)
        return 2;
    if (lunit == 6)
        return 8;
    if (frac == 2 && (lunit == 4 || lunit == 5))
        return lunit + 2;
    return lunit;
}

std::int32_t lunitOfUnit(std::int32_t unit)
{
    constexpr std::array<std::int32_t, 8> kLunits = {1, 2, 3, 4, 5, 4, 5, 6};
    return unit >= 1 && unit <= 8 ? kLunits[static_cast<std::size_t>(unit - 1)] : 2;
}

std::int32_t fracOfUnit(std::int32_t unit)
{
    return unit == 6 || unit == 7 ? 2 : 0;
}

std::int32_t fitOf(std::int32_t atfit, std::int32_t tmove)
{
    if (atfit < 0 || atfit > 3 || tmove < 0 || tmove > 2)
        return 3;
    return tmove == 0 ? atfit : tmove + 3;
}

std::int32_t atfitOfFit(std::int32_t fit)
{
    return fit >= 0 && fit <= 3 ? fit : 3;
}

std::int32_t tmoveOfFit(std::int32_t fit)
{
    return fit == 4 ? 1 : fit == 5 ? 2 : 0;
}

} // namespace

std::int32_t KoDbHeader::dimunit() const
{
    return unitOf(value(HeaderKey::kDimlunit).integer, value(HeaderKey::kDimfrac).integer);
}

std::int32_t KoDbHeader::dimfit() const
{
    return fitOf(value(HeaderKey::kDimatfit).integer, value(HeaderKey::kDimtmove).integer);
}

Tarn::ErrorStatus KoDbHeader::setDimunit(std::int32_t unit)
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    hdrVarWillChange(u"DIMUNIT");
    recordDerived(kodb::dimunitUndoDescriptor(), dimunit());
    const std::int32_t lunit = lunitOfUnit(unit);
    storeValue(HeaderKey::kDimlunit, HeaderValue::ofInt(lunit));
    if (lunit == 4 || lunit == 5)
        storeValue(HeaderKey::kDimfrac, HeaderValue::ofInt(fracOfUnit(unit)));
    hdrVarChanged(u"DIMUNIT");
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHeader::setDimfit(std::int32_t fit)
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    hdrVarWillChange(u"DIMFIT");
    recordDerived(kodb::dimfitUndoDescriptor(), dimfit());
    storeValue(HeaderKey::kDimatfit, HeaderValue::ofInt(atfitOfFit(fit)));
    storeValue(HeaderKey::kDimtmove, HeaderValue::ofInt(tmoveOfFit(fit)));
    hdrVarChanged(u"DIMFIT");
    return Tarn::eOk;
}

void KoDbHeader::recordDerived(const SysVarUndoDescriptor* descriptor, std::int32_t old) const
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase);
    if (!imp || !imp->undoRecording())
        return;
    if (KoDbUndoController* controller = imp->activeUndoController())
        (void)controller->writeHdrVar(descriptor, mDatabase, &old, 0);
}

std::int32_t cvdimzin(char value)
{
    constexpr std::int32_t kFeetAndInches[] = {3, 0, 2, 1};
    const auto bits = static_cast<std::int32_t>(static_cast<unsigned char>(value));
    return kFeetAndInches[bits & 3] | (bits & 0xC);
}
