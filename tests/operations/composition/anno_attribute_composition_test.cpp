// Annotative attributes of references to plain blocks, through a save in per-scale form and a read back.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "database/core/database_imp.h"
#include "operations/composition/anno_scale_composition.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Saves drawings whose attributes or references carry several annotation scales in an earlier file
// format, and checks what a read brings back. The fixture switches on a preference, builds the
// block "TAG" and adds a reference with the attributes a test asks for. Each test then saves,
// reads the file into a second database and finds the reference again by its handle, since object
// ids belong to one database. One test also reads with the composition reactor unregistered, to
// see the copies per scale as they lie in the file.
constexpr const char16_t* kScales = u"KODB_ANNOTATIONSCALES";

std::unique_ptr<KoDbAnnotationScale> scaleNamed(KoDbDatabase& database, const char16_t* name)
{
    // The collection hands over an object that the caller owns. release() gives it up before the
    // cast, so that the narrower pointer returned becomes its one owner and it is not deleted
    // twice.
    std::unique_ptr<KoDbObjectContext> context(
        database.objectContextManager()->contextCollection(kScales)->getContext(name));
    return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
}

// The tests index the result by position: 0 is the attribute tagged FIRST, 1 the one tagged
// SECOND, in the order addReference appended them. The ids stay usable after the reference is
// closed on return.
std::vector<KoDbObjectId> attributesOf(KoDbObjectId referenceId)
{
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
    EXPECT_EQ(reference.status(), Tarn::eOk);
    std::vector<KoDbObjectId> ids;
    // Declared after the reference pointer, so the iterator is deleted before the reference is
    // closed.
    std::unique_ptr<KoDbObjectIterator> each(reference->attributeIterator());
    for (; !each->done(); each->step())
        ids.push_back(each->objectId());
    return ids;
}

std::u16string layerOf(KoDbObjectId entityId)
{
    KoDbObjectPointer<KoDbEntity> entity(entityId, KoDb::kForRead);
    KoDbObjectPointer<KoDbLayerTableRecord> layer(entity->layerId(), KoDb::kForRead);
    const char16_t* name = nullptr;
    (void)layer->getName(name);
    // Returns a copy, because the name belongs to the layer record, which closes on return. A null
    // name becomes an empty string, since a std::u16string cannot be built from a null pointer.
    return name ? name : u"";
}

int scalesOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
    return KoDbObjectContextPE::getObjectContextPE(entity)->numContexts(entity, kScales);
}

class AnnoAttributeComposition : public ::testing::Test
{
protected:
    // The preference is reached through a shared pointer to settings and not through this fixture,
    // so the destructor sets it to 0 again; otherwise tests that run later would save with it
    // still on.
    AnnoAttributeComposition() { getPrefsVariable()->keepAnnotationRepresentations = 1; }
    ~AnnoAttributeComposition() override { getPrefsVariable()->keepAnnotationRepresentations = 0; }

