// The grips, stretch points and snaps of a single-line text.

#include <kodb/database/core/database.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_preferences.h>

#include "foundation/basics/whole_append.h"
#include "objects/scales/annotation_grip_offer.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <memory>

namespace {

// Turns the placement stored for a scale into world points for grips, stretching and snapping, and
// writes drags back into the current scale's placement. Points are kept in the text's own plane,
// with the elevation as height above it, so reading goes through planeToWorld and moving goes
// through worldToPlane. The grip index ties the two directions together: gripsAt decides the
// order, and moveGripPointsAt must read an index by the same rules. The overload that takes grip
// records reduces them to indices and hands these to the one that takes indices.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// The kinds of the grips, which are also their indices for a text with a thickness and an alignment point.
enum GripKind : std::int32_t {
    kGripInsertion = 0,
    kGripRaisedInsertion = 1,
    kGripAlignment = 2,
    kGripRaisedAlignment = 3,
};

struct Grip
{
    // Equals the grip's place in the list that gripsAt returns, so it can serve as the index that
    // moveGripPointsAt receives.
    std::int32_t kind;
    KoGePoint3d point;
};

// The grips of one scale's placement, in the order of their indices.
std::vector<Grip> gripsAt(const KoDbImpText& text, const KoDbTextObjectContextData* data)
{
    const KoGeMatrix3d toWorld = text.planeToWorld();
    const double thick = text.thickness();
    const KoGePoint2d p = data ? data->positionInEcs() : KoGePoint2d();
    const KoGePoint2d a = data ? data->alignmentPointInEcs() : KoGePoint2d();
    const bool hasAlignment = !text.isLeftBaseline(data);
    std::vector<Grip> grips;
    grips.push_back({kGripInsertion, toWorld * KoGePoint3d(p.x, p.y, text.elevation)});
    if (thick != 0.0)
        grips.push_back({kGripRaisedInsertion, toWorld * KoGePoint3d(p.x, p.y, text.elevation + thick)});
    // Without a thickness there are no raised points and the alignment grip moves up to index 1.
    // With elevation 5 and thickness 2 the four grips lie at heights 5, 7, 5, 7; with thickness 0
    // there are two, both at height 5.
    if (hasAlignment)
        grips.push_back(
            {thick != 0.0 ? kGripAlignment : kGripRaisedInsertion, toWorld * KoGePoint3d(a.x, a.y, text.elevation)});
    if (hasAlignment && thick != 0.0)
        grips.push_back({kGripRaisedAlignment, toWorld * KoGePoint3d(a.x, a.y, text.elevation + thick)});
    return grips;
}

} // namespace

// Hands out the grips of the current scale only. Locked grips count as success with nothing added.
Tarn::ErrorStatus KoDbText::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                          KoArray<std::int32_t>&) const
{
    if (textImp()->gripsLocked())
        return Tarn::eOk;
    // A grip that finds no room in the list fails the request with the list as it came: one left out would not be
    // missed.
    const int before = points.length();
    for (const Grip& grip : gripsAt(*textImp(), textImp()->currentData()))
        if (points.append(grip.point) < 0) {
            points.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

// Serves annotative texts only; for others it answers eNotImplementedYet and leaves the list
// untouched.
Tarn::ErrorStatus KoDbText::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                          std::int32_t) const
{
    const KoDbImpText* t = textImp();
    if (!t->isAnnotative())
        return Tarn::eNotImplementedYet;
    if (t->gripsLocked())
        return Tarn::eOk;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this);
    const KoDbContextDataSubManager* scales =
        pe ? pe->getContextDataSubManager(this, kAnnotationScales, true, true) : nullptr;
    const KoDbDatabase* drawing = t->databaseOrWorking();
    std::vector<const KoDbTextObjectContextData*> representations;
    // In model space only the current scale is handed out; in a layout every scale.
    if (!scales || (drawing && drawing->tilemode()) || scales->numContexts(false) == 0) {
        representations.push_back(t->currentData());
    } else {
        for (int i = 0; i < scales->numContexts(false); ++i)
            representations.push_back(KoDbTextObjectContextData::cast(scales->getContextData(i, false)));
    }
    const bool paperInLayout = drawing && !drawing->tilemode() && t->isPaperOriented();
    KoArray<AnnotationGripAppData*> records;
    const int before = grips.length();
    for (const KoDbTextObjectContextData* data : representations) {
        // A context whose data are not text data comes out of the cast as null and is passed over.
        if (!data)
            continue;
        // The context is owned here and is deleted when this representation is done.
        const std::unique_ptr<KoDbObjectContext> context(data->context());
        for (const Grip& grip : gripsAt(*t, data)) {
            // A paper-oriented text in a layout moves only by its insertion point.
            if (paperInLayout && grip.kind != kGripInsertion && grip.kind != kGripRaisedInsertion)
                break;
            std::unique_ptr<AnnotationGripAppData> record(
                createAnnoAppData(grip.kind, grip.point, context.get(), data->isDefaultContextData()));
            record->value = grip.kind;
            // The record is released only after it was accepted. On failure the unique_ptr still
            // owns this one, while the call below takes back those accepted before it, so the
            // caller's list returns to its former length.
            if (!kodb::offerAnnotationGrip(records, grips, record.get())) {
                kodb::takeBackAnnotationGrips(records, 0, grips, before);
                return Tarn::eOutOfMemory;
            }
            (void)record.release();
        }
    }
    // Filled only once every grip was accepted. The text holds on to the records until gripStatus
    // clears them, since the grips handed out refer to them.
    for (int i = 0; i < records.length(); ++i)
        t->annotationGrips.emplace_back(records[i]);
    return Tarn::eOk;
}

