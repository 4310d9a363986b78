#include "formats/ztx/ztx_parser.h"

#include <kodb/database/ids/handle.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/resbuf/group_code_table.h"
#include "formats/ztx/ztx_file_groups.h"
#include "formats/ztx/ztx_out_filer.h"
#include "foundation/basics/little_endian.h"
#include "foundation/strings/ascii_case.h"

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/text/code_page_table.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

namespace kodb::ztx {

namespace {

constexpr std::size_t kBufferSize = 32768;
constexpr std::size_t kLongestLine = kZtxLongestLine;
constexpr std::size_t kLongestText = kZtxLongestText;

struct VersionName
{
    const char16_t* name;
    std::int32_t number;
};

constexpr VersionName kVersionNames[] = {
    {u"MC0.0", 0},   {u"KO1.2", 1},   {u"KO1.40", 2},  {u"KO1.50", 3},  {u"KO2.10", 5},  {u"KO2.20", 4},
    {u"KO2.21", 6},  {u"KO2.22", 7},  {u"KO1001", 8},  {u"KO1002", 9},  {u"KO1003", 10}, {u"KO1004", 11},
    {u"KO1005", 12}, {u"KO1006", 13}, {u"KO1007", 14}, {u"KO1008", 15}, {u"KO1009", 16}, {u"KO1010", 17},
    {u"KO1011", 18}, {u"KO1012", 19}, {u"KO1013", 20}, {u"KO1014", 21}, {u"KO1500", 22}, {u"KO1015", 23},
    {u"KO402a", 24}, {u"KO402b", 25}, {u"VU1018", 25}, {u"KO701a", 26}, {u"RE1021", 27},
};

// How the exchange format files the stored type of each code: a number in its decimal (or little-endian) form,
// an id of any kind as its handle's hexadecimal text, and a point as three reals, its x under the point's code and
// its y and z under the codes ten and twenty above. A code is of the format only when the table gives it a type or
// it holds the y or z of a point code; every other code is refused.
constexpr std::int32_t kPointYCodeOffset = 10;
constexpr std::int32_t kPointZCodeOffset = 20;

constexpr KoDbGroupCodeType exchangeType(std::int32_t code)
{
    const KoDbGroupCodeType own = kodb::groupCodeTypeInTable(code);
    if (own != kKoDbTypeUnknown)
        return own;
    const bool coordinate = kodb::groupCodeTypeInTable(code - kPointYCodeOffset) == kKoDbTypePoint ||
                            kodb::groupCodeTypeInTable(code - kPointZCodeOffset) == kKoDbTypePoint;
    return coordinate ? kKoDbTypeReal : kKoDbTypeUnknown;
}

// Two distinctions are the format's own: the reals of 50 to 59 are angles, filed in degrees, and the 8-bit
// integers of 290 to 299 are booleans.
constexpr std::int32_t kFirstAngleCode = 50;
constexpr std::int32_t kLastAngleCode = 59;
constexpr std::int32_t kFirstBooleanCode = 290;
constexpr std::int32_t kLastBooleanCode = 299;

constexpr bool knownCode(std::int32_t code)
{
    return code >= 0 && exchangeType(code) != kKoDbTypeUnknown;
}

constexpr RawGroup::Kind kindOf(std::int32_t code)
{
    switch (exchangeType(code)) {
    case kKoDbTypeReal:
    case kKoDbTypePoint:
        return code >= kFirstAngleCode && code <= kLastAngleCode ? RawGroup::Kind::kAngle : RawGroup::Kind::kReal;
    case kKoDbTypeInt32: return RawGroup::Kind::kLong;
    case kKoDbTypeInt16: return RawGroup::Kind::kShort;
    case kKoDbTypeInt8:
        return code >= kFirstBooleanCode && code <= kLastBooleanCode ? RawGroup::Kind::kBoolean
                                                                     : RawGroup::Kind::kShort;
    case kKoDbTypeBinaryChunk: return RawGroup::Kind::kChunk;
    default: return RawGroup::Kind::kText; // texts, and ids as their handles
    }
}

// The bytes that stand for themselves in a text and begin nothing: all below 0x80 but the caret and the backslash.
constexpr auto kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 0x80; ++c)
        plain[static_cast<std::size_t>(c)] = c != '^' && c != '\\';
    return plain;
}();

// The same without the line ends, for texts taken where they lie.
constexpr auto kPlainInLine = [] {
    std::array<bool, 256> plain = kPlainBytes;
    plain['\r'] = false;
    plain['\n'] = false;
    return plain;
}();

// The code of a comment, which a text file may hold between groups.
constexpr std::int32_t kCommentCode = 999;

// Every code that the format knows, by its class: 0 for one it does not know, else one more than the kind of its
// value. No code of 1080 or above is known: those of 5000 and above belong to the result-buffer interface.
constexpr std::int32_t kCodesKnown = 1080;
constexpr auto kCodeClasses = [] {
    std::array<std::uint8_t, kCodesKnown> classes{};
    for (std::int32_t code = 0; code < kCodesKnown; ++code)
        classes[static_cast<std::size_t>(code)] =
            knownCode(code) ? static_cast<std::uint8_t>(static_cast<int>(kindOf(code)) + 1) : 0;
    return classes;
}();
static_assert(!knownCode(kCodesKnown) && !knownCode(kCodesKnown + 9));

// Only blanks may follow a number on its line: a code or value with letters after its digits ("4x") is damaged,
// and taking its digits alone would give another group or value than the one written.
bool onlyBlanksFrom(const char* at, const char* end)
{
    for (; at < end; ++at)
        if (*at != ' ' && *at != '\t')
            return false;
    return true;
}

