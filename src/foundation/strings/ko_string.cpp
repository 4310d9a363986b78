/*
 * Implements a string that holds its text as UTF-16, as code page bytes, or in both forms at once,
 * with short text inside the object and longer text on the heap. The kind in mStorage tells which
 * form is present; the two pointer getters convert on demand and keep the result, so even a const
 * call may change the storage. Comparing, matching and searching look at the forms at hand and
 * pick the KoStringImp helper that needs the least conversion. Assigning or appending raw text
 * first makes a copy, so the argument may point into the string itself.
 */
#include "foundation/strings/ko_string_imp.h"

#include "foundation/basics/message.h"

#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/modules/module.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/platform/text/collation.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kodb::kostring;

// ---- KoString ----

KoString::KoString()
{
    // The kind is read through mb whichever layout is in use. The other constructors delegate to
    // this one, so their helpers start from a valid empty string, and the destructor runs even if
    // their bodies throw.
    mStorage.heap.data = nullptr;
    mStorage.mb.kind = kEmpty;
}

KoString::KoString(const char16_t* text) : KoString()
{
    if (text)
        KoStringImp::initFromUC(*this, text, lengthUC(text));
}

KoString::KoString(const char* text) : KoString()
{
    if (text)
        KoStringImp::initFromMB(*this, text, lengthMB(text));
}

KoString::KoString(char16_t c) : KoString()
{
    // A lone character has no terminator, so its length is passed along; a zero character gives
    // length 0 and not a string containing a zero.
    KoStringImp::initFromUC(*this, &c, c ? 1 : 0);
}

KoString::KoString(char c) : KoString()
{
    KoStringImp::initFromMB(*this, &c, c ? 1 : 0);
}

KoString::KoString(std::int32_t selector, std::uint32_t value) : KoString()
{
    // Only the low ten bits select the kind of value; other bits are ignored, and an unknown
    // selector leaves the string empty, as does a resource without text.
    switch (selector & 0x3FF) {
    case kResource: (void)loadString(value); break;
    case kSigned: KoStringImp::initFromInt(*this, 1, value, nullptr); break;
    case kUnsigned: KoStringImp::initFromInt(*this, 0, value, nullptr); break;
    case kHex: KoStringImp::initFromInt(*this, 4, value, nullptr); break;
    default: break;
    }
}

KoString::KoString(const KoString& other) : KoString()
{
    assign(other);
}

KoString::KoString(KoString&& other) noexcept : KoString()
{
    // Copying the storage moves inline text and takes over a heap block alike. The source must
    // then become kEmpty, or both destructors would free the same block.
    mStorage = other.mStorage;
    other.mStorage.heap.data = nullptr;
    other.mStorage.mb.kind = kEmpty;
}

KoString::~KoString()
{
    KoStringImp::freeData(*this);
}

KoString& KoString::operator=(KoString&& other) noexcept
{
    // Without this test a move onto itself would free the text and then keep a pointer to it.
    if (this != &other) {
        KoStringImp::freeData(*this);
        mStorage = other.mStorage;
        other.mStorage.heap.data = nullptr;
        other.mStorage.mb.kind = kEmpty;
    }
    return *this;
}

// Copies from a form that the other string already has, so that copying does not make it convert.
// The test for self-assignment keeps the helpers from being handed this string's own buffer as
// their source.
KoString& KoString::assign(const KoString& other)
{
    if (this == &other)
        return *this;
    if (KoStringImp::holdsMB(other)) {
        const char* mb = other.kszPtr();
        KoStringImp::initFromMB(*this, mb, lengthMB(mb));
    } else if (other.isEmpty()) {
        KoStringImp::freeData(*this);
    } else {
        const char16_t* uc = other.kwszPtr();
        KoStringImp::initFromUC(*this, uc, lengthUC(uc));
    }
    return *this;
}

// The new text is made before the old storage goes, since a caller may pass a pointer into this string.
KoString& KoString::assign(const char16_t* text)
{
    return *this = KoString(text);
}

