/*
 * Gives undo tests a small object with one filed value, a fixture to create, change and read such
 * objects, and a way to capture many of them at once. The helpers work on ids, not on kept
 * pointers: each goes from the id to its stub or opens the object anew. Two snapshots taken around
 * a change and its undo can be compared directly, since both map an id to filed bytes.
 */
#pragma once

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/object_imp.h"
#include "database/undo/transaction_manager_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "database/undo/undo_filer.h"
#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace kodb::test {

/// An object with one filed value.
class Counter : public KoDbObject
{
public:
    void set(std::int32_t value)
    {
        // Comes before the assignment, so that whatever the base class does on a write still meets
        // the old value.
        assertWriteEnabled();
        mValue = value;
    }
    std::int32_t value() const { return mValue; }

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override
    {
        // The base class's fields come first, as in `zsfOutFields`; the value is read back
        // correctly only while both methods keep the same order.
        const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
        if (status != Tarn::eOk)
            return status;
        (void)filer->readInt32(&mValue);
        return filer->filerStatus();
    }
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override
    {
        const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
        if (status != Tarn::eOk)
            return status;
        (void)filer->writeInt32(mValue);
        return filer->filerStatus();
    }

private:
    std::int32_t mValue = 0;
};

/// A database with its own undo controller.
class UndoFixture : public BareDatabaseTest
{
protected:
    KoDbImpUndoController& controller() { return *static_cast<KoDbImpUndoController*>(database.undoController()); }
    KoDbTransactionManager& manager() { return *database.transactionManager(); }

    KoDbObjectId add(std::int32_t value)
    {
        auto* object = new Counter;
        object->set(value);
        return addObject(database, object);
    }

    Counter* open(KoDbObjectId id, KoDb::OpenMode mode = KoDb::kForWrite)
    {
        KoDbObject* object = nullptr;
        // `EXPECT_EQ` and not `ASSERT_EQ`, which needs a function returning void.
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode, true), Tarn::eOk);
        return static_cast<Counter*>(object);
    }

    void set(KoDbObjectId id, std::int32_t value)
    {
        Counter* object = open(id);
        object->set(value);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }

    // An erased or unappended object can still be resident, so a resident pointer alone does not
    // prove it live.
    static bool isLive(KoDbObjectId id)
    {
        const KoDbStub* stub = id.stub()->forwarded();
        return stub->residentObject() && !stub->isErased() && !stub->hasFlag(KoDbStub::kUnappended);
    }

    static std::int32_t valueOf(KoDbObjectId id)
    {
        return static_cast<Counter*>(id.stub()->forwarded()->residentObject())->value();
    }

    /// The filed form of every live object, by id.
    static std::map<std::uint64_t, std::vector<std::uint8_t>> snapshot(const std::vector<KoDbObjectId>& ids)
    {
        std::map<std::uint64_t, std::vector<std::uint8_t>> result;
        for (KoDbObjectId id : ids) {
            if (!isLive(id))
                continue;
            // A fresh filer for each object keeps its bytes apart from the others'. Objects that
            // are not live get no key, so an erase changes the map too.
            KoDbZsfCopyFiler filer;
            EXPECT_EQ(id.stub()->forwarded()->residentObject()->zsfOut(&filer), Tarn::eOk);
            result[id.asValue()].assign(filer.data(), filer.data() + filer.size());
        }
        return result;
    }
};

} // namespace kodb::test
