#pragma once

// What the tests of solids and regions share: a use of the real modeler for each test, commands that undo takes
// back, and the measures of a solid.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>

#include "database/undo/undo_controller_imp.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "support/drawing_helpers.h"
#include "support/modeler_use.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kodb::test {

/// A use of the modeler for a test, with commands that undo takes back.
class SolidTest : public ModelerUseTest
{
protected:
    static KoDbImpUndoController& controller(KoDbDatabase& database)
    {
        return *static_cast<KoDbImpUndoController*>(database.undoController());
    }
    /// Starts a command that undo takes back as one.
    static void startCommand(KoDbDatabase& database)
    {
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        controller(database).writeControl(KoDbImpUndoController::kCommand);
    }
};

inline double volumeOf(const KoDb3dSolid& solid)
{
    double volume = -1.0;
    KoGePoint3d centroid;
    double moments[3];
    double products[3];
    double principal[3];
    KoGeVector3d axes[3];
    double radii[3];
    KoDbExtents extents;
    EXPECT_EQ(solid.getMassProp(volume, centroid, moments, products, principal, axes, radii, extents), Tarn::eOk);
    return volume;
}

/// The numbers of faces, edges and vertices, as "f/e/v".
inline std::string topologyOf(const KoDbEntity& entity)
{
    const auto* geometry = static_cast<const KoDbImpModelerGeometry*>(entity.imp());
    std::string text;
    for (KoDb::SubentType type : {KoDb::kSubentFace, KoDb::kSubentEdge, KoDb::kSubentVertex}) {
        int count = 0;
        if (geometry->startIter(type) == Tarn::eOk)
            for (KoDbSubentId id = geometry->nextSubentId(type); id.type() != KoDb::kSubentNone;
                 id = geometry->nextSubentId(type))
                ++count;
        text += (text.empty() ? "" : "/") + std::to_string(count);
    }
    return text;
}

/// The volume of the solid that the id names; -1 when it does not open as one.
inline double volumeAt(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return -1.0;
    const double volume = KoDb3dSolid::cast(object) ? volumeOf(*KoDb3dSolid::cast(object)) : -1.0;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return volume;
}

/// The ids of the faces or edges of an entity's body, in the body's order.
inline std::vector<KoDbSubentId> subentsOf(const KoDbEntity& entity, KoDb::SubentType type)
{
    const auto* geometry = static_cast<const KoDbImpModelerGeometry*>(entity.imp());
    std::vector<KoDbSubentId> ids;
    if (geometry->startIter(type) == Tarn::eOk)
        for (KoDbSubentId id = geometry->nextSubentId(type); id.type() != KoDb::kSubentNone;
             id = geometry->nextSubentId(type))
            ids.push_back(id);
    return ids;
}

/// The one region that the closed curves bound; null after a failure, which the test has then been told of.
inline std::unique_ptr<KoDbRegion> regionOf(const std::vector<KoDbEntity*>& curves)
{
    KoArray<void*> in;
    for (KoDbEntity* curve : curves)
        in.append(curve);
    KoArray<void*> out;
    EXPECT_EQ(KoDbRegion::createFromCurves(in, out), Tarn::eOk);
    EXPECT_EQ(out.length(), 1);
    for (std::int32_t i = 1; i < out.length(); ++i)
        delete static_cast<KoDbRegion*>(out[i]);
    return std::unique_ptr<KoDbRegion>(out.length() ? static_cast<KoDbRegion*>(out[0]) : nullptr);
}

} // namespace kodb::test
