/*
 * Tests materials from their value objects up to whole drawings. Colours, maps and textures are
 * checked for copy and equality rules, and entities for the way they name standard materials.
 * KoDbMaterial is then sent through clones, undo, drawing files and the exchange record. Part of a
 * material lives outside its main record, in extension records and in a round-trip section, so
 * several tests read those directly. The last tests cover the group code counter, the order in
 * which MaterialTraits receives the channels and the codes of the kept records.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/material_traits.h>

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/round_trip.h"
#include "database/undo/undo_controller_imp.h"
#include "objects/materials/extension_records.h"
#include "objects/materials/material_imp.h"
#include "support/drawing_helpers.h"
#include "support/null_traits.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(MaterialValues, CopiesFollowTheirRules)
{
    KoGiMaterialMap plain;
    // A default map equals kNull, but a copy of it does not: copying settles the source to
    // kNoTexture. Code that tests for kNull therefore gives a different answer after a copy.
    EXPECT_EQ(plain, KoGiMaterialMap::kNull);
    const KoGiMaterialMap copy = plain;
    EXPECT_EQ(copy.source(), KoGiMaterialMap::kNoTexture);
    EXPECT_NE(copy, KoGiMaterialMap::kNull);

    KoGiWoodTexture wood;
    KoGiMaterialMap woody;
    woody.setTexture(&wood);
    EXPECT_EQ(woody.source(), KoGiMaterialMap::kProcedural);
    // The map took its own copy of the texture, so this later change does not reach it and the
    // default of 7.0 stays.
    wood.setGrainThickness(3.0);
    EXPECT_EQ(KoGiWoodTexture::cast(woody.texture())->grainThickness(), 7.0);
    EXPECT_TRUE(woody.sourceFileName().isEmpty());
    // A map given its own texture back, or copied onto itself, keeps it.
    woody.setTexture(woody.texture());
    // In both calls the argument is the map's own data. A map that dropped its old texture before
    // copying the new one would read a deleted object here.
    woody.set(woody);
    ASSERT_NE(KoGiWoodTexture::cast(woody.texture()), nullptr);
    EXPECT_EQ(KoGiWoodTexture::cast(woody.texture())->grainThickness(), 7.0);
    EXPECT_EQ(woody.source(), KoGiMaterialMap::kProcedural);
    // Moving the source away from procedural also drops the texture, so the two cannot disagree.
    woody.setSource(KoGiMaterialMap::kFile);
    EXPECT_EQ(woody.texture(), nullptr);

    KoGiImageFileTexture upper;
    upper.setSourceFileName(u"BRICK.PNG");
    KoGiImageFileTexture lower;
    lower.setSourceFileName(u"brick.png");
    // The cast selects the comparison of the base class, which must find out the real type itself.
    // File names are compared without regard to case.
    EXPECT_TRUE(static_cast<const KoGiMaterialTexture&>(upper) == lower);
    KoGiMarbleTexture marble;
    EXPECT_FALSE(static_cast<const KoGiMaterialTexture&>(wood) == marble);
    // A texture copies only from its own kind; wood refuses marble with an error.
    EXPECT_EQ(wood.copyFrom(&marble), Tarn::eInvalidInput);

    KoGiMaterialColor a;
    a.setFactor(0.5);
    KoGiMaterialColor b;
    // Factors are compared with a tolerance: a difference of 1e-6 already counts, while 5e-7 does
    // not.
    b.setFactor(0.5 + 1e-6);
    EXPECT_NE(a, b);
    b.setFactor(0.5 + 5e-7);
    EXPECT_EQ(a, b);
}

TEST(Materials, SettersGuardTheirRanges)
{
    kodb::test::TestHost host;
    KoDbMaterial material;
    EXPECT_EQ(material.channelFlags(), KoDbMaterial::kUseAll);
    EXPECT_EQ(material.shininess(), 0.5);
    // 128 is refused while 64 is accepted as a flag value on its own.
    EXPECT_EQ(material.setChannelFlags(128), Tarn::eInvalidInput);
    EXPECT_EQ(material.setChannelFlags(64), Tarn::eOk);
    EXPECT_EQ(material.setTranslucence(1.0), Tarn::eOk);
    // The upper bound has no tolerance, and the refused value leaves the 1.0 set before.
    EXPECT_EQ(material.setTranslucence(1.0000001), Tarn::eInvalidInput);
    EXPECT_EQ(material.translucence(), 1.0);
    EXPECT_EQ(material.setIlluminationModel(2), Tarn::eInvalidInput);
    KoGiMaterialColor color;
    KoGiMaterialMap map;
    // refraction() returns both of its values through reference arguments, so they need variables
    // to write to.
    double index = 0.0;
    material.refraction(index, map);
    EXPECT_EQ(map.source(), KoGiMaterialMap::kNoTexture);
    EXPECT_EQ(material.globalIllumination(), 3u);
    EXPECT_EQ(material.colorBleedScale(), 100.0);
}

TEST(StandardMaterials, ANewDrawingHoldsThemWithScaledMappers)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId byLayer = database.byLayerMaterial();
    ASSERT_FALSE(byLayer.isNull());
    EXPECT_EQ(database.cmaterial(), byLayer);
    EXPECT_FALSE(database.byBlockMaterial().isNull());
    const KoDbObjectId global = database.globalMaterial();
    // Asking for a standard material that exists gives back its id and makes no second one.
    EXPECT_EQ(kodb::createStandardMaterial(database, u"Global"), global);

    KoDbObjectPointer<KoDbMaterial> material(global, KoDb::kForWrite);
    ASSERT_EQ(material.status(), Tarn::eOk);
    KoGiMaterialColor color;
    KoGiMaterialMap map;
    double gloss = 0.0;
    material->specular(color, map, gloss);
    // The standard material's mapper is scaled rather than left at identity: its first diagonal
    // entry is 1/48.
    EXPECT_DOUBLE_EQ(map.mapper().transform().entry[0][0], 1.0 / 48.0);
    // The material is open for write, so the refusals come from its being a standard one and not
    // from the open mode.
    EXPECT_EQ(material->setName(u"Other"), Tarn::eInvalidKey);
    EXPECT_EQ(material->erase(), Tarn::eCannotBeErasedByCaller);
    EXPECT_EQ(material->name(), u"Global");
    ASSERT_EQ(material.close(), Tarn::eOk);

    // Outside a database an entity names a standard material by id; inside one its mode says which it uses.
    auto line = std::make_unique<KoDbLine>(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    // This pointer stays good after line.release() below, because the entity object itself remains
    // the same when it joins the drawing.
    const auto* imp = static_cast<const KoDbImpEntity*>(line->imp());
    ASSERT_EQ(line->setMaterial(global), Tarn::eOk);
    // Standard names are matched without regard to case. The mode argument does not decide here,
    // as the entity is still outside a drawing and is judged by its id.
    EXPECT_TRUE(imp->isStandardMaterial(KoDbImpEntity::kModeStandard, u"GLOBAL"));
    EXPECT_FALSE(imp->isStandardMaterial(KoDbImpEntity::kModeByLayer, u"ByLayer"));
    // The listing names a material unless it is the layer's, also when the entity names that one by id.
    host.clearOutput();
    // The output is cleared before each listing, so that the searches see only the text of the
    // latest one.
    line->list();
    EXPECT_NE(host.output().find(u"Material: Global"), std::u16string::npos);
    ASSERT_EQ(line->setMaterial(byLayer), Tarn::eOk);
    host.clearOutput();
    line->list();
    EXPECT_EQ(host.output().find(u"Material"), std::u16string::npos);
    ASSERT_EQ(line->setMaterial(global), Tarn::eOk);
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, line.get()), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
    // The drawing owns the line once the append has succeeded, so the unique_ptr must let go or
    // the line would be deleted twice. Should the append fail, the pointer would still hold it.
    KoDbLine* added = line.release();
    // Joining the drawing, the entity takes the mode of the standard material it named.
    EXPECT_EQ(imp->materialMode(), KoDbImpEntity::kModeStandard);
    EXPECT_TRUE(imp->isStandardMaterial(KoDbImpEntity::kModeStandard, u"Global"));
    EXPECT_FALSE(imp->isStandardMaterial(KoDbImpEntity::kModeByBlock, u"ByBlock"));
    // The line is still open for write from the append, so it can be changed without opening it
    // again.
    ASSERT_EQ(added->setMaterial(database.byBlockMaterial()), Tarn::eOk);
    EXPECT_TRUE(imp->isStandardMaterial(KoDbImpEntity::kModeByBlock, u"ByBlock"));
    (void)added->close();
}

} // namespace

// A null material of an entity in a drawing stands for the material by layer: the entity answers that one and keeps
// it, and copies in memory, plain and deep, are given it rather than a null id. Outside a drawing null stays null.
TEST(StandardMaterials, ANullMaterialStandsForTheOneByLayer)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId byLayer = database.byLayerMaterial();
    ASSERT_FALSE(byLayer.isNull());
    const KoDbObjectId space = KoDbImpDatabase::of(&database)->modelSpaceId();
    // Adds a line and puts a null id straight into its implementation object, since the test needs
    // the stored null itself. The pointer closes the line when the lambda returns, and only the id
    // is handed out.
    auto nullMaterialLine = [&] {
        const KoDbObjectId id =
            kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
        KoDbObjectPointer<KoDbLine> line(id, KoDb::kForWrite);
        static_cast<KoDbImpEntity*>(line->imp())->storeMaterial(KoDbObjectId::kNull);
        return id;
    };
    auto imp = [](const KoDbEntity& entity) { return static_cast<const KoDbImpEntity*>(entity.imp()); };

    const KoDbObjectId source = nullMaterialLine();
    {
        KoDbObjectPointer<KoDbLine> line(source, KoDb::kForRead);
        // This must come before any call to materialId() on the source, because that call replaces
        // the null and the case would no longer be tested.
        ASSERT_TRUE(imp(*line)->materialUnset());
        std::unique_ptr<KoDbLine> copy(KoDbLine::cast(line->clone()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->materialId(), byLayer) << "a plain copy";
    }

    // A second line is used, so the deep clone starts from a null that nothing has looked at yet.
    const KoDbObjectId deepSource = nullMaterialLine();
    KoDbIdMapping map;
    KoArray<KoDbObjectId> toClone;
    toClone.append(deepSource);
    ASSERT_EQ(database.deepCloneObjects(toClone, space, map), Tarn::eOk);
    // The pair goes in with only its key filled; compute() looks the key up and puts the id of the
    // clone into the value.
    KoDbIdPair pair(deepSource, KoDbObjectId::kNull, false, false, false);
    ASSERT_TRUE(map.compute(pair));
    {
        KoDbObjectPointer<KoDbLine> clone(pair.value(), KoDb::kForRead);
        ASSERT_EQ(clone.status(), Tarn::eOk);
        // The mode is read here instead of the id, because materialId() would itself turn a null
        // into the by-layer material and hide a clone that was left with null.
        EXPECT_EQ(imp(*clone)->materialMode(), KoDbImpEntity::kModeByLayer) << "a deep clone";
    }

    KoDbObjectPointer<KoDbLine> line(source, KoDb::kForRead);
    // The first question answers with the by-layer material, and the mode on the next line shows
    // that the answer was stored, although the line is open only for read.
    EXPECT_EQ(line->materialId(), byLayer);
    EXPECT_EQ(imp(*line)->materialMode(), KoDbImpEntity::kModeByLayer) << "the answer is kept";

    // This line belongs to no drawing, so there is no by-layer material to stand in.
    KoDbLine loose(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    static_cast<KoDbImpEntity*>(loose.imp())->storeMaterial(KoDbObjectId::kNull);
    EXPECT_TRUE(loose.materialId().isNull());
}

TEST(Materials, AMaterialSurvivesCopiesExchangeAndDrawingFiles)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The dictionary takes the material over in setAt, so it is not deleted here. It remains open
    // for write afterwards, which the setters below rely on until close().
    auto* material = new KoDbMaterial;
    KoDbDictionary* materials = nullptr;
    ASSERT_EQ(database.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(materials->setAt(u"Brick", material, id), Tarn::eOk);
    ASSERT_EQ(materials->close(), Tarn::eOk);
    ASSERT_EQ(material->setDescription(u"red"), Tarn::eOk);
    KoGiMaterialColor color;
    color.setMethod(KoGiMaterialColor::kOverride);
    color.setFactor(0.5);
    color.setColor(KoCmEntityColor(200, 10, 10));
    KoGiWoodTexture wood;
    // 3.0 differs from the default of 7.0, so a texture rebuilt from defaults would be noticed.
    wood.setGrainThickness(3.0);
    KoGiMaterialMap woody;
    woody.setTexture(&wood);
    woody.setBlendFactor(0.25);
    woody.mapper().setUTiling(2);
    woody.mapper().setVTiling(3);
    material->setDiffuse(color, woody);
    KoGiMaterialMap image;
    image.setSourceFileName(u"brick.png");
    // Scaling and moving do not commute: this product moves by 1, 2, 3 and then doubles, so its
    // translation part is 2, 4, 6. The reverse order would leave 1, 2, 3 and be caught.
    const KoGeMatrix3d imageTransform = KoGeMatrix3d::scaling(2.0) * KoGeMatrix3d::translation(KoGeVector3d(1, 2, 3));
    image.mapper().setTransform(imageTransform);
    material->setSpecular(color, image, 0.75);
    // The same wood map goes on a second channel, because the diffuse texture and those of other
    // channels are kept in different places.
    material->setBump(woody);
    ASSERT_EQ(material->setTranslucence(0.5), Tarn::eOk);
    ASSERT_EQ(material->setChannelFlags(KoDbMaterial::kUseDiffuse), Tarn::eOk);
    ASSERT_EQ(material->setLuminance(2.0), Tarn::eOk);
    ASSERT_EQ(material->close(), Tarn::eOk);

    // Shared by the files, the clone and the undo. A failed ASSERT in here leaves only the lambda,
    // so the test itself goes on after it.
    auto expectSame = [&](const KoDbMaterial& read) {
        EXPECT_EQ(read.description(), u"red");
        KoGiMaterialColor readColor;
        KoGiMaterialMap readMap;
        read.diffuse(readColor, readMap);
        EXPECT_EQ(readColor, color);
        // The older formats keep a procedural diffuse texture only in a round-trip section, which restores it.
        EXPECT_EQ(readMap.source(), KoGiMaterialMap::kProcedural);
        ASSERT_NE(KoGiWoodTexture::cast(readMap.texture()), nullptr);
        EXPECT_EQ(KoGiWoodTexture::cast(readMap.texture())->grainThickness(), 3.0);
        EXPECT_EQ(readMap.mapper().vTiling(), 3u);
        double gloss = 0.0;
        read.specular(readColor, readMap, gloss);
        EXPECT_EQ(gloss, 0.75);
        EXPECT_EQ(readMap.sourceFileName(), u"brick.png");
        // A wood texture off the diffuse channel lives in the extension records.
        read.bump(readMap);
        ASSERT_NE(KoGiWoodTexture::cast(readMap.texture()), nullptr);
        EXPECT_EQ(KoGiWoodTexture::cast(readMap.texture())->grainThickness(), 3.0);
        EXPECT_EQ(read.luminance(), 2.0);
        // What the older record leaves out comes back from the material's round-trip section.
        EXPECT_EQ(read.translucence(), 0.5);
        EXPECT_EQ(read.channelFlags(), KoDbMaterial::kUseDiffuse);
    };

    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        // The id belongs to the first database; its handle finds the same material in the one read
        // back.
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbMaterial> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        // The test gave this name only as the dictionary key, so it has to come back by way of the
        // dictionary.
        EXPECT_EQ(read->name(), u"Brick");
        expectSame(*read);
    }

    // The exchange record leaves out what equals a new material's and reads back whole.
    KoDbObjectPointer<KoDbMaterial> written(id, KoDb::kForRead);
    BagOutFiler out;
    ASSERT_EQ(written->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    resbuf* record = chain;
    // Skips to the first subclass marker, where ztxInFields has to start. chain keeps the head for
    // the release.
    while (record && record->restype != 100)
        record = record->rbnext;
    ASSERT_NE(record, nullptr);
    // This material is in no drawing and knows only what the record carries. The bump texture
    // lives in the extension records, so single fields are checked instead of calling expectSame.
    KoDbMaterial read;
    BagInFiler in(record, nullptr);
    in.haltAtClassBoundries(true);
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
    koutRelRb(chain);
    EXPECT_EQ(read.description(), u"red");
    EXPECT_EQ(read.translucence(), 0.5);
    KoGiMaterialColor readColor;
    KoGiMaterialMap readMap;
    read.diffuse(readColor, readMap);
    EXPECT_EQ(readColor, color);
    ASSERT_NE(KoGiWoodTexture::cast(readMap.texture()), nullptr);
    double readGloss = 0.0;
    read.specular(readColor, readMap, readGloss);
    // Compared within a tolerance, as the matrix has passed through the exchange groups.
    EXPECT_TRUE(readMap.mapper().transform().isEqualTo(imageTransform));

    // A map's matrix comes as sixteen groups in a row: a record that breaks them off is refused.
    {
        BagOutFiler again;
        // Writes a fresh list, because the first one has been released and this one is about to be
        // damaged.
        ASSERT_EQ(written->ztxOutFields(&again), Tarn::eOk);
        resbuf* groups = again.getResBufChain();
        resbuf* start = groups;
        while (start && start->restype != 100)
            start = start->rbnext;
        bool broken = false;
        for (resbuf* item = start; item && !broken; item = item->rbnext) {
            // Counts how many groups in a row have the code of this item, itself included. A run
            // of exactly sixteen is taken as a matrix.
            int run = 1;
            for (resbuf* next = item->rbnext; next && next->restype == item->restype; next = next->rbnext)
                ++run;
            if (run == 16 && item->rbnext) {
                // Changes the code of the third group in the run, so the matrix breaks off after
                // two of its sixteen values. A run of sixteen guarantees that this node exists.
                item->rbnext->rbnext->restype = 44;
                broken = true;
            }
        }
        ASSERT_TRUE(broken);
        KoDbMaterial refused;
        BagInFiler cut(start, nullptr);
        cut.haltAtClassBoundries(true);
        EXPECT_EQ(refused.ztxInFields(&cut), Tarn::eInvalidZtxCode);
        // Released from the head of the list, not from start, which lies further in.
        koutRelRb(groups);
    }

    // A copy is the same, and a change made in a command is undone whole.
    std::unique_ptr<KoRxObject> copy(written->clone());
    ASSERT_NE(KoDbMaterial::cast(copy.get()), nullptr);
    expectSame(*KoDbMaterial::cast(copy.get()));
    // The copy outside the drawing reads the source's extension records but cannot take them away.
    KoDbMaterial::cast(copy.get())->setBump(KoGiMaterialMap());
    // The source is checked again, since clearing the bump map of the copy must not remove the
    // extension records they share.
    expectSame(*written);
    // Closed here because the same material is opened for write further down.
    ASSERT_EQ(written.close(), Tarn::eOk);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        // Five changes in one command. Two of them put empty maps in place of procedural ones, so
        // the undo must bring back the kept textures as well as the plain fields.
        KoDbObjectPointer<KoDbMaterial> changed(id, KoDb::kForWrite);
        ASSERT_EQ(changed->setDescription(u"blue"), Tarn::eOk);
        ASSERT_EQ(changed->setTranslucence(0.0), Tarn::eOk);
        ASSERT_EQ(changed->setLuminance(0.0), Tarn::eOk);
        changed->setDiffuse(KoGiMaterialColor(), KoGiMaterialMap());
        changed->setBump(KoGiMaterialMap());
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbMaterial> undone(id, KoDb::kForRead);
    expectSame(*undone);
}

// A generic texture has no place in the records: the map is written as an image file and the definition is kept
// in the material's extension dictionary, from which the getters give the texture back.
TEST(Materials, AGenericTextureSurvivesCopiesAndDrawingFiles)
{
    KoGiVariant definition;
    KoGiVariant nested;
    nested.setElem(u"scale", KoGiVariant(2.5));
    definition.setElem(u"kind", KoGiVariant(KoString(u"checker")));
    // The explicit type selects the 32-bit form of the variant, so the stored kind does not depend
    // on how a plain literal would convert.
    definition.setElem(u"size", KoGiVariant(std::int32_t(8)));
    // Put in as an element of its own, so the definition is a tree and its inner level has to
    // survive as well.
    definition.setElem(u"detail", nested);
    KoGiGenericTexture generic;
    generic.setDefinition(definition);
    KoGiGenericTexture same(generic);
    EXPECT_TRUE(static_cast<const KoGiMaterialTexture&>(same) == generic);
    KoGiWoodTexture wood;
    EXPECT_FALSE(static_cast<const KoGiMaterialTexture&>(generic) == wood);
    // As with the other textures, copying from a different kind is refused.
    EXPECT_EQ(generic.copyFrom(&wood), Tarn::eInvalidInput);
    KoGiMaterialMap map;
    map.setTexture(&generic);
    // A generic texture counts as procedural just as wood does; only the cast tells the two apart.
    EXPECT_EQ(map.source(), KoGiMaterialMap::kProcedural);

    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* material = new KoDbMaterial;
    KoDbDictionary* materials = nullptr;
    ASSERT_EQ(database.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(materials->setAt(u"Checker", material, id), Tarn::eOk);
    ASSERT_EQ(materials->close(), Tarn::eOk);
    // Two channels get the same texture, so that the definition kept for one cannot pass for the
    // other unnoticed.
    material->setDiffuse(KoGiMaterialColor(), map);
    material->setReflection(map);
    ASSERT_EQ(material->close(), Tarn::eOk);

    // Holds generic by reference, which is fine because that object lives to the end of the test.
    const auto expectGeneric = [&generic](const KoDbMaterial& read) {
        KoGiMaterialColor color;
        KoGiMaterialMap readMap;
        read.diffuse(color, readMap);
        const KoGiMaterialTexture* texture = readMap.texture();
        ASSERT_NE(KoGiGenericTexture::cast(texture), nullptr);
        // Compared before reflection() fills the map again, because the pointer belongs to the
        // texture the map holds at this moment.
        EXPECT_TRUE(*texture == generic);
        read.reflection(readMap);
        ASSERT_NE(KoGiGenericTexture::cast(readMap.texture()), nullptr);
        EXPECT_TRUE(*readMap.texture() == generic);
    };
    {
        // Tests the way through the extension dictionary without any file, and closes the material
        // before it is saved.
        KoDbObjectPointer<KoDbMaterial> stored(id, KoDb::kForRead);
        expectGeneric(*stored);
    }
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbMaterial> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        expectGeneric(*read);
    }
}

// What the older record leaves out: the scalars of the newer formats, and each map's source with the procedural
// texture behind it, of any channel.
TEST(Materials, TheRoundTripSectionRestoresSourcesTexturesAndValues)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* material = new KoDbMaterial;
    KoDbDictionary* materials = nullptr;
    ASSERT_EQ(database.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(materials->setAt(u"Stone", material, id), Tarn::eOk);
    ASSERT_EQ(materials->close(), Tarn::eOk);
    KoGiMarbleTexture marble;
    marble.setVeinWidth(0.125);
    KoGiMaterialMap veined;
    veined.setTexture(&marble);
    material->setSpecular(KoGiMaterialColor(), veined, 0.5);
    // The fields are set on the implementation object, which skips the public setters and whatever
    // they check or store.
    KoDbImpMaterial* imp = KoDbImpMaterial::of(material);
    imp->selfIllumination = 0.25;
    imp->reflectivity = 0.75;
    ASSERT_EQ(kodb::writeMaterialRoundTrip(*material), Tarn::eOk);

    // As a 2004 record reads it back: the marble map as an image file without a name, the scalars lost.
    imp->map(MaterialChannel::kSpecular).setSourceFileName(u"");
    imp->selfIllumination = imp->reflectivity = 0.0;
    EXPECT_EQ(kodb::readMaterialRoundTrip(*material, KoDb::kZsf2007), Tarn::eOk);
    const KoGiMarbleTexture* back = KoGiMarbleTexture::cast(imp->map(MaterialChannel::kSpecular).texture());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->veinWidth(), 0.125);
    EXPECT_EQ(imp->selfIllumination, 0.25);
    EXPECT_EQ(imp->reflectivity, 0.75);
    EXPECT_EQ(imp->translucence, 0.0); // the marble's 148 behind its source is no translucence
    // The section was taken out: a second read finds nothing and changes nothing.
    imp->reflectivity = 0.5;
    EXPECT_EQ(kodb::readMaterialRoundTrip(*material, KoDb::kZsf2007), Tarn::eOk);
    EXPECT_EQ(imp->reflectivity, 0.5);

    // A procedural source without a texture cannot be kept; a section whose texture breaks off is refused, the
    // values before it kept.
    imp->map(MaterialChannel::kBump).setSource(KoGiMaterialMap::kProcedural);
    EXPECT_EQ(kodb::writeMaterialRoundTrip(*material), Tarn::eInvalidInput);
    // The leading 148 is taken as the translucence, 0.5, because no map source stands before it.
    // The texture that starts further on ends too early, so the read fails with that first value
    // already applied.
    resbufPointer broken(koutBuildList(148, 0.5, 72, std::int16_t(2), 277, std::int16_t(0), 278, std::int16_t(1), 0));
    // Stored under the name that readMaterialRoundTrip looks for, in place of a section made by
    // the writer.
    ASSERT_EQ(KoXrecRoundTrip::putSection(*broken.get(), material, u"MATERIAL"), KoXrecRoundTrip::eOk);
    EXPECT_EQ(kodb::readMaterialRoundTrip(*material, KoDb::kZsf2007), Tarn::eInvalidInput);
    EXPECT_EQ(imp->translucence, 0.5);
    ASSERT_EQ(material->close(), Tarn::eOk);
}

TEST(Materials, TheGroupCodeSequenceGivesEachFieldItsCode)
{
    // This value starts the counters afresh. It has to come first, since the counts live on
    // between calls and earlier writing would shift the codes below.
    EXPECT_EQ(kodb::nextZtxGroupCode(-9999), -9999);
    std::vector<int> strings;
    for (int i = 0; i < 8; ++i)
        strings.push_back(kodb::nextZtxGroupCode(1));
    // The eighth string gets 9 and not 8, because the sequence leaves out 5.
    EXPECT_EQ(strings, (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9}));
    for (int i = 0; i < 10; ++i)
        (void)kodb::nextZtxGroupCode(40);
    // Ten calls use up 40 to 49, and the eleventh goes on at 140.
    EXPECT_EQ(kodb::nextZtxGroupCode(40), 140);
    for (int i = 0; i < 20; ++i)
        (void)kodb::nextZtxGroupCode(70);
    // Twenty calls use up two blocks of ten, 70 to 79 and 170 to 179, so the next one starts the
    // third at 270.
    EXPECT_EQ(kodb::nextZtxGroupCode(70), 270);
    // 5 begins no sequence of its own, so the answer is the value that stands for no code.
    EXPECT_EQ(kodb::nextZtxGroupCode(5), -9999);
}

namespace {

// Records what a material hands over, in order.
struct MaterialTraits : kodb::test::NullTraits<KoGiMaterialTraits2>
{
    // One entry per recorded call. The setters overridden with empty bodies leave no entry, so the
    // list compared in the test is not the complete list of calls.
    std::vector<std::string> calls;
    // The test sets 0.4 and 2.5, so a value still at -1.0 means that the setter was never called.
    double opacity = -1.0;
    bool diffuseMapIsNull = false;
    double luminance = -1.0;
    void setAmbient(const KoGiMaterialColor&) override { calls.push_back("ambient"); }
    void setDiffuse(const KoGiMaterialColor&, const KoGiMaterialMap& map) override
    {
        calls.push_back("diffuse");
        // Compares addresses, not values: a default map also equals kNull, and only the address
        // shows that the shared null map itself was passed.
        diffuseMapIsNull = &map == &KoGiMaterialMap::kNull;
    }
    void setSpecular(const KoGiMaterialColor&, const KoGiMaterialMap&, double) override { calls.push_back("specular"); }
    void setReflection(const KoGiMaterialMap&) override { calls.push_back("reflection"); }
    void setOpacity(double percentage, const KoGiMaterialMap&) override
    {
        calls.push_back("opacity");
        opacity = percentage;
    }
    void setBump(const KoGiMaterialMap&) override { calls.push_back("bump"); }
    void setRefraction(double, const KoGiMaterialMap&) override { calls.push_back("refraction"); }
    void setTranslucence(double) override {}
    void setSelfIllumination(double) override {}
    void setReflectivity(double) override {}
    void setIlluminationModel(IlluminationModel) override {}
    void setChannelFlags(ChannelFlags) override {}
    void setMode(Mode) override { calls.push_back("mode"); }
    void setColorBleedScale(double) override {}
    void setIndirectBumpScale(double) override {}
    void setReflectanceScale(double) override {}
    void setTransmittanceScale(double) override {}
    void setTwoSided(bool) override {}
    void setLuminanceMode(LuminanceMode) override {}
    // Keeps the value but adds nothing to calls, so the order test does not depend on where
    // luminance comes.
    void setLuminance(double value) override { luminance = value; }
    void setNormalMap(const KoGiMaterialMap&, NormalMapMethod, double) override { calls.push_back("normal"); }
    void setGlobalIllumination(GlobalIlluminationMode) override {}
    void setFinalGather(FinalGatherMode) override { calls.push_back("final gather"); }
};

TEST(Materials, MaterialTraitsTakeTheChannelsInOrderAndTheAdvancedValues)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId id;
    {
        KoDbDictionary* materials = nullptr;
        ASSERT_EQ(database.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
        auto* material = new KoDbMaterial;
        ASSERT_EQ(materials->setAt(u"Traits", material, id), Tarn::eOk);
        (void)materials->close();
        material->setOpacity(0.4, KoGiMaterialMap());
        // Turns off the diffuse channel alone and leaves the other flags set.
        ASSERT_EQ(material->setChannelFlags(KoDbMaterial::kUseAll & ~KoDbMaterial::kUseDiffuse), Tarn::eOk);
        ASSERT_EQ(material->setLuminance(2.5), Tarn::eOk);
        ASSERT_EQ(material->close(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbMaterial> material(id, KoDb::kForWrite);
    MaterialTraits traits;
    EXPECT_EQ(material->setAttributes(&traits), 0u);
    // Diffuse still comes first although its channel is off; it then receives the null map instead
    // of being skipped. Ambient comes after the other channels, followed by the recorded advanced
    // calls.
    const std::vector<std::string> order{"diffuse",    "specular", "reflection", "opacity", "bump",
                                         "refraction", "ambient",  "mode",       "normal",  "final gather"};
    EXPECT_EQ(traits.calls, order);
    EXPECT_TRUE(traits.diffuseMapIsNull);
    EXPECT_EQ(traits.opacity, 0.4);
    EXPECT_EQ(traits.luminance, 2.5);
}

} // namespace

namespace {

// The codes of a kept record, in order; empty when the material keeps none under the key.
std::vector<int> recordCodes(const KoDbMaterial& material, const char16_t* key)
{
    std::vector<int> codes;
    resbuf* chain = nullptr;
    // A failed read adds nothing, which is how a missing record becomes an empty list.
    if (kodb::readExtensionRecord(material, key, chain) == Tarn::eOk)
        for (const resbuf* item = chain; item; item = item->rbnext)
            codes.push_back(item->restype);
    // The chain that was read belongs to the caller and is released here.
    koutRelRb(chain);
    return codes;
}

TEST(Materials, KeptRecordsHoldTheirGroupsAndRefusedValuesLeaveThemAlone)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbDictionary* materials = nullptr;
    ASSERT_EQ(database.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
    auto* material = new KoDbMaterial;
    KoDbObjectId id;
    ASSERT_EQ(materials->setAt(u"Kept", material, id), Tarn::eOk);
    (void)materials->close();

    // A third tiling value of 0 is left out of the tiling record; another is kept after the two tilings.
    KoGiMaterialMap map;
    // The two tilings differ, so swapped values would be noticed when they are read back.
    map.mapper().setUTiling(2);
    map.mapper().setVTiling(3);
    material->setDiffuse(KoGiMaterialColor(), map);
    EXPECT_EQ(recordCodes(*material, u"DIFFUSETILE"), (std::vector<int>{270, 271}));
    ASSERT_EQ(map.setFilter(2), Tarn::eOk);
    // Setting the channel again replaces the record: the list below has three codes, not the two
    // old ones followed by three more.
    material->setDiffuse(KoGiMaterialColor(), map);
    EXPECT_EQ(recordCodes(*material, u"DIFFUSETILE"), (std::vector<int>{270, 271, 274}));
    KoGiMaterialColor color;
    KoGiMaterialMap read;
    material->diffuse(color, read);
    EXPECT_EQ(read.mapper().uTiling(), 2u);
    EXPECT_EQ(read.mapper().vTiling(), 3u);
    EXPECT_EQ(read.filter(), 2u);

    // The advanced record keeps its ten values; a negative luminance and modes above 3 change nothing.
    ASSERT_EQ(material->setLuminance(2.5), Tarn::eOk);
    // Changing one value writes the full set, since the record holds all ten in a fixed order.
    EXPECT_EQ(recordCodes(*material, u"ADVMATERIAL"),
              (std::vector<int>{460, 461, 462, 463, 290, 270, 464, 293, 272, 273}));
    EXPECT_EQ(material->setLuminance(-1.0), Tarn::eInvalidInput);
    // These two setters report nothing that is checked here, so the test reads the values back:
    // both must still be 3.
    material->setGlobalIllumination(4);
    material->setFinalGather(7);
    EXPECT_EQ(material->luminance(), 2.5);
    EXPECT_EQ(material->globalIllumination(), 3u);
    EXPECT_EQ(material->finalGather(), 3u);
    EXPECT_EQ(material->close(), Tarn::eOk);
}

} // namespace
