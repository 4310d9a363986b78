#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbGlobals;
class KoDbObjectId;

/// The packed colour that entities, layers and styles carry: one 32-bit word whose top byte says how the colour is
/// found and whose low bytes hold the data of that method. Bytes 2, 1 and 0 are red, green and blue of a true
/// colour; bytes 1 and 0 together are a 16-bit colour, pen or layer index.
///
/// A new value is true-colour black, 0xC2000000. Every operation also exists as a static function over an RGBM,
/// which the member applies to its own word.
class KODB_API KoCmEntityColor
{
public:
    enum ColorMethod : std::uint8_t {
        kByLayer = 0xC0,
        kByBlock = 0xC1,
        kByColor = 0xC2,
        kByTCI = 0xC3,
        kByPen = 0xC4,
        kForeground = 0xC5,
        kLayerOff = 0xC6,
        kLayerFrozen = 0xC7,
        kNone = 0xC8,
    };

    /// Colour indices with a meaning of their own.
    enum ACIcolorMethod : std::int16_t {
        kACIbyBlock = 0,
        kACIforeground = 7,
        kACIbyLayer = 256,
        kACInone = 257,
        kACIfrozenLayer = -32700, ///< the 16-bit pattern 0x8044
        kACIminimum = -255,
        kACImaximum = 255,
    };

    /// The packed word.
    struct RGBM
    {
        std::uint32_t whole;
    };

    KoCmEntityColor() = default;
    KoCmEntityColor(const KoCmEntityColor&) = default;
    KoCmEntityColor& operator=(const KoCmEntityColor&) = default;
    explicit KoCmEntityColor(ColorMethod method);
    KoCmEntityColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    bool operator==(const KoCmEntityColor& other) const { return mRGBM.whole == other.mRGBM.whole; }

    /// Sets the method; by layer, by block and none clear the data first. eInvalidInput for a method outside
    /// 0xC0 to 0xC8, which is stored all the same.
    Tarn::ErrorStatus setColorMethod(ColorMethod method);
    ColorMethod colorMethod() const;
    /// Stores the whole word; eInvalidInput when its method is not valid, though it stays stored.
    Tarn::ErrorStatus setColor(std::uint32_t color);
    std::uint32_t color() const { return mRGBM.whole; }
    /// Stores a true colour.
    Tarn::ErrorStatus setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    /// Store one component; eInvalidKey when the value is not a true colour, though the byte is stored.
    Tarn::ErrorStatus setRed(std::uint8_t red);
    Tarn::ErrorStatus setGreen(std::uint8_t green);
    Tarn::ErrorStatus setBlue(std::uint8_t blue);
    std::uint8_t red() const;
    std::uint8_t green() const;
    std::uint8_t blue() const;

    /// The colour index that the value stands for: 256 by layer, 0 by block, the nearest table colour of a true
    /// colour, the stored index, 7 for the foreground and pens, minus the nearest of a layer that is off, -32700
    /// for a frozen layer, 257 for none.
    std::int16_t colorIndex() const;
    /// Sets an index colour; 256, 0 and 257 become by layer, by block and none. eInvalidInput, changing nothing,
    /// for an index above 257 or below -255 other than -32700.
    Tarn::ErrorStatus setColorIndex(std::int16_t index);
    std::uint16_t penIndex() const;
    Tarn::ErrorStatus setPenIndex(std::uint16_t index);
    std::int16_t layerIndex() const;
    Tarn::ErrorStatus setLayerIndex(std::int16_t index);

    /// The method that the stored colour index maps to.
    ColorMethod trueColorMethod() const;
    Tarn::ErrorStatus setTrueColorMethod();
    /// The value with an index colour replaced by its table colour; other values as they are.
    std::uint32_t trueColor() const;
    Tarn::ErrorStatus setTrueColor();

