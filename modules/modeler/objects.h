#pragma once

// The modeler's objects as the library holds them: bodies (solids, sheets, regions, wires), their faces, edges
// and vertices, and free curves. The library sees only the opaque pointers ENTITY, BODY, FACE and EDGE; every one
// of them is one of the classes below, whose first base is ENTITY, so that a pointer of any of the four names
// converts to the others without adjustment.

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>

#include "entries.h"

#include <Geom_Curve.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TopExp.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#define MODELER_EXPORT extern "C" __attribute__((visibility("default")))

namespace modeler {

enum class Kind : std::uint32_t {
    body = 1,
    face,
    edge,
    vertex,
    curve,
};

/// What a body is for the library: a solid, a region (planar faces without volume), a sheet of surfaces, a wire
/// of edges, a point, or nothing yet. Bodies that another writer stored are foreign: their bytes are kept unread.
enum class BodyForm : std::uint32_t {
    empty = 0,
    solid = 1,
    region = 2,
    sheet = 3,
    wire = 4,
    foreign = 5,
    point = 6,
};

class Body;

/// The persistent names of a body's faces and edges (32-bit unsigned numbers, held as the kernel's integers).
using Names = TopTools_DataMapOfShapeInteger;

} // namespace modeler

struct ENTITY
{
    static constexpr std::uint32_t kTag = 0x4B6F4D64; // checked on every pointer that comes back from the library

    explicit ENTITY(modeler::Kind kind) : kind(kind) {}
    virtual ~ENTITY();
    ENTITY(const ENTITY&) = delete;
    ENTITY& operator=(const ENTITY&) = delete;

    std::uint32_t tag = kTag;
    modeler::Kind kind;
};

namespace modeler {

/// A colour and a material key as attributes of a body, face or edge; unset until given.
struct Attributes
{
    bool hasColor = false;
    std::uint32_t color = 0; // the library's entity colour as its packed value
    bool hasMaterial = false;
    std::uint64_t material = 0;
    /// How a texture maps onto a face: the mapper's projection, tilings, automatic transform and matrix by rows.
    bool hasMapper = false;
    std::uint32_t projection = 0;
    std::uint32_t uTiling = 0;
    std::uint32_t vTiling = 0;
    std::uint32_t autoTransform = 0;
    double mapperMatrix[16] = {};
    /// Lists of numbers under names (the solid history's display marks), kept across copies, not stored.
    std::map<std::string, std::vector<std::int32_t>> named;
};

/// A face, edge or vertex of a body. It stays valid while its body lives; after the body's shape changes it
/// answers for the shape it had.
class SubEntity : public ENTITY
{
public:
    SubEntity(Kind kind, Body* owner, const TopoDS_Shape& shape, std::int32_t index)
        : ENTITY(kind), owner(owner), shape(shape), index(index)
    {}

    Body* owner;
    TopoDS_Shape shape;
    std::int32_t index; // 1-based in the body's map of its kind
};

/// A free curve: an edge that belongs to no body, as the curve entries and the wire makers use it.
/// The points a spline was fitted through, its fit tolerance and the end tangents that were given (a tangent not
/// given is the zero vector).
struct FitData
{
    std::vector<gp_Pnt> points;
    double tolerance = 0.0;
    gp_Vec startTangent;
    gp_Vec endTangent;
};

class Curve : public ENTITY
{
public:
    explicit Curve(const TopoDS_Shape& edge) : ENTITY(Kind::curve), edge(edge) {}
    TopoDS_Shape edge;
    /// Kept while the spline follows its fit points; none for other curves.
    std::optional<FitData> fit;
};

class Body : public ENTITY
{
public:
    Body(BodyForm form, const TopoDS_Shape& shape) : ENTITY(Kind::body), form(form), shape(shape) {}
    ~Body() override;

