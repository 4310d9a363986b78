// Associative dimensions: the point references that find the measured points on the geometry, the association
// that moves the dimension to them when asked, and the filing of both.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/annotation/leaders/leader.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "blocks/records/block_table/dimension_blocks.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/drawing_helpers.h"
#include "support/old_polylines.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

class AssociativityTest : public ::testing::Test
{
protected:
    KoDbObjectId add(KoDbEntity* entity)
    {
        KoDbBlockTableRecord* space = nullptr;
        KoDbObjectId id;
        EXPECT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        return id;
    }

    static KoDbOsnapPointRef* snap(KoDbPointRef::OsnapType type, KoDbObjectId entity)
    {
        const KoDbFullSubentPath path(entity, KoDb::kSubentNone, 0);
        return new KoDbOsnapPointRef(type, &path, nullptr, nullptr);
    }

    // Binds the dimension to its geometry through an association posted in its extension dictionary.
    KoDbObjectId associate(KoDbObjectId dimension, std::initializer_list<std::pair<int, KoDbPointRef*>> refs)
    {
        auto* assoc = new KoDbDimAssoc;
        EXPECT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
        for (const auto& [index, ref] : refs)
            EXPECT_EQ(assoc->setPointRef(index, ref), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(kodbPostDimAssoc(dimension, assoc, id), Tarn::eOk);
        return id;
    }

    void move(KoDbObjectId entity, const KoGeMatrix3d& transform)
    {
        KoDbEntity* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, entity, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->transformBy(transform), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }

    template <class T>
    std::unique_ptr<T, void (*)(T*)> reading(KoDbObjectId id)
    {
        T* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        return {object, [](T* o) {
                    if (o)
                        (void)o->close();
                }};
    }

    bool hasAssociation(KoDbObjectId dimension)
    {
        const auto d = reading<KoDbDimension>(dimension);
        if (d->extensionDictionary().isNull())
            return false;
        const auto dictionary = reading<KoDbDictionary>(d->extensionDictionary());
        KoDbObjectId entry;
        return dictionary->getAt(u"TARN_DIMASSOC", entry) == Tarn::eOk;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// The references find the ends of a line, its middle and the centre of a circle, and only classes of the family
// are made.
TEST_F(AssociativityTest, ReferencesFindTheirPoints)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(1, 1, 0), KoGePoint3d(7, 1, 0)));
    const KoDbObjectId circle = add(new KoDbCircle(KoGePoint3d(3, 4, 0), KoGeVector3d::kZAxis, 2.0));
    const struct
    {
        KoDbPointRef::OsnapType type;
        KoDbObjectId entity;
        KoGePoint3d expected;
    } cases[] = {
        {KoDbPointRef::kSnapStart, line, {1, 1, 0}},
        {KoDbPointRef::kSnapEnd, line, {7, 1, 0}},
        {KoDbPointRef::kSnapMid, line, {4, 1, 0}},
        {KoDbPointRef::kSnapCenter, circle, {3, 4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<KoDbOsnapPointRef> ref(snap(c.type, c.entity));
        KoGePoint3d point;
        ASSERT_EQ(ref->evalPoint(point), Tarn::eOk);
        EXPECT_TRUE(point.isEqualTo(c.expected));
        EXPECT_FALSE(ref->isGeomErased());
    }
    // An end snap picked near the start means the start.
    const KoDbFullSubentPath path(line, KoDb::kSubentNone, 0);
    const KoGePoint3d nearStart(1.5, 1, 0);
    KoDbOsnapPointRef picked(KoDbPointRef::kSnapEnd, &path, nullptr, &nearStart);
    EXPECT_EQ(picked.osnapType(), KoDbPointRef::kSnapStart);

    // A copy carries the handles and a copy of the previous reference; none when the source has none.
    KoDbOsnapPointRef withPrevious(KoDbPointRef::kSnapMid, &path, nullptr, nullptr, snap(KoDbPointRef::kSnapEnd, line));
    KoArray<KoDbHandle> handles;
    handles.append(KoDbHandle(0x2Fu));
    ASSERT_EQ(withPrevious.setXrefHandles(handles), Tarn::eOk);
    KoDbOsnapPointRef copy;
    copy = withPrevious;
    KoArray<KoDbHandle> copied;
    copy.getXrefHandles(copied);
    ASSERT_EQ(copied.length(), 1);
    ASSERT_NE(copy.lastPointRef(), nullptr);
    EXPECT_NE(copy.lastPointRef(), withPrevious.lastPointRef());
    copy = picked;
    EXPECT_EQ(copy.lastPointRef(), nullptr);
}

// Reading a reference makes only classes of the reference family, and a chain of previous references only to a
// bounded depth: a damaged record gives a status, not another class or an exhausted stack.
TEST_F(AssociativityTest, AReadReferenceIsOfTheFamilyAndOfBoundedDepth)
{
    const auto readBack = [&](const KoDbPointRef& written, const char16_t* renamed) {
        BagOutFiler out;
        EXPECT_EQ(KoDbPointRef::ztxOutFields(&out, &database, &written), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        if (renamed)
            for (resbuf* node = chain; node; node = node->rbnext)
                if (node->restype == 1) {
                    std::free(node->resval.rstring);
                    const std::size_t bytes = (std::char_traits<char16_t>::length(renamed) + 1) * sizeof(char16_t);
                    node->resval.rstring = static_cast<char16_t*>(std::malloc(bytes));
                    std::memcpy(node->resval.rstring, renamed, bytes);
                }
        BagInFiler in(chain, &database);
        KoDbPointRef* read = nullptr;
        const Tarn::ErrorStatus status = KoDbPointRef::ztxInFields(&in, &database, read);
        delete read;
        (void)koutRelRb(chain);
        return status;
    };
    const KoDbOsnapPointRef plain(KoGePoint3d(1, 2, 3));
    EXPECT_EQ(readBack(plain, nullptr), Tarn::eOk);
    EXPECT_EQ(readBack(plain, u"KoDbLine"), Tarn::eMakeMeProxy);
    EXPECT_EQ(readBack(plain, u"NoSuchClass"), Tarn::eMakeMeProxy);

    auto* head = new KoDbOsnapPointRef(KoGePoint3d());
    KoDbOsnapPointRef* tail = head;
    for (int i = 0; i < 100; ++i) {
        auto* next = new KoDbOsnapPointRef(KoGePoint3d(i, 0, 0));
        (void)tail->setLastPointRef(next);
        tail = next;
    }
    std::unique_ptr<KoDbOsnapPointRef> deep(head);
    EXPECT_NE(readBack(*deep, nullptr), Tarn::eOk);
}

// An associated dimension follows its line when the update is asked; once the line is erased the dimension is
// no longer associative.
TEST_F(AssociativityTest, ADimensionFollowsItsLineUntilTheLineGoes)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    (void)associate(dimension, {{0, snap(KoDbPointRef::kSnapStart, line)}, {1, snap(KoDbPointRef::kSnapEnd, line)}});
    ASSERT_TRUE(hasAssociation(dimension));
    KoDbObjectId assocId;
    ASSERT_EQ(kodbGetDimAssocId(dimension, assocId), Tarn::eOk);
    KoArray<KoDbObjectId> watching;
    ASSERT_EQ(kodbGetDimAssocIds(line, watching), Tarn::eOk);
    ASSERT_EQ(watching.length(), 1);
    EXPECT_EQ(watching[0], assocId);

    // Nothing follows by itself.
    move(line, KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)));
    EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->xLine1Point().isEqualTo(KoGePoint3d(0, 0, 0)));
    ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
    {
        const auto d = reading<KoDbAlignedDimension>(dimension);
        EXPECT_TRUE(d->xLine1Point().isEqualTo(KoGePoint3d(5, 0, 0)));
        EXPECT_TRUE(d->xLine2Point().isEqualTo(KoGePoint3d(15, 0, 0)));
        EXPECT_TRUE(d->dimLinePoint().isEqualTo(KoGePoint3d(15, 3, 0)));
    }

    // Stretching the line moves one origin; the dimension line keeps its distance.
    {
        KoDbLine* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->setEndPoint(KoGePoint3d(25, 0, 0)), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
    {
        const auto d = reading<KoDbAlignedDimension>(dimension);
        EXPECT_TRUE(d->xLine2Point().isEqualTo(KoGePoint3d(25, 0, 0)));
        EXPECT_NEAR(d->dimLinePoint().x, 25.0, kTol);
        EXPECT_NEAR(d->dimLinePoint().y, 3.0, kTol);
    }

    {
        KoDbLine* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->erase(), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
    EXPECT_FALSE(hasAssociation(dimension));
    EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->xLine2Point().isEqualTo(KoGePoint3d(25, 0, 0)));
}

// A leader's association holds its arrowhead to the geometry: the update moves the first vertex.
TEST_F(AssociativityTest, ALeaderArrowheadFollowsItsLine)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    auto* made = new KoDbLeader;
    made->setDatabaseDefaults(&database);
    ASSERT_TRUE(made->appendVertex(KoGePoint3d(0, 0, 0)));
    ASSERT_TRUE(made->appendVertex(KoGePoint3d(5, 5, 0)));
    const KoDbObjectId leader = add(made);
    (void)associate(leader, {{0, snap(KoDbPointRef::kSnapStart, line)}});
    move(line, KoGeMatrix3d::translation(KoGeVector3d(2, 1, 0)));
    EXPECT_TRUE(reading<KoDbLeader>(leader)->firstVertex().isEqualTo(KoGePoint3d(0, 0, 0)));
    ASSERT_EQ(kodbUpdateDimension(leader), Tarn::eOk);
    const auto moved = reading<KoDbLeader>(leader);
    EXPECT_TRUE(moved->firstVertex().isEqualTo(KoGePoint3d(2, 1, 0)));
    EXPECT_TRUE(moved->lastVertex().isEqualTo(KoGePoint3d(5, 5, 0)));
}

// A reference whose geometry is of a class that gives no such point (an object that is no entity, an entity that
// is no curve) is dropped by the update: the dimension stays where it is and follows the references left, and with
// none left it is no longer associative.
TEST_F(AssociativityTest, AnUpdateDropsAReferenceToGeometryOfAnotherClass)
{
    const KoDbObjectId text = add(new KoDbText(KoGePoint3d(4, 2, 0), u"NOTE"));
    for (const KoDbObjectId wrong : {database.namedObjectsDictionaryId(), text}) {
        const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
        const KoDbObjectId dimension =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
        const KoDbObjectId assocId =
            associate(dimension, {{0, snap(KoDbPointRef::kSnapStart, line)}, {1, snap(KoDbPointRef::kSnapEnd, wrong)}});

        ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
        {
            const auto d = reading<KoDbAlignedDimension>(dimension);
            EXPECT_TRUE(d->xLine1Point().isEqualTo(KoGePoint3d(0, 0, 0)));
            EXPECT_TRUE(d->xLine2Point().isEqualTo(KoGePoint3d(10, 0, 0)));
            const auto assoc = reading<KoDbDimAssoc>(assocId);
            EXPECT_NE(assoc->pointRef(0), nullptr);
            EXPECT_EQ(assoc->pointRef(1), nullptr);
        }
        KoArray<KoDbObjectId> watching;
        ASSERT_EQ(kodbGetDimAssocIds(wrong, watching), Tarn::eOk);
        EXPECT_FALSE(watching.contains(assocId));

        // The reference left still moves its point; the dropped one's point stays.
        move(line, KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)));
        ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
        {
            const auto d = reading<KoDbAlignedDimension>(dimension);
            EXPECT_TRUE(d->xLine1Point().isEqualTo(KoGePoint3d(5, 0, 0)));
            EXPECT_TRUE(d->xLine2Point().isEqualTo(KoGePoint3d(10, 0, 0)));
        }

        // With only such references the association goes and the dimension stays.
        const KoDbObjectId alone =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
        (void)associate(alone, {{1, snap(KoDbPointRef::kSnapEnd, wrong)}});
        ASSERT_EQ(kodbUpdateDimension(alone), Tarn::eOk);
        EXPECT_FALSE(hasAssociation(alone));
        EXPECT_TRUE(reading<KoDbAlignedDimension>(alone)->xLine2Point().isEqualTo(KoGePoint3d(10, 0, 0)));
    }
}

