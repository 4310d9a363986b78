// What model space shows of annotation, and the new graphics asked for it.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/annotative_content.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/attributes/attribute.h>

#include "database/core/database_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <kodb/database/core/database_functions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// Builds small drawings and checks how annotation in them is found, queued for regeneration,
// gathered by layer, exploded and turned plain. Tests create blocks and entities through fixture
// helpers, hold on to the object ids, and compare the id lists, flags or counts that the library
// gives back. The recorder here takes the place of the host's internal services and keeps queued
// ids in arrival order with duplicates, so order and repeats can both be checked. It lives on a
// test's stack, so it is installed on the host just before the queueing call and taken off after
// it. A second fixture builds on the first with layers, and one test goes through a drawing file
// on disk.
struct Regens : TarnInternalServices
{
    std::vector<KoDbObjectId> queued;
    std::int32_t queueForRegen(const KoDbObjectId* ids, std::int32_t count) override
    {
        queued.insert(queued.end(), ids, ids + count);
        return count;
    }
};

// Shared ground for the tests below: gtest builds a new fixture object for each test, so blocks of
// the same name in different tests never meet.
class AnnotationRegen : public testing::Test
{
protected:
    // The helper returns a value, so it checks with EXPECT: gtest's ASSERT macros can be used only
    // in functions that return void. The table stays open for write until the smart pointer leaves
    // scope at the end.
    KoDbObjectId addBlock(const char16_t* name, bool annotative)
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForWrite);
        auto* record = new KoDbBlockTableRecord;
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, record), Tarn::eOk);
        if (annotative) {
            // The mark is set once the record has joined the table and while it is still open.
            EXPECT_EQ(kodbSetAnnotative(record, true), Tarn::eOk);
        }
        // From here the id stands for the block; the raw pointer must not be used after the close.
        EXPECT_EQ(record->close(), Tarn::eOk);
        return id;
    }
    // Callers hand over a newly made entity and go on with its id. Being static, it can be called
    // from a lambda that captures nothing.
    static KoDbObjectId append(KoDbObjectId blockId, KoDbEntity* entity)
    {
        return kodb::test::appendToBlock(blockId, entity);
    }
    KoDbObjectId modelSpace() const { return KoDbImpDatabase::of(&database)->modelSpaceId(); }
    // The neutral filler: a line is not annotative, so it must not appear in any gathered or
    // queued list.
    static KoDbEntity* line() { return new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)); }
    static KoDbEntity* referenceTo(KoDbObjectId block) { return new KoDbBlockReference(KoGePoint3d(0, 0, 0), block); }

    // Declared before the database, so it is constructed first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// Builds the drawing in two steps, so that a nested annotative reference is judged on its own
// before a direct one joins it.
TEST_F(AnnotationRegen, ModelSpaceQueuesWhatShowsAnnotation)
{
    const KoDbObjectId note = addBlock(u"NOTE", true);
    (void)append(note, line());
    const KoDbObjectId plain = addBlock(u"PLAIN", false);
    (void)append(plain, line());
    // A plain block that holds an annotative reference shows annotation through it.
    const KoDbObjectId holder = addBlock(u"HOLDER", false);
    (void)append(holder, line());
    (void)append(holder, referenceTo(note));

    // Starts as true so that the false below proves the call wrote its result.
    bool has = true;
    ASSERT_EQ(hasModelSpaceAnnotativeEntities(&database, has), Tarn::eOk);
    EXPECT_FALSE(has);
    EXPECT_FALSE(kodbHasAnnotativeEntities(&database)) << "blocks that no reference uses do not count";
    (void)append(modelSpace(), line());
    const KoDbObjectId plainReference = append(modelSpace(), referenceTo(plain));
    const KoDbObjectId holderReference = append(modelSpace(), referenceTo(holder));
    ASSERT_EQ(hasModelSpaceAnnotativeEntities(&database, has), Tarn::eOk);
    // HOLDER's reference is in model space by now and shows NOTE through its block, yet the answer
    // is still no: this query looks at model space's own annotative entities and not at nested
    // ones. Queueing, further down, does count such a reference.
    EXPECT_FALSE(has);
    // The first reference placed directly in model space to an annotative block; it turns the
    // answer to true.
    const KoDbObjectId noteReference = append(modelSpace(), referenceTo(note));
    const KoDbObjectId secondHolder = append(modelSpace(), referenceTo(holder));
    ASSERT_EQ(hasModelSpaceAnnotativeEntities(&database, has), Tarn::eOk);
    EXPECT_TRUE(has);
    EXPECT_TRUE(kodbHasAnnotativeEntities(&database));
    // With no database the answer is a plain false, while the functions that return a status
    // report an error for it.
    EXPECT_FALSE(kodbHasAnnotativeEntities(nullptr));

    Regens regens;
    host.setInternalServices(&regens);
    ASSERT_EQ(kodbQueueAnnotationEntitiesForRegen(&database), Tarn::eOk);
    // The host outlives the local recorder, so its pointer is cleared as soon as the call is done.
    host.setInternalServices(nullptr);
    // The ids come in model space order. Both references to HOLDER are queued although they share
    // a block, because new graphics are due for each reference shown; the line and the reference
    // to PLAIN are left out.
    EXPECT_EQ(regens.queued, (std::vector<KoDbObjectId>{holderReference, noteReference, secondHolder}));
    EXPECT_EQ(std::count(regens.queued.begin(), regens.queued.end(), plainReference), 0);

    EXPECT_EQ(kodbQueueAnnotationEntitiesForRegen(nullptr), Tarn::eNullObjectPointer);
    EXPECT_EQ(hasModelSpaceAnnotativeEntities(nullptr, has), Tarn::eNullObjectPointer);
}

