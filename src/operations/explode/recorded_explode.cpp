// Entities and extents made straight from recorded graphics: what a proxy, which has no code of its class, explodes
// into and how large it is. The records are replayed into a sink of this file's own, which makes an entity of each
// primitive in the traits that the records set before it.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/fonts/text_style.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "graphics/recording/command_buffer_data.h"
#include "graphics/recording/recording_hooks.h"
#include "operations/explode/explode_geometry.h"
#include "operations/explode/explode_pieces.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace kodb::explode {
namespace {

// Turns a replay of recorded graphics into either new entities or one bounding box, as Mode asks.
// Both public calls at the end go through proxyGraphicsToEntities, which hands a RecordedDraw to
// the replay; the records then change its traits and call its geometry. Each primitive builds a
// piece, which RecordedGeometry moves by the current transform and passes to take, where it is
// either kept with its traits or measured and deleted. Primitives given as plain points skip the
// piece in extents mode and add the points themselves. Construction lines and rays end the
// measuring, since the draw then reports itself stopped and later primitives return at once.
enum class Mode { explode, extents };

// The traits that the records set, each kept from the record that set it on; a colour index and a true colour
// replace each other, as do a layer or linetype by name and by index, which the replay has both made ids.
class RecordedTraits final : public KoGiSubEntityTraits
{
public:
    void setColor(std::uint16_t colorIndex) override
    {
        // The index and the true colour are never both set, so applyTo can test one and then the
        // other and still give the colour of the latest record.
        mColorIndex = colorIndex;
        mTrueColor.reset();
    }
    void setTrueColor(const KoCmEntityColor& color) override
    {
        mTrueColor = color;
        mColorIndex.reset();
    }
    void setLayer(KoDbObjectId layerId) override { mLayer = layerId; }
    void setLineType(KoDbObjectId linetypeId) override { mLinetype = linetypeId; }
    // Markers and fill types are dropped, since applyTo has nothing to give an entity from them;
    // fillType below answers with a constant.
    void setSelectionMarker(std::int64_t) override {}
    void setFillType(KoGiFillType) override {}
    void setLineWeight(std::int32_t lineWeight) override { mLineWeight = lineWeight; }
    void setLineTypeScale(double scale) override { mLinetypeScale = scale; }
    void setThickness(double thickness) override { mThickness = thickness; }
    void setPlotStyleName(KoGiPlotStyleNameType type, KoDbObjectId plotStyleId) override
    {
        mPlotStyle = std::make_pair(type, plotStyleId);
    }

    // The fallbacks in these getters, such as colour 7 or scale 1.0, are only answers to a reader.
    // applyTo tests the optionals themselves, so a trait that no record set leaves the piece with
    // the source entity's value, not with the fallback.
    std::uint16_t color() const override { return mColorIndex.value_or(7); }
    KoCmEntityColor trueColor() const override { return mTrueColor.value_or(KoCmEntityColor()); }
    KoDbObjectId layerId() const override { return mLayer.value_or(KoDbObjectId::kNull); }
    KoDbObjectId lineTypeId() const override { return mLinetype.value_or(KoDbObjectId::kNull); }
    KoGiFillType fillType() const override { return kKoGiFillAlways; }
    std::int32_t lineWeight() const override { return mLineWeight.value_or(0); }
    double lineTypeScale() const override { return mLinetypeScale.value_or(1.0); }
    double thickness() const override { return mThickness.value_or(0.0); }

