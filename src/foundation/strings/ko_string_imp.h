#pragma once

#include <kodb/foundation/strings/ko_string.h>

#include <cstdint>
#include <vector>

namespace kodb {
class CodePageTable;
}

/// Storage and conversion helpers shared by the sources of KoString.
namespace kodb::kostring {

inline constexpr std::int32_t kInlineBytes = 15; // 14 bytes and the terminator
inline constexpr std::int32_t kInlineUnits = 7;  // 6 units and the terminator

extern const char kEmptyMB[1];
extern const char16_t kEmptyUC[1];

/// The storage of a string that holds both forms: the wide text, followed by the multibyte text.
struct BothBlock
{
    char16_t* wide;
    char mb[1];
};

void* allocate(std::size_t bytes);
char* copyMB(const char* text, std::int32_t length);
char16_t* copyUC(const char16_t* text, std::int32_t length);
std::int32_t lengthUC(const char16_t* text);
std::int32_t lengthMB(const char* text);
/// The tables of the system code page.
const CodePageTable& systemTable();
/// Multibyte text of the system code page as wide text, escapes decoded, terminated.
std::vector<char16_t> widen(const char* text, std::int32_t length);
/// Wide text as multibyte text of the system code page, with escapes for what it lacks, terminated.
std::vector<char> narrow(const char16_t* text, std::int32_t length);
int sign(int value);
char16_t foldUpperAscii(char16_t c);
int collateRest(const char16_t* left, const char16_t* right, bool noCase);
/// A backslash that starts a Unicode or multibyte escape.
bool escapeAt(const char* p);

} // namespace kodb::kostring

/// The raw-text helpers behind KoString. Multibyte texts are in the system code page.
class KoStringImp
{
public:
    // Lengths. The phys... forms count the terminator; the ...LE forms tell whether a text with its terminator
    // fits `room` units; the scan forms stop at `max` (-1: no limit).
    static std::int32_t physMBLen(const char* text);
    static std::int32_t physUCLen(const char16_t* text);
    static bool physMBLenLE(const char* text, std::int32_t room);
    static bool physUCLenLE(const char16_t* text, std::int32_t room);
    static std::int32_t scanMB(const char* text, std::int32_t max);
    static std::int32_t scanUC(const char16_t* text, std::int32_t max);

    /// Printable ASCII: 32 to 127.
    static bool isAsciiWChar(char16_t c) { return c >= 32 && c <= 127; }
    static bool isAsciiMB(const char* text);
    static bool isAsciiUC(const char16_t* text);

    static void initFromMB(KoString& s, const char* text, std::int32_t length);
    static void initFromUC(KoString& s, const char16_t* text, std::int32_t length);
    /// The string becomes the text up to its terminator, as initFromUC makes it, taking the block, which
    /// std::malloc gave, as its own: a text short enough to lie inside the string is copied there and the block
    /// freed. Null leaves the string empty.
    static void adoptUC(KoString& s, char16_t* text);
    /// flags: 1 = signed, 4 = hexadecimal, 16 = the value is the 64-bit one behind `value64`.
    static void initFromInt(KoString& s, std::uint32_t flags, std::uint32_t value, const std::uint64_t* value64);
    static void freeData(KoString& s);

    static void appendUC(KoString& s, const char16_t* tail, std::int32_t length);
    static void appendMB(KoString& s, const char* tail, std::int32_t length);
    static bool appendMBToEmbMBIfFits(KoString& s, const char* tail, std::int32_t length);
    static bool appendMBToEmbUCIfFits(KoString& s, const char* tail, std::int32_t length);
    /// The end of the inline text and the room left after it, its terminator's place included.
    static char* getEmbMBEosPtr(KoString& s, std::int32_t& room);
    static char16_t* getEmbUCEosPtr(KoString& s, std::int32_t& room);
    /// Makes `s` the multibyte text `head` followed by `tail`.
    static void joinMBtoMB(KoString& s, const char* head, std::int32_t headLength, const char* tail,
                           std::int32_t tailLength);
    /// Makes `s` the wide `head`, converted to multibyte text, followed by the multibyte `tail`.
    static void joinUCtoMB(KoString& s, const char16_t* head, std::int32_t headLength, const char* tail,
                           std::int32_t tailLength);

    static int compareUCtoUC(const char16_t* left, const char16_t* right, bool noCase);
    static int compareUCtoMB(const char16_t* left, const char* right, bool noCase);
    static int compareMBtoMB(const char* left, const char* right, bool noCase);
    static std::int32_t matchUCtoUC(const char16_t* left, const char16_t* right, bool noCase);
    static std::int32_t matchMBtoUC(const char* left, const char16_t* right, bool noCase);
    static std::int32_t matchMBtoMB(const char* left, const char* right, bool noCase);

    static std::int32_t findOneOf(const char16_t* text, const char16_t* set, bool reverse);
    static std::int32_t findWStringInUC(const char16_t* text, const char16_t* sought, bool reverse);
    static std::int32_t findAsciiStringInUC(const char16_t* text, const char* sought, bool reverse);
    static std::int32_t findAsciiStringInMB(const char* text, const char* sought, bool reverse);

    /// The character at `text` and the bytes it takes (1 or 2); '?' for bytes that stand for no character.
    static char16_t dbcharToWChar(const char* text, std::int32_t& bytes);
    /// The one or two bytes of `c`, terminated; false when the code page lacks it.
    static bool wcharToDBChar(char16_t c, char (&out)[3]);

    /// Reads the string as a number. radix: 1 = signed, 2 = decimal, 4 = hexadecimal, 16 = 64 bits (the result is
    /// also stored through `out64`, which is cleared first). See KoString's error flags.
    static std::int64_t parseVal(const KoString& s, std::uint64_t* out64, std::uint32_t radix,
                                 std::uint32_t errorFlags);

    /// The formatting sink of `KoString::format`: appends each piece to the string that is the context.
    static std::int32_t fmtHelper(void* context, const char16_t* text, std::uint32_t count);

    /// Whether the string holds multibyte text (kinds 1 and 3).
    static bool holdsMB(const KoString& s) { return kind(s) == KoString::kShortMB || kind(s) == KoString::kLongMB; }
    static KoString::Kind kind(const KoString& s) { return static_cast<KoString::Kind>(s.mStorage.mb.kind); }
};
