/*
 * Packs a colour into one 32-bit word: the top byte is the method, and the lower 24 bits hold red,
 * green and blue, or an index in the low 16. The static functions do the work on the RGBM they are
 * given, and the member overloads run them on the object's own word. The mLUT table links indices
 * and RGB: lookUpRGB reads a row, lookUpTCI searches for the nearest one. trueColor uses the first
 * to turn an index into RGB and colorIndex the second to go back, which can end at a different
 * index.
 */
#include <kodb/foundation/colors/entity_color.h>

namespace {

using RGBM = KoCmEntityColor::RGBM;
using Method = KoCmEntityColor::ColorMethod;

constexpr std::uint32_t kDataMask = 0x00FFFFFF;
constexpr std::uint32_t kIndexMask = 0x0000FFFF;
// A search that starts here is beaten by any real distance between two colours.
constexpr std::int32_t kFarther = 0x80000;

// Only the two ends are compared, so a value lying between kByLayer and kNone passes without being
// matched to a named method.
bool isValidMethod(std::uint32_t method)
{
    return method >= KoCmEntityColor::kByLayer && method <= KoCmEntityColor::kNone;
}

// The data is cut to 24 bits first, so a method byte it already carries is replaced rather than
// mixed with the new one.
std::uint32_t withMethod(std::uint32_t data, std::uint32_t method)
{
    return (data & kDataMask) | (method << 24);
}

// Bytes count from the low end: 0 is blue, 1 green, 2 red and 3 the method. Storing byte 2 clears
// 0x00FF0000 and leaves the other three bytes as they were.
void storeByte(RGBM* rgbm, int byte, std::uint8_t value)
{
    const int shift = 8 * byte;
    rgbm->whole = (rgbm->whole & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) << shift);
}

std::uint8_t byteOf(const RGBM* rgbm, int byte)
{
    return static_cast<std::uint8_t>(rgbm->whole >> (8 * byte));
}

} // namespace

