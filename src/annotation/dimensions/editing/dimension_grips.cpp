// Grips and stretch points of the dimensions: which points each kind offers, and what moving them does to the
// defining points, to the points of one scale and to the text. Moving every grip of a kind moves the whole
// dimension, every scale included.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/aligned_dimension_imp.h"
#include "annotation/dimensions/kinds/arc_dimension_imp.h"
#include "annotation/dimensions/kinds/ordinate_dimension_imp.h"
#include "database/header/dimension_variable_codes.h"
#include "foundation/basics/whole_append.h"
#include "objects/scales/annotation_grip_offer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Bits of the jog record's flags. Bit 1 decides whether the symbol is offered as a grip; bit 2 is
// added once its grip has been moved, so flags of 1 become 3.
constexpr std::int32_t kJogShown = 1;
constexpr std::int32_t kJogPositionGiven = 2;

bool holds(const std::vector<std::int32_t>& indices, std::int32_t index)
{
    return std::find(indices.begin(), indices.end(), index) != indices.end();
}

// Whether the indices name every grip from 0 to last, which moves the whole dimension.
bool namesEveryGrip(const std::vector<std::int32_t>& indices, std::int32_t last)
{
    // A quick refusal of short lists, not the whole test: {0, 0, 1, 2} with last 3 has four
    // entries and still fails below, as 3 is missing. Indices beyond last do no harm.
    if (static_cast<std::int32_t>(indices.size()) < last + 1)
        return false;
    for (std::int32_t i = 0; i <= last; ++i)
        if (!holds(indices, i))
            return false;
    return true;
}

// Keeps the order and any duplicates, so the kinds' move functions see the list just as the caller
// gave it.
std::vector<std::int32_t> indicesOf(const KoArray<std::int32_t>& indices)
{
    std::vector<std::int32_t> all;
    for (int i = 0; i < indices.length(); ++i)
        all.push_back(indices[i]);
    return all;
}

} // namespace

// The helpers of every kind

KoGeVector3d KoDbImpDimension::offsetInPlane(const KoGeVector3d& offset) const
{
    // Turns a world offset into the plane's coordinates: x and y lie in the dimension's plane, and
    // z is the part along the normal, by which the elevation changes.
    return KoGeMatrix3d::worldToPlane(normal) * offset;
}

void KoDbImpDimension::moveText(KoDbDimensionObjectContextData& data, const KoGeVector3d& offset,
                                bool placedByHand) const
{
    // The text location is a 2D point in the plane, so the offset is converted first and its part
    // along the normal is dropped. Callers must pass the world offset; one already in the plane
    // would be turned twice.
    const KoGeVector3d inPlane = offsetInPlane(offset);
    const KoGePoint2d text = data.textLocation();
    (void)data.setTextLocation(KoGePoint2d(text.x + inPlane.x, text.y + inPlane.y), placedByHand);
}

void KoDbImpDimension::moveEveryText(const KoGeVector3d& offset) const
{
    // False is passed because the text goes along with the whole dimension here, which does not
    // count as placing it by hand.
    for (KoDbDimensionObjectContextData* data : everyScale())
        moveText(*data, offset, false);
}

std::int32_t KoDbImpDimension::dimtmoveAt(const KoDbDimensionObjectContextData& data) const
{
    // An override held by the scale itself wins over the dimension's override and the style, so
    // two scales of one dimension can answer differently.
    if (data.hasOverride(kodb::dimvar::kDimtmove))
        return data.dimtmove();
    kodb::HeaderValue value;
    // A variable that cannot be read counts as 0, the setting under which the text follows the
    // dimension line in the aligned kinds.
    if (kodb::getOverride(dimension(), kodb::dimvar::kDimtmove, value, true) != Tarn::eOk)
        return 0;
    return value.integer;
}

// A kind that does not override this offers no grips, and the move function below refuses to move
// any.
void KoDbImpDimension::gripPoints(const KoDbDimensionObjectContextData*, std::vector<KoGePoint3d>&) const {}

Tarn::ErrorStatus KoDbImpDimension::moveGripsInContext(KoDbDimensionObjectContextData*,
                                                       const std::vector<std::int32_t>&, const KoGeVector3d&, bool)
{
    // Callers touch the scale's data after eOk alone, so this answer also keeps them from using a
    // null pointer.
    return Tarn::eInvalidInput;
}

// The entry operations

Tarn::ErrorStatus KoDbDimension::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                               KoArray<std::int32_t>&) const
{
    // The points are those of the current scale. The two integer arrays are left as they came, and
    // a failed append is the one error reported.
    std::vector<KoGePoint3d> grips;
    dimensionImp()->gripPoints(dimensionImp()->currentData(), grips);
    kodb::WholeAppend handed(points);
    handed.addAll(grips);
    return handed.status();
}

