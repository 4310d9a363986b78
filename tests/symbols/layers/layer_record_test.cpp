// Layer records: the rules of their setters, the special names, binary and exchange filing, and the table.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/entities/entity_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/object_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks layer records alone and inside a database: what their setters refuse, how names such as 0
// and Defpoints limit them, and how the fields pass through the binary and exchange filers.
// Records that need no database stand on the stack. The others are made with new, added to a
// database and closed, not deleted. Later tests let an entity ask its layer whether it may be
// opened for write. The fixture itself holds just the host; each test builds its own database.
class LayerTest : public ::testing::Test
{
protected:
    kodb::test::TestHost host;
};

// Copies the name into a string, so that the tests compare text and not pointers.
std::u16string nameOf(const KoDbLayerTableRecord& record)
{
    const char16_t* name = nullptr;
    EXPECT_EQ(record.getName(name), Tarn::eOk);
    return name;
}

// The record belongs to no database, so these values come from its constructor alone.
TEST_F(LayerTest, NewRecordHasTheDefaults)
{
    KoDbLayerTableRecord record;
    EXPECT_EQ(record.color().colorIndex(), 7);
    EXPECT_TRUE(record.isPlottable());
    EXPECT_EQ(record.lineWeight(), KoDb::kLnWtByLwDefault);
    EXPECT_FALSE(record.isFrozen());
    EXPECT_FALSE(record.isOff());
    EXPECT_FALSE(record.isLocked());
    EXPECT_FALSE(record.isHidden());
    EXPECT_TRUE(record.isInUse());
}

TEST_F(LayerTest, SettersRefuseWhatTheLayerCannotTake)
{
    KoDbLayerTableRecord record;
    // The enum has no weight of 7, so the cast value must be refused rather than stored.
    EXPECT_EQ(record.setLineWeight(static_cast<KoDb::LineWeight>(7)), Tarn::eInvalidInput);
    for (const auto weight : {KoDb::kLnWtByLayer, KoDb::kLnWtByBlock, KoDb::kLnWtByLwDefault, KoDb::kLnWt030}) {
        EXPECT_EQ(record.setLineWeight(weight), Tarn::eOk);
        EXPECT_EQ(record.lineWeight(), weight == KoDb::kLnWtByLayer ? KoDb::kLnWtByLayer : weight);
    }

    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    // Red is set first, so that the refused by-layer colour has something to leave behind: the
    // index stays 1.
    record.setColor(red);
    KoCmColor byLayer;
    ASSERT_EQ(byLayer.setColorMethod(KoCmEntityColor::kByLayer), Tarn::eOk);
    record.setColor(byLayer);
    EXPECT_EQ(record.color().colorIndex(), 1);

    ASSERT_EQ(record.setName(u"Defpoints"), Tarn::eOk);
    // The name alone turns plotting off, though a new record is plottable. Turning it on is then
    // refused, while turning it off is accepted because that already holds.
    EXPECT_TRUE(record.isDefpoints());
    EXPECT_FALSE(record.isPlottable());
    EXPECT_EQ(record.setIsPlottable(true), Tarn::eInvalidInput);
    EXPECT_EQ(record.setIsPlottable(false), Tarn::eOk);
    EXPECT_EQ(record.setIsHidden(true), Tarn::eInvalidInput);
}

// The name 0 is fixed once given, and a star in front of any other name marks the layer as hidden.
TEST_F(LayerTest, LayerZeroKeepsItsNameAndHidingAddsAStar)
{
    KoDbLayerTableRecord zero;
    ASSERT_EQ(zero.setName(u"0"), Tarn::eOk);
    EXPECT_TRUE(zero.isLayerZero());
    EXPECT_EQ(zero.setName(u"Other"), Tarn::eInvalidInput);
    // Giving the layer the name it already has is no renaming and passes.
    EXPECT_EQ(zero.setName(u"0"), Tarn::eOk);
    EXPECT_EQ(zero.setIsHidden(true), Tarn::eInvalidInput);

    KoDbLayerTableRecord record;
    EXPECT_EQ(record.setIsHidden(true), Tarn::eInvalidInput); // no name yet
    ASSERT_EQ(record.setName(u"ABC"), Tarn::eOk);
    ASSERT_EQ(record.setIsHidden(true), Tarn::eOk);
    // Hiding is kept in the name itself: ABC becomes *ABC, and showing the layer takes the star
    // off again.
    EXPECT_EQ(nameOf(record), u"*ABC");
    EXPECT_TRUE(record.isHidden());
    ASSERT_EQ(record.setIsHidden(false), Tarn::eOk);
    EXPECT_EQ(nameOf(record), u"ABC");
}

