/*
 * Implements the field object: a code and an evaluator id that the field engine turns into a
 * formatted value, along with child fields, keyed data and a hyperlink. Work runs in the order
 * initialize, compile, evaluate; progress is kept as bits in one shared state word, and the engine
 * writes its results back through a small adapter. The display text is cached, and setting the
 * value or the format drops that cache. A field can live in memory, holding its children and
 * hyperlink itself, until posting moves both into the database. When a field closes, its
 * database's field list is brought up to date.
 */
#include "fields/objects/field_engine_imp.h"
#include "fields/objects/field_imp.h"
#include "foundation/basics/held_exception.h"

#include "database/core/database_imp.h"
#include "database/ids/reference_check.h"
#include "database/objects/hyperlink_services.h"
#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/database/objects/object_guards.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/fields/values/formatter.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <memory>
#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbField, KoDbObject, .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 20,
                         .proxyFlags = KoDbProxyFlags::kCloningAllowed | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"FIELD", .appName = u"Plexibase Classes")

namespace kodb::fields {

// The digits and the minus sign are plain ASCII, so widening each char to char16_t is exact: -15
// gives u"-15".
std::u16string decimalText(std::int64_t n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// The number is the object's address, so it means something only in this process and while the
// field is alive.
std::int64_t fieldNumber(const KoDbField* field)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(field));
}

// A field with an id is named by it, so id value 1234 gives %<\_FldId 1234>%. One without an id is
// named by its address, and that text must not be used after the field is gone.
std::u16string referenceForm(const KoDbField* field)
{
    if (!field->objectId().isNull())
        return u"%<\\_FldId " + decimalText(static_cast<std::int64_t>(field->objectId().asValue())) + u">%";
    return u"%<\\_FldPtr " + decimalText(fieldNumber(field)) + u">%";
}

} // namespace kodb::fields

using namespace kodb::fields;

namespace {

/// The result that the engine hands an evaluator: bound to one field, it hands the value and the status to it.
class KoFdImpFieldResult : public KoFdFieldResult
{
public:
    explicit KoFdImpFieldResult(KoDbField* field) : mField(field) {}
    Tarn::ErrorStatus setFieldValue(const KoValue* value) override
    {
        return mField ? mField->setValue(value) : Tarn::eNullObjectPointer;
    }
    Tarn::ErrorStatus setEvaluationStatus(std::int32_t status, std::int32_t errorCode, const char16_t* message) override
    {
        return mField ? mField->setEvaluationStatus(status, errorCode, message) : Tarn::eNullObjectPointer;
    }

private:
    // Borrowed, not owned: the adapter is made on the stack for one compile or evaluate call and
    // must not outlive the field.
    KoDbField* mField;
};

/// Opens a child for a step: held children as they are, the others by id.
class ChildAccess
{
public:
    // For a held child the mode plays no part, since nothing is opened. If opening by id fails,
    // field() gives null and the callers skip that child.
    ChildAccess(const KoDbFieldChild& child, KoDb::OpenMode mode)
    {
        if (child.field) {
            mField = child.field;
            return;
        }
        mStatus = kodbOpenKoDbObject(mField, child.id, mode);
        mOpened = mStatus == Tarn::eOk;
    }
    // Closes only what the constructor opened; a held child was never opened here and stays as it
    // was.
    ~ChildAccess()
    {
        if (mOpened && mField)
            (void)mField->close();
    }
    // A copy would close the same child a second time.
    ChildAccess(const ChildAccess&) = delete;
    ChildAccess& operator=(const ChildAccess&) = delete;

    KoDbField* field() const { return mStatus == Tarn::eOk ? mField : nullptr; }

private:
    KoDbField* mField = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    bool mOpened = false;
};

} // namespace

KoDbImpField::~KoDbImpField()
{
    releaseChildren();
}

void KoDbImpField::releaseChildren()
{
    // Children in a database stay there; those held in memory belong to the field alone.
    (void)clearChildList(children, true);
}