    // A plain block "TAG" with a line, and a reference to it with one attribute a list of scales.
    KoDbObjectId addReference(const std::vector<std::vector<const char16_t*>>& attributeScales, bool multiline = false)
    {
        // Makes and closes the block first, then the reference, then the attributes. It adds a
        // "TAG" block on each call, so a test calls it once for its database.
        KoDbObjectId blockId;
        {
            KoDbBlockTable* table = nullptr;
            EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
            auto* record = new KoDbBlockTableRecord;
            EXPECT_EQ(record->setName(u"TAG"), Tarn::eOk);
            // From here the table's database owns the record, so it is closed below and not
            // deleted; the same goes for the line once it is appended.
            EXPECT_EQ(table->add(blockId, record), Tarn::eOk);
            auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
            EXPECT_EQ(record->appendKoDbEntity(line), Tarn::eOk);
            EXPECT_EQ(line->close(), Tarn::eOk);
            EXPECT_EQ(record->close(), Tarn::eOk);
            EXPECT_EQ(table->close(), Tarn::eOk);
        }
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
        auto* reference = new KoDbBlockReference(KoGePoint3d(10, 0, 0), blockId);
        KoDbObjectId id;
        // The reference enters model space before it gets attributes, so that it is already in the
        // database when appendAttribute has to return an id for each.
        EXPECT_EQ(space->appendKoDbEntity(id, reference), Tarn::eOk);
        int n = 0;
        // The lists {1:1, 1:2} and {1:1} give FIRST at (10, 0, 0) with two scales and SECOND at
        // (10, 1, 0) with one. An empty list gives an attribute that is not annotative.
        for (const auto& scales : attributeScales) {
            auto* attribute = new KoDbAttribute(KoGePoint3d(10, n, 0), u"value", n == 0 ? u"FIRST" : u"SECOND");
            KoDbObjectId attributeId;
            EXPECT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
            if (n == 0 && multiline) {
                EXPECT_EQ(attribute->setHeight(1.0), Tarn::eOk);
                EXPECT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
                // The C++ literal stands for top\Pbottom, where \P is the paragraph break of
                // multi-line text, so the attribute has two lines.
                EXPECT_EQ(attribute->setTextString(u"top\\Pbottom"), Tarn::eOk);
            }
            if (!scales.empty()) {
                EXPECT_EQ(KoDbAnnotativeObjectPE::of(attribute)->setAnnotative(attribute, true), Tarn::eOk);
                KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
                for (const char16_t* name : scales) {
                    const std::unique_ptr<KoDbAnnotationScale> scale = scaleNamed(database, name);
                    // Making the attribute annotative may already have given it a scale, so a
                    // scale is added only when it is missing.
                    if (!contexts->hasContext(attribute, *scale)) {
                        EXPECT_EQ(contexts->addContext(attribute, *scale), Tarn::eOk);
                    }
                }
                // Catches a scale the list did not ask for: with the list {1:1}, an extra one
                // would make 2 instead of 1 and spoil the counts the tests expect after the read.
                EXPECT_EQ(contexts->numContexts(attribute, kScales), static_cast<int>(scales.size()));
            }
            EXPECT_EQ(attribute->close(), Tarn::eOk);
            ++n;
        }
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return id;
    }

    // The host is declared before the database, so it is there when the database is built and
    // still there when it is destroyed.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    kodb::test::TempFolder folder;
};

