// The grips of an MText with their own records: the box, and the width, height and column grips of a text with
// columns, placed from one scale's data so that every scale shows its own.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_services.h>

#include "foundation/basics/whole_append.h"
#include "objects/scales/annotation_grip_offer.h"
#include "text/entities/messages.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_imp.h"

#include <algorithm>
#include <cmath>
#include <memory>

using Change = kodb::text::TextLayoutCache::Change;

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// The values matter beyond naming a kind. moveGripPointsAt turns those below 10 into bits of a
// mask, gripsAt adds a box corner's index to kTopLeft, so 5 to 8 must keep the order in which
// corners() answers, and kinds from kColumnWidth on get a drawing callback of their own.
enum GripKind : std::int32_t {
    kLocation = 0,
    kOverallWidth = 1,
    kHeight = 2,
    kOppositeCorner = 3,
    kOppositeCornerOneColumn = 4,
    kTopLeft = 5,
    kTopRight = 6,
    kBottomLeft = 7,
    kBottomRight = 8,
    kColumnWidth = 9,
    kColumnHeight = 10,
    kColumnHeightUnset = 11,
};

// The axes and attachment parts of a data, turned for text that flows top to bottom.
struct Frame
{
    // Runs along the lines of text, with up square to it in the text's plane. A drag is split into
    // its parts along and across the text by a dot product with each of the two.
    KoGeVector3d x;
    KoGeVector3d up;
    int h = 0; // 0 left, 1 centre, 2 right
    int v = 0; // 0 top, 1 middle, 2 bottom
    // The share of the width that lies before the location, as fv is the share of the height above
    // it: 0, 0.5 or 1 for a position of 0, 1 or 2. A side is then fh widths back from the location
    // or 1 - fh widths onward.
    double fh = 0.0;
    double fv = 0.0;
};

Frame frameOf(const KoDbImpMText& m, const KoDbMTextObjectContextData& data)
{
    Frame f;
    f.x = data.direction();
    f.up = m.normal.crossProduct(f.x);
    // A direction parallel to the normal gives a zero vector, which has no unit length to be
    // brought to; it stays zero, and drawColumnGrip tests for that before it draws.
    if (!f.up.isZeroLength())
        f.up = f.up.normal();
    // An attachment outside 1 to 9 counts as top left. The nine values run row by row: 6 gives h =
    // 5 % 3 = 2 and v = 5 / 3 = 1, the right end of the middle row.
    const std::int32_t a = data.attachment() >= 1 && data.attachment() <= 9 ? data.attachment() : 1;
    f.h = (a - 1) % 3;
    f.v = (a - 1) / 3;
    // Lines that run downwards swap the roles of width and height. With x = (1, 0) and up = (0, 1)
    // the new x is (0, -1) and the new up (-1, 0); attachment 3, top right, goes from h = 2, v = 0
    // to h = 0, v = 2. The height then grows to the left from the location, and the callers need
    // no case for vertical text.
    if (m.resolvedFlowDirection() == KoDbMText::kTtoB) {
        const KoGeVector3d x = f.x;
        f.x = -f.up;
        f.up = -x;
        std::swap(f.h, f.v);
    }
    f.fh = f.h / 2.0;
    f.fv = f.v / 2.0;
    return f;
}

