// Damaged curves in a drawing: each kind of damage is found, fixed when asked, and gone on the next audit.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/entities/entity_imp.h"
#include "entities/curves/curve/curve_audit.h"
#include "entities/curves/lines/line_imp.h"
#include "entities/curves/lines/linear_curve_imp.h"
#include "entities/curves/round/arc_imp.h"
#include "entities/curves/round/circle_imp.h"
#include "support/report_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// NaN compares unequal to everything, itself included, so the equality checks after a repair
// cannot pass while it is still stored.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using kodb::test::ReportHost;

// One row of the parameterised test. The entity is made sound, then spoiled through its
// implementation object, without going through the public setters, and finally read back through
// the public interface.
struct Damage
{
    const char* name;
    std::function<KoDbEntity*()> make;
    std::function<void(KoDbEntity*)> damage;
    std::function<void(KoDbEntity*)> expectRepaired;
};

// T must be a class the entity really belongs to, since the result of the cast is used without a
// null test. Imp is reached by an unchecked static_cast and may be a base of the implementation
// class, as where KoDbImpEntity is used for properties common to all entities.
template <class T, class Imp>
Imp& impOf(KoDbEntity* entity)
{
    return *static_cast<Imp*>(T::cast(entity)->imp());
}

// A repair puts in a fixed default and does not try to recover the value: a radius of -3 becomes
// 1, neither 3 nor the 2 it was made with. The arc angle is the exception, as -1 is brought into
// range by adding a full turn, giving about 5.283. The lost layer is an id that exists but names a
// linetype, so it is the kind of the object that is wrong, not the id.
const Damage kDamages[] = {
    {"line coordinate", [] { return new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)); },
     [](KoDbEntity* e) { impOf<KoDbLine, KoDbImpLine>(e).start.y = kNaN; },
     [](KoDbEntity* e) { EXPECT_EQ(KoDbLine::cast(e)->startPoint().y, 0.0); }},
    {"line thickness", [] { return new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)); },
     [](KoDbEntity* e) { impOf<KoDbLine, KoDbImpLine>(e).storeThickness(kNaN); },
     [](KoDbEntity* e) { EXPECT_EQ(KoDbLine::cast(e)->thickness(), 0.0); }},
    {"line linetype scale", [] { return new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)); },
     [](KoDbEntity* e) { impOf<KoDbLine, KoDbImpEntity>(e).storeLinetypeScale(-2.0); },
     [](KoDbEntity* e) { EXPECT_EQ(e->linetypeScale(), 1.0); }},
    {"circle radius", [] { return new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0); },
     [](KoDbEntity* e) { impOf<KoDbCircle, KoDbImpCircle>(e).radius = -3.0; },
     [](KoDbEntity* e) { EXPECT_EQ(KoDbCircle::cast(e)->radius(), 1.0); }},
    {"circle normal", [] { return new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0); },
     [](KoDbEntity* e) { impOf<KoDbCircle, KoDbImpEntity>(e).storeNormal(0.0, 0.0, 2.0); },
     [](KoDbEntity* e) { EXPECT_TRUE(KoDbCircle::cast(e)->normal().isEqualTo(KoGeVector3d::kZAxis)); }},
    {"arc angles", [] { return new KoDbArc(KoGePoint3d(0, 0, 0), 1.0, 0.0, 1.0); },
     [](KoDbEntity* e) { impOf<KoDbArc, KoDbImpArc>(e).startAngle = -1.0; },
     [](KoDbEntity* e) { EXPECT_NEAR(KoDbArc::cast(e)->startAngle(), 2.0 * std::numbers::pi - 1.0, 1e-12); }},
    {"construction line direction", [] { return new KoDbXline; },
     [](KoDbEntity* e) { impOf<KoDbXline, KoDbImpLinearCurve>(e).direction = KoGeVector3d(0, 0, 0); },
     [](KoDbEntity* e) { EXPECT_TRUE(KoDbXline::cast(e)->unitDir().isEqualTo(KoGeVector3d::kZAxis)); }},
    {"layer lost", [] { return new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)); },
     [](KoDbEntity* e) { impOf<KoDbLine, KoDbImpEntity>(e).setLayerIdDirect(e->linetypeId()); },
     [](KoDbEntity* e) {
         // The ASSERT macros return from this lambda only, which is why it returns void; the test
         // body goes on after a failure here.
         KoDbObjectPointer<KoDbSymbolTableRecord> layer(e->layerId(), KoDb::kForRead);
         ASSERT_EQ(layer.status(), Tarn::eOk);
         const char16_t* name = nullptr;
         ASSERT_EQ(layer->getName(name), Tarn::eOk);
         // The string is built so that the text is compared and not the two pointers.
         EXPECT_EQ(std::u16string(name), u"$AUDIT-BAD-LAYER");
     }},
};

