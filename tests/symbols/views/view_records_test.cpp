// Views, viewports, UCS and VX records and their tables: defaults, names, filing in both forms by version, and
// the damage an exchange file can carry.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/graphics/interface/scene_traits.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/test_host.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/views/side_records.h"
#include "symbols/views/test_sun.h"

#include <kodb/objects/materials/light_parameters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Each test gets a new host and a new drawing, so a test may damage records, change TILEMODE or
// erase objects without a trace in the next. The globals further down are not part of that and are
// set again by the test that uses them.
struct ViewTables : ::testing::Test
{
    // Declared before the database, so the host is built first and destroyed last; the drawing has
    // a host for its whole life.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};

    // A new drawing holds the four tables, the viewport table with its "*Active" record.
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can open
        // these tables without asking again whether they exist.
        for (const KoDbObjectId id : {KoDbViewTable::tableIdIn(database), KoDbUCSTable::tableIdIn(database),
                                      KoDbViewportTable::tableIdIn(database), KoDbVXTable::tableIdIn(database)}) {
            ASSERT_FALSE(id.isNull());
        }
        ASSERT_FALSE(kodbGetCurVportTableRecordId(&database).isNull());
    }

    // Gives the live header behind the public database class, so a test can plant an id there,
    // such as that of the top viewport.
    KoDbHeader& header() { return KoDbImpDatabase::of(&database)->header(); }
};

// The exchange groups a record writes in a format version, from its own subclass marker on.
resbuf* exchangeOf(const KoDbObject& record, KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent)
{
    BagOutFiler out;
    // The version is set before writing, because it decides which groups the record puts out;
    // kZsf2004, for example, leaves out group 141 of a viewport.
    out.setZsfVersion(version, KoDb::kMReleaseCurrent);
    // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(record.ztxOutFields(&out), Tarn::eOk);
    // The chain outlives the filer and belongs to the caller, who frees it with koutRelRb.
    return out.getResBufChain();
}

// Skips what stands before the first group 100, the subclass marker, so that ztxInFields starts at
// the record's own part. A chain without a marker gives null.
const resbuf* recordPart(const resbuf* chain)
{
    while (chain && chain->restype != 100)
        chain = chain->rbnext;
    return chain;
}

// Searches from the head of the whole chain and answers the first group with the code, or null.
// The node is the chain's own, so a test that writes to it changes the chain in place.
resbuf* groupOf(resbuf* chain, std::int16_t code)
{
    for (resbuf* at = chain; at; at = at->rbnext) {
        if (at->restype == code)
            return at;
    }
    return nullptr;
}

// Reads a chain back into a record; the filer's status.
Tarn::ErrorStatus readBack(KoDbObject& record, const resbuf* chain, KoDbDatabase* database = nullptr,
                           KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent)
{
    // Reading leaves the chain whole, so a test can read it into one record, alter a group and
    // read it again into the next; the caller still frees it.
    BagInFiler in(recordPart(chain), database);
    in.setZsfVersion(version, KoDb::kMReleaseCurrent);
    in.haltAtClassBoundries(true);
    return record.ztxInFields(&in);
}

// Writes the source into memory and reads the copy back from the same bytes in the same version,
// so a field that the version lacks shows in the copy as whatever the reader puts in its place.
// The result is the status of the read; a failed write fails the test by itself.
template <class Record>
Tarn::ErrorStatus copyBinary(const Record& source, Record& copy, KoDb::KoDbZsfVersion version)
{
    KoDbMemoryZsfFiler filer;
    // The filer is built without a database, so it has to be told that this is allowed before a
    // record is filed.
    filer.setAllowNoDatabase(true);
    filer.setVersion(version, KoDb::kMReleaseCurrent);
    EXPECT_EQ(source.zsfOutFields(&filer), Tarn::eOk);
    // Back to the start: after writing, the position stands behind the last byte, and the read
    // would not meet the data.
    EXPECT_EQ(filer.seek(0, 0), Tarn::eOk);
    return copy.zsfInFields(&filer);
}

// Copies the text, so the result stays valid after the record is gone. The record must have a
// name, since a null pointer cannot become a string.
std::u16string nameOf(const KoDbSymbolTableRecord& record)
{
    const char16_t* name = nullptr;
    (void)record.getName(name);
    return name;
}

} // namespace

// The viewport table ends up with three records of one name in differing case, made through two
// forms of add, while the view table refuses its second "Plan". Viewport names are not unique
// keys: several records of one name make up one configuration.
TEST_F(ViewTables, ViewportTablesTakeEqualNamesAndFindTheActiveConfiguration)
{
    KoDbObjectPointer<KoDbViewportTable> viewports(KoDbViewportTable::tableIdIn(database), KoDb::kForWrite);
    ASSERT_EQ(viewports.status(), Tarn::eOk);
    KoDbObjectId first;
    ASSERT_EQ(viewports->getAt(kodbActiveViewportName, first), Tarn::eOk);
    auto* second = new KoDbViewportTableRecord;
    // The capitals pass although the next test sees "*Other" refused, so the reserved names are
    // compared without regard to case.
    ASSERT_EQ(second->setName(u"*ACTIVE"), Tarn::eOk);
    KoDbObjectId secondId;
    ASSERT_EQ(viewports->add(secondId, second), Tarn::eOk);
    ASSERT_EQ(second->close(), Tarn::eOk);
    // The generic add of the symbol table does not check this table's names either.
    auto* third = new KoDbViewportTableRecord;
    ASSERT_EQ(third->setName(u"*Active"), Tarn::eOk);
    ASSERT_EQ(static_cast<KoDbSymbolTable*>(viewports.object())->add(third), Tarn::eOk);
    ASSERT_EQ(third->close(), Tarn::eOk);
    // Closed by hand, because the pointer stays in scope to the end of the test and would hold the
    // table open for write during the lookups below.
    ASSERT_EQ(viewports.close(), Tarn::eOk);

    // The lookup answers the first of the configuration; TILEMODE off has no current tiled viewport.
    EXPECT_EQ(kodbGetCurVportTableRecordId(&database), first);
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    EXPECT_TRUE(kodbGetCurVportTableRecordId(&database).isNull());

    KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
    for (int i = 0; i < 2; ++i) {
        auto* view = new KoDbViewTableRecord;
        ASSERT_EQ(view->setName(u"Plan"), Tarn::eOk);
        const Tarn::ErrorStatus added = views->add(view);
        EXPECT_EQ(added, i == 0 ? Tarn::eOk : Tarn::eDuplicateRecordName);
        // A refused view has no id and is still the test's to delete; an added one belongs to the
        // drawing and must be closed, not deleted.
        if (view->objectId().isNull())
            delete view;
        else
            ASSERT_EQ(view->close(), Tarn::eOk);
    }
}

TEST_F(ViewTables, ViewportNamesAcceptTheReservedConfigurations)
{
    KoDbViewportTableRecord record;
    EXPECT_EQ(record.setName(u"*Multiple"), Tarn::eOk);
    EXPECT_EQ(record.setName(u"*TempConfig"), Tarn::eOk);
    // A leading star is taken for the reserved names but not for this one, and a refused name
    // leaves the one set before.
    EXPECT_EQ(record.setName(u"*Other"), Tarn::eInvalidInput);
    EXPECT_EQ(nameOf(record), u"*TempConfig");
    KoDbVXTableRecord vx;
    EXPECT_EQ(vx.setName(u"a<b"), Tarn::eInvalidInput);
}

