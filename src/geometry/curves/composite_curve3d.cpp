/*
 * Joins bounded curves in sequence into one curve, whose parameter starts at 0 and grows by the
 * width of each piece's own interval. The pieces, their source numbers and the start offsets lie
 * in three lists that must stay in step, with one offset more than there are pieces. A query finds
 * the piece for a global parameter, works with that piece's local parameter and maps results back
 * where needed. A change to the pieces must end with a rebuild of the offsets, or the lookup would
 * use old boundaries.
 */
#include <kodb/geometry/curves/composite_curve3d.h>

#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace kodb {

struct CompositePieces
{
    std::vector<std::unique_ptr<KoGeCurve3d>> curves;
    std::vector<int> sources;
    std::vector<double> offsets; // the composite parameter where each piece starts; one more at the end
};

} // namespace kodb

namespace {

bool bounded(const KoGeCurve3d* curve)
{
    // A null entry counts as unbounded, which is how setCurveList and append come to refuse it.
    if (curve == nullptr)
        return false;
    KoGeInterval range;
    curve->getInterval(range);
    return range.isBounded();
}

double lowerOf(const KoGeCurve3d& curve)
{
    KoGeInterval range;
    curve.getInterval(range);
    return range.lowerBound();
}

double widthOf(const KoGeCurve3d& curve)
{
    KoGeInterval range;
    curve.getInterval(range);
    return range.upperBound() - range.lowerBound();
}

} // namespace

// A constructor that runs out of memory frees its pieces before the shortage goes on: the destructor of a curve
// that was never made does not run. The list's curves are not taken over then.
KoGeCompositeCurve3d::KoGeCompositeCurve3d() : mPieces(new kodb::CompositePieces)
{
    try {
        rebuildOffsets();
    } catch (...) {
        delete mPieces;
        throw;
    }
}

KoGeCompositeCurve3d::KoGeCompositeCurve3d(const KoGeCurve3dArray& curves) : mPieces(new kodb::CompositePieces)
{
    try {
        // A refused list leaves the composite empty, yet the offsets still need their single 0,
        // because getInterval reads the last one.
        if (setCurveList(curves) != Tarn::eOk)
            rebuildOffsets();
    } catch (...) {
        delete mPieces;
        throw;
    }
}

KoGeCompositeCurve3d::KoGeCompositeCurve3d(const KoGeCompositeCurve3d& other)
    : KoGeCurve3d(other), mPieces(new kodb::CompositePieces)
{
    try {
        *this = other;
    } catch (...) {
        delete mPieces;
        throw;
    }
}

// The copies are made aside: a shortage on the way leaves the composite as it was.
KoGeCompositeCurve3d& KoGeCompositeCurve3d::operator=(const KoGeCompositeCurve3d& other)
{
    if (this == &other)
        return *this;
    auto copied = std::make_unique<kodb::CompositePieces>();
    copied->curves.reserve(other.mPieces->curves.size());
    for (const auto& curve : other.mPieces->curves)
        copied->curves.emplace_back(curve->copy());
    copied->sources = other.mPieces->sources;
    // Room for the offsets is made before the exchange, so the rebuild after it needs no more
    // memory and cannot fail with the new pieces half in place.
    copied->offsets.reserve(copied->curves.size() + 1);
    delete std::exchange(mPieces, copied.release());
    rebuildOffsets();
    return *this;
}

KoGeCompositeCurve3d::~KoGeCompositeCurve3d()
{
    delete mPieces;
}

// Pieces of width 2 and 3 give the offsets 0, 2, 5. assign keeps the capacity of the list, so
// callers that reserve room first can count on this step not to allocate.
void KoGeCompositeCurve3d::rebuildOffsets()
{
    mPieces->offsets.assign(1, 0.0);
    for (const auto& curve : mPieces->curves)
        mPieces->offsets.push_back(mPieces->offsets.back() + widthOf(*curve));
}

// The composite still owns the curves it hands out. A caller must not delete them or change their
// intervals, as the offsets would not follow.
void KoGeCompositeCurve3d::getCurveList(KoGeCurve3dArray& curves) const
{
    curves.removeAll();
    for (const auto& curve : mPieces->curves)
        curves.append(curve.get());
}