// The hint of a grip by its kind.
const char16_t* gripToolTip(KoDbGripData* grip)
{
    // The cast relies on this function being set on grips made by getGripPoints, whose data are
    // MTextGripAppData. On a grip with data of another type it would read foreign memory.
    const auto* record = grip ? static_cast<const MTextGripAppData*>(grip->appData()) : nullptr;
    if (!record)
        return nullptr;
    // The four corners of the box, kinds 5 to 8, have no case of their own and take the general
    // resize hint.
    switch (record->kind) {
    case kLocation: return kodb::messageText(kodb::msg::gripMove);
    case kOverallWidth: return kodb::messageText(kodb::msg::gripAllColumnsWidth);
    case kHeight: return kodb::messageText(kodb::msg::gripColumnsHeight);
    case kOppositeCorner: return kodb::messageText(kodb::msg::gripWidthAndHeight);
    case kOppositeCornerOneColumn: return kodb::messageText(kodb::msg::gripColumnWidthAndHeight);
    case kColumnWidth: return kodb::messageText(kodb::msg::gripColumnWidth);
    case kColumnHeight:
    case kColumnHeightUnset: return kodb::messageText(kodb::msg::gripThisColumnHeight);
    default: return kodb::messageText(kodb::msg::gripResize);
    }
}

// Grips from the column width on draw themselves: the entity draws them as long as it opens.
void drawColumnGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
                    const KoGePoint3d& imagePoint, std::int32_t gripSize)
{
    KoDbObjectPointer<KoDbMText> mtext(entityId, KoDb::kForRead);
    if (mtext.status() == Tarn::eOk)
        kodb::drawMTextAnnotationGrip(*mtext->mtextImp(), grip, draw, entityId, drawType, imagePoint, gripSize);
}

} // namespace

namespace kodb {

void drawMTextAnnotationGrip(const KoDbImpMText& text, KoDbGripData* grip, KoGiViewportDraw* draw,
                             const KoDbObjectId& entityId, std::int32_t drawType, const KoGePoint3d& imagePoint,
                             std::int32_t gripSize)
{
    const auto* record = grip ? static_cast<const MTextGripAppData*>(grip->appData()) : nullptr;
    if (!record || record->kind < kColumnWidth)
        return;
    text.drawColumnGrip(grip, draw, entityId, drawType, imagePoint, gripSize);
}

} // namespace kodb

// An arrow of two grip sizes that points the way the grip drags: along the text for the column width, across it
// for a column's height, away from the side the text is attached at.
void KoDbImpMText::drawColumnGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId&, std::int32_t,
                                  const KoGePoint3d&, std::int32_t gripSize) const
{
    const KoDbMTextObjectContextData* data = currentData();
    if (!grip || !draw || !data || gripSize <= 0)
        return;
    // The record is taken to be there, and of a column kind: drawMTextAnnotationGrip turns away
    // grips without one and those of lower kinds before it calls. Another caller must test the
    // same.
    const auto& record = *static_cast<const MTextGripAppData*>(grip->appData());
    KoGePoint2d pixels;
    draw->viewport().getNumPixelsInUnitSquare(grip->gripPoint(), pixels, true);
    // Written as a negated comparison so that a NaN is turned away along with zero and negative
    // values, before the division below.
    if (!(pixels.x > 0.0))
        return;
    // Pixels become drawing units at the grip's point, which keeps the arrow the same size on
    // screen at any zoom: a grip size of 5 at 20 pixels to the unit gives 2 * 5 / 20 = 0.5 units.
    const double size = 2.0 * gripSize / pixels.x;
    const Frame f = frameOf(*this, *data);
    const bool width = record.kind == kColumnWidth;
    // The arrow points to where the size grows. From a right attachment the column width grows
    // against x, from a bottom attachment the height grows up; in the other cases they grow along
    // x and down.
    KoGeVector3d along = width ? (f.h == 2 ? -f.x : f.x) : (f.v == 2 ? f.up : -f.up);
    KoGeVector3d across = width ? f.up : f.x;
    if (along.isZeroLength() || across.isZeroLength())
        return;
    along = along.normal() * (size / 2.0);
    across = across.normal() * (size / 2.0);
    const KoGePoint3d at = grip->gripPoint();
    // The tip, one tail, the notch between the tails and the other tail, in order round the
    // outline. With a size of 1 the tip lies 0.5 ahead of the grip's point, the tails 0.5 behind
    // it and 0.5 to either side, and the notch 0.25 behind it.
    const KoGePoint3d shape[4] = {at + along, at - along + across, at - along * 0.5, at - along - across};
    draw->subEntityTraits().setFillType(kKoGiFillAlways);
    (void)draw->geometry().polygon(4, shape);
    const KoDbDatabase* drawing = mtext()->database();
    if (drawing && drawing->fillmode()) {
        draw->subEntityTraits().setFillType(kKoGiFillNever);
        // A polyline does not close itself, so the first point comes again at the end.
        const KoGePoint3d outline[5] = {shape[0], shape[1], shape[2], shape[3], shape[0]};
        (void)draw->geometry().polyline(5, outline);
    }
}