[[gnu::always_inline]] inline bool parseInteger(std::string_view line, std::int32_t& value)
{
    const char* at = line.data();
    const char* end = at + line.size();
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    if (at < end && *at == '+')
        ++at;
    // Group codes and most values are short: up to nine digits cannot overflow and are taken here.
    const char* digit = at < end && *at == '-' ? at + 1 : at;
    const char* const first = digit;
    std::int32_t magnitude = 0;
    while (digit < end && digit - first < 9 && static_cast<unsigned>(*digit - '0') < 10)
        magnitude = magnitude * 10 + (*digit++ - '0');
    if (digit > first && (digit == end || static_cast<unsigned>(*digit - '0') >= 10)) {
        if (!onlyBlanksFrom(digit, end))
            return false;
        value = first != at ? -magnitude : magnitude;
        return true;
    }
    const auto result = std::from_chars(at, end, value);
    return result.ec == std::errc() && onlyBlanksFrom(result.ptr, end);
}

// A group code as the writers put it, up to four digits after blanks; false for any other form, which the general
// integer reading takes.
bool parseGroupCode(std::string_view line, std::int32_t& code)
{
    std::size_t at = 0;
    while (at < line.size() && line[at] == ' ')
        ++at;
    const std::size_t digits = line.size() - at;
    if (digits == 0 || digits > 4)
        return false;
    std::int32_t value = 0;
    for (; at < line.size(); ++at) {
        const auto digit = static_cast<unsigned>(line[at] - '0');
        if (digit >= 10)
            return false;
        value = value * 10 + static_cast<std::int32_t>(digit);
    }
    code = value;
    return true;
}

// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The eight bytes at `at` as a number when all are digits.
[[gnu::always_inline]] inline bool eightDigits(const char* at, std::uint32_t& value)
{
    if constexpr (std::endian::native != std::endian::little) {
        value = 0;
        for (int i = 0; i < 8; ++i) {
            if (static_cast<unsigned>(at[i] - '0') >= 10)
                return false;
            value = value * 10 + static_cast<unsigned>(at[i] - '0');
        }
        return true;
    } else {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, at, 8);
        // Each byte is a digit when its high half is 3 and adding 6 does not carry into it.
        if (((bytes & 0xF0F0F0F0F0F0F0F0) | (((bytes + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) !=
            0x3333333333333333)
            return false;
        // The first byte is the most significant digit: pairs, then fours, then the eight are joined.
        bytes -= 0x3030303030303030;
        bytes = bytes * 10 + (bytes >> 8);
        bytes = ((bytes & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
                 ((bytes >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
                32;
        value = static_cast<std::uint32_t>(bytes);
        return true;
    }
}

constexpr std::size_t kLargestScaleInWords = std::size(kPowersOfTenInWords) - 1;

// Eight bytes taken least significant first, each less '0': the digits among them are their values.
[[gnu::always_inline]] inline std::uint64_t digitValues(const char* at)
{
    return kodb::loadLe64(reinterpret_cast<const std::uint8_t*>(at)) - 0x3030303030303030;
}

// How many of the first bytes of such a word are digits, 0 to 8. A byte that is no digit, and what borrows or
// carries from it, change only the bytes after it.
[[gnu::always_inline]] inline int leadingDigits(std::uint64_t values)
{
    const std::uint64_t notDigits = (values | (values + 0x7676767676767676)) & 0x8080808080808080;
    return notDigits ? std::countr_zero(notDigits) >> 3 : 8;
}

// The number that the first `count` (1 to 8) digits of such a word make, the first the most significant: pairs,
// then fours, then the eight are joined, the bytes after the digits moved out and zeros before them moved in.
[[gnu::always_inline]] inline std::uint64_t joinDigits(std::uint64_t values, int count)
{
    values <<= 8 * (8 - count);
    values = values * 10 + (values >> 8);
    return ((values & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
            ((values >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
           32;
}

// The run of digits at `at`, looked at a word at a time: how many digits it has, counted to 24, and, when that is
// no more than 19, the number they make. The 24 bytes from `at` must be readable.
[[gnu::always_inline]] inline int digitRun(const char* at, std::uint64_t& number)
{
    const std::uint64_t first = digitValues(at);
    const int head = leadingDigits(first);
    if (head < 8) {
        number = head ? joinDigits(first, head) : 0;
        return head;
    }
    const std::uint64_t second = digitValues(at + 8);
    const int middle = leadingDigits(second);
    if (middle < 8) {
        number = joinDigits(first, 8) * kPowersOfTenInWords[middle] + (middle ? joinDigits(second, middle) : 0);
        return 8 + middle;
    }
    const std::uint64_t third = digitValues(at + 16);
    const int tail = leadingDigits(third);
    if (tail <= 3)
        number = (joinDigits(first, 8) * 100000000 + joinDigits(second, 8)) * kPowersOfTenInWords[tail] +
                 (tail ? joinDigits(third, tail) : 0);
    return 16 + tail;
}

// The double nearest to mantissa / 10^scale, ties to even, as the general conversion gives it, for a mantissa
// above 2^53, which a double need not hold, and a scale of 1 to 19. The quotient is taken in integers to 55 or 56
// bits with its remainder, so that it is rounded once, at the 53rd bit.
[[gnu::always_inline]] inline double nearestQuotient(std::uint64_t mantissa, std::size_t scale)
{
    const std::uint64_t divisor = kPowersOfTenInWords[scale];
    // mantissa * 2^shift / divisor lies in [2^54, 2^56).
    const int shift = 55 - std::bit_width(mantissa) + std::bit_width(divisor);
    const unsigned __int128 numerator = static_cast<unsigned __int128>(mantissa) << (shift > 0 ? shift : 0);
    const unsigned __int128 denominator = static_cast<unsigned __int128>(divisor) << (shift < 0 ? -shift : 0);
    const auto quotient = static_cast<std::uint64_t>(numerator / denominator);
    const bool remainder = numerator != static_cast<unsigned __int128>(quotient) * denominator;
    const int dropped = std::bit_width(quotient) - 53; // 2 or 3
    std::uint64_t kept = quotient >> dropped;
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    const std::uint64_t rest = quotient & ((half << 1) - 1);
    int exponent = dropped - shift;
    if (rest > half || (rest == half && (remainder || (kept & 1)))) {
        if (++kept == (std::uint64_t{1} << 53)) {
            kept >>= 1;
            ++exponent;
        }
    }
    // kept < 2^53 and the exponent lies well inside the normal range: both factors and their product are exact.
    const double power = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + exponent) << 52);
    return static_cast<double>(kept) * power;
}

// A plain decimal (digits, a point, digits) whose digits make an integer that a double holds exactly is that
// integer over an exact power of ten: one correctly rounded division gives the nearest double, as the general
// conversion would; a longer integer of up to 19 digits is divided exactly in integers. False for any other form,
// which the general conversion takes.
bool parsePlainDecimal(const char* at, const char* end, double& value)
{
    const bool negative = at < end && *at == '-';
    const char* digit = negative ? at + 1 : at;
    std::uint64_t mantissa = 0;
    int digits = 0;
    const char* const first = digit;
    while (digit < end && static_cast<unsigned>(*digit - '0') < 10 && digits < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*digit++ - '0');
        ++digits;
    }
    if (digit == first || digit == end || *digit != '.')
        return false;
    const char* const point = ++digit;
    // The decimals come eight at a time while they can.
    std::uint32_t eight = 0;
    while (digits <= 11 && end - digit >= 8 && eightDigits(digit, eight)) {
        mantissa = mantissa * 100000000 + eight;
        digits += 8;
        digit += 8;
    }
    while (digit < end && static_cast<unsigned>(*digit - '0') < 10 && digits < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*digit++ - '0');
        ++digits;
    }
    const auto scale = static_cast<std::size_t>(digit - point);
    const bool exact = mantissa <= (std::uint64_t{1} << 53);
    if (scale == 0 || scale >= std::size(kExactPowersOfTen) || (!exact && scale > kLargestScaleInWords))
        return false;
    if (!onlyBlanksFrom(digit, end))
        return false;
    const double magnitude =
        exact ? static_cast<double>(mantissa) / kExactPowersOfTen[scale] : nearestQuotient(mantissa, scale);
    value = negative ? -magnitude : magnitude;
    return true;
}

bool parseReal(std::string_view line, double& value)
{
    const char* at = line.data();
    const char* end = at + line.size();
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    if (at < end && *at == '+')
        ++at;
    if (parsePlainDecimal(at, end, value))
        return true;
    const auto result = std::from_chars(at, end, value);
    if (result.ec != std::errc())
        return false;
    return onlyBlanksFrom(result.ptr, end);
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Turns the \U+XXXX escapes of a text back into characters.
void convertEscapes(std::u16string& text)
{
    if (text.find(u"\\U+") == std::u16string::npos)
        return;
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 6 < text.size() && text[i + 1] == u'U' && text[i + 2] == u'+') {
            int value = 0;
            bool ok = true;
            for (int k = 0; k < 4 && ok; ++k) {
                const int digit = hexValue(text[i + 3 + k]);
                ok = digit >= 0;
                value = value * 16 + digit;
            }
            if (ok) {
                out.push_back(static_cast<char16_t>(value));
                i += 6;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    text = std::move(out);
}

void appendUtf8(std::string_view bytes, std::size_t& i, std::u16string& out)
{
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = extra == 3 ? (lead & 0x07) : extra == 2 ? (lead & 0x0F) : extra == 1 ? (lead & 0x1F) : lead;
    if (i + static_cast<std::size_t>(extra) >= bytes.size()) {
        out.push_back(static_cast<char16_t>(lead));
        return;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<std::uint8_t>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) {
            out.push_back(static_cast<char16_t>(lead));
            return;
        }
        c = (c << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(extra);
    if (c >= 0x10000) {
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

} // namespace

std::int32_t versionFromName(std::u16string_view name)
{
    for (const VersionName& entry : kVersionNames)
        if (name == entry.name)
            return entry.number;
    return -1;
}

const char16_t* versionName(std::int32_t version)
{
    for (const VersionName& entry : kVersionNames)
        if (entry.number == version)
            return entry.name;
    return nullptr;
}

KoDbZtxinParser::KoDbZtxinParser() : mBuffer(kBufferSize) {}

KoDbZtxinParser::~KoDbZtxinParser() = default;

Tarn::ErrorStatus KoDbZtxinParser::create(const std::u16string& fileName)
{
    using namespace kodb::platform;
    // A file or folder that is not there is told apart, as a drawing-file read tells it; any other file that
    // cannot be opened is no exchange file to read.
    if (const SystemError opened =
            mFile.open(fileName, FileAccess::read, FileShare::readWrite, FileDisposition::openExisting);
        opened != SystemError::success)
        return opened == SystemError::fileNotFound || opened == SystemError::pathNotFound ? Tarn::eFileNotFound
                                                                                          : Tarn::eBadZtxFile;
    char head[kBinarySentinelSize] = {};
    std::size_t got = 0;
    if (mFile.read(head, sizeof head, got) != SystemError::success)
        return Tarn::eBadZtxFile;
    mBinary = got >= kBinarySentinelCompared && std::memcmp(head, kBinarySentinel, kBinarySentinelCompared) == 0;
    std::uint64_t start = 0;
    if (mBinary) {
        std::uint8_t codeBytes[2] = {};
        std::size_t two = 0;
        (void)mFile.readAt(kBinarySentinelSize, codeBytes, 2, two);
        mTwoByteCodes = two == 2 && codeBytes[0] == 0 && codeBytes[1] == 0;
        start = kBinarySentinelSize;
    }
    mOpened = true;
    returnTo(Mark{start, 0});
    return Tarn::eOk;
}

bool KoDbZtxinParser::isEmpty()
{
    std::uint64_t size = 0;
    return mOpened && mFile.size(size) == kodb::platform::SystemError::success && size == 0;
}

bool KoDbZtxinParser::fill()
{
    mBase += mEnd;
    mAt = 0;
    mEnd = 0;
    std::size_t got = 0;
    if (mFile.readAt(mBase, mBuffer.data(), mBuffer.size(), got) != kodb::platform::SystemError::success)
        return false;
    mEnd = got;
    return got > 0;
}

int KoDbZtxinParser::peekByte()
{
    if (mAt >= mEnd && !fill())
        return -1;
    return static_cast<std::uint8_t>(mBuffer[mAt]);
}

int KoDbZtxinParser::takeByte()
{
    const int byte = peekByte();
    if (byte >= 0)
        ++mAt;
    return byte;
}

bool KoDbZtxinParser::takeBytes(void* out, std::size_t size)
{
    auto* bytes = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        if (mAt >= mEnd && !fill())
            return false;
        const std::size_t part = std::min(size, mEnd - mAt);
        std::memcpy(bytes, mBuffer.data() + mAt, part);
        mAt += part;
        bytes += part;
        size -= part;
    }
    return true;
}

// One line of the text form without its end; false at the end of the file. Most lines end inside the buffer:
// they are looked at where they lie.
inline bool KoDbZtxinParser::readLine(std::string& storage, std::string_view& text)
{
    if (mAt < mEnd) {
        const char* start = mBuffer.data() + mAt;
        if (const auto* stop = static_cast<const char*>(std::memchr(start, '\n', mEnd - mAt))) {
            const auto part = static_cast<std::size_t>(stop - start);
            text = std::string_view(start, std::min(part, kLongestLine));
            mAt += part + 1;
            if (!text.empty() && text.back() == '\r')
                text.remove_suffix(1);
            ++mLine;
            return true;
        }
    }
    return readLineAcrossBuffers(storage, text);
}

// A group code line as the writers put it, taken where it lies in the buffer: up to four digits after blanks, then
// the end of the line. False, with nothing taken, for any other line, which the general reading takes.
[[gnu::always_inline]] inline bool KoDbZtxinParser::takeCodeLine(std::int32_t& code)
{
    const char* at = mBuffer.data() + mAt;
    const char* const end = mBuffer.data() + mEnd;
    // The writers put codes below 1000 in three places, right-aligned.
    std::size_t length = 0;
    if (end - at >= 5 && at[3] == '\r' && at[4] == '\n')
        length = 5;
    else if (end - at >= 4 && at[3] == '\n')
        length = 4;
    if (length != 0) {
        const auto d0 = static_cast<unsigned>(at[0] - '0');
        const auto d1 = static_cast<unsigned>(at[1] - '0');
        const auto d2 = static_cast<unsigned>(at[2] - '0');
        std::int32_t value = -1;
        if (d2 < 10 && d1 < 10)
            value = d0 < 10        ? static_cast<std::int32_t>(d0 * 100 + d1 * 10 + d2)
                    : at[0] == ' ' ? static_cast<std::int32_t>(d1 * 10 + d2)
                                   : -1;
        else if (d2 < 10 && at[1] == ' ' && at[0] == ' ')
            value = static_cast<std::int32_t>(d2);
        if (value >= 0) {
            mAt += length;
            ++mLine;
            code = value;
            return true;
        }
    }
    while (at < end && *at == ' ')
        ++at;
    const char* const first = at;
    const char* const last = end - at > 4 ? at + 4 : end;
    std::int32_t value = 0;
    while (at < last && static_cast<unsigned>(*at - '0') < 10)
        value = value * 10 + (*at++ - '0');
    if (at == first || at == end)
        return false;
    if (*at == '\r' && ++at == end)
        return false;
    if (*at != '\n')
        return false;
    mAt = static_cast<std::size_t>(at + 1 - mBuffer.data());
    ++mLine;
    code = value;
    return true;
}

// Room that a value line taken where it lies must have in the buffer after its start, so that no digit or byte that
// it looks at can lie past the buffer's end.
constexpr std::ptrdiff_t kRoomForPlainLine = 48;
constexpr std::size_t kLongestPlainText = 32;

namespace {

// The length of the line's end that stands at `at`, "\n" or "\r\n"; 0 where none does.
[[gnu::always_inline]] inline std::size_t lineEndAt(const char* at)
{
    if (at[0] == '\n')
        return 1;
    return at[0] == '\r' && at[1] == '\n' ? 2 : 0;
}

} // namespace

// The same number as parsePlainDecimal gives for the line, for the form without blanks: the digits, 19 at most,
// make the same integer over the same power of ten.
[[gnu::always_inline]] inline bool KoDbZtxinParser::takePlainRealLine(double& value)
{
    const char* at = mBuffer.data() + mAt;
    // A sign, 19 digits and a point leave 24 bytes for the decimals' run within the room.
    if (mBuffer.data() + mEnd - at < kRoomForPlainLine)
        return false;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    std::uint64_t whole = 0;
    const int digits = digitRun(at, whole);
    if (digits == 0 || digits >= 19 || at[digits] != '.')
        return false;
    const char* const point = at + digits + 1;
    std::uint64_t fraction = 0;
    const int decimals = digitRun(point, fraction);
    if (decimals == 0 || digits + decimals > 19)
        return false;
    // A scale of 1 to 18: both divisions take it.
    const auto scale = static_cast<std::size_t>(decimals);
    const std::uint64_t mantissa = whole * kPowersOfTenInWords[scale] + fraction;
    const bool exact = mantissa <= (std::uint64_t{1} << 53);
    const char* const last = point + decimals;
    const std::size_t ending = lineEndAt(last);
    if (ending == 0)
        return false;
    const double magnitude =
        exact ? static_cast<double>(mantissa) / kExactPowersOfTen[scale] : nearestQuotient(mantissa, scale);
    value = negative ? -magnitude : magnitude;
    mAt = static_cast<std::size_t>(last + ending - mBuffer.data());
    ++mLine;
    return true;
}

// The same integer as parseInteger gives for a line of blanks, a sign and up to nine digits, the form the writers
// put integers in; false, with nothing taken, for any other line.
[[gnu::always_inline]] inline bool KoDbZtxinParser::takePlainIntegerLine(std::int32_t& value)
{
    const char* at = mBuffer.data() + mAt;
    if (mBuffer.data() + mEnd - at < kRoomForPlainLine)
        return false;
    // Up to sixteen blanks, a sign, nine digits and the line's end lie within the room.
    const char* const blanksEnd = at + 16;
    while (*at == ' ' && at < blanksEnd)
        ++at;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    const char* const first = at;
    std::int32_t magnitude = 0;
    while (static_cast<unsigned>(*at - '0') < 10 && at - first < 9)
        magnitude = magnitude * 10 + (*at++ - '0');
    if (at == first)
        return false;
    const std::size_t ending = lineEndAt(at);
    if (ending == 0)
        return false;
    value = negative ? -magnitude : magnitude;
    mAt = static_cast<std::size_t>(at + ending - mBuffer.data());
    ++mLine;
    return true;
}

// The same text as decodeText gives for a line of plain bytes alone.
[[gnu::always_inline]] inline bool KoDbZtxinParser::takePlainTextLine(std::u16string& text)
{
    const char* const start = mBuffer.data() + mAt;
    if (mBuffer.data() + mEnd - start < kRoomForPlainLine)
        return false;
    std::size_t length = 0;
    while (length < kLongestPlainText && kPlainInLine[static_cast<std::uint8_t>(start[length])])
        ++length;
    const std::size_t ending = lineEndAt(start + length);
    if (ending == 0)
        return false;
    if (text.size() != length)
        text.resize(length);
    char16_t* const copy = text.data();
    for (std::size_t i = 0; i < length; ++i)
        copy[i] = static_cast<char16_t>(static_cast<std::uint8_t>(start[i]));
    mAt += length + ending;
    ++mLine;
    return true;
}

// The same for a line that the buffer does not hold whole.
bool KoDbZtxinParser::readLineAcrossBuffers(std::string& storage, std::string_view& text)
{
    if (mAt < mEnd || fill()) {
        // Most lines end inside the buffer: they are looked at where they lie.
        const char* start = mBuffer.data() + mAt;
        if (const auto* stop = static_cast<const char*>(std::memchr(start, '\n', mEnd - mAt))) {
            const auto part = static_cast<std::size_t>(stop - start);
            text = std::string_view(start, std::min(part, kLongestLine));
            mAt += part + 1;
            if (!text.empty() && text.back() == '\r')
                text.remove_suffix(1);
            ++mLine;
            return true;
        }
    }
    std::string& line = storage;
    line.clear();
    bool any = false;
    for (;;) {
        if (mAt >= mEnd && !fill())
            break;
        any = true;
        const char* start = mBuffer.data() + mAt;
        const char* stop = static_cast<const char*>(std::memchr(start, '\n', mEnd - mAt));
        const std::size_t part = stop ? static_cast<std::size_t>(stop - start) : mEnd - mAt;
        if (line.size() < kLongestLine)
            line.append(start, std::min(part, kLongestLine - line.size()));
        mAt += part;
        if (stop) {
            ++mAt;
            break;
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The end of the file is no line: asking again there leaves the count at the file's last line.
    if (any)
        ++mLine;
    text = line;
    return any;
}

bool KoDbZtxinParser::fail(const char16_t* why)
{
    mFailure = why;
    if (mFirstFailure.empty()) {
        const std::string number = std::to_string(mBinary ? offset() : mLine);
        mFirstFailure =
            mFailure + (mBinary ? u" at byte " : u" on line ") + std::u16string(number.begin(), number.end());
    }
    return false;
}

bool KoDbZtxinParser::decodeText(std::string_view line, std::u16string& out)
{
    // The characters before the first caret or byte above 0x7F stand for themselves: they are copied in one pass.
    const std::size_t longest = std::min(line.size(), kLongestText);
    if (out.size() != longest)
        out.resize(longest);
    char16_t* const copy = out.data();
    std::size_t plain = 0;
    bool backslash = false;
    for (;;) {
        while (plain < longest && kPlainBytes[static_cast<std::uint8_t>(line[plain])]) {
            copy[plain] = static_cast<char16_t>(static_cast<std::uint8_t>(line[plain]));
            ++plain;
        }
        if (plain == longest || line[plain] != '\\')
            break;
        backslash = true;
        copy[plain++] = u'\\';
    }
    if (plain != longest)
        out.resize(plain);
    for (std::size_t i = plain; i < line.size() && out.size() < kLongestText; ++i) {
        const auto c = static_cast<std::uint8_t>(line[i]);
        backslash = backslash || c == '\\';
        if (c == '^') {
            if (i + 1 >= line.size())
                return fail(u"a caret ends the line");
            const auto next = static_cast<std::uint8_t>(line[++i]);
            out.push_back(next == ' ' ? u'^' : static_cast<char16_t>(next - 64));
            backslash = backslash || out.back() == u'\\';
        } else if (c >= 0x80 && mUtf8) {
            appendUtf8(line, i, out);
            backslash = backslash || out.back() == u'\\';
        } else if (c >= 0x80 && mCodePage) {
            appendInCodePage(line, i, out);
            backslash = backslash || out.back() == u'\\';
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        if (out.size() >= kLongestText)
            break;
    }
    // Only a backslash can begin an escape: most texts have none to look for. A file in UTF-8 holds every
    // character as itself and its writer escapes none, so a "\U+" there is text as written (MText's own code
    // for a character, typed by its user) and stays.
    if (backslash && !mUtf8)
        if (!mUtf8)
            convertEscapes(out);
    return true;
}

bool KoDbZtxinParser::readBinaryText(std::u16string& out)
{
    mValueText.clear();
    for (;;) {
        const int byte = takeByte();
        if (byte < 0)
            return fail(u"the file ends inside a text");
        if (byte == 0)
            break;
        if (mValueText.size() < kLongestText)
            mValueText.push_back(static_cast<char>(byte));
    }
    out.clear();
    for (std::size_t i = 0; i < mValueText.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(mValueText[i]);
        if (c >= 0x80 && mUtf8)
            appendUtf8(mValueText, i, out);
        else if (c >= 0x80 && mCodePage)
            appendInCodePage(mValueText, i, out);
        else
            out.push_back(static_cast<char16_t>(c));
    }
    if (!mUtf8)
        convertEscapes(out);
    return true;
}

// A group code: two bytes in a binary file (one before that form, where 255 leads to two), a line of its own in
// a text file. False at the file's end, and with a failure where the code is cut or no number.
bool KoDbZtxinParser::readCode(std::int32_t& code)
{
    if (!mBinary) {
        if (takeCodeLine(code))
            return true;
        std::string_view line;
        if (!readLine(mLineText, line))
            return false;
        if (!parseGroupCode(line, code) && !parseInteger(line, code))
            return fail(u"a group code is no number");
        return true;
    }
    std::uint8_t bytes[2];
    if (mTwoByteCodes) {
        if (!takeBytes(bytes, 2))
            return false;
    } else {
        const int byte = takeByte();
        if (byte < 0)
            return false;
        code = byte;
        if (byte != 255)
            return true;
        if (!takeBytes(bytes, 2))
            return fail(u"the file ends inside a group code");
    }
    code = static_cast<std::int16_t>(kodb::loadLe16(bytes));
    return true;
}

// The value of a group of a binary file, in the little-endian form of its kind.
bool KoDbZtxinParser::readBinaryValue(RawGroup& group)
{
    switch (group.kind) {
    case RawGroup::Kind::kText: return readBinaryText(group.text);
    case RawGroup::Kind::kChunk: {
        const int length = takeByte();
        if (length < 0)
            return fail(u"the file ends inside a binary chunk");
        group.bytes.resize(static_cast<std::size_t>(length));
        // A chunk is read whole, whatever its length byte says, so that its bytes are never taken for groups.
        if (!takeBytes(group.bytes.data(), group.bytes.size()))
            return fail(u"the file ends inside a binary chunk");
        return true;
    }
    case RawGroup::Kind::kReal:
    case RawGroup::Kind::kAngle: {
        std::uint8_t bytes[8];
        if (!takeBytes(bytes, 8))
            return fail(u"the file ends inside a real");
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | bytes[i];
        std::memcpy(&group.real, &bits, 8);
        if (group.kind == RawGroup::Kind::kAngle)
            group.real /= kDegreesPerRadian;
        return true;
    }
    case RawGroup::Kind::kLong: {
        std::uint8_t bytes[4];
        if (!takeBytes(bytes, 4))
            return fail(u"the file ends inside an integer");
        group.integer = static_cast<std::int32_t>(kodb::loadLe32(bytes));
        return true;
    }
    case RawGroup::Kind::kShort: {
        std::uint8_t bytes[2];
        if (!takeBytes(bytes, 2))
            return fail(u"the file ends inside an integer");
        group.integer = static_cast<std::int16_t>(kodb::loadLe16(bytes));
        return true;
    }
    case RawGroup::Kind::kBoolean: {
        const int byte = takeByte();
        if (byte < 0)
            return fail(u"the file ends inside a boolean");
        if (byte > 1)
            return fail(u"a boolean is neither 0 nor 1");
        group.integer = byte;
        return true;
    }
    }
    return false;
}

// The value line of a group of a text file: a text, hexadecimal digits of a chunk, a real (an angle in degrees)
// or a decimal integer within its kind's range.
bool KoDbZtxinParser::readTextValue(RawGroup& group)
{
    std::string_view value;
    if (!readLine(mValueText, value))
        return fail(u"the file ends after a group code");
    switch (group.kind) {
    case RawGroup::Kind::kText: return decodeText(value, group.text);
    case RawGroup::Kind::kChunk: {
        group.bytes.clear();
        std::size_t digits = 0;
        for (const char c : value) {
            const int value = hexValue(static_cast<char16_t>(static_cast<std::uint8_t>(c)));
            if (value < 0)
                return fail(u"a binary chunk holds a character that is no hexadecimal digit");
            if (digits++ % 2 == 0)
                group.bytes.push_back(static_cast<std::uint8_t>(value << 4));
            else
                group.bytes.back() = static_cast<std::uint8_t>(group.bytes.back() | value);
        }
        return true;
    }
    case RawGroup::Kind::kReal:
    case RawGroup::Kind::kAngle:
        if (!parseReal(value, group.real))
            return fail(u"a real is no number");
        if (group.kind == RawGroup::Kind::kAngle)
            group.real /= kDegreesPerRadian;
        return true;
    case RawGroup::Kind::kLong:
    case RawGroup::Kind::kShort:
    case RawGroup::Kind::kBoolean:
        if (!parseInteger(value, group.integer))
            return fail(u"an integer is no number");
        return integerInRange(group);
    }
    return false;
}

bool KoDbZtxinParser::integerInRange(const RawGroup& group)
{
    if (group.kind == RawGroup::Kind::kShort && (group.integer < -32768 || group.integer > 65535))
        return fail(u"a 16-bit integer is out of its range");
    if (group.kind == RawGroup::Kind::kBoolean && group.integer != 0 && group.integer != 1)
        return fail(u"a boolean is neither 0 nor 1");
    return true;
}

KoDbHandle KoDbZtxinParser::highestHandleAhead()
{
    const Mark start = mark();
    const std::u16string failure = mFailure;
    const std::u16string firstFailure = mFirstFailure;
    KoDbHandle highest;
    RawGroup group;
    while (readGroup(group)) {
        if ((group.code != kHandle && group.code != kDimStyleHandle) || group.kind != RawGroup::Kind::kText)
            continue;
        const KoDbHandle handle(group.text.c_str());
        if (handle > highest)
            highest = handle;
    }
    mFailure = failure;
    mFirstFailure = firstFailure;
    returnTo(start);
    return highest;
}

bool KoDbZtxinParser::readGroup(RawGroup& group)
{
    mFailure.clear();
    std::int32_t code = 0;
    for (;;) {
        // A code as the writers put it is taken where it lies, without a call.
        if (!(!mBinary && takeCodeLine(code)) && !readCode(code))
            return false;
        if (code != kCommentCode || mBinary)
            break;
        // A comment of a text file is a line of its own, passed over.
        std::string_view comment;
        if (!readLine(mLineText, comment))
            return fail(u"the file ends inside a comment");
    }
    const std::uint8_t codeClass = code >= 0 && code < kCodesKnown ? kCodeClasses[static_cast<std::size_t>(code)] : 0;
    if (codeClass == 0)
        return fail(u"the group code is not one of the exchange format");
    group.code = code;
    group.kind = static_cast<RawGroup::Kind>(codeClass - 1);
    if (mBinary)
        return readBinaryValue(group);
    // So are a plain text, a plain real and a plain integer; any other line goes to the general reading.
    switch (group.kind) {
    case RawGroup::Kind::kText:
        if (takePlainTextLine(group.text))
            return true;
        break;
    case RawGroup::Kind::kReal:
        if (takePlainRealLine(group.real))
            return true;
        break;
    case RawGroup::Kind::kAngle:
        if (takePlainRealLine(group.real)) {
            group.real /= kDegreesPerRadian;
            return true;
        }
        break;
    case RawGroup::Kind::kLong:
    case RawGroup::Kind::kShort:
    case RawGroup::Kind::kBoolean:
        if (takePlainIntegerLine(group.integer))
            return integerInRange(group);
        break;
    case RawGroup::Kind::kChunk: break;
    }
    return readTextValue(group);
}

Tarn::ErrorStatus KoDbZtxinParser::readInPreHeader()
{
    if (!mOpened)
        return Tarn::eNotInitializedYet;
    const Mark kept = mark();
    returnTo(Mark{mBinary ? kBinarySentinelSize : 0, 0});
    mUtf8 = false;
    mCodePage = nullptr;
    RawGroup group;
    bool version = false, codePage = false, handling = false, seed = false;
    auto upper = [](std::u16string_view text) { return kodb::asciiUppercase(text); };
    while (!(version && codePage && handling && seed)) {
        if (!readGroup(group)) {
            if (mFailure.empty())
                break; // a file without a header section
            return Tarn::eInvalidZtxCode;
        }
        if (group.code == kRecordType && upper(group.text) == u"ENDSEC")
            break;
        if (group.code != kVariableName)
            continue;
        const std::u16string name = group.text.size() > 1 ? upper(group.text.substr(1)) : std::u16string();
        if (name == u"TARNVER") {
            if (!readGroup(group) || group.code != kVersionNameValue)
                return Tarn::eInvalidZtxCode;
            const std::int32_t number = versionFromName(group.text);
            if (number < 0)
                return Tarn::eUnknownZtxFileFormat;
            mVersion = number;
            version = true;
            if (number >= 26) {
                mUtf8 = true;
                codePage = true;
            }
        } else if (name == u"TARNMAINTVER") {
            if (!readGroup(group) || group.code != kMaintenanceValue)
                return Tarn::eInvalidZtxCode;
            mMaintenance = group.integer;
        } else if (name == u"ZSFCODEPAGE") {
            if (!readGroup(group))
                return Tarn::eInvalidZtxCode;
            mCodePageName = group.text;
            codePage = true;
            // The texts after it are in that code page already: a trail byte may look like a caret.
            if (!mUtf8)
                mCodePage = kodb::codePageTable(textCodePage());
        } else if (name == u"HANDLING") {
            if (!readGroup(group) || group.code != kHandlingValue)
                return Tarn::eInvalidZtxCode;
            mHandling = group.integer != 0;
            handling = true;
        } else if (name == u"HANDSEED") {
            if (!readGroup(group) || group.code != kHandleSeedValue)
                return Tarn::eInvalidZtxCode;
            mHandleSeed = group.text.substr(0, 17);
            seed = true;
            handling = true;
        }
    }
    returnTo(kept);
    if (mVersion == KoDb::kZsfR10) {
        mVersion = KoDb::kZsfLater;
        return Tarn::eUnknownZtxFileFormat;
    }
    if (!version) {
        mVersion = KoDb::kZsfR9;
        mMaintenance = 0;
    }
    if (!seed) {
        mHandleSeed = u"1";
        mHandling = handling ? mHandling : mVersion >= KoDb::kZsfR11;
    }
    mUtf8 = mVersion >= KoDb::kZsf2010Beta;
    mCodePage = mUtf8 ? nullptr : kodb::codePageTable(textCodePage());
    return Tarn::eOk;
}

int KoDbZtxinParser::peekForCode(std::int16_t code)
{
    if (!mOpened)
        return -1;
    const Mark kept = mark();
    RawGroup group;
    int found = 0;
    for (;;) {
        if (!readGroup(group)) {
            found = -1;
            break;
        }
        if (group.code == code) {
            found = 1;
            break;
        }
        if (group.code == kRecordType || group.code >= kComment)
            break;
    }
    returnTo(kept);
    return found;
}

std::uint32_t KoDbZtxinParser::textCodePage() const
{
    const std::uint32_t system = kodb::systemCodePage();
    const std::u16string name = kodb::asciiLowercase(mCodePageName);
    code_page_id id = CODE_PAGE_UNDEFINED;
    if (name.empty() || name == u"ascii" || !KoCodePage::getCodePageIdFromName(id, mCodePageName.c_str()))
        return system;
    const std::uint32_t named = winCodePageFromId(id);
    if (!kodb::isSupportedCodePage(named))
        return system;
    // Files of Western European drawings made on Asian systems, and the other way round, keep the system's.
    const bool asianSystem = system == 932 || system == 950 || system == 949 || system == 1361;
    if ((asianSystem && name == u"dos850") || (system == 866 && name == u"big5"))
        return system;
    return named;
}

void KoDbZtxinParser::appendInCodePage(std::string_view bytes, std::size_t& at, std::u16string& out) const
{
    const auto c = static_cast<std::uint8_t>(bytes[at]);
    if (mCodePage->isLeadByte(c) && at + 1 < bytes.size()) {
        const char16_t pair = mCodePage->decode(c, static_cast<std::uint8_t>(bytes[++at]));
        out.push_back(pair ? pair : u'?');
        return;
    }
    const char16_t single = mCodePage->decode(c);
    out.push_back(single ? single : static_cast<char16_t>(c));
}

std::vector<std::uint8_t> KoDbZtxinParser::thumbnailBitmap()
{
    std::vector<std::uint8_t> image;
    // A file too small to hold a drawing and a preview holds none worth taking.
    std::uint64_t fileSize = 0;
    if (!mOpened || mFile.size(fileSize) != kodb::platform::SystemError::success ||
        fileSize < (mBinary ? kSmallestBinaryWithPreview : kSmallestTextWithPreview))
        return image;
    if (readInPreHeader() != Tarn::eOk || mVersion < KoDb::kZsf2000)
        return image;
    const Mark kept = mark();
    RawGroup group;
    bool inPreview = false;
    bool sized = false;
    std::size_t expected = 0;
    returnTo(Mark{mBinary ? kBinarySentinelSize : 0, 0});
    // The preview stands near the end; the groups before it are skipped without being kept.
    while (readGroup(group)) {
        if (!inPreview) {
            if (group.code == kSectionName && group.text == u"THUMBNAILIMAGE")
                inPreview = true;
            continue;
        }
        if (group.code == kRecordType)
            break;
        if (group.code == kThumbnailSize) {
            if (group.integer < 0 || sized) {
                image.clear();
                break;
            }
            expected = static_cast<std::size_t>(group.integer);
            // The size comes from the file: no more is set aside than the file could hold.
            image.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, fileSize)));
            sized = true;
        } else if (group.code == kThumbnailChunk) {
            // Chunks before the size, or beyond it, have no place: the preview is refused.
            if (!sized || image.size() + group.bytes.size() > expected) {
                image.clear();
                sized = false;
                break;
            }
            image.insert(image.end(), group.bytes.begin(), group.bytes.end());
        }
    }
    if (!sized || image.size() != expected)
        image.clear();
    returnTo(kept);
    return image;
}

} // namespace kodb::ztx
