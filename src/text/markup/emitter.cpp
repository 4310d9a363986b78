#include <kodb/text/markup/emitter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Enough for every double in fixed notation with the digits that reading it back may need.
constexpr std::size_t kRealTextSize = 1100;
constexpr std::int32_t kMostFractionDigits = 24;
// Moving the last digit only helps once the digits reach the double's precision. With as many digits as a double
// holds, the scanner's sum may lie a few dozen units of the last digit from the nearest decimal; a walk toward the
// value stops as soon as it passes it.
constexpr std::int32_t kFirstNudgedDigits = 8;
constexpr int kMostNudges = 64;
// How many neighbours of a value that no text reads back exactly are tried in turn.
constexpr int kMostNeighbours = 64;

bool sameReal(double a, double b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

// Adds or takes one unit in the last place of a decimal text's magnitude. False when the magnitude would go
// below zero.
bool stepLastDigit(std::string& text, int direction)
{
    for (std::size_t i = text.size(); i-- > 0;) {
        char& c = text[i];
        if (c < '0' || c > '9')
            continue;
        if (direction > 0 && c < '9') {
            ++c;
            return true;
        }
        if (direction < 0 && c > '0') {
            --c;
            return true;
        }
        c = direction > 0 ? '0' : '9';
    }
    if (direction < 0)
        return false;
    const std::size_t first = text.find_first_of("0123456789");
    text.insert(first, 1, '1');
    return true;
}

// Whether the argument text ends in a backslash that escapes nothing, as the scanner reads it: one before the end of
// the text. Followed by ";" it would take the ";" into the argument.
bool endsInLoneBackslash(std::u16string_view text)
{
    std::size_t i = 0;
    bool lone = false;
    while (i < text.size()) {
        lone = text[i] == u'\\' && i + 1 == text.size();
        i += text[i] == u'\\' && i + 1 < text.size() ? 2 : 1;
    }
    return lone;
}

} // namespace

void CMEmitState::Reset()
{
    alignment = 1;
    widthFactor = 1.0;
    height = 0.2;
    obliqueAngle = 0.0;
    tracking = 1.0;
}

CMEmitter::CMEmitter()
{
    mBuffer[0] = 0;
}

CMEmitter::~CMEmitter() = default;

void CMEmitter::startOutput()
{
    mLength = 0;
    mBuffer[0] = 0;
    mStateIndex = 0;
    mStates[0].Reset();
}

const char16_t* CMEmitter::Emit()
{
    startOutput();
    EmitObjects();
    return mBuffer;
}

void CMEmitter::EmitObjects()
{
    for (std::int32_t i = 0; i < Count(); ++i)
        if (const CMObject* object = Obj(i))
            object->Emit(*this);
}

void CMEmitter::EmitChar(char16_t character)
{
    if (mLength >= kCapacity)
        return;
    mBuffer[mLength++] = character;
    mBuffer[mLength] = 0;
}

void CMEmitter::EmitText(const char16_t* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        EmitChar(*text);
}

void CMEmitter::EmitText(const char16_t* text, std::int32_t count)
{
    if (!text)
        return;
    for (std::int32_t i = 0; i < count && text[i]; ++i)
        EmitChar(text[i]);
}

void CMEmitter::EmitText(std::u16string_view text)
{
    for (const char16_t c : text)
        EmitChar(c);
}

// The scanner reads a real digit by digit, adding each fraction digit in turn, which does not always give the
// double nearest to the decimal text. So the shortest fixed form that reads back exactly the scanner's way is
// written; where rounding the digits is not enough, the last digit is moved by a few units.
void CMEmitter::EmitReal(double value)
{
    if (!std::isfinite(value)) {
        EmitChar(u'0');
        return;
    }
    std::string text = shortestReadBack(value);
    for (const char c : text)
        EmitChar(static_cast<char16_t>(c));
}

