#pragma once

#include <kodb/platform/export.h>

#include <cstdarg>
#include <cstdint>

class AFILE;

/// Receives each piece of formatted text: 0 for success, -1 to stop the formatting.
using KoFmtSink = std::int32_t (*)(void* context, const char16_t* text, std::uint32_t count);

/// The library's formatting engine. It is printf-like but not printf, and its differences are binding:
///  - `%s` takes a wide text (a null pointer gives nothing); `%c` the low 16 bits of an integer;
///  - on integers a precision places a decimal point before the last digits (`%.2d` of 5 gives 0.05);
///  - `%x` prints upper-case digits; `%b` prints binary; `%p` prints 64 bits in hexadecimal; 32-bit values are
///    sign-extended first, so the unsigned conversions of -1 print 64 bits;
///  - reals carry at most 16 significant digits and exponents of three digits (`%e` of 15 gives 1.500000E+001);
///    `%g` is `%f` for exponents from -4 to 4 and `%e` beyond; the `+` flag only acts on `%f`;
///  - `%q` followed by a units mode digit (or `*`) formats a distance or angle (see qformat);
///  - the only flags are `-`, `+` and `0`; any other character after `%` is printed as it stands;
///  - `%2$s` takes argument 2; a conversion without a position takes the position of the one before.
/// Returns the number of characters passed to the sink, or -1 when the sink failed.
/// `args` advances by one argument per argument taken.
KODB_API std::int32_t _fmtout(KoFmtSink sink, void* context, const char16_t* format, va_list& args);

/// A sink over an unbounded buffer: the context is a pointer to the next free character, which it advances; the
/// text stays terminated. Never fails.
KODB_API std::int32_t alib_store(void* context, const char16_t* text, std::uint32_t count);

/// The context of `alib_store_s`.
struct KoBoundedStore
{
    char16_t* next;       ///< the next free character
    std::uint32_t remain; ///< the characters still free, the one for the terminator included
};

/// A sink over a bounded buffer (the context is a KoBoundedStore): a piece that does not fit before the
/// terminator is not stored at all and fails the formatting.
KODB_API std::int32_t alib_store_s(void* context, const char16_t* text, std::uint32_t count);

/// Formats into an unbounded buffer, which must hold the text and its terminator. Returns the count.
KODB_API std::int32_t asprintf(char16_t* buffer, const char16_t* format, ...);
KODB_API std::int32_t koutSPrintf(char16_t* buffer, const char16_t* format, ...);
KODB_API std::int32_t avsprintf(char16_t* buffer, const char16_t* format, va_list& args);

/// Formats into a buffer of `size` characters. Returns -1 when the text does not fit: the buffer then holds the
/// pieces stored before, terminated.
KODB_API std::int32_t asprintf_s(char16_t* buffer, std::uint32_t size, const char16_t* format, ...);

/// Copies a text into the buffer held by `slot` (reused when long enough and at most 16 characters longer),
/// allocating one otherwise, and returns it. A null text frees the slot's buffer and returns null. The buffers
/// are freed with `cndfre`.
KODB_API char16_t* strsave(const char16_t* text, char16_t** slot);

/// Frees the buffer in the slot, if any, and empties the slot.
KODB_API void cndfre(char16_t** slot);

/// Copies at most `count` characters and always terminates `target`, which must hold count + 1 characters. A null
/// source or a count of 0 gives an empty target.
KODB_API char16_t* astrncpy(char16_t* target, const char16_t* source, std::int32_t count);

/// The last character of a text; 0 for an empty or null text.
KODB_API char16_t GetLastCharacter(const char16_t* text);

/// Writes a 64-bit value into `out` of `size` characters in a radix from 2 to 35, with upper-case letters above 9.
/// A negative radix writes the value as signed, with a leading "-" when it is negative; a positive one as unsigned.
/// False for a null buffer, a radix out of range or a buffer too small.
KODB_API bool longToString(std::int64_t value, char16_t* out, std::int32_t size, std::int32_t radix);

/// Formats to the host's text output stream. Returns the count of the formatting, -1 when the stream failed.
/// Defined with the streams.
KODB_API std::int32_t aprintf(const char16_t* format, ...);
/// The same, for callers of the procedural interface.
KODB_API std::int32_t externc_aprintf(const char16_t* format, ...);
/// Formats to a stream, character by character in the stream's encoding. Defined with the streams.
KODB_API std::int32_t afprintfVA(AFILE* file, const char16_t* format, va_list& args);
/// Prints `format` with `count` through aprintf, then clears the bit of value 4 in `*status`.
KODB_API void printct(std::int32_t* status, const char16_t* format, std::int32_t count);

/// Hands a text, unformatted, to the host's display operation. Defined by the host layer.
KODB_API void aprint(const char16_t* text);
/// Hands one character to the host's display operation. Defined by the host layer.
KODB_API void aputchar(char16_t c);
