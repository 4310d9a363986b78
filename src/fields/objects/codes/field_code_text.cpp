#include "fields/objects/field_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_guards.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/fields/values/formatter.h>

#include <algorithm>
#include <string>
#include <vector>

// Setting and reading the code of a field: the nested codes of the text become child fields, and references
// to them stand in their place.

using namespace kodb::fields;

namespace {

using Text = std::u16string;

constexpr char16_t kMarkerOpen[] = u"%<";
constexpr char16_t kMarkerClose[] = u">%";

Text trimmed(const Text& text)
{
    const std::size_t first = text.find_first_not_of(u" \t\r\n");
    if (first == Text::npos)
        return {};
    return text.substr(first, text.find_last_not_of(u" \t\r\n") - first + 1);
}

/// How deep the field markers of the text nest, escaped or not: never less than the fields would.
int markerNesting(const Text& text)
{
    int depth = 0;
    int deepest = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == kMarkerOpen[0] && text[i + 1] == kMarkerOpen[1]) {
            deepest = std::max(deepest, ++depth);
            ++i;
        } else if (text[i] == kMarkerClose[0] && text[i + 1] == kMarkerClose[1] && depth > 0) {
            --depth;
            ++i;
        }
    }
    return deepest;
}

/// A candidate child of a code being set: the field, and whether this code opened it.
struct Candidate
{
    KoDbField* field = nullptr;
    KoDbObjectId id;
    bool opened = false;
};

void closeCandidate(Candidate& c)
{
    if (c.opened && c.field)
        (void)c.field->close();
    c.opened = false;
}

/// The code rebuilt from the field's evaluator id, format and hyperlink, where the caller asks to keep them.
Text withPreservedOptions(KoDbField& field, const KoDbImpField* imp, const Text& text)
{
    KoFdParsedFieldCode parsed;
    if (!kodbParseFieldCode(text.c_str(), parsed))
        return text;
    Text result = text;
    char16_t* rebuilt = nullptr;
    KoHyperlink link;
    const bool linked = kodb::fields::fieldHyperlink(field, link);
    if (kodbMakeFieldCode(parsed.rest.kwszPtr(), rebuilt, imp->evaluatorId, imp->value.getFormat(),
                          linked ? &link : nullptr) == Tarn::eOk &&
        rebuilt)
        result = rebuilt;
    void* buffer = rebuilt;
    koutDelBuffer(buffer);
    return result;
}

/// The candidates for the children of the new code: the given fields, then the field's present children.
std::vector<Candidate> gatherCandidates(const KoArray<KoDbField*>* children, const KoDbImpField* imp)
{
    std::vector<Candidate> candidates;
    auto known = [&](const KoDbField* f, KoDbObjectId id) {
        return std::any_of(candidates.begin(), candidates.end(),
                           [&](const Candidate& c) { return (f && c.field == f) || (!id.isNull() && c.id == id); });
    };
    if (children)
        for (KoDbField* f : *children)
            if (f && !known(f, f->objectId()))
                candidates.push_back({f, f->objectId(), false});
    for (const KoDbFieldChild& record : imp->children)
        if (!known(record.field, record.id))
            candidates.push_back({record.field, record.id, false});
    return candidates;
}

/// A child whose evaluated text still stands in the new code, outside any field code, stays: its text gives way
/// to its reference.
void keepShownChildren(std::vector<Candidate>& candidates, std::int32_t flags, Text& text)
{
    for (Candidate& c : candidates) {
        KoDbField* child = c.field;
        if (!child) {
            if (kodbOpenKoDbObject(child, c.id, KoDb::kForRead) != Tarn::eOk)
                continue;
        }
        const Text shown = child->getFieldCode(KoDbField::kEvaluatedText | (flags & KoDbField::kEscapeBackslash));
        const Text reference = referenceForm(child);
        if (!c.field)
            (void)child->close();
        if (shown.empty())
            continue;
        const std::int32_t at = findPlainText(text, shown);
        if (at >= 0)
            text.replace(static_cast<std::size_t>(at), shown.size(), reference);
    }
}