    bool isByColor() const { return colorMethod() == kByColor; }
    bool isByLayer() const { return colorMethod() == kByLayer; }
    bool isByBlock() const { return colorMethod() == kByBlock; }
    bool isByTCI() const { return colorMethod() == kByTCI; }
    bool isByPen() const { return colorMethod() == kByPen; }
    bool isForeground() const { return colorMethod() == kForeground; }
    bool isLayerOff() const { return colorMethod() == kLayerOff; }
    bool isLayerFrozen() const { return colorMethod() == kLayerFrozen; }
    bool isNone() const { return colorMethod() == kNone; }

    static Tarn::ErrorStatus setColorMethod(RGBM* rgbm, ColorMethod method);
    static ColorMethod colorMethod(const RGBM* rgbm);
    static Tarn::ErrorStatus setColor(RGBM* rgbm, std::uint32_t color);
    static std::uint32_t color(const RGBM* rgbm);
    static Tarn::ErrorStatus setRGB(RGBM* rgbm, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    static Tarn::ErrorStatus setRed(RGBM* rgbm, std::uint8_t red);
    static Tarn::ErrorStatus setGreen(RGBM* rgbm, std::uint8_t green);
    static Tarn::ErrorStatus setBlue(RGBM* rgbm, std::uint8_t blue);
    static std::uint8_t red(const RGBM* rgbm);
    static std::uint8_t green(const RGBM* rgbm);
    static std::uint8_t blue(const RGBM* rgbm);
    static std::int16_t colorIndex(const RGBM* rgbm);
    /// eInvalidInput also without a word to set.
    static Tarn::ErrorStatus setColorIndex(RGBM* rgbm, std::int16_t index);
    static std::uint16_t penIndex(const RGBM* rgbm);
    static Tarn::ErrorStatus setPenIndex(RGBM* rgbm, std::uint16_t index);
    static std::int16_t layerIndex(const RGBM* rgbm);
    static Tarn::ErrorStatus setLayerIndex(RGBM* rgbm, std::int16_t index);
    /// The method of a colour index.
    static ColorMethod trueColorMethod(std::int16_t index);
    static Tarn::ErrorStatus setTrueColorMethod(RGBM* rgbm);
    static std::uint32_t trueColor(const RGBM* rgbm);
    static Tarn::ErrorStatus setTrueColor(RGBM* rgbm);

    /// The nearest table colour, 1 to 255; the first of several equally near.
    static std::uint8_t lookUpTCI(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    /// The table colour of an index as (red << 16) | (green << 8) | blue; for 0 and 7, which follow the
    /// background, 0xC5000000.
    static std::uint32_t lookUpRGB(std::uint8_t index);

    /// The standard colour table, red, green and blue of each of the 256 indices.
    static const std::uint8_t mLUT[256][3];

private:
    RGBM mRGBM{0xC2000000};
};

/// The true colour that an entity colour draws with: index 7 white, 0 and 256 black, other indices their table
/// colour; any other method but a true colour gives black.
KODB_API KoCmEntityColor resolveColor(const KoCmEntityColor& color);

/// A true colour faded by the host's fade percentage (60 without a host's internal services); other methods give
/// black. Defined with the host's services.
KODB_API KoCmEntityColor kocmAttenuateRGB(const KoCmEntityColor& color);

/// The displayed colour of an index, (red << 16) | (green << 8) | blue, as the host's palette gives it, else as
/// the standard table does. Defined with the host's services.
KODB_API std::uint32_t kodbiGetRGB(std::int32_t colorIndex);

/// The colour that a layer gives to drawing: the entry of the globals' layer colour table when they keep one,
/// else the layer's own colour, index -32700 for a frozen layer or one that cannot be opened, and for a layer
/// that is off its index negated or its true colour with the layer-off method. Defined with the layers.
KODB_API KoCmEntityColor kocmGetLayerColorTableColor(KoDbGlobals* globals, std::int32_t layerNumber,
                                                     const KoDbObjectId& layerId);

/// The true colour that an entity colour shows: by block through the current globals' by-block colour, by layer
/// through the layer's colour and the globals' layer colour table, other colours as resolveColor gives them.
/// Defined with the per-document globals.
KODB_API KoCmEntityColor kocmResolveEffectiveColorToRGB(const KoCmEntityColor& color, const KoDbObjectId& layerId);
