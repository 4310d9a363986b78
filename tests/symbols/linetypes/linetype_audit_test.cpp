// The audit of a linetype's pattern: a pattern of one plain dash and a continuous line with a length become
// continuous; a true pattern is left alone.

#include "support/report_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

// Puts damaged linetypes into a new drawing, audits it and checks both the reports and the records
// afterwards. Each parameterized case goes through up to three audits: one that only looks, one
// that fixes, and one more that must find nothing left. The host collects the report lines over
// all audits of a test, so they are cleared before the last one. The other tests damage the
// Continuous record and the styles of text and shape elements. Linetypes are closed before an
// audit and opened again to read the result.
struct Pattern
{
    const char* name;
    int dashes;
    double length;
    const char16_t* report; // null: nothing to find
};

// The length that is no number has a case of its own because NaN is unequal to zero yet fails
// every smaller or greater test, so a check by range would let it through.
const Pattern kPatterns[] = {
    {"one plain dash", 1, 0.5, u"Less than 2"},
    {"continuous with a length", 0, 0.5, u"Not Zero"},
    {"continuous with a length that is no number", 0, std::numeric_limits<double>::quiet_NaN(), u"Not Zero"},
    {"two dashes", 2, 0.75, nullptr},
};

class LinetypeAudit : public ::testing::TestWithParam<Pattern>
{
protected:
    kodb::test::ReportHost host;
    KoDbDatabase database{true, true};
};

TEST_P(LinetypeAudit, PatternsThatAreNoneBecomeContinuous)
{
    const Pattern& pattern = GetParam();
    KoDbObjectId id;
    {
        KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForWrite);
        auto* linetype = new KoDbLinetypeTableRecord;
        ASSERT_EQ(linetype->setName(u"SITE"), Tarn::eOk);
        ASSERT_EQ(linetype->setNumDashes(pattern.dashes), Tarn::eOk);
        // Dashes alternate between 0.5 and a gap of -0.25. With two of them the absolute lengths
        // add up to 0.75, the length given in that case, so the pattern agrees with itself.
        for (int i = 0; i < pattern.dashes; ++i)
            linetype->setDashLengthAt(i, i % 2 ? -0.25 : 0.5);
        linetype->setPatternLength(pattern.length);
        ASSERT_EQ(table->add(id, linetype), Tarn::eOk);
        ASSERT_EQ(linetype->close(), Tarn::eOk);
    }

    KoDbAuditInfo looking;
    const Tarn::ErrorStatus found = kodbAuditDatabase(&database, &looking, false);
    // With nothing to find there is nothing to repair, so the case ends after checking that the
    // dashes are still there.
    if (!pattern.report) {
        EXPECT_EQ(found, Tarn::eOk);
        KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(id, KoDb::kForRead);
        EXPECT_EQ(linetype->numDashes(), pattern.dashes);
        return;
    }
    EXPECT_EQ(found, Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(pattern.report));
    // One finding, reported once however many passes the audit makes.
    EXPECT_EQ(looking.numErrors(), 1);
    // The error count and the printed lines are checked apart, since a finding counted once could
    // still be printed twice.
    EXPECT_EQ(
        std::count_if(host.reports.begin(), host.reports.end(),
                      [&](const std::u16string& line) { return line.find(pattern.report) != std::u16string::npos; }),
        1);

    KoDbAuditInfo fixing;
    // The looking audit changed nothing, so the same damage is still there for this one to repair.
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    {
        KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(id, KoDb::kForRead);
        EXPECT_EQ(linetype->numDashes(), 0);
        EXPECT_EQ(linetype->patternLength(), 0.0);
        EXPECT_FALSE(linetype->isScaledToFit());
    }
    // Drops the lines of the two earlier audits, so that an empty list speaks for the third alone.
    host.reports.clear();
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
    EXPECT_TRUE(host.reports.empty());
}

// GoogleTest allows only letters, digits and underscores in these names, so "one plain dash"
// becomes "one_plain_dash". The cast to unsigned char is needed because isalnum is undefined for
// negative values.
INSTANTIATE_TEST_SUITE_P(Patterns, LinetypeAudit, ::testing::ValuesIn(kPatterns),
                         [](const ::testing::TestParamInfo<Pattern>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The standard records stay plain continuous lines under their own names.
TEST(LinetypeTableAudit, TheContinuousRecordIsMadePlainAgain)
{
    kodb::test::ReportHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId continuous;
    {
        KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForRead);
        ASSERT_EQ(table->getAt(u"Continuous", continuous), Tarn::eOk);
        // Both pointer objects close at the end of the block, the record before the table, so the
        // audit finds neither open.
        KoDbObjectPointer<KoDbLinetypeTableRecord> record(continuous, KoDb::kForWrite);
        // This flag is the one thing changed, so the report expected below can come from nothing
        // else.
        record->setIsScaledToFit(true);
    }
    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"ScaledToFit"));
    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    KoDbObjectPointer<KoDbLinetypeTableRecord> record(continuous, KoDb::kForRead);
    EXPECT_FALSE(record->isScaledToFit());
}

} // namespace

namespace {

// An element whose style is no text style: a text is drawn with the standard style again, a shape, which no other
// style can number, leaves a plain dash.
TEST(LinetypeElementAudit, ElementsWithoutATextStyleAreRepairedByTheirKind)
{
    kodb::test::ReportHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId id;
    {
        KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForWrite);
        auto* linetype = new KoDbLinetypeTableRecord;
        ASSERT_EQ(linetype->setName(u"MARKED"), Tarn::eOk);
        ASSERT_EQ(linetype->setNumDashes(3), Tarn::eOk);
        linetype->setDashLengthAt(0, 0.5);
        linetype->setDashLengthAt(1, -0.25);
        linetype->setDashLengthAt(2, -0.25);
        // Matches the sum of the absolute dash lengths, 0.5 + 0.25 + 0.25, so the length gives the
        // audit nothing to correct.
        linetype->setPatternLength(1.0);
        // Layer zero is a real object of the wrong class, so the id is not null and the fault
        // shows only when the kind of object is checked.
        linetype->setShapeStyleAt(1, database.layerZero());
        linetype->setShapeNumberAt(1, 132);
        linetype->setShapeStyleAt(2, database.layerZero());
        ASSERT_EQ(linetype->setTextAt(2, u"GAS"), Tarn::eOk);
        ASSERT_EQ(table->add(id, linetype), Tarn::eOk);
        ASSERT_EQ(linetype->close(), Tarn::eOk);
    }
    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(id, KoDb::kForRead);
    // The shape loses its flags and its style together, while the text below keeps its flag and is
    // given the standard style.
    EXPECT_EQ(linetype->flagsAt(1), 0);
    EXPECT_TRUE(linetype->shapeStyleAt(1).isNull());
    EXPECT_EQ(linetype->flagsAt(2), KoDbLinetypeDashSpec::kHasText);
    KoDbObjectPointer<KoDbTextStyleTable> styles(database.textStyleTableId(), KoDb::kForRead);
    KoDbObjectId standard;
    ASSERT_EQ(styles->getAt(u"Standard", standard), Tarn::eOk);
    EXPECT_EQ(linetype->shapeStyleAt(2), standard);
}

} // namespace
