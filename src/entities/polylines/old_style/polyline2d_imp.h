#pragma once

#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space.h"
#include "database/entities/entity_imp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KoDbPolyline;
class KoGePlane;

/// The vertex base: no fields of its own beyond the entity's.
class KoDbImpVertex : public KoDbImpEntity
{
public:
    explicit KoDbImpVertex(KoDbVertex* vertex) : KoDbImpEntity(vertex) {}

    virtual KoGePoint3d position() const { return KoGePoint3d::kOrigin; }
    virtual void setPosition(const KoGePoint3d&) {}
    /// The flag byte that the binary record carries, with the class's mark.
    virtual std::uint8_t vertexFlagBits() const { return 0; }
    virtual void setVertexFlags(std::uint8_t) {}
    virtual std::uint8_t vertexFlags() const { return 0; }
};

/// The fields of a 2D vertex. The optional values live in the entity's slots while they differ from their
/// defaults; the end width is stored only while it differs from the start width.
class KoDbImp2dVertex : public KoDbImpVertex
{
public:
    enum Slot : int {
        kSlotZ = kFirstClassSlot,
        kSlotStartWidth,
        kSlotEndWidth,
        kSlotBulge,
        kSlotTangent,
    };
    enum Flag : std::uint8_t {
        kCurveFitExtra = 1,
        kTangentUsed = 2,
        kSplineFitVertex = 8,
        kSplineControl = 16,
        kKeptFlags = kCurveFitExtra | kTangentUsed | kSplineFitVertex | kSplineControl,
    };

    explicit KoDbImp2dVertex(KoDb2dVertex* vertex) : KoDbImpVertex(vertex) {}
    KoDb2dVertex* vertex() const { return static_cast<KoDb2dVertex*>(publicEntity()); }

    KoGePoint3d position() const override;
    void setPosition(const KoGePoint3d& position) override;
    std::uint8_t vertexFlagBits() const override { return mFlags; }
    void setVertexFlags(std::uint8_t flags) override { mFlags = flags & kKeptFlags; }
    std::uint8_t vertexFlags() const override { return mFlags; }

    KoDb::Vertex2dType vertexType() const;
    void setVertexType(KoDb::Vertex2dType type);
    double startWidth() const { return slots().real(kSlotStartWidth, 0.0); }
    double endWidth() const { return slots().real(kSlotEndWidth, startWidth()); }
    double bulge() const { return slots().real(kSlotBulge, 0.0); }
    double tangent() const { return slots().real(kSlotTangent, 0.0); }
    /// Without checks: the readers store what files hold.
    void storeStartWidth(double width);
    void storeEndWidth(double width);
    void storeBulge(double bulge) { storeOptional(kSlotBulge, bulge); }
    void storeTangent(double tangent) { storeOptional(kSlotTangent, tangent); }
    bool tangentUsed() const { return (mFlags & kTangentUsed) != 0; }
    void setTangentUsed(bool used) { mFlags = used ? (mFlags | kTangentUsed) : (mFlags & ~kTangentUsed); }

    /// Moves the vertex from one plane into another through a matrix: position, widths, bulge sign and tangent.
    Tarn::ErrorStatus transformInPolylinePlane(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal,
                                               const KoGeVector3d& newNormal, double elevation, bool mirror);

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);

private:
    void storeOptional(int slot, double value);

    double mX = 0.0;
    double mY = 0.0;
    std::uint8_t mFlags = 0;
};

/// The fields of the vertices that are points in the world: those of the 3D polyline and of the two meshes. They
/// differ in the mark that their class adds to the flags in files.
class KoDbImpPointVertex : public KoDbImpVertex
{
public:
    enum Flag : std::uint8_t {
        kFitVertex = 8,
        kControlVertex = 16,
        kKeptFlags = 1 | 2 | 8 | 16,
    };

    KoDbImpPointVertex(KoDbVertex* vertex, std::uint8_t classMark) : KoDbImpVertex(vertex), mClassMark(classMark) {}

    KoGePoint3d position() const override { return mPosition; }
    void setPosition(const KoGePoint3d& position) override { mPosition = position; }
    std::uint8_t vertexFlagBits() const override { return mFlags | mClassMark; }
    void setVertexFlags(std::uint8_t flags) override { mFlags = flags & kKeptFlags; }
    std::uint8_t vertexFlags() const override { return mFlags | mClassMark; }
    std::uint8_t storedFlags() const { return mFlags; }
    std::uint8_t classMark() const { return mClassMark; }

    KoDb::Vertex3dType vertexType() const;
    /// Types 0, 1 and 2 replace the stored bits; others change nothing.
    void setVertexType(KoDb::Vertex3dType type);