TEST_F(ViewTables, ViewportRecordsFileTheirFieldsByVersion)
{
    KoDbViewportTableRecord source;
    source.setLowerLeftCorner(KoGePoint2d(0.25, 0.5));
    source.setSnapIncrements(KoGePoint2d(0.5, 2));
    source.setGridFollow(true);
    source.setGridMajor(10);
    source.setPerspectiveEnabled(true);
    source.setLensLength(35);
    ASSERT_EQ(source.setBrightness(-5), Tarn::eOk);
    // Refused, and the -5 set before stays, as the brightness of the copy below shows.
    EXPECT_EQ(source.setBrightness(11), Tarn::eOutOfRange);
    // The axes are the world's turned a quarter about z, so a UCS that was lost and replaced by
    // the world axes would be noticed.
    ASSERT_EQ(source.setUcs(KoGePoint3d(1, 1, 0), KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0)), Tarn::eOk);

    KoDbViewportTableRecord current;
    ASSERT_EQ(copyBinary(source, current, KoDb::kZsfCurrent), Tarn::eOk);
    EXPECT_EQ(current.lowerLeftCorner(), KoGePoint2d(0.25, 0.5));
    EXPECT_EQ(current.snapIncrements(), KoGePoint2d(0.5, 2));
    EXPECT_TRUE(current.isGridFollow());
    EXPECT_EQ(current.gridMajor(), 10);
    EXPECT_TRUE(current.perspectiveEnabled());
    EXPECT_DOUBLE_EQ(current.brightness(), -5);
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    ASSERT_EQ(current.getUcs(origin, x, y), Tarn::eOk);
    EXPECT_EQ(x, KoGeVector3d(0, 1, 0));

    // Corners that leave the screen are brought back onto it when read.
    KoDbViewportTableRecord outside;
    outside.setLowerLeftCorner(KoGePoint2d(-0.2, 0.5));
    outside.setUpperRightCorner(KoGePoint2d(1.5, 0.75));
    KoDbViewportTableRecord inside;
    ASSERT_EQ(copyBinary(outside, inside, KoDb::kZsfCurrent), Tarn::eOk);
    // Each coordinate is brought into 0 to 1 by itself: x goes from -0.2 to 0 and from 1.5 to 1,
    // while the y values 0.5 and 0.75 stay.
    EXPECT_EQ(inside.lowerLeftCorner(), KoGePoint2d(0, 0.5));
    EXPECT_EQ(inside.upperRightCorner(), KoGePoint2d(1, 0.75));

    // Version 23 has no perspective for viewports and no lighting; version 21 no UCS of its own.
    KoDbViewportTableRecord older;
    ASSERT_EQ(copyBinary(source, older, KoDb::kZsf2004), Tarn::eOk);
    EXPECT_FALSE(older.perspectiveEnabled());
    EXPECT_DOUBLE_EQ(older.brightness(), 0);
    // The source had 10. The loss is silent: the read succeeds and the copy simply shows 5.
    EXPECT_EQ(older.gridMajor(), 5);
    // These header axes differ from the source's and from the world's, so finding them in the
    // record proves that the UCS missing from the old form was filled in from the drawing.
    ASSERT_EQ(database.setUcsxdir(KoGeVector3d(0, 0, 1)), Tarn::eOk);
    ASSERT_EQ(database.setUcsydir(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    host.setWorkingDatabase(&database);
    KoDbViewportTableRecord oldest;
    // Unlike the one in copyBinary, this filer has a database, so the drawing's UCS is within the
    // reader's reach.
    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(KoDb::kZsfR14, KoDb::kMReleaseCurrent);
    ASSERT_EQ(source.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(oldest.zsfInFields(&filer), Tarn::eOk);
    // The borrowed UCS counts as saved with the viewport, even though the old form held none.
    EXPECT_TRUE(oldest.isUcsSavedWithViewport());
    EXPECT_EQ(oldest.ucsPlane().xAxis(), KoGeVector3d(0, 0, 1));

    // A view keeps its perspective in version 23.
    KoDbViewTableRecord view;
    view.setPerspectiveEnabled(true);
    KoDbViewTableRecord viewCopy;
    ASSERT_EQ(copyBinary(view, viewCopy, KoDb::kZsf2004), Tarn::eOk);
    EXPECT_TRUE(viewCopy.perspectiveEnabled());
}

TEST_F(ViewTables, ViewportExchangeRepairsCornersAndRefusesBadValues)
{
    KoDbViewportTableRecord source;
    ASSERT_EQ(source.setName(kodbActiveViewportName), Tarn::eOk);
    source.setHeight(10);
    source.setWidth(20);
    source.setPerspectiveEnabled(true);
    source.setFrontClipAtEye(false);
    source.setSnapEnabled(true);
    resbuf* chain = exchangeOf(source);
    ASSERT_NE(groupOf(chain, 71), nullptr);
    // 1 stands for perspective and 16 for a front clip that is not at the eye, together 17; the
    // older version at the end of the test writes 16 alone.
    EXPECT_EQ(groupOf(chain, 71)->resval.rint, 1 | 16);
    // Group 41 is the ratio of width to height: 20 / 10 = 2. The reader multiplies back, 2 * 10,
    // to reach the width of 20.
    EXPECT_DOUBLE_EQ(groupOf(chain, 41)->resval.rreal, 2.0);

    KoDbViewportTableRecord copy;
    ASSERT_EQ(readBack(copy, chain), Tarn::eOk);
    EXPECT_EQ(nameOf(copy), kodbActiveViewportName);
    EXPECT_DOUBLE_EQ(copy.width(), 20);
    EXPECT_TRUE(copy.perspectiveEnabled());
    EXPECT_FALSE(copy.frontClipAtEye());
    EXPECT_TRUE(copy.snapEnabled());

    // Three faults at once, in a chain that has just been read well. The corners are clamped, the
    // lens length of 0 becomes 50, and the read still succeeds.
    groupOf(chain, 10)->resval.rpoint[0] = -0.2;
    groupOf(chain, 11)->resval.rpoint[1] = 1.5;
    groupOf(chain, 42)->resval.rreal = 0;
    KoDbViewportTableRecord repaired;
    ASSERT_EQ(readBack(repaired, chain), Tarn::eOk);
    EXPECT_EQ(repaired.lowerLeftCorner(), KoGePoint2d(0, 0));
    EXPECT_EQ(repaired.upperRightCorner(), KoGePoint2d(1, 1));
    EXPECT_DOUBLE_EQ(repaired.lensLength(), 50);

    // One damaged group: real is used for the codes 40, 41 and 42, value for the others, and the
    // field not in use stays 0.
    struct Damage
    {
        std::int16_t code;
        double real;
        std::int16_t value;
        Tarn::ErrorStatus expected;
    };
    // A lens length of -1 in group 42 is refused, although 0 in the same group was repaired above.
    const Damage damages[] = {
        {75, 0, 2, Tarn::eInvalidInput},  {40, 0, 0, Tarn::eInvalidInput},  {41, -1, 0, Tarn::eInvalidInput},
        {42, -1, 0, Tarn::eInvalidInput}, {281, 0, 7, Tarn::eInvalidInput}, {282, 0, 2, Tarn::eInvalidInput},
    };
    for (const Damage& damage : damages) {
        // A new chain for each row, so that one fault is in play at a time and the status belongs
        // to it.
        resbuf* damaged = exchangeOf(source);
        resbuf* group = groupOf(damaged, damage.code);
        ASSERT_NE(group, nullptr) << damage.code;
        // resval has separate members for reals and integers, so the damage must go to the member
        // that the reader looks at for this code.
        if (damage.code == 40 || damage.code == 41 || damage.code == 42)
            group->resval.rreal = damage.real;
        else
            group->resval.rint = damage.value;
        KoDbViewportTableRecord target;
        EXPECT_EQ(readBack(target, damaged), damage.expected) << damage.code;
        (void)koutRelRb(damaged);
    }

    // Without group 41 the width is 0; version 23 writes no perspective and no lighting.
    groupOf(chain, 41)->restype = 1071;
    KoDbViewportTableRecord narrow;
    ASSERT_EQ(readBack(narrow, chain), Tarn::eOk);
    EXPECT_DOUBLE_EQ(narrow.width(), 0);
    (void)koutRelRb(chain);
    resbuf* older = exchangeOf(source, KoDb::kZsf2004);
    EXPECT_EQ(groupOf(older, 71)->resval.rint, 16);
    EXPECT_EQ(groupOf(older, 141), nullptr);
    (void)koutRelRb(older);
}

TEST_F(ViewTables, ViewExchangeNormalisesDirectionAndTwist)
{
    KoDbViewTableRecord source;
    ASSERT_EQ(source.setName(u"Front"), Tarn::eOk);
    // A height of 0 is legal for a view and comes back as 0, while the viewport reader above
    // refuses 0 in group 40.
    source.setHeight(0);
    source.setIsPaperspaceView(true);
    source.setPerspectiveEnabled(true);
    source.setFrontClipAtEye(false);
    resbuf* chain = exchangeOf(source, KoDb::kZsf2004);
    // A sheet view keeps its perspective bit in older versions and never says its clip is off the eye.
    EXPECT_EQ(groupOf(chain, 71)->resval.rint, 1);
    EXPECT_EQ(groupOf(chain, 70)->resval.rint, 1);
    // The direction points along z, so clearing z leaves a zero vector, which points nowhere; the
    // reader puts (0, 0, 1) in its place.
    groupOf(chain, 11)->resval.rpoint[2] = 0;
    // A negative twist is brought into one positive turn: -pi/2 + 2 pi = 3 pi/2, about 4.712.
    groupOf(chain, 50)->resval.rreal = -std::numbers::pi / 2;
    KoDbViewTableRecord copy;
    ASSERT_EQ(readBack(copy, chain, nullptr, KoDb::kZsf2004), Tarn::eOk);
    EXPECT_DOUBLE_EQ(copy.height(), 0);
    EXPECT_EQ(copy.viewDirection(), KoGeVector3d(0, 0, 1));
    EXPECT_NEAR(copy.viewTwist(), 3 * std::numbers::pi / 2, 1e-12);
    EXPECT_TRUE(copy.isPaperspaceView());

    // Even 1e-9 counts as a direction and comes back unchanged, so the repair is for the zero
    // vector and the length is not scaled to 1.
    groupOf(chain, 11)->resval.rpoint[2] = 1e-9;
    KoDbViewTableRecord tiny;
    ASSERT_EQ(readBack(tiny, chain, nullptr, KoDb::kZsf2004), Tarn::eOk);
    EXPECT_EQ(tiny.viewDirection().z, 1e-9);
    // A negative value here stops the read with an error, where the direction and the twist were
    // mended.
    groupOf(chain, 41)->resval.rreal = -1;
    KoDbViewTableRecord bad;
    EXPECT_EQ(readBack(bad, chain, nullptr, KoDb::kZsf2004), Tarn::eInvalidInput);
    (void)koutRelRb(chain);
}

TEST_F(ViewTables, ExposureSettingsLiveInTheExtensionDictionary)
{
    KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
    auto* view = new KoDbViewTableRecord;
    ASSERT_EQ(view->setName(u"Lit"), Tarn::eOk);
    KoGiToneOperatorParameters params;
    params.setIsActive(true);
    ASSERT_TRUE(params.setBrightness(30.0));
    // The view has no id yet and cannot own an extension dictionary, so the settings are refused
    // instead of being kept in memory for later.
    EXPECT_EQ(view->setToneOperatorParameters(params), Tarn::eNullObjectId);
    ASSERT_EQ(views->add(view), Tarn::eOk);
    KoGiToneOperatorParameters read;
    // Reading before anything is stored is no error: it answers eOk with the default settings.
    ASSERT_EQ(view->toneOperatorParameters(read), Tarn::eOk);
    EXPECT_TRUE(read == KoGiToneOperatorParameters());
    // The call that failed before the view was added now succeeds, and after it the view has its
    // extension dictionary.
    ASSERT_EQ(view->setToneOperatorParameters(params), Tarn::eOk);
    EXPECT_FALSE(view->extensionDictionary().isNull());
    ASSERT_EQ(view->toneOperatorParameters(read), Tarn::eOk);
    EXPECT_TRUE(read == params);
    EXPECT_EQ(view->close(), Tarn::eOk);
}

TEST_F(ViewTables, ViewsKeepTheirUcsInfoAndThumbnail)
{
    KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
    auto* view = new KoDbViewTableRecord;
    ASSERT_EQ(view->setName(u"Detail"), Tarn::eOk);
    ASSERT_EQ(views->add(view), Tarn::eOk);

    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    // A new view holds no UCS, so reading the axes and setting an elevation both fail, while
    // elevation() answers 0 in place of an error.
    EXPECT_EQ(view->getUcs(origin, x, y), Tarn::eBadUCS);
    EXPECT_EQ(view->setElevation(2), Tarn::eBadUCS);
    EXPECT_EQ(view->elevation(), 0);
    // World coordinates count as a UCS of the view too: this call is enough to associate one.
    ASSERT_EQ(view->setUcsToWorld(), Tarn::eOk);
    EXPECT_TRUE(view->isUcsAssociatedToView());

    ASSERT_EQ(view->setCategoryName(u"Sections"), Tarn::eOk);
    ASSERT_EQ(view->setViewAssociatedToViewport(true), Tarn::eOk);
    char16_t* category = nullptr;
    ASSERT_EQ(view->getCategoryName(category), Tarn::eOk);
    EXPECT_EQ(std::u16string(category), u"Sections");
    // getCategoryName hands out a new array that the caller must free with delete[]; the same goes
    // for getLayerState and getThumbnail.
    delete[] category;
    char16_t* layerState = nullptr;
    ASSERT_EQ(view->getLayerState(layerState), Tarn::eOk);
    // Having no layer state is not an error, so a caller has to test the pointer and not just the
    // status.
    EXPECT_EQ(layerState, nullptr);
    EXPECT_TRUE(view->isViewAssociatedToViewport());

    // A bitmap without image size is measured from its rows, padded to four bytes: 100 x 50 at 24 bits.
    std::vector<char> bitmap(40 + 300 * 50, 7);
    // The buffer is 40 bytes of header and 50 rows of 300: 100 pixels at 24 bits are 2400 bits, or
    // 300 bytes, already a multiple of four. The fill of 7 makes lost or zeroed rows show in the
    // comparison.
    const std::int32_t header[] = {40, 100, 50};
    std::memcpy(bitmap.data(), header, sizeof header);
    const std::uint16_t planesAndBits[] = {1, 24};
    // The three 32-bit numbers take bytes 0 to 11, so planes and bits go to 12 to 15. The next
    // call clears bytes 16 to 39, the rest of the header, and with them the image size.
    std::memcpy(bitmap.data() + 12, planesAndBits, sizeof planesAndBits);
    std::memset(bitmap.data() + 16, 0, 24);
    ASSERT_EQ(view->setThumbnail(bitmap.data()), Tarn::eOk);
    char* stored = nullptr;
    std::int32_t size = 0;
    ASSERT_EQ(view->getThumbnail(stored, size), Tarn::eOk);
    EXPECT_EQ(size, 40 + 15000);
    EXPECT_EQ(std::memcmp(stored, bitmap.data(), static_cast<std::size_t>(size)), 0);
    delete[] stored;
    // A null bitmap removes the thumbnail; reading then still succeeds, with a size of 0.
    ASSERT_EQ(view->setThumbnail(nullptr), Tarn::eOk);
    ASSERT_EQ(view->getThumbnail(stored, size), Tarn::eOk);
    EXPECT_EQ(size, 0);
    ASSERT_EQ(view->close(), Tarn::eOk);
}

TEST_F(ViewTables, PaperSpaceViewsCloseOnlyAsPlainPlanViews)
{
    KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
    auto* view = new KoDbViewTableRecord;
    ASSERT_EQ(view->setName(u"Sheet"), Tarn::eOk);
    view->setIsPaperspaceView(true);
    ASSERT_EQ(views->add(view), Tarn::eOk);
    // Being off by 1e-7 in the lens length is already too much for a plain plan view.
    view->setLensLength(50.0000001);
    // A refused close leaves the view open, so the same pointer can be corrected and closed again.
    EXPECT_EQ(view->close(), Tarn::eBadPaperspaceView);
    view->setLensLength(50);
    view->setViewTwist(1e-12);
    EXPECT_EQ(view->close(), Tarn::eBadPaperspaceView);
    view->setViewTwist(0);
    // The direction has some tolerance: 1e-13 off in z passes, where a twist of 1e-12 did not.
    view->setViewDirection(KoGeVector3d(0, 0, 1 + 1e-13));
    EXPECT_EQ(view->close(), Tarn::eOk);
}

// An erased view takes its camera along (a paper-space view never does) and forgets a layer state that the
// manager no longer holds.
TEST_F(ViewTables, AnErasedViewTakesItsCameraAndForgetsItsLayerState)
{
    for (const bool paperspace : {false, true}) {
        SCOPED_TRACE(paperspace);
        // A line plays the camera: the view stores its id, and the test watches whether that
        // object is erased.
        const KoDbObjectId camera = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine);
        KoDbObjectId viewId;
        {
            KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
            auto* view = new KoDbViewTableRecord;
            ASSERT_EQ(view->setName(paperspace ? u"Sheet" : u"Plan"), Tarn::eOk);
            view->setIsPaperspaceView(paperspace);
            ASSERT_EQ(views->add(viewId, view), Tarn::eOk);
            ASSERT_EQ(view->setCamera(camera), Tarn::eOk);
            // The drawing has no layer state of this name, yet the setter takes it. The check of
            // held below confirms that the view still has it just before the erasure, so its loss
            // is due to that.
            ASSERT_EQ(view->setLayerState(u"Gone"), Tarn::eOk);
            ASSERT_EQ(view->close(), Tarn::eOk);
        }
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForWrite);
        ASSERT_EQ(view.status(), Tarn::eOk);
        char16_t* held = nullptr;
        ASSERT_EQ(view->getLayerState(held), Tarn::eOk);
        EXPECT_EQ(std::u16string(held ? held : u""), u"Gone");
        delete[] held;
        ASSERT_EQ(view->erase(true), Tarn::eOk);
        // Closed before the camera is looked at, so that whatever the erasure sets off has been
        // carried out by then.
        ASSERT_EQ(view.close(), Tarn::eOk);
        EXPECT_EQ(camera.isErased(), !paperspace);
        // The third argument lets an erased object be opened; the record is read once more after
        // its erasure.
        ASSERT_EQ(view.open(viewId, KoDb::kForRead, true), Tarn::eOk);
        char16_t* name = nullptr;
        ASSERT_EQ(view->getLayerState(name), Tarn::eOk);
        // Null and an empty text both count as no layer state.
        EXPECT_TRUE(!name || !*name);
        delete[] name;
    }
}