/// The code being set, and where its nested codes are taken up as children.
struct CodeInProgress
{
    KoDbField& field;
    KoDbImpField* imp;
    std::vector<Candidate>& candidates;
    Text& text;
};

/// A reference to a child among the candidates: the child is kept and its reference stands in the code. A
/// reference to no candidate is dropped from the code. Answers where the search goes on.
std::int32_t adoptReferencedChild(CodeInProgress& at, const KoFdParsedFieldCode& parsed, std::int32_t begin,
                                  std::int32_t end)
{
    const std::size_t b = static_cast<std::size_t>(begin);
    const std::size_t length = static_cast<std::size_t>(end - begin + 1);
    const std::int32_t k = parsed.referenceKind;
    // A child is named by its id or by its number outside a database; numbers are only compared with the
    // candidates, never followed.
    auto match = std::find_if(at.candidates.begin(), at.candidates.end(), [&](const Candidate& c) {
        if (k == KoFdImp::kFieldId)
            return !c.id.isNull() && static_cast<std::int64_t>(c.id.asValue()) == parsed.referenceValue;
        if (k == KoFdImp::kFieldPointer)
            return c.field && fieldNumber(c.field) == parsed.referenceValue;
        return false;
    });
    KoDbField* child = match != at.candidates.end() ? match->field : nullptr;
    if (match != at.candidates.end() && !child) {
        if (kodbOpenKoDbObject(child, match->id, KoDb::kForWrite) == Tarn::eOk)
            match->opened = true;
        else
            child = nullptr;
        match->field = child;
    }
    // A field of another drawing is not this field's to own, nor to erase with the leftovers: it is left as it is.
    if (child && child->database() && at.field.database() && child->database() != at.field.database()) {
        closeCandidate(*match);
        at.candidates.erase(match);
        child = nullptr;
    }
    if (!child) {
        at.text.erase(b, length);
        return begin;
    }
    KoDbFieldChild record;
    // A held child joins the field's drawing with the children it holds, owned by the field before it is closed:
    // else it would be neither erased nor copied with the field.
    if (!at.field.objectId().isNull() && child->objectId().isNull()) {
        (void)child->postInDatabase(at.field.database());
        if (!child->objectId().isNull()) {
            (void)child->setOwnerId(at.field.objectId());
            (void)child->close();
        }
    }
    if (!child->objectId().isNull()) {
        record.id = child->objectId();
        if (child->isWriteEnabled())
            (void)child->setOwnerId(at.field.objectId());
    } else {
        record.field = child;
    }
    at.imp->children.push_back(record);
    const Text reference = referenceForm(child);
    at.text.replace(b, length, reference);
    closeCandidate(*match);
    at.candidates.erase(match);
    return begin + static_cast<std::int32_t>(reference.size());
}

/// Any other nested code becomes a new child field of its own, whose codes nest as deep as they go. Answers where
/// the search goes on.
std::int32_t makeChildField(CodeInProgress& at, const Text& found, std::int32_t begin)
{
    auto* child = new KoDbField;
    KoDbFieldChild record;
    if (!at.field.objectId().isNull()) {
        KoDbObjectId id;
        if (at.field.database()->addKoDbObject(id, child) == Tarn::eOk) {
            (void)child->setOwnerId(at.field.objectId());
            record.id = id;
        }
    }
    (void)child->setFieldCode(found.c_str(), 0);
    const Text reference = referenceForm(child);
    if (record.id.isNull())
        record.field = child;
    else
        (void)child->close();
    at.imp->children.push_back(record);
    at.text.replace(static_cast<std::size_t>(begin), found.size(), reference);
    return begin + static_cast<std::int32_t>(reference.size());
}

/// Takes up the nested codes of the text from searchFrom on as children, in the order they stand. Answers whether
/// a new child field was made.
bool takeUpNestedCodes(CodeInProgress& at, std::size_t searchFrom)
{
    bool madeChildren = false;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    for (std::int32_t from = static_cast<std::int32_t>(searchFrom); kodbFindField(at.text.c_str(), from, begin, end);) {
        const Text found = at.text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin + 1));
        if (trimmed(found.substr(2, found.size() - 4)).empty()) {
            from = end + 1;
            continue;
        }
        KoFdParsedFieldCode parsed;
        (void)kodbParseFieldCode(found.c_str(), parsed);
        const std::int32_t k = parsed.referenceKind;
        if (parsed.isReference && (k == KoFdImp::kObjectId || k == KoFdImp::kObjectIndex)) {
            from = end + 1;
        } else if (parsed.isReference) {
            from = adoptReferencedChild(at, parsed, begin, end);
        } else {
            from = makeChildField(at, found, begin);
            madeChildren = true;
        }
    }
    return madeChildren;
}

