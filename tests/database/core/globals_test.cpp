/*
 * Tests KoDbGlobals, the set of drawing settings that a host makes current with setWorkingGlobals,
 * and the free functions that pick the instance to work on. With no working instance the default
 * globals answer. A database stays with the globals that were working when it was made, so several
 * tests change the working instance afterwards to see which one a call reaches. Globals are mostly
 * locals of a test, so they have to be taken out of the host before they are destroyed.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/layer_cache.h>
#include <kodb/database/entities/entity.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/graphics/interface/clip_boundary.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The test host, with the internal variables that a host stores for the library.
struct VariableHost : kodb::test::TestHost
{
    using KoDbHostApplicationServices::tarnInternalSetvar;
    // Counts the requests, so a test can tell an answer the globals kept from one they asked for
    // again.
    KoGiClipBoundary* newClipBoundaryArray() override
    {
        ++clipBoundaryRequests;
        return clipBoundary;
    }
    KoGiClipBoundary* clipBoundary = nullptr;
    int clipBoundaryRequests = 0;
};

struct Globals : ::testing::Test
{
    // Runs before the host member is destroyed and also after a failed ASSERT has ended a test
    // early, so the host does not keep a pointer to globals that lived in the test body.
    ~Globals() override { host.setWorkingGlobals(nullptr); }
    VariableHost host;
};

} // namespace

TEST_F(Globals, DefaultsOfANewInstance)
{
    // The caller owns what createWorkingGlobals returns; making an instance does not install it as
    // the working one.
    std::unique_ptr<KoDbGlobals> globals(host.createWorkingGlobals());
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(std::u16string(globals->gradientName()), u"LINEAR");
    EXPECT_EQ(std::u16string(globals->gradientColor1()), u"RGB:000,000,255");
    EXPECT_EQ(std::u16string(globals->gradientColor2()), u"RGB:255,255,153");
    EXPECT_EQ(globals->doubleHatchPattern(), -1);
    EXPECT_EQ(globals->hatchPatternScale(), 1.0);
    EXPECT_EQ(globals->GetReturnSplineControlPoints(), 1);
    EXPECT_EQ(globals->GetTextQlty(), 50);
    EXPECT_EQ(globals->blockInsertionColor().colorMethod(), KoCmEntityColor::kByBlock);
    EXPECT_EQ(globals->secondColor().colorIndex(), 7);
}

TEST_F(Globals, AFullHostGetsALayerCacheThatGrowsByWholeSteps)
{
    // The constructor makes the cache only if the host has internal services at that moment, so
    // here there is none.
    EXPECT_EQ(KoDbGlobals().layerCache(), nullptr);
    TarnInternalServices internal;
    host.setInternalServices(&internal);
    KoDbGlobals globals;
    // The services matter only during construction: the cache made above stays after they are
    // gone.
    host.setInternalServices(nullptr);
    KoDbLayerCache* cache = globals.layerCache();
    ASSERT_NE(cache, nullptr);
    // A second call keeps the existing cache, so pointers to it stay good.
    globals.createLayerCache();
    EXPECT_EQ(globals.layerCache(), cache);
    EXPECT_EQ(cache->count(), 0);

    // Writing past the end grows the cache in steps of 512 records: index 10 needs one step,
    // giving 512, and index 600 needs two, giving 1024.
    cache->setLineWeightIndex(10, 4);
    EXPECT_EQ(cache->count(), 512);
    cache->setLineWeightIndex(600, 7);
    EXPECT_EQ(cache->count(), 1024);
    // Growing keeps the records already written, and records nobody wrote read as zero or null.
    // Index 1024 is one past the end and gives null without growing the cache.
    EXPECT_EQ(cache->record(10)->lineWeight, 4);
    EXPECT_EQ(cache->record(600)->lineWeight, 7);
    EXPECT_TRUE(cache->record(600)->first.isNull());
    EXPECT_EQ(cache->record(11)->lineWeight, 0);
    EXPECT_EQ(cache->record(1024), nullptr);
    // A request below the present size is ignored; the cache does not shrink.
    cache->resize(100);
    EXPECT_EQ(cache->count(), 1024);
}

TEST_F(Globals, TheMetafileBackgroundIsTheHostsVariable)
{
    KoDbGlobals globals;
    EXPECT_EQ(globals.GetWmfBackground(), 0);
    std::int16_t background = 255;
    // The globals were made before this variable was set, so the 255 below shows that the value is
    // looked up at each call and not copied at construction.
    host.tarnInternalSetvar(u"WMFBKGND", &background);
    EXPECT_EQ(globals.GetWmfBackground(), 255);
    host.tarnInternalSetvar(u"WMFBKGND", nullptr);
}

TEST_F(Globals, TheClipBoundariesAreAskedOfTheHostUntilItGivesThem)
{
    KoDbGlobals globals;
    EXPECT_EQ(globals.GetClipBoundary(), nullptr);
    EXPECT_EQ(globals.GetClipBoundary(), nullptr);
    // A null answer is not remembered, so both calls went to the host. Once the host gives an
    // array it is kept: the third call asks, the fourth does not, and the count stops at 3.
    EXPECT_EQ(host.clipBoundaryRequests, 2);
    KoGiClipBoundary boundaries;
    host.clipBoundary = &boundaries;
    EXPECT_EQ(globals.GetClipBoundary(), &boundaries);
    EXPECT_EQ(globals.GetClipBoundary(), &boundaries);
    EXPECT_EQ(host.clipBoundaryRequests, 3);
}

TEST_F(Globals, TextSettersKeepTheFieldWhenTheTextIsTooLong)
{
    KoDbGlobals globals;
    // 34 characters fit. A text of 35 is refused as a whole, not cut, so the name still begins
    // with A.
    globals.SetHatchPatternName(std::u16string(34, u'A').c_str(), 0);
    EXPECT_EQ(kodbWcsLength(globals.hatchPatternName()), 34);
    globals.SetHatchPatternName(std::u16string(35, u'B').c_str(), 0);
    EXPECT_EQ(globals.hatchPatternName()[0], u'A');
    globals.SetGradientName(std::u16string(32, u'C').c_str(), 0);
    EXPECT_EQ(std::u16string(globals.gradientName()), u"LINEAR");
    globals.SetGradientColor1(u"RGB:001,002,003", 0);
    // This text has 16 characters, one more than the 15 of an accepted colour, so the default
    // second colour stays.
    globals.SetGradientColor2(u"RGB:001,002,0034", 0);
    EXPECT_EQ(std::u16string(globals.gradientColor1()), u"RGB:001,002,003");
    EXPECT_EQ(std::u16string(globals.gradientColor2()), u"RGB:255,255,153");
}

TEST_F(Globals, GradientColourStrings)
{
    struct Case
    {
        const char16_t* text;
        std::int32_t expected;
    };
    // The form is fixed position by position: capital RGB, a colon and three groups of three
    // digits parted by commas. The second text also has 15 characters, so its length alone would
    // pass, but its commas are in the wrong places.
    const Case cases[] = {{u"RGB:000,128,255", 1},
                          {u"RGB:00,128,2555", 0},
                          {u"RGB:000,128,25", 0},
                          {u"rgb:000,128,255", 0},
                          {u"RGB:000;128,255", 0},
                          {u"RGB:0a0,128,255", 0},
                          {nullptr, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(validateGradientColorString(c.text), c.expected);
}

TEST_F(Globals, DefaultLayoutNames)
{
    // Starts with other text, so the check for Model proves that the buffer was written.
    char16_t buffer[256] = u"untouched";
    ASSERT_TRUE(kodbDefaultLayoutName(0, buffer));
    EXPECT_EQ(std::u16string(buffer), u"Model");
    ASSERT_TRUE(kodbDefaultLayoutName(2, buffer));
    EXPECT_EQ(std::u16string(buffer), u"Layout2");
    // An index without a default name returns false and leaves the buffer as it was, here with the
    // name from the call before.
    EXPECT_FALSE(kodbDefaultLayoutName(3, buffer));
    EXPECT_EQ(std::u16string(buffer), u"Layout2");
}

TEST_F(Globals, TheWorkingGlobalsAndTheirLegacyState)
{
    EXPECT_EQ(kodbCurrentGlobals(&host), getDefaultGlobals());
    EXPECT_EQ(kodbCurrentGlobals(nullptr), getDefaultGlobals());
    std::unique_ptr<KoDbGlobals> document(host.createWorkingGlobals());
    host.setWorkingGlobals(document.get());
    EXPECT_EQ(kodbCurrentGlobals(&host), document.get());
    // The legacy state is part of the globals, so installing an instance switches this state too.
    EXPECT_EQ(&kodb::workingLegacyState(), &document->legacyState());

    // A database remembers the globals under which it was made, whichever are working later.
    KoDbDatabase database{false, true};
    EXPECT_EQ(getGlobalsOf(&database), document.get());
    host.setWorkingGlobals(nullptr);
    EXPECT_EQ(getGlobalsOf(&database), document.get());
    EXPECT_EQ(getGlobalsOf(nullptr), getDefaultGlobals());
    EXPECT_NE(&kodb::workingLegacyState(), &document->legacyState());
}

TEST_F(Globals, StandaloneDatabasesMoveToTheCurrentGlobalsWhenTheirsGo)
{
    auto document = std::make_unique<KoDbGlobals>();
    host.setWorkingGlobals(document.get());
    // A database without a document lists itself with the globals it was made under.
    KoDbDatabase first{false, true};
    KoDbDatabase second{false, true};
    ASSERT_EQ(document->standaloneDatabases().size(), 2u);
    // The list accepts duplicates: it becomes first, second, first. Removal takes out only the
    // first match, which leaves second, first.
    document->addStandaloneDb(&first);
    document->removeStandaloneDb(&first); // the first entry goes
    ASSERT_EQ(document->standaloneDatabases().size(), 2u);
    EXPECT_EQ(document->standaloneDatabases()[0], &second);

    KoDbGlobals next;
    // The next globals must be working before the old ones are destroyed, because the destructor
    // moves its databases to the instance that is current then.
    host.setWorkingGlobals(&next);
    document.reset();
    EXPECT_EQ(getGlobalsOf(&first), &next);
    EXPECT_EQ(getGlobalsOf(&second), &next);
    ASSERT_EQ(next.standaloneDatabases().size(), 2u);
    // The move turns the order round: second, first has become first, second.
    EXPECT_EQ(next.standaloneDatabases()[0], &first);
    {
        KoDbDatabase third{false, true};
        EXPECT_EQ(next.standaloneDatabases().size(), 3u);
    }
    EXPECT_EQ(next.standaloneDatabases().size(), 2u); // a database leaves the list when it goes
    // next is destroyed before first and second, so it must no longer be the working instance when
    // its own destructor looks for a place to move them to.
    host.setWorkingGlobals(nullptr);
}

TEST_F(Globals, ACurrentViewportChangeIsToldToTheDocumentDatabase)
{
    KoDbDatabase database{false, true};
    KoDbGlobals globals;
    globals.setDocumentDatabase(&database);
    // Setting null on new globals does not mark the database as changed.
    globals.SetCurrentViewport(nullptr);
    EXPECT_FALSE(KoDbImpDatabase::of(&database)->currentViewportChanged());
    // Any address that is not null will do here. It does not point to a viewport, so the setter
    // must not read through it.
    globals.SetCurrentViewport(reinterpret_cast<KoViewport*>(&globals));
    EXPECT_TRUE(KoDbImpDatabase::of(&database)->currentViewportChanged());
}

TEST_F(Globals, SetcsWorksOnTheGlobalsOfTheDatabase)
{
    auto document = std::make_unique<KoDbGlobals>();
    host.setWorkingGlobals(document.get());
    KoDbDatabase database{false, true};
    KoDbGlobals other;
    host.setWorkingGlobals(&other);

    // A plane with its origin moved to 5 along x and its axes given a quarter turn: x points along
    // (0, 1) and y along (-1, 0).
    kodb::LegacyUcsPlane plane;
    plane.origin[0] = 5.0;
    plane.xAxis[0] = 0.0;
    plane.xAxis[1] = 1.0;
    plane.yAxis[0] = -1.0;
    plane.yAxis[1] = 0.0;
    // The working globals are other, yet the plane goes to document, under which the database was
    // made. Afterwards the working legacy state is that of other, whose origin is still 0.
    setcs(plane, &database);
    EXPECT_EQ(document->legacyState().ucs.origin[0], 5.0);
    EXPECT_EQ(document->legacyState().worldPairValid, 1);
    EXPECT_EQ(other.legacyState().ucs.origin[0], 0.0);
    EXPECT_EQ(&kodb::workingLegacyState(), &other.legacyState());

    // Without a database the call falls back to the working globals, so now the origin of other
    // changes.
    setcs(plane, nullptr);
    EXPECT_EQ(other.legacyState().ucs.origin[0], 5.0);
    host.setWorkingGlobals(nullptr);
}

namespace {
// An entity with nothing of its own; the test needs only its link to a database.
class Shape : public KoDbEntity
{};
} // namespace

TEST_F(Globals, TheBlockInsertionColourBelongsToTheEntitysDatabase)
{
    auto document = std::make_unique<KoDbGlobals>();
    host.setWorkingGlobals(document.get());
    KoDbDatabase database{false, true};
    // With document no longer working, a colour that lands in it can only have got there through
    // the database.
    host.setWorkingGlobals(nullptr);

    KoCmEntityColor colour;
    // Not added to a database, so there are no globals to take the colour from, and the call fails
    // just as it does for null.
    Shape loose;
    EXPECT_EQ(kodbiGetBlockInsertionColor(&loose, colour), Tarn::eInvalidInput);
    EXPECT_EQ(kodbiGetBlockInsertionColor(nullptr, colour), Tarn::eInvalidInput);

    auto* shape = new Shape;
    KoDbObjectId id;
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    // The handle seed supplies the handle for the new entity; from here on the entity leads to the
    // database and so to document.
    ASSERT_EQ(imp->addKoDbObjectAtKoDbHandle(&id, shape, imp->handseed(), true), Tarn::eOk);
    KoCmEntityColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(kodbiSetBlockInsertionColor(shape, red), Tarn::eOk);
    EXPECT_EQ(document->blockInsertionColor(), red);
    // The default globals are the working ones at this point and must stay untouched.
    EXPECT_EQ(getDefaultGlobals()->blockInsertionColor().colorMethod(), KoCmEntityColor::kByBlock);
    ASSERT_EQ(kodbiGetBlockInsertionColor(shape, colour), Tarn::eOk);
    EXPECT_EQ(colour, red);
    EXPECT_EQ(shape->close(), Tarn::eOk);
}

namespace {

TEST(GlobalsUnits, FormattingTakesTheWorkingGlobalsUnits)
{
    kodb::test::TestHost host;
    // Taken while no globals are installed, to have the defaults, 2 and 4, to set against the
    // document's 4 and 3.
    const kodb::GlobalUnits none = kodb::globalUnits(); // the defaults without a document
    EXPECT_EQ(none.lunits, 2);
    EXPECT_EQ(none.luprec, 4);

    KoDbGlobals document;
    document.setLinearUnits(4, 3);
    document.setStackedFractions(0.5, 1);
    host.setWorkingGlobals(&document);
    const kodb::GlobalUnits units = kodb::globalUnits();
    EXPECT_EQ(units.lunits, 4);
    EXPECT_EQ(units.luprec, 3);
    EXPECT_EQ(units.stackedHeight, 0.5);
    EXPECT_EQ(units.fractionStyle, 1);
    std::int32_t unitsOut = 0;
    std::int32_t precisionOut = 0;
    calcup(1, 0, &unitsOut, &precisionOut); // other distances take the globals' pair
    EXPECT_EQ(unitsOut, 4);
    EXPECT_EQ(precisionOut, 3);
    // document is destroyed before the host, so the host must let go of it first.
    host.setWorkingGlobals(nullptr);
}

} // namespace

namespace {

// Has no database and answers false to its questions; the test compares only its address.
class PlainContext : public KoGiContext
{
public:
    KoDbDatabase* database() const override { return nullptr; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }
};

} // namespace

TEST_F(Globals, TheDefaultGraphicsContextGoesToTheWorkingGlobals)
{
    PlainContext context;
    // The setter returns the context it replaces. No globals were installed, so the default ones,
    // which outlive the test, now point to a local, and the old context has to be put back.
    KoGiContext* before = kodbSetDefaultKoGiContext(&context);
    EXPECT_EQ(kodbCurrentGlobals(&host)->koGiContext(), &context);
    EXPECT_EQ(kodbSetDefaultKoGiContext(before), &context);
}

// A break is latched only when the word allows interrupts and the host reports one; the other bits stay.
TEST_F(Globals, ABreakIsLatchedOnlyWhenAllowedAndAsked)
{
    KoDbGlobals globals;
    // Bit 0x1 stands for a bit owned by someone else, which has to survive each call.
    std::uint32_t word = 0x1;
    globals.setInterruptWord(&word);

    host.requestBreak();
    EXPECT_EQ(globals.latchInterrupt(), 0); // interrupts not allowed
    EXPECT_EQ(word, 0x1u);

    word |= KoDbGlobals::kInterruptsAllowed;
    host.requestBreak(false);
    EXPECT_EQ(globals.latchInterrupt(), 0); // nobody asked
    // Allowing interrupts added 0x80 to 0x1. Without a request from the host the word stays at
    // 0x81.
    EXPECT_EQ(word, 0x81u);

    host.requestBreak();
    EXPECT_EQ(globals.latchInterrupt(), 1);
    // The latch sets 0x40 on top of 0x81, which gives 0xC1.
    EXPECT_EQ(word, 0xC1u);
    // The globals hold a pointer to word, a local that goes before they do, so it is detached
    // here.
    globals.setInterruptWord(nullptr);
}