int KoGeCompositeCurve3d::numCurves() const
{
    return static_cast<int>(mPieces->curves.size());
}

const KoGeCurve3d* KoGeCompositeCurve3d::curveAt(int index) const
{
    return index >= 0 && index < numCurves() ? mPieces->curves[index].get() : nullptr;
}

// On success the composite owns the curves, so each pointer must be a separate heap object with no
// other owner. After an error the caller still owns all of them. The sources start at -1.
Tarn::ErrorStatus KoGeCompositeCurve3d::setCurveList(const KoGeCurve3dArray& curves)
{
    for (const KoGeCurve3d* curve : curves)
        if (!bounded(curve))
            return Tarn::eInvalidInput;
    // Room for every piece is made before any is taken over: a shortage takes none and changes nothing.
    const auto count = static_cast<std::size_t>(curves.length());
    std::vector<std::unique_ptr<KoGeCurve3d>> taken;
    taken.reserve(count);
    std::vector<int> sources(count, -1);
    mPieces->offsets.reserve(count + 1);
    for (KoGeCurve3d* curve : curves)
        taken.emplace_back(curve);
    // The former pieces pass into taken and are freed on return.
    mPieces->curves.swap(taken);
    mPieces->sources.swap(sources);
    rebuildOffsets();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeCompositeCurve3d::append(KoGeCurve3d* curve, int source)
{
    // This test comes before ownership passes, so a refused curve stays with the caller.
    if (!bounded(curve))
        return Tarn::eInvalidInput;
    // The piece is taken over at once, so that a shortage frees it; room for its source and offset comes first, so
    // that the lists stay in step.
    std::unique_ptr<KoGeCurve3d> taken(curve);
    mPieces->sources.reserve(mPieces->sources.size() + 1);
    mPieces->offsets.reserve(mPieces->curves.size() + 2);
    mPieces->curves.push_back(std::move(taken));
    mPieces->sources.push_back(source);
    rebuildOffsets();
    return Tarn::eOk;
}

int KoGeCompositeCurve3d::getSourceIndex(int index) const
{
    return index >= 0 && index < numCurves() ? mPieces->sources[index] : -1;
}

void KoGeCompositeCurve3d::setSourceIndex(int index, int source)
{
    if (index >= 0 && index < numCurves())
        mPieces->sources[index] = source;
}

double KoGeCompositeCurve3d::globalToLocalParam(double param, int& index) const
{
    const std::vector<double>& offsets = mPieces->offsets;
    if (mPieces->curves.empty()) {
        index = -1;
        return param;
    }
    // Only the inner boundaries are searched, so a parameter before the start goes to the first
    // piece and one past the end to the last. With offsets 0, 2, 5, parameter 1 falls in piece 0
    // and parameter 2 in piece 1: a joint belongs to the later piece.
    const auto it = std::upper_bound(offsets.begin() + 1, offsets.end() - 1, param);
    index = static_cast<int>(it - offsets.begin()) - 1;
    // Each piece keeps its own range: if piece 1 starts at 10 and its offset is 2, the global
    // parameter 3 becomes 11.
    return lowerOf(*mPieces->curves[index]) + (param - offsets[index]);
}

double KoGeCompositeCurve3d::localToGlobalParam(double param, int index) const
{
    if (index < 0 || index >= numCurves())
        return param;
    return mPieces->offsets[index] + (param - lowerOf(*mPieces->curves[index]));
}

// Puts a straight segment, with source -1, into each gap that is wider than the default point
// tolerance and no wider than tol. The links close distances only and do not look at tangents.
// Piece indices and global parameters taken before the call may no longer fit.
int KoGeCompositeCurve3d::addLinksG1Continuity(double tol)
{
    int added = 0;
    for (std::size_t i = 0; i + 1 < mPieces->curves.size(); ++i) {
        KoGePoint3d end, start;
        if (!mPieces->curves[i]->hasEndPoint(end) || !mPieces->curves[i + 1]->hasStartPoint(start))
            continue;
        // Pieces whose ends are one point meet already; a link between them would have no direction.
        const double gap = end.distanceTo(start);
        if (end.isEqualTo(start) || gap > tol)
            continue;
        mPieces->curves.emplace(mPieces->curves.begin() + i + 1, new KoGeLineSeg3d(end, start));
        mPieces->sources.insert(mPieces->sources.begin() + i + 1, -1);
        // Steps over the new link, so the next pass compares the two pieces that follow it.
        ++i;
        ++added;
    }
    rebuildOffsets();
    return added;
}

bool KoGeCompositeCurve3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kCompositeCrv3d || KoGeCurve3d::isKindOf(kind);
}

