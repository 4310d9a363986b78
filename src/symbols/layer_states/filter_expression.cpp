// The filter expression language: tokens, a shift-reduce parser by operator precedence, evaluation against a
// layer, and the OR-of-ANDs form.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/foundation/strings/wildcard.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "foundation/strings/ascii_case.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/views/viewport_facts.h"

#include <deque>
#include <memory>
#include <string>

KoLyAndExpr::~KoLyAndExpr() = default;
KoLyBoolExpr::~KoLyBoolExpr() = default;

namespace {

// Values start at 1, which leaves 0 free for nextToken to return together with an error.
enum Token : int {
    kEnd = 1,
    kLiteral = 2,
    kOpen = 3,
    kClose = 4,
    kAnd = 5,
    kOr = 6,
    kEqual = 7,
    kNotEqual = 8,
    kNot = 9,
    kIdentifier = 10,
};

// The longest literal or identifier; the reader's buffer holds it and its end.
constexpr std::size_t kMaxTokenText = 1023;

// Characters above 127 count as letters, so an identifier may hold non-ASCII text. Underscore,
// hyphen, dollar sign and wildcards are not included, so text containing them has to be written as
// a quoted literal.
bool isAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 127;
}

// Value against pattern: an exclusion list "~(a,b)" or a wildcard pattern taken whole.
bool matches(const std::u16string& value, const std::u16string& pattern)
{
    // The size test needs at least one character between the parentheses; "~()" has three
    // characters and goes to wcmatch as an ordinary pattern.
    if (pattern.size() >= 4 && pattern[0] == u'~' && pattern[1] == u'(' && pattern.back() == u')') {
        // Two characters are dropped at the front and one at the back, so "~(a,b)" with its six
        // characters leaves the three of "a,b".
        const std::u16string items = pattern.substr(2, pattern.size() - 3);
        std::size_t at = 0;
        // The bound includes the size itself: after a trailing comma, as in "a,", at equals 2,
        // find returns npos and substr yields an empty item, which is skipped before the loop
        // ends.
        while (at <= items.size()) {
            const std::size_t comma = items.find(u',', at);
            const std::u16string item =
                items.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at);
            // One matching item is enough to reject the value. Each item is itself a wildcard
            // pattern, so "~(A*,B*)" refuses A1 and B7 and accepts C1.
            if (!item.empty() && wcmatch(value.c_str(), item.c_str(), true, true))
                return false;
            if (comma == std::u16string::npos)
                break;
            at = comma + 1;
        }
        return true;
    }
    return wcmatch(value.c_str(), pattern.c_str(), true, true);
}

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

std::u16string colorText(KoCmColor color)
{
    // A color needs both a book name and a color name to be written as book$color. Otherwise an
    // indexed color becomes its decimal index, so a filter compares against "1" and not a color
    // word, and the rest fall back to the display name.
    if (color.colorName() && color.bookName())
        return std::u16string(color.bookName()) + u"$" + color.colorName();
    if (color.colorMethod() == KoCmEntityColor::kByTCI)
        return KoString().format(u"%d", static_cast<int>(color.colorIndex())).kwszPtr();
    const char16_t* display = color.colorNameForDisplay();
    return display ? display : u"";
}

std::u16string weightText(KoDb::LineWeight weight)
{
    // The enum value is divided by 100 and printed with two decimals: 25 becomes "0.25" and 100
    // becomes "1.00". A literal must use the same form, because the comparison works on text and
    // "1" does not equal "1.00".
    return KoString().format(u"%.2f", static_cast<double>(weight) / 100.0).kwszPtr();
}

