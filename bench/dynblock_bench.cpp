/*
 * Times how long setting the width of a dynamic block reference takes compared with transforming a
 * plain reference to the same block. measureDynamicBlocks builds the block through doorBlock,
 * appends two rows of references to the current space and closes that space. It then times
 * setWidth on one row and a transform on the other, round by round. Block table record, parameter,
 * action and references are passed on by id and reopened through openForWrite where they are
 * needed again. A failed step ends the program through check, so a figure comes only from a run
 * that did its work.
 */
#include "harness.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Setting the width of door references: a block of four lines whose linear parameter drives a stretch action of
// three of them, each reference set through its dynamic property "Distance" (the first setting of a reference gives
// it its own copy of the block). The yardstick, interleaved with it: moving as many plain references of the same
// block by a transform. The limit is 20 times that per reference. The count comes from KODB_BENCH_DYNBLOCKS (10000).

namespace {

using namespace kodbbench;

// Names the evaluation graph on the block's record; createGraph and getGraph have to be given the
// same key.
constexpr const char16_t* kGraphKey = u"TARN_ENHANCEDBLOCK";

int count()
{
    // An unset variable and an empty one both give 10000.
    const char* text = std::getenv("KODB_BENCH_DYNBLOCKS");
    return text != nullptr && *text != '\0' ? std::atoi(text) : 10000;
}

// The constructor installs this object and the destructor takes it out again, so it has to outlive
// the database that is used under it. Copying is deleted because the destruction of a copy would
// unset the host while the first object is still in use.
class Host : public KoDbHostApplicationServices
{
public:
    Host() { (void)kodbSetHostApplicationServices(this); }
    ~Host() override { (void)kodbSetHostApplicationServices(nullptr); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

// Closes the entity once it is in the block, so callers keep the id and must not go on using the
// pointer they passed in.
KoDbObjectId append(KoDbBlockTableRecord* block, KoDbEntity* entity)
{
    KoDbObjectId id;
    check(block->appendKoDbEntity(id, entity) == Tarn::eOk);
    check(entity->close() == Tarn::eOk);
    return id;
}

// The caller has to close the object it gets; a failed open aborts, so the pointer needs no test.
template <class T>
T* openForWrite(KoDbObjectId id)
{
    T* object = nullptr;
    check(kodbOpenKoDbObject(object, id, KoDb::kForWrite) == Tarn::eOk);
    return object;
}

// The door block: a leaf ten wide whose width stretches its right edge.
KoDbObjectId doorBlock(KoDbDatabase& drawing)
{
    KoDbBlockTable* table = nullptr;
    check(drawing.getSymbolTable(table, KoDb::kForWrite) == Tarn::eOk);
    auto* record = new KoDbBlockTableRecord;
    check(record->setName(u"Door") == Tarn::eOk);
    KoDbObjectId block;
    check(table->add(block, record) == Tarn::eOk);
    check(table->close() == Tarn::eOk);
    // Only the bottom, right and top lines go in here. The left line is appended without keeping
    // its id, so it is not in the action's selection and stays at x = 0.
    KoDbObjectIdArray stretched;
    stretched.append(append(record, new KoDbLine({0, 0, 0}, {10, 0, 0})));
    stretched.append(append(record, new KoDbLine({10, 0, 0}, {10, 20, 0})));
    stretched.append(append(record, new KoDbLine({10, 20, 0}, {0, 20, 0})));
    (void)append(record, new KoDbLine({0, 20, 0}, {0, 0, 0}));

    check(KoDbEvalGraph::createGraph(record, kGraphKey) == Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    check(KoDbEvalGraph::getGraph(record, kGraphKey, graph, KoDb::kForWrite) == Tarn::eOk);
    auto* width = new KoDbBlockLinearParameter;
    // addNode fills this in; the connections made at the end refer to the parameter by this node
    // number, not by its object id.
    std::uint32_t widthNode = 0;
    check(graph->addNode(width, widthNode) == Tarn::eOk);
    check(width->setDefinitionBasePoint(KoGePoint3d(0, 0, 0)) == Tarn::eOk);
    check(width->setDefinitionEndPoint(KoGePoint3d(10, 0, 0)) == Tarn::eOk);
    // Taken before close, because the parameter is reopened by id once the graph and the record
    // are closed.
    const KoDbObjectId widthId = width->objectId();
    check(width->close() == Tarn::eOk);
    auto* stretch = new KoDbBlockStretchAction(u"Stretch", KoGePoint3d(12, 10, 0));
    std::uint32_t stretchNode = 0;
    check(graph->addNode(stretch, stretchNode) == Tarn::eOk);
    const KoDbObjectId stretchId = stretch->objectId();
    check(stretch->close() == Tarn::eOk);
    check(graph->close() == Tarn::eOk);
    check(record->close() == Tarn::eOk);

    width = openForWrite<KoDbBlockLinearParameter>(widthId);
    check(width->setNumberOfGrips(2) == Tarn::eOk);
    check(width->close() == Tarn::eOk);
    stretch = openForWrite<KoDbBlockStretchAction>(stretchId);
    // Two opposite corners, (8, -1) and (12, 21), enclose the right edge at x = 10 from y = 0 to
    // 20. The bottom and top lines have only their right ends inside and their left ends at x = 0
    // outside, so the width changes while the left side holds.
    KoGePoint2dArray frame;
    frame.append(KoGePoint2d(8, -1));
    frame.append(KoGePoint2d(12, 21));
    check(stretch->setStretchFrame(frame) == Tarn::eOk);
    check(stretch->setSelectionSet(stretched) == Tarn::eOk);
    // The action takes its shift from the parameter's end point: these two connections are what
    // make a new distance reach the selected lines.
    check(stretch->connectTo(u"DeltaX", widthNode, u"EndXDelta") == Tarn::eOk);
    check(stretch->connectTo(u"DeltaY", widthNode, u"EndYDelta") == Tarn::eOk);
    check(stretch->close() == Tarn::eOk);
    return block;
}

// Searches the reference's properties by name and sets the first match, after which the loop ends.
void setWidth(KoDbObjectId reference, double width)
{
    KoDbDynBlockReference dynamic(reference);
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    bool set = false;
    for (int i = 0; i < properties.length() && !set; ++i) {
        if (properties[i].propertyName() == u"Distance") {
            check(properties[i].setValue(KoDbEvalVariant(width)) == Tarn::eOk);
            set = true;
        }
    }
    // A reference without the property would otherwise be timed for doing nothing.
    check(set);
}

std::vector<Row> measureDynamicBlocks()
{
    // Declared before the drawing so that it is destroyed after it; the host stays set while the
    // database is torn down.
    Host host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    drawing.disableUndoRecording(true);
    const int n = count();
    const KoDbObjectId block = doorBlock(drawing);
    auto* space = openForWrite<KoDbBlockTableRecord>(drawing.currentSpaceId());
    std::vector<KoDbObjectId> doors;
    std::vector<KoDbObjectId> plain;
    for (int i = 0; i < n; ++i) {
        // References stand 30 apart and the block is 10 wide, 14 at the widest setting, so
        // neighbours never overlap. The plain row lies 50 higher, clear of the height of 20.
        doors.push_back(append(space, new KoDbBlockReference(KoGePoint3d(30.0 * i, 0, 0), block)));
        plain.push_back(append(space, new KoDbBlockReference(KoGePoint3d(30.0 * i, 50, 0), block)));
    }
    check(space->close() == Tarn::eOk);

    // Three interleaved rounds; each sets a width that the doors do not have yet.
    double update = 1e300;
    // Both start above any real time, so the first round's figure replaces them.
    double transform = 1e300;
    for (int round = 0; round < 3; ++round) {
        const double width = 12.0 + round;
        // One run a round, since a second run would set a width the doors already have. The first
        // round also pays for each reference's own copy of the block; taking the least of three
        // lets a later round, without that cost, stand as the figure.
        update = std::min(update, bestSeconds(
                                      [&] {
                                          for (const KoDbObjectId id : doors)
                                              setWidth(id, width);
                                      },
                                      1));
        // Moves by 1 in y each round, so the yardstick does real work every time as well.
        const KoGeMatrix3d shift = KoGeMatrix3d::translation(KoGeVector3d(0, 1, 0));
        transform = std::min(transform, bestSeconds(
                                            [&] {
                                                for (const KoDbObjectId id : plain) {
                                                    auto* reference = openForWrite<KoDbBlockReference>(id);
                                                    check(reference->transformBy(shift) == Tarn::eOk);
                                                    check(reference->close() == Tarn::eOk);
                                                }
                                            },
                                            1));
    }
    drawing.disableUndoRecording(false);
    host.setWorkingDatabase(nullptr);
    const double perDoor = update / n;
    const double perPlain = transform / n;
    // Both figures are in microseconds for one reference. With 10000 of each, 0.5 s of updates is
    // 50 us a door, and 0.05 s of transforms is 5 us, which makes the limit 100 us.
    return {{"dynblock_update", perDoor * 1e6, "us", 20.0 * perPlain * 1e6, false}};
}

// Initialised before main runs, which puts the measurement in the registry under the name the
// command line selects by.
const bool registered = addMeasurement("dynblock", measureDynamicBlocks);

} // namespace
