// The explode sinks: a world draw of the library's own that a drawable draws into, making an entity of every
// primitive. It is how an entity that only knows how to draw itself comes apart.

#include <kodb/operations/explode/entities_from_graphics.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/traits_state.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/fonts/text_style.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/tessellation/face_triangulation.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "operations/explode/explode_geometry.h"
#include "operations/explode/explode_pieces.h"

#include <cmath>
#include <string>
#include <vector>

namespace kodb::explode {
namespace {

// Named ahead of its definition because the context owns the draw by pointer, while the draw and
// its geometry refer back to the context.
class ExplodeWorldDrawImp;

// The state of one explode: where entities go, which drawing serves for lookups, and the draw that
// the drawable writes to. It owns only the draw; the database, the array and the drawable are the
// caller's.
class ExplodeContextImp final : public KoGiContext
{
public:
    ExplodeContextImp();
    ~ExplodeContextImp() override;

    KoDbDatabase* database() const override { return mDatabase; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }

    // Answered to a drawable that asks for the regeneration type. The entry function replaces this
    // default with the type its caller gave.
    std::int32_t mRegenType = kKoGiForExplode;
    KoDbDatabase* mDatabase = nullptr;
    // The caller's array, which add() appends to. It is null outside a run, so no primitive may be
    // drawn before it is set.
    KoArray<KoDbEntity*>* mEntities = nullptr;
    KoGiDrawable* mDrawable = nullptr;
    std::unique_ptr<ExplodeWorldDrawImp> mDraw;
};

// What one triangulated face gives each of its triangles.
struct TriangleScratch
{
    // Borrowed from the primitive being drawn, and therefore good only while that primitive's call
    // lasts.
    const KoGePoint3d* vertices = nullptr;
    std::uint16_t colorIndex = 7;
    KoDbObjectId layer;
    KoDbObjectId linetype;
    // The triangulator calls back a free function, which reaches addSolid() through this pointer.
    const class ExplodeWorldGeometryImp* geometry = nullptr;
};

// Turns each primitive into entities in three steps: build in model coordinates, apply the traits,
// then add(). The primitives return false whether or not they made something, so a degenerate one
// looks to the drawable like any other. The methods are const, as the interface has them; what
// changes is the context behind the reference and the mutable transform stack.
class ExplodeWorldGeometryImp final : public StackedWorldGeometry<KoGiWorldGeometry>
{
public:
    explicit ExplodeWorldGeometryImp(ExplodeContextImp& context) : mContext(context) {}

    // The answer is the reverse of the stack's: false when a transform was restored, true when
    // none was saved.
    bool popModelTransform() override { return !mTransforms.pop(); }

    KOGI_GEOMETRY_PRIMITIVE_OVERRIDES;
    bool draw(KoGiDrawable* drawable) const override;
    // Clip boundaries are not kept, so a clipped primitive becomes a whole entity.
    bool pushClipBoundary(KoGiClipBoundary*) override { return false; }
    void popClipBoundary() override {}
    void setExtents(const KoGePoint3d*) const override {}

    /// Replaces the current model transform; the saved ones are dropped.
    void setModelTransform(const KoGeMatrix3d& transform)
    {
        mTransforms.clear();
        mTransforms.set(transform);
    }
    /// Gives a made entity the traits in force; add() then moves it and hands it to the caller.
    void applyTraits(KoDbEntity& entity) const;
    // Takes ownership in every case: the entity ends up in the caller's array or is deleted.
    void add(KoDbEntity* entity) const;
    void addSolid(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, std::uint16_t colorIndex,
                  const KoDbObjectId& layer, const KoDbObjectId& linetype) const;

private:
    void arcLines(const KoGePoint3d& center, const KoGePoint3d& start, const KoGePoint3d& end,
                  KoGiArcType arcType) const;
    void triangulate(const KoGePoint3d* vertices, const std::int32_t* from, const std::int32_t* to,
                     std::uint16_t colorIndex, const KoDbObjectId& layer) const;
    KoDbObjectId continuous() const;
    KoGiFillType fillType() const;

