/*
 * Checks how a drawing entity stores its common properties, and how those values pass through a
 * database, undo, filers and a graphics model. Most tests work at two levels: a property is set
 * through the public entity, then the packed state behind it (mode, flag, slot count) is read
 * through impOf. Tests without a database use a loose Shape on the stack. The others take the
 * fixture's drawing, where addEntity closes the new entity, so a change to it needs an open first
 * and a close after. The undo tests share one order: force undo on, write a command mark, change,
 * then undo back to the mark. The layout tests read a log of written values instead of bytes.
 */
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "support/bare_database.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"

#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Adds nothing to the base, so whatever a test sees on a Shape is the behaviour of KoDbEntity
// itself.
class Shape : public KoDbEntity
{};

// The cast is unchecked: the object behind imp() must be a KoDbImpEntity. The reference is to the
// entity's own state, so a store through it shows at once in the public getters, and it skips the
// checks that the public setters make.
KoDbImpEntity& impOf(KoDbEntity& entity)
{
    return *static_cast<KoDbImpEntity*>(entity.imp());
}

/// An object that entities can point at as their layer or linetype.
class Record : public KoDbObject
{};

// The host is declared before the database, so it is constructed first and destroyed last, and
// exists for the drawing's whole life. Locals of a test die before both of them, which matters for
// anything the database is given a pointer to.
class EntityFixture : public testing::Test
{
protected:
    // The default argument is evaluated at each call, so every call without an argument adds a new
    // Record and not a shared one.
    KoDbObjectId addRecord(KoDbObject* record = new Record) { return kodb::test::addObject(database, record); }
    /// Layers and linetypes must be records of their kinds; they need no table here.
    KoDbObjectId addLayer() { return addRecord(new KoDbLayerTableRecord); }
    KoDbObjectId addLinetype() { return addRecord(new KoDbLinetypeTableRecord); }
    /// Puts an entity into the database as a block record will, and closes it.
    KoDbObjectId addEntity(Shape* shape)
    {
        // The checks are EXPECT because gtest's ASSERT macros return without a value and need a
        // void function. Callers go on using the shape pointer after this close, for reading or
        // for its id, but open it again before they change it.
        KoDbObjectId id;
        EXPECT_EQ(database.imp()->addKoDbObject(id, shape), Tarn::eOk);
        EXPECT_EQ(shape->close(), Tarn::eOk);
        return id;
    }
    // The result is cast without a check, so the id must be that of a Shape. Each call needs a
    // close of its own: a later open in another mode, and the notice to the graphics model, depend
    // on it.
    Shape* open(KoDbObjectId id, KoDb::OpenMode mode = KoDb::kForWrite)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode, false), Tarn::eOk);
        return static_cast<Shape*>(object);
    }
    // The tests that use this call kodbiForceUndo on the database first, and then reach the marks,
    // undo and redo through the implementation class.
    KoDbImpUndoController& controller() { return *static_cast<KoDbImpUndoController*>(database.undoController()); }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// Unset is a state of its own: colour index 257 is neither by layer (256) nor by block (0). The
// three references start as explicit modes with null ids, and an explicit mode holds a slot even
// for a null id, so the count is 1 owner + 3 ids = 4.
TEST(Entity, NewEntityIsUnsetWithNullReferencesInThreeSlots)
{
    Shape shape;
    KoDbImpEntity& e = impOf(shape);
    EXPECT_EQ(shape.colorIndex(), 257);
    EXPECT_TRUE(shape.color().isNone());
    EXPECT_EQ(shape.lineWeight(), KoDb::kLnWtByLayer);
    EXPECT_EQ(e.lineWeightIndex(), 28);
    EXPECT_TRUE(shape.castShadows());
    EXPECT_TRUE(shape.receiveShadows());
    EXPECT_EQ(shape.visibility(), KoDb::kVisible);
    EXPECT_EQ(shape.linetypeScale(), 1.0);
    EXPECT_EQ(e.linetypeMode(), KoDbImpEntity::kModeExplicit);
    EXPECT_EQ(e.materialMode(), KoDbImpEntity::kModeExplicit);
    EXPECT_EQ(e.plotStyleMode(), KoDbImpEntity::kModeExplicit);
    EXPECT_TRUE(shape.linetypeId().isNull());
    EXPECT_EQ(e.objectDataCount(), 4); // the owner and the three ids
    EXPECT_TRUE(e.hasFlag(KoDbImpObject::kGraphicsModified));
}

TEST(Entity, SettersRefuseBadValuesAndKeepTheProperty)
{
    Shape shape;
    // A value unlike the default is set first. If a refused call reset the colour to unset instead
    // of leaving it alone, the later check for 3 would fail, which a check on a fresh entity could
    // not show.
    ASSERT_EQ(shape.setColorIndex(3), Tarn::eOk);
    KoCmColor none;
    (void)none.setColorMethod(KoCmEntityColor::kNone);
    // 257 is what the getter returns for an unset colour, yet the setter does not accept it. The
    // colour object whose method is none is refused in the same way, so neither public setter can
    // take an entity back to the unset state.
    EXPECT_EQ(shape.setColorIndex(257), Tarn::eInvalidIndex);
    EXPECT_EQ(shape.setColor(none), Tarn::eInvalidIndex);
    EXPECT_EQ(shape.colorIndex(), 3);
    EXPECT_EQ(shape.setVisibility(static_cast<KoDb::Visibility>(2)), Tarn::eOutOfRange);
    EXPECT_EQ(shape.visibility(), KoDb::kVisible);
    EXPECT_EQ(shape.setLinetypeScale(-1.0), Tarn::eNegativeValueNotAllowed);
    EXPECT_EQ(shape.linetypeScale(), 1.0);
    // The line weight is an enumeration with gaps. 7 lies between valid weights but is not one of
    // them, so it is refused and not rounded to a neighbour.
    EXPECT_EQ(shape.setLineWeight(static_cast<KoDb::LineWeight>(7)), Tarn::eOutOfRange);
    EXPECT_EQ(shape.lineWeight(), KoDb::kLnWtByLayer);
    // Going to a real weight and back makes the setter itself choose the by-layer index. Without
    // this round trip the check below would see the index that the entity was made with.
    ASSERT_EQ(shape.setLineWeight(KoDb::kLnWt035), Tarn::eOk);
    EXPECT_EQ(shape.lineWeight(), KoDb::kLnWt035);
    ASSERT_EQ(shape.setLineWeight(KoDb::kLnWtByLayer), Tarn::eOk);
    EXPECT_EQ(impOf(shape).lineWeightIndex(), 28); // never the second by-layer index
}