void KoDbText::gripStatus(std::int32_t status)
{
    if (status == 1)
        textImp()->annotationGrips.clear();
}

// Which indices are valid depends on the text: 0 alone for a plain one, 0 and 1 with either an
// alignment point or a thickness, 0 to 3 with both. One invalid index rejects the whole call
// before anything has changed.
Tarn::ErrorStatus KoDbText::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    KoDbImpText* t = textImp();
    const bool hasAlignment = !t->isLeftBaseline();
    const bool thick = t->thickness() != 0.0;
    bool insertion = false;
    bool alignment = false;
    for (int i = 0; i < indices.length(); ++i) {
        const std::int32_t index = indices[i];
        if (index < 0 || index > 3)
            return Tarn::eInvalidInput;
        if (index >= 1 && !hasAlignment && !thick)
            return Tarn::eInvalidInput;
        if (index >= 2 && !(hasAlignment && thick))
            return Tarn::eInvalidInput;
        // Index 1 is the raised insertion point if there is a thickness, otherwise the alignment
        // point. The flags also merge duplicates: indices 0 and 1 of a thick text move its
        // insertion point once, not twice.
        if (index == 0 || (index == 1 && thick))
            insertion = true;
        else
            alignment = true;
    }
    assertWriteEnabled();
    // The offset comes in world axes. In the plane's axes x and y shift the stored points and z
    // shifts the elevation. A normal of zero length gives no plane, so the Z axis stands in for
    // it.
    const KoGeVector3d local =
        KoGeMatrix3d::worldToPlane(t->storedNormal().isZeroLength() ? KoGeVector3d::kZAxis : t->storedNormal()) *
        offset;
    KoDbTextObjectContextData* data = t->currentData();
    if (!data)
        return Tarn::eOk;
    const KoDb::TextHorzMode h = data->horizontalMode();
    const bool twoPoint = h == KoDb::kTextAlign || h == KoDb::kTextFit;
    if (insertion && (!hasAlignment || twoPoint)) {
        t->elevation += local.z;
        const KoGePoint2d p = data->positionInEcs();
        (void)data->setPositionInEcs(KoGePoint2d(p.x + local.x, p.y + local.y));
    }
    // Outside the align and fit modes an aligned text is placed by its alignment point, so
    // dragging its insertion grip shifts that point instead. With both grips selected it still
    // shifts only once.
    if (alignment || (insertion && hasAlignment && !twoPoint)) {
        const KoGePoint2d a = data->alignmentPointInEcs();
        (void)data->setAlignmentPointInEcs(KoGePoint2d(a.x + local.x, a.y + local.y));
    }
    // A copy, so that the characters passed on do not depend on the text's own string while the
    // text is being adjusted.
    const std::u16string shown = kodb::displayedText(*t);
    (void)t->adjustAlignment(shown.c_str(), nullptr, false);
    return Tarn::eOk;
}

