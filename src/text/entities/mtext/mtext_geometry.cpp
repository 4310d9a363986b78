// Where an MText lies and how it moves: the corners of its text box, extents, grips, stretch points, snaps,
// highlighting at every scale, and transforms with their partial-undo record.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/curves/curve/grip_geometry.h"
#include "foundation/basics/whole_append.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_imp.h"

#include <algorithm>
#include <cmath>
#include <set>

using Change = kodb::text::TextLayoutCache::Change;

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// A corner attachment names the corner of its index (top left 0, top right 1, bottom left 2, bottom right 3).
int cornerOfAttachment(std::int32_t attachment)
{
    switch (attachment) {
    case KoDbMText::kTopLeft: return 0;
    case KoDbMText::kTopRight: return 1;
    case KoDbMText::kBottomLeft: return 2;
    case KoDbMText::kBottomRight: return 3;
    default: return -1;
    }
}

} // namespace

bool kodb::mtextHalfResize()
{
    const auto rule =
        reinterpret_cast<KoDbHostCallback::MTextHalfResize>(kodbHostCallback(KoDbHostCallback::kMTextHalfResize));
    return rule && rule() == 0;
}

Tarn::ErrorStatus KoDbMText::getGeomExtents(KoDbExtents& extents) const
{
    extents = KoDbExtents();
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data)
        return Tarn::eInvalidInput;
    // Corners that could not be had for want of memory come back as none.
    const std::vector<KoGePoint3d> corners = mtextImp()->corners(data);
    if (corners.empty())
        return Tarn::eOutOfMemory;
    for (const KoGePoint3d& corner : corners)
        extents.addPoint(corner);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::getBoundingPoints(KoGePoint3dArray& points) const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data)
        return Tarn::eOk;
    // Corners that could not be had for want of memory come back as none; a corner that finds no room in the list
    // fails the request with the list as it came.
    const std::vector<KoGePoint3d> corners = mtextImp()->corners(data);
    if (corners.empty())
        return Tarn::eOutOfMemory;
    kodb::WholeAppend box(points);
    box.addAll(corners);
    return box.status();
}

Tarn::ErrorStatus KoDbMText::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                           KoArray<std::int32_t>&) const
{
    const KoDbImpMText& m = *mtextImp();
    const KoDbMTextObjectContextData* data = m.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    kodb::WholeAppend grips(points);
    if (data->zeroWidth(m.heightAt(data))) {
        grips.add(data->location());
        return grips.status();
    }
    if (cornerOfAttachment(data->attachment()) < 0)
        grips.add(data->location());
    // Corners that could not be had for want of memory come back as none.
    const std::vector<KoGePoint3d> box = m.corners(data);
    if (box.empty()) {
        grips.undo();
        return Tarn::eOutOfMemory;
    }
    grips.addAll(box);
    return grips.status();
}

