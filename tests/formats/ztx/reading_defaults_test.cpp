/*
 * Writes drawings to exchange files, reads them into new drawings and checks that values which the
 * file leaves out, being by layer, are there again. The first test compares colour and linetype of
 * two lines through a text and a binary file. The second collects entities of five kinds while it
 * builds a block and a reference to it, then finds each again in the read drawing by its handle.
 * Object pointers close what they opened when their scope ends, so the inner blocks finish the
 * edits before anything is compared or written.
 */
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/attributes/attribute.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

// The block table is closed again on return, as just the id is needed. On failure the id is null,
// and the callers check the status of their own open.
KoDbObjectId modelSpaceOf(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    return blocks.status() == Tarn::eOk ? blocks->modelSpaceId() : KoDbObjectId::kNull;
}

// Colour index and whether the linetype is by layer, of every entity of model space.
std::vector<std::pair<int, bool>> propertiesOf(KoDbDatabase& database)
{
    std::vector<std::pair<int, bool>> found;
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(database), KoDb::kForRead);
    if (space.status() != Tarn::eOk)
        return found;
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(space->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        // The linetype is compared with the by-layer linetype of the same database, because ids of
        // two drawings cannot be compared. The resulting flag can: a line left by layer gives
        // {256, true} in the original and in the copy.
        found.emplace_back(entity->colorIndex(), entity->linetypeId() == database.byLayerLinetype());
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    return found;
}

} // namespace

// The file leaves out what is by layer; reading it back must not leave those values unset.
TEST(ZtxReadingDefaults, ValuesTheFileLeavesOutComeBackByLayer)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(drawing), KoDb::kForWrite);
        ASSERT_EQ(space.status(), Tarn::eOk);
        // Nothing is set on this line, so its values are those it was constructed with. The other
        // line has a colour and a linetype of its own, which shows that the read does not simply
        // put everything by layer.
        auto* plain = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        auto* own = new KoDbLine(KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
        ASSERT_EQ(own->setColorIndex(5), Tarn::eOk);
        ASSERT_EQ(own->setLinetype(drawing.continuousLinetype()), Tarn::eOk);
        for (KoDbLine* line : {plain, own}) {
            ASSERT_EQ(space->appendKoDbEntity(line), Tarn::eOk);
            ASSERT_EQ(line->close(), Tarn::eOk);
        }
    }
    const std::vector<std::pair<int, bool>> expected = {{256, true}, {5, false}};
    // The drawing is checked before any file is written, so a later mismatch must come from the
    // write or the read.
    ASSERT_EQ(propertiesOf(drawing), expected);

    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kodb-ztx-defaults.ztx";
    // 16 gives a text file and -1 a binary one. Both turns write the same drawing over the same
    // file name.
    for (const int precision : {16, -1}) {
        SCOPED_TRACE(precision);
        ASSERT_EQ(drawing.ztxOut(kodb::test::widen(file.string()).c_str(), precision), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(kodb::test::widen(file.string()).c_str()), Tarn::eOk);
        EXPECT_EQ(propertiesOf(back), expected);
    }
    std::filesystem::remove(file);
}

// The frames of a block, an attribute definition, and the attribute and sequence end of a reference take the
// material by layer from their drawing, which the file leaves out: each comes back with it.
TEST(ZtxReadingDefaults, TheMaterialByLayerThatTheFileLeavesOutComesBack)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObjectId standard;
    {
        KoDbObjectPointer<KoDbTextStyleTable> styles(drawing.textStyleTableId(), KoDb::kForRead);
        ASSERT_EQ(styles->getAt(u"Standard", standard), Tarn::eOk);
    }
    // Filled in the order definition, block begin, block end, attribute, sequence end.
    std::vector<KoDbObjectId> ids;
    KoDbObjectId blockId;
    {
        KoDbObjectPointer<KoDbBlockTable> table(drawing.blockTableId(), KoDb::kForWrite);
        ASSERT_EQ(table.status(), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord;
        ASSERT_EQ(record->setName(u"Tag"), Tarn::eOk);
        // The record joins the table before anything is appended to it; this also yields the
        // block's id, which the reference below needs.
        ASSERT_EQ(table->add(blockId, record), Tarn::eOk);
        auto* definition = new KoDbAttributeDefinition({0, 0, 0}, u"?", u"T", u"Value?", standard);
        definition->setDatabaseDefaults(&drawing);
        KoDbObjectId id;
        ASSERT_EQ(record->appendKoDbEntity(id, definition), Tarn::eOk);
        ASSERT_EQ(definition->close(), Tarn::eOk);
        ids.push_back(id);
        KoDbBlockBegin* begin = nullptr;
        // Opened just to learn its id, and closed at once so that the record can be closed after
        // it.
        ASSERT_EQ(record->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
        ids.push_back(begin->objectId());
        ASSERT_EQ(begin->close(), Tarn::eOk);
        KoDbBlockEnd* end = nullptr;
        ASSERT_EQ(record->openBlockEnd(end, KoDb::kForRead), Tarn::eOk);
        ids.push_back(end->objectId());
        ASSERT_EQ(end->close(), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(drawing), KoDb::kForWrite);
        ASSERT_EQ(space.status(), Tarn::eOk);
        auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), blockId);
        reference->setDatabaseDefaults(&drawing);
        ASSERT_EQ(space->appendKoDbEntity(reference), Tarn::eOk);
        auto* value = new KoDbAttribute({0, -1, 0}, u"value", u"T", standard);
        value->setDatabaseDefaults(&drawing);
        KoDbObjectId id;
        ASSERT_EQ(reference->appendAttribute(id, value), Tarn::eOk);
        ASSERT_EQ(value->close(), Tarn::eOk);
        ids.push_back(id);
        // The id is taken while the reference is still open, because after the close it is the way
        // back to the object: the reference is opened again through it to reach its sequence end.
        const KoDbObjectId referenceId = reference->objectId();
        ASSERT_EQ(reference->close(), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockReference> closed(referenceId, KoDb::kForWrite);
        KoDbSequenceEnd* end = nullptr;
        ASSERT_EQ(closed->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
        ids.push_back(end->objectId());
        ASSERT_EQ(end->close(), Tarn::eOk);
    }
    // With a null material id the comparisons below would also hold for entities that have no
    // material at all. The same check is made on the drawing that was read.
    ASSERT_FALSE(drawing.byLayerMaterial().isNull());
    std::vector<KoDbHandle> handles;
    for (const KoDbObjectId id : ids) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        ASSERT_EQ(entity.status(), Tarn::eOk);
        ASSERT_EQ(entity->materialId(), drawing.byLayerMaterial());
        // Ids belong to the drawing that gave them, whereas a handle is written to the file and
        // finds the same entity in the drawing read from it.
        handles.push_back(id.handle());
    }

    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kodb-ztx-material.ztx";
    ASSERT_EQ(drawing.ztxOut(kodb::test::widen(file.string()).c_str(), 16), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(kodb::test::widen(file.string()).c_str()), Tarn::eOk);
    std::filesystem::remove(file);
    ASSERT_FALSE(back.byLayerMaterial().isNull());
    for (const KoDbHandle handle : handles) {
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        ASSERT_EQ(entity.status(), Tarn::eOk);
        // The class name tells which of the five kinds failed, as the loop itself knows nothing
        // but handles.
        EXPECT_EQ(entity->materialId(), back.byLayerMaterial()) << kodb::test::narrow(entity->isA()->name());
    }
}