    ExplodeContextImp& mContext;
};

// The library's traits keep no fill type or line weight; the explode keeps both, so that an outline stays an outline
// and the pieces keep the weight that the drawable drew with.
class ExplodeTraits final : public ExplodeSubEntityTraitsImp
{
public:
    void setFillType(KoGiFillType fillType) override { current().fillType = fillType; }
    void setLineWeight(std::int32_t lineWeight) override
    {
        current().lineWeight = lineWeight;
        mLineWeightSet = true;
    }
    KoGiFillType fillType() const override { return static_cast<KoGiFillType>(current().fillType); }
    std::int32_t lineWeight() const override { return current().lineWeight; }
    bool lineWeightSet() const { return mLineWeightSet; }

private:
    // Tells a weight that was set from the initial one. Until a drawable sets a weight,
    // applyTraits() leaves the line weight of the pieces alone.
    bool mLineWeightSet = false;
};

class ExplodeWorldDrawImp final : public KoGiWorldDraw
{
public:
    explicit ExplodeWorldDrawImp(ExplodeContextImp& context) : mContext(context), mGeometry(context) {}

    // The interface's accessors are const yet hand out objects that are written to. Casting the
    // const away is allowed because the draw is created as a non-const object.
    KoGiSubEntityTraits& subEntityTraits() const override { return const_cast<ExplodeTraits&>(mTraits); }
    KoRxObject* rawGeometry() const override { return const_cast<ExplodeWorldGeometryImp*>(&mGeometry); }
    KoGiContext* context() override { return &mContext; }
    bool regenAbort() const override { return false; }
    KoGiRegenType regenType() const override { return static_cast<KoGiRegenType>(mContext.mRegenType); }
    bool isDragging() const override { return false; }
    std::uint32_t numberOfIsolines() const override
    {
        const std::int16_t isolines = mContext.mDatabase ? mContext.mDatabase->isolines() : 0;
        // A negative count is answered as 0; cast straight to unsigned, -1 would ask for
        // 4294967295 isolines.
        return isolines > 0 ? static_cast<std::uint32_t>(isolines) : 0;
    }
    // A constant, whatever the kind of deviation or the point: a drawable that asks gets the same
    // tolerance for small and large curves.
    double deviation(KoGiDeviationType, const KoGePoint3d&) const override { return 0.1; }
    KoGiWorldGeometry& geometry() const override { return const_cast<ExplodeWorldGeometryImp&>(mGeometry); }

