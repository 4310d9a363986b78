// The ten tables of a release 12 drawing into the database, and what the header's indexes name once they are
// there.

#include "formats/release12/read_context.h"

#include "symbols/tables/symbol_table_imp.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include <set>
#include <vector>

namespace kodb::release12 {

namespace {

using kodb::HeaderKey;
using kodb::HeaderValue;

// A record id that names nothing usable: none, or an erased record.
bool unusable(KoDbObjectId id)
{
    // The null test comes first, so isErased is asked only of an id that names something.
    return id.isNull() || id.isErased();
}

// Turns a table index as the file gives it into a record id. A negative index or a table that does
// not open for read gives the null id. The id returned may still name an erased record, which is
// why callers with a fallback test it with unusable rather than for null alone.
KoDbObjectId idAtIndex(KoDbObjectId tableId, std::int32_t index)
{
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    if (table.status() != Tarn::eOk || index < 0)
        return KoDbObjectId::kNull;
    return table->tableImp()->idAtPosition(index);
}

// A table that cannot be opened and a name that is not found both come back as the null id, so the
// caller cannot tell them apart and treats both as absent.
KoDbObjectId idOfName(KoDbObjectId tableId, const char16_t* name)
{
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    KoDbObjectId id;
    if (table.status() != Tarn::eOk || table->getAt(name, id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// The drawing's tables must hold what every later drawing holds.
void addMissingStandards(KoDbDatabase& database)
{
    // Each standard is looked up by name first, so a record the file brought with it is kept as it
    // is and not added twice. The function returns no status: a standard that cannot be made is
    // left out and the read goes on.
    if (idOfName(database.linetypeTableId(), u"Continuous").isNull()) {
        KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForWrite);
        if (table.status() == Tarn::eOk) {
            auto* record = new KoDbLinetypeTableRecord;
            KoDbObjectId id;
            // The chain stops at the first failure, so a record reaches the table only once its
            // name and comment are set. The id that add fills in is needed afterwards for the
            // header.
            if (record->setName(u"Continuous") == Tarn::eOk && record->setComments(u"Solid line") == Tarn::eOk &&
                table->add(id, record) == Tarn::eOk) {
                (void)record->close();
                headerOf(&database).setFiledObject(KoDbHeader::FiledObject::kContinuousLinetype, id);
            } else if (record->objectId().isNull()) {
                // Ownership turns on the object id. A record without one did not get into the
                // database and is still ours to delete; one that has an id must not be deleted
                // here, even though a step failed.
                delete record;
            }
        }
    }
    // Looked up again rather than carried over from above, so that it holds whether the linetype
    // came from the file or was just made. Layer "0" needs this id, and without it the layer is
    // not created.
    const KoDbObjectId continuous = idOfName(database.linetypeTableId(), u"Continuous");
    if (idOfName(database.layerTableId(), u"0").isNull() && !continuous.isNull()) {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        if (table.status() == Tarn::eOk) {
            auto* layer = new KoDbLayerTableRecord;
            if (layer->setName(u"0") == Tarn::eOk && layer->setLinetypeObjectId(continuous) == Tarn::eOk &&
                table->add(layer) == Tarn::eOk)
                (void)layer->close();
            else if (layer->objectId().isNull())
                delete layer;
        }
    }
    // This layer is changed only where the file has it; unlike the other standards, it is not
    // created when absent.
    if (const KoDbObjectId defpoints = idOfName(database.layerTableId(), u"Defpoints"); !defpoints.isNull()) {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(defpoints, KoDb::kForWrite);
        if (layer.status() == Tarn::eOk)
            (void)layer->setIsPlottable(false);
    }
    if (idOfName(database.textStyleTableId(), u"Standard").isNull()) {
        KoDbObjectPointer<KoDbTextStyleTable> table(database.textStyleTableId(), KoDb::kForWrite);
        if (table.status() == Tarn::eOk) {
            auto* style = new KoDbTextStyleTableRecord;
            if (style->setName(u"Standard") == Tarn::eOk && style->setTextSize(0.2) == Tarn::eOk &&
                style->setPriorSize(0.2) == Tarn::eOk && style->setXScale(1.0) == Tarn::eOk &&
                style->setFileName(u"txt") == Tarn::eOk && table->add(style) == Tarn::eOk)
                (void)style->close();
            else if (style->objectId().isNull())
                delete style;
        }
    }
}

// Each viewport entity header links to the record whose index its file entry gives; the first links to none.
Tarn::ErrorStatus linkViewportEntityHeaders(R12ReadContext& context)
{
    // The links are walked in the order they were collected. With three links whose indexes are 5,
    // 0 and 1, the first gets null whatever its index says, the second gets the record at position
    // 0 and the third the one at position 1. An index of -1 or 3 would also give null, since it
    // lies outside the number of links.
    const KoDbObjectId tableId = KoDbVXTable::tableIdIn(*context.database);
    bool first = true;
    for (const auto& [id, index] : context.vxLinks) {
        KoDbObjectId previous;
        // The comparison is made in 64 bits, so the unsigned size does not turn a negative index
        // into a large one, and the narrowing cast comes only after the range is known.
        if (!first && index >= 0 && index < static_cast<std::int64_t>(context.vxLinks.size()))
            previous = idAtIndex(tableId, static_cast<std::int32_t>(index));
        first = false;
        KoDbObjectPointer<KoDbVXTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk)
            return record.status();
        record->setPrevVXId(previous);
    }
    return Tarn::eOk;
}

// The spaces of a release 12 drawing have no BLOCK and ENDBLK records of their own. Their records frame themselves:
// a record written to makes its begin and end markers at its close when it lacks them, so the markers that the
// default drawing gave them stay theirs and nothing stale is left to clear. Opening each for write and closing it
// makes sure of the frame, and a space that cannot be opened ends the read.
Tarn::ErrorStatus frameSpaceBlocks(KoDbDatabase& database)
{
    // Both ids are gathered in an inner scope, so the block table is closed again before either
    // record is opened for write.
    KoDbObjectId spaces[2];
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return table.status();
        if (const Tarn::ErrorStatus found = table->getAt(u"*Model_Space", spaces[0]); found != Tarn::eOk)
            return found;
        if (const Tarn::ErrorStatus found = table->getAt(u"*Paper_Space", spaces[1]); found != Tarn::eOk)
            return found;
    }
    for (const KoDbObjectId id : spaces) {
        // Opened through a plain pointer and closed by hand because the close does the work here
        // and its status must be returned; an object pointer closing in its destructor could not
        // report it.
        KoDbBlockTableRecord* space = nullptr;
        if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(space, id, KoDb::kForWrite); opened != Tarn::eOk)
            return opened;
        if (const Tarn::ErrorStatus closed = space->close(); closed != Tarn::eOk)
            return closed;
    }
    return Tarn::eOk;
}

// Adds the viewport record held back in the context, if there is one. A table that already has an
// "*Active" record keeps it, and the pending one is dropped with success.
Tarn::ErrorStatus placeActiveViewport(R12ReadContext& context)
{
    // Moving the record out leaves the context empty on every path, and the local owner frees it
    // on each return before the release below.
    std::unique_ptr<KoDbViewportTableRecord> pending = std::move(context.viewportRecord);
    if (!pending)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbViewportTable> table(context.database->viewportTableId(), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    KoDbObjectId existing;
    if (table->getAt(u"*Active", existing) == Tarn::eOk)
        return Tarn::eOk;
    KoDbObjectId id;
    const Tarn::ErrorStatus status = table->add(id, pending.get());
    if (status != Tarn::eOk)
        return status;
    // Ownership is given up only after add has succeeded. Releasing earlier would leak the record
    // on a failed add, and not releasing would delete an object the table now holds.
    KoDbViewportTableRecord* record = pending.release();
    return record->close();
}

} // namespace

Tarn::ErrorStatus readR12SymbolTables(R12ReadContext& context)
{
    // The slots index context.tables, so the order of reading is set by this list and not by how
    // that array is laid out. Linetypes are read before layers, which come last.
    const int order[kTableSlots] = {kBlockSlot,    kTextStyleSlot, kLinetypeSlot, kViewSlot, kUcsSlot,
                                    kViewportSlot, kRegAppSlot,    kDimStyleSlot, kVxSlot,   kLayerSlot};
    for (int slot : order) {
        const Tarn::ErrorStatus status = readR12Table(context, context.tables[static_cast<std::size_t>(slot)]);
        // In recover mode a table that fails is passed over and the next one is read. The steps
        // after the loop make no such allowance: their errors end the read in both modes.
        if (status != Tarn::eOk && !context.recover)
            return status;
    }
    KoDbDatabase& database = *context.database;
    addMissingStandards(database);
    if (const Tarn::ErrorStatus framed = frameSpaceBlocks(database); framed != Tarn::eOk)
        return framed;
    if (const Tarn::ErrorStatus linked = linkViewportEntityHeaders(context); linked != Tarn::eOk)
        return linked;
    headerOf(&database).setR13DataFromHeader();
    if (const Tarn::ErrorStatus placed = placeActiveViewport(context); placed != Tarn::eOk)
        return placed;
    KoDbHeader& header = headerOf(&database);
    // An erased dimension style must not stay current, so the header is given the null id in its
    // place.
    if (unusable(header.value(HeaderKey::kDimstyle).id))
        header.storeValue(HeaderKey::kDimstyle, HeaderValue::ofId(KoDbObjectId::kNull));
    const KoDbObjectId vxTable = KoDbVXTable::tableIdIn(database);
    const KoDbObjectId top = header.topvpind();
    // The index stays at -1 when the header names no usable record or the table does not open, and
    // the test below then falls back to the record at position 0.
    std::int32_t index = -1;
    if (!unusable(top)) {
        KoDbObjectPointer<KoDbSymbolTable> table(vxTable, KoDb::kForRead);
        if (table.status() == Tarn::eOk)
            (void)table->tableImp()->getIndex(top, index);
    }
    if (index < 0)
        header.setTopvpind(idAtIndex(vxTable, 0));
    return Tarn::eOk;
}

// Takes a snapshot of the ids that are not erased. The table is closed again on return, so callers
// can open the records for write while they walk the list. A table that does not open gives an
// empty list.
std::vector<KoDbObjectId> recordsOf(KoDbObjectId tableId)
{
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    if (table.status() == Tarn::eOk)
        for (std::int32_t i = 0; i < table->tableImp()->count(); ++i)
            if (!unusable(table->tableImp()->idAt(i)))
                ids.push_back(table->tableImp()->idAt(i));
    return ids;
}

// Every linetype that no layer of a reference uses is opened for write and closed again, so that it settles as a
// record of this release; then a layer whose linetype the file deleted, or gave none, draws continuous lines.
Tarn::ErrorStatus finishR12LayersAndLinetypes(KoDbDatabase& database)
{
    const std::vector<KoDbObjectId> layers = recordsOf(database.layerTableId());
    // Linetypes used by dependent layers are collected first, because the next loop must leave
    // them untouched.
    std::set<KoDbObjectId> ofReferences;
    for (const KoDbObjectId id : layers) {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
        if (layer.status() == Tarn::eOk && layer->isDependent())
            ofReferences.insert(layer->linetypeObjectId());
    }
    for (const KoDbObjectId id : recordsOf(database.linetypeTableId())) {
        if (ofReferences.count(id) != 0)
            continue;
        // Nothing is set on the record: opening it for write and letting the pointer close it at
        // the end of the pass is the whole step.
        KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(id, KoDb::kForWrite);
        if (linetype.status() != Tarn::eOk)
            return linetype.status();
    }
    const KoDbObjectId continuous = idOfName(database.linetypeTableId(), u"Continuous");
    // With no continuous linetype to assign, the layers stay as they are and the call still
    // succeeds.
    if (unusable(continuous))
        return Tarn::eOk;
    for (const KoDbObjectId id : layers) {
        // Opened for read first and upgraded only when the linetype must change, so that layers
        // already in order are not opened for write. A layer that does not open for read is
        // skipped, while a failed upgrade ends the call.
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
        if (layer.status() != Tarn::eOk || !unusable(layer->linetypeObjectId()))
            continue;
        if (const Tarn::ErrorStatus upgraded = layer->upgradeOpen(); upgraded != Tarn::eOk)
            return upgraded;
        if (const Tarn::ErrorStatus set = layer->setLinetypeObjectId(continuous); set != Tarn::eOk)
            return set;
    }
    return Tarn::eOk;
}

// Turns the indexes and names kept from the file's header into object ids and stores them in the
// database header. The tables must be filled before this runs, since each index is looked up in
// them. A reference that cannot be resolved gets a fallback or null, and the result is still eOk.
Tarn::ErrorStatus resolveR12HeaderReferences(R12HeaderRecord& record)
{
    KoDbHeader& header = *record.header;
    KoDbDatabase* database = header.database();
    // Current layer: the record at its index, else layer "0".
    {
        KoDbObjectId id = idAtIndex(database->layerTableId(), record.layerIndex);
        if (unusable(id))
            id = idOfName(database->layerTableId(), u"0");
        header.storeValue(HeaderKey::kClayer, HeaderValue::ofId(id));
    }
    // The text styles: the record at the index, else the first.
    for (const auto& [index, key] : {std::pair{record.textStyleIndex, HeaderKey::kTextstyle},
                                     std::pair{record.dimTextStyleIndex, HeaderKey::kDimtxsty}}) {
        KoDbObjectId id = idAtIndex(database->textStyleTableId(), index);
        if (unusable(id))
            id = idAtIndex(database->textStyleTableId(), 0);
        header.storeValue(key, HeaderValue::ofId(id));
    }
    // The arrowheads, then the leader's from them.
    {
        const std::u16string* names[3] = {&record.dimblk, &record.dimblk1, &record.dimblk2};
        const HeaderKey keys[3] = {HeaderKey::kDimblk, HeaderKey::kDimblk1, HeaderKey::kDimblk2};
        for (int i = 0; i < 3; ++i) {
            // An empty name, like one that findArrowId cannot resolve, leaves the header's present
            // value alone.
            if (names[i]->empty())
                continue;
            KoDbObjectId id;
            if (KoDmUtil::findArrowId(names[i]->c_str(), id, database) == Tarn::eOk)
                header.storeValue(keys[i], HeaderValue::ofId(id));
        }
        // Read back from the header, so this must follow the loop above. The first arrowhead
        // serves the leader only when separate arrowheads are on and that id is valid; with the
        // flag at 1 but no first arrowhead, the leader takes the common one.
        const bool separate = header.value(HeaderKey::kDimsah).integer != 0;
        const KoDbObjectId first = header.value(HeaderKey::kDimblk1).id;
        header.storeValue(HeaderKey::kDimldrblk,
                          HeaderValue::ofId(separate && first.isValid() ? first : header.value(HeaderKey::kDimblk).id));
    }
    // Current linetype: the oldest files give by block and by layer their own numbers.
    {
        // The special numbers hold only up to format version 15. There 256 gives the database's
        // by-layer linetype, while in version 16 the same 256 is an ordinary index into the table.
        // If a special number yields null, it is tried as a plain index too, and "ByLayer" is the
        // last resort.
        KoDbObjectId id;
        if (record.formatVersion <= 15 && record.linetypeIndex == 255)
            id = idAtIndex(database->linetypeTableId(), 32766);
        else if (record.formatVersion <= 15 && record.linetypeIndex == 256)
            id = database->byLayerLinetype();
        if (id.isNull()) {
            id = idAtIndex(database->linetypeTableId(), record.linetypeIndex);
            if (unusable(id))
                id = idOfName(database->linetypeTableId(), u"ByLayer");
        }
        header.storeValue(HeaderKey::kCeltype, HeaderValue::ofId(id));
    }
    {
        KoDbObjectId id = idAtIndex(database->dimStyleTableId(), record.dimStyleIndex);
        if (unusable(id))
            id = idAtIndex(database->dimStyleTableId(), 0);
        header.storeValue(HeaderKey::kDimstyle, HeaderValue::ofId(id));
    }
    {
        const KoDbObjectId vxTable = KoDbVXTable::tableIdIn(*database);
        KoDbObjectId id = idAtIndex(vxTable, record.topViewportIndex);
        if (unusable(id))
            id = idAtIndex(vxTable, 0);
        // Unlike the values above, a null result is not stored, so the header keeps the viewport
        // it had.
        if (!id.isNull())
            header.setTopvpind(id);
    }
    for (const auto& [index, key] :
         {std::pair{record.ucsIndex, HeaderKey::kUcsname}, std::pair{record.paperUcsIndex, HeaderKey::kPucsname}}) {
        // There is no fallback to a first record here: a negative index or an erased record means
        // no named coordinate system, and null is stored for it.
        KoDbObjectId id = index < 0 ? KoDbObjectId::kNull : idAtIndex(database->UCSTableId(), index);
        if (!id.isNull() && id.isErased())
            id.setNull();
        header.storeValue(key, HeaderValue::ofId(id));
    }
    return Tarn::eOk;
}

} // namespace kodb::release12
