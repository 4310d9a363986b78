#include <kodb/objects/materials/tone_operator_record.h>

#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/materials/light_parameters.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "objects/materials/extension_records.h"

#include <memory>
#include <vector>

namespace {

constexpr const char16_t* kToneOperatorKey = u"CRVX_XREC_TONE_OPERATOR_INFO";

// Besides a plain by-colour method, the layer-off and layer-frozen methods also count as having
// red, green and blue parts to store. For other methods the writer records the index and the group
// that says no true colour.
bool carriesTrueColor(const KoCmColor& color)
{
    const auto method = color.colorMethod();
    return method == KoCmEntityColor::kByColor || method == KoCmEntityColor::kLayerOff ||
           method == KoCmEntityColor::kLayerFrozen;
}

// Lets unique_ptr release a whole resbuf chain through its head, on every return path of the
// reader and the writer.
struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};

// The groups of the tone operator's record, in their order. The white colour takes the entities' colour groups;
// a colour without a true colour or a name has a group that says so in their place.
enum Group : std::int16_t {
    kGroupActive = 70,
    kGroupUnused = 40,
    kGroupChromaticAdaptation = 71,
    kGroupColorDifferentiation = 72,
    kGroupNoTrueColor = 290,
    kGroupNoColorName = 291,
    kGroupProcessBackground = 73,
    kGroupBrightness = 41,
    kGroupContrast = 42,
    kGroupMidTones = 43,
    kGroupExteriorDaylight = 74,
};

} // namespace

Tarn::ErrorStatus kodbWriteToneOperatorRecord(KoDbObject& object, const KoGiToneOperatorParameters& params)
{
    const KoCmColor white = params.whiteColor();
    // The head is created with the first group's code, because add can only append behind an
    // existing item. Its value is filled in below.
    std::unique_ptr<resbuf, ChainDeleter> chain(koutNewRb(kGroupActive));
    resbuf* last = chain.get();
    auto add = [&](std::int32_t code) {
        last->rbnext = koutNewRb(code);
        last = last->rbnext;
        return last;
    };
    chain->resval.rint = params.isActive() ? 1 : 0;
    // The value is a constant zero and the reader ignores it, but the group must be present: the
    // reader gives up when it is missing from this place.
    add(kGroupUnused)->resval.rreal = 0.0;
    add(kGroupChromaticAdaptation)->resval.rint = params.chromaticAdaptation() ? 1 : 0;
    add(kGroupColorDifferentiation)->resval.rint = params.colorDifferentiation() ? 1 : 0;
    add(kodb::ztx::kColorIndex)->resval.rint = static_cast<std::int16_t>(white.colorIndex());
    const bool trueColor = carriesTrueColor(white);
    // The parts are packed as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000. Exactly one of
    // the two groups is written, which keeps the number of groups constant.
    if (trueColor)
        add(kodb::ztx::kTrueColor)->resval.rlong =
            static_cast<std::int32_t>((static_cast<std::uint32_t>(white.red()) << 16) |
                                      (static_cast<std::uint32_t>(white.green()) << 8) | white.blue());
    else
        add(kGroupNoTrueColor)->resval.rint = 0;
    // A name is stored only beside a true colour; a named colour with another method gets the
    // no-name group.
    const int keyLength = white.dictionaryKeyLength();
    if (trueColor && keyLength > 0) {
        // One more character than the key length leaves room for the terminating null.
        std::vector<char16_t> key(static_cast<std::size_t>(keyLength) + 1);
        white.getDictionaryKey(key.data(), key.size());
        (void)koutNewString(key.data(), add(kodb::ztx::kColorName)->resval.rstring);
    } else {
        add(kGroupNoColorName)->resval.rint = 0;
    }
    add(kGroupProcessBackground)->resval.rint = params.processBackground() ? 1 : 0;
    add(kGroupBrightness)->resval.rreal = params.brightness();
    add(kGroupContrast)->resval.rreal = params.contrast();
    add(kGroupMidTones)->resval.rreal = params.midTones();
    add(kGroupExteriorDaylight)->resval.rint = static_cast<std::int16_t>(params.exteriorDaylight());
    // The record is written from the chain by reference; the chain itself is still released here
    // on return.
    return kodb::writeExtensionRecord(object, kToneOperatorKey, *chain);
}

