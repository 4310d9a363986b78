// The dimension variables of a dimension: answered from its overrides, else its style, and checked when set.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/layout_fixture.h"
#include "database/undo/undo_controller_imp.h"
#include "support/report_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

KoCmColor colorOf(KoCmEntityColor::ColorMethod method)
{
    KoCmColor color;
    (void)color.setColorMethod(method);
    return color;
}

class VariablesTest : public kodb::test::DimensionLayoutTest
{
protected:
    void SetUp() override
    {
        DimensionLayoutTest::SetUp();
        mId = add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0)));
        ASSERT_EQ(kodbOpenKoDbObject(mDimension, mId, KoDb::kForWrite), Tarn::eOk);
    }
    void TearDown() override
    {
        if (mDimension) {
            EXPECT_EQ(mDimension->close(), Tarn::eOk);
        }
        DimensionLayoutTest::TearDown();
    }

    KoDbObjectId mId;
    KoDbDimension* mDimension = nullptr;
};

TEST_F(VariablesTest, SettersCheckTheirValues)
{
    struct Case
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbDimension&)> set;
        Tarn::ErrorStatus expected;
    };
    const std::vector<Case> cases = {
        {"DIMZIN 0", [](KoDbDimension& d) { return d.setDimzin(0); }, Tarn::eOk},
        {"DIMZIN 16", [](KoDbDimension& d) { return d.setDimzin(16); }, Tarn::eMustBe1to15},
        {"DIMLUNIT 0", [](KoDbDimension& d) { return d.setDimlunit(0); }, Tarn::eMustBe1to6},
        {"DIMALTU 0", [](KoDbDimension& d) { return d.setDimaltu(0); }, Tarn::eMustBe1to8},
        {"DIMTMOVE 3", [](KoDbDimension& d) { return d.setDimtmove(3); }, Tarn::eMustBe0to2},
        {"DIMTAD 4", [](KoDbDimension& d) { return d.setDimtad(4); }, Tarn::eMustBe0to3},
        {"DIMLFAC 0", [](KoDbDimension& d) { return d.setDimlfac(0.0); }, Tarn::eMustBeNonZero},
        {"DIMLFAC -1", [](KoDbDimension& d) { return d.setDimlfac(-1.0); }, Tarn::eOk},
        {"DIMTXT 0", [](KoDbDimension& d) { return d.setDimtxt(0.0); }, Tarn::eMustBePositive},
        {"DIMASZ 0", [](KoDbDimension& d) { return d.setDimasz(0.0); }, Tarn::eOk},
        {"DIMEXO -1", [](KoDbDimension& d) { return d.setDimexo(-1.0); }, Tarn::eMustBeNonNegative},
        {"DIMGAP -0.5", [](KoDbDimension& d) { return d.setDimgap(-0.5); }, Tarn::eOk},
        {"DIMLWD 17", [](KoDbDimension& d) { return d.setDimlwd(static_cast<KoDb::LineWeight>(17)); },
         Tarn::eBadLineWeightValue},
        {"DIMLWD -3", [](KoDbDimension& d) { return d.setDimlwd(static_cast<KoDb::LineWeight>(-3)); }, Tarn::eOk},
        {"DIMCLRD by layer", [](KoDbDimension& d) { return d.setDimclrd(colorOf(KoCmEntityColor::kByLayer)); },
         Tarn::eOk},
        {"DIMCLRD of no method", [](KoDbDimension& d) { return d.setDimclrd(colorOf(KoCmEntityColor::kNone)); },
         Tarn::eBadColorIndex},
    };
    const std::int32_t lunit = mDimension->dimlunit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(*mDimension), c.expected);
    }
    // A refused value wrote nothing: the style's values still stand.
    EXPECT_EQ(mDimension->dimzin(), 0);
    EXPECT_EQ(mDimension->dimlunit(), lunit);
    EXPECT_FALSE(kodb::hasOverride(mDimension, 277));
    EXPECT_EQ(mDimension->dimlfac(), -1.0);
    EXPECT_EQ(mDimension->dimgap(), -0.5);
}