    ExplodeTraits& traits() { return mTraits; }
    const ExplodeTraits& traits() const { return mTraits; }
    ExplodeWorldGeometryImp& explodeGeometry() { return mGeometry; }

private:
    ExplodeContextImp& mContext;
    ExplodeWorldGeometryImp mGeometry;
    ExplodeTraits mTraits;
};

// The context is still being built here. That does no harm, since the draw and its geometry only
// store the reference and read nothing through it yet.
ExplodeContextImp::ExplodeContextImp() : mDraw(std::make_unique<ExplodeWorldDrawImp>(*this)) {}
// Defined after the draw's class because the unique_ptr can delete only a complete type.
ExplodeContextImp::~ExplodeContextImp() = default;

// ---- finishing a made entity ----

void ExplodeWorldGeometryImp::applyTraits(KoDbEntity& entity) const
{
    // Null ids for layer and linetype are skipped, so the entity keeps what it was made with. A
    // caller with values of its own must set them after this call, or the traits would overwrite
    // them.
    const KoDbTraitsState& state = mContext.mDraw->traits().current();
    if (!state.layer.isNull())
        (void)entity.setLayer(state.layer, true);
    // A true colour goes through KoCmColor, and one that it refuses leaves the entity's colour
    // unchanged; all other colours are passed on as an index.
    if (state.color.isByColor()) {
        KoCmColor color;
        if (color.setColor(state.color.color()) == Tarn::eOk)
            (void)entity.setColor(color, true);
    } else {
        (void)entity.setColorIndex(state.color.colorIndex(), true);
    }
    if (!state.linetype.isNull())
        (void)entity.setLinetype(state.linetype, true);
    if (mContext.mDraw->traits().lineWeightSet())
        (void)entity.setLineWeight(static_cast<KoDb::LineWeight>(state.lineWeight), true);
    (void)entity.setLinetypeScale(state.linetypeScale, true);
}

void ExplodeWorldGeometryImp::add(KoDbEntity* entity) const
{
    if (!entity)
        return;
    // Entities are built in the coordinates of the model, so the move comes last, when all their
    // vertices and planes are in place.
    if (!mTransforms.place(*entity)) {
        delete entity;
        return;
    }
    // An entity the caller's array finds no room for is freed again rather than lost.
    if (mContext.mEntities->append(entity) < 0)
        delete entity;
}

KoDbObjectId ExplodeWorldGeometryImp::continuous() const
{
    return mContext.mDatabase ? mContext.mDatabase->continuousLinetype() : KoDbObjectId::kNull;
}

KoGiFillType ExplodeWorldGeometryImp::fillType() const
{
    return mContext.mDraw->traits().fillType();
}

// ---- circles and arcs ----

bool ExplodeWorldGeometryImp::circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) const
{
    // Written as a negated comparison so that a NaN radius is turned away along with zero and
    // negative ones.
    if (!(radius > 0.0) || normal.isZeroLength())
        return false;
    auto* made = new KoDbCircle(center, normal.normal(), radius);
    applyTraits(*made);
    // add() may have deleted the entity when it returns, so the traits go on before and the
    // pointer is not used after it.
    add(made);
    return false;
}

bool ExplodeWorldGeometryImp::circle(const KoGePoint3d& first, const KoGePoint3d& second,
                                     const KoGePoint3d& third) const
{
    ThreePointCircle circle;
    if (!circleFromThreePoints(first, second, third, circle))
        return false;
    auto* made = new KoDbCircle(circle.center, circle.normal, circle.radius);
    applyTraits(*made);
    add(made);
    return false;
}

// A sector adds the lines from the centre to both ends, a chord the line between the ends.
void ExplodeWorldGeometryImp::arcLines(const KoGePoint3d& center, const KoGePoint3d& start, const KoGePoint3d& end,
                                       KoGiArcType arcType) const
{
    auto line = [this](const KoGePoint3d& a, const KoGePoint3d& b) {
        auto* made = new KoDbLine(a, b);
        applyTraits(*made);
        add(made);
    };
    // A simple arc matches neither case and gets no lines.
    if (arcType == kKoGiArcSector) {
        line(center, start);
        line(center, end);
    } else if (arcType == kKoGiArcChord) {
        line(start, end);
    }
}

bool ExplodeWorldGeometryImp::circularArc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,
                                          const KoGeVector3d& startVector, double sweepAngle, KoGiArcType arcType) const
{
    if (!(radius > 0.0) || normal.isZeroLength() || startVector.isZeroLength() || !std::isfinite(sweepAngle))
        return false;
    const KoGeVector3d unitNormal = normal.normal();
    // Measured in the plane of the same unit normal that the arc gets, so the angle fits the arc's
    // own x axis.
    const double start = angleInPlane(startVector, unitNormal);
    // An arc swept clockwise is the same arc swept counter-clockwise from its other end.
    const double from = sweepAngle >= 0.0 ? start : start + sweepAngle;
    // A start of 90 degrees with a sweep of -30 becomes an arc from 60 to 90.
    auto* made = new KoDbArc(center, unitNormal, radius, from, from + std::abs(sweepAngle));
    applyTraits(*made);
    add(made);
    // The axes u and v lie in the arc's plane, v a quarter turn counter-clockwise from u. The
    // sweep keeps its sign here, so the end point is right for clockwise arcs too: 90 degrees ends
    // on v, -90 on the opposite side.
    const KoGeVector3d u = startVector.normal();
    const KoGeVector3d v = unitNormal.crossProduct(u).normal();
    arcLines(center, center + u * radius, center + (u * std::cos(sweepAngle) + v * std::sin(sweepAngle)) * radius,
             arcType);
    return false;
}

bool ExplodeWorldGeometryImp::circularArc(const KoGePoint3d& start, const KoGePoint3d& point, const KoGePoint3d& end,
                                          KoGiArcType arcType) const
{
    ThreePointCircle circle;
    if (!circleFromThreePoints(start, point, end, circle))
        return false;
    // The end angle is the start plus the sweep and may pass a full turn: a start of 270 degrees
    // with a sweep of 180 gives 450.
    auto* made =
        new KoDbArc(circle.center, circle.normal, circle.radius, circle.startAngle, circle.startAngle + circle.sweep);
    applyTraits(*made);
    add(made);
    arcLines(circle.center, start, end, arcType);
    return false;
}

