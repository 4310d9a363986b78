#include <kodb/foundation/strings/text_tokenizer.h>

#include <cstring>
#include <new>

TextTokenizer::TextTokenizer(const char16_t* text)
{
    if (!text || !*text)
        return;
    std::size_t length = 0;
    while (text[length])
        ++length;
    mCopy = new (std::nothrow) char16_t[length + 1];
    if (!mCopy)
        return;
    std::memcpy(mCopy, text, (length + 1) * sizeof(char16_t));
    mPosition = mCopy;
    mEnd = mCopy + length;
}

TextTokenizer::~TextTokenizer()
{
    delete[] mCopy;
}

bool TextTokenizer::next(std::u16string& token)
{
    if (!mCopy || mPosition >= mEnd)
        return false;
    const char16_t* separator = mPosition;
    while (separator < mEnd && *separator != mSeparator)
        ++separator;
    token.assign(mPosition, separator);
    mPosition = separator < mEnd ? separator + 1 : mEnd;
    return true;
}
