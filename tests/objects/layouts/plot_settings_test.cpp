/*
 * Checks plot set-ups from their defaults through refused values, renaming, undo, copying and both
 * file formats, then the base validator and the plot configuration rules. Where the public class
 * is not enough, tests go through plotSettingsImp() to setters and stored values of the
 * implementation. changeEverything and expectChanged are a pair: one writes a fixed set of values,
 * the other expects exactly those, so a value changed in one must change in the other. Objects
 * added to a database are closed and reached again by id, or by handle once they have been read
 * into another database.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/plot_settings.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "objects/layouts/plot_settings_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Makes a string that can be compared by content. Null becomes "(null)", since a std::u16string
// must not be built from a null pointer and a missing text should differ from an empty one.
std::u16string text(const char16_t* value)
{
    return value ? std::u16string(value) : std::u16string(u"(null)");
}

// The constructor's flag picks the kind. Without it a set-up plots the layout with scale type 16;
// with true it plots the display with scale type 0 and carries the model mark.
TEST(PlotSettings, NewSetUpsTakeTheirKindsDefaults)
{
    kodb::test::TestHost host;
    KoDbPlotSettings layoutKind;
    EXPECT_EQ(layoutKind.plotType(), KoDbPlotSettings::kLayout);
    EXPECT_EQ(layoutKind.stdScaleType(), 16);
    // Zero is not a valid custom scale, so reading 1.0 and 1.0 proves that the getter wrote both.
    double numerator = 0.0;
    double denominator = 0.0;
    ASSERT_EQ(layoutKind.getCustomPrintScale(numerator, denominator), Tarn::eOk);
    EXPECT_EQ(numerator, 1.0);
    EXPECT_EQ(denominator, 1.0);
    EXPECT_EQ(layoutKind.shadePlotResLevel(), KoDbPlotSettings::kNormal);
    EXPECT_EQ(layoutKind.shadePlotCustomDPI(), 300);
    EXPECT_TRUE(layoutKind.printLineweights());
    EXPECT_TRUE(layoutKind.plotPlotStyles());
    EXPECT_TRUE(layoutKind.drawViewportsFirst());
    EXPECT_FALSE(layoutKind.modelType());
    EXPECT_EQ(layoutKind.getPlotSettingsName(), nullptr);

    KoDbPlotSettings model(true);
    EXPECT_EQ(model.plotType(), KoDbPlotSettings::kDisplay);
    EXPECT_EQ(model.stdScaleType(), 0);
    EXPECT_TRUE(model.modelType());
}

TEST(PlotSettings, RangeCheckedSettersChangeNothingWhenTheyRefuse)
{
    kodb::test::TestHost host;
    KoDbPlotSettings settings;
    // These setters take plain integers, so values outside the enumerations can be passed without
    // a cast.
    KoDbImpPlotSettings& imp = *settings.plotSettingsImp();
    struct Case
    {
        const char* what;
        Tarn::ErrorStatus status;
    };
    // The setters run while this array is built, in the order listed. All the refusals have
    // therefore happened before the first check, and the defaults compared afterwards show that
    // none of them left a trace.
    const Case cases[] = {
        {"dpi 99", settings.setShadePlotCustomDPI(99)},
        {"dpi -5", settings.setShadePlotCustomDPI(-5)},
        {"level 6", settings.setShadePlotResLevel(static_cast<KoDbPlotSettings::ShadePlotResLevel>(6))},
        {"level -1", settings.setShadePlotResLevel(static_cast<KoDbPlotSettings::ShadePlotResLevel>(-1))},
        {"scale type 34", imp.setStdScaleType(34)},
        {"plot type 6", imp.setPlotType(6)},
        {"rotation 4", imp.setPlotRotation(4)},
        {"units 3", imp.setPlotPaperUnits(3)},
        {"custom scale 0", imp.setCustomPrintScale(0.0, 1.0)},
        {"custom scale -1", imp.setCustomPrintScale(1.0, -1.0)},
        {"raster 99", imp.setRasterDPI(99)},
    };
    for (const Case& refused : cases)
        EXPECT_EQ(refused.status, Tarn::eInvalidInput) << refused.what;
    // For example, 99 was refused just below the lower limit of 100, and the value is still the
    // default 300.
    EXPECT_EQ(settings.shadePlotCustomDPI(), 300);
    EXPECT_EQ(settings.shadePlotResLevel(), KoDbPlotSettings::kNormal);
    EXPECT_EQ(settings.stdScaleType(), 16);
    EXPECT_EQ(settings.plotType(), KoDbPlotSettings::kLayout);
    EXPECT_EQ(settings.plotRotation(), KoDbPlotSettings::k0degrees);
    EXPECT_EQ(settings.plotPaperUnits(), KoDbPlotSettings::kInches);
    // Raster resolution has no default. After the refused 99 it is still absent, which reads as
    // eKeyNotFound and not as a number.
    std::int16_t dpi = 0;
    EXPECT_EQ(imp.getRasterDPI(dpi), Tarn::eKeyNotFound);

    // Both ends of the accepted range are themselves valid: 100 and 32767, the largest signed
    // 16-bit number.
    EXPECT_EQ(settings.setShadePlotCustomDPI(100), Tarn::eOk);
    EXPECT_EQ(settings.setShadePlotCustomDPI(32767), Tarn::eOk);
    EXPECT_EQ(imp.setRasterDPI(100), Tarn::eOk);
    EXPECT_EQ(imp.getRasterDPI(dpi), Tarn::eOk);
    EXPECT_EQ(dpi, 100);
}

// Plot hidden is no separate flag: it follows the shade plot mode, and setting it changes that
// mode.
TEST(PlotSettings, ShadePlotModesAndPlotHiddenMoveTogether)
{
    kodb::test::TestHost host;
    KoDbPlotSettings settings;
    // Visual style and render preset modes need the id of an object, so a null id or no id is
    // refused. Hidden, wireframe and rendered are accepted without one.
    EXPECT_EQ(settings.setShadePlot(KoDbPlotSettings::kVisualStyle, KoDbObjectId::kNull), Tarn::eInvalidInput);
    EXPECT_EQ(settings.setShadePlot(KoDbPlotSettings::kRenderPreset), Tarn::eInvalidInput);
    EXPECT_EQ(settings.setShadePlot(static_cast<KoDbPlotSettings::ShadePlotType>(6)), Tarn::eInvalidInput);
    EXPECT_EQ(settings.setShadePlot(KoDbPlotSettings::kHidden), Tarn::eOk);
    EXPECT_TRUE(settings.plotHidden());
    EXPECT_EQ(settings.setShadePlot(KoDbPlotSettings::kWireframe), Tarn::eOk);
    EXPECT_FALSE(settings.plotHidden());
    settings.setPlotHidden(true);
    EXPECT_EQ(settings.shadePlot(), KoDbPlotSettings::kHidden);
    // Switching hidden off leaves the set-up in wireframe mode.
    settings.setPlotHidden(false);
    EXPECT_EQ(settings.shadePlot(), KoDbPlotSettings::kWireframe);
    EXPECT_TRUE(settings.plotWireframe());
    EXPECT_EQ(settings.setShadePlot(KoDbPlotSettings::kRendered), Tarn::eOk);
    EXPECT_TRUE(settings.plotAsRaster());
}

// A host that shows its own name for set-ups without a device and stores no device for one name.
class DeviceServices : public TarnInternalServices
{
public:
    const char16_t* noPlotDeviceName() override { return u"<no plotter>"; }
    // The null test comes first because a string cannot be built from null. The comparison is
    // exact, including case.
    bool replacesPlotDevice(const char16_t* name) override { return name && std::u16string(name) == u"gone.pc3"; }
};

// The host's two answers act at different moments. Its name for a missing device is put in when
// the name is read, while a replaced device is already changed when the name is stored.
TEST(PlotSettings, TheHostNamesTheMissingDevice)
{
    kodb::test::TestHost host;
    KoDbPlotSettings settings;
    KoDbImpPlotSettings& imp = *settings.plotSettingsImp();
    ASSERT_EQ(imp.setPlotCfgName(u"none_device"), Tarn::eOk);
    EXPECT_EQ(text(settings.getPlotCfgName()), u"none_device");
    DeviceServices services;
    host.setInternalServices(&services);
    // The stored name has not been set again since the last read; only the installed services make
    // the answer differ.
    EXPECT_EQ(text(settings.getPlotCfgName()), u"<no plotter>");
    ASSERT_EQ(imp.setPlotCfgName(u"gone.pc3"), Tarn::eOk);
    // Looks at the stored value directly, because the getter would show the host's "<no plotter>"
    // and hide what was kept for "gone.pc3".
    EXPECT_EQ(text(imp.values.device ? imp.values.device->c_str() : nullptr), u"none_device");
    ASSERT_EQ(imp.setPlotCfgName(u"plotter.pc3"), Tarn::eOk);
    EXPECT_EQ(text(settings.getPlotCfgName()), u"plotter.pc3");
    // The services object is local and is destroyed before the host, so the host must let go of it
    // first.
    host.setInternalServices(nullptr);
}

// A set-up in the dictionary is renamed under its dictionary key, so the new name has to be
// acceptable there as well.
TEST(PlotSettings, ARenameThatTheDictionaryRefusesChangesNothing)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId firstId;
    for (const char16_t* name : {u"First", u"Second"}) {
        auto* settings = new KoDbPlotSettings;
        ASSERT_EQ(settings->setPlotSettingsName(name), Tarn::eOk);
        ASSERT_EQ(settings->addToPlotSettingsDict(&database), Tarn::eOk);
        // Only the first pass finds the id null, so this keeps the id of "First".
        if (firstId.isNull())
            firstId = settings->objectId();
        ASSERT_EQ(settings->close(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbPlotSettings> first(firstId, KoDb::kForWrite);
    ASSERT_EQ(first.status(), Tarn::eOk);
    // Null and a name already used by another entry are refused with different errors, and "First"
    // stays in place after both.
    EXPECT_EQ(first->setPlotSettingsName(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(first->setPlotSettingsName(u"Second"), Tarn::eDuplicateKey);
    EXPECT_EQ(text(first->getPlotSettingsName()), u"First");
    EXPECT_EQ(first->setPlotSettingsName(u"Renamed"), Tarn::eOk);
    ASSERT_EQ(first.close(), Tarn::eOk);
    // The dictionary must have moved the same object to the new key: "Renamed" leads to the first
    // id, and "First" is gone.
    KoDbObjectPointer<KoDbDictionary> dictionary(database.plotSettingsDictionaryId(), KoDb::kForRead);
    KoDbObjectId found;
    EXPECT_EQ(dictionary->getAt(u"Renamed", found), Tarn::eOk);
    EXPECT_EQ(found, firstId);
    EXPECT_FALSE(dictionary->has(u"First"));
}

// Device data given outside a database is held by the set-up and appears as extended data once the
// set-up has been added and closed. The test therefore reads the raw chain first and the getter
// after it.
TEST(PlotSettings, DeviceDataWaitsForTheFirstCloseInADatabase)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* settings = new KoDbPlotSettings;
    KoDbImpPlotSettings& imp = *settings->plotSettingsImp();
    EXPECT_EQ(imp.setDeviceData(u"a", nullptr, u"c", u"d"), Tarn::eInvalidInput);
    ASSERT_EQ(imp.setDeviceData(u"one", u"two", u"three", u"four"), Tarn::eOk);
    ASSERT_EQ(imp.setRasterDPI(150), Tarn::eOk);
    ASSERT_EQ(settings->setPlotSettingsName(u"Pending"), Tarn::eOk);
    ASSERT_EQ(settings->addToPlotSettingsDict(&database), Tarn::eOk);
    const KoDbObjectId id = settings->objectId();
    ASSERT_EQ(settings->close(), Tarn::eOk);

    KoDbObjectPointer<KoDbPlotSettings> read(id, KoDb::kForRead);
    // The pointer class takes the chain that xData returns and releases it at the end of the test.
    resbufPointer chain(read->xData(u"TARN_PSEXT"));
    ASSERT_NE(chain.get(), nullptr);
    std::u16string joined;
    std::int32_t resolution = 0;
    // Group 1000 items are the strings and group 1070 is the resolution. Joining the strings in
    // chain order makes a swapped or lost one visible.
    for (const resbuf* item = chain.get(); item; item = item->rbnext) {
        if (item->restype == 1000)
            joined += std::u16string(item->resval.rstring) + u";";
        if (item->restype == 1070)
            resolution = item->resval.rint;
    }
    EXPECT_EQ(joined, u"one;two;three;four;");
    EXPECT_EQ(resolution, 150);
    char16_t* d[4] = {};
    ASSERT_EQ(read->plotSettingsImp()->getDeviceData(d[0], d[1], d[2], d[3]), Tarn::eOk);
    EXPECT_EQ(std::u16string(d[2]), u"three");
    // getDeviceData hands out four separate arrays, and the caller frees each with delete[].
    for (char16_t* value : d)
        delete[] value;
}

} // namespace

namespace {

// Gives the set-up values that differ from the defaults, with different numbers inside one call
// such as margins 1, 2, 3, 4, so that swapped fields show. A failed ASSERT leaves only this
// function, not the calling test; expectChanged then reports what is missing. The visual style id
// must not be null, or setShadePlot refuses it.
void changeEverything(KoDbPlotSettings& settings, KoDbObjectId visualStyle)
{
    KoDbImpPlotSettings& imp = *settings.plotSettingsImp();
    ASSERT_EQ(imp.setPlotCfgName(u"plotter.pc3"), Tarn::eOk);
    ASSERT_EQ(imp.setPlotPaperSizeDescription(u"ISO_A3"), Tarn::eOk);
    ASSERT_EQ(imp.setPlotPaperSize(420.0, 297.0), Tarn::eOk);
    ASSERT_EQ(imp.setPlotPaperMargins(1.0, 2.0, 3.0, 4.0), Tarn::eOk);
    ASSERT_EQ(imp.setPlotOrigin(5.0, 6.0), Tarn::eOk);
    ASSERT_EQ(imp.setPlotWindowArea(1.5, 2.5, 30.0, 40.0), Tarn::eOk);
    // The scale values are kept side by side: custom 2 to 3, standard factor 0.25 and type 7 are
    // all expected back, and none replaces another.
    ASSERT_EQ(imp.setCustomPrintScale(2.0, 3.0), Tarn::eOk);
    ASSERT_EQ(imp.setStdScale(0.25), Tarn::eOk);
    ASSERT_EQ(imp.setStdScaleType(7), Tarn::eOk);
    ASSERT_EQ(imp.setUseStandardScale(false), Tarn::eOk);
    ASSERT_EQ(imp.setPlotType(KoDbPlotSettings::kWindow), Tarn::eOk);
    ASSERT_EQ(imp.setPlotRotation(KoDbPlotSettings::k270degrees), Tarn::eOk);
    ASSERT_EQ(imp.setPlotPaperUnits(KoDbPlotSettings::kMillimeters), Tarn::eOk);
    ASSERT_EQ(imp.setPlotCentered(true), Tarn::eOk);
    ASSERT_EQ(imp.setCurrentStyleSheet(u"mono.ctb"), Tarn::eOk);
    ASSERT_EQ(settings.setPaperImageOrigin(0.5, 0.75), Tarn::eOk);
    settings.setUpdatePaper(true);
    settings.setScaleLineweights(true);
    settings.setPrintLineweights(false);
    settings.setShowPlotStyles(true);
    settings.setPlotPlotStyles(false);
    settings.setPlotViewportBorders(true);
    settings.setDrawViewportsFirst(false);
    ASSERT_EQ(settings.setShadePlot(KoDbPlotSettings::kVisualStyle, visualStyle), Tarn::eOk);
    ASSERT_EQ(settings.setShadePlotResLevel(KoDbPlotSettings::kCustom), Tarn::eOk);
    ASSERT_EQ(settings.setShadePlotCustomDPI(600), Tarn::eOk);
}

// Expects what changeEverything wrote. The four numbers are reused between reads and the statuses
// ignored, because a read that wrote nothing leaves an older number behind: before the origin is
// read, b holds the margin 2.0, not 6.0.
void expectChanged(const KoDbPlotSettings& settings, KoDbObjectId visualStyle)
{
    EXPECT_EQ(text(settings.getPlotCfgName()), u"plotter.pc3");
    EXPECT_EQ(text(settings.getCanonicalMediaName()), u"ISO_A3");
    double a = 0, b = 0, c = 0, d = 0;
    (void)settings.getPlotPaperSize(a, b);
    EXPECT_EQ(a, 420.0);
    EXPECT_EQ(b, 297.0);
    (void)settings.getPlotPaperMargins(a, b, c, d);
    EXPECT_EQ(d, 4.0);
    (void)settings.getPlotOrigin(a, b);
    EXPECT_EQ(b, 6.0);
    (void)settings.getPlotWindowArea(a, b, c, d);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(d, 40.0);
    (void)settings.getCustomPrintScale(a, b);
    EXPECT_EQ(b, 3.0);
    (void)settings.getStdScale(a);
    EXPECT_EQ(a, 0.25);
    EXPECT_EQ(settings.stdScaleType(), 7);
    EXPECT_FALSE(settings.useStandardScale());
    EXPECT_EQ(settings.plotType(), KoDbPlotSettings::kWindow);
    EXPECT_EQ(settings.plotRotation(), KoDbPlotSettings::k270degrees);
    EXPECT_EQ(settings.plotPaperUnits(), KoDbPlotSettings::kMillimeters);
    EXPECT_TRUE(settings.plotCentered());
    EXPECT_EQ(text(settings.getCurrentStyleSheet()), u"mono.ctb");
    (void)kodbGetPaperImageOrigin(&settings, a, b);
    EXPECT_EQ(b, 0.75);
    EXPECT_TRUE(settings.updatePaper());
    EXPECT_TRUE(settings.scaleLineweights());
    EXPECT_FALSE(settings.printLineweights());
    EXPECT_TRUE(settings.showPlotStyles());
    EXPECT_FALSE(settings.plotPlotStyles());
    EXPECT_TRUE(settings.plotViewportBorders());
    EXPECT_FALSE(settings.drawViewportsFirst());
    EXPECT_EQ(settings.shadePlot(), KoDbPlotSettings::kVisualStyle);
    // Compares handles, not ids, since the set-up may have been read into another database, where
    // the same style has another id but keeps its handle.
    EXPECT_EQ(settings.shadePlotId().handle(), visualStyle.handle());
    EXPECT_EQ(settings.shadePlotResLevel(), KoDbPlotSettings::kCustom);
    EXPECT_EQ(settings.shadePlotCustomDPI(), 600);
}

// Returns the entry a new iterator stands on, so the dictionary must hold at least one style. The
// id stays usable after the dictionary is closed on return.
KoDbObjectId anyVisualStyle(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbDictionary> styles(database.visualStyleDictionaryId(), KoDb::kForRead);
    std::unique_ptr<KoDbDictionaryIterator> entries(styles->newIterator());
    return entries->objectId();
}

} // namespace

// One set-up goes through undo, clone, drawing files and exchange files in turn. The file checks
// depend on the second round of changes, made after the undo.
TEST(PlotSettings, AChangedSetUpSurvivesUndoCopiesAndBothFormats)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId style = anyVisualStyle(database);
    auto* settings = new KoDbPlotSettings;
    ASSERT_EQ(settings->setPlotSettingsName(u"Sheet"), Tarn::eOk);
    ASSERT_EQ(settings->addToPlotSettingsDict(&database), Tarn::eOk);
    const KoDbObjectId id = settings->objectId();
    ASSERT_EQ(settings->close(), Tarn::eOk);

    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // The command mark goes in after the set-up was added and before it is changed. Undoing one
    // command thus takes back the changes but leaves the set-up in the database.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        // The block closes the set-up before the undo runs.
        KoDbObjectPointer<KoDbPlotSettings> open(id, KoDb::kForWrite);
        changeEverything(*open, style);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbPlotSettings> open(id, KoDb::kForWrite);
        EXPECT_EQ(open->plotType(), KoDbPlotSettings::kLayout);
        EXPECT_EQ(open->shadePlotCustomDPI(), 300);
        EXPECT_TRUE(open->printLineweights());
        // The undo took the first changes away, so they are made again; this is the state that the
        // clone and the files below must carry.
        changeEverything(*open, style);
        std::unique_ptr<KoRxObject> copy(open->clone());
        ASSERT_NE(KoDbPlotSettings::cast(copy.get()), nullptr);
        expectChanged(*KoDbPlotSettings::cast(copy.get()), style);
        // The two kinds do not mix: a model set-up refuses to copy from a layout one.
        KoDbPlotSettings model(true);
        EXPECT_EQ(model.copyFrom(open.object()), Tarn::eWrongObjectType);
    }

    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        // Ids belong to one database, so the set-up is looked up in the new one by its handle,
        // which the file keeps.
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbPlotSettings> read(backId, KoDb::kForWrite);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(text(read->getPlotSettingsName()), u"Sheet");
        expectChanged(*read, style);
    }
    // Exchange files of the older versions carry the shade plot values in round-trip sections, which the file holds
    // after the set-up's own record.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        // The version number in the name gives each pass a file of its own in the shared folder.
        const std::u16string exchange = folder.file("sheet" + std::to_string(version) + ".ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, exchange.c_str(), 16, version,
                                      version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent
                                                                   : static_cast<KoDb::MaintenanceReleaseVersion>(0)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(exchange.c_str()), Tarn::eOk);
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbPlotSettings> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        expectChanged(*read, style);
    }
}

// A record whose standard scale is 0 still reads with eOk, but the set-up ends with the default
// values and not with the written paper size and plot type.
TEST(PlotSettings, AnExchangeRecordWithoutAScaleIsRepaired)
{
    kodb::test::TestHost host;
    KoDbPlotSettings source;
    ASSERT_EQ(source.plotSettingsImp()->setPlotPaperSize(10.0, 20.0), Tarn::eOk);
    ASSERT_EQ(source.plotSettingsImp()->setPlotType(KoDbPlotSettings::kExtents), Tarn::eOk);
    ASSERT_EQ(source.plotSettingsImp()->setStdScale(0.0), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(source.ztxOutFields(&out), Tarn::eOk);
    resbuf* written = out.getResBufChain();
    // Two pointers are needed: one moves along the chain, the other keeps its head for the
    // release.
    resbuf* chain = written;
    // Skips the leading items up to the first group 100, the subclass marker, where the reading of
    // the fields begins.
    while (chain && chain->restype != 100)
        chain = chain->rbnext;
    ASSERT_NE(chain, nullptr);
    KoDbPlotSettings read;
    BagInFiler in(chain, nullptr);
    // Has to be set before the read, since it governs how the filer treats the next class marker.
    in.haltAtClassBoundries(true);
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
    // Released from the head, so the skipped items go too, and only after the read, because the
    // filer was given this chain.
    koutRelRb(written);
    double scale = 0.0;
    (void)read.getStdScale(scale);
    EXPECT_EQ(scale, 1.0);
    // Starting from 1.0 shows that the getter wrote the 0.0, which replaces the written width of
    // 10.
    double width = 1.0;
    double height = 1.0;
    (void)read.getPlotPaperSize(width, height);
    EXPECT_EQ(width, 0.0);
    // The record said extents; the layout type shows that the reset covers more than the scale.
    EXPECT_EQ(read.plotType(), KoDbPlotSettings::kLayout);
    EXPECT_EQ(read.stdScaleType(), 16);
}

#include <kodb/objects/layouts/plot_settings_validator.h>
#include <kodb/symbols/dim_styles/plot_config_rules.h>

// The base validator looks up neither device nor paper: "unknown.pc3" with "A4" is stored as
// given. It does refuse values out of range and a null set-up.
TEST(PlotSettingsValidator, TheBaseStoresWhatTheRangesAllow)
{
    kodb::test::TestHost host;
    KoDbPlotSettingsValidator validator;
    KoDbPlotSettings settings;
    EXPECT_EQ(validator.setPlotCfgName(&settings, u"unknown.pc3", u"A4"), Tarn::eOk);
    EXPECT_EQ(text(settings.getPlotCfgName()), u"unknown.pc3");
    EXPECT_EQ(text(settings.getCanonicalMediaName()), u"A4");
    EXPECT_EQ(validator.setPlotRotation(&settings, static_cast<KoDbPlotSettings::PlotRotation>(4)),
              Tarn::eInvalidInput);
    EXPECT_EQ(validator.setStdScaleType(&settings, 40), Tarn::eInvalidInput);
    EXPECT_EQ(validator.setPlotType(nullptr, KoDbPlotSettings::kView), Tarn::eNullObjectPointer);
    EXPECT_EQ(validator.setCustomPrintScale(&settings, 1.0, 48.0), Tarn::eOk);
    // This set-up is in no database, so there is nowhere to look for a view, and that is the error
    // reported.
    EXPECT_EQ(validator.setPlotViewName(&settings, u"NOSUCHVIEW"), Tarn::eNoDatabase);
}

TEST(PlotConfigRules, RulesAnswerForTheConfigurationAndThePlotToFileChoice)
{
    // Pairs a caller's key with a rule number, here 10 to 14 with rules 0 to 4; the list closes
    // with a pair of zeros.
    const RuleKeyMappingStruct keys[] = {{10, 0}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {0, 0}};
    QvHcRules rules;
    ASSERT_EQ(rules.LoadRules(2, keys), Tarn::eOk);
    bool result = true;
    // Without a configuration OnState fails and leaves the result as it was, which is why it
    // starts as true. PTFCheckBox answers even so.
    EXPECT_EQ(rules.OnState(10, result), Tarn::eNullObjectPointer);
    EXPECT_TRUE(result);
    EXPECT_EQ(rules.PTFCheckBox(14, result), Tarn::eOk);
    EXPECT_FALSE(result);
    rules.setPlotCfg(u"MM");
    struct Case
    {
        std::int32_t key;
        bool expected;
    };
    for (const Case& c : {Case{10, false}, Case{11, true}, Case{12, false}}) {
        ASSERT_EQ(rules.OnState(c.key, result), Tarn::eOk);
        EXPECT_EQ(result, c.expected) << c.key;
    }
    rules.setPlotCfg(u"none");
    // The copy never gets a configuration itself, so its eOk answers show that the keys and "none"
    // were copied. Key 12 also turns from false under "MM" to true.
    QvHcRules copy(rules);
    for (const std::int32_t key : {12, 13}) {
        ASSERT_EQ(copy.OnState(key, result), Tarn::eOk);
        EXPECT_TRUE(result) << key;
    }
    EXPECT_EQ(copy.OnState(99, result), Tarn::eNotImplementedYet);
    // Rule 5 lies past the last rule, 4, and is refused on loading; an unmapped key such as 99 is
    // refused only when asked for.
    const RuleKeyMappingStruct bad[] = {{20, 5}, {0, 0}};
    EXPECT_EQ(rules.LoadRules(2, bad), Tarn::eNotImplementedYet);
}
