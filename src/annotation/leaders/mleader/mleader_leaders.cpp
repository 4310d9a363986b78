// The leaders and leader lines of a multileader: their indexes, vertices, dog-legs, landing and arrowheads, the
// move of the whole, the regrouping of lines onto the side where they belong, and the update from associated
// geometry.

#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/mleader_imp.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Keeps the records of leaders and lines consistent while they are added, removed, moved or
// resized. A leader's stored point is the start of its dog-leg and is shared by its lines; each
// line holds only its earlier vertices, so the shared end counts as one vertex after them. The
// multileader holds sizes without scale, each context data holds them multiplied by its scale, and
// the public calls convert. Line edits run over every scale by line index. Changes of dog-leg
// length or direction then bring leaders and content together again through the layout functions.
constexpr std::int32_t kIndexCount = 5000;
constexpr double kTiny = 1e-10;

// Gives the lowest number not in use, so 0, 1 and 3 lead to 2, and a removed index is handed out
// again. When 0 to 4999 are all taken the answer is -1, which callers turn into eOutOfRange.
std::int32_t freeIndex(const std::set<std::int32_t>& used)
{
    for (std::int32_t i = 0; i < kIndexCount; ++i)
        if (used.count(i) == 0)
            return i;
    return -1;
}

std::int32_t freeLeaderIndex(const KoDbImpMLeaderObjectContextData& data)
{
    std::set<std::int32_t> used;
    for (const auto& leader : data.leaders)
        used.insert(leader->leaderIndex);
    return freeIndex(used);
}

// Collects over all leaders, not just one, because a line is found by its index alone.
std::int32_t freeLineIndex(const KoDbImpMLeaderObjectContextData& data)
{
    std::set<std::int32_t> used;
    for (const auto& leader : data.leaders)
        for (const auto& line : leader->lines)
            used.insert(line->lineIndex);
    return freeIndex(used);
}

// Side 1 points along the plane's X axis towards the content, side 2 against it. Without data the
// world X axis serves.
KoGeVector3d defaultDirection(const KoDbImpMLeaderObjectContextData* data, std::int32_t side)
{
    const KoGeVector3d x = data ? data->xAxis() : KoGeVector3d::kXAxis;
    return side == 2 ? -x : x;
}

} // namespace

// Rules shared by the operations

KoGeVector3d KoDbImpMLeader::doglegOffset(const MLeaderLeader& leader) const
{
    // The public query is used on purpose of the rule above: it also says no for line type 2,
    // whatever the flag holds.
    if (mleader()->enableDogleg())
        return KoGeVector3d();
    return leader.doglegDirection * leader.doglegLength;
}

// For a point at 95 and a dog-leg of 5 this is 95 with the dog-leg on and 100 with it off.
KoGePoint3d KoDbImpMLeader::visibleEnd(const MLeaderLeader& leader) const
{
    return leader.point + doglegOffset(leader);
}

// The new leader starts on side 1 with a direction and a length but without a connection point. A
// caller wanting side 2 has to follow with setDoglegDirectionRule. The index stays -1 on failure.
Tarn::ErrorStatus KoDbImpMLeader::addLeaderTo(KoDbImpMLeaderObjectContextData* data, std::int32_t& leaderIndex)
{
    leaderIndex = -1;
    if (!data)
        return Tarn::eInvalidContext;
    const std::int32_t index = freeLeaderIndex(*data);
    if (index < 0)
        return Tarn::eOutOfRange;
    auto leader = std::make_unique<MLeaderLeader>();
    leader->leaderIndex = index;
    leader->doglegDirection = defaultDirection(data, 1).normal(KoGeContext::gTol);
    leader->doglegSet = true;
    // The leader keeps the dog-leg at this scale, as every scaled size is kept.
    leader->doglegLength = doglegLength * data->scale;
    // The leaders are held by pointer, so growing the list does not move the records that lines
    // point back to.
    data->leaders.push_back(std::move(leader));
    leaderIndex = index;
    textDirectionUpdate(data);
    (void)attachmentUpdate(data, textLeftAttachmentType, 1);
    return Tarn::eOk;
}

// Sets the direction and then pulls the leader to the side of the content it now faces. The length
// is settled first because the new point is measured back from the content by it.
Tarn::ErrorStatus KoDbImpMLeader::setDoglegDirectionRule(KoDbImpMLeaderObjectContextData* data, MLeaderLeader* leader,
                                                         const KoGeVector3d& direction)
{
    if (!data || !leader || direction.isZeroLength(KoGeContext::gTol))
        return Tarn::eInvalidInput;
    const KoGeVector3d v = direction.normal();
    leader->doglegDirection = v;
    leader->doglegSet = true;
    // An overridden length belongs to the leader and stays; otherwise the multileader's length is
    // taken at this scale.
    if (!overridden(KoDbMLeader::kDoglegLength))
        leader->doglegLength = doglegLength * data->scale;
    KoGePoint3d point;
    // The dog-leg points at the content, so its opposite names the side to attach to. With the
    // base at 0, width 44, level attachments and a dog-leg of 5, +X gives a point of -5 and -X
    // gives 49. If no connection point can be found, the leader keeps its old one.
    if (contentConnectionPoint(data, -v, point) == Tarn::eOk) {
        leader->point = point - v * leader->doglegLength;
        leader->pointSet = true;
    }
    (void)attachmentUpdate(data, data->textLeftAttachmentType, 1);
    (void)attachmentUpdate(data, data->textRightAttachmentType, 2);
    return Tarn::eOk;
}

