#include <kodb/platform/text/characters.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_text_string.h>

#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <cstring>

namespace kodb {
namespace {

std::uint32_t lengthOf(const char16_t* text)
{
    std::uint32_t length = 0;
    if (text)
        while (text[length])
            ++length;
    return length;
}

bool leavesFastWalk(char16_t unit)
{
    return unit > 127 || (unit >= 1 && unit < 32);
}

char16_t foldCase(char16_t unit)
{
    return text::toLower(unit);
}

// The comparison without case of the rest of two texts, from the first unit that the fast walk leaves to it.
std::int32_t compareRestIgnoringCase(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b) {
        const char16_t x = foldCase(*a);
        const char16_t y = foldCase(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

} // namespace

std::int32_t compareKeys(const char16_t* a, const char16_t* b)
{
    const bool aEmpty = !a || !*a;
    const bool bEmpty = !b || !*b;
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty ? 0 : (aEmpty ? -1 : 1);
    for (;; ++a, ++b) {
        if (leavesFastWalk(*a) || leavesFastWalk(*b))
            return compareRestIgnoringCase(a, b);
        if (*a == 0)
            return *b == 0 ? 0 : -1;
        if (*b == 0)
            return 1;
        const char16_t x = kodb::asciiLower(*a);
        const char16_t y = kodb::asciiLower(*b);
        if (x != y)
            return x < y ? -1 : 1;
    }
}

} // namespace kodb

KORX_NO_CONS_DEFINE_MEMBERS(KoRxTextString, KoRxObject)

KoRxTextString::KoRxTextString(std::int32_t caseFlag) : mCaseFlag(caseFlag) {}

KoRxTextString::KoRxTextString(const char16_t* text, std::int32_t caseFlag) : mCaseFlag(caseFlag)
{
    const std::uint32_t length = kodb::lengthOf(text);
    if (length == 0)
        return;
    mText = new char16_t[length + 1];
    std::copy(text, text + length + 1, mText);
    mLength = mCapacity = length;
}

KoRxTextString::KoRxTextString(const KoRxTextString& other, std::int32_t caseFlag) : mCaseFlag(caseFlag)
{
    copy(&other);
}

KoRxTextString::~KoRxTextString()
{
    killStrData();
}

KoRxTextString& KoRxTextString::operator=(const KoRxTextString& other)
{
    copy(&other);
    return *this;
}

KoRxTextString& KoRxTextString::operator=(const char16_t* text)
{
    cpyFromAscii(text);
    return *this;
}

KoRxObject* KoRxTextString::clone() const
{
    auto* copied = new KoRxTextString(0);
    copied->cat(this);
    return copied;
}

bool KoRxTextString::isEqualTo(const KoRxObject* other) const
{
    const KoRxTextString* text = KoRxTextString::cast(other);
    if (!text)
        return false;
    if (text->len() == 0)
        return mLength == 0;
    if (mLength == 0)
        return false;
    return kodb::compareKeys(mText, text->getAsciiPtr()) == 0;
}

KoRx::Ordering KoRxTextString::comparedTo(const KoRxObject* other) const
{
    const KoRxTextString* text = KoRxTextString::cast(other);
    if (!text)
        return KoRx::kNotOrderable;
    return static_cast<KoRx::Ordering>(cmp(text));
}

const char16_t* KoRxTextString::getAsciiPtr() const
{
    return mText;
}

KoRxTextString::operator const char16_t*() const
{
    return mText;
}

void KoRxTextString::reserveFor(std::uint32_t length, bool keepText)
{
    if (mText && length <= mCapacity)
        return;
    auto* grown = new char16_t[length + 1];
    grown[0] = 0;
    if (keepText && mText)
        std::copy(mText, mText + mLength + 1, grown);
    delete[] mText;
    mText = grown;
    mCapacity = length;
}

void KoRxTextString::cpyFromAscii(const char16_t* text)
{
    const std::uint32_t length = kodb::lengthOf(text);
    if (text == mText)
        return;
    if (length == 0) {
        if (mText)
            mText[0] = 0;
        mLength = 0;
        return;
    }
    reserveFor(length, false);
    std::copy(text, text + length + 1, mText);
    mLength = length;
}

char16_t* KoRxTextString::cpyToAscii() const
{
    if (mLength == 0)
        return nullptr;
    auto* copied = new char16_t[mLength + 1];
    std::copy(mText, mText + mLength + 1, copied);
    return copied;
}

char16_t KoRxTextString::getChar(std::uint32_t index) const
{
    return index < mLength ? mText[index] : u'\0';
}

char16_t KoRxTextString::operator[](std::uint32_t index) const
{
    return getChar(index);
}

void KoRxTextString::copy(const KoRxTextString* other)
{
    if (other == this)
        return;
    if (mText)
        mText[0] = 0;
    mLength = 0;
    cat(other);
}

void KoRxTextString::cat(const KoRxTextString* other)
{
    if (!other || !other->getAsciiPtr())
        return;
    // The appended text is measured before the buffer changes, so that a string appended to itself doubles.
    const std::uint32_t added = other == this ? mLength : kodb::lengthOf(other->getAsciiPtr());
    const std::uint32_t combined = mLength + added;
    if (!mText || combined > mCapacity) {
        auto* grown = new char16_t[combined + 1];
        std::copy(mText ? mText : u"", (mText ? mText : u"") + mLength, grown);
        const char16_t* source = other == this ? mText : other->getAsciiPtr();
        std::copy(source, source + added, grown + mLength);
        grown[combined] = 0;
        delete[] mText;
        mText = grown;
        mCapacity = combined;
    } else {
        std::memmove(mText + mLength, other->getAsciiPtr(), added * sizeof(char16_t));
        mText[combined] = 0;
    }
    mLength = combined;
}

std::uint32_t KoRxTextString::len() const
{
    return mLength;
}

std::int32_t KoRxTextString::cmp(const KoRxTextString* other) const
{
    const char16_t* theirs = other ? other->getAsciiPtr() : nullptr;
    if (!theirs)
        return mLength != 0 ? 1 : 0;
    return kodb::compareKeys(mLength ? mText : nullptr, theirs);
}

void KoRxTextString::initStrData()
{
    mLength = mCapacity = 0;
    mText = nullptr;
}

void KoRxTextString::killStrData()
{
    delete[] mText;
    initStrData();
}
