#include <kodb/foundation/basics/queue.h>
#include <kodb/foundation/colors/color_books.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

// The foundation's colour and queue services that ask the host, defined beside the host's services.

namespace {

TarnInternalServices* internalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

std::uint8_t faded(std::uint8_t component, double factor)
{
    // Truncated toward zero; a factor above one keeps the low byte of the product.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(component * factor));
}

} // namespace

KoCmEntityColor kocmAttenuateRGB(const KoCmEntityColor& color)
{
    KoCmEntityColor result(0, 0, 0);
    if (!color.isByColor())
        return result;
    constexpr double kDefaultFade = 0.6;
    TarnInternalServices* internal = internalServices();
    const double factor = internal ? internal->fadePercentage() / 100.0 : kDefaultFade;
    (void)result.setRGB(faded(color.red(), factor), faded(color.green(), factor), faded(color.blue(), factor));
    return result;
}

std::uint32_t kodbiGetRGB(std::int32_t colorIndex)
{
    TarnInternalServices* internal = internalServices();
    if (internal)
        return internal->paletteColor(colorIndex);
    return KoCmEntityColor::lookUpRGB(static_cast<std::uint8_t>(colorIndex));
}

int kodbQueueForRegen(const KoDbObjectId* ids, int count)
{
    TarnInternalServices* internal = internalServices();
    return internal ? internal->queueForRegen(ids, count) : 0;
}

const char16_t* kodb::hostColorBookLocation()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->colorBookLocation() : nullptr;
}
