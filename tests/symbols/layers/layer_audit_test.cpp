// The audit of a layer: a colour that is no index of its own and a linetype that only refers back are found,
// left alone when only looking, and repaired to index 7 and "Continuous" when fixing.

#include "support/report_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/layers/layer_table.h>

#include "symbols/layers/layer_record_imp.h"

#include <gtest/gtest.h>

namespace {

// Audits layers damaged on purpose, first only looking and then fixing, and checks the result, the
// error count and the reports the host gathered. Valid layers are added through the table and
// closed, then reopened by id so that bad values can be written straight into their state with
// layerState. The parameterised test runs once for each row of kDamages and covers colour and
// linetype; a second test covers names.
struct Damage
{
    const char* name;
    int colorIndex; // 0 or 256 are out of range for a layer
    bool byLayerLinetype;
    // Counts one error per bad reference, so the row with colour 0 and a ByLayer linetype expects
    // 2.
    int findings;
};

// Index 3 stands for an undamaged colour, and the test compares against that very number; a row
// with another valid index would fail its checks.
const Damage kDamages[] = {
    {"colour ByBlock", 0, false, 1},
    {"colour ByLayer", 256, false, 1},
    {"linetype ByLayer", 3, true, 1},
    {"both", 0, true, 2},
};

class LayerAudit : public ::testing::TestWithParam<Damage>
{
protected:
    kodb::test::ReportHost host;
    // Declared after the host, so it is built while the host exists and destroyed before it.
    KoDbDatabase database{true, true};
};

TEST_P(LayerAudit, FindsAndRepairsTheLayersReferences)
{
    const Damage& damage = GetParam();
    KoDbObjectId id;
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        auto* layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"SITE"), Tarn::eOk);
        ASSERT_EQ(table->add(id, layer), Tarn::eOk);
        // The new record is still open after add; it has to be closed before it can be opened by
        // id below.
        ASSERT_EQ(layer->close(), Tarn::eOk);
    }
    {
        // What a damaged file could hold: the setters refuse both.
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
        KoDbImpLayerTableRecord& state = layerState(*layer.object());
        ASSERT_EQ(state.color.setColorIndex(static_cast<std::uint16_t>(damage.colorIndex)), Tarn::eOk);
        if (damage.byLayerLinetype)
            state.linetypeId = database.byLayerLinetype();
    }

    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    // Both sides are bool, so this also fails on a needless report: with colour 3 the text must be
    // absent.
    EXPECT_EQ(damage.colorIndex != 3, host.reported(u"Out of Range"));
    EXPECT_EQ(damage.byLayerLinetype, host.reported(u"ByLayer"));
    EXPECT_EQ(looking.numErrors(), damage.findings);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
        EXPECT_EQ(layer->color().colorIndex(), damage.colorIndex);
    }

    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
        // An undamaged colour must survive the fixing pass: 3 stays 3, while 0 and 256 become 7.
        EXPECT_EQ(layer->color().colorIndex(), damage.colorIndex == 3 ? 3 : 7);
        // Holds for the colour-only rows too, because a new layer without a linetype takes
        // "Continuous" when it is closed.
        EXPECT_EQ(layer->linetypeObjectId(), database.continuousLinetype());
    }
    // The host still holds the reports of both earlier passes; without clearing them the last
    // check could not show that the third pass was silent.
    host.reports.clear();
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
    EXPECT_TRUE(host.reports.empty());
}

TEST(LayerNameAudit, FindsNamesNoLayerMayHaveAndALayerZeroOutOfPlace)
{
    kodb::test::ReportHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId ids[2];
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        const char16_t* names[] = {u"SITE", u"Hidden"};
        for (int at = 0; at < 2; ++at) {
            auto* layer = new KoDbLayerTableRecord;
            ASSERT_EQ(layer->setName(names[at]), Tarn::eOk);
            ASSERT_EQ(table->add(ids[at], layer), Tarn::eOk);
            if (at == 1) {
                ASSERT_EQ(layer->setIsHidden(true), Tarn::eOk);
            }
            ASSERT_EQ(layer->close(), Tarn::eOk);
        }
    }
    {
        // A name from a damaged file, which the setter refuses.
        KoDbObjectPointer<KoDbLayerTableRecord> layer(ids[0], KoDb::kForWrite);
        layerState(*layer.object()).assignName(u"SI?TE");
    }
    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"\"SI?TE\" is not valid"));
    // The hidden layer is a control: its stored name starts with an asterisk, which the audit must
    // not take for a bad name.
    EXPECT_FALSE(host.reported(u"Hidden"));
    EXPECT_EQ(looking.numErrors(), 1);
    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(ids[0], KoDb::kForRead);
        const char16_t* name = nullptr;
        ASSERT_EQ(layer->getName(name), Tarn::eOk);
        // Only the start of the replacement name is fixed here; the rest is left open.
        EXPECT_TRUE(std::u16string_view(name).starts_with(u"AUDIT_I"));
    }

    // A layer that calls itself "0" in the second place is found too.
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(ids[0], KoDb::kForWrite);
        layerState(*layer.object()).assignName(u"0");
        layerState(*layer.object()).noteName();
    }
    host.reports.clear();
    KoDbAuditInfo second;
    (void)kodbAuditDatabase(&database, &second, false);
    EXPECT_TRUE(host.reported(u"not the first layer"));
}

// GoogleTest takes no spaces in test names, so "colour ByBlock" becomes "colour_ByBlock". The
// names must also stay unique within the suite.
INSTANTIATE_TEST_SUITE_P(Damages, LayerAudit, ::testing::ValuesIn(kDamages), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
});

} // namespace
