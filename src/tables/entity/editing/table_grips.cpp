// The grips of a table: the edges and fill handle of a sub-selection, or the origin of every fragment, the corners
// of the first, the column boundaries and the bottoms of the fragments, each with what a move of it does to the
// sizes of the rows and columns, the table's position and its breaks.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/values/value.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>

#include "foundation/basics/message.h"
#include "foundation/basics/whole_append.h"
#include "tables/entity/messages.h"
#include "tables/entity/table_imp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

enum GripKind : std::int32_t {
    kSelectionTop = 0,
    kSelectionRight = 1,
    kSelectionBottom = 2,
    kSelectionLeft = 3,
    kFillHandle = 4,
    kFragmentOrigin = 5,
    kTopRight = 6,
    kBottomRight = 7,
    kBottomLeft = 8,
    kColumnBoundary = 9,
    kFragmentBottom = 10,
};

constexpr std::uint32_t kGlyphGripFlags = 516;
constexpr std::uint32_t kScaleGripFlag = 0x100;

// The one text buffer of the tips, which also holds the fill preview of a drag of the fill handle.
// Thread rule: tips are asked for and grips dragged on the thread that edits the tables; nothing else touches it.
KoString& tipText()
{
    static KoString text;
    return text;
}

// Thread rule: as the tip text.
KoString& fillPreviewText()
{
    static KoString text;
    return text;
}

std::int64_t identifierOf(const KoDbObjectContext* context)
{
    const auto* scale = KoDbAnnotationScale::cast(context);
    return scale ? scale->uniqueIdentifier() : -1;
}

