#pragma once

// The state of the authoring entities of parameters.

#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "parametric/dynblocks/elements/element_imp.h"

#include <memory>

class KoAeParamDimStyleUtil;
class KoDbAlignedDimension;

class KoDbImpBlock1PtParameterEntity : public KoDbImpBlockParameterEntity
{
public:
    explicit KoDbImpBlock1PtParameterEntity(KoDbBlock1PtParameterEntity* owner) : KoDbImpBlockParameterEntity(owner) {}

    KoGePoint3d definitionPoint;
};

class KoDbImpBlock2PtParameterEntity : public KoDbImpBlockParameterEntity
{
public:
    explicit KoDbImpBlock2PtParameterEntity(KoDbBlock2PtParameterEntity* owner) : KoDbImpBlockParameterEntity(owner) {}

    /// A new entity spans the whole plane until its parameter gives it points.
    KoGePoint3d definitionBasePoint{2.2250738585072014e-308, 2.2250738585072014e-308, 0.0};
    KoGePoint3d definitionEndPoint{1.7976931348623157e308, 1.7976931348623157e308, 0.0};
    KoDbBlock2PtParameter::ParameterBaseLocation baseLocation = KoDbBlock2PtParameter::kBaseLocationStart;
};

namespace kodb::dynblocks {

/// Whether a label may replace the present one of a parameter entity: the same label without regard to case at
/// once; an empty label or "<>" is eInvalidInput; a label that another parameter of the element's graph publishes
/// eInvalidKey.
Tarn::ErrorStatus checkEntityLabel(const KoDbBlockElementEntity* entity, const KoString& present,
                                   const KoString& label);
/// Opens the element paired with the entity for read; null when it cannot be found. The caller closes it.
KoDbBlockElement* openPairedElement(const KoDbBlockElementEntity* entity);

} // namespace kodb::dynblocks

/// The dimension that a distance parameter entity draws, and the style utility of the block editor's parameter
/// dimensions that it is drawn with, made on the first drawing.
struct DistanceDimension
{
    DistanceDimension();
    ~DistanceDimension();
    DistanceDimension(const DistanceDimension&) = delete;
    DistanceDimension& operator=(const DistanceDimension&) = delete;

    std::unique_ptr<KoDbAlignedDimension> dimension;
    std::unique_ptr<KoAeParamDimStyleUtil> style;
};

class KoDbImpBlockLinearParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockLinearParameterEntity(KoDbBlockLinearParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {}

    KoDbBlockParamValueSet valueSet;
    KoString distanceName;
    KoString distanceDescription;
    double offset = 0.0;
    DistanceDimension drawn;
};

class KoDbImpBlockPolarParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockPolarParameterEntity(KoDbBlockPolarParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {
        angleValueSet.setAngular(true);
    }

    KoDbBlockParamValueSet distanceValueSet;
    KoDbBlockParamValueSet angleValueSet;
    KoString distanceName;
    KoString angleName;
    KoString distanceDescription;
    KoString angleDescription;
    double offset = 0.0;
    DistanceDimension drawn;
};

class KoDbImpBlockXYParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockXYParameterEntity(KoDbBlockXYParameterEntity* owner) : KoDbImpBlock2PtParameterEntity(owner) {}

    KoDbBlockParamValueSet xValueSet;
    KoDbBlockParamValueSet yValueSet;
    KoString horzName;
    KoString vertName;
    KoString horzDescription;
    KoString vertDescription;
    double xOffset = 0.0;
    double yOffset = 0.0;
    /// The two dimensions drawn, horizontal along the side through the base point and vertical along the side
    /// through the end point; both draw in the style of the first, the second has none of its own.
    DistanceDimension horizontal;
    DistanceDimension vertical;
};

class KoDbImpBlockPointParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockPointParameterEntity(KoDbBlockPointParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}

    KoGePoint3d definitionLabelPoint;
    KoString positionName;
    KoString positionDescription;
};

class KoDbImpBlockBasepointParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockBasepointParameterEntity(KoDbBlockBasepointParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}
};

class KoDbImpBlockRotationParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockRotationParameterEntity(KoDbBlockRotationParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {
        valueSet.setAngular(true);
    }

    KoDbBlockParamValueSet valueSet;
    KoString angleName;
    KoString angleDescription;
    KoGePoint3d definitionBaseAnglePoint;
    double offset = 0.0;
};

class KoDbImpBlockFlipParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockFlipParameterEntity(KoDbBlockFlipParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {}

    KoString flipLabel;
    KoString flipLabelDescription;
    KoString baseStateLabel;
    KoString flippedStateLabel;
    KoGePoint3d definitionLabelPoint;
};

class KoDbImpBlockAlignmentParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockAlignmentParameterEntity(KoDbBlockAlignmentParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {}
    bool alignPerpendicular = true;
};

class KoDbImpBlockVisibilityParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockVisibilityParameterEntity(KoDbBlockVisibilityParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}
    KoString name;
    KoString description;
};

class KoDbImpBlockLookupParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockLookupParameterEntity(KoDbBlockLookupParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}
    KoString name;
    KoString description;
};

namespace kodb::dynblocks {

/// Where the dimension line of a distance entity passes: the offset across the middle of the line between the
/// definition points.
KoGePoint3d dimensionLinePoint(const KoDbBlock2PtParameterEntity* entity, double offset);
/// The corners of an XY entity's rectangle beside its definition points, (end x, base y) and (base x, end y), and
/// the points that its horizontal and vertical dimension lines pass through.
struct XYDimensionPoints
{
    KoGePoint3d p;
    KoGePoint3d q;
    KoGePoint3d horizontalLine;
    KoGePoint3d verticalLine;
};
XYDimensionPoints xyDimensionPoints(const KoDbBlockXYParameterEntity* entity, double xOffset, double yOffset);

} // namespace kodb::dynblocks
