// The values every dimension shares, the aligned and rotated kinds, and what they keep per annotation scale.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/value.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/process_settings.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/text/entities/text_context_data.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/layout/dim_layout.h"
#include "annotation/dimensions/layout_fixture.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/header/dimension_variable_codes.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "objects/scales/scale_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTol = 1e-12;

void expectPoint(const KoGePoint3d& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual.x, x, kTol);
    EXPECT_NEAR(actual.y, y, kTol);
    EXPECT_NEAR(actual.z, z, kTol);
}

class DimensionTest : public ::testing::Test
{
protected:
    std::unique_ptr<KoDbAnnotationScale> scale(const char16_t* name) { return scaleIn(database, name); }
    static std::unique_ptr<KoDbAnnotationScale> scaleIn(KoDbDatabase& drawing, const char16_t* name)
    {
        std::unique_ptr<KoDbObjectContext> context(
            drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(name));
        return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
    }

    KoDbObjectId add(KoDbEntity* entity)
    {
        KoDbObject* space = nullptr;
        KoDbObjectId id;
        EXPECT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        return id;
    }

    template <typename T>
    T* open(KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
    {
        T* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode, openErased), Tarn::eOk);
        return object;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// A dimension of a class of the host's, which may do anything with what it hears of its style.
class HostDimension : public KoDbAlignedDimension
{
    KORX_DECLARE_MEMBERS(HostDimension);

public:
    std::vector<std::string>* heard = nullptr;
    void openedForModify(const KoDbObject*) override { heard->push_back("host opened"); }
    void modified(const KoDbObject*) override { heard->push_back("host modified"); }
    void objectClosed(KoDbObjectId id) override
    {
        heard->push_back("host closed");
        KoDbAlignedDimension::objectClosed(id);
    }
};

KORX_CONS_DEFINE_MEMBERS(HostDimension, KoDbAlignedDimension)

// A dimension joining or leaving its style's reactors is heard by the style's other reactors (an object of the
// host's, a dimension of a class of the host's) as a change, while the style's dimensions of the library's classes,
// which would find nothing to do, are passed over.
TEST_F(DimensionTest, ADimensionJoiningOrLeavingItsStyleIsHeardByAllButTheOtherDimensions)
{
    HostDimension::rxInit();
    korxBuildClassHierarchy();
    struct Watcher : KoDbObject
    {
        std::vector<std::string>* heard = nullptr;
        void openedForModify(const KoDbObject*) override { heard->push_back("watcher opened"); }
        void modified(const KoDbObject*) override { heard->push_back("watcher modified"); }
        void objectClosed(KoDbObjectId) override { heard->push_back("watcher closed"); }
    };
    std::vector<std::string> heard;
    auto* watcher = new Watcher;
    watcher->heard = &heard;
    KoDbObjectId watcherId;
    ASSERT_EQ(database.addKoDbObject(watcherId, watcher), Tarn::eOk);
    ASSERT_EQ(watcher->close(), Tarn::eOk);
    const KoDbObjectId styleId = database.dimstyle();
    {
        auto* style = open<KoDbDimStyleTableRecord>(styleId, KoDb::kForWrite);
        style->addPersistentReactor(watcherId);
        ASSERT_EQ(style->close(), Tarn::eOk);
    }
    auto* host = new HostDimension;
    host->heard = &heard;
    EXPECT_EQ(host->setXLine1Point(KoGePoint3d(0, -1, 0)), Tarn::eOk);
    EXPECT_EQ(host->setXLine2Point(KoGePoint3d(10, -1, 0)), Tarn::eOk);
    EXPECT_EQ(host->setDimLinePoint(KoGePoint3d(5, 2, 0)), Tarn::eOk);
    (void)add(host);
    const auto passedOver = [&] {
        auto* style = open<KoDbDimStyleTableRecord>(styleId, KoDb::kForRead);
        const KoDbReactorList* list = style->imp()->reactorList();
        int count = 0;
        for (int at = 0; at < list->length(); ++at)
            count += list->unheardOfListChangesAt(at) ? 1 : 0;
        (void)style->close();
        return count;
    };
    const std::vector<std::string> all = {"watcher opened", "host opened",    "watcher modified",
                                          "host modified",  "watcher closed", "host closed"};
    std::vector<KoDbObjectId> dimensions;
    for (int at = 0; at < 3; ++at) {
        heard.clear();
        dimensions.push_back(
            add(new KoDbAlignedDimension(KoGePoint3d(0, at, 0), KoGePoint3d(10, at, 0), KoGePoint3d(5, at + 3.0, 0))));
        EXPECT_EQ(heard, all) << "join " << at;
    }
    EXPECT_EQ(passedOver(), 3);

    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId other = kodb::test::addNamedRecord<KoDbDimStyleTableRecord>(*table, u"Other");
    ASSERT_EQ(table->close(), Tarn::eOk);
    heard.clear();
    {
        auto* moved = open<KoDbAlignedDimension>(dimensions[1], KoDb::kForWrite);
        ASSERT_EQ(moved->setDimensionStyle(other), Tarn::eOk);
        ASSERT_EQ(moved->close(), Tarn::eOk);
    }
    EXPECT_EQ(heard, all) << "a dimension leaves for another style";
    EXPECT_EQ(passedOver(), 2);
    (void)korxSysClasses()->remove(u"HostDimension");
}

// A dimension of a block is read before those of model space, whose objects are not read yet when it joins its
// style: the style keeps them among its reactors, in the order it had, whichever form the drawing is read from.
TEST_F(DimensionTest, AStyleReadBackKeepsItsDimensionsInTheOrderTheyJoined)
{
    const auto dimensionAt = [](double y) {
        return new KoDbAlignedDimension(KoGePoint3d(0, y, 0), KoGePoint3d(10, y, 0), KoGePoint3d(5, y + 3.0, 0));
    };
    std::vector<std::uint64_t> joined;
    joined.push_back(add(dimensionAt(0)).handle().value());
    joined.push_back(add(dimensionAt(1)).handle().value());
    joined.push_back(kodb::test::appendToBlock(kodb::test::addBlock(database, u"B"), dimensionAt(2)).handle().value());
    const auto dimensionsOfStyle = [](KoDbDatabase& drawing) {
        std::vector<std::uint64_t> handles;
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(drawing.dimstyle(), KoDb::kForRead);
        EXPECT_EQ(style.status(), Tarn::eOk);
        if (const KoArray<void*>* reactors = style.status() == Tarn::eOk ? style->reactors() : nullptr)
            for (void* entry : *reactors) {
                KoDbObjectPointer<KoDbDimension> dimension(kodbPersistentReactorObjectId(entry), KoDb::kForRead);
                if (dimension.status() == Tarn::eOk)
                    handles.push_back(dimension->objectId().handle().value());
            }
        return handles;
    };
    ASSERT_EQ(dimensionsOfStyle(database), joined);
    kodb::test::TempFolder folder;
    for (const kodb::test::FileForm form : {kodb::test::FileForm::kExchange, kodb::test::FileForm::kDrawing}) {
        const bool exchange = form == kodb::test::FileForm::kExchange;
        const std::u16string path = folder.file(exchange ? "order.ztx" : "order.zsf");
        ASSERT_EQ(exchange ? database.ztxOut(path.c_str()) : database.saveAs(path.c_str(), true, KoDb::kZsfCurrent),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk);
        EXPECT_EQ(dimensionsOfStyle(back), joined) << (exchange ? "exchange" : "drawing");
    }
}

// A whole drawing copied into a new one leaves the records and the geometry of the source with reactors of their own
// drawing only: a clone that took a source object as its reactor would be followed there once the copy is gone.
TEST_F(DimensionTest, ACopyOfTheDrawingLeavesNoReactorOfItInTheSource)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    {
        auto* opened = open<KoDbDimension>(dimension, KoDb::kForWrite);
        ASSERT_EQ(opened->recomputeDimBlock(), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    // The dimension follows the line and is broken where the line crosses it.
    const KoDbFullSubentPath path(line, KoDb::kSubentNone, 0);
    auto* assoc = new KoDbDimAssoc;
    ASSERT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
    ASSERT_EQ(assoc->setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &path, nullptr, nullptr)),
              Tarn::eOk);
    KoDbObjectId assocId;
    ASSERT_EQ(kodbPostDimAssoc(dimension, assoc, assocId), Tarn::eOk);
    auto* breaks = new KoDbBreakData;
    ASSERT_EQ(breaks->setDimObjId(dimension), Tarn::eOk);
    auto* cut = new KoDbBreakPointRef;
    ASSERT_EQ(cut->setBreakPointId(path), Tarn::eOk);
    ASSERT_EQ(breaks->addBreakPointRef(cut), Tarn::eOk);
    KoDbObjectId breaksId;
    ASSERT_EQ(breaks->postToDb(breaksId), Tarn::eOk);
    ASSERT_EQ(breaks->close(), Tarn::eOk);
    const auto reactorsOf = [&](KoDbObjectId id) {
        std::vector<KoDbObjectId> persistent;
        auto* object = open<KoDbObject>(id, KoDb::kForRead);
        if (const KoArray<void*>* list = object->reactors())
            for (void* entry : *list)
                if (KoDbReactorList::isPersistent(entry))
                    persistent.push_back(KoDbReactorList::persistentId(entry));
        EXPECT_EQ(object->close(), Tarn::eOk);
        return persistent;
    };
    auto* measured = open<KoDbDimension>(dimension, KoDb::kForRead);
    const KoDbObjectId style = measured->dimensionStyle();
    ASSERT_EQ(measured->close(), Tarn::eOk);
    const std::vector<KoDbObjectId> before = reactorsOf(style);

    KoDbDatabase* copy = nullptr;
    ASSERT_EQ(database.wblock(copy), Tarn::eOk);
    ASSERT_NE(copy, &database);
    delete copy;
    for (const KoDbObjectId id : {style, line}) {
        for (const KoDbObjectId reactor : reactorsOf(id)) {
            ASSERT_TRUE(reactor.isValid()) << "a reactor of the deleted copy";
            EXPECT_EQ(reactor.originalDatabase(), &database);
        }
    }
    EXPECT_EQ(reactorsOf(style), before);
}

/// A dimension of no kind, which only a fault of the program can make.
class NoKind : public KoDbDimension
{
public:
    NoKind() : KoDbDimension(new KoDbImpDimension(this)) {}
    KoDbImpDimension& imp() const { return *dimensionImp(); }
};

// Each kind lays itself out and files its own data; a dimension of no kind that is asked to stops the program.
TEST_F(DimensionTest, ADimensionOfNoKindHasNoLayoutAndNoFiling)
{
    NoKind dimension;
    EXPECT_THROW((void)dimension.imp().createLayout(), kodb::test::FatalError);
    EXPECT_THROW((void)dimension.imp().ztxOutKind(nullptr, nullptr), kodb::test::FatalError);
    EXPECT_THROW((void)dimension.imp().ztxInKind(nullptr, KoGePoint3d()), kodb::test::FatalError);
}

