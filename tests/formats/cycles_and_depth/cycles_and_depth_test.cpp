// Drawings that hold cycles: blocks that contain themselves, owners that come back on themselves, groups,
// reactors, fields, dimensions and pointers that name themselves or each other. Each is made with the public
// interface where it allows it and forged below it where it does not, and goes through every work.

#include "formats/cycles_and_depth/hostile_drawing.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test::hostile;

// Builds the rows without touching a drawing: each closure captures nothing and takes its ids from
// the Drawing passed to it, because runEveryWork makes a new drawing for every work and calls the
// closure again each time. A failed ASSERT inside a closure returns from that closure alone, so
// the test is marked failed but the work still runs on the partly made drawing.
std::vector<Row> rows()
{
    // The control row. runEveryWork compares the name with "Nothing" and demands eOk for this row
    // only, so a rename here without one there drops that check unnoticed.
    std::vector<Row> all{{"Nothing", false, [](Drawing&) {}}};

    // Blocks that contain themselves. The interface lets a block hold a reference to itself; every walk through
    // references must end.
    all.push_back({"BlockHoldsItself", false, [](Drawing& drawing) {
                       (void)referenceTo(drawing, drawing.door, drawing.door);
                       (void)referenceTo(drawing, drawing.modelSpace, drawing.door);
                   }});
    all.push_back({"BlocksHoldEachOther", false, [](Drawing& drawing) {
                       // A loop of two steps, door to Frame to door, which a check that compares a
                       // block only with its direct holder would pass. The reference in model
                       // space gives walks that start there a way in.
                       const KoDbObjectId other = addBlock(drawing, u"Frame");
                       (void)referenceTo(drawing, drawing.door, other);
                       (void)referenceTo(drawing, other, drawing.door);
                       (void)referenceTo(drawing, drawing.modelSpace, other);
                   }});

    // Owners that come back on themselves.
    all.push_back({"DictionaryInItsOwnExtension", false, [](Drawing& drawing) {
                       // The dictionary starts under the named objects with an ordinary owner, so
                       // a walk from the root still reaches it by the key INNER. Only the last
                       // step turns its owner to its own extension dictionary; from then on a
                       // climb goes inner, extension, inner and meets no null owner.
                       const KoDbObjectId inner = addDictionary(drawing.imp().namedObjectsDictionaryId(), u"INNER");
                       const KoDbObjectId extension = extensionOf(inner);
                       setEntry(extension, u"Self", inner);
                       setOwner(inner, extension);
                   }});
    all.push_back({"OwnedByItsChild", false, [](Drawing& drawing) {
                       const KoDbObjectId parent = addDictionary(drawing.imp().namedObjectsDictionaryId(), u"PARENT");
                       const KoDbObjectId child = addDictionary(parent, u"CHILD");
                       // The loop runs both ways: the owner ids lead from parent to child and
                       // back, and the entry set next lets a walk down through the entries come
                       // round as well.
                       setOwner(parent, child);
                       setEntry(child, u"Parent", parent);
                   }});
    all.push_back({"RecordOwnsItsTable", false, [](Drawing& drawing) {
                       // Only the owner ids of the two tables change; no entry is added. Walks
                       // down through the records still end, while a climb from the layer goes to
                       // its table and back to the layer.
                       setOwner(drawing.database->layerTableId(), drawing.walls);
                       setOwner(drawing.database->blockTableId(), drawing.door);
                   }});
    all.push_back({"DictionaryHoldsItself", false, [](Drawing& drawing) {
                       // The root of the object tree is the one bent here, so a walk that expects
                       // to stop at the named-objects dictionary finds it both as its own owner
                       // and among its own entries.
                       const KoDbObjectId named = drawing.imp().namedObjectsDictionaryId();
                       setEntry(named, u"Self", named);
                       setOwner(named, named);
                   }});

    // Groups and reactors.
    all.push_back({"GroupHoldsTheLine", false, [](Drawing& drawing) {
                       KoDbObjectPointer<KoDbDictionary> groups(drawing.database->groupDictionaryId(), KoDb::kForWrite);
                       ASSERT_EQ(groups.status(), Tarn::eOk);
                       // Made with public calls alone, with nothing forged in the group: the
                       // ordinary pair of group and member, beside the row below that bends it.
                       auto* group = new KoDbGroup(u"Plain");
                       KoDbObjectId id;
                       ASSERT_EQ(groups->setAt(u"Plain", group, id), Tarn::eOk);
                       ASSERT_EQ(group->append(drawing.line), Tarn::eOk);
                       ASSERT_EQ(group->close(), Tarn::eOk);
                   }});
    all.push_back({"GroupNamesItself", false, [](Drawing& drawing) {
                       KoDbObjectPointer<KoDbDictionary> groups(drawing.database->groupDictionaryId(), KoDb::kForWrite);
                       ASSERT_EQ(groups.status(), Tarn::eOk);
                       auto* group = new KoDbGroup(u"Loop");
                       KoDbObjectId id;
                       ASSERT_EQ(groups->setAt(u"Loop", group, id), Tarn::eOk);
                       ASSERT_EQ(group->append(drawing.line), Tarn::eOk);
                       auto* imp = static_cast<KoDbImpGroup*>(group->imp());
                       // Written straight into the group's own arrays, without going through
                       // append. The two arrays run in parallel, so each id pushed needs a state
                       // pushed with it.
                       imp->ids.push_back(id);
                       imp->states.push_back(0);
                       // Closed before the reactors are forged, since forgeReactor opens the group
                       // by id for write itself.
                       ASSERT_EQ(group->close(), Tarn::eOk);
                       // The group and its line hear each other.
                       forgeReactor(id, drawing.line);
                       forgeReactor(id, id);
                   }});
    all.push_back({"ReactorsInACycle", false, [](Drawing& drawing) {
                       // Loops of one step (the line, model space) and of two (line to layer to
                       // line). The first argument is the object whose list grows. Where an object
                       // had no list yet, forgeReactor first files the named-objects dictionary to
                       // get one, so that reactor stands beside the forged ones.
                       forgeReactor(drawing.line, drawing.line);
                       forgeReactor(drawing.line, drawing.walls);
                       forgeReactor(drawing.walls, drawing.line);
                       forgeReactor(drawing.modelSpace, drawing.modelSpace);
                   }});

    // Fields that name themselves or each other.
    all.push_back({"FieldNamesItsOwnObject", true, [](Drawing& drawing) {
                       // The MText must exist before its field, because the code spells out its id
                       // in decimal: an id of 1234 gives "_ObjId 1234" in the text.
                       const KoDbObjectId mtext = addMText(drawing, u"Self");
                       (void)Drawing::addField(mtext, objectCode(mtext, u"Contents"));
                   }});
    all.push_back({"FieldsNameEachOther", true, [](Drawing& drawing) {
                       // Both texts are made before either field, as each code needs the id of the
                       // other.
                       const KoDbObjectId first = addMText(drawing, u"First");
                       const KoDbObjectId second = addMText(drawing, u"Second");
                       (void)Drawing::addField(first, objectCode(second, u"Contents"));
                       (void)Drawing::addField(second, objectCode(first, u"Contents"));
                   }});
    all.push_back({"AttributeFieldNamesItsReference", true, [](Drawing& drawing) {
                       KoDbObjectPointer<KoDbAttribute> attribute(drawing.attribute, KoDb::kForWrite);
                       ASSERT_EQ(attribute.status(), Tarn::eOk);
                       // The field that the annotated drawing already carries under TEXT goes
                       // first; the row relies on it, for the ASSERT fails if there is none. The
                       // attribute is then closed, as addField gets it by id.
                       ASSERT_EQ(attribute->removeField(u"TEXT"), Tarn::eOk);
                       ASSERT_EQ(attribute.close(), Tarn::eOk);
                       (void)Drawing::addField(drawing.attribute, objectCode(drawing.insert, u"TextString"));
                   }});

    // Dimensions.
    all.push_back({"DimensionArrowHoldsItsBlock", true, [](Drawing& drawing) {
                       const KoDbObjectId arrow = addBlock(drawing, u"Arrow");
                       KoDbObjectId dimensionBlock;
                       {
                           // The scope closes the dimension once its block id is read, so it is
                           // not held open while the blocks and the style change.
                           KoDbObjectPointer<KoDbDimension> dimension(drawing.dimension, KoDb::kForRead);
                           ASSERT_EQ(dimension.status(), Tarn::eOk);
                           dimensionBlock = dimension->dimBlockId();
                       }
                       (void)referenceTo(drawing, arrow, dimensionBlock);
                       KoDbObjectPointer<KoDbDimStyleTableRecord> style(drawing.plan, KoDb::kForWrite);
                       ASSERT_EQ(style.status(), Tarn::eOk);
                       // This closes the loop: a dimension drawn with this arrowhead leads to
                       // Arrow, and Arrow holds a reference to the block of the drawing's
                       // dimension.
                       ASSERT_EQ(style->setDimblk(u"Arrow"), Tarn::eOk);
                   }});
    all.push_back({"DimensionFollowsItself", true, [](Drawing& drawing) {
                       // One object that follows itself, then a pair that follow each other, then
                       // the dimension itself. associate accepts a refused post: it deletes the
                       // association and the row goes on without it.
                       associate(drawing.kinds[0], drawing.kinds[0]);
                       associate(drawing.kinds[1], drawing.kinds[2]);
                       associate(drawing.kinds[2], drawing.kinds[1]);
                       associate(drawing.dimension, drawing.dimension);
                   }});

    // Pointers among objects that loop.
    all.push_back({"XrecordPointersLoop", false, [](Drawing& drawing) {
                       const KoDbObjectId first = addXrecord(drawing, u"FIRST");
                       const KoDbObjectId second = addXrecord(drawing, u"SECOND");
                       // Only the items loop here. Both records keep the named-objects dictionary
                       // as owner, so a climb through owners still ends.
                       pointAt(first, 340, second);
                       pointAt(second, 340, first);
                   }});
    all.push_back({"XrecordOwnsItself", false, [](Drawing& drawing) {
                       const KoDbObjectId first = addXrecord(drawing, u"FIRST");
                       const KoDbObjectId second = addXrecord(drawing, u"SECOND");
                       // Three holders claim the first record: its own item, the item of the
                       // second, and the entry in the named objects. pointAt leaves owner ids
                       // alone, so the owner is set in a step of its own, and to the second
                       // record, which disagrees with the record's claim on itself.
                       pointAt(first, 360, first);
                       pointAt(second, 360, first);
                       setOwner(first, second);
                   }});
    all.push_back({"XrecordsOwnEachOther", false, [](Drawing& drawing) {
                       const KoDbObjectId first = addXrecord(drawing, u"FIRST");
                       const KoDbObjectId second = addXrecord(drawing, u"SECOND");
                       pointAt(first, 360, second);
                       pointAt(second, 360, first);
                       // With both owners turned, neither record climbs to the named-objects
                       // dictionary any more, though its entries FIRST and SECOND still lead down
                       // to them.
                       setOwner(first, second);
                       setOwner(second, first);
                   }});

    // A layer filter whose nested filters hold the filter itself, and a stored layer state and spatial filter
    // whose dictionaries name themselves.
    all.push_back({"LayerFilterTreeLoops", false, [](Drawing& drawing) {
                       KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(drawing.database.get());
                       ASSERT_NE(manager, nullptr);
                       KoLyLayerFilter* raw = nullptr;
                       KoLyLayerFilter* current = nullptr;
                       ASSERT_EQ(manager->getFilterTree(raw, current), Tarn::eOk);
                       // The caller owns the tree it gets, and the pointer frees it on an early
                       // return from an ASSERT too. The filters added below are handed to the tree
                       // and are not deleted here.
                       std::unique_ptr<KoLyLayerFilter> root(raw);
                       auto* outer = new KoLyLayerFilter;
                       ASSERT_EQ(outer->setName(u"Outer"), Tarn::eOk);
                       ASSERT_EQ(root->addNested(outer), Tarn::eOk);
                       auto* inner = new KoLyLayerFilter;
                       ASSERT_EQ(inner->setName(u"Inner"), Tarn::eOk);
                       ASSERT_EQ(outer->addNested(inner), Tarn::eOk);
                       // Stores the tree as dictionaries and records in the drawing. The loop is
                       // then forged in those, so the tree in memory stays free of it and can be
                       // deleted as usual.
                       ASSERT_EQ(manager->setFilterTree(root.get(), nullptr), Tarn::eOk);
                       // The stored record of the outer filter, and the dictionary of its nested ones.
                       const KoDbObjectId top =
                           entryOf(extensionOf(drawing.database->layerTableId()), u"KOLYDICTIONARY");
                       KoDbObjectId outerRecord;
                       {
                           KoDbObjectPointer<KoDbDictionary> filters(top, KoDb::kForRead);
                           ASSERT_EQ(filters.status(), Tarn::eOk);
                           std::unique_ptr<KoDbDictionaryIterator> each(filters->newIterator());
                           ASSERT_TRUE(each && !each->done());
                           // Takes the first stored filter for Outer. The check on its nested
                           // dictionary below stops the row if that filter has none.
                           outerRecord = each->objectId();
                       }
                       const KoDbObjectId nested = entryOf(extensionOf(outerRecord), u"KOLYDICTIONARY");
                       ASSERT_FALSE(nested.isNull());
                       // Reading now goes from Outer to its nested dictionary, and by the key Back
                       // to Outer again, beside the sound entry for Inner.
                       setEntry(nested, u"Back", outerRecord);
                   }});
    all.push_back({"LayerStatesAndSpatialFilterNameThemselves", false, [](Drawing& drawing) {
                       const KoDbObjectId states =
                           addDictionary(extensionOf(drawing.database->layerTableId()), u"TARN_LAYERSTATES");
                       setEntry(states, u"Self", states);
                       const KoDbObjectId reference = referenceTo(drawing, drawing.modelSpace, drawing.door);
                       const KoDbObjectId filters = addDictionary(extensionOf(reference), u"TARN_FILTER");
                       // The key SPATIAL leads to the dictionary that holds it, so a reader that
                       // looks there for a filter finds an object of another class as well as a
                       // loop.
                       setEntry(filters, u"SPATIAL", filters);
                       setEntry(filters, u"Self", filters);
                   }});

    return all;
}

class Cycles : public ::testing::TestWithParam<Row>
{
protected:
    // A member, so it is built before runEveryWork makes its first drawing and outlives the last
    // one.
    kodb::test::ReportHost host;
};

TEST_P(Cycles, EveryWorkEnds)
{
    runEveryWork(GetParam());
}

// The rows are built when the tests are registered, before any fixture and its host exist, which
// is why they may only describe drawings. GoogleTest takes the row's name into the test's name, so
// names must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, Cycles, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
