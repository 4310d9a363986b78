/*
 * Puts typed text in parentheses as an expression: blanks are trimmed and one leading equals sign
 * dropped, so "=1+2" gives "(1+2)"; blank text succeeds with an empty result.
 */
#include <kodb/fields/objects/expression_text.h>

#include <string>

Tarn::ErrorStatus kodbMakeExpression(const char16_t* text, KoString& expression)
{
    expression.setEmpty();
    if (!text)
        return Tarn::eInvalidInput;
    KoString trimmed(text);
    TrimString(trimmed);
    if (trimmed.isEmpty())
        return Tarn::eOk;
    std::u16string formula = trimmed.kwszPtr();
    if (formula.front() == u'=') {
        formula.erase(0, 1);
        if (formula.empty())
            return Tarn::eInvalidInput;
    }
    expression = (u"(" + formula + u")").c_str();
    return Tarn::eOk;
}