class CurveAudit : public ::testing::TestWithParam<Damage>
{
protected:
    // Puts the entity into model space and returns its id. The entity is closed on return, so the
    // tests reach it again only by opening the id, and an audit of the database can open it too.
    KoDbObjectId append(KoDbEntity* entity)
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId space = table->modelSpaceId();
        EXPECT_EQ(table->close(), Tarn::eOk);
        // Only the id of model space is needed from the table, which is closed before the record
        // is opened for writing.
        KoDbObjectPointer<KoDbBlockTableRecord> record(space, KoDb::kForWrite);
        entity->setDatabaseDefaults(&database);
        KoDbObjectId id;
        EXPECT_EQ(record->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    }

    // Declared before the database, so it is constructed first and destroyed last: the database
    // has a host for its whole life.
    ReportHost host;
    KoDbDatabase database{true, true};
};

// Three audits of one database: the first only looks, the second fixes, and the third must find
// nothing. The third catches a repair that leaves a value the audit itself would reject.
TEST_P(CurveAudit, FoundFixedAndGone)
{
    const Damage& damage = GetParam();
    const KoDbObjectId id = append(damage.make());
    {
        // The damage is done after the append, so appending sees a sound entity. The block ends
        // the pointer's life and closes the entity before the audit needs it.
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        damage.damage(entity.object());
    }
    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    // At least one, not exactly one, because a single damaged value may be counted by more than
    // one check.
    EXPECT_GE(looking.numErrors(), 1);
    EXPECT_EQ(looking.numFixes(), 0);
    EXPECT_FALSE(host.reports.empty());
    // Looking must not erase the entity, and below neither may fixing: the damage has to be
    // repaired in place.
    EXPECT_FALSE(id.isErased());

    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    // The counts are compared with each other, so the row need not say how many errors its damage
    // causes.
    EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
    EXPECT_FALSE(id.isErased());
    {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        damage.expectRepaired(entity.object());
    }
    // The reports of the first two audits are still collected here; without clearing them the last
    // check would see those.
    host.reports.clear();
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
    EXPECT_EQ(again.numErrors(), 0);
    EXPECT_TRUE(host.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Damages, CurveAudit, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "line coordinate" becomes "line_coordinate". The cast is
                             // needed because isalnum is undefined for a negative char.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The counterpart of the damage test: an audit that complained about sound curves would pass there
// and fail here.
TEST(CurveAuditSound, EveryCurveOfASoundDrawingAuditsClean)
{
    ReportHost host;
    KoDbDatabase database{true, true};
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId space = table->modelSpaceId();
    ASSERT_EQ(table->close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(space, KoDb::kForWrite);
        // The ray and the construction line are added just as their default constructors leave
        // them, so those defaults have to be sound as well.
        KoDbEntity* entities[] = {
            new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 3)),
            new KoDbCircle(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, 2.0),
            new KoDbArc(KoGePoint3d(0, 0, 0), 1.0, 0.5, 6.0),
            new KoDbEllipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5, 0.0,
                            2.0 * std::numbers::pi),
            new KoDbRay,
            new KoDbXline,
        };
        for (KoDbEntity* entity : entities) {
            entity->setDatabaseDefaults(&database);
            ASSERT_EQ(record->appendKoDbEntity(entity), Tarn::eOk);
            ASSERT_EQ(entity->close(), Tarn::eOk);
        }
    }
    KoDbAuditInfo info;
    // Fixing is switched on, yet the status is eOk and not eFixedAllErrors, because there was
    // nothing to fix.
    EXPECT_EQ(kodbAuditDatabase(&database, &info, true), Tarn::eOk);
    EXPECT_EQ(info.numErrors(), 0);
    EXPECT_TRUE(host.reports.empty());
}

} // namespace