TEST_F(AnnotationRegen, AnnotativeEntitiesAreGatheredOncePerBlock)
{
    // Two references to HOLDER go into model space around a direct reference to NOTE, so the same
    // nested ids could be met twice.
    const KoDbObjectId note = addBlock(u"NOTE", true);
    (void)append(note, line());
    const KoDbObjectId holder = addBlock(u"HOLDER", false);
    const KoDbObjectId inner = append(holder, referenceTo(note));
    const KoDbObjectId innerSecond = append(holder, referenceTo(note));
    (void)append(modelSpace(), referenceTo(holder));
    const KoDbObjectId outer = append(modelSpace(), referenceTo(note));
    (void)append(modelSpace(), referenceTo(holder));
    KoArray<KoDbObjectId> all;
    ASSERT_EQ(kodbGetAnnotativeEntities(&database, all), Tarn::eOk);
    std::vector<KoDbObjectId> found(all.asArrayPtr(), all.asArrayPtr() + all.length());
    // The walk enters HOLDER where its first reference lies, so inner and innerSecond come before
    // outer. The second reference to HOLDER adds nothing, its block having been walked already.
    // References to HOLDER are not listed themselves, since gathering names the annotative
    // entities and not what shows them.
    EXPECT_EQ(found, (std::vector<KoDbObjectId>{inner, innerSecond, outer}));
    // With stop-at-first each block's walk ends at its first hit; the walks above it go on.
    KoArray<KoDbObjectId> first;
    ASSERT_EQ(kodbGetAnnotativeEntities(&database, first, true), Tarn::eOk);
    found.assign(first.asArrayPtr(), first.asArrayPtr() + first.length());
    // HOLDER's walk ends at inner, so innerSecond is missing. Model space's walk goes on, finds
    // outer as its own first hit and ends there.
    EXPECT_EQ(found, (std::vector<KoDbObjectId>{inner, outer}));
    EXPECT_EQ(kodbGetAnnotativeEntities(nullptr, first), Tarn::eNullObjectPointer);
}

