#pragma once

// The grips that solids, surfaces and history primitives share: the orientation tests against the current view,
// the drawings of the grips and the drag ratio as the user sees it.

#include <kodb/database/entities/grip_data.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

struct ShPrimitiveAppData;

namespace kodb {

/// Whether the grips of a direction can be used in the current view: in plane mode unless the plane across the
/// direction is seen within 10 degrees of edge-on, in axis mode unless the direction is seen within 10 degrees of
/// end-on. False without a current view.
bool isGripDirectionUsable(const KoGeVector3d& direction, bool planeMode);
/// The current view's horizontal and vertical screen directions, for a grip whose plane cannot be used; without a
/// view, x and x × the view direction given.
void screenFrame(const KoGeVector3d& x, const KoGeVector3d& viewDirection, KoGeVector3d& first, KoGeVector3d& second);
/// How far an offset from B carries the point B along the line from A, measured on the screen: eInvalidInput
/// without a current view, for a degenerate line, or for a ratio the caller does not allow.
Tarn::ErrorStatus gripDragRatioInView(const KoGePoint3d& a, const KoGePoint3d& b, const KoGeVector3d& offset,
                                      double& ratio, bool allowNegative, bool allowZero);

/// A filled square, or a triangle pointing along the first direction, in the plane of the grip's two directions.
void drawSquareGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
                    const KoGePoint3d& imagePoint, std::int32_t gripSize);
void drawTriangleGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
                      const KoGePoint3d& imagePoint, std::int32_t gripSize);

/// The grips of a solid's sub-entities, in the grip's plane and sized in pixels: an ellipse for a face, a bar
/// along the first direction for an edge, an ellipse with a smaller outline for a vertex. The grey outline is
/// drawn only for a grip at rest in a working drawing that fills.
void drawFaceGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
                  const KoGePoint3d& imagePoint, std::int32_t gripSize);
void drawEdgeGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
                  const KoGePoint3d& imagePoint, std::int32_t gripSize);
void drawVertexGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
                    const KoGePoint3d& imagePoint, std::int32_t gripSize);
/// The tool tip of a solid's face, edge or vertex grip.
const char16_t* subentGripToolTip(KoDbGripData* grip);

/// The application data of the grips an object handed out, each kept once and deleted with the list or when the
/// host is done with the grips.
class GripDataList
{
public:
    GripDataList() = default;
    GripDataList(const GripDataList&) = delete;
    GripDataList& operator=(const GripDataList&) = delete;
    ~GripDataList() { clear(); }

    /// Takes the record unless it is already kept; false, with the record left to the caller, when the list has no
    /// room for it.
    [[nodiscard]] bool keep(ShPrimitiveAppData* data);
    bool holds(const ShPrimitiveAppData* data) const;
    std::int32_t length() const { return mData.length(); }
    /// Deletes every record.
    void clear();
    /// Deletes the records kept after the list had the length given, as a hand-out that is taken back must.
    void dropFrom(std::int32_t length);
    /// Deletes the records of a grip index, the last first.
    void removeIndex(std::uint32_t gripIndex);

private:
    KoArray<ShPrimitiveAppData*> mData{0, 8};
};

} // namespace kodb