// The name of a plot style by its id: its entry in the dictionary that holds it.
std::u16string plotStyleText(KoDbDatabase* database, KoDbObjectId id)
{
    // No database, a null id or a failed open or lookup all end in empty text, so the caller
    // cannot tell these cases apart.
    if (!database || id.isNull())
        return {};
    KoDbObjectId ownerId;
    {
        // The inner scope closes the entry before its owner is opened; only the owner id is
        // carried out.
        KoDbObjectPointer<KoDbObject> entry(id, KoDb::kForRead);
        if (entry.status() != Tarn::eOk)
            return {};
        ownerId = entry->ownerId();
    }
    // An entry without an owner is looked up in the plot style name dictionary that the database
    // header records.
    if (ownerId.isNull())
        ownerId = kodb::headerOf(database).filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary);
    KoDbObjectPointer<KoDbDictionary> dictionary(ownerId, KoDb::kForRead);
    KoString name;
    if (dictionary.status() != Tarn::eOk || dictionary->nameAt(id, name) != Tarn::eOk || !name.kwszPtr())
        return {};
    return name.kwszPtr();
}

// These exact words are what filter literals are matched against, and appendLayerConditionText
// writes the same two.
const char16_t* truth(bool value)
{
    return value ? u"TRUE" : u"FALSE";
}

// The value of a variable for a layer; false where the variable has no defined value.
bool variableValue(const std::u16string& name, const KoDbLayerTableRecord* layer, std::u16string& value)
{
    value.clear();
    // Without a layer a variable stands for its own name, so NAME == "NAME" holds and an
    // expression can still be evaluated.
    if (!layer) {
        value = name;
        return true;
    }
    // Names are compared without regard to ASCII case. An unknown name matches no branch and
    // leaves the value empty with a true result, so it raises no error.
    auto is = [&](std::u16string_view other) { return kodb::equalsAsciiNoCase(name, other); };
    if (is(u"NAME")) {
        value = layer->recordImp()->name();
    } else if (is(u"COLOR")) {
        value = colorText(layer->color());
    } else if (is(u"LINETYPE")) {
        if (!kodb::layerstates::recordName(layer->linetypeObjectId(), value))
            value.clear();
    } else if (is(u"LINEWEIGHT")) {
        value = weightText(layer->lineWeight());
    } else if (is(u"PLOTSTYLENAME")) {
        // The returned buffer is owned here, and the array form of unique_ptr releases it with
        // delete[].
        std::unique_ptr<char16_t[]> style(layer->plotStyleName());
        value = style ? style.get() : u"";
    } else if (is(u"FROZEN")) {
        value = truth(layer->isFrozen());
    } else if (is(u"OFF")) {
        value = truth(layer->isOff());
    } else if (is(u"LOCKED")) {
        value = truth(layer->isLocked());
    } else if (is(u"PLOTTABLE")) {
        value = truth(layer->isPlottable());
    } else if (is(u"NEWVPFROZEN")) {
        value = truth(layer->VPDFLT());
    } else if (is(u"USED")) {
        value = truth(layer->isInUse());
    } else if (is(u"VPFROZEN")) {
        // Frozen in the current viewport of the working layout; without one the question has no answer.
        KoDbDatabase* working = workingDatabase();
        // With tilemode on, the id stays null and the variable is undefined; the other viewport
        // variables below do not look at tilemode.
        const KoDbObjectId viewportId = working && !working->tilemode() ? kodbGetCurVportId(working) : KoDbObjectId();
        bool frozen = false;
        if (viewportId.isNull() || kodb::layerFrozenInViewport(viewportId, layer->objectId(), frozen) != Tarn::eOk) {
            value = u"UNDEFINED";
            // The false result reaches Equal_Obj as if a NOT stood before the variable. With no
            // viewport, VPFROZEN == "FALSE" compares UNDEFINED with FALSE, finds no match, inverts
            // that and holds.
            return false;
        }
        value = truth(frozen);
    } else if (is(u"UNRECONCILED")) {
        const std::u16string layerName = layer->recordImp()->name();
        bool unreconciled = !layer->isReconciled();
        // Layer 0 and Defpoints are reported as reconciled whatever their own flag says.
        if (layerName == u"0" || kodb::compareNames(layerName.c_str(), u"Defpoints") == 0)
            unreconciled = false;
        const KoDbDatabase* working = workingDatabase();
        // When layerEval() is 1, only dependent layers can still be reported as unreconciled. The
        // setting is read from the working database, not from the layer's own.
        if (!layer->isDependent() && working && working->layerEval() == 1)
            unreconciled = false;
        value = truth(unreconciled);
    } else if (is(u"VPOVERRIDES")) {
        KoDbDatabase* working = workingDatabase();
        const KoDbObjectId viewportId = working ? kodbGetCurVportId(working) : KoDbObjectId();
        // Having no usable viewport gives FALSE here and not an undefined value, unlike VPFROZEN.
        value = truth(!viewportId.isNull() && viewportId.isValid() && layer->hasOverrides(viewportId));
    } else if (is(u"VPCOLOR") || is(u"VPLINETYPE") || is(u"VPLINEWEIGHT") || is(u"VPPLOTSTYLENAME")) {
        // The overriding value itself, in the form of the layer's own property; nothing where it is not overridden.
        KoDbDatabase* working = workingDatabase();
        const KoDbObjectId viewportId = working ? kodbGetCurVportId(working) : KoDbObjectId();
        if (viewportId.isNull() || !viewportId.isValid()) {
            // Without a viewport the answer is the word FALSE, while a viewport with no override
            // gives empty text; a filter can tell the two apart.
            value = truth(false);
            return true;
        }
        // The value was cleared on entry, so returning here reports empty text.
        if (!layer->hasOverrides(viewportId))
            return true;
        // hasOverrides speaks for the layer as a whole, so the layer may override its color and
        // not its linetype. Each getter sets this flag for its own property, and the value stays
        // empty unless it is set.
        bool overridden = false;
        if (is(u"VPCOLOR")) {
            const KoCmColor color = layer->color(viewportId, overridden);
            if (overridden)
                value = colorText(color);
        } else if (is(u"VPLINETYPE")) {
            const KoDbObjectId linetype = layer->linetypeObjectId(viewportId, overridden);
            if (overridden && !kodb::layerstates::recordName(linetype, value))
                value.clear();
        } else if (is(u"VPLINEWEIGHT")) {
            const KoDb::LineWeight weight = layer->lineWeight(viewportId, overridden);
            if (overridden)
                value = weightText(weight);
        } else {
            const KoDbObjectId style = layer->plotStyleNameId(viewportId, overridden);
            if (overridden)
                value = plotStyleText(layer->database(), style);
        }
    }
    return true;
}

} // namespace