// ---- polylines and polygons ----

bool ExplodeWorldGeometryImp::polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d* normal,
                                       std::int64_t) const
{
    if (count < 2 || !points)
        return false;
    // Two points span no plane, so they become a line before the plane is looked for.
    if (count == 2) {
        auto* made = new KoDbLine(points[0], points[1]);
        applyTraits(*made);
        add(made);
        return false;
    }
    // A repeated last point is dropped and becomes the closed flag: five points that end where
    // they began give a closed polyline of four vertices.
    const bool closed = points[0] == points[count - 1];
    const std::uint32_t used = closed ? count - 1 : count;
    KoGeVector3d planeNormal;
    if (isPlanarPointRun(points, count, planeNormal)) {
        // The given normal decides only the side from which the plane is seen. One that is not
        // parallel to the plane of the points is ignored, since it would flatten them into the
        // wrong plane.
        if (normal && !normal->isZeroLength() && normal->isParallelTo(planeNormal))
            planeNormal = normal->normal();
        const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(planeNormal);
        auto* made = new KoDbPolyline(used);
        for (std::uint32_t i = 0; i < used; ++i) {
            const KoGePoint3d inPlane = KoGePoint3d(points[i]).transformBy(toPlane);
            (void)made->addVertexAt(i, KoGePoint2d(inPlane.x, inPlane.y), 0.0, -1.0, -1.0);
        }
        made->setClosed(closed);
        (void)made->setNormal(planeNormal);
        made->setElevation(KoGePoint3d(points[0]).transformBy(toPlane).z);
        applyTraits(*made);
        add(made);
        return false;
    }
    // Points that leave the plane come here, and so do three or more on one straight line, because
    // such a run has no plane of its own.
    auto* made = new KoDb3dPolyline();
    applyTraits(*made);
    if (closed)
        (void)made->makeClosed();
    for (std::uint32_t i = 0; i < used; ++i) {
        // Each vertex is an entity too and gets the traits for itself. One that the polyline
        // refuses still belongs to this loop and is deleted.
        auto* vertex = new KoDb3dPolylineVertex(points[i]);
        applyTraits(*vertex);
        if (made->appendVertex(vertex) != Tarn::eOk)
            delete vertex;
    }
    add(made);
    return false;
}

void ExplodeWorldGeometryImp::addSolid(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c,
                                       std::uint16_t colorIndex, const KoDbObjectId& layer,
                                       const KoDbObjectId& linetype) const
{
    // A solid has four corners; giving the third one twice makes it a triangle.
    auto* made = new KoDbSolid(a, b, c, c);
    double n[3];
    // Corners in one line give no normal, and the solid then keeps the one it was made with.
    if (pcross(n, &b.x, &c.x, &a.x) == 0) {
        const KoGeVector3d normal = KoGeVector3d(n[0], n[1], n[2]).normal();
        if (normal != KoGeVector3d::kZAxis)
            (void)made->setNormal(normal);
    }
    // The traits come first because the colour, layer and linetype of the face are meant to
    // replace them.
    applyTraits(*made);
    (void)made->setColorIndex(colorIndex, true);
    if (!layer.isNull())
        (void)made->setLayer(layer, true);
    if (!linetype.isNull())
        (void)made->setLinetype(linetype, true);
    add(made);
}

// Called by the triangulator for each triangle. The data pointer is the scratch that triangulate()
// filled, and the three indices pick corners from the vertex list, not from the face list.
void reportTriangle(void* data, std::int32_t i, std::int32_t j, std::int32_t k)
{
    const auto& scratch = *static_cast<const TriangleScratch*>(data);
    const KoGePoint3d* p = scratch.vertices;
    scratch.geometry->addSolid(p[i], p[j], p[k], scratch.colorIndex, scratch.layer, scratch.linetype);
}

