// How a multiline draws: its fill, the lines across its vertices, its caps and its broken elements, into the
// graphics interface or as line and arc entities.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/multilines/mline_graphics.h"
#include "entities/multilines/mline_imp.h"

#include <cmath>

namespace kodb {
namespace {

// Draws a multiline through one walk, MlineDrawer, whose Output sends the result either to the
// graphics interface or, as line and arc entities, into a collector. drawMline joins the two;
// collectMline uses it to gather the pieces from which the extents are measured. The order is fill
// (graphics only), lines across the vertices, caps, then either a requested path or the broken
// elements. Marker, colour and linetype are state of the output: they are set before a shape and
// hold for the shapes after it until changed. A Part is the colour and linetype of one element.
struct Part
{
    KoCmColor color;
    KoDbObjectId linetype;

    // Decides whether a connector between two elements is drawn whole or split in two.
    bool operator==(const Part& other) const { return color == other.color && linetype == other.linetype; }
};

Part partOf(const KoDbMlineStyleRef& style, int element)
{
    Part part;
    // The call wants a place for the offset, which is not needed here. Its status is ignored too,
    // so what it does not fill in keeps the default.
    double offset = 0.0;
    (void)style.elementAt(element, offset, part.color, part.linetype);
    return part;
}

// The angle of a vector in the plane of a normal, from the first axis of that plane's coordinate system.
double angleInPlane(const KoGeVector3d& vector, const KoGeVector3d& normal)
{
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    KoGeMatrix3d::planeToWorld(normal).getCoordSystem(origin, x, y, z);
    // Only the share of the vector along the two plane axes counts, not its length or its part
    // along the normal. With x and y as the axes, (0, 2, 0) gives atan2(2, 0), a quarter turn.
    return fixangle(std::atan2(vector.dotProduct(y), vector.dotProduct(x)));
}

} // namespace

std::unique_ptr<KoDbLine> makeLineBetween(const KoGeVector3d& normal, const KoGePoint3d& first,
                                          const KoGePoint3d& second)
{
    // Coincident points give no line, and callers must expect the null pointer.
    if (first == second)
        return nullptr;
    auto line = std::make_unique<KoDbLine>();
    (void)line->setNormal(normal);
    (void)line->setStartPoint(first);
    (void)line->setEndPoint(second);
    return line;
}

namespace {

// One sink for both modes: the graphics interface, or the collector of line and arc entities.
class Output
{
public:
    Output(const KoDbImpMline& mline, KoGiWorldDraw* draw, MlineGeometryCollector* collector, bool explode)
        : mMline(mline), mDraw(draw), mCollector(collector), mExplode(explode), mNormal(mline.normalVector)
    {}

    bool drawing() const { return mDraw != nullptr; }
    KoGiWorldDraw* draw() const { return mDraw; }
    MlineGeometryCollector* collector() const { return mCollector; }

    void setMarker(std::int64_t marker)
    {
        if (mDraw)
            mDraw->subEntityTraits().setSelectionMarker(marker);
        else if (mCollector)
            mCollector->currentMarker = marker;
    }

    void setPart(const Part& part)
    {
        if (mDraw) {
            mDraw->subEntityTraits().setTrueColor(part.color.entityColor());
            // An element without a linetype is drawn with the continuous one. If no database can
            // be found either, the trait keeps its previous linetype.
            const KoDbObjectId linetype = resolvedLinetype(part.linetype);
            if (!linetype.isNull())
                mDraw->subEntityTraits().setLineType(linetype);
        } else if (mCollector) {
            // Kept as the style gives it; a null linetype is resolved in add(), and only when
            // exploding.
            mCollector->color = part.color;
            mCollector->linetypeId = part.linetype;
        }
    }