// A dimension made from geometry outside any database keeps its per-scale points: its default data exist at once.
TEST_F(DimensionTest, ADimensionMadeOutsideADatabaseKeepsItsPoints)
{
    KoDbRotatedDimension dimension(-kPi / 2, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 4, 0), KoGePoint3d(3, 7, 0),
                                   u"<> mm");
    EXPECT_NEAR(dimension.rotation(), 3 * kPi / 2, kTol);
    expectPoint(dimension.xLine2Point(), 10, 4, 0);
    expectPoint(dimension.dimLinePoint(), 3, 7, 0);
    EXPECT_EQ(dimension.dimensionText(), u"<> mm");
    EXPECT_TRUE(dimension.isRecomputePending());
    ASSERT_NE(getDimensionAnnoScaleDefaultContextData(&dimension), nullptr);
    EXPECT_TRUE(KoDbAlignedDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(&dimension)));

    // The rotated kind measures along its direction (here the y axis), the aligned one the distance.
    double value = 0.0;
    ASSERT_EQ(dimension.measurement(value), Tarn::eOk);
    EXPECT_NEAR(value, 4.0, kTol);
    KoDbAlignedDimension aligned(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), KoGePoint3d(0, 5, 0));
    ASSERT_EQ(aligned.measurement(value), Tarn::eOk);
    EXPECT_NEAR(value, 5.0, kTol);
}

bool regeneratedByTheHost(KoDbEntity*, bool)
{
    return true;
}

// A dimension outside a database regenerates only once its representation has a block.
TEST_F(DimensionTest, ADimensionWithoutABlockOutsideADatabaseIsNotRegenerated)
{
    kodbSetEntityRegenOverride(&regeneratedByTheHost);
    KoDbAlignedDimension loose(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), KoGePoint3d(0, 5, 0));
    EXPECT_FALSE(kodbRegeneratePrivate(&loose, true, false));
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_TRUE(kodbRegeneratePrivate(&line, true, false));
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), KoGePoint3d(0, 5, 0)));
    auto* placed = open<KoDbAlignedDimension>(id, KoDb::kForRead);
    EXPECT_TRUE(kodbRegeneratePrivate(placed, true, false));
    EXPECT_EQ(placed->close(), Tarn::eOk);
    kodbSetEntityRegenOverride(nullptr);
}

TEST_F(DimensionTest, ANewDimensionHasTheDefaults)
{
    KoDbAlignedDimension dimension;
    EXPECT_EQ(dimension.dimensionText(), u"");
    EXPECT_EQ(dimension.textAttachment(), 5);
    EXPECT_EQ(dimension.textLineSpacingStyle(), 1);
    EXPECT_EQ(dimension.textLineSpacingFactor(), 1.0);
    EXPECT_TRUE(dimension.normal().isEqualTo(KoGeVector3d::kZAxis));
    EXPECT_EQ(dimension.isUsingDefaultTextPosition(), 1);
    EXPECT_TRUE(dimension.isTextRotationDefault());
    EXPECT_TRUE(dimension.dimBlockId().isNull());
    EXPECT_FALSE(dimension.isDynamicDimension());
    expectPoint(dimension.dimLinePoint(), 0, 0, 0);
    kodb::platform::Guid guid{};
    ASSERT_EQ(dimension.getClassID(&guid), Tarn::eOk);
    EXPECT_EQ(guid.data1, 0xBF4CC07Eu);
}