// A full colour is marked by a flag in the second word, and its components must come back exact,
// not as the nearest index. Setting an indexed kind afterwards has to clear that flag, or the
// entity would still be read as having a full colour; by block then reads as index 0.
TEST(Entity, ColoursKeepTheirKind)
{
    Shape shape;
    KoCmColor color;
    ASSERT_EQ(color.setRGB(10, 20, 30), Tarn::eOk);
    ASSERT_EQ(shape.setColor(color), Tarn::eOk);
    EXPECT_TRUE(impOf(shape).secondWord() & KoDbImpEntity::kFullColor);
    EXPECT_EQ(shape.color().red(), 10);
    EXPECT_EQ(shape.entityColor().blue(), 30);
    KoCmColor byBlock;
    ASSERT_EQ(byBlock.setColorMethod(KoCmEntityColor::kByBlock), Tarn::eOk);
    ASSERT_EQ(shape.setColor(byBlock), Tarn::eOk);
    EXPECT_EQ(shape.colorIndex(), 0);
    EXPECT_FALSE(impOf(shape).secondWord() & KoDbImpEntity::kFullColor);
    EXPECT_TRUE(shape.color().isByBlock());
}

TEST(Entity, LinetypeScaleAndClassValuesTakeSlotsOnlyAwayFromTheirDefaults)
{
    Shape shape;
    KoDbImpEntity& e = impOf(shape);
    // Counts are compared with this starting value, so the test follows the slots that come and go
    // and does not depend on how many references a fresh entity holds.
    const int base = e.objectDataCount();
    ASSERT_EQ(shape.setLinetypeScale(2.0), Tarn::eOk);
    EXPECT_EQ(e.objectDataCount(), base + 1);
    ASSERT_EQ(shape.setLinetypeScale(1.0), Tarn::eOk);
    EXPECT_EQ(e.objectDataCount(), base);

    // Negative zero compares equal to zero, so it is the default and takes no slot. A test on the
    // bits of the double would see a difference and store it.
    e.storeThickness(-0.0);
    EXPECT_EQ(e.objectDataCount(), base);
    e.storeThickness(2.5);
    e.storeNormal(0.6, 0.0, 0.8);
    // One slot for the thickness and three for the parts of the normal: base + 1 + 3.
    EXPECT_EQ(e.objectDataCount(), base + 4);
    // The normal lies directly behind the thickness, so removing the thickness has to shift the
    // normal. That is what the next step relies on to be a real test of the move.
    EXPECT_EQ(e.slots().position(KoDbImpEntity::kSlotNormalX), e.slots().position(KoDbImpEntity::kSlotThickness) + 1);
    e.storeThickness(0.0); // the normal moves down and reads back unchanged
    double x = 0, y = 0, z = 0;
    e.normal(x, y, z);
    EXPECT_EQ(x, 0.6);
    EXPECT_EQ(z, 0.8);
    EXPECT_EQ(e.objectDataCount(), base + 3);
}