// Indices 10 to 249 are 24 hues in steps of 15 degrees, each in five values at full and half saturation; 250 to
// 255 are greys.
const std::uint8_t KoCmEntityColor::mLUT[256][3] = {
    {0, 0, 0},       {255, 0, 0},     {255, 255, 0},   {0, 255, 0},     {0, 255, 255}, {0, 0, 255},
    {255, 0, 255},   {255, 255, 255}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},   {255, 127, 127},
    {204, 0, 0},     {204, 102, 102}, {153, 0, 0},     {153, 76, 76},   {127, 0, 0},   {127, 63, 63},
    {76, 0, 0},      {76, 38, 38},    {255, 63, 0},    {255, 159, 127}, {204, 51, 0},  {204, 127, 102},
    {153, 38, 0},    {153, 95, 76},   {127, 31, 0},    {127, 79, 63},   {76, 19, 0},   {76, 47, 38},
    {255, 127, 0},   {255, 191, 127}, {204, 102, 0},   {204, 153, 102}, {153, 76, 0},  {153, 114, 76},
    {127, 63, 0},    {127, 95, 63},   {76, 38, 0},     {76, 57, 38},    {255, 191, 0}, {255, 223, 127},
    {204, 153, 0},   {204, 178, 102}, {153, 114, 0},   {153, 133, 76},  {127, 95, 0},  {127, 111, 63},
    {76, 57, 0},     {76, 66, 38},    {255, 255, 0},   {255, 255, 127}, {204, 204, 0}, {204, 204, 102},
    {153, 153, 0},   {153, 153, 76},  {127, 127, 0},   {127, 127, 63},  {76, 76, 0},   {76, 76, 38},
    {191, 255, 0},   {223, 255, 127}, {153, 204, 0},   {178, 204, 102}, {114, 153, 0}, {133, 153, 76},
    {95, 127, 0},    {111, 127, 63},  {57, 76, 0},     {66, 76, 38},    {127, 255, 0}, {191, 255, 127},
    {102, 204, 0},   {153, 204, 102}, {76, 153, 0},    {114, 153, 76},  {63, 127, 0},  {95, 127, 63},
    {38, 76, 0},     {57, 76, 38},    {63, 255, 0},    {159, 255, 127}, {51, 204, 0},  {127, 204, 102},
    {38, 153, 0},    {95, 153, 76},   {31, 127, 0},    {79, 127, 63},   {19, 76, 0},   {47, 76, 38},
    {0, 255, 0},     {127, 255, 127}, {0, 204, 0},     {102, 204, 102}, {0, 153, 0},   {76, 153, 76},
    {0, 127, 0},     {63, 127, 63},   {0, 76, 0},      {38, 76, 38},    {0, 255, 63},  {127, 255, 159},
    {0, 204, 51},    {102, 204, 127}, {0, 153, 38},    {76, 153, 95},   {0, 127, 31},  {63, 127, 79},
    {0, 76, 19},     {38, 76, 47},    {0, 255, 127},   {127, 255, 191}, {0, 204, 102}, {102, 204, 153},
    {0, 153, 76},    {76, 153, 114},  {0, 127, 63},    {63, 127, 95},   {0, 76, 38},   {38, 76, 57},
    {0, 255, 191},   {127, 255, 223}, {0, 204, 153},   {102, 204, 178}, {0, 153, 114}, {76, 153, 133},
    {0, 127, 95},    {63, 127, 111},  {0, 76, 57},     {38, 76, 66},    {0, 255, 255}, {127, 255, 255},
    {0, 204, 204},   {102, 204, 204}, {0, 153, 153},   {76, 153, 153},  {0, 127, 127}, {63, 127, 127},
    {0, 76, 76},     {38, 76, 76},    {0, 191, 255},   {127, 223, 255}, {0, 153, 204}, {102, 178, 204},
    {0, 114, 153},   {76, 133, 153},  {0, 95, 127},    {63, 111, 127},  {0, 57, 76},   {38, 66, 76},
    {0, 127, 255},   {127, 191, 255}, {0, 102, 204},   {102, 153, 204}, {0, 76, 153},  {76, 114, 153},
    {0, 63, 127},    {63, 95, 127},   {0, 38, 76},     {38, 57, 76},    {0, 63, 255},  {127, 159, 255},
    {0, 51, 204},    {102, 127, 204}, {0, 38, 153},    {76, 95, 153},   {0, 31, 127},  {63, 79, 127},
    {0, 19, 76},     {38, 47, 76},    {0, 0, 255},     {127, 127, 255}, {0, 0, 204},   {102, 102, 204},
    {0, 0, 153},     {76, 76, 153},   {0, 0, 127},     {63, 63, 127},   {0, 0, 76},    {38, 38, 76},
    {63, 0, 255},    {159, 127, 255}, {51, 0, 204},    {127, 102, 204}, {38, 0, 153},  {95, 76, 153},
    {31, 0, 127},    {79, 63, 127},   {19, 0, 76},     {47, 38, 76},    {127, 0, 255}, {191, 127, 255},
    {102, 0, 204},   {153, 102, 204}, {76, 0, 153},    {114, 76, 153},  {63, 0, 127},  {95, 63, 127},
    {38, 0, 76},     {57, 38, 76},    {191, 0, 255},   {223, 127, 255}, {153, 0, 204}, {178, 102, 204},
    {114, 0, 153},   {133, 76, 153},  {95, 0, 127},    {111, 63, 127},  {57, 0, 76},   {66, 38, 76},
    {255, 0, 255},   {255, 127, 255}, {204, 0, 204},   {204, 102, 204}, {153, 0, 153}, {153, 76, 153},
    {127, 0, 127},   {127, 63, 127},  {76, 0, 76},     {76, 38, 76},    {255, 0, 191}, {255, 127, 223},
    {204, 0, 153},   {204, 102, 178}, {153, 0, 114},   {153, 76, 133},  {127, 0, 95},  {127, 63, 111},
    {76, 0, 57},     {76, 38, 66},    {255, 0, 127},   {255, 127, 191}, {204, 0, 102}, {204, 102, 153},
    {153, 0, 76},    {153, 76, 114},  {127, 0, 63},    {127, 63, 95},   {76, 0, 38},   {76, 38, 57},
    {255, 0, 63},    {255, 127, 159}, {204, 0, 51},    {204, 102, 127}, {153, 0, 38},  {153, 76, 95},
    {127, 0, 31},    {127, 63, 79},   {76, 0, 19},     {76, 38, 47},    {51, 51, 51},  {91, 91, 91},
    {132, 132, 132}, {173, 173, 173}, {214, 214, 214}, {255, 255, 255},
};