    /// Gives a made entity the traits that were set, in a fixed order.
    void applyTo(KoDbEntity& entity) const
    {
        // A colour that KoCmColor refuses is skipped, and the piece keeps the colour it took from
        // the source.
        if (mColorIndex) {
            KoCmColor color;
            if (color.setColorIndex(*mColorIndex) == Tarn::eOk)
                (void)entity.setColor(color);
        } else if (mTrueColor) {
            KoCmColor color;
            if (color.setColor(mTrueColor->color()) == Tarn::eOk)
                (void)entity.setColor(color);
        }
        // A null id can be recorded as well as no id at all; both leave the source's layer in
        // place. The linetype is treated the same way.
        if (mLayer && !mLayer->isNull())
            (void)entity.setLayer(*mLayer);
        if (mLinetype && !mLinetype->isNull())
            (void)entity.setLinetype(*mLinetype);
        if (mLineWeight)
            (void)entity.setLineWeight(static_cast<KoDb::LineWeight>(*mLineWeight));
        if (mLinetypeScale)
            (void)entity.setLinetypeScale(*mLinetypeScale);
        if (mThickness)
            setPieceThickness(entity, *mThickness);
        if (mPlotStyle)
            (void)entity.setPlotStyleName(static_cast<KoDb::PlotStyleNameType>(mPlotStyle->first), mPlotStyle->second);
    }

private:
    // Empty means that no record has set the trait yet. Nothing here empties one again except the
    // switch between the two kinds of colour, so a trait holds for all primitives that follow it.
    std::optional<std::uint16_t> mColorIndex;
    std::optional<KoCmEntityColor> mTrueColor;
    std::optional<KoDbObjectId> mLayer;
    std::optional<KoDbObjectId> mLinetype;
    std::optional<std::int32_t> mLineWeight;
    std::optional<double> mLinetypeScale;
    std::optional<double> mThickness;
    std::optional<std::pair<KoGiPlotStyleNameType, KoDbObjectId>> mPlotStyle;
};

class RecordedDraw;

// Receives the replayed primitives. Pieces are made in the coordinates of the record and moved
// afterwards by the transform stack of the base class. The primitives return false whether or not
// they made something; only an xline or ray in extents mode returns true. The draw passed in must
// outlive this object, which keeps a reference to it.
class RecordedGeometry final : public StackedWorldGeometry<KoGiWorldGeometry2>
{
public:
    explicit RecordedGeometry(RecordedDraw& draw) : mDraw(draw) {}

    bool popModelTransform() override
    {
        (void)mTransforms.pop();
        return false;
    }
    // Position, scale and orientation transforms do not move the pieces. They still push a copy of
    // the current matrix, because popTransform takes one entry off the same stack: without the
    // copy, the pop would remove a model transform that is still in force.
    bool pushPositionTransform(KoGiTransformBehavior, const KoGePoint2d&) override { return pushCopy(); }
    bool pushScaleTransform(KoGiTransformBehavior, const KoGePoint2d&) override { return pushCopy(); }
    bool pushOrientationTransform(KoGiTransformBehavior) override { return pushCopy(); }
    bool popTransform() override { return popModelTransform(); }

    // Declares the primitives that are defined below the two classes. The overrides after it that
    // just return false, such as image and ellipticalArc, add neither a piece nor anything to the
    // extents.
    KOGI_GEOMETRY_PRIMITIVE_OVERRIDES;
    bool draw(KoGiDrawable*) const override { return false; }
    bool pushClipBoundary(KoGiClipBoundary*) override { return false; }
    void popClipBoundary() override {}
    // Extents that the records state are ignored; the box is built from the primitives alone.
    void setExtents(const KoGePoint3d*) const override {}
    bool image(std::uint32_t, std::uint32_t, const std::uint32_t*, const KoGePoint3d&, const KoGeVector3d&,
               const KoGeVector3d&, std::uint32_t) const override
    {
        return false;
    }
    bool rowOfDots(std::uint32_t, const KoGePoint3d&, const KoGeVector3d&) const override { return false; }
    bool ellipticalArc(const KoGePoint3d&, const KoGeVector3d&, double, double, double, double, double,
                       KoGiArcType) const override
    {
        return false;
    }
    bool polyPolygon(std::uint32_t, const std::uint32_t*, const KoGePoint3d*, std::uint32_t,
                     const std::uint32_t*) const override
    {
        return false;
    }