// A verifying run changes nothing of the dimension and drops the reference it no longer matches.
TEST_F(AssociativityTest, AVerifyingRunDropsWhatNoLongerMatches)
{
    const KoDbObjectId circle = add(new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 5.0));
    const KoDbObjectId dimension = add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), 0.0));
    const KoDbObjectId assocId = associate(dimension, {{1, snap(KoDbPointRef::kSnapCenter, circle)}});
    move(circle, KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0)));
    {
        KoDbDimAssoc* assoc = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(assoc->updateDimension(false, false), Tarn::eOk);
        ASSERT_EQ(assoc->close(), Tarn::eOk);
    }
    EXPECT_TRUE(reading<KoDbRadialDimension>(dimension)->center().isEqualTo(KoGePoint3d(0, 0, 0)));
    EXPECT_FALSE(hasAssociation(dimension));
}

// A path through a viewport places model space where the viewport shows it on the sheet: the view's centre on
// the window's centre, scaled by the window's height over the view's, turned by the twist about the target.
TEST_F(AssociativityTest, APathThroughAViewportMapsModelSpaceOntoTheSheet)
{
    struct Case
    {
        KoGePoint3d target;
        double twist;
        KoGePoint3d model;
        KoGePoint3d sheet;
    };
    const Case cases[] = {
        {KoGePoint3d(0, 0, 0), 0.0, KoGePoint3d(10, 0, 0), KoGePoint3d(100, 50, 0)},
        {KoGePoint3d(0, 0, 0), 0.0, KoGePoint3d(20, 30, 0), KoGePoint3d(101, 53, 0)},
        {KoGePoint3d(5, 0, 0), std::numbers::pi / 2, KoGePoint3d(6, 0, 0), KoGePoint3d(99, 50.1, 0)},
    };
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    for (const Case& c : cases) {
        auto* port = new KoDbViewport;
        ASSERT_EQ(port->setHeight(10.0), Tarn::eOk);
        ASSERT_EQ(port->setWidth(20.0), Tarn::eOk);
        ASSERT_EQ(port->setCenterPoint(KoGePoint3d(100, 50, 0)), Tarn::eOk);
        ASSERT_EQ(port->setViewHeight(100.0), Tarn::eOk);
        ASSERT_EQ(port->setViewCenter(KoGePoint2d(10, 0)), Tarn::eOk);
        ASSERT_EQ(port->setViewTarget(c.target), Tarn::eOk);
        ASSERT_EQ(port->setTwistAngle(c.twist), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        ids.append(add(port));
        ids.append(line);
        KoGeMatrix3d transform;
        ASSERT_TRUE(KoDbPointRef::calcTransform(ids, transform));
        KoGePoint3d point = c.model;
        point.transformBy(transform);
        EXPECT_TRUE(point.isEqualTo(c.sheet)) << point.x << ", " << point.y << ", " << point.z;
    }
    KoArray<KoDbObjectId> broken;
    broken.append(KoDbObjectId());
    broken.append(line);
    KoGeMatrix3d transform;
    EXPECT_FALSE(KoDbPointRef::calcTransform(broken, transform));
}

// A reference through a viewport answers points of the sheet, on its plane: a snap of the geometry as the viewport
// shows it, and a plain point picked in model space where the viewport puts it.
TEST_F(AssociativityTest, AReferenceThroughAViewportAnswersPointsOfTheSheet)
{
    auto* port = new KoDbViewport;
    ASSERT_EQ(port->setHeight(10.0), Tarn::eOk);
    ASSERT_EQ(port->setWidth(20.0), Tarn::eOk);
    ASSERT_EQ(port->setCenterPoint(KoGePoint3d(100, 50, 0)), Tarn::eOk);
    ASSERT_EQ(port->setViewHeight(100.0), Tarn::eOk);
    ASSERT_EQ(port->setViewCenter(KoGePoint2d(10, 0)), Tarn::eOk);
    const KoDbObjectId viewport = add(port);
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 5), KoGePoint3d(10, 0, 5)));
    KoArray<KoDbObjectId> ids;
    ids.append(viewport);
    ids.append(line);
    const KoDbFullSubentPath through(ids, KoDbSubentId());
    KoDbOsnapPointRef end(KoDbPointRef::kSnapEnd, &through, nullptr, nullptr);
    EXPECT_TRUE(end.isTransSpatial());
    KoGePoint3d point;
    ASSERT_EQ(end.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(100, 50, 0))) << point.x << ", " << point.y << ", " << point.z;

    const KoDbFullSubentPath onPort(viewport, KoDb::kSubentNone, 0);
    const KoGePoint3d picked(20, 30, 4);
    KoDbOsnapPointRef plain(KoDbPointRef::kSnapNone, &onPort, nullptr, &picked);
    EXPECT_TRUE(plain.isTransSpatial());
    ASSERT_EQ(plain.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(101, 53, 0))) << point.x << ", " << point.y << ", " << point.z;

    // Without the viewport the same references stay in model space.
    const KoDbFullSubentPath direct(line, KoDb::kSubentNone, 0);
    KoDbOsnapPointRef modelEnd(KoDbPointRef::kSnapEnd, &direct, nullptr, nullptr);
    EXPECT_FALSE(modelEnd.isTransSpatial());
    ASSERT_EQ(modelEnd.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(10, 0, 5)));
    KoDbOsnapPointRef modelPlain(KoDbPointRef::kSnapNone, &direct, nullptr, &picked);
    ASSERT_EQ(modelPlain.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(picked));
}

// A node reference of an MText takes the node its graphics marker names, which counts past the corner the text is
// attached at; a marker outside 1 to 4 names none.
TEST_F(AssociativityTest, AnMTextNodeIsChosenByItsMarker)
{
    struct Case
    {
        KoDbMText::AttachmentPoint attachment;
        std::int64_t marker;
        int node; // -1: refused
    };
    const Case cases[] = {
        {KoDbMText::kTopLeft, 1, 0},       {KoDbMText::kTopLeft, 2, 0},      {KoDbMText::kTopLeft, 4, 2},
        {KoDbMText::kTopRight, 2, 1},      {KoDbMText::kTopRight, 3, 1},     {KoDbMText::kBottomLeft, 3, 2},
        {KoDbMText::kBottomLeft, 4, 2},    {KoDbMText::kMiddleCenter, 3, 2}, {KoDbMText::kTopLeft, 0, -1},
        {KoDbMText::kMiddleCenter, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        auto* text = new KoDbMText;
        ASSERT_EQ(text->setAttachment(c.attachment), Tarn::eOk);
        ASSERT_EQ(text->setLocation(KoGePoint3d(3, 4, 0)), Tarn::eOk);
        ASSERT_EQ(text->setWidth(8.0), Tarn::eOk);
        (void)text->setContents(u"AB");
        const KoDbObjectId id = add(text);
        KoGePoint3dArray nodes;
        {
            KoArray<std::int32_t> unused;
            const auto opened = reading<KoDbMText>(id);
            ASSERT_EQ(opened->getOsnapPoints(KoDb::kOsModeNode, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), nodes,
                                             unused),
                      Tarn::eOk);
        }
        ASSERT_GE(nodes.length(), 3);
        const KoDbFullSubentPath path(id, KoDb::kSubentNone, c.marker);
        KoDbOsnapPointRef ref(KoDbPointRef::kSnapNode, &path, nullptr, nullptr);
        KoGePoint3d point;
        if (c.node < 0) {
            EXPECT_EQ(ref.evalPoint(point), Tarn::eInvalidInput);
            continue;
        }
        ASSERT_EQ(ref.evalPoint(point), Tarn::eOk);
        EXPECT_TRUE(point.isEqualTo(nodes[c.node]));
    }
}

// A dimension in a layout that measures model space through a viewport keeps its DIMLFAC in step with the
// viewport's scale from its second update on; a verifying run leaves it alone.
TEST_F(AssociativityTest, ATransSpatialDimensionFollowsTheViewportScale)
{
    auto* port = new KoDbViewport;
    ASSERT_EQ(port->setHeight(10.0), Tarn::eOk);
    ASSERT_EQ(port->setViewHeight(100.0), Tarn::eOk);
    KoDbObjectId viewport = add(port);
    KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    double factor = 0.0;
    EXPECT_EQ(calcDimLFac(viewport, factor), Tarn::eOk);
    EXPECT_DOUBLE_EQ(factor, -10.0);
    EXPECT_EQ(calcDimLFac(line, factor), Tarn::eInvalidInput);
    EXPECT_DOUBLE_EQ(factor, 1.0);

    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    KoArray<KoDbObjectId> ids;
    ids.append(viewport);
    ids.append(line);
    const KoDbFullSubentPath path(ids, KoDbSubentId(KoDb::kSubentNone, 0));
    const KoDbObjectId assocId =
        associate(dimension, {{0, new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &path, nullptr, nullptr)},
                              {1, snap(KoDbPointRef::kSnapEnd, line)}});
    const auto run = [&](bool update) {
        KoDbDimAssoc* assoc = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(assoc->setTransSpatial(true), Tarn::eOk);
        ASSERT_EQ(assoc->updateDimension(update, false), Tarn::eOk);
        ASSERT_EQ(assoc->close(), Tarn::eOk);
    };
    const auto lfac = [&] {
        kodb::HeaderValue value;
        EXPECT_EQ(kodb::getOverride(reading<KoDbDimension>(dimension).get(), 144, value, true), Tarn::eOk);
        return value.real[0];
    };
    const auto stored = [&](const char16_t* app) {
        const resbufPointer chain(reading<KoDbDimension>(dimension)->xData(app));
        return chain.get() && chain.get()->rbnext ? chain.get()->rbnext->resval.rreal : 0.0;
    };

    run(false);
    EXPECT_FALSE(resbufPointer(reading<KoDbDimension>(dimension)->xData(u"TARN_DIMASSOC_DIMLFAC")).get());
    run(true); // the first update only records the factors
    EXPECT_DOUBLE_EQ(lfac(), 1.0);
    EXPECT_DOUBLE_EQ(stored(u"TARN_DIMASSOC_CALC_DIMLFAC"), 1.0);
    EXPECT_DOUBLE_EQ(stored(u"TARN_DIMASSOC_OVERRIDDEN_DIMLFAC"), 1.0);
    run(true);
    EXPECT_DOUBLE_EQ(lfac(), -10.0);
    {
        KoDbViewport* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, viewport, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->setViewHeight(200.0), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    run(false);
    EXPECT_DOUBLE_EQ(lfac(), -10.0);
    run(true);
    EXPECT_DOUBLE_EQ(lfac(), -20.0);
    EXPECT_DOUBLE_EQ(stored(u"TARN_DIMASSOC_CALC_DIMLFAC"), -20.0);
    EXPECT_DOUBLE_EQ(stored(u"TARN_DIMASSOC_DIMLFAC"), -20.0);
}