TEST_F(DimensionTest, ThePlaneAndTheBlockPlacement)
{
    KoDbRotatedDimension dimension;
    EXPECT_EQ(dimension.setNormal(KoGeVector3d(0, 0, 1e-6)), Tarn::eDegenerateGeometry);
    ASSERT_EQ(dimension.setNormal(KoGeVector3d(0, 0, 2)), Tarn::eOk);
    EXPECT_TRUE(dimension.normal().isEqualTo(KoGeVector3d::kZAxis));
    ASSERT_EQ(dimension.setNormal(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(dimension.setElevation(2.0), Tarn::eOk);

    // Points given in the world land in the plane of the normal (1,0,0); the elevation stays.
    ASSERT_EQ(dimension.setBlockInsertPoint(KoGePoint3d(9, 3, 4)), Tarn::eOk);
    EXPECT_NEAR(dimension.dimBlockPosition().x, 2.0, kTol);
    EXPECT_EQ(dimension.setDimBlockPosition(KoGePoint3d(1, 1, 1)), Tarn::eNotApplicable);
    ASSERT_EQ(dimension.setTextPosition(KoGePoint3d(7, 5, 6)), Tarn::eOk);
    expectPoint(dimension.textPosition(), 2, 5, 6);
    EXPECT_EQ(dimension.isUsingDefaultTextPosition(), 0);
    ASSERT_EQ(dimension.useDefaultTextPosition(), Tarn::eOk);
    EXPECT_EQ(dimension.isUsingDefaultTextPosition(), 1);

    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    ASSERT_EQ(dimension.getPlane(plane, planarity), Tarn::eOk);
    EXPECT_EQ(planarity, KoDb::kPlanar);
    EXPECT_NEAR(plane.distanceTo(KoGePoint3d(2, 8, -3)), 0.0, kTol);

    // Angles are kept from 0 up to 2π.
    const struct
    {
        double given, kept;
    } angles[] = {{-kPi / 2, 3 * kPi / 2}, {2 * kPi, 0.0}, {5 * kPi, kPi}, {-1e-17, 0.0}};
    for (const auto& angle : angles) {
        ASSERT_EQ(dimension.setHorizontalRotation(angle.given), Tarn::eOk);
        EXPECT_NEAR(dimension.horizontalRotation(), angle.kept, kTol) << angle.given;
        ASSERT_EQ(dimension.setTextRotation(angle.given), Tarn::eOk);
        EXPECT_NEAR(dimension.textRotation(), angle.kept, kTol) << angle.given;
    }
}

// In the world's plane the dimension's points go between plane and world with the bits the plane's matrices give
// them: a -0.0 comes out as 0.0, and what is not finite spreads as the product spreads it.
TEST_F(DimensionTest, PointsOfTheWorldsPlaneComeOutAsThePlanesMatricesGiveThem)
{
    const auto bits = [](const KoGePoint3d& p) {
        return std::to_string(std::bit_cast<std::uint64_t>(p.x)) + " " +
               std::to_string(std::bit_cast<std::uint64_t>(p.y)) + " " +
               std::to_string(std::bit_cast<std::uint64_t>(p.z));
    };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const KoGePoint3d points[] = {{1.5, -2.25, 3.0}, {-0.0, -0.0, -0.0},        {kInf, 1.0, 0.0},
                                  {2.0, -kInf, 1.0}, {std::nan(""), 4.0, -0.0}, {1e308, -1e-308, 7.0}};
    for (const KoGeVector3d& normal : {KoGeVector3d::kZAxis, KoGeVector3d(0.0, 0.6, 0.8)}) {
        KoDbRotatedDimension dimension;
        ASSERT_EQ(dimension.setNormal(normal), Tarn::eOk);
        for (const double elevation : {0.0, -0.0, -kInf}) {
            auto& imp = *static_cast<KoDbImpDimension*>(dimension.imp());
            imp.elevation = elevation;
            for (const KoGePoint3d& p : points) {
                SCOPED_TRACE(bits(p) + " at " + std::to_string(elevation));
                EXPECT_EQ(bits(imp.toWorld(KoGePoint2d(p.x, p.y))),
                          bits(KoGeMatrix3d::planeToWorld(imp.normal) * KoGePoint3d(p.x, p.y, elevation)));
                EXPECT_EQ(bits(imp.toPlane(p)), bits(KoGeMatrix3d::worldToPlane(imp.normal) * p));
            }
        }
    }
}

// Each of the five fit variables has a bit of its own: setting or clearing one leaves the others as they were.
TEST_F(DimensionTest, EachFitOverrideHasABitOfItsOwn)
{
    const std::int16_t codes[] = {172, 175, 289, 174, 279};
    for (const std::int16_t code : codes) {
        SCOPED_TRACE(code);
        KoDbAngularDimensionObjectContextData data;
        for (const bool others : {false, true}) {
            for (const std::int16_t other : codes) {
                if (other != code) {
                    ASSERT_EQ(data.setOverride(other, others), Tarn::eOk);
                }
            }
            for (const bool on : {true, false}) {
                ASSERT_EQ(data.setOverride(code, on), Tarn::eOk);
                for (const std::int16_t other : codes)
                    EXPECT_EQ(data.hasOverride(other), other == code ? on : others) << other;
            }
        }
    }
}

// A scale's DIMATFIT or DIMTMOVE counts as an override that older formats cannot keep only when it is overridden and
// above 1: DIMATFIT overridden to 1 does not count, nor a value of 3 whose override was taken back.
TEST_F(DimensionTest, OnlyFitValuesAboveOneCountAsScaleFitOverrides)
{
    KoDbRotatedDimension dimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
    auto& imp = *static_cast<KoDbImpDimension*>(dimension.imp());
    ASSERT_FALSE(imp.everyScale().empty());
    KoDbDimensionObjectContextData& data = *imp.everyScale().front();
    EXPECT_FALSE(imp.hasScaleFitOverride());
    ASSERT_EQ(data.setDimatfit(1), Tarn::eOk);
    ASSERT_TRUE(data.hasOverride(289));
    EXPECT_FALSE(imp.hasScaleFitOverride());
    ASSERT_EQ(data.setDimatfit(3), Tarn::eOk);
    EXPECT_TRUE(imp.hasScaleFitOverride());
    ASSERT_EQ(data.setOverride(289, false), Tarn::eOk);
    EXPECT_FALSE(imp.hasScaleFitOverride());
    ASSERT_EQ(data.setDimtmove(2), Tarn::eOk);
    EXPECT_TRUE(imp.hasScaleFitOverride());
}

TEST_F(DimensionTest, ContextDataKeepTheirFlagsAndOverrides)
{
    KoDbAlignedDimensionObjectContextData data;
    ASSERT_EQ(data.setTextLocation(KoGePoint2d(1, 2), false), Tarn::eOk);
    EXPECT_TRUE(data.defTextLocation());
    EXPECT_FALSE(data.recomputeDimBlock());
    ASSERT_EQ(data.setTextLocation(KoGePoint2d(1, 2), true), Tarn::eOk);
    EXPECT_FALSE(data.defTextLocation());
    EXPECT_TRUE(data.recomputeDimBlock());

    ASSERT_EQ(data.setDimatfit(3), Tarn::eOk);
    EXPECT_TRUE(data.hasOverride(289));
    EXPECT_FALSE(data.hasOverride(279));
    ASSERT_EQ(data.setDimtofl(true), Tarn::eOk);
    ASSERT_EQ(data.setOverride(172, false), Tarn::eOk);
    EXPECT_FALSE(data.hasOverride(172));
    EXPECT_TRUE(data.dimtofl());
    EXPECT_TRUE(data.hasOverride(289));
    EXPECT_FALSE(data.hasOverride(40));
    EXPECT_EQ(data.setOverride(40, true), Tarn::eInvalidInput);
    EXPECT_EQ(data.calcZeroDimScale(), 1.0);

    // A copy names the source's block but does not own it, so that its first rebuild makes its own; what its own
    // last layout left waiting is gone.
    ASSERT_EQ(data.setBlockIndex(database.imp()->modelSpaceId()), Tarn::eOk);
    ASSERT_EQ(data.setOwnDimBlock(true), Tarn::eOk);
    ASSERT_EQ(data.setDimLinePoint(KoGePoint3d(4, 5, 6)), Tarn::eOk);
    KoDbAlignedDimensionObjectContextData copy;
    copy.addEntity(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    ASSERT_EQ(copy.copyFrom(&data), Tarn::eOk);
    EXPECT_EQ(copy.geometryCount(), 0u);
    EXPECT_EQ(copy.blockIndex(), data.blockIndex());
    EXPECT_FALSE(copy.isOwnDimBlock());
    EXPECT_FALSE(copy.recomputeDimBlock());
    EXPECT_EQ(copy.dimatfit(), 3);
    expectPoint(copy.dimLinePoint(), 4, 5, 6);

    // Plain dimension data give their common part and leave the kind's point; other data nothing.
    KoDbDimensionObjectContextData plain;
    ASSERT_EQ(plain.setTextRotation(0.5), Tarn::eOk);
    ASSERT_EQ(copy.copyFrom(&plain), Tarn::eOk);
    EXPECT_EQ(copy.textRotation(), 0.5);
    EXPECT_EQ(copy.dimatfit(), 0);
    expectPoint(copy.dimLinePoint(), 4, 5, 6);
    KoDbTextObjectContextData text;
    EXPECT_EQ(copy.copyFrom(&text), Tarn::eIllegalEntityType);
    EXPECT_EQ(plain.copyFrom(&text), Tarn::eIllegalEntityType);
}

// Each annotation scale has its own dimension-line point and text; the values of the dimension are shared.
TEST_F(DimensionTest, EachScaleKeepsItsOwnPoints)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_NE(dimension, nullptr);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
    EXPECT_EQ(pe->numContexts(dimension, u"KODB_ANNOTATIONSCALES"), 2);

    // The layout that ran at the first close put the point at the end of the dimension line, on the second
    // extension line.
    ASSERT_EQ(database.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    expectPoint(dimension->dimLinePoint(), 10, 3, 0);
    ASSERT_EQ(dimension->setDimLinePoint(KoGePoint3d(5, 6, 0)), Tarn::eOk);
    ASSERT_EQ(dimension->setTextPosition(KoGePoint3d(2, 8, 0)), Tarn::eOk);
    ASSERT_EQ(dimension->setXLine2Point(KoGePoint3d(12, 0, 0)), Tarn::eOk);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    expectPoint(dimension->dimLinePoint(), 10, 3, 0);
    EXPECT_EQ(dimension->isUsingDefaultTextPosition(), 1);
    expectPoint(dimension->xLine2Point(), 12, 0, 0);
    const auto* halfData = KoDbAlignedDimensionObjectContextData::cast(pe->getContextData(dimension, *half));
    ASSERT_NE(halfData, nullptr);
    expectPoint(halfData->dimLinePoint(), 5, 6, 0);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// The settings of the text change the graphics like any other: a dimension open for read refuses them.
TEST_F(DimensionTest, TextSettingsNeedWriteAccessAndRebuild)
{
    const KoDbObjectId id = add(new KoDbRotatedDimension);
    auto* dimension = open<KoDbRotatedDimension>(id, KoDb::kForWrite);
    ASSERT_NE(dimension, nullptr);
    auto* data = getDimensionAnnoScaleDefaultContextData(dimension);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->setRecomputeDimBlock(false), Tarn::eOk);
    ASSERT_EQ(dimension->setTextAttachment(1), Tarn::eOk);
    EXPECT_TRUE(dimension->isRecomputePending());
    EXPECT_EQ(dimension->textAttachment(), 1);
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    dimension = open<KoDbRotatedDimension>(id, KoDb::kForRead);
    ASSERT_NE(dimension, nullptr);
    EXPECT_THROW((void)dimension->setTextAttachment(3), kodb::test::FatalError);
    EXPECT_THROW((void)dimension->setTextLineSpacingFactor(2.0), kodb::test::FatalError);
    EXPECT_THROW((void)dimension->setDynamicDimension(true), kodb::test::FatalError);
    // The layout measured at the close: a dimension open for read answers what it keeps.
    double value = -1.0;
    EXPECT_EQ(dimension->measurement(value), Tarn::eOk);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(dimension->textAttachment(), 1);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A scale marked for a rebuild is rebuilt as the dimension closes, with nothing else changed: the old entities of
// its block go and new ones take their place. With only its default data and with data for two scales.
TEST_F(DimensionTest, AScaleMarkedForARebuildIsRebuiltAtTheClose)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    for (const bool twoScales : {false, true}) {
        SCOPED_TRACE(twoScales);
        const KoDbObjectId id =
            add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
        auto* dimension = open<KoDbRotatedDimension>(id, KoDb::kForWrite);
        ASSERT_NE(dimension, nullptr);
        if (twoScales) {
            const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
            ASSERT_NE(pe, nullptr);
            ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
            ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
        }
        ASSERT_EQ(dimension->close(), Tarn::eOk);

        const auto liveEntities = [&] {
            std::vector<KoDbObjectId> ids;
            auto* opened = open<KoDbRotatedDimension>(id, KoDb::kForRead);
            auto* block = opened ? open<KoDbBlockTableRecord>(opened->dimBlockId(), KoDb::kForRead) : nullptr;
            if (opened)
                (void)opened->close();
            if (!block)
                return ids;
            KoDbBlockTableRecordIterator* raw = nullptr;
            EXPECT_EQ(block->newIterator(raw), Tarn::eOk);
            std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
            for (; walk && !walk->done(); walk->step()) {
                KoDbObjectId entity;
                EXPECT_EQ(walk->getEntityId(entity), Tarn::eOk);
                ids.push_back(entity);
            }
            (void)block->close();
            return ids;
        };
        const std::vector<KoDbObjectId> before = liveEntities();
        ASSERT_FALSE(before.empty());

        dimension = open<KoDbRotatedDimension>(id, KoDb::kForWrite);
        ASSERT_NE(dimension, nullptr);
        KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->setRecomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);

        const std::vector<KoDbObjectId> after = liveEntities();
        EXPECT_EQ(after.size(), before.size());
        for (const KoDbObjectId old : before) {
            EXPECT_TRUE(old.isErased());
            EXPECT_EQ(std::find(after.begin(), after.end(), old), after.end());
        }
        dimension = open<KoDbRotatedDimension>(id, KoDb::kForRead);
        ASSERT_NE(dimension, nullptr);
        EXPECT_FALSE(getDimensionAnnoScaleCurrentContextData(dimension)->recomputeDimBlock());
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
}

// Everything a rotated dimension files, for comparing it with what a file or a copy gives back.
struct RotatedState
{
    KoGePoint3d first, second, line, text;
    double rotation, oblique, horizontal, textRotation, lineSpacing, measurement;
    std::int32_t attachment;
    std::u16string text16;
    KoGeVector3d normal;
    double elevation;
    bool defaultText, flipFirst;
    bool operator==(const RotatedState&) const = default;
};

RotatedState stateOf(const KoDbRotatedDimension& d, double measurement)
{
    return {d.xLine1Point(),
            d.xLine2Point(),
            d.dimLinePoint(),
            d.textPosition(),
            d.rotation(),
            d.oblique(),
            d.horizontalRotation(),
            d.textRotation(),
            d.textLineSpacingFactor(),
            measurement,
            d.textAttachment(),
            d.dimensionText(),
            d.normal(),
            d.elevation(),
            d.isUsingDefaultTextPosition() == 1,
            d.getArrowFirstIsFlipped()};
}

KoDbRotatedDimension* filledRotated()
{
    auto* d =
        new KoDbRotatedDimension(0.25, KoGePoint3d(1, 2, 0), KoGePoint3d(9, 5, 0), KoGePoint3d(4, 8, 0), u"<> typ");
    (void)d->setOblique(0.5);
    (void)d->setHorizontalRotation(0.125);
    (void)d->setTextRotation(1.5);
    (void)d->setTextLineSpacingFactor(1.25);
    (void)d->setTextAttachment(2);
    (void)d->setElevation(3.0);
    (void)d->setTextPosition(KoGePoint3d(6, 9, 3));
    (void)d->setArrowFirstIsFlipped(true);
    (void)d->setMeasurement(7.75);
    return d;
}

// In a drawing a text with a field code is held by a field, which a plain text or none removes again; the code-page
// escapes of a text become its characters.
TEST_F(DimensionTest, TheUserTextAndItsField)
{
    auto* outside = new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 1, 0));
    ASSERT_EQ(outside->setDimensionText(u"%<\\AcVar Date>%"), Tarn::eOk);
    EXPECT_FALSE(outside->hasFields());
    const KoDbObjectId id = add(outside);
    auto* d = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(d->setDimensionText(u"\\U+00E9 <>"), Tarn::eOk);
    EXPECT_EQ(d->dimensionText(), u"\u00E9 <>");
    EXPECT_FALSE(d->hasFields());
    EXPECT_EQ(d->removeTextField(), Tarn::eNotApplicable);

    ASSERT_EQ(d->setDimensionText(u"Made %<\\AcVar Date>%"), Tarn::eOk);
    KoDbField* field = nullptr;
    ASSERT_EQ(d->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
    EXPECT_NE(std::u16string(field->getFieldCode()).find(u"AcVar Date"), std::u16string::npos);
    EXPECT_GT(field->childCount(), 0);
    ASSERT_EQ(field->close(), Tarn::eOk);
    // A plain text leaves the field nothing to compute.
    ASSERT_EQ(d->setDimensionText(u"plain"), Tarn::eOk);
    EXPECT_EQ(d->getField(u"TEXT", field, KoDb::kForRead), Tarn::eKeyNotFound);
    EXPECT_EQ(d->dimensionText(), u"plain");
    ASSERT_EQ(d->setDimensionText(u"Made %<\\AcVar Date>%"), Tarn::eOk);
    ASSERT_EQ(d->setDimensionText(nullptr), Tarn::eOk);
    EXPECT_NE(d->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(d->dimensionText(), u"");
    ASSERT_EQ(d->close(), Tarn::eOk);
}

// A drawing file remembers the checksum of a field's text. The read takes it off the field; a text that another
// program changed without knowing the field no longer matches it and becomes the field's code.
TEST_F(DimensionTest, TheFieldTextChecksumTellsAnEditedText)
{
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 1, 0)));
    auto* d = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(d->setDimensionText(u"Made %<\\AcVar Date>%"), Tarn::eOk);
    ASSERT_EQ(d->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
        auto* read = open<KoDbAlignedDimension>(readId, KoDb::kForRead);
        KoDbField* field = nullptr;
        ASSERT_EQ(read->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
        KoValue sum;
        EXPECT_EQ(field->getData(u"KOFD_FIELDTEXT_CHECKSUM", &sum), Tarn::eKeyNotFound);
        EXPECT_GT(field->childCount(), 0);
        ASSERT_EQ(field->close(), Tarn::eOk);
        ASSERT_EQ(read->close(), Tarn::eOk);
    }

    d = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    auto* imp = static_cast<KoDbImpDimension*>(d->imp());
    const std::u16string shown = d->dimensionText();
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        imp->recordFieldChecksum(KoDb::kZsf2010, true);
        if (edited)
            imp->dimensionText = u"edited";
        imp->checkFieldChecksum(KoDb::kZsf2010, 0);
        KoDbField* field = nullptr;
        EXPECT_EQ(d->getField(u"TEXT", field, KoDb::kForRead) == Tarn::eOk, !edited);
        if (!edited) {
            KoValue sum;
            EXPECT_EQ(field->getData(u"KOFD_FIELDTEXT_CHECKSUM", &sum), Tarn::eKeyNotFound);
            ASSERT_EQ(field->close(), Tarn::eOk);
        }
    }
    EXPECT_EQ(d->dimensionText(), u"edited");
    EXPECT_NE(shown, u"edited");
    ASSERT_EQ(d->close(), Tarn::eOk);
}

