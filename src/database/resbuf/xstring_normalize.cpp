/*
 * Passes the caller's string through a string buffer, normalized only when upper is set, and
 * stores the result back.
 */
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/foundation/strings/string_buf.h>

Tarn::ErrorStatus koutXStrNormalize(char16_t*& text, bool upper)
{
    KoStringBuf buffer(text);
    const char16_t* normalized = upper ? buffer.kwszNormalized() : buffer.kwszPtr();
    return koutUpdString(normalized, text);
}