// The reference becomes, under its own handle, a reference to an anonymous block with a copy of it per scale: in
// each copy the attributes of that scale lie on its layer and the others are hidden. A read puts it all back.
TEST_F(AnnoAttributeComposition, AttributesOfAPlainBlockAreWrittenPerScaleAndReadBackWhole)
{
    const KoDbObjectId referenceId = addReference({{u"1:1", u"1:2"}, {u"1:1"}});
    const std::u16string name = folder.file("attributes.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    // The save rearranges the reference for the file; afterwards the open drawing must again hold
    // FIRST with both of its scales.
    EXPECT_EQ(scalesOf(attributesOf(referenceId)[0]), 2) << "the drawing in memory is rolled back";

    {
        // As a release without annotation scaling sees the file.
        KoDbDatabase old(false, true);
        // With the reactor off, the read leaves the per-scale form in place instead of putting it
        // back together.
        ASSERT_EQ(kodbCompositionManager()->unregisterReactor(kodb::annoScaleCompositionReactor()), Tarn::eOk);
        // The status is kept and checked after the reactor is registered again. A failed ASSERT
        // returns from the test at once, and the reactor would then stay off for the tests that
        // follow.
        const Tarn::ErrorStatus read = old.readZsfFile(name.c_str());
        ASSERT_EQ(kodbCompositionManager()->registerReactor(kodb::annoScaleCompositionReactor()), Tarn::eOk);
        ASSERT_EQ(read, Tarn::eOk);
        KoDbObjectId shownId;
        ASSERT_EQ(old.getKoDbObjectId(shownId, false, referenceId.handle()), Tarn::eOk);
        KoDbObjectId anonymous;
        {
            KoDbObjectPointer<KoDbBlockReference> shown(shownId, KoDb::kForRead);
            ASSERT_EQ(shown.status(), Tarn::eOk);
            // The mark on the reference tells that it stands for a taken-apart one; the second
            // read below checks that it is gone.
            EXPECT_TRUE(kodbAnnotative(shown, kodb::anno::kAttributeDecomposition));
            anonymous = shown->blockTableRecord();
        }
        std::vector<KoDbObjectId> copies;
        {
            KoDbObjectPointer<KoDbBlockTableRecord> block(anonymous, KoDb::kForRead);
            ASSERT_TRUE(block->isAnonymous());
            KoDbBlockTableRecordIterator* iterator = nullptr;
            ASSERT_EQ(block->newIterator(iterator), Tarn::eOk);
            for (; !iterator->done(); iterator->step()) {
                KoDbObjectId id;
                if (iterator->getEntityId(id) == Tarn::eOk)
                    copies.push_back(id);
            }
            delete iterator;
        }
        // One copy for each distinct scale and not for each attribute: the lists name 1:1 twice
        // and 1:2 once, which makes two copies.
        ASSERT_EQ(copies.size(), 2u);
        const std::vector<KoDbObjectId> atFirst = attributesOf(copies[0]);
        const std::vector<KoDbObjectId> atSecond = attributesOf(copies[1]);
        ASSERT_EQ(atFirst.size(), 2u);
        ASSERT_EQ(atSecond.size(), 2u);
        // Both attributes have 1:1, so both lie on that scale's layer in the first copy. In the
        // second copy FIRST alone lies on the layer of 1:2, and SECOND is still present but
        // hidden.
        EXPECT_EQ(layerOf(atFirst[0]), u"0 @ 1");
        EXPECT_EQ(layerOf(atFirst[1]), u"0 @ 1");
        EXPECT_EQ(layerOf(atSecond[0]), u"0 @ 2");
        KoDbObjectPointer<KoDbAttribute> lacking(atSecond[1], KoDb::kForRead);
        EXPECT_TRUE(lacking->isInvisible()) << "the second attribute has no 1:2";
        EXPECT_FALSE(KoDbAnnotativeObjectPE::of(lacking)->annotative(lacking));
    }

    // The same file is read again, now with the reactor registered, so this time the original
    // reference must come back.
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, referenceId.handle()), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbBlockReference> reference(backId, KoDb::kForRead);
        ASSERT_EQ(reference.status(), Tarn::eOk);
        EXPECT_FALSE(kodbAnnotative(reference, kodb::anno::kAttributeDecomposition));
        KoDbObjectPointer<KoDbBlockTableRecord> block(reference->blockTableRecord(), KoDb::kForRead);
        const char16_t* blockName = nullptr;
        ASSERT_EQ(block->getName(blockName), Tarn::eOk);
        // The reference points to the plain block again and no longer to the anonymous one that
        // held the copies.
        EXPECT_EQ(std::u16string(blockName), u"TAG");
        EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(10, 0, 0)));
    }
    const std::vector<KoDbObjectId> attributes = attributesOf(backId);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(scalesOf(attributes[0]), 2);
    EXPECT_EQ(scalesOf(attributes[1]), 1);
    for (const KoDbObjectId& id : attributes) {
        // The attributes must have left the layers per scale, such as "0 @ 1", for the layer they
        // had before the save.
        EXPECT_EQ(layerOf(id), u"0");
        KoDbObjectPointer<KoDbAttribute> attribute(id, KoDb::kForRead);
        // SECOND was hidden in the copy for 1:2; neither that state nor its mark, checked below,
        // may survive in the restored attribute.
        EXPECT_FALSE(attribute->isInvisible());
        EXPECT_TRUE(KoDbAnnotativeObjectPE::of(attribute)->annotative(attribute));
        EXPECT_FALSE(kodbAnnotative(attribute, kodb::anno::kInvisibleAttribDecomposition));
    }
}

