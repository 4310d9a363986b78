#pragma once

// The state of the parameter kinds.

#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>

#include "parametric/dynblocks/elements/element_imp.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

/// Which connection of which node feeds one of a parameter's connections, by node id in ascending order.
using KoDbConnectionMap = std::map<std::uint32_t, KoString>;

class KoDbImpBlock1PtParameter : public KoDbImpBlockParameter
{
public:
    explicit KoDbImpBlock1PtParameter(KoDbBlock1PtParameter* owner) : KoDbImpBlockParameter(owner) {}

    std::uint32_t gripId = 0;
    KoDbConnectionMap updatedX;
    KoDbConnectionMap updatedY;
    KoGePoint3d point;
    KoGePoint3d updatedPoint;
    KoGePoint3d definitionPoint;
    /// Set while the definition is transformed as a whole: the grip keeps its offset from the point.
    bool transforming = false;
};

class KoDbImpBlock2PtParameter : public KoDbImpBlockParameter
{
public:
    /// The definition points of a new parameter, which mean that they were not yet set.
    static constexpr double kUnsetBase = 2.2250738585072014e-308;
    static constexpr double kUnsetEnd = 1.7976931348623157e308;
    enum Feed : std::size_t {
        kBaseX = 0,
        kBaseY = 1,
        kEndX = 2,
        kEndY = 3,
    };

    explicit KoDbImpBlock2PtParameter(KoDbBlock2PtParameter* owner) : KoDbImpBlockParameter(owner) {}

    std::array<std::uint32_t, 4> gripIds{};
    /// "UpdatedBaseX", "UpdatedBaseY", "UpdatedEndX" and "UpdatedEndY".
    std::array<KoDbConnectionMap, 4> feeds;
    std::int32_t baseLocation = 0;
    /// Set while "Origin" moves the updated points: the current ones stay.
    bool movingOrigin = false;
    KoGePoint3d basePoint;
    KoGePoint3d endPoint;
    KoGePoint3d updatedBasePoint;
    KoGePoint3d updatedEndPoint;
    KoGePoint3d definitionBasePoint{kUnsetBase, kUnsetBase, 0.0};
    KoGePoint3d definitionEndPoint{kUnsetEnd, kUnsetEnd, 0.0};
    KoGeVector3d normal{0.0, 0.0, -1.0};
    bool transforming = false;
};

namespace kodb::dynblocks {

inline KoDbImpBlock1PtParameter* impOf(const KoDbBlock1PtParameter* parameter)
{
    return static_cast<KoDbImpBlock1PtParameter*>(parameter->imp());
}

inline KoDbImpBlock2PtParameter* impOf(const KoDbBlock2PtParameter* parameter)
{
    return static_cast<KoDbImpBlock2PtParameter*>(parameter->imp());
}

} // namespace kodb::dynblocks

class KoDbImpBlockLinearParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockLinearParameter(KoDbBlockLinearParameter* owner) : KoDbImpBlock2PtParameter(owner) {}

    KoDbBlockParamValueSet valueSet;
    KoString distanceName;
    KoString distanceDescription;
    /// How far the dimension of the authoring entity stands off the line.
    double offset = 0.0;
};

class KoDbImpBlockPolarParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockPolarParameter(KoDbBlockPolarParameter* owner) : KoDbImpBlock2PtParameter(owner)
    {
        angleValueSet.setAngular(true);
    }

    /// With the current base point it fixes the line from which the angle is measured.
    KoGePoint3d baseAnglePoint;
    KoDbBlockParamValueSet distanceValueSet;
    KoDbBlockParamValueSet angleValueSet;
    KoString distanceName;
    KoString angleName;
    KoString distanceDescription;
    KoString angleDescription;
    /// The text that toolTipString last built; emptied when a description changes.
    mutable KoString toolTip;
    double offset = 0.0;
};

class KoDbImpBlockXYParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockXYParameter(KoDbBlockXYParameter* owner) : KoDbImpBlock2PtParameter(owner) {}

    KoDbBlockParamValueSet xValueSet;
    KoDbBlockParamValueSet yValueSet;
    KoString vertName;
    KoString horzName;
    KoString vertDescription;
    KoString horzDescription;
    mutable KoString toolTip;
    // Both writers file the offsets, so a new parameter starts them at a value of its own.
    double xOffset = 0.0;
    double yOffset = 0.0;
};

class KoDbImpBlockPointParameter : public KoDbImpBlock1PtParameter
{
public:
    explicit KoDbImpBlockPointParameter(KoDbBlockPointParameter* owner) : KoDbImpBlock1PtParameter(owner) {}

    KoGePoint3d definitionLabelPoint;
    KoString positionName;
    KoString positionDescription;
};

class KoDbImpBlockBasepointParameter : public KoDbImpBlock1PtParameter
{
public:
    explicit KoDbImpBlockBasepointParameter(KoDbBlockBasepointParameter* owner) : KoDbImpBlock1PtParameter(owner) {}
};

class KoDbImpBlockRotationParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockRotationParameter(KoDbBlockRotationParameter* owner) : KoDbImpBlock2PtParameter(owner)
    {
        valueSet.setAngular(true);
    }

    KoGePoint3d baseAnglePoint;
    KoGePoint3d definitionBaseAnglePoint;
    KoDbBlockParamValueSet valueSet;
    KoString angleName;
    KoString angleDescription;
    double offset = 0.0;
};

class KoDbImpBlockFlipParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockFlipParameter(KoDbBlockFlipParameter* owner) : KoDbImpBlock2PtParameter(owner) {}

    KoString flipLabel;
    KoString flipLabelDescription;
    KoString baseStateLabel;
    KoString flippedStateLabel;
    KoGePoint3d definitionLabelPoint;
    /// The one node that feeds "UpdatedFlip", and the name of its connection.
    std::uint32_t connectedNode = 0;
    KoString connectedName;
    std::uint32_t updatedFlipState = 0;
    std::uint32_t flipState = 0;
};

class KoDbImpBlockAlignmentParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockAlignmentParameter(KoDbBlockAlignmentParameter* owner) : KoDbImpBlock2PtParameter(owner) {}

    bool alignPerpendicular = true;
    /// Set while the parameter leaves its graph because its grip was erased.
    bool erasingForGrip = false;
};

/// One visibility state: the entities it shows and the elements that stay active in it.
class KoDbImpBlockVisibilitySet
{
public:
    KoString name;
    std::vector<KoDbObjectId> visibleEntities;
    std::vector<KoDbObjectId> visibleElements;
};

class KoDbImpBlockVisibilityParameter : public KoDbImpBlock1PtParameter
{
public:
    explicit KoDbImpBlockVisibilityParameter(KoDbBlockVisibilityParameter* owner) : KoDbImpBlock1PtParameter(owner) {}

    using State = KoDbImpBlockVisibilitySet;

    bool initialized = false;
    KoString label;
    KoString description;
    std::int32_t currentState = -1;
    std::vector<KoDbObjectId> blockEntities;
    std::vector<State> states;
};

class KoDbImpBlockLookupParameter : public KoDbImpBlock1PtParameter, public KoDbBlockLookupEnumInfo
{
public:
    explicit KoDbImpBlockLookupParameter(KoDbBlockLookupParameter* owner)
        : KoDbImpBlock1PtParameter(owner), mParameter(owner)
    {}

    /// The distinct texts of the parameter's column, the current value among them.
    Tarn::ErrorStatus getValueList(KoArray<KoDbEvalVariant>& values) const override;
    /// Whether the column may be set, driving the table backwards.
    bool isSettable() const override;
    /// The distinct texts of the column in row order, and its unmatched value when asked.
    Tarn::ErrorStatus allowedValues(KoArray<KoDbEvalVariant>& values, bool withUnmatched) const;

    KoString label;
    KoString description;
    /// The node of the lookup action whose output column the parameter shows; 0 until one connects.
    std::uint32_t lookupActionNode = 0;
    /// A reference's value; never filed with the definition.
    KoString lookupValue;

private:
    KoDbBlockLookupParameter* mParameter;
};
