#pragma once

#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

/// A run-time object holding a copy of a wide text: the key type of the run-time dictionaries and the file name of
/// module records. Its comparisons always ignore case; the case flag given at construction is only kept.
class KODB_API KoRxTextString : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxTextString);

    explicit KoRxTextString(std::int32_t caseFlag = 0);
    KoRxTextString(const char16_t* text, std::int32_t caseFlag);
    KoRxTextString(const KoRxTextString& other, std::int32_t caseFlag);
    KoRxTextString(const KoRxTextString&) = delete;
    ~KoRxTextString() override;

    KoRxTextString& operator=(const KoRxTextString& other);
    virtual KoRxTextString& operator=(const char16_t* text);

    /// A new text string with case flag 0 and the same text. The caller owns it.
    KoRxObject* clone() const override;
    /// Equal texts, case ignored; an empty string equals only an empty string.
    bool isEqualTo(const KoRxObject* other) const override;
    KoRx::Ordering comparedTo(const KoRxObject* other) const override;

    /// The text itself (not a copy); null when no text was ever stored.
    virtual const char16_t* getAsciiPtr() const;
    virtual operator const char16_t*() const;
    /// Stores a copy of a text; a null text stores an empty one. The buffer only grows.
    virtual void cpyFromAscii(const char16_t* text);
    /// A copy of the text that the caller releases with delete[], or null when the text is empty.
    virtual char16_t* cpyToAscii() const;
    /// The unit at an index, 0 at or beyond the end.
    virtual char16_t getChar(std::uint32_t index) const;
    virtual char16_t operator[](std::uint32_t index) const;
    /// Replaces the text by the other's. Copying a string onto itself changes nothing.
    virtual void copy(const KoRxTextString* other);
    /// Appends the other's text. Appending a string to itself doubles its text.
    virtual void cat(const KoRxTextString* other);
    /// The number of UTF-16 units, without the terminator.
    virtual std::uint32_t len() const;
    /// The case-insensitive order of the two texts: -1, 0 or 1. An empty text is less than any other.
    virtual std::int32_t cmp(const KoRxTextString* other) const;

    /// The number of units the buffer holds without its terminator.
    std::uint32_t capacity() const { return mCapacity; }
    std::int32_t caseFlag() const { return mCaseFlag; }

protected:
    void initStrData();
    void killStrData();

private:
    void reserveFor(std::uint32_t length, bool keepText);

    std::uint32_t mLength = 0;
    std::uint32_t mCapacity = 0;
    char16_t* mText = nullptr;
    std::int32_t mCaseFlag = 0;
};

namespace kodb {

/// The key order of run-time dictionaries and text strings: ASCII letters fold to lower case, other ASCII units
/// compare by value, and from the first unit beyond ASCII or below 32 on the rest compares without case. An empty
/// or null text is less than any other. Answers -1, 0 or 1.
KODB_API std::int32_t compareKeys(const char16_t* a, const char16_t* b);

} // namespace kodb