/// The candidates that the code no longer references go, unless the caller keeps them.
void dropUnreferenced(std::vector<Candidate>& candidates, std::int32_t flags)
{
    for (Candidate& c : candidates) {
        if (flags & KoDbField::kDetachChildren) {
            closeCandidate(c);
            continue;
        }
        if (!c.id.isNull()) {
            // A child met by id alone is opened here and kept on the candidate, so that the close below ends
            // this open: an open left behind never hands its erase to undo, and no abort could bring it back.
            KoDbField* child = nullptr;
            if (!c.opened && kodbOpenKoDbObject(child, c.id, KoDb::kForWrite) == Tarn::eOk) {
                c.field = child;
                c.opened = true;
            }
            if (c.field && c.opened)
                (void)c.field->erase();
            closeCandidate(c);
        } else if (c.field) {
            delete c.field;
        }
    }
}

} // namespace

Tarn::ErrorStatus KoDbField::setFieldCode(const char16_t* code, std::int32_t flags, KoArray<KoDbField*>* children)
{
    Text text = code ? code : u"";
    if (markerNesting(text) > kMaxFieldNesting)
        return Tarn::eExcessiveItemCount;
    assertWriteEnabled();
    // An erased field can own no child that the code would make, nor erase the children it has: an unerase brings
    // it back as it was.
    if (database() && isErased())
        return Tarn::eWasErased;
    KoDbImpField* imp = impOf(this);
    if (!code) {
        (void)setValue(nullptr);
        imp->cachedTextLength = 0;
    }
    if ((flags & kPreserveOptions) && !isTextField() && !text.empty())
        text = withPreservedOptions(*this, imp, text);

    // Object ids written as functions become references first.
    KoString converted(text.c_str());
    (void)kodb::fields::convertFunctionsToReferences(converted, true);
    text = converted.kwszPtr();
    // A field in a drawing names no object of another drawing.
    if (const Tarn::ErrorStatus own = kodb::fields::checkCodeReferences(text, database()); own != Tarn::eOk)
        return own;
    const char16_t* newId = (flags & kTextField) ? internName(kTextEvaluator) : nullptr;

    std::vector<Candidate> candidates = gatherCandidates(children, imp);
    const bool textField = (newId && KoString(newId).compareNoCase(kTextEvaluator) == 0) || isTextField();
    if ((flags & kPreserveFields) && textField)
        keepShownChildren(candidates, flags, text);

    imp->children.clear();
    std::int32_t begin = 0;
    std::int32_t end = 0;
    if (kodbFindField(text.c_str(), 0, begin, end)) {
        std::int32_t kind = 0;
        const bool childReference =
            kodbIsReferenceField(text.substr(0, static_cast<std::size_t>(end) + 1).c_str(), &kind) &&
            (kind == KoFdImp::kFieldId || kind == KoFdImp::kFieldPointer);
        // A code that is one field code as a whole is this field's own; anything else is a text with fields in it.
        const bool single =
            !(flags & kTextField) && begin == 0 && static_cast<std::size_t>(end) + 1 == text.size() && !childReference;
        if (!single && !newId && !imp->evaluatorId)
            newId = internName(kTextEvaluator);
        if (single) {
            KoFdParsedFieldCode parsed;
            (void)kodbParseFieldCode(text.c_str(), parsed);
            (void)setFormat(parsed.format.kwszPtr());
            if (!parsed.evaluatorId.isEmpty())
                newId = internName(parsed.evaluatorId.kwszPtr());
            (void)setHyperlink(parsed.hyperlink.name.kwszPtr(), parsed.hyperlink.description.kwszPtr(),
                               parsed.hyperlink.subLocation.kwszPtr(), parsed.hyperlink.flags);
        }
        CodeInProgress at{*this, imp, candidates, text};
        if (takeUpNestedCodes(at, single ? 2 : 0))
            (void)setEvaluationStatus(kNotYetEvaluated);
        if (single)
            (void)kodb::fields::stripOuterFieldMarkers(text);
    }

    dropUnreferenced(candidates, flags);
    if (children)
        children->setLogicalLength(0);

    imp->code = text;
    if (newId) {
        imp->evaluatorId = newId;
    } else if (!imp->evaluatorId && !text.empty()) {
        const char16_t* id = nullptr;
        if (kodbGetFieldEngine()->findEvaluator(this, id) && id)
            imp->evaluatorId = internName(id);
        else if (!imp->children.empty())
            imp->evaluatorId = internName(kTextEvaluator);
    }
    if (!(imp->state & kInitialized) && imp->evaluatorId)
        (void)initialize();
    imp->state &= ~(kCompiled | kHasCache);
    imp->state |= kModified;
    imp->cachedText.clear();
    if (flags == 0) {
        imp->state &= ~kEvaluated;
        (void)setEvaluationStatus(kNotYetEvaluated);
    }
    // The owner learns of the new code once it is stored; what the owner does to the field in answer (a text sets
    // the code again) tells nobody again.
    if (!imp->notifying) {
        imp->notifying = true;
        (void)kodbNotifyFieldChanged(this);
        imp->notifying = false;
    }
    return Tarn::eOk;
}