// The fields set here are given values other than their defaults, so one that was lost on the way
// would show up as a default in the copy. Off is left alone, to show that its neighbours do not
// spill into it.
TEST_F(LayerTest, BinaryFilingKeepsTheFields)
{
    KoDbLayerTableRecord source;
    ASSERT_EQ(source.setName(u"Walls"), Tarn::eOk);
    ASSERT_EQ(source.setIsFrozen(true), Tarn::eOk);
    source.setIsLocked(true);
    source.setVPDFLT(true);
    ASSERT_EQ(source.setIsPlottable(false), Tarn::eOk);
    ASSERT_EQ(source.setLineWeight(KoDb::kLnWt050), Tarn::eOk);
    KoCmColor blue;
    // A colour given by its components, not by index, so the full value has to pass through the
    // filer.
    ASSERT_EQ(blue.setRGB(10, 20, 200), Tarn::eOk);
    source.setColor(blue);

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(source.zsfOutFields(&filer), Tarn::eOk);
    // Writing leaves the filer at its end; without this step the copy would not read from the
    // first field.
    filer.rewind();
    KoDbLayerTableRecord copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(nameOf(copy), u"Walls");
    EXPECT_TRUE(copy.isFrozen());
    EXPECT_TRUE(copy.isLocked());
    EXPECT_TRUE(copy.VPDFLT());
    EXPECT_FALSE(copy.isOff());
    EXPECT_FALSE(copy.isPlottable());
    EXPECT_EQ(copy.lineWeight(), KoDb::kLnWt050);
    EXPECT_EQ(copy.color(), blue);
}

