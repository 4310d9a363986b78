#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/entities/entity_imp.h"

#include <cstdint>
#include <optional>
#include <vector>

class KoDbImpMlineStyle;
namespace kodb {
struct MlinePosition;
}
class KoDbMlineStyle;

/// One vertex of the path, with the parameter lists of the segment that starts at it (one per style element).
struct KoDbMlineVertex
{
    KoGePoint3d point;
    /// The direction of the segment that starts here; at the end of an open path, that of the incoming one.
    KoGeVector3d direction;
    /// The direction of the miter line along which the elements cross the vertex.
    KoGeVector3d miter;
    std::vector<KoGeDoubleArray> lists;

    /// The element's list; null for an element the vertex has no list of.
    KoGeDoubleArray* list(int element)
    {
        return element >= 0 && element < static_cast<int>(lists.size()) ? &lists[element] : nullptr;
    }
    const KoGeDoubleArray* list(int element) const
    {
        return element >= 0 && element < static_cast<int>(lists.size()) ? &lists[element] : nullptr;
    }
};

/// Where a multiline takes its elements from, and how it scales and justifies them. Every style value is read
/// from the style that the id names, through the style cache; with no style to be had it answers 0 elements,
/// cap angles of pi/2, no caps, fill or miters and an empty name.
struct KoDbMlineStyleRef
{
    double scale = 1.0;
    std::int8_t justification = 1;
    KoDbObjectId styleId;

    /// The style's state, or null when none can be opened.
    const KoDbImpMlineStyle* style() const;
    int numElements() const;
    /// eNullEntityPointer (offset 0) without a style; else as the style's getElementAt.
    Tarn::ErrorStatus elementAt(int index, double& offset, KoCmColor& color, KoDbObjectId& linetypeId) const;
    double offsetAt(int index) const;
    double startAngle() const;
    double endAngle() const;
    bool filled() const;
    bool showMiters() const;
    bool startSquareCap() const;
    bool startRoundCap() const;
    bool startInnerArcs() const;
    bool endSquareCap() const;
    bool endRoundCap() const;
    bool endInnerArcs() const;
    bool anyStartCap() const { return startSquareCap() || startRoundCap() || startInnerArcs(); }
    bool anyEndCap() const { return endSquareCap() || endRoundCap() || endInnerArcs(); }
    KoCmColor fillColor() const;
    /// The style's long name, else its name; empty without a style.
    std::u16string name() const;
    /// The offset that the path follows: 0 for zero justification, the top element's for top, the last one's
    /// otherwise.
    double justificationOffset() const;
};

/// The state of a KoDbMline. The editing operations here store without write checks; the public class asserts
/// write access (with undo) first.
class KoDbImpMline : public KoDbImpEntity
{
public:
    enum Flag : std::uint16_t {
        /// The base point has been set: the multiline has had a vertex.
        kHasVertex = 0x1,
        kClosed = 0x2,
        kSuppressStartCaps = 0x4,
        kSuppressEndCaps = 0x8,
    };

    explicit KoDbImpMline(KoDbMline* mline) : KoDbImpEntity(mline) {}

    static KoDbImpMline* of(const KoDbMline* mline) { return static_cast<KoDbImpMline*>(mline->imp()); }
    /// The state of a multiline that an editing function may change: eNullObjectPointer or eNotOpenForWrite and
    /// null otherwise. The multiline's state is recorded for undo before the first change.
    static KoDbImpMline* editable(KoDbMline* mline, Tarn::ErrorStatus& status);
    KoDbMline* mline() const { return static_cast<KoDbMline*>(publicEntity()); }

    KoDbMlineStyleRef styleRef;
    KoGePoint3d basePoint;
    KoGeVector3d normalVector;
    std::vector<KoDbMlineVertex> vertices;
    std::uint16_t flags = 0;
    /// Points waiting for buildFromPendingPoints; an empty entry stands for closing.
    std::vector<std::optional<KoGePoint3d>> pending;

    int numVertices() const { return static_cast<int>(vertices.size()); }
    bool closed() const { return (flags & kClosed) != 0; }
    void setFlag(std::uint16_t bit, bool on) { flags = on ? (flags | bit) : static_cast<std::uint16_t>(flags & ~bit); }
    /// The number of parameter lists of the first vertex: the elements as the multiline holds them.
    int numLists() const { return vertices.empty() ? 0 : static_cast<int>(vertices.front().lists.size()); }

    // The plane and its angles.

    KoGePlane plane() const { return KoGePlane(basePoint, normalVector); }
    KoGeVector3d secondAxis() const;
    double angleOf(const KoGeVector3d& direction) const;
    KoGePoint3d projected(const KoGePoint3d& point) const;

    /// The vertex point moved along the miter by the list's [0], and along the segment by [k] for k >= 1; the
    /// vertex point for an element the vertex has no list of.
    KoGePoint3d elementPoint(int vertex, int element, int k) const;
    /// The direction along which the vertex's segment runs; at the end of an open path, the incoming one.
    KoGeVector3d segmentDirection(int vertex) const { return vertices[vertex].direction; }

    // Construction and vertex editing.

    Tarn::ErrorStatus appendSeg(const KoGePoint3d& point);
    Tarn::ErrorStatus removeLastSeg(KoGePoint3d& lastPoint);
    Tarn::ErrorStatus moveVertexAt(int index, const KoGePoint3d& point);
    Tarn::ErrorStatus setClosedMline(bool closed);
    Tarn::ErrorStatus setAxisAt(int index, const KoGeVector3d& axis);
    Tarn::ErrorStatus setMiterAt(int index, const KoGeVector3d& miter);
    Tarn::ErrorStatus setStyleId(KoDbObjectId id);
    void addPendingPoint(const std::optional<KoGePoint3d>& point);
    void buildFromPendingPoints();
    // Edits at picked points.

