// Dimension breaks: the break references of a dimension loaded for a run, the points where their objects cross a
// line or arc of the dimension, and the gaps of the break size left open around them.

#include "annotation/dimensions/layout/dim_layout.h"
#include "annotation/dimensions/layout/gaps.h"
#include "database/entities/exploded_pieces.h"

#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "annotation/dimensions/dimension_imp.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Points = KoArray<KoGePoint3d>;

// Appends the points where the four edges of a box (corners in order around it) cross the entity, when their
// number is even: a line that ends inside the box adds nothing.
void boxCrossings(const KoGePoint3d (&corners)[4], const KoDbEntity* line, Points& box)
{
    // Collected apart from box, so that an odd count discards the crossings of this box alone.
    // Callers read box in pairs, and a single stray point would shift each pair after it.
    Points found;
    for (int i = 0; i < 4; ++i) {
        // The remainder brings the last edge back to the first corner: i = 3 joins corners 3 and
        // 0.
        const KoDbLine edge(corners[i], corners[(i + 1) % 4]);
        (void)edge.intersectWith(line, KoDb::kOnBothOperands, found);
    }
    if (found.length() % 2 != 0)
        return;
    for (int i = 0; i < found.length(); ++i)
        box.append(found[i]);
}

// Crosses the line with the box the text really fills, which can be narrower than the bounding
// box. The attachment decides where along the top edge that narrower box sits. A status other than
// eOk means that there is no box to cross.
Tarn::ErrorStatus mtextBox(const KoDbMText& text, const KoDbEntity* line, Points& box)
{
    Points bounds;
    (void)text.getBoundingPoints(bounds);
    if (bounds.length() < 4)
        return Tarn::eInvalidInput;
    // Top left, top right, bottom right, bottom left: around the box.
    const KoGePoint3d first = bounds[0];
    const KoGePoint3d second = bounds[1];
    // The third bounding point is the corner below the first, not the one diagonal to it, so yAxis
    // runs down the left side and the height is measured downward from the top edge.
    const KoGePoint3d fourth = bounds[2];
    const KoGeVector3d xAxis = second - first;
    const KoGeVector3d yAxis = fourth - first;
    // An axis without length has no direction to normalize.
    if (xAxis.isZeroLength() || yAxis.isZeroLength())
        return Tarn::eInvalidInput;
    const KoGeVector3d x = xAxis.normal();
    const KoGeVector3d y = yAxis.normal();
    const double width = text.actualWidth();
    const double height = text.actualHeight();
    KoGePoint3d corner = first;
    // Only left, centre and right matter. With a bounding box 10 wide and text 6 wide, the corner
    // lies at 0 for left, 10 / 2 - 6 / 2 = 2 for centre and 10 - 6 = 4 for right.
    switch (text.attachment()) {
    case KoDbMText::kTopLeft:
    case KoDbMText::kMiddleLeft:
    case KoDbMText::kBottomLeft: corner = first; break;
    case KoDbMText::kTopCenter:
    case KoDbMText::kMiddleCenter:
    case KoDbMText::kBottomCenter: corner = first + (second - first) / 2.0 - x * (width / 2.0); break;
    case KoDbMText::kTopRight:
    case KoDbMText::kMiddleRight:
    case KoDbMText::kBottomRight: corner = second - x * width; break;
    // Any other attachment uses the whole bounding box, its missing corner found as second +
    // yAxis.
    default: {
        const KoGePoint3d corners[4] = {first, second, second + yAxis, fourth};
        boxCrossings(corners, line, box);
        return Tarn::eOk;
    }
    }
    const KoGePoint3d corners[4] = {corner, corner + x * width, corner + x * width + y * height, corner + y * height};
    boxCrossings(corners, line, box);
    return Tarn::eOk;
}