// Without a style of its own a viewport shows the drawing's "2dWireframe" style; a view has none.
TEST_F(ViewTables, AViewportWithoutAStyleShowsTheWireframeStyle)
{
    KoDbObjectPointer<KoDbDictionary> styles(
        KoDbImpDatabase::of(&database)->header().filedObject(KoDbHeader::FiledObject::kVisualStyleDictionary),
        KoDb::kForRead);
    ASSERT_EQ(styles.status(), Tarn::eOk);
    KoDbObjectId wireframe;
    ASSERT_EQ(styles->getAt(u"2dWireframe", wireframe), Tarn::eOk);
    ASSERT_EQ(styles.close(), Tarn::eOk);
    KoDbObjectPointer<KoDbViewportTable> viewports(KoDbViewportTable::tableIdIn(database), KoDb::kForWrite);
    auto* viewport = new KoDbViewportTableRecord;
    ASSERT_EQ(viewport->setName(u"Spare"), Tarn::eOk);
    ASSERT_EQ(viewports->add(viewport), Tarn::eOk);
    // No style was set on the record, so the id has to come from the drawing; the view below is
    // treated the same way and answers null.
    EXPECT_EQ(viewport->visualStyle(), wireframe);
    ASSERT_EQ(viewport->close(), Tarn::eOk);
    KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
    auto* view = new KoDbViewTableRecord;
    ASSERT_EQ(view->setName(u"Plain"), Tarn::eOk);
    ASSERT_EQ(views->add(view), Tarn::eOk);
    EXPECT_TRUE(view->visualStyle().isNull());
    ASSERT_EQ(view->close(), Tarn::eOk);
}