// A constructor can't return the status, so a method outside the valid range is stored without
// notice.
KoCmEntityColor::KoCmEntityColor(ColorMethod method)
{
    (void)setColorMethod(method);
}

KoCmEntityColor::KoCmEntityColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    (void)setRGB(red, green, blue);
}

Tarn::ErrorStatus KoCmEntityColor::setColorMethod(RGBM* rgbm, ColorMethod method)
{
    // These three methods need no data, so the old channels or index are wiped. Other methods keep
    // the lower 24 bits, which are then read under the new method.
    if (method == kByLayer || method == kByBlock || method == kNone)
        rgbm->whole = 0;
    // The byte is stored before the check, so eInvalidInput doesn't mean that the word is
    // unchanged.
    storeByte(rgbm, 3, method);
    return isValidMethod(method) ? Tarn::eOk : Tarn::eInvalidInput;
}

KoCmEntityColor::ColorMethod KoCmEntityColor::colorMethod(const RGBM* rgbm)
{
    return static_cast<ColorMethod>(byteOf(rgbm, 3));
}

// Takes the whole packed word, method byte included. It is stored even when that method is out of
// range; the status is the only sign of it.
Tarn::ErrorStatus KoCmEntityColor::setColor(RGBM* rgbm, std::uint32_t color)
{
    rgbm->whole = color;
    return isValidMethod(color >> 24) ? Tarn::eOk : Tarn::eInvalidInput;
}

std::uint32_t KoCmEntityColor::color(const RGBM* rgbm)
{
    return rgbm->whole;
}

// Replaces the whole word, so the method becomes kByColor whatever it was before. Red 255, green
// 128 and blue 0 give 0xFF8000 in the lower 24 bits.
Tarn::ErrorStatus KoCmEntityColor::setRGB(RGBM* rgbm, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    rgbm->whole = (static_cast<std::uint32_t>(kByColor) << 24) | (static_cast<std::uint32_t>(red) << 16) |
                  (static_cast<std::uint32_t>(green) << 8) | blue;
    return Tarn::eOk;
}

// Unlike setRGB, this doesn't switch the method. The byte is written in any case, and eInvalidKey
// tells the caller that the word isn't read as RGB; the green and blue setters work the same way.
Tarn::ErrorStatus KoCmEntityColor::setRed(RGBM* rgbm, std::uint8_t red)
{
    storeByte(rgbm, 2, red);
    return colorMethod(rgbm) == kByColor ? Tarn::eOk : Tarn::eInvalidKey;
}

Tarn::ErrorStatus KoCmEntityColor::setGreen(RGBM* rgbm, std::uint8_t green)
{
    storeByte(rgbm, 1, green);
    return colorMethod(rgbm) == kByColor ? Tarn::eOk : Tarn::eInvalidKey;
}

Tarn::ErrorStatus KoCmEntityColor::setBlue(RGBM* rgbm, std::uint8_t blue)
{
    storeByte(rgbm, 0, blue);
    return colorMethod(rgbm) == kByColor ? Tarn::eOk : Tarn::eInvalidKey;
}

std::uint8_t KoCmEntityColor::red(const RGBM* rgbm)
{
    return byteOf(rgbm, 2);
}

std::uint8_t KoCmEntityColor::green(const RGBM* rgbm)
{
    return byteOf(rgbm, 1);
}

