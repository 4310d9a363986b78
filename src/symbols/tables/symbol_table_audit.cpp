// The audit of symbol tables and their records: entries that repeat or do not open, records outside their
// table or owned by another, names that clash, and descriptions that cannot be printed.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/font_table.h>

#include <memory>
#include <string>
#include <vector>

#include "database/audit/audit_info_imp.h"
#include "database/audit/audit_result.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/audit_tables.h"
#include "symbols/tables/messages.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

namespace {

std::u16string handleText(KoDbObjectId id)
{
    // The buffer lasts only for this call. Returning it builds a string from the characters up to
    // the terminator, so callers may keep the result.
    char16_t text[KoDbHandle::kTextCapacity];
    id.handle().getIntoAsciiBuffer(text);
    return text;
}

// The database's table of the kind that this record or table class belongs to; null when it keeps none.
KoDbObjectId tableIdOfKind(KoDbDatabase* database, const KoRxClass* aClass)
{
    // auditTableKindOf takes a record class or a table class and tells through isTable which it
    // was. The answer is dropped here, because both classes of a kind lead to the same table id.
    bool isTable = false;
    return kodb::auditTableIdOf(database, kodb::auditTableKindOf(aClass, isTable));
}

// The table of loaded fonts is the library's own: only its object data are audited.
bool isFontTable(const KoDbSymbolTable& table)
{
    return table.isKindOf(KoDbFontTable::desc());
}

// Line feed and carriage return pass as text. Tab does not: 0x09 is below 0x20, so it counts as a
// control character, as do 0x7F and the range 0x80 to 0x9F.
bool isControl(char16_t c)
{
    return c != u'\n' && c != u'\r' && (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0));
}

// Works on a copy and swaps each control character for one space, so the length stays the same: A,
// tab, B becomes "A B". The error is reported and counted in a checking run too, but the record
// changes only when errors are being fixed and it is open for write.
void auditDescription(KoDbSymbolTableRecord* record, KoDbAuditInfo* info)
{
    KoDbImpSymbolTableRecord& imp = *record->recordImp();
    std::u16string cleaned(imp.comments());
    bool unprintable = false;
    for (char16_t& c : cleaned) {
        if (isControl(c)) {
            c = u' ';
            unprintable = true;
        }
    }
    if (!unprintable)
        return;
    info->printError(record, u"Description", u"Unprintable", cleaned.c_str());
    info->errorsFound(1);
    if (info->fixErrors() && record->isWriteEnabled()) {
        imp.setComments(cleaned.c_str());
        info->errorsFixed(1);
    }
}

// getUniqueName hands over an array that the caller must free, which the unique_ptr does once the
// text is copied. On null the base is returned unchanged.
std::u16string uniqueName(const char16_t* base)
{
    std::unique_ptr<char16_t[]> name(KoDbImpSymbolTableRecord::getUniqueName(base));
    return name ? std::u16string(name.get()) : std::u16string(base);
}

// A record outside the table it belongs to is put back into it.
void auditMembership(KoDbSymbolTableRecord* record, KoDbSymbolTable* table, KoDbAuditInfo* info)
{
    if (table->has(record->objectId()))
        return;
    info->errorsFound(1);
    const char16_t* outcome = u"";
    // The record's audit opens the table for read, so it is upgraded before the list may change.
    // If that fails, or errors are not being fixed, the outcome stays empty and the error counts
    // as found but not fixed.
    if (info->fixErrors() && table->upgradeOpen() == Tarn::eOk) {
        Tarn::ErrorStatus added = table->tableImp()->addExisting(record);
        // Another record of the table has the name already. The record takes a new AUDIT_I name
        // and is offered once more; a second failure is reported as "Could not re-add" without a
        // further try.
        if (added == Tarn::eDuplicateRecordName) {
            record->recordImp()->assignName(uniqueName(u"AUDIT_I").c_str());
            added = table->tableImp()->addExisting(record);
        }
        outcome = added == Tarn::eOk ? u"Added" : u"Could not re-add";
        if (added == Tarn::eOk)
            info->errorsFixed(1);
    }
    info->printError(record, u"Not in Table", u"", outcome);
}