// A plain reference whose second and third attributes are annotative: all give both, stop-at-first the second
// alone, and the walk goes on into the reference's block; before, stop-at-first gave both attributes.
TEST_F(AnnotationRegen, StopAtFirstEndsTheAttributesOfAReferenceAtTheFirstHit)
{
    // NOTE stays empty here: the mark on the block is enough for a reference to it to count as
    // annotative.
    const KoDbObjectId note = addBlock(u"NOTE", true);
    const KoDbObjectId plain = addBlock(u"PLAIN", false);
    const KoDbObjectId inner = append(plain, referenceTo(note));
    const KoDbObjectId reference = append(modelSpace(), referenceTo(plain));
    std::vector<KoDbObjectId> attributes;
    {
        // The inner scope closes the reference before the drawing is searched.
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForWrite);
        for (int at = 0; at < 3; ++at) {
            KoDbObjectId id;
            auto* attribute = new KoDbAttribute;
            // The attribute joins its reference first and is made annotative afterwards, while
            // still open.
            ASSERT_EQ(opened->appendAttribute(id, attribute), Tarn::eOk);
            // Attribute 0 stays plain and 1 and 2 become annotative, so the first hit is not
            // simply the first attribute.
            if (at > 0) {
                ASSERT_EQ(KoDbAnnotativeObjectPE::of(attribute)->setAnnotative(attribute, true), Tarn::eOk);
            }
            ASSERT_EQ(attribute->close(), Tarn::eOk);
            attributes.push_back(id);
        }
    }
    // Gathering changes nothing in the drawing, so both modes can run over the same one.
    for (const bool stopAtFirst : {false, true}) {
        SCOPED_TRACE(stopAtFirst);
        KoArray<KoDbObjectId> ids;
        ASSERT_EQ(kodbGetAnnotativeEntities(&database, ids, stopAtFirst), Tarn::eOk);
        const std::vector<KoDbObjectId> found(ids.asArrayPtr(), ids.asArrayPtr() + ids.length());
        // A reference's attributes come ahead of its block's content. A hit among the attributes
        // ends the attribute list alone, which is why inner is present in both results.
        const std::vector<KoDbObjectId> expected = stopAtFirst
                                                       ? std::vector<KoDbObjectId>{attributes[1], inner}
                                                       : std::vector<KoDbObjectId>{attributes[1], attributes[2], inner};
        EXPECT_EQ(found, expected);
    }
}

// New graphics go to every attribute of an annotative reference, and to the annotative attributes alone of a plain
// one.
TEST_F(AnnotationRegen, AnAnnotativeReferenceQueuesAllItsAttributesAPlainOneItsAnnotativeOnes)
{
    const KoDbObjectId note = addBlock(u"NOTE", true);
    (void)append(note, line());
    const KoDbObjectId plain = addBlock(u"PLAIN", false);
    (void)append(plain, line());
    // Adds a reference with two attributes and fills the list so that index 0 is the plain one and
    // index 1 the annotative one. The reference is closed when the lambda returns, so nothing is
    // open for write when the queueing starts.
    const auto withAttributes = [&](KoDbObjectId block, std::vector<KoDbObjectId>& attributes) {
        const KoDbObjectId reference = append(modelSpace(), referenceTo(block));
        KoDbObjectPointer<KoDbBlockReference> opened(reference, KoDb::kForWrite);
        for (const bool annotative : {false, true}) {
            KoDbObjectId id;
            auto* attribute = new KoDbAttribute;
            EXPECT_EQ(opened->appendAttribute(id, attribute), Tarn::eOk);
            if (annotative) {
                EXPECT_EQ(KoDbAnnotativeObjectPE::of(attribute)->setAnnotative(attribute, true), Tarn::eOk);
            }
            EXPECT_EQ(attribute->close(), Tarn::eOk);
            attributes.push_back(id);
        }
        return reference;
    };
    std::vector<KoDbObjectId> noteAttributes;
    std::vector<KoDbObjectId> plainAttributes;
    const KoDbObjectId noteReference = withAttributes(note, noteAttributes);
    const KoDbObjectId plainReference = withAttributes(plain, plainAttributes);

    Regens regens;
    host.setInternalServices(&regens);
    ASSERT_EQ(kodbQueueAnnotationEntitiesForRegen(&database), Tarn::eOk);
    host.setInternalServices(nullptr);
    // Counting each id checks for misses and duplicates without tying the test to an order between
    // a reference and its attributes.
    const auto queued = [&](KoDbObjectId id) { return std::count(regens.queued.begin(), regens.queued.end(), id); };
    EXPECT_EQ(queued(noteReference), 1);
    // This attribute is plain itself and is queued because its reference shows an annotative
    // block.
    EXPECT_EQ(queued(noteAttributes[0]), 1);
    EXPECT_EQ(queued(noteAttributes[1]), 1);
    // An annotative attribute does not pull in its reference: the reference to PLAIN stays out
    // while its attribute at index 1 is queued.
    EXPECT_EQ(queued(plainReference), 0);
    EXPECT_EQ(queued(plainAttributes[0]), 0);
    EXPECT_EQ(queued(plainAttributes[1]), 1);
}

