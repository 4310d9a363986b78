#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <memory>

/// Maps handles to values of type T through a handle table of its own (no database, not live): each value is
/// kept in the target word of its handle's stub. With ownership the map deletes its values when it dies.
template <class T>
class KoDbHandleMap
{
public:
    explicit KoDbHandleMap(bool ownsValues = true) : mOwnsValues(ownsValues) {}
    ~KoDbHandleMap()
    {
        if (!mOwnsValues)
            return;
        KoDbHandleTableIterator iterator(mTable);
        for (iterator.start(true); !iterator.done(); iterator.step(true))
            delete reinterpret_cast<T*>(iterator.stub()->targetWord());
    }
    KoDbHandleMap(const KoDbHandleMap&) = delete;
    KoDbHandleMap& operator=(const KoDbHandleMap&) = delete;

    /// The value of a handle, or null.
    T* find(KoDbHandle handle)
    {
        KoDbStub* stub = mTable.find(handle);
        return stub ? reinterpret_cast<T*>(stub->targetWord()) : nullptr;
    }

    /// Keeps a value under a handle: eHandleExists (the value is not taken) when one is kept already;
    /// eNullHandle.
    Tarn::ErrorStatus add(KoDbHandle handle, T* value)
    {
        KoDbStub* stub = nullptr;
        const Tarn::ErrorStatus status = mTable.addEntry(stub, handle);
        if (status == Tarn::eOk)
            stub->setTargetWord(reinterpret_cast<std::uint64_t>(value));
        return status;
    }

    std::uint32_t count() const { return mTable.stubCount(); }
    KoDbHandleTable& table() { return mTable; }

private:
    KoDbHandleTable mTable;
    bool mOwnsValues;
};
