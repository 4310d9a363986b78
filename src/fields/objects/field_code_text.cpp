/*
 * Turns field code text into a stored code with a list of child fields, and expands it back again.
 * Setting walks the text from left to right, puts a reference to a child in place of each nested
 * code, and then settles what becomes of the earlier children before the code is stored and the
 * owner told. Reading goes the other way and swaps references for the children's codes or values,
 * calling itself for each child. Both work on the code, children, value and evaluator id of the
 * imp object.
 */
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

// Both markers are two characters long. The calls that cut 2 from the front and 4 from the size
// rely on that.
constexpr char16_t kMarkerOpen[] = u"%<";
constexpr char16_t kMarkerClose[] = u">%";

// A text of blanks alone gives an empty one, which lets the caller recognise a code with nothing
// between its markers.
Text trimmed(const Text& text)
{
    const std::size_t first = text.find_first_not_of(u" \t\r\n");
    if (first == Text::npos)
        return {};
    return text.substr(first, text.find_last_not_of(u" \t\r\n") - first + 1);
}

/// A candidate child of a code being set: the field, and whether this code opened it.
struct Candidate
{
    // Null while the child is known by id alone; filled in when this code opens the object.
    KoDbField* field = nullptr;
    KoDbObjectId id;
    // Set only for an open made here, so that a field handed in by the caller is not closed
    // through closeCandidate.
    bool opened = false;
};

// The flag is cleared along with the close, so a second call does nothing. The field pointer stays
// set, but the open behind it has ended.
void closeCandidate(Candidate& c)
{
    if (c.opened && c.field)
        (void)c.field->close();
    c.opened = false;
}

} // namespace