// The common part of a curve's audit counts each bad property; without fixing it leaves them and says so.
TEST(CurveAuditCommon, TwoBadPropertiesLeftUnfixedCountTwoErrorsAndNoFix)
{
    ReportHost host;
    KoDbDatabase database{true, true};
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    line->setDatabaseDefaults(&database);
    {
        // Only the record is closed at the end of this block. The line stays open, as its
        // implementation object is used below, and is closed at the end of the test.
        KoDbObjectPointer<KoDbBlockTableRecord> record(database.currentSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(record->appendKoDbEntity(line), Tarn::eOk);
    }
    auto& imp = *static_cast<KoDbImpEntity*>(line->imp());
    // The two bad values are independent of each other, so a count of two shows that the audit
    // goes on after the first.
    imp.storeColorIndex(300);
    imp.storeLinetypeScale(-1.0);
    KoDbAuditInfo info;
    EXPECT_EQ(KoDbImpCurve::auditCurve(imp, &info), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(info.numErrors(), 2);
    EXPECT_EQ(info.numFixes(), 0);
    // The bad scale is still stored, so the audit without fixing changed nothing.
    EXPECT_EQ(imp.linetypeScale(), -1.0);
    ASSERT_EQ(line->close(), Tarn::eOk);
}

// A direction that is no unit vector: the construction line's audit reports it, the ray's mends it without a word.
TEST(CurveAuditCommon, ADirectionOfLengthTwoIsReportedOnlyForAConstructionLine)
{
    for (const bool construction : {true, false}) {
        SCOPED_TRACE(construction);
        ReportHost host;
        KoDbDatabase database{true, true};
        // The cast on one branch gives the conditional a common type; pointers to two sibling
        // classes have none of their own.
        KoDbCurve* curve = construction ? static_cast<KoDbCurve*>(new KoDbXline) : new KoDbRay;
        curve->setDatabaseDefaults(&database);
        {
            KoDbObjectPointer<KoDbBlockTableRecord> record(database.currentSpaceId(), KoDb::kForWrite);
            ASSERT_EQ(record->appendKoDbEntity(curve), Tarn::eOk);
        }
        auto& imp = *static_cast<KoDbImpLinearCurve*>(curve->imp());
        // Twice the z axis: the direction itself is usable and only its length is wrong, so the
        // mended value is (0, 0, 1).
        imp.direction = KoGeVector3d(0, 0, 2);
        KoDbAuditInfo looking;
        // The status and the count are separate answers. For the ray the audit says that something
        // is left unfixed while it counts no error, so a caller that reads only numErrors would
        // miss it.
        EXPECT_EQ(curve->audit(&looking), Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(looking.numErrors(), construction ? 1 : 0);
        EXPECT_EQ(host.reported(u"Not Normalized"), construction);
        KoDbAuditInfo fixing;
        fixing.setFixErrors(true);
        // In the same way the ray's audit returns eFixedAllErrors with no fix counted, although
        // the direction below has changed.
        EXPECT_EQ(curve->audit(&fixing), Tarn::eFixedAllErrors);
        EXPECT_EQ(fixing.numFixes(), construction ? 1 : 0);
        EXPECT_TRUE(imp.direction.isEqualTo(KoGeVector3d(0, 0, 1)));
        ASSERT_EQ(curve->close(), Tarn::eOk);
    }
}