// The points a stretch moves of a text with columns: the location, the height unless each column has its own, and
// the overall width of two columns or more.
Tarn::ErrorStatus KoDbImpMText::columnStretchPoints(KoGePoint3dArray& points) const
{
    const KoDbMTextObjectContextData* data = currentData();
    if (!data)
        return Tarn::eInvalidInput;
    if (data->columnType() == KoDbMText::kNoColumns)
        return Tarn::eNotApplicable;
    (void)layout();
    const Frame f = frameOf(*this, *data);
    const KoGePoint3d l = data->location();
    const double w = data->definedWidth();
    const double hh = data->definedHeight();
    kodb::WholeAppend stretched(points);
    stretched.add(l);
    // Without this point the overall width moves up from index 2 to index 1.
    // moveColumnStretchPoints reads the indices by the same condition, so the two must change
    // together.
    if (!(data->columnType() == KoDbMText::kDynamicColumns && !data->columnAutoHeight()))
        stretched.add(f.v == 2 ? l + f.up * hh : l - f.up * ((1.0 - f.fv) * hh));
    if (data->columnCount() >= 2)
        stretched.add(f.h == 2 ? l - f.x * w : l + f.x * ((1.0 - f.fh) * w));
    return stretched.status();
}

// The stretch points of a text with columns stand for grips: the location, the height (the overall width while
// each column has its own height) and the overall width.
Tarn::ErrorStatus KoDbImpMText::moveColumnStretchPoints(const KoArray<std::int32_t>& indices,
                                                        const KoGeVector3d& offset)
{
    const KoDbMTextObjectContextData* data = currentData();
    if (!data)
        return Tarn::eInvalidInput;
    const bool ownHeights = data->columnType() == KoDbMText::kDynamicColumns && !data->columnAutoHeight();
    // The indices are gathered as a set of bits, so an index given twice moves its point once.
    // Indices other than 0 to 2 are passed over, and a set left empty ends as a success with
    // nothing moved.
    std::uint32_t kinds = 0;
    for (int i = 0; i < indices.length(); ++i) {
        const std::int32_t index = indices[i];
        if (index == 0)
            kinds |= 1u << kLocation;
        else if (index == 1)
            kinds |= 1u << (ownHeights ? kOverallWidth : kHeight);
        else if (index == 2)
            kinds |= 1u << kOverallWidth;
    }
    if (kinds == 0)
        return Tarn::eOk;
    return moveGrips(kinds, {}, offset);
}

