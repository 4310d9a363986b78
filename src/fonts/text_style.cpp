/*
 * Keeps a text style's parameters and font names, makes its fonts the current ones and measures
 * strings with them. The setters replace or ignore out-of-range values as they arrive, so the
 * loading and measuring code reads settled values. loadStyleRec copies the parameters into the
 * current style record and the document's settings, then loads the text font and the big font.
 * Measuring uses whatever fonts are current, so loadStyleRec has to run first, as the text engine
 * does before it calls extents. Const methods still change the style through mImp: loading may
 * rename its fonts, and tracking resets a counter in it.
 */
#include "fonts/font_catalogue.h"
#include "fonts/text_style_imp.h"

#include "fonts/font_resolution.h"
#include "fonts/outline_fonts.h"
#include "fonts/shape_interpreter.h"
#include "fonts/shape_store.h"
#include "fonts/shape_text.h"
#include "fonts/text_boxes.h"
#include "foundation/strings/ascii_case.h"
#include "foundation/strings/text_copy.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Thread rule: the settings and the extents of the last style loaded or measured are the document's, whichever
// thread measured; the measuring threads write them one at a time under this lock. A host reads them on the thread
// that measured, while no other thread measures in that document.
std::mutex& documentTextLock()
{
    // One lock serves all documents. The language makes the initialization of a function-local
    // static thread-safe, so the first callers may race here.
    static std::mutex lock;
    return lock;
}

} // namespace

