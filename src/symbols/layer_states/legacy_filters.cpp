// The old form of layer filters, "TARN_LAYERFILTERS": one record per filter of seven items, the name and
// comma-separated pattern lists for name, colour, linetype, line weight and plot style, and a word of flag tests.

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/symbols/layer_states/layer_filter.h>

#include "symbols/layer_states/layer_filter_imp.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/layer_states/legacy_filters.h"

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace kodb::layerstates;

namespace {

// One yes-or-no property in the record's flag word. The tested bit says that the filter looks at
// the property at all; the value bit, which counts only together with it, picks the constant.
struct Flag
{
    const char16_t* variable;
    std::uint32_t tested;
    std::uint32_t value;
    // The constant that the value bit stands for.
    const char16_t* whenSet;
};

// OFF is the one entry whose set value bit means TRUE; for the rest it means FALSE. So 1 + 2 reads
// as OFF being TRUE, but 4 + 8 as FROZEN being FALSE.
constexpr Flag kFlags[] = {
    {u"OFF", 1, 2, u"TRUE"},         {u"FROZEN", 4, 8, u"FALSE"},
    {u"VPFROZEN", 16, 32, u"FALSE"}, {u"NEWVPFROZEN", 64, 128, u"FALSE"},
    {u"LOCKED", 256, 512, u"FALSE"}, {u"PLOTTABLE", 1024, 2048, u"FALSE"},
};

// Inches of the old line-weight lists and the millimetres that expressions use.
constexpr std::pair<const char16_t*, const char16_t*> kInches[] = {
    {u"-0.001\"", u"-0.03"}, {u"0.000\"", u"0.00"}, {u"0.002\"", u"0.05"}, {u"0.004\"", u"0.09"}, {u"0.005\"", u"0.13"},
    {u"0.006\"", u"0.15"},   {u"0.007\"", u"0.18"}, {u"0.008\"", u"0.20"}, {u"0.010\"", u"0.25"}, {u"0.012\"", u"0.30"},
    {u"0.014\"", u"0.35"},   {u"0.016\"", u"0.40"}, {u"0.020\"", u"0.50"}, {u"0.021\"", u"0.53"}, {u"0.024\"", u"0.60"},
    {u"0.028\"", u"0.70"},   {u"0.035\"", u"0.90"}, {u"0.039\"", u"1.00"}, {u"0.042\"", u"1.06"}, {u"0.047\"", u"1.20"},
    {u"0.055\"", u"1.40"},   {u"0.062\"", u"1.58"}, {u"0.079\"", u"2.00"}, {u"0.083\"", u"2.11"},
};

// Equality by the library's name collation, not by code units.
bool same(const std::u16string& a, const std::u16string& b)
{
    return kodb::compareNames(a.c_str(), b.c_str()) == 0;
}

// The items of a list, empty ones dropped. Inch items keep their closing quote until they are converted.
std::vector<std::u16string> items(const std::u16string& list, bool keepInches)
{
    std::vector<std::u16string> out;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t comma = list.find(u',', at);
        std::u16string item = list.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at);
        // Only an item that equals a table entry exactly keeps its quote. Stripped to 0.010, it
        // would no longer be found by weightItem, which looks the inches up with their quote.
        const bool inches = keepInches && std::any_of(std::begin(kInches), std::end(kInches),
                                                      [&](const auto& entry) { return item == entry.first; });
        if (!inches) {
            // Quotes are taken off both ends, so the list "Wall",,Door gives Wall and Door, the
            // empty middle item being dropped.
            while (!item.empty() && item.front() == u'"')
                item.erase(0, 1);
            while (!item.empty() && item.back() == u'"')
                item.pop_back();
        }
        if (!item.empty())
            out.push_back(item);
        if (comma == std::u16string::npos)
            break;
        at = comma + 1;
    }
    return out;
}

