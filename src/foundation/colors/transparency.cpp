/*
 * Keeps the transparency method in the top byte of one 32-bit value and the alpha in the lowest,
 * so each setter rewrites the whole value.
 */
#include <kodb/foundation/colors/transparency.h>

void KoCmTransparency::setMethod(transparencyMethod method)
{
    const std::uint32_t kept = method == kByAlpha ? alpha() : 0;
    mValue = (static_cast<std::uint32_t>(method) << 24) | kept;
}

void KoCmTransparency::setAlpha(std::uint8_t alpha)
{
    mValue = (static_cast<std::uint32_t>(kByAlpha) << 24) | alpha;
}

bool KoCmTransparency::operator==(const KoCmTransparency& other) const
{
    if (isByAlpha())
        return other.isByAlpha() && alpha() == other.alpha();
    return method() == other.method();
}