KoString& KoString::assign(const char* text)
{
    return *this = KoString(text);
}

KoString& KoString::assign(char16_t c)
{
    return *this = KoString(c);
}

KoString& KoString::assign(char c)
{
    return *this = KoString(c);
}

KoString& KoString::setEmpty()
{
    KoStringImp::freeData(*this);
    return *this;
}

// Returns the UTF-16 form, adding it to the storage if only bytes are held. The string owns the
// result. That conversion replaces the byte buffer, inline or on the heap, so a pointer taken
// earlier from kszPtr is no longer valid. Once the kind is kBoth, both getters return stable
// pointers until the string changes. Threads that share a string must lock even for reading.
const char16_t* KoString::kwszPtr() const
{
    Storage& st = mStorage;
    switch (st.mb.kind) {
    case kShortUC: return st.uc.uc;
    case kLongUC: return static_cast<const char16_t*>(st.heap.data);
    case kBoth: return static_cast<const BothBlock*>(st.heap.data)->wide;
    case kShortMB:
    case kLongMB: {
        const char* mb = st.mb.kind == kShortMB ? st.mb.mb : static_cast<const char*>(st.heap.data);
        const std::int32_t mbLength = lengthMB(mb);
        const std::vector<char16_t> wide = widen(mb, mbLength);
        // The bytes are stored at the end of the block, with the terminator in the space BothBlock
        // itself reserves: for "abc", 3 bytes are added to its size and 4 are copied.
        auto* block = static_cast<BothBlock*>(allocate(sizeof(BothBlock) + static_cast<std::size_t>(mbLength)));
        std::memcpy(block->mb, mb, static_cast<std::size_t>(mbLength) + 1);
        // The block has no owner yet, so it must be freed by hand if the wide copy fails. The
        // storage has not been touched at this point, and the string keeps its old text.
        try {
            block->wide = copyUC(wide.data(), static_cast<std::int32_t>(wide.size()) - 1);
        } catch (...) {
            std::free(block);
            throw;
        }
        // Only now may the old buffer go, since mb pointed into it until the bytes were copied.
        if (st.mb.kind == kLongMB)
            std::free(st.heap.data);
        st.heap.data = block;
        st.mb.kind = kBoth;
        return block->wide;
    }
    default: return kEmptyUC;
    }
}

// The counterpart of kwszPtr: adds the byte form when only UTF-16 is held. Characters that the
// code page lacks cannot survive in the bytes, but the wide text is kept beside them, so nothing
// is lost from the string.
const char* KoString::kszPtr() const
{
    Storage& st = mStorage;
    switch (st.mb.kind) {
    case kShortMB: return st.mb.mb;
    case kLongMB: return static_cast<const char*>(st.heap.data);
    case kBoth: return static_cast<const BothBlock*>(st.heap.data)->mb;
    case kShortUC:
    case kLongUC: {
        const char16_t* uc = st.mb.kind == kShortUC ? st.uc.uc : static_cast<const char16_t*>(st.heap.data);
        const std::int32_t ucLength = lengthUC(uc);
        const std::vector<char> mb = narrow(uc, ucLength);
        const std::size_t mbLength = mb.size() - 1;
        auto* block = static_cast<BothBlock*>(allocate(sizeof(BothBlock) + mbLength));
        std::memcpy(block->mb, mb.data(), mbLength + 1);
        // A long wide buffer is handed over to the block, so pointers from kwszPtr stay valid.
        // Short text has to be copied, because writing heap.data below overwrites the inline
        // characters.
        if (st.mb.kind == kLongUC) {
            block->wide = static_cast<char16_t*>(st.heap.data);
        } else {
            try {
                block->wide = copyUC(uc, ucLength);
            } catch (...) {
                std::free(block);
                throw;
            }
        }
        st.heap.data = block;
        st.mb.kind = kBoth;
        return block->mb;
    }
    default: return kEmptyMB;
    }
}

