// Array actions.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/references/block_reference_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/actions/action_imp.h"
#include "parametric/dynblocks/actions/array_tags.h"
#include "parametric/dynblocks/actions/move_filing.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/references/reference_imp.h"

#include <cmath>

// Repeats the selected entities of a block in rows and columns over the extent between two points
// read from connected parameters. An evaluation removes the copies of the run before, moves the
// selection with its base point and then makes new copies, in that order, since each step relies
// on the one before. The block editor's callbacks share the layout arithmetic, but put tagged
// copies in the block itself and later erase them by that tag. Setters and filers store the
// offsets as absolute values, because the points alone give the direction.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockArrayAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKARRAYACTION",
                                           .appName = u"Plexibase Classes")

using namespace kodb::dynblocks;

namespace {

// The imp comes back non-const even for a const action, so const methods such as zsfOutFields must
// take care to read only. The cast is unchecked and holds because the constructors install a
// KoDbImpBlockArrayAction.
KoDbImpBlockArrayAction* arrayImp(const KoDbBlockArrayAction* action)
{
    return static_cast<KoDbImpBlockArrayAction*>(action->imp());
}

enum ArrayGroup : std::int16_t {
    kGroupRowOffset = 140,
    kGroupColumnOffset = 141,
};

KoGePoint3d pointOf(const KoDbEvalVariant& value)
{
    return {value.x(), value.y(), value.z()};
}

// The rows and columns that fill the extent from the updated base to the updated end.
struct ArrayLayout
{
    // The counts include the cell of the originals, so 3 columns in 1 row mean two copies of each
    // entity. With either count at 0 nothing is copied.
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    KoGeVector3d rowStep;
    KoGeVector3d columnStep;
};

// An XY parameter gives a grid along the axes, anything else a single row along the line between
// the points. From (0, 0) to (-10, 4) with row offset 2 and column offset 3 the grid has 3 columns
// and 2 rows, with steps (-3, 0, 0) and (0, 2, 0): the counts use the size of the extent, the
// steps keep its sign.
ArrayLayout layoutOf(bool overXY, const KoGePoint3d& from, const KoGePoint3d& to, double rowOffset, double columnOffset)
{
    ArrayLayout layout;
    if (overXY) {
        layout.columns = KoDbBlockArrayAction::offsetsIn(std::fabs(to.x - from.x), columnOffset);
        layout.rows = KoDbBlockArrayAction::offsetsIn(std::fabs(to.y - from.y), rowOffset);
        layout.columnStep = KoGeVector3d(to.x - from.x, 0.0, 0.0);
        layout.rowStep = KoGeVector3d(0.0, to.y - from.y, 0.0);
    } else {
        layout.columns = KoDbBlockArrayAction::offsetsIn(from.distanceTo(to), columnOffset);
        // One row at most, and none when the line is shorter than the offset. From (0, 0, 0) to
        // (6, 8, 0) with offset 4 the length 10 gives 2 columns, each a step of (2.4, 3.2, 0).
        layout.rows = layout.columns == 0 ? 0 : 1;
        layout.columnStep = to - from;
    }
    if (!layout.columnStep.isZeroLength())
        layout.columnStep.normalize();
    if (!layout.rowStep.isZeroLength())
        layout.rowStep.normalize();
    layout.columnStep *= columnOffset;
    layout.rowStep *= rowOffset;
    return layout;
}

bool nodeIsXYParameter(const KoDbBlockAction* action, std::uint32_t nodeId)
{
    OpenedGraph graph;
    // A graph or node that cannot be opened answers false, so the caller falls back to the single
    // row along the line.
    if (graph.open(action, KoDb::kForRead) != Tarn::eOk)
        return false;
    OpenedNode node;
    return node.open(graph.get(), nodeId, KoDb::kForRead) == Tarn::eOk &&
           KoDbBlockXYParameter::cast(node.get()) != nullptr;
}

Tarn::ErrorStatus representationOf(const KoDbEvalContext* context, KoDbBlockRepresentationContext*& representation)
{
    void* value = nullptr;
    const Tarn::ErrorStatus status = contextValue(context, u"TARN_ENHANCEDBLOCK", value);
    // A value that was found but yields no representation context becomes eNullObjectPointer, so
    // the caller may use the pointer whenever the status is eOk.
    representation =
        status == Tarn::eOk ? KoDbBlockRepresentationContext::cast(static_cast<KoRxObject*>(value)) : nullptr;
    return status == Tarn::eOk && !representation ? Tarn::eNullObjectPointer : status;
}

// The copies that an earlier evaluation made go.
Tarn::ErrorStatus removeEarlierCopies(KoDbBlockRepresentationContext* representation,
                                      const KoDbObjectIdArray& selection)
{
    // Copies are looked up by the original they were made for, because copyForCell registers each
    // under that id. The entity that stands for the original itself lacks the tag and stays.
    for (int i = 0; i < selection.length(); ++i) {
        if (selection[i].isNull())
            continue;
        KoArray<KoDbEntity*> copies;
        Tarn::ErrorStatus status = representation->getEntitiesForObject(selection[i], KoDb::kForWrite, false, copies);
        if (status != Tarn::eOk)
            return status;
        for (int j = 0; j < copies.length(); ++j) {
            bool removed = false;
            // After a failed removal the rest of the list is no longer examined but still has to
            // be closed, so the loop runs on and the status is returned after it.
            if (status == Tarn::eOk && hasEntityTag(copies[j], kArrayCopyTag)) {
                status = representation->removeEntity(copies[j]);
                removed = status == Tarn::eOk;
            }
            // A removed copy is ours to close or free; the others stay with the representation.
            if (removed)
                (void)closeOrDelete(copies[j]);
            else
                closeResident(copies[j]);
        }
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// A new entity of the cell: the source cloned into the representation for its original, moved by the cell's
// offset and tagged as an array copy.
Tarn::ErrorStatus copyForCell(KoDbBlockRepresentationContext* representation, KoDbEntity* source,
                              KoDbObjectId originalId, const KoGeVector3d& offset)
{
    KoDbEntity* copy = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (KoDbDatabase* database = source->database()) {
        KoDbIdMapping mapping;
        (void)mapping.setDestDb(database);
        status = representation->deepCloneEntityForObject(source->objectId(), copy, mapping, originalId);
    } else {
        // A reference in no database repeats its own copy, keeping its extended data as a deep clone does.
        copy = kodb::references::privateCopyOf(*source).release();
        if (!copy)
            return Tarn::eOutOfMemory;
        // Until the representation accepts the copy it belongs to this function, hence the delete
        // on failure; afterwards it is only closed.
        status = representation->addEntityForObject(copy, originalId);
        if (status != Tarn::eOk) {
            delete copy;
            return status;
        }
    }
    if (status != Tarn::eOk || !copy)
        return status;
    (void)copy->transformBy(KoGeMatrix3d::translation(offset));
    (void)kodbiSetEntityTag(copy, kArrayCopyTag);
    // By now the copy carries the tag that removeEarlierCopies looks for. Without it the next
    // evaluation would find two entities under one original, and makeCopies would answer
    // eInvalidInput.
    closeResident(copy);
    return Tarn::eOk;
}

// Each entity of the selection but attributes is repeated in every cell but the first, in the draw order of the
// definition; each selected entity stands for exactly one entity of the representation.
Tarn::ErrorStatus makeCopies(KoDbBlockRepresentationContext* representation, const KoDbEvalContext* context,
                             const KoDbObjectIdArray& selection, const ArrayLayout& layout)
{
    Tarn::ErrorStatus status = removeArrayEditCopies(*representation);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectIdArray ordered = selection;
    status = selectionInDrawOrder(context, ordered);
    if (status != Tarn::eOk)
        return status;
    // The sources stay open for read through all the cells, so every way out from here on has to
    // run closeSources. Each pair keeps the id of the original, under which copyForCell registers
    // the copies.
    std::vector<std::pair<KoDbObjectId, KoDbEntity*>> sources;
    const auto closeSources = [&] {
        for (const auto& [id, source] : sources)
            closeResident(source);
    };
    for (int i = 0; i < ordered.length(); ++i) {
        if (ordered[i].isNull())
            continue;
        KoArray<KoDbEntity*> copies;
        status = representation->getEntitiesForObject(ordered[i], KoDb::kForRead, false, copies);
        // Two entities under one id leave no single source to repeat. That is why evaluate removes
        // the earlier copies first.
        if (status == Tarn::eOk && copies.length() > 1)
            status = Tarn::eInvalidInput;
        if (status != Tarn::eOk) {
            for (int c = 0; c < copies.length(); ++c)
                closeResident(copies[c]);
            closeSources();
            return status;
        }
        // An entity that nothing stands for any longer has nothing to repeat.
        if (copies.length() == 1)
            sources.emplace_back(ordered[i], copies[0]);
    }
    // Every cell is tried; the first copy that could not be made is what the evaluation answers.
    Tarn::ErrorStatus first = Tarn::eOk;
    for (std::uint32_t row = 0; row < layout.rows; ++row) {
        for (std::uint32_t column = 0; column < layout.columns; ++column) {
            if (row == 0 && column == 0)
                continue;
            const KoGeVector3d offset = layout.rowStep * row + layout.columnStep * column;
            for (const auto& [id, source] : sources) {
                if (KoDbAttribute::cast(source) || KoDbAttributeDefinition::cast(source) ||
                    hasEntityTag(source, kArrayCopyTag))
                    continue;
                const Tarn::ErrorStatus made = copyForCell(representation, source, id, offset);
                if (first == Tarn::eOk)
                    first = made;
            }
        }
    }
    closeSources();
    return first;
}

} // namespace

KoDbBlockArrayAction::KoDbBlockArrayAction() : KoDbBlockAction(new KoDbImpBlockArrayAction(this)) {}

KoDbBlockArrayAction::KoDbBlockArrayAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockArrayAction()
{
    impOf(this)->name = name;
    impOf(this)->displayLocation = displayLocation;
}

KoDbBlockArrayAction::~KoDbBlockArrayAction() = default;

double KoDbBlockArrayAction::rowOffset() const
{
    assertReadEnabled();
    return arrayImp(this)->rowOffset;
}

double KoDbBlockArrayAction::columnOffset() const
{
    assertReadEnabled();
    return arrayImp(this)->columnOffset;
}

Tarn::ErrorStatus KoDbBlockArrayAction::setRowOffset(double offset)
{
    // Zero is refused before the object is touched, since no count can come from dividing by it. A
    // negative offset loses its sign: -5 is stored as 5.
    if (offset == 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    arrayImp(this)->rowOffset = std::fabs(offset);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockArrayAction::setColumnOffset(double offset)
{
    if (offset == 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    arrayImp(this)->columnOffset = std::fabs(offset);
    return Tarn::eOk;
}

// Counts the whole offsets that fit the length, which the callers use as the number of cells, the
// first included: length 10 with offset 3 gives 3, length 2 with offset 3 gives 0.
std::uint32_t KoDbBlockArrayAction::offsetsIn(double length, double offset)
{
    // An offset read from a file may be 0 or no number at all: it fits no copies.
    if (!(offset > 0.0) || !std::isfinite(offset) || !std::isfinite(length) || length < 0.0)
        return 0;
    const double whole = std::floor(length / offset);
    // Keeps the conversion to std::uint32_t within range; a count this large is treated as no
    // copies at all.
    if (whole >= 1e9)
        return 0;
    auto count = static_cast<std::uint32_t>(whole);
    // A length that rounding left just short of a whole offset still counts it: 2.9999999 with
    // offset 1 gives whole 2 and rest 0.9999999, within 1e-6 of 1, so the count becomes 3.
    const double rest = (length - whole * offset) / offset;
    if (std::fabs(1.0 - rest) < 1e-6)
        ++count;
    return count;
}

std::uint32_t KoDbBlockArrayAction::drivingParameterNodeId() const
{
    return arrayImp(this)->slots[KoDbImpBlockArrayAction::kSlotBase].nodeId;
}

KoRxClass* KoDbBlockArrayAction::getRxEntity() const
{
    return KoDbBlockArrayActionEntity::desc();
}

Tarn::ErrorStatus KoDbBlockArrayAction::sync(const KoDbBlockElementEntity* entity)
{
    const auto* arrayEntity = KoDbBlockArrayActionEntity::cast(entity);
    if (!arrayEntity)
        return Tarn::eInvalidInput;
    // The steps stop at the first failure, and what the earlier ones stored remains. A zero offset
    // in the entity ends as eInvalidInput from the setter.
    Tarn::ErrorStatus status = KoDbBlockAction::sync(entity);
    if (status == Tarn::eOk)
        status = setRowOffset(arrayEntity->rowOffset());
    if (status == Tarn::eOk)
        status = setColumnOffset(arrayEntity->columnOffset());
    return status;
}

Tarn::ErrorStatus KoDbBlockArrayAction::evaluate(const KoDbEvalContext* context)
{
    KoDbImpBlockArrayAction* imp = arrayImp(this);
    KoDbEvalVariant values[4];
    bool proceed = false;
    // The values follow the order of the slot list: 0 is the base, 1 the end, 2 the updated base
    // and 3 the updated end.
    Tarn::ErrorStatus status =
        beginEvaluation(this, context,
                        {KoDbImpBlockArrayAction::kSlotBase, KoDbImpBlockArrayAction::kSlotEnd,
                         KoDbImpBlockArrayAction::kSlotUpdatedBase, KoDbImpBlockArrayAction::kSlotUpdatedEnd},
                        values, proceed);
    if (status != Tarn::eOk || !proceed)
        return status;
    const KoGePoint3d base = pointOf(values[0]);
    const KoGePoint3d updatedBase = pointOf(values[2]);
    const KoGePoint3d updatedEnd = pointOf(values[3]);
    KoDbBlockRepresentationContext* representation = nullptr;
    status = representationOf(context, representation);
    if (status != Tarn::eOk)
        return status;
    // This comes before the move and before the new copies: left in place, the old ones would
    // break the rule of makeCopies that an original has one entity at most.
    status = removeEarlierCopies(representation, imp->selectionSet);
    if (status != Tarn::eOk)
        return status;
    const ArrayLayout layout = layoutOf(nodeIsXYParameter(this, imp->slots[KoDbImpBlockArrayAction::kSlotBase].nodeId),
                                        updatedBase, updatedEnd, imp->rowOffset, imp->columnOffset);
    // The sources move with the base, for instance by (2, 0, 0) when it goes from (1, 1, 0) to (3,
    // 1, 0). The copies are then made from the moved sources, so the offset of a cell need not
    // include the move.
    if (updatedBase != base) {
        status = transformSelectionSet(KoGeMatrix3d::translation(updatedBase - base), imp->selectionSet, context);
        if (status != Tarn::eOk)
            return status;
    }
    return makeCopies(representation, context, imp->selectionSet, layout);
}

// The copies shown in the edited block

namespace {

// Erases the entities of the block that carry the editor's tag.
void eraseEditorCopies(KoDbObjectId blockId)
{
    // The ids are gathered first and erased once the iterator is deleted and the block closed, so
    // nothing is erased while the block is being walked.
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return;
    KoDbBlockTableRecordIterator* iterator = nullptr;
    KoDbObjectIdArray tagged;
    if (block->newIterator(iterator) == Tarn::eOk) {
        for (; !iterator->done(); iterator->step()) {
            KoDbEntity* entity = nullptr;
            if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            if (hasEntityTag(entity, kArrayEditTag))
                tagged.append(entity->objectId());
            (void)entity->close();
        }
        delete iterator;
    }
    (void)block->close();
    for (int i = 0; i < tagged.length(); ++i) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, tagged[i], KoDb::kForWrite) != Tarn::eOk)
            continue;
        (void)entity->erase();
        (void)entity->close();
    }
}

} // namespace

// Clears the copies that OnEndEditStarted left in the block, so they last from the end of one edit
// to the start of the next. Those of OnBeginSaveStarted go sooner, in OnBeginSaveEnded.
void KoDbBlockArrayAction::OnBeginEditEnded(KoDbObjectId blockId, KoDbObjectId)
{
    eraseEditorCopies(blockId);
}

void KoDbBlockArrayAction::OnBeginSaveEnded(KoDbObjectId blockId, KoDbObjectId)
{
    eraseEditorCopies(blockId);
}

void KoDbBlockArrayAction::OnEndEditStarted(KoDbObjectId blockId, KoDbObjectId)
{
    (void)makeEditorCopies(blockId);
}

void KoDbBlockArrayAction::OnBeginSaveStarted(KoDbObjectId blockId, KoDbObjectId)
{
    (void)makeEditorCopies(blockId);
}

// Works from the base and end slots, not from the updated ones that evaluate lays its copies out
// by. The nodes and connections are checked before any value is read.
Tarn::ErrorStatus KoDbBlockArrayAction::makeEditorCopies(KoDbObjectId blockId)
{
    const KoDbImpBlockArrayAction* imp = arrayImp(this);
    const ConnectionSlot& baseSlot = imp->slots[KoDbImpBlockArrayAction::kSlotBase];
    const ConnectionSlot& endSlot = imp->slots[KoDbImpBlockArrayAction::kSlotEnd];
    if (nodeId() == 0 || baseSlot.nodeId == 0 || endSlot.nodeId == 0)
        return Tarn::eNullNodeId;
    if (baseSlot.connection.isEmpty() || endSlot.connection.isEmpty())
        return Tarn::eInvalidInput;
    KoDbEvalVariant values[2];
    const Tarn::ErrorStatus status =
        readSlotValues(this, {KoDbImpBlockArrayAction::kSlotBase, KoDbImpBlockArrayAction::kSlotEnd}, values);
    if (status != Tarn::eOk)
        return status;
    const ArrayLayout layout = layoutOf(nodeIsXYParameter(this, baseSlot.nodeId), pointOf(values[0]),
                                        pointOf(values[1]), imp->rowOffset, imp->columnOffset);
    // The steps already have the offsets as their length. kodbiMakeArrayActionCopies normalizes
    // them and applies the spacing itself, so (3, 0, 0) with spacing 3 still moves a column by 3,
    // not 9.
    return kodbiMakeArrayActionCopies(imp->selectionSet, blockId, layout.rows, layout.columns, imp->columnOffset,
                                      layout.columnStep, imp->rowOffset, layout.rowStep);
}

Tarn::ErrorStatus KoDbBlockArrayAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockArrayAction* imp = arrayImp(this);
    // zsfInFields reads in this same order: slots, row offset, column offset. The two doubles
    // carry no code to tell them apart, so the order must change in both methods or in neither.
    writeAllSlots(filer, imp);
    (void)filer->writeDouble(imp->rowOffset);
    (void)filer->writeDouble(imp->columnOffset);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockArrayAction::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockAction::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpBlockArrayAction* imp = arrayImp(this);
    readAllSlots(filer, imp);
    (void)filer->readDouble(&imp->rowOffset);
    (void)filer->readDouble(&imp->columnOffset);
    // Filed values bypass the setters, so the sign is dropped here. A zero passes through, and
    // offsetsIn then fits no copies.
    imp->rowOffset = std::fabs(imp->rowOffset);
    imp->columnOffset = std::fabs(imp->columnOffset);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockArrayAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockArrayAction* imp = arrayImp(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockArrayAction");
    writeZtxAllSlots(filer, imp);
    (void)filer->writeDouble(kGroupRowOffset, imp->rowOffset);
    (void)filer->writeDouble(kGroupColumnOffset, imp->columnOffset);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockArrayAction::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockAction::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // Without the subclass data of this class the offsets keep the values they had, and the
    // filer's status is the result.
    if (!filer->atSubclassData(u"KoDbBlockArrayAction"))
        return filer->filerStatus();
    KoDbImpBlockArrayAction* imp = arrayImp(this);
    // A bit set of the items met. The row and column offsets have a bit each, 256 and 512, so
    // checkRequired can tell which of them is missing.
    std::uint32_t met = 0;
    constexpr std::uint32_t kMetRow = 256;
    constexpr std::uint32_t kMetColumn = 512;
    const Tarn::ErrorStatus read = readZtxAllSlots(
        filer, imp, met,
        {
            {kGroupRowOffset, kMetRow, [&](const resbuf& item) { imp->rowOffset = std::fabs(item.resval.rreal); }},
            {kGroupColumnOffset, kMetColumn,
             [&](const resbuf& item) { imp->columnOffset = std::fabs(item.resval.rreal); }},
        });
    if (read != Tarn::eOk)
        return read;
    return checkRequired(filer, met, {{kGroupRowOffset, kMetRow, true}, {kGroupColumnOffset, kMetColumn, true}});
}