// The order of steps matters: options are merged, ids become references, old and given children
// are gathered as candidates, the text is rewritten around the children it names, the leftover
// candidates are dropped, and only then is the code stored. A child reference is matched against
// the candidates alone, so a code can adopt only fields that the caller offers or that this field
// already has.
Tarn::ErrorStatus KoDbField::setFieldCode(const char16_t* code, std::int32_t flags, KoArray<KoDbField*>* children)
{
    assertWriteEnabled();
    KoDbImpField* imp = impOf(this);
    Text text = code ? code : u"";
    // A null code also drops the value and the cached text length. The rest of the method then
    // runs on an empty text.
    if (!code) {
        (void)setValue(nullptr);
        imp->cachedTextLength = 0;
    }
    // The expression comes from the new code, but evaluator, format and hyperlink are those the
    // field has now. A code that cannot be parsed or rebuilt is used as given.
    if ((flags & kPreserveOptions) && !isTextField() && !text.empty()) {
        KoFdParsedFieldCode parsed;
        if (kodbParseFieldCode(text.c_str(), parsed)) {
            char16_t* rebuilt = nullptr;
            KoHyperlink link;
            const bool linked = kodb::fields::fieldHyperlink(*this, link);
            if (kodbMakeFieldCode(parsed.rest.kwszPtr(), rebuilt, imp->evaluatorId, imp->value.getFormat(),
                                  linked ? &link : nullptr) == Tarn::eOk &&
                rebuilt)
                text = rebuilt;
            // The text has its own copy by now, so the built string is released on success and
            // failure alike.
            void* buffer = rebuilt;
            koutDelBuffer(buffer);
        }
    }

    // Object ids written as functions become references first.
    KoString converted(text.c_str());
    (void)kodbConvertFieldReferences(converted, KoFdImp::kFunctionsToReferences);
    text = converted.kwszPtr();
    // Null means that no evaluator has been chosen yet; the steps below may still take one from
    // the code or fall back to the text evaluator.
    const char16_t* newId = (flags & kTextField) ? internName(kTextEvaluator) : nullptr;

    // The candidates: the given fields, then the field's present children.
    std::vector<Candidate> candidates;
    // Two entries are the same child if the pointer or a non-null id agrees. Null ids are not
    // compared, because all fields outside a database share that id and would be taken for one.
    auto known = [&](const KoDbField* f, KoDbObjectId id) {
        return std::any_of(candidates.begin(), candidates.end(),
                           [&](const Candidate& c) { return (f && c.field == f) || (!id.isNull() && c.id == id); });
    };
    // Given fields go in before the present children, so a field found in both lists keeps the
    // caller's pointer instead of being reduced to its id.
    if (children)
        for (KoDbField* f : *children)
            if (f && !known(f, f->objectId()))
                candidates.push_back({f, f->objectId(), false});
    for (const KoDbFieldChild& record : imp->children)
        if (!known(record.field, record.id))
            candidates.push_back({record.field, record.id, false});

    const bool textField = (newId && KoString(newId).compareNoCase(kTextEvaluator) == 0) || isTextField();
    if ((flags & kPreserveFields) && textField) {
        // A child whose evaluated text still stands in the new code, outside any field code, stays.
        for (Candidate& c : candidates) {
            KoDbField* child = c.field;
            if (!child) {
                if (kodbOpenKoDbObject(child, c.id, KoDb::kForRead) != Tarn::eOk)
                    continue;
            }
            // The value is asked for with the same backslash escaping that the caller uses, since
            // it has to match the new code character by character.
            const Text shown = child->getFieldCode(kEvaluatedText | (flags & kEscapeBackslash));
            const Text reference = referenceForm(child);
            if (!c.field)
                (void)child->close();
            if (shown.empty())
                continue;
            // With a child showing 12 and the new code "Area 12 m", the 12 gives way to the
            // child's reference, and the walk below then keeps that child. One match is replaced
            // per child; a second child that also shows 12 takes the next plain 12, as the first
            // now lies inside a field code.
            const std::int32_t at = findPlainText(text, shown);
            if (at >= 0)
                text.replace(static_cast<std::size_t>(at), shown.size(), reference);
        }
    }

    // The present children live on as candidates from here. The list is filled again in the order
    // in which the text names them.
    imp->children.clear();
    std::size_t searchFrom = 0;
    bool single = false;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    if (kodbFindField(text.c_str(), 0, begin, end)) {
        std::int32_t kind = 0;
        const bool childReference =
            kodbIsReferenceField(text.substr(0, static_cast<std::size_t>(end) + 1).c_str(), &kind) &&
            (kind == KoFdImp::kFieldId || kind == KoFdImp::kFieldPointer);
        // True when one code spans the whole text: with a size of 20 it runs from 0 to 19, as end
        // is the index of its last character. Such a text is this field's own code in markers. A
        // lone child reference is left out, because unwrapping it would turn the child into plain
        // code.
        single =
            !(flags & kTextField) && begin == 0 && static_cast<std::size_t>(end) + 1 == text.size() && !childReference;
        // Text with codes embedded in it needs the text evaluator, unless an evaluator is already
        // set.
        if (!single && !newId && !imp->evaluatorId)
            newId = internName(kTextEvaluator);
        if (single) {
            // The options of the outer code belong to this field, so format, evaluator and
            // hyperlink are stored on it and not on a child.
            KoFdParsedFieldCode parsed;
            (void)kodbParseFieldCode(text.c_str(), parsed);
            (void)setFormat(parsed.format.kwszPtr());
            // The id is interned because the field keeps the bare pointer, which must outlive the
            // parsed code it came from.
            if (!parsed.evaluatorId.isEmpty())
                newId = internName(parsed.evaluatorId.kwszPtr());
            (void)setHyperlink(parsed.hyperlink.name.kwszPtr(), parsed.hyperlink.description.kwszPtr(),
                               parsed.hyperlink.subLocation.kwszPtr(), parsed.hyperlink.flags);
            // Starts behind the opening marker, so the walk meets the codes inside the outer one
            // and not the outer code itself.
            searchFrom = 2;
        }
        bool madeChildren = false;
        // The text changes during the walk, so the next start is counted in the rewritten text. If
        // a code at 5 to 20 gives way to a reference of 12 characters, the search goes on at 17
        // and does not meet that reference again.
        for (std::int32_t from = static_cast<std::int32_t>(searchFrom);
             kodbFindField(text.c_str(), from, begin, end);) {
            const std::size_t b = static_cast<std::size_t>(begin);
            const std::size_t length = static_cast<std::size_t>(end - begin + 1);
            const Text found = text.substr(b, length);
            // A code with nothing but blanks inside makes no child and stays in the text as it is.
            if (trimmed(found.substr(2, found.size() - 4)).empty()) {
                from = end + 1;
                continue;
            }
            KoFdParsedFieldCode parsed;
            (void)kodbParseFieldCode(found.c_str(), parsed);
            const std::int32_t k = parsed.referenceKind;
            // References to objects, by id or by index, are part of the expression and not
            // children, so they stay untouched.
            if (parsed.isReference && (k == KoFdImp::kObjectId || k == KoFdImp::kObjectIndex)) {
                from = end + 1;
                continue;
            }
            if (parsed.isReference) {
                // A child is named by its id or by its number outside a database; numbers are only compared
                // with the candidates, never followed.
                auto match = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                    if (k == KoFdImp::kFieldId)
                        return !c.id.isNull() && static_cast<std::int64_t>(c.id.asValue()) == parsed.referenceValue;
                    if (k == KoFdImp::kFieldPointer)
                        return c.field && fieldNumber(c.field) == parsed.referenceValue;
                    return false;
                });
                KoDbField* child = match != candidates.end() ? match->field : nullptr;
                // A candidate known by id alone is opened for write because it gets its owner set
                // below. If that fails, it counts as missing.
                if (match != candidates.end() && !child) {
                    if (kodbOpenKoDbObject(child, match->id, KoDb::kForWrite) == Tarn::eOk)
                        match->opened = true;
                    else
                        child = nullptr;
                    match->field = child;
                }
                // A reference without a child is cut out. The search resumes at the same index,
                // where the text behind it has moved up.
                if (!child) {
                    text.erase(b, length);
                    from = begin;
                    continue;
                }
                KoDbFieldChild record;
                // A child still outside a database joins the one this field is in. It may then go
                // by id instead of by number, which is why its reference is written anew below.
                if (!objectId().isNull() && child->objectId().isNull()) {
                    KoDbObjectId id;
                    if (database()->addKoDbObject(id, child) == Tarn::eOk)
                        (void)child->close();
                }
                if (!child->objectId().isNull()) {
                    record.id = child->objectId();
                    // Setting the owner needs write access, so a child that is not open for write
                    // is listed without this step.
                    if (child->isWriteEnabled())
                        (void)child->setOwnerId(objectId());
                } else {
                    record.field = child;
                }
                imp->children.push_back(record);
                const Text reference = referenceForm(child);
                text.replace(b, length, reference);
                closeCandidate(*match);
                // A candidate can be claimed once: a second reference to the same child finds no
                // match and is cut out. Whatever remains in the vector after the walk is no longer
                // named by the code.
                candidates.erase(match);
                from = begin + static_cast<std::int32_t>(reference.size());
                continue;
            }
            // Any other code becomes a new child field of its own, and its codes nest as deep as they go.
            auto* child = new KoDbField;
            KoDbFieldChild record;
            // The child is added before its own code is set, so that the codes nested in it find a
            // database and are added in turn.
            if (!objectId().isNull()) {
                KoDbObjectId id;
                if (database()->addKoDbObject(id, child) == Tarn::eOk) {
                    (void)child->setOwnerId(objectId());
                    record.id = id;
                }
            }
            (void)child->setFieldCode(found.c_str(), 0);
            const Text reference = referenceForm(child);
            // A child that could not be added is held by pointer, just like the child of a field
            // outside a database.
            if (record.id.isNull())
                record.field = child;
            else
                (void)child->close();
            imp->children.push_back(record);
            text.replace(b, length, reference);
            madeChildren = true;
            from = begin + static_cast<std::int32_t>(reference.size());
        }
        // Adopting children that existed before does not reset the status here; only newly made
        // ones do.
        if (madeChildren)
            (void)setEvaluationStatus(kNotYetEvaluated);
        // The outer markers are not stored. They are looked for again because the text has changed
        // its length since the first check.
        if (single && text.size() >= 4 && text.compare(0, 2, kMarkerOpen) == 0 &&
            text.compare(text.size() - 2, 2, kMarkerClose) == 0)
            text = text.substr(2, text.size() - 4);
    }

    // The candidates that the code no longer references go, unless the caller keeps them.
    for (Candidate& c : candidates) {
        // With this flag the leftover fields are neither erased nor deleted; only an open made
        // here is ended.
        if (flags & kDetachChildren) {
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
            // A child whose open failed is not erased, even when the caller gave a pointer to it.
            if (c.field && c.opened)
                (void)c.field->erase();
            closeCandidate(c);
        } else if (c.field) {
            // A field without an id is in no database, so it is freed here. This holds for fields
            // from the caller too: unless kDetachChildren is set, passing them in hands over the
            // unreferenced ones.
            delete c.field;
        }
    }
    // Emptied because its pointers may now stand for fields that are closed or deleted.
    if (children)
        children->setLogicalLength(0);

    imp->code = text;
    // An evaluator chosen above wins, then one the field already has; only a field with neither
    // asks the engine. If the engine has no answer, a code with children is treated as text.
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
    // The compiled form and the cache were made from the old code, so their flags must not outlive
    // it.
    imp->state &= ~(kCompiled | kHasCache);
    imp->state |= kModified;
    imp->cachedText.clear();
    // Only a call without any flags clears kEvaluated. A caller that passes an option, such as one
    // setting code and value together, keeps that flag.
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
    // Each backslash is judged by itself: two in a row, neither beginning a character code, become
    // four.
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == u'\\' && !kodbIsCharacterCode(text.c_str() + i))
            out.push_back(u'\\');
    }
    return out;
}

} // namespace

