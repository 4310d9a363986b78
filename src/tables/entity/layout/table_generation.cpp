// Block generation: the fills, texts, block references and grid lines of every fragment, built in world
// coordinates from the cells' layout records and written into the table's anonymous block. Entities are taken from
// a pool by kind, so that a regeneration changes the block's entities in place and keeps their handles.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/text_fields.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>

#include "blocks/references/block_reference_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"
#include "entities/planar/entity_factory.h"
#include "fields/objects/field_imp.h"
#include "tables/data/table_data/content_fields.h"
#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/data/table_data/table_records.h"
#include "tables/entity/table_imp.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// writeTableBlock walks the kinds in this order, so entities new to the block are appended as
// fills first, then texts, references and lines. Drawn in block order, a fill lies under the
// contents of its cell and under the grid. A kind left out here would be generated into the pool
// but not written to the block.
constexpr std::uint32_t kKindOrder[4] = {KoTableEntityPool::kSolid, KoTableEntityPool::kMText,
                                         KoTableEntityPool::kReference, KoTableEntityPool::kLine};

// Line kinds of the grid.
constexpr std::uint32_t kLineOnDefpoints = 1;
// Lets GridBuilder::add lengthen the last line instead of starting a new one when both touch and
// look alike.
constexpr std::uint32_t kLineMergeable = 2;
// Marks the second line of a double edge, which add follows with a tracker of its own. Like
// kLineMergeable it matters to add alone; addGridLine masks both off.
constexpr std::uint32_t kLineSecondOfDouble = 4;
// Makes the line entity itself invisible. An edge whose format is invisible does not get this bit;
// it becomes a visible line on the Defpoints layer.
constexpr std::uint32_t kLineInvisible = 8;

// Slack for points exactly on the border of a cell range, so that rounding in the block transform
// does not put them outside.
constexpr double kBlockTolerance = 1e-10;

// The look of invisible grid lines, shared by all tables.
const KoGridProperty& defaultGridLook()
{
    // Built once, on the first call. Invisible edges all pass this one object to add, so sameLook
    // holds between any two of them and touching pieces join.
    static const KoGridProperty look = [] {
        KoGridProperty p;
        p.propertyMask = KoDb::kGridPropAll;
        p.lineStyle = KoDb::kGridLineStyleSingle;
        p.lineWeight = 0;
        (void)p.color.setColorIndex(8);
        p.visibility = 0;
        p.doubleLineSpacing = 0.0;
        return p;
    }();
    return look;
}

// Two grid formats agree when every property that both hold has one value.
bool sameLook(const KoGridProperty& a, const KoGridProperty& b)
{
    // Properties held by one side alone are ignored: a format with color and line weight agrees
    // with one that holds only the same color. Formats with no property in common agree as well,
    // so edgeFormat fills the mask before grid formats are compared here.
    const std::uint32_t both = a.propertyMask & b.propertyMask;
    return (!(both & KoDb::kGridPropLineStyle) || a.lineStyle == b.lineStyle) &&
           (!(both & KoDb::kGridPropLineWeight) || a.lineWeight == b.lineWeight) &&
           (!(both & KoDb::kGridPropLinetype) || a.linetype == b.linetype) &&
           (!(both & KoDb::kGridPropColor) || a.color == b.color) &&
           (!(both & KoDb::kGridPropVisibility) || a.visibility == b.visibility) &&
           (!(both & KoDb::kGridPropDoubleLineSpacing) || a.doubleLineSpacing == b.doubleLineSpacing);
}

// An entity of the table's block open for write, also while the table's layer is locked; closed with this.
class BlockEntity
{
public:
    // A failed open is not reported; it leaves the entity null, so callers have to test what get()
    // or release() returns.
    explicit BlockEntity(const KoDbObjectId& id)
    {
        KoDbObject* object = nullptr;
        if (kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc()) == Tarn::eOk)
            mEntity = static_cast<KoDbEntity*>(object);
    }
    ~BlockEntity()
    {
        if (mEntity)
            (void)mEntity->close();
    }
    // A copy would close the same entity a second time.
    BlockEntity(const BlockEntity&) = delete;
    BlockEntity& operator=(const BlockEntity&) = delete;
    KoDbEntity* get() const { return mEntity; }
    // Hands the open entity to the caller, who must now close it; the destructor then finds null
    // and does nothing.
    KoDbEntity* release() { return std::exchange(mEntity, nullptr); }

private:
    KoDbEntity* mEntity = nullptr;
};

} // namespace

// The pool.

KoTableEntityPool::KoTableEntityPool() = default;

KoTableEntityPool::~KoTableEntityPool() = default;

// Hands out the next entity of a kind, in list order, and counts it as used. An entity from the
// block comes back open for write and has to be closed by the caller; a new one belongs to the
// pool and must not be deleted. The result is null when an entity can be neither made nor opened.
KoDbEntity* KoTableEntityPool::take(std::uint32_t kind)
{
    std::vector<Entry>& list = mLists[kind];
    std::int32_t& used = mUsed[kind];
    if (used < 0)
        return nullptr;
    // The list is used up: with three entries and three taken, the fourth call makes a new entity.
    // The count moves only once the entity exists, so a failure here does not use up a slot.
    if (static_cast<std::size_t>(used) >= list.size()) {
        KoRxClass* entityClass = kodb::entityClassOfKind(static_cast<std::int32_t>(kind));
        KoRxObject* made = entityClass ? entityClass->create() : nullptr;
        KoDbEntity* entity = KoDbEntity::cast(made);
        if (!entity) {
            delete made;
            return nullptr;
        }
        // The null id together with a held pointer marks an entity not yet in a database.
        // writeTableBlock appends it later and fills in the id.
        list.push_back(Entry{KoDbObjectId::kNull, std::unique_ptr<KoDbEntity>(entity)});
        ++used;
        return entity;
    }
    // The count advances before the open, so an entity that cannot be opened is passed over and
    // the next call goes on to the following one.
    Entry& entry = list[static_cast<std::size_t>(used++)];
    if (entry.held)
        return entry.held.get();
    return BlockEntity(entry.id).release();
}

// Resets the counts but keeps the entries, so the next generation takes the same entities again in
// the same order.
void KoTableEntityPool::resetPool()
{
    for (auto& [kind, count] : mUsed)
        count = 0;
}