// Counts UTF-16 units, not bytes or whole characters. A string that holds only bytes is converted
// by this call, and a surrogate pair counts as 2.
std::int32_t KoString::length() const
{
    return isEmpty() ? 0 : lengthUC(kwszPtr());
}

bool KoString::isAscii() const
{
    if (KoStringImp::holdsMB(*this))
        return KoStringImp::isAsciiMB(kszPtr());
    return KoStringImp::isAsciiUC(kwszPtr());
}

KoString::KoString(const kodb::platform::Module* module, std::uint32_t id) : KoString()
{
    (void)loadString(module, id);
}

// Asks the module for its exported lookup function by name; the type given here must match the one
// the module exports, as the cast checks nothing. Without a module, an export or a text that is
// not empty, it returns false and leaves the string as it was.
bool KoString::loadString(const kodb::platform::Module* module, std::uint32_t id)
{
    if (!module)
        return false;
    using ResourceString = const char16_t* (*)(std::int32_t);
    const auto text = reinterpret_cast<ResourceString>(module->entry("kodbResourceString"));
    const char16_t* found = text ? text(static_cast<std::int32_t>(id)) : nullptr;
    if (!found || !*found)
        return false;
    assign(found);
    return true;
}

// Takes the text from the program's own message table and, like the module variant, keeps the old
// text on failure.
bool KoString::loadString(std::uint32_t id)
{
    const char16_t* text = kodb::messageText(static_cast<kodb::MessageId>(id));
    if (!text || !*text)
        return false;
    assign(text);
    return true;
}

// ---- Appending ----

KoString& KoString::append(const KoString& tail)
{
    if (tail.isEmpty())
        return *this;
    if (isEmpty())
        return assign(tail);
    // The copy keeps the tail apart from the string that is being extended.
    if (&tail == this) {
        const KoString copy(tail);
        return append(copy);
    }
    // Bytes are joined to bytes only if both strings hold them. Otherwise the tail goes over as
    // UTF-16, since the code page may lack some of its characters.
    if (KoStringImp::holdsMB(*this) && KoStringImp::holdsMB(tail))
        return append(tail.kszPtr());
    return append(tail.kwszPtr());
}

KoString& KoString::append(const char16_t* tail)
{
    if (!tail || !*tail)
        return *this;
    // The tail may lie inside this string.
    const std::vector<char16_t> copy(tail, tail + lengthUC(tail));
    // The copied tail has no terminator, so its length must go with it.
    KoStringImp::appendUC(*this, copy.data(), static_cast<std::int32_t>(copy.size()));
    return *this;
}

KoString& KoString::append(const char* tail)
{
    if (!tail || !*tail)
        return *this;
    const std::vector<char> copy(tail, tail + lengthMB(tail));
    KoStringImp::appendMB(*this, copy.data(), static_cast<std::int32_t>(copy.size()));
    return *this;
}

KoString& KoString::append(char16_t c)
{
    if (c)
        KoStringImp::appendUC(*this, &c, 1);
    return *this;
}

KoString& KoString::append(char c)
{
    if (c)
        KoStringImp::appendMB(*this, &c, 1);
    return *this;
}

KoString KoString::concat(const KoString& tail) const
{
    KoString result(*this);
    // The comma drops the reference that append returns and yields result as an lvalue, so the
    // return value is copy-constructed. The other concat and precat variants work the same way. A
    // null or empty tail gives a plain copy.
    return result.append(tail), result;
}

KoString KoString::concat(const char16_t* tail) const
{
    KoString result(*this);
    return result.append(tail), result;
}

KoString KoString::concat(const char* tail) const
{
    KoString result(*this);
    return result.append(tail), result;
}

KoString KoString::concat(char16_t c) const
{
    KoString result(*this);
    return result.append(c), result;
}

KoString KoString::concat(char c) const
{
    KoString result(*this);
    return result.append(c), result;
}

// Starts from the head and appends this string, which itself stays unchanged in content. A null
// head counts as empty.
KoString KoString::precat(const char16_t* head) const
{
    KoString result(head);
    return result.append(*this), result;
}