namespace KoLy {

// A node of the expression tree. Operands hand up text, operators combine the results of their
// children, and the markers exist only while the parser is working. The virtual destructor matters
// because nodes are deleted through this base.
class Exp_Obj
{
public:
    virtual ~Exp_Obj() = default;
    // For a variable or literal the result says whether it has a value, not whether its text reads
    // TRUE: a bare OFF yields true for any layer. For the binary operators the result is the
    // outcome of the test.
    virtual bool evaluate(std::u16string& value, const KoDbLayerTableRecord* layer) const = 0;
    /// 1 operand, 3 binary, 4 unary, 5 (, 6 ), 7 start, 8 stop.
    virtual int kind() const = 0;
    // Binding strength runs from 1 for or, through 2 for and and 3 for the comparisons, to 4 for
    // not. An opening parenthesis has 5, and 0 suits nodes that are never weighed as operators.
    virtual int precedence() const { return 0; }
    // Nodes that do not override this add no term. That includes Not_Obj, so a part of the
    // expression under a NOT does not appear in the OR-of-ANDs form.
    virtual void addTo(KoLyBoolExpr&) const {}
    virtual int tokenType() const { return -1; }
};

class Variable_Obj : public Exp_Obj
{
public:
    explicit Variable_Obj(std::u16string name) : mName(std::move(name)) {}
    bool evaluate(std::u16string& value, const KoDbLayerTableRecord* layer) const override
    {
        return variableValue(mName, layer, value);
    }
    int kind() const override { return 1; }
    int tokenType() const override { return kIdentifier; }
    const std::u16string& name() const { return mName; }

private:
    std::u16string mName;
};

class Literal_Obj : public Exp_Obj
{
public:
    explicit Literal_Obj(std::u16string text) : mText(std::move(text)) {}
    bool evaluate(std::u16string& value, const KoDbLayerTableRecord*) const override
    {
        value = mText;
        return true;
    }
    int kind() const override { return 1; }
    int tokenType() const override { return kLiteral; }
    const std::u16string& text() const { return mText; }

private:
    std::u16string mText;
};

class Unary_Obj : public Exp_Obj
{
public:
    // Takes ownership of the operand and deletes one set earlier.
    void setLeft(Exp_Obj* operand) { mOperand.reset(operand); }
    int kind() const override { return 4; }

protected:
    std::unique_ptr<Exp_Obj> mOperand;
};

// Both operands are owned by the node, so deleting the top of a tree deletes everything below it.
class Binary_Obj : public Exp_Obj
{
public:
    void setLeft(Exp_Obj* left) { mLeft.reset(left); }
    void setRight(Exp_Obj* right) { mRight.reset(right); }
    int kind() const override { return 3; }

protected:
    // The variable and the literal of a comparison, in either order; false for any other pair.
    bool relation(std::u16string& variable, std::u16string& literal) const
    {
        // Only a bare variable beside a bare literal qualifies. The order is lost on purpose of
        // the result: "A*" == NAME and NAME == "A*" both give the pair NAME and A*. A negated
        // variable is a Not_Obj and does not qualify.
        const auto* leftVariable = dynamic_cast<const Variable_Obj*>(mLeft.get());
        const auto* rightVariable = dynamic_cast<const Variable_Obj*>(mRight.get());
        const auto* leftLiteral = dynamic_cast<const Literal_Obj*>(mLeft.get());
        const auto* rightLiteral = dynamic_cast<const Literal_Obj*>(mRight.get());
        if (leftVariable && rightLiteral) {
            variable = leftVariable->name();
            literal = rightLiteral->text();
            return true;
        }
        if (leftLiteral && rightVariable) {
            variable = rightVariable->name();
            literal = leftLiteral->text();
            return true;
        }
        return false;
    }
    std::unique_ptr<Exp_Obj> mLeft;
    std::unique_ptr<Exp_Obj> mRight;
};

class Not_Obj : public Unary_Obj
{
public:
    bool evaluate(std::u16string& value, const KoDbLayerTableRecord* layer) const override
    {
        // The result is inverted but the operand's text passes through in value. The comparisons
        // depend on this, since not binds tighter than they do and sits directly on the variable.
        return mOperand && !mOperand->evaluate(value, layer);
    }
    int precedence() const override { return 4; }
};

class Equal_Obj : public Binary_Obj
{
public:
    bool evaluate(std::u16string& value, const KoDbLayerTableRecord* layer) const override
    {
        std::u16string left, right;
        const bool leftResult = mLeft && mLeft->evaluate(left, layer);
        const bool rightResult = mRight && mRight->evaluate(right, layer);
        value.clear();
        // The left text is the value and the right text is the pattern, so wildcards work only on
        // the right side.
        const bool match = matches(left, right);
        // Differing results mean that one side was negated or undefined, and the match is
        // inverted. For not NAME == "A*" on layer A1 the left side yields the text A1 with false,
        // the texts match, and the comparison fails. Two negated sides cancel out.
        return leftResult == rightResult ? match : !match;
    }
    int precedence() const override { return 3; }
    void addTo(KoLyBoolExpr& tree) const override
    {
        std::u16string variable, literal;
        if (!relation(variable, literal))
            return;
        // One comparison becomes one AND term holding a single relation; the nodes above combine
        // such terms.
        auto term = std::make_unique<KoLyAndExpr>();
        term->relations().push_back(std::make_unique<KoLyRelExpr>(variable, literal));
        tree.andTerms().push_back(std::move(term));
    }
};

class Not_Equal_Obj : public Binary_Obj
{
public:
    bool evaluate(std::u16string& value, const KoDbLayerTableRecord* layer) const override
    {
        std::u16string left, right;
        const bool leftResult = mLeft && mLeft->evaluate(left, layer);
        const bool rightResult = mRight && mRight->evaluate(right, layer);
        value.clear();
        // Both texts are compared in full, ignoring ASCII case, with no wildcard meaning given to
        // either side.
        const bool same = kodb::equalsAsciiNoCase(left, right);
        return leftResult == rightResult ? !same : same;
    }
    int precedence() const override { return 3; }
    void addTo(KoLyBoolExpr& tree) const override
    {
        std::u16string variable, literal;
        if (!relation(variable, literal))
            return;
        // A relation has no operator of its own, so the inequality moves into the text as a
        // leading tilde: A becomes ~A, ~A becomes A, and empty text becomes a lone tilde.
        std::u16string negated = literal.empty() ? u"~" : (literal[0] == u'~' ? literal.substr(1) : u"~" + literal);
        auto term = std::make_unique<KoLyAndExpr>();
        term->relations().push_back(std::make_unique<KoLyRelExpr>(variable, negated));
        tree.andTerms().push_back(std::move(term));
    }
};

class And_Obj : public Binary_Obj
{
public:
    bool evaluate(std::u16string& value, const KoDbLayerTableRecord* layer) const override
    {
        // The right side is evaluated only if the left holds. Both write to the same value, so the
        // text left behind is that of the last side evaluated.
        return mLeft && mLeft->evaluate(value, layer) && mRight && mRight->evaluate(value, layer);
    }
    int precedence() const override { return 2; }
    void addTo(KoLyBoolExpr& tree) const override
    {
        // Each side is expanded into its own local tree first, because the product below needs the
        // complete list of terms from both.
        KoLyBoolExpr left, right;
        if (mLeft)
            mLeft->addTo(left);
        if (mRight)
            mRight->addTo(right);
        // AND is distributed over OR by pairing every left term with every right term. (a or b)
        // and (c or d) gives ac, ad, bc and bd. The number of terms multiplies with each nested
        // AND, and a side without terms leaves the product empty.
        for (const auto& outer : left.andTerms())
            for (const auto& inner : right.andTerms()) {
                auto term = std::make_unique<KoLyAndExpr>();
                // Relations are copied into new objects because the local trees own the originals
                // and take them along when this method returns.
                for (const auto* part : {outer.get(), inner.get()})
                    for (const auto& relation : part->relations())
                        term->relations().push_back(
                            std::make_unique<KoLyRelExpr>(relation->variableName(), relation->constantText()));
                tree.andTerms().push_back(std::move(term));
            }
    }
};

class Or_Obj : public Binary_Obj
{
public:
    bool evaluate(std::u16string& value, const KoDbLayerTableRecord* layer) const override
    {
        return (mLeft && mLeft->evaluate(value, layer)) || (mRight && mRight->evaluate(value, layer));
    }
    int precedence() const override { return 1; }
    void addTo(KoLyBoolExpr& tree) const override
    {
        // Both sides append to the same tree, since a list of terms already means OR; left terms
        // come first.
        if (mLeft)
            mLeft->addTo(tree);
        if (mRight)
            mRight->addTo(tree);
    }
};

// Markers steer the reductions and never become operands. Start and the opening parenthesis wait
// on the operator stack, while the closing parenthesis and stop are deleted as soon as shift has
// read their kind.
class Marker_Obj : public Exp_Obj
{
public:
    explicit Marker_Obj(int kind) : mKind(kind) {}
    bool evaluate(std::u16string&, const KoDbLayerTableRecord*) const override { return false; }
    int kind() const override { return mKind; }
    // The high value applies when the parenthesis arrives: it outranks every operator, so nothing
    // before it is reduced yet. Once it lies on the stack, shift counts it as 0.
    int precedence() const override { return mKind == 5 ? 5 : 0; }

private:
    int mKind;
};

class Open_Paren_Obj : public Marker_Obj
{
public:
    Open_Paren_Obj() : Marker_Obj(5) {}
};
class Close_Paren_Obj : public Marker_Obj
{
public:
    Close_Paren_Obj() : Marker_Obj(6) {}
};
class Start_Obj : public Marker_Obj
{
public:
    Start_Obj() : Marker_Obj(7) {}
};
class Stop_Obj : public Marker_Obj
{
public:
    Stop_Obj() : Marker_Obj(8) {}
};

namespace {

// The reader and the two stacks of one compilation.
class Parser
{
public:
    explicit Parser(const std::u16string& text) : mText(text) {}
    // After a failure the stacks may still hold nodes and partly built trees. Operands already
    // attached belong to their parent and are on neither stack, so nothing is deleted twice.
    ~Parser()
    {
        for (Exp_Obj* node : mOperands)
            delete node;
        for (Exp_Obj* node : mOperators)
            delete node;
    }

