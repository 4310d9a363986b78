// The exchange with the layer-manager tree of an architecture add-on: filters from tree nodes and nodes from
// filters, the merge of a tree into the filter tree, and the record that keeps the tree in the drawing.

#include <kodb/database/core/database.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layer_states/bin_record.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/strings/ascii_case.h"
#include "symbols/layer_states/layer_filter_imp.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/layer_states/tree_exchange.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <set>

using namespace kodb::layerstates;
using kodb::tree::Node;
using kodb::tree::NodeKind;
using kodb::tree::SortFilterSettings;
using Terms = std::vector<std::vector<std::pair<std::u16string, std::u16string>>>;

namespace {

// writeTreeState puts this text in the record's extended data, and readTreeState compares it
// exactly. With another text, trees that are already stored would count as foreign.
constexpr const char16_t* kStamp = u"This space intentionally left blank.";
// Position i belongs to attributes[2 * i] and attributes[2 * i + 1]. takeRelation numbers the same
// names 0 to 4, and the two orders must agree.
constexpr const char16_t* kAttributeNames[5] = {u"OFF", u"FROZEN", u"LOCKED", u"NEWVPFROZEN", u"USED"};

// The equality for variables and constants of expressions. Filter names in mergeTree are compared
// with plain == instead.
bool same(const std::u16string& a, const std::u16string& b)
{
    return kodb::compareNames(a.c_str(), b.c_str()) == 0;
}

std::u16string upper(std::u16string_view text)
{
    return kodb::asciiUppercase(text);
}

// One relation of an expression: COLOR and 1 give COLOR == "1".
std::u16string quoted(const char16_t* variable, const std::u16string& constant)
{
    return std::u16string(variable) + u" == \"" + constant + u"\"";
}

// Only a colour with both names takes the book form, with the book before the dollar sign, as
// colorOfConstant takes it apart. An indexed colour gives its number; others give their display
// name, or an empty text when there is none.
std::u16string colorConstant(KoCmColor color)
{
    if (color.colorName() && color.bookName())
        return std::u16string(color.bookName()) + u"$" + color.colorName();
    if (color.colorMethod() == KoCmEntityColor::kByTCI)
        return KoString().format(u"%d", static_cast<int>(color.colorIndex())).kwszPtr();
    const char16_t* display = color.colorNameForDisplay();
    return display ? display : u"";
}

// Empty items are kept: "A,,B" gives three items, "A," gives "A" and an empty one, and an empty
// text gives one empty item. The loop runs while `at` equals the size so that the item after a
// last comma is not lost.
std::vector<std::u16string> split(const std::u16string& text)
{
    std::vector<std::u16string> items;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = text.find(u',', at);
        items.push_back(text.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at));
        if (comma == std::u16string::npos)
            break;
        at = comma + 1;
    }
    return items;
}