// A fit setting that the variable refuses changes nothing, neither the current scale's data nor the override, on a
// dimension that is annotative or not.
TEST_F(VariablesTest, ARefusedFitSettingChangesNothing)
{
    for (const bool annotative : {false, true}) {
        SCOPED_TRACE(annotative);
        if (annotative) {
            ASSERT_EQ(KoDbAnnotativeObjectPE::of(mDimension)->setAnnotative(mDimension, true), Tarn::eOk);
        }
        ASSERT_EQ(mDimension->setDimtmove(1), Tarn::eOk);
        ASSERT_EQ(mDimension->setDimatfit(2), Tarn::eOk);
        EXPECT_EQ(mDimension->setDimtmove(-1), Tarn::eMustBe0to2);
        EXPECT_EQ(mDimension->setDimtmove(3), Tarn::eMustBe0to2);
        EXPECT_EQ(mDimension->setDimatfit(4), Tarn::eMustBe0to3);
        EXPECT_EQ(mDimension->dimtmove(), 1);
        EXPECT_EQ(mDimension->dimatfit(), 2);
        const KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(mDimension);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->dimtmove(), 1);
        EXPECT_EQ(data->dimatfit(), 2);
    }
}

// Angles are kept between 0 and 2 pi, a normal as a unit vector; a normal of no length is refused and changes
// nothing.
TEST_F(VariablesTest, AnglesAndTheNormalAreKeptInTheirRanges)
{
    const double pi = std::numbers::pi;
    ASSERT_EQ(mDimension->setTextRotation(-pi / 2.0), Tarn::eOk);
    EXPECT_NEAR(mDimension->textRotation(), 1.5 * pi, 1e-12);
    ASSERT_EQ(mDimension->setHorizontalRotation(2.0 * pi + 0.25), Tarn::eOk);
    EXPECT_NEAR(mDimension->horizontalRotation(), 0.25, 1e-12);
    EXPECT_EQ(mDimension->setNormal(KoGeVector3d(0, 0, 0)), Tarn::eDegenerateGeometry);
    EXPECT_TRUE(mDimension->normal().isEqualTo(KoGeVector3d::kZAxis));
    ASSERT_EQ(mDimension->setNormal(KoGeVector3d(0, 0, -3)), Tarn::eOk);
    EXPECT_TRUE(mDimension->normal().isEqualTo(KoGeVector3d(0, 0, -1)));
}

TEST_F(VariablesTest, GettersAnswerTheOverrideElseTheStyle)
{
    const std::int32_t tad = mDimension->dimtad();
    EXPECT_FALSE(kodb::hasOverride(mDimension, 77));

    // The style's own value is still written as an override.
    ASSERT_EQ(mDimension->setDimtad(tad), Tarn::eOk);
    EXPECT_TRUE(kodb::hasOverride(mDimension, 77));

    // A null text style is kept as the dimension's own, not the style's.
    ASSERT_EQ(mDimension->setDimtxsty(KoDbObjectId()), Tarn::eOk);
    EXPECT_TRUE(mDimension->dimtxsty().isNull());

    ASSERT_EQ(mDimension->setDimpost(u"<> mm"), Tarn::eOk);
    ASSERT_EQ(mDimension->setDimapost(u"[]\""), Tarn::eOk);
    const char16_t* post = mDimension->dimpost();
    EXPECT_EQ(std::u16string(mDimension->dimapost()), u"[]\"");
    EXPECT_EQ(std::u16string(post), u"<> mm");

    ASSERT_EQ(mDimension->setDimdsep(u','), Tarn::eOk);
    EXPECT_EQ(mDimension->dimdsep(), u',');
    ASSERT_EQ(mDimension->setDimsah(true), Tarn::eOk);
    EXPECT_TRUE(mDimension->dimsah());
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(mDimension->setDimclrt(green), Tarn::eOk);
    EXPECT_EQ(mDimension->dimclrt().colorIndex(), 3);

    // An empty arrowhead name is the default arrowhead; a predefined one gets its block.
    ASSERT_EQ(mDimension->setDimblk(u"_DOT"), Tarn::eOk);
    EXPECT_FALSE(mDimension->dimblk().isNull());
    ASSERT_EQ(mDimension->setDimblk(u""), Tarn::eOk);
    EXPECT_TRUE(mDimension->dimblk().isNull());
}

