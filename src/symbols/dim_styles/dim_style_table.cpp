#include <kodb/database/core/database.h>
#include <kodb/database/core/lock.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/ids/reference_check.h"
#include "symbols/dim_styles/dim_style_imp.h"
#include "symbols/tables/typed_table_access.h"

#include <algorithm>
#include <memory>
#include <string_view>

KORX_CONS_DEFINE_MEMBERS(KoDbDimStyleTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")

namespace {

constexpr std::size_t kRecentLimit = 6;

// The groups of the "KoDbDimStyleTable" subclass: the count of recent styles, then each of them.
enum Group : std::int16_t {
    kGroupRecentCount = 71,
    kGroupRecentStyle = 340,
};

KoDbImpDimStyleTable& tableState(const KoDbDimStyleTable& table)
{
    return *static_cast<KoDbImpDimStyleTable*>(table.tableImp());
}

bool versionBelow(KoDbZsfFiler* filer, KoDb::KoDbZsfVersion limit)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    return filer->zsfVersion(version, maintenance) != Tarn::eOk || version < limit;
}

bool ztxVersionBelow(KoDbZtxFiler* filer, KoDb::KoDbZsfVersion limit)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    return filer->zsfVersion(version, maintenance) == Tarn::eOk && version < limit;
}

// While the style is changed, a thread that holds no document lock takes one for the time.
class TemporaryLock
{
public:
    explicit TemporaryLock(KoDbDatabase* database)
    {
        const KoDbImpLock* lock = KoDbImpDatabase::of(database)->documentLock();
        if (lock && lock->myLockMode(false) == KoAp::kNotLocked &&
            kodbSetLocked(database, KoAp::kWrite, u"Tarn_DynDimStyle") == Tarn::eOk)
            mDatabase = database;
    }
    ~TemporaryLock()
    {
        if (mDatabase)
            (void)kodbSetUnlocked(mDatabase);
    }
    TemporaryLock(const TemporaryLock&) = delete;
    TemporaryLock& operator=(const TemporaryLock&) = delete;

private:
    KoDbDatabase* mDatabase = nullptr;
};