// A dimension of part of an arc measures between its parameters on the arc, wherever the arc's ends went; a
// dimension of the whole arc follows the ends.
TEST_F(AssociativityTest, AnArcLengthDimensionFollowsItsArc)
{
    for (const bool partial : {true, false}) {
        const KoDbObjectId arc = add(new KoDbArc(KoGePoint3d(0, 0, 0), 5.0, 0.0, std::numbers::pi));
        auto* made = new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(-5, 0, 0),
                                          KoGePoint3d(0, 7, 0));
        if (partial) {
            ASSERT_EQ(made->setIsPartial(true), Tarn::eOk);
            ASSERT_EQ(made->setArcStartParam(std::numbers::pi / 4), Tarn::eOk);
            ASSERT_EQ(made->setArcEndParam(std::numbers::pi / 2), Tarn::eOk);
        }
        const KoDbObjectId dimension = add(made);
        (void)associate(dimension, {{0, snap(KoDbPointRef::kSnapStart, arc)},
                                    {1, snap(KoDbPointRef::kSnapEnd, arc)},
                                    {2, snap(KoDbPointRef::kSnapCenter, arc)}});
        {
            KoDbArc* opened = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(opened, arc, KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(opened->setRadius(10.0), Tarn::eOk);
            ASSERT_EQ(opened->close(), Tarn::eOk);
        }
        ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
        const auto d = reading<KoDbArcDimension>(dimension);
        const double half = 10.0 / std::sqrt(2.0);
        const KoGePoint3d first = partial ? KoGePoint3d(half, half, 0) : KoGePoint3d(10, 0, 0);
        const KoGePoint3d second = partial ? KoGePoint3d(0, 10, 0) : KoGePoint3d(-10, 0, 0);
        EXPECT_TRUE(d->xLine1Point().isEqualTo(first)) << partial;
        EXPECT_TRUE(d->xLine2Point().isEqualTo(second)) << partial;
        EXPECT_TRUE(d->centerPoint().isEqualTo(KoGePoint3d(0, 0, 0)));
    }
}

// Swapping references keeps the association on its geometry, unless the dimension has another association.
TEST_F(AssociativityTest, SwappingReferencesKeepsTheReactorsOfTheOnlyAssociation)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbObjectId assocId = associate(dimension, {{1, snap(KoDbPointRef::kSnapEnd, line)}});
    const auto swap = [&] {
        KoDbDimAssoc* assoc = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
        // A map into this drawing that holds no pair leaves every reference where it is.
        KoDbIdMapping map;
        ASSERT_EQ(map.setDestDb(&database), Tarn::eOk);
        EXPECT_EQ(assoc->swapReferences(map), Tarn::eOk);
        ASSERT_EQ(assoc->close(), Tarn::eOk);
    };
    const auto watching = [&](KoDbObjectId entity) {
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(kodbGetDimAssocIds(entity, ids), Tarn::eOk);
        return ids.length();
    };
    swap();
    EXPECT_EQ(watching(line), 1);
    EXPECT_EQ(watching(dimension), 1);

    const KoDbObjectId other =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0), KoGePoint3d(10, 8, 0)));
    const KoDbObjectId otherAssoc = associate(other, {{0, snap(KoDbPointRef::kSnapStart, line)}});
    {
        KoDbDimension* d = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(d, dimension, KoDb::kForWrite), Tarn::eOk);
        d->addPersistentReactor(otherAssoc);
        ASSERT_EQ(d->close(), Tarn::eOk);
    }
    swap();
    EXPECT_EQ(watching(line), 1); // only the other dimension's
    EXPECT_EQ(watching(dimension), 1);
}

// Only a lightweight polyline is one; it still counts when erased, but gives its vertex count only while alive.
TEST_F(AssociativityTest, TheLightweightPolylineLookups)
{
    auto* polyline = new KoDbPolyline;
    for (const KoGePoint2d& vertex : {KoGePoint2d(0, 0), KoGePoint2d(0, 5), KoGePoint2d(10, 5)})
        ASSERT_EQ(polyline->addVertexAt(polyline->numVerts(), vertex), Tarn::eOk);
    const KoDbObjectId pline = add(polyline);
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    std::uint32_t count = 0;
    EXPECT_TRUE(isLightweightPolyline(pline));
    EXPECT_TRUE(lightweightPolylineVertexCount(pline, count));
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(isLightweightPolyline(line));
    EXPECT_FALSE(lightweightPolylineVertexCount(line, count));
    EXPECT_FALSE(isLightweightPolyline(KoDbObjectId()));

    KoDbPolyline* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, pline, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(opened->erase(), Tarn::eOk);
    ASSERT_EQ(opened->close(), Tarn::eOk);
    EXPECT_TRUE(isLightweightPolyline(pline));
    EXPECT_FALSE(lightweightPolylineVertexCount(pline, count));
}

// A dimension that measures a line seen through a block reference follows it when the reference changes.
TEST_F(AssociativityTest, TheDimensionsOfAReferenceFollowItWhenAsked)
{
    const KoDbObjectId block = kodb::test::addBlock(database, u"Part");
    const KoDbObjectId line =
        kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId reference = add(new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    KoArray<KoDbObjectId> ids;
    ids.append(reference);
    ids.append(line);
    const KoDbFullSubentPath path(ids, KoDbSubentId(KoDb::kSubentNone, 0));
    (void)associate(dimension, {{1, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr)}});
    move(reference, KoGeMatrix3d::scaling(2.0));
    ASSERT_EQ(kodbUpdateDimensionAssociations(reference), Tarn::eOk);
    EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->xLine2Point().isEqualTo(KoGePoint3d(20, 0, 0)));
}

