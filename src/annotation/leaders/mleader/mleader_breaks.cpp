// The break gaps of a multileader's leader lines and dog-legs, computed from its break data, and the removal of a
// leader line's association.

#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "annotation/leaders/mleader/mleader_imp.h"

#include <cmath>
#include <memory>

namespace {

// Serves both as the smallest size or length that still counts as a gap and as the slack when
// distances along a piece are compared. It is separate from the point tolerance that onLine takes
// from KoGeContext::gTol.
constexpr double kTiny = 1e-10;
// Holds only until the multileader's style opens; the style's own break size then replaces it.
// Either value is multiplied by the record's scale before use.
constexpr double kDefaultBreakSize = 0.125;

// Whether the point lies on the infinite line through the start along the direction.
bool onLine(const KoGePoint3d& point, const KoGePoint3d& start, const KoGeVector3d& direction)
{
    // The direction must not be zero, since it is normalised here. The dog-leg callers test
    // isZeroLength first, and the line callers rely on segmentOf refusing coincident ends.
    const KoGeVector3d unit = direction.normal();
    const KoGeVector3d off = point - start;
    // Taking away the part of the offset that runs along the line leaves the perpendicular part,
    // whose length is the distance from the line. A point beyond the end of a segment therefore
    // still passes.
    return (off - unit * off.dotProduct(unit)).length() <= KoGeContext::gTol.equalPoint();
}

// A gap of the piece from `start` to `end`: an end that leaves the piece is moved back to it.
TextEditorPointPair clamped(TextEditorPointPair gap, const KoGePoint3d& start, const KoGePoint3d& end)
{
    // Both tests measure along the direction from start to end, so gap.first must be the end
    // nearer to start. On a piece from 0 to 10, a gap from -0.2 to 0.3 becomes 0 to 0.3, and one
    // from 9.9 to 10.4 becomes 9.9 to 10.
    const KoGeVector3d unit = (end - start).normal();
    if ((gap.first - start).dotProduct(unit) < 0.0)
        gap.first = start;
    if ((end - gap.second).dotProduct(unit) < 0.0)
        gap.second = end;
    return gap;
}

} // namespace

// The list stays ordered by distance from the piece's start, and a new gap swallows every gap it overlaps or
// encloses, so that no gap is drawn through and none lies out of order.
void mleaderInsertGap(std::vector<TextEditorPointPair>& gaps, TextEditorPointPair gap, const KoGePoint3d& reference)
{
    // Distances carry no sign, so they order the points only while all of them lie on one side of
    // the reference. That is why callers clamp the gap to the piece and pass the piece's start as
    // the reference.
    double s = gap.first.distanceTo(reference);
    double e = gap.second.distanceTo(reference);
    if (e < s) {
        std::swap(gap.first, gap.second);
        std::swap(s, e);
    }
    // Gaps that end before the new one starts stay as they are. The slack of kTiny makes gaps that
    // merely touch count as overlapping, so they merge.
    std::size_t i = 0;
    while (i < gaps.size() && gaps[i].second.distanceTo(reference) < s - kTiny)
        ++i;
    // gaps[i] is the first that does not end before the new one starts.
    std::size_t j = i;
    // The new gap grows as it absorbs others, and the grown end e decides whether the next one is
    // reached too. With 1-2, 3-4 and 6-7 stored, inserting 1.5-3.5 takes in the first two and
    // becomes 1-4, while 6-7 stays.
    while (j < gaps.size() && gaps[j].first.distanceTo(reference) <= e + kTiny) {
        const double dx = gaps[j].first.distanceTo(reference);
        const double dy = gaps[j].second.distanceTo(reference);
        if (dx < s) {
            gap.first = gaps[j].first;
            s = dx;
        }
        if (dy > e) {
            gap.second = gaps[j].second;
            e = dy;
        }
        ++j;
    }
    // When nothing was absorbed, i equals j, the erase removes nothing and the gap goes in at its
    // ordered place.
    gaps.erase(gaps.begin() + static_cast<std::ptrdiff_t>(i), gaps.begin() + static_cast<std::ptrdiff_t>(j));
    gaps.insert(gaps.begin() + static_cast<std::ptrdiff_t>(i), gap);
}

