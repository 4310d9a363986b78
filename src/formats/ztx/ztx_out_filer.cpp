#include "formats/ztx/ztx_out_filer.h"

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "formats/ztx/ztx_file_groups.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kodb::ztx {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr std::size_t kLongestFixed = 23;
constexpr int kMostSignificant = 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The order in which an entity's first groups stand around its handle.
constexpr std::int16_t kOrder[] = {kLayerName, kLinetypeName, kColorIndex,    kThickness,
                                   kHandle,    kPaperSpace,   kEntitiesFollow};
constexpr std::int32_t kOrderLength = 7;
constexpr std::int32_t kOrderOff = -2;
constexpr std::int32_t kOrderArmed = -1;

bool isAngle(std::int16_t code)
{
    return code >= 50 && code <= 59;
}

bool isBoolean(std::int16_t code)
{
    return code >= 290 && code <= 299;
}

bool isNormal(std::int16_t code)
{
    return code >= 210 && code <= 219;
}

// The powers of ten from 1E-308 to 1E+308, each within a few parts in 1E14 of the exact power, and infinity above.
constexpr int kLeastPower = -308;
constexpr auto kDecimalPowers = [] {
    std::array<double, 618> table{};
    table[-kLeastPower] = 1.0;
    for (int k = 1; k <= 308; ++k) {
        table[static_cast<std::size_t>(-kLeastPower + k)] =
            table[static_cast<std::size_t>(-kLeastPower + k - 1)] * 10.0;
        table[static_cast<std::size_t>(-kLeastPower - k)] =
            table[static_cast<std::size_t>(-kLeastPower - k + 1)] / 10.0;
    }
    table[617] = std::numeric_limits<double>::infinity();
    return table;
}();

// How far from a power of ten the logarithm's rounding can no longer reach an integer.
constexpr double kNearPower = 1e-11;

// A finite value of binary fraction is m / 2^s exactly: m * 10^decimals / 2^s, rounded to the nearest integer and to
// the even one at a tie, is the integer of its digits with `decimals` decimals, as the general conversion rounds it.
// False for a value out of this reach: infinite or not a number, a whole number of 2^52 or more, a magnitude below
// 2^-76, or digits beyond 64 bits.
bool scaledDigits(std::uint64_t bits, int decimals, std::uint64_t& digits)
{
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int shift = biased == 0 ? 1074 : 1075 - biased;
    if (biased == 0x7FF || shift <= 0 || shift >= 128)
        return false;
    using Wide = unsigned __int128;
    const Wide scaled = static_cast<Wide>(m) * kPowersOfTenInWords[decimals];
    Wide whole = scaled >> shift;
    const Wide rest = scaled & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0))
        ++whole;
    if (whole >> 64 != 0)
        return false;
    digits = static_cast<std::uint64_t>(whole);
    return true;
}

} // namespace

int decimalExponent(double magnitude)
{
    const auto logarithm = [&] { return static_cast<int>(std::floor(std::log10(magnitude))); };
    const auto biased = static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF || magnitude < 0.0)
        return logarithm();
    // 2^binary <= magnitude < 2^(binary + 1), so the exponent is floor(binary log10 2) or one more.
    const int binary = biased - 1023;
    int exponent = (binary * 78913) >> 18;
    const auto power = [](int k) { return kDecimalPowers[static_cast<std::size_t>(k - kLeastPower)]; };
    if (magnitude >= power(exponent + 1))
        ++exponent;
    // Close to a power of ten the rounded logarithm may fall on either side of it: the answer stays the logarithm's.
    if (magnitude < power(exponent) * (1.0 + kNearPower) || magnitude > power(exponent + 1) * (1.0 - kNearPower))
        return logarithm();
    return exponent;
}

std::size_t fixedDecimal(double value, int decimals, char* out)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::uint64_t whole = 0;
    if (decimals < 0 || decimals > 16 || !scaledDigits(bits, decimals, whole)) {
        const auto end = std::to_chars(out, out + 400, value, std::chars_format::fixed, decimals);
        return end.ec == std::errc() ? static_cast<std::size_t>(end.ptr - out) : std::size_t{400};
    }
    char digits[24];
    const auto length = static_cast<std::size_t>(std::to_chars(digits, digits + 24, whole).ptr - digits);
    char* at = out;
    if (bits >> 63)
        *at++ = '-';
    const auto places = static_cast<std::size_t>(decimals);
    if (length > places) {
        std::memcpy(at, digits, length - places);
        at += length - places;
    } else {
        *at++ = '0';
    }
    if (places > 0) {
        *at++ = '.';
        const std::size_t zeros = length < places ? places - length : 0;
        std::memset(at, '0', zeros);
        at += zeros;
        const std::size_t shown = std::min(length, places);
        std::memcpy(at, digits + (length - shown), shown);
        at += shown;
    }
    return static_cast<std::size_t>(at - out);
}