std::vector<std::pair<std::int32_t, KoGePoint3d>> KoDbImpMText::gripsAt(const KoDbMTextObjectContextData& data,
                                                                        std::vector<std::int32_t>* columns) const
{
    std::vector<std::pair<std::int32_t, KoGePoint3d>> grips;
    const KoGePoint3d l = data.location();
    // A text without width has no box to resize, so the location is its one grip; moveGrips makes
    // the same test and treats whatever it is given as a move.
    if (data.zeroWidth(heightAt(&data))) {
        grips.emplace_back(kLocation, l);
        return grips;
    }
    const Frame f = frameOf(*this, data);
    if (data.columnType() != KoDbMText::kNoColumns) {
        const double w = data.definedWidth();
        const double hh = data.definedHeight();
        const double cw = data.columnWidth();
        const double g = data.columnGutter();
        const std::int32_t n = data.columnCount();
        // The step from the location to the far side of a given height: all of it up from a bottom
        // attachment, all of it down from the top, half of it down from the middle. A height of 6
        // gives +6, -6 and -3 along up.
        const auto acrossBy = [&](double height) { return f.v == 2 ? f.up * height : -f.up * ((1.0 - f.fv) * height); };
        // The end of the overall width that lies away from the location: the left end for a right
        // attachment, otherwise the right end, which is half a width off when the attachment is
        // centred.
        const KoGePoint3d far = f.h == 2 ? l - f.x * w : l + f.x * ((1.0 - f.fh) * w);
        grips.emplace_back(kLocation, l);
        // Sits one column width from the side where the columns start, or from the right side for
        // a right attachment. Centred, with a width of 10 and columns of 4, that is x * (5 - 4) =
        // 1 before the location.
        grips.emplace_back(kColumnWidth, f.h == 2 ? l - f.x * cw : l - f.x * (w * f.fh - cw));
        if (data.columnType() == KoDbMText::kDynamicColumns && !data.columnAutoHeight()) {
            KoGePoint3d at = l - f.x * (w * f.fh);
            for (std::int32_t i = 0; i < n; ++i) {
                // The loop walks the places from left to right along x, while k is the column that
                // fills the place. With three columns and reversed flow the places hold columns 2,
                // 1 and 0.
                const std::int32_t k = data.columnFlowReversed() ? n - 1 - i : i;
                const double s = data.columnHeight(k);
                // A positive height was set for the column itself. Zero stands for the defined
                // height of the whole text, and a negative value gives its size without counting
                // as set, which the grip's kind records. moveColumnHeights reads the heights by
                // the same rule.
                const double t = s > 0.0 ? s : (s == 0.0 ? hh : -s);
                grips.emplace_back(s > 0.0 ? kColumnHeight : kColumnHeightUnset, at + f.x * (cw / 2.0) + acrossBy(t));
                // Filled in step with the column grips, since the grip's pair has no room for the
                // column; getGripPoints takes the numbers off in the same order.
                if (columns)
                    columns->push_back(k);
                at += f.x * (cw + g);
            }
        } else {
            grips.emplace_back(n > 1 ? kOppositeCorner : kOppositeCornerOneColumn, far + acrossBy(hh));
            grips.emplace_back(kHeight, l + acrossBy(hh));
        }
        if (n >= 2)
            grips.emplace_back(kOverallWidth, far);
        return grips;
    }
    const std::vector<KoGePoint3d> box = corners(&data);
    if (box.empty())
        return grips;
    const std::int32_t a = data.attachment();
    // Attachments 1, 3, 7 and 9 lie on a corner of the box, at index 0 to 3. The location grip
    // then takes that corner's place, so no two grips share a point: top left gives four grips,
    // while middle centre gives a location and four corners.
    const int atCorner = a == 1 ? 0 : a == 3 ? 1 : a == 7 ? 2 : a == 9 ? 3 : -1;
    if (atCorner < 0)
        grips.emplace_back(kLocation, l);
    for (int i = 0; i < static_cast<int>(box.size()); ++i)
        grips.emplace_back(i == atCorner ? kLocation : kTopLeft + i, box[static_cast<std::size_t>(i)]);
    return grips;
}