namespace {

// Centres a gap of the given size on a point of the dog-leg. Unlike the leader line versions, it
// reports a point off the line as eInvalidInput.
Tarn::ErrorStatus doglegGapAt(MLeaderLeader& leader, const KoGePoint3d& p, double size)
{
    if (!leader.pointSet || !leader.doglegSet || std::fabs(size) < kTiny)
        return Tarn::eInvalidContext;
    // The direction scaled by the length reaches from the connection point to the dog-leg's far
    // end, so leader.point + d is the other limit for clamping.
    const KoGeVector3d d = leader.doglegDirection * leader.doglegLength;
    if (d.isZeroLength(KoGeContext::gTol))
        return Tarn::eInvalidContext;
    if (!onLine(p, leader.point, d))
        return Tarn::eInvalidInput;
    const KoGeVector3d u = d.normal();
    mleaderInsertGap(leader.breaks,
                     clamped({p - u * (size / 2.0), p + u * (size / 2.0)}, leader.point, leader.point + d),
                     leader.point);
    return Tarn::eOk;
}

// Here the two points are themselves the ends of the gap, so no break size is added.
Tarn::ErrorStatus doglegGapBetween(MLeaderLeader& leader, const KoGePoint3d& p1, const KoGePoint3d& p2)
{
    if (!leader.pointSet || !leader.doglegSet || p1.distanceTo(p2) < kTiny)
        return Tarn::eInvalidContext;
    const KoGeVector3d d = leader.doglegDirection * leader.doglegLength;
    if (d.isZeroLength(KoGeContext::gTol))
        return Tarn::eInvalidContext;
    if (!onLine(p1, leader.point, d) || !onLine(p2, leader.point, d))
        return Tarn::eInvalidInput;
    mleaderInsertGap(leader.breaks, clamped({p1, p2}, leader.point, leader.point + d), leader.point);
    return Tarn::eOk;
}

// Segment k of the line runs from vertex k to the next vertex, the last one to the connection point.
bool segmentOf(const MLeaderLeaderLine& line, std::size_t k, KoGePoint3d& start, KoGePoint3d& end)
{
    // With vertices A, B and C, k = 0 gives A-B, k = 1 gives B-C and k = 2 gives C to the
    // connection point. The last case reads line.leader, so callers must first check that it is
    // set and has its point.
    if (k >= line.vertices.size())
        return false;
    start = line.vertices[k];
    end = k + 1 < line.vertices.size() ? line.vertices[k + 1] : line.leader->point;
    // False also for a segment of no length, which has no direction to measure along.
    return !start.isEqualTo(end);
}

// Tries the point against every segment and files a gap under the index of each one whose line it
// lies on. A point that matches none changes nothing and still gives eOk.
Tarn::ErrorStatus lineGapAt(MLeaderLeaderLine& line, const KoGePoint3d& p, double size)
{
    if (std::fabs(size) < kTiny)
        return Tarn::eInvalidContext;
    if (!line.leader || !line.leader->pointSet)
        return Tarn::eInvalidContext;
    for (std::size_t k = 0; k < line.vertices.size(); ++k) {
        KoGePoint3d start;
        KoGePoint3d end;
        if (!segmentOf(line, k, start, end) || !onLine(p, start, end - start))
            continue;
        const KoGeVector3d u = (end - start).normal();
        mleaderInsertGap(line.breaks[static_cast<std::int32_t>(k)],
                         clamped({p - u * (size / 2.0), p + u * (size / 2.0)}, start, end), start);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus lineGapBetween(MLeaderLeaderLine& line, const KoGePoint3d& p1, const KoGePoint3d& p2)
{
    if (!line.leader || !line.leader->pointSet)
        return Tarn::eInvalidContext;
    for (std::size_t k = 0; k < line.vertices.size(); ++k) {
        KoGePoint3d start;
        KoGePoint3d end;
        // Both points must lie on the line of the same segment; a pair that spans a bend gives no
        // gap.
        if (!segmentOf(line, k, start, end) || !onLine(p1, start, end - start) || !onLine(p2, start, end - start))
            continue;
        mleaderInsertGap(line.breaks[static_cast<std::int32_t>(k)], clamped({p1, p2}, start, end), start);
    }
    return Tarn::eOk;
}

bool closestOn(const KoDbCurve& curve, const KoGePoint3d& point, KoGePoint3d& closest)
{
    return curve.getClosestPointTo(point, closest) == Tarn::eOk;
}

// The gaps that the crossings of one reference with one piece give: a point a gap of the size about it, a pair
// a gap about its middle as long as the pair plus the size.
template <class Insert>
void gapsAtCrossings(const KoDbBreakPointRef& reference, const KoDbEntity& piece, double size, Insert insert)
{
    KoArray<KoGePoint3d> single;
    KoArray<KoGePoint3d> pairs;
    if (reference.intersectWith(&piece, single, pairs) != Tarn::eOk)
        return;
    for (const KoGePoint3d& p : single)
        (void)insert(p, size);
    // Pairs sit at positions 0-1, 2-3 and so on, and an odd last point is left out. For a pair at
    // 0 and 2 with size 0.5, the middle is 1 and the length 2.5, so the gap runs from -0.25 to
    // 2.25 before clamping.
    for (int i = 0; i + 1 < pairs.length(); i += 2)
        (void)insert(pairs[i] + (pairs[i + 1] - pairs[i]) * 0.5, pairs[i].distanceTo(pairs[i + 1]) + size);
}

} // namespace

// Rebuilds the gaps from nothing at all scales that everyScale returns. The break references come
// from the extension dictionary, each is matched to leader lines and dog-legs, and the insert
// helpers store the result in the breaks of the line or leader.
Tarn::ErrorStatus KoDbImpMLeader::recomputeBreakPoints()
{
    KoDbMLeader* self = mleader();
    self->assertWriteEnabled();
    const std::vector<KoDbImpMLeaderObjectContextData*> all = everyScale();
    // Clearing comes before the early returns, so a multileader without break data ends with no
    // gaps instead of keeping old ones.
    for (KoDbImpMLeaderObjectContextData* data : all)
        for (const auto& leader : data->leaders) {
            leader->breaks.clear();
            for (const auto& line : leader->lines)
                line->breaks.clear();
        }
    const KoDbObjectId dictionaryId = self->extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eOk;
    KoDbObjectId breakId;
    {
        // Only the id is carried out of this block; the dictionary pointer ends with it, before
        // the break data is opened. A missing entry is a normal case and gives eOk.
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        if (dictionary.status() != Tarn::eOk || dictionary->getAt(u"TARN_BREAKDATA", breakId) != Tarn::eOk)
            return Tarn::eOk;
    }
    KoDbObjectPointer<KoDbBreakData> breaks(breakId, KoDb::kForRead);
    if (breaks.status() != Tarn::eOk)
        return Tarn::eOk;
    if (!breaks.object())
        return Tarn::eNullPtr;
    KoArray<KoDbBreakPointRef*> references;
    if (const Tarn::ErrorStatus got = breaks->getBreakPointRef(references); got != Tarn::eOk)
        return got;
    double breakSize = kDefaultBreakSize;
    {
        KoDbObjectPointer<KoDbMLeaderStyle> style(mleaderStyle, KoDb::kForRead);
        if (style.status() == Tarn::eOk)
            breakSize = style->breakSize();
    }
    for (KoDbImpMLeaderObjectContextData* data : all) {
        // Gap sizes follow the record's scale: the default 0.125 at scale 4 gives 0.5.
        const double size = breakSize * data->scale;
        for (const KoDbBreakPointRef* reference : references) {
            // A two-point break names one line by its index and carries its own extent, so the
            // break size plays no part in it.
            if (reference->pointType() == KoDbBreakPointRef::kTwoPointBreak) {
                MLeaderLeaderLine* line = data->lineAt(reference->lineIndex());
                if (!line || !line->leader)
                    continue;
                const std::unique_ptr<KoDbCurve> curve = lineCurve(data, *line);
                const std::unique_ptr<KoDbLine> dogleg = doglegLine(data, *line->leader);
                KoGePoint3d a;
                KoGePoint3d b;
                if (!curve || !dogleg || !closestOn(*curve, reference->breakPoint(), a) ||
                    !closestOn(*dogleg, reference->breakPoint(), b))
                    continue;
                // The first point decides between line and dog-leg by which is nearer, and a tie
                // goes to the line. The second point is then projected onto that same piece, so
                // both ends of the gap lie on it.
                if (b.distanceTo(reference->breakPoint()) >= a.distanceTo(reference->breakPoint())) {
                    KoGePoint3d a2;
                    if (closestOn(*curve, reference->breakPoint2(), a2) && a.distanceTo(a2) > kTiny)
                        (void)lineGapBetween(*line, a, a2);
                } else {
                    KoGePoint3d b2;
                    if (closestOn(*dogleg, reference->breakPoint2(), b2) && b.distanceTo(b2) > kTiny)
                        (void)doglegGapBetween(*line->leader, b, b2);
                }
                continue;
            }
            // Other references name no line here, so they are intersected with the dog-leg and
            // lines of every leader in the record.
            for (const auto& leader : data->leaders) {
                if (const std::unique_ptr<KoDbLine> dogleg = doglegLine(data, *leader))
                    gapsAtCrossings(*reference, *dogleg, size, [&](const KoGePoint3d& p, double length) {
                        return doglegGapAt(*leader, p, length);
                    });
                for (const auto& line : leader->lines)
                    if (const std::unique_ptr<KoDbCurve> curve = lineCurve(data, *line))
                        gapsAtCrossings(*reference, *curve, size, [&](const KoGePoint3d& p, double length) {
                            return lineGapAt(*line, p, length);
                        });
            }
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::recomputeBreakPoints()
{
    return mleaderImp()->recomputeBreakPoints();
}

// Without an extension dictionary there is nothing to remove and the result is eOk, but a
// dictionary that lacks the association entry passes on the status of getAt.
Tarn::ErrorStatus KoDbMLeader::removeLeaderLineRefAssoc(int leaderLineIndex)
{
    const KoDbObjectId dictionaryId = extensionDictionary();
    if (dictionaryId.isNull())
        return Tarn::eOk;
    KoDbObjectId assocId;
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        if (dictionary.status() != Tarn::eOk)
            return dictionary.status();
        if (const Tarn::ErrorStatus found = dictionary->getAt(u"TARN_DIMASSOC", assocId); found != Tarn::eOk)
            return found;
    }
    KoDbObjectPointer<KoDbDimAssoc> assoc(assocId, KoDb::kForWrite);
    if (assoc.status() != Tarn::eOk)
        return assoc.status();
    (void)assoc->removePointRef(leaderLineIndex);
    return Tarn::eOk;
}