// An erased viewport no longer keeps its background: the drawing's background dictionary lets it go.
TEST_F(ViewTables, AnErasedViewportLetsItsBackgroundGo)
{
    KoDbObjectId backgroundId;
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named.status(), Tarn::eOk);
        auto* backgrounds = new KoDbDictionary;
        KoDbObjectId dictionaryId;
        ASSERT_EQ(named->setAt(u"TARN_BACKGROUND", backgrounds, dictionaryId), Tarn::eOk);
        // An xrecord stands in for the background, and setBackground takes its id without
        // objecting to the class.
        ASSERT_EQ(backgrounds->setAt(u"Sky", new KoDbXrecord, backgroundId), Tarn::eOk);
        ASSERT_EQ(backgrounds->close(), Tarn::eOk);
    }
    KoDbObjectId spareId;
    {
        KoDbObjectPointer<KoDbViewportTable> viewports(KoDbViewportTable::tableIdIn(database), KoDb::kForWrite);
        auto* spare = new KoDbViewportTableRecord;
        ASSERT_EQ(spare->setName(u"Spare"), Tarn::eOk);
        ASSERT_EQ(viewports->add(spareId, spare), Tarn::eOk);
        ASSERT_EQ(spare->setBackground(backgroundId), Tarn::eOk);
        ASSERT_EQ(spare->close(), Tarn::eOk);
    }
    // Opens both dictionaries anew on each call and closes them on return, so it must run when
    // neither is open for write; the blocks around the steps see to that.
    auto holds = [&] {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
        KoDbObjectId dictionaryId;
        EXPECT_EQ(named->getAt(u"TARN_BACKGROUND", dictionaryId), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> backgrounds(dictionaryId, KoDb::kForRead);
        KoDbObjectId found;
        return backgrounds->getAt(u"Sky", found) == Tarn::eOk;
    };
    EXPECT_TRUE(holds());
    {
        KoDbObjectPointer<KoDbViewportTableRecord> spare(spareId, KoDb::kForWrite);
        // The block ends before the second look, so that the viewport is closed and its background
        // let go by then.
        ASSERT_EQ(spare->erase(true), Tarn::eOk);
    }
    EXPECT_FALSE(holds());
}