    void polyline(const std::vector<KoGePoint3d>& points)
    {
        // drawElement flushes without looking at what it has gathered, so empty and one-point
        // pieces arrive here and are dropped.
        if (points.size() < 2)
            return;
        if (mDraw) {
            (void)mDraw->geometry().polyline(static_cast<std::uint32_t>(points.size()), points.data(), &mNormal, -1);
            return;
        }
        if (mCollector)
            collectLines(points);
    }

    void arc(const KoGePoint3d& center, double radius, const KoGeVector3d& startVector, double sweep,
             KoGiArcType type = kKoGiArcSimple)
    {
        if (radius <= 0.0)
            return;
        if (mDraw) {
            (void)mDraw->geometry().circularArc(center, radius, mNormal, startVector, sweep, type);
            return;
        }
        // The arc type is not passed on: sectors come only from the fill, which is not drawn into
        // a collector.
        if (mCollector)
            collectArc(center, radius, startVector, sweep);
    }

    void polygon(const std::vector<KoGePoint3d>& points)
    {
        // Polygons are for the graphics interface alone; a collector receives no fill.
        if (mDraw && points.size() >= 3)
            (void)mDraw->geometry().polygon(static_cast<std::uint32_t>(points.size()), points.data());
    }

private:
    // A polyline of k points becomes k - 1 lines, when the collector keeps what is drawn now.
    void collectLines(const std::vector<KoGePoint3d>& points)
    {
        // The argument tells the collector the shape's kind: true for lines, false for arcs.
        if (!mCollector->keeps(true))
            return;
        // Neighbouring points that coincide give no line, so there can be fewer lines than gaps.
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            if (std::unique_ptr<KoDbLine> line = makeLineBetween(mNormal, points[i], points[i + 1]))
                add(std::move(line));
    }

    void collectArc(const KoGePoint3d& center, double radius, const KoGeVector3d& startVector, double sweep)
    {
        if (!mCollector->keeps(false))
            return;
        const double start = angleInPlane(startVector, mNormal);
        // The end angle is not brought back into one turn: a start of 3/2 pi with a sweep of pi is
        // passed as 5/2 pi.
        add(std::make_unique<KoDbArc>(center, mNormal, radius, start, start + sweep));
    }

    KoDbDatabase* database() const
    {
        // A multiline outside a database falls back on the host's working database; without a host
        // the result is null.
        if (KoDbDatabase* own = mMline.mline()->database())
            return own;
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        return host ? host->workingDatabase() : nullptr;
    }

    KoDbObjectId resolvedLinetype(KoDbObjectId linetype) const
    {
        if (!linetype.isNull())
            return linetype;
        KoDbDatabase* db = database();
        return db ? db->continuousLinetype() : KoDbObjectId::kNull;
    }

    void add(std::unique_ptr<KoDbEntity> piece)
    {
        // The multiline's properties are copied first and those of the element set over them; the
        // other way round, the copy would wipe out the element's colour and linetype. Without
        // exploding, a piece carries its geometry only.
        if (mExplode) {
            (void)piece->setPropertiesFrom(mMline.mline());
            (void)piece->setColor(mCollector->color);
            if (!mCollector->layerId.isNull())
                (void)piece->setLayer(mCollector->layerId);
            const KoDbObjectId linetype = resolvedLinetype(mCollector->linetypeId);
            if (!linetype.isNull())
                (void)piece->setLinetype(linetype);
        }
        mCollector->pieces.push_back(std::move(piece));
    }

    const KoDbImpMline& mMline;
    KoGiWorldDraw* mDraw;
    MlineGeometryCollector* mCollector;
    bool mExplode;
    KoGeVector3d mNormal;
};

// Decides what is drawn and in which order, and leaves to Output where it goes. It keeps
// references only and lives for a single run().
class MlineDrawer
{
public:
    MlineDrawer(const KoDbImpMline& mline, Output& out) : m(mline), style(mline.styleRef), out(out) {}

