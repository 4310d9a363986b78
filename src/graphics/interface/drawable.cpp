/*
 * Gives KoGiDrawable the behaviour of an object that draws nothing, is not persistent and has no
 * extents. The node passed to setGsNode is dropped, so gsNode returns null regardless, and bounds
 * leaves its points unwritten when it returns false.
 */
#include <kodb/graphics/interface/drawable.h>

#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoGiDrawable, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiGlyph, KoGiDrawable)

std::uint32_t KoGiDrawable::setAttributes(KoGiDrawableTraits*)
{
    return kKoGiDrawableNone;
}

bool KoGiDrawable::worldDraw(KoGiWorldDraw*)
{
    return true;
}

void KoGiDrawable::viewportDraw(KoGiViewportDraw*) {}

bool KoGiDrawable::isPersistent() const
{
    return false;
}

void KoGiDrawable::setGsNode(KoGsNode*) {}

KoGsNode* KoGiDrawable::gsNode() const
{
    return nullptr;
}

std::uint32_t KoGiDrawable::viewportDrawLogicalFlags(KoGiViewportDraw*)
{
    return 0;
}

std::int32_t KoGiDrawable::drawableType() const
{
    return 0;
}

bool KoGiDrawable::bounds(KoGePoint3d&, KoGePoint3d&) const
{
    return false;
}