// Counts all known lines as taken without touching them, so that writeTableBlock visits them and
// does not erase them as leftovers. Fails when the pool has no list of lines.
Tarn::ErrorStatus KoTableEntityPool::keepGridLines()
{
    const auto found = mLists.find(kLine);
    if (found == mLists.end())
        return Tarn::eInvalidInput;
    mUsed[kLine] = static_cast<std::int32_t>(found->second.size());
    return Tarn::eOk;
}

// Adds an entity of the block by id without counting it as used: it waits for take, and one that
// is not taken again is erased by writeTableBlock.
void KoTableEntityPool::addExisting(std::uint32_t kind, KoDbObjectId id)
{
    mLists[kind].push_back(Entry{id, nullptr});
}

// Forgets all entries. Entities still held are deleted with their entries, while those known by id
// stay in their block. With removeFields, the texts first lose whatever is in their "TEXT" field,
// so fields that belong to cells must have been taken back before, as loadBlockIntoPool does.
void KoTableEntityPool::releasePool(bool removeFields)
{
    if (removeFields)
        for (Entry& entry : mLists[kMText]) {
            if (entry.held) {
                (void)entry.held->removeField(u"TEXT");
            } else {
                const BlockEntity text(entry.id);
                if (KoDbMText* mtext = KoDbMText::cast(text.get()))
                    (void)mtext->removeField(u"TEXT");
            }
        }
    mLists.clear();
    mUsed.clear();
}

std::int32_t KoTableEntityPool::used(std::uint32_t kind) const
{
    const auto found = mUsed.find(kind);
    return found == mUsed.end() ? 0 : found->second;
}

// Tells whether anything has been taken, not whether entries exist: after resetPool a pool full of
// entities counts as empty.
bool KoTableEntityPool::empty() const
{
    for (const auto& [kind, count] : mUsed)
        if (count > 0)
            return false;
    return true;
}

// Taking entities with the table's look.

KoDbEntity* KoDbImpTable::takeEntity(std::uint32_t kind)
{
    // A failed take returns null here, and each caller then leaves out that one fill, content or
    // line and goes on.
    KoDbEntity* entity = pool.take(kind);
    if (!entity)
        return nullptr;
    const KoDbTable& t = *table();
    // The defaults go first because they would overwrite the layer, linetype and material set
    // below. Entities taken again pass through here as well, so nothing of this look is left from
    // their former use.
    entity->setDatabaseDefaults(drawing());
    if (t.database()) {
        (void)entity->setLayer(t.layerId(), true, true);
        (void)entity->setLinetype(t.linetypeId(), true);
        (void)entity->setMaterial(t.materialId(), true);
    }
    if (kind == KoTableEntityPool::kSolid)
        (void)static_cast<KoDbSolid*>(entity)->setNormal(normal());
    else if (kind == KoTableEntityPool::kMText)
        (void)static_cast<KoDbMText*>(entity)->setNormal(normal());
    else if (kind == KoTableEntityPool::kReference)
        (void)static_cast<KoDbBlockReference*>(entity)->setNormal(normal());
    else if (kind == KoTableEntityPool::kLine)
        (void)static_cast<KoDbLine*>(entity)->setNormal(normal());
    return entity;
}

namespace {

// A cell's block shows as the cell places it, never once per annotation scale of its own: its reference says so in
// its extended data of "TARN". A reference that says so already keeps what it has.
void markDrawnAsPlaced(KoDbBlockReference& reference)
{
    // The order of the two tests matters: the application is registered only when a mark is about
    // to be written.
    if (!kodb::references::drawsAnnotatively(reference) || !kodb::registerApplication(reference.database(), u"TARN"))
        return;
    resbuf* chain = koutBuildList(kodb::ztx::kXDataAppName, u"TARN", kodb::ztx::kXDataString, u"_DRAW_ANNO", 0);
    if (!chain)
        return;
    // Held from here on, so that a failed allocation while it is set loses nothing.
    const resbufPointer held(chain);
    (void)reference.setXData(chain);
}

// Closes what the pool opened; an entity outside a database stays in the pool.
void done(KoDbEntity* entity)
{
    if (entity && entity->database())
        (void)entity->close();
}

} // namespace

// Contents.