// Destroys the leader together with the lines it still owns, so neither pointer may be used
// afterwards. A leader that is not in the list changes nothing.
void KoDbImpMLeader::removeLeaderRecord(KoDbImpMLeaderObjectContextData* data, MLeaderLeader* leader)
{
    const auto found = std::find_if(data->leaders.begin(), data->leaders.end(),
                                    [leader](const auto& held) { return held.get() == leader; });
    if (found != data->leaders.end())
        data->leaders.erase(found);
}

// Takes the line out of every scale by its index. The flag says whether a leader left without
// lines goes too; removeLeader passes false because it deletes the leader itself.
Tarn::ErrorStatus KoDbImpMLeader::removeLine(std::int32_t lineIndex, bool removeEmptyLeaders)
{
    if (indexAbove(lineIndex))
        return Tarn::eInvalidIndex;
    (void)mleader()->removeLeaderLineRefAssoc(lineIndex);
    // A removed line's own arrowhead goes with it, so that a later line of the same index starts without one.
    arrowheadOverrides.erase(lineIndex);
    for (KoDbImpMLeaderObjectContextData* data : everyScale()) {
        MLeaderLeaderLine* line = data->lineAt(lineIndex);
        if (!line || !line->leader)
            continue;
        MLeaderLeader* leader = line->leader;
        // Takes over the line so that it outlives its place in the list and the possible removal
        // of its leader.
        std::unique_ptr<MLeaderLeaderLine> held;
        const auto found = std::find_if(leader->lines.begin(), leader->lines.end(),
                                        [line](const auto& candidate) { return candidate.get() == line; });
        if (found != leader->lines.end()) {
            held = std::move(*found);
            leader->lines.erase(found);
        }
        if (removeEmptyLeaders && leader->lines.empty()) {
            // The side must be read while the leader still exists, as the attachment update after
            // the removal needs it.
            const std::int32_t side = data->sideOf(leader);
            removeLeaderRecord(data, leader);
            (void)attachmentUpdate(data, side == 1 ? data->textLeftAttachmentType : data->textRightAttachmentType,
                                   side);
        }
        held.reset();
        textDirectionUpdate(data);
    }
    return Tarn::eOk;
}

// Moves the connection points, base point and content in every case. Which line vertices follow
// depends on the type: all of them, none, or all but the first, so that the arrowhead stays where
// it points. Only the given context data is changed.
Tarn::ErrorStatus KoDbImpMLeader::moveData(KoDbImpMLeaderObjectContextData* data, const KoGeVector3d& vector,
                                           KoDbMLeader::MoveType type, bool regroupAfter)
{
    mleader()->assertWriteEnabled();
    if (vector.isZeroLength())
        return Tarn::eOk;
    if (!data)
        return Tarn::eNullPtr;
    // The part of the move along the normal is dropped, which keeps the content in its plane: (3,
    // 4, 7) with normal Z becomes (3, 4, 0).
    const KoGeVector3d inPlane = vector.orthoProject(data->normal());
    const KoGeMatrix3d shift = KoGeMatrix3d::translation(inPlane);
    for (const auto& leader : data->leaders) {
        if (leader->pointSet)
            leader->point.transformBy(shift);
        if (type == KoDbMLeader::kMoveContentAndDoglegPoints)
            continue;
        for (const auto& line : leader->lines)
            for (std::size_t k = 0; k < line->vertices.size(); ++k)
                if (k > 0 || type == KoDbMLeader::kMoveAllPoints)
                    line->vertices[k].transformBy(shift);
    }
    data->contentBasePoint.transformBy(shift);
    if (data->mtext)
        (void)data->mtext->transformBy(shift);
    if (data->blockReference) {
        (void)data->blockReference->transformBy(shift);
        // The block reference has just been moved, so the transform kept beside it has to be taken
        // again.
        data->refreshBlockTransform();
    }
    // The plane's origin follows only when everything moves; its axes stay, so sides are judged as
    // before.
    if (type == KoDbMLeader::kMoveAllPoints)
        data->plane = KoGePlane(data->plane.pointOnPlane() + inPlane, data->plane.axis1(), data->plane.axis2());
    return regroupAfter ? regroup(data) : Tarn::eOk;
}