std::uint8_t KoCmEntityColor::blue(const RGBM* rgbm)
{
    return byteOf(rgbm, 0);
}

// Gives an index for any method. RGB values are matched to the nearest table row, and a method
// without a case of its own, such as kByPen, comes out as the foreground index.
std::int16_t KoCmEntityColor::colorIndex(const RGBM* rgbm)
{
    switch (colorMethod(rgbm)) {
    case kByLayer: return kACIbyLayer;
    case kByBlock: return kACIbyBlock;
    case kByColor: return lookUpTCI(red(rgbm), green(rgbm), blue(rgbm));
    // The cast to 16 signed bits brings back negative indices: 0xFFFF reads as -1.
    case kByTCI: return static_cast<std::int16_t>(rgbm->whole & kIndexMask);
    // The minus sign marks a layer that is off, matching trueColorMethod, which maps negative
    // indices to kLayerOff.
    case kLayerOff: return static_cast<std::int16_t>(-lookUpTCI(red(rgbm), green(rgbm), blue(rgbm)));
    case kLayerFrozen: return kACIfrozenLayer;
    case kNone: return kACInone;
    default: return kACIforeground;
    }
}

// Succeeds only for an index in the accepted range, and leaves the word untouched when it fails.
Tarn::ErrorStatus KoCmEntityColor::setColorIndex(RGBM* rgbm, std::int16_t index)
{
    if (!rgbm)
        return Tarn::eInvalidInput;
    // These indices have methods of their own, so they are stored as a method with no data, and
    // colorIndex recovers them from the method alone.
    switch (index) {
    case kACIbyLayer: rgbm->whole = withMethod(0, kByLayer); return Tarn::eOk;
    case kACIbyBlock: rgbm->whole = withMethod(0, kByBlock); return Tarn::eOk;
    case kACInone: rgbm->whole = withMethod(0, kNone); return Tarn::eOk;
    default: break;
    }
    // The frozen layer index lies below kACIminimum and has to be let through by name.
    if (index > kACInone || (index < kACIminimum && index != kACIfrozenLayer))
        return Tarn::eInvalidInput;
    // Going through 16 unsigned bits keeps the sign of a negative index out of bits 16 to 23: -1
    // is stored as 0xFFFF, not 0xFFFFFF.
    rgbm->whole = withMethod(static_cast<std::uint16_t>(index), kByTCI);
    return Tarn::eOk;
}

// The method isn't tested, so the result is a pen index only when the word was set as one; for an
// RGB value it would be the green and blue bytes.
std::uint16_t KoCmEntityColor::penIndex(const RGBM* rgbm)
{
    return static_cast<std::uint16_t>(rgbm->whole & kIndexMask);
}

Tarn::ErrorStatus KoCmEntityColor::setPenIndex(RGBM* rgbm, std::uint16_t index)
{
    // The low 16 bits and the method byte are replaced, while bits 16 to 23 keep what they held.
    rgbm->whole = (rgbm->whole & ~kIndexMask & kDataMask) | index | (static_cast<std::uint32_t>(kByPen) << 24);
    return Tarn::eOk;
}

std::int16_t KoCmEntityColor::layerIndex(const RGBM* rgbm)
{
    return static_cast<std::int16_t>(rgbm->whole & kIndexMask);
}

// Keeps an index beside the kByLayer method. A later setColorMethod(kByLayer) clears the word and
// loses that index, so the method needs no separate call.
Tarn::ErrorStatus KoCmEntityColor::setLayerIndex(RGBM* rgbm, std::int16_t index)
{
    rgbm->whole = (rgbm->whole & ~kIndexMask & kDataMask) | static_cast<std::uint16_t>(index) |
                  (static_cast<std::uint32_t>(kByLayer) << 24);
    return Tarn::eOk;
}