// Grips are the location (when it is no corner) and the four corners: moving the location or all corners moves
// the text, a corner or an edge resizes it and moves the location as far as the attachment follows that side.
Tarn::ErrorStatus KoDbMText::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eOk;
    KoDbImpMText& m = *mtextImp();
    KoDbMTextObjectContextData* data = m.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    if (data->columnType() != kNoColumns)
        return Tarn::eNotImplementedYet;
    m.markChanged(Change::kLocation);
    if (data->zeroWidth(m.heightAt(data)))
        return data->xlateLocation(offset);
    const std::int32_t attachment = data->attachment();
    const bool locationGrip = cornerOfAttachment(attachment) < 0;
    // With a corner attachment the corner at the location stands for the location grip.
    std::set<int> corners;
    bool moveAll = false;
    for (int i = 0; i < indices.length(); ++i) {
        const int corner = locationGrip ? indices[i] - 1 : indices[i];
        if ((locationGrip && indices[i] == 0) || (!locationGrip && corner == cornerOfAttachment(attachment))) {
            moveAll = true;
            continue;
        }
        if (corner >= 0 && corner <= 3)
            corners.insert(corner);
    }
    if (moveAll || corners.size() == 4)
        return data->xlateLocation(offset);
    const KoGeVector3d x = data->direction();
    const KoGeVector3d y = m.normal.crossProduct(x).normal();
    const double dx = offset.dotProduct(x);
    const double dy = offset.dotProduct(y);
    const int h = (attachment - 1) % 3;
    const int v = (attachment - 1) / 3;
    const auto has = [&](std::initializer_list<int> set) { return corners == std::set<int>(set); };
    double dW = 0.0;
    double dH = 0.0;
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
    if (has({0}) || has({0, 1, 2})) {
        dW = -dx, dH = dy, left = top = true;
    } else if (has({1}) || has({0, 1, 3})) {
        dW = dx, dH = dy, right = top = true;
    } else if (has({2}) || has({0, 2, 3})) {
        dW = -dx, dH = -dy, left = bottom = true;
    } else if (has({3}) || has({1, 2, 3})) {
        dW = dx, dH = -dy, right = bottom = true;
    } else if (has({0, 1})) {
        dH = dy, top = true;
    } else if (has({2, 3})) {
        dH = -dy, bottom = true;
    } else if (has({0, 2})) {
        dW = -dx, left = true;
    } else if (has({1, 3})) {
        dW = dx, right = true;
    } else {
        return Tarn::eOk;
    }
    const double half = kodb::mtextHalfResize() ? 0.5 : 0.0;
    double mx = 0.0;
    double my = 0.0;
    if (left || right)
        mx = (left && h == 0) || (right && h == 2) ? dx : h == 1 ? dx * half : 0.0;
    if (top || bottom)
        my = (top && v == 0) || (bottom && v == 2) ? dy : v == 1 ? dy * half : 0.0;
    (void)data->xlateLocation(x * mx + y * my);
    const bool vertical = m.resolvedFlowDirection() == kTtoB;
    if (vertical)
        std::swap(dW, dH);
    if (dH != 0.0 && data->definedHeight() == 0.0)
        (void)data->setDefinedHeight(vertical ? data->actualWidth() : data->actualHeight());
    const double width = (data->zeroWidth(m.heightAt(data)) ? data->actualWidth() : data->definedWidth()) + dW;
    if (dW != 0.0 && width > 0.0) {
        (void)data->setDefinedWidth(width);
        m.markChanged(Change::kDefinedWidth);
    }
    const double height = data->definedHeight() + dH;
    if (dH != 0.0 && height > 0.0) {
        (void)data->setDefinedHeight(height);
        m.markChanged(Change::kDefinedHeight);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::getStretchPoints(KoGePoint3dArray& points) const
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (data && data->columnType() != kNoColumns)
        return mtextImp()->columnStretchPoints(points);
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    return getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbMText::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (data && data->columnType() != kNoColumns) {
        assertWriteEnabled();
        return mtextImp()->moveColumnStretchPoints(indices, offset);
    }
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbMText::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d&,
                                            const KoGePoint3d&, const KoGeMatrix3d&, KoGePoint3dArray& snapPoints,
                                            KoArray<std::int32_t>&) const
{
    const KoDbImpMText& m = *mtextImp();
    const KoDbMTextObjectContextData* data = m.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    // A snap that finds no room fails the request with the list as it came.
    if (osnapMode == KoDb::kOsModeIns)
        return snapPoints.append(data->location()) < 0 ? Tarn::eOutOfMemory : Tarn::eOk;
    if (osnapMode != KoDb::kOsModeNode)
        return Tarn::eInvalidInput;
    // The host's record lives for the whole process; it is looked up once.
    static const KoDbHostPreferences* const preferences = getPrefsVariable();
    if (preferences->textNodeSnapOff)
        return Tarn::eOk;
    // Corners that could not be had for want of memory come back as none.
    const std::vector<KoGePoint3d> corners = m.corners(data);
    if (corners.empty())
        return Tarn::eOutOfMemory;
    const int skipped = cornerOfAttachment(data->attachment());
    kodb::WholeAppend snaps(snapPoints);
    for (int i = 0; i < static_cast<int>(corners.size()); ++i)
        if (i != skipped)
            snaps.add(corners[static_cast<std::size_t>(i)]);
    return snaps.status();
}

// While an annotative MText is highlighted it is drawn at every scale.
Tarn::ErrorStatus KoDbMText::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpMText& m = *mtextImp();
    if (!m.annoHighlighted && database()) {
        const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(this);
        if (pe && pe->annotative(const_cast<KoDbMText*>(this))) {
            m.annoHighlighted = true;
            const KoDbObjectId id = objectId();
            (void)kodbQueueForRegen(&id, 1);
        }
    }
    return KoDbEntity::highlight(path, highlightAll);
}

Tarn::ErrorStatus KoDbMText::unhighlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpMText& m = *mtextImp();
    if (m.annoHighlighted) {
        m.annoHighlighted = false;
        const KoDbObjectId id = objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
    return KoDbEntity::unhighlight(path, highlightAll);
}

// Transforms

// The transform is checked before anything is recorded: only a transform that is applied has an undo record.
Tarn::ErrorStatus KoDbMText::transformBy(const KoGeMatrix3d& transform)
{
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    KoDbImpMText& m = *mtextImp();
    if (!m.currentData())
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    kodb::recordMTextTransform(m, transform);
    const Tarn::ErrorStatus status = m.transformData(transform, nullptr, true);
    if (status == Tarn::eOk)
        (void)xDataTransformBy(transform);
    return status;
}