Tarn::ErrorStatus KoDbDimension::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                               std::int32_t) const
{
    KoDbImpDimension& d = *dimensionImp();
    // Answered before annotationGrips is touched, so records handed out earlier stay alive on this
    // path.
    if (!d.isAnnotationObject())
        return Tarn::eNotImplementedYet;
    // The dimension owns the records that grips refer to. Clearing them ends the life of those
    // from an earlier call, whose pointers must not be used afterwards.
    d.annotationGrips.clear();
    const KoDbDatabase* drawing = database();
    if (!drawing && kodbHostApplicationServices())
        drawing = kodbHostApplicationServices()->workingDatabase();
    std::vector<KoDbDimensionObjectContextData*> scales;
    // Outside a drawing, or with tilemode on, the current scale alone offers grips; otherwise all
    // the dimension's scales do. The current data may be null, which addContextGripData takes as
    // nothing to offer.
    if (!drawing || drawing->tilemode())
        scales.push_back(d.currentData());
    else
        scales = d.everyScale();
    // The caller's array may hold entries already; this length marks where those end, so a failure
    // takes back no more than this call added.
    const int before = grips.length();
    for (const KoDbDimensionObjectContextData* data : scales)
        if (const Tarn::ErrorStatus status = d.addContextGripData(grips, data); status != Tarn::eOk) {
            // The records of the scales already done have moved to annotationGrips, so there are
            // none to pass here. The grips are taken back first, while the records they refer to
            // still exist, and clearing the list then frees those.
            KoArray<AnnotationGripAppData*> none;
            kodb::takeBackAnnotationGrips(none, 0, grips, before);
            d.annotationGrips.clear();
            return status;
        }
    return Tarn::eOk;
}

// One grip record per grip of the scale, tagged with the scale; the dimension keeps the records it hands out.
Tarn::ErrorStatus KoDbImpDimension::addContextGripData(KoArray<KoDbGripData*>& grips,
                                                       const KoDbDimensionObjectContextData* data)
{
    // A missing scale is no failure: the dimension simply has no grips for it.
    if (!data)
        return Tarn::eOk;
    // The context is owned here and has to outlive the loop, as each record is made from it.
    const std::unique_ptr<KoDbObjectContext> context(data->context());
    std::vector<KoGePoint3d> points;
    gripPoints(data, points);
    KoArray<AnnotationGripAppData*> records;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The position in the list becomes the record's index, which comes back through
        // moveGripPointsAt into moveGripsInContext. The order in which gripPoints pushes its
        // points is therefore part of the contract with each kind's enum.
        std::unique_ptr<AnnotationGripAppData> record(
            createAnnoAppData(static_cast<std::int32_t>(i), points[i], context.get(), data->isDefaultContextData()));
        record->value = 1;
        // The local pointer keeps the record until it has been accepted, so a refused one is freed
        // on return. The start of this scale's grips is found by counting back: with 7 grips and 3
        // records it is 4.
        if (!kodb::offerAnnotationGrip(records, grips, record.get())) {
            kodb::takeBackAnnotationGrips(records, 0, grips, grips.length() - records.length());
            return Tarn::eOutOfMemory;
        }
        (void)record.release();
    }
    // Ownership passes to the dimension once the whole scale has succeeded, so a scale that fails
    // half way leaves nothing in annotationGrips.
    for (int i = 0; i < records.length(); ++i)
        annotationGrips.emplace_back(records[i]);
    return Tarn::eOk;
}

// Only the grips of the current scale move.
Tarn::ErrorStatus KoDbDimension::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                  std::int32_t)
{
    assertWriteEnabled();
    KoDbImpDimension& d = *dimensionImp();
    KoDbDimensionObjectContextData* data = d.currentData();
    // Without current data there is no scale to match, so no index is gathered and the null data
    // is left for moveGripsInContext to refuse.
    const std::unique_ptr<KoDbObjectContext> context(data ? data->context() : nullptr);
    const auto* scale = KoDbAnnotationScale::cast(context.get());
    std::vector<std::int32_t> indices;
    for (int i = 0; i < appData.length(); ++i) {
        const auto* record = static_cast<const AnnotationGripAppData*>(appData[i]);
        // Grips of several scales may be selected together. A record is matched by its scale's
        // unique identifier, not by pointer, because the context used here is a separate object
        // from the one the record was made with.
        if (record && scale && record->scale && record->scale->matchScaleId(scale->uniqueIdentifier()))
            indices.push_back(record->index);
    }
    // When no record matches, the list is empty, and the kinds that accept the data answer eOk
    // without moving anything.
    return d.moveGripsInContext(data, indices, offset, false);
}