    /// A vertex on the path where the point lies; nothing at an existing vertex.
    Tarn::ErrorStatus addVertex(const KoGePoint3d& point);
    /// Deletes the vertex nearest along the path to the point; eInvalidInput for a multiline that would keep
    /// fewer than two segments.
    Tarn::ErrorStatus deleteVertex(const KoGePoint3d& point);
    /// Cuts the elements between two points (or positions): every element, or those of the first point's offset.
    Tarn::ErrorStatus cutElements(const KoGePoint3d& first, const KoGePoint3d& second, bool allElements,
                                  const kodb::MlinePosition* firstAt, const kodb::MlinePosition* secondAt);
    /// Joins every element's pieces between two points again.
    Tarn::ErrorStatus weldAll(const KoGePoint3d& first, const KoGePoint3d& second);
    /// Opens the elements where this multiline and another cross: type 0 opens both at their outer elements,
    /// type 1 keeps the other whole, type 2 joins corresponding elements.
    Tarn::ErrorStatus crossJoint(int type, const KoGePoint3d& pick, KoDbImpMline& other, const KoGePoint3d& otherPick);
    /// Ends this multiline where its path meets the other's, on the side of the pick; the other stays as it is.
    Tarn::ErrorStatus cornerJoint(const KoGePoint3d& pick, const KoDbImpMline& other, const KoGePoint3d& otherPick);
    /// Ends this multiline (the stem) at another (the bar): type 0 opens the bar between the stem's outer
    /// elements, type 1 keeps it whole, type 2 opens it pairwise.
    Tarn::ErrorStatus teeJoint(int type, const KoGePoint3d& pick, KoDbImpMline& bar, const KoGePoint3d& barPick);
    /// Moves the end on the side of the pick to a place of the path and suppresses its caps; the vertices
    /// beyond go.
    Tarn::ErrorStatus endAt(const kodb::MlinePosition& joint, bool keepAfter);
    /// Runs the end nearer the pick on to the nearest boundary ahead of it.
    Tarn::ErrorStatus extendToBoundaries(const KoGePoint3d& pick, const KoArray<KoDbEntity*>& boundaries,
                                         bool extendBoundaries, const double* planeCoefficients, int (*jointKind)());
    /// Removes the picked part between the nearest boundary crossings on either side; a piece beyond the second
    /// cut is appended to `pieces`.
    Tarn::ErrorStatus trimAtBoundaries(const KoGePoint3d& pick, const KoArray<KoDbEntity*>& boundaries,
                                       bool extendBoundaries, const double* planeCoefficients, int (*jointKind)(),
                                       KoArray<KoDbMline*>& pieces);
    /// Cuts the multiline where segment `segment` crosses the boundary, keeping the part after or before it.
    Tarn::ErrorStatus cutAtBoundary(int segment, const KoDbEntity* boundary, bool keepAfter, bool extendBoundary,
                                    const KoGePlane* plane, int jointType);
    /// The corner joint of a multiline with itself at a crossing of its path, where it is settled without joining:
    /// nothing when the picks keep the loop between the crossings, which is then joined as two multilines are.
    std::optional<Tarn::ErrorStatus> selfCorner(kodb::MlinePosition first, bool firstAfter, kodb::MlinePosition second,
                                                bool secondAfter);
    /// Removes the element's breaks on the discarded side of a place, and starts or stops it there.
    void trimElementAt(int element, kodb::MlinePosition at, bool keepAfter);

    /// Places every vertex again from its point, as after a change of scale or justification.
    void recomputeGeometry();

    // The placement of one vertex and the bookkeeping of breaks.

    KoDbMlineVertex newVertex() const;
    void placeVertex(KoDbMlineVertex& vertex, const KoGePoint3d& point, const KoGeVector3d& direction,
                     double miterAngle, bool last) const;
    static void shiftBreaks(KoDbMlineVertex& vertex, double delta, bool last, bool lastOnly);
    void trimBreaksToSegment(int vertex, int next);
    static void insertBreak(KoDbMlineVertex& vertex, int element, double value);
    static void clearBreaks(KoDbMlineVertex& vertex);
    /// Puts the breaks of every element in order along the path, from vertex `from` on; past `to` (when not
    /// negative) only as far as something changes.
    void normalizeBreaks(int from = 0, int to = -1);
    void fitEndVertices();

    // Filing.

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
};

namespace kodb {

/// Whether a value counts as zero for the multiline's parameters.
bool isNearZero(double value);
/// The angle of the miter between an incoming and an outgoing direction, both given as angles.
double miterBisectorAngle(double incoming, double outgoing);

/// Holds the style cache for the time of one multiline operation: the outermost holder closes the cached style
/// when it ends, so that no style stays open for read between operations.
class MlineStyleUse
{
public:
    MlineStyleUse();
    ~MlineStyleUse();
    MlineStyleUse(const MlineStyleUse&) = delete;
    MlineStyleUse& operator=(const MlineStyleUse&) = delete;
};

/// The style that a multiline's style id stands for, opened for read and kept in the cache: the style itself
/// when the id's database lists it, else the dictionary entry of its name, else "Standard"; for the null id the
/// working database's "Standard". Null, with the cache emptied, when none can be opened.
const KoDbMlineStyle* cachedMlineStyle(KoDbObjectId styleId);

} // namespace kodb
