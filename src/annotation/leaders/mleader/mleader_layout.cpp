// Where the content of a multileader stands against its leaders at one scale: text width and attachment offsets,
// the text's location, the base point, the connection points, extents, the text frame and underlines.

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/field.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "foundation/basics/whole_append.h"
#include "text/entities/mtext/mtext_fields.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

// Turns the measured content of a multileader at one scale into points. The text or block stands
// at a stored base point; its width, the landing gap and the offsets of the left and right
// attachment types give the opposite connection point, and each placed dog-leg is made to end on
// one of the two. The same widths feed the text's location, the extents, the frame and the
// underlines. Sizes in the context data already carry its scale and are used as they stand.
// Measuring may alter the text for a moment, after which its contents are put back.
constexpr double kTiny = 1e-10;
constexpr double kQuarterTurn = 1.5707963267948966;
// The number fills the upper 16 bits and leaves the lower 16 zero; 15001 * 65536 is 983105536,
// which still fits a signed 32-bit value.
constexpr std::int32_t kTextGripId = 15001 * 65536;

// Rotates a copy, so the caller's vector stays as it was, and answers a unit vector: callers
// multiply it by the length they need.
KoGeVector3d turned(const KoGeVector3d& v, double angle, const KoGeVector3d& axis)
{
    KoGeVector3d result = v;
    result.rotateBy(angle, axis);
    return result.normal(KoGeContext::gTol);
}

// Up in the text: its direction turned a quarter about the plane's normal.
KoGeVector3d upOf(const KoDbImpMLeaderObjectContextData& data)
{
    return turned(data.mtext->direction(), kQuarterTurn, data.normal());
}

// The contents as the MText keeps them, read in place: the copy that contents() makes ends the process when it finds
// no memory.
std::u16string contentsOf(const KoDbMText& text)
{
    return kodb::contentsFromField(text);
}

} // namespace

// Only top attachments are answered, because the extents and the frame are measured downwards from
// the text's location. Alignment 1 and any unknown value give the top centre.
std::int32_t mleaderAttachmentOfAlignment(std::int32_t alignment)
{
    switch (alignment) {
    case 0: return KoDbMText::kTopLeft;
    case 2: return KoDbMText::kTopRight;
    default: return KoDbMText::kTopCenter;
    }
}

// Answers how far the top of the text lies above the line where the leader meets it, as a vector
// along the text's up direction. textLocation adds it to the base point. With text height 2,
// descent 0.5 and a whole height of 10, type 1 gives 1.25, type 2 gives 5, type 3 gives 8.75, and
// types 6 to 8 give 2.5. Type 0, an unknown type and a missing text give the zero vector.
KoGeVector3d mleaderTextAttachmentOffset(const KoDbImpMLeaderObjectContextData* data, std::int32_t type)
{
    if (!data || !data->mtext)
        return KoGeVector3d();
    KoDbMText& text = *data->mtext;
    const KoGeVector3d up = upOf(*data);
    double descent = text.descent();
    // Stays 0 when the text has a descent of its own. Only a descent borrowed from the underline
    // is added for types 4 and 5, since the whole height below is read without that underline.
    double measured = 0.0;
    if (std::fabs(descent) < kTiny) {
        // A text without descenders has none: the underline that attachment 4 and 5 run along gives it one.
        const std::u16string kept = contentsOf(text);
        (void)text.setContents((std::u16string(KoDbMText::underlineOn()) + kept).c_str());
        // Must be read before the kept contents go back in, as the descent is there only while the
        // underline code is.
        descent = measured = text.descent();
        (void)text.setContents(kept.c_str());
    }
    const double h = text.textHeight() + descent;
    // Read after the contents are restored, so the trial underline does not count in the height.
    const double whole = text.actualHeight();
    double along = 0.0;
    switch (type) {
    case 1: along = h * 0.5; break;
    case 2: along = whole * 0.5; break;
    case 3: along = whole - h * 0.5; break;
    case 4:
    case 5: along = whole + measured; break;
    case 6:
    case 7:
    case 8: along = h; break;
    default: return KoGeVector3d();
    }
    const KoGeVector3d offset = up * along;
    // The up direction was turned about the plane's normal. A text whose own normal points the
    // other way has its up reversed, so the offset is negated: with text along X, plane normal Z
    // and text normal -Z, up is -Y.
    return data->normal().isCodirectionalTo(text.normal()) ? offset : -offset;
}