void KoDbDimension::gripStatus(std::int32_t status)
{
    // Frees the records behind the grips handed out, so their application data must not be passed
    // to moveGripPointsAt after this.
    if (status == 1)
        dimensionImp()->annotationGrips.clear();
}

Tarn::ErrorStatus KoDbDimension::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpDimension& d = *dimensionImp();
    KoDbDimensionObjectContextData* data = d.currentData();
    const Tarn::ErrorStatus status = d.moveGripsInContext(data, indicesOf(indices), offset, false);
    // The data is used after eOk alone: a kind gives that answer once it has cast the data to its
    // own context type, which also rules out null.
    if (status == Tarn::eOk)
        (void)data->setRecomputeDimBlock(true);
    return status;
}

Tarn::ErrorStatus KoDbDimension::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    // Stretch points are the grip points, in the same order, so moveStretchPointsAt can share the
    // indices and the move functions. The two arrays exist just to fill the parameters.
    return getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbDimension::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpDimension& d = *dimensionImp();
    KoDbDimensionObjectContextData* data = d.currentData();
    // True marks a stretch, which changes how the text's index is treated: the angular kinds leave
    // the text alone, and the aligned kinds do not mark it as placed by hand when other points
    // move with it.
    const Tarn::ErrorStatus status = d.moveGripsInContext(data, indicesOf(indices), offset, true);
    if (status == Tarn::eOk)
        (void)data->setRecomputeDimBlock(true);
    return status;
}

// The aligned and rotated kinds: the origins, the dimension line's two ends, the text and the jog symbol.

namespace {

// The grips of the aligned and rotated kinds, in the order they are offered.
enum AlignedGrip : std::int32_t {
    // The values are positions in the list that KoDbImpAlignedDimension::gripPoints builds, so the
    // enum and the pushes there have to change together.
    kAlignedOrigin1,
    kAlignedOrigin2,
    kAlignedLineFarEnd,
    kAlignedLinePoint,
    kAlignedText,
    // Last because it is offered only while the symbol is shown; the indices before it stay the
    // same either way.
    kAlignedJog,
};

struct JogRecord
{
    // Zero stands for no jog record, and the move functions then leave the jog alone.
    std::int32_t flags = 0;
    KoGePoint3d position;
};

JogRecord jogOf(const KoDbImpDimension& d)
{
    JogRecord jog;
    // A fresh record is returned instead of jog, so nothing a failed read may have written to it
    // gets out.
    if (!kodbGetDimJogSymbolPosition(d.dimension(), jog.flags, jog.position))
        return JogRecord{};
    return jog;
}

} // namespace

void KoDbImpAlignedDimension::gripPoints(const KoDbDimensionObjectContextData* data,
                                         std::vector<KoGePoint3d>& points) const
{
    const auto* aligned = KoDbAlignedDimensionObjectContextData::cast(data);
    // Both kinds share this function; the rotated one differs in how the line's far end is found,
    // and in going on without aligned data, from a default line point.
    const auto* rotated = dynamic_cast<const KoDbImpRotatedDimension*>(this);
    if (!aligned && !rotated)
        return;
    const KoGePoint3d line = aligned ? aligned->dimLinePoint() : KoGePoint3d();
    // The far end of the dimension line: the spacing of the origins, along the line's direction for a rotated one.
    KoGeVector3d span = offsetInPlane(xLine1Point - xLine2Point);
    // Origins at different elevations must not lift the far end out of the plane of the line
    // point.
    span.z = 0.0;
    if (rotated) {
        // Projects the spacing of the origins onto the line's direction. With rotation 0, origins
        // (3, 4) and (0, 0) and a line point at (0, 6), the spacing (3, 4) becomes (3, 0) and the
        // far end is (3, 6).
        const double along = span.x * std::cos(rotated->rotation) + span.y * std::sin(rotated->rotation);
        span = KoGeVector3d(along * std::cos(rotated->rotation), along * std::sin(rotated->rotation), 0.0);
    }
    points.push_back(xLine1Point);
    points.push_back(xLine2Point);
    points.push_back(line + planeToWorld() * span);
    // The stored line point is the end on the second origin's side, since the far end is reached
    // from it by the vector from the second origin to the first.
    points.push_back(line);
    points.push_back(toWorld(data ? data->textLocation() : KoGePoint2d()));
    const JogRecord jog = jogOf(*this);
    // A hidden jog adds no point, so the list has five entries without it and six with it.
    if (jog.flags & kJogShown)
        points.push_back(jog.position);
}

