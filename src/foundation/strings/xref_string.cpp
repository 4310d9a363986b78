#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/xref_string.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/collation.h>

#include "foundation/strings/text_copy.h"

#include <cstdarg>
#include <cstring>

namespace {

std::int32_t position(std::size_t at)
{
    return at == std::u16string::npos ? -1 : static_cast<std::int32_t>(at);
}

std::size_t count(std::int32_t n)
{
    return n < 0 ? std::u16string::npos : static_cast<std::size_t>(n);
}

char16_t lower(char16_t c)
{
    return kodb::text::toLower(c);
}

} // namespace

QvXREFString& QvXREFString::operator=(const QvXREFString& other)
{
    if (this != &other)
        mText = other.mText;
    return *this;
}

QvXREFString& QvXREFString::operator=(const char16_t* text)
{
    mText = text ? text : u"";
    return *this;
}

QvXREFString::~QvXREFString()
{
    delete[] mCached;
}

QvXREFString::operator const char16_t*() const
{
    std::lock_guard guard(mCacheLock);
    delete[] mCached;
    mCached = kodb::newTextCopy(mText);
    return mCached;
}

QvXREFString QvXREFString::substr(std::int32_t start, std::int32_t n) const
{
    return Mid(start, n);
}

QvXREFString QvXREFString::Mid(std::int32_t start, std::int32_t n) const
{
    if (start < 0 || static_cast<std::size_t>(start) > mText.size())
        return QvXREFString();
    return QvXREFString(mText.substr(static_cast<std::size_t>(start), count(n)));
}

QvXREFString QvXREFString::Right(std::int32_t n) const
{
    const std::int32_t start = GetLength() - n;
    return Mid(start < 0 ? 0 : start);
}

QvXREFString QvXREFString::Left(std::int32_t n) const
{
    return Mid(0, n);
}

void QvXREFString::MakeLower()
{
    std::u16string copy = mText;
    for (char16_t& c : copy)
        c = kodb::text::toLower(c);
    mText = copy;
}

void QvXREFString::MakeUpper()
{
    std::u16string copy = mText;
    for (char16_t& c : copy)
        c = kodb::text::toUpper(c);
    mText = copy;
}

void QvXREFString::Empty()
{
    mText.clear();
}

bool QvXREFString::IsEmpty() const
{
    return mText.empty();
}

void QvXREFString::Format(const char16_t* format, ...)
{
    char16_t buffer[1024];
    KoBoundedStore store{buffer, 1024};
    buffer[0] = 0;
    va_list args;
    va_start(args, format);
    const std::int32_t n = _fmtout(alib_store_s, &store, format, args);
    va_end(args);
    if (n <= 0)
        mText.clear();
    else
        mText = buffer;
}