// A copy of the viewport table takes the active configuration along as references: the "*Active" records
// nearest the end, not a configuration of another name after them.
TEST_F(ViewTables, ACopyOfTheViewportTableTakesTheActiveConfigurationAlong)
{
    KoDbObjectPointer<KoDbViewportTable> viewports(KoDbViewportTable::tableIdIn(database), KoDb::kForWrite);
    KoDbObjectId first;
    ASSERT_EQ(viewports->getAt(kodbActiveViewportName, first), Tarn::eOk);
    std::vector<KoDbObjectId> added;
    for (const char16_t* name : {u"*Active", u"Plan"}) {
        auto* record = new KoDbViewportTableRecord;
        ASSERT_EQ(record->setName(name), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(viewports->add(id, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        added.push_back(id);
    }
    // The same zsfOutFields serves a copy and a file; the kind of filer decides whether the
    // references are added.
    KoDbMemoryCopyFiler copy(&database);
    ASSERT_EQ(viewports->zsfOutFields(&copy), Tarn::eOk);
    std::vector<KoDbObjectId> referenced;
    for (const auto& reference : copy.addedReferences().references())
        referenced.push_back(reference.id);
    // In table order the records are first, added[0] and added[1]. The references run from the
    // end: "Plan" is passed over, then the two "*Active" records follow, the later one first.
    EXPECT_EQ(referenced, (std::vector<KoDbObjectId>{added[0], first}));
    // A file keeps the table as it is.
    KoDbMemoryZsfFiler file(&database);
    ASSERT_EQ(viewports->zsfOutFields(&file), Tarn::eOk);
    EXPECT_TRUE(file.addedReferences().references().empty());
}

TEST_F(ViewTables, UcsRecordsKeepOneBaseOriginPerView)
{
    KoDbUCSTableRecord record;
    ASSERT_EQ(record.setName(u"Tilted"), Tarn::eOk);
    ASSERT_EQ(record.setUcsBaseOrigin(KoGePoint3d(1, 0, 0), KoDb::kFrontView), Tarn::eOk);
    // The second origin for the front view replaces the first, so the count below stays at 1. The
    // 7 after it is not one of the views and adds nothing.
    ASSERT_EQ(record.setUcsBaseOrigin(KoGePoint3d(2, 0, 0), KoDb::kFrontView), Tarn::eOk);
    EXPECT_EQ(record.setUcsBaseOrigin(KoGePoint3d(), static_cast<KoDb::OrthographicView>(7)), Tarn::eInvalidInput);
    EXPECT_EQ(record.baseOriginCount(), 1);
    EXPECT_EQ(record.ucsBaseOrigin(KoDb::kFrontView), KoGePoint3d(2, 0, 0));
    // A view without an entry answers the zero point, so the result alone cannot tell a missing
    // origin from one that was set to zero.
    EXPECT_EQ(record.ucsBaseOrigin(KoDb::kTopView), KoGePoint3d());

    KoDbUCSTableRecord copy;
    ASSERT_EQ(copyBinary(record, copy, KoDb::kZsfCurrent), Tarn::eOk);
    EXPECT_EQ(copy.ucsBaseOrigin(KoDb::kFrontView), KoGePoint3d(2, 0, 0));
    KoDbUCSTableRecord old;
    // This old form carries no base origins: the read succeeds and they are gone from the copy.
    ASSERT_EQ(copyBinary(record, old, KoDb::kZsfR14), Tarn::eOk);
    EXPECT_EQ(old.baseOriginCount(), 0);

    // Exchange: the base origins come back; parallel axes are refused.
    resbuf* chain = exchangeOf(record);
    KoDbUCSTableRecord exchanged;
    ASSERT_EQ(readBack(exchanged, chain), Tarn::eOk);
    EXPECT_EQ(exchanged.ucsBaseOrigin(KoDb::kFrontView), KoGePoint3d(2, 0, 0));
    // Group 12 holds the y axis; made (1, 0, 0), it falls on the x axis, and two parallel axes
    // span no plane.
    groupOf(chain, 12)->resval.rpoint[0] = 1;
    groupOf(chain, 12)->resval.rpoint[1] = 0;
    KoDbUCSTableRecord bad;
    EXPECT_EQ(readBack(bad, chain), Tarn::eBadUCS);
    // The parallel axes are still in the chain, so eFilerError instead of eBadUCS shows that the
    // bad view number is reported ahead of them.
    groupOf(chain, 71)->resval.rint = 9;
    KoDbUCSTableRecord badView;
    EXPECT_EQ(readBack(badView, chain), Tarn::eFilerError);
    (void)koutRelRb(chain);
}

TEST_F(ViewTables, DamagedBaseOriginCountsAreRefused)
{
    // There are six orthographic views, so 7 is the first count that is too high and -1 the first
    // that is too low.
    for (const std::int16_t count : {std::int16_t{7}, std::int16_t{-1}}) {
        KoDbMemoryZsfFiler filer;
        filer.setAllowNoDatabase(true);
        KoDbUCSTableRecord base;
        // The record is written piece by piece in the order its reader takes: symbol table part,
        // UCS plane, count, then pairs of view and origin. The qualified call writes the base part
        // alone. A change to the record's layout has to be repeated here.
        ASSERT_EQ(base.KoDbSymbolTableRecord::zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(KoDbUcsPlane().zsfOutUCSRec(&filer), Tarn::eOk);
        (void)filer.writeInt16(count);
        // Seven full pairs follow whatever the count says, so the read fails for its count and not
        // because the data ran out. The view numbers stay legal: i % 6 + 1 gives 1 to 6, then 1
        // again.
        for (int i = 0; i < 7; ++i) {
            (void)filer.writeInt16(static_cast<std::int16_t>(i % 6 + 1));
            (void)filer.writePoint3d(KoGePoint3d(i, 0, 0));
        }
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbUCSTableRecord record;
        EXPECT_EQ(record.zsfInFields(&filer), Tarn::eFilerError) << count;
        EXPECT_EQ(record.baseOriginCount(), 0);
    }
}

TEST_F(ViewTables, VxRecordsChainTheViewportsThatAreOn)
{
    KoDbObjectPointer<KoDbVXTable> table(KoDbVXTable::tableIdIn(database), KoDb::kForWrite);
    ASSERT_EQ(table.status(), Tarn::eOk);
    KoDbObjectId ids[4];
    const bool on[4] = {true, false, true, true};
    for (int i = 0; i < 4; ++i) {
        auto* record = new KoDbVXTableRecord;
        record->setIsOn(on[i]);
        ASSERT_EQ(table->add(ids[i], record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    ASSERT_EQ(table.close(), Tarn::eOk);
    // Two things come before the chain is built: the table is closed, and the header names the top
    // viewport, here the third record, from which the chain starts.
    header().setFiledObject(KoDbHeader::FiledObject::kTopViewport, ids[2]);
    ASSERT_EQ(kodbSetupVXTable(&database), Tarn::eOk);
    const auto previousOf = [](KoDbObjectId id) {
        KoDbObjectPointer<KoDbVXTableRecord> record(id, KoDb::kForRead);
        return record->prevVXId();
    };
    // With 0, 2 and 3 on and 2 on top, the chain starts at the top one and goes on in table order:
    // 2, 0, 3, end. Record 1 is off and stays outside with a null link.
    EXPECT_EQ(previousOf(ids[2]), ids[0]);
    EXPECT_EQ(previousOf(ids[0]), ids[3]);
    EXPECT_TRUE(previousOf(ids[3]).isNull());
    EXPECT_TRUE(previousOf(ids[1]).isNull());

    // TILEMODE on has no paper-space viewport.
    EXPECT_TRUE(kodbGetCurVportId(&database).isNull());
}

TEST_F(ViewTables, AddingAVxRecordClosesTheTableOnEveryPath)
{
    // An address that must not be followed: finding null afterwards proves that the function
    // clears its output even when it fails.
    KoDbVXTableRecord* record = reinterpret_cast<KoDbVXTableRecord*>(1);
    // This view is in no drawing, so no VX table can be found from it.
    KoDbViewTableRecord outside;
    EXPECT_EQ(kodbAddVXTableRecord(&outside, record), Tarn::eNullObjectId);
    EXPECT_EQ(record, nullptr);

    KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
    auto* stand = new KoDbViewTableRecord;
    ASSERT_EQ(stand->setName(u"Stand-in"), Tarn::eOk);
    ASSERT_EQ(views->add(stand), Tarn::eOk);
    // Being open for read is enough for the object that the new record is to stand for.
    ASSERT_EQ(stand->downgradeOpen(), Tarn::eOk);
    ASSERT_EQ(kodbAddVXTableRecord(stand, record), Tarn::eOk);
    EXPECT_EQ(record->viewportId(), stand->objectId());
    // On success the new record comes back open, and closing it falls to the caller.
    ASSERT_EQ(record->close(), Tarn::eOk);

    // The table is closed again: it opens for write.
    KoDbObjectPointer<KoDbVXTable> table(KoDbVXTable::tableIdIn(database), KoDb::kForWrite);
    EXPECT_EQ(table.status(), Tarn::eOk);
    ASSERT_EQ(table.close(), Tarn::eOk);
    // A table that is open for write elsewhere is refused, and nothing is handed out.
    ASSERT_EQ(table.open(KoDbVXTable::tableIdIn(database), KoDb::kForWrite), Tarn::eOk);
    record = reinterpret_cast<KoDbVXTableRecord*>(1);
    // The test leaves open which error comes; what counts is the failure and the cleared pointer.
    EXPECT_NE(kodbAddVXTableRecord(stand, record), Tarn::eOk);
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(stand->close(), Tarn::eOk);
}

TEST_F(ViewTables, AViewFollowsTheDrawingsAnnotationScaleUntilItHasItsOwn)
{
    KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
    auto* view = new KoDbViewTableRecord;
    ASSERT_EQ(view->setName(u"Scaled"), Tarn::eOk);
    ASSERT_EQ(views->add(view), Tarn::eOk);
    KoDbObjectId scale;
    // The id is compared with the drawing's in either case; a drawing without a current scale
    // gives eKeyNotFound together with a null id.
    const Tarn::ErrorStatus followed = view->annotationScaleId(scale);
    EXPECT_EQ(scale, database.cannoscaleId());
    EXPECT_EQ(followed, database.cannoscaleId().isNull() ? Tarn::eKeyNotFound : Tarn::eOk);
    // A null object and a null id are refused with different statuses.
    EXPECT_EQ(view->setAnnotationScale(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(view->setAnnotationScaleId(KoDbObjectId()), Tarn::eNullObjectId);
    // Any object of the drawing stands in for a scale here: the view keeps its id in its extension dictionary.
    const KoDbObjectId own = views->objectId();
    ASSERT_EQ(view->setAnnotationScaleId(own), Tarn::eOk);
    ASSERT_EQ(view->annotationScaleId(scale), Tarn::eOk);
    EXPECT_EQ(scale, own);
    ASSERT_EQ(view->close(), Tarn::eOk);
}

namespace {

// A host that shows one viewport of the working drawing.
class ShowingViewport : public TarnInternalServices
{
public:
    // Below 0 no viewport is shown: the first function then returns false and leaves shown alone,
    // while the second hands the negative number on as it is.
    std::int32_t number = -1;
    bool currentViewportNumber(std::int32_t& shown) override
    {
        if (number < 0)
            return false;
        shown = number;
        return true;
    }
    std::int32_t currentUserViewportNumber() override { return number; }
};

} // namespace

TEST_F(ViewTables, TheCurrentPaperSpaceViewportFollowsTheHost)
{
    KoDbObjectId ids[3];
    KoDbObjectId standIns[3];
    {
        KoDbObjectPointer<KoDbVXTable> table(KoDbVXTable::tableIdIn(database), KoDb::kForWrite);
        KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForRead);
        for (int i = 0; i < 3; ++i) {
            auto* record = new KoDbVXTableRecord;
            // The three records get ids that exist and differ, those of the view table, the VX
            // table and the named objects dictionary, so the answer of a lookup tells which record
            // it came from.
            standIns[i] = i == 0 ? views->objectId() : table->objectId();
            record->setViewportId(i == 2 ? database.namedObjectsDictionaryId() : standIns[i]);
            ASSERT_EQ(table->add(ids[i], record), Tarn::eOk);
            ASSERT_EQ(record->close(), Tarn::eOk);
        }
    }
    // Needed first: with TILEMODE on there is no paper-space viewport, and the lookup answers
    // null.
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    header().setFiledObject(KoDbHeader::FiledObject::kTopViewport, ids[1]);
    host.setWorkingDatabase(&database);
    ShowingViewport services;
    host.setInternalServices(&services);
    EXPECT_EQ(kodbGetCurVportId(&database), standIns[1]); // no viewport shown: the top one
    KoDbObjectId user;
    EXPECT_EQ(kodbGetCurUserViewportId(nullptr, user), Tarn::eNullObjectId);
    // Number 2 picks ids[2], the third record, over the top viewport ids[1].
    services.number = 2;
    EXPECT_EQ(kodbGetCurVportId(&database), database.namedObjectsDictionaryId());
    // Without a database argument the lookup uses the working database set above.
    ASSERT_EQ(kodbGetCurUserViewportId(nullptr, user), Tarn::eOk);
    EXPECT_EQ(user, database.namedObjectsDictionaryId());
    // services is a local object, so the host lets go of it before the test ends; the call after
    // that shows the status without a service.
    host.setInternalServices(nullptr);
    EXPECT_EQ(kodbGetCurUserViewportId(nullptr, user), Tarn::eInvalidInput);
}

namespace {

// A host whose window shows one tiled viewport record.
KoViewport gWindow;
// The window and this id are globals because the host function is a plain function pointer that
// carries no object along.
KoDbObjectId gShownRecord;

// Answers the window for the one shown record and null for others, which tells the record that no
// window shows it.
KoViewport* windowOfRecord(const KoDbObjectId& record)
{
    return record == gShownRecord ? &gWindow : nullptr;
}

class WindowingHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        // The cast drops the true signature, so the caller has to cast back to a function that
        // takes a record id and returns a window. Other numbers get null: the host has no such
        // function.
        return number == KoDbHostCallback::kViewportOfRecord ? reinterpret_cast<TarnHostFunction>(&windowOfRecord)
                                                             : nullptr;
    }
};

} // namespace

TEST_F(ViewTables, ATiledViewportTellsTheHostsWindowItsLightingAndTakesItsNumber)
{
    WindowingHost services;
    host.setInternalServices(&services);
    // The window outlives the test, so it starts from cleared values.
    gWindow = KoViewport{};
    gWindow.number = 3;
    gShownRecord = kodbGetCurVportTableRecordId(&database);
    {
        KoDbObjectPointer<KoDbViewportTableRecord> record(gShownRecord, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        EXPECT_EQ(record->number(), 3);
        ASSERT_EQ(record->setBrightness(4.5), Tarn::eOk);
        ASSERT_EQ(record->setContrast(-2.0), Tarn::eOk);
        ASSERT_EQ(record->setDefaultLightingOn(false), Tarn::eOk);
        ASSERT_EQ(record->setDefaultLightingType(KoDbAbstractViewTableRecord::kOneDistantLight), Tarn::eOk);
        KoCmColor grey;
        ASSERT_EQ(grey.setRGB(90, 90, 90), Tarn::eOk);
        ASSERT_EQ(record->setAmbientLightColor(grey), Tarn::eOk);
        // The window has the values while the record is still open: the setters pass them on
        // themselves, without waiting for the close.
        EXPECT_EQ(gWindow.brightness, 4.5);
        EXPECT_EQ(gWindow.contrast, -2.0);
        EXPECT_EQ(gWindow.defaultLightingOn, 0);
        EXPECT_EQ(gWindow.defaultLightingType, 0);
        EXPECT_EQ(gWindow.ambientLightColor.red(), 90);
        EXPECT_EQ(record->brightness(), 4.5);
        // The window takes the value before the record checks it.
        EXPECT_EQ(record->setBrightness(11.0), Tarn::eOutOfRange);
        // A refused value leaves the two apart: 11.0 in the window, 4.5 in the record.
        EXPECT_EQ(gWindow.brightness, 11.0);
        EXPECT_EQ(record->brightness(), 4.5);
    }
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbViewportTableRecord> record(gShownRecord, KoDb::kForRead);
        // The window still maps to this record and has number 3, but TILEMODE off outweighs it.
        EXPECT_EQ(record->number(), 0) << "paper space is current";
    }
    // A record that no window shows, or a host without the mapping, keeps its lighting to itself.
    ASSERT_EQ(database.setTilemode(true), Tarn::eOk);
    // A null id equals no real record, so windowOfRecord answers null from here on.
    gShownRecord = KoDbObjectId::kNull;
    {
        KoDbObjectPointer<KoDbViewportTableRecord> record(kodbGetCurVportTableRecordId(&database), KoDb::kForWrite);
        EXPECT_EQ(record->number(), 0);
        ASSERT_EQ(record->setBrightness(1.0), Tarn::eOk);
        // 11.0 is left from the refused call above; had the 1.0 reached the window, it would stand
        // here.
        EXPECT_EQ(gWindow.brightness, 11.0);
    }
    host.setInternalServices(nullptr);
}

namespace {

// Viewport traits that keep what they are told.
class KeptViewportTraits : public KoGiViewportTraits
{
public:
    // The starting values, -99.0 and true, differ from what the test sets, so a trait that was not
    // handed over is noticed.
    KoDbObjectId style;
    KoDbObjectId backdrop;
    double brightness = -99.0;
    bool lightingOn = true;
    void setVisualStyle(KoDbObjectId id) override { style = id; }
    void setBackground(KoDbObjectId id) override { backdrop = id; }
    void setBrightness(double value) override { brightness = value; }
    void setDefaultLightingOn(bool on) override { lightingOn = on; }

    // The remaining functions complete the interface for this test; they drop what they get and
    // answer fixed values.
    void setColor(std::uint16_t) override {}
    void setTrueColor(const KoCmEntityColor&) override {}
    void setLayer(KoDbObjectId) override {}
    void setLineType(KoDbObjectId) override {}
    void setSelectionMarker(std::int64_t) override {}
    void setFillType(KoGiFillType) override {}
    void setLineWeight(std::int32_t) override {}
    void setLineTypeScale(double) override {}
    void setThickness(double) override {}
    std::uint16_t color() const override { return 0; }
    KoCmEntityColor trueColor() const override { return {}; }
    KoDbObjectId layerId() const override { return {}; }
    KoDbObjectId lineTypeId() const override { return {}; }
    KoGiFillType fillType() const override { return kKoGiFillNever; }
    std::int32_t lineWeight() const override { return 0; }
    double lineTypeScale() const override { return 1.0; }
    double thickness() const override { return 0.0; }
};

} // namespace

TEST_F(ViewTables, ATiledViewportDrawsModelSpaceAndHandsOnItsViewportTraits)
{
    (void)kodb::test::appendToBlock(database.currentSpaceId(),
                                    new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)));
    KoDbObjectPointer<KoDbViewportTableRecord> record(kodbGetCurVportTableRecordId(&database), KoDb::kForWrite);
    ASSERT_EQ(record.status(), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    // Lets the recorder go into the block, so that its line is recorded too; the count of more
    // than two below depends on it.
    draw.setDrawsNested(true);
    EXPECT_TRUE(record->worldDraw(&draw));
    const std::vector<std::string>& drawn = draw.lines();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), "draw");
    EXPECT_GT(drawn.size(), 2u) << "the block draws its line";

    ASSERT_EQ(record->setBrightness(2.5), Tarn::eOk);
    ASSERT_EQ(record->setDefaultLightingOn(false), Tarn::eOk);
    KeptViewportTraits traits;
    (void)record->setAttributes(&traits);
    EXPECT_EQ(traits.brightness, 2.5);
    EXPECT_FALSE(traits.lightingOn);
    // This test sets neither style nor background, so the traits are held against what the record
    // itself answers.
    EXPECT_EQ(traits.style, record->visualStyle());
    EXPECT_EQ(traits.backdrop, record->background());
}

// A new view is centred half the height of the host's current view above and right of the drawing's lower limits;
// a host that shows no view gives a view 1000 high.
TEST_F(ViewTables, ANewViewIsCentredByTheHostsCurrentView)
{
    // The record belongs to no drawing, and its centre is fixed when it is built, from the state
    // of the host at that moment, so each call gives the present answer.
    const auto centreOfNew = [] {
        KoDbViewportTableRecord record;
        return record.centerPoint();
    };
    // Half of 1000, counted from lower limits of (0, 0) while there is no working drawing.
    EXPECT_EQ(centreOfNew(), KoGePoint2d(500.0, 500.0));
    WindowingHost services;
    host.setInternalServices(&services);
    KoViewport window;
    window.viewHeight = 40.0;
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    ASSERT_NE(globals, nullptr);
    globals->SetCurrentViewport(&window);
    // Half of 40 in both directions, still from (0, 0).
    EXPECT_EQ(centreOfNew(), KoGePoint2d(20.0, 20.0));
    // The new limits count once the drawing is the working one: (-5 + 20, 2 + 20) gives (15, 22).
    ASSERT_EQ(database.setLimmin(KoGePoint2d(-5.0, 2.0)), Tarn::eOk);
    host.setWorkingDatabase(&database);
    EXPECT_EQ(centreOfNew(), KoGePoint2d(15.0, 22.0));
    // The window is a local object, so the globals drop it before it goes out of scope.
    globals->SetCurrentViewport(nullptr);
    host.setWorkingDatabase(nullptr);
    host.setInternalServices(nullptr);
}

namespace {

// The globals of a host whose drawing area is twice as wide as high, or that answers no ratio at all.
class WideGlobals : public KoDbGlobals
{
public:
    // A record reads the ratio when it is built, so changing this between the blocks is enough.
    double ratio = 2.0;
    double GetAspectRatio() const override { return ratio; }
};

} // namespace

// A new view takes the aspect ratio of the host's drawing area: the width is the height times the ratio, and the
// height grows so that the limits fit across; a ratio of 0 centres as a square but leaves the width 0.
TEST_F(ViewTables, ANewViewTakesTheAspectRatioOfTheHostsDrawingArea)
{
    WideGlobals wide;
    host.setWorkingGlobals(&wide);
    {
        KoDbViewportTableRecord record; // limits (0,0) to (12,9) without a working drawing
        // A height of 9 gives a width of 9 * 2 = 18, which has room for limits 12 across, so the
        // height need not grow.
        EXPECT_DOUBLE_EQ(record.height(), 9.0);
        EXPECT_DOUBLE_EQ(record.width(), 18.0);
        // The view counted as 1000 high gives 500 up, and the ratio applies to x: 500 * 2 = 1000.
        EXPECT_EQ(record.centerPoint(), KoGePoint2d(1000.0, 500.0));
    }
    wide.ratio = 0.5;
    {
        KoDbViewportTableRecord record;
        // At 0.5 a height of 9 would give 4.5 across, too narrow for 12, so the height becomes 12
        // / 0.5 = 24.
        EXPECT_DOUBLE_EQ(record.height(), 24.0);
        EXPECT_DOUBLE_EQ(record.width(), 12.0);
    }
    wide.ratio = 0.0;
    {
        KoDbViewportTableRecord record;
        // With a ratio of 0 the height is worked out as for a square, where 12 across needs 12 up;
        // the width is still 12 * 0 = 0.
        EXPECT_DOUBLE_EQ(record.height(), 12.0);
        EXPECT_DOUBLE_EQ(record.width(), 0.0);
        EXPECT_EQ(record.centerPoint(), KoGePoint2d(500.0, 500.0));
    }
    host.setWorkingGlobals(nullptr);
}

KORX_CONS_DEFINE_MEMBERS(KoDbSun, KoDbObject, .ztxName = u"SUN", .appName = u"KoDbTests")

using kodb::test::SunClass;

// A view without a sun of its own answers the one its view info names; taking a sun brings the view info to its
// four items.
TEST_F(ViewTables, AViewFindsItsSunInItsViewInfoUntilItTakesOne)
{
    const SunClass sunClass;
    KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
    auto* view = new KoDbViewTableRecord;
    ASSERT_EQ(view->setName(u"Sunny"), Tarn::eOk);
    ASSERT_EQ(views->add(view), Tarn::eOk);
    KoDbObjectId named;
    // This sun is added to the drawing but not given to the view, so the view can know it through
    // its view info alone.
    auto* older = new KoDbSun;
    ASSERT_EQ(database.addKoDbObject(named, older), Tarn::eOk);
    ASSERT_EQ(older->close(), Tarn::eOk);
    // An older writer's view info, with the fifth item.
    ASSERT_EQ(view->setViewAssociatedToViewport(false), Tarn::eOk);
    kodb::ChainBuilder info;
    // Four integers, then the sun's id as the fifth item under group 360; the count of 4 at the
    // end shows that the fifth is gone.
    info.integer(290, 0);
    info.integer(292, 0);
    info.integer(293, 0);
    info.integer(294, 0);
    info.entityName(360, named);
    resbuf* chain = info.take();
    ASSERT_NE(chain, nullptr);
    // Written straight into the view's side record, past its own setters; the chain is still the
    // test's to free.
    ASSERT_EQ(kodb::writeSideRecord(*view, u"CRVX_XREC_VTRVIEWINFO", *chain), Tarn::eOk);
    (void)koutRelRb(chain);
    EXPECT_EQ(view->sunId(), named);

    auto* sun = new KoDbSun;
    KoDbObjectId sunId;
    ASSERT_EQ(view->setSun(sunId, sun), Tarn::eOk);
    ASSERT_EQ(sun->close(), Tarn::eOk);
    EXPECT_EQ(view->sunId(), sunId);
    resbuf* kept = nullptr;
    ASSERT_EQ(kodb::readSideRecord(*view, u"CRVX_XREC_VTRVIEWINFO", kept), Tarn::eOk);
    std::int32_t items = 0;
    // Counts the whole list, since the number of items tells the older form from the present one.
    for (const resbuf* at = kept; at; at = at->rbnext)
        ++items;
    (void)koutRelRb(kept);
    EXPECT_EQ(items, 4);
    ASSERT_EQ(view->close(), Tarn::eOk);
}

// A sun the view cannot own (one of another drawing, or any sun given to an erased view) is refused before
// anything changes: the view keeps its sun and the new one its drawing and owner.
TEST_F(ViewTables, AViewRefusesASunItCannotOwn)
{
    const SunClass sunClass;
    KoDbDatabase other{true, true};
    for (const bool erasedView : {false, true}) {
        SCOPED_TRACE(erasedView ? "erased view" : "sun of another drawing");
        KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(database), KoDb::kForWrite);
        auto* view = new KoDbViewTableRecord;
        ASSERT_EQ(view->setName(erasedView ? u"Erased" : u"Foreign"), Tarn::eOk);
        ASSERT_EQ(views->add(view), Tarn::eOk);
        auto* first = new KoDbSun;
        KoDbObjectId firstId;
        // A first sun is in place, so the refusal can be shown to leave something unchanged.
        ASSERT_EQ(view->setSun(firstId, first), Tarn::eOk);
        ASSERT_EQ(first->close(), Tarn::eOk);
        if (erasedView) {
            ASSERT_EQ(view->erase(), Tarn::eOk);
        }

        auto* sun = new KoDbSun;
        KoDbObjectId foreignId;
        // In the first round the new sun lives in the other drawing; in the second it lives in
        // none, so that the erased view is the reason for the refusal.
        if (!erasedView) {
            ASSERT_EQ(other.addKoDbObject(foreignId, sun), Tarn::eOk);
        }
        KoDbObjectId sunId;
        EXPECT_EQ(view->setSun(sunId, sun), erasedView ? Tarn::eWasErased : Tarn::eWrongDatabase);
        EXPECT_TRUE(sunId.isNull());
        EXPECT_EQ(view->sunId(), firstId);
        // The first sun must be alive while its view is; once the view has been erased, either
        // state is accepted.
        EXPECT_FALSE(firstId.isErased() && !erasedView);
        EXPECT_EQ(sun->database(), erasedView ? nullptr : &other);
        EXPECT_TRUE(sun->ownerId().isNull());
        // After a refusal the sun is still the caller's: one in no drawing is deleted, one in the
        // other drawing is closed and left to that drawing.
        if (erasedView) {
            delete sun;
        } else {
            ASSERT_EQ(sun->close(), Tarn::eOk);
        }
        ASSERT_EQ(view->close(), Tarn::eOk);
    }
}