// The arc keeps its share of the angle and its distance from the vertex; a text outside the angle keeps its angle
// from the nearer leg, even where that leg lies more than a half turn from the other.
TEST(AngularArcLocation, TheArcAndTheTextKeepTheirPlaceInTheAngle)
{
    const double deg = std::numbers::pi / 180.0;
    const auto polar = [](double radius, double angle) {
        return KoGePoint3d(radius * std::cos(angle), radius * std::sin(angle), 0.0);
    };
    const KoGePoint3d before[4] = {KoGePoint3d(10, 0, 0), KoGePoint3d(0, 10, 0), KoGePoint3d(0, 0, 0), {}};
    const KoGePoint3d after[4] = {KoGePoint3d(10, 0, 0), KoGePoint3d(-10, 0, 0), KoGePoint3d(0, 0, 0), {}};
    struct Case
    {
        const char* name;
        KoGePoint3d text;
        KoGePoint3d expected;
    };
    for (const Case& c : {Case{"inside: its share", polar(4, 30 * deg), polar(4, 60 * deg)},
                          Case{"beyond the end leg", polar(6, 100 * deg), polar(6, 190 * deg)},
                          Case{"beyond the start leg", polar(6, -10 * deg), polar(6, -10 * deg)},
                          // More than a half turn from one leg, nearer the other: its angle from the nearer leg is
                          // kept, counted the way round that does not cross the angle.
                          Case{"far beyond the end leg", polar(6, 210 * deg), polar(6, 300 * deg)},
                          Case{"far beyond the start leg", polar(6, 240 * deg), polar(6, 240 * deg)}}) {
        SCOPED_TRACE(c.name);
        KoGePoint3d arc;
        KoGePoint3d text;
        ASSERT_EQ(kodbCalculate3PointAngDimArcLocation(before, KoGePoint3d(7.0710678, 7.0710678, 0), c.text, after,
                                                       KoGeVector3d::kZAxis, arc, text),
                  Tarn::eOk);
        EXPECT_NEAR(arc.x, 0.0, 1e-6);
        EXPECT_NEAR(arc.y, 10.0, 1e-6);
        EXPECT_NEAR(text.distanceTo(c.expected), 0.0, 1e-6);
    }
    KoGePoint3d arc;
    KoGePoint3d text;
    // An arc point in the reflex region (at 315 degrees, 5/6 of the sweep from 90 degrees round to 0) keeps its
    // share of that sweep when the second leg turns to 100 degrees: 100 + 5/6 of 260 degrees.
    const KoGePoint3d turnedLeg[4] = {KoGePoint3d(10, 0, 0), polar(10, 100 * deg), KoGePoint3d(0, 0, 0), {}};
    ASSERT_EQ(kodbCalculate3PointAngDimArcLocation(before, polar(5, 315 * deg), polar(5, 315 * deg), turnedLeg,
                                                   KoGeVector3d::kZAxis, arc, text),
              Tarn::eOk);
    EXPECT_NEAR(arc.distanceTo(polar(5, (100.0 + 260.0 * 5.0 / 6.0) * deg)), 0.0, 1e-6);
    EXPECT_EQ(kodbCalculate3PointAngDimArcLocation(nullptr, {}, {}, after, KoGeVector3d::kZAxis, arc, text),
              Tarn::eInvalidInput);
    // Two lines: the sector that holds the arc point is followed; parallel lines meet nowhere.
    const KoGePoint3d lines[4] = {KoGePoint3d(1, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(0, 1, 0),
                                  KoGePoint3d(0, 5, 0)};
    const KoGePoint3d turned[4] = {KoGePoint3d(1, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(-1, 1, 0),
                                   KoGePoint3d(-5, 5, 0)};
    ASSERT_EQ(kodbCalculate2LineAngDimArcLocation(lines, polar(3, 45 * deg), polar(3, 45 * deg), turned,
                                                  KoGeVector3d::kZAxis, arc, text),
              Tarn::eOk);
    EXPECT_NEAR(arc.distanceTo(polar(3, 67.5 * deg)), 0.0, 1e-6);
    const KoGePoint3d parallel[4] = {KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(0, 1, 0),
                                     KoGePoint3d(5, 1, 0)};
    EXPECT_EQ(
        kodbCalculate2LineAngDimArcLocation(lines, polar(3, 45 * deg), {}, parallel, KoGeVector3d::kZAxis, arc, text),
        Tarn::eInvalidInput);
    // The association offers the same answers.
    KoGePoint3d viaAssoc;
    ASSERT_EQ(KoDbDimAssoc::calculate2LineAngDimArcLocation(lines, polar(3, 45 * deg), polar(3, 45 * deg), turned,
                                                            KoGeVector3d::kZAxis, viaAssoc, text),
              Tarn::eOk);
    EXPECT_NEAR(viaAssoc.distanceTo(polar(3, 67.5 * deg)), 0.0, 1e-6);
    ASSERT_EQ(KoDbDimAssoc::calculate3PointAngDimArcLocation(before, polar(5, 315 * deg), polar(5, 315 * deg),
                                                             turnedLeg, KoGeVector3d::kZAxis, viaAssoc, text),
              Tarn::eOk);
    EXPECT_NEAR(viaAssoc.distanceTo(polar(5, (100.0 + 260.0 * 5.0 / 6.0) * deg)), 0.0, 1e-6);
    EXPECT_TRUE(KoDbDimAssoc::isPointBetweenRays(KoGePoint3d(), before[0], before[1], polar(4, 30 * deg),
                                                 KoGeVector3d::kZAxis));
    EXPECT_FALSE(KoDbDimAssoc::isPointBetweenRays(KoGePoint3d(), before[0], before[1], polar(4, 120 * deg),
                                                  KoGeVector3d::kZAxis));

    // One scale: a pure move carries the arc and a text placed by hand; a turn of a leg moves the arc into the new
    // angle and leaves a text at its default place to the layout.
    kodb::test::TestHost host;
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed by hand" : "at the default place");
        KoDbAngularDimensionObjectContextData data;
        ASSERT_EQ(data.setArcPoint(KoGePoint3d(7.0710678, 7.0710678, 0)), Tarn::eOk);
        ASSERT_EQ(data.setTextLocation(KoGePoint2d(4, 4), placed), Tarn::eOk);
        const KoGePoint3d shifted[4] = {KoGePoint3d(11, 0, 0), KoGePoint3d(1, 10, 0), KoGePoint3d(1, 0, 0), {}};
        ASSERT_EQ(data.update3Point(before, shifted, 0.0, KoGeVector3d::kZAxis), Tarn::eOk);
        EXPECT_TRUE(data.arcPoint().isEqualTo(KoGePoint3d(8.0710678, 7.0710678, 0)));
        EXPECT_NEAR(data.textLocation().x, placed ? 5.0 : 4.0, 1e-9);
        ASSERT_EQ(data.updateArc(shifted, after, 0.0, KoGeVector3d::kZAxis), Tarn::eOk);
        EXPECT_NEAR(data.arcPoint().x, 0.0, 1e-6);
        EXPECT_NEAR(data.arcPoint().y, 10.0, 1e-6);
        EXPECT_EQ(data.update2Line(nullptr, after, 0.0, KoGeVector3d::kZAxis), Tarn::eInvalidInput);
    }
}

// One scale of a two-line angular dimension: four points moved alike carry the arc and a text placed by hand
// without the calculator; new lines that are parallel, or one that has shrunk to a point, move nothing; a text at
// its default place is left to the layout.
TEST(AngularScaleUpdate, TwoLinesMovedAlikeCarryTheArcAndDegenerateLinesMoveNothing)
{
    kodb::test::TestHost host;
    const KoGePoint3d before[4] = {KoGePoint3d(1, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(0, 1, 0),
                                   KoGePoint3d(0, 5, 0)};
    const KoGeVector3d d(2, -1, 0);
    const KoGePoint3d moved[4] = {before[0] + d, before[1] + d, before[2] + d, before[3] + d};
    const KoGePoint3d parallel[4] = {KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(0, 1, 0),
                                     KoGePoint3d(5, 1, 0)};
    const KoGePoint3d shrunk[4] = {KoGePoint3d(1, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(0, 3, 0),
                                   KoGePoint3d(0, 3, 0)};
    struct Case
    {
        const char* name;
        const KoGePoint3d* to;
        KoGePoint3d arc;
        KoGePoint2d text;
    };
    const Case cases[] = {{"moved alike", moved, KoGePoint3d(5, 2, 0), KoGePoint2d(4, 1)},
                          {"parallel", parallel, KoGePoint3d(3, 3, 0), KoGePoint2d(2, 2)},
                          {"a line shrunk to a point", shrunk, KoGePoint3d(3, 3, 0), KoGePoint2d(2, 2)}};
    for (const Case& c : cases)
        for (const bool byHand : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (byHand ? ", placed by hand" : ", at the default place"));
            KoDbAngularDimensionObjectContextData data;
            ASSERT_EQ(data.setArcPoint(KoGePoint3d(3, 3, 0)), Tarn::eOk);
            ASSERT_EQ(data.setTextLocation(KoGePoint2d(2, 2), byHand), Tarn::eOk);
            const bool atDefault = data.defTextLocation();
            ASSERT_EQ(data.update2Line(before, c.to, 0.0, KoGeVector3d::kZAxis), Tarn::eOk);
            EXPECT_TRUE(data.arcPoint().isEqualTo(c.arc));
            const KoGePoint2d text = atDefault ? KoGePoint2d(2, 2) : c.text;
            EXPECT_NEAR(data.textLocation().x, text.x, 1e-9);
            EXPECT_NEAR(data.textLocation().y, text.y, 1e-9);
        }
}

// One scale of a linear dimension measuring (0,0)-(10,0) with its line through (10,3): the line keeps its distance
// from the second origin, and a text placed by hand keeps its place between the extension lines (its share of the
// spacing) or beyond one of them (its distance); a text at its default place is left to the layout. The aligned
// and the rotated forms give the same figures for a horizontal dimension, also when the second origin passes the
// first.
TEST(LinearScaleUpdate, TheLineAndATextPlacedByHandFollowTheOrigins)
{
    kodb::test::TestHost host;
    const KoGePoint3d before[4] = {KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), {}, {}};
    struct Case
    {
        const char* name;
        KoGePoint3d second;
        KoGePoint2d text;
        KoGePoint3d line;
        KoGePoint2d moved;
    };
    const Case cases[] = {
        {"stretched, text in the middle", KoGePoint3d(20, 0, 0), KoGePoint2d(5, 3), KoGePoint3d(20, 3, 0),
         KoGePoint2d(10, 3)},
        {"stretched, text a quarter in", KoGePoint3d(20, 0, 0), KoGePoint2d(2.5, 4), KoGePoint3d(20, 3, 0),
         KoGePoint2d(5, 4)},
        {"stretched, text beyond the second line", KoGePoint3d(20, 0, 0), KoGePoint2d(13, 3), KoGePoint3d(20, 3, 0),
         KoGePoint2d(23, 3)},
        {"stretched, text beyond the first line", KoGePoint3d(20, 0, 0), KoGePoint2d(-2, 3), KoGePoint3d(20, 3, 0),
         KoGePoint2d(-2, 3)},
    };
    for (const bool rotated : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rotated ? "rotated: " : "aligned: ") + c.name);
            const KoGePoint3d after[4] = {before[0], c.second, {}, {}};
            for (const bool byHand : {true, false}) {
                KoDbAlignedDimensionObjectContextData data;
                ASSERT_EQ(data.setDimLinePoint(KoGePoint3d(10, 3, 0)), Tarn::eOk);
                ASSERT_EQ(data.setTextLocation(c.text, byHand), Tarn::eOk);
                bool textMoved = false;
                ASSERT_EQ(rotated ? data.updateRotated(before, after, 0.0, 0.0, 0.0, KoGeVector3d::kZAxis)
                                  : data.updateAligned(before, after, 0.0, KoGeVector3d::kZAxis, textMoved),
                          Tarn::eOk);
                EXPECT_NEAR(data.dimLinePoint().distanceTo(c.line), 0.0, kTol);
                const KoGePoint2d expected = byHand ? c.moved : c.text;
                EXPECT_NEAR(data.textLocation().distanceTo(expected), 0.0, kTol) << byHand;
                EXPECT_EQ(textMoved, byHand && !rotated);
            }
        }
    }

    // A pure move carries line and text and counts as no move of the text; coinciding old origins divide by
    // nothing.
    KoDbAlignedDimensionObjectContextData data;
    ASSERT_EQ(data.setDimLinePoint(KoGePoint3d(10, 3, 0)), Tarn::eOk);
    ASSERT_EQ(data.setTextLocation(KoGePoint2d(5, 3), true), Tarn::eOk);
    const KoGePoint3d shifted[4] = {KoGePoint3d(5, 1, 0), KoGePoint3d(15, 1, 0), {}, {}};
    bool textMoved = true;
    ASSERT_EQ(data.updateAligned(before, shifted, 0.0, KoGeVector3d::kZAxis, textMoved), Tarn::eOk);
    EXPECT_FALSE(textMoved);
    EXPECT_NEAR(data.dimLinePoint().distanceTo(KoGePoint3d(15, 4, 0)), 0.0, kTol);
    EXPECT_NEAR(data.textLocation().distanceTo(KoGePoint2d(10, 4)), 0.0, kTol);
    const KoGePoint3d together[4] = {KoGePoint3d(15, 1, 0), KoGePoint3d(15, 1, 0), {}, {}};
    const KoGePoint3d apart[4] = {KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), {}, {}};
    ASSERT_EQ(data.updateAligned(together, apart, 0.0, KoGeVector3d::kZAxis, textMoved), Tarn::eOk);
    EXPECT_TRUE(std::isfinite(data.dimLinePoint().x) && std::isfinite(data.dimLinePoint().y));
    EXPECT_TRUE(std::isfinite(data.textLocation().x) && std::isfinite(data.textLocation().y));
    EXPECT_EQ(data.updateAligned(nullptr, apart, 0.0, KoGeVector3d::kZAxis, textMoved), Tarn::eInvalidInput);
    EXPECT_EQ(data.updateRotated(apart, nullptr, 0.0, 0.0, 0.0, KoGeVector3d::kZAxis), Tarn::eInvalidInput);

    // An aligned dimension turns with its origins, and a text placed by hand off its line turns with it: the
    // measured line turned a quarter about the first origin, the text stays in the middle, 2 off the line.
    ASSERT_EQ(data.setDimLinePoint(KoGePoint3d(10, 3, 0)), Tarn::eOk);
    ASSERT_EQ(data.setTextLocation(KoGePoint2d(5, 5), true), Tarn::eOk);
    const KoGePoint3d turned[4] = {KoGePoint3d(0, 0, 0), KoGePoint3d(0, 10, 0), {}, {}};
    ASSERT_EQ(data.updateAligned(before, turned, 0.0, KoGeVector3d::kZAxis, textMoved), Tarn::eOk);
    EXPECT_NEAR(data.dimLinePoint().distanceTo(KoGePoint3d(-3, 10, 0)), 0.0, kTol);
    EXPECT_NEAR(data.textLocation().distanceTo(KoGePoint2d(-5, 5)), 0.0, kTol);

    // The rotated form, with the second origin passing the first: the text keeps its share, measured towards the
    // second extension line wherever it went.
    ASSERT_EQ(data.setDimLinePoint(KoGePoint3d(10, 3, 0)), Tarn::eOk);
    ASSERT_EQ(data.setTextLocation(KoGePoint2d(5, 3), true), Tarn::eOk);
    const KoGePoint3d passed[4] = {KoGePoint3d(0, 0, 0), KoGePoint3d(-10, 0, 0), {}, {}};
    ASSERT_EQ(data.updateRotated(before, passed, 0.0, 0.0, 0.0, KoGeVector3d::kZAxis), Tarn::eOk);
    EXPECT_NEAR(data.dimLinePoint().distanceTo(KoGePoint3d(-10, 3, 0)), 0.0, kTol);
    EXPECT_NEAR(data.textLocation().distanceTo(KoGePoint2d(-5, 3)), 0.0, kTol);
}

// A rotated dimension between points at different distances from its line keeps the line where it is when a point
// moves along it or towards it; only a point that passes the line pushes it on, as far beyond that point as the
// longer extension line reached. Horizontal and vertical, the origins (0, 0) and (10, 5) and the line at 8.
TEST(LinearScaleUpdate, ARotatedLineMovesOnlyWhenAnOriginPassesIt)
{
    kodb::test::TestHost host;
    const auto across = [](const KoGePoint3d& p, bool vertical) { return vertical ? KoGePoint3d(p.y, p.x, 0.0) : p; };
    struct Case
    {
        const char* name;
        KoGePoint3d second;
        KoGePoint3d line;
    };
    const Case cases[] = {
        {"along the line", KoGePoint3d(20, 5, 0), KoGePoint3d(20, 8, 0)},
        {"towards the line", KoGePoint3d(20, 7, 0), KoGePoint3d(20, 8, 0)},
        {"away from the line", KoGePoint3d(20, -10, 0), KoGePoint3d(20, 8, 0)},
        {"past the line", KoGePoint3d(20, 10, 0), KoGePoint3d(20, 18, 0)},
    };
    for (const bool vertical : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(vertical ? "vertical: " : "horizontal: ") + c.name);
            const KoGePoint3d before[4] = {KoGePoint3d(0, 0, 0), across(KoGePoint3d(10, 5, 0), vertical), {}, {}};
            const KoGePoint3d after[4] = {before[0], across(c.second, vertical), {}, {}};
            KoDbAlignedDimensionObjectContextData data;
            ASSERT_EQ(data.setDimLinePoint(across(KoGePoint3d(10, 8, 0), vertical)), Tarn::eOk);
            ASSERT_EQ(data.updateRotated(before, after, vertical ? std::numbers::pi / 2.0 : 0.0, 0.0, 0.0,
                                         KoGeVector3d::kZAxis),
                      Tarn::eOk);
            EXPECT_NEAR(data.dimLinePoint().distanceTo(across(c.line, vertical)), 0.0, kTol);
        }
    }
}