Tarn::ErrorStatus KoDbImpMText::transformData(const KoGeMatrix3d& transform, KoDbMTextObjectContextData* only,
                                              bool ownValues)
{
    markChanged(Change::kEverything);
    const double scale = (transform * KoGeVector3d::kXAxis).length();
    const double rotationBefore = currentData() ? currentData()->rotation(normal) : 0.0;
    KoGeVector3d newNormal = transform * normal;
    newNormal = newNormal.isZeroLength() ? normal : newNormal.normal();
    bool mirror = false;
    if (transform.isMirroring()) {
        const KoDbDatabase* drawing = database();
        if (!drawing)
            if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
                drawing = host->workingDatabase();
        // MIRRTEXT on: the text turns over with the mirror; off: it stays readable.
        if (drawing && drawing->mirrtext())
            newNormal = -newNormal;
        else
            mirror = true;
    }
    if (ownValues)
        normal = newNormal;
    const auto transformOne = [&](KoDbMTextObjectContextData* data) {
        if (data)
            (void)data->transformBy(transform, newNormal, rotationBefore, mirror, scale);
    };
    if (only) {
        transformOne(only);
    } else {
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(mtext());
        KoDbContextDataSubManager* scales =
            pe ? pe->getContextDataSubManager(mtext(), kAnnotationScales, true, true) : nullptr;
        const int count = scales ? scales->numContexts(false) : 0;
        if (count == 0)
            transformOne(defaultData());
        for (int i = 0; i < count; ++i)
            transformOne(KoDbMTextObjectContextData::cast(scales->getContextData(i, false)));
    }
    if (ownValues && scale != 1.0)
        textHeight *= scale;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    if (!transform.isUniScaledOrtho())
        return Tarn::eExplodeBeforeTransform;
    auto* made = KoDbMText::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    (void)made->mtextImp()->transformData(transform, nullptr, true);
    copy = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMText::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    const int before = points.length();
    (void)KoDbEntity::intersectWith(other, type, points, thisMarker, otherMarker);
    const KoDbMTextObjectContextData* data = mtextImp()->currentData();
    if (!data)
        return Tarn::eInvalidInput;
    const std::vector<KoGePoint3d> box = mtextImp()->corners(data);
    // Text with its data has a box: none is one whose corners found no room.
    if (box.empty()) {
        points.setLogicalLength(before);
        return Tarn::eOutOfMemory;
    }
    if (box.size() != 4)
        return Tarn::eInvalidInput;
    // The box never extends.
    if (type == KoDb::kExtendBoth)
        type = KoDb::kExtendArg;
    else if (type == KoDb::kExtendThis)
        type = KoDb::kOnBothOperands;
    const std::pair<int, int> edges[] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (const auto& [from, to] : edges) {
        const KoGePoint3d& a = box[static_cast<std::size_t>(from)];
        const KoGePoint3d& b = box[static_cast<std::size_t>(to)];
        if (a.isEqualTo(b))
            continue;
        const KoDbLine edge(a, b);
        const Tarn::ErrorStatus status = edge.intersectWith(other, type, points, 0, otherMarker);
        if (status != Tarn::eOk && status != Tarn::eOutOfRange) {
            points.setLogicalLength(before);
            return status;
        }
    }
    // A crossing at a corner is found by both edges that meet there.
    for (int i = points.length() - 1; i > before; --i)
        for (int j = before; j < i; ++j)
            if (points[i].isEqualTo(points[j])) {
                points.removeAt(i);
                break;
            }
    return Tarn::eOk;
}

// A snap to a corner of the text's box names the corner by its number; the list of corner snaps drops the corner
// that is the attachment point itself, so that corner and the one after it share an index.
std::int64_t kodb::mtextCornerSnapIndex(const KoDbMText* text, std::int32_t corner)
{
    if (!text || corner < 1 || corner > 4)
        return -1;
    constexpr std::int64_t kTopLeftRow[4] = {0, 0, 1, 2};
    constexpr std::int64_t kTopRightRow[4] = {0, 1, 1, 2};
    constexpr std::int64_t kBottomLeftRow[4] = {0, 1, 2, 2};
    constexpr std::int64_t kOtherRow[4] = {0, 1, 2, 3};
    const std::int64_t* row = kOtherRow;
    switch (text->attachment()) {
    case KoDbMText::kTopLeft: row = kTopLeftRow; break;
    case KoDbMText::kTopRight: row = kTopRightRow; break;
    case KoDbMText::kBottomLeft: row = kBottomLeftRow; break;
    default: break;
    }
    return row[corner - 1];
}
