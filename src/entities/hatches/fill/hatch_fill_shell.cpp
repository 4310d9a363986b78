// Solid and gradient fills as shells: the fill tessellator's triangles, a gradient's cut until its colours follow
// the gradient, drawn in pieces of bounded size.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/hatches/fill/hatch_fill_shell.h"

#include <algorithm>
#include <cmath>

namespace {

// Collects the triangles of a fill tessellator into vertex, face and colour or visibility arrays
// and draws them as shells. Triangles enter through the static callback, which hands them to
// addTriangle; a solid one is stored as it is, a gradient one goes through the recursive subdivide
// first. The gradient box and any transform must be set before the first triangle, since sampling
// reads the box at once and flush applies the transform. addTriangle calls flush only when a batch
// is full, so the caller must call flush once more after the last triangle; the destructor draws
// nothing.
constexpr std::size_t kMostFaceEntries = 500000;
constexpr std::size_t kMostVertices = 500001;
constexpr double kFlatTolerance = 1e-6;
constexpr double kGoodSample = 0.03;
constexpr float kShortestEdge = 0.001f;
// The counter is compared before it is incremented, so values 0 to 199 pass: 200 cuts for one
// input triangle, after which the remaining pieces go out uncut.
constexpr std::int32_t kMostTests = 199;
constexpr double kMostEdgeRatio = 1.8;
constexpr std::uint32_t kSolidFlag = 16;
constexpr std::uint32_t kGradientFlag = 8;
constexpr int kDefaultCircleSegments = 36;

int defaultCircleSegments()
{
    return kDefaultCircleSegments;
}

// Thread rule: set only while the host has no internal services, that is before it starts working on drawings;
// drawing threads only read it.
int (*gCircleSegments)() = defaultCircleSegments;

// The sum of the x and y distances, without a square root: never less than the true length and at
// most about 1.41 times it. The z values play no part, being zero until flush.
double manhattan(const KoGePoint3d& a, const KoGePoint3d& b)
{
    return std::fabs(b.x - a.x) + std::fabs(b.y - a.y);
}

} // namespace

int hatchCircleSegments()
{
    return gCircleSegments();
}

// Null brings back the default of 36 segments. Once the host has internal services the call
// changes nothing and reports nothing.
void kodbSetHatchCircleTessellationCallBack(int (*segments)())
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && host->tarnInternalServices())
        return;
    gCircleSegments = segments ? segments : defaultCircleSegments;
}

// Colours, angle and gradient function are read once here, while elevation, solid flag and entity
// colour are read at each flush. The hatch is held by reference, so it must outlive this object,
// and its gradient should not change in between.
KoGradientTesselateCallbackData::KoGradientTesselateCallbackData(const KoDbImpHatch& hatch, KoGiGeometry& geometry,
                                                                 KoGiSubEntityTraits& traits)
    : mHatch(hatch), mGeometry(&geometry), mTraits(&traits), mGradient(hatch.objectType == KoDbHatch::kGradientObject)
{
    if (mGradient) {
        hatch.interpolationColors(mStart, mEnd);
        const auto angle = static_cast<float>(hatch.gradient.angle);
        mCosine = std::cos(angle);
        mSine = std::sin(angle);
        mFunction = hatch.gradientFunction();
    }
}

KoGradientTesselateCallbackData::~KoGradientTesselateCallbackData() = default;

void KoGradientTesselateCallbackData::setBox(const KoGePoint2d& lower, const KoGePoint2d& upper)
{
    mLower = lower;
    mUpper = upper;
}

void KoGradientTesselateCallbackData::setTransform(const KoGeMatrix3d& transform)
{
    mTransform = transform;
    mTransformed = true;
}

// The data pointer must be the address of a KoGradientTesselateCallbackData converted straight to
// void*, as the cast back adjusts nothing.
void KoGradientTesselateCallbackData::triangle(void* data, double x1, double y1, double x2, double y2, double x3,
                                               double y3, std::int32_t visible12, std::int32_t visible23,
                                               std::int32_t visible31)
{
    static_cast<KoGradientTesselateCallbackData*>(data)->addTriangle(x1, y1, x2, y2, x3, y3, visible12, visible23,
                                                                     visible31);
}

double KoGradientTesselateCallbackData::parameterAt(double x, double y) const
{
    return kodb::gradientParameterAt(mFunction, x, y, mLower, mUpper, mCosine, mSine);
}

