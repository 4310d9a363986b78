// The view, viewport, UCS and VX tables: thin kinds of the symbol table with their iterators.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "database/filers/id_ref_queue.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/tables/typed_table_access.h"

#include <vector>

// Defines four table classes, each a thin typed layer over the common symbol table: lookup by
// name, iteration, the table's id in a database and a class Guid. Each constructor creates an
// implementation object, and later calls that add or list records reach it through tableImp().
// Typed opening goes through shared kodb helpers, so the record classes differ while the steps
// stay the same. The viewport and VX tables let names repeat, and the viewport table also files
// references to its active configuration when it is written.
KORX_CONS_DEFINE_MEMBERS(KoDbViewTable, KoDbAbstractViewTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbViewportTable, KoDbAbstractViewTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbUCSTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbVXTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")

namespace {

// The id comes from the database header, so finding a table does not open it. The four tableIdIn
// methods differ only in the FiledObject value they pass here.
KoDbObjectId filedTable(const KoDbDatabase& database, KoDbHeader::FiledObject which)
{
    return KoDbImpDatabase::of(&database)->header().filedObject(which);
}

} // namespace

/// What the view and viewport tables share.
class KoDbImpAbstractViewTable : public KoDbImpSymbolTable
{
public:
    using KoDbImpSymbolTable::KoDbImpSymbolTable;
};

class KoDbImpViewTable : public KoDbImpAbstractViewTable
{
public:
    explicit KoDbImpViewTable(KoDbViewTable* owner) : KoDbImpAbstractViewTable(owner, KoDbTableKind::kView, 0, u"VIEW")
    {}
};

// Views

KoDbViewTable::KoDbViewTable() : KoDbAbstractViewTable(new KoDbImpSymbolTable(this, KoDbTableKind::kView, 0, u"VIEW"))
{}

KoDbViewTable::~KoDbViewTable() = default;

KoDbObjectId KoDbViewTable::tableIdIn(const KoDbDatabase& database)
{
    return filedTable(database, KoDbHeader::FiledObject::kViewTable);
}

// The type of the record parameter selects what openTableRecord opens, so callers get a
// KoDbViewTableRecord without a cast of their own. The open mode and openErased are passed on
// unchanged.
Tarn::ErrorStatus KoDbViewTable::getAt(const char16_t* name, KoDbViewTableRecord*& record, KoDb::OpenMode mode,
                                       bool openErased) const
{
    return kodb::openTableRecord(*this, name, record, mode, openErased);
}

// The nothrow form of new yields null when memory runs out, so adoptTableIterator is handed that
// null instead of an exception leaving this method. The newIterator methods of the other tables
// follow the same pattern.
Tarn::ErrorStatus KoDbViewTable::newIterator(KoDbViewTableIterator*& iterator, bool atBeginning, bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbViewTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

Tarn::ErrorStatus KoDbViewTable::getClassID(kodb::platform::Guid* classId) const
{
    // A null classId is allowed: nothing is written and the call still returns eOk.
    if (classId)
        *classId = kodb::platform::Guid{0x2E3F8F60, 0x1B7D, 0x4C92, {0x8D, 0x11, 0x5A, 0x0C, 0x7E, 0x93, 0x42, 0xB6}};
    return Tarn::eOk;
}

// The iterator itself is passed as the position, so the record opened is the one it stands on.
Tarn::ErrorStatus KoDbViewTableIterator::getRecord(KoDbViewTableRecord*& record, KoDb::OpenMode mode,
                                                   bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

// Viewports

/// The viewport table keeps configurations: several records of one name.
class KoDbImpViewportTable : public KoDbImpAbstractViewTable
{
public:
    explicit KoDbImpViewportTable(KoDbViewportTable* owner)
        : KoDbImpAbstractViewTable(owner, KoDbTableKind::kViewport, 0, u"VPORT")
    {}
    // Even an add through the generic table takes a record whose name is there already.
    bool isOrdinaryRecord(const KoDbSymbolTableRecord*) const override { return false; }
};

namespace {

// Uses the same comparison call as the exchange reader of viewport records, so both recognise the
// active name by one rule.
bool isActiveRecordName(const char16_t* name)
{
    return koutCompareStringLocale(name, kodbActiveViewportName) == 0;
}

} // namespace

// The implementation has to be a KoDbImpViewportTable, because its isOrdinaryRecord override is
// what lets a name repeat. It receives this before the base class is constructed, so its
// constructor may keep the pointer but must not call into the table.
KoDbViewportTable::KoDbViewportTable() : KoDbAbstractViewTable(new KoDbImpViewportTable(this)) {}

KoDbViewportTable::~KoDbViewportTable() = default;

KoDbObjectId KoDbViewportTable::tableIdIn(const KoDbDatabase& database)
{
    return filedTable(database, KoDbHeader::FiledObject::kViewportTable);
}

Tarn::ErrorStatus KoDbViewportTable::getAt(const char16_t* name, KoDbViewportTableRecord*& record, KoDb::OpenMode mode,
                                           bool openErased) const
{
    return kodb::openTableRecord(*this, name, record, mode, openErased);
}

// The overload without an id ends here too, so the arguments given to addRecord for a new viewport
// record are chosen in one place.
Tarn::ErrorStatus KoDbViewportTable::add(KoDbObjectId& id, KoDbSymbolTableRecord* record)
{
    return tableImp()->addRecord(id, record, false);
}

Tarn::ErrorStatus KoDbViewportTable::add(KoDbSymbolTableRecord* record)
{
    // addRecord needs somewhere to put the new id; this local receives it and is dropped for
    // callers that do not want it.
    KoDbObjectId id;
    return add(id, record);
}

// Goes to addRecord directly rather than through add, because it has to pass true as the fourth
// argument, which add leaves at its default.
Tarn::ErrorStatus KoDbViewportTable::addExisting(KoDbSymbolTableRecord* record)
{
    KoDbObjectId id;
    return tableImp()->addRecord(id, record, false, true);
}

Tarn::ErrorStatus KoDbViewportTable::newIterator(KoDbViewportTableIterator*& iterator, bool atBeginning,
                                                 bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbViewportTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

Tarn::ErrorStatus KoDbViewportTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x6A1C4D27, 0x93E0, 0x4F58, {0xB2, 0x7E, 0x0D, 0x41, 0x8F, 0x26, 0xC3, 0x5A}};
    return Tarn::eOk;
}

// For copy, deep clone, purge and wblock clone filers, references to the active records are added
// before the base class writes its fields. Any other filer type, or an empty table, goes straight
// to the base class. An error on the way returns early, so the base fields are then not written.
Tarn::ErrorStatus KoDbViewportTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    const KoDb::FilerType type = filer->filerType();
    const bool carriesActive = type == KoDb::kCopyFiler || type == KoDb::kDeepCloneFiler || type == KoDb::kPurgeFiler ||
                               type == KoDb::kWblockCloneFiler;
    const std::vector<KoDbObjectId>& records = tableImp()->records();
    if (carriesActive && !records.empty()) {
        // The last "*Active" configuration travels with the table and counts as used.
        KoDbIdRefQueue queue;
        bool queued = false;
        // The walk runs from the end and takes one unbroken run of active records. With the
        // records *Active, Left, *Active, *Active it queues the fourth and the third, then stops
        // at Left, so the first is not queued. Other names after the run are passed over, because
        // queued is still false when they are met.
        for (auto at = records.rbegin(); at != records.rend(); ++at) {
            // Null and erased ids are skipped before opening, and they do not end a run that has
            // already begun.
            if (at->isNull() || at->isErased())
                continue;
            KoDbObjectPointer<KoDbSymbolTableRecord> record(*at, KoDb::kForRead);
            if (record.status() != Tarn::eOk) {
                // The failure is stored in the filer as well as returned, so code that looks only
                // at the filer's status sees it too.
                filer->setFilerStatus(record.status());
                return record.status();
            }
            const char16_t* name = nullptr;
            (void)record->getName(name);
            if (isActiveRecordName(name)) {
                // A hard pointer is the kind of reference that keeps its target from being purged.
                queue.add(*at, KoDbReferenceKind::kHardPointer);
                queued = true;
            } else if (queued) {
                break;
            }
        }
        // Without an active record there is nothing to refer to, and the filer gets no empty
        // queue.
        if (queued) {
            const Tarn::ErrorStatus added = filer->addReferences(queue);
            if (added != Tarn::eOk)
                return added;
        }
    }
    return KoDbSymbolTable::zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbViewportTableIterator::getRecord(KoDbViewportTableRecord*& record, KoDb::OpenMode mode,
                                                       bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

// Returns the null id for a null database, when tilemode is off, when the table cannot be opened,
// or when it has no active record. Callers therefore need to test the id before opening it.
KoDbObjectId kodbGetCurVportTableRecordId(KoDbDatabase* database)
{
    if (!database || !database->tilemode())
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(*database), KoDb::kForRead);
    KoDbObjectId id;
    // The order of the two tests matters: the table pointer is used only once its status is known
    // to be eOk.
    if (table.status() != Tarn::eOk || table->getAt(kodbActiveViewportName, id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// Named coordinate systems

class KoDbImpUCSTable : public KoDbImpSymbolTable
{
public:
    // Unlike the viewport and VX tables, this one does not override isOrdinaryRecord, so the
    // answer of the base class holds for named coordinate systems.
    explicit KoDbImpUCSTable(KoDbUCSTable* owner) : KoDbImpSymbolTable(owner, KoDbTableKind::kUcs, 0, u"UCS") {}
};

KoDbUCSTable::KoDbUCSTable() : KoDbSymbolTable(new KoDbImpUCSTable(this)) {}

KoDbUCSTable::~KoDbUCSTable() = default;

KoDbObjectId KoDbUCSTable::tableIdIn(const KoDbDatabase& database)
{
    return filedTable(database, KoDbHeader::FiledObject::kUcsTable);
}

Tarn::ErrorStatus KoDbUCSTable::getAt(const char16_t* name, KoDbUCSTableRecord*& record, KoDb::OpenMode mode,
                                      bool openErased) const
{
    return kodb::openTableRecord(*this, name, record, mode, openErased);
}

Tarn::ErrorStatus KoDbUCSTable::newIterator(KoDbUCSTableIterator*& iterator, bool atBeginning, bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbUCSTableIterator, iterator, atBeginning, skipDeleted);
}

Tarn::ErrorStatus KoDbUCSTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xC41B0E93, 0x2D66, 0x4A1F, {0x96, 0x3C, 0x71, 0xE8, 0x05, 0xAF, 0x1B, 0x4D}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbUCSTableIterator::getRecord(KoDbUCSTableRecord*& record, KoDb::OpenMode mode,
                                                  bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

// Narrows the parameter to UCS records, so passing a record of another table fails to compile when
// this overload is called. The search itself is the base iterator's.
Tarn::ErrorStatus KoDbUCSTableIterator::seek(const KoDbUCSTableRecord* record)
{
    return KoDbSymbolTableIterator::seek(record);
}

// Paper-space viewport records

/// Several VX records may share a name.
class KoDbImpVXTable : public KoDbImpSymbolTable
{
public:
    explicit KoDbImpVXTable(KoDbVXTable* owner)
        : KoDbImpSymbolTable(owner, KoDbTableKind::kViewportEntityHeader, 0, u"VX_TABLE_RECORD")
    {}
    // The same answer as in the viewport table, given for every record whatever its name, so an
    // add through the generic table also accepts a repeated name.
    bool isOrdinaryRecord(const KoDbSymbolTableRecord*) const override { return false; }
};

KoDbVXTable::KoDbVXTable() : KoDbSymbolTable(new KoDbImpVXTable(this)) {}

KoDbVXTable::~KoDbVXTable() = default;

KoDbObjectId KoDbVXTable::tableIdIn(const KoDbDatabase& database)
{
    return filedTable(database, KoDbHeader::FiledObject::kViewportEntityTable);
}

// Matches KoDbViewportTable::add, with the same false as third argument; the overload below
// forwards here and drops the id.
Tarn::ErrorStatus KoDbVXTable::add(KoDbObjectId& id, KoDbSymbolTableRecord* record)
{
    return tableImp()->addRecord(id, record, false);
}

Tarn::ErrorStatus KoDbVXTable::add(KoDbSymbolTableRecord* record)
{
    KoDbObjectId id;
    return add(id, record);
}

Tarn::ErrorStatus KoDbVXTable::newIterator(KoDbVXTableIterator*& iterator, bool atBeginning, bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbVXTableIterator, iterator, atBeginning, skipDeleted);
}

Tarn::ErrorStatus KoDbVXTableIterator::getRecord(KoDbVXTableRecord*& record, KoDb::OpenMode mode, bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}
