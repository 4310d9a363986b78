// The audit of a block table record: its markers, the agreement of its anonymous flag with its name, its layout
// and its draw-order table.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/block_table/messages.h"
#include "database/core/database_imp.h"
#include "foundation/strings/ascii_case.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <memory>
#include <string>

namespace {

constexpr const char16_t* kSortentsKey = u"TARN_SORTENTS";

struct AuditCounts
{
    KoDbAuditInfo& info;
    void found() { info.errorsFound(1); }
    void fixed() { info.errorsFixed(1); }
};

// A name that the owner table does not hold yet, made from the base.
std::u16string freeName(const KoDbBlockTableRecord& record, const char16_t* base)
{
    KoDbObjectPointer<KoDbBlockTable> table(record.ownerId(), KoDb::kForRead);
    for (;;) {
        std::unique_ptr<char16_t[]> made(KoDbImpSymbolTableRecord::getUniqueName(base));
        if (table.status() != Tarn::eOk || !table->has(made.get()))
            return made.get();
    }
}

// A marker that is there must be this block's; one that does not open as such a marker is dropped, and a new one
// made when fixing.
void auditMarker(KoDbBlockTableRecord& record, AuditCounts counts, bool begin)
{
    KoDbImpBlockTableRecord& state = *record.blockImp();
    KoDbAuditInfo& info = counts.info;
    const KoDbObjectId id = begin ? state.blockBeginId() : state.blockEndId();
    // A block makes its markers when they are first asked for: a null id is not a finding.
    if (id.isNull())
        return;
    const auto forget = [&] {
        record.assertWriteEnabled();
        begin ? state.setBlockBegin(nullptr) : state.setBlockEnd(nullptr);
    };
    KoDbObject* marker = nullptr;
    const KoRxClass* kind = begin ? KoDbBlockBegin::desc() : KoDbBlockEnd::desc();
    if (kodbOpenKoDbObject(marker, id, KoDb::kForRead, kind) == Tarn::eOk) {
        const bool ours = marker->ownerId() == record.objectId();
        (void)marker->close();
        if (ours)
            return;
        info.printError(&record, begin ? u"BlockBegin" : u"BlockEnd", u"Not ours", u"Null");
    } else {
        info.printError(&record, begin ? u"BlockBegin Id" : u"BlockEnd Id", u"Invalid", u"Null");
    }
    counts.found();
    if (!info.fixErrors())
        return;
    forget();
    counts.fixed();
    // Opening the marker of a block that has none makes it.
    Tarn::ErrorStatus made = Tarn::eOk;
    if (begin) {
        KoDbBlockBegin* fresh = nullptr;
        made = record.openBlockBegin(fresh, KoDb::kForRead);
        if (made == Tarn::eOk)
            (void)fresh->close();
    } else {
        KoDbBlockEnd* fresh = nullptr;
        made = record.openBlockEnd(fresh, KoDb::kForRead);
        if (made == Tarn::eOk)
            (void)fresh->close();
    }
    if (made == Tarn::eOk)
        info.printError(&record, u"", begin ? u"Block Begin Null or invalid;" : u"Block End Null or invalid;",
                        u"Replaced");
}

void auditAnonymousName(KoDbBlockTableRecord& record, AuditCounts counts)
{
    KoDbImpBlockTableRecord& state = *record.blockImp();
    KoDbAuditInfo& info = counts.info;
    const std::u16string name = state.name();
    std::int32_t position = 0;
    char16_t letter = 0;
    std::int32_t number = 0;
    bool dependent = false;
    const bool anonymousForm =
        KoDbSymbolUtilities::getAnonymousNameInfo(position, letter, number, dependent, name.c_str());
    if (anonymousForm != state.isAnonymous()) {
        counts.found();
        KoString line;
        kodb::reportAuditLine(&info,
                              line.format(kodb::messageText(kodb::msg::anonymousFlagMismatch), name.c_str()).kwszPtr());
        const std::u16string renamed = freeName(record, u"AUDIT_I");
        if (info.fixErrors()) {
            counts.fixed();
            record.assertWriteEnabled();
            state.setAnonymous(false);
            (void)state.setName(renamed.c_str());
            KoString done;
            kodb::reportAuditLine(
                &info, done.format(kodb::messageText(kodb::msg::blockRenamedByAudit), renamed.c_str()).kwszPtr());
        }
        return;
    }
    if (!anonymousForm)
        return;
    // The number of an anonymous block is its index, added when the name is read: a stored name holds none, and
    // a star with M or P alone would be taken for a space's name.
    const bool spaceLetter = letter == u'M' || letter == u'm' || letter == u'P' || letter == u'p';
    const bool trailing = static_cast<std::size_t>(position) < name.size();
    if (!trailing && !spaceLetter)
        return;
    const std::u16string fixedName = spaceLetter ? std::u16string(u"*N") : name.substr(0, position);
    counts.found();
    const std::u16string quoted = u"\"" + fixedName + u"\"";
    info.printError(&record, u"Name", u"Invalid anonymous name", quoted.c_str());
    if (info.fixErrors()) {
        counts.fixed();
        record.assertWriteEnabled();
        (void)state.setName(fixedName.c_str());
    }
}

bool isReservedSpace(const KoDbDatabase* database, KoDbObjectId block)
{
    return database && !block.isNull() &&
           (block == database->imp()->modelSpaceId() || block == database->imp()->paperSpaceId());
}

// A layout's new name: it is also free in the block table, since the block may take it too.
std::u16string clashFreeName(const KoDbBlockTableRecord& record, const KoDbDictionary& layouts)
{
    std::u16string name = freeName(record, u"AUDIT_E");
    while (layouts.has(name.c_str())) {
        std::unique_ptr<char16_t[]> made(KoDbImpSymbolTableRecord::getUniqueName(u"AUDIT_F"));
        name = made.get();
    }
    return name;
}

// Renames a layout whose dictionary is already open: without an owner it does not reach for its entry.
Tarn::ErrorStatus renameLayout(KoDbLayout& layout, const std::u16string& name)
{
    const KoDbObjectId owner = layout.ownerId();
    (void)layout.setOwnerId(KoDbObjectId::kNull);
    const Tarn::ErrorStatus status = layout.setLayoutName(name.c_str());
    (void)layout.setOwnerId(owner);
    return status;
}

// A block that gives its name up for a layout's: an index of -4 lets a space's name be replaced.
Tarn::ErrorStatus renameBlock(KoDbBlockTableRecord& block, const std::u16string& name)
{
    block.assertWriteEnabled();
    KoDbImpBlockTableRecord& state = *block.blockImp();
    state.setCachedIndex(-4);
    const Tarn::ErrorStatus status = state.setName(name.c_str());
    state.setCachedIndex(-1);
    return status;
}

// The layout dictionary holds another layout under this layout's name. Either the two layouts are one block's,
// and the one outside the dictionary goes, or one of the two (with its block, unless that is a space) takes a new
// name.
Tarn::ErrorStatus settleLayoutNameClash(KoDbBlockTableRecord& record, KoDbLayout& layout, KoDbDictionary& layouts,
                                        const std::u16string& name, KoDbAuditInfo& info)
{
    KoDbObjectId otherId;
    if (const Tarn::ErrorStatus status = layouts.getAt(name.c_str(), otherId); status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbLayout> other(otherId, KoDb::kForWrite, true);
    if (other.status() != Tarn::eOk)
        return other.status();
    const std::u16string renamed = clashFreeName(record, layouts);
    KoDbObjectId otherBlock;
    KoDbObjectId thisBlock;
    (void)info.fetchObject(other->getBlockTableRecordId(), otherBlock, KoDbBlockTableRecord::desc(), true, false);
    (void)info.fetchObject(record.objectId(), thisBlock, KoDbBlockTableRecord::desc(), true, false);
    KoDbDatabase* database = record.database();
    const bool thisReserved = isReservedSpace(database, record.objectId());
    const bool otherReserved = isReservedSpace(database, otherBlock);
    KoDbObjectId entry;
    if (otherBlock == thisBlock) {
        Tarn::ErrorStatus status = layout.setBlockTableRecordId(KoDbObjectId::kNull);
        if (status == Tarn::eOk)
            status = layout.erase();
        if (status == Tarn::eOk && other->isErased())
            status = other->erase(false);
        if (status == Tarn::eOk)
            status = other->setBlockTableRecordId(record.objectId());
        return status;
    }
    if (!thisReserved) {
        Tarn::ErrorStatus status = renameBlock(record, renamed);
        if (status == Tarn::eOk)
            status = layouts.setAt(renamed.c_str(), &layout, entry);
        return status == Tarn::eOk ? renameLayout(layout, renamed) : status;
    }
    if (otherReserved) {
        const Tarn::ErrorStatus status = layouts.setAt(renamed.c_str(), &layout, entry);
        return status == Tarn::eOk ? renameLayout(layout, renamed) : status;
    }
    // This record is a space and keeps its name: the other layout and its block move aside. This layout stays
    // outside the dictionary until the next audit finds the name free.
    KoDbObjectPointer<KoDbBlockTableRecord> otherRecord(otherBlock, KoDb::kForWrite, true);
    if (otherRecord.status() != Tarn::eOk)
        return otherRecord.status();
    if (const Tarn::ErrorStatus status = renameBlock(*otherRecord, renamed); status != Tarn::eOk)
        return status;
    if (!layouts.setName(name.c_str(), renamed.c_str()))
        return Tarn::eDuplicateKey;
    return renameLayout(*other, renamed);
}

void auditLayoutLink(KoDbBlockTableRecord& record, AuditCounts counts)
{
    KoDbAuditInfo& info = counts.info;
    const KoDbObjectId layoutId = record.getLayoutId();
    if (layoutId.isNull())
        return;
    KoDbObjectPointer<KoDbLayout> layout(layoutId, info.fixErrors() ? KoDb::kForWrite : KoDb::kForRead, true);
    if (layout.status() != Tarn::eOk)
        return;
    const char16_t* repair = info.fixErrors() ? u"Fix it" : u"";
    if (layout->getBlockTableRecordId() != record.objectId()) {
        counts.found();
        info.printError(&record, u"Layout", u"Doesn't point to BTR", repair);
        if (info.fixErrors() && layout->setBlockTableRecordId(record.objectId()) == Tarn::eOk)
            counts.fixed();
    }
    KoDbDatabase* database = record.database();
    KoDbObjectPointer<KoDbDictionary> layouts(database ? database->layoutDictionaryId() : KoDbObjectId::kNull,
                                              info.fixErrors() ? KoDb::kForWrite : KoDb::kForRead, true);
    char16_t* held = nullptr;
    if (layouts.status() != Tarn::eOk || layouts->nameAt(layoutId, held) == Tarn::eOk) {
        delete[] held;
        return;
    }
    counts.found();
    info.printError(&record, u"Layout", u"Not in Layout Dictionary", repair);
    if (!info.fixErrors())
        return;
    const std::u16string name = layout->getLayoutName() ? layout->getLayoutName() : u"";
    KoDbObjectId entry;
    if (!layouts->has(name.c_str())) {
        if (layouts->setAt(name.c_str(), layout.object(), entry) == Tarn::eOk)
            counts.fixed();
        return;
    }
    // Another layout holds the name. When settling that fails, this layout takes the entry over.
    if (settleLayoutNameClash(record, *layout, *layouts, name, info) == Tarn::eOk ||
        layouts->setAt(name.c_str(), layout.object(), entry) == Tarn::eOk)
        counts.fixed();
}

void auditDrawOrder(KoDbBlockTableRecord& record, AuditCounts counts)
{
    KoDbAuditInfo& info = counts.info;
    KoDbObjectId tableId;
    if (record.blockImp()->getSortentsTableId(tableId, false) != Tarn::eOk || tableId.isNull())
        return;
    KoDbObject* table = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(table, tableId, KoDb::kForRead);
    bool corrupted = false;
    if (opened == Tarn::eOk) {
        corrupted = !table->isKindOf(KoDbSortentsTable::desc());
        (void)table->close();
        if (!corrupted)
            return;
        counts.found();
        info.printError(&record, u"Draw Order Data", u"Has been corrupted", u"Remove it");
    }
    if (!info.fixErrors())
        return;
    KoDbObjectPointer<KoDbDictionary> dictionary(record.extensionDictionary(), KoDb::kForWrite);
    KoDbObjectId removed;
    if (dictionary.status() == Tarn::eOk && dictionary->remove(kSortentsKey, removed) == Tarn::eOk && corrupted)
        counts.fixed();
}

} // namespace

Tarn::ErrorStatus KoDbBlockTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return KoDbSymbolTableRecord::audit(auditInfo);
    const std::int32_t errorsBefore = auditInfo->numErrors();
    const std::u16string_view name = blockImp()->name();
    if (isDependent() || name.find(u'|') != std::u16string_view::npos || isFromExternalReference())
        return Tarn::eOk;
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::audit(auditInfo);
    const AuditCounts counts{*auditInfo};
    const bool secondPass = auditInfo->auditPass() == KoDbAuditInfo::PASS2;
    if (secondPass) {
        auditMarker(*this, counts, true);
        auditMarker(*this, counts, false);
    }
    auditAnonymousName(*this, counts);
    if (secondPass && isLayout())
        auditLayoutLink(*this, counts);
    blockImp()->entities().compact();
    if (secondPass)
        auditDrawOrder(*this, counts);
    if (base != Tarn::eOk)
        return base;
    if (auditInfo->numErrors() == errorsBefore)
        return Tarn::eOk;
    return auditInfo->fixErrors() ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}

std::int32_t KoDbImpBlockTableRecord::reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                                       const char16_t* newName) const
{
    std::int32_t reported = KoDbImpSymbolTableRecord::reportNameChange(audit, oldName, newName);
    if (!oldName || !newName)
        return reported;
    const std::u16string_view after = newName;
    std::int32_t position = 0;
    char16_t letter = 0;
    std::int32_t number = 0;
    bool dependent = false;
    const bool space = after == u"*Model_Space" || after == u"*Paper_Space" ||
                       (after.size() >= 12 && kodb::equalsAsciiNoCase(after.substr(0, 12), u"*Paper_Space"));
    if (space || KoDbSymbolUtilities::getAnonymousNameInfo(position, letter, number, dependent, newName) ||
        kodb::checkSymbolName(newName, false, false, true) == Tarn::eOk)
        return reported;
    KoString line;
    kodb::reportAuditLine(audit, line.format(kodb::messageText(kodb::msg::invalidBlockRecordName), oldName).kwszPtr());
    return reported + 1;
}