// The text that another program edited becomes the field's code with carriage-return line ends, as every code set
// from a text does.
TEST_F(DimensionTest, AnEditedTextBecomesTheFieldsCodeWithCarriageReturnLineEnds)
{
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 1, 0)));
    auto* d = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(d->setDimensionText(u"Made %<\\AcVar Date>%"), Tarn::eOk);
    auto* imp = static_cast<KoDbImpDimension*>(d->imp());
    imp->recordFieldChecksum(KoDb::kZsf2010, true);
    imp->dimensionText = u"edited\nline";
    imp->checkFieldChecksum(KoDb::kZsf2010, 0);
    EXPECT_EQ(d->dimensionText(), u"edited\r\nline");
    ASSERT_EQ(d->close(), Tarn::eOk);
}

// The checksum that a drawing file keeps for a field's text is that of the text filed with it: one left on the field
// from before would not match the text read, and the read would take the text for an edit and dissolve the field.
TEST_F(DimensionTest, AFileKeepsTheChecksumOfTheTextFiledWithIt)
{
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 1, 0)));
    auto* d = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(d->setDimensionText(u"Made %<\\AcVar Date>%"), Tarn::eOk);
    KoDbField* field = nullptr;
    ASSERT_EQ(d->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
    const KoValue stale(12345.0);
    ASSERT_EQ(field->setData(u"KOFD_FIELDTEXT_CHECKSUM", &stale), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);
    ASSERT_EQ(d->close(), Tarn::eOk);
    // The text filed differs from what the field shows: only a checksum of that very text tells it is no edit.
    d = open<KoDbAlignedDimension>(id, KoDb::kForRead);
    static_cast<KoDbImpDimension*>(d->imp())->dimensionText = u"as filed";
    ASSERT_EQ(d->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
        auto* read = open<KoDbAlignedDimension>(readId, KoDb::kForRead);
        ASSERT_EQ(read->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
        EXPECT_GT(field->childCount(), 0);
        KoValue sum;
        EXPECT_EQ(field->getData(u"KOFD_FIELDTEXT_CHECKSUM", &sum), Tarn::eKeyNotFound);
        ASSERT_EQ(field->close(), Tarn::eOk);
        ASSERT_EQ(read->close(), Tarn::eOk);
    }
}

// An exchange file of the current version remembers the checksum of a field's text too: read back, the field loses
// it and stays, unless another program edited the text in the file; the field then gives way to that text.
TEST_F(DimensionTest, AnExchangeFileTellsAnEditedFieldText)
{
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 1, 0)));
    auto* d = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(d->setDimensionText(u"Made %<\\AcVar Date>%"), Tarn::eOk);
    ASSERT_EQ(d->close(), Tarn::eOk);
    d = open<KoDbAlignedDimension>(id, KoDb::kForRead);
    static_cast<KoDbImpDimension*>(d->imp())->dimensionText = u"as filed";
    ASSERT_EQ(d->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("field.ztx");
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    std::string written;
    {
        std::ifstream in(folder.path("field.ztx"), std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = written.find("as filed");
    ASSERT_NE(at, std::string::npos);
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        std::string text = written;
        if (edited)
            text.replace(at, 8, "by hand");
        const std::u16string file = folder.write(edited ? "edited.ztx" : "kept.ztx", text);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(file.c_str()), Tarn::eOk);
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
        auto* read = open<KoDbAlignedDimension>(readId, KoDb::kForRead);
        KoDbField* field = nullptr;
        const Tarn::ErrorStatus found = read->getField(u"TEXT", field, KoDb::kForRead);
        if (edited) {
            EXPECT_NE(found, Tarn::eOk);
            EXPECT_EQ(read->dimensionText(), u"by hand");
        } else {
            ASSERT_EQ(found, Tarn::eOk);
            KoValue sum;
            EXPECT_EQ(field->getData(u"KOFD_FIELDTEXT_CHECKSUM", &sum), Tarn::eKeyNotFound);
            EXPECT_GT(field->childCount(), 0);
            ASSERT_EQ(field->close(), Tarn::eOk);
        }
        ASSERT_EQ(read->close(), Tarn::eOk);
    }
}

// A file takes the text the dimension keeps, and the field's only when it keeps none; what the dimension gives
// its callers is the field's text of the moment, which then becomes the text kept.
TEST_F(DimensionTest, TheTextFiledIsTheTextKeptElseTheFieldsText)
{
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 1, 0)));
    auto* d = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(d->setDimensionText(u"Made %<\\AcVar Date>%"), Tarn::eOk);
    auto* imp = static_cast<KoDbImpDimension*>(d->imp());
    const std::u16string shown = imp->dimensionText;
    ASSERT_FALSE(shown.empty());
    imp->dimensionText = u"kept";
    EXPECT_EQ(imp->cachedDimensionText(), u"kept");
    imp->dimensionText.clear();
    EXPECT_EQ(imp->cachedDimensionText(), shown);
    EXPECT_EQ(imp->dimensionText, shown);
    imp->dimensionText = u"kept";
    EXPECT_EQ(d->dimensionText(), shown);
    EXPECT_EQ(imp->dimensionText, shown);
    // Emptied, the text kept is filled from the field as the file is written.
    imp->dimensionText.clear();
    ASSERT_EQ(d->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("cached.ztx");
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    std::ifstream in(folder.path("cached.ztx"), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string made(shown.begin(), shown.end());
    // Within the dimension's own record, not the field's.
    const std::size_t start = written.find("\nDIMENSION");
    ASSERT_NE(start, std::string::npos);
    const std::string record = written.substr(start, written.find("\n  0", start) - start);
    EXPECT_NE(record.find(made), std::string::npos);

    // The binary filing does the same.
    d = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_NE(d, nullptr);
    static_cast<KoDbImpDimension*>(d->imp())->dimensionText.clear();
    KoDbAlignedDimension copy;
    ASSERT_EQ(copy.copyFrom(d), Tarn::eOk);
    EXPECT_EQ(static_cast<KoDbImpDimension*>(copy.imp())->dimensionText, shown);
    ASSERT_EQ(d->close(), Tarn::eOk);
}

// After an exchange file before version 26 is read, the arrow flips that its extended data kept go to the default
// scale; a later file keeps them in the scale itself.
TEST_F(DimensionTest, AnOlderExchangeFileGivesItsArrowFlipsToTheScale)
{
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        const KoDbObjectId id =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 1, 0)));
        auto* d = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
        ASSERT_TRUE(kodbSetDimFlipArrow(d, 1, false));
        ASSERT_TRUE(kodbSetDimFlipArrowWhich(d, 2, false));
        KoDbDimensionObjectContextData* data = getDimensionAnnoScaleDefaultContextData(d);
        ASSERT_NE(data, nullptr);
        // A kind whose read marked its scale for a rebuild keeps the mark.
        ASSERT_EQ(data->setRecomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(static_cast<KoDbImpDimension*>(d->imp())->ztxInFromVersion(version, 0), Tarn::eOk);
        const bool older = version < KoDb::kZsf2010Beta;
        EXPECT_TRUE(data->recomputeDimBlock());
        EXPECT_EQ(data->isFlipArrow(), older);
        EXPECT_FALSE(data->getArrowFirstIsFlipped());
        EXPECT_EQ(data->getArrowSecondIsFlipped(), older);
        std::int32_t flip = 0;
        EXPECT_EQ(kodbGetDimFlipArrow(d, flip), !older) << "the extended data give the setting up";
        ASSERT_EQ(d->close(), Tarn::eOk);
    }
}

// What the format of a version does not carry comes back with its default.
TEST_F(DimensionTest, ARotatedDimensionRoundTripsThroughEveryVersion)
{
    // The state to come back is the one after the first close, which laid the dimension out.
    const KoDbObjectId id = add(filledRotated());
    const KoDbHandle handle = id.handle();
    RotatedState expected;
    {
        auto* added = open<KoDbRotatedDimension>(id, KoDb::kForRead);
        ASSERT_NE(added, nullptr);
        expected = stateOf(*added, static_cast<KoDbImpDimension*>(added->imp())->measurement);
        ASSERT_EQ(added->close(), Tarn::eOk);
    }
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        auto* read = open<KoDbRotatedDimension>(readId, KoDb::kForRead);
        ASSERT_NE(read, nullptr);
        RotatedState want = expected;
        if (version < KoDb::kZsf2000) {
            want.attachment = 5;
            want.lineSpacing = 1.0;
            want.measurement = -1.0;
        }
        KoDbImpDimension* imp = static_cast<KoDbImpDimension*>(read->imp());
        EXPECT_EQ(stateOf(*read, imp->measurement), want);
        ASSERT_EQ(read->close(), Tarn::eOk);
    }
}

// A copy names its source's block without owning it, so that its first rebuild makes a block of its own.
TEST_F(DimensionTest, ACopyKeepsTheValuesButNotTheBlock)
{
    KoDbRotatedDimension* made = filledRotated();
    const KoDbObjectId id = add(made);
    auto* source = open<KoDbRotatedDimension>(id, KoDb::kForWrite);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(getDimensionAnnoScaleDefaultContextData(source)->setOwnDimBlock(true), Tarn::eOk);
    ASSERT_EQ(source->setDimBlockId(database.imp()->modelSpaceId()), Tarn::eOk);
    KoDbRotatedDimension copy;
    ASSERT_EQ(copy.copyFrom(source), Tarn::eOk);
    EXPECT_EQ(stateOf(copy, 0.0), stateOf(*source, 0.0));
    EXPECT_EQ(copy.dimBlockId(), source->dimBlockId());
    EXPECT_FALSE(getDimensionAnnoScaleDefaultContextData(&copy)->isOwnDimBlock());
    ASSERT_EQ(source->close(), Tarn::eOk);
}

