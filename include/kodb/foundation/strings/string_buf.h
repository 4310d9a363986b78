#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

namespace kodb {

/// Copies `source` into `out`, decoding Unicode escapes and multibyte escapes (through their code page; one whose
/// second byte is 0 is dropped, one that does not decode stays as it is), and with `upper` upper-casing every
/// character. `out` holds `outSize` characters; the result is cut and always terminated. Returns its length.
KODB_API std::int32_t kodbNormalizeEscapes(const char16_t* source, char16_t* out, std::int32_t outSize, bool upper);

} // namespace kodb

/// A scratch buffer for names in their normalised form: escapes decoded and, for comparisons that ignore case,
/// upper-cased. Names up to 63 characters stay inside the object.
class KODB_API KoStringBuf
{
public:
    explicit KoStringBuf(const char16_t* text = nullptr);
    ~KoStringBuf();
    KoStringBuf(const KoStringBuf&) = delete;
    KoStringBuf& operator=(const KoStringBuf&) = delete;

    /// Empties the buffer and returns to the inline area.
    void clear();
    KoStringBuf& operator=(const char16_t* text);

    /// The text as it was given, or as the last normalisation left it.
    const char16_t* text() const { return mText; }
    std::int32_t length() const;
    std::uint32_t capacity() const { return mCapacity; }
    /// 0 = raw, 1 = normalised, 2 = normalised and upper-cased.
    std::uint32_t state() const { return mState; }

    /// The text with its escapes decoded, its case kept.
    const char16_t* kwszPtr();
    /// The fully normalised text: escapes decoded and upper-cased.
    const char16_t* kwszNormalized();

    /// Removes leading and trailing white space in place and returns the text.
    const char16_t* trimWhiteSpace();

    /// True when the text equals its normalised (upper-case normalised) form.
    static bool isXStrNorm(const char16_t* text);
    static bool isXStrUcase(const char16_t* text);

private:
    static constexpr std::uint32_t kInline = 64;

    void assignInternal(const char16_t* text, std::int32_t length);
    void normalizeInternal(bool upper);

    char16_t* mText;
    std::uint32_t mCapacity = kInline;
    std::uint32_t mState = 0;
    char16_t mInline[kInline];
};
