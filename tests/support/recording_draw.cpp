/*
 * Turns the calls a drawable makes while it draws into lines of text that a test can compare.
 * Geometry and Traits each hold a reference to the RecordingDraw that owns them, format a call
 * with the describe helpers and pass the line to its add, so shapes and trait changes share one
 * sequence. Geometry keeps no drawing state of its own, while Traits also remembers the values
 * that its getters answer. A nested drawable is drawn with the same RecordingDraw, so its lines
 * follow the "draw" line of its parent.
 */
#include "support/recording_draw.h"

#include <kodb/entities/polylines/polyline.h>
#include <kodb/fonts/text_style.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/clip_boundary.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/objects/materials/material_values.h>

#include <cstdio>

namespace kodb::test {

// Nine significant digits hide the last-bit noise of arithmetic: 0.1 + 0.2 prints as 0.3. The
// buffer has room to spare, as the longest finite results, such as -1.23456789e-308, take 16
// characters.
std::string describe(double value)
{
    char text[32];
    // Negative zero compares equal to 0.0 and is replaced by it, as it would otherwise print as
    // "-0" and differ from an expected "0". A tiny value such as -1e-17 is not zero and prints as
    // it is.
    std::snprintf(text, sizeof(text), "%.9g", value == 0.0 ? 0.0 : value);
    return text;
}

std::string describe(const KoGePoint3d& p)
{
    return describe(p.x) + "," + describe(p.y) + "," + describe(p.z);
}

std::string describe(const KoGeVector3d& v)
{
    return describe(v.x) + "," + describe(v.y) + "," + describe(v.z);
}

namespace {

// Joins the entries row by row with commas and no mark between rows, so the matrix stays one word
// of the line.
std::string describeMatrix(const KoGeMatrix3d& m)
{
    std::string text;
    for (const auto& row : m.entry)
        for (double value : row)
            text += (text.empty() ? "" : ",") + describe(value);
    return text;
}

// Puts a space before each point, so the result can follow a keyword directly and two lists can be
// joined. A count of zero gives an empty string and leaves p unread; a single point is passed as
// its address with a count of 1.
std::string pointList(std::uint32_t count, const KoGePoint3d* p)
{
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i)
        text += " " + describe(p[i]);
    return text;
}

// Writes one character for each UTF-16 unit up to the terminating zero. A unit of 128 or more
// becomes '?', so a surrogate pair gives two of them. Null gives an empty string.
std::string utf8(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

} // namespace

// Records shapes, transforms and clips as they are asked for. The shape calls answer false, so a
// drawable that stops on true goes on to its next shape.
class RecordingDraw::Geometry : public KoGiWorldGeometry2
{
public:
    explicit Geometry(const RecordingDraw& owner) : mOwner(owner) {}