KoString KoString::precat(const char* head) const
{
    KoString result(head);
    return result.append(*this), result;
}

KoString KoString::precat(char16_t c) const
{
    KoString result(c);
    return result.append(*this), result;
}

// ---- Comparison ----

namespace {

// An empty string sorts before any other, and two empty ones are equal; testing the right side
// first settles both cases. From the helpers' results only the sign should be relied on.
int compareStrings(const KoString& left, const KoString& right, bool noCase)
{
    if (right.isEmpty())
        return left.isEmpty() ? 0 : 1;
    if (left.isEmpty())
        return -1;
    const bool leftMB = KoStringImp::holdsMB(left);
    const bool rightMB = KoStringImp::holdsMB(right);
    if (leftMB && rightMB)
        return KoStringImp::compareMBtoMB(left.kszPtr(), right.kszPtr(), noCase);
    // The mixed helper takes the wide text first, so the sides are swapped and the sign turned
    // back: for bytes "a" against wide "b" it compares b with a, gets a positive value, and the
    // result is negative.
    if (leftMB)
        return -KoStringImp::compareUCtoMB(right.kwszPtr(), left.kszPtr(), noCase);
    if (rightMB)
        return KoStringImp::compareUCtoMB(left.kwszPtr(), right.kszPtr(), noCase);
    return KoStringImp::compareUCtoUC(left.kwszPtr(), right.kwszPtr(), noCase);
}

int compareWide(const KoString& left, const char16_t* text, bool noCase)
{
    // A null pointer counts as empty text, so it equals an empty string and sorts before any
    // other.
    if (!text || !*text)
        return left.isEmpty() ? 0 : 1;
    if (left.isEmpty())
        return -1;
    if (KoStringImp::holdsMB(left))
        return -KoStringImp::compareUCtoMB(text, left.kszPtr(), noCase);
    return KoStringImp::compareUCtoUC(left.kwszPtr(), text, noCase);
}

int compareNarrow(const KoString& left, const char* text, bool noCase)
{
    if (!text || !*text)
        return left.isEmpty() ? 0 : 1;
    if (left.isEmpty())
        return -1;
    if (KoStringImp::holdsMB(left))
        return KoStringImp::compareMBtoMB(left.kszPtr(), text, noCase);
    return KoStringImp::compareUCtoMB(left.kwszPtr(), text, noCase);
}

} // namespace

int KoString::compare(const KoString& other) const
{
    return compareStrings(*this, other, false);
}

int KoString::compare(const char16_t* text) const
{
    return compareWide(*this, text, false);
}

int KoString::compare(const char* text) const
{
    return compareNarrow(*this, text, false);
}

int KoString::compare(char16_t c) const
{
    // The character becomes a terminated text of one unit. Zero makes an empty text, which equals
    // only an empty string.
    const char16_t text[2] = {c, 0};
    return compareWide(*this, text, false);
}

int KoString::compareNoCase(const KoString& other) const
{
    return compareStrings(*this, other, true);
}

int KoString::compareNoCase(const char16_t* text) const
{
    return compareWide(*this, text, true);
}

int KoString::compareNoCase(const char* text) const
{
    return compareNarrow(*this, text, true);
}

int KoString::compareNoCase(char16_t c) const
{
    const char16_t text[2] = {c, 0};
    return compareWide(*this, text, true);
}

// ---- Matching ----