std::string CMEmitter::shortestReadBack(double value)
{
    // What the scanner makes of a text; NaN when it does not take the whole text.
    const auto scanned = [](const std::string& text) {
        std::u16string wide(text.begin(), text.end());
        double read = 0.0;
        return ScanReal(wide.c_str(), read) == static_cast<std::int32_t>(wide.size()) ? read : std::nan("");
    };
    char buffer[kRealTextSize];
    // The shortest text that the scanner reads back as `wanted`, when there is one.
    const auto exact = [&](double wanted, std::string& found) {
        const auto readsBack = [&](const std::string& text) { return sameReal(scanned(text), wanted); };
        // Digits before the first significant one cannot help; after it, as many as a double can use and a few
        // more.
        const double magnitude = std::fabs(wanted);
        const std::int32_t leading =
            magnitude > 0.0 && magnitude < 1.0 ? static_cast<std::int32_t>(std::floor(-std::log10(magnitude))) : 0;
        const std::int32_t first = std::max(leading - 1, 0);
        for (std::int32_t digits = first; digits <= leading + kMostFractionDigits; ++digits) {
            const char* end =
                std::to_chars(buffer, buffer + sizeof buffer, wanted, std::chars_format::fixed, digits).ptr;
            std::string text(static_cast<const char*>(buffer), end);
            if (readsBack(text)) {
                found = std::move(text);
                return true;
            }
            if (digits < leading + kFirstNudgedDigits)
                continue;
            // The digits move the magnitude; only the way in which the magnitude read comes closer can lead to it.
            const double start = std::fabs(scanned(text));
            if (std::isnan(start) || start == magnitude)
                continue;
            const int direction = start < magnitude ? 1 : -1;
            std::string nudged = text;
            for (int step = 0; step < kMostNudges && stepLastDigit(nudged, direction); ++step) {
                const double read = scanned(nudged);
                if (sameReal(read, wanted)) {
                    found = std::move(nudged);
                    return true;
                }
                if (std::isnan(read) || (direction > 0 ? std::fabs(read) > magnitude : std::fabs(read) < magnitude))
                    break;
            }
        }
        return false;
    };
    // A value that no text reads back exactly goes out as its nearest decimal, which reads back as a neighbour;
    // that neighbour is then written as its own text, so that writing again what was read gives the same text.
    for (int round = 0;; ++round) {
        if (std::string found; exact(value, found))
            return found;
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
        std::string nearest(static_cast<const char*>(buffer), end);
        const double read = scanned(nearest);
        if (round == kMostNeighbours || !std::isfinite(read) || sameReal(read, value))
            return nearest;
        value = read;
    }
}

void CMEmitter::EmitInt(std::int32_t value)
{
    char text[16];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    for (const char* c = text; c != end; ++c)
        EmitChar(static_cast<char16_t>(*c));
}

// The scanner reads digits without a sign into 32 bits that wrap, so a value above 2^31 - 1 comes back negative.
// Written as the same 32 bits unsigned, such a value reads back as it was.
void CMEmitter::emitBits(std::int32_t value)
{
    char text[16];
    const char* end = std::to_chars(text, text + sizeof text, static_cast<std::uint32_t>(value)).ptr;
    for (const char* c = text; c != end; ++c)
        EmitChar(static_cast<char16_t>(*c));
}

void CMEmitter::EmitToken(const char16_t* name)
{
    EmitChar(u'\\');
    EmitText(name);
}

void CMEmitter::EmitToken(const char16_t* name, std::int32_t value)
{
    EmitToken(name);
    EmitInt(value);
}

void CMEmitter::EmitDelim()
{
    EmitChar(u';');
}

void CMEmitter::EmitDBC(std::int32_t lead, std::int32_t trail)
{
    EmitChar(static_cast<char16_t>(lead));
    EmitChar(static_cast<char16_t>(trail));
}

void CMEmitter::EmitAlignment(std::int32_t alignment)
{
    if (alignment < 0 || alignment > 2)
        return;
    EmitToken(u"A", alignment);
    EmitDelim();
    currentState().alignment = alignment;
}

void CMEmitter::EmitCharWidth(double width)
{
    EmitToken(u"W");
    EmitReal(width);
    EmitDelim();
    currentState().widthFactor = width;
}

void CMEmitter::EmitColorChange(std::int32_t color)
{
    EmitToken(u"C");
    emitBits(color);
    EmitDelim();
}

void CMEmitter::EmitTrueColorChange(std::int32_t color)
{
    EmitToken(u"c");
    emitBits(color);
    EmitDelim();
}

void CMEmitter::EmitFont(std::u16string_view name, std::int32_t bold, std::int32_t italic, std::int32_t charSet,
                         std::int32_t pitchAndFamily)
{
    EmitToken(u"f");
    EmitText(name);
    EmitText(u"|b");
    EmitInt(bold != 0 ? 1 : 0);
    EmitText(u"|i");
    EmitInt(italic != 0 ? 1 : 0);
    EmitText(u"|c");
    emitBits(charSet);
    EmitText(u"|p");
    emitBits(pitchAndFamily);
    EmitDelim();
}