    // On success the caller owns the returned tree. On any error the result is null and the nodes
    // stay with the parser, whose destructor frees them.
    Exp_Obj* parse(int& error)
    {
        // The start marker lies at the bottom of the operator stack, so reductions have a place to
        // stop and the end of the text has a partner to remove.
        mOperators.push_back(new Start_Obj);
        int token = 0;
        do {
            std::u16string text;
            token = nextToken(text);
            if (mError)
                break;
            Exp_Obj* node = nullptr;
            switch (token) {
            case kEqual: node = new Equal_Obj; break;
            case kNotEqual: node = new Not_Equal_Obj; break;
            case kNot: node = new Not_Obj; break;
            case kIdentifier: node = new Variable_Obj(text); break;
            case kEnd: node = new Stop_Obj; break;
            case kLiteral: node = new Literal_Obj(text); break;
            case kOpen: node = new Open_Paren_Obj; break;
            case kClose: node = new Close_Paren_Obj; break;
            case kAnd: node = new And_Obj; break;
            case kOr: node = new Or_Obj; break;
            default: mError = kSyntaxError; break;
            }
            if (node)
                shift(node);
        } while (token != kEnd && !mError);
        Exp_Obj* root = nullptr;
        // Empty or blank text arrives here with no operand and becomes a syntax error; an error
        // found earlier keeps its own code.
        if (mOperands.empty())
            mError = mError ? mError : kSyntaxError;
        else if (!mError) {
            root = mOperands.back();
            mOperands.pop_back();
        }
        error = mError;
        return root;
    }

private:
    void skipBlanks()
    {
        // Only the space character is skipped. A tab or line break outside a literal fits no token
        // and ends in a syntax error.
        while (mAt < mText.size() && mText[mAt] == u' ')
            ++mAt;
    }
    bool startsWith(std::u16string_view word) const
    {
        // The length is tested first so that a word cannot match a shortened piece at the end of
        // the text.
        return mText.size() - mAt >= word.size() &&
               kodb::equalsAsciiNoCase(std::u16string_view(mText).substr(mAt, word.size()), word);
    }