namespace {

// If either side is empty the result is 0, even when both are, so 0 cannot be read as equality.
std::int32_t matchStrings(const KoString& left, const KoString& right, bool noCase)
{
    if (left.isEmpty() || right.isEmpty())
        return 0;
    const bool leftMB = KoStringImp::holdsMB(left);
    const bool rightMB = KoStringImp::holdsMB(right);
    if (leftMB && rightMB)
        return KoStringImp::matchMBtoMB(left.kszPtr(), right.kszPtr(), noCase);
    if (leftMB)
        return KoStringImp::matchMBtoUC(left.kszPtr(), right.kwszPtr(), noCase);
    // The sides are swapped to suit the helper, which takes the bytes first. Unlike in
    // compareStrings, there is no sign to turn back.
    if (rightMB)
        return KoStringImp::matchMBtoUC(right.kszPtr(), left.kwszPtr(), noCase);
    return KoStringImp::matchUCtoUC(left.kwszPtr(), right.kwszPtr(), noCase);
}

std::int32_t matchWide(const KoString& left, const char16_t* text, bool noCase)
{
    if (left.isEmpty() || !text || !*text)
        return 0;
    if (KoStringImp::holdsMB(left))
        return KoStringImp::matchMBtoUC(left.kszPtr(), text, noCase);
    return KoStringImp::matchUCtoUC(left.kwszPtr(), text, noCase);
}

std::int32_t matchNarrow(const KoString& left, const char* text, bool noCase)
{
    if (left.isEmpty() || !text || !*text)
        return 0;
    if (KoStringImp::holdsMB(left))
        return KoStringImp::matchMBtoMB(left.kszPtr(), text, noCase);
    return KoStringImp::matchMBtoUC(text, left.kwszPtr(), noCase);
}

} // namespace

std::int32_t KoString::match(const KoString& other) const
{
    return matchStrings(*this, other, false);
}

std::int32_t KoString::match(const char16_t* text) const
{
    return matchWide(*this, text, false);
}

std::int32_t KoString::match(const char* text) const
{
    return matchNarrow(*this, text, false);
}

std::int32_t KoString::matchNoCase(const KoString& other) const
{
    return matchStrings(*this, other, true);
}

std::int32_t KoString::matchNoCase(const char16_t* text) const
{
    return matchWide(*this, text, true);
}

std::int32_t KoString::matchNoCase(const char* text) const
{
    return matchNarrow(*this, text, true);
}

// ---- Searching ----

namespace {

std::int32_t findText(const KoString& s, const char16_t* text, bool reverse)
{
    // This test comes before the one for an empty search text, so an empty string gives -1
    // whatever is sought. In a string with content, an empty or null search text is found at its
    // end, in both directions.
    if (s.isEmpty())
        return -1;
    if (!text || !*text)
        return s.length();
    // ASCII text can be sought in the bytes directly, and each unit fits a char without loss. This
    // spares the conversion of the whole string to UTF-16.
    if (KoStringImp::holdsMB(s) && KoStringImp::isAsciiUC(text)) {
        std::vector<char> ascii;
        for (const char16_t* p = text; *p; ++p)
            ascii.push_back(static_cast<char>(*p));
        ascii.push_back(0);
        return KoStringImp::findAsciiStringInMB(s.kszPtr(), ascii.data(), reverse);
    }
    return KoStringImp::findWStringInUC(s.kwszPtr(), text, reverse);
}

std::int32_t findCharacter(const KoString& s, char16_t c, bool reverse)
{
    if (s.isEmpty())
        return -1;
    // Must be handled before the text is built, where a zero would only act as the terminator. The
    // result is the position of the string's own terminator.
    if (c == 0)
        return s.length();
    const char16_t text[2] = {c, 0};
    return findText(s, text, reverse);
}

std::int32_t findString(const KoString& s, const KoString& text, bool reverse)
{
    if (s.isEmpty())
        return -1;
    if (text.isEmpty())
        return s.length();
    // An ASCII search text can be used as it is against either form of s, so neither string is
    // converted. Other text is sought as UTF-16.
    if (KoStringImp::holdsMB(text) && KoStringImp::isAsciiMB(text.kszPtr())) {
        if (KoStringImp::holdsMB(s))
            return KoStringImp::findAsciiStringInMB(s.kszPtr(), text.kszPtr(), reverse);
        // Wide text searched for an ASCII one: the sought text needs no wide form of its own.
        return KoStringImp::findAsciiStringInUC(s.kwszPtr(), text.kszPtr(), reverse);
    }
    return findText(s, text.kwszPtr(), reverse);
}

} // namespace