    // Both transforms stay the identity whatever has been pushed, because a push is only recorded.
    // The points in later lines are therefore the ones the drawable passed, not points moved by
    // the pushed matrix.
    void getModelToWorldTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    void getWorldToModelTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    bool pushModelTransform(const KoGeVector3d& normal) override { return add("pushNormal " + describe(normal)); }
    bool pushModelTransform(const KoGeMatrix3d& transform) override
    {
        return add("pushMatrix " + describeMatrix(transform));
    }
    bool popModelTransform() override { return add("popTransform"); }
    bool circle(const KoGePoint3d& c, double r, const KoGeVector3d& n) const override
    {
        return add("circle " + describe(c) + " " + describe(r) + " " + describe(n));
    }
    bool circle(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c) const override
    {
        return add("circle3" + pointList(1, &a) + pointList(1, &b) + pointList(1, &c));
    }
    bool circularArc(const KoGePoint3d& c, double r, const KoGeVector3d& n, const KoGeVector3d& s, double sweep,
                     KoGiArcType type) const override
    {
        return add("arc " + describe(c) + " " + describe(r) + " " + describe(n) + " " + describe(s) + " " +
                   describe(sweep) + " " + std::to_string(type));
    }
    bool circularArc(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGiArcType type) const override
    {
        return add("arc3" + pointList(1, &a) + pointList(1, &b) + pointList(1, &c) + " " + std::to_string(type));
    }
    // The normal and the marker are added only when given, with -1 standing for no marker. Two
    // points alone give "polyline 0,0,0 1,0,0".
    bool polyline(std::uint32_t count, const KoGePoint3d* p, const KoGeVector3d* normal,
                  std::int64_t marker) const override
    {
        return add("polyline" + pointList(count, p) + (normal ? " normal " + describe(*normal) : "") +
                   (marker != -1 ? " marker " + std::to_string(marker) : ""));
    }
    bool polygon(std::uint32_t count, const KoGePoint3d* p) const override
    {
        return add("polygon" + pointList(count, p));
    }
    bool mesh(std::uint32_t rows, std::uint32_t columns, const KoGePoint3d* v, const KoGiEdgeData* e,
              const KoGiFaceData* f, const KoGiVertexData* vd) const override
    {
        // A grid has rows * (columns - 1) edges one way and columns * (rows - 1) the other: 3x4
        // gives 24 - 3 - 4 = 17 edges and 2 * 3 = 6 faces. The test for zero matters because the
        // counts are unsigned: rows - 1 would wrap to a huge number, and values() would read far
        // past the arrays.
        const std::uint32_t edges = rows && columns ? 2 * rows * columns - rows - columns : 0;
        const std::uint32_t faces = rows && columns ? (rows - 1) * (columns - 1) : 0;
        return add("mesh " + std::to_string(rows) + "x" + std::to_string(columns) + pointList(rows * columns, v) +
                   data(e, f, vd, edges, faces));
    }
    bool shell(std::uint32_t count, const KoGePoint3d* v, std::uint32_t size, const std::int32_t* faces,
               const KoGiEdgeData* e, const KoGiFaceData* f, const KoGiVertexData* vd) const override
    {
        std::string text = "shell" + pointList(count, v) + " faces";
        for (std::uint32_t i = 0; i < size; ++i)
            text += " " + std::to_string(faces[i]);
        // Each face or hole starts with its vertex count (negative for a hole) and has as many edges.
        std::uint32_t edgeCount = 0, faceCount = 0;
        // For the list 4 0 1 2 3 -3 4 5 6 the first step adds 4 edges and a face and moves i to 5;
        // the second adds 3 edges but no face, since a hole belongs to the face before it. That
        // makes 7 edges and 1 face, the lengths data() reads from the edge and face arrays.
        for (std::uint32_t i = 0; i < size;) {
            const std::int32_t n = faces[i];
            // Widened to 64 bits before the sign changes, because the lowest 32-bit value has no
            // positive counterpart in 32 bits.
            const std::uint32_t length =
                n < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(n)) : static_cast<std::uint32_t>(n);
            edgeCount += length;
            faceCount += n > 0;
            i += 1 + length;
        }
        return add(text + data(e, f, vd, edgeCount, faceCount));
    }
    bool text(const KoGePoint3d& p, const KoGeVector3d& n, const KoGeVector3d& d, double h, double w, double o,
              const char16_t* message) const override
    {
        return add("text " + describe(p) + " " + describe(n) + " " + describe(d) + " " + describe(h) + " " +
                   describe(w) + " " + describe(o) + " " + utf8(message));
    }
    bool text(const KoGePoint3d& p, const KoGeVector3d&, const KoGeVector3d&, const char16_t* message,
              std::int32_t length, bool raw, const KoGiTextStyle& style) const override
    {
        // font() fills typeface with an array that this method must release, so the name is copied
        // into face before the delete[]. A null typeface leaves face empty, and the delete[] then
        // does nothing.
        char16_t* typeface = nullptr;
        bool bold = false, italic = false;
        std::int32_t charSet = 0, pitch = 0;
        (void)style.font(typeface, bold, italic, charSet, pitch);
        const std::string face = typeface ? utf8(typeface) : std::string();
        delete[] typeface;
        // The message is printed up to its terminating zero, so length shows only as a number.
        // Bold appears only together with a typeface, and tracking only when it differs from 1.0.
        // Normal, direction, italic, character set and pitch are left out of the line.
        return add("styledText " + describe(p) + " " + utf8(message) + " " + std::to_string(length) +
                   (raw ? " raw" : "") + " size " + describe(style.textSize()) + " xScale " + describe(style.xScale()) +
                   " font " + utf8(style.fileName() ? style.fileName() : u"") + " big " +
                   utf8(style.bigFontFileName() ? style.bigFontFileName() : u"") +
                   (face.empty() ? "" : " face " + face + (bold ? " bold" : "")) +
                   (style.trackingPercent() != 1.0 ? " tracking " + describe(style.trackingPercent()) : ""));
    }
    bool xline(const KoGePoint3d& a, const KoGePoint3d& b) const override
    {
        return add("xline" + pointList(1, &a) + pointList(1, &b));
    }
    bool ray(const KoGePoint3d& a, const KoGePoint3d& b) const override
    {
        return add("ray" + pointList(1, &a) + pointList(1, &b));
    }
    // The run of segments asked for, then the polyline's vertices in world coordinates.
    bool pline(const KoDbPolyline& polyline, std::uint32_t from, std::uint32_t count) const override
    {
        // The whole polyline is listed even when from and count name only part of it, so the line
        // shows both the request and the geometry it refers to.
        std::vector<KoGePoint3d> vertices(polyline.numVerts());
        for (unsigned int i = 0; i < polyline.numVerts(); ++i)
            (void)polyline.getPointAt(i, vertices[i]);
        return add("pline " + std::to_string(from) + " " + std::to_string(count) +
                   pointList(static_cast<std::uint32_t>(vertices.size()), vertices.data()));
    }
    // The "draw" line comes first, so whatever the nested drawable records stands after it. With
    // drawsNested() off, or a null drawable, that line is all that happens.
    bool draw(KoGiDrawable* drawable) const override
    {
        add("draw");
        if (mOwner.drawsNested() && drawable) {
            // Attributes are set before worldDraw, so their trait lines precede the nested shapes.
            // They go to the same Traits object the parent uses, and nothing here restores its
            // values afterwards. A failed cast skips only the attributes.
            if (mOwner.setsUpNested())
                if (auto* traits = KoGiDrawableTraits::cast(&mOwner.subEntityTraits()))
                    (void)drawable->setAttributes(traits);
            (void)drawable->worldDraw(const_cast<RecordingDraw*>(&mOwner));
        }
        return false;
    }
    // Unlike the other pushes, this answers what the owner's clipsActive() says, so a test can
    // choose which answer the drawable sees. The line gives the number of boundary points, not the
    // points. The boundary must not be null.
    bool pushClipBoundary(KoGiClipBoundary* boundary) override
    {
        (void)add("pushClip " + describe(boundary->normal) + " " + describe(boundary->point) + " " +
                  std::to_string(boundary->points.length()));
        return mOwner.clipsActive();
    }
    void popClipBoundary() override { add("popClip"); }
    // Reads exactly two points, so extents must point to an array of two.
    void setExtents(const KoGePoint3d* extents) const override { add("extents" + pointList(2, extents)); }
    bool pushPositionTransform(KoGiTransformBehavior b, const KoGePoint2d& o) override
    {
        return add("pushPosition " + std::to_string(b) + " " + describe(o.x) + "," + describe(o.y));
    }
    bool pushScaleTransform(KoGiTransformBehavior b, const KoGePoint2d& e) override
    {
        return add("pushScale " + std::to_string(b) + " " + describe(e.x) + "," + describe(e.y));
    }
    bool pushOrientationTransform(KoGiTransformBehavior b) override
    {
        return add("pushOrientation " + std::to_string(b));
    }
    bool popTransform() override { return add("popScreenTransform"); }
    // Every pixel is printed as a decimal number, columns * rows of them in the order of the
    // array. The two vectors are not recorded.
    bool image(std::uint32_t columns, std::uint32_t rows, const std::uint32_t* pixels, const KoGePoint3d& origin,
               const KoGeVector3d&, const KoGeVector3d&, std::uint32_t mode) const override
    {
        std::string text = "image " + std::to_string(columns) + "x" + std::to_string(rows);
        for (std::uint32_t i = 0; i < columns * rows; ++i)
            text += " " + std::to_string(pixels[i]);
        return add(text + " " + describe(origin) + " " + std::to_string(mode));
    }
    bool rowOfDots(std::uint32_t count, const KoGePoint3d& first, const KoGeVector3d& step) const override
    {
        return add("rowOfDots " + std::to_string(count) + " " + describe(first) + " " + describe(step));
    }
    bool ellipticalArc(const KoGePoint3d& c, const KoGeVector3d& n, double major, double minor, double start,
                       double end, double tilt, KoGiArcType type) const override
    {
        return add("ellipticalArc " + describe(c) + " " + describe(n) + " " + describe(major) + " " + describe(minor) +
                   " " + describe(start) + " " + describe(end) + " " + describe(tilt) + " " + std::to_string(type));
    }
    // Only the first outline count and the first point count are printed, so both arrays need at
    // least one entry. All count points follow, whichever polygon they belong to.
    bool polyPolygon(std::uint32_t polygons, const std::uint32_t* outlines, const KoGePoint3d* p, std::uint32_t count,
                     const std::uint32_t* counts) const override
    {
        return add("polyPolygon " + std::to_string(polygons) + " " + std::to_string(outlines[0]) + " " +
                   std::to_string(counts[0]) + pointList(count, p));
    }

private:
    // Returning false lets a method record its line and answer in one statement. It is const
    // because most of the geometry interface is.
    bool add(std::string line) const
    {
        mOwner.add(std::move(line));
        return false;
    }
    // Markers and visibility are printed with their values, one per edge or face ("markers 1,2,3").
    template <typename T>
    static std::string values(const char* name, const T* array, std::uint32_t count)
    {
        // A missing array leaves out its name as well, which keeps it distinct from an array that
        // is present. Two markers 5 and 6 give " markers 5,6".
        if (!array)
            return "";
        std::string text = std::string(" ") + name + " ";
        for (std::uint32_t i = 0; i < count; ++i)
            text += (i ? "," : "") + std::to_string(array[i]);
        return text;
    }

