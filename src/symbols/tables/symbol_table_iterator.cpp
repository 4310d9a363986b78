/*
 * Walks a symbol table by integer position, in either direction, and hands out the id or the
 * opened record at the current place. The public iterator forwards each operation to an
 * implementation object it owns, so setImp must have supplied one before any other call. That
 * object holds the table and the position, and -1 is its one end state for both directions. start
 * picks a place, step moves it, seek jumps to a given record, and the two getters read the table
 * afresh at the current position. liveRecordIds runs the whole sequence to collect ids.
 */
#include <kodb/symbols/tables/symbol_table.h>

#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/tables/typed_table_access.h"

#include <memory>

const KoDbImpSymbolTable& KoDbImpSymbolTableIterator::tableImp() const
{
    return *mTable->tableImp();
}

std::int32_t KoDbImpSymbolTableIterator::endPosition() const
{
    return tableImp().count() + tableImp().specialCount();
}

void KoDbImpSymbolTableIterator::start(bool atBeginning, bool skipDeleted)
{
    // An empty table gives -1 in both directions, since backwards it is 0 + 0 - 1. With 3 records
    // and 2 special ones, a backward walk begins at position 4.
    if (atBeginning)
        mPosition = tableImp().count() > 0 ? 0 : -1;
    else
        mPosition = endPosition() - 1;
    if (skipDeleted && mPosition != -1) {
        // If the first place holds an erased record, one call to step moves on in the walk's own
        // direction. A null id has no erased mark to ask for, so it stays current.
        const KoDbObjectId id = tableImp().idAtPosition(mPosition);
        if (!id.isNull() && id.isErased())
            step(atBeginning, true);
    }
}

void KoDbImpSymbolTableIterator::step(bool forward, bool skipDeleted)
{
    do {
        // An ended iterator stays ended whichever way it is stepped; only start or seek gives it a
        // place again.
        if (mPosition == -1)
            return;
        if (forward) {
            // With an end position of 5, stepping forward from 4 gives 5 and therefore -1.
            // Backwards, the decrement from 0 reaches -1 by itself.
            if (++mPosition >= endPosition())
                mPosition = -1;
        } else {
            --mPosition;
        }
        if (!skipDeleted || mPosition == -1)
            return;
        // The erased mark of the stub counts, through one forwarding.
        const KoDbObjectId id = tableImp().idAtPosition(mPosition);
        // A null id stops the search even when deleted records are skipped; getRecordId then
        // answers eInvalidIndex for that place.
        if (id.isNull() || !id.isErased())
            return;
    } while (true);
}

Tarn::ErrorStatus KoDbImpSymbolTableIterator::getRecordId(KoDbObjectId& id) const
{
    if (done())
        return Tarn::eIteratorDone;
    id = tableImp().idAtPosition(mPosition);
    return id.isNull() ? Tarn::eInvalidIndex : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSymbolTableIterator::getRecord(KoDb::OpenMode mode, KoDbSymbolTableRecord*& record,
                                                        bool openErased) const
{
    // Cleared first, so that the early returns below leave the caller with null and not with a
    // stale pointer.
    record = nullptr;
    if (done())
        return Tarn::eIteratorDone;
    const KoDbObjectId id = tableImp().idAtPosition(mPosition);
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbSymbolTableRecord* opened = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, id, mode, openErased);
    if (status == Tarn::eWasOpenForWrite || status == Tarn::eWasOpenForUndo) {
        // Already open: handed out as it is, with the status that says so.
        KoDbObject* held = nullptr;
        const Tarn::ErrorStatus reached = id.stub()->getObject(held);
        if (reached != Tarn::eOk || !held)
            KODB_FATAL(reached);
        record = KoDbSymbolTableRecord::cast(held);
        return record ? status : Tarn::eNotThatKindOfClass;
    }
    record = opened;
    return status;
}

Tarn::ErrorStatus KoDbImpSymbolTableIterator::seek(const KoDbSymbolTableRecord* record)
{
    if (!record || record->ownerId() != mTable->objectId())
        return Tarn::eRecordNotInTable;
    // index() searches the table when no place is cached. A negative result leaves mPosition where
    // it was.
    const std::int32_t index = record->recordImp()->index();
    if (index < 0)
        return Tarn::eRecordNotInTable;
    mPosition = index;
    return Tarn::eOk;
}

// The public iterator

KoDbSymbolTableIterator::KoDbSymbolTableIterator() = default;

KoDbSymbolTableIterator::~KoDbSymbolTableIterator()
{
    delete mImp;
}

void KoDbSymbolTableIterator::setImp(KoDbImpSymbolTableIterator* imp)
{
    // The iterator owns its implementation: the former one is deleted here, the last one in the
    // destructor.
    delete mImp;
    mImp = imp;
}

void KoDbSymbolTableIterator::start(bool atBeginning, bool skipDeleted)
{
    mImp->start(atBeginning, skipDeleted);
}

bool KoDbSymbolTableIterator::done() const
{
    return mImp->done();
}

void KoDbSymbolTableIterator::step(bool forward, bool skipDeleted)
{
    mImp->step(forward, skipDeleted);
}

Tarn::ErrorStatus KoDbSymbolTableIterator::getRecordId(KoDbObjectId& id) const
{
    return mImp->getRecordId(id);
}

Tarn::ErrorStatus KoDbSymbolTableIterator::getRecord(KoDbSymbolTableRecord*& record, KoDb::OpenMode mode,
                                                     bool openErased) const
{
    return mImp->getRecord(mode, record, openErased);
}

Tarn::ErrorStatus KoDbSymbolTableIterator::seek(KoDbObjectId id)
{
    KoDbSymbolTableRecord* object = nullptr;
    // Any status but eOk is returned at once, so a record that cannot be opened for read has to be
    // sought through the overload that takes a pointer.
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus sought = mImp->seek(object);
    (void)object->close();
    return sought;
}

Tarn::ErrorStatus KoDbSymbolTableIterator::seek(const KoDbSymbolTableRecord* record)
{
    return mImp->seek(record);
}

Tarn::ErrorStatus KoDbSymbolTable::newIterator(KoDbSymbolTableIterator*& iterator, bool atBeginning,
                                               bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbSymbolTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

namespace kodb {

std::vector<KoDbObjectId> liveRecordIds(KoDbObjectId tableId)
{
    std::vector<KoDbObjectId> ids;
    // Held, so that a failed allocation on the way leaves the table closed.
    const KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return ids;
    KoDbSymbolTableIterator* made = nullptr;
    if (table->newIterator(made) == Tarn::eOk && made) {
        // Declared after the table pointer and so destroyed before it, while the table it walks is
        // still open.
        const std::unique_ptr<KoDbSymbolTableIterator> iterator(made);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            // Places with a null id add nothing to the result.
            if (iterator->getRecordId(id) == Tarn::eOk)
                ids.push_back(id);
        }
    }
    return ids;
}

} // namespace kodb