// The box of a single-line text: in the plane of its normal, its extents unturned about its position, turned back
// and carried out of the plane again.
Tarn::ErrorStatus textBox(const KoDbText& text, const KoDbEntity* line, Points& box)
{
    // An invisible attribute shows nothing that a line would have to make way for.
    if (const KoDbAttribute* attribute = KoDbAttribute::cast(&text); attribute && attribute->isInvisible())
        return Tarn::eInvalidInput;
    const char16_t* string = text.textStringConst();
    // An attribute definition is tested by its tag instead of its text string.
    if (const KoDbAttributeDefinition* definition = KoDbAttributeDefinition::cast(&text))
        string = definition->tagConst();
    if (!string || !*string)
        return Tarn::eInvalidInput;
    // The work is done on a copy, because the text is const and is about to be transformed and
    // turned.
    std::unique_ptr<KoDbText> flat(KoDbText::cast(text.clone()));
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(text.normal());
    if (!flat || flat->transformBy(toPlane) != Tarn::eOk)
        return Tarn::eInvalidInput;
    const double rotation = flat->rotation();
    const KoGePoint3d at = flat->position();
    (void)flat->setRotation(0.0);
    // The extents are taken with the rotation at zero, since they are aligned to the axes: a text
    // 10 by 2 turned 45 degrees would give a square of about 8.5 by 8.5, far larger than the text.
    KoDbExtents extents;
    if (flat->getGeomExtents(extents) != Tarn::eOk)
        return Tarn::eInvalidInput;
    const KoGePoint3d lo = extents.minPoint();
    const KoGePoint3d hi = extents.maxPoint();
    if (hi.x - lo.x <= 0.0 || hi.y - lo.y <= 0.0)
        return Tarn::eInvalidInput;
    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(rotation, KoGeVector3d::kZAxis, at);
    KoGePoint3d corners[4] = {{lo.x, lo.y, at.z}, {hi.x, lo.y, at.z}, {hi.x, hi.y, at.z}, {lo.x, hi.y, at.z}};
    // The right-hand matrix applies first: the corners are turned back about the text position,
    // and then leave the plane.
    const KoGeMatrix3d back = toPlane.inverse() * turn;
    for (KoGePoint3d& corner : corners)
        corner.transformBy(back);
    boxCrossings(corners, line, box);
    return Tarn::eOk;
}

// The entities of a block that cross as curves: lines, construction lines, rays, circles, arcs, splines,
// ellipses, polylines of every kind, leaders, and dimensions.
bool crossesAsCurve(const KoDbEntity& entity)
{
    return KoDbCurve::cast(&entity) || KoDbDimension::cast(&entity) || KoDbMLeader::cast(&entity);
}

Tarn::ErrorStatus crossingsOf(const KoDbEntity& entity, const KoDbEntity* line, Points& curve, Points& box);

// Crosses the line with what the other dimension draws, by exploding it. Its arrowheads, whether
// block references or filled solids, are passed over, so that only its lines, arcs and text open a
// gap.
Tarn::ErrorStatus dimensionCrossings(const KoDbDimension& dimension, const KoDbEntity* line, Points& curve, Points& box)
{
    KoArray<KoDbEntity*> pieces;
    const Tarn::ErrorStatus exploded = dimension.explode(pieces);
    if (exploded != Tarn::eOk) {
        // A failed explode may already have produced pieces, and they belong to this function.
        kodb::deletePieces(pieces);
        return exploded;
    }
    for (int i = 0; i < pieces.length(); ++i) {
        // Takes ownership at once, so that the pieces skipped below are deleted too.
        std::unique_ptr<KoDbEntity> piece(pieces[i]);
        if (!piece || KoDbBlockReference::cast(piece.get()) || KoDbSolid::cast(piece.get()))
            continue;
        if (const KoDbMText* text = KoDbMText::cast(piece.get()))
            (void)mtextBox(*text, line, box);
        else
            (void)piece->intersectWith(line, KoDb::kOnBothOperands, curve);
    }
    return Tarn::eOk;
}