    // Colors, normals and layers show only that they are present. Markers and visibility are
    // printed in full, so their arrays must hold edgeCount or faceCount entries.
    static std::string data(const KoGiEdgeData* e, const KoGiFaceData* f, const KoGiVertexData* v,
                            std::uint32_t edgeCount, std::uint32_t faceCount)
    {
        std::string text;
        if (e)
            text += std::string(" edges") + (e->colors() ? " colors" : "") +
                    values("markers", e->selectionMarkers(), edgeCount) +
                    values("visibility", e->visibility(), edgeCount) + (e->layerIds() ? " layers" : "");
        if (f)
            text += std::string(" faces-data") + (f->colors() ? " colors" : "") + (f->normals() ? " normals" : "") +
                    values("markers", f->selectionMarkers(), faceCount) +
                    values("visibility", f->visibility(), faceCount);
        if (v)
            text += std::string(" vertices") + (v->normals() ? " normals" : "") + " orientation " +
                    std::to_string(v->orientationFlag());
        return text;
    }

    const RecordingDraw& mOwner;
};

// Setters record every call, even one that repeats the current value. Those with a matching getter
// also store the value, so a drawable can read a trait, change it and put it back. Color and true
// color are stored apart: setting one leaves the other as it was.
class RecordingDraw::Traits : public KoGiDrawableTraits
{
public:
    explicit Traits(const RecordingDraw& owner) : mOwner(owner) {}