// A return of 0 from reportNameChange ends the check. Other values count as one error, whatever
// their size, and fixing replaces the whole name with a new AUDIT_I name instead of mending the
// old one.
void auditName(KoDbSymbolTableRecord* record, KoDbAuditInfo* info)
{
    KoDbImpSymbolTableRecord& imp = *record->recordImp();
    const std::u16string name(imp.name());
    if (imp.reportNameChange(info, name.c_str(), name.c_str()) == 0)
        return;
    info->errorsFound(1);
    if (!info->fixErrors() || !record->isWriteEnabled())
        return;
    const std::u16string renamed = uniqueName(u"AUDIT_I");
    imp.assignName(renamed.c_str());
    // The table finds records through an index keyed by a hash of the name, so it has to hear of
    // the rename; otherwise the record would stay filed under its old name.
    kodb::notifyOwnerSymbolTable(imp);
    info->errorsFixed(1);
    kodb::reportAuditLine(info, kodb::formatMessage(kodb::msg::recordAuditRenamed, renamed.c_str()).c_str());
}

// An entry's record must open and be owned by the table; a wrong owner is reported and, when fixing, set right.
// False for a record that does not open (other than an erased or missing one), which is reported and counted.
bool auditEntry(KoDbSymbolTable* table, KoDbObjectId id, KoDbAuditInfo* info)
{
    // The same condition as in auditEntries, which empties the slot after a return of false. The
    // two must agree, or the message would say "was removed." of an entry that stays.
    const bool fix = info->fixErrors() && table->isWriteEnabled();
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened =
        kodbOpenKoDbObject(object, id, info->fixErrors() ? KoDb::kForWrite : KoDb::kForRead);
    // A record that someone else holds open is there all the same: it is looked at where it stands.
    bool held = false;
    if (opened == Tarn::eWasOpenForRead || opened == Tarn::eWasOpenForWrite || opened == Tarn::eWasOpenForNotify ||
        opened == Tarn::eAtMaxReaders)
        held = id.stub()->getObject(object) == Tarn::eOk && object;
    if (opened != Tarn::eOk && !held) {
        // An erased record still has its place in the table, so its entry is no error, and true
        // tells auditEntries to leave the slot alone.
        if (opened == Tarn::eWasErased || opened == Tarn::ePermanentlyErased || opened == Tarn::eNullObjectId)
            return true;
        info->printError(table, u"Invalid Entry", u"", fix ? u"was removed." : u"");
        info->errorsFound(1);
        return false;
    }
    if (object->ownerId() != table->objectId()) {
        KoString name;
        KoString moved;
        (void)name.format(u"%s, Owner Id", handleText(id).c_str());
        (void)moved.format(u"(%s-->%s)", handleText(object->ownerId()).c_str(), handleText(table->objectId()).c_str());
        info->printError(name.kwszPtr(), object->ownerId().isNull() ? u"Is Null" : u"!= table Id", u"",
                         moved.kwszPtr());
        info->errorsFound(1);
        // A held record was reached through its stub and not opened here, so it is not modified:
        // its wrong owner is counted as found and stays.
        if (fix && !held && object->isWriteEnabled() && object->setOwnerId(table->objectId()) == Tarn::eOk)
            info->errorsFixed(1);
    }
    // Closing a held record would end an open that belongs to someone else.
    if (!held)
        (void)object->close();
    return true;
}