// An annotative attribute definition counts where it lies in a space of the working drawing; one inside a block
// counts only where no drawing is the working one.
TEST_F(AnnotationRegen, AnAttributeDefinitionInABlockCountsOnlyWithoutAWorkingDrawing)
{
    // The helper gives back an id, so the definition is opened again through it to be marked; the
    // pointer closes it on return.
    const auto definition = [](KoDbObjectId block) {
        const KoDbObjectId id = append(block, new KoDbAttributeDefinition);
        KoDbObjectPointer<KoDbEntity> made(id, KoDb::kForWrite);
        EXPECT_EQ(KoDbAnnotativeObjectPE::of(made.object())->setAnnotative(made.object(), true), Tarn::eOk);
        return id;
    };
    const KoDbObjectId plain = addBlock(u"PLAIN", false);
    const KoDbObjectId inBlock = definition(plain);
    (void)append(modelSpace(), referenceTo(plain));
    const KoDbObjectId inSpace = definition(modelSpace());
    // Kept so that the host can be given back its own working drawing after the loop.
    KoDbDatabase* before = host.workingDatabase();
    // The casts give both elements one type; a bare address beside nullptr would not let the
    // compiler deduce the list.
    for (KoDbDatabase* working : {static_cast<KoDbDatabase*>(&database), static_cast<KoDbDatabase*>(nullptr)}) {
        SCOPED_TRACE(working ? "working drawing" : "no working drawing");
        host.setWorkingDatabase(working);
        KoArray<KoDbObjectId> ids;
        ASSERT_EQ(kodbGetAnnotativeEntities(&database, ids), Tarn::eOk);
        const std::vector<KoDbObjectId> found(ids.asArrayPtr(), ids.asArrayPtr() + ids.length());
        // The definition in model space counts in both passes. When the one in the block counts
        // too it comes first, because the reference to PLAIN was appended before the definition in
        // model space.
        const std::vector<KoDbObjectId> expected =
            working ? std::vector<KoDbObjectId>{inSpace} : std::vector<KoDbObjectId>{inBlock, inSpace};
        EXPECT_EQ(found, expected);
    }
    host.setWorkingDatabase(before);
}

// LOOP holds a reference to itself, so a search that did not remember the blocks it has entered
// would recurse without end.
TEST_F(AnnotationRegen, ABlockThatHoldsItselfEndsTheSearch)
{
    const KoDbObjectId loop = addBlock(u"LOOP", false);
    (void)append(loop, line());
    (void)append(loop, referenceTo(loop));
    // The reference lives on the stack and is never added to the drawing; the search needs just
    // the block it points to.
    KoDbBlockReference reference(KoGePoint3d(0, 0, 0), loop);
    bool has = true;
    EXPECT_EQ(kodb::hasAnnotativeContent(&reference, has), Tarn::eOk);
    EXPECT_FALSE(has);
    // A null reference is reported as invalid input here, unlike the database functions above,
    // which answer null with a null pointer status.
    EXPECT_EQ(kodb::hasAnnotativeContent(nullptr, has), Tarn::eInvalidInput);
}

} // namespace

namespace {

// Adds layer helpers to the fixture above; later tests use it also where layers play no part.
class BlockLayers : public AnnotationRegen
{
protected:
    KoDbObjectId addLayer(const char16_t* name)
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        return kodb::test::addNamedRecord<KoDbLayerTableRecord>(*table.object(), name);
    }
    // Sets the layer before the entity is appended and returns the same pointer, so calls can be
    // nested as in append(block, on(layer, line())).
    static KoDbEntity* on(KoDbObjectId layer, KoDbEntity* entity)
    {
        EXPECT_EQ(entity->setLayer(layer), Tarn::eOk);
        return entity;
    }
    // Gives the ids of the block's entities that lie on the given layers; an empty layer list is a
    // case of its own, checked at the end of the next test.
    KoArray<KoDbObjectId> collect(KoDbObjectId blockId, const KoArray<KoDbObjectId>& layers)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, blockId, KoDb::kForRead), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(kodb::collectBlockEntitiesOnLayers(KoDbBlockTableRecord::cast(object), &database, layers, ids),
                  Tarn::eOk);
        return ids;
    }
};