// A reference to the end of a 2D polyline that another took the place of moves to the same end of the new polyline,
// also when the new one ends elsewhere, and the dimension follows it.
TEST_F(AssociativityTest, AReferenceToTheEndOfAReplacedPolylineMovesToTheNewOnesEnd)
{
    const KoDbObjectId old = add(kodb::test::make({{0, 0}, {5, 5}, {10, 0}}).release());
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbObjectId assocId = associate(dimension, {{1, snap(KoDbPointRef::kSnapEnd, old)}});
    const KoDbObjectId replacement = add(kodb::test::make({{0, 0}, {6, 6}, {12, 0}}).release());
    {
        KoDbObject* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, old, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->erase(), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    KoArray<KoDbObjectId> ids;
    ids.append(replacement);
    {
        KoDbDimAssoc* assoc = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(assoc->updateAssociativity(ids), Tarn::eOk);
        KoDbFullSubentPath path;
        const auto* ref = KoDbOsnapPointRef::cast(assoc->pointRef(1));
        ASSERT_NE(ref, nullptr);
        ref->getIdPath(path);
        ASSERT_FALSE(path.objectIds().isEmpty());
        EXPECT_EQ(path.objectIds()[path.objectIds().length() - 1], replacement);
        ASSERT_EQ(assoc->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
    EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->xLine2Point().isEqualTo(KoGePoint3d(12, 0, 0)));
}

// A host that names, for each vertex of a 2D polyline, the piece from just above the vertex down to it, so that the
// end of the piece is the vertex.
struct VertexPieceHost final : TarnInternalServices
{
    static KoDbEntity* piece(const KoDbObjectId& vertex)
    {
        KoDbObject* opened = nullptr;
        if (kodbOpenKoDbObject(opened, vertex, KoDb::kForRead, true) != Tarn::eOk)
            return nullptr;
        KoDbEntity* made = nullptr;
        if (const auto* v = KoDb2dVertex::cast(opened))
            made = new KoDbLine(v->position() + KoGeVector3d(0, 1, 0), v->position());
        (void)opened->close();
        return made;
    }
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        return number == KoDbHostCallback::kPointRefSubentity ? reinterpret_cast<TarnHostFunction>(&piece) : nullptr;
    }
};

// A reference to the last vertex of a 2D polyline, through the polyline, that another polyline took the place of
// moves to the same end of the new polyline, whether the new objects name the polyline or one of its vertices.
TEST_F(AssociativityTest, AReferenceToTheLastVertexOfAReplacedPolylineMovesToTheNewOnesEnd)
{
    VertexPieceHost services;
    host.setInternalServices(&services);
    const auto vertexIds = [](KoDbObjectId polyline) {
        std::vector<KoDbObjectId> ids;
        KoDbObjectPointer<KoDb2dPolyline> opened(polyline, KoDb::kForRead);
        EXPECT_EQ(opened.status(), Tarn::eOk);
        std::unique_ptr<KoDbObjectIterator> it(opened->vertexIterator());
        for (; it && !it->done(); it->step())
            ids.push_back(it->objectId());
        return ids;
    };
    for (const bool byVertex : {false, true}) {
        SCOPED_TRACE(byVertex ? "the new vertex" : "the new polyline");
        const KoDbObjectId old = add(kodb::test::make({{0, 0}, {5, 5}, {10, 0}}).release());
        const KoDbObjectId last = vertexIds(old).back();
        const KoDbObjectId dimension =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
        KoArray<KoDbObjectId> throughPolyline;
        throughPolyline.append(old);
        throughPolyline.append(last);
        const KoDbFullSubentPath path(throughPolyline, KoDbSubentId(KoDb::kSubentNone, 0));
        const KoDbObjectId assocId =
            associate(dimension, {{1, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr)}});
        {
            KoDbPointRef* ref = nullptr;
            KoDbDimAssoc* assoc = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForRead), Tarn::eOk);
            ref = assoc->pointRef(1);
            KoGePoint3d point;
            ASSERT_NE(ref, nullptr);
            EXPECT_EQ(ref->evalPoint(point), Tarn::eOk);
            EXPECT_TRUE(point.isEqualTo(KoGePoint3d(10, 0, 0))) << "the host's piece ends at the vertex";
            ASSERT_EQ(assoc->close(), Tarn::eOk);
        }
        const KoDbObjectId replacement = add(kodb::test::make({{0, 0}, {6, 6}, {12, 0}}).release());
        {
            KoDbObject* opened = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(opened, old, KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(opened->erase(), Tarn::eOk);
            ASSERT_EQ(opened->close(), Tarn::eOk);
        }
        const KoDbObjectId named = byVertex ? vertexIds(replacement).back() : replacement;
        KoArray<KoDbObjectId> ids;
        ids.append(named);
        {
            KoDbDimAssoc* assoc = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(assoc->updateAssociativity(ids), Tarn::eOk);
            KoDbFullSubentPath path;
            const auto* ref = KoDbOsnapPointRef::cast(assoc->pointRef(1));
            ASSERT_NE(ref, nullptr);
            ref->getIdPath(path);
            ASSERT_FALSE(path.objectIds().isEmpty());
            EXPECT_EQ(path.objectIds()[path.objectIds().length() - 1], named);
            ASSERT_EQ(assoc->close(), Tarn::eOk);
        }
        ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
        EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->xLine2Point().isEqualTo(KoGePoint3d(12, 0, 0)));
    }
    host.setInternalServices(nullptr);
}

// After a break the end that the old line no longer carries moves to the new piece; after a fillet a reference to
// a point on an erased line moves to the segment of the polyline that carries it.
TEST_F(AssociativityTest, ReferencesMoveToTheGeometryThatReplacedTheirs)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbObjectId assocId =
        associate(dimension, {{0, snap(KoDbPointRef::kSnapStart, line)}, {1, snap(KoDbPointRef::kSnapEnd, line)}});
    {
        KoDbLine* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->setEndPoint(KoGePoint3d(4, 0, 0)), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    const KoDbObjectId piece = add(new KoDbLine(KoGePoint3d(6, 0, 0), KoGePoint3d(10, 0, 0)));
    const auto rebind = [&](bool fillet, std::initializer_list<KoDbObjectId> given) {
        KoArray<KoDbObjectId> ids;
        for (const KoDbObjectId id : given)
            ids.append(id);
        KoDbDimAssoc* assoc = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
        const Tarn::ErrorStatus status = fillet ? assoc->updateFillet(ids) : assoc->updateAssociativity(ids);
        EXPECT_EQ(assoc->close(), Tarn::eOk);
        return status;
    };
    EXPECT_EQ(rebind(false, {}), Tarn::eInvalidInput);
    EXPECT_EQ(rebind(false, {line}), Tarn::eInvalidInput) << "the line is the association's already";
    ASSERT_EQ(rebind(false, {piece}), Tarn::eOk);
    KoArray<KoDbObjectId> watching;
    ASSERT_EQ(kodbGetDimAssocIds(piece, watching), Tarn::eOk);
    EXPECT_EQ(watching.length(), 1);
    move(piece, KoGeMatrix3d::translation(KoGeVector3d(2, 0, 0)));
    ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
    EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->xLine1Point().isEqualTo(KoGePoint3d(0, 0, 0)));
    EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->xLine2Point().isEqualTo(KoGePoint3d(12, 0, 0)));

    // A point found on the line, which a fillet turned into a polyline.
    const KoDbObjectId edge = add(new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    const KoDbObjectId other =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 5, 0), KoGePoint3d(4, 5, 0), KoGePoint3d(4, 8, 0)));
    const KoGePoint3d pick(4, 5, 0);
    const KoDbFullSubentPath edgePath(edge, KoDb::kSubentNone, 0);
    const KoDbObjectId filleted =
        associate(other, {{1, new KoDbOsnapPointRef(KoDbPointRef::kSnapNearest, &edgePath, nullptr, &pick)}});
    auto* polyline = new KoDbPolyline;
    for (const KoGePoint2d& vertex : {KoGePoint2d(0, 0), KoGePoint2d(0, 5), KoGePoint2d(10, 5)})
        ASSERT_EQ(polyline->addVertexAt(polyline->numVerts(), vertex), Tarn::eOk);
    const KoDbObjectId joined = add(polyline);
    {
        KoDbLine* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, edge, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->erase(), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    {
        KoArray<KoDbObjectId> ids;
        ids.append(line);
        KoDbDimAssoc* assoc = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(assoc, filleted, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(assoc->updateFillet(ids), Tarn::eInvalidInput) << "no polyline";
        ids.append(joined);
        ASSERT_EQ(assoc->updateFillet(ids), Tarn::eOk);
        KoGePoint3d point;
        ASSERT_NE(assoc->pointRef(1), nullptr);
        ASSERT_EQ(assoc->pointRef(1)->evalPoint(point), Tarn::eOk);
        EXPECT_TRUE(point.isEqualTo(pick));
        KoArray<KoDbFullSubentPath> paths;
        ASSERT_EQ(assoc->pointRef(1)->getEntities(paths, false), Tarn::eOk);
        EXPECT_EQ(paths[0].objectIds()[0], joined);
        ASSERT_EQ(assoc->close(), Tarn::eOk);
    }
}

// A radial dimension of an arc keeps its chord point on the arc: off it, the point takes the opposite one, and the
// extension arc takes the arc's angles.
TEST_F(AssociativityTest, ARadialDimensionKeepsItsChordOnTheArc)
{
    const double pi = std::numbers::pi;
    const KoDbObjectId arc = add(new KoDbArc(KoGePoint3d(0, 0, 0), 5.0, 0.0, pi));
    const KoGePoint3d chord(2.5, 5.0 * std::sqrt(3.0) / 2.0, 0.0);
    const KoDbObjectId dimension = add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), chord, 0.0));
    (void)associate(dimension, {{1, snap(KoDbPointRef::kSnapCenter, arc)}});
    {
        KoDbArc* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, arc, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->setStartAngle(pi), Tarn::eOk);
        ASSERT_EQ(opened->setEndAngle(2.0 * pi), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodbUpdateDimension(dimension), Tarn::eOk);
    const auto d = reading<KoDbRadialDimension>(dimension);
    EXPECT_TRUE(d->chordPoint().isEqualTo(KoGePoint3d(-chord.x, -chord.y, 0))) << d->chordPoint().x;
    EXPECT_NEAR(d->extArcStartAngle(), pi, 1e-12);
    EXPECT_NEAR(d->extArcEndAngle(), reading<KoDbArc>(arc)->endAngle(), 1e-12);
}

// The association and its references come back from both formats.
TEST_F(AssociativityTest, TheAssociationRoundTrips)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbObjectId assocId =
        associate(dimension, {{0, snap(KoDbPointRef::kSnapStart, line)}, {1, snap(KoDbPointRef::kSnapMid, line)}});
    const KoDbHandle handle = assocId.handle();
    kodb::test::TempFolder folder;
    for (const kodb::test::FileForm form : kodb::test::kFileForms) {
        SCOPED_TRACE(kodb::test::formName(form));
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::readBack(database, form, KoDb::kZsf2010, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        const auto assoc = reading<KoDbDimAssoc>(readId);
        ASSERT_NE(assoc, nullptr);
        EXPECT_EQ(assoc->assocFlag(), 3);
        const auto* mid = KoDbOsnapPointRef::cast(assoc->pointRef(1));
        ASSERT_NE(mid, nullptr);
        EXPECT_EQ(mid->osnapType(), KoDbPointRef::kSnapMid);
        KoDbFullSubentPath path;
        mid->getIdPath(path);
        ASSERT_EQ(path.objectIds().length(), 1);
        EXPECT_EQ(path.objectIds()[0].handle(), line.handle());
        EXPECT_EQ(assoc->dimObjId().handle(), dimension.handle());
    }
}

} // namespace

