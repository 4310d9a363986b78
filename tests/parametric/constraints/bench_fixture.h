/*
 * Gives constraint tests a group to fill by hand. The constructor puts an empty group in a drawing
 * and keeps it open for write; the helpers then add geometry nodes, write their shapes straight
 * into the implementation objects and connect constraints to them by node id. A dimension gets its
 * number from a variable, through a value dependency.
 */
#pragma once

// A constraint group in a drawing whose geometry is its own (no entities), for the tests of nodes and constraints.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/assoc_variable.h>
#include <kodb/parametric/constraints/assoc_2d_constraint_group.h>
#include <kodb/parametric/constraints/constrained_curves.h>

#include "parametric/assoc/assoc_fixture.h"
#include "parametric/constraints/group_imp.h"

#include <gtest/gtest.h>

namespace kodb::test {

/// A group in a drawing, with geometry of its own (no entities) and variables that drive its dimensions.
class Bench : public ::testing::Test
{
protected:
    // The group is closed after it is added and opened again through the member pointer, which
    // holds it open until a test closes it or the fixture ends. imp points into the open group, so
    // a test that makes the group read its nodes anew must fetch it again.
    Bench()
    {
        auto* made = new KoDbAssoc2dConstraintGroup;
        EXPECT_EQ(drawing.addKoDbObject(groupId, made), Tarn::eOk);
        (void)made->close();
        EXPECT_EQ(group.open(groupId, KoDb::kForWrite), Tarn::eOk);
        imp = group->groupImp();
    }

    template <typename Public>
    Public* add(Public* geometry)
    {
        EXPECT_EQ(imp->addGeometryNode(static_cast<KoImpConstrainedGeometry*>(geometry->imp()), geometry), Tarn::eOk);
        return geometry;
    }

    // The coordinates are written once the node is in the group, so adding it sees the default
    // position. z is 0, as for the other shapes here.
    KoConstrainedPoint* point(double x, double y)
    {
        auto* p = add(new KoConstrainedPoint);
        static_cast<KoImpConstrainedPoint*>(p->imp())->position = KoGePoint3d(x, y, 0);
        return p;
    }

    KoConstrainedLine* line(double x, double y, double dx, double dy)
    {
        auto* l = add(new KoConstrainedLine);
        static_cast<KoImpConstrainedLine*>(l->imp())->line = KoGeLine3d(KoGePoint3d(x, y, 0), KoGeVector3d(dx, dy, 0));
        return l;
    }

    KoConstrainedCircle* circle(double x, double y, double r)
    {
        auto* c = add(new KoConstrainedCircle);
        static_cast<KoImpConstrainedCircle*>(c->imp())->circle =
            KoGeCircArc3d(KoGePoint3d(x, y, 0), KoGeVector3d::kZAxis, r);
        return c;
    }

    // Returns the id of the dependency, not of the variable. Each call makes a new pair, so two
    // calls with the same number give different ids.
    KoDbObjectId valueDependency(double value)
    {
        auto* variable = new KoDbAssocVariable;
        KoDbObjectId variableId;
        EXPECT_EQ(drawing.addKoDbObject(variableId, variable), Tarn::eOk);
        EXPECT_EQ(variable->setValue(KoDbEvalVariant(value)), Tarn::eOk);
        (void)variable->close();
        auto* dependency = new KoDbAssocValueDependency;
        KoDbObjectId id;
        EXPECT_EQ(drawing.addKoDbObject(id, dependency), Tarn::eOk);
        EXPECT_EQ(dependency->attachToObject(variableId), Tarn::eOk);
        (void)dependency->close();
        return id;
    }

    /// A constraint of the kind joined to the geometries in the group without the solver's trial, to test it.
    template <typename Imp>
    Imp* join(KoGeomConstraint* constraint, const GeometryList& geometries)
    {
        auto* c = static_cast<Imp*>(constraint->imp());
        // The constraint joins the group before it is connected, and the geometries must be nodes
        // already, since connectNode goes by their ids.
        EXPECT_EQ(imp->addGroupNode(constraint), Tarn::eOk);
        for (KoImpConstrainedGeometry* g : geometries)
            EXPECT_EQ(c->connectNode(g->nodeId), Tarn::eOk);
        return c;
    }

    static KoImpConstrainedGeometry* of(KoConstrainedGeometry* g)
    {
        return static_cast<KoImpConstrainedGeometry*>(g->imp());
    }

    AssocHost host;
    // Declared before group, so that the group is closed before the drawing is destroyed.
    KoDbDatabase drawing;
    KoDbObjectId groupId;
    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group;
    KoDbImpAssoc2dConstraintGroup* imp = nullptr;
};

} // namespace kodb::test