namespace {

// The pairs of decimal digits 00 to 99.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The four digits of a value below 10000, with its leading zeros.
void fourDigits(std::uint32_t value, char* out)
{
    std::memcpy(out, &kDigitPairs[2 * (value / 100)], 2);
    std::memcpy(out + 2, &kDigitPairs[2 * (value % 100)], 2);
}

// The eight digits of a value below 100000000, with its leading zeros, on a machine that keeps the high byte first.
[[maybe_unused]] void eightDigits(std::uint32_t value, char* out)
{
    fourDigits(value / 10000, out);
    fourDigits(value % 10000, out + 4);
}

// The eight digits of a value below 100000000, with its leading zeros, made side by side in one word: the two
// halves of four digits, their hundreds and the rest, then their tens and units, each split by a multiplication
// that is exact in its range.
void eightDigitsAtOnce(std::uint32_t value, char* out)
{
    if constexpr (std::endian::native != std::endian::little) {
        eightDigits(value, out);
    } else {
        const std::uint64_t x = value;
        const std::uint64_t halves = (x / 10000) | ((x % 10000) << 32);
        const std::uint64_t hundreds = ((halves * 10486) >> 20) & ((0x7FULL << 32) | 0x7FULL);
        const std::uint64_t pairs = ((halves - 100 * hundreds) << 16) + hundreds;
        std::uint64_t digits = ((pairs * 103) >> 10) & ((0xFULL << 48) | (0xFULL << 32) | (0xFULL << 16) | 0xFULL);
        digits += (pairs - 10 * digits) << 8;
        digits += 0x3030303030303030ULL;
        std::memcpy(out, &digits, 8);
    }
}

// The count of the first `count` characters at `text` (at most 16, which are all there) up to the last that is no
// '0', one at least.
std::size_t withoutTrailingZeros(const char* text, std::size_t count)
{
    if constexpr (std::endian::native != std::endian::little) {
        while (count > 1 && text[count - 1] == '0')
            --count;
        return count;
    } else {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        std::memcpy(&first, text, 8);
        std::memcpy(&second, text + 8, 8);
        // Zero bytes for the zeros, and for the characters past the count.
        const auto within = [](std::size_t bytes) { return bytes >= 8 ? ~0ULL : (1ULL << (8 * bytes)) - 1; };
        first = (first ^ 0x3030303030303030ULL) & within(count);
        second = count > 8 ? (second ^ 0x3030303030303030ULL) & within(count - 8) : 0;
        if (second != 0)
            return 8 + static_cast<std::size_t>(63 - std::countl_zero(second)) / 8 + 1;
        if (first != 0)
            return static_cast<std::size_t>(63 - std::countl_zero(first)) / 8 + 1;
        return 1;
    }
}

// The count of decimal digits of a value, one for zero.
int digitCount(std::uint64_t value)
{
    // bit_width log10(2), rounded down, is the count less one or the count itself.
    const auto estimate = static_cast<std::size_t>((std::bit_width(value | 1) * 1233) >> 12);
    return static_cast<int>(estimate) + (value >= kPowersOfTenInWords[estimate] ? 1 : 0);
}

// The fixed notation that formatReal writes for a finite value of binary fraction, made from its exact scaled
// integer: the digits without a minus sign for zero, the decimals without their trailing zeros, ".0" after a whole
// number when p > 0. Answers 0 when the value is out of its reach (its scaled integer exceeds 64 bits, or the value
// is a whole number above 2^52 or smaller than 2^-76), and the general steps take it.
std::size_t shortFixed(double value, int decimals, int p, char* out)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::uint64_t scaledWhole = 0;
    if (!scaledDigits(bits, decimals, scaledWhole))
        return 0;
    // All twenty digits with their leading zeros, then the whole part and the decimals cut from them in copies of
    // one size, each longer than what it keeps: the room behind them takes the rest.
    char digits[40] = {};
    const std::uint64_t high = scaledWhole / 10000000000000000ULL;
    const std::uint64_t low = scaledWhole % 10000000000000000ULL;
    if (high != 0)
        fourDigits(static_cast<std::uint32_t>(high), digits);
    else
        std::memcpy(digits, "0000", 4);
    eightDigitsAtOnce(static_cast<std::uint32_t>(low / 100000000ULL), digits + 4);
    eightDigitsAtOnce(static_cast<std::uint32_t>(low % 100000000ULL), digits + 12);
    const auto places = static_cast<std::size_t>(decimals);
    const auto length = static_cast<std::size_t>(digitCount(scaledWhole));
    char* at = out;
    // A value that rounds to zero loses its sign.
    if ((bits >> 63) != 0 && scaledWhole != 0)
        *at++ = '-';
    if (length > places) {
        std::memcpy(at, digits + 20 - length, 20);
        at += length - places;
    } else {
        *at++ = '0';
    }
    if (places == 0) {
        if (p > 0) {
            *at++ = '.';
            *at++ = '0';
        }
        return static_cast<std::size_t>(at - out);
    }
    *at++ = '.';
    std::memcpy(at, digits + 20 - places, 16);
    return static_cast<std::size_t>(at + withoutTrailingZeros(at, places) - out);
}