// The expression text that a node's settings describe.
std::u16string expressionOf(const SortFilterSettings& settings)
{
    // Each kind of test becomes one bracketed clause, and the clauses are joined with AND. FROZEN
    // on with the colours 1 and 2 gives ( FROZEN == "TRUE" ) AND ( COLOR == "1" OR COLOR == "2" ).
    // Settings that test nothing give an empty text, which readFromTreeNode passes on as null.
    std::u16string text;
    auto clause = [&](const std::vector<std::u16string>& parts, const char16_t* joiner) {
        // A test that is switched on but lists nothing, such as linetypes that all have the value
        // 0, must not leave an empty pair of brackets in the expression.
        if (parts.empty())
            return;
        if (!text.empty())
            text += u" AND ";
        text += u"( ";
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i ? joiner : u"") + parts[i];
        text += u" )";
    };
    if (settings.attributes[10] == 0) {
        std::vector<std::u16string> parts;
        for (int i = 0; i < 5; ++i) {
            const std::int32_t acceptsFalse = settings.attributes[2 * i];
            const std::int32_t acceptsTrue = settings.attributes[2 * i + 1];
            // A layer with either value passes, so there is nothing to test. Otherwise the second
            // number of the pair picks the constant: 0 and 1 give TRUE, 1 and 0 give FALSE.
            if (acceptsFalse == 1 && acceptsTrue == 1)
                continue;
            parts.push_back(quoted(kAttributeNames[i], acceptsTrue ? u"TRUE" : u"FALSE"));
        }
        clause(parts, u" AND ");
    }
    if (settings.allColors == 0 && !settings.colors.empty()) {
        std::vector<std::u16string> parts;
        for (const KoCmColor& color : settings.colors)
            parts.push_back(quoted(u"COLOR", colorConstant(color)));
        clause(parts, u" OR ");
    }
    if (settings.allLinetypes == 0) {
        std::vector<std::u16string> parts;
        for (const auto& [name, value] : settings.linetypes.values)
            if (value != 0)
                parts.push_back(quoted(u"LINETYPE", name));
        clause(parts, u" OR ");
    }
    if (settings.allNames == 0) {
        std::vector<std::u16string> parts;
        // Several excluded patterns stay together in one relation: "A*,B*" gives NAME ==
        // "~(A*,B*)". takeRelation recognises this form on the way back.
        if (settings.excludeNames == 1 && settings.namePattern.find(u',') != std::u16string::npos) {
            parts.push_back(quoted(u"NAME", u"~(" + settings.namePattern + u")"));
        } else {
            for (const std::u16string& item : split(settings.namePattern)) {
                std::u16string pattern = item;
                // Excluding turns the sense of a single pattern round, so "A*" becomes "~A*" and
                // "~A*" becomes "A*".
                if (settings.excludeNames == 1)
                    pattern = !pattern.empty() && pattern[0] == u'~' ? pattern.substr(1) : u"~" + pattern;
                parts.push_back(quoted(u"NAME", pattern));
            }
        }
        clause(parts, settings.excludeNames == 1 ? u" AND " : u" OR ");
    }
    return text;
}

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The id of a dictionary entry of the named-objects dictionary's "KoYbq" / "KoYbqLayerManager".
KoDbObjectId managerDictionary(KoDbDatabase* database)
{
    // Both levels must already exist, since nothing is created here. A null database or a missing
    // entry gives a null id.
    auto named =
        openAs<KoDbDictionary>(database ? database->namedObjectsDictionaryId() : KoDbObjectId::kNull, KoDb::kForRead);
    KoDbObjectId outer, inner;
    if (!named || named->getAt(u"KoYbq", outer) != Tarn::eOk)
        return KoDbObjectId::kNull;
    // The outer dictionary is let go before the next one is opened.
    named.reset();
    auto first = openAs<KoDbDictionary>(outer, KoDb::kForRead);
    if (!first || first->getAt(u"KoYbqLayerManager", inner) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return inner;
}

KoDbObjectId treeStateRecord(KoDbDatabase* database)
{
    auto manager = openAs<KoDbDictionary>(managerDictionary(database), KoDb::kForRead);
    KoDbObjectId id;
    if (!manager || manager->getAt(u"TreeState", id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

} // namespace

namespace kodb {

// Reduces a filter's alternatives to fewer, shorter ones in two passes. The first takes out flags
// that two alternatives test in opposite ways, the second drops alternatives that an earlier one
// covers. OFF true with colour 1, or OFF false with colour 1, becomes colour 1 twice and then
// once. The filter itself is not changed, as the passes work on copied texts.
Terms simplifiedTerms(const KoLyBoolExpr& tree)
{
    static const std::set<std::u16string> kFlags = {u"OFF",       u"FROZEN", u"VPFROZEN",     u"NEWVPFROZEN", u"LOCKED",
                                                    u"PLOTTABLE", u"USED",   u"UNRECONCILED", u"VPOVERRIDES"};
    auto isFlag = [&](const std::u16string& variable) { return kFlags.count(upper(variable)) != 0; };
    Terms terms;
    for (const auto& term : tree.andTerms()) {
        std::vector<std::pair<std::u16string, std::u16string>> relations;
        for (const auto& relation : term->relations())
            relations.emplace_back(relation->variableName(), relation->constantText());
        terms.push_back(std::move(relations));
    }
    for (std::size_t a = 0; a < terms.size(); ++a)
        for (std::size_t b = a + 1; b < terms.size(); ++b) {
            auto& earlier = terms[a];
            auto& later = terms[b];
            if (earlier.size() != later.size())
                continue;
            // Two terms are partners when each relation of the earlier has one in the later with
            // the same variable and, except for flags, the same constant. Terms that differ in a
            // colour are therefore left as they are.
            const bool partnered = std::all_of(earlier.begin(), earlier.end(), [&](const auto& relation) {
                return std::any_of(later.begin(), later.end(), [&](const auto& other) {
                    return same(relation.first, other.first) &&
                           (isFlag(relation.first) || same(relation.second, other.second));
                });
            });
            if (!partnered)
                continue;
            // A flag tested both ways in two otherwise equal terms says nothing.
            for (std::size_t i = 0; i < earlier.size();) {
                bool removed = false;
                if (isFlag(earlier[i].first)) {
                    for (std::size_t j = 0; j < later.size(); ++j)
                        if (same(earlier[i].first, later[j].first) && !same(earlier[i].second, later[j].second)) {
                            // The relation goes from both terms, which leaves them alike for the
                            // second pass. No term is removed in this pass, so the references
                            // `earlier` and `later` stay valid.
                            earlier.erase(earlier.begin() + static_cast<std::ptrdiff_t>(i));
                            later.erase(later.begin() + static_cast<std::ptrdiff_t>(j));
                            removed = true;
                            break;
                        }
                }
                // After an erase the next relation has moved to position i, so i advances only
                // when nothing was removed.
                if (!removed)
                    ++i;
            }
        }
    for (std::size_t a = 0; a < terms.size(); ++a)
        for (std::size_t b = a + 1; b < terms.size();) {
            // A later term that repeats all relations of an earlier one can only narrow it, so it
            // adds nothing to the alternatives: colour 1, or colour 1 with OFF true, is just
            // colour 1. An empty earlier term covers every later one.
            const bool covered = std::all_of(terms[a].begin(), terms[a].end(), [&](const auto& relation) {
                return std::any_of(terms[b].begin(), terms[b].end(), [&](const auto& other) {
                    return same(relation.first, other.first) && same(relation.second, other.second);
                });
            });
            if (covered)
                terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(b));
            else
                ++b;
        }
    return terms;
}

// Compares the filter's own terms, not simplified ones, with `terms`. The terms may come in
// another order, but the relations inside a term must be in the same order. A filter without an
// expression tree never matches.
bool hasTerms(const KoLyLayerFilter& filter, const Terms& terms)
{
    const KoLyBoolExpr* tree = filter.filterExpressionTree();
    if (!tree || tree->andTerms().size() != terms.size())
        return false;
    // Each entry can be used up once, so two equal terms in the filter need two equal entries.
    std::vector<bool> taken(terms.size(), false);
    for (const auto& term : tree->andTerms()) {
        bool matched = false;
        for (std::size_t i = 0; i < terms.size() && !matched; ++i) {
            if (taken[i] || terms[i].size() != term->relations().size())
                continue;
            bool all = true;
            for (std::size_t r = 0; r < terms[i].size() && all; ++r)
                all = same(terms[i][r].first, term->relations()[r]->variableName()) &&
                      same(terms[i][r].second, term->relations()[r]->constantText());
            if (all)
                taken[i] = matched = true;
        }
        if (!matched)
            return false;
    }
    return true;
}

namespace tree {

// Fills an existing filter from one node; children are left to mergeTree. A group takes a user
// node, or a filter node whose propertyFilter is 0, and becomes a list of layers. Any other filter
// takes the expression of a filter node. eMakeMeProxy asks the caller to keep the node in a proxy
// filter instead. The name is set early, so a later error can leave the filter renamed.
Tarn::ErrorStatus readFromTreeNode(KoLyLayerFilter& filter, const Node& node)
{
    if (auto* group = KoLyLayerGroup::cast(&filter)) {
        if (node.kind == NodeKind::filter) {
            if (!node.settings || node.settings->propertyFilter)
                return Tarn::eInvalidInput;
            const Tarn::ErrorStatus named = filter.setName(node.name.c_str());
            if (named != Tarn::eOk)
                return named;
        } else if (node.kind == NodeKind::user) {
            const Tarn::ErrorStatus named = filter.setName(node.name.c_str());
            if (named != Tarn::eOk)
                return named;
        } else {
            return Tarn::eInvalidInput;
        }
        // The group holds the layers of the working database that the node names.
        while (group->layerIds().length() > 0)
            (void)group->removeLayerId(group->layerIds()[0]);
        // Names are looked up in the working database, whichever database the tree came from. A
        // name without a layer there is passed over and the result is still eOk.
        auto table = openAs<KoDbLayerTable>(layerTableOf(workingDatabase()), KoDb::kForRead);
        for (const std::u16string& name : node.layerNames) {
            KoDbObjectId id;
            if (table && table->getAt(name.c_str(), id) == Tarn::eOk)
                (void)group->addLayerId(id);
        }
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus named = filter.setName(node.name.c_str());
    if (named != Tarn::eOk)
        return named;
    if (node.kind != NodeKind::filter)
        return Tarn::eInvalidInput;
    // A filter node without settings gives only its name; the expression the filter had stays.
    if (!node.settings)
        return Tarn::eOk;
    auto* standards = KoLyYbqStandardsFilterBase::cast(&filter);
    // Only a filter derived from KoLyYbqStandardsFilterBase has fields for a sort order. For
    // others the order would be lost, so the node is turned down before the expression is touched.
    if (node.settings->noSortOrder == 0 && !standards)
        return Tarn::eMakeMeProxy;
    const std::u16string text = expressionOf(*node.settings);
    const Tarn::ErrorStatus set = filter.setFilterExpression(text.empty() ? nullptr : text.c_str());
    if (set != Tarn::eOk)
        return set;
    if (standards) {
        std::copy(node.settings->sortOrder, node.settings->sortOrder + 32, standards->sortOrder);
        // At most 255 units are copied, and the terminating zero goes after them, at index 255 at
        // the latest.
        const std::size_t length = std::min<std::size_t>(node.settings->sortName.size(), 255);
        std::char_traits<char16_t>::copy(standards->sortName, node.settings->sortName.c_str(), length);
        standards->sortName[length] = 0;
    }
    return Tarn::eOk;
}

namespace {

// A colour as a filter writes it: "book$name", "r,g,b" or an index.
KoCmColor colorOfConstant(const std::u16string& constant)
{
    // A dollar sign is looked for first, so a book colour is never split at commas. After that the
    // number of items decides: "10,20,30" is an RGB colour and "5" an index, while two or more
    // than three items leave the colour as constructed.
    KoCmColor color;
    const std::size_t dollar = constant.find(u'$');
    if (dollar != std::u16string::npos) {
        (void)color.setNames(constant.substr(dollar + 1).c_str(), constant.substr(0, dollar).c_str());
        return color;
    }
    std::vector<int> numbers;
    for (const auto& part : split(constant))
        numbers.push_back(std::atoi(std::string(part.begin(), part.end()).c_str()));
    if (numbers.size() == 3)
        (void)color.setRGB(static_cast<std::uint8_t>(numbers[0]), static_cast<std::uint8_t>(numbers[1]),
                           static_cast<std::uint8_t>(numbers[2]));
    else if (numbers.size() == 1)
        (void)color.setColorIndex(static_cast<std::uint16_t>(numbers[0]));
    return color;
}

// One relation of a term in the node's settings; the names it lists are gathered apart. eNotApplicable for a name
// test that the settings cannot hold beside the others.
Tarn::ErrorStatus takeRelation(const std::u16string& variable, const std::u16string& constant,
                               SortFilterSettings& settings, std::vector<std::u16string>& names)
{
    // Several terms write into the same settings, and a later attribute test replaces an earlier
    // one. A variable without a place here, such as PLOTTABLE, is passed over with eOk.
    // writeToTreeNode finds such losses when it rebuilds the filter and compares the terms.
    const std::u16string key = upper(variable);
    const int attribute = key == u"OFF"           ? 0
                          : key == u"FROZEN"      ? 1
                          : key == u"LOCKED"      ? 2
                          : key == u"NEWVPFROZEN" ? 3
                          : key == u"USED"        ? 4
                                                  : -1;
    if (attribute >= 0) {
        // Element 10 at 0 switches the attribute tests on. FROZEN with TRUE, attribute 1, then
        // puts 0 in attributes[2] and 1 in attributes[3].
        settings.attributes[10] = 0;
        const bool isTrue = same(constant, u"TRUE");
        settings.attributes[2 * attribute] = isTrue ? 0 : 1;
        settings.attributes[2 * attribute + 1] = isTrue ? 1 : 0;
    } else if (key == u"COLOR") {
        settings.allColors = 0;
        const KoCmColor color = colorOfConstant(constant);
        // The same colour usually comes once in each term, so it is added only once. Only the
        // packed value counts here; the names are not compared.
        const bool known = std::any_of(settings.colors.begin(), settings.colors.end(),
                                       [&](const KoCmColor& other) { return other.color() == color.color(); });
        if (!known)
            settings.colors.push_back(color);
    } else if (key == u"LINETYPE") {
        settings.allLinetypes = 0;
        if (!settings.linetypes.hasIgnoringCase(constant))
            settings.linetypes.add(constant);
    } else if (key == u"NAME") {
        // The combined exclusion that expressionOf writes. From "~(A,B)", 6 units long, the 3
        // units from position 2 are taken, which leaves "A,B".
        if (constant.size() > 3 && constant.rfind(u"~(", 0) == 0 && constant.back() == u')') {
            // The settings have one pattern and one exclude flag for all names, so an exclusion
            // can stand neither beside plain names nor beside another exclusion.
            if (!names.empty() || settings.namePattern != u"*")
                return Tarn::eNotApplicable;
            settings.allNames = 0;
            settings.excludeNames = 1;
            settings.namePattern = upper(constant.substr(2, constant.size() - 3));
        } else {
            if (settings.namePattern != u"*")
                return Tarn::eNotApplicable;
            // Plain names only gather here and namePattern stays "*". If it were set at once, the
            // test above would refuse the second name.
            if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return same(n, constant); }))
                names.push_back(constant);
        }
    }
    return Tarn::eOk;
}

// The settings of a filter's simplified terms; eNotApplicable when the terms test different variables or ask for
// what the settings cannot hold.
Tarn::ErrorStatus settingsFromTerms(const Terms& terms, SortFilterSettings& settings)
{
    // Every term must test the same variables.
    for (const auto& term : terms) {
        // The settings hold one list for each variable and join the lists with AND. Colour 1 or
        // OFF true would turn into colour 1 and OFF true, so terms with different variables are
        // refused. Colour 1 with OFF true, or colour 2 with OFF true, does fit: two colours and
        // one attribute.
        if (term.size() != terms.front().size())
            return Tarn::eNotApplicable;
        for (const auto& relation : term)
            if (std::none_of(terms.front().begin(), terms.front().end(),
                             [&](const auto& other) { return same(relation.first, other.first); }))
                return Tarn::eNotApplicable;
    }
    std::vector<std::u16string> names;
    for (const auto& term : terms)
        for (const auto& [variable, constant] : term)
            if (const Tarn::ErrorStatus status = takeRelation(variable, constant, settings, names); status != Tarn::eOk)
                return status;
    // Names from all terms become one pattern with commas: "a*" and "b*" give "A*,B*", which
    // expressionOf splits again into alternatives.
    if (!names.empty()) {
        settings.allNames = 0;
        std::u16string joined;
        for (std::size_t i = 0; i < names.size(); ++i)
            joined += (i ? u"," : u"") + upper(names[i]);
        settings.namePattern = joined;
    }
    return Tarn::eOk;
}

} // namespace

// The reverse of readFromTreeNode. The caller chooses the kind beforehand: user for a group
// without an expression, filter for everything else. Layer names are appended to those the node
// has, and settings that are present are reused, so a new node is expected. An error can leave the
// node partly filled.
Tarn::ErrorStatus writeToTreeNode(const KoLyLayerFilter& filter, Node& node)
{
    node.name = filter.name();
    const auto* group = KoLyLayerGroup::cast(&filter);
    if (node.kind == NodeKind::user) {
        if (group)
            for (int i = 0; i < group->layerIds().length(); ++i) {
                std::u16string name;
                if (recordName(group->layerIds()[i], name))
                    node.layerNames.push_back(name);
            }
        return Tarn::eOk;
    }
    if (node.kind != NodeKind::filter)
        return Tarn::eInvalidInput;
    // A group that only lists layers belongs in a user node.
    if (group && std::u16string_view(filter.filterExpression()).empty())
        return Tarn::eInvalidInput;
    if (!node.settings)
        node.settings = std::make_unique<SortFilterSettings>();
    SortFilterSettings& settings = *node.settings;
    // 0 marks the node as a group. mergeTree tells groups from property filters by it, and the
    // archive stores layer names with a filter node only then.
    settings.propertyFilter = group ? 0 : 1;
    const KoLyBoolExpr* tree = filter.filterExpressionTree();
    if (tree) {
        const Terms terms = simplifiedTerms(*tree);
        if (const Tarn::ErrorStatus status = settingsFromTerms(terms, settings); status != Tarn::eOk)
            return status;
        // The node must give the filter back as it is.
        KoLyLayerFilter scratch;
        // This catches whatever the settings dropped or merged. The scratch filter is built from
        // the node and compared with the simplified terms, since the settings were made from
        // those.
        if (readFromTreeNode(scratch, node) != Tarn::eOk || !hasTerms(scratch, terms))
            return Tarn::eNotApplicable;
    }
    // This must come after the comparison above. With noSortOrder at 0 the plain scratch filter
    // would answer eMakeMeProxy and the node would be refused.
    if (const auto* standards = KoLyYbqStandardsFilterBase::cast(&filter)) {
        settings.noSortOrder = 0;
        std::copy(standards->sortOrder, standards->sortOrder + 32, settings.sortOrder);
        settings.sortName = standards->sortName;
    }
    if (group) {
        // A group with an expression has its own pair of images in place of the 29 and 30 that a
        // filter node starts with.
        node.closedImage = 31;
        node.openImage = 32;
        for (int i = 0; i < group->layerIds().length(); ++i) {
            std::u16string name;
            if (recordName(group->layerIds()[i], name))
                node.layerNames.push_back(name);
        }
    }
    return Tarn::eOk;
}

// Looks only for the dictionary entry, so true does not mean that its bytes can be read.
bool treePresent(KoDbDatabase* database)
{
    return !treeStateRecord(database).isNull();
}

// Without a record the result is null and `foreign` false. Bytes that cannot be read also give
// null, but `foreign` is then set by the stamp. mergeTree needs the flag: a foreign tree overrides
// matching filters, while one with the stamp does not.
std::unique_ptr<Node> readTreeState(KoDbDatabase* database, bool& foreign)
{
    foreign = false;
    auto record = openAs<KoYbqBinRecord>(treeStateRecord(database), KoDb::kForRead);
    if (!record)
        return nullptr;
    Chain stamp(record->xData(u"TARN"));
    // The first item is the application name, so the stamp is looked for in the second. A record
    // without extended data counts as foreign.
    const resbuf* item = stamp.head ? stamp.head->rbnext : nullptr;
    foreign = !(item && item->restype == kodb::ztx::kXDataString && item->resval.rstring &&
                std::u16string(item->resval.rstring) == kStamp);
    return readTree(record->bytes());
}

// Replaces the whole record rather than changing the old one. The dictionary must already be
// there, otherwise the status of opening it is returned.
Tarn::ErrorStatus writeTreeState(KoDbDatabase* database, const Node& root)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    auto manager = openAs<KoDbDictionary>(managerDictionary(database), KoDb::kForWrite, &status);
    if (!manager)
        return status;
    const std::vector<std::uint8_t> bytes = writeTree(root);
    // The new record is filled before the old one is touched, so bytes that it refuses leave the
    // stored tree as it was.
    auto record = std::make_unique<KoYbqBinRecord>();
    if ((status = record->setBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) != Tarn::eOk)
        return status;
    KoDbObjectId old;
    if (manager->getAt(u"TreeState", old) == Tarn::eOk) {
        (void)manager->remove(u"TreeState");
        // Taking the entry out of the dictionary is one step and erasing the record another;
        // without this the old record would stay in the drawing with nothing that names it.
        if (auto stale = openAs<KoDbObject>(old, KoDb::kForWrite))
            (void)stale->erase();
    }
    KoDbObjectId id;
    if ((status = manager->setAt(u"TreeState", record.get(), id)) != Tarn::eOk)
        return status;
    // From here the database owns the record. It has to be closed and must not be deleted, so the
    // pointer is released.
    KoYbqBinRecord* added = record.release();
    // Extended data needs a registered application name. If the stamp is not attached, the record
    // is still kept, but readTreeState will report the tree as foreign.
    if (registerAppID(database, u"TARN")) {
        ChainBuilder data;
        data.text(kodb::ztx::kXDataAppName, u"TARN");
        data.text(kodb::ztx::kXDataString, kStamp);
        if (data.ok())
            (void)added->setXData(data.head());
    }
    return added->close();
}

// Makes the node for one filter without its nested filters. Null means that the tree cannot
// express the filter.
std::unique_ptr<Node> nodeFor(const KoLyLayerFilter& filter)
{
    if (filter.isProxy()) {
        // A proxy keeps the node it was made from and gives back a copy, so data that no filter
        // here could hold returns to the tree unchanged.
        const auto* proxy = static_cast<const KoLyImpFilterProxy*>(filter.imp());
        return proxy->node() ? proxy->node()->copyAlone() : nullptr;
    }
    const auto* group = KoLyLayerGroup::cast(&filter);
    std::unique_ptr<Node> node;
    if (group && std::u16string_view(filter.filterExpression()).empty()) {
        node = std::make_unique<Node>(NodeKind::user);
    } else {
        node = std::make_unique<Node>(NodeKind::filter);
        node->settings = std::make_unique<SortFilterSettings>();
    }
    if (writeToTreeNode(filter, *node) != Tarn::eOk)
        return nullptr;
    return node;
}

// Brings the children of a node into the filters nested in `parent`, then goes down into each
// child it took. A child either updates the filter that matches it, becomes a new filter, or is
// kept as a proxy. `current` follows a filter that is replaced, so the caller's pointer stays
// valid.
void mergeTree(KoLyLayerFilter& parent, const Node& node, bool foreign, const std::set<std::u16string>* replaced,
               KoLyLayerFilter*& current)
{
    for (std::size_t index = 0; index < node.children.size(); ++index) {
        const Node& child = *node.children[index];
        // Skipping one of these kinds skips the subtree below it too.
        if (child.kind == NodeKind::xref || child.kind == NodeKind::subXref || child.kind == NodeKind::subOrder)
            continue;
        auto isGroupNode = [](const Node& n) {
            return n.kind == NodeKind::user ||
                   (n.kind == NodeKind::filter && n.settings && !n.settings->propertyFilter);
        };
        const bool groupNode = isGroupNode(child);
        // Siblings can share a name, so a child is matched by its position among those of the same
        // name and sort. The second "A" has occurrence 1 and takes the second "A" of the parent,
        // or becomes a new filter if there is only one.
        int occurrence = 0;
        for (std::size_t j = 0; j < index; ++j)
            if (isGroupNode(*node.children[j]) == groupNode && node.children[j]->name == child.name)
                ++occurrence;
        std::u16string name = child.name;
        // Only a property filter of a foreign tree is renamed. It gets no match, so "Walls" in
        // `replaced` leads to a new filter "YBQ_Walls" beside the existing one.
        const bool renamed = foreign && !groupNode && replaced && replaced->count(name) != 0;
        KoLyLayerFilter* match = nullptr;
        if (!renamed) {
            int seen = 0;
            for (int i = 0; i < parent.getNestedFilters().length() && !match; ++i) {
                KoLyLayerFilter* candidate = parent.getNestedFilters()[i];
                if (candidate->dynamicallyGenerated() || (KoLyLayerGroup::cast(candidate) != nullptr) != groupNode ||
                    name != candidate->name())
                    continue;
                if (seen++ == occurrence)
                    match = candidate;
            }
        } else {
            name = u"YBQ_" + name;
        }
        // The children of this node are passed over with it.
        if (match && !foreign)
            continue; // the stored filters prevail
        KoLyLayerFilter* target = match;
        std::unique_ptr<KoLyLayerFilter> made;
        if (!target) {
            if (groupNode) {
                made = std::make_unique<KoLyLayerGroup>();
            } else {
                // The class is looked up by name at run time, as it need not be registered.
                // Without it a plain filter is made, readFromTreeNode answers eMakeMeProxy for the
                // sort order, and the node ends up in a proxy.
                KoRxDictionary* classes = korxSysClasses();
                KoRxClass* standards = classes ? KoRxClass::cast(classes->getAt(u"KoLyYbqStandardsFilter")) : nullptr;
                if (child.settings && child.settings->noSortOrder == 0 && standards) {
                    KoRxObject* object = standards->create();
                    auto* filter = KoLyLayerFilter::cast(object);
                    if (!filter) {
                        // The cast gave null, so no owner has the new object yet and it must be
                        // deleted here.
                        delete object;
                        continue;
                    }
                    made.reset(filter);
                } else {
                    made = std::make_unique<KoLyLayerFilter>();
                }
            }
            target = made.get();
        }
        // The tree is const, so the new name goes on a copy. The copy has no children; the
        // recursion below takes them from `child`.
        std::unique_ptr<Node> renamedNode;
        const Node* source = &child;
        if (renamed) {
            renamedNode = child.copyAlone();
            renamedNode->name = name;
            source = renamedNode.get();
        }
        const Tarn::ErrorStatus read = readFromTreeNode(*target, *source);
        KoLyLayerFilter* under = nullptr;
        if (read == Tarn::eMakeMeProxy) {
            std::unique_ptr<KoLyLayerFilter> proxy(kodb::newProxyFilter(*source));
            if (match) {
                // The proxy takes the place of the match in the parent. If that is refused, the
                // proxy is freed and the match stays.
                if (parent.imp()->replaceNested(match, proxy.get()) != Tarn::eOk)
                    continue;
                // The nested filters must move to the proxy and `current` must be redirected
                // before the old filter is deleted; otherwise they would go with it or point to
                // freed memory.
                match->imp()->handOverNested(proxy.get());
                if (current == match)
                    current = proxy.get();
                delete match;
                under = proxy.release();
            } else {
                // The filter made for this child is not needed any more. `target` pointed to it
                // and must not be used after this.
                made.reset();
                if (parent.addNested(proxy.get()) != Tarn::eOk)
                    continue;
                under = proxy.release();
            }
        } else if (read == Tarn::eOk) {
            if (made) {
                // The parent owns the filter only once addNested succeeds, so it is released after
                // that. On failure `made` frees it and the subtree is left out.
                if (parent.addNested(made.get()) != Tarn::eOk)
                    continue;
                under = made.release();
            } else {
                // The match was changed in place and keeps its nested filters, which the recursion
                // then merges with the children.
                under = target;
            }
        } else {
            continue;
        }
        // `replaced` is not handed down, so only filters on the first level are renamed.
        mergeTree(*under, child, foreign, nullptr, current);
    }
}

} // namespace tree
} // namespace kodb