    void setColor(std::uint16_t index) override { add("color " + std::to_string(mColor = index)); }
    void setTrueColor(const KoCmEntityColor& color) override
    {
        mTrueColor = color;
        add("trueColor " + std::to_string(color.color()));
    }
    // The line does not say which layer was set; the id can be read back through layerId(). The
    // linetype works the same way.
    void setLayer(KoDbObjectId id) override
    {
        mLayer = id;
        add("layer");
    }
    void setLineType(KoDbObjectId id) override
    {
        mLinetype = id;
        add("linetype");
    }
    void setSelectionMarker(std::int64_t marker) override { add("marker " + std::to_string(marker)); }
    void setLayerFlags(std::uint32_t flags) override { add("layerFlags " + std::to_string(flags)); }
    void setFillType(KoGiFillType type) override { add("fill " + std::to_string(mFill = type)); }
    void setLineWeight(std::int32_t weight) override { add("lineWeight " + std::to_string(mWeight = weight)); }
    void setLineTypeScale(double scale) override { add("linetypeScale " + describe(mScale = scale)); }
    void setThickness(double thickness) override { add("thickness " + describe(mThickness = thickness)); }
    void setPlotStyleName(KoGiPlotStyleNameType type, KoDbObjectId) override
    {
        add("plotStyle " + std::to_string(type));
    }
    void setMaterial(KoDbObjectId id) override { add(std::string("material") + (id.isNull() ? " null" : "")); }
    void setMapper(const KoGiMapper* mapper) override
    {
        if (!mapper) {
            add("mapper none");
            return;
        }
        // Of the transform only the entry in row 0, column 3 is printed, so mappers that differ
        // elsewhere in it give the same line.
        add("mapper " + std::to_string(mapper->projection()) + " " + std::to_string(mapper->uTiling()) + " " +
            std::to_string(mapper->vTiling()) + " " + std::to_string(mapper->autoTransform()) + " " +
            describe(mapper->transform().entry[0][3]));
    }