    int nextToken(std::u16string& text)
    {
        skipBlanks();
        if (mAt >= mText.size())
            return kEnd;
        const std::size_t left = mText.size() - mAt;
        // Keywords are recognised by their first letters alone, with no check for a word boundary,
        // so a variable name must not begin with and, or or not. The strict length test means
        // something must follow: a final and is read as an identifier.
        if (left > 3 && startsWith(u"and")) {
            mAt += 3;
            return kAnd;
        }
        if (left > 2 && startsWith(u"or")) {
            mAt += 2;
            return kOr;
        }
        if (left > 2 && (startsWith(u"==") || startsWith(u"!="))) {
            const bool equal = mText[mAt] == u'=';
            mAt += 2;
            skipBlanks();
            // A tilde right after the operator, blanks allowed between, is absorbed and reverses
            // it: == ~"A" reads as not equal and != ~"A" as equal. A tilde inside the quotes stays
            // part of the pattern.
            const bool tilde = mAt < mText.size() && mText[mAt] == u'~';
            if (tilde)
                ++mAt;
            return equal != tilde ? kEqual : kNotEqual;
        }
        if (left > 3 && startsWith(u"not")) {
            mAt += 3;
            return kNot;
        }
        const char16_t c = mText[mAt];
        if (c == u'~' || c == u'(' || c == u')') {
            ++mAt;
            return c == u'~' ? kNot : c == u'(' ? kOpen : kClose;
        }
        if (c == u'"') {
            // The next quote closes the literal. There is no escape, so a literal cannot contain a
            // quote; an empty one is accepted.
            const std::size_t close = mText.find(u'"', mAt + 1);
            if (close == std::u16string::npos || close - mAt - 1 > kMaxTokenText) {
                mError = kSyntaxError;
                return 0;
            }
            text = mText.substr(mAt + 1, close - mAt - 1);
            mAt = close + 1;
            return kLiteral;
        }
        if (isAlnum(c)) {
            const std::size_t from = mAt;
            while (mAt < mText.size() && isAlnum(mText[mAt]))
                ++mAt;
            if (mAt - from > kMaxTokenText) {
                mError = kSyntaxError;
                return 0;
            }
            text = mText.substr(from, mAt - from);
            return kIdentifier;
        }
        mError = kSyntaxError;
        return 0;
    }

