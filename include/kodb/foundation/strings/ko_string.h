#pragma once

#include <kodb/platform/export.h>

#include <cstdarg>
#include <cstdint>

class KoDbHandle;

namespace kodb::platform {
class Module;
}

/// Thrown by the number readers of KoString under error flag kThrowOnError. `text` is one of "Parsing Empty
/// KoString", "Parsing Invalid Char in KoString" and "Overflow While Parsing KoString", and lives for the process.
struct KODB_API KoStringParseError
{
    const char* text;
};

/// The library's string value. It holds its text as wide characters (UTF-16), as multibyte text in the system code
/// page (with the escapes of kodb/foundation/strings/text_conversion.h for characters the code page lacks), or as
/// both. A form that is not held is made when it is first asked for, and then kept beside the other, so that asking
/// again costs nothing. Texts of up to 6 wide characters or 14 bytes are kept inside the object.
///
/// A KoString is a value: copies never share storage. It is not safe for concurrent use; since the accessors may
/// rebuild the storage, not even concurrent reads of one object are.
class KODB_API KoString
{
public:
    /// Error flags of the number readers.
    static constexpr std::uint32_t kMinusOneOnError = 1; ///< answer -1 instead of 0 on an error
    static constexpr std::uint32_t kThrowOnError = 4;    ///< throw KoStringParseError on an error
    static constexpr std::uint32_t kEmptyIsError = 8;    ///< an empty string is an error rather than 0

    /// Selectors of the constructor from a selector and a value (its low 10 bits).
    static constexpr std::int32_t kResource = 1; ///< the string resource of that id
    static constexpr std::int32_t kSigned = 2;   ///< the value as signed decimal
    static constexpr std::int32_t kUnsigned = 3; ///< the value as unsigned decimal
    static constexpr std::int32_t kHex = 4;      ///< the value as lower-case hexadecimal

    KoString();
    /// A copy of a wide text; null and empty give the empty string.
    KoString(const char16_t* text);
    /// A copy of multibyte text, taken as it is, without conversion.
    KoString(const char* text);
    explicit KoString(char16_t c);
    explicit KoString(char c);
    /// The handle's value as lower-case hexadecimal digits without leading zeros.
    explicit KoString(const KoDbHandle& handle);
    /// A number or a resource, as the selector says; any other selector gives the empty string.
    KoString(std::int32_t selector, std::uint32_t value);
    /// String resource `id` of a loaded module (see `loadString`); empty when it has none.
    KoString(const kodb::platform::Module* module, std::uint32_t id);
    /// A copy: multibyte text when the source holds multibyte text, otherwise its wide text.
    KoString(const KoString& other);
    KoString(KoString&& other) noexcept;
    ~KoString();

    KoString& operator=(const KoString& other) { return assign(other); }
    KoString& operator=(KoString&& other) noexcept;
    KoString& operator=(const char16_t* text) { return assign(text); }
    KoString& operator=(const char* text) { return assign(text); }

    KoString& assign(const KoString& other);
    KoString& assign(const char16_t* text);
    KoString& assign(const char* text);
    KoString& assign(char16_t c);
    KoString& assign(char c);
    KoString& assign(const KoDbHandle& handle);
    KoString& setEmpty();

    /// The wide text; never null. Valid until the next change of the string.
    const char16_t* kwszPtr() const;
    /// The multibyte text in the system code page; never null. Valid until the next change of the string.
    const char* kszPtr() const;

    bool isEmpty() const { return mStorage.mb.kind == kEmpty; }
    /// The number of UTF-16 units of the wide text.
    std::int32_t length() const;
    /// True when every character lies in 32 to 127.
    bool isAscii() const;

    /// Appends and returns this string. A null or empty text changes nothing.
    KoString& append(const KoString& tail);
    KoString& append(const char16_t* tail);
    KoString& append(const char* tail);
    KoString& append(char16_t c);
    KoString& append(char c);
    KoString& operator+=(const KoString& tail) { return append(tail); }
    KoString& operator+=(const char16_t* tail) { return append(tail); }

    /// A copy of this string with `tail` appended.
    KoString concat(const KoString& tail) const;
    KoString concat(const char16_t* tail) const;
    KoString concat(const char* tail) const;
    KoString concat(char16_t c) const;
    KoString concat(char c) const;
    /// `head` followed by this string.
    KoString precat(const char16_t* head) const;
    KoString precat(const char* head) const;
    KoString precat(char16_t c) const;

    /// -1, 0 or 1. A null or empty text is equal to an empty string and smaller than any other. Printable ASCII
    /// compares by code; from the first other character on, the rest is compared by the library's collation.
    int compare(const KoString& other) const;
    int compare(const char16_t* text) const;
    int compare(const char* text) const;
    int compare(char16_t c) const;
    /// As `compare`, with the ASCII letters folded to upper case and the collation ignoring case.
    int compareNoCase(const KoString& other) const;
    int compareNoCase(const char16_t* text) const;
    int compareNoCase(const char* text) const;
    int compareNoCase(char16_t c) const;