// Tells which method an index stands for once it is no longer kept as an index. The special
// indices have to be tested before the ranges, because the foreground index 7 would otherwise pass
// as an ordinary colour between 1 and kACImaximum.
KoCmEntityColor::ColorMethod KoCmEntityColor::trueColorMethod(std::int16_t index)
{
    if (index == kACIfrozenLayer)
        return kLayerFrozen;
    if (index == kACIbyBlock)
        return kByBlock;
    if (index == kACIforeground)
        return kForeground;
    if (index == kACIbyLayer)
        return kByLayer;
    if (index == kACInone)
        return kNone;
    if (index >= 1 && index <= kACImaximum)
        return kByColor;
    if (index >= kACIminimum && index <= -1)
        return kLayerOff;
    // An index outside all the cases above is treated as foreground rather than reported.
    return kForeground;
}

// Changes the method byte only; the index stays in the low 16 bits and isn't turned into RGB.
// setTrueColor is the call that replaces both.
Tarn::ErrorStatus KoCmEntityColor::setTrueColorMethod(RGBM* rgbm)
{
    storeByte(rgbm, 3, trueColorMethod(static_cast<std::int16_t>(rgbm->whole & kIndexMask)));
    return Tarn::eOk;
}

// Computes the word without changing the one passed in. A word that isn't kByTCI comes back as it
// is, so applying the conversion twice gives the same result as once.
std::uint32_t KoCmEntityColor::trueColor(const RGBM* rgbm)
{
    if (colorMethod(rgbm) != kByTCI)
        return rgbm->whole;
    const auto index = static_cast<std::int16_t>(rgbm->whole & kIndexMask);
    const Method method = trueColorMethod(index);
    // The table is indexed by magnitude, and the sign survives only in the method: 1 and -1 both
    // give red, the first as kByColor, the second as kLayerOff.
    if (method == kByColor || method == kLayerOff) {
        const int magnitude = index < 0 ? -index : index;
        // The table answers 0 and 7 with a method of their own, whose byte the method here replaces.
        return withMethod(lookUpRGB(static_cast<std::uint8_t>(magnitude)), method);
    }
    // By layer, by block, none, frozen and foreground have no RGB of their own, so the data is
    // left at zero.
    return withMethod(0, method);
}

// The index is lost here. Index 10 becomes pure red, and colorIndex then answers 1, the first row
// with the same channels.
Tarn::ErrorStatus KoCmEntityColor::setTrueColor(RGBM* rgbm)
{
    rgbm->whole = trueColor(rgbm);
    return Tarn::eOk;
}