// Examples: 007 becomes 7, red becomes 1, Ocean becomes *Ocean, and Oc* stays as it is because it
// already holds a wildcard character. The digits must be tested first, or a number would get the
// leading asterisk.
std::u16string colorItem(const std::u16string& item)
{
    // A colour by number becomes its index; any other name matches whatever book carries it.
    bool digits =
        !item.empty() && std::all_of(item.begin(), item.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    if (digits)
        return KoString().format(u"%d", std::atoi(std::string(item.begin(), item.end()).c_str())).kwszPtr();
    static const std::pair<const char16_t*, int> kNames[] = {{u"red", 1},  {u"yellow", 2},  {u"green", 3}, {u"cyan", 4},
                                                             {u"blue", 5}, {u"magenta", 6}, {u"white", 7}};
    for (const auto& [name, index] : kNames)
        if (same(item, name))
            return KoString().format(u"%d", index).kwszPtr();
    if (item.find_first_of(u"~*?@#.[]`") == std::u16string::npos)
        return u"*" + item;
    return item;
}

// Brings a weight to the millimetre text that expressions use. "0.3 mm" becomes 0.30, since strtod
// stops at the blank, and 0.010 with its inch mark becomes 0.25 by the table. Anything else passes
// through unchanged.
std::u16string weightItem(const std::u16string& item)
{
    if (item.empty() || item == u"*")
        return item;
    if (item.back() == u'm') {
        const std::string narrow(item.begin(), item.end());
        return KoString().format(u"%.2f", std::strtod(narrow.c_str(), nullptr)).kwszPtr();
    }
    for (const auto& [inches, millimetres] : kInches)
        if (item == inches)
            return millimetres;
    return item;
}

// Adds one property's patterns, joined by "or" in brackets, and joins the clause to earlier text
// by "and". The list A*,B for NAME gives ( NAME== "A*" or NAME== "B" ). A list of "*" or without
// items tests nothing and adds nothing. A null convert takes the items as they are.
void appendClause(std::u16string& text, const char16_t* variable, const std::u16string& list,
                  std::u16string (*convert)(const std::u16string&))
{
    if (list == u"*")
        return;
    // Only the weight list may hold inch items, so the converter itself decides whether their
    // quotes are kept.
    const std::vector<std::u16string> parts = items(list, convert == weightItem);
    if (parts.empty())
        return;
    if (!text.empty())
        text += u" and ";
    text += u"( ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? u" or " : u"") + std::u16string(variable) + u"== \"" + (convert ? convert(parts[i]) : parts[i]) +
                u"\"";
    text += u" )";
}

} // namespace