    /// The number of leading characters in which this string and the text agree; 0 when either is empty.
    std::int32_t match(const KoString& other) const;
    std::int32_t match(const char16_t* text) const;
    std::int32_t match(const char* text) const;
    std::int32_t matchNoCase(const KoString& other) const;
    std::int32_t matchNoCase(const char16_t* text) const;
    std::int32_t matchNoCase(const char* text) const;

    /// The position of the first (`find`) or last (`findRev`) occurrence; -1 when there is none or this string is
    /// empty; `length()` for a zero character or an empty text. In a string that holds multibyte text an ASCII
    /// character or text is sought by bytes, and the position counts bytes; otherwise it counts wide units.
    std::int32_t find(char16_t c) const;
    std::int32_t find(const char16_t* text) const;
    std::int32_t find(const KoString& text) const;
    std::int32_t findRev(char16_t c) const;
    std::int32_t findRev(const char16_t* text) const;
    std::int32_t findRev(const KoString& text) const;
    /// The position of the first (last) character that occurs in `set`; -1 when there is none or either is empty.
    std::int32_t findOneOf(const char16_t* set) const;
    std::int32_t findOneOfRev(const char16_t* set) const;

    /// Up to `count` characters from `start` (a negative start counts as 0; a count of -1 or less means to the
    /// end). A string that holds multibyte text is cut by bytes, keeping double-byte characters whole.
    KoString substr(std::int32_t start, std::int32_t count) const;
    KoString substr(std::int32_t count) const { return substr(0, count); }
    /// The last `count` characters, all of them when there are fewer.
    KoString substrRev(std::int32_t count) const;

    /// The text read as a number: signed or unsigned, decimal or hexadecimal, 32 or 64 bits. `errorFlags` are
    /// the k...OnError and kEmptyIsError flags.
    std::int32_t asDeci(std::uint32_t errorFlags = 0) const;
    std::int32_t asHex(std::uint32_t errorFlags = 0) const;
    std::uint32_t asUDeci(std::uint32_t errorFlags = 0) const;
    std::uint32_t asUHex(std::uint32_t errorFlags = 0) const;
    std::int64_t asDeci64(std::uint32_t errorFlags = 0) const;
    std::int64_t asHex64(std::uint32_t errorFlags = 0) const;
    std::uint64_t asUDeci64(std::uint32_t errorFlags = 0) const;
    std::uint64_t asUHex64(std::uint32_t errorFlags = 0) const;
    /// `asUHex64` as a handle.
    KoDbHandle asKoDbHandle(std::uint32_t errorFlags = 0) const;

    /// Empties the string and formats into it with the library's formatting engine (see
    /// kodb/foundation/formatting/fmtout.h). A null format leaves it empty. Returns this string, now wide text.
    KoString& format(const char16_t* fmt, ...);
    KoString& formatV(const char16_t* fmt, va_list& args);

    /// Replaces the text by message `id` of the language resource module. False, changing nothing, when the module
    /// has no such message.
    bool loadString(std::uint32_t id);
    /// Replaces the text by string resource `id` of a loaded module: the text that the module's resource entry
    /// ("kodbResourceString", as in the language module) gives for the id. False, changing nothing, for a null
    /// module, one without that entry, or an id it has no text for.
    bool loadString(const kodb::platform::Module* module, std::uint32_t id);

    bool operator==(const KoString& other) const { return compare(other) == 0; }
    bool operator==(const char16_t* text) const { return compare(text) == 0; }
    bool operator<(const KoString& other) const { return compare(other) < 0; }

private:
    friend class KoStringImp;

    enum Kind : std::uint8_t { kEmpty = 0, kShortMB = 1, kShortUC = 2, kLongMB = 3, kLongUC = 4, kBoth = 5 };

    // One kind byte and one storage area that the kind interprets.
    struct Embedded
    {
        std::uint8_t kind;
        char mb[15];
    };
    struct EmbeddedWide
    {
        std::uint8_t kind;
        std::uint8_t pad;
        char16_t uc[7];
    };
    struct OnHeap
    {
        std::uint8_t kind;
        std::uint8_t pad[7];
        void* data;
    };
    union Storage
    {
        Embedded mb;
        EmbeddedWide uc;
        OnHeap heap;
    };
    // The accessors convert on demand, which changes the storage of a const string.
    mutable Storage mStorage;
};

/// Removes trailing spaces (32 only).
KODB_API void TrimRightString(KoString& s);
/// Removes leading spaces (32 only).
KODB_API void TrimLeftString(KoString& s);
/// Removes trailing and leading spaces.
KODB_API void TrimString(KoString& s);
/// True when the two compare equal ignoring case.
KODB_API bool compareNoCaseKoString(KoString left, KoString right);
/// The smallest `find` position of any of the ASCII characters of `set`; -1 when none occurs.
KODB_API std::int32_t FindOneOf(const KoString& s, const char* set);

/// Message `id` of the language resource module as a new string; empty when the module has no such message.
KODB_API KoString loadResourceString(std::uint32_t id);
