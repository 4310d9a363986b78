/*
 * Exercises a 2D constraint group on a small drawing of three lines: solving, refusing
 * constraints, saving and reading, undo, dragging, and the solver statuses. Every test but the
 * registration one builds a Sketch, which puts the lines, the group and two dimension variables
 * into a database without solving them. A typical test then evaluates the network or the group
 * with a recording callback, changes a variable or a constraint, evaluates again and reads the
 * result back. The same state lives in the line entities, in the group's nodes and in the solver,
 * so tests compare more than one of them. Objects are opened in short blocks so that they are
 * closed before an evaluation opens them itself.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/assoc_variable.h>
#include <kodb/parametric/constraints/assoc_2d_constraint_group.h>
#include <kodb/parametric/constraints/constrained_curves.h>
#include <kodb/parametric/evaluation/eval_context.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/assoc/assoc_fixture.h"
#include "parametric/constraints/group_imp.h"
#include "parametric/constraints/solver/kit.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

namespace {

using namespace kodb::test;

// Tolerance in drawing units for a constraint to count as met. It is far below the gaps in the
// unsolved drawing, where the first line is about 4.809 long instead of 5, so an unsolved sketch
// cannot pass.
constexpr double kHolds = 1e-8;

double length(const KoDbLine& line)
{
    return line.startPoint().distanceTo(line.endPoint());
}

// Three lines drawn roughly as a right angle with a tail, tied together and dimensioned in one group.
struct Sketch
{
    // The order matters: the group needs a database id before the network can own it as an action,
    // the lines must be in the group before their end points can be looked up, and the joins and
    // dimensions use those points. Nothing is solved here, so the lines keep their rough
    // coordinates until the first evaluation.
    explicit Sketch(KoDbDatabase& drawing) : db(drawing)
    {
        // The ends miss each other on purpose: the first line stops at (4.8, 0.3) and the second
        // starts at (5.1, 0.2). The first solve therefore has to move entities, not just confirm
        // them.
        lines = {appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 0, 0}, {4.8, 0.3, 0})),
                 appendToBlock(drawing.currentSpaceId(), new KoDbLine({5.1, 0.2, 0}, {5.3, 3.1, 0})),
                 appendToBlock(drawing.currentSpaceId(), new KoDbLine({5.2, 3.0, 0}, {8, 5, 0}))};
        network = KoDbAssocNetwork::getInstanceFromDatabase(&drawing, true, KoString());
        // Once added, the group belongs to the database. It is closed straight away and from here
        // on reached through its id.
        auto* made = new KoDbAssoc2dConstraintGroup;
        EXPECT_EQ(drawing.addKoDbObject(groupId, made), Tarn::eOk);
        (void)made->close();
        {
            // This block closes the network again before dimension(), called further down in this
            // constructor, opens it for write itself.
            KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
            EXPECT_EQ(opened->addAction(groupId, true), Tarn::eOk);
        }
        // Stays open for write until the constructor ends; join(), add() and dimension() work on
        // this one reference instead of opening the group again.
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        for (const KoDbObjectId line : lines) {
            KoConstrainedGeometry* g = nullptr;
            // Each line enters the group as its edge with index 1. Nodes are pushed in the order
            // of the ids, so geometry[i] always stands for lines[i], which the tests rely on when
            // they mix both.
            EXPECT_EQ(group->addConstrainedGeometry(KoDbFullSubentPath(line, KoDb::kSubentEdge, 1), g), Tarn::eOk);
            geometry.push_back(KoConstrainedBoundedLine::cast(g));
        }
        // Chains the lines end to start: 0 to 1 and 1 to 2. The end of the last line stays untied.
        join(*group, 0, 1);
        join(*group, 1, 2);
        // Horizontal, perpendicular and a fixed start pin down the direction and place of the
        // first two lines, and the two dimensions give their lengths. With 5 and 3 the joints come
        // to (5, 0) and (5, 3), while the third line has only its start held.
        EXPECT_EQ(add(*group, KoGeomConstraint::kHorizontal, {geometry[0]}), Tarn::eOk);
        EXPECT_EQ(add(*group, KoGeomConstraint::kPerpendicular, {geometry[0], geometry[1]}), Tarn::eOk);
        EXPECT_EQ(add(*group, KoGeomConstraint::kFixed, {point(0, KoConstrainedImplicitPoint::kStartImplicit)}),
                  Tarn::eOk);
        width = dimension(*group, 0, 5.0);
        height = dimension(*group, 1, 3.0);
    }

    // Searches the implicit points of one line for the given type. If none matches it records a
    // test failure and returns null, but the test runs on, so a caller may pass that null further.
    KoConstrainedImplicitPoint* point(int line, KoConstrainedImplicitPoint::ImplicitPointType type)
    {
        KoArray<KoConstrainedImplicitPoint*> points;
        geometry[static_cast<std::size_t>(line)]->getConstrainedImplicitPoints(points);
        for (int i = 0; i < points.length(); ++i)
            if (points[i]->pointType() == type)
                return points[i];
        ADD_FAILURE() << "no implicit point";
        return nullptr;
    }

    // Ties the end of line a to the start of line b. The direction counts: swapping the arguments
    // would tie the opposite ends.
    void join(KoDbAssoc2dConstraintGroup& group, int a, int b)
    {
        EXPECT_EQ(add(group, KoGeomConstraint::kCoincident,
                      {point(a, KoConstrainedImplicitPoint::kEndImplicit),
                       point(b, KoConstrainedImplicitPoint::kStartImplicit)}),
                  Tarn::eOk);
    }

    // Returns the status instead of checking it, because some tests expect a refusal. It is static
    // and takes the group as a reference, so the caller decides how long the group stays open; the
    // vector allows a braced list at the call.
    static Tarn::ErrorStatus add(KoDbAssoc2dConstraintGroup& group, KoGeomConstraint::GeomConstraintType type,
                                 std::vector<KoConstrainedGeometry*> list)
    {
        KoArray<KoConstrainedGeometry*> geometries;
        for (KoConstrainedGeometry* g : list)
            geometries.append(g);
        return group.addGeometricalConstraint(type, geometries);
    }

    /// A variable of the value and a distance between the ends of a line that follows it.
    KoDbObjectId dimension(KoDbAssoc2dConstraintGroup& group, int line, double value)
    {
        // The value is set and the variable closed before the network takes it over by id, just as
        // with the group in the constructor.
        auto* variable = new KoDbAssocVariable;
        KoDbObjectId variableId;
        EXPECT_EQ(db.addKoDbObject(variableId, variable), Tarn::eOk);
        EXPECT_EQ(variable->setValue(KoDbEvalVariant(value)), Tarn::eOk);
        (void)variable->close();
        {
            KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
            EXPECT_EQ(opened->addAction(variableId, true), Tarn::eOk);
        }
        // The dependency is the link between constraint and variable. It can attach only after the
        // variable has an id, and it must have an id of its own before the constraint can refer to
        // it.
        auto* dependency = new KoDbAssocValueDependency;
        KoDbObjectId dependencyId;
        EXPECT_EQ(db.addKoDbObject(dependencyId, dependency), Tarn::eOk);
        EXPECT_EQ(dependency->attachToObject(variableId), Tarn::eOk);
        (void)dependency->close();
        KoDistanceConstraint* made = nullptr;
        // The constraint receives the id of the dependency and not the number, so a later change
        // of the variable reaches it at the next evaluation. Both ends belong to the same line,
        // which makes the distance the length of that line.
        EXPECT_EQ(group.addDistanceConstraint(point(line, KoConstrainedImplicitPoint::kStartImplicit),
                                              point(line, KoConstrainedImplicitPoint::kEndImplicit),
                                              KoDistanceConstraint::kUndirected, dependencyId, KoDbObjectId::kNull,
                                              nullptr, nullptr, &made),
                  Tarn::eOk);
        // Hands back the variable, not the dependency or the constraint, since the variable is
        // what setValue() changes.
        return variableId;
    }

    // Evaluates the whole network, and with it the group and the variables added to it. The fatal
    // assertion only leaves this helper; the calling test goes on. No caller may hold the network
    // open at this point.
    void evaluate(RecordingCallback& callback) const
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        ASSERT_EQ(opened.status(), Tarn::eOk);
        opened->evaluate(&callback);
    }

    // Only stores the number. Callers run an evaluation afterwards before they look at the lines.
    void setValue(KoDbObjectId variableId, double value) const
    {
        KoDbObjectPointer<KoDbAssocVariable> variable(variableId, KoDb::kForWrite);
        ASSERT_EQ(variable.status(), Tarn::eOk);
        EXPECT_EQ(variable->setValue(KoDbEvalVariant(value)), Tarn::eOk);
    }

    // A reference, so the database has to outlive the sketch; the tests declare the drawing first
    // for that reason.
    KoDbDatabase& db;
    std::vector<KoDbObjectId> lines;
    KoDbObjectId network;
    KoDbObjectId groupId;
    // Pointers to nodes inside the group, in the order of lines. The sketch never deletes them,
    // and they are of use only while the group and its nodes exist.
    std::vector<KoConstrainedBoundedLine*> geometry;
    // Id of the variable that gives the length of the first line; height does the same for the
    // second.
    KoDbObjectId width;
    KoDbObjectId height;
};

// Reads the entities themselves and not the group's nodes, so it shows what a solve really wrote
// to the drawing. It takes plain ids, which lets it check a database that was read back from a
// file too. The end of the third line is left out, since its place is not determined by the
// sketch's constraints.
void expectSolved(const std::vector<KoDbObjectId>& lines, double width, double height)
{
    KoDbObjectPointer<KoDbLine> a(lines[0], KoDb::kForRead);
    KoDbObjectPointer<KoDbLine> b(lines[1], KoDb::kForRead);
    KoDbObjectPointer<KoDbLine> c(lines[2], KoDb::kForRead);
    ASSERT_EQ(a.status(), Tarn::eOk);
    EXPECT_NEAR(a->startPoint().distanceTo(KoGePoint3d(0, 0, 0)), 0, kHolds);
    EXPECT_NEAR(length(*a), width, kHolds);
    // With the start at the origin, an end at y = 0 means the line is horizontal.
    EXPECT_NEAR(a->endPoint().y, 0, kHolds);
    EXPECT_NEAR(length(*b), height, kHolds);
    EXPECT_NEAR(b->startPoint().distanceTo(a->endPoint()), 0, kHolds);
    // Equal x at both ends is the perpendicular constraint seen from the drawing: upright on a
    // horizontal first line.
    EXPECT_NEAR(b->endPoint().x - b->startPoint().x, 0, kHolds);
    EXPECT_NEAR(c->startPoint().distanceTo(b->endPoint()), 0, kHolds);
}

TEST(ConstraintGroup, SolvesItsLinesAndFollowsAChangedDimension)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    RecordingCallback callback;
    sketch.evaluate(callback);
    EXPECT_TRUE(callback.errors.empty());
    // These are the values given to dimension() in the constructor, not the lengths as drawn.
    expectSolved(sketch.lines, 5.0, 3.0);
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
        // The tail is free to turn about its joint.
        EXPECT_EQ(group->solutionStatus(true), KoDbAssoc2dConstraintGroup::kSolutionUnderDefined);
        // Status is also kept per geometry: the first line is fully held although the group as a
        // whole is not, and the third line is what leaves it under-defined.
        EXPECT_EQ(group->geometryStatus(sketch.geometry[0]), KoDbAssoc2dConstraintGroup::kSolutionWellDefined);
        EXPECT_EQ(group->geometryStatus(sketch.geometry[2]), KoDbAssoc2dConstraintGroup::kSolutionUnderDefined);
    }
    // Only the variable changes. The upright has to shift from x = 5 to x = 7 and the tail's start
    // with it, while the height stays 3.
    sketch.setValue(sketch.width, 7.0);
    sketch.evaluate(callback);
    expectSolved(sketch.lines, 7.0, 3.0);
}

TEST(ConstraintGroup, RefusesAConstraintThatWouldOverDefineIt)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
    KoArray<KoGeomConstraint*> before;
    // The list before the attempts is the reference; a refused constraint must leave no node
    // behind.
    ASSERT_EQ(group->getConstraints(before), Tarn::eOk);
    // The second line is perpendicular to a horizontal one already: vertical says it again.
    EXPECT_EQ(Sketch::add(*group, KoGeomConstraint::kVertical, {sketch.geometry[1]}), Tarn::eNotApplicable);
    // The same type on the same geometry is reported as a duplicate, with another status than a
    // new constraint that is merely redundant.
    EXPECT_EQ(Sketch::add(*group, KoGeomConstraint::kPerpendicular, {sketch.geometry[0], sketch.geometry[1]}),
              Tarn::eAlreadyInGroup);
    KoArray<KoGeomConstraint*> after;
    ASSERT_EQ(group->getConstraints(after), Tarn::eOk);
    EXPECT_EQ(after.length(), before.length());
}

TEST(ConstraintGroup, IsSavedAndReadInBothFormatsWithTheSameSolution)
{
    AssocHost host;
    TempFolder folder;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    RecordingCallback callback;
    // Solve before saving, so the files hold the solved coordinates and the lines read back can be
    // checked without evaluating them.
    sketch.evaluate(callback);
    struct Form
    {
        const char* name;
        bool exchange;
        KoDb::KoDbZsfVersion version;
    };
    // The version counts only for the three binary forms, because ztxOut() is given just the path.
    // The name goes into the file name, such as group_2004.zsf or group_exchange.ztx, so no form
    // overwrites another.
    const Form forms[] = {{"2004", false, KoDb::kZsf2004},
                          {"2007", false, KoDb::kZsf2007},
                          {"2010", false, KoDb::kZsf2010},
                          {"exchange", true, KoDb::kZsfCurrent}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::u16string path = folder.file(std::string("group_") + form.name + (form.exchange ? ".ztx" : ".zsf"));
        ASSERT_EQ(form.exchange ? drawing.ztxOut(path.c_str()) : drawing.saveAs(path.c_str(), true, form.version),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(form.exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk);
        std::vector<KoDbObjectId> lines;
        for (const KoDbObjectId line : sketch.lines) {
            KoDbObjectId id;
            // Object ids belong to one database, whereas handles are stored in the file. The lines
            // and the group are therefore found again by the handles they had in the source
            // drawing.
            ASSERT_EQ(back.getKoDbObjectId(id, false, line.handle()), Tarn::eOk);
            lines.push_back(id);
        }
        // Nothing has been evaluated in the new database yet, so these positions come straight
        // from the file.
        expectSolved(lines, 5.0, 3.0);
        KoDbObjectId groupId;
        ASSERT_EQ(back.getKoDbObjectId(groupId, false, sketch.groupId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
        ASSERT_EQ(group.status(), Tarn::eOk);
        KoArray<KoConstrainedGeometry*> geometries;
        ASSERT_EQ(group->getConstrainedGeometries(geometries), Tarn::eOk);
        EXPECT_EQ(geometries.length(), 3 + 6); // the lines and their ends
        KoArray<KoGeomConstraint*> constraints;
        ASSERT_EQ(group->getConstraints(constraints), Tarn::eOk);
        // Two coincident, one horizontal, one perpendicular, one fixed and two distances make 7;
        // the other 6 equal the number of line ends in the group. Together 13.
        EXPECT_EQ(constraints.length(), 6 + 2 + 1 + 1 + 1 + 2);
        for (int i = 0; i < constraints.length(); ++i)
            EXPECT_TRUE(static_cast<KoImpGeomConstraint*>(constraints[i]->imp())->isSatisfied()) << i;
        // The solver system is made again from the nodes read and finds the same statuses.
        group->regenDimensionSystem();
        // Zero is the result for a successful solve. The statuses are asked for after it, as they
        // describe the last solve.
        EXPECT_EQ(DCM_evaluate(group->groupImp()->system, 0, nullptr, 0), 0);
        EXPECT_EQ(group->solutionStatus(true), KoDbAssoc2dConstraintGroup::kSolutionUnderDefined);
    }
}

// An edit and the evaluation after it are one command: undo gives back the entities and the group's nodes as they
// were, redo the edit again.
TEST(ConstraintGroup, UndoAndRedoOfAChangedDimension)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    RecordingCallback callback;
    sketch.evaluate(callback);
    // Undo is turned on only after the sketch is built and solved, and the controller is fetched
    // after that call.
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.undoController());
    // Reads the end from the group's node and not from the entity, with the group held open
    // meanwhile, so that node and line can be compared after the edit.
    auto endOfFirst = [&] {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
        return sketch.geometry[0]->endPoint().x;
    };
    // The mark has to come before the edit: undoCommand(1) then takes back the new value and the
    // solve that followed in one step, and leaves the earlier solve at width 5 alone.
    controller.writeControl(KoDbImpUndoController::kCommand);
    sketch.setValue(sketch.width, 8.0);
    sketch.evaluate(callback);
    expectSolved(sketch.lines, 8.0, 3.0);
    EXPECT_NEAR(endOfFirst(), 8.0, kHolds);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    expectSolved(sketch.lines, 5.0, 3.0);
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
        ASSERT_EQ(group.status(), Tarn::eOk);
        KoArray<KoConstrainedGeometry*> geometries;
        ASSERT_EQ(group->getConstrainedGeometries(geometries), Tarn::eOk);
        // The first node is fetched from the group again instead of through sketch.geometry, so
        // that the check sees what the group itself holds after the undo.
        auto* first = KoConstrainedBoundedLine::cast(geometries[0]);
        ASSERT_NE(first, nullptr);
        EXPECT_NEAR(first->endPoint().x, 5.0, kHolds);
    }
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    expectSolved(sketch.lines, 8.0, 3.0);
}

// Undoing the addition of a constraint takes its node out again; redo brings it back with its id.
TEST(ConstraintGroup, UndoAndRedoOfAnAddedConstraint)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.undoController());
    // Opens and closes the group on each call, so it must run outside the blocks that hold the
    // group for write.
    auto constraintCount = [&] {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
        KoArray<KoGeomConstraint*> constraints;
        EXPECT_EQ(group->getConstraints(constraints), Tarn::eOk);
        return constraints.length();
    };
    const int before = constraintCount();
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
        // Parallel to the first line is accepted because the tail can still turn; it takes away a
        // freedom instead of repeating a constraint.
        ASSERT_EQ(Sketch::add(*group, KoGeomConstraint::kParallel, {sketch.geometry[0], sketch.geometry[2]}),
                  Tarn::eOk);
    }
    EXPECT_EQ(constraintCount(), before + 1);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(constraintCount(), before);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(constraintCount(), before + 1);
}

// Undoing the deletion of a constraint brings its node back with its id and its links; redo deletes it again.
TEST(ConstraintGroup, UndoAndRedoOfADeletedConstraint)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.undoController());
    // The ids of the constraints, and the links of each.
    auto state = [&] {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
        KoArray<KoGeomConstraint*> constraints;
        EXPECT_EQ(group->getConstraints(constraints), Tarn::eOk);
        // Pairs of node id and connected ids, in the order the group lists them. Comparing two
        // such vectors also compares that order, so an undo that restored a node in another place
        // or with its links reordered would fail.
        std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> found;
        for (int i = 0; i < constraints.length(); ++i)
            found.emplace_back(constraints[i]->nodeId(),
                               static_cast<KoImpConstraintGroupNode*>(constraints[i]->imp())->connected);
        return found;
    };
    const auto before = state();
    // Zero stands for not found, which the assertion after the search relies on.
    std::uint32_t perpendicularId = 0;
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
        for (const auto& [id, links] : before)
            if (group->getGroupNodePtr(id)->isKindOf(KoPerpendicularConstraint::desc()))
                perpendicularId = id;
    }
    ASSERT_NE(perpendicularId, 0u);
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
        ASSERT_EQ(group->deleteConstraint(KoGeomConstraint::cast(group->getGroupNodePtr(perpendicularId))), Tarn::eOk);
        // The id no longer resolves once the constraint is deleted, so the pointer from before
        // must not be used after this.
        EXPECT_EQ(group->getGroupNodePtr(perpendicularId), nullptr);
    }
    const auto deleted = state();
    // Exactly one entry fewer: deleting the perpendicular takes no other constraint along.
    EXPECT_EQ(deleted.size(), before.size() - 1);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(state(), before);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(state(), deleted);
}

// A dimension whose value dependency is gone, or reports itself erased, is deleted at the next evaluation; a
// dependency that still names its variable takes the variable with it once nothing depends on it (an erased one
// has let go of it already).
TEST(ConstraintGroup, ADimensionThatLostItsValueIsDeletedWithItsVariable)
{
    // Two ways to lose the value: the dependency object is really erased, or it stays in the
    // database and merely carries the erased status.
    for (const bool eraseObject : {false, true}) {
        SCOPED_TRACE(eraseObject ? "dependency erased" : "dependency reports erased");
        AssocHost host;
        KoDbDatabase drawing;
        Sketch sketch(drawing);
        // Counts the explicit constraints among the implementation nodes; the geometric ones are
        // not included.
        auto explicitCount = [&] {
            KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
            return group->groupImp()->nodesOf<KoImpExplicitConstraint>().size();
        };
        KoDbObjectId valueDependency;
        {
            KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
            // The width dimension is found through its dependency: the one whose dependent object
            // is the width variable. The height dimension is passed over.
            for (KoImpExplicitConstraint* c : group->groupImp()->nodesOf<KoImpExplicitConstraint>()) {
                KoDbObjectPointer<KoDbAssocValueDependency> value(c->valueDependency, KoDb::kForRead);
                if (value.status() == Tarn::eOk && value->dependentOnObject() == sketch.width)
                    valueDependency = c->valueDependency;
            }
        }
        ASSERT_FALSE(valueDependency.isNull());
        const std::size_t before = explicitCount();
        {
            KoDbObjectPointer<KoDbAssocValueDependency> value(valueDependency, KoDb::kForWrite);
            ASSERT_EQ(value.status(), Tarn::eOk);
            if (eraseObject) {
                ASSERT_EQ(value->erase(), Tarn::eOk);
            } else {
                ASSERT_EQ(value->setStatus(kAssocStatusErased, false), Tarn::eOk);
            }
        }
        {
            KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
            // Marks the group as changed so that the evaluation below deals with it. The block
            // ends first, because the evaluation has to open the group.
            ASSERT_EQ(group->setStatus(kAssocStatusChanged, false), Tarn::eOk);
        }
        RecordingCallback callback;
        sketch.evaluate(callback);
        EXPECT_EQ(explicitCount(), before - 1);
        KoDbObjectPointer<KoDbAssocVariable> variable(sketch.width, KoDb::kForRead);
        // The two ways differ here. The dependency that only reports erased still leads to the
        // variable, which goes with it; the really erased one no longer does, so the variable
        // stays.
        EXPECT_EQ(variable.status(), eraseObject ? Tarn::eOk : Tarn::eWasErased);
        KoDbObjectPointer<KoDbAssocVariable> other(sketch.height, KoDb::kForRead);
        // The height variable has its own dependency and must survive in both cases.
        EXPECT_EQ(other.status(), Tarn::eOk);
    }
}

// Geometry that the host asks to keep still is locked only where the constraints allow it: the upright and the
// tail cannot stay when the width grows, so they are left free and the solve succeeds; the lock is gone after it.
TEST(ConstraintGroup, TemporarilyFixedGeometryThatCannotStayIsLeftFree)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    RecordingCallback plain;
    sketch.evaluate(plain);
    ASSERT_TRUE(plain.errors.empty());
    KoArray<KoDbFullSubentPath> still;
    still.append(KoDbFullSubentPath(sketch.lines[1], KoDb::kSubentEdge, 1));
    still.append(KoDbFullSubentPath(sketch.lines[2], KoDb::kSubentEdge, 1));
    KoDbEvalContext context;
    // The context is given the address of the array, so the array has to live until the evaluation
    // is over. The group looks for the geometry to keep still under this key.
    context.insertAt(KoDbEvalContextPair(u"TempFixedConsGeoms", &still));
    // Adds only the context to the recording callback; this is how the evaluation gets at the list
    // of paths.
    struct FixingCallback : RecordingCallback
    {
        KoDbEvalContext* context = nullptr;
        KoDbEvalContext* getAdditionalData() const override { return context; }
    } callback;
    callback.context = &context;
    sketch.setValue(sketch.width, 8.0);
    {
        // Evaluates the group directly and not through the network, so it must be marked as
        // changed here.
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
        ASSERT_EQ(group->setStatus(kAssocStatusChanged, false), Tarn::eOk);
        group->evaluate(&callback);
        EXPECT_EQ(group->status(), kAssocStatusUpToDate);
    }
    EXPECT_TRUE(callback.errors.empty());
    // The upright had to go from x = 5 to x = 8 although it was on the list to keep still, which
    // shows that the dimension wins over the wish.
    expectSolved(sketch.lines, 8.0, 3.0);
    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
    // Covers just the two lines that were on the list, indexes 1 and 2. The first line was never
    // asked to stay.
    for (int i = 1; i < 3; ++i) {
        auto* line = static_cast<KoImpConstrainedGeometry*>(sketch.geometry[static_cast<std::size_t>(i)]->imp());
        ASSERT_NE(line->kitGeometry, nullptr);
        EXPECT_NE(DCM_status_g(group->groupImp()->getDimensionSystem(), line->kitGeometry), G_FIXED) << i;
    }
}

// Deleting a fixed constraint lets its point go in the solver as well.
TEST(ConstraintGroup, DeletingAFixedConstraintReleasesItsPoint)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    RecordingCallback callback;
    sketch.evaluate(callback);
    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
    // Points are nodes of their own in the group, each with its own solver geometry, so the fixed
    // constraint is looked for at the point and not at the line.
    KoConstrainedImplicitPoint* start = sketch.point(0, KoConstrainedImplicitPoint::kStartImplicit);
    auto* startImp = static_cast<KoImpConstrainedGeometry*>(start->imp());
    DCM_dimension_system* kit = group->groupImp()->getDimensionSystem();
    ASSERT_NE(startImp->kitGeometry, nullptr);
    // Makes sure that the point is fixed to begin with; without this the final check could pass
    // for a point that never was.
    ASSERT_EQ(DCM_status_g(kit, startImp->kitGeometry), G_FIXED);
    KoArray<KoGeomConstraint*> constraints;
    ASSERT_EQ(start->getConnectedConstraints(constraints), Tarn::eOk);
    KoGeomConstraint* fixed = nullptr;
    for (int i = 0; i < constraints.length(); ++i)
        if (constraints[i]->isKindOf(KoFixedConstraint::desc()))
            fixed = constraints[i];
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(group->deleteConstraint(fixed), Tarn::eOk);
    (void)DCM_evaluate(kit, 0, nullptr, 1); // the statuses are the last solve's
    EXPECT_NE(DCM_status_g(kit, startImp->kitGeometry), G_FIXED);
}

// A drag of the tail's free end moves it as far as the constraints allow and keeps them.
TEST(ConstraintGroup, DragOfAPointKeepsTheConstraints)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    RecordingCallback plain;
    sketch.evaluate(plain);
    KoArray<KoDbAssoc2dDraggedGeometry> dragged;
    KoDbAssoc2dDraggedGeometry record;
    record.kind = KoDbAssoc2dDraggedGeometry::kMove;
    // The record names the whole third line, but its start is tied to the upright, so the solve
    // cannot simply shift the line by (1, 2).
    record.transform = KoGeMatrix3d::translation(KoGeVector3d(1, 2, 0));
    record.geometry.append(KoDbFullSubentPath(sketch.lines[2], KoDb::kSubentEdge, 1));
    dragged.append(record);
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(u"DraggedConsGeoms", &dragged));
    struct DragCallback : RecordingCallback
    {
        // The state is changed between the two evaluations, so one callback object serves the
        // first and the last sample of the drag.
        KoDbAssocDraggingState state = kFirstSampleAssocDraggingState;
        KoDbEvalContext* context = nullptr;
        KoDbAssocDraggingState draggingState() const override { return state; }
        KoDbEvalContext* getAdditionalData() const override { return context; }
    } callback;
    callback.context = &context;
    KoGePoint3d tailEnd;
    {
        KoDbObjectPointer<KoDbLine> tail(sketch.lines[2], KoDb::kForRead);
        // Taken after the plain solve and before the drag, as the reference for how far the end
        // has moved.
        tailEnd = tail->endPoint();
    }
    for (const KoDbAssocDraggingState state : {kFirstSampleAssocDraggingState, kLastSampleAssocDraggingState}) {
        callback.state = state;
        {
            KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
            ASSERT_EQ(group->setStatus(kAssocStatusChanged, false), Tarn::eOk);
            group->evaluate(&callback);
        }
        // The second sample comes with an identity transform, so it adds no further motion and
        // must keep what the first one reached. Writing into dragged[0] is enough, because the
        // context points at the array itself.
        record.transform = KoGeMatrix3d::kIdentity;
        dragged[0] = record;
    }
    EXPECT_TRUE(callback.errors.empty());
    expectSolved(sketch.lines, 5.0, 3.0); // the dragged tail pulls nothing else along
    KoDbObjectPointer<KoDbLine> tail(sketch.lines[2], KoDb::kForRead);
    // The requested move is about 2.24 long. The check asks for more than 1.0 only, since where
    // exactly the end comes to rest is up to the solver.
    EXPECT_GT(tail->endPoint().distanceTo(tailEnd), 1.0);
}

// The statuses follow what the constraints leave free: the tail turns and stretches until an angle and a length
// hold it, and a length that its fixed end cannot reach makes the group inconsistent and its evaluation fail.
TEST(ConstraintGroup, StatusesFollowWhatIsLeftFree)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    RecordingCallback callback;
    auto status = [&] {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
        return group->solutionStatus(true);
    };
    // Building the sketch does not solve it, so the group still reports that it has not been
    // evaluated.
    EXPECT_EQ(status(), KoDbAssoc2dConstraintGroup::kSolutionNotEvaluated);
    sketch.evaluate(callback);
    EXPECT_EQ(status(), KoDbAssoc2dConstraintGroup::kSolutionUnderDefined);
    KoDbObjectId tailLength;
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
        // With its start on the joint the tail has two freedoms left, to turn and to stretch.
        // Parallel removes the first and the length of 2 the second, which makes the whole group
        // well-defined.
        ASSERT_EQ(Sketch::add(*group, KoGeomConstraint::kParallel, {sketch.geometry[0], sketch.geometry[2]}),
                  Tarn::eOk);
        tailLength = sketch.dimension(*group, 2, 2.0);
    }
    sketch.evaluate(callback);
    EXPECT_TRUE(callback.errors.empty());
    EXPECT_EQ(status(), KoDbAssoc2dConstraintGroup::kSolutionWellDefined);
    {
        KoDbObjectPointer<KoDbLine> tail(sketch.lines[2], KoDb::kForRead);
        EXPECT_NEAR(length(*tail), 2.0, kHolds);
    }
    // Fix the tail's end where it stands and ask for a length it cannot have.
    {
        KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
        EXPECT_EQ(
            Sketch::add(*group, KoGeomConstraint::kFixed, {sketch.point(2, KoConstrainedImplicitPoint::kEndImplicit)}),
            Tarn::eNotApplicable); // it would over-define the group
    }
    // The conflict comes from the width: no two points have a distance of -1, so the solve has to
    // fail. The earlier check found no errors in this callback, so those found now stem from this
    // evaluation.
    sketch.setValue(sketch.width, -1.0);
    sketch.evaluate(callback);
    EXPECT_FALSE(callback.errors.empty());
    EXPECT_EQ(status(), KoDbAssoc2dConstraintGroup::kSolutionNotConsistent);
    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForRead);
    EXPECT_EQ(group->status(), kAssocStatusFailed);
}

// Registering the class again, with a callback for the application name of its proxies, keeps the class that is
// there: a second registration of the same class is no mismatch.
TEST(ConstraintGroup, RegistersAgainWithAnApplicationCallback)
{
    AssocHost host;
    KoRxClass* registered = KoDbAssoc2dConstraintGroup::desc();
    ASSERT_NE(registered, nullptr);
    // The callback does nothing; only the second call to rxInit() matters. The class object is
    // compared by address, so a replacement would be noticed even if it were equal in every other
    // way.
    KoDbAssoc2dConstraintGroup::rxInit([](const KoRxClass*, char16_t*&, std::int32_t) {});
    EXPECT_EQ(KoDbAssoc2dConstraintGroup::desc(), registered);
    EXPECT_EQ(registered->proxyFlags(), 1024);
}

// After an edit that cut or joined entities the group takes them as they are: geometry follows its entity and a
// constraint that no longer holds is dropped, without a solve.
TEST(ConstraintGroup, ACheckTakesTheEntitiesAsTheyAre)
{
    AssocHost host;
    KoDbDatabase drawing;
    Sketch sketch(drawing);
    RecordingCallback callback;
    sketch.evaluate(callback);
    {
        // Two kinds of edit: the tail's end is free, so moving it to (20, 20) breaks nothing,
        // while the first line's end at (5, 1) leaves the horizontal and also the joint with the
        // upright, whose start is still at (5, 0).
        KoDbObjectPointer<KoDbLine> tail(sketch.lines[2], KoDb::kForWrite);
        ASSERT_EQ(tail->setEndPoint(KoGePoint3d(20, 20, 0)), Tarn::eOk);
        KoDbObjectPointer<KoDbLine> first(sketch.lines[0], KoDb::kForWrite);
        ASSERT_EQ(first->setEndPoint(KoGePoint3d(5, 1, 0)), Tarn::eOk); // no longer horizontal
    }
    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(sketch.groupId, KoDb::kForWrite);
    KoArray<KoGeomConstraint*> before;
    ASSERT_EQ(group->getConstraints(before), Tarn::eOk);
    // Called on the implementation without an evaluation. The node of the tail must then show
    // exactly (20, 20), which is the entity's own position.
    ASSERT_EQ(group->groupImp()->checkGroup(nullptr), Tarn::eOk);
    EXPECT_TRUE(sketch.geometry[2]->endPoint().isEqualTo(KoGePoint3d(20, 20, 0)));
    KoArray<KoGeomConstraint*> after;
    ASSERT_EQ(group->getConstraints(after), Tarn::eOk);
    // Less than and not an exact number, because the one edit of the first line breaks several
    // constraints at once; its length, for instance, is now about 5.099 and not 5.
    EXPECT_LT(after.length(), before.length()); // what the edit broke is gone
    for (int i = 0; i < after.length(); ++i)
        EXPECT_TRUE(static_cast<KoImpGeomConstraint*>(after[i]->imp())->isSatisfied()) << i;
}

// Nodes own their implementation objects: a copy would share and delete one twice.
static_assert(!std::is_copy_constructible_v<KoConstraintGroupNode> && !std::is_copy_assignable_v<KoGeomConstraint>);

} // namespace
