#pragma once

#include <kodb/database/entities/grip_data.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

class KoDbAnnotationScale;
class KoDbEntity;
class KoDbObjectContext;
class KoDbObjectId;
class KoGiViewportDraw;

/// The application data of a grip that belongs to one annotation scale of an annotative entity: the entity hands
/// out one such grip per representation, and the grip is drawn only where that representation is. The entity
/// that made the record owns it; the record owns its scale.
class KODB_API AnnotationGripAppData
{
public:
    AnnotationGripAppData();
    virtual ~AnnotationGripAppData();
    AnnotationGripAppData(const AnnotationGripAppData&) = delete;
    AnnotationGripAppData& operator=(const AnnotationGripAppData&) = delete;

    /// The entity's number for the grip; -1 when it has given none.
    std::int32_t index = -1;
    KoGePoint3d point;
    /// The scale of the representation the grip belongs to; null for a grip that is not tied to one.
    std::unique_ptr<KoDbAnnotationScale> scale;
    /// A value of the entity's own (the kind of the grip, say).
    std::int32_t value = 0;
    /// The grip belongs to the entity's default representation, which stands in for every scale that the entity
    /// has no representation of.
    bool isDefault = false;
};

/// The application data of a grip drawn as a triangle pointing along a direction in the plane of the block that
/// holds it.
class KODB_API AnnotationArrowGripAppData : public AnnotationGripAppData
{
public:
    AnnotationArrowGripAppData();
    ~AnnotationArrowGripAppData() override;

    /// The direction the triangle points to and the transform of the block that holds the grip.
    KoGeVector3d direction = KoGeVector3d::kXAxis;
    KoGeMatrix3d blockTransform;
    /// The grip shows also in a viewport whose scale the entity has no representation of.
    bool showWithoutViewportScale = false;
    /// No extra drawing while the grip is hovered.
    bool suppressHover = false;
};

/// A new record of the grip: the index, the point, a copy of the context as an annotation scale (none when the
/// context is null or not an annotation scale) and whether it is the default representation.
KODB_API AnnotationGripAppData* createAnnoAppData(std::int32_t index, const KoGePoint3d& point,
                                                  const KoDbObjectContext* context, bool isDefault);

/// Hands out a grip for the record: new grip data at the record's point, with the record as application data,
/// drawn by kodbDrawAnnotationGripSquare and marked as drawn per scale (flag value 0x100). The grip data go to the
/// grips (the caller's grip framework owns them), the record to the entity's list of its records. When either list
/// finds no room, neither takes anything and the record stays the caller's: the grips are as long as before.
KODB_API void appendToAnnoArrays(KoArray<AnnotationGripAppData*>& appData, KoArray<KoDbGripData*>& grips,
                                 AnnotationGripAppData* data);

/// The viewport-draw callback of annotation-scale grips: a square facing the viewer, or lying in the plane that
/// the host's grip orientation gives the entity, drawn only where the grip's scale is the one shown (in a layout
/// viewport its scale, in model space the current annotation scale, unless everything annotative is shown).
/// For draw type 0, with FILLMODE on, a grey outline follows.
KODB_API void kodbDrawAnnotationGripSquare(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                                           std::int32_t drawType, const KoGePoint3d& imagePoint, std::int32_t gripSize);

/// The viewport-draw callback of grips whose application data are an AnnotationArrowGripAppData: a triangle
/// pointing along the grip's direction. Only in a layout is it drawn per scale.
KODB_API void kodbDrawAnnotationGripTriangle(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                                             std::int32_t drawType, const KoGePoint3d& imagePoint,
                                             std::int32_t gripSize);

/// Whether a grip of the entity shows in the layout viewport being drawn: when the viewport's annotation scale
/// is the grip's; or, where every annotative object is shown (by the viewport or by the entity's own setting),
/// when the entity has no representation of that scale and the grip is of its default representation. False
/// when something is missing or the viewport does not open.
KODB_API bool kodbIsAnnotationGripVisibleInViewport(KoDbEntity* entity, KoGiViewportDraw* draw,
                                                    const AnnotationGripAppData* data);
