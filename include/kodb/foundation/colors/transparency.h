#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// The packed transparency of entities, layers and backgrounds: the method in the top byte and the alpha, 0 clear
/// to 255 solid, in the lowest.
class KODB_API KoCmTransparency
{
public:
    enum transparencyMethod : std::uint8_t {
        kByLayer = 0,
        kByBlock = 1,
        kByAlpha = 2,
    };

    KoCmTransparency() = default;
    explicit KoCmTransparency(std::uint8_t alpha) { setAlpha(alpha); }

    /// Sets the method; the alpha is kept only by alpha, else it becomes 0.
    void setMethod(transparencyMethod method);
    transparencyMethod method() const { return static_cast<transparencyMethod>(mValue >> 24); }
    /// Makes the transparency by alpha with this alpha.
    void setAlpha(std::uint8_t alpha);
    std::uint8_t alpha() const { return static_cast<std::uint8_t>(mValue); }

    bool isByAlpha() const { return method() == kByAlpha; }
    bool isByBlock() const { return method() == kByBlock; }
    bool isByLayer() const { return method() == kByLayer; }
    /// These two look at the alpha alone, whatever the method.
    bool isSolid() const { return alpha() == 255; }
    bool isClear() const { return alpha() == 0; }

    /// By alpha, equal to another by alpha with the same alpha; otherwise equal to one of the same method.
    bool operator==(const KoCmTransparency& other) const;
    bool operator!=(const KoCmTransparency& other) const { return !(*this == other); }

    /// The whole packed value, as files and extended data carry it.
    std::uint32_t serializeOut() const { return mValue; }
    void serializeIn(std::uint32_t value) { mValue = value; }

private:
    std::uint32_t mValue = 0;
};