    void clear() { mTransforms.clear(); }

private:
    bool pushCopy()
    {
        mTransforms.pushCopy();
        return false;
    }
    // Moves a point, as the pieces are moved, into world coordinates.
    KoGePoint3d placed(const KoGePoint3d& p) const
    {
        // transformBy changes the point it is called on, so a copy is moved and the caller's array
        // stays as it was.
        return mTransforms.isIdentity() ? p : KoGePoint3d(p).transformBy(mTransforms.current());
    }
    bool addPoints(const KoGePoint3d* points, std::uint32_t count) const;
    bool make(KoDbEntity* piece) const;
    bool makeStyledMText(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                         const std::u16string& run, bool raw, const KoGiTextStyle& style) const;

    // Held by reference because take and the point calls change the draw, while the primitives
    // themselves are const.
    RecordedDraw& mDraw;
};

// The draw context for one replay, and the place where results collect. Explode mode needs pieces
// and may have null extents; extents mode is the reverse. So addPoint and addExtents may be called
// only in extents mode, and take looks at the mode before it touches either pointer.
class RecordedDraw final : public KoGiWorldDraw
{
public:
    RecordedDraw(Mode mode, const KoDbEntity& source, KoArray<KoDbEntity*>* pieces, KoDbExtents* extents)
        : mMode(mode), mSource(source), mPieces(pieces), mExtents(extents), mGeometry(*this)
    {}

    // The interface asks for these through const methods, yet the replay must change the traits
    // and the transform stack. The cast is valid as long as the draw object itself is not declared
    // const.
    KoGiSubEntityTraits& subEntityTraits() const override { return const_cast<RecordedTraits&>(mTraits); }
    KoRxObject* rawGeometry() const override { return nullptr; }
    KoGiContext* context() override { return nullptr; }
    bool regenAbort() const override { return false; }
    KoGiRegenType regenType() const override { return kKoGiStandardDisplay; }
    bool isDragging() const override { return false; }
    // There is no viewport behind this draw, so the questions about display get fixed answers.
    std::uint32_t numberOfIsolines() const override { return 4; }
    double deviation(KoGiDeviationType, const KoGePoint3d&) const override { return 0.0; }
    KoGiWorldGeometry& geometry() const override { return const_cast<RecordedGeometry&>(mGeometry); }

    Mode mode() const { return mMode; }
    // Can become true only in extents mode, so the checks for it at the head of the primitives
    // never hold back a piece while exploding.
    bool stopped() const { return mUnbounded; }