// Crosses the line with the entities directly inside a block. Those that are neither text nor pass
// crossesAsCurve add nothing. The block stays open for reading during the walk, so each return
// after the opening closes it.
Tarn::ErrorStatus referenceCrossings(const KoDbBlockReference& reference, const KoDbEntity* line, Points& curve,
                                     Points& box)
{
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, reference.blockTableRecord(), KoDb::kForRead) != Tarn::eOk)
        return Tarn::eInvalidInput;
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (block->newIterator(raw) != Tarn::eOk || !raw) {
        (void)block->close();
        return Tarn::eNullIterator;
    }
    std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    // The line is carried into the block's space and what it meets there carried back.
    const KoGeMatrix3d transform = reference.blockTransform();
    // A copy is moved, since the caller goes on using its line for the other references. A line
    // that cannot take the inverse transform ends the work with an error, and no crossings are
    // reported.
    std::unique_ptr<KoDbEntity> local(KoDbEntity::cast(line->clone()));
    if (!local || local->transformBy(transform.inverse()) != Tarn::eOk) {
        (void)block->close();
        return Tarn::eInvalidInput;
    }
    // These hold points in the block's space and must not mix with the caller's lists, which are
    // in world coordinates, until the loops below have carried them back.
    Points localCurve;
    Points localBox;
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk || !entity)
            continue;
        if (const KoDbMText* mtext = KoDbMText::cast(entity))
            (void)mtextBox(*mtext, local.get(), localBox);
        else if (const KoDbText* text = KoDbText::cast(entity))
            (void)textBox(*text, local.get(), localBox);
        else if (crossesAsCurve(*entity))
            (void)entity->intersectWith(local.get(), KoDb::kOnBothOperands, localCurve);
        (void)entity->close();
    }
    (void)block->close();
    for (int i = 0; i < localCurve.length(); ++i)
        curve.append(localCurve[i].transformBy(transform));
    for (int i = 0; i < localBox.length(); ++i)
        box.append(localBox[i].transformBy(transform));
    return Tarn::eOk;
}

// Sends an entity to the method for its kind. Dimensions, references and texts are tested first;
// only the rest is intersected directly.
Tarn::ErrorStatus crossingsOf(const KoDbEntity& entity, const KoDbEntity* line, Points& curve, Points& box)
{
    if (const KoDbDimension* dimension = KoDbDimension::cast(&entity))
        return dimensionCrossings(*dimension, line, curve, box);
    if (const KoDbBlockReference* reference = KoDbBlockReference::cast(&entity))
        return referenceCrossings(*reference, line, curve, box);
    // The status of the text box is dropped: a text without a usable box, such as an empty one,
    // counts as no crossing and not as a failure.
    if (const KoDbMText* mtext = KoDbMText::cast(&entity)) {
        (void)mtextBox(*mtext, line, box);
        return Tarn::eOk;
    }
    if (const KoDbText* text = KoDbText::cast(&entity)) {
        (void)textBox(*text, line, box);
        return Tarn::eOk;
    }
    (void)entity.intersectWith(line, KoDb::kOnBothOperands, curve);
    return Tarn::eOk;
}

} // namespace

// Finds where the object of this reference crosses the line, in world coordinates. The two lists
// stay apart because callers treat them differently: each curve point gets a gap of its own, while
// box points come in pairs that bound one gap.
Tarn::ErrorStatus KoDbBreakPointRef::intersectWith(const KoDbEntity* line, KoArray<KoGePoint3d>& curveCrossings,
                                                   KoArray<KoGePoint3d>& boxCrossings) const
{
    if (!line)
        return Tarn::eInvalidInput;
    // The entity returned here is owned by this call and deleted at its end.
    std::unique_ptr<KoDbEntity> entity(subentPtr());
    if (!entity)
        return Tarn::eNullEntityPointer;
    return crossingsOf(*entity, line, curveCrossings, boxCrossings);
}

// Loading the breaks of a run

