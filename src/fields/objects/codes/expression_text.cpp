/*
 * Turns a typed formula into the code of an expression field and picks a display format for it.
 * The formula is put in brackets and evaluated once in a throwaway field; the type and units of
 * that trial decide the format written into the final code. The trial works on deep copies of the
 * referenced fields, while the code handed back keeps the original references. Both public
 * builders end in the same internal one: the first opens the table from an id and closes it again,
 * the other is given it open.
 */
#include <kodb/fields/objects/expression_text.h>

#include "database/core/held_table_content.h"
#include "fields/objects/field_imp.h"
#include "fields/objects/table_formulas.h"

#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/values/formatter.h>
#include <kodb/fields/values/value.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Trims the formula, drops one leading equals sign and puts round brackets about the rest: " =A1+2
// " gives "(A1+2)". Blank text is no error and gives an empty expression with eOk, while null and
// a lone "=" are eInvalidInput. The output is emptied first, so a failure leaves nothing old in
// it.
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

namespace {

constexpr const char16_t* kResultKey = u"KoFdExpressionEvaluatorResult";
// Two 4-byte numbers and then room for 1024 two-byte characters: 8 + 2048 = 2056. readResult
// depends on this layout.
constexpr std::uint32_t kResultSize = 2056;

/// What the trial evaluation tells of the result: its unit type, the unit flags of its operands, and a format found
/// in the formula.
struct ExpressionResult
{
    std::uint32_t unitType = 0;
    std::uint32_t unitFlags = 0;
    std::u16string format;
};

// The block must hold at least the 8 bytes of the two numbers. The format ends at the first zero
// character or at the end of the block, so an unterminated one is not read past it.
ExpressionResult readResult(const std::vector<unsigned char>& block)
{
    ExpressionResult result;
    std::memcpy(&result.unitType, block.data(), 4);
    std::memcpy(&result.unitFlags, block.data() + 4, 4);
    for (std::size_t at = 8; at + 1 < block.size(); at += 2) {
        char16_t c = 0;
        std::memcpy(&c, block.data() + at, 2);
        if (c == 0)
            break;
        result.format.push_back(c);
    }
    return result;
}

/// The child references of `code` that name a field of `fields` are replaced by references to deep copies of those
/// fields, which are appended to `copies`; the caller deletes the copies.
std::u16string copyReferencedFields(const KoArray<KoDbField*>& fields, const std::u16string& code,
                                    std::vector<KoDbField*>& copies)
{
    std::u16string out;
    std::int32_t at = 0;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    // A field is taken whole, with those nested in it, so only a reference that stands outermost
    // in the code is exchanged.
    while (kodbFindField(code.c_str(), at, begin, end)) {
        out.append(code, static_cast<std::size_t>(at), static_cast<std::size_t>(begin - at));
        const std::u16string found =
            code.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin + 1));
        std::int32_t kind = 0;
        std::int64_t value = 0;
        KoDbField* match = nullptr;
        if (kodbIsReferenceField(found.c_str(), &kind, &value)) {
            for (int i = 0; i < fields.length() && !match; ++i) {
                KoDbField* field = fields[i];
                if (!field)
                    continue;
                // An id can match only a field that has one; a pointer reference is compared with
                // the field's number instead.
                if (kind == KoFdImp::kFieldId && !field->objectId().isNull() &&
                    static_cast<std::int64_t>(field->objectId().asValue()) == value)
                    match = field;
                else if (kind == KoFdImp::kFieldPointer && kodb::fields::fieldNumber(field) == value)
                    match = field;
            }
        }
        auto* copy = match ? new KoDbField : nullptr;
        // With no match, or when copying fails, the reference stays as it was written; deleting a
        // null copy does nothing.
        if (copy && kodbCopyField(match, copy) == Tarn::eOk) {
            copies.push_back(copy);
            out += copy->getFieldCode(KoDbField::kObjectReference | KoDbField::kAddMarkers);
        } else {
            delete copy;
            out += found;
        }
        at = end + 1;
    }
    out.append(code, static_cast<std::size_t>(std::min<std::int32_t>(at, static_cast<std::int32_t>(code.size()))));
    return out;
}

KoString chooseFormat(const ExpressionResult& result, KoValue::DataType dataType)
{
    // The order of the tests is the precedence: a type with both bit 4 and bit 8 gets the square
    // format. The factors are 1/144 and 1/1728, the square and cubic feet in one square or cubic
    // inch.
    if (result.unitType & 4)
        return result.unitFlags & 64 ? u"%lu2%ps[, SQ. IN.]" : u"%lu2%ps[, SQ. FT.]%ct8[0.006944444444444444]";
    if (result.unitType & 8)
        return result.unitFlags & 64 ? u"%lu2%ps[, CU. IN.]" : u"%lu2%ps[, CU. FT.]%ct8[0.0005787037037037037]";
    if (result.unitType & (16 | 32)) {
        // A format found in the formula wins over the default one for the type.
        if (!result.format.empty())
            return kodbExtractFormat(9220, result.format.c_str(), nullptr);
        KoDataType type;
        type.dataType = dataType;
        type.unitType = static_cast<KoValue::UnitType>(result.unitType);
        return kodbGetDefaultFormat(type, 0);
    }
    if (dataType != KoValue::kTypeDouble)
        return KoString();
    // The first flag that matches wins, so the order of the rows matters: flags 5 (4 and 1) give
    // "%lu3", not "%lu1".
    static constexpr std::pair<std::uint32_t, const char16_t*> kStyles[] = {
        {4, u"%lu3"}, {8, u"%lu4"}, {1, u"%lu1"}, {16, u"%lu5"}, {32, u"%lu6"}, {2, u"%lu2"},
    };
    for (const auto& [flag, format] : kStyles)
        if (result.unitFlags & flag)
            return format;
    return KoString();
}