void CMEmitter::EmitFontFile(std::u16string_view name, bool hasCharSet, std::int32_t charSet)
{
    EmitToken(u"F");
    EmitText(name);
    if (hasCharSet) {
        EmitText(u"|c");
        emitBits(charSet);
    } else if (endsInLoneBackslash(name)) {
        EmitChar(u'|'); // ends the name before the ";"
    }
    EmitDelim();
}

void CMEmitter::EmitGroupStart()
{
    PushState();
    EmitChar(u'{');
}

void CMEmitter::EmitGroupStop()
{
    EmitChar(u'}');
    PopState();
}

void CMEmitter::EmitHeight(double height)
{
    EmitToken(u"H");
    EmitReal(height);
    EmitDelim();
    currentState().height = height;
}

void CMEmitter::EmitHeightMultiplier(double multiplier)
{
    EmitToken(u"H");
    EmitReal(multiplier);
    EmitChar(u'X');
    EmitDelim();
    currentState().height *= multiplier;
}

void CMEmitter::EmitMIF(std::int32_t codePageIndex, char16_t character)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    EmitToken(u"M");
    EmitChar(u'+');
    EmitInt(codePageIndex);
    for (int shift = 12; shift >= 0; shift -= 4)
        EmitChar(kHex[(character >> shift) & 0xF]);
}

void CMEmitter::EmitOblique(double angle)
{
    EmitToken(u"Q");
    EmitReal(angle);
    EmitDelim();
    currentState().obliqueAngle = angle;
}

void CMEmitter::EmitOverlineStart()
{
    EmitToken(u"O");
}

void CMEmitter::EmitOverlineStop()
{
    EmitToken(u"o");
}

void CMEmitter::EmitParagraph()
{
    EmitToken(u"P");
}

void CMEmitter::EmitStack(std::u16string_view text, std::int32_t length, std::int32_t scale)
{
    const bool scaled = scale != 100;
    if (scaled) {
        EmitGroupStart();
        EmitHeightMultiplier(scale / 100.0);
    }
    EmitToken(u"S");
    const std::u16string_view stacked = text.substr(0, static_cast<std::size_t>(std::max(length, 0)));
    EmitText(stacked);
    if (endsInLoneBackslash(stacked))
        EmitChar(u'\\'); // escaped, so that the ";" still ends the stack
    EmitDelim();
    if (scaled)
        EmitGroupStop();
}

void CMEmitter::EmitTracking(double tracking)
{
    EmitToken(u"T");
    EmitReal(tracking);
    EmitDelim();
    currentState().tracking = tracking;
}

void CMEmitter::EmitUnderlineStart()
{
    EmitToken(u"L");
}

void CMEmitter::EmitUnderlineStop()
{
    EmitToken(u"l");
}

void CMEmitter::EmitParaChange(bool hasFirstIndent, double firstIndent, bool hasLeftIndent, double leftIndent,
                               bool hasTabs, std::int32_t tabCount, const double* tabs)
{
    EmitToken(u"p");
    bool first = true;
    const auto separate = [&] {
        if (!first)
            EmitChar(u',');
        first = false;
    };
    if (hasFirstIndent) {
        separate();
        EmitChar(u'i');
        EmitReal(firstIndent);
    }
    if (hasLeftIndent) {
        separate();
        EmitChar(u'l');
        EmitReal(leftIndent);
    }
    if (hasTabs) {
        separate();
        EmitChar(u't');
        const std::int32_t count = tabs ? std::clamp(tabCount, 0, CMTokenParaChange::kMaxTabs) : 0;
        if (count == 0)
            EmitChar(u'z');
        for (std::int32_t i = 0; i < count; ++i) {
            if (i > 0)
                EmitChar(u',');
            EmitReal(tabs[i]);
        }
    }
    EmitDelim();
}

void CMEmitter::PushState()
{
    if (mStateIndex >= kStateDepth - 1)
        return;
    mStates[mStateIndex + 1] = mStates[mStateIndex];
    ++mStateIndex;
}

void CMEmitter::PopState()
{
    if (mStateIndex > 0)
        --mStateIndex;
}