// Pieces are compared in order, so the same path cut at other places is unequal. Source numbers
// play no part.
bool KoGeCompositeCurve3d::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    if (other.type() != type())
        return false;
    const auto& composite = static_cast<const KoGeCompositeCurve3d&>(other);
    if (composite.numCurves() != numCurves())
        return false;
    for (int i = 0; i < numCurves(); ++i)
        if (!mPieces->curves[i]->isEqualTo(*composite.mPieces->curves[i], tol))
            return false;
    return true;
}

// Works on copies, so one piece that refuses leaves the whole composite unchanged. A circular arc
// refuses a scale that is uneven in its plane; transformedCopy can take such a map, because there
// a piece may change its type.
Tarn::ErrorStatus KoGeCompositeCurve3d::transformBy(const KoGeMatrix3d& xform)
{
    std::vector<std::unique_ptr<KoGeCurve3d>> moved;
    // Room first, so that no copy is made that the list cannot take.
    moved.reserve(mPieces->curves.size());
    for (const auto& curve : mPieces->curves) {
        moved.emplace_back(curve->copy());
        if (moved.back()->transformBy(xform) != Tarn::eOk)
            return Tarn::eNotApplicable;
    }
    mPieces->curves = std::move(moved);
    rebuildOffsets();
    return Tarn::eOk;
}

KoGeCurve3d* KoGeCompositeCurve3d::transformedCopy(const KoGeMatrix3d& xform) const
{
    // The image is freed with its pieces when memory runs out on the way.
    auto result = std::make_unique<KoGeCompositeCurve3d>();
    for (std::size_t i = 0; i < mPieces->curves.size(); ++i) {
        KoGeCurve3d* piece = mPieces->curves[i]->transformedCopy(xform);
        if (piece == nullptr)
            continue; // a piece squashed to a point adds nothing to the image
        (void)result->append(piece, mPieces->sources[i]);
    }
    // Null also comes back for an empty composite. Otherwise the caller owns the result.
    if (result->numCurves() == 0)
        return nullptr;
    return result.release();
}

void KoGeCompositeCurve3d::getInterval(KoGeInterval& range) const
{
    range.set(0.0, mPieces->offsets.back());
}

// Cuts the composite to the range, after which the parameter starts at 0 again. With widths 2 and
// 3, the range 1 to 4 keeps 1 of the first piece and 2 of the second, and the new interval is 0 to
// 3. Copies are cut, so a piece that refuses changes nothing.
Tarn::ErrorStatus KoGeCompositeCurve3d::setInterval(const KoGeInterval& range)
{
    if (!range.isBounded() || !(range.upperBound() >= range.lowerBound()) || mPieces->curves.empty() ||
        range.lowerBound() < 0.0 || range.upperBound() > mPieces->offsets.back())
        return Tarn::eInvalidInput;
    int first = 0, last = 0;
    const double a = globalToLocalParam(range.lowerBound(), first);
    const double b = globalToLocalParam(range.upperBound(), last);
    std::vector<std::unique_ptr<KoGeCurve3d>> kept;
    std::vector<int> sources;
    for (int i = first; i <= last; ++i) {
        std::unique_ptr<KoGeCurve3d> piece(mPieces->curves[i]->copy());
        KoGeInterval own;
        piece->getInterval(own);
        // These are two separate tests because first and last can be the same piece, which is then
        // cut at both ends.
        if (i == first)
            own.setLower(a);
        if (i == last)
            own.setUpper(b);
        if (piece->setInterval(own) != Tarn::eOk)
            return Tarn::eInvalidInput;
        kept.push_back(std::move(piece));
        sources.push_back(mPieces->sources[i]);
    }
    mPieces->curves = std::move(kept);
    mPieces->sources = std::move(sources);
    rebuildOffsets();
    return Tarn::eOk;
}

