/*
 * Checks how a drawing's header works with the document of its host, using a fake document that
 * holds the globals and records each notice it receives. While a drawing is the working one, its
 * setters write to the globals as well as to the header, and its getters answer from the globals.
 * The header's toGlobals and fromGlobals copy the values in bulk and on request. Tilemode takes a
 * longer path: the setter asks the document to switch, and the document hands the value back to
 * the header. The host must be given the document's drawing and the working drawing before these
 * paths are used.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/host/host_document.h>
#include <kodb/symbols/views/ucs_plane.h>

#include "support/document_globals.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using KoDb::DocumentSpace;

namespace {

using Globals = kodb::test::DocumentGlobals;

// Stands in for the host's document. Every notice is appended to heard in order of arrival, so a
// test can compare the whole sequence. The database pointer has to be set before a tilemode
// switch, since the switch reaches the header through it.
class Document : public KoDbHostDocument
{
public:
    Globals globals;
    KoDbDatabase* database = nullptr;
    std::int32_t plotStyleDefault = 0;
    std::vector<std::u16string> heard;
    // The switch the host makes: it gives the header the new value, or refuses by doing nothing.
    bool performsSwitch = true;

    KoDbDocumentGlobals* documentGlobals() override { return &globals; }
    // Only the one registered drawing counts as part of the current document, so a second drawing
    // is answered with false.
    bool currentDocumentContains(const KoDbDatabase* candidate) override { return candidate == database; }
    std::int32_t defaultPlotStyleMode() override { return plotStyleDefault; }
    void headerVariableWillChange(const char16_t* name) override { heard.push_back(u"will " + std::u16string(name)); }
    void headerVariableChanged(const char16_t* name, bool) override { heard.push_back(u"did " + std::u16string(name)); }
    void refreshCurrentSettings() override { heard.push_back(u"refresh"); }
    void orthoSwitchedOn() override { heard.push_back(u"ortho"); }
    void lineWeightDisplayChanged(bool shown) override { heard.push_back(shown ? u"weights on" : u"weights off"); }
    void treeDepthChanged(std::int32_t a, std::int32_t b, std::int32_t c) override
    {
        heard.push_back(a == 1 && b == 0 && c == 0 ? u"tree 1,0,0" : u"tree ?");
    }
    void switchTilemode(bool on) override
    {
        // The request is recorded before the header gets the value, so it precedes the notices the
        // change causes. The status is dropped here because the tests look at what setTilemode
        // itself returns.
        heard.push_back(u"switch");
        if (performsSwitch)
            (void)kodb::headerOf(database).setTilemodeImp(on, true);
    }
    void tilemodeSwitchCompleted() override { heard.push_back(u"switched"); }
};

// Hands out the same document whichever drawing asks, so tests with two drawings can tell whether
// a notice depends on more than having a document.
class DocumentHost : public kodb::test::TestHost
{
public:
    Document document;
    KoDbHostDocument* hostDocument(KoDbDatabase*) override { return &document; }
};

// Matches a whole entry and ignores its position. Tests that care about order compare the heard
// list directly.
bool heardOf(const Document& document, std::u16string_view what)
{
    for (const auto& entry : document.heard)
        if (entry == what)
            return true;
    return false;
}

} // namespace

TEST(DocumentValues, TheWorkingDrawingReadsAndWritesThroughTheDocumentGlobals)
{
    DocumentHost host;
    KoDbDatabase database{true, false};
    host.document.database = &database;
    host.setWorkingDatabase(&database);
    Globals& globals = host.document.globals;

    // Written straight into the globals, past the drawing's setters, so the getters below can only
    // have these values from there.
    globals.of(DocumentSpace::kModel).insbase = KoGePoint3d(1, 2, 3);
    globals.of(DocumentSpace::kPaper).elevation = 7.5;
    EXPECT_EQ(database.insbase(), KoGePoint3d(1, 2, 3));
    EXPECT_EQ(database.pelevation(), 7.5);
    char16_t* menu = nullptr;
    ASSERT_EQ(database.getMenu(menu), Tarn::eOk);
    EXPECT_EQ(std::u16string(menu), u"host.mnu");
    // getMenu hands over a buffer that the caller must release. The copy in a void pointer is what
    // koutDelBuffer is given.
    void* buffer = menu;
    koutDelBuffer(buffer);

    ASSERT_EQ(database.setPucsorg(KoGePoint3d(4, 5, 6)), Tarn::eOk);
    EXPECT_EQ(globals.of(DocumentSpace::kPaper).origin, KoGePoint3d(4, 5, 6));
    ASSERT_EQ(database.setElevation(2.0), Tarn::eOk);
    EXPECT_EQ(globals.of(DocumentSpace::kModel).elevation, 2.0);
    // The header keeps the value as well: once the drawing is no longer the working one it answers its own.
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(database.pucsorg(), KoGePoint3d(4, 5, 6));
    EXPECT_EQ(database.elevation(), 2.0);
    // The base point 1,2,3 was only ever in the globals, so the header answers its own 0,0,0. The
    // origin and elevation went through setters and therefore remain.
    EXPECT_EQ(database.insbase(), KoGePoint3d(0, 0, 0));
    globals.of(DocumentSpace::kModel).elevation = 99.0;
    EXPECT_EQ(database.elevation(), 2.0);
}

// The document of the working drawing gets every value of a coordinate system set from a plane, the elevation
// among them.
TEST(DocumentValues, APlaneReachesTheDocumentGlobalsWhole)
{
    DocumentHost host;
    KoDbDatabase database{true, false};
    host.document.database = &database;
    host.setWorkingDatabase(&database);
    Globals& globals = host.document.globals;
    KoDbUcsPlane plane;
    // The axes are deliberately not the usual X and Y directions, so an axis that was not carried
    // over would show.
    ASSERT_EQ(plane.setUcs(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0)), Tarn::eOk);
    plane.setElevation(-2.0);
    ASSERT_EQ(database.setPucs(plane), Tarn::eOk);
    const Globals::SpaceValues& paper = globals.of(DocumentSpace::kPaper);
    EXPECT_EQ(paper.origin, KoGePoint3d(1, 2, 3));
    EXPECT_EQ(paper.xAxis, KoGeVector3d(0, 0, 1));
    EXPECT_EQ(paper.yAxis, KoGeVector3d(1, 0, 0));
    EXPECT_EQ(paper.elevation, -2.0);
    // The plane was set for paper space, and the model space values must not move with it.
    EXPECT_EQ(globals.of(DocumentSpace::kModel).origin, KoGePoint3d(0, 0, 0));
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(database.pelevation(), -2.0) << "the header keeps them as well";
}

TEST(DocumentValues, TheGlobalsExchangeBothSpacesThenTilemodeAndMenu)
{
    DocumentHost host;
    KoDbDatabase database{true, false};
    host.document.database = &database;
    KoDbHeader& header = kodb::headerOf(&database);
    Globals& globals = host.document.globals;

    // This drawing is not made the working one, so the values reach the globals through the
    // explicit toGlobals call.
    ASSERT_EQ(database.setUcsorg(KoGePoint3d(1, 1, 0)), Tarn::eOk);
    ASSERT_EQ(database.setPinsbase(KoGePoint3d(3, 0, 0)), Tarn::eOk);
    ASSERT_EQ(database.setMenu(u"drawing.mnu"), Tarn::eOk);
    ASSERT_EQ(header.toGlobals(), Tarn::eOk);
    EXPECT_EQ(globals.of(DocumentSpace::kModel).origin, KoGePoint3d(1, 1, 0));
    EXPECT_EQ(globals.of(DocumentSpace::kPaper).insbase, KoGePoint3d(3, 0, 0));
    EXPECT_EQ(globals.menuName, u"drawing.mnu");

    // Changes one value in each space plus the tile flag, to show that fromGlobals brings back
    // both spaces and then tilemode.
    globals.of(DocumentSpace::kPaper).yAxis = KoGeVector3d(0, 0, 1);
    globals.of(DocumentSpace::kModel).orthoView = 3;
    globals.tile = false;
    globals.hasMenu = false;
    ASSERT_EQ(header.fromGlobals(), Tarn::eOk);
    EXPECT_EQ(database.pucsydir(), KoGeVector3d(0, 0, 1));
    EXPECT_EQ(database.ucsOrthoView(), 3);
    EXPECT_FALSE(database.tilemode());
    char16_t* menu = nullptr;
    ASSERT_EQ(database.getMenu(menu), Tarn::eOk);
    EXPECT_EQ(std::u16string(menu), u"drawing.mnu") << "a host without a menu leaves the header's";
    void* buffer = menu;
    koutDelBuffer(buffer);

    // A space that fails stops the exchange with its status, before the other values.
    globals.ucsStatus = Tarn::eInvalidInput;
    globals.tile = true;
    // The globals say tile is true and the header says false. Each exchange fails at a space
    // first, so neither side takes over the other's flag: the header keeps false here, and the
    // globals keep true after toGlobals.
    EXPECT_EQ(header.fromGlobals(), Tarn::eInvalidInput);
    EXPECT_FALSE(database.tilemode());
    EXPECT_EQ(header.toGlobals(), Tarn::eInvalidInput);
    EXPECT_TRUE(globals.tile);
}

TEST(DocumentValues, WithoutAHostDocumentNothingIsExchanged)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, false};
    host.setWorkingDatabase(&database);
    KoDbHeader& header = kodb::headerOf(&database);
    EXPECT_EQ(header.hostDocument(), nullptr);
    // Having no document is not an error: both exchanges report success with nothing to copy.
    EXPECT_EQ(header.toGlobals(), Tarn::eOk);
    EXPECT_EQ(header.fromGlobals(), Tarn::eOk);
    EXPECT_TRUE(database.plotStyleMode()) << "a header without a host document uses colour-dependent styles";
    // With no document to ask for the switch, the header takes the new value directly.
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    EXPECT_FALSE(database.tilemode());
}

TEST(DocumentValues, TheDocumentHearsOfItsWorkingDrawingsChanges)
{
    DocumentHost host;
    KoDbDatabase database{true, false};
    host.document.database = &database;
    host.setWorkingDatabase(&database);
    Document& document = host.document;
    EXPECT_FALSE(database.plotStyleMode()) << "the host document's default";

    ASSERT_EQ(database.setOrthomode(true), Tarn::eOk);
    // The exact order matters: the refresh and the ortho notice arrive before the pair of variable
    // notices.
    const std::vector<std::u16string> ortho = {u"refresh", u"ortho", u"will ORTHOMODE", u"did ORTHOMODE"};
    EXPECT_EQ(document.heard, ortho);
    document.heard.clear();
    ASSERT_EQ(database.setLineWeightDisplay(true), Tarn::eOk);
    ASSERT_EQ(database.setTreedepth(3020), Tarn::eOk);
    ASSERT_EQ(database.setCecolor(KoCmColor()), Tarn::eOk);
    EXPECT_TRUE(heardOf(document, u"weights on"));
    EXPECT_TRUE(heardOf(document, u"tree 1,0,0"));
    EXPECT_TRUE(heardOf(document, u"refresh"));

    // Another drawing of the document is not the working one: only its reactors hear.
    KoDbDatabase other{true, false};
    // Creating the second drawing may itself leave entries, so the list is emptied right before
    // the one change under test.
    document.heard.clear();
    ASSERT_EQ(other.setLtscale(2.0), Tarn::eOk);
    EXPECT_TRUE(document.heard.empty());
}

TEST(DocumentValues, TilemodeSwitchesThroughTheHostDocument)
{
    DocumentHost host;
    KoDbDatabase database{true, false};
    host.document.database = &database;
    host.setWorkingDatabase(&database);
    Document& document = host.document;

    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    EXPECT_FALSE(database.tilemode());
    EXPECT_FALSE(document.globals.tile);
    // The variable notices fall between the request to the document and the completion notice,
    // which comes last, after the header has the value.
    const std::vector<std::u16string> switched = {u"switch", u"will TILEMODE", u"did TILEMODE", u"switched"};
    EXPECT_EQ(document.heard, switched);

    document.heard.clear();
    EXPECT_EQ(database.setTilemode(false), Tarn::eOk);
    EXPECT_TRUE(document.heard.empty()) << "the value it has already";

    // The document now records the request but does nothing. The header still holds false after it
    // returns, so the setter reports eInvalidContext and sends no completion notice.
    document.performsSwitch = false;
    EXPECT_EQ(database.setTilemode(true), Tarn::eInvalidContext);
    EXPECT_FALSE(database.tilemode());
    EXPECT_FALSE(heardOf(document, u"switched"));
}