namespace {

// Far below the largest double (about 1.8e308): the product of two such values is at most 1e300, so the squares,
// sums and products of a few of them with unit factors that a grip is made of stay finite.
constexpr double kSurelySmall = 1e150;

bool isSurelySmall(double value)
{
    return std::fabs(value) <= kSurelySmall; // false for NaN
}

bool isSurelySmall(const KoGePoint3d& point)
{
    return isSurelySmall(point.x) && isSurelySmall(point.y) && isSurelySmall(point.z);
}

} // namespace

// What the grips above are made of: the origins, the scale's dimension-line point and text, the elevation, the
// plane of the normal, the jog symbol's place where it is shown, and for the rotated kind the rotation. Only the
// plane of the world is taken as surely sound; any other normal has the grips worked out.
bool KoDbImpAlignedDimension::gripsSurelyFinite(const KoDbDimensionObjectContextData* data) const
{
    const auto* aligned = KoDbAlignedDimensionObjectContextData::cast(data);
    // Compared exactly: a normal that is off by a rounding error answers false, which costs the
    // caller the full calculation but never gives a wrong yes.
    const bool worldPlane = normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0;
    if (!aligned || !worldPlane || !isSurelySmall(elevation) || !isSurelySmall(xLine1Point) ||
        !isSurelySmall(xLine2Point) || !isSurelySmall(aligned->dimLinePoint()))
        return false;
    const KoGePoint2d text = data->textLocation();
    if (!isSurelySmall(text.x) || !isSurelySmall(text.y))
        return false;
    const JogRecord jog = jogOf(*this);
    // The jog's place counts only while it is shown, as gripPoints leaves it out otherwise.
    return !(jog.flags & kJogShown) || isSurelySmall(jog.position);
}

bool KoDbImpRotatedDimension::gripsSurelyFinite(const KoDbDimensionObjectContextData* data) const
{
    // The rotation needs to be finite but not small: it enters the grips through its sine and
    // cosine alone, which stay within -1 and 1.
    return std::isfinite(rotation) && KoDbImpAlignedDimension::gripsSurelyFinite(data);
}