// The direction is both input and output: a line with one vertex whose leader has no connection
// point leaves the caller's value in force, so it must be set beforehand. On success it is a unit
// vector pointing towards the first vertex; after a failure it may have been overwritten without
// being normalised.
Tarn::ErrorStatus leaderArrowDirection(const KoDbImpMLeader& mleader, const KoDbImpMLeaderObjectContextData* data,
                                       const MLeaderLeaderLine* line, KoGeVector3d& direction)
{
    if (!line || line->vertices.empty())
        return Tarn::eInvalidInput;
    if (line->vertices.size() >= 2) {
        direction = line->vertices[0] - line->vertices[1];
    } else {
        // Without a connection point the caller's direction stands.
        if (const MLeaderLeader* root = line->leader; root && root->pointSet) {
            // With the dog-leg switched off the line runs on to the far end of the dog-leg, so the
            // last segment is measured from there.
            KoGePoint3d end = root->point;
            if (!mleader.mleader()->enableDogleg())
                end += root->doglegDirection * root->doglegLength;
            direction = line->vertices[0] - end;
        }
    }
    if (direction.isZeroLength(KoGeContext::gTol))
        return Tarn::eInvalidInput;
    const KoDbImpMLeaderObjectContextData* current = mleader.current();
    // The current data's arrow size is divided by its scale, then multiplied by the scale asked
    // about. A size of 9 at scale 50 is 0.18, which becomes 18 at scale 100. A zero scale counts
    // as size 0.
    const double unscaled = current && current->scale != 0.0 ? current->arrowSize / current->scale : 0.0;
    const double scale = data ? data->scale : 1.0;
    // An arrowhead needs a segment at least twice its size: size 18 asks for 36, and exactly 36 is
    // enough. The test needs the real length, so it stands before the normalising.
    if (2.0 * unscaled * scale > direction.length())
        return Tarn::eInvalidInput;
    direction = direction.normal();
    return Tarn::eOk;
}

// Without a field on the multileader the text is measured directly. Otherwise a copy of the field
// is put into the text, the width is read, and both the field and the contents are set back. The
// text is const to the caller, yet it is written to during the call.
double KoDbImpMLeader::textWidth(const KoDbMText& given) const
{
    auto& text = const_cast<KoDbMText&>(given);
    KoDbField* field = nullptr;
    if (mleader()->getField(u"TEXT", field, KoDb::kForRead) != Tarn::eOk || !field)
        return text.actualWidth();
    // The field's value decides the width: it is measured with a copy of the field in place.
    const std::u16string kept = contentsOf(text);
    auto* copy = new KoDbField;
    KoDbObjectId copyId;
    // The copy is attached only when it was filled without error. If either step fails, the width
    // of the plain contents is answered.
    bool set = kodbCopyField(field, copy) == Tarn::eOk && text.setField(u"TEXT", copy, copyId) == Tarn::eOk;
    if (!set)
        delete copy;
    (void)field->close();
    // Has to come before the field is removed, or the width would be that of the restored
    // contents.
    const double width = text.actualWidth();
    if (set) {
        (void)text.removeField(u"TEXT");
        (void)text.setContents(kept.c_str());
    }
    return width;
}

// The distance from one connection point to the other. A text 40 wide with a landing gap of 2
// gives 44, as the gap stands on both sides; a block gives the distance between its own points.
// Missing content, or block points that cannot be found, give 0. A block takes precedence over a
// text.
double KoDbImpMLeader::contentWidth(const KoDbImpMLeaderObjectContextData* data) const
{
    if (!data)
        return 0.0;
    if (data->blockReference) {
        KoGePoint3d left;
        KoGePoint3d right;
        if (blockConnectionPoints(data, left, right) != Tarn::eOk)
            return 0.0;
        return left.distanceTo(right);
    }
    if (data->mtext)
        return textWidth(*data->mtext) + 2.0 * data->landingGap;
    return 0.0;
}