    // Ownership passes to the caller. An empty stack sets the error and returns null, so callers
    // need only test the pointer.
    Exp_Obj* popOperator()
    {
        if (mOperators.empty()) {
            mError = kSyntaxError;
            return nullptr;
        }
        Exp_Obj* top = mOperators.back();
        mOperators.pop_back();
        return top;
    }
    Exp_Obj* popOperand()
    {
        if (mOperands.empty()) {
            mError = kSyntaxError;
            return nullptr;
        }
        Exp_Obj* top = mOperands.back();
        mOperands.pop_back();
        return top;
    }

    // Takes ownership of op, which ends up either on the operand stack with its operands attached
    // or deleted. The callers must not touch it afterwards.
    void reduce(Exp_Obj* op)
    {
        if (op->kind() == 3) {
            // The right operand was pushed last and therefore comes off first; swapping these two
            // pops would exchange value and pattern in comparisons.
            Exp_Obj* right = popOperand();
            Exp_Obj* left = right ? popOperand() : nullptr;
            if (!right || !left) {
                delete right;
                delete op;
                return;
            }
            static_cast<Binary_Obj*>(op)->setRight(right);
            static_cast<Binary_Obj*>(op)->setLeft(left);
        } else if (op->kind() == 4) {
            Exp_Obj* operand = popOperand();
            if (!operand) {
                delete op;
                return;
            }
            static_cast<Unary_Obj*>(op)->setLeft(operand);
        } else {
            // A parenthesis or marker where an operator belongs.
            mError = kSyntaxError;
            delete op;
            return;
        }
        mOperands.push_back(op);
    }