// The face's loops (from its count up to the end of its last hole) as triangles, each a 2D solid.
void ExplodeWorldGeometryImp::triangulate(const KoGePoint3d* vertices, const std::int32_t* from, const std::int32_t* to,
                                          std::uint16_t colorIndex, const KoDbObjectId& layer) const
{
    // The number at from is the count of the outer loop, and its indices follow it. The holes take
    // no part in finding the normal.
    const KoGeVector3d normal = loopNormal(vertices, from + 1, static_cast<std::uint32_t>(std::abs(*from)));
    const HT_VectorStruct faceNormal{normal.x, normal.y, normal.z};
    TriangleScratch scratch;
    scratch.vertices = vertices;
    scratch.colorIndex = colorIndex;
    scratch.layer = layer;
    // Solids get the continuous linetype in place of the one in the traits; without a database it
    // is null and addSolid() leaves the traits' linetype.
    scratch.linetype = continuous();
    scratch.geometry = this;
    // The vertices are passed as the address of the first x, which relies on the points being
    // packed as three doubles each.
    HI_Triangulate_Face(&vertices[0].x, &faceNormal, from, to, reportTriangle, &scratch);
}

bool ExplodeWorldGeometryImp::polygon(std::uint32_t count, const KoGePoint3d* points) const
{
    if (!points || count == 0)
        return false;
    // Without fill the outline is an open polyline and a separate line back to the start: a square
    // gives a polyline of three segments and one line.
    if (fillType() == kKoGiFillNever) {
        (void)polyline(count, points, nullptr, -1);
        const KoGePoint3d closing[2] = {points[count - 1], points[0]};
        return polyline(2, closing, nullptr, -1);
    }
    const KoDbTraitsState& state = mContext.mDraw->traits().current();
    // A triangle is a solid already and needs no triangulation.
    if (count == 3) {
        addSolid(points[0], points[1], points[2], state.color.colorIndex(), state.layer, continuous());
        return false;
    }
    // A face list of one loop, the count followed by the indices in order: five points give 5, 0,
    // 1, 2, 3, 4.
    std::vector<std::int32_t> faceList(count + 1);
    faceList[0] = static_cast<std::int32_t>(count);
    for (std::uint32_t i = 0; i < count; ++i)
        faceList[i + 1] = static_cast<std::int32_t>(i);
    triangulate(points, faceList.data(), faceList.data() + faceList.size(), state.color.colorIndex(), state.layer);
    return false;
}

// ---- meshes and shells ----

