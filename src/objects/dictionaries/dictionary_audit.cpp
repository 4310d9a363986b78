// The audit of a dictionary: entries that do not open or are of the wrong class, entries owned elsewhere or not
// watched by the dictionary, and ids listed under two keys.

#include <kodb/objects/dictionaries/dictionary.h>

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/audit/audit_info_imp.h"
#include "objects/dictionaries/dictionary_imp.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

KoDbImpDictionary* impOf(const KoDbDictionary* dictionary)
{
    return static_cast<KoDbImpDictionary*>(dictionary->imp());
}

/// Takes the first entry of the id out of the index, its iterators moved on; false when there is none.
bool dropEntry(KoDbDictionary& dictionary, KoDbObjectId id)
{
    KoDbImpDictionary* imp = impOf(&dictionary);
    const auto entry = imp->findId(id);
    if (entry == imp->index().end())
        return false;
    dictionary.assertWriteEnabled();
    imp->entryLeaving(entry);
    imp->index().erase(entry);
    return true;
}

/// Pass two: each entry must open, be of the class the dictionary requires, be owned by it and watched by it.
std::int32_t auditEntries(KoDbDictionary& dictionary, KoDbAuditInfo& info)
{
    const bool fix = info.fixErrors();
    std::vector<std::pair<std::u16string, KoDbObjectId>> entries(impOf(&dictionary)->index().begin(),
                                                                 impOf(&dictionary)->index().end());
    const KoRxClass* required = impOf(&dictionary)->requiredEntryClass;
    // The owner chains of nested dictionaries overlap: what one walk learnt serves the next.
    const auto orphaned = [&info](KoDbObjectId id, KoDbDatabase* database) {
        return kodb::isOrphaned(id, database, info.imp()->orphanedObjects());
    };
    const bool dictionaryOrphaned = orphaned(dictionary.objectId(), dictionary.database());
    std::int32_t found = 0;
    for (const auto& [key, id] : entries) {
        KoDbObject* entry = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(entry, id, KoDb::kForRead, false);
        if (status == Tarn::eOk && required && !entry->isKindOf(required)) {
            (void)entry->close();
            entry = nullptr;
            status = Tarn::eNotThatKindOfClass;
        }
        if (status != Tarn::eOk) {
            ++found;
            info.errorsFound(1);
            info.printError(&dictionary, key.c_str(), tarnErrorStatusText(status), fix ? u"Delete Entry" : u"");
            if (fix && dropEntry(dictionary, id))
                info.errorsFixed(1);
            continue;
        }
        const KoDbObjectId owner = entry->ownerId();
        if (dictionaryOrphaned || !orphaned(owner, dictionary.database())) {
            (void)entry->close();
            continue;
        }
        if (owner != dictionary.objectId()) {
            ++found;
            info.errorsFound(1);
            info.printError(entry, u"Owner Id", owner.isNull() ? u"Is Null" : u"!= Dictionary Id",
                            fix ? u"Fix it" : u"");
            if (fix && entry->upgradeOpen() == Tarn::eOk && entry->setOwnerId(dictionary.objectId()) == Tarn::eOk)
                info.errorsFixed(1);
        }
        if (!entry->hasPersistentReactor(dictionary.objectId())) {
            ++found;
            info.errorsFound(1);
            info.printError(entry, u"Dictionary Reactor", u"Missing", fix ? u"Attach it" : u"");
            if (fix && (entry->isWriteEnabled() || entry->upgradeOpen() == Tarn::eOk)) {
                // Closed before a refusal for want of memory goes on.
                try {
                    entry->addPersistentReactor(dictionary.objectId());
                } catch (...) {
                    (void)entry->close();
                    throw;
                }
                info.errorsFixed(1);
            }
        }
        (void)entry->close();
    }
    return found;
}

/// Pass one: an id listed under a second key is one error; when fixing, one of its entries goes.
std::int32_t auditDuplicates(KoDbDictionary& dictionary, KoDbAuditInfo& info)
{
    const bool fix = info.fixErrors();
    std::set<KoDbObjectId> seen;
    std::vector<KoDbObjectId> duplicates;
    for (const auto& [key, id] : impOf(&dictionary)->index()) {
        if (seen.insert(id).second)
            continue;
        info.errorsFound(1);
        info.printError(&dictionary, key.c_str(), tarnErrorStatusText(Tarn::eDuplicateIndex),
                        fix ? u"Delete Entry" : u"");
        duplicates.push_back(id);
    }
    if (fix)
        for (const KoDbObjectId id : duplicates)
            if (!dictionary.has(id) || dictionary.remove(id) == Tarn::eOk)
                info.errorsFixed(1);
    return static_cast<std::int32_t>(duplicates.size());
}

} // namespace

void kodb::setRequiredEntryClass(KoDbDictionary& dictionary, const KoRxClass* entryClass)
{
    impOf(&dictionary)->requiredEntryClass = entryClass;
}

Tarn::ErrorStatus KoDbDictionary::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
    if (!auditInfo)
        return base;
    const std::int32_t found = auditInfo->auditPass() == KoDbAuditInfo::PASS2 ? auditEntries(*this, *auditInfo)
                                                                              : auditDuplicates(*this, *auditInfo);
    if (base != Tarn::eOk)
        return base;
    if (found == 0)
        return Tarn::eOk;
    return auditInfo->fixErrors() ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}
