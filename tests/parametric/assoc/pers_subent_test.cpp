/*
 * Checks that a geometry dependency keeps naming the same part of a curve when its drawing is
 * saved and read, and when the dependency is cloned. A table supplies curves with a sub-entity
 * each; Dependent puts the curve in a drawing with a dependency on it, and named() turns what the
 * dependency refers to into text. The test takes that text once and compares it after each trip
 * through a file or a clone. A separate test covers the filing of single curves.
 */
#include <kodb/database/ids/id_mapping.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_protocols.h>

#include "database/filers/binary/memory_filer.h"
#include "parametric/assoc/assoc_fixture.h"
#include "parametric/assoc/dependencies/curve_filing.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

namespace {

// One row of the table. The function in make returns a new entity, which goes straight into the
// drawing's current space; idClass tells which persistent id class the dependency must end up with
// for this sub-entity.
struct CurveCase
{
    const char* name;
    std::function<KoDbEntity*()> make;
    KoDbSubentId subent;
    const KoRxClass* (*idClass)();
};

// Four fit points, numbered from 0. The index 1000001 in the table is 1000000 + 1, the inner fit
// point at (1, 2, 0).
KoDbEntity* openSpline()
{
    KoGePoint3dArray fits;
    for (const auto& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 1, 0), KoGePoint3d(5, 3, 0)})
        fits.append(p);
    return new KoDbSpline(fits);
}

KoDbEntity* lightweight()
{
    auto* polyline = new KoDbPolyline;
    // The first segment is an arc: its centre is vertex 999999.
    (void)polyline->addVertexAt(0, KoGePoint2d(0, 0), 0.5);
    (void)polyline->addVertexAt(1, KoGePoint2d(2, 0));
    (void)polyline->addVertexAt(2, KoGePoint2d(4, 1));
    (void)polyline->addVertexAt(3, KoGePoint2d(6, 1));
    return polyline;
}

// Three vertices, so the last one, named -3 in the table, lies at (2, 2, 0).
KoDbEntity* simple2d()
{
    KoArray<KoGePoint3d> points;
    for (const auto& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(2, 2, 0)})
        points.append(p);
    return new KoDb2dPolyline(KoDb::k2dSimplePoly, points);
}

// Returns the pointer to const that CurveCase::idClass asks for; function pointers do not convert
// between different return types, so a wrapper is needed where desc differs.
const KoRxClass* simpleClass()
{
    return KoDbAssocSimplePersSubentId::desc();
}
const KoRxClass* edgeClass()
{
    return KoDbAssocSingleEdgePersSubentId::desc();
}

// Covers the kinds of name a vertex can have: -1 for a start, -3 for an end, -5 for a centre, and
// large numbers for fit points and arc centres. A new curve kind is tested by adding a row. The
// table is built at the first call and stays for the whole run, so the reference remains valid.
const std::vector<CurveCase>& cases()
{
    static const std::vector<CurveCase> table = {
        {"line end",
         [] {
             return new KoDbLine({0, 0, 0}, {4, 2, 0});
         },
         {KoDb::kSubentVertex, -3},
         simpleClass},
        {"line edge",
         [] {
             return new KoDbLine({0, 0, 0}, {4, 2, 0});
         },
         {KoDb::kSubentEdge, 1},
         edgeClass},
        {"circle centre",
         [] {
             return new KoDbCircle({1, 1, 0}, KoGeVector3d::kZAxis, 2);
         },
         {KoDb::kSubentVertex, -5},
         simpleClass},
        {"arc start",
         [] {
             return new KoDbArc({0, 0, 0}, 2, 0.5, 2.0);
         },
         {KoDb::kSubentVertex, -1},
         simpleClass},
        {"ellipse centre",
         [] {
             return new KoDbEllipse({1, 2, 0}, KoGeVector3d::kZAxis, KoGeVector3d(3, 0, 0), 0.5, 0, 0);
         },
         {KoDb::kSubentVertex, -5},
         simpleClass},
        {"spline fit point", openSpline, {KoDb::kSubentVertex, 1000001}, simpleClass},
        {"polyline arc centre", lightweight, {KoDb::kSubentVertex, 999999}, simpleClass},
        {"polyline second vertex", lightweight, {KoDb::kSubentVertex, -2}, simpleClass},
        {"2D polyline last vertex", simple2d, {KoDb::kSubentVertex, -3}, simpleClass},
    };
    return table;
}