// Each entry must hold its record once, open, and be owned by this table.
void auditEntries(KoDbSymbolTable* table, KoDbAuditInfo* info)
{
    KoDbImpSymbolTable& imp = *table->tableImp();
    const bool fix = info->fixErrors() && table->isWriteEnabled();
    // The edits go into a copy while the table's own list stays as it was, because the last step
    // compares the two slot by slot to tell entries emptied here from those that were null before.
    std::vector<KoDbObjectId> records = imp.records();
    bool changed = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const KoDbObjectId id = records[i];
        if (id.isNull())
            continue;
        // The first appearance is kept. With ids A, B, A and fixing on, i = 0 empties slot 2, and
        // the null check above skips that slot when i reaches it.
        for (std::size_t later = i + 1; later < records.size(); ++later) {
            if (records[later] != id)
                continue;
            info->printError(table, u"Id", u"Repeated in table.", u"Remove it");
            info->errorsFound(1);
            if (fix) {
                records[later] = KoDbObjectId::kNull;
                changed = true;
                info->errorsFixed(1);
            }
        }
        // auditEntry has already counted the error as found; the fix is counted here, where the
        // slot is emptied.
        if (!auditEntry(table, id, info) && fix) {
            records[i] = KoDbObjectId::kNull;
            changed = true;
            info->errorsFixed(1);
        }
    }
    // The built-in entries kept beside the array (ByLayer and ByBlock of the linetypes, the two spaces of the
    // blocks) must open and be owned by the table too; an entry that does not open has no place to be emptied.
    for (std::int32_t which = 0; which < imp.specialCount(); ++which) {
        const KoDbObjectId id = imp.specialId(which);
        if (!id.isNull())
            (void)auditEntry(table, id, info);
    }
    if (changed) {
        // Entries taken out leave no hole behind: the records after them move up.
        std::vector<KoDbObjectId> kept;
        // A slot is dropped when it held an id before and is null now. For A, B, A with the repeat
        // emptied, both halves of the test fail at slot 2, and A, B remain. A slot that was null
        // from the start passes by the second half.
        for (std::size_t i = 0; i < records.size(); ++i)
            if (!records[i].isNull() || imp.records()[i].isNull())
                kept.push_back(records[i]);
        imp.resetRecords(std::move(kept));
    }
}

// Records of equal names, or one record listed twice, are reported; when fixing the later one is renamed or
// taken out.
void auditDuplicateNames(KoDbSymbolTable* table, KoDbAuditInfo* info)
{
    KoDbImpSymbolTable& imp = *table->tableImp();
    struct Entry
    {
        KoDbObjectId id;
        std::u16string name;
    };
    // One list holds the table's records in order, followed by the special records from position
    // count() on. A null id or a record that does not open still takes a position, with an empty
    // name, so that when the list is built a position below count() is also the index in the
    // table.
    std::vector<Entry> entries;
    for (std::int32_t index = 0; index < imp.count(); ++index) {
        const KoDbObjectId id = imp.idAt(index);
        std::u16string name;
        KoDbObject* object = nullptr;
        if (!id.isNull() && kodbOpenKoDbObject(object, id, KoDb::kForRead) == Tarn::eOk) {
            // Records that the table lets share their names (anonymous and layout blocks) clash by id only.
            if (auto* record = KoDbSymbolTableRecord::cast(object); record && imp.isOrdinaryRecord(record))
                name = record->recordImp()->name();
            (void)object->close();
        }
        entries.push_back({id, name});
    }
    for (std::int32_t which = 0; which < imp.specialCount(); ++which)
        entries.push_back({imp.specialId(which), imp.specialName(which) ? imp.specialName(which) : u""});
    const std::size_t listed = static_cast<std::size_t>(imp.count());
    auto clashes = [&](std::size_t first, std::size_t later, bool& sameId) {
        // Null ids do not match each other and empty names match nothing, so empty slots raise no
        // clash, and a record listed without a name can clash by id alone.
        sameId = !entries[later].id.isNull() && entries[first].id == entries[later].id;
        const bool sameName = !entries[later].name.empty() && !entries[first].name.empty() &&
                              kodb::compareNames(entries[first].name.c_str(), entries[later].name.c_str()) == 0;
        return sameId || sameName;
    };
    for (std::size_t later = 0; later < listed; ++later) {
        bool sameId = false;
        bool found = false;
        // An entry is compared with the listed ones before it and with the special records, so a
        // clashing pair of listed entries is reported for its later member. With names X, Y, X and
        // one special record, later = 2 may be tested against positions 0, 1 and 3; the match at 0
        // ends the search, which leaves sameId describing that match.
        for (std::size_t first = 0; first < entries.size() && !found; ++first)
            found = (first < later || first >= listed) && clashes(first, later, sameId);
        if (!found)
            continue;
        // An entry that is no record is reported without one.
        KoDbSymbolTableRecord* record = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, entries[later].id, KoDb::kForWrite);
        if (opened != Tarn::eOk && opened != Tarn::eNotThatKindOfClass)
            continue;
        kodbiReportDuplicateRecord(table, info, !sameId, sameId, static_cast<std::int32_t>(later), record,
                                   entries[later].name.c_str());
        // Fixing may have renamed the record. The name is read back so that the entries after it
        // are not compared with a name it no longer has.
        if (record && !sameId)
            entries[later].name = record->recordImp()->name();
        if (record)
            (void)record->close();
    }
}

