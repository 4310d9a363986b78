#pragma once

// What the module's tests share: a use of the real modeler for each test, bodies that delete themselves, and
// the measures the tests compare with formulas.

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "entities/modeler_base/modeler_calls.h"
#include "support/modeler_use.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kodb::test {

/// A use of the modeler for each test of the module.
class SolidModelerTest : public ModelerUseTest
{};

/// A body of the modeler that is deleted when it goes.
class OwnedBody
{
public:
    OwnedBody() = default;
    explicit OwnedBody(BODY* body) : mBody(body) {}
    ~OwnedBody() { reset(); }
    OwnedBody(const OwnedBody&) = delete;
    OwnedBody& operator=(const OwnedBody&) = delete;

    BODY*& out()
    {
        reset();
        return mBody;
    }
    BODY* get() const { return mBody; }
    /// Gives the body up, for an operation that consumes it.
    BODY* release()
    {
        BODY* body = mBody;
        mBody = nullptr;
        return body;
    }
    ENTITY* entity() const { return reinterpret_cast<ENTITY*>(mBody); }
    void reset()
    {
        if (mBody)
            (void)kodb::modelerDeleteEntity(entity());
        mBody = nullptr;
    }

private:
    BODY* mBody = nullptr;
};

struct MassProps
{
    double volume = 0.0;
    KoGePoint3d centroid;
    double moments[3] = {};
    double products[3] = {};
    double principal[3] = {};
    KoGeVector3d axes[3];
    KoGePoint3d box[2];
};

inline MassProps massProps(BODY* body)
{
    MassProps props;
    EXPECT_EQ(kodb::modelerBodyMassProps(body, props.volume, props.centroid, props.moments, props.products,
                                         props.principal, props.axes, props.box),
              Tarn::eOk);
    return props;
}

inline double area(BODY* body)
{
    double value = -1.0;
    EXPECT_EQ(kodb::modelerGetArea(reinterpret_cast<ENTITY*>(body), value), Tarn::eOk);
    return value;
}

/// The numbers of faces, edges and vertices of a body.
struct Counts
{
    std::int32_t faces = 0;
    std::int32_t edges = 0;
    std::int32_t vertices = 0;
    bool operator==(const Counts&) const = default;
};

Counts counts(BODY* body);

} // namespace kodb::test
