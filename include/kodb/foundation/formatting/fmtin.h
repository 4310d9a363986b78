#pragma once

#include <kodb/platform/export.h>

#include <cstdarg>
#include <cstdint>

/// The library's scanning engine over a wide text. It is scanf-like but not scanf: `%e`, `%f` and `%g` store
/// floats and their `l` forms (and `%E`, `%F`, `%G`) doubles; `%b` reads binary; `%c` and `%s` store wide
/// characters; `%I64d` stores 64 bits; `%h` stores 16 bits; a sign must be followed by a digit to be read.
/// Reals are accumulated exactly as typed, with the whole exponent applied (an exponent too large for a double
/// reads as infinity or zero). Returns the number of values stored, or -1 when the text ended before any
/// non-blank character.
KODB_API std::int32_t _fmtin(const char16_t* text, const char16_t* format, va_list& args);

/// A source of characters for `_fmtin` other than a text: `next` gives the next character or -1 at the end;
/// `pushBack` returns one character to the source.
struct KoScanSource
{
    std::int32_t (*next)(void* context);
    void (*pushBack)(std::int32_t c, void* context);
    void* context;
};

/// `_fmtin` over a source. The character that ended the scan goes back to the source.
KODB_API std::int32_t _fmtin(const KoScanSource& source, const char16_t* format, va_list& args);

class AFILE;

/// `_fmtin` over a stream. Defined with the streams.
KODB_API std::int32_t afscanf(AFILE* file, const char16_t* format, ...);

/// `_fmtin` over a text with its arguments.
KODB_API std::int32_t asscanf(const char16_t* text, const char16_t* format, ...);

/// The natural number of the decimal digits at the cursor, which moves past them; -1.0 (cursor unchanged) when
/// no digit is there. Digits that would take the value to 1.7976931348623158e307 or beyond are left.
KODB_API double scannat(const char16_t** cursor);

/// Reads a real number as users type it: plain, with an exponent, a fraction (3/4) or a mixed number (1 1/2,
/// 1-1/2), with one optional sign. Returns the characters that make the number, 0 (result untouched) when the
/// text is not one. Text after the number is allowed only with `allowTrailing`.
KODB_API std::int32_t scanrval(const char16_t* text, double* result, bool allowTrailing);