bool KoDbImpTable::generateFragmentContents(std::int32_t fragment, bool withDatabase)
{
    // From here on the flag also means that the table is in a database. It decides whether a field
    // is noted in blockTextFields for writeTableBlock or shown at once through showFieldCode.
    withDatabase = withDatabase && table()->database();
    const KoGeVector3d across = mDirection;
    const KoGeVector3d down = rowAxis();
    // Null for a fragment number out of range, and then no row counts as foreign. With fragment 1
    // holding rows 10 to 19, a repeated row 0 is foreign since 0 < 10, and a bottom label row 30
    // is foreign as long as fragment 2 exists.
    const KoTableFragment* own =
        fragment >= 0 && static_cast<std::size_t>(fragment) < fragments.size() ? &fragments[fragment] : nullptr;
    for (std::int32_t row : fragmentRows(fragment)) {
        // A top label row repeated after the first fragment, or a bottom label row repeated before the last.
        const bool foreign = own && ((row < own->firstRow && fragment > 0) ||
                                     (row > own->lastRow && static_cast<std::size_t>(fragment) + 1 < fragments.size()));
        for (std::int32_t column = 0; column < columns(); ++column) {
            // Covered cells are skipped whole, so a merged range gets one fill and one set of
            // contents.
            if (isCoveredByMerge(row, column))
                continue;
            double width = 0.0;
            double height = 0.0;
            (void)cellSize(row, column, false, width, height);
            const KoGePoint3d start = rowStart(row, column, fragment);
            const KoCmColor fill = mContent->backgroundColor(row, column);
            if (!fill.isNone()) {
                // A solid takes its corners in zigzag order, so the corner opposite the start goes
                // last; going round the rectangle would give a bow tie. Exchanging the two middle
                // corners when flowsUp() holds reverses the sense in which the outline turns.
                if (auto* solid = static_cast<KoDbSolid*>(takeEntity(KoTableEntityPool::kSolid))) {
                    const KoGePoint3d byRow = start + down * height;
                    const KoGePoint3d byColumn = start + across * width;
                    (void)solid->setColor(fill);
                    (void)solid->setPointAt(0, start);
                    (void)solid->setPointAt(1, flowsUp() ? byColumn : byRow);
                    (void)solid->setPointAt(2, flowsUp() ? byRow : byColumn);
                    (void)solid->setPointAt(3, start + across * width + down * height);
                    done(solid);
                }
            }
            const KoTableCellLayout layout = cellLayout(row, column);
            const KoGePoint3d corner = cellCorner(row, column, fragment);
            // Contents and layout records are matched by index. With three contents and two
            // records, the third content is not drawn, as it has no position.
            const std::int32_t count =
                std::min(mContent->numContents(row, column), static_cast<std::int32_t>(layout.contents.size()));
            for (std::int32_t i = 0; i < count; ++i) {
                const KoTableContentLayout& record = layout.contents[static_cast<std::size_t>(i)];
                const KoGePoint3d at = corner + record.position;
                const KoDb::CellContentType type = mContent->contentType(row, column, i);
                const double rotation = mContent->rotation(row, column, i);
                if (type == KoDb::kCellContentTypeValue || type == KoDb::kCellContentTypeField) {
                    const KoString text = mContent->getText(row, column, i);
                    const KoDbObjectId fieldId = mContent->getFieldId(row, column, i);
                    // A field whose text is still empty gets its entity all the same, so that the
                    // field has a text to be shown in.
                    if (text.isEmpty() && fieldId.isNull())
                        continue;
                    auto* mtext = static_cast<KoDbMText*>(takeEntity(KoTableEntityPool::kMText));
                    if (!mtext)
                        continue;
                    if (withDatabase) {
                        std::pair<KoDbObjectId, bool> shown;
                        if (fieldId.isValid())
                            (void)fieldForBlockText(row, column, i, foreign, shown.first, shown.second);
                        // The text just taken has index used - 1, and writeTableBlock walks the
                        // texts by the same index, so this vector runs parallel to the pool's
                        // list. A text without a field stores a null id, which overwrites what an
                        // earlier generation left in the slot. The index hides the point of the
                        // same name only inside this block.
                        const std::size_t at = static_cast<std::size_t>(pool.used(KoTableEntityPool::kMText) - 1);
                        if (blockTextFields.size() <= at)
                            blockTextFields.resize(at + 1);
                        blockTextFields[at] = shown;
                    }
                    const bool upright = readsVertically(row, column, i);
                    double wrap = upright ? record.textBoxHeight : record.textBoxWidth;
                    // A single content wraps at the full inner size of its cell; several contents
                    // wrap at the box that the layout gave each of them. Text that reads
                    // vertically runs along the height, so its wrap length is the height in both
                    // cases.
                    if (count == 1) {
                        double innerWidth = 0.0;
                        double innerHeight = 0.0;
                        (void)cellSize(row, column, true, innerWidth, innerHeight);
                        wrap = upright ? innerHeight : innerWidth;
                    }
                    if (const KoDbObjectId style = mContent->textStyle(row, column, i); style.isValid())
                        (void)mtext->setTextStyle(style);
                    // Without a database the text shows the field through its code. With one it
                    // gets the plain text here, and showBlockTextField attaches the field once the
                    // text is in the block.
                    if (fieldId.isValid() && !withDatabase)
                        showFieldCode(*mtext, fieldId);
                    else
                        (void)mtext->setContents(text.kwszPtr());
                    (void)mtext->setWidth(wrap);
                    (void)mtext->setTextHeight(mContent->textHeight(row, column, i));
                    (void)mtext->setDirection(KoGeVector3d(across).rotateBy(rotation, normal()));
                    (void)mtext->setAttachment(static_cast<KoDbMText::AttachmentPoint>(
                        std::clamp<std::int32_t>(mContent->alignment(row, column), 1, 9)));
                    (void)mtext->setLocation(at);
                    (void)mtext->setColor(mContent->contentColor(row, column, i));
                    (void)mtext->setLineWeight(table()->lineWeight());
                    (void)mtext->setUseWordBreak(true);
                    done(mtext);
                } else if (type == KoDb::kCellContentTypeBlock) {
                    const KoDbObjectId blockId = mContent->getBlockTableRecordId(row, column, i);
                    if (blockId.isNull())
                        continue;
                    auto* reference = static_cast<KoDbBlockReference*>(takeEntity(KoTableEntityPool::kReference));
                    if (!reference)
                        continue;
                    // A stored scale of 0 means full size here; passed on as it is, it would
                    // shrink the reference to a point.
                    double scale = mContent->scale(row, column, i);
                    if (scale == 0.0)
                        scale = 1.0;
                    (void)reference->setBlockTableRecord(blockId);
                    (void)reference->setPosition(at);
                    (void)reference->setRotation(std::fmod(rotation + tableRotation(), 2.0 * std::numbers::pi));
                    (void)reference->setScaleFactors(KoGeScale3d(scale, scale, scale));
                    (void)reference->setColor(mContent->contentColor(row, column, i));
                    (void)reference->setLineWeight(table()->lineWeight());
                    (void)buildCellAttributes(row, column, i, reference, blockId);
                    // Must come last for the entity: one that came from the block is closed here
                    // and may not be touched afterwards.
                    done(reference);
                }
            }
        }
    }
    return true;
}

// Fields of the contents.