void QvXREFString::FormatMessageW(const char16_t* format, ...)
{
    // Inserts are taken in the order of their numbers, so every argument up to the highest is read first.
    int highest = 0;
    for (const char16_t* p = format; p && *p; ++p) {
        if (*p == u'%' && p[1] >= u'1' && p[1] <= u'9') {
            int n = p[1] - u'0';
            if (p[2] >= u'0' && p[2] <= u'9')
                n = n * 10 + (p[2] - u'0');
            highest = n > highest ? n : highest;
        }
    }
    const char16_t* inserts[100] = {};
    va_list args;
    va_start(args, format);
    for (int i = 1; i <= highest; ++i)
        inserts[i] = va_arg(args, const char16_t*);
    va_end(args);
    std::u16string out;
    for (const char16_t* p = format; p && *p; ++p) {
        if (*p != u'%' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        if (*p >= u'1' && *p <= u'9') {
            int n = *p - u'0';
            if (p[1] >= u'0' && p[1] <= u'9')
                n = n * 10 + (*++p - u'0');
            if (inserts[n])
                out += inserts[n];
        } else if (*p == u'n') {
            out += u'\n';
        } else {
            out += *p;
        }
    }
    mText = out;
}

std::int32_t QvXREFString::GetLength() const
{
    return static_cast<std::int32_t>(mText.size());
}

std::int32_t QvXREFString::ReverseFind(const QvXREFString& s, std::int32_t start) const
{
    return rfind(s, start);
}

std::int32_t QvXREFString::rfind(const QvXREFString& s, std::int32_t start) const
{
    const QvXREFString copy(s);
    return position(mText.rfind(copy.mText, count(start)));
}

std::int32_t QvXREFString::Find(const QvXREFString& s, std::int32_t start) const
{
    return find(s, start);
}

std::int32_t QvXREFString::find(const QvXREFString& s, std::int32_t start) const
{
    const QvXREFString copy(s);
    return position(mText.find(copy.mText, start < 0 ? 0 : static_cast<std::size_t>(start)));
}

std::int32_t QvXREFString::CompareNoCase(const QvXREFString& s) const
{
    const std::u16string& other = s.mText;
    const std::size_t n = mText.size() < other.size() ? mText.size() : other.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t a = lower(mText[i]);
        const char16_t b = lower(other[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return mText.size() == other.size() ? 0 : (mText.size() < other.size() ? -1 : 1);
}

std::int32_t QvXREFString::CollateNoCase(const QvXREFString& s) const
{
    return kodb::text::collate(mText.c_str(), s.mText.c_str(), kodb::text::Collation::IgnoreCase);
}

std::int32_t QvXREFString::Collate(const QvXREFString& s) const
{
    return kodb::text::collate(mText.c_str(), s.mText.c_str(), kodb::text::Collation::Exact);
}

std::int32_t QvXREFString::Compare(const QvXREFString& s) const
{
    const int c = mText.compare(s.mText);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::int32_t QvXREFString::compare(const QvXREFString& s) const
{
    return Compare(s);
}

std::int32_t QvXREFString::Replace(const QvXREFString& fromText, const QvXREFString& toText, bool ignoreCase,
                                   std::int32_t maxCount)
{
    const std::u16string from = fromText.mText;
    const std::u16string to = toText.mText;
    if (from.empty())
        return 0;
    std::u16string result;
    std::int32_t replaced = 0;
    std::size_t i = 0;
    while (i + from.size() <= mText.size() && (maxCount == 0 || replaced < maxCount)) {
        bool same = true;
        for (std::size_t k = 0; k < from.size() && same; ++k)
            same = ignoreCase ? lower(mText[i + k]) == lower(from[k]) : mText[i + k] == from[k];
        if (same) {
            result += to;
            i += from.size();
            ++replaced;
        } else {
            result += mText[i++];
        }
    }
    result.append(mText, i, std::u16string::npos);
    mText = result;
    return replaced;
}

QvXREFString QvXREFString::rightTrim(const QvXREFString& set) const
{
    return substr(0, find_last_not_of(set) + 1);
}

QvXREFString QvXREFString::leftTrim(const QvXREFString& set) const
{
    const std::int32_t first = find_first_not_of(set);
    return first < 0 ? QvXREFString() : substr(first);
}

std::int32_t QvXREFString::find_last_not_of(const QvXREFString& set) const
{
    return position(mText.find_last_not_of(set.mText));
}

std::int32_t QvXREFString::find_first_not_of(const QvXREFString& set) const
{
    return position(mText.find_first_not_of(set.mText));
}

std::int32_t QvXREFString::find_last_of(const QvXREFString& set) const
{
    return position(mText.find_last_of(set.mText));
}

std::int32_t QvXREFString::find_first_of(const QvXREFString& set) const
{
    return position(mText.find_first_of(set.mText));
}

QvXREFString& QvXREFString::append(const QvXREFString& s)
{
    const std::u16string copy = s.mText;
    mText += copy;
    return *this;
}

QvXREFString QvXREFString::operator+(const QvXREFString& s) const
{
    return QvXREFString(mText + s.mText);
}

QvXREFString& QvXREFString::operator+=(const QvXREFString& s)
{
    return append(s);
}