// The filed text rotation is the default scale's, whatever the current scale: the file gives each scale its own.
TEST_F(DimensionTest, FilingUnderAnotherScaleKeepsTheDefaultRotation)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
    ASSERT_EQ(made->setTextRotation(0.5), Tarn::eOk);
    const KoDbObjectId id = add(made);
    auto* dimension = open<KoDbRotatedDimension>(id, KoDb::kForWrite);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
    ASSERT_EQ(database.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    ASSERT_EQ(dimension->setTextRotation(2.0), Tarn::eOk);
    EXPECT_EQ(dimension->textRotation(), 2.0);
    EXPECT_EQ(getDimensionAnnoScaleDefaultContextData(dimension)->textRotation(), 0.5);

    KoDbRotatedDimension copy;
    ASSERT_EQ(copy.copyFrom(dimension), Tarn::eOk);
    EXPECT_EQ(getDimensionAnnoScaleDefaultContextData(&copy)->textRotation(), 0.5);
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    // An exchange file gives each scale its own rotation too.
    kodb::test::TempFolder folder;
    const std::u16string path = folder.file("scales.ztx");
    ASSERT_EQ(database.ztxOut(path.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
    KoDbObjectId readId;
    ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
    auto* read = open<KoDbRotatedDimension>(readId, KoDb::kForRead);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(getDimensionAnnoScaleDefaultContextData(read)->textRotation(), 0.5);
    EXPECT_EQ(read->textRotation(), 2.0);
    ASSERT_EQ(read->close(), Tarn::eOk);
}

// An exchange file before version 22 leaves out the blocks of numbered layouts and numbers the anonymous blocks
// behind them by their places in the file; the block of each scale is named the same way, so that every scale
// finds its own block again.
TEST_F(DimensionTest, EveryScaleFindsItsBlockInAnExchangeFileBeforeVersion22)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    kodb::test::TempFolder folder;
    const std::u16string path = folder.file("scales_21.ztx");
    ASSERT_EQ(kodbZtxOutAsVersion(&database, path.c_str(), 16, KoDb::kZsfR14, KoDb::kMReleaseCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
    KoDbObjectId readId;
    ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
    auto* read = open<KoDbAlignedDimension>(readId, KoDb::kForRead);
    ASSERT_NE(read, nullptr);
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, read->dimBlockId(), KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(block->isAnonymous());
    ASSERT_EQ(block->close(), Tarn::eOk);
    ASSERT_EQ(read->close(), Tarn::eOk);
}

// On an annotative dimension a fit setting and a text grip change the current scale's data only: the other
// scale keeps its value and its text, and the dimension gains no override. Without annotation the setting goes to
// the scale's data and to the dimension's own override too.
TEST_F(DimensionTest, FitSettingsAndTextGripsOfAnAnnotativeDimensionStayWithTheCurrentScale)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    for (const bool annotative : {true, false}) {
        SCOPED_TRACE(annotative);
        const KoDbObjectId id =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
        auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
        ASSERT_NE(dimension, nullptr);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
        if (annotative) {
            ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &database), Tarn::eOk);
            ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
            ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
        }
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        ASSERT_EQ(dimension->setDimtix(true), Tarn::eOk);
        kodb::HeaderValue own;
        const bool overridden =
            kodb::getOverride(dimension, kodb::dimvar::kDimtix, own, true) == Tarn::eOk && own.integer != 0;
        EXPECT_EQ(overridden, !annotative);
        EXPECT_TRUE(dimension->dimtix());
        if (annotative) {
            const auto* current = KoDbDimensionObjectContextData::cast(pe->getContextData(dimension, *full));
            const auto* other = KoDbDimensionObjectContextData::cast(pe->getContextData(dimension, *half));
            ASSERT_TRUE(current && other);
            EXPECT_TRUE(current->dimtix());
            EXPECT_FALSE(other->dimtix());
            const KoGePoint2d otherText = other->textLocation();
            const KoGePoint2d currentText = current->textLocation();
            KoArray<std::int32_t> text;
            text.append(4);
            ASSERT_EQ(dimension->moveGripPointsAt(text, KoGeVector3d(0, 2, 0)), Tarn::eOk);
            EXPECT_NEAR(current->textLocation().y, currentText.y + 2, 1e-9);
            EXPECT_EQ(other->textLocation().x, otherText.x);
            EXPECT_EQ(other->textLocation().y, otherText.y);
        }
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
}

// A rebuild of every scale of an annotative dimension lays each out with the current scale free, and pins it
// again afterwards.
TEST_F(DimensionTest, EveryScaleIsRebuiltUnderALockedScale)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &database), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
    KoDbObjectContextCollection* scales = database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_EQ(scales->lockContext(half.get()), Tarn::eOk);

    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    for (const auto* context : {full.get(), half.get()}) {
        const auto* data = KoDbDimensionObjectContextData::cast(pe->getContextData(dimension, *context));
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->blockIndex().isValid());
        EXPECT_FALSE(data->recomputeDimBlock());
    }
    EXPECT_TRUE(scales->locked());
    std::unique_ptr<KoDbObjectContext> current(scales->currentContext(dimension));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->uniqueIdentifier(), half->uniqueIdentifier());
    ASSERT_EQ(scales->unlockContext(), Tarn::eOk);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A rebuild of every scale of a dimension whose style cannot be read, as where a damaged drawing names a handle
// without an object, gives the dimension the drawing's current style, which is not annotative: the scales other
// than the current one go before any is laid out, and the rebuild lays out no scale that is gone. With the default
// scale the current one and another.
TEST_F(DimensionTest, ARebuildThatEndsTheScalesLaysOutNoScaleThatIsGone)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    for (const bool defaultLast : {false, true}) {
        SCOPED_TRACE(defaultLast);
        const KoDbObjectId id =
            add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
        auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
        ASSERT_NE(dimension, nullptr);
        ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &database), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
        ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
        ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
        if (defaultLast) {
            ASSERT_EQ(pe->setDefaultContext(dimension, *half), Tarn::eOk);
        }
        ASSERT_EQ(dimension->close(), Tarn::eOk);

        dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
        ASSERT_NE(dimension, nullptr);
        KoDbObjectId nothing;
        ASSERT_EQ(database.getKoDbObjectId(nothing, true, KoDbHandle(defaultLast ? 0xFFFFE : 0xFFFFF)), Tarn::eOk);
        static_cast<KoDbImpDimension*>(dimension->imp())->dimensionStyle = nothing;
        EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        EXPECT_EQ(dimension->dimensionStyle(), database.dimstyle());
        EXPECT_FALSE(kodbAnnotative(dimension));
        EXPECT_EQ(pe->numContexts(dimension, u"KODB_ANNOTATIONSCALES"), 0);
        const auto* data = KoDbDimensionObjectContextData::cast(
            pe->getDefaultContextData(dimension, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, true));
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->blockIndex().isValid());
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
}

// The same with an annotative current style: the dimension whose style cannot be read becomes annotative as it is
// rebuilt, its data for the current scale taking the place of the data it had, and the rebuild lays out the data it
// ends with.
TEST_F(DimensionTest, ARebuildThatMakesTheDimensionAnnotativeLaysOutItsNewData)
{
    KoDbObjectId annotativeStyle;
    {
        KoDbObjectPointer<KoDbDimStyleTable> styles(database.dimStyleTableId(), KoDb::kForWrite);
        ASSERT_EQ(styles.status(), Tarn::eOk);
        auto* style = new KoDbDimStyleTableRecord;
        ASSERT_EQ(style->setName(u"Scaled"), Tarn::eOk);
        ASSERT_EQ(styles->add(annotativeStyle, style), Tarn::eOk);
        ASSERT_EQ(kodbSetAnnotative(style, true, kodbAnnotativeApplication, &database), Tarn::eOk);
        ASSERT_EQ(style->close(), Tarn::eOk);
    }
    const KoDbObjectId id = add(new KoDbOrdinateDimension(1, KoGePoint3d(10, 0, 0), KoGePoint3d(10, -5, 0)));
    ASSERT_EQ(database.setDimstyle(annotativeStyle), Tarn::eOk);

    auto* dimension = open<KoDbOrdinateDimension>(id, KoDb::kForWrite);
    ASSERT_NE(dimension, nullptr);
    ASSERT_FALSE(kodbAnnotative(dimension));
    KoDbObjectId nothing;
    ASSERT_EQ(database.getKoDbObjectId(nothing, true, KoDbHandle(0xFFFFD)), Tarn::eOk);
    static_cast<KoDbImpDimension*>(dimension->imp())->dimensionStyle = nothing;
    EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_EQ(dimension->dimensionStyle(), annotativeStyle);
    EXPECT_TRUE(kodbAnnotative(dimension));
    const auto* data = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->blockIndex().isValid());
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// Each kind reaches the scale protocol through the extension that its class is given, the jogged radial kind
// through the radial one's own line.
TEST_F(DimensionTest, EachKindHasItsOwnScaleExtension)
{
    const auto extension = [](const KoDbDimension& dimension) {
        return KoDbObjectContextPE::getObjectContextPE(&dimension);
    };
    EXPECT_NE(dynamic_cast<const KoDbObjectContextAlDimPE*>(extension(KoDbAlignedDimension())), nullptr);
    EXPECT_NE(dynamic_cast<const KoDbObjectContextAlDimPE*>(extension(KoDbRotatedDimension())), nullptr);
    EXPECT_NE(dynamic_cast<const KoDbObjectContextAngDimPE*>(extension(KoDb2LineAngularDimension())), nullptr);
    EXPECT_NE(dynamic_cast<const KoDbObjectContextAngDimPE*>(extension(KoDb3PointAngularDimension())), nullptr);
    EXPECT_NE(dynamic_cast<const KoDbObjectContextAngDimPE*>(extension(KoDbArcDimension())), nullptr);
    EXPECT_NE(dynamic_cast<const KoDbObjectContextRaDimPE*>(extension(KoDbRadialDimension())), nullptr);
    EXPECT_EQ(dynamic_cast<const KoDbObjectContextRaDimLrgPE*>(extension(KoDbRadialDimension())), nullptr);
    EXPECT_NE(dynamic_cast<const KoDbObjectContextRaDimLrgPE*>(extension(KoDbRadialDimensionLarge())), nullptr);
    EXPECT_NE(dynamic_cast<const KoDbObjectContextDmDimPE*>(extension(KoDbDiametricDimension())), nullptr);
    EXPECT_NE(dynamic_cast<const KoDbObjectContextOrdDimPE*>(extension(KoDbOrdinateDimension())), nullptr);
}