    /// The binary record after the entity's: the flags with the class mark, then the position.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    /// The exchange groups after the vertex base's, under the class's own marker.
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer, const char16_t* marker) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer, const char16_t* marker);
    /// The old entity record of a vertex after the entity's part: the position, no face numbers, and the flags
    /// given; reading keeps of the record's flags those given.
    void fillLegacyVertex(erstruc& record, std::uint8_t flags) const;
    void setFromLegacyVertex(const erstruc& record, std::uint8_t keptFlags);

private:
    KoGePoint3d mPosition;
    std::uint8_t mFlags = 0;
    std::uint8_t mClassMark;
};

namespace kodb::polylines {

/// One vertex of the drawn path of a 2D polyline, in the polyline's plane.
struct PathVertex
{
    KoGePoint2d point;
    double bulge = 0.0;
    double startWidth = 0.0;
    double endWidth = 0.0;
    KoDbObjectId id;
};

/// The path of a 2D polyline as one walk over its vertices found it.
struct Path2d
{
    std::vector<PathVertex> vertices;
    bool closed = false;
    double elevation = 0.0;
    KoGeVector3d normal = KoGeVector3d::kZAxis;

    std::size_t segmentCount() const
    {
        const std::size_t n = vertices.size();
        return n < 2 ? (closed && n == 1 ? 0 : 0) : (closed ? n : n - 1);
    }
    const PathVertex& from(std::size_t segment) const { return vertices[segment]; }
    const PathVertex& to(std::size_t segment) const { return vertices[(segment + 1) % vertices.size()]; }
    KoGePoint3d toWorld(const KoGePoint2d& point) const;
    KoGeVector3d toWorld(const KoGeVector2d& vector) const;
    KoGePoint2d toPlane(const KoGePoint3d& point) const;
};

/// A bulge of a 2D polyline below this in magnitude is straight.
inline constexpr double kBulgeZero2d = 1e-10;

/// Visits the vertices of a header in list order, erased ones passed over. A database-resident header's are
/// opened in the mode for the visit and closed after it; a header outside a database hands out its objects. The
/// visitor answers false to stop. The status of a failed open; a failed close is fatal.
Tarn::ErrorStatus forEachVertex(const KoDbImpComplexHeader& header, KoDb::OpenMode mode,
                                const std::function<bool(KoDbEntity& vertex, KoDbObjectId id)>& visit,
                                bool backward = false);

} // namespace kodb::polylines

/// A grip or stretch move that was recorded rather than applied while the polyline's grips were being recorded.
/// An odd kind holds a transform, an even kind the move's indices and offset.
struct KoDbPendingMove
{
    enum Kind : std::int32_t {
        kGripMove = 0,
        kStretchMove = 2,
    };
    std::int32_t kind = kGripMove;
    KoGeMatrix3d transform;
    std::vector<std::int32_t> indices;
    KoGeVector3d offset;
};

/// The fields of a 2D polyline after the complex header's. Thickness and the normal live in the entity's slots.
class KoDbImp2dPolyline : public KoDbImpComplexHeader
{
public:
    enum Flag : std::uint16_t {
        kClosed = 0x0001,
        kCurveFit = 0x0002,
        kSplineFit = 0x0004,
        kPlinegen = 0x0080,
        kValidFlags = kClosed | kCurveFit | kSplineFit | kPlinegen,
        kFiledFlags = 0x3FFF,
        kGripRecording = 0x4000,
        kGripState = 0x8000,
    };

    explicit KoDbImp2dPolyline(KoDb2dPolyline* polyline);
    ~KoDbImp2dPolyline() override;
    /// After the header's close, the host redraws a changed polyline and its reactors hear of it.
    Tarn::ErrorStatus closeHook() override;

    KoDb2dPolyline* polyline() const { return static_cast<KoDb2dPolyline*>(publicEntity()); }

    KoDbSpace& subEntities() override { return mVertices; }
    bool isValidSubEntity(const KoDbObject* object) const override;

    /// The move recorded while the grips are recorded; null when there is none.
    const KoDbPendingMove* pendingMove() const { return mPendingMove.get(); }
    /// With the recording flag set, keeps the move (a record of the kind is made when there is none yet) and sets
    /// recorded; otherwise drops any record kept: the caller then applies the move. eOutOfMemory when no record
    /// can be made.
    Tarn::ErrorStatus recordPendingMove(std::int32_t kind, const KoArray<std::int32_t>& indices,
                                        const KoGeVector3d& offset, bool& recorded);