// A geometry dependency in an action of the drawing's network, caching the sub-entity's vertex.
struct Dependent
{
    // The case is needed only while this runs; what stays are ids and a handle. The drawing has to
    // outlive the object, since the ids refer to it.
    Dependent(KoDbDatabase& drawing, const CurveCase& c)
    {
        entity = kodb::test::appendToBlock(drawing.currentSpaceId(), c.make());
        const KoDbObjectId network = KoDbAssocNetwork::getInstanceFromDatabase(&drawing, true, KoString());
        auto* action = new KoDbAssocAction;
        KoDbObjectId actionId;
        EXPECT_EQ(drawing.addKoDbObject(actionId, action), Tarn::eOk);
        auto* dependency = new KoDbAssocGeomDependency;
        EXPECT_EQ(drawing.addKoDbObject(id, dependency), Tarn::eOk);
        EXPECT_EQ(action->addDependency(id, true), Tarn::eOk);
        EXPECT_EQ(dependency->attachToObject(entity), Tarn::eOk);
        EXPECT_EQ(dependency->setSubentity(c.subent), Tarn::eOk);
        // Has to be on before the dependency is evaluated, because that evaluation is what fills
        // the cache.
        dependency->setCachingSubentityGeometry(true);
        (void)dependency->close();
        (void)action->close();
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        EXPECT_EQ(opened->addAction(actionId, true), Tarn::eOk);
        // An id belongs to this open drawing, while the handle is saved with the object; the test
        // uses it to find the same dependency in the drawing it reads back.
        handle = id.handle();
    }

    KoDbObjectId entity;
    KoDbObjectId id;
    KoDbHandle handle;
};

// The sub-entity that the dependency names now, its class and its geometry, as text.
std::string named(KoDbObjectId dependencyId)
{
    // A dependency without a persistent id also gives "none", so the pointer used below is never
    // null.
    KoDbObjectPointer<KoDbAssocGeomDependency> dependency(dependencyId, KoDb::kForRead);
    if (dependency.status() != Tarn::eOk || !dependency->persistentSubentId())
        return "none";
    KoArray<KoDbSubentId> ids;
    EXPECT_EQ(dependency->getTransientSubentIds(ids), Tarn::eOk);
    std::string text;
    // The class name has 16-bit characters; narrowing them one by one is exact as long as the name
    // is plain ASCII.
    for (const char16_t* c = dependency->persistentSubentId()->isA()->name(); *c; ++c)
        text += static_cast<char>(*c);
    for (const KoDbSubentId& id : ids)
        text += " " + std::to_string(id.type()) + ":" + std::to_string(id.index());
    text += dependency->hasCachedValue() ? " cached" : " not cached";
    // An edge has no vertex geometry to ask for, so its text ends with the cache state.
    if (dependency->subentType() == KoDb::kSubentVertex) {
        KoArray<KoGePoint3d> points;
        EXPECT_EQ(dependency->getVertexSubentityGeometry(points), Tarn::eOk);
        for (const KoGePoint3d& p : points) {
            char buffer[96];
            // Six decimals serve as the tolerance: rounding differences smaller than that, as a
            // text file may bring, do not show.
            std::snprintf(buffer, sizeof buffer, " (%.6f %.6f %.6f)", p.x, p.y, p.z);
            text += buffer;
        }
    }
    return text;
}

} // namespace

