#include <kodb/foundation/strings/wildcard.h>
#include <kodb/platform/text/characters.h>

#include <vector>

namespace {

constexpr std::int32_t kNormal = 5100;
constexpr std::int32_t kError = -5001;
constexpr char16_t kSharpS = u'\u00DF';

struct Walk
{
    bool ignoreCase;
    bool tracking;
    std::int32_t* first;
    std::int32_t* last;
    std::int32_t textLength;
    const char16_t* text;
    const char16_t* pattern;
    // For the rest of the pattern after a star, the first text position from which it is known to match nowhere;
    // from any later position it cannot match either. Without it, patterns such as *a*a*a*b take exponential time.
    std::vector<std::int32_t>* failsFrom;
};

std::int32_t lengthOf(const char16_t* text)
{
    std::int32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

bool sameLetter(char16_t a, char16_t b, bool ignoreCase)
{
    if (a == b)
        return true;
    return ignoreCase && kodb::text::isAlpha(a) && kodb::text::isAlpha(b) &&
           kodb::text::toUpper(a) == kodb::text::toUpper(b);
}

bool isSPair(const char16_t* p, const char16_t* end, bool ignoreCase)
{
    if (end - p < 2)
        return false;
    if (ignoreCase)
        return (p[0] == u's' || p[0] == u'S') && (p[1] == u's' || p[1] == u'S');
    return (p[0] == u's' && p[1] == u's') || (p[0] == u'S' && p[1] == u'S');
}

/// Compares one text character (or an "ss" pair against a sharp s) with one pattern character. On a match the
/// extra text or pattern units that the pair takes are added to the counts.
bool literalMatches(const char16_t* t, const char16_t* p, const char16_t* pe, bool ignoreCase, int& extraText,
                    int& extraPattern)
{
    extraText = 0;
    extraPattern = 0;
    if (sameLetter(*t, *p, ignoreCase))
        return true;
    if (*t == kSharpS && isSPair(p, pe, ignoreCase)) {
        extraPattern = 1;
        return true;
    }
    if (*p == kSharpS && t[1] != 0 && isSPair(t, t + 2, ignoreCase)) {
        extraText = 1;
        return true;
    }
    return false;
}

/// Matches one character of the text against the set that starts after "[" at p. Sets p after the closing "]" and
/// `matched`; false when the set is malformed.
bool matchSet(const char16_t* t, const char16_t*& p, const char16_t* pe, bool ignoreCase, bool& matched, int& extraText)
{
    extraText = 0;
    if (p >= pe)
        return false;
    bool invert = false;
    if (*p == u'~') {
        invert = true;
        ++p;
    }
    const char16_t* members = p;
    const char16_t* close = members < pe && *members == u']' ? members + 1 : members;
    while (close < pe && *close != u']')
        ++close;
    if (close >= pe)
        return false;
    bool hit = false;
    for (const char16_t* m = members; m < close && !hit; ++m) {
        // A hyphen between two members makes a range; one that stands first or last is itself a member.
        if (m + 2 < close && m[1] == u'-' && !(m == members && *m == u'-')) {
            hit = *t >= m[0] && *t <= m[2];
            m += 2;
        } else if (*m == kSharpS && (t[0] == u's' || t[0] == u'S') && t[1] && isSPair(t, t + 2, ignoreCase)) {
            hit = true;
            extraText = 1;
        } else {
            hit = sameLetter(*t, *m, ignoreCase);
        }
    }
    matched = invert ? !hit : hit;
    if (!matched)
        extraText = 0;
    p = close + 1;
    return true;
}

bool walk(const char16_t* t, const char16_t* p, const char16_t* pe, bool top, const Walk& w)
{
    auto consume = [&](int count) {
        t += count;
        if (!top && w.tracking)
            *w.last += count;
    };
    for (;;) {
        if (*t == 0) {
            while (p < pe && *p == u'*')
                ++p;
            return p == pe;
        }
        if (p == pe)
            return false;
        const char16_t c = *p;
        switch (c) {
        case u'*': {
            while (p < pe && *p == u'*')
                ++p;
            if (p == pe) {
                if (top && w.tracking)
                    *w.last = w.textLength - 1;
                return true;
            }
            const auto rest = static_cast<std::size_t>(p - w.pattern);
            const auto from = static_cast<std::int32_t>(t - w.text);
            if (w.failsFrom && from >= (*w.failsFrom)[rest])
                return false;
            for (const char16_t* start = t; *start; ++start) {
                if (walk(start, p, pe, false, w))
                    return true;
                if (top && w.tracking) {
                    ++*w.first;
                    *w.last = *w.first - 1;
                }
            }
            if (w.failsFrom)
                (*w.failsFrom)[rest] = from;
            return false;
        }
        case u'?':
            ++p;
            consume(1);
            break;
        case u'#':
            if (!kodb::text::isDigit(*t))
                return false;
            ++p;
            consume(1);
            break;
        case u'@':
            if (!kodb::text::isAlpha(*t))
                return false;
            ++p;
            consume(1);
            break;
        case u'.':
            if (kodb::text::isAlnum(*t))
                return false;
            ++p;
            consume(1);
            break;
        case u' ':
            if (*t != u' ')
                return false;
            while (p < pe && *p == u' ' && *t == u' ') {
                ++p;
                consume(1);
            }
            if (p < pe && *p == u' ')
                return false; // more spaces in the pattern than in the text
            while (*t == u' ')
                consume(1);
            break;
        case u'[': {
            ++p;
            bool matched = false;
            int extra = 0;
            if (!matchSet(t, p, pe, w.ignoreCase, matched, extra) || !matched)
                return false;
            consume(1 + extra);
            break;
        }
        default: {
            if (c == u'`' && p + 1 < pe)
                ++p;
            int extraText = 0;
            int extraPattern = 0;
            if (!literalMatches(t, p, pe, w.ignoreCase, extraText, extraPattern))
                return false;
            p += 1 + extraPattern;
            consume(1 + extraText);
            break;
        }
        }
    }
}

} // namespace

bool KoUtil::wcmatchmaker(const char16_t* text, const char16_t* pattern, const char16_t* patternEnd, bool ignoreCase,
                          bool topLevel, std::int32_t* firstOut, std::int32_t* lastOut)
{
    bool invert = false;
    if (topLevel && pattern < patternEnd && *pattern == u'~') {
        invert = true;
        ++pattern;
    }
    const auto patternLength = static_cast<std::int32_t>(patternEnd - pattern);
    Walk w{ignoreCase, false, firstOut, lastOut, lengthOf(text), text, pattern, nullptr};
    if (topLevel && firstOut && lastOut) {
        if (pattern < patternEnd && *pattern == u'*' && patternEnd[-1] == u'*') {
            *firstOut = 0;
            *lastOut = -1;
            w.tracking = true;
        } else {
            *firstOut = 0;
            *lastOut = w.textLength - 1;
        }
    }
    // Tracking counts every attempt, so only plain matches may skip the ones known to fail; with one star there is
    // nothing to skip.
    std::vector<std::int32_t> failsFrom;
    int stars = 0;
    for (const char16_t* p = pattern; p < patternEnd && stars < 2; ++p)
        stars += *p == u'*';
    if (!w.tracking && stars >= 2) {
        failsFrom.assign(static_cast<std::size_t>(patternLength) + 1, w.textLength + 1);
        w.failsFrom = &failsFrom;
    }
    const bool matched = walk(text, pattern, patternEnd, topLevel, w);
    return invert ? !matched : matched;
}

bool wcmatch(const char16_t* text, const char16_t* patternList, std::int32_t* firstOut, std::int32_t* lastOut,
             bool ignoreCase, bool noSplit)
{
    const char16_t* end = patternList;
    while (*end)
        ++end;
    if (noSplit)
        return KoUtil::wcmatchmaker(text, patternList, end, ignoreCase, true, firstOut, lastOut);
    const char16_t* start = patternList;
    int quotes = 0;
    for (const char16_t* p = patternList;; ++p) {
        if (p == end || (*p == u',' && quotes % 2 == 0)) {
            if (KoUtil::wcmatchmaker(text, start, p, ignoreCase, true, firstOut, lastOut))
                return true;
            if (p == end)
                return false;
            start = p + 1;
            quotes = 0;
            continue;
        }
        quotes = *p == u'`' ? quotes + 1 : 0;
    }
}

bool wcmatch(const char16_t* text, const char16_t* patternList, bool ignoreCase, bool noSplit)
{
    return wcmatch(text, patternList, nullptr, nullptr, ignoreCase, noSplit);
}

bool koutWcMatchEx(const char16_t* text, const char16_t* pattern, bool ignoreCase)
{
    if (!text || !pattern)
        return false;
    return wcmatch(text, pattern, ignoreCase, false);
}

std::int32_t koutWcMatch(const char16_t* text, const char16_t* pattern)
{
    return koutWcMatchEx(text, pattern, false) ? kNormal : kError;
}
