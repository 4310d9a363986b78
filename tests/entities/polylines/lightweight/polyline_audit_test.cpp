// A damaged lightweight polyline in a drawing: each bad value is reported by its name, repaired when fixing, and
// gone on the next audit.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/operations/audit/audit_info.h>

#include "entities/polylines/lightweight/polyline_imp.h"
#include "support/report_host.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Hands the entity to the model space record and closes it, so from here on the caller works
// through the returned id and no longer through the pointer. The block table is closed again
// before the record is opened for writing.
KoDbObjectId appended(KoDbDatabase& database, KoDbEntity* entity)
{
    KoDbBlockTable* table = nullptr;
    EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId space = table->modelSpaceId();
    EXPECT_EQ(table->close(), Tarn::eOk);
    KoDbObjectPointer<KoDbBlockTableRecord> record(space, KoDb::kForWrite);
    entity->setDatabaseDefaults(&database);
    KoDbObjectId id;
    EXPECT_EQ(record->appendKoDbEntity(id, entity), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    return id;
}

TEST(PolylineAudit, BadVerticesBulgesWidthsAndElevationAreReportedAndRepaired)
{
    kodb::test::ReportHost host;
    KoDbDatabase database{true, true};
    auto* polyline = new KoDbPolyline;
    // Vertices (0,0), (1,1) and (2,4), all with bulge 0.5 and widths 2 to 3. None of these equals
    // a repair value, so a repaired entry can be told from an untouched one.
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(polyline->addVertexAt(i, KoGePoint2d(i, i * i), 0.5, 2.0, 3.0), Tarn::eOk);
    const KoDbObjectId id = appended(database, polyline);
    {
        KoDbObjectPointer<KoDbPolyline> open(id, KoDb::kForWrite);
        KoDbImpPolyline& p = *static_cast<KoDbImpPolyline*>(open->imp());
        p.points[1].y = kNaN;
        p.bulges[0] = kNaN;
        p.widths[2].start = kNaN;
        p.widths[0].end = kNaN;
        p.storeElevation(1.0);
        p.storeElevation(kNaN);
        // A stored thickness back at its default keeps its flag until a fixing audit.
        p.flags |= KoDbImpPolyline::kHasThickness;
    }

    KoDbAuditInfo looking;
    // An audit that only looks counts no fixes and answers eLeftErrorsUnfixed; the damage has to
    // be still there for the fixing audit below.
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(looking.numFixes(), 0);
    for (const char16_t* name : {u"pline bulge", u"pline starting width", u"pline ending width"})
        EXPECT_TRUE(host.reported(name)) << std::string(name, name + std::char_traits<char16_t>::length(name));

    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    // Five values were made NaN: one coordinate, one bulge, two widths and the elevation.
    EXPECT_GE(fixing.numErrors(), 5);
    EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
    {
        KoDbObjectPointer<KoDbPolyline> open(id, KoDb::kForRead);
        const KoDbImpPolyline& p = *static_cast<KoDbImpPolyline*>(open->imp());
        // Only the bad coordinate turns to 0; the x of the same vertex stays 1.
        EXPECT_EQ(p.points[1].y, 0.0);
        EXPECT_EQ(p.points[1].x, 1.0);
        EXPECT_EQ(p.bulges[0], 0.0);
        EXPECT_EQ(p.bulges[1], 0.5);
        // A bad width becomes 1, not 0, while the neighbouring start width keeps its 2.
        EXPECT_EQ(p.widths[2].start, 1.0);
        EXPECT_EQ(p.widths[0].end, 1.0);
        EXPECT_EQ(p.widths[1].start, 2.0);
        // The repair gives 0 and does not go back to the 1.0 stored before the NaN.
        EXPECT_EQ(p.elevationValue(), 0.0);
        EXPECT_EQ(p.flags & (KoDbImpPolyline::kHasElevation | KoDbImpPolyline::kHasThickness), 0u);
    }
    // The host still holds the reports of the two audits before, which would spoil the empty check
    // at the end.
    host.reports.clear();
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
    EXPECT_EQ(again.numErrors(), 0);
    EXPECT_TRUE(host.reports.empty());
}

} // namespace
