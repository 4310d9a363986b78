/*
 * Answers the names an expression uses: a basic context keeps values and functions in tables, a
 * default one adds the built-in functions and fixed system variables, and a collector only notes
 * names. A context returns true to claim a request, with any error carried in the symbol data, and
 * false to leave it to another context. Table keys are folded to upper case on both definition and
 * lookup, so symbol names match without regard to case.
 */
#include "fields/expressions/evaluator_imp.h"
#include "fields/expressions/messages.h"

#include <kodb/fields/expressions/evaluator_context.h>
#include <kodb/fields/expressions/symbol_data.h>
#include <kodb/foundation/strings/character_tests.h>

#include <map>
#include <string_view>

namespace {

KoString key(const KoString& name)
{
    std::u16string text = name.kwszPtr();
    for (char16_t& c : text)
        c = koutToUpper(c);
    return text.c_str();
}

// An empty name fails, as does one with a single forbidden character anywhere; a digit is allowed
// in any place.
bool isValidFunctionName(const KoString& name)
{
    static constexpr std::u16string_view kForbidden = u"$()[]{},.=+-/*!^%#@&\\'\"?<> ~`|;:";
    if (name.isEmpty())
        return false;
    for (const char16_t* p = name.kwszPtr(); *p; ++p)
        if (kForbidden.find(*p) != std::u16string_view::npos)
            return false;
    return true;
}

} // namespace

struct KoDbExpressionBasicEvaluatorContext::Tables
{
    std::map<KoString, KoDbExpressionValue> values;
    std::map<KoString, KoDbEvalVariant::Function> functions;
};

KoDbExpressionEvaluatorContext::~KoDbExpressionEvaluatorContext() = default;

bool KoDbExpressionEvaluatorContext::isSymbolSupported(KoString /*name*/)
{
    return false;
}

KoDbExpressionBasicEvaluatorContext::KoDbExpressionBasicEvaluatorContext() : mTables(new Tables) {}

// Copies the tables themselves, since each context deletes its own; a shared pointer would be
// deleted twice.
KoDbExpressionBasicEvaluatorContext::KoDbExpressionBasicEvaluatorContext(
    const KoDbExpressionBasicEvaluatorContext& other)
    : KoDbExpressionEvaluatorContext(other), mTables(new Tables(*other.mTables))
{}

KoDbExpressionBasicEvaluatorContext&
KoDbExpressionBasicEvaluatorContext::operator=(const KoDbExpressionBasicEvaluatorContext& other)
{
    if (this != &other)
        *mTables = *other.mTables;
    return *this;
}

KoDbExpressionBasicEvaluatorContext::~KoDbExpressionBasicEvaluatorContext()
{
    delete mTables;
}

// Functions are looked up before values, so a function hides a value of the same name. A function
// reports failure through data, and the call still counts as answered.
bool KoDbExpressionBasicEvaluatorContext::evaluateSymbol(KoDbExpressionEvaluatorSymbolData& data)
{
    const KoString k = key(data.symbolName());
    if (auto f = mTables->functions.find(k); f != mTables->functions.end()) {
        f->second(data);
        return true;
    }
    if (auto v = mTables->values.find(k); v != mTables->values.end()) {
        data.setResult(v->second);
        return true;
    }
    return false;
}

bool KoDbExpressionBasicEvaluatorContext::defineSymbol(KoDbExpressionEvaluatorSymbolData& data)
{
    const KoString k = key(data.symbolName());
    if (!data.inputParameters().isEmpty()) {
        data.setError(Tarn::eInvalidInput,
                      kodb::expr::substituteMessage(kodb::msg::exprDefineWithArguments, data.symbolName()).c_str());
        return false;
    }
    const KoDbExpressionValue result = data.result();
    switch (result.type()) {
    // Nothing is stored, yet the definition is claimed; an entry already under this name stays.
    case KoDbEvalVariant::kNone: return true;
    case KoDbEvalVariant::kFunction: mTables->functions[k] = result.value().function(); return true;
    case KoDbEvalVariant::kInt32:
    case KoDbEvalVariant::kReal:
    case KoDbEvalVariant::kPoint3d: {
        KoDbExpressionValue stored(result);
        // The unit is dropped from the copy, so a length of 5 is later read back as a plain 5.
        stored.setUnit(KoDbExpressionCompoundUnit::kUnitless);
        mTables->values[k] = stored;
        return true;
    }
    default: return false;
    }
}

