#pragma once

#include <kodb/platform/export.h>

#include <string>

/// Cuts a copy of a text into the pieces between its semicolons: "a;;b" gives a, an empty piece and b; "a;" gives a
/// alone; ";a" gives an empty piece and a.
class KODB_API TextTokenizer
{
public:
    explicit TextTokenizer(const char16_t* text);
    ~TextTokenizer();
    TextTokenizer(const TextTokenizer&) = delete;
    TextTokenizer& operator=(const TextTokenizer&) = delete;

    /// The next piece; false once the text is used up (at once for a null or empty text).
    bool next(std::u16string& token);

    /// Starts over at the beginning of the text.
    void rewind() { mPosition = mCopy; }

private:
    char16_t* mCopy = nullptr;
    char16_t mSeparator = u';';
    const char16_t* mPosition = nullptr;
    const char16_t* mEnd = nullptr;
};