// Runs at each close and brings the field list into line with the object: an erased field leaves
// it, a live one enters it. A field without a database or an id, or in a database being torn down,
// has no list to care for.
void KoDbImpField::afterCloseHook()
{
    KoDbImpObject::afterCloseHook();
    auto* field = static_cast<KoDbField*>(publicObject());
    KoDbDatabase* db = field->database();
    if (!db || field->objectId().isNull() || db->imp()->isTearingDown())
        return;
    // An undo, a redo or an abort gives the list back from its own records: a list made here would outlive them.
    if (kodb::undo::isPlayingBack(db->imp()))
        return;
    // A field that goes needs no list made to leave, and one that a clone brings finds its list made by the end of
    // the clone: made here, it would outlive an abort of the clone.
    const bool create = !field->objectId().isErased() && !db->imp()->receivesClone();
    KoDbFieldList* list = nullptr;
    if (kodbGetFieldList(db, list, KoDb::kForWrite, create) != Tarn::eOk)
        return;
    // The add runs at every close of a live field, not just the first, so the id may be listed
    // already; the statuses are dropped because a close hook has nobody to report them to.
    if (field->objectId().isErased())
        (void)list->remove(field->objectId());
    else
        (void)list->add(field->objectId());
    (void)list->close();
}

void KoDbImpField::reset()
{
    clearChildren();
    evaluatorId = nullptr;
    evaluationOption = KoDbField::kAutomatic;
    filingOption = 0;
    // With no bit set, compile() answers eNotInitializedYet until something sets one again.
    state = 0;
    evaluationStatus = KoDbField::kNotYetEvaluated;
    errorCode = 0;
    errorMessage.clear();
    code.clear();
    returnedCode.clear();
    cachedText.clear();
    // This length outlives the cached text elsewhere, so it has to be cleared by itself; at 0 the
    // placeholder falls back to four characters.
    cachedTextLength = 0;
    value = KoValue();
    hyperlink.reset();
    data.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Construction and plain members.

KoDbField::KoDbField() : KoDbObject(new KoDbImpField(this)) {}

// Delegates first so that the implementation object exists before the code is set. A constructor
// cannot return the status of setFieldCode, so callers that need it should set the code
// themselves.
KoDbField::KoDbField(const char16_t* code, bool textField) : KoDbField()
{
    (void)setFieldCode(code, textField ? kTextField : 0);
}

KoDbField::~KoDbField() = default;

const char16_t* KoDbField::evaluatorId() const
{
    assertReadEnabled();
    return impOf(this)->evaluatorId;
}

Tarn::ErrorStatus KoDbField::setEvaluatorId(const char16_t* evaluatorId)
{
    if (!evaluatorId)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // The field stores a bare pointer, so the name is interned to stay valid after the caller's
    // buffer is gone.
    impOf(this)->evaluatorId = internName(evaluatorId);
    return Tarn::eOk;
}

// The id is compared without regard to case, and a field with no id yet is not a text field. Text
// fields bypass the engine's initialize, compile and evaluate calls: their value is the evaluated
// text of their code.
bool KoDbField::isTextField() const
{
    const char16_t* id = impOf(this)->evaluatorId;
    return id && KoString(id).compareNoCase(kTextEvaluator) == 0;
}

std::int32_t KoDbField::evaluationOption() const
{
    assertReadEnabled();
    return impOf(this)->evaluationOption;
}

Tarn::ErrorStatus KoDbField::setEvaluationOption(std::int32_t option)
{
    assertWriteEnabled();
    impOf(this)->evaluationOption = option;
    return Tarn::eOk;
}

std::int32_t KoDbField::filingOption() const
{
    assertReadEnabled();
    return impOf(this)->filingOption;
}

Tarn::ErrorStatus KoDbField::setFilingOption(std::int32_t option)
{
    assertWriteEnabled();
    impOf(this)->filingOption = option;
    return Tarn::eOk;
}

std::int32_t KoDbField::state() const
{
    assertReadEnabled();
    return impOf(this)->state;
}

std::int32_t KoDbField::evaluationStatus(std::int32_t* errorCode, char16_t** errorMessage) const
{
    assertReadEnabled();
    const KoDbImpField* imp = impOf(this);
    // Both out parameters are optional. The message is handed over as a new string, which the
    // caller has to free.
    if (errorCode)
        *errorCode = imp->errorCode;
    if (errorMessage)
        (void)koutNewString(imp->errorMessage.c_str(), *errorMessage);
    return imp->evaluationStatus;
}

Tarn::ErrorStatus KoDbField::setEvaluationStatus(std::int32_t status, std::int32_t errorCode,
                                                 const char16_t* errorMessage)
{
    assertWriteEnabled();
    KoDbImpField* imp = impOf(this);
    imp->evaluationStatus = status;
    imp->errorCode = errorCode;
    // A null message is stored as empty text, so a later status without a message wipes the
    // earlier one.
    imp->errorMessage = errorMessage ? errorMessage : u"";
    return Tarn::eOk;
}

// ---------------------------------------------------------------------------------------------------------------
// Value, format and evaluated text.

const char16_t* KoDbField::getFormat() const
{
    assertReadEnabled();
    return impOf(this)->value.getFormat();
}

Tarn::ErrorStatus KoDbField::getFormat(char16_t*& format) const
{
    return koutNewString(getFormat(), format);
}

Tarn::ErrorStatus KoDbField::setFormat(const char16_t* format)
{
    assertWriteEnabled();
    KoDbImpField* imp = impOf(this);
    (void)imp->value.setFormat(format);
    // The cached text was made with the old format. The value itself stays, so the next getValue()
    // only formats again.
    imp->state &= ~kHasCache;
    imp->cachedText.clear();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbField::getValue(KoValue& value) const
{
    assertReadEnabled();
    if (isTextField()) {
        // getFieldCode is reached through a non-const pointer, hence the cast in a const method.
        auto* self = const_cast<KoDbField*>(this);
        value = KoValue(self->getFieldCode(kEvaluatedText));
        return Tarn::eOk;
    }
    value = impOf(this)->value;
    return Tarn::eOk;
}

// A null value resets the stored one and clears kHasValue. Either way the cached text goes, as it
// shows the previous value.
Tarn::ErrorStatus KoDbField::setValue(const KoValue* value)
{
    assertWriteEnabled();
    KoDbImpField* imp = impOf(this);
    if (value) {
        // Copied before the assignment below, which overwrites the value that the format pointer
        // belongs to. If the field has format A, a value without a format ends up with A, while
        // one that brings B ends up with B.
        const KoString format = imp->value.getFormat() ? imp->value.getFormat() : u"";
        imp->value = *value;
        // A value that brings no format keeps the field's.
        if (!value->getFormat() || !*value->getFormat())
            (void)imp->value.setFormat(format.kwszPtr());
        imp->state |= kHasValue;
    } else {
        (void)imp->value.resetValue();
        imp->state &= ~kHasValue;
    }
    imp->state &= ~kHasCache;
    imp->cachedText.clear();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpField::getDisplayText(KoString& text) const
{
    // Without a valid value the text is a placeholder: dashes after a successful evaluation,
    // otherwise a run of # as long as the last cached text. A length of 7 gives seven of them, and
    // a length of 0 gives four.
    if (!value.isValid()) {
        if (evaluationStatus == KoDbField::kSuccess)
            text = u"----";
        else
            text = KoString(
                std::u16string(static_cast<std::size_t>(cachedTextLength < 1 ? 4 : cachedTextLength), u'#').c_str());
        return Tarn::eOk;
    }
    // A value that formats to nothing also shows dashes, so the text is never empty, and a
    // formatting failure is still reported beside that text.
    const bool formatted = KoFormatter::format(value, value.getFormat(), text);
    if (text.isEmpty())
        text = u"----";
    return formatted ? Tarn::eOk : Tarn::eInvalidInput;
}

// The pointer returned for a field that is not a text field points into cachedText, so it holds
// only until the value or format is set or the field is reset. Callers that change the field must
// copy the text first.
const char16_t* KoDbField::getValue()
{
    assertReadEnabled();
    if (isTextField())
        return getFieldCode(kEvaluatedText);
    KoDbImpField* imp = impOf(this);
    if (imp->state & kHasCache)
        return imp->cachedText.c_str();
    KoString text;
    bool formatted = false;
    // The evaluator gets the first chance to format; text stays unformatted if it fails or hands
    // back no string.
    if (imp->evaluatorId) {
        char16_t* made = nullptr;
        if (kodbGetFieldEngine()->formatField(this, made) == Tarn::eOk && made) {
            text = made;
            formatted = true;
        }
        // The text was copied above, so the buffer can go. The call takes a void pointer variable,
        // hence the extra one, and it runs whether or not formatting succeeded.
        void* buffer = made;
        koutDelBuffer(buffer);
    }
    // An evaluator that does not format leaves the plain value text; a field without an evaluator shows the text
    // that holds the room of a value still to come.
    if (!formatted && imp->evaluatorId)
        (void)KoFormatter::format(imp->value, imp->value.getFormat(), text);
    else if (!formatted)
        (void)imp->getDisplayText(text);
    imp->cachedText = text.isEmpty() ? u"----" : text.kwszPtr();
    // Kept apart from the text because setValue and setFormat clear the text but not this length,
    // which lets getDisplayText draw a placeholder as wide as the last shown value.
    imp->cachedTextLength = static_cast<std::int32_t>(imp->cachedText.size());
    imp->state |= kHasCache;
    return imp->cachedText.c_str();
}

Tarn::ErrorStatus KoDbField::getValue(char16_t*& text)
{
    return koutNewString(getValue(), text);
}

std::uint32_t KoDbField::dataType() const
{
    assertReadEnabled();
    return isTextField() ? KoValue::kTypeString : impOf(this)->value.dataType();
}

// ---------------------------------------------------------------------------------------------------------------
// Children, data and hyperlinks.

std::int32_t KoDbField::childCount() const
{
    assertReadEnabled();
    return static_cast<std::int32_t>(impOf(this)->children.size());
}

// The mode counts only for a child opened by id, which the caller then has to close. A held child
// is returned as it is, without being opened. On a bad index, child is null.
Tarn::ErrorStatus KoDbField::getChild(std::int32_t index, KoDbField*& child, KoDb::OpenMode mode)
{
    assertReadEnabled();
    child = nullptr;
    const KoDbImpField* imp = impOf(this);
    if (index < 0 || index >= static_cast<std::int32_t>(imp->children.size()))
        return Tarn::eInvalidInput;
    const KoDbFieldChild& record = imp->children[static_cast<std::size_t>(index)];
    if (record.field) {
        child = record.field;
        return Tarn::eOk;
    }
    return kodbOpenKoDbObject(child, record.id, mode);
}

Tarn::ErrorStatus KoDbField::getData(const char16_t* key, KoValue* value) const
{
    assertReadEnabled();
    if (!key)
        return Tarn::eInvalidInput;
    const auto& data = impOf(this)->data;
    const auto it = data.find(key);
    if (it == data.end())
        return Tarn::eKeyNotFound;
    // A null value pointer turns the call into a test of whether the key exists.
    if (value)
        *value = *it->second;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbField::setData(const char16_t* key, const KoValue* value, bool recursive)
{
    if (!key)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    auto& data = impOf(this)->data;
    // The old entry goes first in every case, so a null value means removal, and only removing an
    // absent key gives eKeyNotFound. A new value is stored as the field's own copy.
    const bool had = data.erase(key) > 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (value)
        data[key] = std::make_unique<KoValue>(*value);
    else if (!had)
        status = Tarn::eKeyNotFound;
    if (!recursive)
        return status;
    // Each child that can be opened gets the same key and value and passes them on to its own
    // children.
    for (const KoDbFieldChild& record : impOf(this)->children) {
        ChildAccess child(record, KoDb::kForWrite);
        if (child.field())
            status = child.field()->setData(key, value, true);
    }
    return status;
}

// The held hyperlink is looked at first, even for a field in a database; after that the first link
// in the object's collection counts. The link is left untouched when the answer is false.
bool kodb::fields::fieldHyperlink(const KoDbField& field, KoHyperlink& link)
{
    // A field holds its hyperlink itself until it is in a database.
    if (const KoHyperlink* held = impOf(&field)->hyperlink.get(); held || !field.database()) {
        if (held)
            link = *held;
        return held != nullptr;
    }
    KoDbHyperlinkCollection* links = nullptr;
    const Tarn::ErrorStatus status = kodb::objectHyperlinks(field, links);
    // The collection belongs to this function once it is returned, so it is freed on every path,
    // including the failing one.
    const std::unique_ptr<KoDbHyperlinkCollection> owned(links);
    const KoDbHyperlink* first = links ? links->item(0) : nullptr;
    if (status != Tarn::eOk || !first)
        return false;
    link.name = first->name();
    link.description = first->description();
    link.subLocation = first->anchor();
    link.flags = first->flags();
    return true;
}

// The field's hyperlink is the first of the field object's own; any after it are the object's and keep their places.
Tarn::ErrorStatus kodb::fields::storeHyperlink(KoDbField& field, const KoHyperlink* link)
{
    field.assertWriteEnabled();
    if (!field.database())
        return Tarn::eNotInDatabase;
    // Without this protocol extension on the class there is nothing to store the link through, so
    // the caller gets an error.
    if (!KoDbEntityHyperlinkPE::cast(field.queryX(KoDbEntityHyperlinkPE::desc())))
        return Tarn::eNullObjectPointer;
    KoDbHyperlinkCollection* collected = nullptr;
    const Tarn::ErrorStatus read = kodb::objectHyperlinks(field, collected);
    const std::unique_ptr<KoDbHyperlinkCollection> links(collected);
    if (read != Tarn::eOk)
        return read;
    if (!links)
        return Tarn::eOk;
    // Slot 0 is the field's own, so it is emptied and then refilled: links A, X with new link B
    // become B, X. With a null link, or one whose three texts are all empty, only X remains.
    if (links->count() > 0)
        links->removeAt(0);
    const auto given = [](const KoString& text) { return text.kwszPtr() && *text.kwszPtr(); };
    if (link && (given(link->name) || given(link->description) || given(link->subLocation))) {
        links->insertAt(0, link->name.kwszPtr(), link->description.kwszPtr(), link->subLocation.kwszPtr());
        links->item(0)->setFlags(link->flags);
    }
    return kodb::replaceObjectHyperlinks(field, links.get());
}

bool KoDbField::hasHyperlink() const
{
    assertReadEnabled();
    KoHyperlink link;
    return fieldHyperlink(*this, link);
}

Tarn::ErrorStatus KoDbField::getHyperlink(char16_t*& name, char16_t*& description, char16_t*& subLocation,
                                          std::int32_t* flags) const
{
    assertReadEnabled();
    // Cleared before the lookup, so a caller that gets eKeyNotFound holds null pointers and has
    // nothing to free.
    name = description = subLocation = nullptr;
    KoHyperlink link;
    if (!fieldHyperlink(*this, link))
        return Tarn::eKeyNotFound;
    (void)koutNewString(link.name.kwszPtr(), name);
    (void)koutNewString(link.description.kwszPtr(), description);
    (void)koutNewString(link.subLocation.kwszPtr(), subLocation);
    if (flags)
        *flags = link.flags;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbField::setHyperlink(const char16_t* name, const char16_t* description,
                                          const char16_t* subLocation, std::int32_t flags)
{
    assertWriteEnabled();
    auto empty = [](const char16_t* t) { return !t || !*t; };
    KoDbImpField* imp = impOf(this);
    // Three empty texts mean removal; flags alone do not make a hyperlink.
    if (empty(name) && empty(description) && empty(subLocation))
        return removeHyperlink();
    auto link = std::make_unique<KoHyperlink>();
    link->name = name ? name : u"";
    link->description = description ? description : u"";
    link->subLocation = subLocation ? subLocation : u"";
    link->flags = flags;
    // A field in a database keeps its hyperlink where objects keep theirs, and so files it with its own data.
    if (database()) {
        // fieldHyperlink prefers a held link, so one left here would hide the link stored in the
        // database.
        imp->hyperlink.reset();
        return storeHyperlink(*this, link.get());
    }
    imp->hyperlink = std::move(link);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbField::setHyperlink(const KoHyperlink& hyperlink)
{
    return setHyperlink(hyperlink.name.kwszPtr(), hyperlink.description.kwszPtr(), hyperlink.subLocation.kwszPtr(),
                        hyperlink.flags);
}

Tarn::ErrorStatus KoDbField::removeHyperlink()
{
    assertWriteEnabled();
    // The held link has to go before hasHyperlink() is asked, since that would report it; what is
    // found afterwards can only be the stored one.
    impOf(this)->hyperlink.reset();
    if (database() && hasHyperlink())
        return storeHyperlink(*this, nullptr);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbField::subErase(bool erasing)
{
    const Tarn::ErrorStatus status = KoDbObject::subErase(erasing);
    // An undo plays back each child's own erase; while ids are in flux the list may still name another's.
    if (status != Tarn::eOk || isKoDbObjectIdsInFlux() || imp()->isUndoing())
        return status;
    // A child left live under an erased field would be filed without the owner that is not filed: the children
    // go with the field, and an unerase brings them back. Each child does the same for its own. Only a field
    // that this one owns goes: a damaged file may list an object that another owns.
    const std::vector<KoDbFieldChild> children = impOf(this)->children;
    // The walk runs over a copy, so a change to the field's list during a child's erase cannot
    // disturb it.
    for (const KoDbFieldChild& record : children) {
        // A child held in memory has no id and no database object to erase.
        if (record.id.isNull())
            continue;
        // The last argument lets erased children be opened too, which an unerase needs in order to
        // bring them back. A child that cannot be opened is passed over, and the rest still follow
        // the field.
        KoDbObjectPointer<KoDbField> child(record.id, KoDb::kForWrite, true);
        if (child.status() == Tarn::eOk && child->ownerId() == objectId())
            (void)child->erase(erasing);
    }
    return Tarn::eOk;
}

// Collects the object ids written in the code and stops at the first that fails the check against
// this database.
Tarn::ErrorStatus kodb::fields::checkCodeReferences(const std::u16string& code, const KoDbDatabase* database)
{
    KoArray<KoDbObjectId> named;
    kodbGetReferencedObjects(code.c_str(), named);
    for (int i = 0; i < named.length(); ++i)
        if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database, named[i]); own != Tarn::eOk)
            return own;
    return Tarn::eOk;
}

// Checks the field's own code, then its children. A held child is checked with all that hangs
// below it; a child known by id has just that id checked.
Tarn::ErrorStatus kodb::fields::checkFieldReferences(const KoDbField& field, const KoDbDatabase* database)
{
    const KoDbImpField* imp = impOf(&field);
    if (const Tarn::ErrorStatus own = checkCodeReferences(imp->code, database); own != Tarn::eOk)
        return own;
    for (const KoDbFieldChild& child : imp->children) {
        const Tarn::ErrorStatus own =
            child.field ? checkFieldReferences(*child.field, database) : kodb::checkOwnReference(database, child.id);
        if (own != Tarn::eOk)
            return own;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbField::postInDatabase(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eInvalidInput;
    // Checked before anything is changed, so a refused field is still outside the database with
    // its hyperlink and children in place.
    if (const Tarn::ErrorStatus own = kodb::fields::checkFieldReferences(*this, database); own != Tarn::eOk)
        return own;
    Tarn::ErrorStatus status = Tarn::eOk;
    // A field that already has an id skips the adding but still passes on a held hyperlink and its
    // children. The order matters: storing a hyperlink needs the field in a database, and children
    // need an owner with an id.
    if (objectId().isNull()) {
        KoDbObjectId id;
        status = database->addKoDbObject(id, this);
        if (status != Tarn::eOk)
            return status;
        (void)setData(u"_OwnerObjectId", nullptr);
        status = Tarn::eOk;
    }
    // A hyperlink that the field held moves to the object hyperlink service.
    if (std::unique_ptr<KoHyperlink> held = std::move(impOf(this)->hyperlink))
        (void)storeHyperlink(*this, held.get());
    // Children held in memory join the database, owned by the field.
    if (!impOf(this)->children.empty())
        status = impOf(this)->postChildFields();
    return status;
}

// ---------------------------------------------------------------------------------------------------------------
// Evaluation.

bool KoDbField::mayEvaluate(std::int32_t context) const
{
    // A preview ignores every setting. For the other contexts the engine (e), the database (d) and
    // the field (f) each hold a bit mask, and a zero in e or f refuses at once.
    if (context == kPreview)
        return true;
    const std::int32_t e = kodbGetFieldEngine()->evaluationOption();
    // A field without a database gets a full mask here, so only the engine and the field decide.
    std::int32_t d = 31;
    if (KoDbDatabase* db = database()) {
        // The fields of an external reference follow the setting of the drawing that holds the reference.
        if (KoDbDatabase* host = db->xrefBlockId().database())
            db = host;
        // A database setting of 0 becomes 32, which gets past the zero test below. As 32 & 31 is
        // 0, it cannot pass the full-mask test, so the context decides.
        d = db->fieldEval();
        if (d == 0)
            d = 32;
    }
    const std::int32_t f = impOf(this)->evaluationOption;
    if (e == 0 || d == 0 || f == 0)
        return false;
    // When all five low bits are set in all three masks, the context no longer matters.
    if ((e & 31) == 31 && (d & 31) == 31 && (f & 31) == 31)
        return true;
    switch (context) {
    case kOpen:
    case kSave:
    case kEtransmit:
    case kRegen: return (e & context) && (d & context) && (f & context);
    case kPlot:
    // A plot preview has no bit of its own here and follows the plot bit.
    case kPlotPreview: return (e & kPlot) && (d & kPlot) && (f & kPlot);
    // The database mask is left out on purpose of this test: with e = 31, d = 0 turned into 32 and
    // f = 31, a demand is decided by e and f alone.
    case kDemand: return (e & kDemand) && (f & kDemand);
    default: return true;
    }
}

Tarn::ErrorStatus KoDbField::initialize()
{
    assertWriteEnabled();
    KoDbImpField* imp = impOf(this);
    if (!imp->evaluatorId)
        return Tarn::eInvalidKey;
    // Initializing happens once; a repeated call changes nothing and says so with eNotApplicable.
    if (imp->state & kInitialized)
        return Tarn::eNotApplicable;
    // Children come first, so the engine sees them initialized when it handles the parent.
    for (const KoDbFieldChild& record : imp->children) {
        ChildAccess child(record, KoDb::kForWrite);
        if (child.field())
            (void)child.field()->initialize();
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!isTextField())
        status = kodbGetFieldEngine()->initializeField(this);
    imp->state |= kInitialized;
    return status;
}

Tarn::ErrorStatus KoDbField::compile(KoDbDatabase* database)
{
    assertWriteEnabled();
    KoDbImpField* imp = impOf(this);
    if (!imp->evaluatorId)
        return Tarn::eInvalidKey;
    // A state of 0 means that nothing has been set on the field yet. With other bits set but not
    // kInitialized, the missing step is made up for here.
    if (imp->state == 0)
        return Tarn::eNotInitializedYet;
    if (!(imp->state & kInitialized))
        (void)initialize();
    for (const KoDbFieldChild& record : imp->children) {
        ChildAccess child(record, KoDb::kForWrite);
        if (child.field())
            (void)child.field()->compile(database);
    }
    // The engine has nothing to compile for a text field, but the bit is set all the same, after
    // its children are compiled.
    if (isTextField()) {
        imp->state |= kCompiled;
        return Tarn::eOk;
    }
    KoFdImpFieldResult result(this);
    const Tarn::ErrorStatus status = kodbGetFieldEngine()->compileField(this, database, &result);
    // The bit is set only on success, so evaluateField tries a failed compile again next time.
    if (status == Tarn::eOk)
        imp->state |= kCompiled;
    return status;
}

Tarn::ErrorStatus KoDbField::evaluate(std::int32_t context, KoDbDatabase* database, std::int32_t* found,
                                      std::int32_t* evaluated)
{
    assertWriteEnabled();
    // One record serves the whole walk, so the counts handed back cover child fields as well as
    // this one.
    kodb::fields::EvalRecord record;
    record.context = context;
    record.database = database;
    // An evaluator that throws leaves its field as it was; the exception goes on once the walk is done.
    const Tarn::ErrorStatus status =
        kodb::holdingCallbacks([&] { return kodb::fields::evaluateField(this, record, kodb::fields::kGraphMode); });
    if (found)
        *found = record.found;
    if (evaluated)
        *evaluated = record.evaluated;
    return status;
}

Tarn::ErrorStatus kodb::fields::evaluateField(KoDbField* field, EvalRecord& record, int mode)
{
    // Without the single-mode bit, the whole walk is handed on; the code below deals with one
    // field and, unless kChildrenDone is set, its children.
    if (!(mode & kSingleMode))
        return evaluateWithDependents(field, record);
    KoDbImpField* imp = impOf(field);
    KoFdFieldEngine* engine = kodbGetFieldEngine();
    // A field that has a code but no evaluator yet asks the engine to find one, and keeps the
    // interned id for later evaluations.
    if (!imp->evaluatorId && !imp->code.empty()) {
        const char16_t* id = nullptr;
        if (engine->findEvaluator(field, id) && id)
            imp->evaluatorId = internName(id);
    }
    // No evaluator can be named, so the field records that status and its children are not
    // visited.
    if (!imp->evaluatorId) {
        (void)field->setEvaluationStatus(KoDbField::kNoEvaluatorId);
        return Tarn::eInvalidKey;
    }
    // This carries the compile result to the end. A failed compile does not stop the walk: the
    // children and the field itself are still evaluated.
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!(imp->state & KoDbField::kCompiled) && !field->isTextField())
        status = field->compile(record.database);
    if (!(mode & kChildrenDone) && !imp->children.empty()) {
        // Read only while the children are evaluated: a child that changed walks up through this field to the
        // object that shows it.
        const bool downgraded = !field->objectId().isNull() && field->downgradeOpen() == Tarn::eOk;
        for (const KoDbFieldChild& child : imp->children) {
            ChildAccess access(child, KoDb::kForWrite);
            if (access.field())
                (void)evaluateField(access.field(), record, kGraphMode);
        }
        // The value, status and state bits written below need the field open for write again. It
        // is upgraded only if the downgrade worked.
        if (downgraded)
            (void)field->upgradeOpen();
    }
    bool counted = false;
    bool changed = false;
    if (!field->isTextField()) {
        // Value and text are copied before the engine runs, since evaluation overwrites the one
        // and drops the other; the comparison below needs both.
        const KoValue oldValue = imp->value;
        const std::u16string oldText = field->getValue();
        KoFdImpFieldResult result(field);
        // Found counts every field handed to the engine, evaluated only those that succeeded:
        // three fields with one failure give 3 and 2.
        ++record.found;
        if (engine->evaluateField(field, record.context, record.database, &result) == Tarn::eOk) {
            ++record.evaluated;
            counted = true;
            // An equal value can still look different. If a number stays 2.5 but its text goes
            // from "2.5" to "2.50", the field counts as changed. Texts are compared without regard
            // to case, and string values skip this second test.
            if (!(imp->value == oldValue))
                changed = true;
            else if (imp->value.dataType() != KoValue::kTypeString)
                changed = KoString(field->getValue()).compareNoCase(oldText.c_str()) != 0;
            if (changed)
                ++record.changed;
        }
    }
    imp->state &= ~KoDbField::kModified;
    imp->state |= KoDbField::kEvaluated;
    // The owner is noted when the field changed, and on demand even when it did not. Text fields
    // are never counted, so they do not add their owner here.
    if (counted && (changed || record.context == KoDbField::kDemand))
        addOwnerOf(field, record);
    // A text field succeeds without the engine: its text is made from its code when asked for, so
    // any cached text is marked stale.
    if (field->isTextField()) {
        (void)field->setEvaluationStatus(KoDbField::kSuccess);
        imp->state &= ~KoDbField::kHasCache;
        return Tarn::eOk;
    }
    return status;
}