    /// A made entity: the source's properties, then the recorded traits; in extents mode only its box counts.
    void take(KoDbEntity* piece, bool traitsApplied = false)
    {
        if (mMode == Mode::extents) {
            KoDbExtents box;
            // A piece that cannot give its extents is left out of the box and does not count as a
            // contribution.
            if (piece->getGeomExtents(box) == Tarn::eOk)
                addExtents(box);
            delete piece;
            return;
        }
        if (!traitsApplied)
            finish(*piece);
        // From here the piece belongs to whoever owns the array.
        mPieces->append(piece);
    }
    // The order matters: the source's properties are the base, and the recorded traits replace
    // only those that were set. The other way round, setPropertiesFrom would wipe out the recorded
    // layer and colour.
    void finish(KoDbEntity& piece) const
    {
        (void)piece.setPropertiesFrom(&mSource);
        mTraits.applyTo(piece);
    }
    void addPoint(const KoGePoint3d& p)
    {
        mExtents->addPoint(p);
        mAny = true;
    }
    void addExtents(const KoDbExtents& box)
    {
        mExtents->addExt(box);
        mAny = true;
    }
    /// A construction line or a ray: no box holds what is drawn.
    void unbounded() { mUnbounded = true; }
    bool contributed() const { return mAny; }

private:
    Mode mMode;
    // The entity whose graphics are replayed; it must live until the replay ends, as finish reads
    // it for each piece.
    const KoDbEntity& mSource;
    KoArray<KoDbEntity*>* mPieces;
    KoDbExtents* mExtents;
    RecordedTraits mTraits;
    // Built with a reference to the draw while that is still under construction, which works
    // because the constructor only stores it.
    RecordedGeometry mGeometry;
    // Tells an extents result with content from one where no primitive added anything.
    bool mAny = false;
    bool mUnbounded = false;
};

// Owns the piece from the call on: it is either passed to take or deleted here. Null is accepted,
// so callers can hand over the result of a helper or a cast without testing it.
bool RecordedGeometry::make(KoDbEntity* piece) const
{
    if (!piece)
        return false;
    // The move comes before take, because in extents mode take measures the piece and the box has
    // to be in world coordinates.
    if (!mTransforms.place(*piece)) {
        delete piece;
        return false;
    }
    mDraw.take(piece);
    return false;
}

// For extents mode only. Each point is moved by the current transform, as a piece would be, and a
// count of zero adds nothing.
bool RecordedGeometry::addPoints(const KoGePoint3d* points, std::uint32_t count) const
{
    for (std::uint32_t i = 0; i < count; ++i)
        mDraw.addPoint(placed(points[i]));
    return false;
}

bool RecordedGeometry::circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) const
{
    // Written as a negated comparison so that a radius that is not a number is refused along with
    // zero and negative ones. The zero normal is refused because it cannot be made a unit vector
    // below.
    if (mDraw.stopped() || !(radius > 0.0) || normal.isZeroLength())
        return false;
    return make(new KoDbCircle(center, normal.normal(), radius));
}

bool RecordedGeometry::circle(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& third) const
{
    ThreePointCircle circle;
    if (mDraw.stopped() || !circleFromThreePoints(first, second, third, circle))
        return false;
    return make(new KoDbCircle(circle.center, circle.normal, circle.radius));
}

// The arc type is not used here: a sector or chord arc explodes into its arc alone.
bool RecordedGeometry::circularArc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,
                                   const KoGeVector3d& startVector, double sweepAngle, KoGiArcType) const
{
    if (mDraw.stopped() || !(radius > 0.0) || normal.isZeroLength() || startVector.isZeroLength())
        return false;
    // The entity holds its ends as angles, so the start vector gives only a direction; its length
    // has no effect on the radius.
    const double start = angleInPlane(startVector, normal);
    // An arc swept clockwise is the same arc swept counter-clockwise from its other end.
    const double from = sweepAngle >= 0.0 ? start : start + sweepAngle;
    return make(new KoDbArc(center, normal.normal(), radius, from, from + std::abs(sweepAngle)));
}

bool RecordedGeometry::circularArc(const KoGePoint3d& start, const KoGePoint3d& point, const KoGePoint3d& end,
                                   KoGiArcType) const
{
    ThreePointCircle circle;
    if (mDraw.stopped() || !circleFromThreePoints(start, point, end, circle))
        return false;
    // The end angle is start plus sweep, so it may pass a full turn; it is not brought back into
    // range here.
    return make(
        new KoDbArc(circle.center, circle.normal, circle.radius, circle.startAngle, circle.startAngle + circle.sweep));
}

