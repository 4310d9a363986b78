// What an erased object owns stays out of its drawing file as the object does, and comes back with it.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/attributes/attribute.h>

#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A line in model space with an extension dictionary that holds a record and a dictionary with a record; the
// handles of the line and of the four objects it owns, the line's first.
std::vector<KoDbHandle> lineWithExtensionData(KoDbDatabase& database)
{
    KoDbObjectId model;
    {
        KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
        EXPECT_EQ(blocks->getAt(u"*Model_Space", model), Tarn::eOk);
    }
    const KoDbObjectId line =
        kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    KoDbObjectPointer<KoDbLine> open(line, KoDb::kForWrite);
    EXPECT_EQ(open->createExtensionDictionary(), Tarn::eOk);
    KoDbObjectPointer<KoDbDictionary> extension(open->extensionDictionary(), KoDb::kForWrite);
    KoDbObjectId record, nested, inner;
    auto* xrecord = new KoDbXrecord;
    EXPECT_EQ(extension->setAt(u"RECORD", xrecord, record), Tarn::eOk);
    (void)xrecord->close();
    auto* dictionary = new KoDbDictionary;
    EXPECT_EQ(extension->setAt(u"NESTED", dictionary, nested), Tarn::eOk);
    auto* innerRecord = new KoDbXrecord;
    EXPECT_EQ(dictionary->setAt(u"INNER", innerRecord, inner), Tarn::eOk);
    (void)innerRecord->close();
    (void)dictionary->close();
    return {line.handle(), open->extensionDictionary().handle(), record.handle(), nested.handle(), inner.handle()};
}