KoGeVector3d KoDbImpMLeader::attachmentOffset(const KoDbImpMLeaderObjectContextData* data, std::int32_t type) const
{
    return mleaderTextAttachmentOffset(data, type);
}

// True for text content without a dog-leg, held by one leader with one line of type 1. Callers
// rely on it before they use the text and leaders[0] without checks of their own. It reads the
// stored flag, not the public enableDogleg(), which also looks at the line type.
bool KoDbImpMLeader::singleStraightForm(const KoDbImpMLeaderObjectContextData* data) const
{
    return data && contentType == 2 && data->mtext && !enableDogleg && leaderLineType == 1 &&
           data->leaders.size() == 1 && data->leaders[0]->lines.size() == 1;
}

// Goes from the base point across the landing gap to the start of the text, then to the point its
// alignment hangs from, then up by the left attachment offset. With the base at 100, gap 2 and
// width 40, left alignment gives 102, centre 122 and right 142.
KoGePoint3d KoDbImpMLeader::textLocation(const KoDbImpMLeaderObjectContextData* data) const
{
    if (!data)
        return KoGePoint3d::kOrigin;
    if (!data->mtext)
        return data->contentBasePoint + data->xAxis() * data->landingGap;
    const KoGeVector3d d = data->mtext->direction();
    const double w = textWidth(*data->mtext);
    KoGePoint3d p = data->contentBasePoint;
    // Here the text ends at the base point instead of starting there, so its start lies a gap and
    // a width back: 100 - 42 = 58 in the same example.
    const bool backwards =
        (singleStraightForm(data) && data->sideOf(data->leaders[0].get()) == 2 && textAngleType == 0) ||
        d.dotProduct(data->xAxis()) < 0.0;
    if (backwards)
        p -= d * (data->landingGap + w);
    else
        p += d * data->landingGap;
    if (data->textAlignmentType == 1)
        p += d * (w * 0.5);
    else if (data->textAlignmentType == 2)
        p += d * w;
    return p + attachmentOffset(data, data->textLeftAttachmentType);
}

// Has to be called after the base point, gap, alignment or attachment type has changed, since the
// location is worked out from them.
void KoDbImpMLeader::placeText(KoDbImpMLeaderObjectContextData* data) const
{
    if (data && data->mtext)
        (void)data->mtext->setLocation(textLocation(data));
}

// Works back from the first leader to the content. The point is written only on success; without a
// leader, a known side or a set connection point the answer is eInvalidContext.
Tarn::ErrorStatus KoDbImpMLeader::basePointFromFirstLeader(const KoDbImpMLeaderObjectContextData* data,
                                                           KoGePoint3d& point) const
{
    if (!data || data->leaders.empty())
        return Tarn::eInvalidContext;
    const MLeaderLeader* first = data->leaders[0].get();
    if (!first)
        return Tarn::eNullPtr;
    const std::int32_t side = data->sideOf(first);
    if (side == 0 || !first->pointSet)
        return Tarn::eInvalidContext;
    const double w = contentWidth(data);
    // The dog-leg is added even when it is switched off, because the stored point is always its
    // start.
    KoGePoint3d p = first->point + first->doglegDirection * first->doglegLength;
    // On side 2 the leader meets the far end, so the base lies a whole width further on. A point
    // at 50 with a dog-leg of 5 towards -X ends at 45, and a width of 44 puts the base at 1. The
    // offset difference then undoes the one contentConnectionPoint subtracts.
    if (side == 2) {
        const KoGeVector3d shift = attachmentOffset(data, data->textRightAttachmentType) -
                                   attachmentOffset(data, data->textLeftAttachmentType);
        if (!data->mtext || !singleStraightForm(data)) {
            p += first->doglegDirection * w;
            p += shift;
        } else {
            const KoGeVector3d d = data->mtext->direction();
            p += textAngleType != 0 ? -(d * w) : d * w;
            KoGeVector3d n = turned(textAngleType != 0 ? -d : d, kQuarterTurn, data->normal());
            // The normal is turned to the side of the shift, so that only the shift's length is
            // needed and it is laid square to the text. A zero shift may flip it too, which
            // changes nothing.
            if (n.dotProduct(shift) <= 0.0)
                n = -n;
            p += n * shift.length();
        }
    }
    point = p;
    return Tarn::eOk;
}