const char16_t* tableGripToolTip(KoDbGripData* grip)
{
    const auto* record = grip ? static_cast<const KoTableGripRecord*>(grip->appData()) : nullptr;
    if (!record)
        return nullptr;
    KoDbObjectPointer<KoDbTable> table(record->table, KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return nullptr;
    // While the fill handle is dragged its tip is what the fill would give.
    if (record->kind == kFillHandle && !fillPreviewText().isEmpty()) {
        tipText() = fillPreviewText();
        return tipText().kwszPtr();
    }
    return kodbTableEditMessage(table.object(), record);
}

// The hot fill handle lets its drag go on.
Tarn::ErrorStatus fillHandleHot(KoDbGripData*, const KoDbObjectId&, std::int32_t)
{
    return Tarn::eOk;
}

// The colour of the table's own grip glyphs: the fill handle and the fragment bottoms always the library's, the
// corners the host's colour for table grips where it names one.
KoCmEntityColor glyphColor(std::int32_t kind)
{
    const KoCmEntityColor own(0, 191, 255);
    if (kind == kFillHandle || kind == kFragmentBottom)
        return own;
    const KoDbHostPreferences* prefs = getPrefsVariable();
    const std::int16_t code = prefs ? prefs->tableGripColor : 1000;
    KoCmEntityColor color;
    if (code == 0)
        (void)color.setColorMethod(KoCmEntityColor::kByBlock);
    else if (code == 256)
        (void)color.setColorMethod(KoCmEntityColor::kByLayer);
    else if (code == 257)
        (void)color.setColorMethod(KoCmEntityColor::kNone);
    else if ((code >= -255 && code <= 255) || code == -32700)
        (void)color.setColorIndex(code);
    else
        return own;
    return color;
}

// Whether an annotative table's grip shows where it is drawn: in model space at the current annotation scale
// unless every scale shows; in a layout viewport where the grip's representation shows.
bool gripShowsAtScale(const KoDbTable& table, KoGiViewportDraw* draw, const KoTableGripRecord& record)
{
    KoDbDatabase* db = KoDbImpTable::of(&table)->drawing();
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(&table);
    const bool force = pe && pe->forceAnnoAllVisible(const_cast<KoDbTable*>(&table));
    if (db->tilemode())
        return force || db->annoAllVisible() ||
               static_cast<std::int64_t>(db->cannoscaleId().asValue()) == record.scale->uniqueIdentifier();
    return kodbIsAnnotationGripVisibleInViewport(const_cast<KoDbTable*>(&table), draw, &record);
}

// The glyphs: the fill handle a square turned by 45 degrees, the corners and fragment bottoms a triangle that points
// the way the grip moves the table's edge; outlined, and filled for a plain draw while fills show.
void drawGlyph(const KoDbImpTable& t, KoGiViewportDraw& draw, const KoTableGripRecord& record, std::int32_t drawType,
               std::int32_t gripSize)
{
    const KoGePoint3d at = record.point;
    KoGePoint2d density;
    draw.viewport().getNumPixelsInUnitSquare(at, density, false);
    if (density.x <= 0.0 || density.y <= 0.0)
        return;
    const double size = gripSize / std::max(density.x, density.y);
    const KoGeVector3d x = t.columnAxis();
    const KoGeVector3d down = t.rowAxis();
    std::vector<KoGePoint3d> corners;
    if (record.kind == kFillHandle) {
        corners = {at + x * size, at + down * size, at - x * size, at - down * size};
    } else {
        KoGeVector3d along = record.kind == kTopRight ? x : record.kind == kBottomRight ? (x + down).normal() : down;
        const KoGeVector3d across = t.normal().crossProduct(along).normal() * size;
        corners = {at - across, at + along * (2.0 * size), at + across};
    }
    KoGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setTrueColor(glyphColor(record.kind));
    KoDbDatabase* db = t.drawing();
    if (drawType == 0 && db && db->fillmode()) {
        traits.setFillType(kKoGiFillAlways);
        (void)draw.geometry().polygon(static_cast<std::uint32_t>(corners.size()), corners.data());
        traits.setFillType(kKoGiFillNever);
    }
    corners.push_back(corners.front());
    (void)draw.geometry().polyline(static_cast<std::uint32_t>(corners.size()), corners.data(), nullptr, -1);
}

// The viewport draw of the table's glyph grips: a grip of an annotative table only where its representation shows.
void tableGripViewportDraw(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                           std::int32_t drawType, const KoGePoint3d&, std::int32_t gripSize)
{
    const auto* record = grip ? static_cast<KoTableGripRecord*>(grip->appData()) : nullptr;
    if (!record || !draw)
        return;
    KoDbObjectPointer<KoDbTable> table(entityId.isNull() ? record->table : entityId, KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return;
    const KoDbImpTable& t = *KoDbImpTable::of(table.object());
    if ((grip->flags() & kScaleGripFlag) && t.drawing() && record->scale &&
        !gripShowsAtScale(*table.object(), draw, *record))
        return;
    KoTableGripRecord shown;
    shown.kind = record->kind;
    shown.point = grip->gripPoint();
    drawGlyph(t, *draw, shown, drawType, gripSize);
}

} // namespace

const char16_t* kodbTableEditMessage(const KoDbTable* table, const KoTableGripRecord* record)
{
    if (!table || !record)
        return nullptr;
    KoString& tip = tipText();
    switch (record->kind) {
    case kFillHandle: tip = kodb::messageText(kodb::msg::tableGripFill); break;
    case kFragmentOrigin: tip = kodb::messageText(kodb::msg::tableGripMove); break;
    case kTopRight: tip = kodb::messageText(kodb::msg::tableGripWidth); break;
    case kBottomRight: tip = kodb::messageText(kodb::msg::tableGripWidthAndHeight); break;
    case kBottomLeft: tip = kodb::messageText(kodb::msg::tableGripHeight); break;
    case kColumnBoundary: tip = kodb::messageText(kodb::msg::tableGripColumnWidth); break;
    case kFragmentBottom:
        if (table->isBreakEnabled()) {
            const KoString height = KoValue(table->breakHeight(record->fragment)).format(u"%lu6");
            const KoString text(kodb::messageText(kodb::msg::tableGripBreakHeight));
            const int at = text.find(u"%s");
            if (at < 0) {
                tip = text;
            } else {
                tip = text.substr(0, at);
                tip.append(height).append(text.substr(at + 2, -1));
            }
        } else {
            tip = kodb::messageText(kodb::msg::tableGripBreak);
        }
        break;
    default: tip = KoString(); break;
    }
    return tip.kwszPtr();
}

// A grip of the whole table may be selected everywhere but in a layout viewport that does not show its annotative
// representation.
bool KoDbTableSelectGrip::SelectGrip(KoDbEntity* entity, KoGiViewportDraw* draw, void* appData) const
{
    auto* table = KoDbTable::cast(entity);
    if (!table || !KoDbImpTable::of(table)->isAnnotativeTable())
        return true;
    const KoDbDatabase* db = KoDbImpTable::of(table)->drawing();
    if (!db || db->tilemode() || !draw || draw->viewportObjectId().isNull())
        return true;
    const auto* record = static_cast<const KoTableGripRecord*>(appData);
    if (!record || !record->scale)
        return false;
    return kodbIsAnnotationGripVisibleInViewport(table, draw, record);
}

// The records.

void KoDbImpTable::recycleGripRecords()
{
    for (auto& record : gripRecords) {
        record->scale.reset();
        freeGripRecords.push_back(std::move(record));
    }
    gripRecords.clear();
}

KoTableGripRecord* KoDbImpTable::takeGripRecord()
{
    std::unique_ptr<KoTableGripRecord> record;
    if (freeGripRecords.empty()) {
        record = std::make_unique<KoTableGripRecord>();
    } else {
        record = std::move(freeGripRecords.front());
        freeGripRecords.erase(freeGripRecords.begin());
        record->kind = 0;
        record->fragment = 0;
        record->column = -1;
        record->table = KoDbObjectId::kNull;
        record->scale.reset();
        record->isDefault = false;
    }
    gripRecords.push_back(std::move(record));
    return gripRecords.back().get();
}

Tarn::ErrorStatus KoDbImpTable::moveFragment(std::int32_t fragment, const KoGePoint3d& origin)
{
    KoDbTable& t = *table();
    recordUndo(kUndoBreaks);
    const KoGeVector3d d = origin - fragmentOrigin(fragment);
    const bool alone = fragment > 0 && breaks && (breaks->options & KoDb::kTableBreakEnableBreaking) &&
                       (breaks->options & KoDb::kTableBreakAllowManualPositions);
    if (alone) {
        const KoGePoint3d position = tablePosition();
        const std::int32_t count = static_cast<std::int32_t>(fragments.size());
        std::vector<KoGeVector3d> kept;
        for (std::int32_t j = fragment + 1; j < count; ++j)
            kept.push_back(fragmentOrigin(j) - position);
        if (const Tarn::ErrorStatus status = t.setBreakOffset(fragment, fragmentOrigin(fragment) + d - position);
            status != Tarn::eOk)
            return status;
        for (std::int32_t j = fragment + 1; j < count; ++j)
            (void)t.setBreakOffset(j, kept[static_cast<std::size_t>(j - fragment - 1)]);
    } else {
        (void)t.setPosition(tablePosition() + d);
    }
    markAllCellsChanged();
    markChanged();
    return Tarn::eOk;
}

// The request.

Tarn::ErrorStatus KoDbTable::getGripPoints(KoGePoint3dArray&, KoArray<std::int32_t>&, KoArray<std::int32_t>&) const
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                           std::int32_t) const
{
    assertReadEnabled();
    KoDbImpTable& t = *tableImp();
    if (t.editCell.isValid())
        return Tarn::eNotApplicable;
    t.recycleGripRecords();
    fillPreviewText() = KoString();
    const bool annotative = t.isAnnotativeTable();
    // In model space the grips are made once; in a layout once per annotation scale of the table.
    std::vector<const KoDbAnnotScaleObjectContextData*> scales;
    const KoDbDatabase* drawing = t.drawing();
    if (annotative && drawing && !drawing->tilemode()) {
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this);
        const KoDbContextDataSubManager* manager =
            pe ? pe->getContextDataSubManager(this, kAnnotationScales, true, true) : nullptr;
        for (int i = 0; manager && i < manager->numContexts(false); ++i)
            if (const auto* data = KoDbAnnotScaleObjectContextData::cast(manager->getContextData(i, false)))
                scales.push_back(data);
    }
    if (scales.empty())
        scales.push_back(t.currentScaleData());

    const KoGeVector3d x = t.columnAxis();
    const KoGeVector3d down = t.rowAxis();
    const double width = t.tableWidth();
    const KoGePoint3d insertion = t.tablePosition();
    kodb::WholeHandout handed(grips);
    for (const KoDbAnnotScaleObjectContextData* data : scales) {
        const double s = KoDbImpTable::scaleOf(data);
        const KoGeMatrix3d toDisplay =
            annotative && s != 0.0 ? KoGeMatrix3d::scaling(1.0 / s, insertion) : KoGeMatrix3d::kIdentity;
        auto add = [&](std::int32_t kind, const KoGePoint3d& point, std::int32_t fragment, std::int32_t column) {
            KoTableGripRecord* record = t.takeGripRecord();
            record->kind = kind;
            record->fragment = fragment;
            record->column = column;
            record->table = objectId();
            if (annotative && data) {
                std::unique_ptr<KoDbObjectContext> context(data->context());
                if (KoDbAnnotationScale::cast(context.get()))
                    record->scale.reset(static_cast<KoDbAnnotationScale*>(context.release()));
                record->isDefault = data->isDefaultContextData();
            }
            auto* grip = new KoDbGripData(toDisplay * point, record);
            grip->setToolTipFunc(&tableGripToolTip);
            const bool glyph = kind == kFillHandle || kind == kTopRight || kind == kBottomRight ||
                               kind == kBottomLeft || kind == kFragmentBottom;
            if (glyph) {
                grip->setViewportDraw(&tableGripViewportDraw);
                grip->setFlags(annotative ? kGlyphGripFlags | kScaleGripFlag : kGlyphGripFlags);
                if (kind == kFillHandle) {
                    grip->setHotGripFunc(&fillHandleHot);
                    grip->setRightClickFunc(&tableFillGripRtClk);
                }
            } else if (annotative) {
                grip->setViewportDraw(&kodbDrawAnnotationGripSquare);
                grip->setFlags(kScaleGripFlag);
            }
            (void)handed.add(grip);
        };
        if (KoCellRanges::isValid(t.subSelection)) {
            const std::int32_t f = t.subSelectionFragment;
            KoGePoint3dArray c;
            double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
            if (const Tarn::ErrorStatus status = t.rangeOutline(t.subSelection, f, x0, x1, y0, y1, &c);
                status != Tarn::eOk) {
                if (status != Tarn::eOutOfMemory)
                    continue;
                handed.undo();
                t.recycleGripRecords();
                return status;
            }
            add(kSelectionTop, c[0] + (c[1] - c[0]) / 2, f, -1);
            add(kSelectionRight, c[1] + (c[2] - c[1]) / 2, f, -1);
            add(kSelectionBottom, c[3] + (c[2] - c[3]) / 2, f, -1);
            add(kSelectionLeft, c[0] + (c[3] - c[0]) / 2, f, -1);
            add(kFillHandle, c[2], f, -1);
            continue;
        }
        const std::int32_t count = std::max<std::int32_t>(1, static_cast<std::int32_t>(t.fragments.size()));
        const bool breaking = t.breaks && (t.breaks->options & KoDb::kTableBreakEnableBreaking);
        const bool laterBottoms = breaking && (t.breaks->options & KoDb::kTableBreakAllowManualHeights);
        for (std::int32_t f = 0; f < count; ++f) {
            const KoGePoint3d origin = t.fragmentOrigin(f);
            const double h = t.fragmentHeight(f);
            add(kFragmentOrigin, origin, f, -1);
            if (f == 0 || laterBottoms)
                add(kFragmentBottom, origin + x * (width / 2) + down * h, f, -1);
            if (f != 0)
                continue;
            add(kTopRight, origin + x * width, f, -1);
            add(kBottomRight, origin + x * width + down * h, f, -1);
            add(kBottomLeft, origin + down * h, f, -1);
            const KoGePoint3d lower = origin + down * t.content()->rowHeight(0);
            double at = 0.0;
            for (std::int32_t k = 0; k <= t.columns(); ++k) {
                add(kColumnBoundary, lower + x * at, f, k);
                if (k < t.columns())
                    at += t.content()->columnWidth(k);
            }
        }
    }
    // A grip the caller's list had no room for takes back the others: none is handed out, no record is kept.
    if (!handed.whole()) {
        t.recycleGripRecords();
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::getStretchPoints(KoGePoint3dArray&) const
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbTable::moveStretchPointsAt(const KoArray<std::int32_t>&, const KoGeVector3d&)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbTable::moveGripPointsAt(const KoArray<std::int32_t>&, const KoGeVector3d&)
{
    return Tarn::eOk;
}

void KoDbTable::gripStatus(std::int32_t status)
{
    KoDbBlockReference::gripStatus(status);
    if (status == 0)
        fillPreviewText() = KoString();
}

// The move.

namespace {

// The sizes of a line of columns or rows changed evenly by a total, none below its minimum; with clamp every one
// at its minimum.
void spreadSizes(KoDbImpTable& t, bool columns, std::int32_t first, std::int32_t last, double total, bool clamp)
{
    KoDbTable& table = *t.table();
    const std::int32_t count = last - first + 1;
    if (count <= 0)
        return;
    for (std::int32_t i = first; i <= last; ++i) {
        const double minimum = columns ? table.minimumColumnWidth(i) : table.minimumRowHeight(i);
        const double size = columns ? t.content()->columnWidth(i) : t.content()->rowHeight(i);
        const double wanted = clamp ? minimum : std::max(minimum, size + total / count);
        (void)(columns ? t.setColumnWidthChecked(i, wanted) : t.setRowHeightChecked(i, wanted));
    }
}

// The drag of the fill handle: the columns (rows) that the drag passes by at least a quarter of their size are
// filled from the selection, or cleared when it goes back over the selection, and the selection grows over them.
Tarn::ErrorStatus dragFillHandle(KoDbImpTable& t, std::int32_t fragment, const KoGeVector3d& offset)
{
    KoDbTable& table = *t.table();
    const KoCellRange sel = t.subSelection;
    if (!KoCellRanges::isCellRange(sel))
        return Tarn::eOk;
    const double along = offset.dotProduct(t.columnAxis());
    const double across = offset.dotProduct(t.rowAxis());
    const bool horizontal = std::fabs(along) >= std::fabs(across);
    const double drag = horizontal ? along : across;
    const bool negative = drag < 0.0;
    const double length = std::fabs(drag);
    std::int32_t start = horizontal ? sel.rightColumn : sel.bottomRow;
    std::int32_t end = 0;
    if (horizontal) {
        end = negative ? 0 : t.columns() - 1;
    } else {
        end = negative ? 0 : t.rows() - 1;
        for (const KoCellRange& range : t.fragmentRowRanges(fragment))
            if (range.topRow <= sel.topRow && sel.topRow <= range.bottomRow)
                end = negative ? range.topRow : range.bottomRow;
    }
    if (!negative)
        ++start;
    const std::int32_t step = negative ? -1 : 1;
    double counted = 0.0;
    std::int32_t last = -1;
    for (std::int32_t i = start; negative ? i >= end : i <= end; i += step) {
        const double size = horizontal ? t.content()->columnWidth(i) : t.content()->rowHeight(i);
        if (length < counted + size / 4)
            break;
        counted += size;
        last = i;
    }
    t.setState(KoDbTable::kDragRedrawOff, table.database() == nullptr);
    if (last < 0)
        return Tarn::eOk;
    const std::int32_t first = horizontal ? sel.leftColumn : sel.topRow;
    const std::int32_t own = horizontal ? sel.rightColumn : sel.bottomRow;
    std::int32_t from = start;
    std::int32_t to = last;
    bool inside = false;
    if (negative) {
        inside = last >= first;
        from = last;
        to = inside ? own : first - 1;
    }
    KoCellRange target = sel;
    if (horizontal) {
        target.leftColumn = from;
        target.rightColumn = to;
    } else {
        target.topRow = from;
        target.bottomRow = to;
    }
    std::uint32_t option = kodbTableFillMode() | (horizontal ? KoDb::kTableFillRow : 0u);
    if (negative)
        option |= KoDb::kTableFillReverse;
    // A drag copy outside a drawing only tells what the fill would give.
    if (!table.database())
        return t.fillCells(target, sel, option, &fillPreviewText());
    if (const Tarn::ErrorStatus status = table.fill(target, sel, static_cast<KoDb::TableFillOption>(option));
        status != Tarn::eOk)
        return status;
    KoCellRange grown{std::min(sel.topRow, target.topRow), std::min(sel.leftColumn, target.leftColumn),
                      std::max(sel.bottomRow, target.bottomRow), std::max(sel.rightColumn, target.rightColumn)};
    if (inside) {
        const std::int32_t kept = std::max(first, from - 1);
        (horizontal ? grown.rightColumn : grown.bottomRow) = kept;
        (horizontal ? grown.leftColumn : grown.topRow) = first;
    }
    return table.setSubSelection(grown);
}

} // namespace

Tarn::ErrorStatus KoDbTable::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& displayOffset,
                                              std::int32_t)
{
    if (appData.isEmpty() || !appData[0])
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpTable& t = *tableImp();
    double s = 1.0;
    std::int64_t current = -1;
    const bool annotative = t.isAnnotativeTable();
    if (annotative) {
        const KoDbAnnotScaleObjectContextData* data = t.currentScaleData();
        if (!data)
            return Tarn::eOk;
        s = KoDbImpTable::scaleOf(data);
        const std::unique_ptr<KoDbObjectContext> context(data->context());
        current = identifierOf(context.get());
    }
    const auto* first = static_cast<const KoTableGripRecord*>(appData[0]);
    const std::int32_t fragmentCount = std::max<std::int32_t>(1, static_cast<std::int32_t>(t.fragments.size()));
    if (first->fragment < 0 || first->fragment >= fragmentCount)
        return Tarn::eInvalidInput;
    const std::int32_t columns = t.columns();
    const std::int32_t rows = t.rows();
    for (int i = 0; i < appData.length(); ++i) {
        const auto* record = static_cast<const KoTableGripRecord*>(appData[i]);
        if (record && (record->fragment < 0 || record->fragment >= fragmentCount || record->column > columns))
            return Tarn::eInvalidInput;
    }
    const KoGePoint3d origin = t.fragmentOrigin(first->fragment);
    // Sizes are measured along the table's own axes, which a rotation turns with the table.
    const KoGeVector3d x = t.columnAxis();
    const KoGeVector3d down = t.rowAxis();
    const double width = t.tableWidth();
    const double height = t.fragmentHeight(first->fragment);
    const double allRows = t.tableHeight();

    for (int i = 0; i < appData.length(); ++i) {
        const auto* record = static_cast<const KoTableGripRecord*>(appData[i]);
        if (!record)
            continue;
        if (annotative && identifierOf(record->scale.get()) != current)
            continue;
        const KoGeVector3d offset = record->kind == kFragmentOrigin ? displayOffset : displayOffset * s;
        const double dx = offset.dotProduct(x);
        const double dy = offset.dotProduct(down);
        switch (record->kind) {
        case kFragmentOrigin:
            (void)t.moveFragment(record->fragment, t.fragmentOrigin(record->fragment) + offset);
            break;
        case kTopRight:
        case kBottomRight:
        case kBottomLeft: {
            if (record->kind != kBottomLeft) {
                const KoGePoint3d corner = origin + x * width + offset;
                const bool clamp =
                    corner.distanceTo(origin) < minimumTableWidth() || (corner - origin).dotProduct(x) <= 0.0;
                spreadSizes(t, true, 0, columns - 1, width + dx - width, clamp);
            }
            if (record->kind != kTopRight) {
                const KoGePoint3d corner = origin + down * height + offset;
                const bool clamp =
                    corner.distanceTo(origin) < minimumTableHeight() || (corner - origin).dotProduct(down) <= 0.0;
                spreadSizes(t, false, 0, rows - 1, height + dy - height, clamp);
            }
            break;
        }
        case kFragmentBottom: {
            if (!isBreakEnabled())
                (void)enableBreak(true);
            const KoGePoint3d moved = t.fragmentOrigin(record->fragment) + x * (width / 2) +
                                      down * t.fragmentHeight(record->fragment) + offset;
            const double h = std::min((moved - t.fragmentOrigin(record->fragment)).dotProduct(down), allRows);
            if (h > 0.0)
                (void)setBreakHeight(record->fragment, h);
            break;
        }
        case kColumnBoundary: {
            const std::int32_t k = record->column;
            if (k < 0)
                break;
            KoDbTableContent& c = *t.content();
            if (k == 0) {
                const double w0 = c.columnWidth(0);
                const double minimum = minimumColumnWidth(0);
                const double moved = w0 - dx < minimum ? w0 - minimum : dx;
                (void)t.setColumnWidthChecked(0, w0 - moved);
                (void)t.moveFragment(0, t.fragmentOrigin(0) + x * moved);
            } else if (k < columns && !kodb::platform::controlKeyDown()) {
                const double left = c.columnWidth(k - 1);
                const double right = c.columnWidth(k);
                const double minLeft = minimumColumnWidth(k - 1);
                const double minRight = minimumColumnWidth(k);
                double newLeft = left + dx;
                double newRight = right - dx;
                if (newRight < minRight) {
                    newRight = minRight;
                    newLeft = left + right - minRight;
                } else if (newLeft < minLeft) {
                    newLeft = minLeft;
                    newRight = left + right - minLeft;
                }
                (void)t.setColumnWidthChecked(k - 1, newLeft);
                (void)t.setColumnWidthChecked(k, newRight);
            } else {
                const double left = c.columnWidth(k - 1);
                (void)t.setColumnWidthChecked(k - 1, std::max(minimumColumnWidth(k - 1), left + dx));
            }
            break;
        }
        case kSelectionTop:
        case kSelectionRight:
        case kSelectionBottom:
        case kSelectionLeft: {
            if (!KoCellRanges::isValid(t.subSelection))
                break;
            const KoCellRange r = t.subSelection;
            double minHeight = 0.0;
            double minWidth = 0.0;
            for (std::int32_t row = r.topRow; row <= r.bottomRow; ++row)
                for (std::int32_t column = 0; column < columns; ++column)
                    minHeight = std::max(minHeight, t.minimumCellHeight(row, column));
            for (std::int32_t column = r.leftColumn; column <= r.rightColumn; ++column)
                for (std::int32_t row = 0; row < rows; ++row)
                    minWidth = std::max(minWidth, t.minimumCellWidth(row, column));
            const bool vertical = record->kind == kSelectionTop || record->kind == kSelectionBottom;
            const bool leading = record->kind == kSelectionTop || record->kind == kSelectionLeft;
            double extent = 0.0;
            if (vertical) {
                extent = t.rowRangeHeight(r.topRow, r.bottomRow);
            } else {
                for (std::int32_t column = r.leftColumn; column <= r.rightColumn; ++column)
                    extent += t.content()->columnWidth(column);
            }
            const double along = vertical ? dy : dx;
            double moved = leading ? -along : along;
            // The moved edge keeps the least extent from the opposite edge, on its own side.
            const double minimum = vertical ? minHeight : minWidth;
            if (extent + moved < minimum)
                moved = minimum - extent;
            const std::int32_t count = vertical ? r.bottomRow - r.topRow + 1 : r.rightColumn - r.leftColumn + 1;
            for (std::int32_t index = vertical ? r.topRow : r.leftColumn;
                 index <= (vertical ? r.bottomRow : r.rightColumn); ++index) {
                const double size = vertical ? t.content()->rowHeight(index) : t.content()->columnWidth(index);
                (void)(vertical ? t.setRowHeightChecked(index, size + moved / count)
                                : t.setColumnWidthChecked(index, size + moved / count));
            }
            if (leading)
                (void)t.moveFragment(0, t.fragmentOrigin(0) - (vertical ? down : x) * moved);
            break;
        }
        case kFillHandle:
            if (const Tarn::ErrorStatus status = dragFillHandle(t, record->fragment, offset); status != Tarn::eOk)
                return status;
            break;
        default: break;
        }
    }
    t.markChanged();
    return Tarn::eOk;
}