// Gives each line to a leader on the side of the content where its last stored vertex lies,
// removes the leaders left empty, and then lets a single leader decide the text alignment.
Tarn::ErrorStatus KoDbImpMLeader::regroup(KoDbImpMLeaderObjectContextData* data)
{
    if (!data)
        return Tarn::eNullPtr;
    // The single straight form is left alone unless its angle type is 1.
    if (singleStraightForm(data) && textAngleType != 1)
        return Tarn::eOk;
    // Taken once, so every line is judged against the same centre while leaders are being added.
    const KoGePoint3d centre = contentCentre(data);
    for (std::size_t r = 0; r < data->leaders.size(); ++r) {
        MLeaderLeader* leader = data->leaders[r].get();
        // The counter advances only when a line stays. A moved line is erased, which brings the
        // next one to the same position.
        for (std::size_t i = 0; i < leader->lines.size();) {
            MLeaderLeaderLine* line = leader->lines[i].get();
            if (line->vertices.empty()) {
                ++i;
                continue;
            }
            // With the centre at 22, a vertex at 10 gives 12 and side 1, and one at 60 gives -38
            // and side 2. A vertex level with the centre goes to side 1.
            const std::int32_t wanted = (centre - line->vertices.back()).dotProduct(data->xAxis()) >= 0.0 ? 1 : 2;
            if (data->sideOf(leader) == wanted) {
                ++i;
                continue;
            }
            MLeaderLeader* target = nullptr;
            for (const auto& other : data->leaders)
                if (data->sideOf(other.get()) == wanted) {
                    target = other.get();
                    break;
                }
            if (!target) {
                std::int32_t index = -1;
                // If no leader can be added, the line stays where it is. A new leader goes to the
                // end of the list, so the outer loop reaches it later and finds its lines already
                // on the right side.
                if (addLeaderTo(data, index) != Tarn::eOk) {
                    ++i;
                    continue;
                }
                target = data->leaderAt(index);
                leader = data->leaders[r].get();
                // Copied before the direction rule runs, since the rule keeps it when the length
                // is overridden and uses it to place the new point.
                target->doglegLength = leader->doglegLength;
                (void)setDoglegDirectionRule(data, target, defaultDirection(data, wanted));
            }
            std::unique_ptr<MLeaderLeaderLine> moved = std::move(leader->lines[i]);
            leader->lines.erase(leader->lines.begin() + static_cast<std::ptrdiff_t>(i));
            // The back pointer has to follow the new owner: the vertex functions reach the
            // connection point through it.
            moved->leader = target;
            target->lines.push_back(std::move(moved));
        }
    }
    // Also takes leaders that had no lines before the regrouping. As above, the position advances
    // only if nothing was erased.
    for (std::size_t r = 0; r < data->leaders.size();) {
        MLeaderLeader* leader = data->leaders[r].get();
        if (!leader->lines.empty()) {
            ++r;
            continue;
        }
        const std::int32_t side = data->sideOf(leader);
        removeLeaderRecord(data, leader);
        (void)attachmentUpdate(data, side == 1 ? data->textLeftAttachmentType : data->textRightAttachmentType, side);
    }
    // An alignment set by an override or a centred text is respected, and content other than text
    // has none to set.
    if (overridden(KoDbMLeader::kTextAlignmentSwitch) || contentType != 2 || data->textAlignmentType == 1)
        return Tarn::eOk;
    if (data->leaders.size() == 1) {
        KoDbObjectPointer<KoDbMLeaderStyle> style(mleaderStyle, KoDb::kForRead);
        // A leader whose dog-leg points along +X stands at the left, so the text is aligned left;
        // otherwise right. A style that always aligns left stops this, and with several leaders
        // the alignment is not touched.
        if (style.status() == Tarn::eOk && style->textAlignAlwaysLeft())
            return Tarn::eOk;
        (void)setDataAlignment(data, data->leaders[0]->doglegDirection.dotProduct(data->xAxis()) > 0.0 ? 0 : 2);
    }
    return Tarn::eOk;
}

// An index below the number of stored vertices replaces one; an index equal to it means the shared
// end. With two stored vertices, 0 and 1 are replaced, 2 moves the end, and 3 changes nothing. A
// scale without the line answers eOk, so a caller can go through all scales.
Tarn::ErrorStatus KoDbImpMLeader::setVertexIn(KoDbImpMLeaderObjectContextData* data, std::int32_t lineIndex,
                                              std::int32_t index, const KoGePoint3d& given)
{
    MLeaderLeaderLine* line = data ? data->lineAt(lineIndex) : nullptr;
    if (!line || !line->leader)
        return Tarn::eOk;
    // Each scale has its own plane, and the point is brought into it before it is stored.
    const KoGePoint3d point = data->plane.closestPointTo(given);
    const auto stored = static_cast<std::int32_t>(line->vertices.size());
    if (index >= 0 && index < stored) {
        line->vertices[static_cast<std::size_t>(index)] = point;
    } else if (index == stored) {
        MLeaderLeader& leader = *line->leader;
        const KoGePoint3d end = point - doglegOffset(leader);
        // A set end cannot move alone: the content and the other connection points go with it,
        // while the stored vertices stay. Lines are not regrouped here.
        if (leader.pointSet)
            return moveData(data, end - leader.point, KoDbMLeader::kMoveContentAndDoglegPoints, false);
        leader.point = end;
        leader.pointSet = true;
    }
    return Tarn::eOk;
}

// The content follows the end of a single leader's dog-leg; several leaders meet the content again.
Tarn::ErrorStatus KoDbImpMLeader::setLeaderDoglegLength(KoDbImpMLeaderObjectContextData* data, MLeaderLeader& leader,
                                                        double length)
{
    // The length comes in without scale: 5 at scale 50 is stored as 250.
    leader.doglegLength = length * data->scale;
    // With several leaders the content stays and the connection points are set back to meet it.
    // Only a shortage of memory is passed on.
    if (data->leaders.size() != 1)
        return placeConnectionPoints(data) == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eOk;
    KoGePoint3d base;
    if (basePointFromFirstLeader(data, base) != Tarn::eOk)
        return Tarn::eOk;
    // Built before the base point is overwritten, since afterwards the difference would be zero
    // and the content would stay behind.
    const KoGeMatrix3d shift = KoGeMatrix3d::translation(base - data->contentBasePoint);
    data->contentBasePoint = base;
    if (data->mtext)
        (void)data->mtext->transformBy(shift);
    if (data->blockReference) {
        (void)data->blockReference->transformBy(shift);
        data->refreshBlockTransform();
    }
    return Tarn::eOk;
}