// Kinds without a case of their own share the last message, so a kind added to the enumeration
// gets that text until it is given a case.
kodb::MessageId refillMessageOf(kodb::AuditTableKind kind)
{
    using Kind = kodb::AuditTableKind;
    switch (kind) {
    case Kind::kBlock: return kodb::msg::refilledBlockRecord;
    case Kind::kLayer: return kodb::msg::refilledLayerRecord;
    case Kind::kLinetype: return kodb::msg::refilledLinetypeRecord;
    case Kind::kTextStyle: return kodb::msg::refilledTextStyleRecord;
    case Kind::kView: return kodb::msg::refilledViewRecord;
    case Kind::kViewport: return kodb::msg::refilledViewportRecord;
    case Kind::kRegApp: return kodb::msg::refilledRegAppRecord;
    case Kind::kDimStyle: return kodb::msg::refilledDimStyleRecord;
    case Kind::kUcs: return kodb::msg::refilledUcsRecord;
    default: return kodb::msg::refilledVxRecord;
    }
}

} // namespace

// PASS1 looks at the record's own data: the base object and the description. Other passes look at
// its ties: a leftover reference block, the owner, the place in the table, and last the name.
Tarn::ErrorStatus KoDbSymbolTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return Tarn::eOk;
    KoDbImpSymbolTableRecord& imp = *recordImp();
    // Records of references are the reference's concern. A record that is not one but still names a reference's
    // block is the one finding about it.
    if (imp.isDependent())
        return Tarn::eOk;
    // Captured ahead of the first finding, because before.result() derives the returned status
    // from these counts; taken later, it would miss what was found in between.
    const kodb::AuditCounts before(auditInfo);
    if (!imp.xrefBlockId().isNull() && auditInfo->auditPass() != KoDbAuditInfo::PASS1) {
        auditInfo->printError(this, u"ParentXREF", u"Not NULL", u"Set to NULL");
        auditInfo->errorsFound(1);
        if (auditInfo->fixErrors() && isWriteEnabled() && imp.setXrefBlockId(KoDbObjectId::kNull) == Tarn::eOk)
            auditInfo->errorsFixed(1);
    }
    if (auditInfo->auditPass() == KoDbAuditInfo::PASS1) {
        const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
        if (base == Tarn::eUnrecoverableErrors)
            return base;
        auditDescription(this, auditInfo);
        return before.result(auditInfo);
    }
    KoDbDatabase* db = database();
    if (db) {
        const KoDbObjectId tableId = tableIdOfKind(db, isA());
        bool isTable = false;
        const kodb::AuditTableKind kind = kodb::auditTableKindOf(isA(), isTable);
        if (kind != kodb::AuditTableKind::kNone) {
            // Without a table for its kind the record has nowhere to belong, so the audit stops
            // here and the name is not checked.
            if (tableId.isNull())
                return Tarn::eUnrecoverableErrors;
            // A table id that names an object of another class, or a table of another kind, holds no records and
            // owns none: the record keeps the owner it has.
            KoDbSymbolTable* table = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(table, tableId, KoDb::kForRead);
            if (opened != Tarn::eOk && opened != Tarn::eNotThatKindOfClass)
                return Tarn::eUnrecoverableErrors;
            // A failed cast at opening leaves the table null, and a table of the wrong kind is
            // closed and set to null here. Both cases then go on alike: no change of owner, no
            // membership check and no base audit, just the name check.
            if (bool tableIsTable = false; table && kodb::auditTableKindOf(table->isA(), tableIsTable) != kind) {
                (void)table->close();
                table = nullptr;
            }
            if (table && ownerId() != tableId && auditInfo->fixErrors() && isWriteEnabled())
                (void)setOwnerId(tableId);
            bool held = false;
            if (table) {
                auditMembership(this, table, auditInfo);
                // Asked again because auditMembership may have added the record a moment ago. A
                // record that could not be added skips the base audit.
                held = table->has(objectId());
                (void)table->close();
            }
            if (held) {
                const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
                if (base == Tarn::eUnrecoverableErrors)
                    return base;
            }
        }
    }
    // Also reached by a record without a database or of a class without a table kind. It comes
    // after auditMembership, which may have assigned an AUDIT_I name, so the name judged here is
    // the current one.
    auditName(this, auditInfo);
    return before.result(auditInfo);
}

