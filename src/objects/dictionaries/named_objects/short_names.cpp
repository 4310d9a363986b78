/*
 * Gives dictionary entries names that fit an old format's strict rules and puts the long names
 * back later. A table turns each key into a short name that clashes with no key and no earlier
 * short name. Shortening renames the entries and can store pairs of short and long name in a
 * round-trip section of the dictionary. Restoring reads that section and renames the entries it
 * still finds. Short names depend on the order of the keys, so every caller passes them in
 * iteration order.
 */
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/text/characters.h>

#include "database/filers/round_trip.h"
#include "objects/dictionaries/dictionary_imp.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLimit = 31;
// Longer names are cut to this many characters, which leaves room for a counting suffix below the
// limit.
constexpr std::size_t kBaseWidth = 26;
constexpr std::size_t kPieceLength = 248;
constexpr const char16_t* kSection = u"EXTNAMES";

/// Whether an old format's strict names allow the character; "|" only inside the name.
bool allowedInStrictName(char16_t c, bool atEnd)
{
    if (c == u'$' || c == u'-' || c == u'_')
        return true;
    if (c == u'|')
        return !atEnd;
    if (c <= u' ')
        return false;
    if (c == 0x3005 || (c >= 0x309B && c <= 0x309E) || (c >= 0x30FC && c <= 0x30FE) || c == 0xFF70 || c == 0xFF9E ||
        c == 0xFF9F)
        return true;
    const bool alpha = kodb::text::isAlpha(c);
    if (alpha && c >= 0x2001 && c <= 0x2FFF && c != 0x226A && c != 0x226B)
        return false;
    return alpha || kodb::text::isDigit(c);
}

/// The name with every character that strict names refuse turned into "_"; a leading "*" stays.
std::u16string strictForm(const std::u16string& name, bool& changed)
{
    std::u16string result = name;
    changed = false;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (i == 0 && result[0] == u'*')
            continue;
        // The first and the last character both count as an end, so "A|B" is kept while "|AB"
        // becomes "_AB".
        const bool atEnd = i == 0 || i + 1 == result.size();
        if (!allowedInStrictName(result[i], atEnd)) {
            result[i] = u'_';
            changed = true;
        }
    }
    return result;
}

/// The short names of a dictionary's keys, unique among the keys and the short names given so far.
class ShortNameTable
{
public:
    explicit ShortNameTable(const std::vector<std::u16string>& names) : mNames(names)
    {
        // All keys are reserved up front, so a short name cannot take the name of an entry that
        // comes later in the list.
        for (const std::u16string& name : names)
            mUsed.insert(name);
    }

    /// The short name of a name, empty when it needs none.
    std::u16string shortNameOf(const std::u16string& name)
    {
        // The lookup ignores case, and a name asked for twice gets the same answer without using
        // up another candidate.
        if (const auto found = mShort.find(name); found != mShort.end())
            return found->second;
        bool changed = false;
        const std::u16string converted = strictForm(name, changed);
        if (!changed && converted.size() <= kLimit)
            return {};
        std::u16string result;
        // "A B" becomes "A_B" when that is free. If "A_B" is itself a key, the candidates start
        // from it and the result is "A_B0".
        if (converted.size() <= kLimit && !mUsed.contains(converted))
            result = converted;
        else
            result = firstFreeCandidate(converted.substr(0, kBaseWidth));
        mShort.emplace(name, result);
        mUsed.insert(result);
        return result;
    }

private:
    std::u16string firstFreeCandidate(std::u16string base)
    {
        if (!base.empty() && !mUsed.contains(base))
            return base;
        // The suffix counts 0 to 9, A to Z, then 00 to ZZ and so on, the last character first.
        std::vector<int> digits{0};
        auto text = [&digits] {
            std::u16string suffix;
            for (const int d : digits)
                suffix.push_back(static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + (d - 10)));
            return suffix;
        };
        while (true) {
            // Base and suffix together stay at 30 characters or fewer. A base of 26 takes up to
            // four suffix characters; a fifth shortens it to 25.
            while (!base.empty() && base.size() + digits.size() >= kLimit)
                base.pop_back();
            // Reached when the suffix alone fills the space; the fixed name that is returned is
            // not checked against the used ones.
            if (base.size() + digits.size() >= kLimit)
                return std::u16string(kLimit, u'$');
            const std::u16string candidate = base + text();
            if (!mUsed.contains(candidate))
                return candidate;
            // Counts up like an odometer in base 36: a digit that reaches 36 returns to 0 and
            // carries to the left. When the carry leaves the first digit, the suffix grows, so "Z"
            // is followed by "00".
            std::size_t position = digits.size();
            while (position > 0 && ++digits[position - 1] == 36)
                digits[--position] = 0;
            if (position == 0)
                digits.insert(digits.begin(), 0);
        }
    }

    std::vector<std::u16string> mNames;
    std::map<std::u16string, std::u16string, KoStricmpLess> mShort;
    std::set<std::u16string, KoStricmpLess> mUsed;
};