TEST_F(BlockLayers, CollectsWhatLiesOnTheLayersOnceAndOneLevelDeep)
{
    const KoDbObjectId wanted = addLayer(u"WANTED");
    const KoDbObjectId other = addLayer(u"OTHER");
    const KoDbObjectId note = addBlock(u"NOTE", true);
    (void)append(note, line());
    const KoDbObjectId block = addBlock(u"B", false);
    const KoDbObjectId onWanted = append(block, on(wanted, line()));
    (void)append(block, on(other, line()));

    // A mesh on another layer gives the vertices that lie on a wanted one.
    auto* mesh = new KoDbPolyFaceMesh;
    // The mesh itself lies off the wanted layer, so any id it contributes must come from its
    // vertices.
    ASSERT_EQ(mesh->setLayer(other), Tarn::eOk);
    const KoDbObjectId meshId = append(block, mesh);
    // Also serves as the flag of the loop below: while it is null, no vertex has been put on the
    // wanted layer yet.
    KoDbObjectId wantedVertex;
    {
        KoDbObjectPointer<KoDbPolyFaceMesh> open(meshId, KoDb::kForWrite);
        ASSERT_EQ(open.status(), Tarn::eOk);
        for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0)}) {
            auto* vertex = new KoDbPolyFaceMeshVertex(p);
            KoDbObjectId id;
            ASSERT_EQ(open->appendVertex(id, vertex), Tarn::eOk);
            // Must run before the id is stored below. The first vertex finds the id null and goes
            // to WANTED; the second and third find it set and go to OTHER.
            ASSERT_EQ(vertex->setLayer(wantedVertex.isNull() ? wanted : other), Tarn::eOk);
            if (wantedVertex.isNull())
                wantedVertex = id;
            ASSERT_EQ(vertex->close(), Tarn::eOk);
        }
    }
    // An annotative reference on a wanted layer keeps its scale and counts once, for its layer.
    KoDbEntity* reference = on(wanted, referenceTo(note));
    const KoDbObjectId referenceId = append(block, reference);
    {
        KoDbObjectPointer<KoDbBlockReference> open(referenceId, KoDb::kForWrite);
        // This marks the reference itself, in addition to the mark that its block NOTE carries.
        ASSERT_EQ(kodbSetAnnotative(open.object(), true), Tarn::eOk);
    }

    KoArray<KoDbObjectId> layers;
    layers.append(wanted);
    const KoArray<KoDbObjectId> ids = collect(block, layers);
    // The three are the line on WANTED, the first vertex of the mesh and the reference. The line
    // on OTHER, the mesh and its other two vertices are left out.
    EXPECT_EQ(ids.length(), 3);
    EXPECT_TRUE(ids.contains(onWanted));
    EXPECT_TRUE(ids.contains(wantedVertex));
    EXPECT_TRUE(ids.contains(referenceId));
    EXPECT_FALSE(ids.contains(meshId));

    // No layers: only references left without a scale, and this one keeps its own.
    EXPECT_TRUE(collect(block, KoArray<KoDbObjectId>()).isEmpty());
}

} // namespace