// The exchange form has no group of its own for off: the colour index is written with a minus
// sign, so colour 5 on an off layer becomes -5 in group 62.
TEST_F(LayerTest, ExchangeFilingCarriesOffAsANegativeColour)
{
    KoDbLayerTableRecord source;
    ASSERT_EQ(source.setName(u"Doors"), Tarn::eOk);
    KoCmColor five;
    ASSERT_EQ(five.setColorIndex(5), Tarn::eOk);
    source.setColor(five);
    source.setIsOff(true);
    source.setIsLocked(true);

    BagOutFiler out;
    ASSERT_EQ(source.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    bool negative = false;
    // Looks through the whole chain, as the place of group 62 in it is not part of the test.
    for (const resbuf* item = chain; item; item = item->rbnext)
        negative = negative || (item->restype == 62 && item->resval.rint == -5);
    EXPECT_TRUE(negative);

    // The object's own groups (entity name, handle) are not the record's to read.
    const resbuf* first = chain;
    while (first && first->restype != 100)
        first = first->rbnext;
    // Read without a database: this record has no names that the test expects to be resolved.
    BagInFiler in(first, nullptr);
    in.haltAtClassBoundries(true);
    KoDbLayerTableRecord copy;
    ASSERT_EQ(copy.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(nameOf(copy), u"Doors");
    // The sign has been taken apart again: the layer is off and its colour index is a plain 5.
    EXPECT_TRUE(copy.isOff());
    EXPECT_TRUE(copy.isLocked());
    EXPECT_EQ(copy.color().colorIndex(), 5);
    (void)koutRelRb(chain);
}

// Two layers go in, one is erased and the other refuses to be, and the iterator must then meet
// just one.
TEST_F(LayerTest, TableFindsLayersAndKeepsLayerZero)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    // A table of the test's own, so the iterator meets only the records added below.
    auto* table = new KoDbLayerTable;
    KoDbObjectId tableId;
    ASSERT_EQ(database->addKoDbObject(tableId, table), Tarn::eOk);
    for (const char16_t* name : {u"0", u"Walls"}) {
        auto* record = new KoDbLayerTableRecord;
        ASSERT_EQ(record->setName(name), Tarn::eOk);
        ASSERT_EQ(table->add(record), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    KoDbLayerTableRecord* walls = nullptr;
    // The lookup ignores case, while the record keeps the spelling it was given.
    ASSERT_EQ(table->getAt(u"WALLS", walls, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(nameOf(*walls), u"Walls");
    EXPECT_EQ(walls->erase(), Tarn::eOk);
    EXPECT_EQ(walls->close(), Tarn::eOk);

    KoDbLayerTableRecord* zero = nullptr;
    ASSERT_EQ(table->getAt(u"0", zero, KoDb::kForWrite), Tarn::eOk);
    // The refusal comes back as a status and the record stays open, so it still has to be closed.
    EXPECT_EQ(zero->erase(), Tarn::eCannotBeErasedByCaller);
    EXPECT_EQ(zero->close(), Tarn::eOk);

    KoDbLayerTableIterator* raw = nullptr;
    ASSERT_EQ(table->newIterator(raw), Tarn::eOk);
    // The iterator is the caller's to delete, and the pointer sees to that even when an ASSERT
    // leaves the test early.
    std::unique_ptr<KoDbLayerTableIterator> iterator(raw);
    int count = 0;
    // The iterator passes over erased records, so Walls is not met.
    for (; !iterator->done(); iterator->step()) {
        KoDbLayerTableRecord* record = nullptr;
        ASSERT_EQ(iterator->getRecord(record, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(nameOf(*record), u"0");
        EXPECT_EQ(record->close(), Tarn::eOk);
        ++count;
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

// Hiding and showing rename the layer, so they are held to the rule that a name occurs once in the
// table.
TEST_F(LayerTest, HidingAndShowingStopAtANameAnotherLayerHolds)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto* table = new KoDbLayerTable;
    KoDbObjectId tableId;
    ASSERT_EQ(database->addKoDbObject(tableId, table), Tarn::eOk);
    KoDbLayerTableRecord* layers[2] = {};
    // The loop variable is a reference to the array's pointer, so each new record is kept in the
    // array.
    for (auto*& layer : layers) {
        layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"ABC"), Tarn::eOk);
    }
    ASSERT_EQ(table->add(layers[0]), Tarn::eOk);
    // The first layer has to be hidden before the second is added. As *ABC it leaves the name ABC
    // free; otherwise the second add would meet a name already in use.
    ASSERT_EQ(layers[0]->setIsHidden(true), Tarn::eOk);
    ASSERT_EQ(table->add(layers[1]), Tarn::eOk);

    // Both would be named *ABC, or both ABC.
    EXPECT_EQ(layers[1]->setIsHidden(true), Tarn::eDuplicateRecordName);
    // A refused change leaves the name as it was, without a star added or taken off.
    EXPECT_EQ(nameOf(*layers[1]), u"ABC");
    EXPECT_EQ(layers[0]->setIsHidden(false), Tarn::eDuplicateRecordName);
    EXPECT_EQ(nameOf(*layers[0]), u"*ABC");
    for (auto* layer : layers)
        EXPECT_EQ(layer->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
}

// Runs a small record through the exchange reader for each case and checks both the linetype it
// ends up with and whether the user was told.
TEST_F(LayerTest, AnExchangeReadTakesTheLinetypeByNameAndTellsOfAMissingOne)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    const KoDbObjectId continuous = database->continuousLinetype();
    const struct
    {
        const char16_t* name;
        std::int16_t flags;
        const char16_t* linetype;
        // Given to setVisretain before the read.
        bool retain;
        // True where the layer must end up with the continuous linetype, false where its linetype
        // id must stay null.
        bool resolved;
    } cases[] = {
        {u"Doors", 0, u"Continuous", true, true},
        {u"Doors", 0, u"Nope", true, false},
        {u"X|Doors", 16, u"Continuous", true, true},
        {u"X|Doors", 16, u"Nope", false, true}, // a reference's layer while nothing of references is kept
    };
    for (const auto& entry : cases) {
        // The names are plain ASCII, so copying them character by character into a narrow string
        // keeps them readable in the trace.
        SCOPED_TRACE(std::string(entry.linetype, entry.linetype + std::char_traits<char16_t>::length(entry.linetype)) +
                     (entry.retain ? " retained" : ""));
        ASSERT_EQ(database->setVisretain(entry.retain), Tarn::eOk);
        // Without this, a message from an earlier case would be found again in the check below.
        host.clearOutput();
        // The list starts with the class markers that the reader expects, followed by name, flags,
        // colour and linetype name; RTNONE ends it.
        resbuf* chain = koutBuildList(100, u"KoDbSymbolTableRecord", 100, u"KoDbLayerTableRecord", 2, entry.name, 70,
                                      entry.flags, 62, 7, 6, entry.linetype, RTNONE);
        // The filer needs the database here, since the linetype comes as a name and has to be
        // looked up.
        BagInFiler in(chain, database.get());
        in.haltAtClassBoundries(true);
        auto* record = new KoDbLayerTableRecord;
        KoDbObjectId id;
        ASSERT_EQ(database->addKoDbObject(id, record), Tarn::eOk);
        EXPECT_EQ(record->ztxInFields(&in), Tarn::eOk);
        // In the last case the name is missing too, but the layer takes the continuous linetype
        // instead of a null id.
        EXPECT_EQ(record->linetypeObjectId(), entry.resolved ? continuous : KoDbObjectId::kNull);
        const bool told = host.output().find(u"\"Nope\" of the layer") != std::u16string::npos;
        // The message depends on the missing name alone: the last case is told of as well,
        // although a linetype was found for it.
        EXPECT_EQ(told, std::u16string_view(entry.linetype) == u"Nope");
        EXPECT_EQ(record->erase(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        (void)koutRelRb(chain);
    }
}

// An id is checked for the class of its object and for its drawing; each refusal below breaks just
// one of the rules.
TEST_F(LayerTest, ALayerTakesOnlyAMaterialAndALinetypeOfItsDrawing)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    // Supplies a material and a linetype of the right class that belong to another drawing.
    auto other = std::make_unique<KoDbDatabase>(true, true);
    auto* layer = new KoDbLayerTableRecord;
    KoDbObjectId id;
    ASSERT_EQ(database->addKoDbObject(id, layer), Tarn::eOk);
    const KoDbObjectId global = database->globalMaterial();
    ASSERT_FALSE(global.isNull());
    // The layer table is in the right drawing but is no material.
    EXPECT_EQ(layer->setMaterialId(database->layerTableId()), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(layer->setMaterialId(other->globalMaterial()), Tarn::eWrongDatabase);
    // No material has been set so far, so this is the default answer, and the two refused calls
    // have not changed it.
    EXPECT_EQ(layer->materialId(), global);
    EXPECT_EQ(layer->setMaterialId(global), Tarn::eOk);

    EXPECT_EQ(layer->setLinetypeObjectId(database->layerTableId()), Tarn::eNotThatKindOfClass);
    // Right class and right drawing, yet refused: a layer cannot take its linetype from itself.
    EXPECT_EQ(layer->setLinetypeObjectId(database->byLayerLinetype()), Tarn::eInvalidInput);
    EXPECT_EQ(layer->setLinetypeObjectId(other->continuousLinetype()), Tarn::eWrongDatabase);
    EXPECT_EQ(layer->setLinetypeObjectId(database->continuousLinetype()), Tarn::eOk);
    EXPECT_EQ(layer->linetypeObjectId(), database->continuousLinetype());
    EXPECT_EQ(layer->erase(), Tarn::eOk);
    EXPECT_EQ(layer->close(), Tarn::eOk);
}

// The setter depends on the plot style mode of the drawing, and the getter falls back to a default
// when the layer has no style of its own.
TEST_F(LayerTest, APlotStyleIsGivenByNameOrTakenFromTheDefault)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto* layer = new KoDbLayerTableRecord;
    KoDbObjectId id;
    ASSERT_EQ(database->addKoDbObject(id, layer), Tarn::eOk);
    // True means that plot styles follow the colour, in which case even a name that exists is
    // refused.
    ASSERT_EQ(database->setPlotStyleMode(true), Tarn::eOk);
    EXPECT_EQ(layer->setPlotStyleName(u"Normal"), Tarn::ePlotStyleInColorDependentMode);
    ASSERT_EQ(database->setPlotStyleMode(false), Tarn::eOk);
    // With the mode off the name is looked up, so an unknown one now fails for a different reason.
    EXPECT_EQ(layer->setPlotStyleName(u"Nope"), Tarn::eKeyNotFound);
    ASSERT_EQ(layer->setPlotStyleName(u"Normal"), Tarn::eOk);
    const KoDbObjectId normal = layer->plotStyleNameId();
    ASSERT_FALSE(normal.isNull());
    // The name comes back as an array that the caller has to free, hence the array form of the
    // pointer.
    std::unique_ptr<char16_t[]> name(layer->plotStyleName());
    EXPECT_EQ(std::u16string(name.get()), u"Normal");
    // Without a name or an id of its own the layer takes the dictionary's default, which a new drawing names Normal.
    EXPECT_EQ(layer->setPlotStyleName(static_cast<const char16_t*>(nullptr)), Tarn::eOk);
    EXPECT_EQ(layer->plotStyleNameId(), normal);
    // The overload that takes an id treats a null id like the null name above: the layer goes back
    // to the default.
    EXPECT_EQ(layer->setPlotStyleName(KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_EQ(layer->plotStyleNameId(), normal);
    EXPECT_EQ(layer->erase(), Tarn::eOk);
    EXPECT_EQ(layer->close(), Tarn::eOk);
}

} // namespace

namespace {

// An entity with nothing of its own, enough to reach what each entity does with its layer.
class LayeredShape : public KoDbEntity
{
public:
    LayeredShape() = default;
};

// Entities ask their layer: a locked layer refuses them for write, and exchange output names the layer.
TEST_F(LayerTest, EntitiesOnALockedLayerCannotBeOpenedForWrite)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Frame"), Tarn::eOk);
    layer->setIsLocked(true);
    KoDbObjectId layerId;
    ASSERT_EQ(database->addKoDbObject(layerId, layer), Tarn::eOk);
    ASSERT_EQ(layer->close(), Tarn::eOk);
    KoDbObject* opened = nullptr;

    LayeredShape shape;
    // The shape is in no database, so the test calls the open hook on its implementation object
    // directly instead of opening it by id.
    auto& entity = *static_cast<KoDbImpEntity*>(shape.imp());
    entity.setLayerIdDirect(layerId);
    EXPECT_EQ(entity.openHook(KoDb::kForWrite), Tarn::eOnLockedLayer);
    // The lock concerns writing only; the same entity can still be opened for read.
    EXPECT_EQ(entity.openHook(KoDb::kForRead), Tarn::eOk);

    BagOutFiler out;
    ASSERT_EQ(shape.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    std::u16string written;
    // Group 8 carries the layer, and it must hold the layer's name, not its id.
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 8)
            written = item->resval.rstring;
    EXPECT_EQ(written, u"Frame");
    (void)koutRelRb(chain);

    ASSERT_EQ(kodbOpenKoDbObject(opened, layerId, KoDb::kForWrite), Tarn::eOk);
    static_cast<KoDbLayerTableRecord*>(opened)->setIsLocked(false);
    ASSERT_EQ(opened->close(), Tarn::eOk);
    // The entity asks its layer on each open, so unlocking takes effect without touching the
    // entity.
    EXPECT_EQ(entity.openHook(KoDb::kForWrite), Tarn::eOk);
    entity.setLayerIdDirect(KoDbObjectId::kNull);
}

// A resting layer answers in place, any other is opened for notify: both give the same answer, and the layer is
// left in the state it was in. A layer that the notify open refuses (erased, already open for notify) refuses
// nothing, locked or not.
TEST_F(LayerTest, TheLockedLayerRefusalDoesNotDependOnHowTheLayerIsAsked)
{
    // The states in which the layer can be when the entity asks it.
    enum class Held { kClosed, kForRead, kForWrite, kForNotify, kErased };
    struct Case
    {
        Held held;
        bool locked;
        Tarn::ErrorStatus expected;
    };
    // Held open for read or write, a locked layer still refuses. Held for notify or erased, it
    // gives eOk, because the entity cannot ask it.
    const Case cases[] = {
        {Held::kClosed, true, Tarn::eOnLockedLayer},  {Held::kClosed, false, Tarn::eOk},
        {Held::kForRead, true, Tarn::eOnLockedLayer}, {Held::kForWrite, true, Tarn::eOnLockedLayer},
        {Held::kForNotify, true, Tarn::eOk},          {Held::kErased, true, Tarn::eOk},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.held));
        auto database = std::make_unique<KoDbDatabase>(true, true);
        auto* layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"Frame"), Tarn::eOk);
        layer->setIsLocked(row.locked);
        KoDbObjectId layerId;
        ASSERT_EQ(database->addKoDbObject(layerId, layer), Tarn::eOk);
        // The layer is erased while it is still open from being added, before the close below.
        if (row.held == Held::kErased) {
            ASSERT_EQ(layer->erase(), Tarn::eOk);
        }
        ASSERT_EQ(layer->close(), Tarn::eOk);
        // Stays null for the closed and erased cases, which tells the end of the loop whether
        // there is anything to close.
        KoDbObject* held = nullptr;
        if (row.held == Held::kForRead || row.held == Held::kForWrite || row.held == Held::kForNotify) {
            const KoDb::OpenMode mode = row.held == Held::kForRead    ? KoDb::kForRead
                                        : row.held == Held::kForWrite ? KoDb::kForWrite
                                                                      : KoDb::kForNotify;
            ASSERT_EQ(kodbOpenKoDbObject(held, layerId, mode), Tarn::eOk);
        }
        // Looks at the layer's own state without opening it, since an open would change the very
        // counts being compared.
        const KoDbImpObject& state = *layer->imp();
        const std::uint8_t openBefore = state.openState();
        const int readersBefore = state.readerCount();
        const std::uint16_t flagsBefore = state.flags();

        LayeredShape shape;
        auto& entity = *static_cast<KoDbImpEntity*>(shape.imp());
        entity.setLayerIdDirect(layerId);
        EXPECT_EQ(entity.openHook(KoDb::kForWrite), row.expected);
        // The question must leave no trace: the open state, the number of readers and the flags
        // are what they were before, whichever way the layer was asked.
        EXPECT_EQ(state.openState(), openBefore);
        EXPECT_EQ(state.readerCount(), readersBefore);
        EXPECT_EQ(state.flags(), flagsBefore);
        entity.setLayerIdDirect(KoDbObjectId::kNull);
        if (held) {
            EXPECT_EQ(held->close(), Tarn::eOk);
        }
    }
}

} // namespace

namespace {

// Both values belong to the layer but are kept apart, so writing one must not disturb the other.
TEST_F(LayerTest, TransparencyAndDescriptionLiveInExtendedData)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Glass"), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(database->addKoDbObject(id, layer), Tarn::eOk);
    // Without stored data the layer counts as opaque, with an alpha of 255, and its description is
    // a null pointer rather than empty text.
    EXPECT_EQ(layer->transparency().alpha(), 255);
    EXPECT_EQ(layer->description(), nullptr);

    // The cast makes 90 an alpha value of one byte, which is what the getter returns.
    ASSERT_EQ(layer->setTransparency(KoCmTransparency(static_cast<std::uint8_t>(90))), Tarn::eOk);
    EXPECT_EQ(layer->transparency().alpha(), 90);
    ASSERT_EQ(layer->setDescription(u"outer panes"), Tarn::eOk);
    // The second description must replace the first, not be added after it.
    ASSERT_EQ(layer->setDescription(u"inner panes"), Tarn::eOk);
    std::unique_ptr<char16_t[]> text(layer->description());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text.get()), u"inner panes");
    EXPECT_EQ(layer->transparency().alpha(), 90); // each application keeps its own data
    EXPECT_EQ(layer->close(), Tarn::eOk);
}

} // namespace