// Only the grips of the current scale move.
Tarn::ErrorStatus KoDbText::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    assertWriteEnabled();
    const KoDbTextObjectContextData* data = textImp()->currentData();
    const std::unique_ptr<KoDbObjectContext> context(data ? data->context() : nullptr);
    const auto* scale = KoDbAnnotationScale::cast(context.get());
    if (!scale)
        return Tarn::eOk;
    KoArray<std::int32_t> indices;
    for (int i = 0; i < appData.length(); ++i) {
        const auto* record = static_cast<const AnnotationGripAppData*>(appData[i]);
        // Records of other scales are dropped, because the indices are applied to the current
        // scale's placement.
        if (record && record->scale && record->scale->matchScaleId(scale->uniqueIdentifier()))
            indices.append(record->index);
    }
    // Without this return the call below would still adjust the alignment, although no grip was
    // chosen.
    if (indices.isEmpty())
        return Tarn::eOk;
    return moveGripPointsAt(indices, offset);
}

// Offers the points that define the placement: the insertion point for left baseline text, both
// points for align and fit, the alignment point alone for the rest. A thickness adds a raised twin
// after each.
Tarn::ErrorStatus KoDbText::getStretchPoints(KoGePoint3dArray& points) const
{
    const KoDbImpText* t = textImp();
    const KoDbTextObjectContextData* data = t->currentData();
    const KoDb::TextHorzMode h = data ? data->horizontalMode() : KoDb::kTextLeft;
    const bool leftBaseline = t->isLeftBaseline(data);
    const KoGeMatrix3d toWorld = t->planeToWorld();
    std::vector<KoGePoint2d> stretched;
    if (leftBaseline || h == KoDb::kTextAlign || h == KoDb::kTextFit)
        stretched.push_back(data ? data->positionInEcs() : KoGePoint2d());
    if (!leftBaseline)
        stretched.push_back(data ? data->alignmentPointInEcs() : KoGePoint2d());
    kodb::WholeAppend handed(points);
    for (const KoGePoint2d& p : stretched) {
        handed.add(toWorld * KoGePoint3d(p.x, p.y, t->elevation));
        if (t->thickness() != 0.0)
            handed.add(toWorld * KoGePoint3d(p.x, p.y, t->elevation + t->thickness()));
    }
    return handed.status();
}

// Whatever the indices, the whole text moves.
Tarn::ErrorStatus KoDbText::moveStretchPointsAt(const KoArray<std::int32_t>&, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpText* t = textImp();
    const KoGeVector3d local =
        KoGeMatrix3d::worldToPlane(t->storedNormal().isZeroLength() ? KoGeVector3d::kZAxis : t->storedNormal()) *
        offset;
    t->elevation += local.z;
    KoDbTextObjectContextData* data = t->currentData();
    if (!data)
        return Tarn::eOk;
    const KoGePoint2d p = data->positionInEcs();
    (void)data->setPositionInEcs(KoGePoint2d(p.x + local.x, p.y + local.y));
    // Both points take the same shift, so their distance and direction stay as they were and no
    // realignment follows.
    if (!t->isLeftBaseline(data)) {
        const KoGePoint2d a = data->alignmentPointInEcs();
        (void)data->setAlignmentPointInEcs(KoGePoint2d(a.x + local.x, a.y + local.y));
    }
    return Tarn::eOk;
}

// Node and insertion snaps complement each other. A centred text answers the insertion snap with
// its alignment point and the node snap with its position; a fit text on the baseline does the
// reverse.
Tarn::ErrorStatus KoDbText::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d&, const KoGePoint3d&,
                                           const KoGeMatrix3d&, KoGePoint3dArray& snapPoints,
                                           KoArray<std::int32_t>&) const
{
    const KoDbImpText* t = textImp();
    const KoDb::TextHorzMode h = t->horizontalMode();
    const bool baseline = t->verticalMode == KoDb::kTextBase;
    const bool twoPoint = h == KoDb::kTextAlign || h == KoDb::kTextFit;
    // A snap that finds no room fails the request with the list as it came.
    if (osnapMode == KoDb::kOsModeNode) {
        // The host's record lives for the whole process; it is looked up once.
        static const KoDbHostPreferences* const preferences = getPrefsVariable();
        // For left baseline text the insertion snap already gives the position, so the node snap
        // adds nothing.
        if (preferences->textNodeSnapOff || t->isLeftBaseline())
            return Tarn::eOk;
        if (snapPoints.append(twoPoint && baseline ? alignmentPoint() : position()) < 0)
            return Tarn::eOutOfMemory;
    } else if (osnapMode == KoDb::kOsModeIns) {
        if (snapPoints.append((h == KoDb::kTextLeft || twoPoint) && baseline ? position() : alignmentPoint()) < 0)
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}
