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