bool ExplodeWorldGeometryImp::mesh(std::uint32_t rows, std::uint32_t columns, const KoGePoint3d* vertices,
                                   const KoGiEdgeData* edgeData, const KoGiFaceData* faceData,
                                   const KoGiVertexData*) const
{
    // The mesh entity stores its sizes in 16 signed bits, hence 32767. The limit also keeps rows *
    // columns within 32 bits.
    if (!vertices || rows < 1 || columns < 1 || rows > 32767 || columns > 32767)
        return false;
    // With no data for single edges or faces the whole grid stays one polygon mesh entity.
    // Otherwise it comes apart into faces, lines or both.
    if (!edgeData && !faceData) {
        const KoDbObjectId linetype = continuous();
        auto* made = new KoDbPolygonMesh();
        (void)made->makeMOpen();
        (void)made->makeNOpen();
        applyTraits(*made);
        if (!linetype.isNull())
            (void)made->setLinetype(linetype, true);
        (void)made->setMSize(static_cast<std::int16_t>(rows));
        (void)made->setNSize(static_cast<std::int16_t>(columns));
        // Vertices go in row by row, the column running fastest, which fits M as the rows and N as
        // the columns.
        for (std::uint32_t i = 0; i < rows * columns; ++i) {
            auto* vertex = new KoDbPolygonMeshVertex(vertices[i]);
            applyTraits(*vertex);
            if (!linetype.isNull())
                (void)vertex->setLinetype(linetype, true);
            if (made->appendVertex(vertex) != Tarn::eOk)
                delete vertex;
        }
        add(made);
        return false;
    }
    if (faceData && fillType() != kKoGiFillNever) {
        // Counts the cells that are skipped as well, because the face data has an entry for each
        // cell. It is stepped in the loop header, so the continue below cannot put it out of step.
        std::size_t face = 0;
        for (std::uint32_t i = 0; i + 1 < rows; ++i)
            for (std::uint32_t j = 0; j + 1 < columns; ++j, ++face) {
                if (faceData->visibility() && faceData->visibility()[face] == kKoGiInvisible)
                    continue;
                // The index of the cell's first corner. With 4 columns, row 1 and column 2 give k
                // = 6 and the corners 6, 7, 11, 10, in order round the cell.
                const std::uint32_t k = i * columns + j;
                auto* made = new KoDbFace(vertices[k], vertices[k + 1], vertices[k + 1 + columns],
                                          vertices[k + columns], true, true, true, true);
                // The traits are the base; colour, layer and linetype of the single face go over
                // them.
                applyTraits(*made);
                if (faceData->colors())
                    (void)made->setColorIndex(faceData->colors()[face], true);
                if (faceData->layerIds() && !faceData->layerIds()[face].isNull())
                    (void)made->setLayer(faceData->layerIds()[face], true);
                if (const KoDbObjectId linetype = continuous(); !linetype.isNull())
                    (void)made->setLinetype(linetype, true);
                add(made);
            }
    }
    if (edgeData) {
        std::size_t edge = 0;
        auto line = [&](std::uint32_t a, std::uint32_t b) {
            // The number is taken before the visibility test, so a hidden edge still uses up its
            // place in the edge data.
            const std::size_t at = edge++;
            if (edgeData->visibility() && edgeData->visibility()[at] == kKoGiInvisible)
                return;
            auto* made = new KoDbLine(vertices[a], vertices[b]);
            applyTraits(*made);
            if (edgeData->colors())
                (void)made->setColorIndex(edgeData->colors()[at], true);
            if (edgeData->layerIds() && !edgeData->layerIds()[at].isNull())
                (void)made->setLayer(edgeData->layerIds()[at], true);
            if (edgeData->linetypeIds() && !edgeData->linetypeIds()[at].isNull())
                (void)made->setLinetype(edgeData->linetypeIds()[at], true);
            add(made);
        };
        // Edges are numbered along the rows first, then down the columns. A mesh of 3 rows and 4
        // columns has row edges 0 to 8 and column edges 9 to 16; the one from row 1 to row 2 in
        // column 2 is 14.
        for (std::uint32_t i = 0; i < rows; ++i)
            for (std::uint32_t j = 0; j + 1 < columns; ++j)
                line(i * columns + j, i * columns + j + 1);
        for (std::uint32_t j = 0; j < columns; ++j)
            for (std::uint32_t i = 0; i + 1 < rows; ++i)
                line(i * columns + j, (i + 1) * columns + j);
    }
    return false;
}