Tarn::ErrorStatus KoDbImpTable::fieldForBlockText(std::int32_t row, std::int32_t column, std::int32_t content,
                                                  bool foreign, KoDbObjectId& fieldId, bool& lent)
{
    // The answer when nothing below applies: the cell's own field, lent to the text while the
    // table keeps it. A failed copy falls back to this as well.
    fieldId = mContent->getFieldId(row, column, content);
    lent = true;
    const bool generated = hasTableFlag(KoDbTable::kBlockGenerated);
    // In a block made by generation, a cell's own row shows the field itself. With no block yet
    // there is nothing to copy for, so the field is lent there too.
    if (blockId().isNull() || (generated && !foreign))
        return Tarn::eOk;
    // A label row shown again, or a block that generation did not make, shows a copy of the field.
    KoDbObjectId copyId;
    if (!kodbCopyFieldToDatabase(fieldId, copyId, table()->database()))
        return Tarn::eOk;
    // Past the test above, a generated block implies a foreign row. One field cannot sit in two
    // texts, so the repeated row gets the copy and its text will own it.
    if (generated || foreign) {
        fieldId = copyId;
        lent = false;
        return Tarn::eOk;
    }
    // The cell itself takes the copy, locked or not.
    const KoDb::CellState state = mContent->cellState(row, column);
    // setFieldId runs with the two lock bits cleared, and the full former state is put back after
    // it, whether it succeeded or not. A cell without locks has its state left alone.
    const auto locks = static_cast<std::uint32_t>(KoDb::kCellStateContentLocked | KoDb::kCellStateDataLocked);
    if ((state & locks) != 0)
        (void)mContent->setCellState(row, column, static_cast<KoDb::CellState>(state & ~locks));
    const Tarn::ErrorStatus switched = mContent->setFieldId(row, column, content, copyId, KoDb::kCellOptionNone);
    if ((state & locks) != 0)
        (void)mContent->setCellState(row, column, state);
    // The copy is already in the database, so when the cell did not take it, it has to be erased
    // or it would stay behind without a user. fieldId still names the cell's old field.
    if (switched != Tarn::eOk) {
        if (KoDbObjectPointer<KoDbField> copy(copyId, KoDb::kForWrite); copy.status() == Tarn::eOk)
            (void)copy->erase();
        return switched;
    }
    fieldId = copyId;
    return Tarn::eOk;
}

// Sets the field's code as the contents, which gives the text a "TEXT" field of its own, and
// evaluates that field against the table's content. The cell's field is only read and is closed
// before the text changes. If it cannot be opened, the text is left empty.
void KoDbImpTable::showFieldCode(KoDbMText& text, const KoDbObjectId& fieldId)
{
    KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForRead);
    if (field.status() != Tarn::eOk) {
        (void)text.setContents(u"");
        return;
    }
    const std::int32_t flags = KoDbField::kFieldCode | (field->isTextField() ? 0 : KoDbField::kAddMarkers);
    const std::u16string code = field->getFieldCode(flags);
    (void)field.close();
    (void)text.setContents(code.c_str());
    KoDbField* shown = nullptr;
    if (text.getField(u"TEXT", shown, KoDb::kForWrite) == Tarn::eOk && shown) {
        (void)kodb::tabledata::evaluateCellField(*mContent, shown);
        // Only a field with an object id is in a database and needs closing.
        if (shown->objectId().isValid())
            (void)shown->close();
    }
}

// Takes the "TEXT" field off a text without losing a field that a cell still uses. A field of the
// table goes back to the table; any other is removed or erased. With keepDictionary the text's
// field dictionary survives, empty, for the field shown next.
void KoDbImpTable::dropTextField(KoDbMText& text, bool keepDictionary) const
{
    if (!text.hasFields())
        return;
    KoDbObjectId fieldId;
    if (text.getField(u"TEXT", fieldId) != Tarn::eOk) {
        if (!keepDictionary)
            (void)kodb::fields::dropEmptyFieldDictionary(text);
        return;
    }
    const KoDbObjectId tableId = table()->objectId();
    bool ours = false;
    // The field is closed again at the end of this statement, before takeBackField or the erase
    // below has to work on it.
    if (KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForRead); field.status() == Tarn::eOk)
        ours = field->ownerId() == tableId;
    // Ownership alone does not settle it: a cell's field may have another owner at the moment, so
    // the fields that the cells refer to are searched before this one is treated as foreign.
    if (!ours) {
        std::vector<KoDbObjectId> cellFields;
        (void)mContentImp->collectTableFields(cellFields, nullptr, nullptr);
        ours = std::find(cellFields.begin(), cellFields.end(), fieldId) != cellFields.end();
    }
    if (ours) {
        (void)kodb::fields::takeBackField(text, u"TEXT", tableId, keepDictionary);
    } else if (!keepDictionary) {
        (void)text.removeField(u"TEXT");
    } else if (kodb::fields::takeBackField(text, u"TEXT", KoDbObjectId::kNull, true) == Tarn::eOk) {
        // removeField is not used when the dictionary must stay. The field is taken off with no
        // new owner and then erased here, once nothing refers to it.
        if (KoDbObjectPointer<KoDbObject> copy(fieldId, KoDb::kForWrite); copy.status() == Tarn::eOk)
            (void)copy->erase();
    }
}

// The second half of what loadBlockIntoPool starts: of the dictionaries kept for reuse, those that
// got no field again are dropped. It has to run after the block is written, since before that all
// of them may still be empty. Texts erased in the meantime do not open and are passed over.
void KoDbImpTable::settleKeptFieldDictionaries()
{
    for (const KoDbObjectId& id : textsKeepingFieldDictionaries)
        if (const BlockEntity open(id); open.get())
            (void)kodb::fields::dropEmptyFieldDictionary(*open.get());
    textsKeepingFieldDictionaries.clear();
}

// The grid.

namespace {

// A grid line still in memory. Entities are made from the segments only after joining, so a run of
// ten cells with one look takes one line from the pool.
struct Segment
{
    KoGePoint3d start;
    KoGePoint3d end;
    std::uint32_t kind = 0;
    KoGridProperty format;
};

} // namespace

// Gives the format of an edge with every property marked as held. Inside a merged range all cells
// answer with the format of one boundary cell per side, so the border of the range has one look
// and its pieces can join. Formats gathered in gridFormats win over asking the content.
KoGridProperty KoDbImpTable::edgeFormat(std::int32_t row, std::int32_t column, std::uint32_t edge) const
{
    KoCell boundary{row, column};
    if (mContent->isMerged(row, column)) {
        const KoCellRange span = mContent->getMergeRange(row, column);
        switch (edge) {
        case KoDb::kHorzBottom: boundary = KoCell{span.bottomRow, span.leftColumn}; break;
        case KoDb::kVertRight: boundary = KoCell{span.topRow, span.rightColumn}; break;
        default: boundary = KoCell{span.topRow, span.leftColumn}; break;
        }
    }
    KoGridProperty format;
    format.propertyMask = KoDb::kGridPropAll;
    const KoGridProperty* gathered = nullptr;
    if (gridFormats)
        if (const auto cell = gridFormats->find(kodb::tabledata::gridMapKey(boundary)); cell != gridFormats->end())
            if (const auto found = cell->second.find(edge); found != cell->second.end())
                gathered = &found->second;
    if (gathered)
        format = *gathered;
    else
        (void)mContent->getGridProperty(boundary.row, boundary.column, static_cast<KoDb::GridLineType>(edge), format);
    // Set again because either source may have replaced the mask; sameLook would skip a property
    // missing from it.
    format.propertyMask = KoDb::kGridPropAll;
    return format;
}