    // Takes ownership of node. Operands are stacked at once, while an operator first reduces those
    // before it that bind at least as strongly.
    void shift(Exp_Obj* node)
    {
        switch (node->kind()) {
        case 1: mOperands.push_back(node); return;
        case 3:
        case 4:
        case 5: {
            Exp_Obj* top = popOperator();
            while (top && !mError) {
                // Equal strength also reduces, which groups from the left: a and b and c becomes
                // (a and b) and c. In a or b and c the or has 1 against 2, so it stays and the and
                // is reduced first. An open parenthesis counts as 0 and shields what lies before
                // it.
                const int strength = top->kind() == 5 ? 0 : top->precedence();
                if (top->kind() == 7 || strength < node->precedence())
                    break;
                reduce(top);
                top = popOperator();
            }
            // The operator that stopped the loop was already popped and goes back, also after an
            // error, so that the destructor can free it.
            if (top)
                mOperators.push_back(top);
            if (!top || mError) {
                delete node;
                return;
            }
            mOperators.push_back(node);
            return;
        }

        case 6:
        case 8: {
            // A closing parenthesis reduces back to its opening one and the end of the text back
            // to the start marker. Only the kind is needed, so the node can go right away.
            const int wanted = node->kind() == 6 ? 5 : 7;
            delete node;
            while (!mError) {
                Exp_Obj* top = popOperator();
                if (!top)
                    return;
                if (top->kind() == wanted) {
                    delete top;
                    return;
                }
                if (top->kind() == 5 || top->kind() == 7) {
                    // The other kind of opening: a parenthesis without its partner.
                    mError = kSyntaxError;
                    delete top;
                    return;
                }
                reduce(top);
            }
            return;
        }
        default: delete node; return;
        }
    }