namespace {

// Sets the mark, asks for it on the open record and then by id, and removes it in a later open.
TEST_F(LayerTest, ReconciledMarkIsWrittenAndRemoved)
{
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Checked"), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(database->addKoDbObject(id, layer), Tarn::eOk);
    EXPECT_FALSE(layer->isReconciled());
    EXPECT_EQ(layer->setIsReconciled(false), Tarn::eOk); // nothing to remove
    ASSERT_EQ(layer->setIsReconciled(true), Tarn::eOk);
    EXPECT_TRUE(layer->isReconciled());
    // Marking twice is accepted and leaves the layer marked.
    ASSERT_EQ(layer->setIsReconciled(true), Tarn::eOk);
    EXPECT_EQ(layer->close(), Tarn::eOk);
    // This form takes an id, so it is asked after the close, when the test no longer holds the
    // layer open.
    EXPECT_TRUE(KoDbLayerTableRecord::isReconciled(id));

    KoDbObject* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForWrite), Tarn::eOk);
    auto* again = static_cast<KoDbLayerTableRecord*>(opened);
    ASSERT_EQ(again->setIsReconciled(false), Tarn::eOk);
    EXPECT_FALSE(again->isReconciled());
    EXPECT_EQ(again->close(), Tarn::eOk);
    // A null id names no layer, and the answer is a plain false.
    EXPECT_FALSE(KoDbLayerTableRecord::isReconciled(KoDbObjectId::kNull));
}

} // namespace