// Each case gets its own drawing, and the text taken after the evaluation is the yardstick for
// both file formats and for the deep clone.
TEST(PersSubentIds, SurviveSavingReadingAndCloningForEveryCurveKind)
{
    kodb::test::AssocHost host;
    kodb::test::TempFolder folder;
    for (const CurveCase& c : cases()) {
        SCOPED_TRACE(c.name);
        KoDbDatabase drawing;
        const Dependent dependent(drawing, c);
        {
            // An evaluation fills the cache with the sub-entity's geometry.
            KoDbObjectPointer<KoDbAssocGeomDependency> dependency(dependent.id, KoDb::kForWrite);
            dependency->evaluate();
        }
        const std::string before = named(dependent.id);
        EXPECT_NE(before.find(" cached"), std::string::npos) << before;
        {
            KoDbObjectPointer<KoDbAssocGeomDependency> dependency(dependent.id, KoDb::kForRead);
            ASSERT_EQ(dependency->persistentSubentId()->isA(), c.idClass());
        }
        // False goes through saveAs and readZsfFile, true through ztxOut and ztxIn; both start
        // from the same unchanged drawing.
        for (const bool exchange : {false, true}) {
            const std::u16string path = folder.file(exchange ? "ids.ztx" : "ids.zsf");
            ASSERT_EQ(exchange ? drawing.ztxOut(path.c_str()) : drawing.saveAs(path.c_str(), true, KoDb::kZsfCurrent),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk);
            KoDbObjectId read;
            // Ids differ between the two databases, so the dependency is looked up by its handle.
            ASSERT_EQ(back.getKoDbObjectId(read, false, dependent.handle), Tarn::eOk);
            EXPECT_EQ(named(read), before) << (exchange ? "exchange" : "drawing");
        }
        {
            // A copy of the dependency outside the drawing names the same sub-entities.
            KoDbObjectPointer<KoDbAssocGeomDependency> dependency(dependent.id, KoDb::kForRead);
            KoDbObjectPointer<KoDbEntity> entity(dependent.entity, KoDb::kForRead);
            // The clone belongs to the caller and is not in any drawing, so the unique_ptr has to
            // delete it.
            const std::unique_ptr<KoRxObject> copy(dependency->clone());
            // The cast gives null for an object of another class, which the next check catches
            // before the id is used.
            const KoDbAssocGeomDependency* copied = KoDbAssocGeomDependency::cast(copy.get());
            ASSERT_TRUE(copied && copied->persistentSubentId());
            EXPECT_TRUE(copied->persistentSubentId()->isEqualTo(entity.object(), dependency->persistentSubentId()));
        }
        KoDbIdMapping map;
        KoArray<KoDbObjectId> ids;
        ids.append(dependent.id);
        ASSERT_EQ(drawing.deepCloneObjects(ids, drawing.namedObjectsDictionaryId(), map), Tarn::eOk);
        // Holds the original's id as the key; compute finds the pair in the map and fills in the
        // id of the clone.
        KoDbIdPair pair(dependent.id, KoDbObjectId::kNull, false, false, false);
        ASSERT_TRUE(map.compute(pair));
        ASSERT_FALSE(pair.value().isNull());
        EXPECT_EQ(named(pair.value()), before) << "clone";
        // A clone of the entity has no dependencies of its own.
        KoDbIdMapping entityMap;
        KoArray<KoDbObjectId> entities;
        entities.append(dependent.entity);
        ASSERT_EQ(drawing.deepCloneObjects(entities, drawing.currentSpaceId(), entityMap), Tarn::eOk);
        KoDbIdPair entityPair(dependent.entity, KoDbObjectId::kNull, false, false, false);
        ASSERT_TRUE(entityMap.compute(entityPair));
        KoDbObjectPointer<KoDbEntity> copy(entityPair.value(), KoDb::kForRead);
        ASSERT_EQ(copy.status(), Tarn::eOk);
        KoArray<KoDbObjectId> onCopy;
        // Finding no dependency is not an error: the call returns eOk and leaves the list empty.
        EXPECT_EQ(KoDbAssocDependency::getDependenciesOnObject(copy.object(), true, true, onCopy), Tarn::eOk);
        EXPECT_TRUE(onCopy.isEmpty());
        // An object without reactors may have no list at all or an empty one, and both count as
        // none.
        EXPECT_TRUE(copy->reactors() == nullptr || copy->reactors()->isEmpty())
            << "the copy does not carry the dependency as a persistent reactor";
    }
}

// A circle first goes through writeCurve and readCurve and must come back equal, which shows that
// the filing works. The streams made by hand then begin with a kind number that must be refused.
TEST(CurveFiling, KindsOutsideTheTableAndUnsupportedKindsAreRefused)
{
    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    {
        KoDbMemoryZsfFiler filer(&drawing);
        const KoGeCircArc3d circle(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, 3.0);
        ASSERT_EQ(kodb::assoc::writeCurve(&filer, circle), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        std::unique_ptr<KoGeCurve3d> read;
        ASSERT_EQ(kodb::assoc::readCurve(&filer, read), Tarn::eOk);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->isEqualTo(circle));
    }
    // The two numbers are refused in different ways: 25 gives eInvalidInput and 40 gives
    // eNotImplementedYet, so a caller can tell them apart.
    for (const std::int32_t kind : {25, 40}) {
        KoDbMemoryZsfFiler filer(&drawing);
        ASSERT_EQ(filer.writeInt32(kind), Tarn::eOk);
        // Puts something after the kind, so the stream does not end right behind it.
        ASSERT_EQ(filer.writeDouble(1.0), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        std::unique_ptr<KoGeCurve3d> read;
        EXPECT_EQ(kodb::assoc::readCurve(&filer, read), kind == 25 ? Tarn::eInvalidInput : Tarn::eNotImplementedYet);
        // A refused read must leave the pointer empty, with no half-read curve in it.
        EXPECT_FALSE(read);
    }
}
