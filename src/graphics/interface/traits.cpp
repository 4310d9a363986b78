/*
 * Registers the chain of trait classes and supplies plain bodies for their optional settings.
 * Setters drop their value, those with a status answer eNotImplementedYet, and getters report
 * zero, false or null. Nothing is stored, so a value set through these bodies does not come back
 * from the matching getter.
 */
#include <kodb/graphics/interface/traits.h>

#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoGiSubEntityTraits, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiDrawableTraits, KoGiSubEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiNonEntityTraits, KoGiDrawableTraits)

void KoGiSubEntityTraits::setLayerFlags(std::uint32_t) {}

std::uint32_t KoGiSubEntityTraits::layerFlags() const
{
    return 0;
}

Tarn::ErrorStatus KoGiSubEntityTraits::setEdgeStyleOverride(std::uint32_t)
{
    return Tarn::eNotImplementedYet;
}

void KoGiSubEntityTraits::setMapper(const KoGiMapper*) {}
void KoGiSubEntityTraits::setSectionable(bool) {}

Tarn::ErrorStatus KoGiSubEntityTraits::setDrawFlags(std::uint32_t)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoGiSubEntityTraits::setShadowFlags(std::uint32_t)
{
    return Tarn::eNotImplementedYet;
}

void KoGiSubEntityTraits::setSelectionGeom(bool) {}

// The reference is left untouched, so the status has to be checked before the value is read.
Tarn::ErrorStatus KoGiSubEntityTraits::edgeStyleOverride(std::uint32_t&) const
{
    return Tarn::eNotImplementedYet;
}

const KoGiMapper* KoGiSubEntityTraits::mapper() const
{
    return nullptr;
}

bool KoGiSubEntityTraits::sectionable() const
{
    return false;
}

std::uint32_t KoGiSubEntityTraits::drawFlags() const
{
    return 0;
}

std::uint32_t KoGiSubEntityTraits::shadowFlags() const
{
    return 0;
}

bool KoGiSubEntityTraits::selectionGeom() const
{
    return false;
}

// Passes itself and the entity on as they are; a null entity is not filtered out here.
void KoGiDrawableTraits::setupForEntity(KoDbEntity* entity)
{
    kodbSetupDrawableTraits(this, entity);
}

void KoGiDrawableTraits::setLightsInBlocksEnabled(bool) {}
