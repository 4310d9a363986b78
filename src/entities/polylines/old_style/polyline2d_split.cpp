// The split of a 2D polyline into new open polylines at parameters or at points along its path.

#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "database/entities/exploded_pieces.h"
#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/vertex_list.h"

#include <cmath>
#include <memory>
#include <vector>

using kodb::polylines::kBulgeZero2d;

namespace {

constexpr double kSameParam = 1e-10;

// A path vertex as the walk found it.
struct SourceVertex
{
    KoGePoint3d position;
    double bulge = 0.0;
    double startWidth = 0.0;
    double endWidth = 0.0;
    double tangent = 0.0;
    bool tangentUsed = false;
};

// Builds the pieces one after the other; the piece under construction is dropped unless it is finished. After a
// vertex or a piece that found no room, nothing more is built: the pieces given out before stay with the caller.
class Pieces
{
public:
    Pieces(const KoDb2dPolyline& source, KoDbVoidPtrArray& out) : mSource(source), mOut(out) { start(); }

    KoDb2dPolyline& current() { return *mCurrent; }
    KoDb2dVertex* last() { return mLast; }

    // The piece's list owns a vertex from the moment it takes it, also when a shortage is thrown after.
    void add(KoDb2dVertex* vertex)
    {
        if (mStatus != Tarn::eOk) {
            delete vertex;
            return;
        }
        if (const Tarn::ErrorStatus status = mCurrent->appendVertex(vertex); status != Tarn::eOk) {
            delete vertex;
            mStatus = status;
            return;
        }
        mLast = vertex;
    }
    // A copy of a path vertex, using its tangent when it does unless told otherwise.
    void addCopy(const SourceVertex& v, bool useTangent = true)
    {
        auto* copy = new KoDb2dVertex(v.position, v.bulge, v.startWidth, v.endWidth, v.tangent);
        if (useTangent && v.tangentUsed)
            (void)copy->useTangent();
        add(copy);
    }
    // The piece so far goes out and the next one begins.
    void finish()
    {
        finishLast();
        if (mStatus == Tarn::eOk)
            start();
    }
    void finishLast()
    {
        if (mStatus == Tarn::eOk && !kodb::appendPiece(mOut, mCurrent.release()))
            mStatus = Tarn::eOutOfMemory;
    }
    // eOk, or what failed the building of a piece.
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    void start()
    {
        mCurrent = std::make_unique<KoDb2dPolyline>();
        mLast = nullptr;
        (void)mCurrent->setPropertiesFrom(&mSource, true);
        (void)mCurrent->setDefaultStartWidth(mSource.defaultStartWidth());
        (void)mCurrent->setDefaultEndWidth(mSource.defaultEndWidth());
        (void)mCurrent->setNormal(mSource.normal());
        (void)mCurrent->setElevation(mSource.elevation());
        (void)mCurrent->setThickness(mSource.thickness());
        if (mSource.isLinetypeGenerationOn())
            (void)mCurrent->setLinetypeGenerationOn();
    }

    const KoDb2dPolyline& mSource;
    KoDbVoidPtrArray& mOut;
    std::unique_ptr<KoDb2dPolyline> mCurrent;
    KoDb2dVertex* mLast = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

// The path vertices in list order: every vertex but the spline frame's control vertices.
Tarn::ErrorStatus readPath(const KoDbImp2dPolyline& polyline, std::vector<SourceVertex>& path)
{
    return kodb::polylines::forEachVertex(polyline, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
        const auto* vertex = KoDb2dVertex::cast(&entity);
        if (!vertex || vertex->vertexType() == KoDb::k2dSplineCtlVertex)
            return true;
        path.push_back({vertex->position(), vertex->bulge(), vertex->startWidth(), vertex->endWidth(),
                        vertex->tangent(), vertex->isTangentUsed()});
        return true;
    });
}

double sweepOf(double bulge)
{
    return 4.0 * std::atan(std::fabs(bulge));
}

double partBulge(double bulge, double sweep)
{
    const double part = std::tan(sweep / 4.0);
    return bulge < 0.0 ? -part : part;
}

// Cuts the segment from a to b at fraction f, the previous cut on it being at f0: the part up to the cut closes
// the current piece at point, and the rest starts the next one, whose first vertex takes restBulge.
void cut(Pieces& pieces, const SourceVertex& a, const SourceVertex& b, double f, double f0, const KoGePoint3d& point,
         double restBulge)
{
    const bool arc = std::fabs(a.bulge) >= kBulgeZero2d;
    const double width = a.startWidth + (a.endWidth - a.startWidth) * f;
    if (KoDb2dVertex* closing = pieces.last()) {
        if (arc)
            (void)closing->setBulge(partBulge(a.bulge, (f - f0) * sweepOf(a.bulge)));
        (void)closing->setEndWidth(width);
    }
    pieces.add(new KoDb2dVertex(point, 0.0, b.startWidth, b.endWidth));
    pieces.finish();
    pieces.add(new KoDb2dVertex(point, arc ? restBulge : 0.0, width, a.endWidth));
}

KoGePoint3d pointAt(const SourceVertex& a, const SourceVertex& b, double f)
{
    if (std::fabs(a.bulge) < kBulgeZero2d)
        return a.position + (b.position - a.position) * f;
    const KoGeVector2d at = kodb::polylines::evaluateSegment(
        KoGePoint2d(a.position.x, a.position.y), KoGePoint2d(b.position.x, b.position.y), a.bulge, f, 0, kBulgeZero2d);
    return KoGePoint3d(at.x, at.y, a.position.z);
}

} // namespace