/// The builder of expression field codes; `tableData` is the table content or linked table data in whose setting
/// the formula is evaluated.
Tarn::ErrorStatus buildExpressionFieldCode(const char16_t* formula, KoDbObject* tableData,
                                           const KoArray<KoDbField*>* fields, KoString& code)
{
    code.setEmpty();
    KoString expression;
    if (kodbMakeExpression(formula, expression) != Tarn::eOk)
        return Tarn::eInvalidInput;
    const std::u16string text = expression.kwszPtr();
    std::vector<KoDbField*> copies;
    // Two texts from here on: the trial evaluates `working`, which names the copies, and the final
    // code is made from `text`, which names the caller's fields.
    const std::u16string working = fields ? copyReferencedFields(*fields, text, copies) : text;

    KoDbField trial;
    char16_t* trialCode = nullptr;
    // These defaults stand when the trial fails. No unit bits and no data type make chooseFormat
    // return an empty format, so a formula that can't be evaluated yet still gets its code.
    ExpressionResult result;
    KoValue::DataType dataType = KoValue::kTypeNone;
    if (kodbMakeFieldCode(working.c_str(), trialCode, u"KoExpr") == Tarn::eOk && trialCode) {
        KoArray<KoDbField*> children;
        for (KoDbField* copy : copies)
            children.append(copy);
        // The trial field takes the copies as its children and deletes them with itself.
        (void)trial.setFieldCode(trialCode, 0, &children);
        // Emptied so that the loop further down doesn't delete them a second time; it finds copies
        // only when no trial code could be made.
        copies.clear();
        std::vector<unsigned char> block(kResultSize, 0);
        const KoValue zeroed(block.data(), kResultSize);
        (void)trial.setData(kResultKey, &zeroed);
        if (tableData)
            (void)kodb::evaluateAsTableFormula(tableData, trial);
        else
            (void)trial.evaluate(KoDbField::kDemand, nullptr);
        KoValue stored;
        void* bytes = nullptr;
        std::uint32_t count = 0;
        if (trial.getData(kResultKey, &stored) == Tarn::eOk && stored.get(bytes, count) && bytes) {
            // The smaller size keeps a longer stored block from overrunning this one; after a
            // shorter one the rest stays as it was, zero.
            std::memcpy(block.data(), bytes, std::min(count, kResultSize));
            result = readResult(block);
        }
        std::free(bytes);
        KoValue value;
        if (trial.getValue(value) == Tarn::eOk)
            dataType = value.dataType();
    }
    void* trialBuffer = trialCode;
    koutDelBuffer(trialBuffer);
    for (KoDbField* copy : copies)
        delete copy;

    const KoString format = chooseFormat(result, dataType);
    char16_t* made = nullptr;
    const Tarn::ErrorStatus status =
        kodbMakeFieldCode(text.c_str(), made, u"KoExpr", format.isEmpty() ? nullptr : format.kwszPtr());
    if (status == Tarn::eOk && made)
        code = made;
    void* madeBuffer = made;
    koutDelBuffer(madeBuffer);
    // Whatever error the code maker gives, callers see eInvalidInput.
    return status == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidInput;
}

} // namespace

// A null id means evaluation without a table. When the id can't be opened, that error is returned
// and `fieldCode` is left untouched.
Tarn::ErrorStatus kodbMakeExpressionFieldCode(const char16_t* expression, const KoDbObjectId& tableId,
                                              const KoArray<KoDbField*>* fields, KoString& fieldCode)
{
    KoDbObject* tableData = nullptr;
    if (!tableId.isNull()) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, tableId, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        // A table gives the content it holds, which stays alive with the table.
        if (KoDbObject* held = kodbHeldTableContent(object)) {
            // The table is closed only after the formula is evaluated, since the content is
            // reached through it.
            const Tarn::ErrorStatus status = buildExpressionFieldCode(expression, held, fields, fieldCode);
            (void)object->close();
            return status;
        }
        // An object that holds no content is itself taken as the table data.
        tableData = object;
        const Tarn::ErrorStatus status = buildExpressionFieldCode(expression, tableData, fields, fieldCode);
        (void)object->close();
        return status;
    }
    return buildExpressionFieldCode(expression, tableData, fields, fieldCode);
}

// For a caller that already has the table data open: nothing is opened or closed here, and null
// evaluates without a table.
Tarn::ErrorStatus kodb::makeExpressionFieldCodeIn(const char16_t* expression, KoDbObject* tableData,
                                                  const KoArray<KoDbField*>* fields, KoString& fieldCode)
{
    return buildExpressionFieldCode(expression, tableData, fields, fieldCode);
}