resbuf* newText(std::int16_t code, const std::u16string& text)
{
    resbuf* node = koutNewRb(code);
    if (node && koutNewString(text.c_str(), node->resval.rstring) != Tarn::eOk) {
        koutRelRb(node);
        return nullptr;
    }
    return node;
}

} // namespace

namespace kodb {

// The result runs parallel to the keys; an empty string marks a key that is empty or needs no
// short name.
std::vector<std::u16string> shortNamesOf(const std::vector<std::u16string>& keys)
{
    ShortNameTable table(keys);
    std::vector<std::u16string> shortNames;
    shortNames.reserve(keys.size());
    for (const std::u16string& key : keys)
        shortNames.push_back(key.empty() ? std::u16string() : table.shortNameOf(key));
    return shortNames;
}

namespace {

std::vector<std::u16string> keysOf(const KoDbDictionary& dictionary)
{
    std::vector<std::u16string> names;
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary.newIterator());
    for (; entries && !entries->done(); entries->next())
        if (entries->name() && *entries->name())
            names.emplace_back(entries->name());
    return names;
}

} // namespace

std::u16string shortDictionaryName(const KoDbDictionary& dictionary, const std::u16string& key)
{
    // The keys take their short names in order, so a key's short name depends on the keys before it.
    const std::vector<std::u16string> names = keysOf(dictionary);
    const std::vector<std::u16string> shortNames = shortNamesOf(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (koStricmp(names[i].c_str(), key.c_str()) == 0)
            return shortNames[i];
    return {};
}

Tarn::ErrorStatus shortenNames(KoDbDictionary& dictionary, bool store)
{
    const std::vector<std::u16string> names = keysOf(dictionary);
    ShortNameTable table(names);
    std::vector<std::pair<std::u16string, std::u16string>> renames;
    // The renames are gathered from a copy of the keys and applied afterwards, so the dictionary
    // is not changed while it is being iterated.
    for (const std::u16string& name : names)
        if (std::u16string shortName = table.shortNameOf(name); !shortName.empty())
            renames.emplace_back(name, std::move(shortName));
    resbuf* chain = nullptr;
    resbuf* tail = nullptr;
    // Takes a single node or a whole list and moves the tail to its last node. A null argument,
    // meaning a failed allocation, gives false.
    auto append = [&](resbuf* nodes) {
        if (!nodes)
            return false;
        (tail ? tail->rbnext : chain) = nodes;
        for (tail = nodes; tail->rbnext;)
            tail = tail->rbnext;
        return true;
    };
    bool made = true;
    for (const auto& [name, shortName] : renames) {
        // An entry that could not be renamed is not recorded, so restoring will not look for it.
        if (!dictionary.setName(name.c_str(), shortName.c_str()) || !store)
            continue;
        // Each record is one buffer with the short name followed by the pieces of the long one.
        // After a failure nothing more is appended, though the renaming goes on.
        made = made && append(newText(KoXrecRoundTrip::kNameGroup, shortName));
        made = made &&
               (name.empty() || append(splitTextIntoResbufs(KoXrecRoundTrip::kNamedTextGroup, name, kPieceLength + 1)));
    }
    Tarn::ErrorStatus status = made ? Tarn::eOk : Tarn::eOutOfMemory;
    if (store && chain && made && KoXrecRoundTrip::putSection(*chain, &dictionary, kSection) != KoXrecRoundTrip::eOk)
        status = Tarn::eInvalidInput;
    koutRelRb(chain);
    return status;
}

Tarn::ErrorStatus restoreExtendedNames(KoDbDictionary& dictionary, bool apply)
{
    resbuf* chain = nullptr;
    // The section is yanked even when apply is false; only the renaming is skipped then.
    if (KoXrecRoundTrip::yankSection(chain, &dictionary, kSection) != KoXrecRoundTrip::eOk)
        return Tarn::eOk;
    // Held until the end, so that a failed allocation while a name is put together or set loses nothing.
    const resbufPointer owned(chain);
    for (const resbuf* node = chain; apply && node;) {
        // A node that does not start a pair of short name and text is stepped over, so one broken
        // record does not stop the others.
        if (node->restype != KoXrecRoundTrip::kNameGroup || !node->rbnext ||
            node->rbnext->restype != KoXrecRoundTrip::kNamedTextGroup) {
            node = node->rbnext;
            continue;
        }
        const std::u16string shortName = node->resval.rstring ? node->resval.rstring : u"";
        std::u16string longName;
        // Joins the pieces and leaves the node at the start of the next record, which is why the
        // outer loop has no step of its own.
        for (node = node->rbnext; node && node->restype == KoXrecRoundTrip::kNamedTextGroup; node = node->rbnext)
            longName += node->resval.rstring ? node->resval.rstring : u"";
        // An entry that was removed or renamed in the meantime is passed over.
        if (dictionary.has(shortName.c_str()))
            (void)dictionary.setName(shortName.c_str(), longName.c_str());
    }
    return Tarn::eOk;
}

} // namespace kodb