Tarn::ErrorStatus KoDbImpAlignedDimension::moveGripsInContext(KoDbDimensionObjectContextData* data,
                                                              const std::vector<std::int32_t>& indices,
                                                              const KoGeVector3d& offset, bool stretch)
{
    auto* aligned = KoDbAlignedDimensionObjectContextData::cast(data);
    if (!aligned)
        return Tarn::eInvalidInput;
    const bool rotated = dynamic_cast<const KoDbImpRotatedDimension*>(this) != nullptr;
    // Indices 0 to 4 are enough for a whole move. The jog's index is not asked for, since the jog
    // may be hidden; it is carried along below in either case.
    if (indices.size() >= 5 && namesEveryGrip(indices, kAlignedText)) {
        xLine1Point += offset;
        xLine2Point += offset;
        // Each scale has a dimension-line point of its own, while the origins above are shared by
        // all the scales and move once.
        for (KoDbDimensionObjectContextData* scale : everyScale())
            if (auto* line = KoDbAlignedDimensionObjectContextData::cast(scale))
                (void)line->offsetDimLinePoint(offset);
        // The jog keeps its flags here: being carried with the dimension is not the same as being
        // placed through its own grip.
        JogRecord jog = jogOf(*this);
        if (jog.flags != 0)
            (void)kodbSetDimJogSymbolPosition(dimension(), jog.flags, jog.position + offset);
        // The elevation changes by the part of the offset along the normal: with normal (0, 0, 1)
        // and offset (1, 2, 5) it grows by 5.
        elevation += offsetInPlane(offset).z;
        moveEveryText(offset);
        markContextsForRecompute(true);
        return Tarn::eOk;
    }
    // These keep shared things from moving twice. Both line grips, for example, move the one
    // stored line point, so {2, 3} without a guard would shift it by double the offset.
    bool textMoved = false;
    bool lineMoved = false;
    bool jogMoved = false;
    bool ownPointMoved = false;
    for (const std::int32_t index : indices) {
        switch (index) {
        case kAlignedOrigin1:
        case kAlignedOrigin2:
            (index == kAlignedOrigin1 ? xLine1Point : xLine2Point) += offset;
            ownPointMoved = true;
            break;
        case kAlignedLineFarEnd:
        case kAlignedLinePoint: {
            // The other end of the line has been handled already, or this index is a duplicate.
            if (lineMoved)
                break;
            lineMoved = true;
            // When an aligned dimension's line runs through its second origin, moving the first
            // origin and the line's far end together must leave the line point where it is: it
            // coincides with the second origin, which is not moving. The far end follows by
            // itself, as it is worked out from the origins.
            const bool keepsLine = !rotated && aligned->defTextLocation() && indices.size() == 2 &&
                                   holds(indices, kAlignedOrigin1) && holds(indices, kAlignedLineFarEnd) &&
                                   xLine2Point.isEqualTo(aligned->dimLinePoint());
            if (keepsLine)
                break;
            (void)aligned->offsetDimLinePoint(offset);
            // Text away from its default place is carried along when dimtmove is 0; text at its
            // default place needs no move here. Setting textMoved keeps a later text index in the
            // same list from shifting it again.
            if (dimtmoveAt(*aligned) == 0 && !aligned->defTextLocation() && !textMoved) {
                moveText(*aligned, offset, false);
                textMoved = true;
            }
            break;
        }
        case kAlignedText:
            if (textMoved)
                break;
            textMoved = true;
            // Moved by its grip, the text counts as placed by hand. In a stretch it does so only
            // when it is the sole index: a stretch of {4} passes true, a stretch of {0, 4} passes
            // false.
            moveText(*aligned, offset, !(stretch && indices.size() > 1));
            (void)aligned->setRecomputeDimBlock(true);
            break;
        case kAlignedJog: {
            if (jogMoved)
                break;
            jogMoved = true;
            (void)aligned->offsetDimLinePoint(offset);
            const JogRecord jog = jogOf(*this);
            if (jog.flags != 0) {
                // From now on the symbol's place is marked as given. The old position is still in
                // jog, and the text calculation below relies on that.
                std::int32_t flags = jog.flags | kJogPositionGiven;
                (void)kodbSetDimJogSymbolPosition(dimension(), flags, jog.position + offset);
            }
            if (!aligned->defTextLocation()) {
                // The text stays on the line from the jog to the text, both moved.
                const KoGeVector3d inPlane = offsetInPlane(offset);
                // The calculation runs in the plane: a is the moved jog, and d leads from it to
                // the moved text.
                const KoGePoint3d jogAt = toPlane(jog.position);
                const KoGePoint2d old = aligned->textLocation();
                const double ax = jogAt.x + inPlane.x;
                const double ay = jogAt.y + inPlane.y;
                const double dx = old.x + inPlane.x - ax;
                const double dy = old.y + inPlane.y - ay;
                // This is the squared length, which is what the projection divides by. It is 0
                // when jog and text coincide, and t = 0 then puts the text on the jog.
                const double length = dx * dx + dy * dy;
                // Drops the old text location onto the line through a along d. With the jog at (0,
                // 0) and the text at (4, 0), an offset of (0, 2) gives t = 1 and the text (4, 2);
                // an offset of (1, 0) gives t = 0.75 and the text stays at (4, 0). The text thus
                // follows across the line but does not slide along it.
                const double t = length > 0.0 ? ((old.x - ax) * dx + (old.y - ay) * dy) / length : 0.0;
                (void)aligned->setTextLocation(KoGePoint2d(ax + t * dx, ay + t * dy), false);
            }
            break;
        }
        default: return Tarn::eInvalidInput;
        }
    }
    // The origins are shared by all the scales, so moving one makes every scale's data out of
    // date. The line point and the text belong to the one scale that was passed in.
    if (ownPointMoved)
        markContextsForRecompute(true);
    return Tarn::eOk;
}

// The ordinate kind: the feature, the leader's end, the origin and the text.

namespace {

enum OrdinateGrip : std::int32_t {
    // The same order as the pushes in KoDbImpOrdinateDimension::gripPoints, which the indices
    // refer to.
    kOrdinateFeature,
    kOrdinateLeaderEnd,
    kOrdinateOrigin,
    kOrdinateText,
};

} // namespace

void KoDbImpOrdinateDimension::gripPoints(const KoDbDimensionObjectContextData* data,
                                          std::vector<KoGePoint3d>& points) const
{
    // The feature belongs to the dimension and not to a scale, so it is offered even when the data
    // is not that of an ordinate dimension; the list then has this one point.
    points.push_back(definingPoint);
    const auto* ordinate = KoDbOrdinateDimensionObjectContextData::cast(data);
    if (!ordinate)
        return;
    points.push_back(ordinate->leaderEndPoint());
    points.push_back(ordinate->origin());
    points.push_back(toWorld(ordinate->textLocation()));
}