Tarn::ErrorStatus KoDbMText::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                           std::int32_t) const
{
    const KoDbAnnotativeObjectPE* annotativePe = KoDbAnnotativeObjectPE::of(this);
    if (!annotativePe)
        return Tarn::eNotImplementedYet;
    const KoDbImpMText& m = *mtextImp();
    // Frees the records of an earlier call. Grips handed out by that call must not be used any
    // more, because their data point into this cache.
    m.gripCache.clear();
    std::vector<const KoDbMTextObjectContextData*> representations;
    const KoDbDatabase* drawing = database();
    if (!drawing)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            drawing = host->workingDatabase();
    const bool annotative = annotativePe->annotative(const_cast<KoDbMText*>(this));
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this);
    const KoDbContextDataSubManager* scales =
        pe ? pe->getContextDataSubManager(this, kAnnotationScales, true, true) : nullptr;
    // In a layout an annotative text shows a representation for each of its scales, and each gets
    // grips. Otherwise the current data alone is used. The casts may leave null entries, which the
    // loop below skips.
    if (annotative && drawing && !drawing->tilemode() && scales && scales->numContexts(false) > 0) {
        for (int i = 0; i < scales->numContexts(false); ++i)
            representations.push_back(KoDbMTextObjectContextData::cast(scales->getContextData(i, false)));
    } else {
        representations.push_back(m.currentData());
    }
    // A paper-oriented text in a layout moves only by its location.
    const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(this);
    const bool paperInLayout =
        drawing && !drawing->tilemode() && paper && paper->paperOrientation(const_cast<KoDbMText*>(this));
    KoArray<AnnotationGripAppData*> records;
    // Marks where the caller's own grips end, so that a failure takes back what this call added
    // and nothing else.
    const int before = grips.length();
    const std::size_t cached = m.gripCache.size();
    const auto shortOfMemory = [&] {
        // The records stay the cache's; only the grips go.
        records.setLogicalLength(0);
        kodb::takeBackAnnotationGrips(records, 0, grips, before);
        m.gripCache.resize(cached);
        return Tarn::eOutOfMemory;
    };
    for (const KoDbMTextObjectContextData* data : representations) {
        if (!data)
            continue;
        // A layout writes its measured sizes to the current data, so it must come before gripsAt
        // reads them. The data of other scales are read as they stand.
        if (data == m.currentData())
            (void)m.layout();
        std::vector<std::int32_t> columns;
        std::size_t column = 0;
        const std::vector<std::pair<std::int32_t, KoGePoint3d>> made =
            paperInLayout ? std::vector<std::pair<std::int32_t, KoGePoint3d>>{{kLocation, data->location()}}
                          : m.gripsAt(*data, &columns);
        // A data always has its location among its grips: none means that its corners found no memory.
        if (made.empty())
            return shortOfMemory();
        for (const auto& [kind, point] : made) {
            auto record = std::make_unique<MTextGripAppData>();
            record->index = static_cast<std::int32_t>(m.gripCache.size());
            record->point = point;
            record->kind = kind;
            if (kind == kColumnHeight || kind == kColumnHeightUnset)
                record->column = column < columns.size() ? columns[column++] : 0;
            record->value = kind;
            record->isDefault = data->isDefaultContextData();
            // Each record owns a scale of its own, bound to the data's scale.
            std::unique_ptr<KoDbObjectContext> own(data->context());
            // The record becomes the owner and `own` must then let go, or the scale would be freed
            // twice. A context that is no annotation scale stays with `own` and is freed; its
            // record has no scale, and moveGripPointsAt does not filter it out.
            if (auto* scale = KoDbAnnotationScale::cast(own.get())) {
                record->scale.reset(scale);
                (void)own.release();
            }
            if (!kodb::offerAnnotationGrip(records, grips, record.get()))
                return shortOfMemory();
            grips.last()->setToolTipFunc(&gripToolTip);
            if (kind >= kColumnWidth)
                grips.last()->setViewportDraw(&drawColumnGrip);
            // The cache takes the record over only after the grip was accepted; until then the
            // local pointer frees it on a failure. Moving the pointer leaves the record at its
            // address, so the grip's data stay valid.
            m.gripCache.push_back(std::move(record));
        }
    }
    return Tarn::eOk;
}

