#pragma once

// Every table kind offers its lookups and iterators typed to its own record class. They differ only in that class,
// so each kind's typed members forward to these.

#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "symbols/tables/symbol_table_imp.h"

#include <memory>
#include <new>

namespace kodb {

/// Opens the record of that name as a `Record`; the caller closes it. The lookup's status, or the open's
/// (eNotThatKindOfClass for a record of another class), leaving `record` null.
template <class Record>
Tarn::ErrorStatus openTableRecord(const KoDbSymbolTable& table, const char16_t* name, Record*& record,
                                  KoDb::OpenMode mode, bool openErased)
{
    record = nullptr;
    KoDbObjectId id;
    const Tarn::ErrorStatus found = table.getAt(name, id, openErased);
    if (found != Tarn::eOk)
        return found;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, mode, Record::desc(), openErased);
    if (opened == Tarn::eOk)
        record = static_cast<Record*>(object);
    return opened;
}

/// Opens the record at an iterator's position as a `Record`; a record of another class is closed again and gives
/// eNotThatKindOfClass. `record` stays null on any failure.
template <class Record>
Tarn::ErrorStatus openIteratorRecord(const KoDbSymbolTableIterator& iterator, Record*& record, KoDb::OpenMode mode,
                                     bool openErased)
{
    record = nullptr;
    KoDbSymbolTableRecord* opened = nullptr;
    const Tarn::ErrorStatus status = iterator.getRecord(opened, mode, openErased);
    if (status != Tarn::eOk)
        return status;
    if (!opened->isKindOf(Record::desc())) {
        (void)opened->close();
        return Tarn::eNotThatKindOfClass;
    }
    record = static_cast<Record*>(opened);
    return Tarn::eOk;
}

/// Hands a new typed iterator, made by the table kind (whose constructor only it may call), the table's
/// implementation of one and gives it to the caller. eOutOfMemory when `made` is null.
template <class Iterator>
Tarn::ErrorStatus adoptTableIterator(const KoDbSymbolTable& table, Iterator* made, Iterator*& iterator,
                                     bool atBeginning, bool skipDeleted)
{
    std::unique_ptr<Iterator> held(made);
    iterator = nullptr;
    if (!held)
        return Tarn::eOutOfMemory;
    KoDbImpSymbolTableIterator* imp = table.tableImp()->newIterator(held.get(), atBeginning, skipDeleted);
    if (!imp)
        KODB_FATAL(u"a table gave no iterator");
    held->setImp(imp);
    iterator = held.release();
    return Tarn::eOk;
}

} // namespace kodb