namespace {

/// Backslashes of evaluated text doubled, except those that begin a character code.
Text doubledBackslashes(const Text& text)
{
    Text out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == u'\\' && !kodbIsCharacterCode(text.c_str() + i))
            out.push_back(u'\\');
    }
    return out;
}

} // namespace

namespace {

/// The evaluated text of a field that is not a text field, as the read flags ask for it.
Text evaluatedText(KoDbField& field, const KoDbImpField* imp, std::int32_t flags)
{
    Text result;
    if (flags & KoDbField::kForExpression) {
        KoString operand;
        (void)KoFormatter::format(imp->value, imp->value.getFormat(), KoValue::kExpressionOperand, operand);
        result = operand.kwszPtr();
    } else {
        result = field.getValue();
    }
    if (flags & KoDbField::kEscapeBackslash)
        result = doubledBackslashes(result);
    std::replace(result.begin(), result.end(), u'\t', u' ');
    if (flags & KoDbField::kAddMarkers)
        result = kMarkerOpen + result + kMarkerClose;
    return result;
}

/// The stored code as it stands (of a text field, or raw), its children handed out where asked; or the field's
/// reference form.
Text storedCode(KoDbField& field, const KoDbImpField* imp, std::int32_t flags, KoArray<KoDbField*>* children,
                KoDb::OpenMode mode)
{
    const bool textField = field.isTextField();
    if (!textField && !(flags & KoDbField::kRawCode))
        return referenceForm(&field);
    Text result = imp->code;
    if (children) {
        for (std::size_t i = 0; i < imp->children.size(); ++i) {
            KoDbField* child = nullptr;
            if (field.getChild(static_cast<std::int32_t>(i), child, mode) == Tarn::eOk && child)
                children->append(child);
        }
    }
    if (!textField && (flags & KoDbField::kStripOptions)) {
        KoFdParsedFieldCode parsed;
        if (kodbParseFieldCode(result.c_str(), parsed) && !parsed.isReference)
            result = parsed.rest.kwszPtr();
    }
    return result;
}

/// The code of the child that a reference names, in the form the flags ask for; false when no child answers.
/// A child handed out stays open for the caller; one opened only for its code is closed.
bool childCode(const KoDbImpField* imp, const KoFdParsedFieldCode& parsed, std::int32_t childFlags,
               KoArray<KoDbField*>* children, Text& code)
{
    const std::int32_t k = parsed.referenceKind;
    for (const KoDbFieldChild& record : imp->children) {
        const bool byId = k == KoFdImp::kFieldId && !record.id.isNull() &&
                          static_cast<std::int64_t>(record.id.asValue()) == parsed.referenceValue;
        const bool byNumber =
            k == KoFdImp::kFieldPointer && record.field && fieldNumber(record.field) == parsed.referenceValue;
        if (!byId && !byNumber)
            continue;
        KoDbField* child = record.field;
        bool opened = false;
        if (!child) {
            opened = kodbOpenKoDbObject(child, record.id, KoDb::kForRead) == Tarn::eOk;
            if (!opened)
                return false;
        }
        code = child->getFieldCode(childFlags);
        if (!(childFlags & KoDbField::kEvaluatedText) && !child->isTextField() &&
            !(childFlags & KoDbField::kAddMarkers))
            code = kMarkerOpen + code + kMarkerClose;
        if (children)
            children->append(child);
        else if (opened)
            (void)child->close();
        return true;
    }
    return false;
}

/// The stored code expanded: each child reference becomes the child's own code, and object references their
/// numbers unless they are to stay field codes. Answers whether a field code was left as it stood.
bool expandReferences(const KoDbImpField* imp, std::int32_t flags, KoArray<KoDbField*>* children, Text& result)
{
    std::int32_t childFlags = flags;
    if (childFlags & KoDbField::kEvaluatedChildren)
        childFlags = (childFlags & ~KoDbField::kEvaluatedChildren) | KoDbField::kEvaluatedText;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    bool anyLeft = false;
    for (std::int32_t from = 0; kodbFindField(result.c_str(), from, begin, end);) {
        const std::size_t b = static_cast<std::size_t>(begin);
        const std::size_t length = static_cast<std::size_t>(end - begin + 1);
        KoFdParsedFieldCode parsed;
        (void)kodbParseFieldCode(result.substr(b, length).c_str(), parsed);
        const std::int32_t k = parsed.referenceKind;
        Text replacement;
        bool replaced = false;
        if (k == KoFdImp::kFieldId || k == KoFdImp::kFieldPointer) {
            replaced = childCode(imp, parsed, childFlags, children, replacement);
        } else if (k == KoFdImp::kObjectId && !(flags & KoDbField::kFieldCode)) {
            replacement = decimalText(parsed.referenceValue);
            replaced = true;
        }
        if (replaced) {
            result.replace(b, length, replacement);
            from = begin + static_cast<std::int32_t>(replacement.size());
        } else {
            anyLeft = true;
            from = end + 1;
        }
    }
    return anyLeft;
}

} // namespace