// Both the order of the pieces and the direction of each must turn, or the neighbouring ends would
// no longer meet. Offsets 0, 2, 5 become 0, 3, 5.
void KoGeCompositeCurve3d::reverseParam()
{
    std::reverse(mPieces->curves.begin(), mPieces->curves.end());
    std::reverse(mPieces->sources.begin(), mPieces->sources.end());
    for (auto& curve : mPieces->curves)
        curve->reverseParam();
    rebuildOffsets();
}

void KoGeCompositeCurve3d::evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const
{
    int index = 0;
    const double local = globalToLocalParam(param, index);
    // An empty composite gives the origin, and the requested derivatives are still filled so that
    // the caller does not read unset values.
    if (index < 0) {
        point = KoGePoint3d::kOrigin;
        for (int k = 0; k < order; ++k)
            derivatives[k] = KoGeVector3d::kIdentity;
        return;
    }
    mPieces->curves[index]->evaluate(local, order, point, derivatives);
}

void KoGeCompositeCurve3d::appendBreakParams(std::vector<double>& params) const
{
    for (std::size_t i = 0; i < mPieces->curves.size(); ++i) {
        // A joint goes in ahead of the inner breaks of the piece it opens, which keeps the list in
        // piece order. Inner breaks are local and must be mapped before they are added.
        if (i > 0)
            params.push_back(mPieces->offsets[i]);
        std::vector<double> inner;
        mPieces->curves[i]->appendBreakParams(inner);
        for (double t : inner)
            params.push_back(localToGlobalParam(t, static_cast<int>(i)));
    }
}

KoGePoint3d KoGeCompositeCurve3d::closestPointTo(const KoGePoint3d& point, double& param, const KoGeTol& tol) const
{
    double best = 1e300;
    KoGePoint3d result;
    param = 0.0;
    for (std::size_t i = 0; i < mPieces->curves.size(); ++i) {
        double local = 0.0;
        const KoGePoint3d candidate = mPieces->curves[i]->closestPointTo(point, local, tol);
        const double distance = candidate.distanceTo(point);
        // The strict comparison lets the earlier piece win a tie, as at a joint that both pieces
        // touch.
        if (distance < best) {
            best = distance;
            result = candidate;
            param = localToGlobalParam(local, static_cast<int>(i));
        }
    }
    return result;
}

double KoGeCompositeCurve3d::length(double fromParam, double toParam, double tol) const
{
    if (!std::isfinite(fromParam) || !std::isfinite(toParam) || mPieces->curves.empty())
        return 0.0;
    // Swapping the ends keeps first no greater than last, as the loop needs, and the minus sign
    // makes a backward length negative.
    if (toParam < fromParam)
        return -length(toParam, fromParam, tol);
    int first = 0, last = 0;
    const double a = globalToLocalParam(fromParam, first), b = globalToLocalParam(toParam, last);
    double sum = 0.0;
    for (int i = first; i <= last; ++i) {
        KoGeInterval own;
        mPieces->curves[i]->getInterval(own);
        // Only the outer pieces are measured in part: from 1 to 4 over widths 2 and 3, the first
        // counts from local offset 1 to its end and the second from its start to local offset 2.
        sum += mPieces->curves[i]->length(i == first ? a : own.lowerBound(), i == last ? b : own.upperBound(), tol);
    }
    return sum;
}

Tarn::ErrorStatus KoGeCompositeCurve3d::getGeomExtents(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const
{
    if (mPieces->curves.empty())
        return Tarn::eInvalidInput;
    for (std::size_t i = 0; i < mPieces->curves.size(); ++i) {
        KoGePoint3d low, high;
        const Tarn::ErrorStatus status = mPieces->curves[i]->getGeomExtents(low, high);
        if (status != Tarn::eOk)
            return status;
        // The first piece sets the box, since the caller's points may hold anything. If a later
        // piece fails, the outputs keep the box gathered so far.
        if (i == 0) {
            minPoint = low;
            maxPoint = high;
            continue;
        }
        minPoint.set(std::min(minPoint.x, low.x), std::min(minPoint.y, low.y), std::min(minPoint.z, low.z));
        maxPoint.set(std::max(maxPoint.x, high.x), std::max(maxPoint.y, high.y), std::max(maxPoint.z, high.z));
    }
    return Tarn::eOk;
}
