#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <mutex>
#include <string>

/// The string value of the xref path code, usable in the style of a string library (find, substr, append) and of a
/// framework string (Find, Mid, MakeUpper, Format). Positions and lengths are 32-bit; "not found" is -1. Operations
/// that take another QvXREFString work on a copy of it.
class KODB_API QvXREFString
{
public:
    QvXREFString() = default;
    QvXREFString(const char16_t* text) : mText(text ? text : u"") {}
    QvXREFString(const std::u16string& text) : mText(text) {}
    QvXREFString(const QvXREFString& other) : mText(other.mText) {}
    QvXREFString& operator=(const QvXREFString& other);
    QvXREFString& operator=(const char16_t* text);
    virtual ~QvXREFString();

    /// A terminated copy of the text, valid until the next conversion of this string or its end. Conversions of
    /// one string from several threads are safe; nothing else is.
    operator const char16_t*() const;

    const std::u16string& text() const { return mText; }

    virtual QvXREFString substr(std::int32_t start, std::int32_t count = -1) const;
    virtual QvXREFString Mid(std::int32_t start, std::int32_t count = -1) const;
    virtual QvXREFString Right(std::int32_t count) const;
    virtual QvXREFString Left(std::int32_t count) const;
    virtual void MakeLower();
    virtual void MakeUpper();
    virtual void Empty();
    virtual bool IsEmpty() const;
    /// Formats with the library's formatting engine; a result that is empty or longer than 1023 characters empties
    /// the string.
    virtual void Format(const char16_t* format, ...);
    /// Formats a message: %1 to %99 insert the wide-text arguments, %% is a percent sign and %n a line feed.
    virtual void FormatMessageW(const char16_t* format, ...);
    virtual std::int32_t GetLength() const;
    virtual std::int32_t ReverseFind(const QvXREFString& s, std::int32_t start = -1) const;
    virtual std::int32_t rfind(const QvXREFString& s, std::int32_t start = -1) const;
    virtual std::int32_t Find(const QvXREFString& s, std::int32_t start = 0) const;
    virtual std::int32_t find(const QvXREFString& s, std::int32_t start = 0) const;
    /// Ordinal comparison with letters folded to lower case; -1, 0 or 1.
    virtual std::int32_t CompareNoCase(const QvXREFString& s) const;
    /// Comparisons by the library's collation; -1, 0 or 1.
    virtual std::int32_t CollateNoCase(const QvXREFString& s) const;
    virtual std::int32_t Collate(const QvXREFString& s) const;
    /// Ordinal comparison; -1, 0 or 1.
    virtual std::int32_t Compare(const QvXREFString& s) const;
    virtual std::int32_t compare(const QvXREFString& s) const;
    /// Replaces occurrences of `from` by `to`, at most `maxCount` of them (0: all). Returns the number replaced.
    virtual std::int32_t Replace(const QvXREFString& from, const QvXREFString& to, bool ignoreCase,
                                 std::int32_t maxCount);
    virtual QvXREFString rightTrim(const QvXREFString& set) const;
    virtual QvXREFString leftTrim(const QvXREFString& set) const;
    virtual std::int32_t find_last_not_of(const QvXREFString& set) const;
    virtual std::int32_t find_first_not_of(const QvXREFString& set) const;
    virtual std::int32_t find_last_of(const QvXREFString& set) const;
    virtual std::int32_t find_first_of(const QvXREFString& set) const;
    virtual QvXREFString& append(const QvXREFString& s);
    virtual QvXREFString operator+(const QvXREFString& s) const;
    virtual QvXREFString& operator+=(const QvXREFString& s);

private:
    std::u16string mText;
    mutable char16_t* mCached = nullptr;
    mutable std::mutex mCacheLock;
};
