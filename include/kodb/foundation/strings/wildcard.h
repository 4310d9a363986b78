#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// Wildcard patterns of names, text searches and selection filters:
///   *  any run of characters, the empty one included     ?  any one character
///   #  a decimal digit     @  a letter     .  a character that is neither letter nor digit
///   a space: a run of spaces (k spaces need at least k)
///   [set]: one character of the set, with ranges a-z by unit value; [~set]: one character not in it
///   ~ at the start of a pattern: the pattern matches what the rest does not
///   ` (reverse quote): the next character taken literally
///   ,  separates alternatives in a list, unless an odd number of reverse quotes precedes it
/// With case folding, two letters match when their upper-case forms are equal (ranges do not fold). The sharp s
/// matches the pair "ss".
namespace KoUtil {

/// Matches `text` against the pattern [pattern, patternEnd). `topLevel` is true for callers. When both `firstOut`
/// and `lastOut` are given at top level and the pattern has the form *middle*, they receive the positions of the
/// first and last character that the middle matched; otherwise 0 and the text's last position.
KODB_API bool wcmatchmaker(const char16_t* text, const char16_t* pattern, const char16_t* patternEnd, bool ignoreCase,
                           bool topLevel, std::int32_t* firstOut, std::int32_t* lastOut);

} // namespace KoUtil

/// Matches `text` against each alternative of `patternList` in turn (or, with `noSplit`, the whole list as one
/// pattern); true at the first that matches.
KODB_API bool wcmatch(const char16_t* text, const char16_t* patternList, std::int32_t* firstOut, std::int32_t* lastOut,
                      bool ignoreCase, bool noSplit);
KODB_API bool wcmatch(const char16_t* text, const char16_t* patternList, bool ignoreCase, bool noSplit);

/// False when either is null; else `wcmatch` of the list.
KODB_API bool koutWcMatchEx(const char16_t* text, const char16_t* pattern, bool ignoreCase);

/// 5100 when the text matches the pattern list with case significant, -5001 when not or when either is null.
KODB_API std::int32_t koutWcMatch(const char16_t* text, const char16_t* pattern);