// Keeps mColors parallel to mVertices for a gradient, one colour a vertex, as the shell call
// expects. The index returned counts from the start of the current batch and means nothing after a
// flush.
std::int32_t KoGradientTesselateCallbackData::appendVertex(double x, double y, double t)
{
    mVertices.emplace_back(x, y, 0.0);
    if (mGradient)
        mColors.push_back(KoDbImpHatch::colorAtParameter(t, mStart, mEnd).entityColor());
    return static_cast<std::int32_t>(mVertices.size() - 1);
}

void KoGradientTesselateCallbackData::appendFace(std::int32_t p, std::int32_t q, std::int32_t r)
{
    mFaces.insert(mFaces.end(), {3, p, q, r});
}

void KoGradientTesselateCallbackData::addTriangle(double x1, double y1, double x2, double y2, double x3, double y3,
                                                  std::int32_t visible12, std::int32_t visible23,
                                                  std::int32_t visible31)
{
    // Only this pair of corners is compared exactly; other gradient triangles with an edge of no
    // length are dropped in subdivide.
    if (mGradient && x1 == x2 && y1 == y2)
        return;
    // Three corners at nearly the same y enclose no area worth drawing. The test links neighbours,
    // so y1 and y3 may differ by up to 2e-6.
    if (std::fabs(y1 - y2) <= kFlatTolerance && std::fabs(y2 - y3) <= kFlatTolerance)
        return;
    // The batch is emptied only between input triangles, because subdivide holds indexes into it
    // while it recurses. A batch can therefore pass the limit by one triangle's pieces: 200 cuts,
    // each adding at most 4 vertices and 5 faces, give up to 803 vertices and 4004 face entries.
    if (mFaces.size() > kMostFaceEntries || mVertices.size() >= kMostVertices)
        flush();
    if (!mGradient) {
        const std::int32_t p = appendVertex(x1, y1, 0.0);
        const std::int32_t q = appendVertex(x2, y2, 0.0);
        const std::int32_t r = appendVertex(x3, y3, 0.0);
        appendFace(p, q, r);
        mVisibilities.insert(mVisibilities.end(), {std::uint8_t(visible12 != 0), std::uint8_t(visible23 != 0),
                                                   std::uint8_t(visible31 != 0)});
        return;
    }
    const double tp = parameterAt(x1, y1);
    const double tq = parameterAt(x2, y2);
    const double tr = parameterAt(x3, y3);
    const std::int32_t p = appendVertex(x1, y1, tp);
    const std::int32_t q = appendVertex(x2, y2, tq);
    const std::int32_t r = appendVertex(x3, y3, tr);
    // The allowance is for one input triangle and shared by its whole recursion, so pieces cut
    // early can use it up for the later ones.
    mSubdivisions = 0;
    subdivide(p, q, r, tp, tq, tr);
}

