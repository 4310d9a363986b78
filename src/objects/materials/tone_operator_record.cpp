#include <kodb/objects/materials/tone_operator_record.h>

#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/materials/light_parameters.h>

#include "objects/materials/extension_records.h"

#include <memory>
#include <vector>

namespace {

constexpr const char16_t* kToneOperatorKey = u"CRVX_XREC_TONE_OPERATOR_INFO";

bool carriesTrueColor(const KoCmColor& color)
{
    const auto method = color.colorMethod();
    return method == KoCmEntityColor::kByColor || method == KoCmEntityColor::kLayerOff ||
           method == KoCmEntityColor::kLayerFrozen;
}

struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};

} // namespace

Tarn::ErrorStatus kodbWriteToneOperatorRecord(KoDbObject& object, const KoGiToneOperatorParameters& params)
{
    const KoCmColor white = params.whiteColor();
    std::unique_ptr<resbuf, ChainDeleter> chain(koutNewRb(70));
    resbuf* last = chain.get();
    auto add = [&](std::int32_t code) {
        last->rbnext = koutNewRb(code);
        last = last->rbnext;
        return last;
    };
    chain->resval.rint = params.isActive() ? 1 : 0;
    add(40)->resval.rreal = 0.0;
    add(71)->resval.rint = params.chromaticAdaptation() ? 1 : 0;
    add(72)->resval.rint = params.colorDifferentiation() ? 1 : 0;
    add(62)->resval.rint = static_cast<std::int16_t>(white.colorIndex());
    const bool trueColor = carriesTrueColor(white);
    if (trueColor)
        add(420)->resval.rlong =
            static_cast<std::int32_t>((static_cast<std::uint32_t>(white.red()) << 16) |
                                      (static_cast<std::uint32_t>(white.green()) << 8) | white.blue());
    else
        add(290)->resval.rint = 0;
    const int keyLength = white.dictionaryKeyLength();
    if (trueColor && keyLength > 0) {
        std::vector<char16_t> key(static_cast<std::size_t>(keyLength) + 1);
        white.getDictionaryKey(key.data(), key.size());
        (void)koutNewString(key.data(), add(430)->resval.rstring);
    } else {
        add(291)->resval.rint = 0;
    }
    add(73)->resval.rint = params.processBackground() ? 1 : 0;
    add(41)->resval.rreal = params.brightness();
    add(42)->resval.rreal = params.contrast();
    add(43)->resval.rreal = params.midTones();
    add(74)->resval.rint = static_cast<std::int16_t>(params.exteriorDaylight());
    return kodb::writeExtensionRecord(object, kToneOperatorKey, *chain);
}

Tarn::ErrorStatus kodbReadToneOperatorRecord(const KoDbObject& object, KoGiToneOperatorParameters& params)
{
    KoGiToneOperatorParameters read;
    resbuf* raw = nullptr;
    const Tarn::ErrorStatus status = kodb::readExtensionRecord(object, kToneOperatorKey, raw);
    std::unique_ptr<resbuf, ChainDeleter> chain(raw);
    if (status == Tarn::eNullObjectId || status == Tarn::eKeyNotFound) {
        params = read;
        return Tarn::eOk;
    }
    if (status != Tarn::eOk && status != Tarn::eNullObjectPointer)
        return status;
    const resbuf* item = chain.get();
    // The next item, which must carry one of the codes; null ends the read.
    auto take = [&](std::int32_t code, std::int32_t other = -1) -> const resbuf* {
        if (!item || (item->restype != code && item->restype != other))
            return nullptr;
        const resbuf* taken = item;
        item = item->rbnext;
        return taken;
    };
    const resbuf* active = take(70);
    const resbuf* unused = active ? take(40) : nullptr;
    const resbuf* chromatic = unused ? take(71) : nullptr;
    const resbuf* differentiation = chromatic ? take(72) : nullptr;
    const resbuf* index = differentiation ? take(62) : nullptr;
    const resbuf* rgb = index ? take(420, 290) : nullptr;
    const resbuf* key = rgb ? take(430, 291) : nullptr;
    const resbuf* background = key ? take(73) : nullptr;
    const resbuf* brightness = background ? take(41) : nullptr;
    const resbuf* contrast = brightness ? take(42) : nullptr;
    const resbuf* midTones = contrast ? take(43) : nullptr;
    const resbuf* daylight = midTones ? take(74) : nullptr;
    if (!daylight)
        return Tarn::eBadZtxSequence;
    read.setIsActive(active->resval.rint != 0);
    read.setChromaticAdaptation(chromatic->resval.rint != 0);
    read.setColorDifferentiation(differentiation->resval.rint != 0);
    read.setProcessBackground(background->resval.rint != 0);

    KoCmColor white = read.whiteColor();
    const std::int32_t packed = rgb->restype == 420 ? rgb->resval.rlong : 0;
    const std::int16_t colorIndex = index->resval.rint;
    if (colorIndex != 258 && packed == 0) {
        if (colorIndex == 257)
            (void)white.setColorMethod(KoCmEntityColor::kNone);
        else
            (void)white.setColorIndex(static_cast<std::uint16_t>(colorIndex));
    }
    if (packed != 0)
        (void)white.setColor((static_cast<std::uint32_t>(KoCmEntityColor::kByColor) << 24) |
                             (static_cast<std::uint32_t>(packed) & 0xFFFFFFu));
    if (key->restype == 430 && key->resval.rstring)
        (void)white.setNamesFromDictionaryKey(key->resval.rstring);
    read.setWhiteColor(white);
    (void)read.setBrightness(brightness->resval.rreal);
    (void)read.setContrast(contrast->resval.rreal);
    (void)read.setMidTones(midTones->resval.rreal);
    (void)read.setExteriorDaylight(
        static_cast<KoGiToneOperatorParameters::ExteriorDaylightMode>(daylight->resval.rint));
    params = read;
    return Tarn::eOk;
}