void KoDbMText::gripStatus(std::int32_t status)
{
    // Destroys the records, after which the data pointers of the grips handed out lead nowhere.
    // Other statuses keep them.
    if (status == 1)
        mtextImp()->gripCache.clear();
}

// Only the grips of the current scale move.
Tarn::ErrorStatus KoDbMText::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    assertWriteEnabled();
    if (appData.isEmpty())
        return Tarn::eOk;
    KoDbImpMText& m = *mtextImp();
    const KoDbMTextObjectContextData* current = m.currentData();
    if (!current)
        return Tarn::eInvalidInput;
    // context() hands over an object that the caller must free, so it is held here for as long as
    // its scale is compared with those of the records.
    const std::unique_ptr<KoDbObjectContext> context(current->context());
    const auto* scale = KoDbAnnotationScale::cast(context.get());
    std::uint32_t kinds = 0;
    std::vector<std::int32_t> heightColumns;
    for (int i = 0; i < appData.length(); ++i) {
        const auto* record = static_cast<const MTextGripAppData*>(appData[i]);
        if (!record)
            continue;
        // A record of another scale is left out. When either side has no scale there is nothing to
        // compare, and the record counts.
        if (scale && record->scale && !record->scale->matchScaleId(scale->uniqueIdentifier()))
            continue;
        // Heights of columns travel as a list of column numbers, since a bit could not say which
        // column is meant. The other kinds become bits, and the range test keeps the shift within
        // the mask.
        if (record->kind == kColumnHeight || record->kind == kColumnHeightUnset)
            heightColumns.push_back(record->column);
        else if (record->kind >= 0 && record->kind < 10)
            kinds |= 1u << record->kind;
    }
    return m.moveGrips(kinds, heightColumns, offset);
}