Tarn::ErrorStatus KoDbImpOrdinateDimension::moveGripsInContext(KoDbDimensionObjectContextData* data,
                                                               const std::vector<std::int32_t>& indices,
                                                               const KoGeVector3d& offset, bool)
{
    auto* ordinate = KoDbOrdinateDimensionObjectContextData::cast(data);
    if (!ordinate)
        return Tarn::eInvalidInput;
    // As the text has the highest index, this asks for all four grips.
    if (namesEveryGrip(indices, kOrdinateText)) {
        definingPoint += offset;
        for (KoDbDimensionObjectContextData* scale : everyScale())
            if (auto* each = KoDbOrdinateDimensionObjectContextData::cast(scale)) {
                (void)each->setLeaderEndPoint(each->leaderEndPoint() + offset);
                (void)each->setOrigin(each->origin() + offset);
            }
        // Read back from the moved feature point instead of being added to, so it has to come
        // after that point has moved.
        elevation = toPlane(definingPoint).z;
        moveEveryText(offset);
        markContextsForRecompute(true);
        return Tarn::eOk;
    }
    bool ownPointMoved = false;
    for (const std::int32_t index : indices) {
        switch (index) {
        case kOrdinateFeature:
            definingPoint += offset;
            ownPointMoved = true;
            break;
        case kOrdinateLeaderEnd:
            (void)ordinate->setLeaderEndPoint(ordinate->leaderEndPoint() + offset);
            // Unless dimtmove is 2, moving the leader's end sends the text back to its default
            // place, even if it had been placed by hand.
            if (dimtmoveAt(*ordinate) != 2)
                (void)ordinate->setDefTextLocation(true);
            break;
        // The origin is held by the scale, not by the dimension, so moving it does not set
        // ownPointMoved.
        case kOrdinateOrigin: (void)ordinate->setOrigin(ordinate->origin() + offset); break;
        case kOrdinateText: moveText(*ordinate, offset, true); break;
        default: return Tarn::eInvalidInput;
        }
    }
    if (ownPointMoved)
        markContextsForRecompute(true);
    return Tarn::eOk;
}

// The angular kinds: their line points, the arc point and the text; the arc-length kind without its centre.

namespace {

// The grips of the three-point kind.
enum VertexAngularGrip : std::int32_t {
    // The dimension's own points come first, up to the centre; the move function tells them from
    // the scale's points by that order.
    kVertexLine1,
    kVertexLine2,
    kVertexCenter,
    kVertexArcPoint,
    kVertexText,
};

// The grips of the two-line kind: the text comes before the arc point.
enum TwoLineGrip : std::int32_t {
    kTwoLine1Start,
    kTwoLine1End,
    kTwoLine2Start,
    kTwoLine2End,
    // With the text before the arc point, the highest index is not the text's, which is why
    // moveEachGrip takes last and textGrip separately.
    kTwoLineText,
    kTwoLineArcPoint,
};

// The grips of the arc-length kind.
enum ArcLengthGrip : std::int32_t {
    // The centre has no index here, so it moves with a whole move alone.
    kArcLengthOrigin1,
    kArcLengthOrigin2,
    kArcLengthArcPoint,
    kArcLengthText,
};

// The text goes back to its default place on an edit unless the extension arc's setting says otherwise.
bool textResets(KoDbDimension* dimension)
{
    std::int32_t setting = 0;
    // A setting that cannot be read also resets the text. Otherwise bit 2 decides: a setting of 3
    // resets it, a setting of 1 leaves it.
    return !kodbGetDimAngExtOn(dimension, setting) || (setting & 2) != 0;
}

// The text keeps its angle about the vertex and moves to the radius of the new arc point.
void followArc(KoDbDimensionObjectContextData& data, const KoGePoint3d& vertex, const KoGePoint3d& arcPoint)
{
    // The text location is in the plane, so the vertex and the arc point have to be given in plane
    // coordinates too.
    const KoGePoint2d text = data.textLocation();
    const double angle = kodbNormalizedAngle(std::atan2(text.y - vertex.y, text.x - vertex.x));
    // With the vertex at (0, 0), text at (0, 5) and the new arc point at (6, 8), the radius is 10
    // and the text goes to (0, 10).
    const double radius = std::hypot(arcPoint.x - vertex.x, arcPoint.y - vertex.y);
    (void)data.setTextLocation(KoGePoint2d(vertex.x + radius * std::cos(angle), vertex.y + radius * std::sin(angle)),
                               false);
}

// Moves an angular kind's grips one at a time. An index past last is refused; a grip other than the text's puts the
// text back at its default place where resets says so; moveOne moves one grip and answers whether it was one of the
// dimension's own points, which has every scale's data rebuilt once all have moved.
template <class MoveOne>
Tarn::ErrorStatus moveEachGrip(const KoDbImpDimension& dimension, KoDbAngularDimensionObjectContextData& data,
                               const std::vector<std::int32_t>& indices, std::int32_t last, std::int32_t textGrip,
                               bool resets, MoveOne moveOne)
{
    bool ownPointMoved = false;
    for (const std::int32_t index : indices) {
        if (index < 0 || index > last)
            return Tarn::eInvalidInput;
        // Done before the grip moves, so whatever moveOne does to the text comes after the reset.
        if (index != textGrip && resets)
            (void)data.setDefTextLocation(true);
        // moveOne stands on the left so that it runs for each index; on the right it would be
        // skipped once an own point had moved.
        ownPointMoved = moveOne(index) || ownPointMoved;
    }
    if (ownPointMoved)
        dimension.markContextsForRecompute(true);
    return Tarn::eOk;
}

} // namespace