// A reference that holds a multi-line attribute keeps it whole through the save and the read.
TEST_F(AnnoAttributeComposition, AMultiLineAttributeComesBackWhole)
{
    const KoDbObjectId referenceId = addReference({{u"1:1", u"1:2"}, {u"1:1"}}, true);
    const std::u16string name = folder.file("multiline.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, referenceId.handle()), Tarn::eOk);
    const std::vector<KoDbObjectId> attributes = attributesOf(backId);
    // Any attributes that stood for single lines of the text in the file would raise this number
    // above the two that were built.
    ASSERT_EQ(attributes.size(), 2u) << "the lines are gone again";
    EXPECT_EQ(scalesOf(attributes[0]), 2);
    KoDbObjectPointer<KoDbAttribute> first(attributes[0], KoDb::kForRead);
    ASSERT_TRUE(first->isMTextAttribute());
    EXPECT_EQ(std::u16string(first->tagConst()), u"FIRST");
    // contents() returns a new array that the caller frees with delete[]. The text must still hold
    // \P as one string, not two separate lines.
    char16_t* contents = first->getMTextAttributeConst()->contents();
    EXPECT_EQ(std::u16string(contents), u"top\\Pbottom");
    delete[] contents;
}

// The multi-line attribute of an annotative reference with two scales comes back whole from the copies per scale.
TEST_F(AnnoAttributeComposition, AMultiLineAttributeOfAnAnnotativeReferenceComesBackWhole)
{
    // The outer list holds one empty list, so there is one multi-line attribute without scales of
    // its own; the scales go on the reference further down.
    const KoDbObjectId referenceId = addReference({{}}, true);
    KoDbObjectId blockId;
    {
        KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
        // The id is taken out so that the reference is closed again before its block and then the
        // reference itself are opened for write.
        blockId = reference->blockTableRecord();
    }
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
        // The block definition is made annotative first, and the scales are then added to the
        // reference of it.
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(block.object())->setAnnotative(block.object(), true), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbEntity> reference(referenceId, KoDb::kForWrite);
        KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(reference);
        for (const char16_t* scaleName : {u"1:1", u"1:2"}) {
            const std::unique_ptr<KoDbAnnotationScale> scale = scaleNamed(database, scaleName);
            if (!contexts->hasContext(reference, *scale)) {
                ASSERT_EQ(contexts->addContext(reference, *scale), Tarn::eOk);
            }
        }
    }
    // Without both scales in place before the save, the checks after the read would say nothing
    // about joining several copies.
    ASSERT_EQ(scalesOf(referenceId), 2);
    const std::u16string name = folder.file("annotative-multiline.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, referenceId.handle()), Tarn::eOk);
    EXPECT_EQ(scalesOf(backId), 2);
    const std::vector<KoDbObjectId> attributes = attributesOf(backId);
    // Two scales and two lines of text must still end as the one attribute that was built, neither
    // repeated for a scale nor split by line.
    ASSERT_EQ(attributes.size(), 1u) << "the lines are gone again";
    KoDbObjectPointer<KoDbAttribute> first(attributes[0], KoDb::kForRead);
    ASSERT_TRUE(first->isMTextAttribute());
    // The mark used while the attribute is taken apart must not stay on the restored one.
    EXPECT_FALSE(kodbAnnotative(first, kodb::anno::kMAttdefInAnnoBlockDecomposition));
    char16_t* contents = first->getMTextAttributeConst()->contents();
    EXPECT_EQ(std::u16string(contents), u"top\\Pbottom");
    delete[] contents;
}

} // namespace