namespace kodb::legacy {

// Checks the codes of the seven items in order, then builds an expression from them; a missing
// item or a wrong code gives eInvalidInput before the filter is touched. The name is set before
// the expression, so a failure of the latter leaves the new name in place.
Tarn::ErrorStatus importLegacyRecord(KoLyLayerFilter& filter, const resbuf* data)
{
    const std::int16_t codes[7] = {1, 1, 1, 1, 70, 1, 1};
    std::u16string texts[7];
    std::uint32_t flags = 0;
    const resbuf* item = data;
    for (int i = 0; i < 7; ++i, item = item->rbnext) {
        if (!item || item->restype != codes[i])
            return Tarn::eInvalidInput;
        // The cast to 16 bits without sign keeps a negative value from spreading ones into the
        // upper half of the word.
        if (codes[i] == 70)
            flags = static_cast<std::uint16_t>(item->resval.rint);
        else
            texts[i] = textOf(*item);
    }
    const Tarn::ErrorStatus named = filter.setName(texts[0].c_str());
    if (named != Tarn::eOk)
        return named;
    std::u16string text;
    appendClause(text, u"NAME", texts[1], nullptr);
    appendClause(text, u"COLOR", texts[2], colorItem);
    appendClause(text, u"LINETYPE", texts[3], nullptr);
    for (const Flag& flag : kFlags) {
        if ((flags & flag.tested) == 0)
            continue;
        if (!text.empty())
            text += u" and ";
        const bool set = (flags & flag.value) != 0;
        // A clear value bit gives the opposite constant. A word of 5 has the tested bits of OFF
        // and FROZEN without their value bits and yields OFF == "FALSE" and FROZEN == "TRUE".
        const std::u16string constant =
            set ? flag.whenSet : (std::u16string(flag.whenSet) == u"TRUE" ? u"FALSE" : u"TRUE");
        text += std::u16string(flag.variable) + u" == \"" + constant + u"\"";
    }
    appendClause(text, u"LINEWEIGHT", texts[5], weightItem);
    appendClause(text, u"PLOTSTYLENAME", texts[6], nullptr);
    // A record that tests nothing still needs an expression, so it becomes one that every name
    // matches.
    if (text.empty())
        text = u"NAME==\"*\"";
    return filter.setFilterExpression(text.c_str());
}

// Writes the filter as the seven items that importLegacyRecord reads, or gives eNotApplicable when
// the old form can't express it. The caller's chain is replaced only on success; until then the
// builder owns the items and frees them on each early return.
Tarn::ErrorStatus exportLegacyRecord(const KoLyLayerFilter& filter, Chain& out)
{
    ChainBuilder data;
    const KoLyBoolExpr* tree = filter.filterExpressionTree();
    // Without an expression every list is "*" and no flag is tested, which the import reads as a
    // filter on all names.
    if (!tree) {
        data.text(1, filter.name());
        for (int i = 0; i < 3; ++i)
            data.text(1, u"*");
        data.int16(70, 0);
        data.text(1, u"*");
        data.text(1, u"*");
        if (!data.ok())
            return Tarn::eOutOfMemory;
        out = Chain(data.release());
        return Tarn::eOk;
    }
    const auto terms = simplifiedTerms(*tree);
    // Only terms that test the same properties, none of the kinds the old form lacks, can be said.
    for (const auto& term : terms) {
        if (term.size() != terms.front().size())
            return Tarn::eNotApplicable;
        for (const auto& [variable, constant] : term) {
            if (same(variable, u"USED") || same(variable, u"UNRECONCILED") || same(variable, u"VPOVERRIDES") ||
                (same(variable, u"NAME") && constant.size() > 3 && constant.rfind(u"~(", 0) == 0))
                return Tarn::eNotApplicable;
            // Together with the equal sizes checked above, this makes each term test the
            // properties of the first one.
            if (std::none_of(terms.front().begin(), terms.front().end(),
                             [&](const auto& other) { return same(variable, other.first); }))
                return Tarn::eNotApplicable;
        }
    }
    // Joins the constants that the terms give for one property. The set sorts them and drops
    // repeats, so B, A, A becomes A,B; a property that is not tested gives "*".
    auto list = [&](const char16_t* variable, const char16_t* suffix) {
        std::set<std::u16string> constants;
        for (const auto& term : terms)
            for (const auto& [name, constant] : term)
                if (same(name, variable))
                    constants.insert(constant + suffix);
        if (constants.empty())
            return std::u16string(u"*");
        std::u16string joined;
        for (const auto& constant : constants)
            joined += (joined.empty() ? u"" : u",") + constant;
        return joined;
    };
    std::uint32_t flags = 0;
    for (const auto& term : terms)
        for (const auto& [variable, constant] : term)
            for (const Flag& flag : kFlags) {
                if (!same(variable, flag.variable))
                    continue;
                const bool value = same(constant, flag.whenSet);
                const std::uint32_t bits = flag.tested | (value ? flag.value : 0);
                const std::uint32_t shown = flags & (flag.tested | flag.value);
                // Terms that disagree cancel the flag: OFF as TRUE sets 3, then OFF as FALSE asks
                // for 1, so both bits are cleared and the flag goes out untested. The comparison
                // at the end decides whether the filter survives that.
                if (shown != 0 && shown != bits)
                    flags &= ~(flag.tested | flag.value);
                else
                    flags |= bits;
            }
    data.text(1, filter.name());
    data.text(1, list(u"NAME", u"").c_str());
    data.text(1, list(u"COLOR", u"").c_str());
    data.text(1, list(u"LINETYPE", u"").c_str());
    // The six pairs fill twelve bits, at most 4095, so the narrowing loses nothing.
    data.int16(70, static_cast<std::int16_t>(flags));
    // The suffix lets weightItem recognise the value as millimetres when the record is read again.
    data.text(1, list(u"LINEWEIGHT", u" mm").c_str());
    data.text(1, list(u"PLOTSTYLENAME", u"").c_str());
    if (!data.ok())
        return Tarn::eOutOfMemory;
    // The record must give the filter back as it is.
    KoLyLayerFilter scratch;
    // Separate lists lose which values belonged together. Name A with colour 1 or name B with
    // colour 2 is written as A,B and 1,2, which also admits A with 2, so the terms read back
    // differ and the export is refused.
    if (importLegacyRecord(scratch, data.head()) != Tarn::eOk || !hasTerms(scratch, terms))
        return Tarn::eNotApplicable;
    out = Chain(data.release());
    return Tarn::eOk;
}

} // namespace kodb::legacy
