/*
 * Gives tests an in-memory drawing with undo switched on, and short calls to add, change and read
 * back its layers and lines. An edit runs as open, change, hand back: `openFor` picks the
 * transaction or a direct open, and `done` or `doneNew` finishes in the matching way. Both ends
 * ask `inTransaction()` afresh, so no transaction may start or end between them. Failures are
 * recorded with EXPECT, which lets the helper run on.
 */
#pragma once

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/undo/undo_controller_imp.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace editing {

/// A new drawing that records undo, with the calls that the editing tests make of it: objects are made and
/// changed through the top transaction while one runs, else opened and closed directly.
class EditingTest : public ::testing::Test
{
protected:
    // Runs after `host` and `database` are built, so a test body starts with undo already forced
    // on.
    EditingTest() { EXPECT_EQ(kodbiForceUndo(&database), Tarn::eOk); }

    KoDbImpUndoController& controller() { return *static_cast<KoDbImpUndoController*>(database.undoController()); }
    KoDbTransactionManager& manager() { return *database.transactionManager(); }
    bool inTransaction() { return manager().numActiveTransactions() > 0; }

    // The edit helpers write no mark themselves; a test calls this before the changes that one
    // `undoCommand(1)` is to take back.
    void beginCommand() { controller().writeControl(KoDbImpUndoController::kCommand); }

    // Gives null when the open fails or when the object is not a `T`.
    template <class T>
    T* openFor(KoDbObjectId id, KoDb::OpenMode mode = KoDb::kForWrite)
    {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus status =
            inTransaction() ? manager().getObject(object, id, mode) : kodbOpenKoDbObject(object, id, mode, true);
        EXPECT_EQ(status, Tarn::eOk);
        return status == Tarn::eOk ? T::cast(object) : nullptr;
    }
    // Closes only what was opened directly; an object got from a transaction is left to that
    // transaction.
    void done(KoDbObject* object)
    {
        if (!inTransaction()) {
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
    }
    /// Hands a new object to the transaction, or closes it.
    void doneNew(KoDbObject* object)
    {
        if (inTransaction()) {
            EXPECT_EQ(manager().addNewlyCreatedDBRObject(object, true), Tarn::eOk);
        } else {
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
    }

    KoDbObjectId addLayer(const char16_t* name)
    {
        auto* table = openFor<KoDbLayerTable>(database.layerTableId());
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, layer), Tarn::eOk);
        // The record is finished before the table that took it in, and only after `add` has filled
        // `id`.
        doneNew(layer);
        done(table);
        return id;
    }

    // Both coordinates take `end`: 2.0 draws from (0, 0, 0) to (2, 2, 0).
    KoDbObjectId addLine(KoDbObjectId layer, double end = 1.0)
    {
        auto* space = openFor<KoDbBlockTableRecord>(database.currentSpaceId());
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(end, end, 0));
        EXPECT_EQ(line->setLayer(layer), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
        doneNew(line);
        done(space);
        return id;
    }

    void setLayer(KoDbObjectId line, KoDbObjectId layer)
    {
        auto* object = openFor<KoDbLine>(line);
        EXPECT_EQ(object->setLayer(layer), Tarn::eOk);
        done(object);
    }
    void setEnd(KoDbObjectId line, double at)
    {
        auto* object = openFor<KoDbLine>(line);
        EXPECT_EQ(object->setEndPoint(KoGePoint3d(at, at, 0)), Tarn::eOk);
        done(object);
    }
    void setColor(KoDbObjectId line, std::uint16_t index)
    {
        auto* object = openFor<KoDbLine>(line);
        EXPECT_EQ(object->setColorIndex(index), Tarn::eOk);
        done(object);
    }
    void erase(KoDbObjectId id, bool erasing = true)
    {
        auto* object = openFor<KoDbObject>(id);
        EXPECT_EQ(object->erase(erasing), Tarn::eOk);
        done(object);
    }

    /// What the tests compare of a line: its layer, colour and end.
    struct LineState
    {
        KoDbObjectId layer;
        std::uint16_t color = 0;
        double end = 0.0;
        // Compares `end` exactly, without a tolerance.
        bool operator==(const LineState&) const = default;
    };
    // Opens and closes directly even while a transaction runs, so it bypasses `openFor` and
    // `done`. The x of the end point is enough because `addLine` and `setEnd` keep x and y equal.
    LineState lineState(KoDbObjectId id)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, true), Tarn::eOk);
        auto* line = KoDbLine::cast(object);
        LineState state{line->layerId(), line->colorIndex(), line->endPoint().x};
        EXPECT_EQ(object->close(), Tarn::eOk);
        return state;
    }

    // Declared before `database`, so it is built first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database;
};

} // namespace editing