// Whether a finite value shows no digit other than 0 with `decimals` decimals.
bool roundsToZero(double value, int decimals)
{
    std::uint64_t whole = 0;
    // Out of the scaled integer's reach are magnitudes below 2^-76, far below the last of 16 decimals.
    if (!scaledDigits(std::bit_cast<std::uint64_t>(value), decimals, whole))
        return std::fabs(value) < 1.0;
    return whole == 0;
}

// The exponent form of a finite value: one digit, the point and the decimals, never more than 16 significant in
// all, "E", the sign and the exponent with all its digits, so that a magnitude of 1E+100 or more, or below 1E-99,
// reads back as itself. Near the largest double sixteen digits round past it, and the shortest digits that read
// back take their place; with `exact`, they also take the place of sixteen digits that read back as another value.
std::size_t exponentForm(double value, int p, bool exact, char* out)
{
    char* const start = out;
    const int digits = std::min(p, kMostSignificant - 1);
    char scientific[64];
    auto sciEnd =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific, digits);
    double readBack = 0.0;
    const auto read = std::from_chars(scientific, sciEnd.ptr, readBack);
    if (read.ec == std::errc::result_out_of_range || (exact && readBack != value))
        sciEnd = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    std::size_t used = static_cast<std::size_t>(sciEnd.ptr - scientific);
    char* e = static_cast<char*>(std::memchr(scientific, 'e', used));
    const std::size_t mantissa = static_cast<std::size_t>(e - scientific);
    std::memcpy(out, scientific, mantissa);
    out += mantissa;
    *out++ = 'E';
    *out++ = e[1];
    // The exponent as the standard conversion gives it: two digits at least (E+05, E+300).
    const std::size_t exponentLength = used - mantissa - 2;
    std::memcpy(out, e + 2, exponentLength);
    out += exponentLength;
    return static_cast<std::size_t>(out - start);
}

} // namespace

std::size_t formatReal(double value, std::int32_t precision, char* out)
{
    const int p = precision < 0 ? 0 : (precision > 16 ? 16 : precision);
    char* const start = out;
    // A whole number within 32 bits is the integer it converts to; no value out of range, infinite or not a
    // number passes the range test.
    if (value >= -2147483648.0 && value <= 2147483647.0 &&
        static_cast<double>(static_cast<std::int64_t>(value)) == value) {
        const auto whole = static_cast<std::int64_t>(value);
        char* end = std::to_chars(out, out + 24, whole).ptr;
        if (p > 0) {
            *end++ = '.';
            *end++ = '0';
        }
        return static_cast<std::size_t>(end - start);
    }
    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
        const std::size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        return length;
    }
    // Fixed notation with at most 16 significant digits: the decimals go first.
    const double magnitude = std::fabs(value);
    const int exponent = decimalExponent(magnitude);
    int decimals = p;
    if (exponent >= 0)
        decimals = std::min(p, std::max(0, kMostSignificant - (exponent + 1)));
    else
        decimals = std::min(p, kMostSignificant - exponent - 1);
    // At the full precision a value that sixteen decimals round to zero is not lost: it takes the exponent form,
    // with the digits that read back as itself. The smallest normal double marks a point as unset, and no decimal
    // text of sixteen digits reads back as it.
    if (p == kMostSignificant && exponent < -kMostSignificant && roundsToZero(value, decimals))
        return exponentForm(value, p, true, out);
    if (const std::size_t shortLength = shortFixed(value, decimals, p, out))
        return shortLength;
    char fixed[400];
    std::size_t length = fixedDecimal(value, decimals, fixed);
    if (length > kLongestFixed)
        return exponentForm(value, p, false, out);
    std::memcpy(out, fixed, length);
    // A value that rounds to minus zero loses its sign.
    if (out[0] == '-') {
        bool zero = true;
        for (std::size_t i = 1; i < length && zero; ++i)
            zero = out[i] == '0' || out[i] == '.';
        if (zero) {
            std::memmove(out, out + 1, length - 1);
            --length;
        }
    }
    if (std::memchr(out, '.', length)) {
        while (length > 2 && out[length - 1] == '0' && out[length - 2] != '.')
            --length;
    } else if (p > 0) {
        out[length++] = '.';
        out[length++] = '0';
    }
    return length;
}