std::int32_t KoString::find(char16_t c) const
{
    return findCharacter(*this, c, false);
}

std::int32_t KoString::find(const char16_t* text) const
{
    return findText(*this, text, false);
}

std::int32_t KoString::find(const KoString& text) const
{
    return findString(*this, text, false);
}

std::int32_t KoString::findRev(char16_t c) const
{
    return findCharacter(*this, c, true);
}

std::int32_t KoString::findRev(const char16_t* text) const
{
    return findText(*this, text, true);
}

std::int32_t KoString::findRev(const KoString& text) const
{
    return findString(*this, text, true);
}

std::int32_t KoString::findOneOf(const char16_t* set) const
{
    // An empty string holds none of the characters, so the answer is known without calling the
    // helper.
    if (isEmpty())
        return -1;
    return KoStringImp::findOneOf(kwszPtr(), set, false);
}

std::int32_t KoString::findOneOfRev(const char16_t* set) const
{
    if (isEmpty())
        return -1;
    return KoStringImp::findOneOf(kwszPtr(), set, true);
}

// ---- Substrings ----

KoString KoString::substr(std::int32_t start, std::int32_t count) const
{
    // A negative start counts as 0 and a negative count means up to the end. When the string holds
    // bytes, start and count are byte positions; otherwise they are UTF-16 units.
    if (start < 0)
        start = 0;
    KoString result;
    if (isEmpty() || count == 0)
        return result;
    if (KoStringImp::holdsMB(*this)) {
        const char* mb = kszPtr();
        const std::int32_t total = lengthMB(mb);
        // Comparing count with the rest avoids the sum start + count, which could overflow for a
        // very large count.
        const std::int32_t end = count < 0 || count > total - start ? total : start + count;
        const kodb::CodePageTable& table = systemTable();
        std::int32_t first = -1;
        std::int32_t last = start;
        // The walk starts at 0 and not at start, because only the bytes before it tell whether a
        // byte begins a character or is the second half of one.
        for (std::int32_t i = 0; i < total;) {
            const auto b = static_cast<unsigned char>(mb[i]);
            // A lead byte at the very end has no second byte and counts as a single one.
            const std::int32_t width = (b >= 0x80 && table.isLeadByte(b) && i + 1 < total) ? 2 : 1;
            // A double-byte character that would cross the end is left out whole: if the text
            // starts with one, substr(0, 1) is empty.
            if (i >= end || i + width > end)
                break;
            // A character that began before start is left out too. With a double-byte character
            // followed by A, substr(1, 2) skips to byte 2 and returns just A.
            if (i >= start) {
                if (first < 0)
                    first = i;
                last = i + width;
            }
            i += width;
        }
        if (first >= 0)
            KoStringImp::initFromMB(result, mb + first, last - first);
        return result;
    }
    const char16_t* uc = kwszPtr();
    const std::int32_t total = lengthUC(uc);
    if (start >= total)
        return result;
    // Clips the count to what is left, again without adding start and count: start 3 and count 10
    // in a text of 5 units give 2.
    const std::int32_t n = count < 0 || count > total - start ? total - start : count;
    KoStringImp::initFromUC(result, uc + start, n);
    return result;
}

KoString KoString::substrRev(std::int32_t count) const
{
    const std::int32_t total = length();
    if (count > total)
        return substr(0, count);
    return substr(total - count, count);
}

// ---- Numbers ----

std::int32_t KoString::asDeci(std::uint32_t errorFlags) const
{
    // The mode number tells parseVal which reading is wanted: 3 and 2 are signed and unsigned
    // decimal, 5 and 4 signed and unsigned hexadecimal. The 64-bit methods below add 16 to the
    // same numbers. The error flags are passed on unchanged.
    return static_cast<std::int32_t>(KoStringImp::parseVal(*this, nullptr, 3, errorFlags));
}

