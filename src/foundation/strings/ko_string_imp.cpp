#include "foundation/strings/ko_string_imp.h"

#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/platform/text/collation.h>

#include "foundation/strings/ascii_case.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kodb::kostring {

const char kEmptyMB[1] = {0};
const char16_t kEmptyUC[1] = {0};

void* allocate(std::size_t bytes)
{
    void* p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}

char* copyMB(const char* text, std::int32_t length)
{
    auto* p = static_cast<char*>(allocate(static_cast<std::size_t>(length) + 1));
    std::memcpy(p, text, static_cast<std::size_t>(length));
    p[length] = 0;
    return p;
}

char16_t* copyUC(const char16_t* text, std::int32_t length)
{
    auto* p = static_cast<char16_t*>(allocate((static_cast<std::size_t>(length) + 1) * sizeof(char16_t)));
    std::memcpy(p, text, static_cast<std::size_t>(length) * sizeof(char16_t));
    p[length] = 0;
    return p;
}

std::int32_t lengthUC(const char16_t* text)
{
    std::int32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

std::int32_t lengthMB(const char* text)
{
    return static_cast<std::int32_t>(std::strlen(text));
}

const kodb::CodePageTable& systemTable()
{
    const kodb::CodePageTable* table = kodb::codePageTable(kodb::systemCodePage());
    return table ? *table : *kodb::codePageTable(1252);
}

/// Multibyte text of the system code page as wide text, escapes decoded.
std::vector<char16_t> widen(const char* text, std::int32_t length)
{
    std::vector<char16_t> wide(static_cast<std::size_t>(length) + 2);
    std::int32_t n = 0;
    if (length > 0)
        n = MultiByteVUDToWideChar(0, 0, text, length, wide.data(), static_cast<std::int32_t>(wide.size()));
    wide.resize(static_cast<std::size_t>(n) + 1);
    wide[static_cast<std::size_t>(n)] = 0;
    return wide;
}

/// Wide text as multibyte text of the system code page, with escapes for what it lacks.
std::vector<char> narrow(const char16_t* text, std::int32_t length)
{
    std::vector<char> bytes(static_cast<std::size_t>(length) * 7 + 1);
    std::int32_t n = 0;
    if (length > 0)
        n = WideCharToMultiByteVUD(0, 0, text, length, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(n) + 1);
    bytes[static_cast<std::size_t>(n)] = 0;
    return bytes;
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int collateRest(const char16_t* left, const char16_t* right, bool noCase)
{
    return kodb::text::collate(left, right, noCase ? kodb::text::Collation::IgnoreCase : kodb::text::Collation::Exact);
}

bool escapeAt(const char* p)
{
    return p[0] == '\\' && (p[1] == 'U' || p[1] == 'u' || p[1] == 'M' || p[1] == 'm') && p[2] == '+';
}

} // namespace kodb::kostring

using namespace kodb::kostring;

// ---- Raw-text helpers ----

std::int32_t KoStringImp::physMBLen(const char* text)
{
    return lengthMB(text) + 1;
}

std::int32_t KoStringImp::physUCLen(const char16_t* text)
{
    return lengthUC(text) + 1;
}

bool KoStringImp::physMBLenLE(const char* text, std::int32_t room)
{
    return scanMB(text, room) < room;
}

bool KoStringImp::physUCLenLE(const char16_t* text, std::int32_t room)
{
    return scanUC(text, room) < room;
}

std::int32_t KoStringImp::scanMB(const char* text, std::int32_t max)
{
    std::int32_t n = 0;
    while ((max < 0 || n < max) && text[n])
        ++n;
    return n;
}

std::int32_t KoStringImp::scanUC(const char16_t* text, std::int32_t max)
{
    std::int32_t n = 0;
    while ((max < 0 || n < max) && text[n])
        ++n;
    return n;
}

bool KoStringImp::isAsciiMB(const char* text)
{
    for (; *text; ++text)
        if (!isAsciiWChar(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

bool KoStringImp::isAsciiUC(const char16_t* text)
{
    for (; *text; ++text)
        if (!isAsciiWChar(*text))
            return false;
    return true;
}

void KoStringImp::freeData(KoString& s)
{
    KoString::Storage& st = s.mStorage;
    switch (st.mb.kind) {
    case KoString::kLongMB:
    case KoString::kLongUC: std::free(st.heap.data); break;
    case KoString::kBoth: {
        auto* block = static_cast<BothBlock*>(st.heap.data);
        std::free(block->wide);
        std::free(block);
        break;
    }
    default: break;
    }
    st.heap.data = nullptr;
    st.mb.kind = KoString::kEmpty;
}

void KoStringImp::initFromMB(KoString& s, const char* text, std::int32_t length)
{
    freeData(s);
    if (!text || length <= 0)
        return;
    if (length < kInlineBytes) {
        std::memcpy(s.mStorage.mb.mb, text, static_cast<std::size_t>(length));
        s.mStorage.mb.mb[length] = 0;
        s.mStorage.mb.kind = KoString::kShortMB;
    } else {
        s.mStorage.heap.data = copyMB(text, length);
        s.mStorage.mb.kind = KoString::kLongMB;
    }
}

void KoStringImp::initFromUC(KoString& s, const char16_t* text, std::int32_t length)
{
    freeData(s);
    if (!text || length <= 0)
        return;
    if (length < kInlineUnits) {
        std::memcpy(s.mStorage.uc.uc, text, static_cast<std::size_t>(length) * sizeof(char16_t));
        s.mStorage.uc.uc[length] = 0;
        s.mStorage.uc.kind = KoString::kShortUC;
    } else {
        s.mStorage.heap.data = copyUC(text, length);
        s.mStorage.mb.kind = KoString::kLongUC;
    }
}

void KoStringImp::adoptUC(KoString& s, char16_t* text)
{
    freeData(s);
    if (!text)
        return;
    const std::int32_t length = lengthUC(text);
    if (length >= kInlineUnits) {
        s.mStorage.heap.data = text;
        s.mStorage.mb.kind = KoString::kLongUC;
        return;
    }
    if (length > 0) {
        std::memcpy(s.mStorage.uc.uc, text, static_cast<std::size_t>(length) * sizeof(char16_t));
        s.mStorage.uc.uc[length] = 0;
        s.mStorage.uc.kind = KoString::kShortUC;
    }
    std::free(text);
}

void KoStringImp::initFromInt(KoString& s, std::uint32_t flags, std::uint32_t value, const std::uint64_t* value64)
{
    const bool isSigned = (flags & 1) != 0;
    const unsigned radix = (flags & 4) ? 16 : 10;
    bool negative = false;
    std::uint64_t magnitude = 0;
    if ((flags & 16) && value64) {
        magnitude = *value64;
        if (isSigned && static_cast<std::int64_t>(magnitude) < 0) {
            negative = true;
            magnitude = 0 - magnitude;
        }
    } else {
        magnitude = value;
        if (isSigned && static_cast<std::int32_t>(value) < 0) {
            negative = true;
            magnitude = 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
        }
    }
    char16_t digits[24];
    std::int32_t at = 24;
    do {
        const unsigned digit = static_cast<unsigned>(magnitude % radix);
        digits[--at] = static_cast<char16_t>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= radix;
    } while (magnitude != 0);
    if (negative)
        digits[--at] = u'-';
    initFromUC(s, digits + at, 24 - at);
}

char* KoStringImp::getEmbMBEosPtr(KoString& s, std::int32_t& room)
{
    const std::int32_t used = scanMB(s.mStorage.mb.mb, kInlineBytes);
    room = kInlineBytes - used;
    return s.mStorage.mb.mb + used;
}

char16_t* KoStringImp::getEmbUCEosPtr(KoString& s, std::int32_t& room)
{
    const std::int32_t used = scanUC(s.mStorage.uc.uc, kInlineUnits);
    room = kInlineUnits - used;
    return s.mStorage.uc.uc + used;
}

bool KoStringImp::appendMBToEmbMBIfFits(KoString& s, const char* tail, std::int32_t length)
{
    std::int32_t room = 0;
    char* end = getEmbMBEosPtr(s, room);
    if (length + 1 > room)
        return false;
    std::memcpy(end, tail, static_cast<std::size_t>(length));
    end[length] = 0;
    return true;
}

bool KoStringImp::appendMBToEmbUCIfFits(KoString& s, const char* tail, std::int32_t length)
{
    std::int32_t room = 0;
    char16_t* end = getEmbUCEosPtr(s, room);
    if (length + 1 > room)
        return false;
    for (std::int32_t i = 0; i < length; ++i)
        end[i] = static_cast<unsigned char>(tail[i]);
    end[length] = 0;
    return true;
}

void KoStringImp::joinMBtoMB(KoString& s, const char* head, std::int32_t headLength, const char* tail,
                             std::int32_t tailLength)
{
    auto* joined = static_cast<char*>(allocate(static_cast<std::size_t>(headLength + tailLength) + 1));
    std::memcpy(joined, head, static_cast<std::size_t>(headLength));
    std::memcpy(joined + headLength, tail, static_cast<std::size_t>(tailLength));
    joined[headLength + tailLength] = 0;
    freeData(s);
    s.mStorage.heap.data = joined;
    s.mStorage.mb.kind = KoString::kLongMB;
}

void KoStringImp::joinUCtoMB(KoString& s, const char16_t* head, std::int32_t headLength, const char* tail,
                             std::int32_t tailLength)
{
    const std::vector<char> narrowed = narrow(head, headLength);
    joinMBtoMB(s, narrowed.data(), static_cast<std::int32_t>(narrowed.size()) - 1, tail, tailLength);
}

void KoStringImp::appendUC(KoString& s, const char16_t* tail, std::int32_t length)
{
    if (!tail || length <= 0)
        return;
    if (s.isEmpty()) {
        initFromUC(s, tail, length);
        return;
    }
    std::vector<char16_t> head;
    if (holdsMB(s)) {
        const char* mb = s.kszPtr();
        head = widen(mb, lengthMB(mb));
    } else {
        const char16_t* uc = s.kwszPtr();
        head.assign(uc, uc + lengthUC(uc) + 1);
    }
    const std::int32_t headLength = static_cast<std::int32_t>(head.size()) - 1;
    const std::int32_t total = headLength + length;
    if (total + 1 <= kInlineUnits && kind(s) == KoString::kShortUC) {
        std::memcpy(s.mStorage.uc.uc + headLength, tail, static_cast<std::size_t>(length) * sizeof(char16_t));
        s.mStorage.uc.uc[total] = 0;
        return;
    }
    head.pop_back();
    head.insert(head.end(), tail, tail + length);
    initFromUC(s, head.data(), total);
}

void KoStringImp::appendMB(KoString& s, const char* tail, std::int32_t length)
{
    if (!tail || length <= 0)
        return;
    if (s.isEmpty()) {
        initFromMB(s, tail, length);
        return;
    }
    const KoString::Kind k = kind(s);
    if (k == KoString::kShortMB && appendMBToEmbMBIfFits(s, tail, length))
        return;
    bool asciiTail = true;
    for (std::int32_t i = 0; i < length && asciiTail; ++i)
        asciiTail = isAsciiWChar(static_cast<unsigned char>(tail[i]));
    if (k == KoString::kShortUC && asciiTail && appendMBToEmbUCIfFits(s, tail, length))
        return;
    if ((k == KoString::kShortUC || k == KoString::kLongUC) && asciiTail) {
        std::vector<char16_t> widened(static_cast<std::size_t>(length));
        for (std::int32_t i = 0; i < length; ++i)
            widened[static_cast<std::size_t>(i)] = static_cast<unsigned char>(tail[i]);
        const char16_t* head = s.kwszPtr();
        const std::int32_t headLength = lengthUC(head);
        std::vector<char16_t> joined(head, head + headLength);
        joined.insert(joined.end(), widened.begin(), widened.end());
        freeData(s);
        s.mStorage.heap.data = copyUC(joined.data(), static_cast<std::int32_t>(joined.size()));
        s.mStorage.mb.kind = KoString::kLongUC;
        return;
    }
    if (k == KoString::kShortUC || k == KoString::kLongUC) {
        const char16_t* head = s.kwszPtr();
        const std::vector<char16_t> headCopy(head, head + lengthUC(head));
        joinUCtoMB(s, headCopy.data(), static_cast<std::int32_t>(headCopy.size()), tail, length);
        return;
    }
    const char* head = s.kszPtr();
    const std::vector<char> headCopy(head, head + lengthMB(head));
    joinMBtoMB(s, headCopy.data(), static_cast<std::int32_t>(headCopy.size()), tail, length);
}

char16_t KoStringImp::dbcharToWChar(const char* text, std::int32_t& bytes)
{
    const kodb::CodePageTable& table = systemTable();
    const auto b = static_cast<unsigned char>(text[0]);
    if (b != 0 && table.isLeadByte(b) && text[1] != 0) {
        bytes = 2;
        const char16_t c = table.decode(b, static_cast<unsigned char>(text[1]));
        return c ? c : kodb::kReplacementCharacter;
    }
    bytes = 1;
    if (b < 0x80)
        return b;
    const char16_t c = table.decode(b);
    return c ? c : kodb::kReplacementCharacter;
}

bool KoStringImp::wcharToDBChar(char16_t c, char (&out)[3])
{
    const std::uint16_t code = c < 0x80 ? c : systemTable().encode(c);
    if (code == 0 && c != 0)
        return false;
    if (code >= 0x100) {
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code & 0xFF);
        out[2] = 0;
    } else {
        out[0] = static_cast<char>(code);
        out[1] = 0;
    }
    return true;
}

// ---- Comparison ----

namespace {

enum class Step { Continue, Decided, Collate };

/// One step of the walk over two texts: equal units go on, printable ASCII decides by code (by folded code when
/// case is ignored), anything else hands the rest to the collation.
Step compareStep(char16_t a, char16_t b, bool noCase, int& result)
{
    if (a == b) {
        result = 0;
        return a == 0 ? Step::Decided : Step::Continue;
    }
    if (a == 0 || b == 0) {
        result = a == 0 ? -1 : 1;
        return Step::Decided;
    }
    if (!KoStringImp::isAsciiWChar(a) || !KoStringImp::isAsciiWChar(b))
        return Step::Collate;
    const char16_t fa = noCase ? kodb::asciiUpper(a) : a;
    const char16_t fb = noCase ? kodb::asciiUpper(b) : b;
    if (fa == fb)
        return Step::Continue;
    result = fa < fb ? -1 : 1;
    return Step::Decided;
}

} // namespace

int KoStringImp::compareUCtoUC(const char16_t* left, const char16_t* right, bool noCase)
{
    for (;; ++left, ++right) {
        int result = 0;
        switch (compareStep(*left, *right, noCase, result)) {
        case Step::Continue: continue;
        case Step::Decided: return result;
        case Step::Collate: return collateRest(left, right, noCase);
        }
    }
}

int KoStringImp::compareUCtoMB(const char16_t* left, const char* right, bool noCase)
{
    for (;; ++left, ++right) {
        const char16_t a = *left;
        const auto b = static_cast<unsigned char>(*right);
        if (escapeAt(right) || a >= 0x80 || b >= 0x80)
            break;
        int result = 0;
        const Step step = compareStep(a, b, noCase, result);
        if (step == Step::Decided)
            return result;
        if (step == Step::Collate)
            break;
    }
    const std::vector<char16_t> rest = widen(right, lengthMB(right));
    return compareUCtoUC(left, rest.data(), noCase);
}

int KoStringImp::compareMBtoMB(const char* left, const char* right, bool noCase)
{
    for (;; ++left, ++right) {
        const auto a = static_cast<unsigned char>(*left);
        const auto b = static_cast<unsigned char>(*right);
        if (a == b && a >= 0x80 && systemTable().isLeadByte(a)) {
            // Both lead the same way; the trail bytes decide.
            if (left[1] != right[1])
                break;
            if (left[1] == 0)
                return 0;
            ++left;
            ++right;
            continue;
        }
        int result = 0;
        const Step step = compareStep(a, b, noCase, result);
        if (step == Step::Decided)
            return result;
        if (step == Step::Collate)
            break;
    }
    const std::vector<char16_t> l = widen(left, lengthMB(left));
    const std::vector<char16_t> r = widen(right, lengthMB(right));
    return sign(collateRest(l.data(), r.data(), noCase));
}

// ---- Matching ----

namespace {

bool sameCharacter(char16_t a, char16_t b, bool noCase)
{
    if (a == b)
        return true;
    if (!noCase)
        return false;
    if (KoStringImp::isAsciiWChar(a) && KoStringImp::isAsciiWChar(b))
        return kodb::asciiUpper(a) == kodb::asciiUpper(b);
    return kodb::text::toLower(a) == kodb::text::toLower(b);
}

} // namespace

std::int32_t KoStringImp::matchUCtoUC(const char16_t* left, const char16_t* right, bool noCase)
{
    std::int32_t n = 0;
    while (left[n] && right[n] && sameCharacter(left[n], right[n], noCase))
        ++n;
    return n;
}

std::int32_t KoStringImp::matchMBtoUC(const char* left, const char16_t* right, bool noCase)
{
    std::int32_t n = 0;
    while (*left && right[n]) {
        std::int32_t bytes = 1;
        const char16_t c = dbcharToWChar(left, bytes);
        if (!sameCharacter(c, right[n], noCase))
            break;
        left += bytes;
        ++n;
    }
    return n;
}

std::int32_t KoStringImp::matchMBtoMB(const char* left, const char* right, bool noCase)
{
    std::int32_t n = 0;
    while (*left && *right) {
        std::int32_t leftBytes = 1;
        std::int32_t rightBytes = 1;
        const char16_t a = dbcharToWChar(left, leftBytes);
        const char16_t b = dbcharToWChar(right, rightBytes);
        const bool same = leftBytes == rightBytes && std::memcmp(left, right, static_cast<std::size_t>(leftBytes)) == 0;
        if (!same && !sameCharacter(a, b, noCase))
            break;
        left += leftBytes;
        right += rightBytes;
        ++n;
    }
    return n;
}

// ---- Searching ----

std::int32_t KoStringImp::findOneOf(const char16_t* text, const char16_t* set, bool reverse)
{
    if (!set || !*set || !*text)
        return -1;
    std::int32_t found = -1;
    for (std::int32_t i = 0; text[i]; ++i) {
        for (const char16_t* p = set; *p; ++p) {
            if (*p == text[i]) {
                if (!reverse)
                    return i;
                found = i;
                break;
            }
        }
    }
    return found;
}

namespace {

template <typename Unit>
std::int32_t findUnits(const char16_t* text, const Unit* sought, std::int32_t n, bool reverse)
{
    const std::int32_t length = lengthUC(text);
    if (n == 0)
        return length;
    std::int32_t found = -1;
    for (std::int32_t i = 0; i + n <= length; ++i) {
        std::int32_t k = 0;
        while (k < n && text[i + k] == static_cast<std::make_unsigned_t<Unit>>(sought[k]))
            ++k;
        if (k == n) {
            if (!reverse)
                return i;
            found = i;
        }
    }
    return found;
}

} // namespace

std::int32_t KoStringImp::findWStringInUC(const char16_t* text, const char16_t* sought, bool reverse)
{
    return findUnits(text, sought, lengthUC(sought), reverse);
}

std::int32_t KoStringImp::findAsciiStringInUC(const char16_t* text, const char* sought, bool reverse)
{
    return findUnits(text, sought, lengthMB(sought), reverse);
}

std::int32_t KoStringImp::findAsciiStringInMB(const char* text, const char* sought, bool reverse)
{
    const std::int32_t length = lengthMB(text);
    const std::int32_t n = lengthMB(sought);
    if (n == 0)
        return length;
    const kodb::CodePageTable& table = systemTable();
    std::int32_t found = -1;
    // Only positions that start a character count: a trail byte can look like ASCII.
    for (std::int32_t i = 0; i + n <= length;) {
        if (std::memcmp(text + i, sought, static_cast<std::size_t>(n)) == 0) {
            if (!reverse)
                return i;
            found = i;
        }
        const auto b = static_cast<unsigned char>(text[i]);
        i += (b >= 0x80 && table.isLeadByte(b) && text[i + 1] != 0) ? 2 : 1;
    }
    return found;
}

// ---- Numbers ----

std::int64_t KoStringImp::parseVal(const KoString& s, std::uint64_t* out64, std::uint32_t radix,
                                   std::uint32_t errorFlags)
{
    const bool wide64 = (radix & 16) != 0;
    if (wide64 && out64)
        *out64 = 0;
    auto failWith = [&](const char* text) -> std::int64_t {
        if (errorFlags & KoString::kThrowOnError)
            throw KoStringParseError{text};
        const std::int64_t value = (errorFlags & KoString::kMinusOneOnError) ? -1 : 0;
        if (wide64 && out64)
            *out64 = static_cast<std::uint64_t>(value);
        return value;
    };
    static const char* const kEmpty = "Parsing Empty KoString";
    static const char* const kInvalid = "Parsing Invalid Char in KoString";
    static const char* const kOverflow = "Overflow While Parsing KoString";

    // Read the form the string holds, as units.
    std::vector<char16_t> units;
    if (holdsMB(s)) {
        for (const char* p = s.kszPtr(); *p; ++p)
            units.push_back(static_cast<unsigned char>(*p));
    } else {
        const char16_t* p = s.kwszPtr();
        units.assign(p, p + lengthUC(p));
    }
    if (units.empty())
        return (errorFlags & KoString::kEmptyIsError) ? failWith(kEmpty) : 0;

    std::size_t i = 0;
    bool negative = false;
    if ((radix & 1) && units[0] == u'-') {
        negative = true;
        i = 1;
        if (units.size() == 1)
            return failWith(kEmpty);
    }
    const unsigned base = (radix & 4) ? 16 : 10;
    const std::uint64_t limit = wide64 ? ~std::uint64_t{0} : std::uint64_t{0xFFFFFFFFu};
    std::uint64_t value = 0;
    for (; i < units.size(); ++i) {
        const char16_t c = units[i];
        int digit = kodb::text::digitValue(c);
        if (digit < 0 && base == 16) {
            if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
        }
        if (digit < 0)
            return failWith(kInvalid);
        if (value > (limit - static_cast<unsigned>(digit)) / base)
            return failWith(kOverflow);
        value = value * base + static_cast<unsigned>(digit);
    }
    if (negative)
        value = 0 - value;
    if (wide64 && out64)
        *out64 = value;
    return static_cast<std::int64_t>(value);
}
