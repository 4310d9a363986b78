// The field that gives an MText its contents: keeping the stored copy in step with it.

#include <kodb/text/entities/mtext.h>

#include <kodb/database/core/database.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/host/host_services.h>

#include "text/editor/mtext_speller.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/text_field_link.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

using Change = kodb::text::TextLayoutCache::Change;

namespace kodb {

namespace {

// The stored contents are the cache of the field's text: refreshing them marks a change only when they differ.
void refreshContents(const KoDbMText& mtext, std::u16string text)
{
    KoDbImpMText& m = *mtext.mtextImp();
    if (m.contents == text)
        return;
    // Open for write, the MText records what it showed before, so that undo gives the earlier evaluation back; a
    // read only fills the cache from the field.
    if (mtext.isWriteEnabled())
        const_cast<KoDbMText&>(mtext).assertWriteEnabled();
    // The reference that contentsFromField hands out is to this same string, so whoever holds it
    // sees the new text from here on.
    m.contents = std::move(text);
    m.markChanged(Change::kContents);
}

constexpr const char16_t* kChecksumKey = u"KOFD_FIELDTEXT_CHECKSUM";
constexpr const char16_t* kPreR18Key = u"KOFD_PRER18_FIELDTEXT_CHECKSUM";
// Read and taken off by checkMTextFieldChecksum, while recordMTextFieldChecksum writes just the
// other two checksum keys.
constexpr const char16_t* kPre2008Key = u"KOFD_PRE2008_FIELDTEXT_CHECKSUM";
constexpr const char16_t* kSkipModifiedKey = u"KOFD_FIELDTEXT_SKIPMODIFIED";

} // namespace

void recordMTextFieldChecksum(const KoDbMText& mtext, bool multibyte, bool preR18)
{
    TextFieldLink* link = textFieldLink();
    if (!link || !mtext.hasFields())
        return;
    // A copy, though contentsFromField returns a reference: the checksum is then of the text as it
    // stood here, whatever the rewriting of the code below does to the stored contents. The call
    // opens and closes the field itself, so it comes before the field is opened here.
    const std::u16string written = contentsFromField(mtext);
    KoDbField* field = link->open(mtext, true);
    if (!field)
        return;
    // The code is set again as a text field; the MText must not hear of it as a change of its field.
    const std::int32_t one = 1;
    (void)link->setIntData(field, kSkipModifiedKey, &one);
    (void)link->rewriteCode(field, field_text::kReference, field_text::kTextField, nullptr);
    (void)link->setIntData(field, kSkipModifiedKey, nullptr);
    // Closed first, because the overload called next opens the field again by itself.
    link->close(field);
    recordMTextFieldChecksum(mtext, written, multibyte, preR18);
}

void recordMTextFieldChecksum(const KoDbMText& mtext, const std::u16string& written, bool multibyte, bool preR18)
{
    TextFieldLink* link = textFieldLink();
    if (!link || !mtext.hasFields())
        return;
    KoDbField* field = link->open(mtext, true);
    if (!field)
        return;
    const double sum = fieldTextChecksum(written, !multibyte, 0);
    (void)link->setRealData(field, kChecksumKey, sum);
    // The same sum goes under both keys. checkMTextFieldChecksum asks for this older key before
    // the main one and so finds an equal value under either.
    if (preR18)
        (void)link->setRealData(field, kPreR18Key, sum);
    link->close(field);
}

bool checkMTextFieldChecksum(KoDbMText& mtext, bool multibyte)
{
    TextFieldLink* link = textFieldLink();
    if (!link || !mtext.hasFields())
        return false;
    KoDbField* field = link->open(mtext, true);
    if (!field)
        return false;
    double first = 0.0;
    double second = 0.0;
    // The || stops at the first key found. With 10 under the first key and 20 under the second,
    // first becomes 10 and the 20 stays on the field, which is why the second key is taken once
    // more below.
    const bool older = link->takeRealData(field, kPreR18Key, first) || link->takeRealData(field, kPre2008Key, first);
    // Both older keys and the main one go, whichever decided.
    double ignored = 0.0;
    (void)link->takeRealData(field, kPre2008Key, ignored);
    const bool main = link->takeRealData(field, kChecksumKey, second);
    // Without a recorded sum nothing tells whether the contents were edited, so contents and code
    // both stay as they are.
    if (!older && !main) {
        link->close(field);
        return false;
    }
    // From here first holds the sum to compare with, whichever key gave it. With the main key
    // alone, first and second are equal and the second comparison below is not needed.
    if (!older)
        first = second;
    const std::u16string& contents = mtext.mtextImp()->contents;
    const double read = fieldTextChecksum(contents, !multibyte, 0);
    // A match with either recorded sum counts as unedited: with 120 under an older key and 150
    // under the main one, contents that sum to 150 pass by the second test.
    if (sameFieldChecksum(read, first) || (older && main && sameFieldChecksum(read, second))) {
        link->close(field);
        return true;
    }
    std::u16string evaluated;
    // Contents may also equal what the field evaluates to now, which is no edit either. Both sums
    // are calculated here by the same function with the same flags, so equal texts compare equal.
    if (link->text(field, field_text::kEvaluated, evaluated) && fieldTextChecksum(evaluated, !multibyte, 0) == read) {
        link->close(field);
        return true;
    }
    (void)link->setCode(field, contents, field_text::kFromContents);
    // updateContentsFromField opens the field itself, so it is closed first. That call also
    // changes the string behind contents, which is not used after it.
    link->close(field);
    (void)updateContentsFromField(mtext, false, false);
    return true;
}

const std::u16string& contentsFromField(const KoDbMText& mtext)
{
    const std::u16string& stored = mtext.mtextImp()->contents;
    TextFieldLink* link = textFieldLink();
    if (!link)
        return stored;
    // A text without fields, or whose contents hold no field code, keeps the contents it has. What costs less is
    // asked first: without an extension dictionary the text knows at once whether it has fields; with one it must
    // look into it, which a scan of the contents mostly spares.
    const auto plainContents = [&stored] { return !stored.empty() && !holdsFieldCode(stored); };
    // Both arms ask the same two questions and differ in their order alone. Empty contents do not
    // count as plain, so once setField or contentsToField has emptied them the field is read.
    // Contents such as "abc" are returned without opening the field, even where there is one.
    if (mtext.extensionDictionary().isNull() ? !mtext.hasFields() || plainContents()
                                             : plainContents() || !mtext.hasFields())
        return stored;
    KoDbField* field = link->open(mtext, false);
    if (!field)
        return stored;
    std::u16string text;
    if (link->text(field, field_text::kContents, text))
        refreshContents(mtext, std::move(text));
    link->close(field);
    return stored;
}

Tarn::ErrorStatus contentsToField(KoDbMText& mtext, bool plain)
{
    KoDbImpMText& m = *mtext.mtextImp();
    TextFieldLink* link = textFieldLink();
    if (!link)
        return Tarn::eOk;
    if (mtext.database() && mtext.hasFields()) {
        // If the field cannot be opened, control goes on to the steps below, which treat the
        // contents as if set without one.
        if (KoDbField* field = link->open(mtext, true)) {
            const Tarn::ErrorStatus status = link->setCode(field, m.contents, field_text::kFromContents);
            // A refused code leaves the new contents stored and the field attached, and the caller
            // gets the reason.
            if (status != Tarn::eOk) {
                link->close(field);
                return status;
            }
            std::u16string evaluated;
            // Child count and evaluated text are read while the field is open; the removal below
            // comes after it is closed.
            const bool childless = link->childCount(field) == 0;
            const bool hasText = childless && link->text(field, field_text::kEvaluated, evaluated);
            link->close(field);
            // The field is now the source of the text. Where it stays attached, the empty contents
            // make the next contentsFromField fill them from it.
            m.contents.clear();
            if (childless && mtext.removeField(u"TEXT") == Tarn::eOk && hasText)
                m.contents = std::move(evaluated);
            return Tarn::eOk;
        }
    }
    // A field code opens with "%<" and closes with ">%" after it: contents without such a pair, as most are, hold
    // none, which is known without the field engine's search.
    if (!plain && holdsFieldCode(m.contents) && link->holdsFieldCode(m.contents)) {
        // The contents are emptied once the new field holds them. If attaching fails they keep the
        // field code as their text.
        if (link->attachNew(mtext, m.contents) == Tarn::eOk)
            m.contents.clear();
        return Tarn::eOk;
    }
    if (mtext.hasFields()) {
        // Removing a field by its id empties the contents, so they are copied before the removal
        // and put back after it.
        const std::u16string kept = m.contents;
        if (mtext.removeField(u"TEXT") == Tarn::eOk)
            m.contents = kept;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus updateContentsFromField(KoDbMText& mtext, bool converting, bool removeChildless)
{
    TextFieldLink* link = textFieldLink();
    if (!link || !mtext.hasFields())
        return Tarn::eKeyNotFound;
    KoDbField* field = link->open(mtext, false);
    if (!field)
        return Tarn::eKeyNotFound;
    std::u16string text;
    if (link->text(field, converting ? field_text::kConverting : field_text::kContents, text))
        refreshContents(mtext, text);
    // The evaluated value is fetched just for a field without children, and before the field is
    // closed. If the field is then removed, this value replaces the text that refreshContents
    // stored above.
    const bool childless = link->childCount(field) == 0;
    std::u16string value;
    const bool hasValue = childless && link->text(field, field_text::kEvaluated, value);
    link->close(field);
    if (removeChildless && childless) {
        KoDbImpMText& m = *mtext.mtextImp();
        if (mtext.removeField(u"TEXT") == Tarn::eOk && hasValue)
            m.contents = std::move(value);
    }
    return Tarn::eOk;
}

} // namespace kodb

Tarn::ErrorStatus KoDbMText::setField(const char16_t* propertyName, KoDbField* field, KoDbObjectId& fieldId)
{
    if (!field)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    (void)fieldModified(field, 1);
    const Tarn::ErrorStatus status = KoDbEntity::setField(propertyName, field, fieldId);
    // Emptied on success alone: the contents then come from the new field when contentsFromField
    // next runs, while a failed call does not empty them.
    if (status == Tarn::eOk)
        mtextImp()->contents.clear();
    return status;
}

Tarn::ErrorStatus KoDbMText::removeField(KoDbObjectId fieldId)
{
    const Tarn::ErrorStatus status = KoDbEntity::removeField(fieldId);
    if (status == Tarn::eOk) {
        // The text goes along with the field. Callers that want to keep it read it before the
        // removal and store it again afterwards, as convertFieldToText does.
        mtextImp()->contents.clear();
        mtextImp()->markChanged(Change::kContents);
    }
    return status;
}

Tarn::ErrorStatus KoDbMText::removeField(const char16_t* propertyName, KoDbObjectId& fieldId)
{
    return KoDbEntity::removeField(propertyName, fieldId);
}

// Forwards to the base class. Declaring one removeField in KoDbMText hides the base's overloads
// from calls on an MText, so the forms by name are declared here as well.
Tarn::ErrorStatus KoDbMText::removeField(const char16_t* propertyName)
{
    return KoDbEntity::removeField(propertyName);
}

Tarn::ErrorStatus KoDbMText::fieldModified(KoDbField* field, std::int32_t mode)
{
    KoDbImpMText& m = *mtextImp();
    kodb::TextFieldLink* link = nullptr;
    const Tarn::ErrorStatus status = kodb::rewriteChangedFieldCode(field, mode, link, [&m](std::u16string& code) {
        // Runs on the code about to be given to the field. The flag is raised when something was
        // cut off and is not lowered here.
        if (KoDbImpMText::cutToLimit(code))
            m.contentsTruncated = true;
    });
    // Evaluation status 1 leaves the contents as they are, as does a failed rewrite or a link that
    // was not filled in.
    if (status != Tarn::eOk || !link || link->evaluationStatus(field) == 1)
        return status;
    // True just when this call raised the open mode, so that the downgrade below undoes its own
    // upgrade and not one of the caller's. If the upgrade fails, the contents are left alone and
    // the result is still eOk.
    const bool upgraded = !isWriteEnabled() && upgradeOpen() == Tarn::eOk;
    if (isWriteEnabled()) {
        std::u16string text;
        if (link->text(field, kodb::field_text::kContents, text))
            kodb::refreshContents(*this, std::move(text));
    }
    if (upgraded)
        (void)downgradeOpen();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::fieldConvertedToText(std::int32_t reason)
{
    const bool upgraded = !isWriteEnabled();
    if (upgraded) {
        const Tarn::ErrorStatus status = upgradeOpen();
        if (status != Tarn::eOk)
            return status;
    }
    // Read before the refresh, so that it tells the state on entry and not what the refresh itself
    // marks. With reason 1 or 16 and no mark on entry, the record is set back to false; with a
    // mark on entry it stays.
    const bool markedBefore = (mtextImp()->flags() & KoDbImpObject::kGraphicsModified) != 0;
    (void)kodb::updateContentsFromField(*this, true, false);
    if ((reason == 1 || reason == 16) && !markedBefore && database())
        recordGraphicsModified(false);
    if (upgraded)
        (void)downgradeOpen();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::convertFieldToText(bool fieldItself)
{
    assertWriteEnabled();
    kodb::TextFieldLink* link = kodb::textFieldLink();
    if (fieldItself) {
        KoDbField* field = link && hasFields() ? link->open(*this, false) : nullptr;
        if (!field)
            return Tarn::eKeyNotFound;
        std::u16string text;
        const bool childless = link->childCount(field) == 0;
        const bool hasText = childless && link->text(field, kodb::field_text::kEvaluated, text);
        link->close(field);
        // A field that has child fields is left in place with its text, and that counts as
        // success.
        if (!childless)
            return Tarn::eOk;
        const Tarn::ErrorStatus removed = removeField(u"TEXT");
        if (removed == Tarn::eOk && hasText)
            (void)setContents(text.c_str());
        return removed;
    }
    // A copy is needed: contentsFromField returns a reference to the stored contents, which the
    // removal may empty before they are set again.
    const std::u16string shown = kodb::contentsFromField(*this);
    const Tarn::ErrorStatus removed = removeField(u"TEXT");
    (void)setContents(shown.c_str());
    return removed;
}

namespace {

struct SpellCheck
{
    KoDbHostApplicationServices* host;
    const KoDbDatabase* drawing;
};

std::int32_t checkRun(void* context, std::u16string& run)
{
    const auto& check = *static_cast<const SpellCheck*>(context);
    KoString text(run.c_str());
    const std::int32_t answer = check.host->checkSpelling(check.drawing, text);
    // Answer 1 means that text now holds the replacement for the run; with other answers the run
    // stays as it was. A null pointer becomes an empty string, since a std::u16string must not be
    // assigned from null.
    if (answer == 1)
        run = text.kwszPtr() ? text.kwszPtr() : u"";
    return answer;
}

// Closes the field of a spelling check however the check ends.
class SpellFieldReturnCleanup
{
public:
    SpellFieldReturnCleanup(kodb::TextFieldLink* link, KoDbField* field) : mLink(link), mField(field) {}
    ~SpellFieldReturnCleanup()
    {
        // Without a field there is nothing to close, and the link may then be null too.
        if (mField)
            mLink->close(mField);
    }
    SpellFieldReturnCleanup(const SpellFieldReturnCleanup&) = delete;
    SpellFieldReturnCleanup& operator=(const SpellFieldReturnCleanup&) = delete;

private:
    kodb::TextFieldLink* mLink;
    KoDbField* mField;
};

} // namespace

std::int32_t KoDbMText::correctSpelling()
{
    KoDbImpMText& m = *mtextImp();
    const KoDbDatabase* drawing = database();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!drawing && host)
        drawing = host->workingDatabase();
    if (!host || !host->hasSpellCheck(drawing))
        return 1;
    assertWriteEnabled();
    // With a field, its code is checked: the contents become that code for the time of the check.
    kodb::TextFieldLink* link = kodb::textFieldLink();
    KoDbField* field = link && hasFields() ? link->open(*this, true) : nullptr;
    // Declared before the returns below, so the field is closed on each of them.
    const SpellFieldReturnCleanup cleanup(link, field);
    if (field) {
        std::u16string code;
        if (link->text(field, kodb::field_text::kSpelling, code))
            m.contents = std::move(code);
    }
    if (m.contents.empty())
        return 0;
    kodb::text::MTextSpeller speller(m.contents);
    SpellCheck check{host, drawing};
    const std::int32_t answer = speller.check(&checkRun, &check);
    // An answer of -1 ends the call with 1, the same result as when no spell check is available,
    // and no correction is stored.
    if (answer == -1)
        return 1;
    if (answer == 1) {
        if (field)
            (void)link->setCode(field, speller.corrected(), kodb::field_text::kTextField);
        else
            m.contents = speller.corrected();
        m.markChanged(Change::kContents);
    }
    // The contents still hold the code that was checked, so they are read back from the field even
    // when nothing was corrected.
    if (field)
        (void)kodb::updateContentsFromField(*this, false, false);
    return 0;
}