// Finds the nearest row by the sum of squared channel differences. The largest possible sum is 3 *
// 255 * 255 = 195075, below kFarther, so the first row tried always replaces the starting value
// and 0 is never returned.
std::uint8_t KoCmEntityColor::lookUpTCI(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    int best = 0;
    std::int32_t bestDistance = kFarther;
    // Row 0 is skipped because index 0 means by block. Black therefore has no exact match and
    // gives 18, the row {76, 0, 0}.
    for (int index = 1; index < 256; ++index) {
        const std::int32_t dr = red - mLUT[index][0];
        const std::int32_t dg = green - mLUT[index][1];
        const std::int32_t db = blue - mLUT[index][2];
        const std::int32_t distance = dr * dr + dg * dg + db * db;
        // Several rows repeat the same colour, and stopping at the first gives the lowest index:
        // white gives 7, not 255.
        if (distance == 0)
            return static_cast<std::uint8_t>(index);
        // The strict comparison also leaves ties with the lower index.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// For most indices the method byte of the result is zero, and the caller has to add one. Indices 0
// and 7 have no fixed colour and come back as the foreground method with no channels.
std::uint32_t KoCmEntityColor::lookUpRGB(std::uint8_t index)
{
    if (index == kACIbyBlock || index == kACIforeground)
        return static_cast<std::uint32_t>(kForeground) << 24;
    return (static_cast<std::uint32_t>(mLUT[index][0]) << 16) | (static_cast<std::uint32_t>(mLUT[index][1]) << 8) |
           mLUT[index][2];
}

// From here on, the members pass the object's own word to the static function of the same name, so
// the rules and return values are the ones given there.
Tarn::ErrorStatus KoCmEntityColor::setColorMethod(ColorMethod method)
{
    return setColorMethod(&mRGBM, method);
}

KoCmEntityColor::ColorMethod KoCmEntityColor::colorMethod() const
{
    return colorMethod(&mRGBM);
}

Tarn::ErrorStatus KoCmEntityColor::setColor(std::uint32_t color)
{
    return setColor(&mRGBM, color);
}

Tarn::ErrorStatus KoCmEntityColor::setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return setRGB(&mRGBM, red, green, blue);
}

Tarn::ErrorStatus KoCmEntityColor::setRed(std::uint8_t red)
{
    return setRed(&mRGBM, red);
}

Tarn::ErrorStatus KoCmEntityColor::setGreen(std::uint8_t green)
{
    return setGreen(&mRGBM, green);
}

Tarn::ErrorStatus KoCmEntityColor::setBlue(std::uint8_t blue)
{
    return setBlue(&mRGBM, blue);
}

std::uint8_t KoCmEntityColor::red() const
{
    return red(&mRGBM);
}

std::uint8_t KoCmEntityColor::green() const
{
    return green(&mRGBM);
}

std::uint8_t KoCmEntityColor::blue() const
{
    return blue(&mRGBM);
}

std::int16_t KoCmEntityColor::colorIndex() const
{
    return colorIndex(&mRGBM);
}

Tarn::ErrorStatus KoCmEntityColor::setColorIndex(std::int16_t index)
{
    return setColorIndex(&mRGBM, index);
}

std::uint16_t KoCmEntityColor::penIndex() const
{
    return penIndex(&mRGBM);
}

Tarn::ErrorStatus KoCmEntityColor::setPenIndex(std::uint16_t index)
{
    return setPenIndex(&mRGBM, index);
}

std::int16_t KoCmEntityColor::layerIndex() const
{
    return layerIndex(&mRGBM);
}

Tarn::ErrorStatus KoCmEntityColor::setLayerIndex(std::int16_t index)
{
    return setLayerIndex(&mRGBM, index);
}

// Reads the low 16 bits without looking at the current method, so the answer has meaning only
// while they hold an index.
KoCmEntityColor::ColorMethod KoCmEntityColor::trueColorMethod() const
{
    return trueColorMethod(static_cast<std::int16_t>(mRGBM.whole & kIndexMask));
}

Tarn::ErrorStatus KoCmEntityColor::setTrueColorMethod()
{
    return setTrueColorMethod(&mRGBM);
}

std::uint32_t KoCmEntityColor::trueColor() const
{
    return trueColor(&mRGBM);
}

Tarn::ErrorStatus KoCmEntityColor::setTrueColor()
{
    return setTrueColor(&mRGBM);
}

// Reduces a colour to plain RGB for callers that can't follow a layer, a block or the foreground.
// An RGB colour is returned as it is.
KoCmEntityColor resolveColor(const KoCmEntityColor& color)
{
    // Black is the answer for whatever the branches below don't set, including by layer, by block
    // and pen colours.
    KoCmEntityColor resolved(0, 0, 0);
    if (color.isByColor())
        return color;
    if (color.isByTCI()) {
        const std::int16_t index = color.colorIndex();
        // lookUpRGB has no RGB for the foreground index, so white is chosen here. Index 1 goes on
        // to the table and gives 0x00FF0000, whose empty top byte lets kByColor be added with a
        // plain OR.
        if (index == KoCmEntityColor::kACIforeground)
            (void)resolved.setRGB(255, 255, 255);
        else if (index != KoCmEntityColor::kACIbyBlock && index != KoCmEntityColor::kACIbyLayer)
            (void)resolved.setColor(KoCmEntityColor::lookUpRGB(static_cast<std::uint8_t>(index)) |
                                    (static_cast<std::uint32_t>(KoCmEntityColor::kByColor) << 24));
    }
    return resolved;
}