    std::uint16_t color() const override { return mColor; }
    KoCmEntityColor trueColor() const override { return mTrueColor; }
    KoDbObjectId layerId() const override { return mLayer; }
    KoDbObjectId lineTypeId() const override { return mLinetype; }
    KoGiFillType fillType() const override { return mFill; }
    std::int32_t lineWeight() const override { return mWeight; }
    double lineTypeScale() const override { return mScale; }
    double thickness() const override { return mThickness; }

private:
    void add(std::string line) const { mOwner.add(std::move(line)); }

    const RecordingDraw& mOwner;
    // These are the values a drawable reads before it sets anything; no line is recorded for them.
    std::uint16_t mColor = 7;
    KoCmEntityColor mTrueColor;
    KoDbObjectId mLayer;
    KoDbObjectId mLinetype;
    KoGiFillType mFill = kKoGiFillAlways;
    std::int32_t mWeight = 0;
    double mScale = 1.0;
    double mThickness = 0.0;
};

// Both helpers receive *this while it is still being built, which works because their constructors
// only bind the reference and call nothing on it.
RecordingDraw::RecordingDraw() : mGeometry(new Geometry(*this)), mTraits(new Traits(*this)) {}

RecordingDraw::~RecordingDraw()
{
    // The deletes must stand after the definitions of both classes, as deleting through an
    // incomplete type would not run the destructor properly.
    delete mGeometry;
    delete mTraits;
}

// Answers the same object on each call, so trait values carry over from one drawable to the next.
KoGiSubEntityTraits& RecordingDraw::subEntityTraits() const
{
    return *mTraits;
}

KoGiWorldGeometry& RecordingDraw::geometry() const
{
    return *mGeometry;
}

} // namespace kodb::test