bool ExplodeWorldGeometryImp::shell(std::uint32_t vertexCount, const KoGePoint3d* vertices, std::uint32_t faceListSize,
                                    const std::int32_t* faceList, const KoGiEdgeData* edgeData,
                                    const KoGiFaceData* faceData, const KoGiVertexData*) const
{
    if (!vertices || !faceList)
        return false;
    // Loops that name a vertex outside the list, or run past the list's end, end each walk.
    auto loopFits = [&](std::uint32_t at, std::uint32_t n) {
        // Compared by subtraction because at + n could overflow. The callers keep at below the
        // list's size, so the difference cannot go below zero.
        if (n > faceListSize - at - 1)
            return false;
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        for (std::uint32_t k = 1; k <= n; ++k)
            if (faceList[at + k] < 0 || static_cast<std::uint32_t>(faceList[at + k]) >= vertexCount)
                return false;
        return true;
    };
    // Widened to 64 bits first, because the smallest 32-bit number has no positive counterpart in
    // 32 bits.
    auto magnitude = [](std::int32_t count) { return static_cast<std::uint32_t>(std::abs(std::int64_t{count})); };
    const KoDbTraitsState& state = mContext.mDraw->traits().current();
    if (fillType() != kKoGiFillNever) {
        std::size_t face = 0;
        // A face is an outer loop with a positive count and the holes that follow it; face numbers
        // it once, holes included, to match the face data.
        for (std::uint32_t i = 0; i < faceListSize; ++face) {
            const std::int32_t n = faceList[i];
            if (n < 3 || !loopFits(i, static_cast<std::uint32_t>(n)))
                break;
            const bool visible = !faceData || !faceData->visibility() || faceData->visibility()[face] != kKoGiInvisible;
            const std::uint16_t colorIndex =
                faceData && faceData->colors() ? faceData->colors()[face] : state.color.colorIndex();
            const KoDbObjectId layer = faceData && faceData->layerIds() ? faceData->layerIds()[face] : state.layer;
            std::uint32_t end = i + 1 + static_cast<std::uint32_t>(n);
            // Negative counts mark holes of the face before them. For 4, 0, 1, 2, 3, -3, 4, 5, 6
            // the end moves from 5 to 9, past the hole.
            while (end < faceListSize && faceList[end] < 0 && loopFits(end, magnitude(faceList[end])))
                end += 1 + magnitude(faceList[end]);
            // The end at i + 4 means that no hole follows; a triangle with a hole has to be
            // triangulated like any larger face.
            if (n == 3 && end == i + 4) {
                if (visible)
                    addSolid(vertices[faceList[i + 1]], vertices[faceList[i + 2]], vertices[faceList[i + 3]],
                             colorIndex, layer, continuous());
            } else if (visible) {
                triangulate(vertices, faceList + i, faceList + end, colorIndex, layer);
            }
            // Goes on behind the last hole, for hidden faces too.
            i = end;
        }
    }
    // Outlines are drawn when edges have data of their own or when nothing is filled; with fill
    // and edge data both, the lines come on top of the solids.
    if (edgeData || fillType() == kKoGiFillNever) {
        // Runs over all loops, holes included: after an outer loop of four edges the first edge of
        // its hole is number 4. An edge shared by two faces is met once in each and gives two
        // lines.
        std::size_t edge = 0;
        for (std::uint32_t i = 0; i < faceListSize;) {
            const std::uint32_t n = magnitude(faceList[i]);
            if (n == 0 || !loopFits(i, n))
                break;
            for (std::uint32_t k = 0; k < n; ++k, ++edge) {
                if (edgeData && edgeData->visibility() && edgeData->visibility()[edge] == kKoGiInvisible)
                    continue;
                // The remainder leads the last edge back to the loop's first vertex: with n = 4
                // and k = 3 the second index is 0.
                auto* made = new KoDbLine(vertices[faceList[i + 1 + k]], vertices[faceList[i + 1 + (k + 1) % n]]);
                applyTraits(*made);
                if (edgeData && edgeData->colors())
                    (void)made->setColorIndex(edgeData->colors()[edge], true);
                if (edgeData && edgeData->layerIds() && !edgeData->layerIds()[edge].isNull())
                    (void)made->setLayer(edgeData->layerIds()[edge], true);
                // An edge without linetypes in its data becomes continuous and does not take the
                // linetype of the traits.
                const KoDbObjectId linetype =
                    edgeData && edgeData->linetypeIds() ? edgeData->linetypeIds()[edge] : continuous();
                if (!linetype.isNull())
                    (void)made->setLinetype(linetype, true);
                add(made);
            }
            i += 1 + n;
        }
    }
    return false;
}

// ---- texts ----

bool ExplodeWorldGeometryImp::text(const KoGePoint3d& position, const KoGeVector3d& normal,
                                   const KoGeVector3d& direction, double height, double width, double oblique,
                                   const char16_t* message) const
{
    if (!message)
        return false;
    KoDbText* made = plainText(position, normal, direction, height, width, oblique, message, mContext.mDatabase);
    // Nothing is made without a database, a first text style or a usable normal.
    if (!made)
        return false;
    applyTraits(*made);
    add(made);
    return false;
}