// Parameters are taken in increasing order: one within a tiny step of the one before is the same cut, a
// decreasing one is refused. The pieces made before a refusal or a shortage stay with the caller.
Tarn::ErrorStatus KoDb2dPolyline::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    if (params.isEmpty())
        return Tarn::eInvalidInput;
    int next = 0;
    while (next < params.length() && std::fabs(params[next]) < kSameParam)
        ++next;
    if (next < params.length() && params[next] < 0.0)
        return Tarn::eInvalidInput;
    std::vector<SourceVertex> path;
    if (const Tarn::ErrorStatus status = readPath(*poly2dImp(), path); status != Tarn::eOk)
        return status;
    const std::size_t n = path.size();
    const bool closed = isClosed();
    Pieces pieces(*this, curveSegments);
    if (n > 0)
        pieces.addCopy(path.front());
    const std::size_t segments = n < 2 ? 0 : (closed ? n : n - 1);
    for (std::size_t k = 1; k <= segments; ++k) {
        const SourceVertex& a = path[k - 1];
        const SourceVertex& b = path[k % n];
        double f0 = 0.0;
        while (next < params.length() && std::floor(params[next]) == static_cast<double>(k - 1)) {
            const double t = params[next];
            const double f = t - static_cast<double>(k - 1);
            if (f <= kSameParam) {
                pieces.finish();
                pieces.addCopy(a, false);
            } else {
                cut(pieces, a, b, f, f0, pointAt(a, b, f), partBulge(a.bulge, (1.0 - f) * sweepOf(a.bulge)));
                f0 = f;
            }
            ++next;
            while (next < params.length() && params[next] >= t && params[next] - t < kSameParam)
                ++next;
            if (next < params.length() && (params[next] < 0.0 || params[next] < t))
                return Tarn::eInvalidInput;
        }
        pieces.addCopy(b);
        if (pieces.status() != Tarn::eOk)
            return pieces.status();
    }
    if (next < params.length()) {
        // Only the end parameter may be left over.
        double whole = 0.0;
        const double fraction = std::modf(params[next], &whole);
        const double endWhole = closed ? static_cast<double>(n) : static_cast<double>(n) - 1.0;
        if (whole != endWhole || fraction >= kSameParam)
            return Tarn::eInvalidInput;
    }
    pieces.finishLast();
    return pieces.status();
}

// Points are taken in the order given along the path; one repeated straight after itself counts once.
Tarn::ErrorStatus KoDb2dPolyline::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    if (points.isEmpty())
        return Tarn::eInvalidInput;
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal());
    std::vector<SourceVertex> path;
    if (const Tarn::ErrorStatus status = readPath(*poly2dImp(), path); status != Tarn::eOk)
        return status;
    const std::size_t n = path.size();
    const bool closed = isClosed();
    const double z = elevation();
    Pieces pieces(*this, curveSegments);
    if (n > 0)
        pieces.addCopy(path.front());
    int next = 0;
    const auto passRepeats = [&] {
        const KoGePoint3d& done = points[next];
        ++next;
        while (next < points.length() && points[next] == done)
            ++next;
    };
    const std::size_t segments = n < 2 ? 0 : (closed ? n : n - 1);
    for (std::size_t k = 1; k <= segments; ++k) {
        const SourceVertex& a = path[k - 1];
        const SourceVertex& b = path[k % n];
        const KoGePoint3d start(a.position.x, a.position.y, z);
        const KoGePoint3d end(b.position.x, b.position.y, z);
        double f0 = 0.0;
        while (next < points.length()) {
            KoGePoint3d q = points[next];
            q.transformBy(toPlane);
            if (q == end) {
                pieces.addCopy(b);
                pieces.finish();
                passRepeats();
                break;
            }
            if (q == start) {
                pieces.finish();
                pieces.addCopy(a);
                passRepeats();
                continue;
            }
            double f = 0.0;
            if (std::fabs(q.z - z) > KoGeContext::gTol.equalPoint() ||
                !kodb::polylines::fractionOnSegment(
                    KoGePoint2d(a.position.x, a.position.y), KoGePoint2d(b.position.x, b.position.y), a.bulge,
                    KoGePoint2d(q.x, q.y), f, kBulgeZero2d, KoGeContext::gTol.equalPoint()))
                break;
            const bool arc = std::fabs(a.bulge) >= kBulgeZero2d;
            if (arc && f < f0)
                return Tarn::eInvalidInput;
            cut(pieces, a, b, f, f0, KoGePoint3d(q.x, q.y, a.position.z),
                partBulge(a.bulge, (1.0 - f) * sweepOf(a.bulge)));
            f0 = f;
            passRepeats();
        }
        pieces.addCopy(b);
        if (pieces.status() != Tarn::eOk)
            return pieces.status();
    }
    if (next < points.length())
        return Tarn::eInvalidInput;
    pieces.finishLast();
    return pieces.status();
}