    // Held by reference, so the text has to outlive the parser.
    const std::u16string& mText;
    std::size_t mAt = 0;
    int mError = kNoError;
    // Both stacks own their raw pointers. A node sits on one stack or under one parent, never
    // both.
    std::deque<Exp_Obj*> mOperands;
    std::deque<Exp_Obj*> mOperators;
};

} // namespace

Tarnkit_Expression::Tarnkit_Expression(const char16_t* text)
{
    const std::u16string source = text ? text : u"";
    // Parentheses count only outside literals: a quoted pattern may hold any of them.
    int depth = 0;
    bool quoted = false;
    for (const char16_t c : source) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')')
            --depth;
    }
    // Only the final count matters here, and it gives this case its own error code; the order of
    // the parentheses is left to the parser.
    if (depth != 0) {
        mError = kUnbalancedParentheses;
        return;
    }
    Parser parser(source);
    mRoot = parser.parse(mError);
    if (mError) {
        delete mRoot;
        mRoot = nullptr;
    }
}

Base_Expression::~Base_Expression()
{
    // The root owns its operands, so this one delete releases the whole tree.
    delete mRoot;
}

bool Base_Expression::evaluate(const KoDbLayerTableRecord* layer) const
{
    std::u16string scratch;
    return evaluateValue(scratch, layer);
}

bool Base_Expression::evaluateValue(std::u16string& value, const KoDbLayerTableRecord* layer) const
{
    // An expression that failed to compile accepts no layer and leaves value as it was.
    if (mError || !mRoot)
        return false;
    return mRoot->evaluate(value, layer);
}

void Base_Expression::fillTree(KoLyBoolExpr& tree) const
{
    // Terms are appended to whatever the tree already holds, and a failed expression adds none.
    if (!mError && mRoot)
        mRoot->addTo(tree);
}

} // namespace KoLy

namespace kodb {

// Text already present is joined with and but not put in parentheses. Since and binds tighter than
// or, conditions appended to a or b would apply to b alone.
void appendLayerConditionText(std::u16string& text, std::uint32_t mask)
{
    struct Condition
    {
        std::uint32_t present;
        std::uint32_t value;
        const char16_t* whenSet;
        const char16_t* whenClear;
    };
    // Each row pairs a bit that says the condition takes part with a bit that picks its text. Mask
    // 0x5 selects the first two rows with their value bits clear and gives OFF == "FALSE" and
    // FROZEN == "TRUE". The word for a set bit differs between rows, TRUE for OFF and FALSE for
    // the others.
    static constexpr Condition kConditions[] = {
        {0x1, 0x2, u"OFF == \"TRUE\"", u"OFF == \"FALSE\""},
        {0x4, 0x8, u"FROZEN == \"FALSE\"", u"FROZEN == \"TRUE\""},
        {0x10, 0x20, u"VPFROZEN == \"FALSE\"", u"VPFROZEN == \"TRUE\""},
        {0x40, 0x80, u"NEWVPFROZEN == \"FALSE\"", u"NEWVPFROZEN == \"TRUE\""},
        {0x100, 0x200, u"LOCKED == \"FALSE\"", u"LOCKED == \"TRUE\""},
        {0x400, 0x800, u"PLOTTABLE == \"FALSE\"", u"PLOTTABLE == \"TRUE\""},
    };
    for (const Condition& condition : kConditions) {
        // A value bit without its presence bit has no effect, so 0x2 alone adds nothing.
        if ((mask & condition.present) == 0)
            continue;
        if (!text.empty())
            text += u" and ";
        text += (mask & condition.value) != 0 ? condition.whenSet : condition.whenClear;
    }
}

} // namespace kodb
