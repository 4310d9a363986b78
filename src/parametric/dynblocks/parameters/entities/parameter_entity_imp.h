#pragma once

// The state of the authoring entities of parameters.

#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "parametric/dynblocks/elements/element_imp.h"

#include <memory>

class KoAeLineTypeUtil;
class KoAeParamDimStyleUtil;
class KoAePointParamDimStyleUtil;
class KoAeRotationParamDimStyleUtil;
class KoAeTextStyleUtil;
class KoDb3PointAngularDimension;
class KoDbAlignedDimension;
class KoDbMText;
class KoDbOrdinateDimension;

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
/// Gives an entity being made its element name and definition point.
void placeOnePointEntity(KoDbBlock1PtParameterEntity* entity, const KoString& name, const KoGePoint3d& point);
/// Gives an entity being made its element name and definition base and end points, unchecked.
void placeTwoPointEntity(KoDbBlock2PtParameterEntity* entity, const KoString& name, const KoGePoint3d& base,
                         const KoGePoint3d& end);
/// Opens the element paired with the entity for read; null when it cannot be found. The caller closes it.
KoDbBlockElement* openPairedElement(const KoDbBlockElementEntity* entity);
/// Whether the host asks the parameter entities to show the allowed values of their sets.
bool valueSetsShown();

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

/// The ordinate dimension that a point parameter entity draws from its point to its label point, made with the
/// entity, and the style utility of point dimensions, made on the first drawing.
struct OrdinateLabel
{
    OrdinateLabel();
    ~OrdinateLabel();
    OrdinateLabel(const OrdinateLabel&) = delete;
    OrdinateLabel& operator=(const OrdinateLabel&) = delete;

    std::unique_ptr<KoDbOrdinateDimension> dimension;
    std::unique_ptr<KoAePointParamDimStyleUtil> style;
};

/// The angular dimension of a rotation parameter entity, made with the entity; the style of rotation dimensions
/// and the authoring linetype of its circle, made on the first drawing.
struct AngularLabel
{
    AngularLabel();
    ~AngularLabel();
    AngularLabel(const AngularLabel&) = delete;
    AngularLabel& operator=(const AngularLabel&) = delete;

    std::unique_ptr<KoDb3PointAngularDimension> dimension;
    std::unique_ptr<KoAeRotationParamDimStyleUtil> style;
    std::unique_ptr<KoAeLineTypeUtil> lineType;
};

/// The text through which a parameter entity writes its label, made with the entity, and the hidden text style
/// it is written in, made on the first drawing.
struct LabelText
{
    LabelText();
    ~LabelText();
    LabelText(const LabelText&) = delete;
    LabelText& operator=(const LabelText&) = delete;

    std::unique_ptr<KoDbMText> text;
    std::unique_ptr<KoAeTextStyleUtil> style;
};

/// The authoring linetype that a parameter entity draws its line with, made on the first drawing.
struct AuthoringLine
{
    AuthoringLine();
    ~AuthoringLine();
    AuthoringLine(const AuthoringLine&) = delete;
    AuthoringLine& operator=(const AuthoringLine&) = delete;

    std::unique_ptr<KoAeLineTypeUtil> lineType;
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
    OrdinateLabel drawn;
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
    AngularLabel drawn;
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
    AuthoringLine line;
    LabelText label;
};

class KoDbImpBlockAlignmentParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockAlignmentParameterEntity(KoDbBlockAlignmentParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {}
    bool alignPerpendicular = true;
    AuthoringLine line;
};

class KoDbImpBlockVisibilityParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockVisibilityParameterEntity(KoDbBlockVisibilityParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}
    KoString name;
    KoString description;
    LabelText label;
};

class KoDbImpBlockLookupParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockLookupParameterEntity(KoDbBlockLookupParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}
    KoString name;
    KoString description;
    LabelText label;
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
/// Turns a point entity's dimension to the coordinate that its label point reads: x for a label above or below
/// the point, else y.
void chooseOrdinateAxis(KoDbImpBlockPointParameterEntity* imp);

} // namespace kodb::dynblocks