bool ExplodeWorldGeometryImp::text(const KoGePoint3d& position, const KoGeVector3d& normal,
                                   const KoGeVector3d& direction, const char16_t* message, std::int32_t length, bool,
                                   const KoGiTextStyle& style) const
{
    // Used without a test below: the entry function turns a null database away before anything is
    // drawn.
    KoDbDatabase* database = mContext.mDatabase;
    if (!message || normal.isZeroLength())
        return false;
    // The record of the style's name, or of the compiled symbol font; else the first style of the drawing.
    KoDbObjectId styleId;
    if (KoDbTextStyleTable* table = nullptr;
        kodbOpenKoDbObject(table, database->textStyleTableId(), KoDb::kForRead) == Tarn::eOk) {
        const char16_t* fileName = style.fileName();
        const char16_t* name =
            fileName && std::u16string_view(fileName) == u"gdt" ? u"R12GDTR12xyz" : style.styleName();
        // A name that is not in the table sets the id back to null, and the text then keeps the
        // first style that plainText() gives it.
        if (name && *name && table->getAt(name, styleId) != Tarn::eOk)
            styleId = KoDbObjectId::kNull;
        (void)table->close();
    }
    std::u16string string;
    // The switches travel inside the string as control codes: an A with both lines becomes
    // %%u%%oA.
    if (style.isUnderlined())
        string += u"%%u";
    if (style.isOverlined())
        string += u"%%o";
    const std::u16string whole(message);
    // A negative length means the whole message, and so does one at or beyond its end. Length 3 of
    // ABCDE gives ABC.
    string += length >= 0 && static_cast<std::size_t>(length) < whole.size() ? whole.substr(0, length) : whole;
    KoDbText* made = plainText(position, normal, direction, style.textSize(), style.xScale(), style.obliquingAngle(),
                               string.c_str(), database);
    if (!made)
        return false;
    // Replaces the first style that plainText() had to start with.
    if (!styleId.isNull())
        (void)made->setTextStyle(styleId);
    (void)made->mirrorInX(style.isBackward());
    (void)made->mirrorInY(style.isUpsideDown());
    applyTraits(*made);
    add(made);
    return false;
}

// ---- the rest ----

bool ExplodeWorldGeometryImp::xline(const KoGePoint3d& first, const KoGePoint3d& second) const
{
    // Coincident points give no direction, so no entity is made.
    if (KoDbXline* made = unboundedLine<KoDbXline>(first, second)) {
        applyTraits(*made);
        add(made);
    }
    return false;
}

bool ExplodeWorldGeometryImp::ray(const KoGePoint3d& basePoint, const KoGePoint3d& throughPoint) const
{
    if (KoDbRay* made = unboundedLine<KoDbRay>(basePoint, throughPoint)) {
        applyTraits(*made);
        add(made);
    }
    return false;
}

bool ExplodeWorldGeometryImp::pline(const KoDbPolyline& polyline, std::uint32_t, std::uint32_t) const
{
    if (polyline.numVerts() < 2)
        return false;
    // A copy of the entity, not one rebuilt from points, so what the polyline holds besides its
    // vertices comes along; the drawable keeps its own.
    KoDbPolyline* made = KoDbPolyline::cast(polyline.clone());
    if (!made)
        return false;
    applyTraits(*made);
    add(made);
    return false;
}

// A nested drawable draws in its own traits; those of the drawable around it hold again afterwards.
bool ExplodeWorldGeometryImp::draw(KoGiDrawable* drawable) const
{
    if (!drawable)
        return false;
    // The nested drawable draws into the same world draw, so its pieces reach the same array and
    // are moved by the transform now in force.
    ExplodeWorldDrawImp& worldDraw = *mContext.mDraw;
    // A copy, not a reference: setAttributes() writes to the very state that has to be put back.
    const KoDbTraitsState outer = worldDraw.traits().current();
    (void)drawable->setAttributes(&worldDraw.traits());
    (void)drawable->worldDraw(&worldDraw);
    worldDraw.traits().current() = outer;
    return false;
}

} // namespace
} // namespace kodb::explode

Tarn::ErrorStatus kodbGenerateEntitiesFromGraphics(KoGiDrawable* drawable, KoArray<KoDbEntity*>* entities,
                                                   KoDbDatabase* database, std::int32_t regenType)
{
    // Built anew for each call, so traits and transforms of one explode do not reach the next. The
    // entities outlive it in the caller's array.
    kodb::explode::ExplodeContextImp context;
    if (!drawable || !entities || !database)
        return Tarn::eNullObjectPointer;
    context.mRegenType = regenType;
    context.mDrawable = drawable;
    context.mEntities = entities;
    context.mDatabase = database;
    // Starts from the identity, so pieces stay in the drawable's own coordinates unless it pushes
    // a transform. The attributes are set before the drawing because each piece takes the traits
    // in force when it is made.
    context.mDraw->explodeGeometry().setModelTransform(KoGeMatrix3d::kIdentity);
    (void)drawable->setAttributes(&context.mDraw->traits());
    (void)drawable->worldDraw(context.mDraw.get());
    context.mDatabase = nullptr;
    context.mEntities = nullptr;
    context.mDrawable = nullptr;
    // Success says that the drawable was run, not that it gave anything: the array may have gained
    // no entity.
    return Tarn::eOk;
}