std::int32_t KoString::asHex(std::uint32_t errorFlags) const
{
    return static_cast<std::int32_t>(KoStringImp::parseVal(*this, nullptr, 5, errorFlags));
}

std::uint32_t KoString::asUDeci(std::uint32_t errorFlags) const
{
    return static_cast<std::uint32_t>(KoStringImp::parseVal(*this, nullptr, 2, errorFlags));
}

std::uint32_t KoString::asUHex(std::uint32_t errorFlags) const
{
    return static_cast<std::uint32_t>(KoStringImp::parseVal(*this, nullptr, 4, errorFlags));
}

std::int64_t KoString::asDeci64(std::uint32_t errorFlags) const
{
    // The 64-bit result comes back through the pointer and not as the return value. Starting at 0
    // gives a defined result if parseVal does not write to it.
    std::uint64_t value = 0;
    KoStringImp::parseVal(*this, &value, 19, errorFlags);
    return static_cast<std::int64_t>(value);
}

std::int64_t KoString::asHex64(std::uint32_t errorFlags) const
{
    std::uint64_t value = 0;
    KoStringImp::parseVal(*this, &value, 21, errorFlags);
    return static_cast<std::int64_t>(value);
}

std::uint64_t KoString::asUDeci64(std::uint32_t errorFlags) const
{
    std::uint64_t value = 0;
    KoStringImp::parseVal(*this, &value, 18, errorFlags);
    return value;
}

std::uint64_t KoString::asUHex64(std::uint32_t errorFlags) const
{
    std::uint64_t value = 0;
    KoStringImp::parseVal(*this, &value, 20, errorFlags);
    return value;
}

// ---- Free functions ----

void TrimRightString(KoString& s)
{
    const char16_t* text = s.kwszPtr();
    const std::int32_t end = lengthUC(text);
    std::int32_t keep = end;
    while (keep > 0 && text[keep - 1] == u' ')
        --keep;
    // Only U+0020 is trimmed, not tabs or other white space. The new string is built while text
    // still points into s, and the move then releases the old buffer: "ab" with two trailing
    // spaces goes from length 4 to 2. A string with nothing to trim is not rebuilt.
    if (keep != end) {
        KoString trimmed;
        KoStringImp::initFromUC(trimmed, text, keep);
        s = std::move(trimmed);
    }
}

void TrimLeftString(KoString& s)
{
    const char16_t* text = s.kwszPtr();
    std::int32_t skip = 0;
    // The terminator is not a space, so the loop also ends on a text made of spaces alone.
    while (text[skip] == u' ')
        ++skip;
    // The temporary copies the rest before the assignment frees the buffer that text points into.
    if (skip != 0)
        s = KoString(text + skip);
}

void TrimString(KoString& s)
{
    // With the right side done first, a text made only of spaces is already empty when the left
    // side is looked at.
    TrimRightString(s);
    TrimLeftString(s);
}

// Returns true for equal texts, unlike the compare methods, where equality is 0. The arguments are
// taken by value, so conversions during the comparison affect the copies and not the caller's
// strings.
bool compareNoCaseKoString(KoString left, KoString right)
{
    return left.compareNoCase(right) == 0;
}

// Searches once for each character of the set and keeps the smallest position: in "a,b;c" with the
// set ";," the semicolon gives 3, then the comma lowers it to 1. A null or empty set gives -1.
std::int32_t FindOneOf(const KoString& s, const char* set)
{
    std::int32_t best = -1;
    for (; set && *set; ++set) {
        // Each byte is used as the UTF-16 unit of the same value, without the code page. The cast
        // through unsigned char prevents sign extension, which could turn 0xE9 into 0xFFE9.
        const std::int32_t at = s.find(static_cast<char16_t>(static_cast<unsigned char>(*set)));
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return best;
}

// An id without text gives an empty string; a caller that must tell the two apart needs loadString
// and its return value.
KoString loadResourceString(std::uint32_t id)
{
    KoString text;
    (void)text.loadString(id);
    return text;
}
