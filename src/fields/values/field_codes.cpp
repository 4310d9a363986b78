/*
 * Builds and compares the small texts that fields are written with: the begin and end markers, the
 * code naming an object, evaluator ids and expressions. The functions share no state, and each
 * works only on its arguments and what the object stores.
 */
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/values/field_codes.h>
#include <kodb/text/markup/field_markers.h>

#include "fields/values/expression_for_object.h"

#include <string>

bool kodbGetFieldMarkers(const char16_t*& begin, const char16_t*& end)
{
    begin = u"%<";
    end = u">%";
    return true;
}

Tarn::ErrorStatus kodbMakeFieldCode(const KoDbObjectId& id, char16_t*& code)
{
    std::u16string text = u"%<\\_ObjId ";
    for (char c : std::to_string(static_cast<std::int64_t>(id.asValue())))
        text.push_back(static_cast<char16_t>(c));
    text += u">%";
    return koutNewString(text.c_str(), code);
}

bool kodbCompareEvaluatorIds(const char16_t* a, const char16_t* b, bool ignoreSuffix)
{
    if (!a || !b)
        return false;
    std::u16string x = a;
    std::u16string y = b;
    if (ignoreSuffix) {
        x = x.substr(0, x.find(u'.'));
        y = y.substr(0, y.find(u'.'));
    }
    return KoString(x.c_str()).compareNoCase(y.c_str()) == 0;
}

Tarn::ErrorStatus kodbEscapeExpression(KoString& expression, const KoDbObjectId& id)
{
    std::u16string copy = expression.kwszPtr();
    // With an object, the test reads the expression as that object stores it; only the caller's text changes.
    if (!id.isNull())
        (void)kodb::fields::expressionForObject(id, copy);
    const std::size_t equals = copy.find(u'=');
    if (equals == std::u16string::npos || copy.size() <= 1)
        return Tarn::eOk;
    // Only apostrophes may stand before the equals sign for the text to count as an expression.
    // "=A1" becomes "'=A1" and "'=A1" becomes "''=A1", while "a=b" stays as it is.
    if (copy.find_first_not_of(u'\'') < equals)
        return Tarn::eOk;
    std::u16string own = expression.kwszPtr();
    const std::size_t ownEquals = own.find(u'=');
    if (ownEquals == std::u16string::npos)
        return Tarn::eOk;
    own.insert(ownEquals, 1, u'\'');
    expression = own.c_str();
    return Tarn::eOk;
}