TEST_F(VariablesTest, AnAnnotativeDimensionTakesNoScaleButZero)
{
    ASSERT_EQ(mDimension->setDimscale(2.0), Tarn::eOk);
    EXPECT_EQ(mDimension->dimscale(), 2.0);
    KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(mDimension);
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->setAnnotative(mDimension, true), Tarn::eOk);
    // Its sizes took the old scale over; its own DIMSCALE is now 0.
    EXPECT_TRUE(kodb::hasOverride(mDimension, 40));
    EXPECT_EQ(mDimension->dimscale(), 0.0);
    EXPECT_EQ(mDimension->setDimscale(2.0), Tarn::eInvalidInput);
    EXPECT_EQ(mDimension->setDimscale(-0.0), Tarn::eOk);
}

// A DIMSCALE of 0 stands for the view scale of the current model-space viewport on the sheet: made annotative, the
// sizes take it over. On the sheet itself, in model space and without a host that knows its viewports it is 1.
TEST_F(VariablesTest, AZeroScaleMadeAnnotativeTakesTheScaleOfTheView)
{
    struct Case
    {
        const char* name;
        bool services;
        bool tilemode;
        std::int16_t viewportNumber;
        double sheetHeight;
        double expected;
    };
    const std::vector<Case> cases = {
        {"a model-space viewport", true, false, 2, 10.0, 4.0},
        {"the sheet itself", true, false, 1, 10.0, 1.0},
        {"model space", true, true, 2, 10.0, 1.0},
        {"no internal services", false, false, 2, 10.0, 1.0},
        {"a window of no height", true, false, 2, 0.0, 1.0},
    };
    ASSERT_EQ(mDimension->close(), Tarn::eOk);
    mDimension = nullptr;
    TarnInternalServices services;
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    ASSERT_EQ(globals, getGlobalsOf(&mDrawing));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id =
            add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0)));
        const KoDbObjectId plain =
            add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0)));
        ASSERT_EQ(mDrawing.setTilemode(c.tilemode), Tarn::eOk);
        KoViewport viewport;
        viewport.number = c.viewportNumber;
        viewport.sheetMinY = 5.0;
        viewport.sheetMaxY = 5.0 + c.sheetHeight;
        viewport.viewHeight = 40.0;
        globals->SetCurrentViewport(&viewport);
        mHost.setInternalServices(c.services ? &services : nullptr);

        KoDbDimension* d = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(d, id, KoDb::kForWrite), Tarn::eOk);
        const double text = d->dimtxt();
        const double gap = d->dimgap();
        EXPECT_EQ(d->setDimscale(0.0), Tarn::eOk);
        EXPECT_EQ(KoDbAnnotativeObjectPE::of(d)->setAnnotative(d, true), Tarn::eOk);
        EXPECT_DOUBLE_EQ(d->dimtxt(), c.expected * text);
        EXPECT_DOUBLE_EQ(d->dimgap(), c.expected * gap);
        EXPECT_EQ(d->close(), Tarn::eOk);
        // One that stays as it is lays out at that scale and keeps it as its DIMSCALE.
        ASSERT_EQ(kodbOpenKoDbObject(d, plain, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(d->setDimscale(0.0), Tarn::eOk);
        EXPECT_EQ(d->recomputeDimBlock(true), Tarn::eOk);
        EXPECT_DOUBLE_EQ(d->dimscale(), c.expected);
        EXPECT_EQ(d->close(), Tarn::eOk);

        mHost.setInternalServices(nullptr);
        globals->SetCurrentViewport(nullptr);
        ASSERT_EQ(mDrawing.setTilemode(true), Tarn::eOk);
    }
}