void WrittenIds::grow()
{
    std::vector<std::uint64_t> old(mSlots.empty() ? 64 : mSlots.size() * 2, 0);
    old.swap(mSlots);
    const std::size_t mask = mSlots.size() - 1;
    for (const std::uint64_t value : old) {
        if (value == 0)
            continue;
        std::size_t at = place(value, mask);
        while (mSlots[at] != 0)
            at = (at + 1) & mask;
        mSlots[at] = value;
    }
}

// ---- the port ----

ZtxOutPort::ZtxOutPort(kodb::platform::File& file, std::int32_t precision, bool utf8)
    : mFile(file), mPrecision(precision), mUtf8(utf8), mBuffer(kBufferSize),
      mCodePage(utf8 ? nullptr : kodb::codePageTable(kodb::systemCodePage()))
{}

ZtxOutPort::~ZtxOutPort() = default;

void ZtxOutPort::makeRoom(std::size_t size)
{
    (void)flush();
    if (size > mBuffer.size())
        mBuffer.resize(size);
}

bool ZtxOutPort::flush()
{
    if (mFailed) {
        mUsed = 0;
        return false;
    }
    std::size_t written = 0;
    if (mUsed &&
        (mFile.write(mBuffer.data(), mUsed, written) != kodb::platform::SystemError::success || written != mUsed))
        mFailed = true;
    mUsed = 0;
    return !mFailed;
}

void ZtxOutPort::writeRaw(const void* bytes, std::size_t size)
{
    // An empty chunk may come without bytes at all.
    if (size != 0)
        std::memcpy(room(size), bytes, size);
}

void ZtxOutPort::endLine()
{
    char* at = room(2);
    at[0] = '\r';
    at[1] = '\n';
}

// Right-aligns the decimal digits of a value in a field.
static std::size_t alignedDecimal(char* out, std::int64_t value, std::size_t width)
{
    if (value >= 0) {
        // Codes and most integers are short and not negative: their digits are made from the right.
        char digits[24];
        char* first = digits + sizeof digits;
        auto rest = static_cast<std::uint64_t>(value);
        do {
            *--first = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        const auto length = static_cast<std::size_t>(digits + sizeof digits - first);
        const std::size_t pad = length < width ? width - length : 0;
        for (std::size_t i = 0; i < pad; ++i)
            out[i] = ' ';
        for (std::size_t i = 0; i < length; ++i)
            out[pad + i] = first[i];
        return pad + length;
    }
    char digits[24];
    const std::size_t length = static_cast<std::size_t>(std::to_chars(digits, digits + 24, value).ptr - digits);
    std::size_t pad = length < width ? width - length : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, digits, length);
    return pad + length;
}

void ZtxOutPort::writeOtherCode(std::int16_t code)
{
    if (binary()) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)};
        writeRaw(bytes, 2);
        return;
    }
    char line[16];
    const std::size_t length = alignedDecimal(line, code, 3);
    writeRaw(line, length);
    endLine();
}

void ZtxOutPort::writeInt16(std::int16_t value)
{
    if (binary()) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        writeRaw(bytes, 2);
        return;
    }
    char line[16];
    writeRaw(line, alignedDecimal(line, value, 6));
    endLine();
}

void ZtxOutPort::writeInt32(std::int32_t value)
{
    if (binary()) {
        const auto u = static_cast<std::uint32_t>(value);
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                       static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
        writeRaw(bytes, 4);
        return;
    }
    char line[16];
    writeRaw(line, alignedDecimal(line, value, 9));
    endLine();
}

void ZtxOutPort::writeBoolean(bool value)
{
    if (binary()) {
        const std::uint8_t byte = value ? 1 : 0;
        writeRaw(&byte, 1);
        return;
    }
    writeInt16(value ? 1 : 0);
}

// Taken into the filer's steps that write reals, a point's three among them.
[[gnu::always_inline]] inline void ZtxOutPort::writeReal(double value, std::int32_t precision)
{
    if (binary()) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        writeRaw(bytes, 8);
        return;
    }
    // Formatted in place, the line's end after it, and the room it did not take given back.
    constexpr std::size_t kRoom = 64;
    char* at = room(kRoom);
    const std::size_t length = formatReal(value, precision, at);
    at[length] = '\r';
    at[length + 1] = '\n';
    mUsed -= kRoom - (length + 2);
}