    void run();

private:
    int n() const { return m.numVertices(); }
    int count() const { return m.numLists(); }
    bool open() const { return !m.closed(); }
    bool startCaps() const { return (m.flags & KoDbImpMline::kSuppressStartCaps) == 0; }
    bool endCaps() const { return (m.flags & KoDbImpMline::kSuppressEndCaps) == 0; }

    void drawFill();
    void drawCapConnector(std::int64_t marker, int vertex, int a, int b, const Part& first, const Part& second,
                          bool round, bool atStart, bool sector);
    bool drawRequestedPath();
    void drawElement(int element);

    const KoDbImpMline& m;
    const KoDbMlineStyleRef& style;
    Output& out;
};

// The line or half circle between two elements at a vertex. A line in two colours (or linetypes) is split at its
// middle; a round one where it lies farthest from the path, each half in the colour of the element it touches.
void MlineDrawer::drawCapConnector(std::int64_t marker, int vertex, int a, int b, const Part& first, const Part& second,
                                   bool round, bool atStart, bool sector)
{
    out.setMarker(marker);
    // The marker has already been changed at this point, which does no harm as drawElement sets
    // its own before it draws.
    if (out.collector() && out.collector()->requestedMarker == mline_marker::kElementsOnly)
        return;
    // Parameter 0 is the point where the element meets the vertex's miter, before any of its
    // breaks.
    const KoGePoint3d pa = m.elementPoint(vertex, a, 0);
    const KoGePoint3d pb = m.elementPoint(vertex, b, 0);
    // This also covers a style with a single element, where run() passes element 0 as both ends.
    if (pa == pb)
        return;
    const KoGePoint3d middle = pa + (pb - pa) * 0.5;
    const bool split = !(first == second);
    if (!round) {
        out.setPart(first);
        if (!split) {
            out.polyline({pa, pb});
            return;
        }
        out.polyline({pa, middle});
        out.setPart(second);
        out.polyline({middle, pb});
        return;
    }
    // Counter-clockwise from element a at the start and from element b at the end bulges away from the
    // multiline; a negative scale puts the elements on the other sides.
    const bool fromFirst = atStart != (style.scale < 0.0);
    // With a positive scale the arc starts from element a at the start and from element b at the
    // end; a negative scale swaps the two cases.
    const KoGePoint3d from = fromFirst ? pa : pb;
    const Part& fromPart = fromFirst ? first : second;
    const Part& toPart = fromFirst ? second : first;
    const KoGeVector3d startVector = from - middle;
    const double radius = startVector.length();
    // The fill's sector is one shape in the fill colour, so no part is set here; setting one would
    // replace that colour.
    if (sector) {
        out.arc(middle, radius, startVector, M_PI, kKoGiArcSector);
        return;
    }
    if (!split) {
        out.setPart(fromPart);
        out.arc(middle, radius, startVector, M_PI);
        return;
    }
    // The segment's direction points into the multiline at its start and out of it at its end,
    // hence the change of sign at the start.
    KoGeVector3d outward = m.segmentDirection(vertex);
    if (atStart)
        outward = -outward;
    const KoGeVector3d x = startVector.normal();
    const KoGeVector3d y = m.normalVector.crossProduct(x);
    // Measures how far the arc must turn from its starting point to face straight outward. On a
    // cap square to the path this is pi/2 and the halves are equal; on a slanted one it may be
    // pi/3, leaving 2/3 pi for the second part.
    double farthest = fixangle(std::atan2(outward.dotProduct(y), outward.dotProduct(x)));
    // A direction outside the half circle cannot divide it, so the split falls back to the middle.
    if (farthest > M_PI)
        farthest = M_PI / 2.0;
    out.setPart(fromPart);
    out.arc(middle, radius, startVector, farthest);
    // The second arc starts where the first one ends, and the two sweeps add up to pi.
    KoGeVector3d secondStart = startVector;
    secondStart.rotateBy(farthest, m.normalVector);
    out.setPart(toPart);
    out.arc(middle, radius, secondStart, M_PI - farthest);
}

void MlineDrawer::drawFill()
{
    // run() calls this only when there is a graphics interface, so the pointer is not null.
    KoGiWorldDraw* draw = out.draw();
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    const int last = count() - 1;
    if (getGlobalsOf(m.mline()->database())->GetMlineFillOff() != 0 || !style.filled() || last < 0) {
        // Set on this way out too, so that the lines and arcs drawn next are not filled.
        traits.setFillType(kKoGiFillNever);
        return;
    }
    // The database being drawn comes first, and the multiline's own is used only when the context
    // names none.
    KoDbDatabase* database = draw->context() ? draw->context()->database() : nullptr;
    if (!database)
        database = m.mline()->database();
    if (database)
        traits.setLineType(database->continuousLinetype());
    traits.setFillType(kKoGiFillAlways);
    traits.setTrueColor(style.fillColor().entityColor());
    traits.setSelectionMarker(mline_marker::kFill);
    // Two equal default parts, there only to satisfy the parameters: the sector branch returns
    // before using them.
    const Part none;
    if (open() && startCaps()) {
        // A round cap spans the outermost elements and so covers the inner arcs as well; only
        // without it does the fill follow the arc between elements 1 and last - 1. That takes four
        // elements: with three, both would be element 1.
        if (style.startRoundCap())
            drawCapConnector(mline_marker::kFill, 0, 0, last, none, none, true, true, true);
        else if (style.startInnerArcs() && count() >= 4)
            drawCapConnector(mline_marker::kFill, 0, 1, last - 1, none, none, true, true, true);
    }
    if (open() && endCaps()) {
        if (style.endRoundCap())
            drawCapConnector(mline_marker::kFill, n() - 1, 0, last, none, none, true, false, true);
        else if (style.endInnerArcs() && count() >= 4)
            drawCapConnector(mline_marker::kFill, n() - 1, 1, last - 1, none, none, true, false, true);
    }
    // Four vertices give three segments when open and four when closed, where the modulo below
    // leads the last one back to vertex 0.
    const int segments = open() ? n() - 1 : n();
    std::vector<KoGePoint3d> polygon;
    for (int s = 0; s < segments; ++s) {
        const int from = s;
        const int to = (s + 1) % n();
        // An open multiline starts where its elements start.
        const int startParameter = open() && from == 0 ? 1 : 0;
        const bool lastSegment = open() && to == n() - 1;
        // The outline starts at the first element on the near side, crosses the far side over
        // elements 0 to last and returns along the near side from last to 1. Three elements give 1
        // + 3 + 2 = 6 points.
        polygon.clear();
        polygon.push_back(m.elementPoint(from, 0, startParameter));
        for (int e = 0; e <= last; ++e) {
            if (!lastSegment) {
                polygon.push_back(m.elementPoint(to, e, 0));
                continue;
            }
            const KoGeDoubleArray* atEnd = m.vertices[to].list(e);
            const KoGeDoubleArray* atStart = m.vertices[from].list(e);
            const int endSize = atEnd ? atEnd->length() : 0;
            const int startSize = atStart ? atStart->length() : 0;
            // An odd number of parameters means that the element leaves the start vertex with its
            // pen up: of three, index 2 is the stop. If the end vertex has just its miter point,
            // the fill ends at that stop instead of running on to the end.
            if (endSize == 1 && startSize % 2 == 1)
                polygon.push_back(m.elementPoint(from, e, startSize - 1));
            else
                polygon.push_back(m.elementPoint(to, e, endSize - 1));
        }
        // Stops at 1 because element 0 opened the polygon.
        for (int e = last; e >= 1; --e)
            polygon.push_back(m.elementPoint(from, e, startParameter));
        out.polygon(polygon);
    }
    traits.setFillType(kKoGiFillNever);
}

// A collector may ask for the path through the vertices or for one element's whole path; nothing else is drawn
// then.
bool MlineDrawer::drawRequestedPath()
{
    // A requested path is meaningful for a collector only; the graphics interface always gets the
    // elements.
    MlineGeometryCollector* collector = out.collector();
    if (out.drawing() || !collector)
        return false;
    const std::int64_t requested = collector->requestedMarker;
    const bool path = requested == mline_marker::kPath;
    if (!path && (requested < mline_marker::kFirstElementPath || requested > mline_marker::kLastElementPath))
        return false;
    // The marker counts up from the first path marker, so that marker plus 2 means element 2. The
    // value is not used when the path through the vertices was asked for.
    const int element = static_cast<int>(requested - mline_marker::kFirstElementPath);
    std::vector<KoGePoint3d> points;
    // Taking parameter 0 at each vertex passes over the element's breaks, so the path comes out
    // whole.
    for (int i = 0; i < n(); ++i)
        points.push_back(path ? m.vertices[i].point : m.elementPoint(i, element, 0));
    // Repeating the first point closes the path.
    if (!open() && !points.empty())
        points.push_back(points.front());
    out.setMarker(requested);
    out.polyline(points);
    return true;
}

// Walks the element along the path with its pen: odd parameters start a piece, even ones stop it, and a piece
// still open at a vertex runs on through the vertex's miter point.
void MlineDrawer::drawElement(int element)
{
    out.setMarker(mline_marker::kFirstElement + element);
    out.setPart(partOf(style, element));
    std::vector<KoGePoint3d> piece;
    auto flush = [&] {
        out.polyline(piece);
        piece.clear();
    };
    // A closed multiline visits vertex 0 a second time, so that the piece still open after the
    // last vertex is led back to its miter point.
    const int stops = open() ? n() : n() + 1;
    for (int step = 0; step < stops; ++step) {
        const bool repeated = step == n();
        const int i = repeated ? 0 : step;
        const KoGeDoubleArray* list = m.vertices[i].list(element);
        const int q = list ? list->length() : 0;
        const bool lastVertex = open() && i == n() - 1;
        // On the second visit only that point (k = 0) and the flush after it (k = 1) are wanted;
        // the breaks of vertex 0 were drawn on the first.
        const int upTo = repeated ? 1 : q;
        // With the pen up the miter point is not part of a piece, so the walk begins at parameter
        // 1. It runs up to q itself, one past the last parameter, because with an odd count the
        // step k = q is what flushes the piece that the last stop ended. For the list 0, 0, 5, 7
        // at the first vertex, a piece runs from 0 to 5 and a new one starts at 7 and stays open.
        for (int k = piece.empty() && !repeated ? 1 : 0; k <= upTo; ++k) {
            // A start at distance zero while a piece is open means that the element passes the
            // vertex unbroken; the miter point is already in the piece, and a flush here would cut
            // the polyline at the corner.
            if (!repeated && k == 1 && !piece.empty() && q > 1 && isNearZero((*list)[1]))
                continue;
            // The second condition ends the piece at the last vertex when its count is even, since
            // no further vertex would flush it.
            if (k % 2 == 1 || (k == q && k > 0 && lastVertex))
                flush();
            if (repeated ? k == 0 : k < q)
                piece.push_back(m.elementPoint(i, element, k));
        }
    }
}

void MlineDrawer::run()
{
    // Goes out before the lines, and leaves the fill type switched off for them.
    if (out.drawing())
        drawFill();
    const int last = count() - 1;
    const Part first = partOf(style, 0);
    const Part other = partOf(style, last);
    if (style.showMiters()) {
        // The end vertices of an open multiline are left out: a line across them is a square cap,
        // which has its own style flags. The caps can therefore use the same marker numbering
        // without a clash.
        for (int i = open() ? 1 : 0; i < (open() ? n() - 1 : n()); ++i)
            drawCapConnector(mline_marker::kFirstVertexLine + i, i, 0, last, first, other, false, false, false);
    }
    if (open()) {
        const int end = n() - 1;
        if (startCaps()) {
            if (style.startSquareCap())
                drawCapConnector(mline_marker::kFirstVertexLine, 0, 0, last, first, other, false, true, false);
            if (style.startRoundCap())
                drawCapConnector(mline_marker::kStartRoundCap, 0, 0, last, first, other, true, true, false);
        }
        if (endCaps()) {
            if (style.endSquareCap())
                drawCapConnector(mline_marker::kFirstVertexLine + end, end, 0, last, first, other, false, false, false);
            if (style.endRoundCap())
                drawCapConnector(mline_marker::kEndRoundCap, end, 0, last, first, other, true, false, false);
        }
        if (style.startInnerArcs() || style.endInnerArcs()) {
            // Pairs the elements from the outside in, leaving out the outermost two. Six elements
            // give the pairs 1-4 and 2-3; five give only 1-3, and the middle element gets no arc;
            // three or fewer give none.
            for (int k = 1; k <= (count() - 2) / 2; ++k) {
                const Part inner = partOf(style, k);
                const Part facing = partOf(style, last - k);
                // The markers count down from that of the round cap, one for each pair, so that
                // each arc can be picked by itself.
                if (startCaps() && style.startInnerArcs())
                    drawCapConnector(mline_marker::kStartRoundCap - k, 0, k, last - k, inner, facing, true, true,
                                     false);
                if (endCaps() && style.endInnerArcs())
                    drawCapConnector(mline_marker::kEndRoundCap - k, end, k, last - k, inner, facing, true, false,
                                     false);
            }
        }
    }
    if (drawRequestedPath())
        return;
    for (int e = 0; e < count(); ++e)
        drawElement(e);
}

} // namespace

// Returns true whether or not anything was drawn, so a caller of the collecting form looks at the
// pieces instead.
bool drawMline(const KoDbImpMline& mline, KoGiWorldDraw* draw, MlineGeometryCollector* collector, bool explode)
{
    MlineStyleUse use;
    if (mline.numVertices() == 0)
        return true;
    // Output.add() puts this layer on the pieces, so it must be in place before the run starts.
    if (!draw && collector && explode)
        collector->layerId = mline.layerId();
    Output out(mline, draw, collector, explode);
    MlineDrawer(mline, out).run();
    return true;
}

std::vector<std::unique_ptr<KoDbEntity>> collectMline(const KoDbImpMline& mline, std::int64_t marker, bool explode)
{
    MlineGeometryCollector collector;
    // A collector receives no fill, so a request for it is turned into 0, the value getGeomExtents
    // passes to gather what is drawn.
    collector.requestedMarker = marker == mline_marker::kFill ? 0 : marker;
    (void)drawMline(mline, nullptr, &collector, explode);
    // The pieces are a member of a local object and would not be moved out without asking; being
    // unique pointers, they cannot be copied.
    return std::move(collector.pieces);
}

} // namespace kodb

bool KoDbMline::subWorldDraw(KoGiWorldDraw* draw)
{
    // No collector is given, so the shapes go straight to the graphics interface.
    return kodb::drawMline(*mlineImp(), draw, nullptr, false);
}

// The extents of everything drawn; a multiline that draws nothing has none.
Tarn::ErrorStatus KoDbMline::getGeomExtents(KoDbExtents& extents) const
{
    assertReadEnabled();
    const auto pieces = kodb::collectMline(*mlineImp(), 0);
    if (pieces.empty())
        return Tarn::eInvalidExtents;
    // The boxes are added to what the caller's extents already hold, which are not reset first. A
    // piece without extents of its own is passed over and does not turn the result into an error.
    for (const auto& piece : pieces) {
        KoDbExtents box;
        if (piece->getGeomExtents(box) == Tarn::eOk)
            extents.addExt(box);
    }
    return Tarn::eOk;
}