void setErased(KoDbDatabase& database, KoDbHandle handle, bool erased)
{
    KoDbObjectId id;
    ASSERT_EQ(database.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite, true), Tarn::eOk);
    EXPECT_EQ(object->erase(erased), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// Whether a drawing read back holds a live object of the handle.
bool holdsLive(KoDbDatabase& database, KoDbHandle handle)
{
    KoDbObjectId id;
    if (database.getKoDbObjectId(id, false, handle) != Tarn::eOk || id.isErased())
        return false;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    (void)object->close();
    return true;
}

// Gives the entity an extension dictionary that holds a record; the handles of both.
std::vector<KoDbHandle> extensionDataOf(KoDbObjectId entity)
{
    KoDbObjectPointer<KoDbEntity> open(entity, KoDb::kForWrite);
    EXPECT_EQ(open.status(), Tarn::eOk);
    if (open.status() != Tarn::eOk)
        return {};
    EXPECT_EQ(open->createExtensionDictionary(), Tarn::eOk);
    KoDbObjectPointer<KoDbDictionary> extension(open->extensionDictionary(), KoDb::kForWrite);
    KoDbObjectId record;
    auto* xrecord = new KoDbXrecord;
    EXPECT_EQ(extension->setAt(u"RECORD", xrecord, record), Tarn::eOk);
    (void)xrecord->close();
    return {open->extensionDictionary().handle(), record.handle()};
}

// The handle of a complex entity's sequence end, which it makes as it closes.
template <class Complex>
KoDbHandle sequenceEndOf(KoDbObjectId complex)
{
    KoDbObjectPointer<Complex> open(complex, KoDb::kForRead);
    KoDbSequenceEnd* end = nullptr;
    EXPECT_EQ(open->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
    if (!end)
        return KoDbHandle();
    const KoDbHandle handle = end->objectId().handle();
    EXPECT_EQ(end->close(), Tarn::eOk);
    return handle;
}

// A polyline of two vertices in a block, the first with extension data; the handles of the vertices, of what they
// own and of the sequence end, the polyline's own first.
std::vector<KoDbHandle> polylineWithVertices(KoDbObjectId block)
{
    const KoDbObjectId polyline = kodb::test::appendToBlock(block, new KoDb2dPolyline);
    std::vector<KoDbHandle> handles{polyline.handle()};
    KoDbObjectId first;
    {
        KoDbObjectPointer<KoDb2dPolyline> open(polyline, KoDb::kForWrite);
        for (const double x : {0.0, 1.0}) {
            auto* vertex = new KoDb2dVertex(KoGePoint3d(x, 0, 0));
            KoDbObjectId id;
            EXPECT_EQ(open->appendVertex(id, vertex), Tarn::eOk);
            EXPECT_EQ(vertex->close(), Tarn::eOk);
            handles.push_back(id.handle());
            if (first.isNull())
                first = id;
        }
    }
    for (const KoDbHandle handle : extensionDataOf(first))
        handles.push_back(handle);
    handles.push_back(sequenceEndOf<KoDb2dPolyline>(polyline));
    return handles;
}

// A reference in a block to another block, with an attribute that has extension data; the handles of the
// attribute, of what it owns and of the sequence end, the reference's own first.
std::vector<KoDbHandle> referenceWithAttribute(KoDbObjectId block, KoDbObjectId placed, KoDbObjectId style)
{
    const KoDbObjectId reference =
        kodb::test::appendToBlock(block, new KoDbBlockReference(KoGePoint3d(2, 2, 0), placed));
    std::vector<KoDbHandle> handles{reference.handle()};
    KoDbObjectId attributeId;
    {
        KoDbObjectPointer<KoDbBlockReference> open(reference, KoDb::kForWrite);
        auto* attribute = new KoDbAttribute(KoGePoint3d(0, 0, 0), u"value", u"NAME", style);
        EXPECT_EQ(open->appendAttribute(attributeId, attribute), Tarn::eOk);
        EXPECT_EQ(attribute->close(), Tarn::eOk);
        handles.push_back(attributeId.handle());
    }
    for (const KoDbHandle handle : extensionDataOf(attributeId))
        handles.push_back(handle);
    handles.push_back(sequenceEndOf<KoDbBlockReference>(reference));
    return handles;
}

// Saves the drawing as drawing files of versions 27, 25 and 21 and as an exchange file, each named for the stem in
// the folder, and hands each drawing read back from them to the check.
void readBackInEachForm(KoDbDatabase& database, const kodb::test::TempFolder& folder, const std::string& stem,
                        bool undone, const std::function<void(KoDbDatabase&)>& check)
{
    struct Form
    {
        const char* name;
        bool exchange;
        KoDb::KoDbZsfVersion version;
    };
    for (const Form form : {Form{"version 27", false, KoDb::kZsf2010}, Form{"version 25", false, KoDb::kZsf2007},
                            Form{"version 21", false, KoDb::kZsfR14}, Form{"exchange file", true, KoDb::kZsfCurrent}}) {
        SCOPED_TRACE(std::string(undone ? "undone, " : "erased, ") + form.name);
        const std::u16string name = folder.file(stem + (form.exchange ? ".ztx" : ".zsf"));
        ASSERT_EQ(form.exchange ? database.ztxOut(name.c_str()) : database.saveAs(name.c_str(), true, form.version),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(form.exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str()), Tarn::eOk);
        check(back);
    }
}

} // namespace

// An erased line's extension dictionary, with the records and the dictionary in it, is reached from nothing that a
// save writes: neither form of file holds them, where the drawing file kept them live without an owner. The line's
// objects stay in the drawing, so the line unerased is saved with all of them; a live line's are saved throughout.
TEST(ZsfErasedOwner, WhatAnErasedObjectOwnsIsLeftOutOfTheFileAndComesBackWithIt)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database;
    const std::vector<KoDbHandle> erased = lineWithExtensionData(database);
    const std::vector<KoDbHandle> live = lineWithExtensionData(database);
    for (const bool unerased : {false, true}) {
        setErased(database, erased.front(), !unerased);
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(std::string(unerased ? "unerased" : "erased") +
                         (exchange ? ", exchange file" : ", drawing file"));
            const std::u16string name = folder.file(exchange ? "owner.ztx" : "owner.zsf");
            ASSERT_EQ(exchange ? database.ztxOut(name.c_str()) : database.saveAs(name.c_str(), true, KoDb::kZsfCurrent),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str()), Tarn::eOk);
            for (const KoDbHandle handle : erased)
                EXPECT_EQ(holdsLive(back, handle), unerased) << handle.value();
            for (const KoDbHandle handle : live)
                EXPECT_TRUE(holdsLive(back, handle)) << handle.value();
        }
    }
}

// The same in a drawing read from its file, where the erased line's dictionary holds objects that are still in the
// file: they are left out with it, and come back with the line.
TEST(ZsfErasedOwner, WhatAnErasedObjectOwnsIsLeftOutWhileItIsStillInTheDrawingsFile)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("first.zsf");
    std::vector<KoDbHandle> erased, live;
    {
        KoDbDatabase database;
        erased = lineWithExtensionData(database);
        live = lineWithExtensionData(database);
        ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    }
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(name.c_str()), Tarn::eOk);
    for (const bool unerased : {false, true}) {
        SCOPED_TRACE(unerased ? "unerased" : "erased");
        setErased(database, erased.front(), !unerased);
        const std::u16string again = folder.file(unerased ? "unerased.zsf" : "erased.zsf");
        ASSERT_EQ(database.saveAs(again.c_str(), false, KoDb::kZsfCurrent), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(again.c_str()), Tarn::eOk);
        for (const KoDbHandle handle : erased)
            EXPECT_EQ(holdsLive(back, handle), unerased) << handle.value();
        for (const KoDbHandle handle : live)
            EXPECT_TRUE(holdsLive(back, handle)) << handle.value();
    }
}