// Finds the cell on the other side of an edge as drawn, not as numbered. If a fragment draws rows
// 0, 10 and 11, the cell below row 0 is in row 10. A default KoCell means there is none; callers
// recognise it by its negative row.
KoCell KoDbImpTable::neighbourAcross(std::int32_t fragment, std::int32_t row, std::int32_t column,
                                     std::uint32_t edge) const
{
    if (edge == KoDb::kVertLeft)
        return column > 0 ? KoCell{row, column - 1} : KoCell{};
    if (edge == KoDb::kVertRight)
        return column + 1 < columns() ? KoCell{row, column + 1} : KoCell{};
    const std::vector<std::int32_t> drawn = fragmentRows(fragment);
    const auto at = std::find(drawn.begin(), drawn.end(), row);
    if (at == drawn.end())
        return KoCell{};
    if (edge == KoDb::kHorzTop)
        return at == drawn.begin() ? KoCell{} : KoCell{*(at - 1), column};
    if (edge == KoDb::kHorzBottom)
        return at + 1 == drawn.end() ? KoCell{} : KoCell{*(at + 1), column};
    return KoCell{};
}

namespace {

// What generation of one fragment's grid keeps: the lines so far and the last line of each tracker.
struct GridBuilder
{
    KoDbImpTable& table;
    std::int32_t fragment;
    std::vector<Segment> segments;
    // Index of the last line of each tracker, -1 for none: 0 follows single lines and the first
    // line of double edges, 1 the second lines. The two lines of a double edge are added in turn,
    // so with one tracker neither would find its own previous piece.
    std::int32_t last[2] = {-1, -1};

    // Half the spacing of a double edge; 0 for a single one, an edge inside a merged range or no cell.
    double half(const KoCell& cell, std::uint32_t edge) const
    {
        // Also takes the empty cell that neighbourAcross returns, so callers need not test for it
        // first.
        if (cell.row < 0 || cell.column < 0 || !table.isInTable(cell.row, cell.column) ||
            table.isEdgeInsideMerge(cell.row, cell.column, edge))
            return 0.0;
        const KoGridProperty f = table.edgeFormat(cell.row, cell.column, edge);
        // A double edge with a spacing of 0.5 gives 0.25: its lines lie 0.25 to either side of the
        // edge.
        return f.lineStyle == KoDb::kGridLineStyleDouble ? f.doubleLineSpacing / 2.0 : 0.0;
    }

    // Appends a line or lengthens the last one of its tracker. Joining needs the same kind, an
    // agreeing look and a shared end point; direction is not tested, so the caller resets last
    // wherever the direction or the column changes.
    void add(const KoGePoint3d& start, const KoGePoint3d& end, std::uint32_t kind, const KoGridProperty& format)
    {
        const std::int32_t tracker = (kind & kLineSecondOfDouble) ? 1 : 0;
        if ((kind & kLineMergeable) && last[tracker] >= 0) {
            Segment& previous = segments[static_cast<std::size_t>(last[tracker])];
            if (previous.kind == kind && sameLook(previous.format, format)) {
                // Vertical edges run back up their rows, so a run down a column grows at its start.
                if (previous.end.isEqualTo(start)) {
                    previous.end = end;
                    return;
                }
                if (previous.start.isEqualTo(end)) {
                    previous.start = start;
                    return;
                }
            }
        }
        segments.push_back(Segment{start, end, kind, format});
        last[tracker] = static_cast<std::int32_t>(segments.size()) - 1;
    }
};

// Computes how far one end of an edge's first line moves. s is half the spacing of the edge, p
// that of the crossing edge in its own cell, q that of the crossing edge in the cell across, r
// that of the same edge in the next cell along. A positive result shortens the line, a negative
// one lengthens it. At an outer corner where both borders are double with spacing 0.5, s and p are
// 0.25 and the result is -0.25: the outer line reaches the outer line of the other border.
double startShift(bool across, bool hasNeighbour, double s, double p, double q, double r)
{
    if (across) {
        // A double crossing edge on the far side comes first: this line ends at the nearer of its
        // two lines, q from the joint.
        if (q != 0.0)
            return q;
        if (!hasNeighbour)
            return -p;
        if (s != 0.0)
            return r != 0.0 ? 0.0 : -p;
        return p;
    }
    // On an outer side the wider edge wins: s = 0.25 against r = 0 gives -p, the reverse gives p.
    // Equal spacings give 0, so that the pieces of neighbouring cells meet exactly and add can
    // join them.
    if (!hasNeighbour || s > r)
        return -p;
    return r > s ? p : 0.0;
}

} // namespace