// A new scale starts from a template of the kind's class, else from the default data.
TEST_F(DimensionTest, ANewScaleStartsFromATemplateOfItsKindElseTheDefault)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    const auto quarter = scale(u"1:4");
    ASSERT_TRUE(full && half && quarter);
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &database), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);

    KoDbAngularDimensionObjectContextData foreign;
    ASSERT_EQ(foreign.setTextLocation(KoGePoint2d(8, 8), true), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half, &foreign), Tarn::eOk);
    auto* fromDefault = KoDbAlignedDimensionObjectContextData::cast(pe->getContextData(dimension, *half));
    ASSERT_NE(fromDefault, nullptr);
    EXPECT_EQ(fromDefault->dimLinePoint(),
              KoDbAlignedDimensionObjectContextData::cast(pe->getContextData(dimension, *full))->dimLinePoint());
    EXPECT_NE(fromDefault->textLocation(), KoGePoint2d(8, 8));

    KoDbAlignedDimensionObjectContextData own;
    ASSERT_EQ(own.setDimLinePoint(KoGePoint3d(5, 9, 0)), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *quarter, &own), Tarn::eOk);
    auto* fromTemplate = KoDbAlignedDimensionObjectContextData::cast(pe->getContextData(dimension, *quarter));
    ASSERT_NE(fromTemplate, nullptr);
    EXPECT_EQ(fromTemplate->dimLinePoint(), KoGePoint3d(5, 9, 0));
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// Synchronising from one scale gives every other scale its text place and points; each keeps its block and its
// fit settings.
TEST_F(DimensionTest, ScalesSynchroniseTheirTextAndPoints)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &database), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
    auto* fullData = KoDbAlignedDimensionObjectContextData::cast(pe->getContextData(dimension, *full));
    auto* halfData = KoDbAlignedDimensionObjectContextData::cast(pe->getContextData(dimension, *half));
    ASSERT_TRUE(fullData && halfData && fullData != halfData);
    ASSERT_EQ(fullData->setDimtofl(true), Tarn::eOk);
    const KoDbObjectId fullBlock = fullData->blockIndex();
    ASSERT_EQ(halfData->setDimLinePoint(KoGePoint3d(5, 7, 0)), Tarn::eOk);
    ASSERT_EQ(halfData->setTextLocation(KoGePoint2d(2, 9), true), Tarn::eOk);
    ASSERT_EQ(halfData->setTextRotation(0.25), Tarn::eOk);

    ASSERT_EQ(pe->synchronizeContextData(dimension, *half), Tarn::eOk);
    EXPECT_EQ(fullData->dimLinePoint(), KoGePoint3d(5, 7, 0));
    EXPECT_EQ(fullData->textLocation(), KoGePoint2d(2, 9));
    EXPECT_FALSE(fullData->defTextLocation());
    EXPECT_EQ(fullData->textRotation(), 0.25);
    EXPECT_TRUE(fullData->hasOverride(172));
    EXPECT_EQ(fullData->blockIndex(), fullBlock);
    EXPECT_FALSE(halfData->hasOverride(172));
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

namespace {

/// A copy filer that calls itself a drawing file's.
class FileTypeFiler : public KoDbZsfCopyFiler
{
public:
    KoDb::FilerType filerType() const override { return KoDb::kFileFiler; }
};

} // namespace

// Data stored of another dimension class become the kind's, marked to be removed; a read from a drawing file then
// takes the stored copy out of the extension dictionary and clears the mark. Other data are not taken.
TEST_F(DimensionTest, ScaleDataOfAnotherDimensionClassAreConverted)
{
    const auto half = scale(u"1:2");
    ASSERT_TRUE(half);
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &database), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);

    KoDbDimensionObjectContextData plain;
    ASSERT_EQ(plain.setTextRotation(0.5), Tarn::eOk);
    std::unique_ptr<KoDbObjectContextData> converted(pe->copyExtDictContextData(dimension, &plain));
    auto* aligned = KoDbAlignedDimensionObjectContextData::cast(converted.get());
    ASSERT_NE(aligned, nullptr);
    EXPECT_TRUE(aligned->toBeRemoved());
    EXPECT_EQ(aligned->textRotation(), 0.5);
    KoDbAlignedDimensionObjectContextData own;
    std::unique_ptr<KoDbObjectContextData> cloned(pe->copyExtDictContextData(dimension, &own));
    ASSERT_NE(KoDbAlignedDimensionObjectContextData::cast(cloned.get()), nullptr);
    EXPECT_FALSE(KoDbAlignedDimensionObjectContextData::cast(cloned.get())->toBeRemoved());
    KoDbAngularDimensionObjectContextData angular;
    EXPECT_EQ(pe->copyExtDictContextData(dimension, &angular), nullptr);
    KoDbTextObjectContextData text;
    EXPECT_EQ(pe->copyExtDictContextData(dimension, &text), nullptr);
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    // The closed dimension has stored its data; one of them counts as converted.
    dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    KoDbContextDataSubManager* subManager = pe->getContextDataSubManager(
        dimension, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, false, false);
    ASSERT_NE(subManager, nullptr);
    const auto stored = [&] {
        auto* dictionary =
            open<KoDbDictionary>(subManager->contextDataSubManagerDictId(dimension, false), KoDb::kForRead);
        const std::uint32_t count = dictionary ? dictionary->numEntries() : 0;
        if (dictionary) {
            EXPECT_EQ(dictionary->close(), Tarn::eOk);
        }
        return count;
    };
    const std::uint32_t before = stored();
    ASSERT_GT(before, 0u);
    auto* data = KoDbDimensionObjectContextData::cast(pe->getContextData(dimension, *half));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->setToBeRemoved(true), Tarn::eOk);
    FileTypeFiler filer;
    ASSERT_EQ(pe->zsfInContextData(dimension, &filer), Tarn::eOk);
    EXPECT_FALSE(data->toBeRemoved());
    EXPECT_EQ(stored(), before - 1);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A change of the graphics during an open rebuilds the block as the dimension closes, once: a rebuild during the
// open is no change of its own, and an open without change rebuilds nothing.
TEST_F(DimensionTest, AChangeOfTheGraphicsRebuildsTheBlockOnceAsItCloses)
{
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForRead);
    const KoDbObjectId blockId = dimension->dimBlockId();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    const auto parts = [&] {
        auto* block = open<KoDbBlockTableRecord>(blockId, KoDb::kForRead);
        std::vector<KoDbObjectId> ids;
        KoDbBlockTableRecordIterator* raw = nullptr;
        EXPECT_EQ(block->newIterator(raw), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId part;
            EXPECT_EQ(iterator->getEntityId(part), Tarn::eOk);
            ids.push_back(part);
        }
        EXPECT_EQ(block->close(), Tarn::eOk);
        return ids;
    };
    const std::vector<KoDbObjectId> first = parts();
    ASSERT_FALSE(first.empty());

    dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    EXPECT_EQ(parts(), first);

    dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    const std::vector<KoDbObjectId> rebuilt = parts();
    EXPECT_NE(rebuilt, first);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    EXPECT_EQ(parts(), rebuilt);

    dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(dimension->setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    EXPECT_NE(parts(), rebuilt);
}

// A dimension inside an ordinary block definition keeps its block when a rebuild is only asked for: the request
// is answered, so its scale no longer waits for one; a forced rebuild still makes new parts.
TEST_F(DimensionTest, ADimensionInABlockDefinitionKeepsItsBlockUnlessForced)
{
    const KoDbObjectId definition = kodb::test::addBlock(database, u"PART");
    const KoDbObjectId id = kodb::test::appendToBlock(
        definition, new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    const KoDbObjectId blockId = dimension->dimBlockId();
    ASSERT_FALSE(blockId.isNull());
    const kodb::test::Lines before = kodb::test::blockContentsOf(blockId);
    ASSERT_EQ(dimension->setDimLinePoint(KoGePoint3d(5, 6, 0)), Tarn::eOk);
    KoDbDimensionObjectContextData* data = static_cast<KoDbImpDimension*>(dimension->imp())->currentData();
    ASSERT_TRUE(data->recomputeDimBlock());
    ASSERT_EQ(dimension->recomputeDimBlock(false), Tarn::eOk);
    EXPECT_FALSE(data->recomputeDimBlock());
    EXPECT_EQ(kodb::test::blockContentsOf(blockId), before);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    EXPECT_EQ(kodb::test::blockContentsOf(blockId), before);

    dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_NE(kodb::test::blockContentsOf(dimension->dimBlockId()), before);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A viewport draw that keeps what it was handed to draw, and whether the drawing's ghost colour was on meanwhile.
class DrawablesSink : public kodb::test::ViewportSink
{
public:
    explicit DrawablesSink(KoDbDatabase& drawing) { kept.drawing = &drawing; }
    struct Kept : Lines
    {
        KoDbDatabase* drawing = nullptr;
        mutable std::vector<std::pair<KoGiDrawable*, bool>> drawn;
        bool draw(KoGiDrawable* drawable) const override
        {
            drawn.emplace_back(drawable, getGlobalsOf(drawing)->drawsInGhostColor());
            return false;
        }
    };
    mutable Kept kept;
    KoGiViewportGeometry& geometry() const override { return kept; }
};

// An annotative dimension draws in the viewport, not in the world draw: the block of the scale shown; while it is
// marked to show every scale and every scale shows, each scale's block, the others in the ghost colour. Undo and
// redo take the mark back unless the document keeps it.
TEST_F(DimensionTest, AnAnnotativeDimensionDrawsEachScaleInTheViewport)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &database), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    const auto blockOf = [&](const KoDbAnnotationScale& at) -> KoGiDrawable* {
        const auto* data = KoDbDimensionObjectContextData::cast(pe->getContextData(dimension, at));
        KoDbBlockTableRecord* block = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(block, data->blockIndex(), KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(block->close(), Tarn::eOk);
        return block;
    };
    KoGiDrawable* const fullBlock = blockOf(*full);
    KoGiDrawable* const halfBlock = blockOf(*half);
    ASSERT_NE(fullBlock, halfBlock);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    using Drawn = std::vector<std::pair<KoGiDrawable*, bool>>;
    const auto drawnIn = [&](KoDbDimension* d) {
        DrawablesSink sink(database);
        d->viewportDraw(&sink);
        return sink.kept.drawn;
    };

    dimension = open<KoDbAlignedDimension>(id, KoDb::kForRead);
    kodb::test::RecordingDraw world;
    EXPECT_FALSE(dimension->worldDraw(&world));
    EXPECT_EQ(std::count_if(world.lines().begin(), world.lines().end(),
                            [](const std::string& line) { return line.starts_with("draw"); }),
              0);
    EXPECT_EQ(drawnIn(dimension), (Drawn{{fullBlock, false}}));
    auto& imp = *static_cast<KoDbImpDimension*>(dimension->imp());
    imp.queuedForHighlight = true;
    EXPECT_EQ(drawnIn(dimension), (Drawn{{fullBlock, false}, {halfBlock, true}}));
    EXPECT_FALSE(getGlobalsOf(&database)->drawsInGhostColor());
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        globals->setKeepsRegenerationMarks(keep);
        imp.queuedForHighlight = true;
        dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
        ASSERT_EQ(dimension->erase(true), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
        EXPECT_EQ(imp.queuedForHighlight, keep);
        dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite, true);
        ASSERT_EQ(dimension->erase(false), Tarn::eOk);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
    globals->setKeepsRegenerationMarks(false);
}

// Each scale's data come back from a drawing file; DIMATFIT and DIMTMOVE only as whether they are not 0.
TEST_F(DimensionTest, EachScaleComesBackFromADrawingFile)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbAlignedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(kodbSetAnnotative(dimension, true, kodbAnnotativeApplication, &database), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
    auto* halfData = KoDbAlignedDimensionObjectContextData::cast(pe->getContextData(dimension, *half));
    ASSERT_NE(halfData, nullptr);
    ASSERT_EQ(halfData->setDimLinePoint(KoGePoint3d(5, 6, 0)), Tarn::eOk);
    ASSERT_EQ(halfData->setDimatfit(3), Tarn::eOk);
    ASSERT_EQ(halfData->setArrowSecondIsFlipped(true), Tarn::eOk);
    ASSERT_EQ(halfData->setTextLocation(KoGePoint2d(2, 9), true), Tarn::eOk);
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    kodb::test::TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, back));
    KoDbObjectId readId;
    ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
    auto* read = open<KoDbAlignedDimension>(readId, KoDb::kForRead);
    ASSERT_NE(read, nullptr);
    const KoDbObjectContextPE* readPe = KoDbObjectContextPE::getObjectContextPE(read);
    EXPECT_EQ(readPe->numContexts(read, u"KODB_ANNOTATIONSCALES"), 2);
    const auto backHalf = scaleIn(back, u"1:2");
    const auto backFull = scaleIn(back, u"1:1");
    ASSERT_TRUE(backHalf && backFull);
    const auto* readHalf = KoDbAlignedDimensionObjectContextData::cast(readPe->getContextData(read, *backHalf));
    ASSERT_NE(readHalf, nullptr);
    // The dimension line follows the text placed by hand (DIMTMOVE 0); the layout keeps the point at its end.
    expectPoint(readHalf->dimLinePoint(), 10, 9, 0);
    EXPECT_EQ(readHalf->dimatfit(), 1);
    EXPECT_TRUE(readHalf->hasOverride(289));
    EXPECT_TRUE(readHalf->getArrowSecondIsFlipped());
    EXPECT_FALSE(readHalf->defTextLocation());
    EXPECT_EQ(readHalf->textLocation().y, 9.0);
    EXPECT_FALSE(readHalf->recomputeDimBlock());
    const auto* readFull = KoDbAlignedDimensionObjectContextData::cast(readPe->getContextData(read, *backFull));
    ASSERT_NE(readFull, nullptr);
    expectPoint(readFull->dimLinePoint(), 10, 3, 0);
    ASSERT_EQ(read->close(), Tarn::eOk);
}