void KoDbImp3PointAngularDimension::gripPoints(const KoDbDimensionObjectContextData* data,
                                               std::vector<KoGePoint3d>& points) const
{
    const auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    if (!angular)
        return;
    // The order follows VertexAngularGrip. The text is held in the plane and is converted, while
    // the arc point is in world coordinates already.
    points.insert(points.end(),
                  {xLine1Point, xLine2Point, centerPoint, angular->arcPoint(), toWorld(angular->textLocation())});
}

Tarn::ErrorStatus KoDbImp3PointAngularDimension::moveGripsInContext(KoDbDimensionObjectContextData* data,
                                                                    const std::vector<std::int32_t>& indices,
                                                                    const KoGeVector3d& offset, bool stretch)
{
    auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    if (!angular)
        return Tarn::eInvalidInput;
    if (namesEveryGrip(indices, kVertexText)) {
        xLine1Point += offset;
        xLine2Point += offset;
        centerPoint += offset;
        // The arc points are held by the scales' data, not by the dimension, so they need this
        // step besides the shared points above.
        transformArcPoints(KoGeMatrix3d::translation(offset));
        elevation = toPlane(xLine1Point).z;
        moveEveryText(offset);
        markContextsForRecompute(true);
        return Tarn::eOk;
    }
    const bool resets = textResets(dimension());
    return moveEachGrip(*this, *angular, indices, kVertexText, kVertexText, resets, [&](std::int32_t index) {
        switch (index) {
        case kVertexLine1: xLine1Point += offset; break;
        case kVertexLine2: xLine2Point += offset; break;
        case kVertexCenter: centerPoint += offset; break;
        case kVertexArcPoint:
            (void)angular->setArcPoint(angular->arcPoint() + offset);
            // When the text resets, moveEachGrip has already put it at its default place, and
            // following the arc would override that. The arc point is read again after its move,
            // so the text goes to the new radius.
            if (!resets)
                followArc(*angular, toPlane(centerPoint), toPlane(angular->arcPoint()));
            break;
        case kVertexText:
            // A stretch leaves the text's own index without effect; a grip move places the text by
            // hand.
            if (!stretch)
                moveText(*angular, offset, true);
            break;
        }
        // Line points and centre have the lowest indices, so this answers true for the dimension's
        // own points and false for the arc point and the text.
        return index <= kVertexCenter;
    });
}

void KoDbImp2LineAngularDimension::gripPoints(const KoDbDimensionObjectContextData* data,
                                              std::vector<KoGePoint3d>& points) const
{
    // The four line ends belong to the dimension, so they are offered even without angular data.
    points.insert(points.end(), {xLine1Start, xLine1End, xLine2Start, xLine2End});
    const auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    if (!angular)
        return;
    // This kind keeps its arc point in plane coordinates, unlike the three-point kind, so it has
    // to be converted before it is offered.
    const KoGePoint3d arc = angular->arcPoint();
    points.push_back(toWorld(angular->textLocation()));
    points.push_back(toWorld(KoGePoint2d(arc.x, arc.y)));
}

Tarn::ErrorStatus KoDbImp2LineAngularDimension::moveGripsInContext(KoDbDimensionObjectContextData* data,
                                                                   const std::vector<std::int32_t>& indices,
                                                                   const KoGeVector3d& offset, bool stretch)
{
    auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    if (!angular)
        return Tarn::eInvalidInput;
    // The arc point needs the offset in the plane; the line ends are world points and take the
    // offset as it came.
    const KoGeVector3d inPlane = offsetInPlane(offset);
    if (namesEveryGrip(indices, kTwoLineArcPoint)) {
        xLine1Start += offset;
        xLine1End += offset;
        xLine2Start += offset;
        xLine2End += offset;
        for (KoDbDimensionObjectContextData* scale : everyScale())
            if (auto* each = KoDbAngularDimensionObjectContextData::cast(scale)) {
                // Only x and y change; the shift along the normal is taken up by the elevation,
                // set below from a moved line end.
                const KoGePoint3d arc = each->arcPoint();
                (void)each->setArcPoint(KoGePoint3d(arc.x + inPlane.x, arc.y + inPlane.y, arc.z));
            }
        elevation = toPlane(xLine1Start).z;
        moveEveryText(offset);
        markContextsForRecompute(true);
        return Tarn::eOk;
    }
    const bool resets = textResets(dimension());
    return moveEachGrip(*this, *angular, indices, kTwoLineArcPoint, kTwoLineText, resets, [&](std::int32_t index) {
        switch (index) {
        case kTwoLine1Start: xLine1Start += offset; break;
        case kTwoLine1End: xLine1End += offset; break;
        case kTwoLine2Start: xLine2Start += offset; break;
        case kTwoLine2End: xLine2End += offset; break;
        case kTwoLineText:
            if (!stretch)
                moveText(*angular, offset, true);
            break;
        case kTwoLineArcPoint: {
            const KoGePoint3d arc = angular->arcPoint();
            (void)angular->setArcPoint(KoGePoint3d(arc.x + inPlane.x, arc.y + inPlane.y, arc.z));
            KoGePoint3d vertex;
            // The vertex is worked out from the lines as they stand now, including ends moved
            // earlier in the same list. For parallel lines there is none, and the text stays where
            // it is.
            if (!resets && linesMeet(vertex))
                followArc(*angular, vertex, angular->arcPoint());
            break;
        }
        }
        return index <= kTwoLine2End;
    });
}