KoDbDatabase* databaseOrWorking(KoDbDatabase* database)
{
    if (database)
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

KoDbDimStyleTable::KoDbDimStyleTable() : KoDbSymbolTable(new KoDbImpDimStyleTable(this)) {}

KoDbDimStyleTable::~KoDbDimStyleTable() = default;

KoDbObjectId KoDbDimStyleTable::tableIdIn(const KoDbDatabase& database)
{
    return kodb::dimStyleTableIdOf(&database);
}

Tarn::ErrorStatus KoDbDimStyleTable::getAt(const char16_t* name, KoDbDimStyleTableRecord*& record, KoDb::OpenMode mode,
                                           bool openErased) const
{
    return kodb::openTableRecord(*this, name, record, mode, openErased);
}

Tarn::ErrorStatus KoDbDimStyleTable::add(KoDbObjectId& id, KoDbDimStyleTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    assertWriteEnabled();
    const Tarn::ErrorStatus status = tableImp()->addRecord(id, record, true);
    if (status == Tarn::eOk)
        (void)static_cast<KoDbImpDimStyleTableRecord*>(record->recordImp())->data.setDatabase(database());
    return status;
}

Tarn::ErrorStatus KoDbDimStyleTable::add(KoDbDimStyleTableRecord* record)
{
    KoDbObjectId id;
    return add(id, record);
}

Tarn::ErrorStatus KoDbDimStyleTable::newIterator(KoDbDimStyleTableIterator*& iterator, bool atBeginning,
                                                 bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbDimStyleTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

const std::vector<KoDbObjectId>& KoDbDimStyleTable::recentStyles() const
{
    return tableState(*this).recent;
}

Tarn::ErrorStatus KoDbDimStyleTable::addRecentStyle(KoDbObjectId id)
{
    assertWriteEnabled();
    if (id.isNull())
        return Tarn::eInvalidInput;
    std::vector<KoDbObjectId>& recent = tableState(*this).recent;
    if (!recent.empty() && recent.front() == id)
        return Tarn::eOk;
    recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
    recent.insert(recent.begin(), id);
    if (recent.size() > kRecentLimit)
        recent.resize(kRecentLimit);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimStyleTable::removeRecentStyle(KoDbObjectId id)
{
    assertWriteEnabled();
    if (id.isNull())
        return Tarn::eInvalidInput;
    std::vector<KoDbObjectId>& recent = tableState(*this).recent;
    const auto found = std::find(recent.begin(), recent.end(), id);
    if (found == recent.end())
        return Tarn::eKeyNotFound;
    recent.erase(found);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimStyleTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x2B9E64D3, 0x7F10, 0x4A86, {0xB5, 0x2C, 0x61, 0x0E, 0x93, 0x4D, 0xA7, 0x18}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimStyleTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTable::zsfOutFields(filer);
    if (status != Tarn::eOk || versionBelow(filer, KoDb::kZsf2000) || filer->filerType() == KoDb::kPurgeFiler)
        return status;
    const std::vector<KoDbObjectId>& recent = recentStyles();
    (void)filer->writeUInt8(static_cast<std::uint8_t>(recent.size() & 0xFF));
    for (const KoDbObjectId id : recent)
        (void)filer->writeHardPointerId(KoDbHardPointerId(id));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDimStyleTable::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbSymbolTable::zsfInFields(filer);
    if (status != Tarn::eOk || versionBelow(filer, KoDb::kZsf2000) || filer->filerType() == KoDb::kPurgeFiler)
        return status;
    assertWriteEnabled();
    std::uint8_t count = 0;
    if (filer->readUInt8(&count) != Tarn::eOk)
        return filer->filerStatus();
    std::vector<KoDbObjectId>& recent = tableState(*this).recent;
    recent.clear();
    recent.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i) {
        KoDbHardPointerId id;
        const Tarn::ErrorStatus read = filer->readHardPointerId(&id);
        if (read == Tarn::eUnknownHandle) {
            // A style the file does not hold is left out of the list.
            filer->setFilerStatus(Tarn::eOk);
            continue;
        }
        if (read != Tarn::eOk)
            return filer->filerStatus();
        recent.push_back(id);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDimStyleTable::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTable::ztxOutFields(filer);
    if (status != Tarn::eOk || ztxVersionBelow(filer, KoDb::kZsf2000))
        return status;
    const std::vector<KoDbObjectId>& recent = recentStyles();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbDimStyleTable");
    (void)filer->writeInt16(kGroupRecentCount, static_cast<std::int16_t>(recent.size()));
    for (const KoDbObjectId id : recent)
        (void)filer->writeObjectId(kGroupRecentStyle, id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDimStyleTable::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbSymbolTable::ztxInFields(filer);
    if (status != Tarn::eOk || ztxVersionBelow(filer, KoDb::kZsf2000))
        return status;
    assertWriteEnabled();
    if (!filer->atSubclassData(u"KoDbDimStyleTable"))
        return filer->filerStatus();
    std::vector<KoDbObjectId>& recent = tableState(*this).recent;
    recent.clear();
    recent.reserve(kRecentLimit);
    // The groups handed out stay the filer's.
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype != kGroupRecentStyle)
            continue;
        KoDbObjectId id;
        if (kodbGetObjectId(id, item.resval.rlname) == Tarn::eOk && !id.isNull())
            recent.push_back(id);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDimStyleTableIterator::getRecord(KoDbDimStyleTableRecord*& record, KoDb::OpenMode mode,
                                                       bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

// The table of a database

namespace kodb {

KoDbObjectId dimStyleTableIdOf(const KoDbDatabase* database)
{
    return database ? headerOf(database).filedObject(KoDbHeader::FiledObject::kDimStyleTable) : KoDbObjectId();
}

Tarn::ErrorStatus openDimStyleTable(const KoDbDatabase* database, KoDbDimStyleTable*& table, KoDb::OpenMode mode)
{
    table = nullptr;
    const KoDbObjectId id = dimStyleTableIdOf(database);
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbDimStyleTable* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode);
    if (status == Tarn::eOk)
        table = object;
    return status;
}

Tarn::ErrorStatus markDimStyleUsed(KoDbDatabase* database, KoDbObjectId styleId)
{
    // Only a style of the drawing's own joins its recent styles.
    if (styleId.isNull() || kodb::checkOwnReference(database, styleId) != Tarn::eOk)
        return Tarn::eInvalidInput;
    KoDbDimStyleTableRecord* record = nullptr;
    if (kodbOpenDimStyleTableRecord(record, styleId, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eInvalidInput;
    const bool dependent = record->isDependent();
    (void)record->close();
    if (dependent)
        return Tarn::eInvalidInput;
    const KoDbObjectId listed = dimStyleParentOf(database, styleId);
    KoDbDimStyleTable* table = nullptr;
    const Tarn::ErrorStatus opened = openDimStyleTable(database, table, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus added = table->addRecentStyle(listed.isNull() ? styleId : listed);
    (void)table->close();
    return added;
}

KoDbObjectId dimStyleParentOf(KoDbDatabase* database, KoDbObjectId childId)
{
    static constexpr std::u16string_view kSuffixes[] = {u"0", u"2", u"3", u"4", u"6", u"7", u"SF", u"SH", u"HC"};
    if (childId.isNull())
        return childId;
    KoDbDimStyleTableRecord* object = nullptr;
    if (kodbOpenKoDbObject(object, childId, KoDb::kForRead) != Tarn::eOk)
        return childId;
    const char16_t* text = nullptr;
    (void)object->getName(text);
    const std::u16string name = text ? text : u"";
    (void)object->close();
    const auto dollar = name.rfind(u'$');
    if (dollar == std::u16string::npos || dollar == 0)
        return childId;
    const std::u16string_view suffix = std::u16string_view(name).substr(dollar + 1);
    if (std::find(std::begin(kSuffixes), std::end(kSuffixes), suffix) == std::end(kSuffixes))
        return childId;
    KoDbDimStyleTable* table = nullptr;
    if (openDimStyleTable(database ? database : childId.database(), table, KoDb::kForRead) != Tarn::eOk)
        return childId;
    KoDbObjectId parent;
    const std::u16string parentName = name.substr(0, dollar);
    const bool found = table->getAt(parentName.c_str(), parent) == Tarn::eOk;
    (void)table->close();
    return found ? parent : childId;
}

} // namespace kodb

Tarn::ErrorStatus kodbOpenDimStyleTableRecord(KoDbDimStyleTableRecord*& record, KoDbObjectId id, KoDb::OpenMode mode,
                                              bool openErased)
{
    record = nullptr;
    KoDbDimStyleTableRecord* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode, openErased);
    if (status == Tarn::eOk)
        record = object;
    return status;
}

KoDbObjectId kodbGetDynDimStyleId(KoDbDatabase* database)
{
    database = databaseOrWorking(database);
    KoDbObjectId result;
    KoDbDimStyleTable* table = nullptr;
    if (!database || kodb::openDimStyleTable(database, table, KoDb::kForRead) != Tarn::eOk)
        return result;
    KoDbObjectId found;
    if (table->getAt(u"DYNDIM", found, true) == Tarn::eOk) {
        const TemporaryLock lock(database);
        KoDbObject* record = nullptr;
        if (kodbOpenKoDbObject(record, found, KoDb::kForWrite, true) == Tarn::eOk) {
            Tarn::ErrorStatus status = Tarn::eOk;
            if (record->isErased())
                status = record->erase(false);
            (void)record->close();
            if (status == Tarn::eOk)
                result = found;
        }
    }
    if (result.isNull()) {
        const TemporaryLock lock(database);
        auto* record = new KoDbDimStyleTableRecord;
        if (record->setName(u"DYNDIM") == Tarn::eOk && table->upgradeOpen() == Tarn::eOk &&
            table->add(result, record) == Tarn::eOk) {
            (void)record->close();
        } else {
            result.setNull();
            delete record;
        }
    }
    (void)table->close();
    return result;
}