// Missing data and damaged data are told apart: an object without the record yields default
// parameters and eOk, while a chain out of order yields eBadZtxSequence and leaves params
// untouched.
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
    // A null object pointer status is not returned as it is. It goes on to the sequence check,
    // where an empty chain ends as eBadZtxSequence.
    if (status != Tarn::eOk && status != Tarn::eNullObjectPointer)
        return status;
    const resbuf* item = chain.get();
    // The next item, which must carry one of the codes; null ends the read.
    auto take = [&](std::int32_t code, std::int32_t other = -1) -> const resbuf* {
        // On a mismatch the cursor stays where it is and null comes back, so a group cannot be
        // skipped to find a later one.
        if (!item || (item->restype != code && item->restype != other))
            return nullptr;
        const resbuf* taken = item;
        item = item->rbnext;
        return taken;
    };
    // Each take runs only if the one before succeeded. A non-null daylight therefore proves that
    // all the earlier pointers are set, and one test covers the sequence. Items after the daylight
    // group are not looked at.
    const resbuf* active = take(kGroupActive);
    const resbuf* unused = active ? take(kGroupUnused) : nullptr;
    const resbuf* chromatic = unused ? take(kGroupChromaticAdaptation) : nullptr;
    const resbuf* differentiation = chromatic ? take(kGroupColorDifferentiation) : nullptr;
    const resbuf* index = differentiation ? take(kodb::ztx::kColorIndex) : nullptr;
    const resbuf* rgb = index ? take(kodb::ztx::kTrueColor, kGroupNoTrueColor) : nullptr;
    const resbuf* key = rgb ? take(kodb::ztx::kColorName, kGroupNoColorName) : nullptr;
    const resbuf* background = key ? take(kGroupProcessBackground) : nullptr;
    const resbuf* brightness = background ? take(kGroupBrightness) : nullptr;
    const resbuf* contrast = brightness ? take(kGroupContrast) : nullptr;
    const resbuf* midTones = contrast ? take(kGroupMidTones) : nullptr;
    const resbuf* daylight = midTones ? take(kGroupExteriorDaylight) : nullptr;
    if (!daylight)
        return Tarn::eBadZtxSequence;
    read.setIsActive(active->resval.rint != 0);
    read.setChromaticAdaptation(chromatic->resval.rint != 0);
    read.setColorDifferentiation(differentiation->resval.rint != 0);
    read.setProcessBackground(background->resval.rint != 0);

    KoCmColor white = read.whiteColor();
    // The no-true-colour group counts as 0, and 0 leaves the colour to the index below.
    const std::int32_t packed = rgb->restype == kodb::ztx::kTrueColor ? rgb->resval.rlong : 0;
    const std::int16_t colorIndex = index->resval.rint;
    // With no packed colour, index 258 keeps the default white, 257 sets the method to none, and
    // other values are set as an index.
    if (colorIndex != 258 && packed == 0) {
        if (colorIndex == 257)
            (void)white.setColorMethod(KoCmEntityColor::kNone);
        else
            (void)white.setColorIndex(static_cast<std::uint16_t>(colorIndex));
    }
    // The colour method goes into the top byte and the mask clears whatever the stored value had
    // there, so 0x00FF8000 keeps its lower 24 bits and gains the by-colour method.
    if (packed != 0)
        (void)white.setColor((static_cast<std::uint32_t>(KoCmEntityColor::kByColor) << 24) |
                             (static_cast<std::uint32_t>(packed) & 0xFFFFFFu));
    if (key->restype == kodb::ztx::kColorName && key->resval.rstring)
        (void)white.setNamesFromDictionaryKey(key->resval.rstring);
    // The colour is changed on a copy and has to be set back. The setters that follow have their
    // statuses dropped, so a refused value does not fail the read.
    read.setWhiteColor(white);
    (void)read.setBrightness(brightness->resval.rreal);
    (void)read.setContrast(contrast->resval.rreal);
    (void)read.setMidTones(midTones->resval.rreal);
    (void)read.setExteriorDaylight(
        static_cast<KoGiToneOperatorParameters::ExteriorDaylightMode>(daylight->resval.rint));
    params = read;
    return Tarn::eOk;
}
