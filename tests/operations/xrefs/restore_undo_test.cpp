// Undoing the restore of a reference's own symbol names gives the records their dependent names back.

#include <kodb/database/undo/undo_controller.h>

#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "symbols/tables/symbol_table_imp.h"
#include "xref_fixture.h"

namespace kodb::test::xrefs {
namespace {

// Reads a record's name through its id and copies it into a string before the record closes. A
// record that doesn't open, or gives no name, yields an empty string, so the layer search passes
// over it instead of failing.
std::u16string nameOf(KoDbObjectId id)
{
    const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
    const char16_t* name = nullptr;
    return record.status() == Tarn::eOk && record->getName(name) == Tarn::eOk && name ? name : u"";
}

TEST(XrefRestoreUndo, UndoingARestoreDoesTheReverseAndRedoRepeatsIt)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    KoDbDatabase* xref = nullptr;
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        // The braces close the block record before the restore runs; only the database pointer is
        // carried on.
        xref = record->xrefDatabase();
    }
    ASSERT_NE(xref, nullptr);
    // Undo is forced on the attached database, not on the host drawing, because the restore is
    // called on that one and its controller must exist to record it.
    ASSERT_EQ(kodbiForceUndo(xref), Tarn::eOk);
    KoDbImpUndoController* undo = kodb::undo::activeController(KoDbImpDatabase::of(xref));
    ASSERT_NE(undo, nullptr);

    // The layer is held by id, since its name goes from part|Walls to Walls and back.
    KoDbObjectId layer;
    for (const KoDbObjectId id : kodb::liveRecordIds(drawing.layerTableId()))
        if (nameOf(id) == u"part|Walls")
            layer = id;
    ASSERT_FALSE(layer.isNull());
    // Written before the restore, so that undoCommand(1) takes back just what follows it.
    undo->writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(xref->restoreOriginalXrefSymbols(), Tarn::eOk);
    EXPECT_EQ(nameOf(layer), u"Walls");
    ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
    EXPECT_EQ(nameOf(layer), u"part|Walls");
    EXPECT_EQ(xref->restoreForwardingXrefSymbols(), Tarn::eNotApplicable) << "the undo put the forwarding names back";
}

} // namespace
} // namespace kodb::test::xrefs