// An audit finds an override that its variable refuses; fixing it puts the default in its place, which the style
// already holds, so that the override goes; sound overrides stay.
TEST_F(VariablesTest, AnAuditRepairsTheOverrides)
{
    constexpr std::int16_t kDimzin = 78;
    ASSERT_EQ(mDimension->dimzin(), 0);
    ASSERT_EQ(mDimension->setDimsah(true), Tarn::eOk);
    // A value the setter refuses, as a file may hold it.
    KoDmPropertyBaseSet stored = kodb::readOverrides(mDimension);
    ASSERT_EQ(stored.put(kDimzin, kodb::HeaderValue::ofInt(20)), Tarn::eOk);
    ASSERT_EQ(kodb::setOverrides(mDimension, stored), Tarn::eOk);
    {
        // One report line: the variable, its value, "invalid" and the default.
        kodb::test::ReportHost host;
        KoDbAuditInfo look;
        EXPECT_EQ(mDimension->audit(&look), Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(look.numErrors(), 1);
        EXPECT_EQ(look.numFixes(), 0);
        EXPECT_EQ(mDimension->dimzin(), 20);
        ASSERT_EQ(host.reports.size(), 1U);
        const std::u16string& line = host.reports.front();
        const std::size_t name = line.find(u"DIMZIN");
        const std::size_t value = line.find(u"20", name);
        const std::size_t invalid = line.find(u"invalid", value);
        ASSERT_NE(name, std::u16string::npos);
        ASSERT_NE(value, std::u16string::npos);
        ASSERT_NE(invalid, std::u16string::npos);
        EXPECT_NE(line.find(u'0', invalid), std::u16string::npos);
    }

    // An audit of the drawing runs two passes over every object: the override is counted in one of them.
    KoDbAuditInfo passes;
    for (const KoDbAuditInfo::AuditPass pass : {KoDbAuditInfo::PASS1, KoDbAuditInfo::PASS2}) {
        passes.setAuditPass(pass);
        (void)mDimension->audit(&passes);
    }
    EXPECT_EQ(passes.numErrors(), 1);

    KoDbAuditInfo fix;
    fix.setFixErrors(true);
    EXPECT_EQ(mDimension->audit(&fix), Tarn::eFixedAllErrors);
    EXPECT_EQ(fix.numFixes(), 1);
    EXPECT_FALSE(kodb::hasOverride(mDimension, kDimzin));
    EXPECT_EQ(mDimension->dimzin(), 0);
    EXPECT_TRUE(mDimension->dimsah());

    KoDbAuditInfo again;
    EXPECT_EQ(mDimension->audit(&again), Tarn::eOk);
    EXPECT_EQ(again.numErrors(), 0);
}

TEST_F(VariablesTest, StyleDataBecomeTheDifferencesFromTheStyle)
{
    constexpr std::int16_t kDimtad = 77;
    constexpr std::int16_t kDimsah = 173;
    ASSERT_EQ(mDimension->dimensionStyle(), mDrawing.dimstyle());
    const std::int32_t styleTad = mDimension->dimtad();
    ASSERT_EQ(mDrawing.setDimtad(styleTad == 0 ? 1 : 0), Tarn::eOk);
    const std::int32_t currentTad = styleTad == 0 ? 1 : 0;
    KoDbDimStyleTableRecord current;
    KoDbDimStyleTableRecord* filled = &current;
    ASSERT_EQ(mDrawing.getDimstyleData(filled), Tarn::eOk);

    // An override that the record does not carry is dropped; what the record differs in is kept.
    ASSERT_EQ(mDimension->setDimsah(true), Tarn::eOk);
    ASSERT_EQ(mDimension->setDimstyleData(&current), Tarn::eOk);
    EXPECT_EQ(mDimension->dimtad(), currentTad);
    EXPECT_TRUE(kodb::hasOverride(mDimension, kDimtad));
    EXPECT_FALSE(kodb::hasOverride(mDimension, kDimsah));
    EXPECT_EQ(kodb::readOverrides(mDimension).values().size(), 1U);

    // Reading them back gives the style with the overrides on top.
    ASSERT_EQ(mDimension->setDimsah(true), Tarn::eOk);
    KoDbDimStyleTableRecord effective;
    KoDbDimStyleTableRecord* out = &effective;
    ASSERT_EQ(mDimension->getDimstyleData(out), Tarn::eOk);
    EXPECT_EQ(effective.dimstyleData().value(kodb::HeaderKey::kDimtad).integer, currentTad);
    EXPECT_NE(effective.dimstyleData().value(kodb::HeaderKey::kDimsah).integer, 0);

    // The style's own variables leave no override.
    ASSERT_EQ(mDimension->setDimstyleData(mDrawing.dimstyle()), Tarn::eOk);
    EXPECT_TRUE(kodb::readOverrides(mDimension).empty());
    EXPECT_EQ(mDimension->dimtad(), styleTad);

    EXPECT_EQ(mDimension->setDimstyleData(static_cast<KoDbDimStyleTableRecord*>(nullptr)), Tarn::eInvalidInput);
    EXPECT_EQ(mDimension->setDimstyleData(mDrawing.clayer()), Tarn::eNotThatKindOfClass);
    KoDbDimStyleTableRecord* none = nullptr;
    EXPECT_EQ(mDimension->getDimstyleData(none), Tarn::eInvalidInput);

    // The current variables: the current style, with what differs from it as overrides.
    ASSERT_EQ(mDimension->setDimsah(true), Tarn::eOk);
    mDimension->setDimVars();
    EXPECT_EQ(mDimension->dimensionStyle(), mDrawing.dimstyle());
    EXPECT_EQ(mDimension->dimtad(), currentTad);
    EXPECT_FALSE(kodb::hasOverride(mDimension, kDimsah));
}

// A wrapper over a dimension's style holds a copy of the style's variables: changed there, it goes into a record
// without touching the style.
TEST_F(VariablesTest, AWrapperOverTheStyleCopiesItIntoARecord)
{
    const double styleScale = mDimension->dimscale();
    KoDmPropSetWrapper style(mDimension, KoDm::kStyleSet);
    ASSERT_NE(style.set(), nullptr);
    EXPECT_EQ(style.set()->size(), 73U);
    ASSERT_EQ(style.setInSource(KoDmProperty(40, kodb::HeaderValue::ofReal(styleScale + 2.0))), Tarn::eOk);
    KoDbDimStyleTableRecord record;
    ASSERT_EQ(style.copyTo(&record), Tarn::eOk);
    EXPECT_EQ(record.dimscale(), styleScale + 2.0);
    EXPECT_TRUE(record.isModifiedForRecompute());
    EXPECT_EQ(mDimension->dimscale(), styleScale);
}

TEST_F(VariablesTest, ADimensionTakesTheCurrentStyleWithTheDrawingsDefaults)
{
    KoDbRotatedDimension loose(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    KoDbDimStyleTableRecord record;
    KoDbDimStyleTableRecord* out = &record;
    EXPECT_EQ(loose.getDimstyleData(out), Tarn::eInvalidDimStyle);
    EXPECT_EQ(loose.setDimstyleData(&record), Tarn::eNullObjectId);

    // The current variables that differ from the current style come along as overrides, its own stay.
    const std::int32_t styleTad = mDimension->dimtad();
    ASSERT_EQ(mDrawing.setDimtad(styleTad == 0 ? 1 : 0), Tarn::eOk);
    ASSERT_EQ(loose.setDimsah(true), Tarn::eOk);
    loose.setDatabaseDefaults(&mDrawing);
    EXPECT_EQ(loose.dimensionStyle(), mDrawing.dimstyle());
    EXPECT_EQ(loose.dimtad(), styleTad == 0 ? 1 : 0);
    EXPECT_TRUE(loose.dimsah());

    // One that has a style keeps it.
    const KoDbObjectId other = kodbGetDynDimStyleId(&mDrawing);
    ASSERT_TRUE(other.isValid());
    ASSERT_NE(other, mDrawing.dimstyle());
    // A style given to a dimension in no drawing goes first among the recent styles of its own drawing.
    const auto firstRecent = [&] {
        KoDbDimStyleTable* table = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(table, KoDbDimStyleTable::tableIdIn(mDrawing), KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId first =
            table && !table->recentStyles().empty() ? table->recentStyles().front() : KoDbObjectId();
        if (table)
            (void)table->close();
        return first;
    };
    ASSERT_NE(firstRecent(), other);
    ASSERT_EQ(loose.setDimensionStyle(other), Tarn::eOk);
    EXPECT_EQ(firstRecent(), other);
    ASSERT_EQ(mDimension->setDimensionStyle(other), Tarn::eOk);
    mDimension->setDatabaseDefaults(&mDrawing);
    EXPECT_EQ(mDimension->dimensionStyle(), other);
}

TEST_F(VariablesTest, ALayoutWithoutAReadableStyleJoinsTheCurrentOne)
{
    const KoDbObjectId style = mDrawing.dimstyle();
    const std::int32_t styleTad = mDimension->dimtad();
    ASSERT_EQ(mDrawing.setDimtad(styleTad == 0 ? 1 : 0), Tarn::eOk);
    // A layer stands in for a style that cannot be read.
    ASSERT_EQ(mDimension->setDimensionStyle(mDrawing.clayer()), Tarn::eOk);
    ASSERT_EQ(mDimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_EQ(mDimension->dimensionStyle(), style);
    EXPECT_EQ(mDimension->dimtad(), styleTad == 0 ? 1 : 0);
    KoDbDimStyleTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenDimStyleTableRecord(record, style, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(record->hasPersistentReactor(mId));
    (void)record->close();
}

TEST_F(VariablesTest, UndoGivesTheOverridesBack)
{
    ASSERT_EQ(mDimension->setDimsah(true), Tarn::eOk);
    ASSERT_EQ(mDimension->close(), Tarn::eOk);
    mDimension = nullptr;
    ASSERT_EQ(mDrawing.setDimtad(1), Tarn::eOk);
    ASSERT_EQ(mDrawing.setDimgap(0.5), Tarn::eOk);

    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, mId, KoDb::kForWrite), Tarn::eOk);
    dimension->setDimVars();
    EXPECT_TRUE(kodb::hasOverride(dimension, 147));
    EXPECT_FALSE(kodb::hasOverride(dimension, 173));
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(dimension, mId, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(kodb::hasOverride(dimension, 173));
    EXPECT_FALSE(kodb::hasOverride(dimension, 147));
    EXPECT_EQ(dimension->dimensionStyle(), mDrawing.dimstyle());
    (void)dimension->close();
}

} // namespace

TEST_F(VariablesTest, SettingsAreComparedWithTheStyleOnlyWhenItOpens)
{
    // With a style that holds no arc-length placement, a negative placement stands for the style's own.
    ASSERT_TRUE(kodbSetArcLengthSymbolPlacement(mDimension, -1, true));
    std::int32_t placement = 0;
    EXPECT_FALSE(kodbGetArcLengthSymbolPlacement(mDimension, placement));

    // A style that cannot be opened is not compared with: the placement is kept as given.
    KoDbObject* style = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(style, mDimension->dimensionStyle(), KoDb::kForWrite), Tarn::eOk);
    ASSERT_TRUE(kodbSetArcLengthSymbolPlacement(mDimension, -1, true));
    ASSERT_EQ(style->close(), Tarn::eOk);
    ASSERT_TRUE(kodbGetArcLengthSymbolPlacement(mDimension, placement));
    EXPECT_EQ(placement, -1);
}