// Queries

int KoDbMLeader::numLeaders() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    return data ? static_cast<int>(data->leaders.size()) : 0;
}

int KoDbMLeader::numLeaderLines() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    return data ? data->lineCount() : 0;
}

// Appends to what the array already holds and does not clear it.
Tarn::ErrorStatus KoDbMLeader::getLeaderIndexes(KoArray<int>& indexes) const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    if (!data)
        return Tarn::eNullPtr;
    const int before = indexes.length();
    for (const auto& leader : data->leaders)
        if (indexes.append(leader->leaderIndex) < 0) {
            // A failed append takes back the indexes added by this call, so the caller's array is
            // as it was.
            indexes.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::getLeaderLineIndexes(KoArray<int>& indexes) const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    if (!data)
        return Tarn::eNullPtr;
    const int before = indexes.length();
    for (const auto& leader : data->leaders)
        for (const auto& line : leader->lines)
            if (indexes.append(line->lineIndex) < 0) {
                // The length was noted before the first leader, so lines of earlier leaders are
                // taken back as well.
                indexes.setLogicalLength(before);
                return Tarn::eOutOfMemory;
            }
    return Tarn::eOk;
}

// As above, for the lines of one leader only. An unknown leader index leaves the array alone.
Tarn::ErrorStatus KoDbMLeader::getLeaderLineIndexes(int leaderIndex, KoArray<int>& indexes) const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    if (!data)
        return Tarn::eNullPtr;
    const MLeaderLeader* leader = data->leaderAt(leaderIndex);
    if (!leader)
        return Tarn::eInvalidIndex;
    const int before = indexes.length();
    for (const auto& line : leader->lines)
        if (indexes.append(line->lineIndex) < 0) {
            indexes.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::getLeaderIndex(int leaderLineIndex, int& leaderIndex) const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    if (!data)
        return Tarn::eNullPtr;
    const MLeaderLeaderLine* line = data->lineAt(leaderLineIndex);
    if (!line || !line->leader)
        return Tarn::eInvalidIndex;
    leaderIndex = line->leader->leaderIndex;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::numVertices(int leaderLineIndex, int& count) const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    if (!data)
        return Tarn::eNullPtr;
    const MLeaderLeaderLine* line = data->lineAt(leaderLineIndex);
    if (!line)
        return Tarn::eInvalidIndex;
    // The shared end counts once for each line, so two stored vertices and a set connection point
    // make 3. This count and the index rules of getVertex have to agree.
    count = static_cast<int>(line->vertices.size()) + (line->leader && line->leader->pointSet ? 1 : 0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::getVertex(int leaderLineIndex, int index, KoGePoint3d& point) const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    const MLeaderLeaderLine* line = data->lineAt(leaderLineIndex);
    if (!line)
        return Tarn::eInvalidIndex;
    const auto stored = static_cast<int>(line->vertices.size());
    if (index >= 0 && index < stored) {
        point = line->vertices[static_cast<std::size_t>(index)];
        return Tarn::eOk;
    }
    // The index just after the stored vertices is the shared end, and it is given where the line
    // visibly stops, not as the stored point.
    if (index == stored && line->leader && line->leader->pointSet) {
        point = m.visibleEnd(*line->leader);
        return Tarn::eOk;
    }
    return Tarn::eInvalidIndex;
}

Tarn::ErrorStatus KoDbMLeader::getFirstVertex(int leaderLineIndex, KoGePoint3d& point) const
{
    return getVertex(leaderLineIndex, 0, point);
}

// Gives the shared end if it is set, otherwise the last stored vertex.
Tarn::ErrorStatus KoDbMLeader::getLastVertex(int leaderLineIndex, KoGePoint3d& point) const
{
    int count = 0;
    if (const Tarn::ErrorStatus status = numVertices(leaderLineIndex, count); status != Tarn::eOk)
        return status;
    if (count == 0)
        return Tarn::eInvalidIndex;
    return getVertex(leaderLineIndex, count - 1, point);
}

Tarn::ErrorStatus KoDbMLeader::doglegLength(int leaderIndex, double& length) const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    const MLeaderLeader* leader = data ? data->leaderAt(leaderIndex) : nullptr;
    if (!leader)
        return Tarn::eInvalidIndex;
    // Takes the scale out again, so that 250 at scale 50 reads as 5 and can be handed straight
    // back to setDoglegLength. A zero scale gives 0 and avoids the division.
    length = data->scale != 0.0 ? leader->doglegLength / data->scale : 0.0;
    return Tarn::eOk;
}

// Answers for the first leader at the current scale, whose length may differ from those of the
// others. Without leaders the multileader's own length is given.
double KoDbMLeader::doglegLength() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    if (!data || data->leaders.empty())
        return mleaderImp()->doglegLength;
    double length = 0.0;
    if (doglegLength(data->leaders[0]->leaderIndex, length) != Tarn::eOk)
        return 0.0;
    return length;
}

Tarn::ErrorStatus KoDbMLeader::getDoglegDirection(int leaderIndex, KoGeVector3d& direction) const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    if (!data)
        return Tarn::eNullPtr;
    const MLeaderLeader* leader = data->leaderAt(leaderIndex);
    if (!leader)
        return Tarn::eInvalidIndex;
    direction = leader->doglegDirection;
    return Tarn::eOk;
}