Tarn::ErrorStatus KoDbExpressionBasicEvaluatorContext::addFunction(const KoString& name,
                                                                   KoDbEvalVariant::Function function,
                                                                   KoString& message)
{
    if (!isValidFunctionName(name)) {
        message = kodb::expr::substituteMessage(kodb::msg::exprInvalidFunctionName, name).c_str();
        return Tarn::eInvalidInput;
    }
    KoDbExpressionEvaluatorSymbolData data;
    data.setSymbolName(name);
    data.setResult(KoDbExpressionValue(KoDbEvalVariant(function)));
    // The basic definition, whatever a derived context does with definitions of its users.
    if (!KoDbExpressionBasicEvaluatorContext::defineSymbol(data))
        return Tarn::eInvalidInput;
    message = data.errorMessage();
    return data.errorStatus();
}

// Registers through addFunction because this class's own defineSymbol refuses everything, which
// keeps assignments made by expressions out of the default tables. A name that is refused is
// skipped without stopping the rest.
KoDbExpressionDefaultEvaluatorContext::KoDbExpressionDefaultEvaluatorContext()
{
    int count = 0;
    const KoDbExpressionFunctionEntry* functions = kodbDefaultExpressionFunctions(count);
    KoString message;
    for (int i = 0; i < count; ++i)
        (void)addFunction(functions[i].name, functions[i].function, message);
}

bool KoDbExpressionDefaultEvaluatorContext::evaluateSymbol(KoDbExpressionEvaluatorSymbolData& data)
{
    return KoDbExpressionBasicEvaluatorContext::evaluateSymbol(data);
}

bool KoDbExpressionDefaultEvaluatorContext::defineSymbol(KoDbExpressionEvaluatorSymbolData& /*data*/)
{
    return false;
}

// Fallback settings: with AUNITS 0 the evaluator converts angles as degrees, and with LUNITS 2
// drawingLengthUnit gives unitless. Any name not listed here returns false.
bool KoDbExpressionDefaultEvaluatorContext::getSystemVariable(KoDbExpressionEvaluatorSymbolData& data)
{
    const KoString& name = data.symbolName();
    KoDbEvalVariant value;
    if (name.compareNoCase(u"LASTPOINT") == 0) {
        // Value initialisation zeroes the buffer, so the point is (0, 0, 0).
        resbuf origin{};
        origin.restype = KoDbEvalVariant::kPoint3d;
        value = KoDbEvalVariant(origin);
    } else if (name.compareNoCase(u"ANGBASE") == 0) {
        value = 0.0;
    } else if (name.compareNoCase(u"ANGDIR") == 0) {
        value = std::int32_t{0};
    } else if (name.compareNoCase(u"LUNITS") == 0) {
        value = std::int32_t{2};
    } else if (name.compareNoCase(u"AUNITS") == 0) {
        value = std::int32_t{0};
    } else {
        return false;
    }
    data.setResult(KoDbExpressionValue(value));
    return true;
}

KoDbSymbolCollectorExpressionEvaluatorContext::KoDbSymbolCollectorExpressionEvaluatorContext(KoArray<KoString>* names)
    : mNames(names)
{}

// Appends once per query, repeats included, and returns false so that the contexts below still
// answer. renameSymbols depends on this order matching the recorded query spans.
bool KoDbSymbolCollectorExpressionEvaluatorContext::evaluateSymbol(KoDbExpressionEvaluatorSymbolData& data)
{
    if (mNames)
        mNames->append(data.symbolName());
    return false;
}

bool KoDbSymbolCollectorExpressionEvaluatorContext::defineSymbol(KoDbExpressionEvaluatorSymbolData& /*data*/)
{
    return false;
}

bool KoDbSymbolCollectorExpressionEvaluatorContext::getSystemVariable(KoDbExpressionEvaluatorSymbolData& /*data*/)
{
    return false;
}