// Builds one fragment's grid in memory and then takes line entities for it. Each cell draws its
// top and left edges, and the last row and column add the bottom and right ones, so an edge shared
// by two cells is drawn once.
bool KoDbImpTable::generateFragmentGrid(std::int32_t fragment)
{
    GridBuilder grid{*this, fragment, {}, {-1, -1}};
    const bool suppressInvisible = hasTableFlag(KoDbTable::kInvisibleGridSuppressed);
    const std::vector<std::int32_t> drawn = fragmentRows(fragment);

    auto drawEdge = [&](std::int32_t row, std::int32_t column, std::uint32_t type, const KoGePoint3d& from,
                        const KoGeVector3d& along, double length) {
        if (isEdgeInsideMerge(row, column, type))
            return;
        const KoGridProperty format = edgeFormat(row, column, type);
        const bool horizontal = type == KoDb::kHorzTop || type == KoDb::kHorzBottom;
        // Vertical edges run from their far end back to the corner.
        const KoGePoint3d start = horizontal ? from : from + along * length;
        const KoGePoint3d end = horizontal ? from + along * length : from;
        // An invisible edge becomes one plain line without shifts or doubling, or none if the
        // table suppresses such lines.
        if (format.visibility == 1) {
            if (!suppressInvisible)
                grid.add(start, end, kLineOnDefpoints | kLineMergeable, defaultGridLook());
            return;
        }
        const KoGeVector3d d = horizontal ? along : -along;
        // d points along the line as it runs, n across it towards the next row or column. A
        // vertical edge runs from its far end back, hence the reversed d, and hence kHorzBottom as
        // the edge that crosses its start.
        const KoGeVector3d n = horizontal ? rowAxis() : mDirection;
        const double s = format.lineStyle == KoDb::kGridLineStyleDouble ? format.doubleLineSpacing / 2.0 : 0.0;
        const KoCell own{row, column};
        const KoCell other = neighbourAcross(fragment, row, column, type);
        const bool across = other.row >= 0;
        const std::uint32_t startCross = horizontal ? KoDb::kVertLeft : KoDb::kHorzBottom;
        const std::uint32_t endCross = horizontal ? KoDb::kVertRight : KoDb::kHorzTop;
        const KoCell startNeighbour =
            neighbourAcross(fragment, row, column, horizontal ? KoDb::kVertLeft : KoDb::kHorzBottom);
        const KoCell endNeighbour =
            neighbourAcross(fragment, row, column, horizontal ? KoDb::kVertRight : KoDb::kHorzTop);
        const double p0 = grid.half(own, startCross);
        const double p1 = grid.half(own, endCross);
        const double q0 = across ? grid.half(other, startCross) : 0.0;
        const double q1 = across ? grid.half(other, endCross) : 0.0;
        const double r0 = grid.half(startNeighbour, type);
        const double r1 = grid.half(endNeighbour, type);
        double shift0 = startShift(across, startNeighbour.row >= 0, s, p0, q0, r0);
        double shift1 = startShift(across, endNeighbour.row >= 0, s, p1, q1, r1);
        // The second line lies on the n side, which for a top or left edge is inside the own cell.
        // It starts p inside the own cell's double crossing edge or, if that one is single, q
        // further out.
        double second0 = p0 != 0.0 ? p0 : -q0;
        double second1 = p1 != 0.0 ? p1 : -q1;
        // For a bottom or right edge the -n side is the inside of the own cell, so the inner and
        // outer end shifts change places.
        if (type == KoDb::kHorzBottom || type == KoDb::kVertRight) {
            std::swap(shift0, second0);
            std::swap(shift1, second1);
        }
        // With a single edge s is 0 and this is the whole line. With a double one of spacing 0.5
        // it lies 0.25 on the -n side, and the second line follows 0.25 on the other.
        grid.add(start - n * s + d * shift0, end - n * s - d * shift1, kLineMergeable, format);
        if (s != 0.0)
            grid.add(start + n * s + d * second0, end + n * s - d * second1, kLineMergeable | kLineSecondOfDouble,
                     format);
    };

    // Horizontal lines row by row, then the bottom of the last row.
    const KoGeVector3d down = rowAxis();
    KoGePoint3d rowCursor = fragmentOrigin(fragment);
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const std::int32_t row = drawn[k];
        KoGePoint3d cursor = rowCursor;
        for (std::int32_t column = 0; column < columns(); ++column) {
            const double width = mContent->columnWidth(column);
            drawEdge(row, column, KoDb::kHorzTop, cursor, mDirection, width);
            cursor += mDirection * width;
        }
        rowCursor += down * mContent->rowHeight(row);
    }
    // The loop above has moved rowCursor past the last drawn row, so it now stands on the bottom
    // edge of the fragment.
    if (!drawn.empty()) {
        KoGePoint3d cursor = rowCursor;
        for (std::int32_t column = 0; column < columns(); ++column) {
            const double width = mContent->columnWidth(column);
            drawEdge(drawn.back(), column, KoDb::kHorzBottom, cursor, mDirection, width);
            cursor += mDirection * width;
        }
    }
    // A horizontal line must not stay on as the one to lengthen: add looks at touching ends only
    // and could turn it into a slanted line.
    grid.last[0] = grid.last[1] = -1;
    // Vertical lines column by column, then the right side of the last column.
    KoGePoint3d columnCursor = fragmentOrigin(fragment);
    // The extra pass at columns() draws the right side of the last column, with the cursor already
    // moved past it. A table without columns leaves at the test for a negative index.
    for (std::int32_t column = 0; column <= columns(); ++column) {
        const bool right = column == columns();
        const std::int32_t at = right ? columns() - 1 : column;
        if (at < 0)
            break;
        KoGePoint3d cursor = columnCursor;
        for (std::int32_t row : drawn) {
            const double height = mContent->rowHeight(row);
            drawEdge(row, at, right ? KoDb::kVertRight : KoDb::kVertLeft, cursor, down, height);
            cursor += down * height;
        }
        if (!right)
            columnCursor += mDirection * mContent->columnWidth(column);
        grid.last[0] = grid.last[1] = -1;
    }

    for (const Segment& segment : grid.segments)
        addGridLine(segment.start, segment.end, segment.kind, segment.format);
    // One invisible line of no length keeps the block's first line where the table stands.
    if (table()->database()) {
        KoGridProperty anchor = defaultGridLook();
        addGridLine(tablePosition(), tablePosition(), kLineOnDefpoints | kLineInvisible, anchor);
    }
    return true;
}

// Turns a finished segment into a line entity. The linetype falls back from the format's own to
// ByBlock and, outside a database, to the table's.
void KoDbImpTable::addGridLine(const KoGePoint3d& start, const KoGePoint3d& end, std::uint32_t kind,
                               const KoGridProperty& format)
{
    KoDbDatabase* db = table()->database();
    const KoDbObjectId linetype = format.linetype.isValid() ? format.linetype
                                  : db                      ? db->byBlockLinetype()
                                                            : table()->linetypeId();
    (void)makeLineEntity(start, end, format.color, linetype, static_cast<KoDb::LineWeight>(format.lineWeight), db,
                         kind & (kLineOnDefpoints | kLineInvisible));
}