    std::uint16_t flags = 0;
    std::uint16_t curveType = 0;
    double defaultStartWidth = 0.0;
    double defaultEndWidth = 0.0;
    double elevation = 0.0;

    bool closed() const { return (flags & kClosed) != 0; }
    void setFlag(std::uint16_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    KoDb::Poly2dType polyType() const;
    /// eInvalidInput, changing nothing, for an unknown type.
    Tarn::ErrorStatus storePolyType(KoDb::Poly2dType type);
    KoGeVector3d normalValue() const;
    /// Refuses a vector whose squared length is below 1e-10.
    Tarn::ErrorStatus storeNormal(const KoGeVector3d& normal);
    KoGeMatrix3d planeToWorld() const;

    /// The path: every vertex but the control vertices (with them too when asked).
    Tarn::ErrorStatus collectPath(kodb::polylines::Path2d& path, bool withControlVertices = false) const;
    /// A lightweight polyline of the path, widths included, outside any database.
    Tarn::ErrorStatus toLightweight(KoDbPolyline& lightweight) const;

    Tarn::ErrorStatus appendVertex(KoDbObjectId& id, KoDb2dVertex* vertex);

    /// Takes the generated vertices away and zeroes the bulges; kept counts the vertices that stay. Control
    /// vertices become ordinary ones when asked.
    Tarn::ErrorStatus straightenVertices(bool resetControlVertices, int& kept);
    /// A pair of tangent arcs on every segment between the real vertices, with a new vertex at their joint,
    /// marked as a curve-fit vertex when asked (always on a spline fit).
    Tarn::ErrorStatus curveFitVertices(bool markFitVertices);
    /// Samples the spline over the frame into vertices after the first control vertex, reusing erased ones.
    /// The vertices that the fit changes take `wasGraphicsModified`, the polyline's graphics mark before the
    /// fit, where the host records graphics changes.
    Tarn::ErrorStatus splineFitVertices(KoDb::Poly2dType type, std::int16_t segments, bool wasGraphicsModified);
    /// Gives a polyline that has fewer than two vertices a second (and first).
    Tarn::ErrorStatus ensureTwoVertices();

private:
    KoDbPolylineSpace mVertices;
    std::unique_ptr<KoDbPendingMove> mPendingMove;
};

namespace kodb::polylines {

/// The vertex list and the sequence end of a header, in every filer's form.
Tarn::ErrorStatus writeVertexChain(KoDbZsfFiler* filer, const KoDbImpComplexHeader& header);
Tarn::ErrorStatus readVertexChain(KoDbZsfFiler* filer, KoDbImpComplexHeader& header);
/// Reports on the host's text output that vertices were added to a polyline read with too few.
void reportAddedVertices(const KoDbObject& polyline, int added, bool threeD);
/// Whether a curve passes through a point (seen in the projection plane when one is given); the point is added
/// when it does. Other entities meet no point.
Tarn::ErrorStatus intersectAsPoint(const KoGePoint3d& world, const KoDbEntity* other, const KoGePlane* plane,
                                   KoGePoint3dArray& points);
/// What the point vertices (3D polyline and mesh vertices) share.
Tarn::ErrorStatus transformPointVertex(KoDbVertex& vertex, const KoGeMatrix3d& transform);
Tarn::ErrorStatus intersectPointVertex(const KoDbVertex& vertex, const KoDbEntity* other, KoDb::Intersect type,
                                       const KoGePlane& plane, KoGePoint3dArray& points, std::int64_t thisMarker,
                                       std::int64_t otherMarker);
/// The audit of the point vertices after their base's: each coordinate must be a finite number.
Tarn::ErrorStatus auditPointVertex(KoDbVertex& vertex, KoDbAuditInfo* info, Tarn::ErrorStatus base);
/// The sequence end of a header must be one (replaced when fixing), and its list must hold as many live entries
/// as expected (a shortage is reported and left). Answers the base answer with these findings folded in.
Tarn::ErrorStatus auditOwnedList(KoDbImpComplexHeader& header, KoDbEntity& entity, KoDbAuditInfo* info,
                                 std::int64_t expected, Tarn::ErrorStatus base);
/// The answer of an audit that found some errors: they count as fixed when the context fixes.
Tarn::ErrorStatus auditAnswer(KoDbAuditInfo* info, std::int32_t found, Tarn::ErrorStatus base);
/// Keeps the default widths of the last "POLYLINE" an exchange filer read, for the "VERTEX" records after it.
void rememberDefaultWidths(const KoDbZtxFiler* filer, double start, double end);

} // namespace kodb::polylines