// Cuts the triangle until the gradient's parameter at its centre and at the middles of its edges lies within 0.03
// of what its corners give, each test counted against the 200 that one input triangle may take.
void KoGradientTesselateCallbackData::subdivide(std::int32_t p, std::int32_t q, std::int32_t r, double tp, double tq,
                                                double tr)
{
    // Copies, not references: appendVertex below may make the vector reallocate.
    const KoGePoint3d P = mVertices[p];
    const KoGePoint3d Q = mVertices[q];
    const KoGePoint3d R = mVertices[r];
    const KoGePoint2d centre((P.x + Q.x + R.x) / 3.0, (P.y + Q.y + R.y) / 3.0);
    const KoGePoint2d middles[3] = {{(P.x + Q.x) / 2.0, (P.y + Q.y) / 2.0},
                                    {(Q.x + R.x) / 2.0, (Q.y + R.y) / 2.0},
                                    {(R.x + P.x) / 2.0, (R.y + P.y) / 2.0}};
    const double expected[3] = {(tp + tq) / 2.0, (tq + tr) / 2.0, (tp + tr) / 2.0};
    const double centreT = parameterAt(centre.x, centre.y);
    // With corner values 0, 0.3 and 0.6 the centre should give 0.3; a sample of 0.32 passes, one
    // of 0.34 calls for a cut.
    const bool centreGood = std::fabs((tp + tq + tr) / 3.0 - centreT) <= kGoodSample;
    double actual[3];
    bool good[3];
    for (int k = 0; k < 3; ++k) {
        actual[k] = parameterAt(middles[k].x, middles[k].y);
        good[k] = std::fabs(expected[k] - actual[k]) <= kGoodSample;
    }
    const double lengths[3] = {manhattan(P, Q), manhattan(Q, R), manhattan(R, P)};
    int longest = 0;
    for (int k = 1; k < 3; ++k)
        if (lengths[k] > lengths[longest])
            longest = k;
    const double shortest = std::min({lengths[0], lengths[1], lengths[2]});
    const auto shortestFloat = static_cast<float>(shortest);
    // The order matters: the counter advances only for a triangle that is large enough and fails a
    // sample. Leaving here for short edges also keeps the ratio below from dividing by zero.
    if (shortestFloat < kShortestEdge || (centreGood && good[0] && good[1] && good[2]) ||
        mSubdivisions++ > kMostTests) {
        // A piece with an edge of no length gets no face, though its vertices stay in the arrays.
        if (shortestFloat != 0.0f)
            appendFace(p, q, r);
        return;
    }
    const std::int32_t corners[3] = {p, q, r};
    const double cornerT[3] = {tp, tq, tr};
    // Edges of 3, 4 and 5 give a ratio of 1.67 and are cut about the centre; 2, 4 and 5 give 2.5,
    // and only the longest edge is halved, which keeps slivers from growing thinner.
    if (lengths[longest] / shortest <= kMostEdgeRatio) {
        const std::int32_t g = appendVertex(centre.x, centre.y, centreT);
        for (int k = 0; k < 3; ++k) {
            const int a = k;
            const int b = (k + 1) % 3;
            // An edge whose middle already fits stays whole, so a cut about the centre makes three
            // pieces when all edges fit and six when none does.
            if (good[k]) {
                subdivide(corners[a], corners[b], g, cornerT[a], cornerT[b], centreT);
                continue;
            }
            const std::int32_t m = appendVertex(middles[k].x, middles[k].y, actual[k]);
            subdivide(corners[a], m, g, cornerT[a], actual[k], centreT);
            subdivide(m, corners[b], g, actual[k], cornerT[b], centreT);
        }
        return;
    }
    // The new vertex carries the sampled value, not the mean of its edge's ends; that is what
    // brings the pieces closer to the gradient.
    const std::int32_t m = appendVertex(middles[longest].x, middles[longest].y, actual[longest]);
    const double tm = actual[longest];
    switch (longest) {
    case 0:
        subdivide(p, m, r, tp, tm, tr);
        subdivide(m, q, r, tm, tq, tr);
        break;
    case 1:
        subdivide(q, m, p, tq, tm, tp);
        subdivide(m, p, r, tm, tp, tr);
        break;
    default:
        subdivide(m, q, r, tm, tq, tr);
        subdivide(m, p, q, tm, tp, tq);
        break;
    }
}

void KoGradientTesselateCallbackData::flush()
{
    // A gradient can hold vertices without a face when all its pieces were dropped; nothing is
    // drawn then and the arrays stay as they are.
    if (!mGeometry || mVertices.empty() || (mGradient && mFaces.empty()))
        return;
    for (KoGePoint3d& vertex : mVertices) {
        // The elevation goes in before the transform, which needs the complete point. Changing the
        // vertices in place does no harm, as they are cleared below.
        vertex.z = mHatch.elevation;
        if (mTransformed)
            vertex.transformBy(mTransform);
    }
    // The draw flags are put back after the shell; the colour and fill type set here stay on the
    // traits.
    const std::uint32_t savedFlags = mTraits->drawFlags();
    (void)mTraits->setDrawFlags((mHatch.solidFill ? kSolidFlag : 0) + (mGradient ? kGradientFlag : 0));
    mTraits->setTrueColor(mHatch.hatch()->entityColor());
    mTraits->setFillType(kKoGiFillAlways);
    KoGiVertexData vertexData;
    KoGiEdgeData edgeData;
    if (mGradient)
        vertexData.setTrueColors(mColors.data());
    else
        edgeData.setVisibility(mVisibilities.data());
    (void)mGeometry->shell(static_cast<std::uint32_t>(mVertices.size()), mVertices.data(),
                           static_cast<std::uint32_t>(mFaces.size()), mFaces.data(), mGradient ? nullptr : &edgeData,
                           nullptr, mGradient ? &vertexData : nullptr);
    (void)mTraits->setDrawFlags(savedFlags);
    // All four arrays are emptied together, so the next triangle's indexes start at 0 again and
    // match their colours or visibilities.
    mVertices.clear();
    mFaces.clear();
    mColors.clear();
    mVisibilities.clear();
}
