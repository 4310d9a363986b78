#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "objects/scales/context_data_imp.h"
#include "text/editor/layout/columns.h"

#include <memory>

/// The placement of an MText at one scale.
struct KoDbMTextPlacement
{
    std::int32_t attachment = KoDbMText::kTopLeft;
    KoGeVector3d direction = KoGeVector3d::kXAxis;
    KoGePoint3d location;
    double definedWidth = 0.0;
    double definedHeight = 0.0;
    double actualWidth = 0.0;
    double actualHeight = 0.0;
};

class KoDbImpMTextObjectContextData : public KoDbImpAnnotScaleObjectContextData
{
public:
    explicit KoDbImpMTextObjectContextData(KoDbMTextObjectContextData* owner)
        : KoDbImpAnnotScaleObjectContextData(owner)
    {}

    KoDbMTextPlacement values;
    /// Null without columns.
    std::unique_ptr<kodb::text::TextEditorColumns> columns;
};

class KoDbDatabase;

namespace kodb {

/// The angle of the data's direction in the plane of the normal, measured from the x axis of the current user
/// coordinate system of the drawing (of the working drawing for null): that of the drawing of the text that holds
/// the data, which the data themselves may not know.
double mtextDataRotation(const KoDbMTextObjectContextData& data, const KoGeVector3d& normal,
                         const KoDbDatabase* drawing);
/// Sets the data's direction to the angle in the plane of the normal, measured as mtextDataRotation measures it.
Tarn::ErrorStatus setMTextDataDirFromAngle(KoDbMTextObjectContextData& data, double angle, const KoGeVector3d& normal,
                                           const KoDbDatabase* drawing);

} // namespace kodb