namespace {

// The host hears when geometry that a break follows changes, and when break data go.
TEST_F(AssociativityTest, TheHostHearsOfTheBreaks)
{
    using Event = std::tuple<KoDbObjectId, std::int32_t, std::int32_t>;
    struct Noting final : TarnInternalServices
    {
        std::vector<Event> events;
        std::int32_t noteObjectEvent(const KoDbObjectId& id, std::int32_t event, std::int32_t detail) override
        {
            events.emplace_back(id, event, detail);
            return 0;
        }
    } services;
    host.setInternalServices(&services);
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(5, -5, 0), KoGePoint3d(5, 5, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    auto* data = new KoDbBreakData;
    ASSERT_EQ(data->setDimObjId(dimension), Tarn::eOk);
    auto* crossing = new KoDbBreakPointRef;
    ASSERT_EQ(crossing->setPointType(KoDbBreakPointRef::kObjectBreak), Tarn::eOk);
    ASSERT_EQ(crossing->setBreakPointId(KoDbFullSubentPath(line, KoDb::kSubentNone, 0)), Tarn::eOk);
    ASSERT_EQ(data->addBreakPointRef(crossing), Tarn::eOk);
    KoDbObjectId dataId;
    ASSERT_EQ(data->postToDb(dataId), Tarn::eOk);
    ASSERT_EQ(data->close(), Tarn::eOk);

    services.events.clear();
    move(line, KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0)));
    EXPECT_EQ(services.events, (std::vector<Event>{{dataId, 1, 2}}));
    services.events.clear();
    delete new KoDbBreakData;
    EXPECT_EQ(services.events, (std::vector<Event>{{KoDbObjectId(), 3, 0}}));
    host.setInternalServices(nullptr);
}

// Two segments of one polyline that share a vertex cross there, not where they would meet if extended; an
// ellipse's parameter follows the ellipse when its range changes.
TEST_F(AssociativityTest, SegmentsOfOnePathCrossWhereTheyMeet)
{
    for (const double bulge : {0.5, -0.5}) {
        SCOPED_TRACE(bulge);
        auto* polyline = new KoDbPolyline;
        ASSERT_EQ(polyline->addVertexAt(0, KoGePoint2d(0, 0)), Tarn::eOk);
        ASSERT_EQ(polyline->addVertexAt(1, KoGePoint2d(10, 0), bulge), Tarn::eOk);
        ASSERT_EQ(polyline->addVertexAt(2, KoGePoint2d(10, 10)), Tarn::eOk);
        const KoDbObjectId id = add(polyline);
        const KoDbFullSubentPath straight(id, KoDb::kSubentEdge, 1);
        const KoDbFullSubentPath bent(id, KoDb::kSubentEdge, 2);
        const KoGePoint3d pick(2.5, 0, 0);
        KoDbOsnapPointRef ref(KoDbPointRef::kSnapIntersection, &straight, &bent, &pick);
        KoGePoint3d point;
        ASSERT_EQ(ref.evalPoint(point), Tarn::eOk);
        EXPECT_TRUE(point.isEqualTo(KoGePoint3d(10, 0, 0))) << point.x << "," << point.y;
    }
    // Extended, the line meets the arc's circle a second time, near the pick for one of the two bulges.
    auto* polyline = new KoDbPolyline;
    ASSERT_EQ(polyline->addVertexAt(0, KoGePoint2d(0, 0)), Tarn::eOk);
    ASSERT_EQ(polyline->addVertexAt(1, KoGePoint2d(10, 0), 0.5), Tarn::eOk);
    ASSERT_EQ(polyline->addVertexAt(2, KoGePoint2d(10, 10)), Tarn::eOk);
    KoDbEntity* straight = polyline->subentPtr(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentEdge, 1));
    KoDbEntity* bent = polyline->subentPtr(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentEdge, 2));
    KoGePoint3dArray extended;
    KoGePoint3dArray onBoth;
    ASSERT_EQ(KoDbOsnapPointRef::getIntPoints(straight, bent, KoDb::kExtendBoth, extended), Tarn::eOk);
    ASSERT_EQ(KoDbOsnapPointRef::getIntPoints(straight, bent, KoDb::kOnBothOperands, onBoth), Tarn::eOk);
    EXPECT_EQ(extended.length(), 2);
    EXPECT_EQ(onBoth.length(), 1);
    delete straight;
    delete bent;
    delete polyline;

    // A quarter of an ellipse, its nearest point halfway along; opened to a half, the point stays halfway.
    const KoDbObjectId ellipse = add(new KoDbEllipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0),
                                                     0.5, 0.0, std::numbers::pi / 2.0));
    const KoDbFullSubentPath path(ellipse, KoDb::kSubentNone, 0);
    const KoGePoint3d onQuarter(4.0 * std::cos(std::numbers::pi / 4.0), 2.0 * std::sin(std::numbers::pi / 4.0), 0);
    KoDbOsnapPointRef nearest(KoDbPointRef::kSnapNearest, &path, nullptr, &onQuarter);
    {
        KoDbEllipse* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, ellipse, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->setEndParam(std::numbers::pi), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    KoGePoint3d point;
    ASSERT_EQ(nearest.evalPoint(point), Tarn::eOk);
    EXPECT_NEAR(point.x, 0.0, 1e-9);
    EXPECT_NEAR(point.y, 2.0, 1e-9);
}

// The breaks of a dimension come back from both formats, and a record count that the data do not bear out ends
// the read with a status and no empty slot.
TEST_F(AssociativityTest, BreakDataKeepTheirBreaksAndDistrustTheirCount)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(5, -5, 0), KoGePoint3d(5, 5, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    auto* data = new KoDbBreakData;
    ASSERT_EQ(data->setDimObjId(dimension), Tarn::eOk);
    EXPECT_EQ(data->setDimObjId(KoDbObjectId::kNull), Tarn::eNullObjectId);
    auto* crossing = new KoDbBreakPointRef;
    ASSERT_EQ(crossing->setPointType(KoDbBreakPointRef::kObjectBreak), Tarn::eOk);
    ASSERT_EQ(crossing->setLineIndex(0), Tarn::eOk);
    EXPECT_EQ(crossing->setLineIndex(-2), Tarn::eInvalidInput);
    ASSERT_EQ(crossing->setBreakPointId(KoDbFullSubentPath(line, KoDb::kSubentNone, 0)), Tarn::eOk);
    ASSERT_EQ(data->addBreakPointRef(crossing), Tarn::eOk);
    auto* again = new KoDbBreakPointRef;
    (void)again->setPointType(KoDbBreakPointRef::kObjectBreak);
    (void)again->setLineIndex(0);
    (void)again->setBreakPointId(KoDbFullSubentPath(line, KoDb::kSubentNone, 0));
    EXPECT_EQ(data->addBreakPointRef(again), Tarn::eInvalidInput);
    delete again;
    auto* between = new KoDbBreakPointRef;
    (void)between->setPointType(KoDbBreakPointRef::kTwoPointBreak);
    (void)between->setBreakPoint(KoGePoint3d(2, 3, 0));
    (void)between->setBreakPoint2(KoGePoint3d(4, 3, 0));
    ASSERT_EQ(data->addBreakPointRef(between), Tarn::eOk);
    KoDbObjectId dataId;
    ASSERT_EQ(data->postToDb(dataId), Tarn::eOk);

    {
        BagOutFiler out;
        ASSERT_EQ(data->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        for (resbuf* node = chain; node; node = node->rbnext)
            if (node->restype == 90)
                node->resval.rlong = 5;
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbBreakData read;
        EXPECT_NE(read.ztxInFields(&in), Tarn::eOk);
        KoArray<KoDbBreakPointRef*> refs;
        ASSERT_EQ(read.getBreakPointRef(refs), Tarn::eOk);
        EXPECT_EQ(refs.length(), 2);
        for (int i = 0; i < refs.length(); ++i)
            EXPECT_NE(refs[i], nullptr);
        (void)koutRelRb(chain);
    }
    ASSERT_EQ(data->close(), Tarn::eOk);

    const KoDbHandle handle = dataId.handle();
    kodb::test::TempFolder folder;
    for (const kodb::test::FileForm form : kodb::test::kFileForms) {
        SCOPED_TRACE(kodb::test::formName(form));
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::readBack(database, form, KoDb::kZsf2010, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        const auto read = reading<KoDbBreakData>(readId);
        ASSERT_NE(read, nullptr);
        KoArray<KoDbBreakPointRef*> refs;
        ASSERT_EQ(read->getBreakPointRef(refs), Tarn::eOk);
        ASSERT_EQ(refs.length(), 2);
        EXPECT_EQ(refs[0]->lineIndex(), 0);
        EXPECT_TRUE(refs[1]->breakPoint2().isEqualTo(KoGePoint3d(4, 3, 0)));
    }

    // Once the crossing object is gone, the two-point break keeps the break data.
    KoDbObjectId line2;
    {
        KoDbLine* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->erase(), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    KoDbBreakData* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, dataId, KoDb::kForWrite), Tarn::eOk);
    // A break of the erased line moves to the line that replaced it; a list without a new object is refused.
    {
        KoArray<KoDbObjectId> ids;
        ids.append(line);
        EXPECT_EQ(opened->updateAssociativity(ids), Tarn::eInvalidInput);
        const KoDbObjectId replacement = add(new KoDbLine(KoGePoint3d(5, -5, 0), KoGePoint3d(5, 2, 0)));
        ids.append(replacement);
        ASSERT_EQ(opened->updateAssociativity(ids), Tarn::eOk);
        KoArray<KoDbBreakPointRef*> refs;
        ASSERT_EQ(opened->getBreakPointRef(refs), Tarn::eOk);
        KoDbFullSubentPath path;
        ASSERT_EQ(refs[0]->getBreakPointId(path), Tarn::eOk);
        EXPECT_EQ(path.objectIds()[0], replacement);
        EXPECT_TRUE(reading<KoDbLine>(replacement)->hasPersistentReactor(dataId));
        ASSERT_EQ(opened->removeAssociativity(false), Tarn::eOk);
        refs.setLogicalLength(0);
        ASSERT_EQ(opened->getBreakPointRef(refs), Tarn::eOk);
        EXPECT_EQ(refs.length(), 2) << "the object break holds a live object again";
        line2 = replacement;
    }
    {
        KoDbLine* gone = nullptr;
        ASSERT_EQ(opened->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(gone, line2, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(gone->erase(), Tarn::eOk);
        ASSERT_EQ(gone->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(opened, dataId, KoDb::kForWrite), Tarn::eOk);
    }
    ASSERT_EQ(opened->removeAssociativity(false), Tarn::eOk);
    KoArray<KoDbBreakPointRef*> left;
    (void)opened->getBreakPointRef(left);
    EXPECT_EQ(left.length(), 1);
    EXPECT_FALSE(opened->isErased());
    ASSERT_EQ(opened->close(), Tarn::eOk);
}

// A crossing of one object may break each line once: the same object for another line is a second break. A line
// index of -1 is taken, -2 refused. Break data without references let associativity go quietly; break data whose
// only crossing object is gone erase themselves, open for write as they are, answer eOk, and take the dimension's
// extension dictionary along when nothing else is in it.
TEST_F(AssociativityTest, BreakDataWithoutCrossingsGoWithTheirDictionary)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(5, -5, 0), KoGePoint3d(5, 5, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    {
        KoDbBreakData empty;
        EXPECT_EQ(empty.removeAssociativity(false), Tarn::eOk);
        EXPECT_EQ(empty.removeAssociativity(true), Tarn::eOk);
    }
    auto* data = new KoDbBreakData;
    ASSERT_EQ(data->setDimObjId(dimension), Tarn::eOk);
    for (const std::int32_t index : {0, 1}) {
        auto* crossing = new KoDbBreakPointRef;
        ASSERT_EQ(crossing->setPointType(KoDbBreakPointRef::kObjectBreak), Tarn::eOk);
        ASSERT_EQ(crossing->setLineIndex(index), Tarn::eOk);
        ASSERT_EQ(crossing->setBreakPointId(KoDbFullSubentPath(line, KoDb::kSubentNone, 0)), Tarn::eOk);
        ASSERT_EQ(data->addBreakPointRef(crossing), Tarn::eOk);
    }
    {
        KoDbBreakPointRef any;
        EXPECT_EQ(any.setLineIndex(-1), Tarn::eOk);
        EXPECT_EQ(any.lineIndex(), -1);
    }
    KoDbObjectId dataId;
    ASSERT_EQ(data->postToDb(dataId), Tarn::eOk);
    ASSERT_EQ(data->close(), Tarn::eOk);
    const KoDbObjectId dictionary = reading<KoDbAlignedDimension>(dimension)->extensionDictionary();
    ASSERT_FALSE(dictionary.isNull());
    {
        KoDbLine* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->erase(), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    KoDbBreakData* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, dataId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(opened->removeAssociativity(false), Tarn::eOk);
    EXPECT_TRUE(opened->isErased());
    EXPECT_FALSE(opened->hasPersistentReactor(dictionary));
    ASSERT_EQ(opened->close(), Tarn::eOk);
    EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->extensionDictionary().isNull());
    EXPECT_TRUE(dictionary.isErased());
}

// An association let go while open for write leaves its dimension's extension dictionary and lets go of that
// dictionary's reactor too; the dictionary, then empty, goes with it.
TEST_F(AssociativityTest, AnAssociationLetGoLeavesNoReactorOnItsDictionary)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbObjectId assocId = associate(dimension, {{0, snap(KoDbPointRef::kSnapStart, line)}});
    const KoDbObjectId dictionary = reading<KoDbAlignedDimension>(dimension)->extensionDictionary();
    ASSERT_FALSE(dictionary.isNull());
    ASSERT_TRUE(reading<KoDbDimAssoc>(assocId)->hasPersistentReactor(dictionary));
    KoDbDimAssoc* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, assocId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(opened->removeAssociativity(true), Tarn::eOk);
    EXPECT_TRUE(opened->isErased());
    EXPECT_FALSE(opened->hasPersistentReactor(dictionary));
    ASSERT_EQ(opened->close(), Tarn::eOk);
    EXPECT_FALSE(hasAssociation(dimension));
    EXPECT_TRUE(dictionary.isErased());
}

} // namespace

// What the host's watchers hear, recorded by a host that has the three functions.
struct Heard
{
    std::vector<std::int32_t> commands;
    std::vector<KoDbObjectId> changed;
    std::vector<std::int32_t> oops;
    std::vector<std::int32_t> recordedIndexes;
    std::int32_t notices = 0;
    // What the oops watcher hands back, and its answer to that.
    KoDbPointRef* handBack[4] = {};
    std::int32_t handBackAnswer = 0;
};
Heard gHeard;

struct WatchingHost final : TarnInternalServices
{
    static void command(KoDbObjectId, bool, KoDbObjectId object, std::int32_t code)
    {
        gHeard.commands.push_back(code);
        gHeard.changed.push_back(object);
    }
    static std::int32_t oops(KoDbObjectId, std::int32_t operation, KoDbPointRef*, std::int32_t index,
                             KoDbPointRef** recorded)
    {
        gHeard.oops.push_back(operation);
        if (operation == 8)
            gHeard.recordedIndexes.push_back(index);
        if (operation == 9) {
            if (gHeard.handBackAnswer != 0)
                return gHeard.handBackAnswer;
            for (int i = 0; i < 4; ++i)
                recorded[i] = gHeard.handBack[i];
        }
        return 0;
    }
    static void notice(std::int32_t what) { gHeard.notices += what == 4 ? 1 : 100; }
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        switch (number) {
        case 141: return reinterpret_cast<TarnHostFunction>(&command);
        case 142: return reinterpret_cast<TarnHostFunction>(&oops);
        case 143: return reinterpret_cast<TarnHostFunction>(&notice);
        default: return nullptr;
        }
    }
};

