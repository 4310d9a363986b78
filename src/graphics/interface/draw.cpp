/*
 * Registers the drawing classes with the runtime class system and gives KoGiContext its defaults:
 * not nesting, and null for both regenerator and traits state, so callers must test those
 * pointers.
 */
#include <kodb/graphics/interface/draw.h>

#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoGiContext, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiCommonDraw, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiWorldDraw, KoGiCommonDraw)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiViewportDraw, KoGiCommonDraw)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiViewport, KoRxObject)

KoGiRegenerator::~KoGiRegenerator() = default;

bool KoGiContext::isNesting() const
{
    return false;
}

KoGiRegenerator* KoGiContext::regenerator() const
{
    return nullptr;
}

const KoDbTraitsState* KoGiContext::drawingState() const
{
    return nullptr;
}
