// Expressions come from drawings as text: any text must give a value or an error, never a crash, and a rename of
// each name to itself must leave the text as it was.

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/fields/expressions/evaluator_context.h>
#include <kodb/fields/expressions/expression_evaluator.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/fields/expressions/symbol_data.h>
#include <kodb/platform/interop/utf8.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

/// Takes definitions and enables the operators that only a context enables.
class Context : public KoDbExpressionBasicEvaluatorContext
{
public:
    Context()
    {
        int count = 0;
        const KoDbExpressionFunctionEntry* functions = kodbDependencyExpressionFunctions(count);
        KoString message;
        for (int i = 0; i < count; ++i)
            (void)addFunction(functions[i].name, functions[i].function, message);
    }
    bool getSystemVariable(KoDbExpressionEvaluatorSymbolData&) override { return false; }
    bool isSymbolSupported(KoString name) override
    {
        return name.compare(u"%") == 0 || name.compare(u";") == 0 || name.compare(u"N") == 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static KoDbExpressionEvaluator* evaluator = [] {
        auto* e = new KoDbExpressionEvaluator;
        e->pushContext(new Context);
        return e;
    }();
    const std::u16string text = kodb::platform::utf16FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    const KoString expression(text.c_str());

    KoDbExpressionValue result;
    KoString name;
    KoString message;
    if (evaluator->evaluate(expression, result, name, message) == Tarn::eOk) {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        result.getCoordinates(x, y, z);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            std::abort();
    }
    (void)evaluator->parse(expression, message);

    KoArray<KoString> symbols;
    KoArray<int> counts;
    if (evaluator->getSymbols(expression, name, symbols, counts, message) != Tarn::eOk)
        return 0;
    // Names are cut to 32 characters, so a rename to a listed name may shorten the text.
    if (name.length() >= 32)
        return 0;
    for (const KoString& symbol : symbols)
        if (symbol.length() >= 32)
            return 0;
    KoString renamed = expression;
    if (evaluator->renameSymbols(renamed, name, symbols) != Tarn::eOk || renamed.compare(expression) != 0)
        std::abort();
    return 0;
}
