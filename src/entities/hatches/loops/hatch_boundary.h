#pragma once

// Loops from boundary objects, and the hatch's place among their persistent reactors.

#include <kodb/database/ids/object_id.h>
#include <kodb/entities/hatches/hatch_loop.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point2d.h>

#include <memory>
#include <vector>

class KoDbCurve;
class KoDbEntity;
class KoGePoint3d;
class KoGeVector3d;
class KoDbHatch;
class KoDbImpHatch;
class KoDbObject;

namespace kodb {

/// The one closed loop that the objects form in the hatch plane: a closed polyline or curve alone, or curves whose
/// ends meet. `openAlready` is an object among them that the caller holds open (a boundary object reporting its
/// change). eInvalidInput when they form no single closed loop or one of them is no curve the loop can take.
Tarn::ErrorStatus loopFromObjects(const KoDbImpHatch& hatch, const KoArray<KoDbObjectId>& ids,
                                  KoHatchBoundaryLoop& loop, const KoDbObject* openAlready = nullptr);
/// Edges of entities in the hatch plane, in loops: each loop a number of consecutive edges and its type (0, or
/// kTextbox for the box of a text, shape, trace or 2D solid).
struct EntityEdges
{
    KoHatchEdgeList edges;
    std::vector<int> loopCounts;
    std::vector<std::int32_t> loopTypes;
};

/// All the edges of one entity, in one list; eInvalidInput for an entity that gives none.
Tarn::ErrorStatus edgesOfEntity(const KoDbImpHatch& hatch, const KoDbEntity& entity, KoHatchEdgeList& edges);
/// The same, run from end to start when `backwards`: the edges in the other order, each reversed.
Tarn::ErrorStatus edgesOfEntity(const KoDbImpHatch& hatch, const KoDbEntity& entity, bool backwards,
                                KoHatchEdgeList& edges);
/// The edges of a line, arc, circle, ellipse, spline or lightweight polyline, one that lies in another plane
/// projected into the hatch's first; eNotThatKindOfClass for another curve, eInvalidInput for one that makes no
/// edge (a line whose ends meet in the hatch plane among them).
Tarn::ErrorStatus edgesOfCurve(const KoDbImpHatch& hatch, const KoDbCurve& curve, KoHatchEdgeList& edges);
/// Appends the edges of one entity and its loops: a curve one loop; a text, shape, trace or 2D solid its box as a
/// text-box loop (an MText one for each piece it explodes into), a feature control frame its bounding outline as
/// one too; a 3D face its outline as a plain loop; a viewport its frame; a region a loop for each of its loops, the
/// outer ones of its faces external; a block reference a loop for each entity it holds; a multiline its lines less
/// its miters, a loop for each element when it is closed and unbroken; any other entity the edges of its explosion
/// as one loop.
/// eInvalidInput for a hatch. The edges added before a failure stay.
Tarn::ErrorStatus makeEdgesFromDbEntity(const KoDbImpHatch& hatch, const KoDbEntity& entity, EntityEdges& out,
                                        int depth = 0);
/// How an entity can bound a hatch; the numbers are those the boundary builder's callers know.
enum class HatchGeometryClass : std::int32_t {
    /// It does not open, or is a 3D solid, body, leader, table or hatch.
    kNone = 0,
    /// A line of some length, or a curve whose ends lie more than 1e-6 apart (or cannot be had).
    kOpenCurve = 1,
    /// A closed curve, one whose ends meet within 1e-6, or a viewport.
    kClosedCurve = 2,
    /// A text, MText, shape, trace, 2D solid, dimension or feature control frame: a box.
    kBox = 3,
    /// A line whose ends coincide.
    kPointLine = 5,
    kOther = 6,
    kBlockReference = 7,
    /// A construction line or ray.
    kUnbounded = 8,
};

HatchGeometryClass getGeomType(KoDbObjectId id);
/// Whether the entity is of a class that lies above this folder, found by its registered name.
bool isOfClassNamed(const KoDbEntity& entity, const char16_t* name);
/// Whether an entity of the class makes loops of its own.
inline bool closesByItself(HatchGeometryClass kind)
{
    return kind == HatchGeometryClass::kClosedCurve || kind == HatchGeometryClass::kBox ||
           kind == HatchGeometryClass::kOther;
}

/// The loops of one entity that closes by itself, each an edge loop of the type its edges came with; the first
/// carries the entity's id when `associative`. eInvalidInput for an entity that does not open or gives no edges.
Tarn::ErrorStatus makeLoopsFromDbEntity(const KoDbImpHatch& hatch, KoDbObjectId id, bool associative,
                                        std::vector<KoHatchBoundaryLoop>& loops);
/// The pieces of an entity's explosion that are entities and not attributes; a piece of a kind that a boundary
/// cannot take, when the explosion asks for it, is exploded in its turn. eCannotExplodeEntity beyond 100 levels.
/// The pieces are the caller's.
Tarn::ErrorStatus explodeToEntities(const KoDbEntity& entity, KoArray<KoDbEntity*>& pieces, int depth = 0);
/// The loop of the smallest region around the seed point that the objects' curves bound, where they touch or cross,
/// and with `islands` the outlines of the groups of curves that lie directly inside it; each loop names the objects
/// it runs along, and one of lines and circular arcs only is a closed polyline. `openAlready` is an object among
/// them that the caller holds open. `deadEnds` receives, each once, the objects at which a walk round the region
/// would turn back because they lead nowhere from inside it (without a region around the point, every object that
/// leads nowhere). eInvalidInput when the curves enclose no region around the point, eUserBreak when the host breaks
/// off.
Tarn::ErrorStatus traceLoops(const KoDbImpHatch& hatch, const KoArray<KoDbObjectId>& ids, const KoGePoint2d& seed,
                             bool islands, std::vector<KoHatchBoundaryLoop>& loops,
                             const KoDbObject* openAlready = nullptr, KoArray<KoDbObjectId>* deadEnds = nullptr);
/// Adds the hatch to (or removes it from) the persistent reactors of each object; objects that do not open are
/// left as they are. An object whose list refuses the hatch for want of memory is closed, the objects that took the
/// hatch in this call let it go again, and the refusal (std::bad_alloc) goes on. When it is given, `attached` is set to
/// the objects that took the hatch in this call, so that the caller can take the edit back.
void attachToBoundary(const KoDbHatch& hatch, const KoArray<KoDbObjectId>& ids, bool add,
                      std::vector<KoDbObjectId>* attached = nullptr);
/// Removes the hatch from the persistent reactors of each object that opens, without allocating a list of them.
void detachFromBoundary(const KoDbHatch& hatch, const std::vector<KoDbObjectId>& ids);

} // namespace kodb