namespace {

/// What moving a set of grips does to the box: the changes of its width, its height and its columns' width, and
/// how far its location follows.
struct BoxChange
{
    double width = 0.0;
    double height = 0.0;
    double columnWidth = 0.0;
    double locationX = 0.0;
    double locationY = 0.0;
};

/// The change that a set of grip kinds makes of an offset along the frame; false for a set that moves nothing.
bool boxChangeOf(std::uint32_t kinds, const Frame& f, double dx, double dy, BoxChange& c)
{
    // How far the location follows a moved side: all of it on its own side, half of it from the middle when the
    // host keeps the middle.
    const double half = kodb::mtextHalfResize() ? 0.5 : 0.0;
    // The location follows a side it lies on. For a centred text whose right side is dragged by 4,
    // the width grows by 4: with half at 0.5 the location moves by 2 and the left side stays, with
    // 0 the location stays and both sides move out by 2.
    const double left = f.h == 0 ? dx : f.h == 1 ? dx * half : 0.0;
    const double right = f.h == 2 ? dx : f.h == 1 ? dx * half : 0.0;
    const double top = f.v == 0 ? dy : f.v == 1 ? dy * half : 0.0;
    const double bottom = f.v == 2 ? dy : f.v == 1 ? dy * half : 0.0;
    // The sets must match exactly. A combination not listed below, such as two corners on a
    // diagonal, makes the function answer false.
    const auto is = [kinds](std::initializer_list<int> set) {
        std::uint32_t bits = 0;
        for (const int k : set)
            bits |= 1u << k;
        return kinds == bits;
    };
    // The grip lies on the side away from the location, so for a right attachment it is the left
    // side, and a drag of -3 along x widens the text by 3.
    const double widthOpposite = f.h == 2 ? -dx : dx;
    const double heightOpposite = f.v == 2 ? dy : -dy;
    // Three selected corners act as the one between the other two: top left, top right and bottom
    // left resize like top left alone. A drag of (-2, 1) there adds 2 to the width and 1 to the
    // height, and a top left location moves by (-2, 1) with it.
    if (is({kTopLeft}) || is({kTopLeft, kTopRight, kBottomLeft}))
        c = {-dx, dy, 0.0, left, top};
    else if (is({kTopRight}) || is({kTopLeft, kTopRight, kBottomRight}))
        c = {dx, dy, 0.0, right, top};
    else if (is({kBottomLeft}) || is({kTopLeft, kBottomLeft, kBottomRight}))
        c = {-dx, -dy, 0.0, left, bottom};
    else if (is({kBottomRight}) || is({kTopRight, kBottomLeft, kBottomRight}))
        c = {dx, -dy, 0.0, right, bottom};
    else if (is({kTopLeft, kTopRight}))
        c = {0.0, dy, 0.0, 0.0, top};
    else if (is({kBottomLeft, kBottomRight}))
        c = {0.0, -dy, 0.0, 0.0, bottom};
    else if (is({kTopLeft, kBottomLeft}))
        c = {-dx, 0.0, 0.0, left, 0.0};
    else if (is({kTopRight, kBottomRight}))
        c = {dx, 0.0, 0.0, right, 0.0};
    else if (is({kOverallWidth}))
        c.width = widthOpposite;
    else if (is({kHeight}))
        c.height = heightOpposite;
    else if (is({kOppositeCorner}))
        c = {widthOpposite, heightOpposite, 0.0, 0.0, 0.0};
    else if (is({kOppositeCornerOneColumn}))
        c = {0.0, heightOpposite, widthOpposite, 0.0, 0.0};
    else if (is({kColumnWidth}))
        c.columnWidth = widthOpposite;
    else
        return false;
    return true;
}

/// A new defined width; the columns keep their width and the gutters take the change.
void changeWidth(KoDbImpMText& m, KoDbMTextObjectContextData* data, double change, std::int32_t count)
{
    const double width = data->definedWidth();
    double newWidth = width + change;
    // Static columns cannot be pushed into each other: the width stops where the gutters would be
    // gone.
    if (data->columnType() == KoDbMText::kStaticColumns)
        newWidth = std::max(newWidth, count * data->columnWidth());
    if (newWidth <= 0.0 || newWidth == width)
        return;
    (void)data->setDefinedWidth(newWidth);
    m.markChanged(Change::kDefinedWidth);
    if (data->columnType() != KoDbMText::kNoColumns && count >= 2) {
        // The change is taken from the new width, not from the offset, because the limit above may
        // have cut it. Three columns of 4 with gutters of 1 are 14 wide; at 20 each of the two
        // gutters takes 6 / 2 = 3 and becomes 4. The count of two or more also keeps the division
        // from zero.
        const double gutter = std::max(0.0, data->columnGutter() + (newWidth - width) / (count - 1));
        if (gutter != data->columnGutter())
            (void)data->setColumnGutter(gutter);
    }
    m.markChanged(Change::kColumns);
}

/// A new width of the columns, no narrower than the text is high.
void changeColumnWidth(KoDbImpMText& m, KoDbMTextObjectContextData* data, double change, std::int32_t count)
{
    const double width = data->definedWidth();
    double columnWidth = std::max(m.heightAt(data), data->columnWidth() + change);
    double gutter = data->columnGutter();
    if (data->columnType() == KoDbMText::kStaticColumns && count >= 2) {
        // Static columns keep the overall width: the gutters give or take what the columns do.
        if (count * columnWidth >= width) {
            columnWidth = width / count;
            gutter = 0.0;
        } else {
            gutter = (width - count * columnWidth) / (count - 1);
        }
        (void)data->setColumnGutter(gutter);
    }
    if (columnWidth != data->columnWidth())
        (void)data->setColumnWidth(columnWidth);
    // A single column is the whole text, so its width is the overall width too.
    if (count == 1 && columnWidth != width)
        (void)data->setDefinedWidth(columnWidth);
    m.markChanged(Change::kColumns | Change::kDefinedWidth);
}

/// The heights of the named dynamic columns, moved by the offset up the frame.
void moveColumnHeights(KoDbImpMText& m, KoDbMTextObjectContextData* data, const std::vector<std::int32_t>& columns,
                       const Frame& f, double dy)
{
    for (const std::int32_t k : columns) {
        const double s = data->columnHeight(k);
        const double t = s > 0.0 ? s : (s == 0.0 ? data->definedHeight() : -s);
        const double moved = std::max(0.0, f.v == 2 ? t + dy : t - dy);
        // A height that was not set counts as zero here, so dragging such a column stores the new
        // height and makes it a set one: from -3, a drag of 2 downwards under a top attachment
        // stores 5. A result of 0 leaves it unset.
        if (moved != std::max(s, 0.0))
            (void)data->setColumnHeight(k, moved);
    }
    m.markChanged(Change::kColumns);
}

} // namespace