TEST_F(AssociativityTest, TheHostsWatchersHearWhatTheAssociationFollows)
{
    WatchingHost services;
    kodbFillHostCallbackTable(&services);
    gHeard = {};
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId other = add(new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbObjectId assocId =
        associate(dimension, {{0, snap(KoDbPointRef::kSnapStart, line)}, {1, snap(KoDbPointRef::kSnapEnd, other)}});
    EXPECT_EQ(gHeard.notices, 1);

    // A change of the geometry names it; a change of the dimension names nothing.
    {
        KoDbDimAssoc* assoc = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForRead), Tarn::eOk);
        assoc->modifiedGraphics(reading<KoDbLine>(line).get());
        assoc->modifiedGraphics(reading<KoDbAlignedDimension>(dimension).get());
        ASSERT_EQ(assoc->close(), Tarn::eOk);
    }
    EXPECT_EQ(gHeard.commands, (std::vector<std::int32_t>{4, 6, 4, 5}));
    ASSERT_EQ(gHeard.changed.size(), 4u);
    EXPECT_EQ(gHeard.changed[1], line);
    EXPECT_TRUE(gHeard.changed[3].isNull());

    // Moving the line tells the association as the line closes; a change that leaves the graphics alone does not.
    gHeard.commands.clear();
    gHeard.changed.clear();
    move(line, KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0)));
    EXPECT_EQ(gHeard.commands, (std::vector<std::int32_t>{4, 6}));
    EXPECT_EQ(gHeard.changed, (std::vector<KoDbObjectId>{KoDbObjectId(), line}));
    {
        KoDbLine* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    EXPECT_EQ(gHeard.commands.size(), 2u);

    // The oops watcher is handed the references whose geometry is gone, or all of them.
    {
        KoDbEntity* erased = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(erased, other, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(erased->erase(), Tarn::eOk);
        ASSERT_EQ(erased->close(), Tarn::eOk);
    }
    KoDbDimAssoc* assoc = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
    EXPECT_FALSE(assoc->hasOopsWatcher());
    ASSERT_EQ(assoc->startOopsWatcher(false), Tarn::eOk);
    EXPECT_TRUE(assoc->hasOopsWatcher());
    EXPECT_EQ(gHeard.oops, (std::vector<std::int32_t>{3, 7, 8}));
    EXPECT_EQ(gHeard.recordedIndexes, std::vector<std::int32_t>{1});
    gHeard.recordedIndexes.clear();
    ASSERT_EQ(assoc->startOopsWatcher(true), Tarn::eOk);
    EXPECT_EQ(gHeard.recordedIndexes, (std::vector<std::int32_t>{0, 1}));
    gHeard.oops.clear();
    ASSERT_EQ(assoc->removeOopsWatcher(), Tarn::eOk);
    EXPECT_EQ(gHeard.oops, std::vector<std::int32_t>{3});
    ASSERT_EQ(assoc->close(), Tarn::eOk);

    // An association that ends tells both watchers.
    gHeard = {};
    delete new KoDbDimAssoc;
    EXPECT_EQ(gHeard.commands, std::vector<std::int32_t>{3});
    EXPECT_EQ(gHeard.oops, std::vector<std::int32_t>{3});
    kodbFillHostCallbackTable(nullptr);
}

// The oops watcher is handed a reference whose geometry counts as gone: a crossing left with one path.
TEST_F(AssociativityTest, TheOopsWatcherIsHandedACrossingThatLostAPath)
{
    WatchingHost services;
    kodbFillHostCallbackTable(&services);
    gHeard = {};
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId other = add(new KoDbLine(KoGePoint3d(5, -5, 0), KoGePoint3d(5, 5, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(5, 3, 0)));
    const KoDbFullSubentPath first(line, KoDb::kSubentNone, 0);
    const KoDbFullSubentPath second(other, KoDb::kSubentNone, 0);
    const KoDbObjectId assocId =
        associate(dimension, {{0, snap(KoDbPointRef::kSnapStart, line)},
                              {1, new KoDbOsnapPointRef(KoDbPointRef::kSnapIntersection, &first, &second, nullptr)}});
    KoDbDimAssoc* assoc = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
    auto* crossing = KoDbOsnapPointRef::cast(assoc->pointRef(1));
    ASSERT_NE(crossing, nullptr);
    ASSERT_EQ(crossing->setIntIdPath(KoDbFullSubentPath()), Tarn::eOk);
    ASSERT_TRUE(crossing->isGeomErased());
    ASSERT_EQ(assoc->startOopsWatcher(false), Tarn::eOk);
    EXPECT_EQ(gHeard.recordedIndexes, std::vector<std::int32_t>{1});
    ASSERT_EQ(assoc->removeOopsWatcher(), Tarn::eOk);
    ASSERT_EQ(assoc->close(), Tarn::eOk);
    kodbFillHostCallbackTable(nullptr);
}

// The oops watcher gives back copies of the references whose geometry is there again; an erased association is
// brought back with them, and a refusal of the host is told.
TEST_F(AssociativityTest, TheOopsWatcherRestoresWhatCameBack)
{
    WatchingHost services;
    kodbFillHostCallbackTable(&services);
    gHeard = {};
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId other = add(new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbObjectId assocId = associate(dimension, {{0, snap(KoDbPointRef::kSnapStart, line)}});
    const std::unique_ptr<KoDbOsnapPointRef> kept(snap(KoDbPointRef::kSnapEnd, other));
    gHeard.handBack[1] = kept.get();
    const auto eraseOther = [&](bool erase) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(entity, other, KoDb::kForWrite, true), Tarn::eOk);
        ASSERT_EQ(entity->erase(erase), Tarn::eOk);
        ASSERT_EQ(entity->close(), Tarn::eOk);
    };
    eraseOther(true);
    KoDbDimAssoc* assoc = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
    gHeard.oops.clear();
    ASSERT_EQ(assoc->restoreAssocFromOopsWatcher(), Tarn::eOk);
    EXPECT_EQ(gHeard.oops, (std::vector<std::int32_t>{9, 3}));
    EXPECT_EQ(assoc->pointRef(1), nullptr);
    ASSERT_EQ(assoc->close(), Tarn::eOk);

    eraseOther(false);
    ASSERT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(assoc->erase(), Tarn::eOk);
    ASSERT_EQ(assoc->restoreAssocFromOopsWatcher(), Tarn::eOk);
    ASSERT_NE(assoc->pointRef(1), nullptr);
    EXPECT_NE(assoc->pointRef(1), kept.get());
    EXPECT_FALSE(assoc->isErased());
    gHeard.handBackAnswer = 1;
    EXPECT_EQ(assoc->restoreAssocFromOopsWatcher(), Tarn::eNotApplicable);
    ASSERT_EQ(assoc->close(), Tarn::eOk);
    kodbFillHostCallbackTable(nullptr);
}

// A clone's mapping carries the references over to the copied geometry; a copy that is already gone says so.
TEST_F(AssociativityTest, ReferencesFollowTheMappingOfAClone)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId copy = add(new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    const KoDbObjectId gone = add(new KoDbLine(KoGePoint3d(0, 9, 0), KoGePoint3d(10, 9, 0)));
    {
        KoDbEntity* erased = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(erased, gone, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(erased->erase(), Tarn::eOk);
        ASSERT_EQ(erased->close(), Tarn::eOk);
    }
    KoDbDimAssoc assoc;
    ASSERT_EQ(assoc.setPointRef(0, snap(KoDbPointRef::kSnapStart, line)), Tarn::eOk);
    ASSERT_EQ(assoc.setPointRef(1, snap(KoDbPointRef::kSnapEnd, line)), Tarn::eOk);
    const auto firstId = [&](int index) {
        KoArray<KoDbFullSubentPath> paths;
        EXPECT_EQ(assoc.pointRef(index)->getEntities(paths, false), Tarn::eOk);
        return paths.isEmpty() ? KoDbObjectId() : paths[0].objectIds().last();
    };

    KoDbIdMapping toCopy;
    ASSERT_EQ(toCopy.assign(KoDbIdPair(line, copy, true, true, true)), Tarn::eOk);
    EXPECT_EQ(assoc.updateSubentPath(toCopy), Tarn::eOk);
    EXPECT_EQ(firstId(0), copy);
    EXPECT_EQ(firstId(1), copy);

    KoDbIdMapping toGone;
    ASSERT_EQ(toGone.assign(KoDbIdPair(copy, gone, true, true, true)), Tarn::eOk);
    EXPECT_EQ(assoc.updateSubentPath(toGone), Tarn::eWasErased);
    EXPECT_EQ(firstId(0), gone);
}

namespace {

// A reference is refused without geometry, and the slot and flags stay as they were.
TEST_F(AssociativityTest, AReferenceWithoutGeometryIsRefusedAndChangesNothing)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    KoDbDimAssoc assoc;
    KoDbOsnapPointRef* kept = snap(KoDbPointRef::kSnapStart, line);
    ASSERT_EQ(assoc.setPointRef(0, kept), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    ids.append(line);
    ids.append(KoDbObjectId());
    const KoDbFullSubentPath endsInNull(ids, KoDbSubentId(KoDb::kSubentNone, 0));
    const KoDbFullSubentPath empty;
    for (const KoDbFullSubentPath* path : {&endsInNull, &empty}) {
        KoDbOsnapPointRef refused(KoDbPointRef::kSnapEnd, path, nullptr, nullptr);
        for (const int index : {0, 1}) {
            EXPECT_EQ(assoc.setPointRef(index, &refused), Tarn::eInvalidInput) << index;
            EXPECT_EQ(assoc.assocFlag(), 1);
            EXPECT_EQ(assoc.pointRef(0), kept);
            EXPECT_EQ(assoc.pointRef(1), nullptr);
        }
    }
    KoDbOsnapPointRef plain(KoGePoint3d(1, 2, 0));
    EXPECT_EQ(assoc.setPointRef(1, &plain), Tarn::eInvalidInput);
    EXPECT_EQ(assoc.assocFlag(), 1);
    EXPECT_EQ(assoc.pointRef(1), nullptr);
    EXPECT_EQ(assoc.setPointRef(0, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(assoc.setPointRef(4, kept), Tarn::eInvalidInput);
}

// The reactor of a path through a block reference goes on the outermost reference only.
TEST_F(AssociativityTest, APathThroughABlockReferenceIsWatchedAtTheReference)
{
    const KoDbObjectId block = kodb::test::addBlock(database, u"Part");
    const KoDbObjectId line =
        kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId reference = add(new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    KoArray<KoDbObjectId> ids;
    ids.append(reference);
    ids.append(line);
    const KoDbFullSubentPath path(ids, KoDbSubentId(KoDb::kSubentNone, 0));
    const KoDbObjectId assocId =
        associate(dimension, {{1, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr)}});
    EXPECT_TRUE(reading<KoDbBlockReference>(reference)->hasPersistentReactor(assocId));
    EXPECT_FALSE(reading<KoDbLine>(line)->hasPersistentReactor(assocId));
    EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->hasPersistentReactor(assocId));
}

// Bits of references that are not there are not filed as references to follow: the record reads back whole.
TEST_F(AssociativityTest, AFlagWithoutItsReferenceLeavesTheRecordReadable)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbObjectId assocId = associate(dimension, {{1, snap(KoDbPointRef::kSnapEnd, line)}});
    {
        KoDbDimAssoc* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, assocId, KoDb::kForWrite), Tarn::eOk);
        opened->setAssocFlag(0xF);
        EXPECT_EQ(opened->assocFlag(), 0xF);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    const KoDbHandle handle = assocId.handle();
    kodb::test::TempFolder folder;
    for (const kodb::test::FileForm form : kodb::test::kFileForms) {
        SCOPED_TRACE(kodb::test::formName(form));
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::readBack(database, form, KoDb::kZsf2010, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        const auto assoc = reading<KoDbDimAssoc>(readId);
        ASSERT_NE(assoc, nullptr);
        EXPECT_EQ(assoc->assocFlag(), 2);
        EXPECT_EQ(assoc->pointRef(0), nullptr);
        ASSERT_NE(assoc->pointRef(1), nullptr);
        EXPECT_EQ(KoDbOsnapPointRef::cast(assoc->pointRef(1))->osnapType(), KoDbPointRef::kSnapEnd);
        EXPECT_EQ(assoc->dimObjId().handle(), dimension.handle());
    }
}

// The four values of an exchange record are taken only where they belong: swapped, neither is kept.
TEST_F(AssociativityTest, ExchangeValuesOutOfTheirPlaceAreNotTaken)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbObjectId assocId = associate(dimension, {{1, snap(KoDbPointRef::kSnapEnd, line)}});
    const auto assoc = reading<KoDbDimAssoc>(assocId);
    BagOutFiler out;
    ASSERT_EQ(assoc->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    resbuf* dimensionGroup = nullptr;
    for (resbuf* node = chain; node; node = node->rbnext)
        if (node->restype == 330 && node->rbnext && node->rbnext->restype == 90)
            dimensionGroup = node;
    ASSERT_NE(dimensionGroup, nullptr);
    std::swap(dimensionGroup->restype, dimensionGroup->rbnext->restype);
    std::swap(dimensionGroup->resval, dimensionGroup->rbnext->resval);
    // Without the flags no reference follows; the rest of the record is left unread.
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbDimAssoc read;
    (void)read.ztxInFields(&in);
    EXPECT_TRUE(read.dimObjId().isNull());
    EXPECT_EQ(read.assocFlag(), 0);
    (void)koutRelRb(chain);
}

} // namespace

namespace {

// Removing the associativity of an object removes every association that watches it: a dimension's own, or those
// of the dimensions that measure a block reference's content; the caller may hold the object for read or for write.
TEST_F(AssociativityTest, RemovingAnObjectsAssociativityReachesEveryAssociationOfIt)
{
    for (const KoDb::OpenMode mode : {KoDb::kForRead, KoDb::kForWrite}) {
        SCOPED_TRACE(mode);
        const KoDbObjectId block = kodb::test::addBlock(database, mode == KoDb::kForRead ? u"Read" : u"Written");
        const KoDbObjectId inner =
            kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
        const KoDbObjectId reference = add(new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
        KoArray<KoDbObjectId> ids;
        ids.append(reference);
        ids.append(inner);
        const KoDbFullSubentPath path(ids, KoDbSubentId(KoDb::kSubentNone, 0));
        KoDbObjectId dimensions[2];
        KoDbObjectId assocs[2];
        for (int i = 0; i < 2; ++i) {
            dimensions[i] =
                add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3.0 + i, 0)));
            assocs[i] =
                associate(dimensions[i], {{1, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr)}});
        }
        {
            KoDbObjectPointer<KoDbBlockReference> opened(reference, mode);
            ASSERT_EQ(opened.status(), Tarn::eOk);
            EXPECT_EQ(kodbRemoveDimAssociativity(opened.object()), Tarn::eOk);
            EXPECT_EQ(opened->isWriteEnabled(), mode == KoDb::kForWrite);
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(assocs[i].isErased()) << i;
            EXPECT_FALSE(hasAssociation(dimensions[i])) << i;
            EXPECT_FALSE(reading<KoDbBlockReference>(reference)->hasPersistentReactor(assocs[i])) << i;
        }
    }

    // A dimension's own association goes whether the caller holds the dimension for read or for write.
    for (const KoDb::OpenMode mode : {KoDb::kForRead, KoDb::kForWrite}) {
        SCOPED_TRACE(mode);
        const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
        const KoDbObjectId dimension =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
        const KoDbObjectId own = associate(dimension, {{1, snap(KoDbPointRef::kSnapEnd, line)}});
        {
            KoDbObjectPointer<KoDbAlignedDimension> opened(dimension, mode);
            ASSERT_EQ(opened.status(), Tarn::eOk);
            EXPECT_EQ(kodbRemoveDimAssociativity(opened.object()), Tarn::eOk);
        }
        EXPECT_TRUE(own.isErased());
        EXPECT_FALSE(hasAssociation(dimension));
        EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->extensionDictionary().isNull());
        EXPECT_FALSE(reading<KoDbAlignedDimension>(dimension)->hasPersistentReactor(own));
        EXPECT_FALSE(reading<KoDbLine>(line)->hasPersistentReactor(own));
    }
    EXPECT_EQ(kodbRemoveDimAssociativity(nullptr), Tarn::eNullObjectPointer);
}