// A block of three lines placed once in model space: erased with its lines and its reference in one command, as an
// edit that drops a block does, it leaves the file with its begin and end markers, which go with their block. Undo of
// the command brings the block back whole, and every file holds it again with its markers.
TEST(ZsfErasedOwner, TheMarkersOfAnErasedBlockAreLeftOutOfTheFileAndComeBackWithIt)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbObjectId model;
    {
        KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
        ASSERT_EQ(blocks->getAt(u"*Model_Space", model), Tarn::eOk);
    }
    const KoDbObjectId block = kodb::test::addBlock(database, u"FRAME");
    std::vector<KoDbObjectId> owned;
    for (int i = 0; i < 3; ++i)
        owned.push_back(kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(i, 0, 0), KoGePoint3d(i, 1, 0))));
    const KoDbObjectId reference =
        kodb::test::appendToBlock(model, new KoDbBlockReference(KoGePoint3d(5, 5, 0), block));
    std::vector<KoDbHandle> markers;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        KoDbBlockBegin* begin = nullptr;
        ASSERT_EQ(record->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
        markers.push_back(begin->objectId().handle());
        EXPECT_EQ(begin->close(), Tarn::eOk);
        KoDbBlockEnd* end = nullptr;
        ASSERT_EQ(record->openBlockEnd(end, KoDb::kForRead), Tarn::eOk);
        markers.push_back(end->objectId().handle());
        EXPECT_EQ(end->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    setErased(database, reference.handle(), true);
    for (const KoDbObjectId line : owned)
        setErased(database, line.handle(), true);
    setErased(database, block.handle(), true);
    owned.push_back(block);
    owned.push_back(reference);

    for (const bool undone : {false, true}) {
        if (undone) {
            ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
            for (const KoDbObjectId id : owned)
                EXPECT_TRUE(holdsLive(database, id.handle())) << id.handle().value();
        }
        ASSERT_NO_FATAL_FAILURE(readBackInEachForm(database, folder, "block", undone, [&](KoDbDatabase& back) {
            for (const KoDbHandle handle : markers)
                EXPECT_EQ(holdsLive(back, handle), undone) << handle.value();
            for (const KoDbObjectId id : owned)
                EXPECT_EQ(holdsLive(back, id.handle()), undone) << id.handle().value();
        }));
    }

    // The same block erased in a drawing read from its file, where its markers are still in the file only.
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(folder.file("block.zsf").c_str()), Tarn::eOk);
    for (const KoDbObjectId id : owned)
        setErased(read, id.handle(), true);
    const std::u16string again = folder.file("again.zsf");
    ASSERT_EQ(read.saveAs(again.c_str(), false, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(again.c_str()), Tarn::eOk);
    for (const KoDbHandle handle : markers)
        EXPECT_FALSE(holdsLive(back, handle)) << handle.value();
}

// A block erased on its own, as a copy that takes a record's place erases it, leaves its entities as they are: a line
// with an extension dictionary and a reference with an attribute and its sequence end. Nothing that a save writes
// reaches them, and no file holds them while the block is erased, where drawing files kept them live under an owner
// they do not hold. Undo of the erase brings the block back, and every file holds them again.
TEST(ZsfErasedOwner, TheEntitiesOfAnErasedBlockAreLeftOutOfTheFileAndComeBackWithIt)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbObjectId style;
    {
        KoDbObjectPointer<KoDbTextStyleTable> styles(database.textStyleTableId(), KoDb::kForRead);
        ASSERT_EQ(styles->getAt(u"Standard", style), Tarn::eOk);
    }
    const KoDbObjectId inner = kodb::test::addBlock(database, u"INNER");
    const KoDbObjectId innerLine =
        kodb::test::appendToBlock(inner, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0)));
    const KoDbObjectId block = kodb::test::addBlock(database, u"PARTS");
    const KoDbObjectId line =
        kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    std::vector<KoDbHandle> owned{line.handle()};
    {
        KoDbObjectPointer<KoDbLine> open(line, KoDb::kForWrite);
        ASSERT_EQ(open->createExtensionDictionary(), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> extension(open->extensionDictionary(), KoDb::kForWrite);
        KoDbObjectId record;
        auto* xrecord = new KoDbXrecord;
        ASSERT_EQ(extension->setAt(u"RECORD", xrecord, record), Tarn::eOk);
        (void)xrecord->close();
        owned.push_back(open->extensionDictionary().handle());
        owned.push_back(record.handle());
    }
    const KoDbObjectId reference =
        kodb::test::appendToBlock(block, new KoDbBlockReference(KoGePoint3d(2, 2, 0), inner));
    owned.push_back(reference.handle());
    {
        KoDbObjectPointer<KoDbBlockReference> open(reference, KoDb::kForWrite);
        auto* attribute = new KoDbAttribute(KoGePoint3d(0, 0, 0), u"value", u"NAME", style);
        KoDbObjectId attributeId;
        ASSERT_EQ(open->appendAttribute(attributeId, attribute), Tarn::eOk);
        ASSERT_EQ(attribute->close(), Tarn::eOk);
        owned.push_back(attributeId.handle());
    }
    {
        // The sequence end is made as the reference closes.
        KoDbObjectPointer<KoDbBlockReference> open(reference, KoDb::kForRead);
        KoDbSequenceEnd* end = nullptr;
        ASSERT_EQ(open->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
        owned.push_back(end->objectId().handle());
        EXPECT_EQ(end->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    setErased(database, block.handle(), true);
    for (const KoDbHandle handle : owned)
        ASSERT_TRUE(holdsLive(database, handle)) << handle.value();

    for (const bool undone : {false, true}) {
        if (undone) {
            ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        }
        ASSERT_NO_FATAL_FAILURE(readBackInEachForm(database, folder, "parts", undone, [&](KoDbDatabase& back) {
            EXPECT_EQ(holdsLive(back, block.handle()), undone);
            for (const KoDbHandle handle : owned)
                EXPECT_EQ(holdsLive(back, handle), undone) << handle.value();
            // The block that the erased one places is live throughout, and its line with it.
            EXPECT_TRUE(holdsLive(back, inner.handle()));
            EXPECT_TRUE(holdsLive(back, innerLine.handle()));
        }));
    }

    // The same block erased in a drawing read from its file, where its entities are still in the file only.
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(folder.file("parts.zsf").c_str()), Tarn::eOk);
    setErased(read, block.handle(), true);
    const std::u16string again = folder.file("again.zsf");
    ASSERT_EQ(read.saveAs(again.c_str(), false, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(again.c_str()), Tarn::eOk);
    for (const KoDbHandle handle : owned)
        EXPECT_FALSE(holdsLive(back, handle)) << handle.value();
    EXPECT_TRUE(holdsLive(back, innerLine.handle()));
}

// An erased polyline keeps its vertices and an erased reference its attributes, each with its extension data and
// the sequence end, as they are: nothing that a save writes reaches them, and no file holds them while their owner
// is erased, where drawing files kept them live under an owner they lack. Undo of the erase brings the owners back,
// and every file holds them again; the polyline and the reference that stay live keep theirs throughout.
TEST(ZsfErasedOwner, WhatAnErasedComplexEntityHoldsIsLeftOutOfTheFileAndComesBackWithIt)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbObjectId style;
    {
        KoDbObjectPointer<KoDbTextStyleTable> styles(database.textStyleTableId(), KoDb::kForRead);
        ASSERT_EQ(styles->getAt(u"Standard", style), Tarn::eOk);
    }
    const KoDbObjectId model = database.currentSpaceId();
    const KoDbObjectId placed = kodb::test::addBlock(database, u"PLACED");
    kodb::test::appendToBlock(placed, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0)));
    // The same pair erased in model space and in a block of their own, live in model space.
    const KoDbObjectId block = kodb::test::addBlock(database, u"HOLDER");
    const std::vector<std::vector<KoDbHandle>> erased{
        polylineWithVertices(model), referenceWithAttribute(model, placed, style), polylineWithVertices(block),
        referenceWithAttribute(block, placed, style)};
    const std::vector<std::vector<KoDbHandle>> live{polylineWithVertices(model),
                                                    referenceWithAttribute(model, placed, style)};
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    for (const std::vector<KoDbHandle>& owner : erased)
        setErased(database, owner.front(), true);

    const auto expectHeld = [&](KoDbDatabase& back, bool undone) {
        for (const std::vector<KoDbHandle>& owner : erased)
            for (const KoDbHandle handle : owner)
                EXPECT_EQ(holdsLive(back, handle), undone) << handle.value();
        for (const std::vector<KoDbHandle>& owner : live)
            for (const KoDbHandle handle : owner)
                EXPECT_TRUE(holdsLive(back, handle)) << handle.value();
    };
    for (const bool undone : {false, true}) {
        if (undone) {
            ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
            expectHeld(database, true);
        }
        ASSERT_NO_FATAL_FAILURE(readBackInEachForm(database, folder, "complex", undone,
                                                   [&](KoDbDatabase& back) { expectHeld(back, undone); }));
    }

    // The same owners erased in a drawing read from its file, where what they hold is still in the file only.
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(folder.file("complex.zsf").c_str()), Tarn::eOk);
    for (const std::vector<KoDbHandle>& owner : erased)
        setErased(read, owner.front(), true);
    const std::u16string again = folder.file("again.zsf");
    ASSERT_EQ(read.saveAs(again.c_str(), false, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(again.c_str()), Tarn::eOk);
    expectHeld(back, false);
}