// A table gets the full audit when it is the one its database keeps for the kind, or when it has
// no database. A second table of the same kind returns eOk untouched, and a kind without a table
// is unrecoverable, except for the font table, which gets the base audit.
Tarn::ErrorStatus KoDbSymbolTable::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return Tarn::eOk;
    if (KoDbDatabase* db = database()) {
        const KoDbObjectId own = tableIdOfKind(db, isA());
        if (own.isNull())
            return isFontTable(*this) ? KoDbObject::audit(auditInfo) : Tarn::eUnrecoverableErrors;
        if (own != objectId())
            return Tarn::eOk;
    }
    return kodbiAuditSymbolTableWithRecords(this, auditInfo);
}

// The order of the steps outside PASS1 matters. auditEntries takes out repeated ids and entries
// that do not open, kodbiRecreateMissingRecords refills slots that are still bad, and
// auditDuplicateNames comes last so that it also sees the names of the refilled records.
Tarn::ErrorStatus kodbiAuditSymbolTableWithRecords(KoDbSymbolTable* table, KoDbAuditInfo* info)
{
    if (!table || !info)
        return Tarn::eOk;
    const kodb::AuditCounts before(info);
    // The qualified call runs the base class audit directly. A plain audit() call would dispatch
    // by the table's class, and KoDbSymbolTable::audit leads back into this function.
    const Tarn::ErrorStatus base = table->KoDbObject::audit(info);
    if (base == Tarn::eUnrecoverableErrors)
        return base;
    if (info->auditPass() != KoDbAuditInfo::PASS1) {
        auditEntries(table, info);
        (void)kodbiRecreateMissingRecords(table, info);
        auditDuplicateNames(table, info);
    }
    return before.result(info);
}

// Reports one clash and, when fixing, settles it in one of two ways: remove erases the slot at
// index, otherwise the record is renamed. byName chooses the wording alone, so callers must keep
// it in step with remove; auditDuplicateNames passes them as opposites.
void kodbiReportDuplicateRecord(KoDbSymbolTable* table, KoDbAuditInfo* info, bool byName, bool remove,
                                std::int32_t index, KoDbSymbolTableRecord* record, const char16_t* name)
{
    if (!table || !info)
        return;
    info->errorsFound(1);
    std::u16string line = byName ? u"\nDuplicate name \"" : u"\nDuplicate internal index \"";
    line += name ? name : u"";
    line += u"\" in (";
    line += table->isA()->name();
    line += u") symbol table.";
    kodb::reportAuditLine(info, line.c_str());
    // Both ways of fixing change the table, so one that is open for read is upgraded first. If
    // that fails, the error stays found and unfixed.
    if (!info->fixErrors() || (!table->isWriteEnabled() && table->upgradeOpen() != Tarn::eOk))
        return;
    KoDbImpSymbolTable& imp = *table->tableImp();
    if (remove) {
        std::vector<KoDbObjectId> records = imp.records();
        // An index outside the current list erases nothing, and no fix is counted.
        if (index >= 0 && static_cast<std::size_t>(index) < records.size()) {
            records.erase(records.begin() + index);
            imp.resetRecords(std::move(records));
            info->errorsFixed(1);
        }
        return;
    }
    // A name clash whose entry is no symbol table record arrives with null: it has been reported,
    // but there is nothing to rename.
    if (!record)
        return;
    KoDbImpSymbolTableRecord& state = *record->recordImp();
    std::u16string renamed;
    KoDbObjectId existing;
    // uniqueName is not told which table the name is for, so each candidate is looked up here and
    // another is drawn while the table still finds it.
    do {
        renamed = uniqueName(u"AUDIT_D");
    } while (imp.getAt(renamed.c_str(), existing, true) == Tarn::eOk);
    state.setCachedIndex(-4);
    state.assignName(renamed.c_str());
    state.setCachedIndex(-1);
    // With the cached index back at -1, the record's own answer is compared with the slot it was
    // found in. A difference is a second error, found and fixed at once because index is stored
    // just below, so such a record adds 2 to both counts.
    if (state.index() != index) {
        info->errorsFound(1);
        info->errorsFixed(1);
    }
    state.setCachedIndex(index);
    kodb::notifyOwnerSymbolTable(state);
    info->errorsFixed(1);
    kodb::reportAuditLine(info, kodb::formatMessage(kodb::msg::recordAuditDuplicateRenamed, renamed.c_str()).c_str());
}