// A dimension held for read loses its association whoever else reads it, on a locked layer and inside a
// transaction too, and is held as it was afterwards.
TEST_F(AssociativityTest, RemovingTheAssociativityOfADimensionHeldForReadReachesPastOtherHolds)
{
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
    layer->setIsLocked(true);
    const KoDbObjectId locked = kodb::test::addRecord(*layers, layer);
    ASSERT_EQ(layers->close(), Tarn::eOk);
    enum class Hold { twoReaders, lockedLayer, transaction };
    for (const Hold hold : {Hold::twoReaders, Hold::lockedLayer, Hold::transaction}) {
        SCOPED_TRACE(static_cast<int>(hold));
        const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
        const KoDbObjectId dimension =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
        const KoDbObjectId own = associate(dimension, {{1, snap(KoDbPointRef::kSnapEnd, line)}});
        if (hold == Hold::lockedLayer) {
            KoDbObjectPointer<KoDbAlignedDimension> placed(dimension, KoDb::kForWrite);
            ASSERT_EQ(placed->setLayer(locked), Tarn::eOk);
        }
        KoDbTransactionManager& manager = *database.transactionManager();
        if (hold == Hold::transaction) {
            manager.startTransaction();
            KoDbObject* held = nullptr;
            ASSERT_EQ(manager.getObject(held, dimension, KoDb::kForRead), Tarn::eOk);
            EXPECT_EQ(kodbRemoveDimAssociativity(held), Tarn::eOk);
            ASSERT_EQ(manager.endTransaction(), Tarn::eOk);
        } else {
            KoDbObjectPointer<KoDbAlignedDimension> first(dimension, KoDb::kForRead);
            std::unique_ptr<KoDbObjectPointer<KoDbAlignedDimension>> second;
            if (hold == Hold::twoReaders)
                second = std::make_unique<KoDbObjectPointer<KoDbAlignedDimension>>(dimension, KoDb::kForRead);
            ASSERT_EQ(first.status(), Tarn::eOk);
            EXPECT_EQ(kodbRemoveDimAssociativity(first.object()), Tarn::eOk);
            EXPECT_FALSE(first->isWriteEnabled());
            EXPECT_TRUE(first->isReadEnabled());
        }
        EXPECT_TRUE(own.isErased());
        EXPECT_TRUE(reading<KoDbAlignedDimension>(dimension)->extensionDictionary().isNull());
        EXPECT_FALSE(reading<KoDbAlignedDimension>(dimension)->hasPersistentReactor(own));
        EXPECT_FALSE(reading<KoDbLine>(line)->hasPersistentReactor(own));
    }
}

} // namespace