namespace {

constexpr double kObliqueLow = 1.4835298641951802; // 85 degrees
// The two limits are compared with the absolute angle and are themselves still accepted, because
// both comparisons are strict.
constexpr double kObliqueHigh = 4.799655442984406; // 275 degrees
constexpr double kDefaultTextSize = 0.2;
// The longest font file name that the current style's record holds.
constexpr std::size_t kLegacyFileNameLength = 505;

KoDbDatabase* workingDatabase()
{
    // Null both when no host is installed and when the host has no working drawing; callers test
    // for it.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

/// The size text takes when none is given: TEXTSIZE of the host's working drawing, or a new drawing's.
double defaultTextSize()
{
    const KoDbDatabase* database = workingDatabase();
    return database ? database->textsize() : kDefaultTextSize;
}

bool endsWithTtf(const std::u16string& name)
{
    // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
    // name.
    return name.size() >= 4 && kodb::equalsAsciiNoCase(std::u16string_view(name).substr(name.size() - 4), u".ttf");
}

} // namespace

// Without a working drawing a fresh style starts at size 1.0. The 0.2 default applies only when
// setTextSize is given an unusable size and there is no drawing to ask.
KoGiImpTextStyle::KoGiImpTextStyle() : textSize(workingDatabase() ? defaultTextSize() : 1.0) {}

KORX_CONS_DEFINE_MEMBERS(KoGiTextStyle, KoRxObject)

KoGiTextStyle::KoGiTextStyle() : mImp(new KoGiImpTextStyle) {}

KoGiTextStyle::KoGiTextStyle(const char16_t* fontName, const char16_t* bigFontName, double textSize, double xScale,
                             double obliquingAngle, double trackingPercent, bool isBackward, bool isUpsideDown,
                             bool isVertical, bool isOverlined, bool isUnderlined, const char16_t* styleName)
    : mImp(new KoGiImpTextStyle)
{
    // Going through the setters applies their range rules to the arguments. A style name that is
    // refused leaves the style unnamed, since the status is dropped, and a tracking value out of
    // range leaves the initial one.
    setFileName(fontName);
    setBigFontFileName(bigFontName);
    (void)setStyleName(styleName);
    setTextSize(textSize);
    setXScale(xScale);
    setObliquingAngle(obliquingAngle);
    setTrackingPercent(trackingPercent);
    setVertical(isVertical);
    setUpsideDown(isUpsideDown);
    setBackward(isBackward);
    setOverlined(isOverlined);
    setUnderlined(isUnderlined);
}

KoGiTextStyle::~KoGiTextStyle()
{
    delete mImp;
}

void KoGiTextStyle::setTextSize(double size)
{
    // Zero, negative and NaN sizes all fail the comparison and take the default.
    mImp->textSize = size > 0.0 ? size : defaultTextSize();
}

void KoGiTextStyle::setXScale(double xScale)
{
    // A negative factor is replaced only while a host's graphics context draws.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // With host graphics services present, -1 becomes 1; without them -1 is stored as it is. Zero
    // is replaced in both cases, as it would flatten the text to no width.
    if (xScale == 0.0 || (xScale < 0.0 && host && host->hostGraphicsServices()))
        xScale = 1.0;
    mImp->xScale = xScale;
}

void KoGiTextStyle::setObliquingAngle(double angle)
{
    const double magnitude = std::fabs(angle);
    // The slant grows without bound towards 90 degrees, so angles strictly between the limits
    // become upright: 1.57 is stored as 0, while 0.26 is kept with its sign.
    mImp->obliquingAngle = (magnitude > kObliqueLow && magnitude < kObliqueHigh) ? 0.0 : angle;
}

void KoGiTextStyle::setTrackingPercent(double value)
{
    // Unlike the size and width setters, this one substitutes nothing: after 1.5, a call with 5.0
    // leaves 1.5 in place.
    if (value >= 0.75 && value <= 4.0)
        mImp->trackingPercent = value;
}

void KoGiTextStyle::setBackward(bool on)
{
    mImp->backward = on;
}
void KoGiTextStyle::setUpsideDown(bool on)
{
    mImp->upsideDown = on;
}
void KoGiTextStyle::setVertical(bool on)
{
    mImp->vertical = on;
}
void KoGiTextStyle::setUnderlined(bool on)
{
    mImp->underlined = on;
}
void KoGiTextStyle::setOverlined(bool on)
{
    mImp->overlined = on;
}
void KoGiTextStyle::setPreLoaded(bool loaded)
{
    mImp->preloaded = loaded;
}

void KoGiTextStyle::setFileName(const char16_t* name)
{
    // Null and an empty name are kept apart, so that fileName() can give null back. loadStyleRec
    // loads no file for either.
    mImp->hasFileName = name != nullptr;
    mImp->fileName = name ? name : u"";
    std::u16string face;
    bool bold = false, italic = false;
    // A TrueType file that resolves to a face turns the style into a typeface style: loadStyleRec
    // tests the typeface first and then does not use the file name. A preloaded style skips the
    // lookup.
    if (!mImp->preloaded && endsWithTtf(mImp->fileName) &&
        koFontInfo().FileToFontName(mImp->fileName, face, bold, italic)) {
        mImp->bold = bold;
        mImp->italic = italic;
        mImp->charSet = 1;
        mImp->pitchAndFamily = 0;
        mImp->typeface = face;
        mImp->hasTypeface = true;
        return;
    }
    // Any other name also drops a face given earlier by setFont, so a caller wanting both must set
    // the file first and the face after it.
    mImp->bold = false;
    mImp->italic = false;
    mImp->charSet = 1;
    mImp->pitchAndFamily = 0;
    mImp->typeface.clear();
    mImp->hasTypeface = false;
}

void KoGiTextStyle::setBigFontFileName(const char16_t* name)
{
    // Null keeps the big font already set. An empty name is the way to have none loaded, since
    // loadStyleRec skips it.
    if (!name)
        return;
    mImp->bigFontFileName = name;
    mImp->hasBigFontFileName = true;
}

double KoGiTextStyle::textSize() const
{
    return mImp->textSize;
}
double KoGiTextStyle::xScale() const
{
    return mImp->xScale;
}
double KoGiTextStyle::obliquingAngle() const
{
    return mImp->obliquingAngle;
}
double KoGiTextStyle::trackingPercent() const
{
    return mImp->trackingPercent;
}
bool KoGiTextStyle::isBackward() const
{
    return mImp->backward;
}
bool KoGiTextStyle::isUpsideDown() const
{
    return mImp->upsideDown;
}
bool KoGiTextStyle::isVertical() const
{
    return mImp->vertical;
}
bool KoGiTextStyle::isUnderlined() const
{
    return mImp->underlined;
}
bool KoGiTextStyle::isOverlined() const
{
    return mImp->overlined;
}
bool KoGiTextStyle::preLoaded() const
{
    return mImp->preloaded;
}
const char16_t* KoGiTextStyle::fileName() const
{
    // The pointer refers to the style's own string and goes stale when the name changes, which
    // loadStyleRec may do when another font stands in.
    return mImp->hasFileName ? mImp->fileName.c_str() : nullptr;
}
const char16_t* KoGiTextStyle::bigFontFileName() const
{
    return mImp->hasBigFontFileName ? mImp->bigFontFileName.c_str() : nullptr;
}
const char16_t* KoGiTextStyle::styleName() const
{
    return mImp->hasStyleName ? mImp->styleName.c_str() : nullptr;
}

Tarn::ErrorStatus KoGiTextStyle::setStyleName(const char16_t* name)
{
    if (!name) {
        mImp->styleName.clear();
        mImp->hasStyleName = false;
        return Tarn::eOk;
    }
    // A name is kept with its escapes decoded, and only when it is a valid record name.
    KoStringBuf decoded(name);
    const char16_t* plain = decoded.kwszPtr();
    // The test comes before any assignment, so a refused name leaves the previous one in force.
    if (!kodb::isValidSymbolName(plain))
        return Tarn::eInvalidInput;
    mImp->styleName = plain;
    mImp->hasStyleName = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGiTextStyle::setFont(const char16_t* typeface, bool bold, bool italic, std::int32_t charset,
                                         std::int32_t pitchAndFamily)
{
    mImp->bold = bold;
    mImp->italic = italic;
    mImp->charSet = charset;
    mImp->pitchAndFamily = pitchAndFamily;
    // The file name stays untouched. It is used again at loading if the typeface is null or empty.
    mImp->hasTypeface = typeface != nullptr;
    // Faces are kept in the one form Fontconfig reports, so native and English forms coincide.
    mImp->typeface = typeface ? typeface : u"";
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGiTextStyle::font(char16_t*& typeface, bool& bold, bool& italic, std::int32_t& charset,
                                      std::int32_t& pitchAndFamily) const
{
    bold = mImp->bold;
    italic = mImp->italic;
    charset = mImp->charSet;
    pitchAndFamily = mImp->pitchAndFamily;
    typeface = nullptr;
    if (mImp->hasTypeface) {
        // The caller owns this copy and releases it with delete[], as outlineText does; with no
        // typeface the pointer stays null.
        typeface = kodb::newTextCopy(mImp->typeface);
    }
    return Tarn::eOk;
}

void KoGiTextStyle::setTrackKerning(double trackPercent) const
{
    if (trackPercent == 1.0) {
        kodb::setTrackingData(nullptr);
        return;
    }
    // The engine receives the address of a counter inside this style, so the style must stay alive
    // until setTrackingData(nullptr) is called, as polylineText does once the text is drawn.
    mImp->trackingCounter = 0;
    kodb::setTrackingData(&mImp->trackingCounter);
}

void KoGiTextStyle::takeLoadedFace(const char16_t* loaded) const
{
    // A copy is taken, and null becomes an empty string, which falls through to the return below
    // and changes nothing.
    const std::u16string loadedName = loaded ? loaded : u"";
    // An outline font is recorded under its file, or under its face followed by eight digits: bold, italic, the
    // character set and the pitch and family.
    std::u16string face;
    bool bold = false, italic = false;
    std::int32_t charSet = 1, pitch = 0;
    const std::size_t n = loadedName.size();
    // More than eight characters are required, so at least one is left for the face, and the
    // short-circuit keeps end() - 8 inside the string.
    const bool keyed =
        n > 8 && std::all_of(loadedName.end() - 8, loadedName.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    if (koFontInfo().FileToFontName(loadedName, face, bold, italic)) {
        charSet = 1;
    } else if (keyed) {
        auto digits = [&](std::size_t at, std::size_t count) {
            std::int32_t value = 0;
            for (std::size_t i = 0; i < count; ++i)
                value = value * 10 + (loadedName[at + i] - u'0');
            return value;
        };
        // For "Face10001034", n is 12: the face is "Face", bold is '1', italic is '0', the three
        // digits from position 6 give character set 1, and the last three give pitch and family
        // 34.
        face = loadedName.substr(0, n - 8);
        bold = loadedName[n - 8] == u'1';
        italic = loadedName[n - 7] == u'1';
        charSet = digits(n - 6, 3);
        pitch = digits(n - 3, 3);
    } else {
        // A name that is neither a known font file nor a key leaves the style's face as it was.
        return;
    }
    mImp->typeface = face;
    mImp->hasTypeface = true;
    mImp->bold = bold;
    mImp->italic = italic;
    mImp->charSet = charSet;
    mImp->pitchAndFamily = pitch;
}

// The result is a set of bits: 1 the style is usable, 2 the text font failed, 4 the big font
// failed, 8 another font replaced the text font file, 16 another replaced the big font. Callers
// test bit 1.
std::int32_t KoGiTextStyle::loadStyleRec() const
{
    // Reset ahead of the early returns, so that a load that fails does not leave an earlier
    // style's index behind.
    kodb::cachedStyleIndex() = -1;
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return 2;
    kodb::ShapeStyleState& style = kodb::shapeStyleState();
    style.trackingFactor = mImp->trackingPercent;
    style.vertical = mImp->vertical;
    // The fonts loaded below become the current style's.
    kodb::ts_rec_struc& current = kodb::ts_rec();
    // Starting from an empty record keeps font names of the previous style from surviving when
    // this style has no typeface, file or big font.
    current = kodb::ts_rec_struc{};
    // The bits agree with TextParams::kBackward and kUpsideDown; a style with both gives 6.
    current.generationFlags = (mImp->backward ? 2 : 0) | (mImp->upsideDown ? 4 : 0);
    current.flags = mImp->vertical ? kodb::ts_rec_struc::kVertical : 0;
    current.textSize = mImp->textSize;
    current.widthFactor = mImp->xScale;
    current.obliquingAngle = mImp->obliquingAngle;
    if (KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices())) {
        // The lock covers only this store and is released before the fonts are loaded. The
        // settings are published even if loading fails afterwards.
        const std::lock_guard lock(documentTextLock());
        globals->setTextDrawSettings(
            {current.generationFlags, mImp->vertical, current.textSize, current.widthFactor, current.obliquingAngle});
    }
    // A preloaded style counts as usable at once and draws with the fonts that are already
    // current.
    if (mImp->preloaded)
        return 1;
    std::int32_t flags = 0;
    if (mImp->hasTypeface && !mImp->typeface.empty()) {
        // A longer face name ends the load as a text font failure, before the record is given a
        // face and before the big font is tried.
        if (mImp->typeface.size() > 55)
            return 2;
        // The record names the fonts too, so that whatever loads the current style's fonts again finds these.
        current.typeface = mImp->typeface;
        current.bold = mImp->bold;
        current.italic = mImp->italic;
        current.charSet = mImp->charSet;
        current.pitchAndFamily = mImp->pitchAndFamily;
        std::u16string faceFile;
        (void)koFontInfo().FontNameToFile(mImp->typeface, mImp->bold, mImp->italic, faceFile);
        // An outline font may be recorded under this key or under its file, so both are compared
        // below before the loaded font is taken for a substitute.
        const std::u16string key =
            kodb::outlineFontKey(mImp->typeface, mImp->bold, mImp->italic, mImp->charSet, mImp->pitchAndFamily);
        const std::int32_t loaded = kodb::shpload(u" ", 0, database, false, mImp->typeface, mImp->bold, mImp->italic,
                                                  mImp->charSet, mImp->pitchAndFamily);
        const kodb::fs_ent& now = kodb::shld().textFont;
        if (loaded == 0) {
            flags |= 2;
        } else if (now.fileName != key && !kodb::equalsAsciiNoCase(now.fileName, faceFile)) {
            // Another font stands in for the face: the style names that one from now on.
            if (now.isOutline()) {
                takeLoadedFace(now.fileName.c_str());
            } else {
                // A shape font replaced the face. Clearing the typeface makes the next load go
                // through the file name branch and ask for that font directly.
                mImp->typeface.clear();
                mImp->hasTypeface = false;
                mImp->fileName = now.fileName;
                mImp->hasFileName = true;
            }
        }
    } else if (mImp->hasFileName && !mImp->fileName.empty()) {
        // Only the record's copy is cut to the limit; the load below uses the full name.
        current.fontFile = mImp->fileName.substr(0, kLegacyFileNameLength);
        const std::int32_t loaded = kodb::shpload(mImp->fileName, 0, database, false);
        if (loaded == 0) {
            flags |= 2;
        } else if (loaded == -1) {
            // The style now names what stands in for its font.
            flags |= 8;
            // Inside this block the name current means the font just loaded and hides the style
            // record of the same name.
            const kodb::fs_ent& current = kodb::shld().textFont;
            if (!current.isOutline())
                mImp->fileName = current.fileName;
            else
                takeLoadedFace(current.fileName.c_str());
        }
    }
    // The big font is loaded independently, even after the text font has failed, so the result can
    // report both.
    if (mImp->hasBigFontFileName && !mImp->bigFontFileName.empty()) {
        current.bigFontFile = mImp->bigFontFileName.substr(0, kLegacyFileNameLength);
        const std::int32_t loaded = kodb::shpload(mImp->bigFontFileName, kodb::kUseBigFont, database, false);
        if (loaded == 0) {
            flags |= 4;
        } else if (loaded == -1) {
            flags |= 16;
            mImp->bigFontFileName = kodb::shld().bigFont.fileName;
        }
    }
    // A failure bit (2 or 4) withholds bit 1, a substitution does not: 8 returns 9, while 2 with
    // 16 returns 18.
    return (flags & 6) ? (flags & ~1) : (flags | 1);
}

Tarn::ErrorStatus KoGiTextStyle::extentsBox(const char16_t* text, bool penups, std::int32_t length, bool raw,
                                            KoGePoint2d& min, KoGePoint2d& max, KoGiWorldDraw* context) const
{
    // A host that draws through its own graphics context measures without the caller's drawing.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && host->hostGraphicsServices())
        context = nullptr;
    const double tracking = mImp->trackingPercent;
    // A factor of exactly 1 needs no tracking, so the engine gets no counter for it.
    if (tracking >= 0.75 && tracking <= 4.0 && tracking != 1.0) {
        mImp->trackingCounter = 0;
        kodb::setTrackingData(&mImp->trackingCounter);
    } else {
        kodb::setTrackingData(nullptr);
    }
    {
        // Loading the fonts of style 0 while measuring keeps this style's fonts.
        const kodb::MeasuringTextScope measuring;
        // The string is measured in its own coordinates, whatever the drawing's current transform.
        if (context)
            (void)context->geometry().pushModelTransform(KoGeMatrix3d());
        (void)kodb::txtbox(text, 1.0, penups ? 1 : 0, length, raw, 0, 0, mImp->xScale, mImp->obliquingAngle, min, max,
                           mImp->charSet, context);
        // Pairs with the push above under the same condition; context is not changed in between,
        // so the two stay balanced.
        if (context)
            (void)context->geometry().popModelTransform();
    }
    // Withdraws the address of this style's counter, so that the engine does not keep a pointer
    // into the style after measuring.
    kodb::setTrackingData(nullptr);
    // These limits hold at height 1, so they must be applied before the scaling below. For an
    // underlined and overlined text of size 2.5 whose box runs from 0 to 1, they give -0.2 and
    // 1.2, and then -0.5 and 3.0.
    if (mImp->underlined && min.y > -0.2)
        min.y = -0.2;
    if (mImp->overlined && max.y < 1.2)
        max.y = 1.2;
    min = KoGePoint2d(min.x * mImp->textSize, min.y * mImp->textSize);
    max = KoGePoint2d(max.x * mImp->textSize, max.y * mImp->textSize);
    return Tarn::eOk;
}

KoGePoint2d KoGiTextStyle::extents(const char16_t* text, bool penups, std::int32_t length, bool raw,
                                   KoGiWorldDraw* context) const
{
    KoGePoint2d min, max;
    (void)extentsBox(text, penups, length, raw, min, max, context);
    const double lower[2] = {min.x, min.y};
    const double upper[2] = {max.x, max.y};
    if (KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices())) {
        const std::lock_guard lock(documentTextLock());
        // The document receives both corners, while the caller gets only the size. A box from
        // (-0.1, -0.5) to (4, 3) is returned as (4.1, 3.5), and its offset from the origin can be
        // read only from the stored extents.
        globals->setTextExtents(lower, upper);
    }
    return KoGePoint2d(max.x - min.x, max.y - min.y);
}