// The exchange record of a scale's data: every group but the block's is required, none may be foreign, and a
// block the drawing lacks fails the read with the look-up's status.
TEST_F(DimensionTest, ExchangeRecordsOfScaleData)
{
    const auto half = scale(u"1:2");
    ASSERT_TRUE(half);
    KoDbAlignedDimensionObjectContextData data;
    ASSERT_EQ(data.setContext(*half), Tarn::eOk);
    ASSERT_EQ(data.setDimLinePoint(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(data.setTextLocation(KoGePoint2d(4, 5), true), Tarn::eOk);
    ASSERT_EQ(data.setDimtmove(2), Tarn::eOk);
    ASSERT_EQ(data.setBlockIndex(database.imp()->modelSpaceId()), Tarn::eOk);
    const auto readBack = [&](std::int16_t dropped, std::int16_t extra, const char16_t* blockName) {
        BagOutFiler out;
        EXPECT_EQ(data.ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        resbuf* last = chain;
        for (resbuf* node = chain; node; node = node->rbnext) {
            if (blockName && node->restype == 2) {
                std::free(node->resval.rstring);
                node->resval.rstring = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * 16));
                std::char_traits<char16_t>::copy(node->resval.rstring, blockName,
                                                 std::char_traits<char16_t>::length(blockName) + 1);
            }
            if (node->rbnext && node->rbnext->restype == dropped) {
                resbuf* gone = node->rbnext;
                node->rbnext = gone->rbnext;
                gone->rbnext = nullptr;
                (void)koutRelRb(gone);
            }
            last = node;
        }
        if (extra)
            last->rbnext = koutNewRb(extra);
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbAlignedDimensionObjectContextData read;
        const Tarn::ErrorStatus status = read.ztxInFields(&in);
        const KoGePoint3d point = read.dimLinePoint();
        const KoDbObjectId block = read.blockIndex();
        const std::int32_t move = read.dimtmove();
        (void)koutRelRb(chain);
        return std::tuple{status, point, block, move};
    };
    const auto [status, point, block, move] = readBack(-1, 0, nullptr);
    ASSERT_EQ(status, Tarn::eOk);
    expectPoint(point, 1, 2, 3);
    EXPECT_EQ(block, database.imp()->modelSpaceId());
    EXPECT_EQ(move, 2);
    EXPECT_EQ(std::get<0>(readBack(2, 0, nullptr)), Tarn::eOk);
    EXPECT_TRUE(std::get<2>(readBack(2, 0, nullptr)).isNull());
    EXPECT_EQ(std::get<0>(readBack(296, 0, nullptr)), Tarn::eMissingZtxField);
    EXPECT_EQ(std::get<0>(readBack(11, 0, nullptr)), Tarn::eMissingZtxField);
    EXPECT_EQ(std::get<0>(readBack(-1, 40, nullptr)), Tarn::eInvalidZtxCode);
    EXPECT_EQ(std::get<0>(readBack(-1, 0, u"*D404")), Tarn::eKeyNotFound);
}

// An exchange file gives every value back, the obliquing angle of the extension lines too.
TEST_F(DimensionTest, ARotatedDimensionRoundTripsThroughAnExchangeFile)
{
    const KoDbObjectId id = add(filledRotated());
    RotatedState expected;
    {
        auto* added = open<KoDbRotatedDimension>(id, KoDb::kForRead);
        ASSERT_NE(added, nullptr);
        expected = stateOf(*added, static_cast<KoDbImpDimension*>(added->imp())->measurement);
        ASSERT_EQ(added->close(), Tarn::eOk);
    }
    kodb::test::TempFolder folder;
    const std::u16string path = folder.file("rotated.ztx");
    ASSERT_EQ(database.ztxOut(path.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
    KoDbObjectId readId;
    ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
    auto* read = open<KoDbRotatedDimension>(readId, KoDb::kForRead);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(stateOf(*read, static_cast<KoDbImpDimension*>(read->imp())->measurement), expected);
    // The block of its graphics comes back with it, named as before.
    EXPECT_TRUE(read->dimBlockId().isValid());
    ASSERT_EQ(read->close(), Tarn::eOk);
}

// A transform moves every scale's points; a turn adds to the rotation; a transform and its inverse cancel.
TEST_F(DimensionTest, TransformsMoveEveryScaleAndCancel)
{
    const auto full = scale(u"1:1");
    const auto half = scale(u"1:2");
    ASSERT_TRUE(full && half);
    ASSERT_EQ(database.setCannoscaleId(full->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id = add(filledRotated());
    auto* dimension = open<KoDbRotatedDimension>(id, KoDb::kForWrite);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    ASSERT_EQ(pe->addContext(dimension, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(dimension, *half), Tarn::eOk);
    auto* halfData = KoDbAlignedDimensionObjectContextData::cast(pe->getContextData(dimension, *half));
    ASSERT_NE(halfData, nullptr);
    ASSERT_EQ(halfData->setDimLinePoint(KoGePoint3d(4, 12, 0)), Tarn::eOk);
    const RotatedState before = stateOf(*dimension, 0.0);

    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(kPi / 2, KoGeVector3d::kZAxis, KoGePoint3d(1, 1, 0));
    ASSERT_EQ(dimension->transformBy(turn), Tarn::eOk);
    EXPECT_NEAR(dimension->rotation(), 0.25 + kPi / 2, kTol);
    expectPoint(dimension->xLine2Point(), -3, 9, 0);
    expectPoint(halfData->dimLinePoint(), -10, 4, 0);
    EXPECT_TRUE(dimension->isRecomputePending());

    ASSERT_EQ(dimension->transformBy(turn.inverse()), Tarn::eOk);
    const RotatedState after = stateOf(*dimension, 0.0);
    EXPECT_TRUE(after.first.isEqualTo(before.first) && after.second.isEqualTo(before.second));
    EXPECT_TRUE(after.line.isEqualTo(before.line) && after.text.isEqualTo(before.text));
    EXPECT_NEAR(after.rotation, before.rotation, kTol);
    EXPECT_NEAR(after.elevation, before.elevation, kTol);
    expectPoint(halfData->dimLinePoint(), 4, 12, 0);

    KoGeMatrix3d stretch;
    stretch(0, 0) = 2.0;
    EXPECT_EQ(dimension->transformBy(stretch), Tarn::eCannotScaleNonUniformly);
    expectPoint(dimension->xLine2Point(), 9, 5, 0);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A mirror keeps the extension lines' slant on the mirrored side; an unslanted dimension stays unslanted.
TEST_F(DimensionTest, AMirrorRecomputesTheObliquingAngle)
{
    const KoGeMatrix3d mirror = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d(0, 0, 0), KoGeVector3d::kXAxis));
    KoDbAlignedDimension aligned(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(12, 5, 0));
    ASSERT_EQ(aligned.setOblique(kPi / 4), Tarn::eOk);
    ASSERT_EQ(aligned.transformBy(mirror), Tarn::eOk);
    expectPoint(aligned.xLine2Point(), -10, 0, 0);
    expectPoint(aligned.dimLinePoint(), -12, 5, 0);
    // The angle from the mirrored second origin to the mirrored dimension-line point, less that of the mirrored
    // baseline (180 degrees).
    const double base = std::atan2(5.0, -2.0);
    EXPECT_NEAR(aligned.oblique(), base - kPi, 1e-9);
    KoDbAlignedDimension plain(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 5, 0));
    ASSERT_EQ(plain.transformBy(mirror), Tarn::eOk);
    EXPECT_EQ(plain.oblique(), 0.0);
}

// A snapshot of an object's bytes: asking for memory must leave every one of them as it was.
template <typename State>
std::vector<unsigned char> bytesOf(const State& state)
{
    std::vector<unsigned char> bytes(sizeof(State));
    std::memcpy(bytes.data(), static_cast<const void*>(&state), sizeof(State));
    return bytes;
}

template <typename State>
bool unchanged(const State& state, const std::vector<unsigned char>& bytes)
{
    return std::memcmp(bytes.data(), static_cast<const void*>(&state), sizeof(State)) == 0;
}

// The lines that [start, start + size) touches, as the asking counts them.
std::size_t linesTouched(const void* start, std::size_t size)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(start);
    return size == 0 ? 0 : (at + size - 1) / kodb::kCacheLineBytes - at / kodb::kCacheLineBytes + 1;
}

// Asking for what a rebuild reads takes the dimension's state and its manager, and the state of a scale's data,
// inside a drawing or outside one, erased or not, and changes none of them.
TEST_F(DimensionTest, AskingForARebuildsStateOnlyReads)
{
    constexpr std::size_t kLine = 64;
    const auto linesOf = [](const KoDbImpDimension& state) {
        return linesTouched(&state, sizeof(KoDbImpDimension)) +
               linesTouched(state.contextManager(), sizeof(KoDbObjectContextDataManager));
    };

    KoDbRotatedDimension loose(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
    auto& looseState = static_cast<KoDbImpDimension&>(*loose.imp());
    ASSERT_NE(looseState.contextManager(), nullptr);
    EXPECT_EQ(looseState.prefetchState(), linesOf(looseState));

    const KoDbObjectId id =
        add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* erased = open<KoDbRotatedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(erased->erase(), Tarn::eOk);
    ASSERT_EQ(erased->close(), Tarn::eOk);
    auto* dimension = open<KoDbRotatedDimension>(id, KoDb::kForRead, true);
    ASSERT_NE(dimension, nullptr);
    const auto& state = static_cast<const KoDbImpDimension&>(*dimension->imp());
    const KoDbDimensionObjectContextData* data = state.currentData();
    ASSERT_NE(data, nullptr);
    const auto& scaleState = static_cast<const KoDbImpAlignedDimensionObjectContextData&>(*data->imp());
    const std::vector<unsigned char> before = bytesOf(state);
    const std::vector<unsigned char> scaleBefore = bytesOf(scaleState);
    const std::uint32_t flags = id.stub()->flags();

    EXPECT_EQ(state.prefetchState(), linesOf(state));
    EXPECT_GE(kodb::prefetchScaleState(*data) * kLine, sizeof(KoDbImpAlignedDimensionObjectContextData));
    EXPECT_TRUE(unchanged(state, before));
    EXPECT_TRUE(unchanged(scaleState, scaleBefore));
    EXPECT_EQ(id.stub()->flags(), flags);
    EXPECT_FALSE(dimension->isModified());
    EXPECT_EQ(dimension->close(), Tarn::eOk);

    // Without a manager only the state is asked for.
    KoDbObjectContextDataManager* manager = looseState.contextManager();
    looseState.setContextManager(nullptr);
    EXPECT_EQ(looseState.prefetchState(), linesTouched(&looseState, sizeof(KoDbImpDimension)));
    looseState.setContextManager(manager);
}

// Asking for the size a scale's text was measured at takes the key's lines and those of every text the key keeps,
// outside the state or inside it, and changes none of them; a scale that kept no size asks for nothing.
TEST_F(DimensionTest, AskingForTheMeasuredTextTakesTheKeyAndItsTexts)
{
    const KoDbObjectId id =
        add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbRotatedDimension>(id, KoDb::kForRead);
    ASSERT_NE(dimension, nullptr);
    const KoDbDimensionObjectContextData* data = static_cast<const KoDbImpDimension&>(*dimension->imp()).currentData();
    ASSERT_NE(data, nullptr);
    auto& scale = static_cast<KoDbImpAlignedDimensionObjectContextData&>(*const_cast<KoDbImpObject*>(data->imp()));
    ASSERT_TRUE(scale.measuredText.has_value());
    kodb::MTextSizeKey& key = scale.measuredText->key;
    // Texts too long to lie inside the key, and one that does.
    key.contents = u"a measured text long enough to lie outside the key, on lines of its own";
    key.typeface = std::u16string(200, u'T');
    key.bigFontFileName.clear();
    std::size_t expected = linesTouched(&key, sizeof key);
    for (const std::u16string* text :
         {&key.contents, &key.styleName, &key.typeface, &key.fileName, &key.bigFontFileName})
        expected += linesTouched(text->data(), (text->size() + 1) * sizeof(char16_t));
    const std::vector<unsigned char> before = bytesOf(scale);
    const std::u16string contents = key.contents;
    const std::u16string typeface = key.typeface;

    EXPECT_EQ(kodb::prefetchMeasuredText(*data), expected);
    EXPECT_TRUE(unchanged(scale, before));
    EXPECT_EQ(key.contents, contents);
    EXPECT_EQ(key.typeface, typeface);

    scale.measuredText.reset();
    EXPECT_EQ(kodb::prefetchMeasuredText(*data), 0u);
    EXPECT_EQ(dimension->close(), Tarn::eOk);
}

} // namespace

// A rebuild keeps where it found its scale's data and its block and where the parts it made lie, and the next one
// asks for them first. Keeping and asking only read; a copy keeps nothing, and a block given up for another is kept
// no more, nor its parts: the lines of what is gone are only asked for, never read.
TEST_F(DimensionTest, ARebuildKeepsTheLinesItReadForTheNextOne)
{
    const KoDbObjectId id =
        add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    auto* dimension = open<KoDbRotatedDimension>(id, KoDb::kForWrite);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    auto& state = static_cast<KoDbImpDimension&>(*dimension->imp());
    const kodb::PrefetchHints& lines = state.rebuildLines;
    KoDbDimensionObjectContextData* data = state.currentData();
    ASSERT_NE(data, nullptr);
    // The block and what erasing each of its live parts reads first.
    const auto holdsBlock = [&lines](KoDbObjectId block) {
        const auto* record = KoDbBlockTableRecord::cast(block.stub()->residentObject());
        const KoDbImpBlockTableRecord* blockState = record ? record->blockImp() : nullptr;
        if (!blockState || !lines.holds(block.stub()) || !lines.holds(record) || !lines.holds(blockState) ||
            !lines.holds(blockState->name()) || !lines.holds(blockState->entities().firstChunk()))
            return false;
        const std::vector<KoDbObjectId> parts = kodb::test::entityIds(block);
        return parts.size() >= 5 && std::all_of(parts.begin(), parts.end(), [&lines](KoDbObjectId part) {
                   const KoDbObject* object = part.stub()->residentObject();
                   return object && lines.holds(part.stub()) && lines.holds(object) && lines.holds(object->imp());
               });
    };
    const KoDbObjectId block = dimension->dimBlockId();
    ASSERT_EQ(block, data->blockIndex());
    EXPECT_TRUE(lines.holds(data));
    EXPECT_TRUE(lines.holds(data->imp()));
    EXPECT_TRUE(holdsBlock(block));
    // They are all its parts: marked complete for the block, which tells the next erase that they were asked for.
    // The erase took the word of this rebuild and left none behind.
    EXPECT_TRUE(lines.completeFor(block.stub()));
    EXPECT_FALSE(lines.completeFor(data->imp()));
    EXPECT_FALSE(static_cast<const KoDbImpDimensionObjectContextData&>(*data->imp()).partsAskedFor);
    const std::uint32_t flags = block.stub()->flags();

    // Asking changes nothing.
    const std::vector<unsigned char> before = bytesOf(state);
    EXPECT_EQ(lines.ask(), lines.size());
    EXPECT_TRUE(unchanged(state, before));
    EXPECT_EQ(block.stub()->flags(), flags);

    // A copy keeps none of the original's lines.
    std::unique_ptr<KoDbObject> copy(KoDbObject::cast(dimension->clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<const KoDbImpDimension&>(*copy->imp()).rebuildLines.size(), 0u);
    EXPECT_FALSE(static_cast<const KoDbImpDimension&>(*copy->imp()).rebuildLines.completeFor(block.stub()));

    // Parts that are not all the block takes, or whose lines do not all find room, are not complete.
    std::vector<KoDbEntity*> parts;
    for (const KoDbObjectId part : kodb::test::entityIds(block))
        parts.push_back(KoDbEntity::cast(part.stub()->residentObject()));
    state.noteRebuildLines(*data, parts, false);
    EXPECT_TRUE(holdsBlock(block));
    EXPECT_FALSE(lines.completeFor(block.stub()));
    std::vector<KoDbEntity*> repeated;
    for (int round = 0; round < 8; ++round)
        repeated.insert(repeated.end(), parts.begin(), parts.end());
    state.noteRebuildLines(*data, repeated, true);
    EXPECT_EQ(lines.size(), kodb::PrefetchHints::kMostPieces);
    EXPECT_FALSE(lines.completeFor(block.stub()));
    state.noteRebuildLines(*data, parts, true);
    EXPECT_TRUE(lines.completeFor(block.stub()));

    // A scale whose block is no longer its own gets a new one at the next rebuild, which keeps the new block.
    ASSERT_EQ(data->setOwnDimBlock(false), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    const KoDbObjectId replaced = data->blockIndex();
    ASSERT_NE(replaced, block);
    EXPECT_TRUE(holdsBlock(replaced));
    EXPECT_TRUE(lines.completeFor(replaced.stub()));
    EXPECT_FALSE(lines.completeFor(block.stub()));
    // Hints are kept by lines, and the heaps put objects of one size side by side, so a line of the old block or of
    // an old part may be asked for because it also holds something the new rebuild noted. Noting the new block
    // afresh must give the same lines: then nothing of the old one stayed kept.
    const auto oldLinesHeld = [&]() {
        std::vector<bool> held{lines.holds(block.stub()->residentObject())};
        for (const KoDbObjectId part : kodb::test::entityIds(block))
            held.push_back(lines.holds(part.stub()->residentObject()->imp()));
        return held;
    };
    const std::size_t pieces = lines.size();
    const std::vector<bool> heldAfterRebuild = oldLinesHeld();
    std::vector<KoDbEntity*> newParts;
    for (const KoDbObjectId part : kodb::test::entityIds(replaced))
        newParts.push_back(KoDbEntity::cast(part.stub()->residentObject()));
    state.noteRebuildLines(*data, newParts, true);
    EXPECT_EQ(lines.size(), pieces);
    EXPECT_EQ(oldLinesHeld(), heldAfterRebuild);
    EXPECT_TRUE(lines.completeFor(replaced.stub()));
    EXPECT_EQ(dimension->close(), Tarn::eOk);
}

// An erase told that its rebuild asked for the parts already leaves out only its own asking: the parts end erased
// and closed, the block's list and the marks of their stubs as with an erase that asks.
TEST_F(DimensionTest, AnEraseToldItsPartsWereAskedForErasesThemAsOneThatAsks)
{
    std::vector<std::uint32_t> marks[2];
    for (const bool asked : {false, true}) {
        const KoDbObjectId id =
            add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
        auto* dimension = open<KoDbRotatedDimension>(id, KoDb::kForWrite);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        KoDbDimensionObjectContextData* data = static_cast<KoDbImpDimension&>(*dimension->imp()).currentData();
        ASSERT_NE(data, nullptr);
        auto& scaleState = static_cast<KoDbImpDimensionObjectContextData&>(*data->imp());
        const KoDbObjectId block = data->blockIndex();
        const std::vector<KoDbObjectId> parts = kodb::test::entityIds(block);
        ASSERT_GE(parts.size(), 5u);

        scaleState.partsAskedFor = asked;
        ASSERT_EQ(data->createOrClearBlock(&database), Tarn::eOk);
        EXPECT_FALSE(scaleState.partsAskedFor);
        EXPECT_EQ(data->blockIndex(), block);
        EXPECT_TRUE(kodb::test::entityIds(block).empty());
        for (const KoDbObjectId part : parts) {
            EXPECT_TRUE(part.isErased());
            EXPECT_EQ(part.stub()->residentObject()->imp()->openState(), 0);
            marks[asked].push_back(part.stub()->flags());
        }
        EXPECT_EQ(dimension->close(), Tarn::eOk);
    }
    EXPECT_EQ(marks[0], marks[1]);
}