bool RecordedGeometry::polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d* normal,
                                std::int64_t) const
{
    if (mDraw.stopped() || count < 2)
        return false;
    // The points themselves are enough for the box, so no entity is built and the normal is not
    // looked at.
    if (mDraw.mode() == Mode::extents)
        return addPoints(points, count);
    // Two points lie in no plane of their own: they make a line, as they do with a normal.
    if (count == 2) {
        auto* line = new KoDbLine(points[0], points[1]);
        if (normal && !normal->isZeroLength())
            (void)line->setNormal(normal->normal());
        return make(line);
    }
    // Without a normal the helper decides from the points what kind of polyline to make; the last
    // argument says whether it is closed, false here and true for a polygon.
    if (!normal)
        return make(planarOrSpacePolyline(points, count, false));
    // A zero normal cannot be scaled to unit length, so the world Z axis stands in for it.
    const KoGeVector3d unit = normal->isZeroLength() ? KoGeVector3d::kZAxis : normal->normal();
    // A polyline of a plane keeps its points in that plane, at the plane's elevation.
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(unit);
    KoArray<KoGePoint3d> vertices;
    double elevation = 0.0;
    for (std::uint32_t i = 0; i < count; ++i) {
        KoGePoint3d inPlane = KoGePoint3d(points[i]).transformBy(toPlane);
        // The first point alone sets the elevation, and the others are flattened onto it. With a Z
        // normal and points at heights 5, 5 and 6, the elevation is 5 and the third point comes
        // down to it.
        if (i == 0)
            elevation = inPlane.z;
        inPlane.z = 0.0;
        vertices.append(inPlane);
    }
    auto* made = new KoDb2dPolyline(KoDb::k2dSimplePoly, vertices, elevation, false);
    (void)made->setNormal(unit);
    return make(made);
}

bool RecordedGeometry::polygon(std::uint32_t count, const KoGePoint3d* points) const
{
    if (mDraw.stopped() || count < 2)
        return false;
    // A closing edge between the last and first points stays inside the box of the points, so it
    // needs no step of its own.
    if (mDraw.mode() == Mode::extents)
        return addPoints(points, count);
    return make(planarOrSpacePolyline(points, count, true));
}

bool RecordedGeometry::mesh(std::uint32_t rows, std::uint32_t columns, const KoGePoint3d* vertices, const KoGiEdgeData*,
                            const KoGiFaceData*, const KoGiVertexData*) const
{
    // The entity takes its sizes as 16-bit signed numbers, so 32767 is the largest that survives
    // the casts below. The limit also keeps rows * columns within 32 bits, as 32767 * 32767 is
    // 1073676289.
    if (mDraw.stopped() || rows < 1 || columns < 1 || rows > 32767 || columns > 32767)
        return false;
    if (mDraw.mode() == Mode::extents)
        return addPoints(vertices, rows * columns);
    KoArray<KoGePoint3d> points;
    for (std::uint32_t i = 0; i < rows * columns; ++i)
        points.append(vertices[i]);
    return make(new KoDbPolygonMesh(KoDb::kSimpleMesh, static_cast<std::int16_t>(rows),
                                    static_cast<std::int16_t>(columns), points));
}