namespace {

TEST_F(BlockLayers, NestedReferencesExplodeToPlainEntitiesOnTheReferencesLayer)
{
    const KoDbObjectId onA = addLayer(u"A");
    const KoDbObjectId onR = addLayer(u"R");
    // Layer "0" is the special one: a piece lying on it takes the layer of the reference that is
    // exploded, while a piece on another layer keeps its own.
    const KoDbObjectId zero = database.layerZero();
    const KoDbObjectId inner = addBlock(u"INNER", false);
    (void)append(inner, on(zero, line()));
    (void)append(inner, on(onA, line()));
    const KoDbObjectId outer = addBlock(u"OUTER", false);
    (void)append(outer, on(zero, referenceTo(inner)));
    (void)append(outer, on(zero, line()));

    const KoDbObjectId referenceId = append(modelSpace(), on(onR, referenceTo(outer)));
    // Open for write because the reference is moved to another layer further down.
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForWrite);
    KoArray<KoDbEntity*> entities;
    // The pieces come back as bare pointers that belong to the caller, who has to delete them.
    ASSERT_EQ(kodb::explodeNestedBlockReferences(reference.object(), entities), Tarn::eOk);
    // One line from OUTER and two from INNER; the nested reference is replaced by its pieces and
    // not listed.
    ASSERT_EQ(entities.length(), 3);
    // The nested reference's pieces follow the others; what lay on "0" takes the outer reference's layer, also
    // through the nested reference that took it first.
    std::vector<KoDbObjectId> layers;
    for (int at = 0; at < entities.length(); ++at) {
        EXPECT_NE(KoDbLine::cast(entities[at]), nullptr);
        // The layer is read before the piece is deleted on the next line.
        layers.push_back(entities[at]->layerId());
        delete entities[at];
    }
    // OUTER's line goes from "0" to R. The nested reference also goes from "0" to R and passes R
    // on to INNER's line on "0". INNER's line on A stays on A, which gives R, R, A.
    EXPECT_EQ(layers, (std::vector<KoDbObjectId>{onR, onR, onA}));

    // A reference on "0" leaves its pieces' layers.
    ASSERT_EQ(reference->setLayer(zero), Tarn::eOk);
    // A new array, since the pointers in the first one have been deleted.
    KoArray<KoDbEntity*> onZero;
    ASSERT_EQ(kodb::explodeNestedBlockReferences(reference.object(), onZero), Tarn::eOk);
    ASSERT_EQ(onZero.length(), 3);
    // Same order as before: index 0 is OUTER's own line, still on "0", and index 2 is INNER's line
    // on A.
    EXPECT_EQ(onZero[0]->layerId(), zero);
    EXPECT_EQ(onZero[2]->layerId(), onA);
    for (int at = 0; at < onZero.length(); ++at)
        delete onZero[at];
}

// A nested reference whose own explode cannot be done (a multiple insert's) gives what it gave, nothing here, and the
// rest of the block still comes out: only a shortage fails the whole.
TEST_F(BlockLayers, ANestedReferenceThatCannotExplodeLeavesTheRestOfTheBlock)
{
    // INNER is reached just through a 2 by 2 multiple insert, so its line would show up in the
    // result if that insert were exploded.
    const KoDbObjectId inner = addBlock(u"INNER", false);
    (void)append(inner, line());
    const KoDbObjectId outer = addBlock(u"OUTER", false);
    (void)append(outer, new KoDbMInsertBlock(KoGePoint3d(0, 0, 0), inner, 2, 2, 1.0, 1.0));
    (void)append(outer, line());
    const KoDbObjectId referenceId = append(modelSpace(), referenceTo(outer));
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
    KoArray<KoDbEntity*> entities;
    // The status stays good although one nested reference gave nothing, so a caller cannot tell
    // from it that the result is complete.
    EXPECT_EQ(kodb::explodeNestedBlockReferences(reference.object(), entities), Tarn::eOk);
    // The single piece is OUTER's own line.
    ASSERT_EQ(entities.length(), 1);
    EXPECT_NE(KoDbLine::cast(entities[0]), nullptr);
    delete entities[0];
}

TEST_F(BlockLayers, AnAnnotativeBlockGivesTheDrawingAnnotativeContent)
{
    EXPECT_FALSE(kodb::databaseHasAnnotativeContent(nullptr));
    (void)addBlock(u"PLAIN", false);
    // Having blocks is not enough; one of them must be annotative.
    EXPECT_FALSE(kodb::databaseHasAnnotativeContent(&database));
    (void)addBlock(u"NOTE", true);
    // No reference to NOTE exists, and the answer is still yes. This differs from
    // kodbHasAnnotativeEntities, which ignores blocks that no reference uses.
    EXPECT_TRUE(kodb::databaseHasAnnotativeContent(&database));
}

} // namespace