const char16_t* KoDbField::getFieldCode(std::int32_t flags, KoArray<KoDbField*>* children, KoDb::OpenMode mode)
{
    assertReadEnabled();
    KoDbImpField* imp = impOf(this);
    const bool textField = isTextField();
    if ((flags & kEvaluatedText) && !textField) {
        imp->returnedCode = evaluatedText(*this, imp, flags);
        return imp->returnedCode.c_str();
    }
    if (!(flags & kEvaluatedText) && (flags & (kObjectReference | kRawCode))) {
        imp->returnedCode = storedCode(*this, imp, flags, children, mode);
        return imp->returnedCode.c_str();
    }

    Text result = imp->code;
    const bool anyLeft = expandReferences(imp, flags, children, result);
    if (!anyLeft && (flags & kStripOptions)) {
        KoFdParsedFieldCode parsed;
        if (kodbParseFieldCode(result.c_str(), parsed))
            result = parsed.rest.kwszPtr();
    }
    if ((flags & kAddMarkers) && !textField)
        result = kMarkerOpen + result + kMarkerClose;
    if ((flags & kEvaluatedText) && textField && imp->value.getFormat() && *imp->value.getFormat()) {
        KoString formatted;
        if (KoFormatter::format(result.c_str(), imp->value.getFormat(), true, nullptr, formatted))
            result = formatted.kwszPtr();
    }
    imp->returnedCode = result;
    return imp->returnedCode.c_str();
}

Tarn::ErrorStatus KoDbField::getFieldCode(char16_t*& code, std::int32_t flags, KoArray<KoDbField*>* children,
                                          KoDb::OpenMode mode)
{
    return koutNewString(getFieldCode(flags, children, mode), code);
}