double KoDbMLeader::arrowSize() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    // The stored size carries the scale and is divided by it here; with no data or a zero scale
    // the answer is 0.
    return data && data->scale != 0.0 ? data->arrowSize / data->scale : 0.0;
}

double KoDbMLeader::landingGap() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    return data && data->scale != 0.0 ? data->landingGap / data->scale : 0.0;
}

KoGeVector3d KoDbMLeader::normal() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    return data ? data->normal() : KoGeVector3d::kZAxis;
}

KoGePlane KoDbMLeader::plane() const
{
    assertReadEnabled();
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    return data ? data->plane : KoGePlane::kXYPlane;
}

KoDbObjectId KoDbMLeader::arrowSymbolId() const
{
    assertReadEnabled();
    return mleaderImp()->arrowSymbolId;
}

// The line's own arrowhead wins over the common one. The index is not checked, so one that belongs
// to no line also gets the common arrowhead.
KoDbObjectId KoDbMLeader::arrowSymbolId(int leaderLineIndex) const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    const auto found = m.arrowheadOverrides.find(leaderLineIndex);
    return found != m.arrowheadOverrides.end() ? found->second : m.arrowSymbolId;
}

bool KoDbMLeader::enableDogleg() const
{
    assertReadEnabled();
    const KoDbImpMLeader& m = *mleaderImp();
    // Line type 2 never has a dog-leg, even with the flag set. The flag itself is kept, so it
    // takes effect again when the type changes back.
    return m.enableDogleg && m.leaderLineType != 2;
}

bool KoDbMLeader::enableLanding() const
{
    assertReadEnabled();
    return mleaderImp()->enableLanding;
}

KoCmColor KoDbMLeader::leaderLineColor() const
{
    assertReadEnabled();
    return mleaderImp()->leaderLineColor;
}

KoDbMLeaderStyle::LeaderType KoDbMLeader::leaderLineType() const
{
    assertReadEnabled();
    return mleaderImp()->leaderLineType;
}

KoDbObjectId KoDbMLeader::leaderLineTypeId() const
{
    assertReadEnabled();
    return mleaderImp()->leaderLineTypeId;
}

KoDb::LineWeight KoDbMLeader::leaderLineWeight() const
{
    assertReadEnabled();
    return mleaderImp()->leaderLineWeight;
}

// Changes

Tarn::ErrorStatus KoDbMLeader::addLeader(int& leaderIndex)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    std::int32_t index = -1;
    const Tarn::ErrorStatus status = m.addLeaderTo(m.current(), index);
    leaderIndex = index;
    return status;
}