// A shell comes apart into the visible edges of its faces, one line each; an edge that names its own layer, colour
// or linetype keeps them over the traits in force.
bool RecordedGeometry::shell(std::uint32_t vertexCount, const KoGePoint3d* vertices, std::uint32_t faceListSize,
                             const std::int32_t* faceList, const KoGiEdgeData* edgeData, const KoGiFaceData*,
                             const KoGiVertexData*) const
{
    if (mDraw.stopped())
        return false;
    if (mDraw.mode() == Mode::extents)
        return addPoints(vertices, vertexCount);
    // Each of these arrays may be missing on its own, and then the traits in force decide. Those
    // present are indexed by edge, counted across the whole face list.
    const std::uint8_t* visibility = edgeData ? edgeData->visibility() : nullptr;
    const std::uint16_t* colors = edgeData ? edgeData->colors() : nullptr;
    const KoDbObjectId* layers = edgeData ? edgeData->layerIds() : nullptr;
    const KoDbObjectId* linetypes = edgeData ? edgeData->linetypeIds() : nullptr;
    std::size_t edge = 0;
    // The list is a run of faces, each a count followed by that many vertex indices. For 4, 0, 1,
    // 2, 3 the count is 4, the edges are 0-1, 1-2, 2-3 and 3-0, and i moves on by 5.
    for (std::uint32_t i = 0; i < faceListSize;) {
        const std::int32_t entry = faceList[i];
        // A negative count is taken by its size, so its loop gives edges like any other. It is
        // widened to 64 bits first because the lowest 32-bit value has no positive partner.
        const std::uint32_t n = entry < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(entry))
                                          : static_cast<std::uint32_t>(entry);
        // A count that is zero or runs past the end of the list stops the walk, and the lines made
        // so far are kept. As i is below faceListSize, the subtraction cannot wrap.
        if (n == 0 || n > faceListSize - i - 1)
            break;
        // edge goes up in the loop header so that an edge skipped by continue is still counted;
        // otherwise every later edge would read the visibility, colour and layer of its neighbour.
        // Edges shared by two faces are made twice.
        for (std::uint32_t k = 0; k < n; ++k, ++edge) {
            if (n < 3 || (visibility && visibility[edge] == kKoGiInvisible))
                continue;
            const std::int32_t a = faceList[i + 1 + k];
            // The remainder closes the face: with n of 4 and k of 3 the second index is that of
            // the first vertex.
            const std::int32_t b = faceList[i + 1 + (k + 1) % n];
            // The range tests stand before the comparison of the points, which reads the vertices.
            // Edges whose ends coincide would give lines without length and are left out.
            if (a < 0 || b < 0 || static_cast<std::uint32_t>(a) >= vertexCount ||
                static_cast<std::uint32_t>(b) >= vertexCount || vertices[a] == vertices[b])
                continue;
            auto* line = new KoDbLine(vertices[a], vertices[b]);
            if (!mTransforms.place(*line)) {
                delete line;
                continue;
            }
            // make is not used here, because the edge's own properties have to go on after the
            // source's properties and the traits, and before the piece is handed over.
            mDraw.finish(*line);
            if (layers && !layers[edge].isNull())
                (void)line->setLayer(layers[edge]);
            if (colors)
                (void)line->setColorIndex(colors[edge]);
            if (linetypes && !linetypes[edge].isNull())
                (void)line->setLinetype(linetypes[edge]);
            mDraw.take(line, true);
        }
        i += 1 + n;
    }
    return false;
}

bool RecordedGeometry::text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                            double height, double width, double oblique, const char16_t* message) const
{
    if (mDraw.stopped() || !message)
        return false;
    // The text takes the first text style of the drawing being worked on; without one none is made.
    return make(plainText(position, normal, direction, height, width, oblique, message, workingDatabase()));
}