bool KoDbImpTable::makeLineEntity(const KoGePoint3d& start, const KoGePoint3d& end, const KoCmColor& color,
                                  const KoDbObjectId& linetype, KoDb::LineWeight lineWeight, KoDbDatabase* database,
                                  std::uint32_t options)
{
    KoDbObjectId defpoints;
    // The layer is ensured before a line is taken, so a failure here does not use up a pool entry.
    // Without a database the line keeps the layer it has.
    if ((options & kLineOnDefpoints) && database && ensureDefpointsLayer(database, defpoints) != Tarn::eOk)
        return false;
    auto* line = static_cast<KoDbLine*>(takeEntity(KoTableEntityPool::kLine));
    if (!line)
        return false;
    if (database && (options & kLineOnDefpoints))
        (void)line->setLayer(defpoints, true, true);
    if (linetype.isValid())
        (void)line->setLinetype(linetype, true);
    (void)line->setStartPoint(start);
    (void)line->setEndPoint(end);
    (void)line->setColor(color);
    (void)line->setLineWeight(lineWeight);
    (void)line->setVisibility((options & kLineInvisible) ? KoDb::kInvisible : KoDb::kVisible);
    done(line);
    return true;
}

// The block.

Tarn::ErrorStatus KoDbImpTable::loadBlockIntoPool()
{
    // The texts of the block give their fields back before the pool forgets them. Their field dictionaries stay
    // for the fields they show again: a field dictionary erased here would be made again under a new handle.
    textsKeepingFieldDictionaries.clear();
    // The last argument keeps the emptied dictionary, and the id is noted for
    // settleKeptFieldDictionaries.
    const auto takeBack = [this](const KoDbObjectId& id) {
        if (const BlockEntity open(id); auto* text = KoDbMText::cast(open.get())) {
            dropTextField(*text, true);
            textsKeepingFieldDictionaries.push_back(id);
        }
    };
    for (const KoTableEntityPool::Entry& entry : pool.entries(KoTableEntityPool::kMText))
        if (!entry.held)
            takeBack(entry.id);
    // Must follow the loop above: this removes whatever field the texts still show, which would
    // include the cells' own fields if they had not been given back.
    pool.releasePool(true);
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId(), KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return block.status();
    // Refills the pool in block order, so the first text taken again is the first text of the
    // block and keeps its handle.
    for (const KoDbObjectId& id : kodb::references::blockEntityIds(block.object())) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        if (entity.status() != Tarn::eOk)
            continue;
        const std::int32_t kind = kodb::entityKindOfClass(entity->isA());
        // takeBack opens the text for write, so the read open has to end first.
        if (kind == KoTableEntityPool::kMText && entity->hasFields()) {
            (void)entity.close();
            takeBack(id);
        }
        // Entities of kinds the pool does not know stay out of it. They are still in the block's
        // id list, so writeTableBlock erases them as leftovers.
        if (kind != 0)
            pool.addExisting(static_cast<std::uint32_t>(kind), id);
    }
    return Tarn::eOk;
}

// An MText in the block shows its field as its "TEXT" field: the cell's own is lent (the table keeps it), a copy is
// the MText's.
void KoDbImpTable::showBlockTextField(KoDbMText& text, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= blockTextFields.size())
        return;
    const auto& [fieldId, lent] = blockTextFields[static_cast<std::size_t>(index)];
    if (fieldId.isNull())
        return;
    KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForWrite);
    if (field.status() != Tarn::eOk)
        return;
    // Lending may leave the field with another owner. It is set back to the table, by which
    // dropTextField later recognises it as the table's.
    if (lent) {
        (void)kodb::fields::lendField(text, u"TEXT", *field.object());
        if (field->ownerId() != table()->objectId())
            (void)field->setOwnerId(table()->objectId());
    } else {
        KoDbObjectId id;
        (void)text.setField(u"TEXT", field.object(), id);
    }
}