void ZtxOutPort::writeReal(double value)
{
    writeReal(value, mPrecision);
}

std::size_t ZtxOutPort::encodeAbove127(char32_t c, char* out) const
{
    if (mUtf8) {
        if (c < 0x800) {
            out[0] = static_cast<char>(0xC0 | (c >> 6));
            out[1] = static_cast<char>(0x80 | (c & 0x3F));
            return 2;
        }
        if (c < 0x10000) {
            out[0] = static_cast<char>(0xE0 | (c >> 12));
            out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (c & 0x3F));
            return 3;
        }
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        return 4;
    }
    // Older versions keep the file in the system's code page: a character that it holds is written as its bytes,
    // a user-defined character by its double-byte code, every other one by its code as an escape, which the reader
    // turns back.
    std::uint16_t code = 0;
    std::uint32_t userPage = 0;
    if (c < 0x10000 && KoCodePage::DBCSForUserDefinedUnicode(code, static_cast<char16_t>(c)) && code &&
        KoCodePage::CodepageForUserDefinedUnicode(userPage, static_cast<char16_t>(c)) && userPage) {
        std::memcpy(out, "\\M+", 3);
        out[3] = static_cast<char>('0' + KoCodePage::CodePageToCodePageIndex(userPage) % 10);
        for (int i = 0; i < 4; ++i)
            out[4 + i] = kHexDigits[(code >> (12 - 4 * i)) & 0xF];
        return 8;
    }
    code = mCodePage && c < 0x10000 ? mCodePage->encode(static_cast<char16_t>(c)) : 0;
    if (code >= 0x80 && code < 0x100) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code >= 0x100) {
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code & 0xFF);
        return 2;
    }
    auto escape = [](char16_t unit, char* at) {
        std::memcpy(at, "\\U+", 3);
        for (int i = 0; i < 4; ++i)
            at[3 + i] = kHexDigits[(unit >> (12 - 4 * i)) & 0xF];
    };
    if (c < 0x10000) {
        escape(static_cast<char16_t>(c), out);
        return 7;
    }
    escape(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), out);
    escape(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), out + 7);
    return 14;
}