Tarn::ErrorStatus KoDbMLeader::removeLeader(int leaderIndex)
{
    if (KoDbImpMLeader::indexAbove(leaderIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    MLeaderLeader* leader = data->leaderAt(leaderIndex);
    if (!leader)
        return Tarn::eInvalidInput;
    // Noted before the removals, for the attachment update at the end.
    const std::int32_t side = data->sideOf(leader);
    // The indexes are copied first because removeLine changes the very list that is being walked.
    std::vector<std::int32_t> lines;
    for (const auto& line : leader->lines)
        lines.push_back(line->lineIndex);
    for (const std::int32_t line : lines)
        (void)m.removeLine(line, false);
    // Looked up again by index after the lines are gone, not taken from the pointer held before.
    if (MLeaderLeader* still = data->leaderAt(leaderIndex))
        m.removeLeaderRecord(data, still);
    (void)m.attachmentUpdate(data, side == 1 ? data->textLeftAttachmentType : data->textRightAttachmentType, side);
    return Tarn::eOk;
}

// Adds the line under one index at every scale, which is what lets later calls find the same line
// in each of them.
Tarn::ErrorStatus KoDbMLeader::addLeaderLine(int leaderIndex, int& leaderLineIndex)
{
    if (KoDbImpMLeader::indexAbove(leaderIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* current = m.current();
    if (!current)
        return Tarn::eNullPtr;
    leaderLineIndex = -1;
    const std::int32_t index = freeLineIndex(*current);
    if (index < 0)
        return Tarn::eOutOfRange;
    leaderLineIndex = index;
    MLeaderLeader* given = current->leaderAt(leaderIndex);
    if (!given)
        return Tarn::eNullPtr;
    // Leader indexes are handed out separately for each scale and need not match, so the leader's
    // side stands for it elsewhere.
    const std::int32_t side = current->sideOf(given);
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        // At the current scale the line goes to exactly the leader asked for; at any other, to the
        // first leader on the same side.
        MLeaderLeader* target = data == current ? given : nullptr;
        if (!target)
            for (const auto& leader : data->leaders)
                if (data->sideOf(leader.get()) == side) {
                    target = leader.get();
                    break;
                }
        if (!target) {
            std::int32_t added = -1;
            // A scale that cannot take another leader goes without the line, and the rest still
            // get it.
            if (m.addLeaderTo(data, added) != Tarn::eOk)
                continue;
            // A new leader starts on side 1, so it is turned to the wanted side before the line is
            // hung on it.
            target = data->leaderAt(added);
            (void)m.setDoglegDirectionRule(data, target, side == 1 ? data->xAxis() : -data->xAxis());
        }
        // The line is made with its owner, as the vertex functions skip a line without one.
        auto line = std::make_unique<MLeaderLeaderLine>(target);
        line->lineIndex = index;
        target->lines.push_back(std::move(line));
    }
    return Tarn::eOk;
}

// Starts a line with its arrow end at the point, on the side of the content where the point lies,
// and uses a leader already on that side if there is one. Failures of the steps are all answered
// with eInvalidInput.
Tarn::ErrorStatus KoDbMLeader::addLeaderLine(const KoGePoint3d& point, int& leaderLineIndex)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    const KoGePoint3d projected = data->plane.closestPointTo(point);
    // The same rule as in regroup, so a line added here is not moved across by the next regrouping
    // unless something has changed.
    const std::int32_t side = (m.contentCentre(data) - projected).dotProduct(data->xAxis()) >= 0.0 ? 1 : 2;
    for (const auto& leader : data->leaders)
        if (data->sideOf(leader.get()) == side) {
            // The leader comes first and the vertex second, since addFirstVertex needs the line's
            // index.
            if (addLeaderLine(leader->leaderIndex, leaderLineIndex) != Tarn::eOk ||
                addFirstVertex(leaderLineIndex, projected) != Tarn::eOk)
                return Tarn::eInvalidInput;
            m.textDirectionUpdate(m.current());
            return Tarn::eOk;
        }
    int leaderIndex = -1;
    if (addLeader(leaderIndex) != Tarn::eOk)
        return Tarn::eInvalidInput;
    data = m.current();
    // The direction rule comes before the vertex because it normally sets the connection point.
    // addFirstVertex stores a vertex only when that point is set; without it, the given point
    // would become the leader's end.
    if (m.setDoglegDirectionRule(data, data->leaderAt(leaderIndex), side == 1 ? data->xAxis() : -data->xAxis()) !=
            Tarn::eOk ||
        addLeaderLine(leaderIndex, leaderLineIndex) != Tarn::eOk ||
        addFirstVertex(leaderLineIndex, projected) != Tarn::eOk) {
        (void)removeLeader(leaderIndex);
        // Reached after the new leader has been taken away again, so a failed call does not leave
        // it behind.
        return Tarn::eInvalidInput;
    }
    return Tarn::eOk;
}

// Unlike removeLeader, this also removes the line's leader at each scale where it has no other
// line.
Tarn::ErrorStatus KoDbMLeader::removeLeaderLine(int leaderLineIndex)
{
    if (KoDbImpMLeader::indexAbove(leaderLineIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    return mleaderImp()->removeLine(leaderLineIndex, true);
}

// The first point given to a fresh leader becomes its shared end, and later ones are put in front
// of the stored vertices. Adding A, then B, then C to an empty line gives C, B, A. Scales without
// the line are passed over.
Tarn::ErrorStatus KoDbMLeader::addFirstVertex(int leaderLineIndex, const KoGePoint3d& point)
{
    if (KoDbImpMLeader::indexAbove(leaderLineIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        MLeaderLeaderLine* line = data->lineAt(leaderLineIndex);
        if (!line || !line->leader)
            continue;
        const KoGePoint3d p = data->plane.closestPointTo(point);
        MLeaderLeader& leader = *line->leader;
        if (leader.pointSet) {
            line->vertices.insert(line->vertices.begin(), p);
        } else {
            // Stored back by the dog-leg offset, so that the visible end falls on the given point.
            leader.point = p - m.doglegOffset(leader);
            leader.pointSet = true;
        }
    }
    return Tarn::eOk;
}

// The reverse of addFirstVertex: stored vertices go first, and only when none is left is the
// connection point unset. That point belongs to the leader, so its other lines lose their end too.
Tarn::ErrorStatus KoDbMLeader::removeFirstVertex(int leaderLineIndex)
{
    if (KoDbImpMLeader::indexAbove(leaderLineIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    for (KoDbImpMLeaderObjectContextData* data : mleaderImp()->everyScale()) {
        MLeaderLeaderLine* line = data->lineAt(leaderLineIndex);
        if (!line || !line->leader)
            continue;
        if (!line->vertices.empty())
            line->vertices.erase(line->vertices.begin());
        else
            line->leader->pointSet = false;
    }
    return Tarn::eOk;
}

// The new point becomes the end, and the old end turns into a stored vertex.
Tarn::ErrorStatus KoDbMLeader::addLastVertex(int leaderLineIndex, const KoGePoint3d& point)
{
    if (KoDbImpMLeader::indexAbove(leaderLineIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    const std::vector<KoDbImpMLeaderObjectContextData*> all = m.everyScale();
    if (all.empty())
        return Tarn::eNullPtr;
    for (KoDbImpMLeaderObjectContextData* data : all) {
        MLeaderLeaderLine* line = data->lineAt(leaderLineIndex);
        if (!line || !line->leader)
            continue;
        MLeaderLeader& leader = *line->leader;
        // The end is shared by all lines of the leader, so it cannot be moved on for one of them
        // alone.
        if (leader.lines.size() > 1)
            return Tarn::eInvalidContext;
        const KoGePoint3d p = data->plane.closestPointTo(point) - m.doglegOffset(leader);
        // The old end has to be stored before the point is overwritten below. It is kept as the
        // visible end, offset included, because stored vertices are plain positions on the line.
        if (leader.pointSet)
            line->vertices.push_back(leader.point + m.doglegOffset(leader));
        leader.point = p;
        leader.pointSet = true;
    }
    return Tarn::eOk;
}

// Undoes addLastVertex: the last stored vertex becomes the shared end again. It has the same limit
// of one line to a leader.
Tarn::ErrorStatus KoDbMLeader::removeLastVertex(int leaderLineIndex)
{
    if (KoDbImpMLeader::indexAbove(leaderLineIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    const std::vector<KoDbImpMLeaderObjectContextData*> all = m.everyScale();
    if (all.empty())
        return Tarn::eNullPtr;
    for (KoDbImpMLeaderObjectContextData* data : all) {
        MLeaderLeaderLine* line = data->lineAt(leaderLineIndex);
        if (!line || !line->leader)
            continue;
        MLeaderLeader& leader = *line->leader;
        if (leader.lines.size() > 1)
            return Tarn::eInvalidContext;
        // With nothing stored, the connection point is the last vertex, so it is unset and the
        // line has none left.
        if (line->vertices.empty()) {
            leader.pointSet = false;
            continue;
        }
        // The stored vertex is a visible end: the connection point lies the dog-leg offset before it, as for
        // every other vertex operation.
        leader.point = line->vertices.back() - m.doglegOffset(leader);
        leader.pointSet = true;
        line->vertices.pop_back();
    }
    return Tarn::eOk;
}

// Each scale handles the index against its own vertices. The answer is eOk even where a scale has
// no such line or index.
Tarn::ErrorStatus KoDbMLeader::setVertex(int leaderLineIndex, int index, const KoGePoint3d& point)
{
    if (KoDbImpMLeader::indexAbove(leaderLineIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        (void)m.setVertexIn(data, leaderLineIndex, index, point);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setFirstVertex(int leaderLineIndex, const KoGePoint3d& point)
{
    return setVertex(leaderLineIndex, 0, point);
}

// The last vertex is normally the shared end, so this moves the content with it. Only if the
// connection point is unset is a stored vertex replaced.
Tarn::ErrorStatus KoDbMLeader::setLastVertex(int leaderLineIndex, const KoGePoint3d& point)
{
    int count = 0;
    if (const Tarn::ErrorStatus status = numVertices(leaderLineIndex, count); status != Tarn::eOk)
        return status;
    return setVertex(leaderLineIndex, count - 1, point);
}

Tarn::ErrorStatus KoDbMLeader::setDoglegLength(int leaderIndex, double length)
{
    // A negative length is refused, but one within 1e-10 of zero passes as rounding noise.
    if (length < 0.0 && std::fabs(length) > kTiny)
        return Tarn::eInvalidInput;
    if (KoDbImpMLeader::indexAbove(leaderIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    // The multileader's own length changes as well, so leaders added later start with it.
    m.doglegLength = length;
    // Marked as overridden so that setDoglegDirectionRule keeps each leader's length from now on.
    m.setOverridden(kDoglegLength);
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    MLeaderLeader* leader = data->leaderAt(leaderIndex);
    if (!leader)
        return Tarn::eInvalidIndex;
    return m.setLeaderDoglegLength(data, *leader, length);
}

Tarn::ErrorStatus KoDbMLeader::setDoglegLength(double length)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    // Unlike the call for one leader, this takes a negative or tiny length as 0 and does not
    // refuse it.
    const double stored = length < 0.0 || std::fabs(length) < kTiny ? 0.0 : length;
    m.doglegLength = stored;
    m.setOverridden(kDoglegLength);
    // Every leader takes the length; a context data whose connection points ran short is told of in the answer.
    Tarn::ErrorStatus result = Tarn::eOk;
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        // Leaders are taken by index and looked up again for each step, since setting a length
        // also moves points and content.
        std::vector<std::int32_t> indexes;
        for (const auto& leader : data->leaders)
            indexes.push_back(leader->leaderIndex);
        for (const std::int32_t index : indexes)
            if (MLeaderLeader* leader = data->leaderAt(index))
                if (m.setLeaderDoglegLength(data, *leader, stored) == Tarn::eOutOfMemory)
                    result = Tarn::eOutOfMemory;
    }
    return result;
}

Tarn::ErrorStatus KoDbMLeader::setDoglegDirection(int leaderIndex, const KoGeVector3d& direction)
{
    if (KoDbImpMLeader::indexAbove(leaderIndex))
        return Tarn::eInvalidIndex;
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eInvalidContext;
    // A dog-leg lies in the plane, so only that part of the direction counts. A direction along
    // the normal leaves nothing and is refused.
    const KoGeVector3d inPlane = direction.orthoProject(data->normal());
    if (inPlane.isZeroLength(KoGeContext::gTol))
        return Tarn::eInvalidInput;
    // An index without a leader passes null, which the rule answers with eInvalidInput.
    return m.setDoglegDirectionRule(data, data->leaderAt(leaderIndex), inPlane);
}

// The stored points stay, but the visible ends shift by the dog-leg, as doglegOffset depends on
// this flag.
Tarn::ErrorStatus KoDbMLeader::setEnableDogleg(bool enable)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.enableDogleg = enable;
    m.setOverridden(kEnableDogleg);
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        m.textDirectionUpdate(data);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setLandingGap(double gap)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    // Every context data takes the gap; one whose connection points ran short is told of in the answer.
    Tarn::ErrorStatus result = Tarn::eOk;
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        // Set before the text and the connection points are placed, because both are worked out
        // from the gap. A gap of 2 at scale 50 is stored as 100.
        data->landingGap = gap * data->scale;
        if (data->mtext && m.contentType == 2)
            m.placeText(data);
        // A wider gap moves the far connection point by twice the change, so the leaders there
        // have to be set again.
        if (m.placeConnectionPoints(data) == Tarn::eOutOfMemory)
            result = Tarn::eOutOfMemory;
    }
    m.setOverridden(kLandingGap);
    return result;
}

Tarn::ErrorStatus KoDbMLeader::setEnableLanding(bool enable)
{
    assertWriteEnabled();
    mleaderImp()->enableLanding = enable;
    mleaderImp()->setOverridden(kEnableLanding);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setArrowSymbolId(KoDbObjectId arrow)
{
    assertWriteEnabled();
    mleaderImp()->arrowSymbolId = arrow;
    mleaderImp()->setOverridden(kArrowSymbolId);
    return Tarn::eOk;
}

// Gives one line its own arrowhead. The line must exist at the current scale; the override itself
// is kept by line index and holds for every scale.
Tarn::ErrorStatus KoDbMLeader::setArrowSymbolId(int leaderLineIndex, KoDbObjectId arrow)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    if (!data->lineAt(leaderLineIndex))
        return Tarn::eInvalidIndex;
    // The multileader's own arrowhead takes the line's own away; any other replaces what the line had.
    if (arrow == m.arrowSymbolId)
        m.arrowheadOverrides.erase(leaderLineIndex);
    else
        m.arrowheadOverrides[leaderLineIndex] = arrow;
    return Tarn::eOk;
}

// The multileader keeps the size as given and each context data keeps it multiplied by its scale,
// which is the form arrowSize() divides again.
Tarn::ErrorStatus KoDbMLeader::setArrowSize(double size)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.arrowSize = size;
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        data->arrowSize = size * data->scale;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setLeaderLineColor(const KoCmColor& color)
{
    assertWriteEnabled();
    mleaderImp()->leaderLineColor = color;
    mleaderImp()->setOverridden(kLeaderLineColor);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setLeaderLineTypeId(KoDbObjectId linetype)
{
    assertWriteEnabled();
    mleaderImp()->leaderLineTypeId = linetype;
    mleaderImp()->setOverridden(kLeaderLineTypeId);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::setLeaderLineWeight(KoDb::LineWeight weight)
{
    assertWriteEnabled();
    mleaderImp()->leaderLineWeight = weight;
    mleaderImp()->setOverridden(kLeaderLineWeight);
    return Tarn::eOk;
}

// Type 2 also switches the dog-leg off for enableDogleg(), so the visible ends of the lines can
// shift with this call.
Tarn::ErrorStatus KoDbMLeader::setLeaderLineType(KoDbMLeaderStyle::LeaderType type)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.leaderLineType = type;
    m.setOverridden(kLeaderLineType);
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        m.textDirectionUpdate(data);
    return Tarn::eOk;
}

// Works on the current scale only. The last argument lets regroup move lines to the other side
// once the content has passed them.
Tarn::ErrorStatus KoDbMLeader::moveMLeader(const KoGeVector3d& vector, MoveType moveType, bool autoSwitchDogleg)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    if (vector.isZeroLength())
        return Tarn::eOk;
    return m.moveData(m.current(), vector, moveType, autoSwitchDogleg);
}

// Brings the first vertices back to the geometry they are associated with. The association is
// found through the extension dictionary, and without one the answer is eInvalidContext.
Tarn::ErrorStatus KoDbMLeader::updateLeaderLinePosition()
{
    assertWriteEnabled();
    const KoDbObjectId dictionaryId = extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eInvalidContext;
    KoDbObjectId assocId;
    {
        // The inner block ends the use of the dictionary before the association is opened.
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        if (dictionary.status() != Tarn::eOk)
            return dictionary.status();
        if (const Tarn::ErrorStatus found = dictionary->getAt(u"TARN_DIMASSOC", assocId); found != Tarn::eOk)
            return found;
    }
    KoDbObjectPointer<KoDbDimAssoc> assoc(assocId, KoDb::kForRead);
    if (assoc.status() != Tarn::eOk)
        return assoc.status();
    KoDbImpMLeader& m = *mleaderImp();
    KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eInvalidContext;
    // All points are worked out before any is set, so the walk over leaders and lines is finished
    // when the changes begin.
    std::vector<std::pair<std::int32_t, KoGePoint3d>> moves;
    // Only lines with index 0 to 3 are looked up, the index serving as the number of the point
    // reference. A line without a reference, or whose point cannot be evaluated, stays where it
    // is.
    for (const auto& leader : data->leaders)
        for (const auto& line : leader->lines)
            if (line->lineIndex >= 0 && line->lineIndex < 4)
                if (KoDbPointRef* reference = assoc->pointRef(line->lineIndex)) {
                    KoGePoint3d point;
                    if (reference->evalPoint(point) == Tarn::eOk)
                        moves.emplace_back(line->lineIndex, point);
                }
    // The vertices are set at every scale, but the regrouping after them concerns the current
    // scale only. It comes last because it judges sides by the new positions.
    for (const auto& [line, point] : moves)
        (void)setFirstVertex(line, point);
    (void)m.regroup(m.current());
    return Tarn::eOk;
}