    /// Replaces the shape. Faces, edges and vertices handed out before stay alive until the body goes.
    void setShape(const TopoDS_Shape& newShape, BodyForm newForm);
    /// The faces, edges or vertices, 1-based in the order of the kernel's indexed map.
    const TopTools_IndexedMapOfShape& map(Kind kind);
    /// The sub-entity of a kind at a 1-based index, made on first request.
    SubEntity* subEntity(Kind kind, std::int32_t index);
    /// The sub-entity for a shape of the body; null when the body has no such shape.
    SubEntity* subEntityOf(Kind kind, const TopoDS_Shape& part);
    /// What a sub-entity map built from the body keeps of it: this body while it lives, null once it is gone.
    /// Made on the first request.
    std::shared_ptr<Body*> lifeline();

    BodyForm form;
    TopoDS_Shape shape;
    Attributes attributes;
    /// Colours and materials of faces and edges by their index, kept across copies.
    std::map<std::pair<Kind, std::int32_t>, Attributes> partAttributes;
    /// The persistent names of faces and edges; none until the library asks for them.
    Names names;
    /// The faces where the sweep that made the body began and ended, until the body is finished; null shapes for
    /// other bodies and where a sweep has no cap.
    TopoDS_Shape startCap;
    TopoDS_Shape endCap;
    /// The stored record of a foreign body, written back unchanged; text when it came from a text file.
    std::vector<std::uint8_t> foreignBytes;
    bool foreignIsText = false;

private:
    struct Parts
    {
        bool built = false;
        TopTools_IndexedMapOfShape map;
        std::vector<std::unique_ptr<SubEntity>> handed;
    };
    Parts& parts(Kind kind);

    Parts mFaces;
    Parts mEdges;
    Parts mVertices;
    std::vector<std::unique_ptr<SubEntity>> mRetired;
    std::shared_ptr<Body*> mLifeline;
};

/// Drops the blends marked on a body's edges: its shape changed or it goes.
void forgetPendingBlends(Body* body);

/// The isoline densities that a display cache was given, u and v; false when it was given none.
bool displayIsolines(void* cache, std::uint32_t& uIsolines, std::uint32_t& vIsolines);

/// The object behind a pointer that the library handed back; null when it is not one of ours.
ENTITY* checked(ENTITY* entity);
Body* asBody(ENTITY* entity);
Body* asBody(BODY* body);
SubEntity* asPart(ENTITY* entity, Kind kind);
/// The shape of a body, sub-entity or curve; a null shape otherwise.
TopoDS_Shape shapeOf(ENTITY* entity);

/// The library's pointer types for our objects.
BODY* toBody(Body* body);
ENTITY* toEntity(ENTITY* entity);

/// Whether every vertex of a shape lies at finite coordinates and every edge runs over a finite range. The
/// kernel's own check loops for ever on an edge trimmed at a parameter that is not a number.
bool finiteShape(const TopoDS_Shape& shape);

/// The form a shape has: solid when it holds a solid, region when it is planar faces only, sheet for other faces,
/// wire for edges only, empty otherwise.
BodyForm formOf(const TopoDS_Shape& shape);

/// A new body that the caller owns, as the library's pointer.
BODY* newBody(const TopoDS_Shape& shape, BodyForm form);
BODY* newBody(const TopoDS_Shape& shape);

/// The modeler's absolute resolution: lengths below it are zero.
constexpr double kResabs = 1e-6;
/// Its normal resolution: directions closer than it are one.
constexpr double kResnor = 1e-10;

/// Counts a shortage of memory met on this thread, which the library reads through modelerShortagesMet: an entry
/// that answers null or a count where it met one cannot tell it otherwise.
void noteShortage();

/// Runs a kernel operation, turning its exceptions into statuses: a shortage of memory, the kernel's own or one of the
/// standard library's, into eOutOfMemory (and counted), every other into eGeneralModelingFailure.
template <typename Operation>
Tarn::ErrorStatus guarded(Operation&& operation)
{
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        noteShortage();
        return Tarn::eOutOfMemory;
    } catch (const Standard_OutOfMemory&) {
        noteShortage();
        return Tarn::eOutOfMemory;
    } catch (...) {
        return Tarn::eGeneralModelingFailure;
    }
}

} // namespace modeler