// Three of the four states need no stored vector: the state alone says never set, plus Z or zero,
// and only another direction such as (1, 0, 0) takes slots. A never-set normal still reads as (0,
// 0, 1), so the state has to be asked to tell it from one that was set to plus Z.
TEST(Entity, NeverSetAndPlusZAreDifferentStatesOfTheSameNormal)
{
    Shape shape;
    KoDbImpEntity& e = impOf(shape);
    EXPECT_EQ(e.normalState(), KoDbImpEntity::kNormalNeverSet);
    e.storeNormal(0.0, 0.0, 1.0);
    EXPECT_EQ(e.normalState(), KoDbImpEntity::kNormalPlusZ);
    e.storeNormal(0.0, 0.0, 0.0);
    EXPECT_EQ(e.normalState(), KoDbImpEntity::kNormalZero);
    e.storeNormal(1.0, 0.0, 0.0);
    EXPECT_EQ(e.normalState(), KoDbImpEntity::kNormalStored);
    // This follows a stored normal on purpose: going back to a state without a vector must also
    // give up the slots, which the last check confirms.
    e.storeNormalState(KoDbImpEntity::kNormalNeverSet);
    // The variables start at values that differ from the expected (0, 0, 1), so the checks fail if
    // normal() leaves them unwritten.
    double x = 1, y = 1, z = 0;
    e.normal(x, y, z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(z, 1.0);
    EXPECT_FALSE(e.slots().has(KoDbImpEntity::kSlotNormalX));
}

// By block is a marker held in the mode alone. The getter therefore answers with the type and a
// null id, and the slot that a fresh entity holds for its explicit plot style is given up.
TEST(Entity, PlotStyleMarkersKeepNoSlot)
{
    Shape shape;
    KoDbImpEntity& e = impOf(shape);
    ASSERT_EQ(shape.setPlotStyleName(KoDb::kPlotStyleNameByBlock), Tarn::eOk);
    EXPECT_EQ(e.plotStyleMode(), KoDbImpEntity::kModeByBlock);
    EXPECT_FALSE(e.slots().has(KoDbImpEntity::kSlotPlotStyle));
    KoDbObjectId id;
    EXPECT_EQ(shape.getPlotStyleNameId(id), KoDb::kPlotStyleNameByBlock);
    EXPECT_TRUE(id.isNull());
}

namespace {

// Keeps the calls in order as plain words, so that a test can compare the whole sequence and
// notice an extra or doubled notice as well as a missing one.
class ModelLog : public KoGsModel
{
public:
    void onAdded(KoGiDrawable*, KoDbObjectId) override { events.push_back("added"); }
    void onModified(KoGiDrawable*, KoDbObjectId) override { events.push_back("modified"); }
    void onErased(KoGiDrawable*, KoDbObjectId) override { events.push_back("erased"); }
    std::vector<std::string> events;
};

} // namespace

// The graphics model hears of each changed entity once at its close, also when only its graphics changed.
TEST_F(EntityFixture, TheGraphicsModelHearsOfAChangedEntityOnce)
{
    ModelLog model;
    database.imp()->setGraphicsModel(&model);
    const KoDbObjectId id = addEntity(new Shape);
    EXPECT_EQ(model.events, (std::vector<std::string>{"added"}));

    model.events.clear();
    Shape* shape = open(id);
    // Both kinds of change are made in one open: the entity is marked as written and its graphics
    // as modified. The close must still send one notice, not one for each.
    shape->assertWriteEnabled();
    shape->recordGraphicsModified(true);
    ASSERT_EQ(shape->close(), Tarn::eOk);
    EXPECT_EQ(model.events, (std::vector<std::string>{"modified"}));

    model.events.clear();
    shape = open(id);
    // Here nothing but the graphics is marked, without assertWriteEnabled before it, and the close
    // must send the notice all the same.
    shape->recordGraphicsModified(true);
    ASSERT_EQ(shape->close(), Tarn::eOk);
    EXPECT_EQ(model.events, (std::vector<std::string>{"modified"})) << "the graphics alone";

    model.events.clear();
    shape = open(id);
    ASSERT_EQ(shape->close(), Tarn::eOk);
    EXPECT_TRUE(model.events.empty()) << "unchanged";
    // The model is a local and is destroyed before the fixture's database, so the database must
    // let go of its pointer here.
    database.imp()->setGraphicsModel(nullptr);
}

// The host's node lies among the entity's stored values but is none of them: it stays through their changes, and a
// copy of the common properties neither takes it along nor drops the node of the entity copied to.
TEST_F(EntityFixture, TheHostsGraphicsNodeStaysWithItsOwnEntityThroughChangesAndCopies)
{
    // The bytes only supply two distinct, aligned addresses to stand as nodes. No node is built in
    // them, so nothing may read through these pointers.
    alignas(std::max_align_t) unsigned char nodes[2][8]{};
    auto* first = reinterpret_cast<KoGsNode*>(nodes[0]);
    auto* second = reinterpret_cast<KoGsNode*>(nodes[1]);
    Shape shape;
    shape.setGsNode(first);
    // A scale other than 1.0 takes a slot and going back to 1.0 gives it up. The node is checked
    // after both, since either one can move the values stored around it.
    ASSERT_EQ(shape.setLinetypeScale(2.5), Tarn::eOk);
    EXPECT_EQ(shape.gsNode(), first);
    Shape copy;
    // The first copy goes to an entity without a node and the second to one that has its own.
    // Together they show both halves of the rule: the target gains no node from the source, and
    // keeps the one it had.
    impOf(copy).copyCommonProperties(impOf(shape));
    EXPECT_EQ(copy.linetypeScale(), 2.5);
    EXPECT_EQ(copy.gsNode(), nullptr);
    ASSERT_EQ(shape.setLinetypeScale(1.0), Tarn::eOk);
    EXPECT_EQ(shape.gsNode(), first);
    copy.setGsNode(second);
    impOf(copy).copyCommonProperties(impOf(shape));
    EXPECT_EQ(copy.linetypeScale(), 1.0);
    EXPECT_EQ(copy.gsNode(), second);
    shape.setGsNode(nullptr);
    EXPECT_EQ(shape.gsNode(), nullptr);
    EXPECT_EQ(copy.gsNode(), second);
}

// The host's graphics system keeps its node on the entity; only an entity that has one is taken out of the
// graphics model when it is deleted.
TEST_F(EntityFixture, TheEntityKeepsTheHostsGraphicsNodeAndItsDeletionIsTold)
{
    ModelLog model;
    database.imp()->setGraphicsModel(&model);
    const KoDbObjectId drawn = addEntity(new Shape);
    const KoDbObjectId undrawn = addEntity(new Shape);
    alignas(std::max_align_t) unsigned char node[8]{};
    auto* gsNode = reinterpret_cast<KoGsNode*>(node);
    Shape* shape = open(drawn);
    EXPECT_EQ(shape->gsNode(), nullptr);
    shape->setGsNode(gsNode);
    EXPECT_EQ(shape->gsNode(), gsNode);
    // Both entities are erased and closed in the same way, so having a node is the one difference
    // between them when they are deleted.
    ASSERT_EQ(shape->erase(), Tarn::eOk);
    ASSERT_EQ(shape->close(), Tarn::eOk);
    shape = open(undrawn);
    ASSERT_EQ(shape->erase(), Tarn::eOk);
    ASSERT_EQ(shape->close(), Tarn::eOk);

    // The adds and erasures above may have been logged too. Clearing here leaves just what the two
    // deletions report.
    model.events.clear();
    ASSERT_EQ(drawn.stub()->deleteObject(), Tarn::eOk);
    EXPECT_EQ(model.events, (std::vector<std::string>{"erased"}));
    ASSERT_EQ(undrawn.stub()->deleteObject(), Tarn::eOk);
    // The list still holds the single entry from the first deletion, so deleting the entity
    // without a node added nothing.
    EXPECT_EQ(model.events, (std::vector<std::string>{"erased"}));
    database.imp()->setGraphicsModel(nullptr);
}

// The mode belongs to the drawing, so a loose entity can be given a plot style name before it
// joins. Once inside a colour-dependent drawing the setter refuses, and the getter answers by
// layer although by block was stored earlier.
TEST_F(EntityFixture, ColourDependentPlotStylesRefuseNames)
{
    ASSERT_TRUE(database.plotStyleMode());
    auto* shape = new Shape;
    ASSERT_EQ(shape->setPlotStyleName(KoDb::kPlotStyleNameByBlock), Tarn::eOk);
    const KoDbObjectId id = addEntity(shape);
    Shape* open_ = open(id);
    EXPECT_EQ(open_->setPlotStyleName(KoDb::kPlotStyleNameIsDictDefault), Tarn::ePlotStyleInColorDependentMode);
    KoDbObjectId plotStyle;
    EXPECT_EQ(open_->getPlotStyleNameId(plotStyle), KoDb::kPlotStyleNameByLayer);
    EXPECT_EQ(open_->close(), Tarn::eOk);
}

// The names of the references come as copies of their own; with colour-dependent plot styles the plot style is
// named from the colour.
TEST_F(EntityFixture, TheReferencesAreNamedThroughTheirRecords)
{
    // Each name comes as a buffer that the caller must release. The text is copied into a string
    // first and the buffer is freed after that, so the comparison does not read released memory. A
    // null is reported, then treated as empty text.
    const auto take = [](char16_t* copy) {
        EXPECT_NE(copy, nullptr);
        std::u16string text = copy ? copy : u"";
        void* buffer = copy;
        koutDelBuffer(buffer);
        return text;
    };
    auto* walls = new KoDbLayerTableRecord;
    ASSERT_EQ(walls->setName(u"Walls"), Tarn::eOk);
    const KoDbObjectId layer = addRecord(walls);
    Shape loose;
    EXPECT_EQ(loose.plotStyleName(), nullptr) << "outside a database";
    EXPECT_EQ(loose.material(), nullptr);

    const KoDbObjectId id = addEntity(new Shape);
    Shape* shape = open(id);
    ASSERT_EQ(shape->setLayer(layer), Tarn::eOk);
    ASSERT_TRUE(database.plotStyleMode());
    // One row for each kind of colour: an ordinary index gives its number in the name, as 5 gives
    // Color_5, while 256 and 0 give the words for by layer and by block.
    const struct
    {
        std::uint16_t index;
        std::u16string name;
    } styles[] = {{5, u"Color_5"}, {256, u"ByLayer"}, {0, u"ByBlock"}};
    for (const auto& style : styles) {
        ASSERT_EQ(shape->setColorIndex(style.index), Tarn::eOk);
        EXPECT_EQ(take(shape->plotStyleName()), style.name);
    }
    EXPECT_EQ(take(shape->layer()), u"Walls");
    // The entity's linetype was not set, so there is no record to take a name from. The result is
    // still a buffer of its own with empty text, not a null pointer, and take releases it like the
    // others.
    EXPECT_EQ(take(shape->linetype()), u"") << "a linetype that cannot be opened";
    EXPECT_EQ(shape->close(), Tarn::eOk);
}

TEST_F(EntityFixture, ReferencesMustBeLiveObjectsOfTheDatabase)
{
    const KoDbObjectId layer = addLayer();
    const KoDbObjectId erased = addLinetype();
    {
        // The linetype is erased through an open for write and closed again before the entity
        // refers to it. Its id is still a valid id of this drawing, so the refusal below comes
        // from the erased state and not from a bad id.
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, erased, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(object->erase(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    const KoDbObjectId id = addEntity(new Shape);
    Shape* shape = open(id);
    EXPECT_EQ(shape->setLayer(layer), Tarn::eOk);
    EXPECT_EQ(shape->layerId(), layer);
    EXPECT_EQ(shape->setLinetype(erased), Tarn::eWasErased);
    EXPECT_EQ(shape->setMaterial(KoDbObjectId::kNull), Tarn::eNullObjectId);
    EXPECT_EQ(shape->close(), Tarn::eOk);
}

// An entity given a drawing's standard linetype or material while it is in no drawing keeps the record as it was
// given; once it joins a drawing it holds the mode that names it, as an entity given it in the drawing does, and
// carries no slot for it. A standard record of another drawing names the same mode.
TEST_F(EntityFixture, StandardLinetypesAndMaterialsGivenBeforeJoiningBecomeTheirModes)
{
    KoDbDatabase other{true, true};
    // Two source drawings by three modes give six cases. Each case uses the same mode for linetype
    // and material, so one expected value serves both.
    for (KoDbDatabase* from : {&database, &other}) {
        const struct
        {
            KoDbObjectId linetype;
            KoDbObjectId material;
            KoDbImpEntity::Mode mode;
        } cases[] = {{from->byLayerLinetype(), from->byLayerMaterial(), KoDbImpEntity::kModeByLayer},
                     {from->byBlockLinetype(), from->byBlockMaterial(), KoDbImpEntity::kModeByBlock},
                     {from->continuousLinetype(), from->globalMaterial(), KoDbImpEntity::kModeStandard}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (from == &database ? "this drawing" : "another drawing") << ", mode " << int(c.mode));
            auto* shape = new Shape;
            ASSERT_EQ(shape->setLinetype(c.linetype), Tarn::eOk);
            ASSERT_EQ(shape->setMaterial(c.material), Tarn::eOk);
            // Outside a drawing there is nothing to compare the record with, so the mode stays
            // explicit and the id comes back as given, even if it is from the other drawing.
            EXPECT_EQ(impOf(*shape).linetypeMode(), KoDbImpEntity::kModeExplicit);
            EXPECT_EQ(shape->linetypeId(), c.linetype);
            const KoDbObjectId id = addEntity(shape);
            Shape* joined = open(id, KoDb::kForRead);
            EXPECT_EQ(impOf(*joined).linetypeMode(), c.mode);
            EXPECT_EQ(impOf(*joined).materialMode(), c.mode);
            // A fresh entity holds 4 references. The linetype and material have become modes and
            // gave up their slots, so 4 - 2 = 2 remain.
            EXPECT_EQ(impOf(*joined).objectDataCount(), 2) << "the owner and the plot style";
            const int mode = static_cast<int>(c.mode);
            // With a mode in place of an id, the getter resolves to this drawing's own standard
            // record. That is what keeps an entity given another drawing's record from pointing
            // into that drawing after it has joined this one.
            EXPECT_EQ(joined->linetypeId(), kodb::standardLinetype(&database, mode));
            EXPECT_EQ(joined->materialId(), kodb::standardMaterial(&database, mode));
            EXPECT_EQ(joined->close(), Tarn::eOk);
        }
    }
    // By name, from the host's working drawing.
    {
        host.setWorkingDatabase(&database);
        auto* shape = new Shape;
        ASSERT_EQ(setLinetypeByName(u"ByBlock", shape), Tarn::eOk);
        const KoDbObjectId id = addEntity(shape);
        Shape* joined = open(id, KoDb::kForRead);
        EXPECT_EQ(impOf(*joined).linetypeMode(), KoDbImpEntity::kModeByBlock);
        EXPECT_EQ(joined->close(), Tarn::eOk);
    }
    // Any other record stays a reference of its own.
    auto* shape = new Shape;
    const KoDbObjectId dashed = addLinetype();
    ASSERT_EQ(shape->setLinetype(dashed), Tarn::eOk);
    const KoDbObjectId id = addEntity(shape);
    Shape* joined = open(id, KoDb::kForRead);
    EXPECT_EQ(impOf(*joined).linetypeMode(), KoDbImpEntity::kModeExplicit);
    EXPECT_EQ(joined->linetypeId(), dashed);
    EXPECT_EQ(joined->close(), Tarn::eOk);
}

// Unset is judged by the value held: colour 5 was chosen and stays, while the scale of 1.0 and the
// by-layer weight of a fresh entity count as unset and are replaced by 3.0 and the 0.50 weight.
// Layer, linetype, material and plot style are filled in the same pass.
TEST_F(EntityFixture, SetDatabaseDefaultsFillsOnlyWhatIsUnset)
{
    const KoDbObjectId layer = addLayer();
    ASSERT_EQ(database.setClayer(layer), Tarn::eOk);
    ASSERT_EQ(database.setCeltscale(3.0), Tarn::eOk);
    ASSERT_EQ(database.setCelweight(KoDb::kLnWt050), Tarn::eOk);
    Shape shape;
    ASSERT_EQ(shape.setColorIndex(5), Tarn::eOk);
    shape.setDatabaseDefaults(&database);
    EXPECT_EQ(shape.colorIndex(), 5);
    EXPECT_EQ(shape.layerId(), layer);
    EXPECT_EQ(shape.linetypeScale(), 3.0);
    EXPECT_EQ(shape.lineWeight(), KoDb::kLnWt050);
    EXPECT_EQ(impOf(shape).plotStyleMode(), KoDbImpEntity::kModeByLayer);
    const KoDbObjectId plotStyle = addRecord(new KoDbPlaceHolder);
    ASSERT_EQ(database.setCePlotStyleName(KoDb::kPlotStyleNameById, plotStyle), Tarn::eOk);
    Shape unset;
    unset.setDatabaseDefaults(&database);
    EXPECT_EQ(unset.colorIndex(), 256); // CECOLOR by layer
    // The slot itself is read, since the drawing's current plot style is now a particular object
    // and has to be held as an id and not as a marker.
    EXPECT_EQ(impOf(unset).plotStyleSlotId(), plotStyle);

    // Each of the other current values reaches a new entity as well: a full colour, the shadow byte, an explicit
    // linetype and material, and a plot-style type that stands as its marker.
    const KoDbObjectId linetype = addLinetype();
    const KoDbObjectId material = addRecord();
    KoCmColor red;
    ASSERT_EQ(red.setRGB(255, 0, 0), Tarn::eOk);
    ASSERT_EQ(database.setCecolor(red), Tarn::eOk);
    // The value 3 turns off both casting and receiving, as the two checks on the new entity show.
    ASSERT_EQ(database.setCshadow(3), Tarn::eOk);
    ASSERT_EQ(database.setCeltype(linetype), Tarn::eOk);
    ASSERT_EQ(database.setCmaterial(material), Tarn::eOk);
    ASSERT_EQ(database.setCePlotStyleName(KoDb::kPlotStyleNameByBlock, KoDbObjectId::kNull), Tarn::eOk);
    Shape full;
    full.setDatabaseDefaults(&database);
    EXPECT_TRUE(full.color() == red);
    EXPECT_FALSE(full.castShadows());
    EXPECT_FALSE(full.receiveShadows());
    EXPECT_EQ(full.linetypeId(), linetype);
    EXPECT_EQ(full.materialId(), material);
    EXPECT_EQ(impOf(full).plotStyleMode(), KoDbImpEntity::kModeByBlock);
    EXPECT_EQ(full.linetypeScale(), 3.0);
    EXPECT_EQ(full.lineWeight(), KoDb::kLnWt050);
}

namespace {

// An entity added to a drawing holds what an entity outside the drawing is given from the same current values.
void expectDefaults(KoDbDatabase& drawing, const char* step)
{
    SCOPED_TRACE(step);
    Shape reference;
    reference.setDatabaseDefaults(&drawing);
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new Shape);
    KoDbEntity* added = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(added, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(added->color() == reference.color());
    EXPECT_EQ(added->layerId(), reference.layerId());
    EXPECT_EQ(added->linetypeId(), reference.linetypeId());
    EXPECT_EQ(added->materialId(), reference.materialId());
    // The stored form is compared, marker or id, because the public getter would give the same
    // answer for different stored values in a drawing with colour-dependent plot styles.
    EXPECT_EQ(impOf(*added).plotStyleMarkerOrId(), impOf(reference).plotStyleMarkerOrId());
    EXPECT_EQ(added->linetypeScale(), reference.linetypeScale());
    EXPECT_EQ(added->lineWeight(), reference.lineWeight());
    EXPECT_EQ(added->shadowFlags(), reference.shadowFlags());
    ASSERT_EQ(added->close(), Tarn::eOk);
}

} // namespace

// Entities added to a drawing one after another take its current values as they stand at each add, whichever of
// them changed between two adds, in turns with another drawing, and after an undo set one back: each holds what an
// entity outside the drawing is given from the same values.
TEST_F(EntityFixture, EntitiesAddedToADrawingTakeItsCurrentValuesAsTheyStandAtEachAdd)
{
    KoDbDatabase other(true, true);
    expectDefaults(database, "the drawing as it was made");
    // The second add with nothing changed matters as much as the first: values kept from one add
    // to the next must be as good as those worked out fresh.
    expectDefaults(database, "the same values again");
    // Moving to another drawing and back shows that values taken for one drawing are not handed to
    // an entity of the other.
    expectDefaults(other, "another drawing");

    const KoDbObjectId layer = addLayer();
    // From here one current value changes before each add. A setter whose change did not reach the
    // next added entity would fail at its own step, and the step's name tells which one it was.
    ASSERT_EQ(database.setClayer(layer), Tarn::eOk);
    expectDefaults(database, "CLAYER");
    KoCmColor red;
    ASSERT_EQ(red.setRGB(255, 0, 0), Tarn::eOk);
    ASSERT_EQ(database.setCecolor(red), Tarn::eOk);
    expectDefaults(database, "CECOLOR");
    ASSERT_EQ(database.setCeltype(addLinetype()), Tarn::eOk);
    expectDefaults(database, "CELTYPE");
    ASSERT_EQ(database.setCmaterial(addRecord()), Tarn::eOk);
    expectDefaults(database, "CMATERIAL");
    ASSERT_EQ(database.setCeltscale(2.5), Tarn::eOk);
    expectDefaults(database, "CELTSCALE");
    ASSERT_EQ(database.setCelweight(KoDb::kLnWt050), Tarn::eOk);
    expectDefaults(database, "CELWEIGHT");
    ASSERT_EQ(database.setCshadow(2), Tarn::eOk);
    expectDefaults(database, "CSHADOW");
    ASSERT_EQ(database.setCePlotStyleName(KoDb::kPlotStyleNameByBlock, KoDbObjectId::kNull), Tarn::eOk);
    expectDefaults(database, "CEPSNTYPE");
    expectDefaults(other, "the other drawing, unchanged");
    expectDefaults(database, "back to the first");

    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    // The mark comes after the earlier sets and before the new layer. Undoing one command
    // therefore goes back to the layer set above, and not to the one the drawing was made with.
    controller().writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(database.setClayer(addLayer()), Tarn::eOk);
    EXPECT_NE(database.clayer(), layer);
    expectDefaults(database, "a layer made current");
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(database.clayer(), layer);
    expectDefaults(database, "the layer change undone");
}

// The values an added entity takes follow a redo, and a drawing read from a file or made where another was gone.
TEST_F(EntityFixture, EntitiesAddedTakeCurrentValuesThatARedoOrAReadFileSet)
{
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    const KoDbObjectId layer = addLayer();
    expectDefaults(database, "before");
    // Two values change within one command, so the single undo and the single redo below must each
    // move both of them.
    controller().writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(database.setClayer(layer), Tarn::eOk);
    ASSERT_EQ(database.setCeltscale(3.0), Tarn::eOk);
    expectDefaults(database, "set");
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    // An entity added unrecorded, so that the redo stays.
    database.disableUndoRecording(true);
    expectDefaults(database, "undone");
    database.disableUndoRecording(false);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(database.clayer(), layer);
    EXPECT_EQ(database.celtscale(), 3.0);
    expectDefaults(database, "redone");

    // Declared outside the block below, so the folder and its files outlive the source drawing and
    // are there for both reads.
    kodb::test::TempFolder folder;
    {
        KoDbDatabase source(true, true);
        KoCmColor blue;
        ASSERT_EQ(blue.setRGB(0, 0, 255), Tarn::eOk);
        ASSERT_EQ(source.setCecolor(blue), Tarn::eOk);
        ASSERT_EQ(source.setCeltscale(7.0), Tarn::eOk);
        ASSERT_EQ(source.setCelweight(KoDb::kLnWt035), Tarn::eOk);
        ASSERT_EQ(source.saveAs(folder.file("current.zsf").c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        ASSERT_EQ(source.ztxOut(folder.file("current.ztx").c_str(), 16), Tarn::eOk);
    }
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "exchange form" : "drawing file");
        // The drawing is used for an add and then deleted just before the next one is made, which
        // may then lie at the same address. Values remembered by address alone would be taken for
        // the new drawing's.
        auto* gone = new KoDbDatabase(true, true);
        expectDefaults(*gone, "a drawing about to go");
        delete gone;
        auto* read = new KoDbDatabase(false, true);
        ASSERT_EQ(exchange ? read->ztxIn(folder.file("current.ztx").c_str())
                           : read->readZsfFile(folder.file("current.zsf").c_str()),
                  Tarn::eOk);
        // 7.0 differs from the scale of a new drawing, so this proves that the file was really
        // read. Without it the comparison below could pass on plain defaults.
        EXPECT_EQ(read->celtscale(), 7.0);
        expectDefaults(*read, "read");
        delete read;
    }
}

TEST_F(EntityFixture, UndoRestoresEveryPropertyAndRedoTakesItBack)
{
    // The first layer and colour are set before undo is forced on and the mark is written, so they
    // are the state to return to, and the undo does not take the entity itself away.
    const KoDbObjectId layerA = addLayer();
    const KoDbObjectId layerB = addLayer();
    auto* fresh = new Shape;
    ASSERT_EQ(fresh->setLayer(layerA), Tarn::eOk);
    ASSERT_EQ(fresh->setColorIndex(1), Tarn::eOk);
    const KoDbObjectId id = addEntity(fresh);

    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller().writeControl(KoDbImpUndoController::kCommand);
    Shape* shape = open(id);
    ASSERT_EQ(shape->setLayer(layerB), Tarn::eOk);
    ASSERT_EQ(shape->setColorIndex(2), Tarn::eOk);
    ASSERT_EQ(shape->setLinetypeScale(4.0), Tarn::eOk);
    ASSERT_EQ(shape->setVisibility(KoDb::kInvisible), Tarn::eOk);
    ASSERT_EQ(shape->setLineWeight(KoDb::kLnWt100), Tarn::eOk);
    ASSERT_EQ(shape->setTransparency(KoCmTransparency(static_cast<std::uint8_t>(77))), Tarn::eOk);
    shape->setCastShadows(false);
    // All the changes are made in one open within one command. The undo has to replay a step for
    // each property, and a property whose setter records nothing would keep its new value and fail
    // its check.
    ASSERT_EQ(shape->close(), Tarn::eOk);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    shape = open(id, KoDb::kForRead);
    EXPECT_EQ(shape->layerId(), layerA);
    EXPECT_EQ(shape->colorIndex(), 1);
    // These properties were not set before the command, so the undo has to bring back the defaults
    // of a fresh entity: scale 1.0, visible, by-layer weight and transparency, shadows cast.
    EXPECT_EQ(shape->linetypeScale(), 1.0);
    EXPECT_EQ(shape->visibility(), KoDb::kVisible);
    EXPECT_EQ(shape->lineWeight(), KoDb::kLnWtByLayer);
    EXPECT_TRUE(shape->transparency().isByLayer());
    EXPECT_TRUE(shape->castShadows());
    ASSERT_EQ(shape->close(), Tarn::eOk);

    ASSERT_EQ(controller().redo(), Tarn::eOk);
    shape = open(id, KoDb::kForRead);
    EXPECT_EQ(shape->layerId(), layerB);
    EXPECT_EQ(shape->colorIndex(), 2);
    EXPECT_EQ(shape->linetypeScale(), 4.0);
    EXPECT_EQ(shape->transparency().alpha(), 77);
    EXPECT_FALSE(shape->castShadows());
    ASSERT_EQ(shape->close(), Tarn::eOk);
}

// A step whose setter refuses its value is reported to the playback, not fatal.
// A read that checks but does not fix counts the bad values and keeps them; one that fixes replaces them.
TEST(Entity, ARecoveringReadReplacesBadValuesOnlyWhenItFixesErrors)
{
    for (const bool fix : {false, true}) {
        Shape shape;
        // The store methods skip the range checks, which is how a value from a damaged file can be
        // imitated: 400 lies above the highest index, and a scale must not be negative. Each
        // counts as one error, so two are expected in both runs.
        impOf(shape).storeColorIndex(400);
        impOf(shape).storeLinetypeScale(-2.0);
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        impOf(shape).repairReadValues(info);
        EXPECT_EQ(info.numErrors(), 2);
        EXPECT_EQ(info.numFixes(), fix ? 2 : 0);
        // A repaired colour becomes by layer (256), not unset (257), and a repaired scale becomes
        // 1.0.
        EXPECT_EQ(shape.colorIndex(), fix ? 256 : 400);
        EXPECT_EQ(shape.linetypeScale(), fix ? 1.0 : -2.0);
    }
}

// The stream holds a step code and then its value, the form in which the undo keeps a step. The
// value goes through the same rule as the public setter, so -2.0 gives the setter's own error and
// the scale stays 1.0.
TEST(Entity, AStepThatCannotBeAppliedIsReported)
{
    kodb::test::TestHost host;
    Shape shape;
    KoDbZsfCopyFiler filer;
    (void)filer.writeInt16(KoDbImpEntity::kStepLinetypeScale);
    (void)filer.writeDouble(-2.0);
    // Writing leaves the filer at its end; without the rewind the step code could not be read
    // back.
    filer.rewind();
    EXPECT_EQ(shape.applyPartialUndo(&filer, KoDbEntity::desc()), Tarn::eNegativeValueNotAllowed);
    EXPECT_EQ(shape.linetypeScale(), 1.0);
}

// A code that names no step is passed over with eOk, so the playback goes on. The unchanged index
// 257 shows that the code was not taken for a colour step.
TEST(Entity, UnknownUndoStepsChangeNothing)
{
    Shape shape;
    KoDbZsfCopyFiler filer;
    (void)filer.writeInt16(12);
    filer.rewind();
    EXPECT_EQ(shape.applyPartialUndo(&filer, KoDbEntity::desc()), Tarn::eOk);
    EXPECT_EQ(shape.colorIndex(), 257);
}

/// A copy filer that calls itself a file filer of a chosen version and notes the kind of every value written.
class LogFiler : public KoDbZsfCopyFiler
{
public:
    // The version decides which layout the entity writes and reads, since the entity asks the
    // filer through zsfVersion. The type can be changed through mType before the filer is used.
    explicit LogFiler(int version) : mVersion(version) {}
    KoDb::FilerType filerType() const override { return mType; }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override
    {
        version = static_cast<KoDb::KoDbZsfVersion>(mVersion);
        maintenance = KoDb::kMReleaseCurrent;
        return Tarn::eOk;
    }
    // The base class does the write first and its status is handed through note, so the values are
    // stored as well as logged. That is why the same filer can be rewound and read from.
    Tarn::ErrorStatus writeBool(bool value) override { return note("B", value, KoDbZsfCopyFiler::writeBool(value)); }
    Tarn::ErrorStatus writeInt16(std::int16_t value) override
    {
        return note("BS", value, KoDbZsfCopyFiler::writeInt16(value));
    }
    Tarn::ErrorStatus writeInt32(std::int32_t value) override
    {
        return note("BL", value, KoDbZsfCopyFiler::writeInt32(value));
    }
    Tarn::ErrorStatus writeUInt8(std::uint8_t value) override
    {
        return note("RC", value, KoDbZsfCopyFiler::writeUInt8(value));
    }
    Tarn::ErrorStatus writeDouble(double value) override
    {
        // The cast drops the fraction, so a scale of 0.5 is logged as 0. The log tests that show a
        // scale use 1.0, which stays exact.
        return note("BD", static_cast<long long>(value), KoDbZsfCopyFiler::writeDouble(value));
    }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override
    {
        return note("H", 0, KoDbZsfCopyFiler::writeHardPointerId(id));
    }
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) override
    {
        return note("S", 0, KoDbZsfCopyFiler::writeSoftPointerId(id));
    }

    std::string log;
    KoDb::FilerType mType = KoDb::kFileFiler;

private:
    Tarn::ErrorStatus note(const char* kind, long long value, Tarn::ErrorStatus status)
    {
        log += kind;
        // Ids are logged by their letter alone, because their values depend on the drawing and
        // could not stand in a fixed expected text.
        if (kind[0] != 'H' && kind[0] != 'S')
            log += std::to_string(value);
        log += ' ';
        return status;
    }
    int mVersion;
};

TEST_F(EntityFixture, FileLayoutFollowsTheFormatVersion)
{
    const KoDbObjectId layer = addLayer();
    auto* shape = new Shape;
    ASSERT_EQ(shape->setLayer(layer), Tarn::eOk);
    ASSERT_EQ(shape->setColorIndex(256), Tarn::eOk);
    KoDbImpEntity& e = impOf(*shape);
    // The modes are stored directly, each with the slot it governs, so linetype and material are
    // by layer without any records in the drawing. The null plot style does the same for the third
    // reference, and the expected text then has no ids for them.
    e.storeMode(KoDbImpEntity::kLinetypeModeShift, KoDbImpEntity::kModeByLayer, KoDbImpEntity::kSlotLinetype);
    e.storeMode(KoDbImpEntity::kMaterialModeShift, KoDbImpEntity::kModeByLayer, KoDbImpEntity::kSlotMaterial);
    e.storePlotStyle(KoDbObjectId::kNull);
    (void)addEntity(shape);

    // Bits of the two-bit codes are logged one by one, high bit first; below 24 the links come first, here the two
    // list ends of an entity alone in its block.
    const std::vector<std::pair<int, std::string>> cases = {
        {27, "BS256 BD1 H B0 B0 B0 B0 RC0 B0 B0 BS0 RC28 "},
        {23, "B0 S S BS256 BD1 H B0 B0 B0 B0 BS0 RC28 "},
        {21, "H B1 B0 S S BS256 BD1 BS0 "},
    };
    for (const auto& [version, expected] : cases) {
        LogFiler filer(version);
        ASSERT_EQ(e.zsfOutFields(&filer), Tarn::eOk);
        EXPECT_EQ(filer.log, expected) << version;
    }
}

// Before full colours one bit stands for both links between neighbours of the next lower and higher handles; at a
// list end both links are written.
TEST_F(EntityFixture, OldFilesLinkAnEntityToItsNeighbours)
{
    const KoDbObjectId block = kodb::test::addBlock(database, u"LINKED");
    std::vector<KoDbObjectId> ids;
    for (int index = 0; index < 3; ++index)
        ids.push_back(kodb::test::appendToBlock(block, new Shape));
    // The one-bit form depends on neighbours with consecutive handles, so this is checked before
    // the log. If the handles had gaps, the middle entity would need its links written out, and
    // the expected text would be wrong.
    ASSERT_EQ(ids[0].handle().value() + 1, ids[1].handle().value());
    ASSERT_EQ(ids[1].handle().value() + 1, ids[2].handle().value());
    // The first and last entities lack a neighbour on one side and write a 0 bit and two soft
    // pointers. The middle one writes a 1 bit, and the colour (BS) follows at once, which shows
    // that no link was written.
    const std::pair<std::size_t, const char*> cases[] = {{0, "B0 S S BS"}, {1, "B1 BS"}, {2, "B0 S S BS"}};
    for (const auto& [at, start] : cases) {
        Shape* shape = open(ids[at], KoDb::kForRead);
        LogFiler filer(23);
        ASSERT_EQ(impOf(*shape).zsfOutFields(&filer), Tarn::eOk);
        // rfind with position 0 can match only at the very start, so this tests the beginning of
        // the log and ignores the rest.
        EXPECT_EQ(filer.log.rfind(start, 0), 0u) << at << ": " << filer.log;
        ASSERT_EQ(shape->close(), Tarn::eOk);
    }
}

TEST_F(EntityFixture, FullColoursAndTransparencyTravelInTheColourWord)
{
    auto* shape = new Shape;
    KoCmColor color;
    ASSERT_EQ(color.setRGB(1, 2, 3), Tarn::eOk);
    ASSERT_EQ(shape->setColor(color), Tarn::eOk);
    ASSERT_EQ(shape->setTransparency(KoCmTransparency(static_cast<std::uint8_t>(9))), Tarn::eOk);
    (void)addEntity(shape);
    LogFiler filer(27);
    ASSERT_EQ(impOf(*shape).zsfOutFields(&filer), Tarn::eOk);
    // The flags sit above the index in one 16-bit word, and the filer writes it as a signed value,
    // so the log shows a negative number. With no index bits set, 0xA000 is 40960 and is logged as
    // -24576. The BL that must follow is the first of the wider values that the flags announce.
    const std::uint16_t word = static_cast<std::uint16_t>(0x8000 | 0x2000 | shape->colorIndex());
    EXPECT_EQ(filer.log.rfind("BS" + std::to_string(static_cast<std::int16_t>(word)) + " BL", 0), 0u) << filer.log;
}

// Every filer type reads back what it wrote, for every version that changes the layout.
TEST_F(EntityFixture, EveryFilerReadsBackWhatItWrote)
{
    const KoDbObjectId layer = addLayer();
    const KoDbObjectId linetype = addLinetype();
    auto* source = new Shape;
    ASSERT_EQ(source->setLayer(layer), Tarn::eOk);
    ASSERT_EQ(source->setLinetype(linetype), Tarn::eOk);
    ASSERT_EQ(source->setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(source->setLinetypeScale(0.5), Tarn::eOk);
    ASSERT_EQ(source->setVisibility(KoDb::kInvisible), Tarn::eOk);
    ASSERT_EQ(source->setLineWeight(KoDb::kLnWt070), Tarn::eOk);
    source->setReceiveShadows(false);
    (void)addEntity(source);

    // Three filer types by three versions give nine round trips, each with a filer and a target of
    // its own, so nothing read in one run can hide a gap in the next.
    for (KoDb::FilerType type : {KoDb::kFileFiler, KoDb::kCopyFiler, KoDb::kWblockCloneFiler})
        for (int version : {21, 23, 27}) {
            LogFiler filer(version);
            filer.mType = type;
            ASSERT_EQ(impOf(*source).zsfOutFields(&filer), Tarn::eOk);
            filer.rewind();
            auto* target = new Shape;
            (void)addEntity(target);
            KoDbObject* opened = nullptr;
            // addEntity has closed the target, so it is opened for writing again before the read
            // fills it. Opened and target are the same object; the test goes on through target for
            // its type.
            ASSERT_EQ(kodbOpenKoDbObject(opened, target->objectId(), KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(impOf(*target).zsfInFields(&filer), Tarn::eOk) << type << " " << version;
            EXPECT_EQ(target->layerId(), layer);
            EXPECT_EQ(target->linetypeId(), linetype);
            EXPECT_EQ(target->colorIndex(), 5);
            EXPECT_EQ(target->linetypeScale(), 0.5);
            EXPECT_EQ(target->visibility(), KoDb::kInvisible);
            // A version that has no place for a value leaves the target as it was made. 21 writes
            // no weight, so by layer remains, while 23 and 27 bring the 0.70 weight across.
            EXPECT_EQ(target->lineWeight(), version >= 22 ? KoDb::kLnWt070 : KoDb::kLnWtByLayer);
            // Of the three versions, 27 alone carries the shadow setting. For 21 and 23 the target
            // keeps the true of a fresh entity, although the source has false.
            EXPECT_EQ(target->receiveShadows(), version < 26);
            ASSERT_EQ(target->close(), Tarn::eOk);
        }
}

} // namespace

#include <kodb/database/core/globals.h>

namespace {

// An erased layer of the source is not taken; the document may let the source drawing's current layer stand in.
TEST_F(EntityFixture, TakingThePropertiesOfAnotherFallsBackToTheCurrentLayerWhenAsked)
{
    // The layer is erased after the source entity has joined, so the source still refers to it.
    // Set the other way round, setLayer would refuse the erased record.
    const KoDbObjectId erased = addLayer();
    const KoDbObjectId kept = addLayer();
    auto* source = new Shape;
    ASSERT_EQ(source->setLayer(erased), Tarn::eOk);
    (void)addEntity(source);
    KoDbObject* layer = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(layer, erased, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(layer->erase(), Tarn::eOk);
    ASSERT_EQ(layer->close(), Tarn::eOk);

    KoDbGlobals* globals = getGlobalsOf(&database);
    ASSERT_NE(globals, nullptr);
    for (const bool fallBack : {false, true}) {
        globals->setFallsBackToCurrentProperties(fallBack);
        auto* target = new Shape;
        // The target gets a live layer of its own, different from the source's, so the two
        // outcomes can be told apart: without the fallback this layer stays, and with it the
        // drawing's current layer takes its place.
        ASSERT_EQ(target->setLayer(kept), Tarn::eOk);
        (void)addEntity(target);
        Shape* opened = open(target->objectId());
        Shape* from = open(source->objectId(), KoDb::kForRead);
        // The call succeeds in both cases: a layer that cannot be taken is not an error, so a
        // caller who needs to know has to look at the layer afterwards.
        ASSERT_EQ(opened->setPropertiesFrom(from), Tarn::eOk);
        EXPECT_EQ(opened->layerId(), fallBack ? database.clayer() : kept) << fallBack;
        ASSERT_EQ(from->close(), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    globals->setFallsBackToCurrentProperties(false);
}

} // namespace
