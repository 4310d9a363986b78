#pragma once

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>

/// Opens a database's table of type T for as long as it lives and closes it at its end. T names its table in a
/// database through a static `tableIdIn(const KoDbDatabase&)`. With a null database nothing is opened and the
/// status is eNullObjectPointer.
template <class T>
class KoDbSymbolTablePointer : public KoDbObjectPointerBase<T>
{
public:
    KoDbSymbolTablePointer(KoDbDatabase* database, KoDb::OpenMode mode)
    {
        if (database)
            (void)this->open(T::tableIdIn(*database), mode);
    }

    Tarn::ErrorStatus openStatus() const { return this->status(); }
};

/// Opens a record of type T, or holds one it made, and closes it (deletes one outside a database) at its end.
template <class T>
class KoDbSymbolTableRecordPointer : public KoDbObjectPointerBase<T>
{
public:
    KoDbSymbolTableRecordPointer() = default;
    KoDbSymbolTableRecordPointer(KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
        : KoDbObjectPointerBase<T>(id, mode, openErased)
    {}
    /// Opens the record of that name through the table of the database that holds records of type T (T names
    /// it as `TableType`): eInvalidInput for a null name, eNullObjectPointer for a null database, else the
    /// status of the table's open, of its lookup and of the record's open.
    KoDbSymbolTableRecordPointer(const char16_t* name, KoDbDatabase* database, KoDb::OpenMode mode,
                                 bool openErased = false)
    {
        if (!name) {
            this->mStatus = Tarn::eInvalidInput;
            return;
        }
        KoDbSymbolTablePointer<typename T::TableType> table(database, KoDb::kForRead);
        if (table.status() != Tarn::eOk) {
            this->mStatus = table.status();
            return;
        }
        KoDbObjectId id;
        this->mStatus = table->getAt(name, id, openErased);
        if (this->mStatus == Tarn::eOk)
            (void)this->open(id, mode, openErased);
    }

    /// Makes a new record, releasing what is held first: a failing close is answered and nothing is made.
    Tarn::ErrorStatus create()
    {
        const Tarn::ErrorStatus closed = this->close();
        if (closed != Tarn::eOk)
            return closed;
        T* made = new T;
        return this->acquire(made);
    }

    Tarn::ErrorStatus openStatus() const { return this->status(); }
};