// The flags choose between the value, the stored code, a reference to this field, and the code
// with its children expanded. The string returned belongs to the field and is overwritten by the
// next call on it, so copy it first. Children that are opened and appended to the array are left
// open for the caller to close. The mode counts only where the stored code is returned; expansion
// opens children for read.
const char16_t* KoDbField::getFieldCode(std::int32_t flags, KoArray<KoDbField*>* children, KoDb::OpenMode mode)
{
    assertReadEnabled();
    KoDbImpField* imp = impOf(this);
    const bool textField = isTextField();
    Text result;
    if ((flags & kEvaluatedText) && !textField) {
        if (flags & kForExpression) {
            KoString operand;
            (void)KoFormatter::format(imp->value, imp->value.getFormat(), KoValue::kExpressionOperand, operand);
            result = operand.kwszPtr();
        } else {
            result = getValue();
        }
        if (flags & kEscapeBackslash)
            result = doubledBackslashes(result);
        std::replace(result.begin(), result.end(), u'\t', u' ');
        if (flags & kAddMarkers)
            result = kMarkerOpen + result + kMarkerClose;
        imp->returnedCode = result;
        return imp->returnedCode.c_str();
    }
    if (!(flags & kEvaluatedText) && (flags & (kObjectReference | kRawCode))) {
        // A field that is not a text field and is asked only for its object reference answers with
        // a reference to itself, further down, instead of its code.
        if (textField || (flags & kRawCode)) {
            result = imp->code;
            if (children) {
                for (std::size_t i = 0; i < imp->children.size(); ++i) {
                    KoDbField* child = nullptr;
                    if (getChild(static_cast<std::int32_t>(i), child, mode) == Tarn::eOk && child)
                        children->append(child);
                }
            }
            if (!textField && (flags & kStripOptions)) {
                KoFdParsedFieldCode parsed;
                if (kodbParseFieldCode(result.c_str(), parsed) && !parsed.isReference)
                    result = parsed.rest.kwszPtr();
            }
        } else {
            result = referenceForm(this);
        }
        imp->returnedCode = result;
        return imp->returnedCode.c_str();
    }

    // The stored code expanded: each child reference becomes the child's own code.
    std::int32_t childFlags = flags;
    // The flag concerns the level below: this field still gives its code, while its children give
    // their values. For a sum of two children worth 3 and 4, the sum stays and 3 and 4 stand in
    // it.
    if (childFlags & kEvaluatedChildren)
        childFlags = (childFlags & ~kEvaluatedChildren) | kEvaluatedText;
    result = imp->code;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    bool anyLeft = false;
    // Goes on behind each replacement, so codes inside a child's text are not expanded again; the
    // nested call has already dealt with them.
    for (std::int32_t from = 0; kodbFindField(result.c_str(), from, begin, end);) {
        const std::size_t b = static_cast<std::size_t>(begin);
        const std::size_t length = static_cast<std::size_t>(end - begin + 1);
        KoFdParsedFieldCode parsed;
        (void)kodbParseFieldCode(result.substr(b, length).c_str(), parsed);
        const std::int32_t k = parsed.referenceKind;
        Text replacement;
        bool replaced = false;
        if (k == KoFdImp::kFieldId || k == KoFdImp::kFieldPointer) {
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
                        child = nullptr;
                }
                if (child) {
                    // The text is copied out of the child's buffer here, before the child may be
                    // closed.
                    replacement = child->getFieldCode(childFlags);
                    replaced = true;
                    // A child's code comes back bare and needs its markers to remain a code inside
                    // this one. Values and text fields stand without them, and with kAddMarkers
                    // the child has put them on itself.
                    if (!(childFlags & kEvaluatedText) && !child->isTextField() && !(childFlags & kAddMarkers))
                        replacement = kMarkerOpen + replacement + kMarkerClose;
                    if (children)
                        children->append(child);
                    else if (opened)
                        (void)child->close();
                }
                break;
            }
        } else if (k == KoFdImp::kObjectId && !(flags & kFieldCode)) {
            // Unless kFieldCode asks for the code form, an object reference is shown as its bare
            // decimal number.
            replacement = decimalText(parsed.referenceValue);
            replaced = true;
        }
        if (replaced) {
            result.replace(b, length, replacement);
            from = begin + static_cast<std::int32_t>(replacement.size());
        } else {
            // A code that stays in place also keeps the options from being stripped below.
            anyLeft = true;
            from = end + 1;
        }
    }
    if (!anyLeft && (flags & kStripOptions)) {
        KoFdParsedFieldCode parsed;
        if (kodbParseFieldCode(result.c_str(), parsed))
            result = parsed.rest.kwszPtr();
    }
    if ((flags & kAddMarkers) && !textField)
        result = kMarkerOpen + result + kMarkerClose;
    // A text field is formatted as a whole, after its children's text is in place. If formatting
    // fails, the unformatted text is returned.
    if ((flags & kEvaluatedText) && textField && imp->value.getFormat() && *imp->value.getFormat()) {
        KoString formatted;
        if (KoFormatter::format(result.c_str(), imp->value.getFormat(), true, nullptr, formatted))
            result = formatted.kwszPtr();
    }
    imp->returnedCode = result;
    return imp->returnedCode.c_str();
}

// Gives the caller a string of its own, which later reads of the field do not change.
Tarn::ErrorStatus KoDbField::getFieldCode(char16_t*& code, std::int32_t flags, KoArray<KoDbField*>* children,
                                          KoDb::OpenMode mode)
{
    return koutNewString(getFieldCode(flags, children, mode), code);
}