/// Defined with the text entities. The corners of the box of a text, attribute or attribute definition, or of an
/// MText, with the margin that a hatch keeps around it, for a boundary of the given normal. eNotThatKindOfClass for
/// another entity; eInvalidInput for a text seen edge-on, an invisible attribute or a style that does not load; eOk
/// without corners for an empty text.
Tarn::ErrorStatus kodbTextBoundaryCorners(const KoDbEntity& entity, const KoGeVector3d& normal,
                                          std::vector<KoGePoint3d>& corners);
/// Defined with the text entities. The boxes, margin added, of the pieces that an MText explodes into, each an
/// outline of its own; eNotThatKindOfClass for another entity, else the status of the explosion.
Tarn::ErrorStatus kodbMTextBoundaryOutlines(const KoDbEntity& entity, const KoGeVector3d& normal,
                                            std::vector<std::vector<KoGePoint3d>>& outlines);
/// Defined with the text entities: whether the entity is a text or an MText.
bool kodbIsTextBoundaryKind(const KoDbEntity& entity);

/// The loops of a region as the modeler gives them, face by face with the outer loop first.
struct KoHatchRegionLoops
{
    /// How many curves each loop has, in order.
    std::vector<int> curveCounts;
    /// For each loop, whether it is the outer boundary of its face.
    std::vector<bool> outer;
    /// For each curve, whether it runs against its loop.
    std::vector<bool> against;
    /// The curves, loop after loop; the caller's.
    std::vector<std::unique_ptr<KoDbEntity>> curves;
};
/// Defined with the regions. The loops of a region; eNotThatKindOfClass for another entity, eInvalidInput for a region
/// without loops (the curves made before a failure stay in `loops`).
Tarn::ErrorStatus kodbRegionBoundaryLoops(const KoDbEntity& entity, KoHatchRegionLoops& loops);
/// Defined with the feature control frames: the corners of the frame's bounding outline; eNotThatKindOfClass for
/// another entity.
Tarn::ErrorStatus kodbFcfBoundaryCorners(const KoDbEntity& entity, std::vector<KoGePoint3d>& corners);