// Puts new records in slots that are null, cannot be reached or hold an object of the wrong class,
// so the other records keep their indexes. Nothing is examined or reported unless errors are being
// fixed.
Tarn::ErrorStatus kodbiRecreateMissingRecords(KoDbSymbolTable* table, KoDbAuditInfo* info)
{
    if (!table || !info)
        return Tarn::eInvalidInput;
    bool isTable = false;
    const kodb::AuditTableKind kind = kodb::auditTableKindOf(table->isA(), isTable);
    KoRxClass* recordClass = kodb::auditRecordClassOf(kind);
    if (!recordClass || !info->fixErrors())
        return Tarn::eOk;
    KoDbImpSymbolTable& imp = *table->tableImp();
    for (std::int32_t index = 0; index < imp.count(); ++index) {
        const KoDbObjectId id = imp.idAt(index);
        KoDbObject* object = nullptr;
        bool bad = id.isNull();
        // An erased record may fail to load and still own its slot, so a failure makes the slot
        // bad only when the id is not erased.
        if (!bad && id.stub()->getObject(object) != Tarn::eOk)
            bad = !id.isErased();
        if (!bad && object && !object->isKindOf(recordClass))
            bad = true;
        if (!bad)
            continue;
        if (!table->isWriteEnabled() && table->upgradeOpen() != Tarn::eOk)
            return Tarn::eOk;
        imp.setAuditDummyAtIndex(index, recordClass);
        const KoDbObjectId made = imp.idAt(index);
        // setAuditDummyAtIndex does nothing for a class that makes no record. The unchanged id
        // shows this, and the slot is passed over without being counted.
        if (made == id)
            continue;
        KoDbObject* record = nullptr;
        // The new record starts out erased, so it is opened with erased objects allowed. It gets
        // its $RECOVER name first and is then brought back by erase(false), so it does not become
        // live unnamed.
        if (kodbOpenKoDbObject(record, made, KoDb::kForWrite, true) == Tarn::eOk) {
            if (auto* named = KoDbSymbolTableRecord::cast(record)) {
                named->recordImp()->assignName(uniqueName(u"$RECOVER").c_str());
                if (named->isErased())
                    (void)named->erase(false);
            }
            (void)record->close();
        }
        // Both counts rise together because a slot that gets this far has already been refilled.
        info->errorsFound(1);
        info->errorsFixed(1);
        kodb::reportAuditLine(info,
                              kodb::formatMessage(refillMessageOf(kind), static_cast<std::int32_t>(index)).c_str());
        if (KoDbImpAuditInfo::getImp(info)->getIOT())
            (void)info->updateObject(made.handle(), false, true, false, true, true, false, true, nullptr, recordClass,
                                     made);
    }
    return Tarn::eOk;
}