bool RecordedGeometry::text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                            const char16_t* message, std::int32_t length, bool raw, const KoGiTextStyle& style) const
{
    if (mDraw.stopped() || !message || normal.isZeroLength())
        return false;
    // The message is read up to its terminating null even when a length is given. A length only
    // shortens it: 3 of ABCDEF gives ABC, and a length of 10 or a negative one gives the whole.
    const std::u16string whole(message);
    const std::u16string run =
        length >= 0 && static_cast<std::size_t>(length) < whole.size() ? whole.substr(0, length) : whole;
    const KoGeVector3d unitNormal = normal.normal();
    if (mDraw.mode() == Mode::extents) {
        // The box of the run in its own plane and direction, widened by half its height all round.
        (void)style.loadStyleRec();
        // For a run 10 wide and 2 high, d is 1, and the corners lie from -1 to 11 along the text
        // and from -1 to 3 across it.
        const KoGePoint2d size = style.extents(run.c_str(), false, -1, raw);
        const double d = size.y / 2.0;
        // Without a direction, a vector perpendicular to the normal is used, so the box still lies
        // in the plane of the text.
        KoGeVector3d along = direction.isZeroLength() ? unitNormal.perpVector() : direction.normal();
        const KoGeVector3d up = unitNormal.crossProduct(along).normal();
        // All four corners are needed, since the text may be turned in world space and two
        // opposite corners would then give too small a box.
        for (const double u : {-d, size.x + d})
            for (const double v : {-d, size.y + d})
                mDraw.addPoint(placed(position + along * u + up * v));
        return false;
    }
    const bool oneLine =
        length < 0 || whole.substr(0, static_cast<std::size_t>(length)).find_first_of(u"\r\n") == std::u16string::npos;
    // Mirrored styles, and counted runs with a carriage return or line feed in them, go on to the
    // single-line text below.
    if (!style.isBackward() && !style.isUpsideDown() && oneLine)
        return makeStyledMText(position, unitNormal, direction, run, raw, style);
    // A text that no MText can show keeps the style's size, width, slant and mirroring.
    auto* made = new KoDbText();
    (void)made->setNormal(unitNormal);
    (void)made->setPosition(position);
    (void)made->setTextString(run.c_str());
    // A size or width factor that is not positive leaves the new text with its default.
    if (style.textSize() > 0.0)
        (void)made->setHeight(style.textSize());
    if (style.xScale() > 0.0)
        (void)made->setWidthFactor(style.xScale());
    (void)made->setOblique(style.obliquingAngle());
    (void)made->mirrorInX(style.isBackward());
    (void)made->mirrorInY(style.isUpsideDown());
    (void)made->setRotation(angleInPlane(direction, unitNormal));
    return make(made);
}

// Makes an MText that covers the place of the run. The run is measured with the style first,
// because the MText is placed by its top left corner while the recorded position is the start of
// the text. It is called only when exploding; the extents are worked out in text itself.
bool RecordedGeometry::makeStyledMText(const KoGePoint3d& position, const KoGeVector3d& normal,
                                       const KoGeVector3d& direction, const std::u16string& run, bool raw,
                                       const KoGiTextStyle& style) const
{
    const std::u16string contents = styledTextContents(style, run);
    (void)style.loadStyleRec();
    const double space = style.extents(u" ", true, 1, true).x;
    double left = 0.0, width = 0.0, top = 0.0;
    // An empty run has nothing to measure: left, width and top stay zero, and the height then
    // comes from the text size alone.
    if (!run.empty()) {
        KoGePoint2d low, high;
        if (style.extentsBox(run.c_str(), false, 1, raw, low, high) == Tarn::eOk)
            left = low.x;
        width = style.extents(run.c_str(), false, -1, raw).x;
        if (style.extentsBox(run.c_str(), false, -1, raw, low, high) == Tarn::eOk)
            top = high.y;
        // Spaces in front are added by count: a run with two spaces before AB adds twice the width
        // of a space. A run of spaces only adds none here and is left to the trailing part.
        const std::size_t firstNonSpace = run.find_first_not_of(u' ');
        width += space * static_cast<double>(firstNonSpace == std::u16string::npos ? 0 : firstNonSpace);
        // The last character with the spaces after it: pen-up moves count there, as the box leaves them out.
        const std::size_t last = run.find_last_not_of(u' ');
        // For AB with two spaces after it, this is B and the two spaces. In a run of spaces only
        // there is no last character, and the whole run is taken.
        const std::u16string trailing = run.substr(last == std::u16string::npos ? 0 : last);
        KoGePoint2d lastLow, lastHigh;
        const double lastLeft =
            style.extentsBox(trailing.c_str(), false, 1, true, lastLow, lastHigh) == Tarn::eOk ? lastLow.x : 0.0;
        // The difference between the length with pen-up moves and the length without them is what
        // the trailing spaces add; the left edge of the last character is then taken off.
        width += style.extents(trailing.c_str(), true, -1, true).x -
                 style.extents(trailing.c_str(), false, -1, true).x - lastLeft;
    }
    // The corner lies at least one text size above the position, so low letters do not pull it
    // down: a top of 1.4 with a size of 2.0 gives 2.0.
    const double height = std::max(top, style.textSize());
    // A direction that is zero or parallel to the normal gives a zero vector, which is used as it
    // is in the location below, so the corner is then not raised.
    const KoGeVector3d up = normal.crossProduct(direction);
    auto* made = new KoDbMText();
    (void)made->setNormal(normal);
    (void)made->setAttachment(KoDbMText::kTopLeft);
    (void)made->setWidth(width + space);
    (void)made->setLocation(position + direction * left + (up.isZeroLength() ? up : up.normal()) * height);
    // A zero direction is not handed to the entity, which keeps its own.
    if (!direction.isZeroLength())
        (void)made->setDirection(direction);
    (void)made->setRotation(angleInPlane(direction, normal));
    (void)made->setFlowDirection(style.isVertical() ? KoDbMText::kTtoB : KoDbMText::kLtoR);
    if (style.textSize() > 0.0)
        (void)made->setTextHeight(style.textSize());
    (void)made->setContents(contents.c_str());
    return make(made);
}