Tarn::ErrorStatus KoDbDimLayout::collectBreakData()
{
    // Fills the break lists for one run. A missing dictionary, entry or break data object is the
    // usual case of a dimension without breaks and gives eOk; only a list that cannot be read is
    // an error.
    KoDbDimension& dimension = *mDimension.dimension();
    const KoDbObjectId extension = dimension.extensionDictionary();
    if (extension.isNull())
        return Tarn::eOk;
    KoDbDictionary* dictionary = nullptr;
    if (kodbOpenKoDbObject(dictionary, extension, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    KoDbObjectId dataId;
    const Tarn::ErrorStatus found = dictionary->getAt(u"TARN_BREAKDATA", dataId);
    (void)dictionary->close();
    if (found != Tarn::eOk)
        return Tarn::eOk;
    KoDbBreakData* data = nullptr;
    if (kodbOpenKoDbObject(data, dataId, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    // A list without room for every reference would draw the dimension without some of its breaks.
    KoArray<KoDbBreakPointRef*> refs;
    // On this path nothing has been kept yet, so the data is closed here and not by releaseBreaks.
    if (const Tarn::ErrorStatus listed = data->getBreakPointRef(refs); listed != Tarn::eOk) {
        (void)data->close();
        return listed;
    }
    const KoDbObjectId self = dimension.objectId();
    for (int i = 0; i < refs.length(); ++i) {
        KoDbBreakPointRef* ref = refs[i];
        if (!ref)
            continue;
        KoDbFullSubentPath path;
        (void)ref->getBreakPointId(path);
        // A dimension that breaks itself is drawn without breaks.
        for (int k = 0; k < path.objectIds().length(); ++k)
            if (path.objectIds()[k] == self) {
                // References before this one may already be filed, so both sets of lists are
                // emptied again. mBreakData is still unset, which is why the data is closed here
                // too.
                for (auto& list : mStaticBreaks)
                    list.clear();
                for (auto& list : mBreakRefs)
                    list.clear();
                (void)data->close();
                return Tarn::eOk;
            }
        const std::int32_t line = ref->lineIndex();
        if (ref->pointType() == KoDbBreakPointRef::kTwoPointBreak) {
            // Two fixed points are of use only on a known line, so an index outside 0 to 5 drops
            // them.
            if (line < 0 || line > 5)
                continue;
            // Indices 3, 4 and 5 share list 3; staticBreaksOf folds its index in the same way, and
            // the two must stay in step.
            auto& list = mStaticBreaks[static_cast<std::size_t>(std::min(line, 3))];
            // The two points go in together, which keeps the list in pairs, one pair for each gap.
            list.push_back(ref->breakPoint());
            list.push_back(ref->breakPoint2());
        } else if (ref->pointType() == KoDbBreakPointRef::kObjectBreak) {
            // An object break with an unknown line is kept, in slot 4: index 5 gives slot 3, while
            // -1 or 6 gives slot 4. breakRefsOf, which stops at 3, does not return that slot.
            const std::size_t slot = line < 0 || line > 5 ? 4 : static_cast<std::size_t>(std::min(line, 3));
            mBreakRefs[slot].push_back(ref);
        }
    }
    // The data stays open from here until releaseBreaks, because mBreakRefs holds pointers to
    // references that belong to it.
    mBreakData = data;
    mHasBreaks = true;

    // The break size: the dimension's own setting (an override of its style's), else its style's, else by the
    // working drawing's units. The reader answers the default for an object without the setting, so the
    // dimension is asked whether it has one first.
    double size = 0.0;
    KoDmXdataSysVar own(&dimension);
    if (!own.getDouble(u"TARN_DSTYLE_DIMBREAK", 391, size)) {
        KoDbDimStyleTableRecord* style = nullptr;
        if (kodbOpenKoDbObject(style, dimension.dimensionStyle(), KoDb::kForRead) == Tarn::eOk) {
            (void)kodbGetDimBreakSize(style, size);
            (void)style->close();
        } else {
            (void)kodbGetDimBreakSize(&dimension, size);
        }
    }
    mBreakSize = size;
    return Tarn::eOk;
}

// Ends what collectBreakData began. The pointers are dropped before the object that owns the
// references is closed. The null check allows a call when no breaks were loaded, or a second call.
void KoDbDimLayout::releaseBreaks()
{
    for (auto& list : mBreakRefs)
        list.clear();
    if (mBreakData)
        (void)mBreakData->close();
    mBreakData = nullptr;
    mHasBreaks = false;
}

// Gaps around crossings

KoGePoint3d KoDbDimLayout::worldToFrame(const KoGePoint3d& p) const
{
    // Works on a copy, since transformBy changes the point it is called on.
    KoGePoint3d q = p;
    q.transformBy(frameToWorld().inverse());
    return q;
}

// Appends to gaps the two ends of each gap on a straight line. The ends come and go in the frame,
// while the crossing is done in world coordinates, where the other objects lie. False means there
// was nothing to test; true does not promise that a gap was found.
bool KoDbDimLayout::gapsOnSegment(const KoGePoint3d& start, const KoGePoint3d& end,
                                  const std::vector<KoDbBreakPointRef*>& refs, std::vector<KoGePoint3d>& gaps) const
{
    if (refs.empty())
        return false;
    KoGePoint3d a(start.x, start.y, mElevation);
    KoGePoint3d b(end.x, end.y, mElevation);
    const KoGeMatrix3d toWorldMatrix = frameToWorld();
    a.transformBy(toWorldMatrix);
    b.transformBy(toWorldMatrix);
    const KoGeVector3d along = b - a;
    if (along.isZeroLength())
        return false;
    // Half a gap, as a vector along the line. With a break size of 4 and an overall scale of 0.5
    // it is 1 long, so a crossing at 10 opens the line from 9 to 11.
    const KoGeVector3d d = along.normal() * (mBreakSize * mOverallScale / 2.0);
    const KoDbLine line(a, b);
    const auto add = [&](const KoGePoint3d& p) {
        KoGePoint3d q = worldToFrame(p);
        // The trip to world used the dimension's elevation; the result gets the z of the caller's
        // own points again.
        q.z = start.z;
        gaps.push_back(q);
    };
    for (const KoDbBreakPointRef* ref : refs) {
        Points curve;
        Points box;
        // A reference whose object cannot be crossed is skipped, and the others still open their
        // gaps.
        if (ref->intersectWith(&line, curve, box) != Tarn::eOk)
            continue;
        for (int i = 0; i < curve.length(); ++i) {
            add(curve[i] - d);
            add(curve[i] + d);
        }
        // One gap spans the whole box and half a break size on either side of it.
        for (int i = 0; i + 1 < box.length(); i += 2) {
            // Box points come in the order of the box's edges, not along the line, so the pair may
            // be reversed. With points at 6 and 2 and a half gap of 1, the ends become 7 and 1;
            // without this test they would be 5 and 3, inside the box.
            const bool forward = (box[i + 1] - box[i]).dotProduct(d) > 0.0;
            add(forward ? box[i] - d : box[i] + d);
            add(forward ? box[i + 1] + d : box[i + 1] - d);
        }
    }
    return true;
}

// The counterpart of gapsOnSegment for a dimension arc, with centre and angles in the frame and
// the results there too. The radius must not be zero, as the half gap is divided by it.
bool KoDbDimLayout::gapsOnArc(const KoGePoint3d& centre, double radius, double startAngle, double endAngle,
                              const std::vector<KoDbBreakPointRef*>& refs, std::vector<KoGePoint3d>& gaps) const
{
    if (refs.empty())
        return false;
    // Half a gap as an angle, arc length over radius: a break size of 4 at scale 1 on a radius of
    // 10 gives 2 / 10 = 0.2 radians on each side.
    const double delta = mBreakSize * mOverallScale * 0.5 / radius;
    // This arc serves only to find the crossings and is deleted on return, so its colour,
    // lineweight and linetype do not matter.
    std::unique_ptr<KoDbEntity> arc =
        makeDimensionArc(centre, radius, startAngle, endAngle, KoCmColor(), 0, KoDbObjectId());
    if (!arc)
        return false;
    const auto at = [&](double angle) {
        return KoGePoint3d(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z);
    };
    // The crossings are in world coordinates and must return to the frame before their angle about
    // the centre means anything.
    const auto angleOf = [&](const KoGePoint3d& p) {
        const KoGePoint3d q = worldToFrame(p);
        return std::atan2(q.y - centre.y, q.x - centre.x);
    };
    for (const KoDbBreakPointRef* ref : refs) {
        Points curve;
        Points box;
        if (ref->intersectWith(arc.get(), curve, box) != Tarn::eOk)
            continue;
        for (int i = 0; i < curve.length(); ++i) {
            const double a = angleOf(curve[i]);
            // The angle may leave the range of atan2 here, for example 3.1 + 0.2; at() takes only
            // its sine and cosine, so a whole turn more or less makes no difference.
            gaps.push_back(at(a - delta));
            gaps.push_back(at(a + delta));
        }
        // For a box the gap runs from one crossing to the other, with no half gap added.
        for (int i = 0; i + 1 < box.length(); i += 2) {
            gaps.push_back(at(angleOf(box[i])));
            gaps.push_back(at(angleOf(box[i + 1])));
        }
    }
    return true;
}

const std::vector<KoGePoint3d>& KoDbDimLayout::staticBreaksOf(std::int32_t index) const
{
    // Indices above 3 share the last list, as collectBreakData files them, and a negative index
    // reads list 0.
    return mStaticBreaks[static_cast<std::size_t>(std::clamp(index, 0, 3))];
}

const std::vector<KoDbBreakPointRef*>& KoDbDimLayout::breakRefsOf(std::int32_t index) const
{
    return mBreakRefs[static_cast<std::size_t>(std::clamp(index, 0, 3))];
}