// A direction along the plane's X axis, or square to it, asks for the far end; one against it gets
// the base point. With no text or block, the end of the first dog-leg stands in for the content.
Tarn::ErrorStatus KoDbImpMLeader::contentConnectionPoint(const KoDbImpMLeaderObjectContextData* data,
                                                         const KoGeVector3d& direction, KoGePoint3d& point) const
{
    if (direction.isZeroLength(KoGeContext::gTol))
        return Tarn::eInvalidInput;
    if (!data)
        return Tarn::eInvalidContext;
    if (data->mtext || data->blockReference) {
        if (direction.dotProduct(data->xAxis()) >= 0.0)
            point = data->contentBasePoint + direction.normal() * contentWidth(data) -
                    (attachmentOffset(data, data->textRightAttachmentType) -
                     attachmentOffset(data, data->textLeftAttachmentType));
        else
            point = data->contentBasePoint;
        return Tarn::eOk;
    }
    if (data->leaders.empty() || !data->leaders[0] || !data->leaders[0]->pointSet)
        return Tarn::eInvalidContext;
    const MLeaderLeader& first = *data->leaders[0];
    point = first.point + first.doglegDirection * first.doglegLength;
    return Tarn::eOk;
}

// Moves the leaders to the content, not the content to the leaders, except where there is no
// content of the current type: then the base point comes from the first leader. A shortage of
// memory is the only failure it reports.
Tarn::ErrorStatus KoDbImpMLeader::placeConnectionPoints(KoDbImpMLeaderObjectContextData* data) const
{
    if (!data)
        return Tarn::eOk;
    KoGePoint3d start;
    KoGePoint3d end;
    if (data->blockReference && contentType == 1) {
        // Points that cannot be computed leave the leaders as they are; a shortage among them is told.
        if (const Tarn::ErrorStatus found = blockConnectionPoints(data, start, end); found != Tarn::eOk)
            return found == Tarn::eOutOfMemory ? found : Tarn::eOk;
    } else if (!(data->mtext && contentType == 2)) {
        if (basePointFromFirstLeader(data, start) != Tarn::eOk)
            return Tarn::eOk;
        end = start;
        data->contentBasePoint = start;
    } else {
        start = data->contentBasePoint;
        KoGeVector3d e = data->xAxis();
        if (singleStraightForm(data)) {
            // Angle type 2 follows the text, and type 0 follows it away from the leader's side.
            // Any other type keeps the plane's X axis.
            if (textAngleType == 2)
                e = data->mtext->direction();
            else if (textAngleType == 0)
                e = data->sideOf(data->leaders[0].get()) == 1 ? data->mtext->direction() : -data->mtext->direction();
        }
        KoGeVector3d n = turned(e, kQuarterTurn, data->normal());
        end = start + e * (textWidth(*data->mtext) + 2.0 * data->landingGap);
        const KoGeVector3d shift = attachmentOffset(data, data->textRightAttachmentType) -
                                   attachmentOffset(data, data->textLeftAttachmentType);
        if (n.dotProduct(shift) <= 0.0)
            n = -n;
        // Attachments at different heights put the far point off the axis: offsets of 1.25 left
        // and 8.75 right lower it by 7.5.
        end -= n * shift.length();
    }
    for (const auto& leader : data->leaders) {
        if (!leader->pointSet)
            continue;
        // A dog-leg pointing from start to end comes in at the start; one pointing back, or square
        // to that line, comes in at the end.
        const KoGePoint3d target = leader->doglegDirection.dotProduct(end - start) > 0.0 ? start : end;
        const KoGeVector3d dogleg = leader->doglegDirection * leader->doglegLength;
        // The leader is set back by its dog-leg, so a target of 100 and a dog-leg of +5 give a
        // point of 95. A leader that already meets its target is not touched.
        if (!target.isEqualTo(leader->point + dogleg)) {
            leader->point = target - dogleg;
            leader->pointSet = true;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpMLeader::contentExtents(const KoDbImpMLeaderObjectContextData* data,
                                                 KoDbExtents& extents) const
{
    if (!data)
        return Tarn::eNullPtr;
    // Starting from the base point keeps the box valid when there is no content to add.
    extents = KoDbExtents(data->contentBasePoint, data->contentBasePoint);
    if (data->blockReference) {
        KoDbExtents block;
        if (const Tarn::ErrorStatus status = data->blockReference->getGeomExtents(block); status != Tarn::eOk)
            return status;
        extents.addExt(block);
    }
    if (data->mtext) {
        const KoGePoint3d at = data->mtext->location();
        const KoGeVector3d d = data->mtext->direction();
        const double w = contentWidth(data);
        const double g = data->landingGap;
        KoGePoint3d a;
        KoGePoint3d b;
        // The width includes both gaps, while the location is the edge of the text itself. With
        // text 40 wide and gap 2, left alignment spans -2 to 42 from the location, centre -22 to
        // 22 and right -42 to 2.
        switch (data->textAlignmentType) {
        case 1:
            a = at + d * (w * 0.5);
            b = at - d * (w * 0.5);
            break;
        case 2:
            a = at + d * g;
            b = at - d * (w - g);
            break;
        default:
            a = at + d * (w - g);
            b = at - d * g;
            break;
        }
        // All four corners are added because the text may be turned against the axes of the box.
        const KoGeVector3d down = turned(d, -kQuarterTurn, data->normal()) * data->mtext->actualHeight();
        extents.addPoint(a);
        extents.addPoint(b);
        extents.addPoint(a + down);
        extents.addPoint(b + down);
    }
    return Tarn::eOk;
}

// Decides on which side of the content a line belongs, in regroup and when a line is added at a
// point. Falls back to the origin if the extents fail.
KoGePoint3d KoDbImpMLeader::contentCentre(const KoDbImpMLeaderObjectContextData* data) const
{
    KoDbExtents extents;
    if (contentExtents(data, extents) != Tarn::eOk || !extents.isValid())
        return KoGePoint3d::kOrigin;
    return extents.minPoint() + (extents.maxPoint() - extents.minPoint()) * 0.5;
}

Tarn::ErrorStatus KoDbImpMLeader::framePoints(const KoDbImpMLeaderObjectContextData* data,
                                              KoGePoint3dArray& points) const
{
    if (contentType != 2 || !data || !data->mtext)
        return Tarn::eNullPtr;
    const KoDbMText& text = *data->mtext;
    const KoGeVector3d d = text.direction();
    // The margin is a tenth of the text height. For height 2, width 40 and whole height 10 it is
    // 0.2, and a left-aligned frame runs from -0.2 to 40.4 across and from 0.2 above to 10.4 below
    // the location.
    const double m = 0.1 * text.textHeight();
    const double a = text.actualHeight() + m;
    const double w = textWidth(text) + m;
    const KoGeVector3d down = turned(d, -kQuarterTurn, data->normal());
    const KoGePoint3d at = text.location();
    double left = 0.0;
    double right = 0.0;
    switch (data->textAlignmentType) {
    case 0:
        left = m;
        right = w + m;
        break;
    case 1: left = right = w * 0.5 + m; break;
    case 2:
        left = w + m;
        right = m;
        break;
    default: return Tarn::eInvalidContext;
    }
    const KoGePoint3d top = at - down * m;
    const KoGePoint3d bottom = at + down * (a + m);
    kodb::WholeAppend frame(points);
    // The first corner is repeated at the end so that the outline closes.
    frame.addAll({top - d * left, top + d * right, bottom + d * right, bottom - d * left, top - d * left});
    return frame.status();
}

// Side 1 is underlined from the base point to the end of the text, side 2 from the start of the
// text to the far connection point. With width 40 and gap 2 these are 0 to 42 and 2 to 44. A
// framed text gets none.
Tarn::ErrorStatus KoDbImpMLeader::underlinePoints(const KoDbImpMLeaderObjectContextData* data, std::int32_t side,
                                                  KoGePoint3dArray& points) const
{
    if (contentType != 2 || enableFrameText || !data || !data->mtext)
        return Tarn::eNullPtr;
    const KoGeVector3d d = data->mtext->direction();
    const double sigma = textDirectionNegative ? -1.0 : 1.0;
    const double w = textWidth(*data->mtext);
    const double g = data->landingGap;
    KoGePoint3d p = data->contentBasePoint;
    if (side == 2) {
        p += attachmentOffset(data, data->textLeftAttachmentType) -
             attachmentOffset(data, data->textRightAttachmentType);
        if (!singleStraightForm(data) || textAngleType != 0)
            p += d * (sigma * g);
        else
            p -= d * (w + 2.0 * g);
    }
    KoGeVector3d v = d * (sigma * (w + g));
    const std::int32_t left = data->textLeftAttachmentType;
    const std::int32_t right = data->textRightAttachmentType;
    // Two sides with leaders and matching types would draw overlapping lines. Side 1 then takes
    // one more gap, reaching 44, and side 2 answers eOk without adding points.
    const bool shared = ((left == 6 || left == 8) && (right == 6 || right == 8)) || (left == 5 && right == 5);
    if (shared && data->hasSide(1) && data->hasSide(2)) {
        // One underline runs across the whole content.
        if (side == 2)
            return Tarn::eOk;
        v += v.normal() * g;
    }
    const std::int32_t type = side == 1 ? left : right;
    if (type != 5 && type != 6 && type != 8)
        return Tarn::eInvalidContext;
    kodb::WholeAppend underline(points);
    underline.addAll({p, p + v});
    return underline.status();
}

Tarn::ErrorStatus KoDbImpMLeader::setDataAlignment(KoDbImpMLeaderObjectContextData* data, std::int32_t alignment) const
{
    if (!data)
        return Tarn::eInvalidContext;
    // Stored before the text is placed, because textLocation reads it.
    data->textAlignmentType = alignment;
    if (data->mtext) {
        (void)data->mtext->setAttachment(static_cast<KoDbMText::AttachmentPoint>(alignment == 0 ? KoDbMText::kTopLeft
                                                                                 : alignment == 1
                                                                                     ? KoDbMText::kTopCenter
                                                                                     : KoDbMText::kTopRight));
        placeText(data);
    }
    return Tarn::eOk;
}

// Turns text, dog-legs and plane to a new direction, which is expected to have unit length since
// it is multiplied by distances directly. The base point may move, but the text's location is not
// reset here.
Tarn::ErrorStatus KoDbImpMLeader::orientAfterNewText(KoDbImpMLeaderObjectContextData* data, const KoGeVector3d& v) const
{
    if (!data)
        return Tarn::eNullPtr;
    const double w = contentWidth(data);
    if (data->mtext)
        (void)data->mtext->setDirection(v);
    const bool straight = leaderLineType == 1;
    std::vector<MLeaderLeader*> side1;
    std::vector<MLeaderLeader*> side2;
    // Sides are settled before any direction changes. A leader that is not on side 1 counts as
    // side 2.
    for (const auto& leader : data->leaders)
        (data->sideOf(leader.get()) == 1 ? side1 : side2).push_back(leader.get());
    const auto setDirection = [](MLeaderLeader& leader, const KoGeVector3d& direction) {
        leader.doglegDirection = direction.normal(KoGeContext::gTol);
        leader.doglegSet = true;
    };
    // The first leader with a point anchors the content. With straight lines its point stays, so a
    // point at 50, dog-leg 5 and width 44 put the base at 1. Otherwise the end of the dog-leg
    // stays, and the point moves around it.
    if (side1.empty()) {
        for (MLeaderLeader* leader : side2) {
            if (!leader->pointSet)
                continue;
            if (straight) {
                data->contentBasePoint = leader->point - v * (leader->doglegLength + w);
            } else {
                const KoGePoint3d q = leader->point + leader->doglegDirection * leader->doglegLength;
                leader->point = q + v * leader->doglegLength;
                data->contentBasePoint = q - v * w;
            }
            break;
        }
        // Runs after the anchor is found, as that still needs the old dog-leg direction.
        for (MLeaderLeader* leader : side2)
            if (leader->doglegSet)
                setDirection(*leader, -v);
    } else {
        for (MLeaderLeader* leader : side1) {
            if (!leader->pointSet)
                continue;
            if (straight)
                data->contentBasePoint = leader->point + v * leader->doglegLength;
            else
                leader->point = leader->point + (leader->doglegDirection - v) * leader->doglegLength;
            break;
        }
        for (MLeaderLeader* leader : side1)
            if (leader->doglegSet)
                setDirection(*leader, v);
        for (MLeaderLeader* leader : side2) {
            if (leader->doglegSet)
                setDirection(*leader, -v);
            if (leader->pointSet)
                leader->point = data->contentBasePoint + v * (leader->doglegLength + w);
        }
    }
    const KoGeVector3d normal = data->normal();
    const KoGeVector3d x = v.normal(KoGeContext::gTol);
    // The second axis is turned about the old normal, so the plane keeps facing the same way.
    data->plane = KoGePlane(data->plane.pointOnPlane(), x, turned(x, kQuarterTurn, normal));
    return Tarn::eOk;
}

void KoDbImpMLeader::collectTextGripData(const KoDbImpMLeaderObjectContextData* data,
                                         const KoDbMLeaderObjectContextData* owner, KoArray<KoDbGripData*>* grips) const
{
    if (!data || !data->mtext)
        return;
    // With no gap, and a top attachment on the aligned side, the text's location coincides with a
    // leader's connection point, so a grip of its own would lie on top of that one.
    if (std::fabs(data->landingGap) < kTiny &&
        ((data->textAlignmentType == 0 && data->textLeftAttachmentType == 0 && data->hasSide(1)) ||
         (data->textAlignmentType == 2 && data->textRightAttachmentType == 0 && data->hasSide(2))))
        return;
    const KoGePoint3d at = data->textAlignmentType == 1 ? contentCentre(data) : data->mtext->location();
    if (grips)
        addGrip(kTextGripId, at, owner, *grips);
}

// Extents

Tarn::ErrorStatus KoDbMLeader::getContentGeomExtents(KoDbExtents& extents) const
{
    assertReadEnabled();
    return mleaderImp()->contentExtents(mleaderImp()->current(), extents);
}

Tarn::ErrorStatus KoDbMLeader::getGeomExtents(KoDbExtents& extents) const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    const Tarn::ErrorStatus content = m.contentExtents(data, extents);
    // Null extents are accepted because the box already holds the base point and the leaders can
    // still widen it.
    if (content != Tarn::eOk && content != Tarn::eNullExtents)
        return content;
    for (const auto& leader : data->leaders) {
        for (const auto& line : leader->lines) {
            for (const KoGePoint3d& vertex : line->vertices)
                extents.addPoint(vertex);
            if (std::unique_ptr<KoDbEntity> arrow = m.arrowEntity(data, *line)) {
                KoDbExtents box;
                if (arrow->getGeomExtents(box) == Tarn::eOk)
                    extents.addExt(box);
            }
        }
        if (leader->pointSet) {
            extents.addPoint(leader->point);
            extents.addPoint(leader->point + leader->doglegDirection * leader->doglegLength);
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::connectionPoint(const KoGeVector3d& direction, KoGePoint3d& point) const
{
    assertReadEnabled();
    return mleaderImp()->contentConnectionPoint(mleaderImp()->current(), direction, point);
}