namespace {

// A reference left without scales after a repair keeps being annotative by taking the current scale; a plain one
// is given none.
TEST_F(BlockLayers, ARepairGivesOnlyAnAnnotativeReferenceTheCurrentScale)
{
    const KoDbObjectId note = append(modelSpace(), referenceTo(addBlock(u"NOTE", true)));
    const KoDbObjectId plain = append(modelSpace(), referenceTo(addBlock(u"PLAIN", false)));
    // Pairs each reference with the number of scales expected after the repair: one for the
    // annotative one, none for the plain one.
    for (const auto& [id, scales] : {std::pair{note, 1}, std::pair{plain, 0}}) {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
        kodb::repairAnnotationScaleContexts(reference.object());
        const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(reference.object());
        // The plain reference has this hook as well, so its count of zero is a real answer and not
        // a missing extension.
        ASSERT_NE(contexts, nullptr);
        EXPECT_EQ(contexts->numContexts(reference.object(), KoString(u"KODB_ANNOTATIONSCALES")), scales);
    }
}

// A block reference has no style to take its annotative state from; any other object without a hook is refused.
TEST_F(BlockLayers, AReferenceTakesNothingFromAStyle)
{
    const KoDbObjectId id = append(modelSpace(), referenceTo(addBlock(u"NOTE", true)));
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
    // The hook found for the reference is called with other objects below, so it has to look at
    // the type of what it is given.
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(reference.object());
    ASSERT_NE(annotative, nullptr);
    bool changed = true;
    EXPECT_EQ(annotative->setFromStyle(reference.object(), changed), Tarn::eOk);
    KoDbBlockTableRecord definition;
    // A block definition is accepted like a reference, even one that was never added to a drawing.
    EXPECT_EQ(annotative->setFromStyle(&definition, changed), Tarn::eOk);
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(annotative->setFromStyle(&line, changed), Tarn::eInvalidInput);
}

// The state is kept on the block definition; the reference's hook reads it from there, so a change
// to the block shows at once in its references.
TEST_F(BlockLayers, AReferenceIsPaperOrientedAsItsBlockDefinition)
{
    const KoDbObjectId note = addBlock(u"NOTE", true);
    const KoDbObjectId referenceId = append(modelSpace(), referenceTo(note));
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
    const KoDbPaperOrientationPE* forReference = KoDbPaperOrientationPE::of(reference.object());
    ASSERT_NE(forReference, nullptr);
    // A new block is not paper oriented, so the true values below come from the call on the
    // definition.
    EXPECT_FALSE(forReference->paperOrientation(reference.object()));
    {
        // The inner scope holds the definition open for write while the reference is asked, then
        // closes it for the second question.
        KoDbObjectPointer<KoDbBlockTableRecord> block(note, KoDb::kForWrite);
        const KoDbPaperOrientationPE* forBlock = KoDbPaperOrientationPE::of(block.object());
        ASSERT_NE(forBlock, nullptr);
        ASSERT_EQ(forBlock->setPaperOrientation(block.object(), true), Tarn::eOk);
        // A definition open for write answers through the object in memory.
        EXPECT_TRUE(forReference->paperOrientation(reference.object()));
    }
    // The same answer once the definition is closed again.
    EXPECT_TRUE(forReference->paperOrientation(reference.object()));
    // The orientation cannot be changed through a reference; it has to be set on the block.
    EXPECT_EQ(forReference->setPaperOrientation(reference.object(), false), Tarn::eNotImplementedYet);
    EXPECT_EQ(forReference->applyPaperOrientationTransform(reference.object(), nullptr), Tarn::eInvalidInput);
    // With no object the question is answered with false, having no status to return.
    EXPECT_FALSE(forReference->paperOrientation(nullptr));
}

} // namespace

namespace {

// Entities that a drawing file still holds are told by their records: none of them is made.
TEST_F(BlockLayers, EntitiesOfADrawingFileStayInTheFile)
{
    const KoDbObjectId wanted = addLayer(u"WANTED");
    const KoDbObjectId other = addLayer(u"OTHER");
    const KoDbObjectId block = addBlock(u"B", false);
    const KoDbObjectId onWanted = append(block, on(wanted, line()));
    const KoDbObjectId onOther = append(block, on(other, line()));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-block-layers";
    std::filesystem::create_directories(folder);
    // The path is converted to UTF-16 because saving and reading take char16_t names.
    const std::u16string name = (folder / "layers.zsf").u16string();
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);

