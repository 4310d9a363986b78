// The audit context: its counters and switches, its report lines and the recover index.

#include "database/audit/audit_info_imp.h"

#include <kodb/database/audit/audit_recreate.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>

#include <string>

#include "database/core/database_imp.h"
#include "runtime/host/audit_reports.h"

namespace {

// Null becomes an empty view, because building a string view from a null pointer is undefined. The
// report code can therefore pass on absent columns as they come.
std::u16string_view textOf(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

void sendLine(KoDbAuditInfo* info, const std::u16string& line, std::int32_t toCommandLine)
{
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        host->auditPrintReport(info, line.c_str(), toCommandLine);
}

std::u16string padLeft(std::u16string_view text, std::size_t width)
{
    std::u16string out;
    // Text as wide as the column or wider is kept whole. The test also keeps the unsigned
    // subtraction below from wrapping round to a huge count.
    if (text.size() < width)
        out.assign(width - text.size(), u' ');
    out.append(text);
    return out;
}

std::u16string padRight(std::u16string_view text, std::size_t width)
{
    std::u16string out(text);
    if (out.size() < width)
        out.append(width - out.size(), u' ');
    return out;
}

// The value column ends at character 33 and the validation column is 21 wide.
constexpr std::size_t kValueEnd = 32;
constexpr std::size_t kValidationWidth = 21;

// Lays out one report line in columns. A name of 8 characters with a value of 3 gives 8, a space
// and the value padded to 24, so the value ends at character 33. The validation column and the
// default value follow.
void fourpart(KoDbAuditInfo* info, const char16_t* name, const char16_t* value, const char16_t* validation,
              const char16_t* defaultValue)
{
    const std::u16string_view nameText = textOf(name);
    const std::u16string_view valueText = textOf(value);
    std::u16string tail = u" ";
    tail += padRight(textOf(validation), kValidationWidth);
    tail += u' ';
    tail += textOf(defaultValue);
    // A pair too long for one line is split: the name goes alone, then the value padded to 33 on
    // the next line, so the later columns still line up. Past this test the name has at most 32
    // characters, so the subtraction below cannot wrap.
    if (nameText.size() + valueText.size() > kValueEnd) {
        sendLine(info, std::u16string(nameText), 1);
        sendLine(info, padLeft(valueText, kValueEnd + 1) + tail, 1);
        return;
    }
    std::u16string line(nameText);
    line += u' ';
    line += padLeft(valueText, kValueEnd - nameText.size());
    sendLine(info, line + tail, 1);
}

// Finds the record of a handle, or adds an empty one when create is set. Null means that there is
// none or that the index did not take the new one, which is then deleted here since nobody else
// holds it.
IndirectObjectRecord* recordOf(KoDbRecoverIndex& index, KoDbHandle handle, bool create)
{
    if (IndirectObjectRecord* record = index.find(handle))
        return record;
    if (!create)
        return nullptr;
    auto* record = new IndirectObjectRecord;
    if (index.add(handle, record) != Tarn::eOk) {
        delete record;
        return nullptr;
    }
    return record;
}

bool derivesFrom(const KoRxClass* aClass, const KoRxClass* required)
{
    return aClass && required && (aClass == required || aClass->isDerivedFrom(required));
}

// The recreator is an extension looked up on the required class, so that class decides how its
// missing objects are made good. Null when the class is null or has no such extension.
KoDbAuditRecreatePE* recreatorOf(KoRxClass* aClass)
{
    return aClass ? KoDbAuditRecreatePE::cast(aClass->queryX(KoDbAuditRecreatePE::desc())) : nullptr;
}

// A substitute made for the required class stands in under its own handle.
Tarn::ErrorStatus useSubstitute(KoDbAuditInfo* info, KoDbRecoverIndex& index, KoDbObjectId id, KoDbObjectId& result,
                                KoRxClass* required, KoDbDatabase* database)
{
    KoDbAuditRecreatePE* recreator = recreatorOf(required);
    KoDbObjectId substitute;
    if (!recreator || !recreator->substituteId(substitute, id, required, database, info) || substitute.isNull())
        return Tarn::eNullObjectId;
    // The record is filed under the substitute's own handle, not under the bad one, so a later
    // fetch of the bad handle does not find this mapping. A record that cannot be made does not
    // spoil the answer.
    if (IndirectObjectRecord* record = recordOf(index, substitute.handle(), true)) {
        record->mapped = 1;
        record->mappedClass = required;
        record->replacement = substitute;
    }
    result = substitute;
    return Tarn::eOk;
}

// A replacement made by the recreator takes the place of the bad handle, unless it got an id of its own.
bool placeReplacement(KoDbObject* replacement, KoDbObjectId id, KoDbObjectId& result)
{
    if (!replacement->objectId().isNull()) {
        result = replacement->objectId();
        return true;
    }
    KoDbStub* stub = id.stub();
    KoDbImpDatabase* database = KoDbImpDatabase::of(id.originalDatabase());
    if (!database || stub->residentObject())
        return false;
    // The stub is emptied first: addKoDbObjectAtKoDbHandle takes a handle only when its stub
    // answers ePermanentlyErased, and an object still found there would give eHandleInUse.
    stub->setRawTarget(0);
    stub->setErased(false);
    KoDbObjectId placed;
    if (database->addKoDbObjectAtKoDbHandle(&placed, replacement, id.nonForwardedHandle(), true) != Tarn::eOk)
        return false;
    result = id;
    return true;
}

} // namespace

// ---- the context ----

A_Flags* KoDbImpAuditInfo::coreInfo(KoDbAuditInfo* info)
{
    KoDbImpAuditInfo* imp = getImp(info);
    return imp ? imp->core() : nullptr;
}

// Only the pointer changes hands. No counts are copied either way, and the lent flags must live
// until they are taken back with null.
void KoDbImpAuditInfo::setCoreInfo(KoDbAuditInfo* info, A_Flags* flags)
{
    if (KoDbImpAuditInfo* imp = getImp(info))
        imp->mCore = flags;
}

bool KoDbImpAuditInfo::createIOT(KoDbDatabase* database)
{
    if (mIndex)
        return false;
    mIndex = std::make_unique<KoDbRecoverIndex>();
    mIndexedDatabase = database;
    return true;
}

std::unordered_map<std::uint64_t, bool>& KoDbImpAuditInfo::orphanedObjects()
{
    const std::int32_t fixes = core()->numFixes;
    // The stale map is cleared on the next call, not at the moment of the fix, so callers should
    // ask again after a fix rather than keep the reference. With entries learnt at 0 fixes,
    // errorsFixed(1) makes 1 differ from 0 and the map starts empty.
    if (mOrphanedPass != passesBegun || mOrphanedFixes != fixes) {
        mOrphaned.clear();
        mOrphanedPass = passesBegun;
        mOrphanedFixes = fixes;
    }
    return mOrphaned;
}

// The context owns the index it is given, and the previous one is deleted. The indexed database is
// kept for a new index and forgotten only with null.
bool KoDbImpAuditInfo::setIOT(KoDbRecoverIndex* index)
{
    mIndex.reset(index);
    if (!index)
        mIndexedDatabase = nullptr;
    return true;
}

KoDbAuditInfo::KoDbAuditInfo() : mImp(new KoDbImpAuditInfo(this)) {}

KoDbAuditInfo::~KoDbAuditInfo()
{
    delete mImp;
}

bool KoDbAuditInfo::fixErrors() const
{
    return (mImp->core()->flags & A_Flags::kFixErrors) != 0;
}

KoDbAuditInfo::AuditPass KoDbAuditInfo::auditPass() const
{
    return (mImp->core()->flags & A_Flags::kPassOne) != 0 ? PASS1 : PASS2;
}

void KoDbAuditInfo::setFixErrors(bool fix)
{
    A_Flags* core = mImp->core();
    // The switches share one word with the pass and regeneration bits, so only this bit is set or
    // cleared.
    core->flags = fix ? (core->flags | A_Flags::kFixErrors) : (core->flags & ~std::uint32_t{A_Flags::kFixErrors});
}

void KoDbAuditInfo::setAuditPass(AuditPass pass)
{
    // Counted on every call, even when the same pass is set again, so that orphanedObjects()
    // forgets what it learnt before. The count lives outside the flags, so lending others does not
    // disturb it.
    ++mImp->passesBegun;
    A_Flags* core = mImp->core();
    core->flags = pass == PASS1 ? (core->flags | A_Flags::kPassOne) : (core->flags & ~std::uint32_t{A_Flags::kPassOne});
}

void KoDbAuditInfo::errorsFound(std::int32_t n)
{
    // Zero and negative counts are ignored, so the totals do not fall through this call.
    // AuditCounts relies on differences: errors going from 3 to 5 and fixes from 1 to 3 give 2 and
    // 2, hence eFixedAllErrors.
    if (n > 0)
        mImp->core()->numErrors += n;
}

void KoDbAuditInfo::errorsFixed(std::int32_t n)
{
    if (n > 0)
        mImp->core()->numFixes += n;
}

std::int32_t KoDbAuditInfo::numErrors() const
{
    return mImp->core()->numErrors;
}

std::int32_t KoDbAuditInfo::numFixes() const
{
    return mImp->core()->numFixes;
}

std::int32_t KoDbAuditInfo::numEntities() const
{
    return mImp->core()->numEntities;
}

void KoDbAuditInfo::incNumEntities()
{
    ++mImp->core()->numEntities;
}

void KoDbAuditInfo::resetNumEntities()
{
    mImp->core()->numEntities = 0;
}

void KoDbAuditInfo::requestRegen()
{
    mImp->core()->flags |= A_Flags::kRegenRequested;
}

bool KoDbAuditInfo::regenRequested() const
{
    return (mImp->core()->flags & A_Flags::kRegenRequested) != 0;
}

// ---- report lines ----

void KoDbAuditInfo::printError(const char16_t* name, const char16_t* value, const char16_t* validation,
                               const char16_t* defaultValue)
{
    fourpart(this, name, value, validation, defaultValue);
}

// Names the object by its class and handle, in the form Class(2F), and then uses the same columns
// as the overload for plain names.
void KoDbAuditInfo::printError(const KoDbObject* object, const char16_t* value, const char16_t* validation,
                               const char16_t* defaultValue)
{
    if (!object) {
        fourpart(this, u"Object", value, validation, defaultValue);
        return;
    }
    char16_t handleText[KoDbHandle::kTextCapacity];
    KoDbHandle handle;
    object->getKoDbHandle(handle);
    handle.getIntoAsciiBuffer(handleText);
    std::u16string name(textOf(object->isA()->name()));
    name += u'(';
    name += handleText;
    name += u')';
    fourpart(this, name.c_str(), value, validation, defaultValue);
}

// Reports progress only at multiples of 100: a count of 250 prints nothing, 300 prints, and so
// does 0. The format must take exactly one integer, the count.
void KoDbAuditInfo::printNumEntities(const char16_t* format)
{
    const std::int32_t count = numEntities();
    if (!format || count % 100 != 0)
        return;
    printct(nullptr, format, count);
    char16_t line[256];
    if (asprintf_s(line, 256, format, count) < 0)
        return;
    sendLine(this, line, 0);
}

// ---- the recover index ----

Tarn::ErrorStatus KoDbAuditInfo::registerObject(KoDbHandle handle, bool exists, KoRxClass* objectClass)
{
    if (handle.isNull())
        return Tarn::eInvalidInput;
    if (!mImp->getIOT())
        mImp->createIOT(nullptr);
    KoDbRecoverIndex& index = *mImp->getIOT();
    // The first registration wins. A handle that already has a record, even one made by
    // updateObject or fetchObject, is refused and its record stays as it was.
    if (index.find(handle))
        return Tarn::eHandleInUse;
    IndirectObjectRecord* record = recordOf(index, handle, true);
    if (!record)
        return Tarn::eOutOfMemory;
    record->objectClass = objectClass;
    record->mappedClass = objectClass;
    record->exists = exists ? 1 : 0;
    // An object that was read starts out mapped to its own class; one that was not read waits for
    // fetchObject to find something for it.
    record->mapped = exists ? 1 : 0;
    if (exists) {
        if (KoDbImpDatabase* database = KoDbImpDatabase::of(mImp->indexedDatabase())) {
            KoDbStub* stub = nullptr;
            const Tarn::ErrorStatus found = database->handleTable().findOrAdd(stub, handle);
            if (found == Tarn::eOutOfMemory)
                return found;
            if (found == Tarn::eOk)
                record->replacement = KoDbObjectId(stub);
        }
    }
    return Tarn::eOk;
}

// Each set flag decides whether the matching value is written, so a null class or replacement can
// be stored on purpose while other fields stay untouched. A handle without a record gets one.
Tarn::ErrorStatus KoDbAuditInfo::updateObject(KoDbHandle handle, bool setExists, bool setMapped, bool setClass,
                                              bool setMappedClass, bool setReplacement, bool exists, bool mapped,
                                              KoRxClass* objectClass, KoRxClass* mappedClass, KoDbObjectId replacement)
{
    if (handle.isNull())
        return Tarn::eInvalidInput;
    if (!mImp->getIOT())
        mImp->createIOT(nullptr);
    IndirectObjectRecord* record = recordOf(*mImp->getIOT(), handle, true);
    if (!record)
        return Tarn::eOutOfMemory;
    if (setExists)
        record->exists = exists ? 1 : 0;
    if (setMapped)
        record->mapped = mapped ? 1 : 0;
    if (setClass)
        record->objectClass = objectClass;
    if (setMappedClass)
        record->mappedClass = mappedClass;
    if (setReplacement)
        record->replacement = replacement;
    return Tarn::eOk;
}

// Answers with an id that can serve as the required class. It tries the object as read, then an
// earlier mapping, then a recreated object, and last a substitute; what it settles on is recorded
// for later fetches.
Tarn::ErrorStatus KoDbAuditInfo::fetchObject(KoDbObjectId id, KoDbObjectId& result, KoRxClass* required,
                                             bool allowErased, bool createIfMissing, bool quiet)
{
    result.setNull();
    KoDbRecoverIndex* index = mImp->getIOT();
    // Without a class to check against, an index or leave to fix, the id passes through unchecked
    // with eOk, even when it is null.
    if (!required || !index || !fixErrors()) {
        result = id;
        return Tarn::eOk;
    }
    KoDbDatabase* database = mImp->indexedDatabase();
    if (id.isNull())
        return useSubstitute(this, *index, id, result, required, database);
    if (!id.isValid())
        return Tarn::eInvalidInput;
    // The index knows only its own database. An id from elsewhere is handed back together with an
    // error, so callers must look at the status and not just at the result.
    if (id.originalDatabase() != database) {
        result = id;
        return quiet ? Tarn::eNotImplementedYet : Tarn::eNullObjectPointer;
    }
    if (id.stub()->isForwarding()) {
        result = id;
        return Tarn::eOk;
    }
    // An object in memory is the best evidence of its class, so the record is brought up to date
    // from it. For an unregistered handle this makes a record with mapped 1 and exists 0, which
    // the mapped branch below then judges.
    if (KoDbObject* resident = id.stub()->residentObject()) {
        if (IndirectObjectRecord* record = recordOf(*index, id.handle(), true)) {
            record->mapped = 1;
            record->mappedClass = resident->isA();
            record->replacement = id;
        }
    }
    IndirectObjectRecord* record = index->find(id.handle());
    if (record) {
        if (id.isErased() && !allowErased)
            return Tarn::eWasErased;
        // A record without a class as read fits any required class.
        if (record->exists && (!record->objectClass || derivesFrom(record->objectClass, required))) {
            result = id;
            return Tarn::eOk;
        }
        if (record->mapped) {
            if (derivesFrom(record->mappedClass, required)) {
                result = record->replacement;
                return Tarn::eOk;
            }
            // Differing classes mean that the handle already stands for something else, and it
            // cannot serve as two types. When both are the same, nothing has replaced the object
            // yet, and creation below may still be tried.
            if (record->mappedClass != record->objectClass) {
                char16_t handleText[KoDbHandle::kTextCapacity];
                id.handle().getIntoAsciiBuffer(handleText);
                KoString opening;
                opening.format(u"Attempt to map handle %s to object type (", handleText);
                std::u16string line = opening.kwszPtr();
                line += textOf(required->name());
                line += u") failed; it was already mapped to type (";
                line += textOf(record->mappedClass ? record->mappedClass->name() : nullptr);
                line += u"). Handle set to NULL";
                fourpart(this, line.c_str(), nullptr, nullptr, nullptr);
                return Tarn::eNullObjectPointer;
            }
        }
    }
    if (!createIfMissing)
        return Tarn::eNullObjectPointer;

    KoDbAuditRecreatePE* recreator = recreatorOf(required);
    KoDbObject* replacement = nullptr;
    if (recreator && recreator->recreateObject(replacement, id, required, database, this) && replacement) {
        KoDbObjectId placed;
        if (!placeReplacement(replacement, id, placed)) {
            // Without an id the replacement belongs to no database, so it must be freed here; one
            // with an id is left to its database.
            if (replacement->objectId().isNull())
                delete replacement;
            return Tarn::eNullObjectId;
        }
        // The caller gets only an id, so the object must not stay open behind it.
        if (replacement->isWriteEnabled() || replacement->isReadEnabled())
            (void)replacement->close();
        result = placed;
        if (IndirectObjectRecord* mappedRecord = recordOf(*index, id.handle(), true)) {
            // Only a handle that had no record is now marked as read; a known one keeps what the
            // reading found.
            if (!record)
                mappedRecord->exists = 1;
            mappedRecord->mappedClass = required;
            mappedRecord->mapped = 1;
            mappedRecord->replacement = placed;
        }
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus substituted = useSubstitute(this, *index, id, result, required, database);
    if (substituted == Tarn::eOk)
        return Tarn::eOk;
    // With mapped at 0, a later fetch skips the clash test above and may try again to make a
    // replacement.
    if (IndirectObjectRecord* unmapped = recordOf(*index, id.handle(), true)) {
        unmapped->replacement = KoDbObjectId::kNull;
        unmapped->mappedClass = required;
        unmapped->mapped = 0;
    }
    return Tarn::eNullObjectId;
}

namespace kodb {

void markAuditReportPrinted(KoDbAuditInfo* info)
{
    if (KoDbImpAuditInfo* imp = KoDbImpAuditInfo::getImp(info))
        imp->setAlreadyReported(true);
}

} // namespace kodb