Tarn::ErrorStatus KoDbImpMText::moveGrips(std::uint32_t kinds, const std::vector<std::int32_t>& heightColumns,
                                          const KoGeVector3d& offset)
{
    KoDbMTextObjectContextData* data = currentData();
    if (!data)
        return Tarn::eInvalidInput;
    if (data->zeroWidth(heightAt(data)))
        kinds = 1u << kLocation;
    const std::uint32_t corners = (1u << kTopLeft) | (1u << kTopRight) | (1u << kBottomLeft) | (1u << kBottomRight);
    // The location wins over whatever else is selected, and all four corners together mean the
    // same: the text moves as a whole by the full offset. The resizes below use only the parts of
    // the offset along the frame's two axes.
    if ((kinds & (1u << kLocation)) != 0 || kinds == corners) {
        markChanged(Change::kLocation);
        return data->xlateLocation(offset);
    }
    const Frame f = frameOf(*this, *data);
    const double dy = offset.dotProduct(f.up);
    BoxChange c;
    // boxChangeOf runs first so that c is filled even when column heights are to be moved as well.
    // A set it does not know is no error: without column heights nothing changes and nothing is
    // marked.
    if (!boxChangeOf(kinds, f, offset.dotProduct(f.x), dy, c) && heightColumns.empty())
        return Tarn::eOk;
    if (c.locationX != 0.0 || c.locationY != 0.0) {
        markChanged(Change::kLocation);
        (void)data->xlateLocation(f.x * c.locationX + f.up * c.locationY);
    }
    // A defined height of 0 leaves the size to the text, so the drag starts from the height it
    // really has: at an actual height of 8, a change of 2 gives 10 and not 2.
    if (c.height != 0.0 && data->definedHeight() == 0.0)
        (void)data->setDefinedHeight(data->actualHeight());
    std::int32_t count = data->columnCount();
    // Dynamic columns that have not counted themselves yet take the count of their layout.
    if (c.width != 0.0 && count == 0 && data->columnType() == KoDbMText::kDynamicColumns)
        if (const kodb::text::TextLayout* laid = layout())
            count = laid->columnCount();
    const bool hasColumns = data->columnType() != KoDbMText::kNoColumns;
    // At most one of these three steps runs, and a change of the overall width goes first. The
    // defined height stands apart below, because a corner grip changes it together with a width.
    if (c.width != 0.0)
        changeWidth(*this, data, c.width, count);
    else if (c.columnWidth != 0.0 && hasColumns)
        changeColumnWidth(*this, data, c.columnWidth, count);
    else if (!heightColumns.empty() && data->columnType() == KoDbMText::kDynamicColumns && !data->columnAutoHeight())
        moveColumnHeights(*this, data, heightColumns, f, dy);
    // A side dragged past the opposite one stops at a height of 0 rather than going negative.
    const double newHeight = std::max(0.0, data->definedHeight() + c.height);
    if (c.height != 0.0 && newHeight != data->definedHeight()) {
        (void)data->setDefinedHeight(newHeight);
        markChanged(Change::kDefinedHeight);
    }
    return Tarn::eOk;
}