    // A separate database, so that nothing made in the first one can be mistaken for something
    // loaded from the file.
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    // Object ids belong to one database, but handles are saved with the drawing, so the handle
    // finds the matching object in the one read back.
    auto idIn = [&back](KoDbObjectId id) {
        KoDbObjectId found;
        EXPECT_EQ(back.getKoDbObjectId(found, false, id.handle()), Tarn::eOk);
        return found;
    };
    const KoDbObjectId lineBack = idIn(onWanted);
    const KoDbObjectId otherBack = idIn(onOther);
    // Makes sure the line has not been loaded yet; otherwise the checks at the end would prove
    // nothing.
    ASSERT_FALSE(lineBack.stub()->isResident());
    KoDbObject* object = nullptr;
    // Opening the block is needed for the search and does not bring in the entities it holds.
    ASSERT_EQ(kodbOpenKoDbObject(object, idIn(block), KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbObjectId> layers;
    // The layer is translated too: the id from the first database means nothing in this one.
    layers.append(idIn(wanted));
    KoArray<KoDbObjectId> ids;
    ASSERT_EQ(kodb::collectBlockEntitiesOnLayers(KoDbBlockTableRecord::cast(object), &back, layers, ids), Tarn::eOk);
    ASSERT_EQ(ids.length(), 1);
    EXPECT_EQ(ids[0], lineBack);
    // The right line was found and neither line was loaded, so their layers were learned without
    // making the entities.
    EXPECT_FALSE(lineBack.stub()->isResident());
    EXPECT_FALSE(otherBack.stub()->isResident());
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// Lists the classes of a block's entities in block order, which lets a test compare content
// without knowing the ids of entities made during a call.
std::vector<KoRxClass*> classesIn(KoDbObjectId blockId)
{
    std::vector<KoRxClass*> classes;
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    KoDbBlockTableRecordIterator* walk = nullptr;
    EXPECT_EQ(block->newIterator(walk), Tarn::eOk);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        EXPECT_EQ(walk->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        // The class descriptor is not part of the entity, so the pointer stays good after the
        // entity is closed and can be compared with desc().
        classes.push_back(entity->isA());
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    // The iterator belongs to whoever asked for it.
    delete walk;
    return classes;
}

// Block A is annotative and holds a line, a reference to an annotative block and one to a plain
// block, so just the middle entity has to be replaced.
TEST_F(BlockLayers, AnAnnotativeBlocksContentBecomesPlain)
{
    const KoDbObjectId note = addBlock(u"NOTE", true);
    (void)append(note, line());
    const KoDbObjectId plain = addBlock(u"PLAIN", false);
    (void)append(plain, line());
    const KoDbObjectId block = addBlock(u"A", true);
    (void)append(block, line());
    (void)append(block, referenceTo(note));
    (void)append(block, referenceTo(plain));
    const std::vector<KoRxClass*> before{KoDbLine::desc(), KoDbBlockReference::desc(), KoDbBlockReference::desc()};
    ASSERT_EQ(classesIn(block), before);

    // An impossible count, so that the 1 expected below must have been written by the call.
    int count = -1;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        // With true as the second argument the call counts and changes nothing, so opening the
        // block for read is enough.
        ASSERT_EQ(record->postProcessAnnotativeBTR(count, true), Tarn::eOk);
        EXPECT_EQ(count, 1) << "only the reference that shows annotative content";
    }
    // The content is compared after the record is closed and must be the same three classes as
    // before.
    EXPECT_EQ(classesIn(block), before);
    {
        // This time the content is rewritten, so the block is opened for write, in a scope that
        // closes it before the classes are read.
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        ASSERT_EQ(record->postProcessAnnotativeBTR(count), Tarn::eOk);
        EXPECT_EQ(count, 1);
    }
    // The annotative reference went; its line came in behind the plain reference.
    EXPECT_EQ(classesIn(block),
              (std::vector<KoRxClass*>{KoDbLine::desc(), KoDbBlockReference::desc(), KoDbLine::desc()}));
    KoDbObjectPointer<KoDbBlockTableRecord> record(plain, KoDb::kForWrite);
    // A block that is not annotative itself is refused.
    EXPECT_EQ(record->postProcessAnnotativeBTR(count), Tarn::eInvalidInput);
}

} // namespace