// Writes what generation took from the pool into the table's block: new entities are appended,
// reused ones are changed in place, and the rest of the block is erased. A block that generation
// did not make is not overwritten; the table gets a new anonymous one. After a failed append the
// remaining entities are still written, and the last error is returned.
Tarn::ErrorStatus KoDbImpTable::writeTableBlock()
{
    KoDbTable& t = *table();
    KoDbDatabase* db = t.database();
    if (!db)
        return Tarn::eNotApplicable;
    std::vector<KoDbObjectId> remembered;
    KoDbObjectId target = blockId();
    const bool existing = target.isValid() && hasTableFlag(KoDbTable::kBlockGenerated);
    if (existing) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(target, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return block.status();
        remembered = kodb::references::blockEntityIds(block.object());
    } else {
        KoDbObjectPointer<KoDbBlockTable> blocks(db->blockTableId(), KoDb::kForWrite);
        if (blocks.status() != Tarn::eOk)
            return blocks.status();
        auto record = std::make_unique<KoDbBlockTableRecord>();
        (void)record->setName(u"*T");
        (void)record->setOrigin(KoGePoint3d());
        // Until the block table has taken the record, the unique pointer owns it and deletes it on
        // this return. Afterwards the record belongs to the database and is closed, not deleted.
        if (const Tarn::ErrorStatus status = blocks->add(target, record.get()); status != Tarn::eOk)
            return status;
        (void)record.release()->close();
        setTableFlag(KoDbTable::kBlockGenerated, true);
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(target, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return block.status();
    // Generation works in world coordinates and the block does not. If blockTransform() only moves
    // by (10, 5, 0), a text at (12, 4, 0) is stored at (2, -1, 0).
    const KoGeMatrix3d toBlock = blockTransform().inverse();
    const bool identity = toBlock.isEqualTo(KoGeMatrix3d::kIdentity);
    KoDbObjectId plotStyle;
    const KoDb::PlotStyleNameType plotStyleType = t.getPlotStyleNameId(plotStyle);
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::uint32_t kind : kKindOrder) {
        std::vector<KoTableEntityPool::Entry>& entries = pool.entries(kind);
        const std::int32_t used = pool.used(kind);
        for (std::int32_t i = 0; i < used && static_cast<std::size_t>(i) < entries.size(); ++i) {
            KoTableEntityPool::Entry& entry = entries[static_cast<std::size_t>(i)];
            if (entry.held) {
                KoDbEntity* entity = entry.held.get();
                if (!identity)
                    (void)entity->transformBy(toBlock);
                (void)entity->setPlotStyleName(plotStyleType, plotStyle, true);
                if (const Tarn::ErrorStatus added = block->appendKoDbEntity(entry.id, entity); added != Tarn::eOk) {
                    status = added;
                    continue;
                }
                // Done after appending because the mark needs the reference's database to register
                // its application.
                if (auto* reference = KoDbBlockReference::cast(entity))
                    markDrawnAsPlaced(*reference);
                // The index i is the one under which generateFragmentContents stored the field of
                // this text.
                if (kind == KoTableEntityPool::kMText)
                    showBlockTextField(*static_cast<KoDbMText*>(entity), i);
                (void)entry.held.release()->close();
            } else {
                const BlockEntity open(entry.id);
                KoDbEntity* entity = open.get();
                if (!entity)
                    continue;
                if (!identity)
                    (void)entity->transformBy(toBlock);
                (void)entity->setPlotStyleName(plotStyleType, plotStyle, true);
                if (auto* reference = KoDbBlockReference::cast(entity))
                    markDrawnAsPlaced(*reference);
                if (auto* text = KoDbMText::cast(entity))
                    showBlockTextField(*text, i);
                // Reused, so it must not be erased below. What is left in the list at the end was
                // in the block before and was not taken this time.
                remembered.erase(std::remove(remembered.begin(), remembered.end(), entry.id), remembered.end());
            }
        }
    }
    // What generation did not take again goes, and so does anything else placed into the block.
    for (const KoDbObjectId& id : remembered) {
        const BlockEntity open(id);
        KoDbEntity* entity = open.get();
        if (!entity)
            continue;
        // The field goes back to the table before the erase, which could otherwise take a field
        // still used by a cell with it.
        if (KoDbMText* text = KoDbMText::cast(entity))
            dropTextField(*text);
        (void)entity->erase();
    }
    (void)block.close();
    // The table is pointed at a new block only after it has been filled.
    if (!existing)
        (void)t.setBlockTableRecord(target);
    return status;
}

// Collects the block's entities that belong to a range of cells, by position alone, as the
// entities carry no cell of their own. kinds is a mask of pool kinds. Found ids are appended, so
// what the caller's array already holds stays.
Tarn::ErrorStatus KoDbImpTable::entitiesInCellRange(const KoCellRange& range, std::int32_t fragment,
                                                    KoArray<KoDbObjectId>& ids, std::uint32_t kinds) const
{
    if (table()->objectId().isNull() || blockId().isNull())
        return Tarn::eNotInDatabase;
    if (!KoCellRanges::isCellRange(range))
        return Tarn::eInvalidInput;
    if (fragment < 0)
        fragment = fragmentOfRow(range.topRow);
    // The rectangle of the range, in block coordinates along the table's axes.
    const KoGePoint3d first = rowStart(range.topRow, range.leftColumn, fragment);
    double width = 0.0;
    for (std::int32_t c = range.leftColumn; c <= range.rightColumn; ++c)
        width += mContent->columnWidth(c);
    const double height = rowRangeHeight(range.topRow, range.bottomRow);
    const KoGeVector3d across = mDirection;
    const KoGeVector3d down = rowAxis();
    // Brings a point from the block into world coordinates and measures it along the table's axes
    // from the first corner. In a range 10 wide and 4 high, offsets (10, 4) are inside and (12, 1)
    // is not. Distance along the normal is not tested.
    auto inside = [&](KoGePoint3d blockPoint) {
        KoGePoint3d world = blockPoint;
        world.transformBy(blockTransform());
        const KoGeVector3d v = world - first;
        const double x = v.dotProduct(across);
        const double y = v.dotProduct(down);
        return x >= -kBlockTolerance && x <= width + kBlockTolerance && y >= -kBlockTolerance &&
               y <= height + kBlockTolerance;
    };
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId(), KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return block.status();
    // References are matched by their insertion point, since a block's base point may lie outside
    // the cell that shows it. The expected points repeat the sum of corner and layout position
    // used by generateFragmentContents, taken into block coordinates.
    std::vector<KoGePoint3d> blockPositions;
    for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row)
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column)
            for (std::int32_t i = 0; i < mContent->numContents(row, column); ++i)
                if (mContent->contentType(row, column, i) == KoDb::kCellContentTypeBlock) {
                    const KoTableCellLayout& layout = const_cast<KoDbImpTable*>(this)->cellLayout(row, column);
                    if (static_cast<std::size_t>(i) < layout.contents.size()) {
                        KoGePoint3d at = cellCorner(row, column, fragment) + layout.contents[i].position;
                        at.transformBy(blockTransform().inverse());
                        blockPositions.push_back(at);
                    }
                }
    for (const KoDbObjectId& id : kodb::references::blockEntityIds(block.object())) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        if (entity.status() != Tarn::eOk)
            continue;
        bool counts = false;
        if (const KoDbLine* line = KoDbLine::cast(entity.object()); line && (kinds & KoTableEntityPool::kLine)) {
            // Both ends must be inside. A line on the border thus counts for the cells on either
            // side, while one joined over five columns does not count for a range of two.
            counts = inside(line->startPoint()) && inside(line->endPoint());
        } else if (const KoDbMText* text = KoDbMText::cast(entity.object());
                   text && (kinds & KoTableEntityPool::kMText)) {
            counts = inside(text->location());
            KoGePoint3dArray box;
            (void)text->getBoundingPoints(box);
            // Text that runs over the border of the range is left out; without bounding points the
            // location alone decides.
            for (int k = 0; counts && k < box.length(); ++k)
                counts = inside(box[k]);
        } else if (const KoDbSolid* solid = KoDbSolid::cast(entity.object());
                   solid && (kinds & KoTableEntityPool::kSolid)) {
            counts = true;
            for (std::int32_t k = 0; counts && k < 4; ++k) {
                KoGePoint3d point;
                (void)solid->getPointAt(k, point);
                counts = inside(point);
            }
        } else if (const KoDbBlockReference* reference = KoDbBlockReference::cast(entity.object());
                   reference && (kinds & KoTableEntityPool::kReference)) {
            for (const KoGePoint3d& at : blockPositions)
                counts = counts || at.isEqualTo(reference->position());
        }
        if (counts)
            ids.append(id);
    }
    return Tarn::eOk;
}