// Where the two lines meet, in the plane; false for parallel or degenerate lines.
bool KoDbImp2LineAngularDimension::linesMeet(KoGePoint3d& vertex) const
{
    const KoGePoint3d s1 = toPlane(xLine1Start);
    const KoGePoint3d e1 = toPlane(xLine1End);
    const KoGePoint3d s2 = toPlane(xLine2Start);
    const KoGePoint3d e2 = toPlane(xLine2End);
    const double d1x = e1.x - s1.x;
    const double d1y = e1.y - s1.y;
    const double d2x = e2.x - s2.x;
    const double d2y = e2.y - s2.y;
    // Zero when the directions are parallel or one line has no length. The limit below is
    // absolute, so the lengths of the lines count as well as the angle between them.
    const double cross = d1x * d2y - d1y * d2x;
    if (std::fabs(cross) < 1e-12)
        return false;
    // The place along the first line, with 0 at its start and 1 at its end; values outside that
    // range are fine, as the lines are taken as endless. For (0, 0)-(1, 0) and (3, -1)-(3, 1),
    // cross is 2 and t is 6 / 2 = 3, so they meet at (3, 0).
    const double t = ((s2.x - s1.x) * d2y - (s2.y - s1.y) * d2x) / cross;
    vertex = KoGePoint3d(s1.x + t * d1x, s1.y + t * d1y, 0.0);
    return true;
}

void KoDbImpArcDimension::gripPoints(const KoDbDimensionObjectContextData* data, std::vector<KoGePoint3d>& points) const
{
    const auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    if (!angular)
        return;
    // The centre is left out, so the arc point is index 2 here and not 3 as in the three-point
    // kind.
    points.insert(points.end(), {xLine1Point, xLine2Point, angular->arcPoint(), toWorld(angular->textLocation())});
}

Tarn::ErrorStatus KoDbImpArcDimension::moveGripsInContext(KoDbDimensionObjectContextData* data,
                                                          const std::vector<std::int32_t>& indices,
                                                          const KoGeVector3d& offset, bool stretch)
{
    auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    if (!angular)
        return Tarn::eInvalidInput;
    if (namesEveryGrip(indices, kArcLengthText)) {
        // The leader goes with the rest: a whole move that left it behind would point it at nothing.
        xLine1Point += offset;
        xLine2Point += offset;
        // No grip names the centre, but a whole move must take it along, or the arc would no
        // longer belong to its origins.
        centerPoint += offset;
        leader1Point += offset;
        leader2Point += offset;
        transformArcPoints(KoGeMatrix3d::translation(offset));
        // Taken from the centre after its move, so the order of these lines matters.
        elevation = toPlane(centerPoint).z;
        moveEveryText(offset);
        markContextsForRecompute(true);
        return Tarn::eOk;
    }
    // Every grip but the text's puts the text back at its default place.
    return moveEachGrip(*this, *angular, indices, kArcLengthText, kArcLengthText, true, [&](std::int32_t index) {
        switch (index) {
        case kArcLengthOrigin1: xLine1Point += offset; break;
        case kArcLengthOrigin2: xLine2Point += offset; break;
        // The text does not follow the arc here: it has already gone back to its default place.
        case kArcLengthArcPoint: (void)angular->setArcPoint(angular->arcPoint() + offset); break;
        case kArcLengthText:
            if (!stretch)
                moveText(*angular, offset, true);
            break;
        }
        // The two origins are the own points that a grip can move; the arc point and the text
        // concern the current scale alone.
        return index <= kArcLengthOrigin2;
    });
}