void ZtxOutPort::writeString(const char16_t* text)
{
    const bool asText = !binary();
    if (text) {
        for (const char16_t* at = text; *at; ++at) {
            // A run of characters that stand for themselves is copied as it is found, into room for a part of it
            // at a time; the room it did not take is given back.
            while (*at >= 32 && *at < 128 && *at != u'^') {
                constexpr std::size_t kPart = 64;
                char* const out = room(kPart);
                std::size_t taken = 0;
                // One unsigned comparison tells the characters from 32 to 127.
                const auto plain = [](char16_t c) { return static_cast<std::uint16_t>(c - 32) < 96 && c != u'^'; };
                // Four at a time, each looked at only once the one before it stood for itself and so was no end.
                while (taken <= kPart - 4) {
                    if (!plain(at[0]))
                        break;
                    out[taken] = static_cast<char>(at[0]);
                    if (!plain(at[1])) {
                        at += 1;
                        taken += 1;
                        break;
                    }
                    out[taken + 1] = static_cast<char>(at[1]);
                    if (!plain(at[2])) {
                        at += 2;
                        taken += 2;
                        break;
                    }
                    out[taken + 2] = static_cast<char>(at[2]);
                    if (!plain(at[3])) {
                        at += 3;
                        taken += 3;
                        break;
                    }
                    out[taken + 3] = static_cast<char>(at[3]);
                    at += 4;
                    taken += 4;
                }
                for (; taken < kPart && plain(*at); ++at)
                    out[taken++] = static_cast<char>(*at);
                mUsed -= kPart - taken;
            }
            if (*at == 0)
                break;
            char32_t c = *at;
            if (c >= 0xD800 && c < 0xDC00 && at[1] >= 0xDC00 && at[1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (at[1] - 0xDC00);
                ++at;
            }
            if (c >= 32 && c < 128) {
                char* out = room(asText && c == '^' ? 2 : 1);
                out[0] = static_cast<char>(c);
                if (asText && c == '^')
                    out[1] = ' ';
            } else if (c < 32) {
                if (asText) {
                    char* out = room(2);
                    out[0] = '^';
                    out[1] = static_cast<char>(c + 64);
                } else {
                    *room(1) = static_cast<char>(c);
                }
            } else {
                char bytes[kLongestEncoding];
                const std::size_t size = encodeAbove127(c, bytes);
                std::memcpy(room(size), bytes, size);
            }
        }
    }
    if (asText)
        endLine();
    else
        *room(1) = '\0';
}

void ZtxOutPort::writeHex(std::uint64_t value)
{
    // The digits without leading zeros, one at least; a text's end after them.
    const int digits = value == 0 ? 1 : (64 - std::countl_zero(value) + 3) / 4;
    char* const out = room(static_cast<std::size_t>(digits) + (binary() ? 1 : 2));
    for (int i = 0; i < digits; ++i)
        out[i] = kHexDigits[(value >> (4 * (digits - 1 - i))) & 0xF];
    if (binary()) {
        out[digits] = '\0';
        return;
    }
    out[digits] = '\r';
    out[digits + 1] = '\n';
}

bool ZtxOutPort::readsBackWhole(const char16_t* text) const
{
    // What the reader keeps: of a binary text its first kZtxLongestText bytes; of a text line its first
    // kZtxLongestLine bytes, of which it decodes kZtxLongestText units (a caret pair, or the bytes of one character
    // of UTF-8 or of a double-byte code page, make one unit or two; an escape is turned back only afterwards).
    const bool asText = !binary();
    std::size_t bytes = 0;
    std::size_t units = 0;
    for (const char16_t* at = text ? text : u""; *at; ++at) {
        char32_t c = *at;
        if (c >= 0xD800 && c < 0xDC00 && at[1] >= 0xDC00 && at[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (at[1] - 0xDC00);
            ++at;
        }
        if (c < 128) {
            bytes += asText && (c < 32 || c == '^') ? 2 : 1;
            ++units;
            continue;
        }
        char encoded[kLongestEncoding];
        const std::size_t size = encodeAbove127(c, encoded);
        bytes += size;
        // Escapes stand for themselves until the whole text is read; a character of UTF-8 decodes as itself.
        units += encoded[0] == '\\' ? size : mUtf8 && c >= 0x10000 ? 2 : 1;
    }
    return asText ? bytes <= kZtxLongestLine && units <= kZtxLongestText : bytes <= kZtxLongestText;
}

void ZtxOutPort::writeChunk(const std::uint8_t* bytes, std::size_t size)
{
    if (binary()) {
        const std::uint8_t length = static_cast<std::uint8_t>(size);
        writeRaw(&length, 1);
        writeRaw(bytes, size);
        return;
    }
    char* out = room(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
    }
    endLine();
}

// ---- the filer ----

ZtxOutFiler::ZtxOutFiler(kodb::platform::File& file, std::int32_t precision, KoDb::KoDbZsfVersion version,
                         KoDb::MaintenanceReleaseVersion maintenance)
    : mPort(file, precision, static_cast<std::int32_t>(version) >= KoDb::kZsf2010Beta), mDefaultPrecision(precision),
      mVersion(version), mMaintenance(maintenance)
{}

ZtxOutFiler::~ZtxOutFiler() = default;

std::int32_t ZtxOutFiler::rewindFiler()
{
    KODB_FATAL(u"dbztxout 1");
}

Tarn::ErrorStatus ZtxOutFiler::readResBuf(resbuf*)
{
    KODB_FATAL(u"dbztxout 2");
}

Tarn::ErrorStatus ZtxOutFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                          KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = mVersion;
    maintenance = mMaintenance;
    return Tarn::eOk;
}

bool ZtxOutFiler::order(std::int16_t code)
{
    while (mOrderState >= 0 && mOrderState < kOrderLength) {
        std::int16_t entry = kOrder[mOrderState++];
        // An entity whose first group after the handle is not its layer keeps its handle in front.
        if (mOrderState == 1 && code != kLayerName) {
            mOrderState = kOrderLength;
            entry = kHandle;
        }
        const std::int32_t saved = mOrderState;
        if (entry == kHandle) {
            mOrderState = kOrderOff;
            (void)writeKoDbHandle(kHandle, mDeferredHandle);
            mOrderState = saved;
        } else if (entry == kPaperSpace && m67Pending) {
            mOrderState = kOrderOff;
            m67Pending = false;
            (void)writeInt16(kPaperSpace, mDeferred67);
            mOrderState = saved;
        }
        if (entry == code)
            break;
    }
    return mStatus == Tarn::eOk;
}

[[gnu::always_inline]] inline bool ZtxOutFiler::begin(std::int16_t code)
{
    // Only an entity's first groups have held-back groups to place before them.
    if (mOrderState >= 0 && mOrderState < kOrderLength) {
        if (!order(code))
            return false;
    } else if (mStatus != Tarn::eOk) {
        return false;
    }
    if (mPort.failed()) {
        mStatus = Tarn::eFilerError;
        return false;
    }
    mPort.writeCode(code);
    return true;
}

Tarn::ErrorStatus ZtxOutFiler::end()
{
    if (mStatus == Tarn::eOk && mPort.failed())
        mStatus = Tarn::eFilerError;
    return mStatus;
}

Tarn::ErrorStatus ZtxOutFiler::writeObjectId(std::int16_t code, const KoDbObjectId& id)
{
    const KoDbGroupCodeType type = kodbGroupCodeToType(code);
    if (type == kKoDbTypeText) {
        // A record referred to by a text group stands in the file by its name: a table record by its own, an
        // object of a dictionary (a multiline or table style) by its key there.
        // Both opens are held, so that a failed allocation while the name is copied leaves neither open.
        std::u16string name;
        if (const KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
            !id.isNull() && object.status() == Tarn::eOk) {
            const char16_t* text = nullptr;
            if (auto* record = KoDbSymbolTableRecord::cast(object.object())) {
                if (record->getName(text) == Tarn::eOk)
                    name = text ? text : u"";
            } else if (const KoDbObjectPointer<KoDbDictionary> owner(object->ownerId(), KoDb::kForRead);
                       owner.status() == Tarn::eOk) {
                KoString key;
                if (owner->nameAt(id, key) == Tarn::eOk)
                    name = key.kwszPtr();
            }
        }
        return writeString(code, name.c_str());
    }
    if (!kodbIsObjectIdType(type)) {
        if (mStatus == Tarn::eOk)
            mStatus = Tarn::eInvalidZtxCode;
        return mStatus;
    }
    const KoDbHandle handle = id.isNull() ? KoDbHandle() : id.handle();
    if (mCollect && !id.isNull() && (type == kKoDbTypeHardOwnershipId || type == kKoDbTypeSoftOwnershipId) &&
        mQueued.insert(id.asValue()))
        mOwned.push_back(id);
    if (!begin(code))
        return mStatus;
    mPort.writeHex(handle.value());
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writeInt8(std::int16_t code, std::int8_t value)
{
    if (code != 280)
        return writeInt16(code, value);
    if (!begin(code))
        return mStatus;
    mPort.writeInt16(value);
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writeString(std::int16_t code, const KoString& value)
{
    return writeString(code, value.kwszPtr());
}

Tarn::ErrorStatus ZtxOutFiler::writeString(std::int16_t code, const char16_t* value)
{
    if (!begin(code))
        return mStatus;
    if (code == kVariableName && value && !mRenamedVariable.first.empty() && mRenamedVariable.first == value)
        value = mRenamedVariable.second.c_str();
    mPort.writeString(value ? value : u"");
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writeBChunk(std::int16_t code, const kds_binary& chunk)
{
    if (!begin(code))
        return mStatus;
    const std::size_t size = chunk.clen > 0 ? static_cast<std::size_t>(chunk.clen) : 0;
    if (mPort.binary() && size > 127) {
        // One length byte holds no more in the binary form; the chunk would be read back as groups.
        mStatus = Tarn::eInvalidInput;
        return mStatus;
    }
    mPort.writeChunk(reinterpret_cast<const std::uint8_t*>(chunk.buf), size);
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writeKoDbHandle(std::int16_t code, const KoDbHandle& handle)
{
    if (code == kHandle && mOrderState == kOrderArmed) {
        mDeferredHandle = handle;
        mOrderState = 0;
        return mStatus;
    }
    if (!begin(code))
        return mStatus;
    mPort.writeHex(handle.value());
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writeInt32(std::int16_t code, std::int32_t value)
{
    if (!begin(code))
        return mStatus;
    mPort.writeInt32(value);
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writeInt16(std::int16_t code, std::int16_t value)
{
    if (code == kPaperSpace && mOrderState >= 0 && mOrderState <= 5) {
        mDeferred67 = value;
        m67Pending = true;
        return mStatus;
    }
    if (!begin(code))
        return mStatus;
    if (isBoolean(code))
        mPort.writeBoolean(value != 0);
    else
        mPort.writeInt16(value);
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writeUInt32(std::int16_t code, std::uint32_t value)
{
    return writeInt32(code, static_cast<std::int32_t>(value));
}

Tarn::ErrorStatus ZtxOutFiler::writeUInt16(std::int16_t code, std::uint16_t value)
{
    return writeInt16(code, static_cast<std::int16_t>(value));
}

Tarn::ErrorStatus ZtxOutFiler::writeUInt8(std::int16_t code, std::uint8_t value)
{
    return writeInt16(code, static_cast<std::int16_t>(value));
}

Tarn::ErrorStatus ZtxOutFiler::writeBoolean(std::int16_t code, std::int32_t value)
{
    return writeInt16(code, static_cast<std::int16_t>(value));
}

Tarn::ErrorStatus ZtxOutFiler::writeBool(std::int16_t code, bool value)
{
    return writeInt16(code, value ? 1 : 0);
}

std::int32_t ZtxOutFiler::callPrecision(std::int32_t precision) const
{
    if (precision >= 0)
        return precision;
    return mDefaultPrecision >= 0 ? mDefaultPrecision : mPort.precision();
}

void ZtxOutFiler::writeRealAt(std::int16_t code, double value, std::int32_t precision)
{
    if (!begin(code))
        return;
    mPort.writeReal(value, precision);
}

Tarn::ErrorStatus ZtxOutFiler::writeDouble(std::int16_t code, double value, std::int32_t precision)
{
    double written = isAngle(code) ? value * kDegreesPerRadian : value;
    if (std::isfinite(value) && !std::isfinite(written)) {
        // An angle too large for degrees is written as the angle of the same direction within a half turn: the
        // sine and cosine reduce it by whole turns of the exact circle, which no multiple of a rounded 2π does.
        written = std::atan2(std::sin(value), std::cos(value)) * kDegreesPerRadian;
    }
    writeRealAt(code, written, callPrecision(precision));
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writePoint2d(std::int16_t code, const KoGePoint2d& value, std::int32_t precision)
{
    const std::int32_t p = callPrecision(precision);
    writeRealAt(code, value.x, p);
    writeRealAt(static_cast<std::int16_t>(code + kPointYCodeOffset), value.y, p);
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writePoint3d(std::int16_t code, const KoGePoint3d& value, std::int32_t precision)
{
    const std::int32_t p = isNormal(code) ? 16 : callPrecision(precision);
    writeRealAt(code, value.x, p);
    writeRealAt(static_cast<std::int16_t>(code + kPointYCodeOffset), value.y, p);
    writeRealAt(static_cast<std::int16_t>(code + kPointZCodeOffset), value.z, p);
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writeVector2d(std::int16_t code, const KoGeVector2d& value, std::int32_t precision)
{
    return writePoint2d(code, KoGePoint2d(value.x, value.y), precision);
}

Tarn::ErrorStatus ZtxOutFiler::writeVector3d(std::int16_t code, const KoGeVector3d& value, std::int32_t precision)
{
    return writePoint3d(code, KoGePoint3d(value.x, value.y, value.z), precision);
}

Tarn::ErrorStatus ZtxOutFiler::writeScale3d(std::int16_t code, const KoGeScale3d& value, std::int32_t precision)
{
    return writePoint3d(code, KoGePoint3d(value.sx, value.sy, value.sz), precision);
}

Tarn::ErrorStatus ZtxOutFiler::writeEmbeddedObjectStart()
{
    (void)writeString(kEmbeddedObject, u"Embedded Object");
    return mStatus;
}

Tarn::ErrorStatus ZtxOutFiler::writeEOF()
{
    (void)order(-1);
    return end();
}

Tarn::ErrorStatus ZtxOutFiler::writeThumbnailImage(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return mStatus;
    (void)writeString(kRecordType, u"SECTION");
    (void)writeString(kSectionName, u"THUMBNAILIMAGE");
    if (writeUInt32(kThumbnailSize, static_cast<std::uint32_t>(bytes.size())) == Tarn::eOk) {
        for (std::size_t at = 0; at < bytes.size(); at += 127) {
            kds_binary chunk{static_cast<std::int16_t>(std::min<std::size_t>(127, bytes.size() - at)),
                             reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data() + at))};
            if (writeBChunk(kThumbnailChunk, chunk) != Tarn::eOk)
                break;
        }
    }
    (void)writeString(kRecordType, u"ENDSEC");
    return mStatus;
}

void ZtxOutFiler::writeOwnedObjectLater(const KoDbObjectId& id)
{
    if (mCollect && !id.isNull() && mQueued.insert(id.asValue()))
        mOwned.push_back(id);
}

KoDbObjectId ZtxOutFiler::takeOwnedObject()
{
    if (mOwned.empty())
        return KoDbObjectId::kNull;
    const KoDbObjectId id = mOwned.front();
    mOwned.pop_front();
    return id;
}

} // namespace kodb::ztx

bool kodbZtxFilerKeepsName(const KoDbZtxFiler& filer, const char16_t* name)
{
    if (filer.filerType() != KoDb::kFileFiler || !name)
        return true;
    if (const auto* file = dynamic_cast<const kodb::ztx::ZtxOutFiler*>(&filer))
        return file->port().readsBackWhole(name);
    return std::char_traits<char16_t>::length(name) <= kZtxLongestText;
}