bool RecordedGeometry::xline(const KoGePoint3d& first, const KoGePoint3d& second) const
{
    if (mDraw.mode() == Mode::extents) {
        // Returns before any entity is made. The flag stays set for the rest of the replay and
        // turns the final result into eInvalidExtents, whatever was added before it.
        mDraw.unbounded();
        return true;
    }
    return make(unboundedLine<KoDbXline>(first, second));
}

bool RecordedGeometry::ray(const KoGePoint3d& basePoint, const KoGePoint3d& throughPoint) const
{
    if (mDraw.mode() == Mode::extents) {
        mDraw.unbounded();
        return true;
    }
    return make(unboundedLine<KoDbRay>(basePoint, throughPoint));
}

bool RecordedGeometry::pline(const KoDbPolyline& polyline, std::uint32_t, std::uint32_t) const
{
    if (mDraw.stopped())
        return false;
    // The recorded polyline is only lent, so a clone is moved and handed over. The two numbers
    // passed with it are not used, and the whole polyline is taken.
    return make(KoDbPolyline::cast(polyline.clone()));
}

// One walk over the records serves both questions. Primitives on hidden layers are taken too: exploding keeps
// every piece.
Tarn::ErrorStatus proxyGraphicsToEntities(CommandBufferData& data, Mode mode, const KoDbEntity* source,
                                          KoArray<KoDbEntity*>* pieces, KoDbExtents* extents)
{
    // The draw keeps a reference to the source and the replay is given its database, so null has
    // to be turned away first.
    if (!source)
        return Tarn::eInvalidInput;
    RecordedDraw draw(mode, *source, pieces, extents);
    replayAllRecords(data, draw, source->database());
    // Exploding succeeds even when no piece was made; a caller that needs to know must look at the
    // array.
    if (mode == Mode::explode)
        return Tarn::eOk;
    // An empty replay and an unbounded one give the same error. Points go into the caller's
    // extents as they are met, so on this error the extents may already have grown.
    return draw.contributed() && !draw.stopped() ? Tarn::eOk : Tarn::eInvalidExtents;
}

} // namespace
} // namespace kodb::explode

// Pieces are appended to what the array already holds, and the caller takes them over.
Tarn::ErrorStatus KoGiCommandBuffer::explode(const KoDbEntity* entity, KoArray<KoDbEntity*>& entities)
{
    return kodb::explode::proxyGraphicsToEntities(*mData, kodb::explode::Mode::explode, entity, &entities, nullptr);
}

// The box is added to the extents passed in, which are not reset here; a caller that wants the box
// of this entity alone passes empty ones.
Tarn::ErrorStatus KoGiCommandBuffer::getGeomExtents(const KoDbEntity* entity, KoDbExtents& extents)
{
    return kodb::explode::proxyGraphicsToEntities(*mData, kodb::explode::Mode::extents, entity, nullptr, &extents);
}
