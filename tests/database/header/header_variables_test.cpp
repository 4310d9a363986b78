/*
 * Checks what a change to a header variable does: its result code, the stored value, the
 * notifications, the undo record and the effect on other variables. The fixture gives its tests a
 * database with a listening reactor; a recording undo controller is added where records matter,
 * and a lock held by another context makes a drawing that may not be written. Some tests name
 * their variables, others walk the variable table, so that a new row is tried without a new test.
 * Line weights, drawing times and the variables of the application are covered too.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/lock.h>
#include <kodb/database/header/app_system_variables.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/ucs_plane.h>
#include <kodb/tables/styles/table_style.h>

#include "database/core/database_imp.h"
#include "database/header/header_test_support.h"
#include "database/header/unit_tables.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using kodb::HeaderKey;
using kodb::HeaderValue;

namespace {

// Makes names printable in test messages. Each character is cut to a char, which suits plain ASCII
// names; a null pointer gives empty text.
std::string narrow(const char16_t* text)
{
    std::string result;
    for (; text && *text; ++text)
        result += static_cast<char>(*text);
    return result;
}

// Every ordered comparison with NaN is false, so a check written as "refuse when value <= 0" would
// let it through. The refusal cases below use it for that reason.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives a lock to hang on a database that must refuse writing. It is made at the first call and
// shared by all later ones, so a test takes it off its database but never deletes it.
KoDbImpLock* someoneElsesLock()
{
    // A lock that another context holds for writing: the test's own context may not write.
    static KoDbImpLock* lock = [] {
        // Only the address matters: it serves as the identity of the other context.
        static int otherContext;
        void* const mine = KoDbImpLock::m_pCurProc;
        // The lock notes the current context as its holder, so the context is exchanged while the
        // lock is taken and put back afterwards.
        KoDbImpLock::m_pCurProc = &otherContext;
        auto* made = new KoDbImpLock;
        if (made->setLocked(KoAp::kWrite, u"OTHER", false) != Tarn::eOk)
            return static_cast<KoDbImpLock*>(nullptr);
        KoDbImpLock::m_pCurProc = mine;
        return made;
    }();
    return lock;
}

struct Fixture : ::testing::Test
{
    // Declared before the database, so the host is there when the database is made and still there
    // when it is destroyed.
    kodb::test::TestHost host;
    // The first argument leaves out the default drawing; the header variables have their initial
    // values all the same.
    KoDbDatabase database{false, true};
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    kodb::test::HeaderReactor reactor;

    void SetUp() override { database.addReactor(&reactor); }
    // The reactor is destroyed before the database, since members go in reverse order. It has to
    // be removed here, or the database would keep a pointer to a reactor that is gone.
    void TearDown() override
    {
        imp->setDocumentLock(nullptr);
        database.removeReactor(&reactor);
    }
};

using HeaderVariables = Fixture;

} // namespace

TEST_F(HeaderVariables, ANewDatabaseHoldsEveryInitialValue)
{
    const KoDbHeader& header = kodb::headerOf(&database);
    for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i) {
        const auto key = static_cast<HeaderKey>(i);
        const kodb::HeaderVariable& row = kodb::headerVariable(key);
        // The GUIDs are new for each drawing; the database stamps its creation and update times.
        if (key == HeaderKey::kFingerprintguid || key == HeaderKey::kVersionguid || key == HeaderKey::kTducreate ||
            key == HeaderKey::kTduupdate)
            continue;
        // Two checks for each row: the database holds the value that the table gives, and the
        // variable's own check accepts that value.
        EXPECT_TRUE(header.value(key).equals(kodb::initialHeaderValue(key), row.type)) << narrow(row.name);
        EXPECT_EQ(kodb::checkHeaderValue(key, header.value(key)), Tarn::eOk) << narrow(row.name);
    }
    // The loop would pass if the table itself were wrong. These lines fix the numbers of some
    // variables independently of it.
    EXPECT_EQ(database.ltscale(), 1.0);
    EXPECT_EQ(database.lunits(), 2);
    EXPECT_EQ(database.sortEnts(), 127);
    EXPECT_EQ(database.celweight(), -1);
    EXPECT_TRUE(database.cecolor().isByLayer());
    EXPECT_EQ(database.interfereColor().colorIndex(), 1);
    EXPECT_EQ(database.limmax().x, 12.0);
    EXPECT_EQ(database.timeZone(), -8000);
    EXPECT_EQ(database.dimasz(), 0.18);
    EXPECT_EQ(database.dimfxlen(), 1.0);
    EXPECT_FALSE(database.dimfxlenOn());
    EXPECT_EQ(database.dimdsep(), u'.');
    EXPECT_EQ(database.dimlwd(), -2);
    EXPECT_TRUE(database.dimtih());

    char16_t* guid = nullptr;
    ASSERT_EQ(database.getFingerprintGuid(guid), Tarn::eOk);
    // The length of a GUID in braces: 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(std::char_traits<char16_t>::length(guid), 38u);
    void* buffer = guid;
    koutDelBuffer(buffer);
    char16_t* unitName = nullptr;
    ASSERT_EQ(database.getUnzsf(unitName), Tarn::eOk);
    EXPECT_EQ(std::u16string(unitName), u"m");
    buffer = unitName;
    koutDelBuffer(buffer);
}

TEST_F(HeaderVariables, RefusedValuesChangeNothingAndSendNothing)
{
    struct Case
    {
        const char* what;
        // Wrapped in a function so that setters with different argument types fit into one table.
        std::function<Tarn::ErrorStatus()> set;
        Tarn::ErrorStatus expected;
    };
    // Several rows lie one step outside a limit, such as LUNITS 0 and 6 around the accepted 1 to
    // 5. The expected code also tells the kind of refusal: TIMEZONE 13001 is out of range, while
    // 1005 lies within the range but is no known zone.
    const Case cases[] = {
        {"LUNITS 0", [&] { return database.setLunits(0); }, Tarn::eOutOfRange},
        {"LUNITS 6", [&] { return database.setLunits(6); }, Tarn::eOutOfRange},
        {"PDMODE 5", [&] { return database.setPdmode(5); }, Tarn::eInvalidInput},
        {"PDMODE 8", [&] { return database.setPdmode(8); }, Tarn::eInvalidInput},
        {"LTSCALE 0", [&] { return database.setLtscale(0.0); }, Tarn::eMustBePositive},
        {"LTSCALE NaN", [&] { return database.setLtscale(kNaN); }, Tarn::eMustBePositive},
        {"LATITUDE 91", [&] { return database.setLatitude(91.0); }, Tarn::eOutOfRange},
        {"SPLINETYPE 7", [&] { return database.setSplinetype(7); }, Tarn::eInvalidInput},
        {"SURFTYPE 7", [&] { return database.setSurftype(7); }, Tarn::eInvalidInput},
        {"TIMEZONE 13001", [&] { return database.setTimeZone(13001); }, Tarn::eOutOfRange},
        {"TIMEZONE 1005", [&] { return database.setTimeZone(1005); }, Tarn::eInvalidInput},
        {"TIMEZONE -7.25h", [&] { return database.setTimeZoneAsUtcOffset(-7.25); }, Tarn::eInvalidInput},
        {"CELWEIGHT 7", [&] { return database.setCelweight(7); }, Tarn::eInvalidInput},
        {"SORTENTS 128", [&] { return database.setSortEnts(128); }, Tarn::eInvalidInput},
        {"DIMADEC 9", [&] { return database.setDimadec(9); }, Tarn::eMustBe0to8},
        {"DIMZIN 16", [&] { return database.setDimzin(16); }, Tarn::eMustBe1to15},
        {"DIMTXT NaN", [&] { return database.setDimtxt(kNaN); }, Tarn::eMustBePositive},
        {"DIMSCALE NaN", [&] { return database.setDimscale(kNaN); }, Tarn::eMustBeNonNegative},
        {"DIMLFAC 0", [&] { return database.setDimlfac(0.0); }, Tarn::eMustBeNonZero},
        {"DIMLWD 7", [&] { return database.setDimlwd(7); }, Tarn::eBadLineWeightValue},
        {"DIMALTU 0", [&] { return database.setDimaltu(0); }, Tarn::eMustBe1to8},
        {"DRAGMODE", [&] { return database.setDragmode(0); }, Tarn::eNotApplicable},
        {"PICKSTYLE", [&] { return database.setPickstyle(0); }, Tarn::eNotImplementedYet},
        {"CTABLESTYLE null", [&] { return database.setTablestyle(KoDbObjectId()); }, Tarn::eNullObjectId},
    };
    const KoDbHeader& header = kodb::headerOf(&database);
    for (const Case& c : cases) {
        // The whole header is copied before each case, not just the variable at hand, so a setter
        // that refuses its own value but has already changed a related variable is caught.
        std::vector<HeaderValue> before;
        for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i)
            before.push_back(header.value(static_cast<HeaderKey>(i)));
        EXPECT_EQ(c.set(), c.expected) << c.what;
        for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i) {
            const auto key = static_cast<HeaderKey>(i);
            EXPECT_TRUE(header.value(key).equals(before[i], kodb::headerVariable(key).type)) << c.what;
        }
    }
    // The check of the value comes before the first notification, so even the list of announced
    // intentions stays empty.
    EXPECT_TRUE(reactor.willChange.empty());
    EXPECT_TRUE(reactor.changed.empty());
}

TEST_F(HeaderVariables, AcceptedValuesAreStoredAndAnnounced)
{
    EXPECT_EQ(database.setLunits(5), Tarn::eOk);
    EXPECT_EQ(database.lunits(), 5);
    // 35 is 32 + 3 and 100 is 64 + 32 + 4: a shape from 0 to 4 with one or both of the flags 32
    // and 64. The 5 and 8 refused above do not have that form.
    EXPECT_EQ(database.setPdmode(35), Tarn::eOk);
    EXPECT_EQ(database.setPdmode(100), Tarn::eOk);
    // This is already the value of a new database. It is announced nevertheless, as the list below
    // shows.
    EXPECT_EQ(database.setCelweight(-1), Tarn::eOk);
    EXPECT_EQ(database.celweight(), -1);
    // The offset is given in hours and stored in thousands: -7.0 becomes -7000.
    EXPECT_EQ(database.setTimeZoneAsUtcOffset(-7.0), Tarn::eOk);
    EXPECT_EQ(database.timeZone(), -7000);
    EXPECT_EQ(database.setTimeZone(5450), Tarn::eOk);
    // One entry for each accepted call, in the order of the calls, with PDMODE and TIMEZONE twice.
    EXPECT_EQ(reactor.changed,
              (std::vector<std::u16string>{u"LUNITS", u"PDMODE", u"PDMODE", u"CELWEIGHT", u"TIMEZONE", u"TIMEZONE"}));
    EXPECT_EQ(reactor.willChange, reactor.changed);

    // The same value again still notifies, except where the variable answers eOk at once for an unchanged value.
    reactor.changed.clear();
    EXPECT_EQ(database.setAngbase(database.angbase()), Tarn::eOk);
    EXPECT_EQ(database.setUsrtimer(database.usrtimer()), Tarn::eOk);
    // USRTIMER is missing because its setter returns before the notifications when the value stays
    // the same; ANGBASE has no such shortcut.
    EXPECT_EQ(reactor.changed, (std::vector<std::u16string>{u"ANGBASE"}));

    double hours = 0.0;
    KoString description;
    EXPECT_EQ(database.getTimeZoneInfo(5450, hours, description), Tarn::eOk);
    // 5450 is 5 hours and 45 minutes: the thousands are hours and the next two digits minutes, so
    // 5 + 45 / 60 = 5.75.
    EXPECT_EQ(hours, 5.75);
    EXPECT_EQ(database.getTimeZoneInfo(-6500, hours, description), Tarn::eInvalidInput);
}

TEST_F(HeaderVariables, SuppressedNotificationsStillStore)
{
    // Notifications are off for this one call only. The setter must still go through to the store.
    imp->setNotificationsDisabled(true);
    EXPECT_EQ(database.setAngbase(0.5), Tarn::eOk);
    imp->setNotificationsDisabled(false);
    EXPECT_EQ(database.angbase(), 0.5);
    EXPECT_TRUE(reactor.changed.empty());
}

TEST_F(HeaderVariables, ALockedDatabaseRefusesAfterTheEarlyChecks)
{
    imp->setDocumentLock(someoneElsesLock());
    // LATITUDE checks its range before the lock: 91 gets the range error, and only the good value
    // 45 gets as far as the lock.
    EXPECT_EQ(database.setLatitude(91.0), Tarn::eOutOfRange);
    EXPECT_EQ(database.setLatitude(45.0), Tarn::eLockViolation);
    // LUNITS asks for the lock first. 9 is out of range as well, yet the answer is the lock
    // violation.
    EXPECT_EQ(database.setLunits(9), Tarn::eLockViolation);
    EXPECT_EQ(database.setLoftMag1(-1.0), Tarn::eInvalidInput);
    // LOFTMAG1 checks its value but not the lock, so a good value is stored even in a locked
    // drawing, as the getter below confirms.
    EXPECT_EQ(database.setLoftMag1(2.0), Tarn::eOk);
    EXPECT_EQ(database.setDimasz(1.0), Tarn::eLockViolation);
    EXPECT_EQ(database.setDimunit(3), Tarn::eLockViolation);
    EXPECT_EQ(database.loftMag1(), 2.0);
    EXPECT_EQ(database.latitude(), 37.795);
}

TEST_F(HeaderVariables, UndoRecordsTheOldValueAndTheReplayRestoresIt)
{
    kodb::test::RecordingUndoController controller(database);
    // Recording has to be switched on; the controller alone is not enough for records to be
    // written.
    database.disableUndoRecording(false);

    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(database.setLtscale(3.0), Tarn::eOk);
    ASSERT_EQ(database.setLightsInBlocks(false), Tarn::eOk);
    ASSERT_EQ(database.setLayerNotify(7), Tarn::eOk);
    ASSERT_EQ(database.setExtmin(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(database.setProjectName(u"bridge"), Tarn::eOk);
    ASSERT_EQ(database.setCecolor(red), Tarn::eOk);
    ASSERT_EQ(database.setDimasz(0.5), Tarn::eOk);
    // The header's own DIMFIT is recorded once, under its own name.
    ASSERT_EQ(kodb::headerOf(&database).setDimfit(5), Tarn::eOk);
    // The change succeeds like the others but leaves no record, as the count below shows.
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    EXPECT_EQ(database.dimfit(), 5);
    // Nor are the coordinate systems and the menu, which are not announced either.
    const std::size_t heard = reactor.changed.size();
    ASSERT_EQ(database.setUcsorg(KoGePoint3d(1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(database.setPucsOrthoView(2), Tarn::eOk);
    ASSERT_EQ(database.setMenu(u"other"), Tarn::eOk);
    EXPECT_EQ(reactor.changed.size(), heard);
    // The eight are LTSCALE, LIGHTSINBLOCKS, LAYERNOTIFY, EXTMIN, PROJECTNAME, CECOLOR, DIMASZ and
    // DIMFIT.
    ASSERT_EQ(controller.records.size(), 8u) << "TILEMODE is never recorded";

    // The replay runs the setters again, which record what they replace (the redo side) as they go.
    const auto recorded = std::move(controller.records);
    // A vector that was moved from holds nothing certain, so it is cleared before the replay adds
    // its own records.
    controller.records.clear();
    // Played from last to first, as undo must: a variable that was changed twice would otherwise
    // end at the newer of its old values.
    for (auto record = recorded.rbegin(); record != recorded.rend(); ++record)
        EXPECT_EQ(kodb::test::RecordingUndoController::replay(&database, *record), Tarn::eOk)
            << narrow(record->descriptor->name);

    EXPECT_EQ(database.ltscale(), 1.0);
    EXPECT_TRUE(database.lightsInBlocks());
    EXPECT_EQ(database.layerNotify(), 0);
    EXPECT_EQ(database.extmin().x, 1e20);
    char16_t* name = nullptr;
    ASSERT_EQ(database.getProjectName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"");
    void* buffer = name;
    koutDelBuffer(buffer);
    EXPECT_TRUE(database.cecolor().isByLayer());
    EXPECT_EQ(database.dimasz(), 0.18);
    EXPECT_EQ(database.dimfit(), 3);

    // Each replayed record led to one new record, so the redo side is as long as the undo side.
    EXPECT_EQ(controller.records.size(), recorded.size());

    // Recording off: the value is stored and nothing is written.
    controller.records.clear();
    database.disableUndoRecording(true);
    EXPECT_EQ(database.setLtscale(2.0), Tarn::eOk);
    EXPECT_TRUE(controller.records.empty());
}

// A whole coordinate system taken from a plane is stored as it stands, its elevation too, with neither undo nor
// notification: ELEVATION's own setter records and announces, the plane's does not.
TEST_F(HeaderVariables, APlaneSetsTheWholeCoordinateSystemWithoutUndo)
{
    kodb::test::RecordingUndoController controller(database);
    database.disableUndoRecording(false);
    KoDbUcsPlane plane;
    // The axes are perpendicular unit vectors, a quarter turn about z, and so differ from the
    // initial ones.
    ASSERT_EQ(plane.setUcs(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    plane.setElevation(4.5);
    plane.setOrthoView(3);
    // Pointers to members let the same steps run for model and paper space. otherOrigin reads the
    // space that must stay untouched.
    struct Space
    {
        const char* name;
        Tarn::ErrorStatus (KoDbDatabase::*set)(const KoDbUcsPlane&);
        KoGePoint3d (KoDbDatabase::*origin)() const;
        KoGeVector3d (KoDbDatabase::*xAxis)() const;
        double (KoDbDatabase::*elevation)() const;
        std::int16_t (KoDbDatabase::*orthoView)() const;
        KoGePoint3d (KoDbDatabase::*otherOrigin)() const;
    };
    // setUcs and setPucs have several overloads; the type of the member pointer in Space selects
    // the one that takes a plane.
    const Space spaces[] = {
        {"model", &KoDbDatabase::setUcs, &KoDbDatabase::ucsorg, &KoDbDatabase::ucsxdir, &KoDbDatabase::elevation,
         &KoDbDatabase::ucsOrthoView, &KoDbDatabase::pucsorg},
        {"paper", &KoDbDatabase::setPucs, &KoDbDatabase::pucsorg, &KoDbDatabase::pucsxdir, &KoDbDatabase::pelevation,
         &KoDbDatabase::pucsOrthoView, &KoDbDatabase::ucsorg},
    };
    for (const Space& space : spaces) {
        SCOPED_TRACE(space.name);
        // Back to the initial values for each round. The model round leaves UCSORG at (1, 2, 3),
        // which the paper round would otherwise read as a change to the other space.
        kodb::headerOf(&database).initializeData();
        ASSERT_EQ((database.*space.set)(plane), Tarn::eOk);
        EXPECT_EQ((database.*space.origin)(), KoGePoint3d(1, 2, 3));
        EXPECT_EQ((database.*space.xAxis)(), KoGeVector3d(0, 1, 0));
        EXPECT_EQ((database.*space.elevation)(), 4.5);
        EXPECT_EQ((database.*space.orthoView)(), 3);
        EXPECT_EQ((database.*space.otherOrigin)(), KoGePoint3d(0, 0, 0));
        EXPECT_TRUE(controller.records.empty());
        EXPECT_TRUE(reactor.willChange.empty());
        EXPECT_TRUE(reactor.changed.empty());

        // A drawing that may not be written takes nothing of it.
        KoDbUcsPlane world;
        imp->setDocumentLock(someoneElsesLock());
        EXPECT_EQ((database.*space.set)(world), Tarn::eLockViolation);
        imp->setDocumentLock(nullptr);
        // Still the elevation from before the refused call, so nothing of the second plane was
        // stored.
        EXPECT_EQ((database.*space.elevation)(), 4.5);
    }
}

TEST_F(HeaderVariables, RulesBetweenVariables)
{
    // DIMTOL and DIMLIM exclude each other: switching the second on switches the first off.
    EXPECT_EQ(database.setDimtol(true), Tarn::eOk);
    EXPECT_EQ(database.setDimlim(true), Tarn::eOk);
    EXPECT_FALSE(database.dimtol());
    EXPECT_TRUE(database.dimlim());

    // DIMASO has its effect through DIMASSOC: false gives 0 and true gives 1.
    EXPECT_EQ(database.setDimaso(false), Tarn::eOk);
    EXPECT_EQ(database.dimAssoc(), 0);
    EXPECT_EQ(database.setDimaso(true), Tarn::eOk);
    EXPECT_EQ(database.dimAssoc(), 1);

    // The old combined number is split on the way in and joined on the way out: 6 becomes DIMLUNIT
    // 4 with DIMFRAC 2 and reads back as 6.
    EXPECT_EQ(database.setDimunit(6), Tarn::eOk);
    EXPECT_EQ(database.dimlunit(), 4);
    EXPECT_EQ(database.dimfrac(), 2);
    EXPECT_EQ(database.dimunit(), 6);
    // A number that DIMUNIT does not know is taken too: DIMLUNIT falls to 2, and DIMFRAC keeps the
    // 2 from the step before.
    EXPECT_EQ(database.setDimunit(9), Tarn::eOk);
    EXPECT_EQ(database.dimlunit(), 2);
    EXPECT_EQ(database.dimfrac(), 2);
    // DIMFIT is split in the same way: 5 becomes DIMATFIT 3 with DIMTMOVE 2 and reads back as 5.
    EXPECT_EQ(database.setDimfit(5), Tarn::eOk);
    EXPECT_EQ(database.dimatfit(), 3);
    EXPECT_EQ(database.dimtmove(), 2);
    EXPECT_EQ(database.dimfit(), 5);

    // The low two bits are translated, 0 to 3, 1 to 0 and 3 to 1, while the bits 4 and 8 stay. So
    // 7 = 4 + 3 gives 4 + 1 = 5, and 12 gives 12 + 3 = 15. Higher bits are dropped: 0x33 counts as
    // 3 and gives 1.
    EXPECT_EQ(cvdimzin(0), 3);
    EXPECT_EQ(cvdimzin(1), 0);
    EXPECT_EQ(cvdimzin(7), 5);
    EXPECT_EQ(cvdimzin(12), 15);
    EXPECT_EQ(cvdimzin(static_cast<char>(0x33)), 1);

    // A null id is accepted for the multileader style, whereas the table style refuses it with
    // eNullObjectId.
    EXPECT_EQ(database.setMLeaderstyle(KoDbObjectId()), Tarn::eOk);
    // Only the low bit is kept, so 3 is stored as 1.
    EXPECT_EQ(database.setHideText(3), Tarn::eOk);
    EXPECT_EQ(database.hideText(), 1);
}

TEST_F(HeaderVariables, AnIdOfAnotherDatabaseIsRefused)
{
    KoDbDatabase other{false, true};
    KoDbObjectId foreign;
    // The same handle is used in both databases, so the two ids differ only in the database they
    // belong to.
    ASSERT_EQ(other.getKoDbObjectId(foreign, true, KoDbHandle(0x40)), Tarn::eOk);
    EXPECT_EQ(database.setCannoscaleId(foreign), Tarn::eInvalidInput);
    // A null id belongs to no database and is refused with the same code as a foreign one.
    EXPECT_EQ(database.setCannoscaleId(KoDbObjectId()), Tarn::eInvalidInput);
    EXPECT_TRUE(database.cannoscaleId().isNull());

    KoDbObjectId own;
    ASSERT_EQ(database.getKoDbObjectId(own, true, KoDbHandle(0x40)), Tarn::eOk);
    EXPECT_EQ(database.setCannoscaleId(own), Tarn::eOk);
    EXPECT_EQ(database.cannoscaleId(), own);
}

TEST(HeaderRegistry, FindsEveryVariableByItsExactName)
{
    const kodb::KoNameToHdrMethod& names = kodbName2HdrMethod();
    EXPECT_EQ(names.size(), kodb::kHeaderVariableCount + 2) << "with the local names of two times";
    // Names are matched with their case, so the lower-case form is not found. A null name gives
    // null as well.
    EXPECT_EQ(names.lookupHdrMethod(u"ltscale"), nullptr);
    EXPECT_EQ(names.lookupHdrMethod(nullptr), nullptr);
    const kodb::HdrMethodInfo* lights = names.lookupHdrMethod(u"LIGHTSINBLOCKS");
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->key, HeaderKey::kLightsinblocks);
    EXPECT_EQ(lights->type, kodb::HeaderType::kBool);
    // The registered name is DIMFXL, although the getter on the database is called dimfxlen.
    ASSERT_NE(names.lookupHdrMethod(u"DIMFXL"), nullptr);
    EXPECT_EQ(names.lookupHdrMethod(u"3DZPFPREC")->type, kodb::HeaderType::kReal);
    EXPECT_EQ(names.lookupHdrMethod(u"CECOLOR")->type, kodb::HeaderType::kColor);
}

TEST(LineWeights, IndexesAndNearestWeights)
{
    EXPECT_EQ(KoDbDatabase::getNearestLineWeight(0), 0);
    // 7 is as far from 5 as from 9, and the tie goes to the heavier weight. 51 and 52 lie between
    // 50 and 53 and each goes to its nearer neighbour.
    EXPECT_EQ(KoDbDatabase::getNearestLineWeight(7), 9);
    // Anything above the heaviest weight, 211, ends there.
    EXPECT_EQ(KoDbDatabase::getNearestLineWeight(1000), 211);
    EXPECT_EQ(KoDbDatabase::getNearestLineWeight(52), 53);
    EXPECT_EQ(KoDbDatabase::getNearestLineWeight(51), 50);
    // The negative special values count as valid weights, while 7, which lies between two entries,
    // does not.
    EXPECT_TRUE(KoDbDatabase::isValidLineWeight(-3));
    EXPECT_TRUE(KoDbDatabase::isValidLineWeight(211));
    EXPECT_FALSE(KoDbDatabase::isValidLineWeight(7));
}

TEST(HeaderLifetime, AThousandDatabasesComeAndGo)
{
    kodb::test::TestHost host;
    // Counted from here rather than from zero, so databases that are already alive do not disturb
    // the test.
    const std::int32_t before = kodb::liveDatabaseCount();
    for (int i = 0; i < 1000; ++i) {
        // Every tenth holds the whole default drawing; the sanitizer build reports any leak.
        KoDbDatabase database{i % 10 == 0, true};
        // Makes every database hold text of its own, which its destructor has to release.
        ASSERT_EQ(database.setProjectName(u"temporary"), Tarn::eOk);
        ASSERT_EQ(kodb::liveDatabaseCount(), before + 1);
    }
    EXPECT_EQ(kodb::liveDatabaseCount(), before);
}

TEST(RecordCheckSum, FollowsTheRecordRule)
{
    // An empty record sums to 0, and a negative length is returned as the result, as the -2 below
    // shows.
    EXPECT_EQ(getCheckSum("", 0), 0);
    EXPECT_EQ(getCheckSum("abc", 3), 377);
    EXPECT_EQ(getCheckSum("abc", -2), -2);
    EXPECT_TRUE(KoDbHeader::isValidTimeZone(9301));
    EXPECT_FALSE(KoDbHeader::isValidTimeZone(-6500));
}

TEST(ApplicationVariables, CheckStoreAndServeEveryDatabase)
{
    kodb::test::TestHost host;
    KoDbAppSystemVariables application{};
    host.setWorkingAppSysvars(&application);
    EXPECT_EQ(application.setDelUsedObj(-2, true), Tarn::eOk);
    EXPECT_EQ(application.setDelUsedObj(3, true), Tarn::eOutOfRange);
    EXPECT_EQ(application.setPickstyle(-1, false), Tarn::eInvalidInput);
    // The same variable is refused with eNotImplementedYet by the database's setter; here, in the
    // application's own set, it can be changed.
    EXPECT_EQ(application.setPickstyle(2, false), Tarn::eOk);
    EXPECT_EQ(application.setDragmode(3, false), Tarn::eOutOfRange);
    EXPECT_EQ(application.setLwdefault(-2, false), Tarn::eInvalidInput);
    // 7 is no entry of the line weight table, and CELWEIGHT refuses it, but this setter stores it
    // as given.
    EXPECT_EQ(application.setLwdefault(7, false), Tarn::eOk);
    EXPECT_EQ(application.lwdefault, 7);

    KoDbDatabase first{false, true};
    KoDbDatabase second{false, true};
    // Both databases answer from the one application set, though neither of them was given a
    // value.
    EXPECT_EQ(first.pickstyle(), 2);
    EXPECT_EQ(second.delUsedObj(), -2);
    // Through a database the variable can be read but not set, and the refused call leaves the
    // application's value alone.
    EXPECT_EQ(first.setDelUsedObj(1), Tarn::eNotApplicable);
    EXPECT_EQ(application.delobj, -2);
    // The host outlives the local application set, so the pointer is taken back before the set
    // goes.
    host.setWorkingAppSysvars(nullptr);
}

TEST_F(HeaderVariables, OrthographicOriginsAreKeptPerViewWithoutTheProtocol)
{
    // The lock is in place for the whole test, yet the origins below are stored: these setters do
    // not ask for it.
    imp->setDocumentLock(someoneElsesLock());
    database.setWorldUcsBaseOrigin(KoGePoint3d(1, 2, 3), 3);
    database.setWorldPucsBaseOrigin(KoGePoint3d(4, 5, 6), 6);
    // The views run from 1 to 6, so this write has to be dropped.
    database.setWorldUcsBaseOrigin(KoGePoint3d(9, 9, 9), 7);
    EXPECT_EQ(database.worldUcsBaseOrigin(3).y, 2.0);
    EXPECT_EQ(database.worldUcsOriginFront().z, 3.0);
    EXPECT_EQ(database.worldPucsOriginRight().x, 4.0);
    // A number that is no view reads as the right view, which has no origin of its own in model
    // space here. A 9 would mean that the write above had landed there.
    EXPECT_EQ(database.worldUcsBaseOrigin(7).x, 0.0);
    EXPECT_TRUE(reactor.changed.empty());
    EXPECT_EQ(kodbName2HdrMethod().lookupHdrMethod(u"LAYERNOTIFY")->type, kodb::HeaderType::kShortInRegister);
    EXPECT_EQ(kodbName2HdrMethod().lookupHdrMethod(u"PUCSORGBACK")->type, kodb::HeaderType::kPoint3d);
}

// The coordinate system of a space is set whole: the axes are checked together and kept as unit vectors, and the
// system is a free one afterwards. A refusal changes none of its parts. A single axis needs a length too.
TEST_F(HeaderVariables, AWholeCoordinateSystemIsSetInOneStepOrNotAtAll)
{
    // As in the plane test, the same steps run for both spaces through pointers to members.
    struct Space
    {
        const char* name;
        Tarn::ErrorStatus (KoDbDatabase::*setWhole)(const KoGePoint3d&, const KoGeVector3d&, const KoGeVector3d&);
        KoGePoint3d (KoDbDatabase::*origin)() const;
        KoGeVector3d (KoDbDatabase::*xAxis)() const;
        KoGeVector3d (KoDbDatabase::*yAxis)() const;
        Tarn::ErrorStatus (KoDbDatabase::*setOrthoView)(std::int16_t);
        std::int16_t (KoDbDatabase::*orthoView)() const;
        Tarn::ErrorStatus (KoDbDatabase::*setYAxis)(const KoGeVector3d&);
    };
    const Space spaces[] = {
        {"model", &KoDbDatabase::setUcs, &KoDbDatabase::ucsorg, &KoDbDatabase::ucsxdir, &KoDbDatabase::ucsydir,
         &KoDbDatabase::setUcsOrthoView, &KoDbDatabase::ucsOrthoView, &KoDbDatabase::setUcsydir},
        {"paper", &KoDbDatabase::setPucs, &KoDbDatabase::pucsorg, &KoDbDatabase::pucsxdir, &KoDbDatabase::pucsydir,
         &KoDbDatabase::setPucsOrthoView, &KoDbDatabase::pucsOrthoView, &KoDbDatabase::setPucsydir},
    };
    for (const Space& space : spaces) {
        SCOPED_TRACE(space.name);
        // Starts from a named view, so that the change to 0 after a successful call can be seen.
        ASSERT_EQ((database.*space.setOrthoView)(3), Tarn::eOk);
        // Run after each refusal; it reads the origin, one axis and the view, so a part that was
        // stored before the refusal shows up.
        const auto unchanged = [&] {
            EXPECT_EQ((database.*space.origin)(), KoGePoint3d(0, 0, 0));
            EXPECT_EQ((database.*space.xAxis)(), KoGeVector3d(1, 0, 0));
            EXPECT_EQ((database.*space.orthoView)(), 3);
        };
        // Both axes have a length, but they are not perpendicular: their dot product is 1 * 0 + 1
        // * 1 = 1.
        EXPECT_EQ((database.*space.setWhole)(KoGePoint3d(1, 2, 3), KoGeVector3d(1, 1, 0), KoGeVector3d(0, 1, 0)),
                  Tarn::eBadUCS);
        unchanged();
        // An axis of length zero has no direction and cannot be made a unit vector.
        EXPECT_EQ((database.*space.setWhole)(KoGePoint3d(1, 2, 3), KoGeVector3d(), KoGeVector3d(0, 1, 0)),
                  Tarn::eBadUCS);
        unchanged();
        imp->setDocumentLock(someoneElsesLock());
        // The axes are good this time, so the lock is the only reason for the refusal.
        EXPECT_EQ((database.*space.setWhole)(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 2, 0), KoGeVector3d(0, 0, 3)),
                  Tarn::eLockViolation);
        // A single axis is refused for the lock before it is looked at.
        EXPECT_EQ((database.*space.setYAxis)(KoGeVector3d()), Tarn::eLockViolation);
        EXPECT_EQ((database.*space.setYAxis)(KoGeVector3d(0, 0, 1)), Tarn::eLockViolation);
        unchanged();
        imp->setDocumentLock(nullptr);
        // The same call with the lock off. The lengths 2 and 3 are removed, and the axes are kept
        // as (0, 1, 0) and (0, 0, 1).
        EXPECT_EQ((database.*space.setWhole)(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 2, 0), KoGeVector3d(0, 0, 3)),
                  Tarn::eOk);
        EXPECT_EQ((database.*space.origin)(), KoGePoint3d(1, 2, 3));
        EXPECT_EQ((database.*space.xAxis)(), KoGeVector3d(0, 1, 0));
        EXPECT_EQ((database.*space.yAxis)(), KoGeVector3d(0, 0, 1));
        EXPECT_EQ((database.*space.orthoView)(), 0);
        // Without the lock the empty axis is judged on its own and refused, and the stored one
        // stays.
        EXPECT_EQ((database.*space.setYAxis)(KoGeVector3d()), Tarn::eBadUCS);
        EXPECT_EQ((database.*space.yAxis)(), KoGeVector3d(0, 0, 1));
        // A single axis is brought to unit length as well: (-4, 0, 0) is kept as (-1, 0, 0).
        EXPECT_EQ((database.*space.setYAxis)(KoGeVector3d(-4, 0, 0)), Tarn::eOk);
        EXPECT_EQ((database.*space.yAxis)(), KoGeVector3d(-1, 0, 0));
    }
    EXPECT_TRUE(reactor.changed.empty());
}

TEST_F(HeaderVariables, SomeChangesTellTheNextSave)
{
    // The variable is 1 in a new database, so this call changes nothing and must not ask for a
    // full save. Neither must the refused call after it.
    EXPECT_EQ(database.setSaveproxygraphics(1), Tarn::eOk);
    EXPECT_FALSE(imp->fullSaveRequired()) << "an unchanged value";
    EXPECT_EQ(database.setSaveproxygraphics(3), Tarn::eOutOfRange);
    EXPECT_FALSE(imp->fullSaveRequired());
    EXPECT_EQ(database.setSaveproxygraphics(0), Tarn::eOk);
    EXPECT_TRUE(imp->fullSaveRequired());

    EXPECT_EQ(database.setIndexctl(0), Tarn::eOk);
    // Setting INDEXCTL to 0 asks for no index work; a value other than 0, here 2, does.
    EXPECT_FALSE(imp->indexUpdateRequested());
    EXPECT_EQ(database.setIndexctl(2), Tarn::eOk);
    EXPECT_TRUE(imp->indexUpdateRequested());

    KoDbObjectId layers;
    ASSERT_EQ(database.getKoDbObjectId(layers, true, KoDbHandle(0x2)), Tarn::eOk);
    // VISRETAIN acts on the layer table, so the header needs a link to one. An id without an
    // object is enough, because the flag is kept in the id's stub.
    kodb::headerOf(&database).setFiledObject(KoDbHeader::FiledObject::kLayerTable, layers);
    // The change of SAVEPROXYGRAPHICS left the request on; it is cleared so that the next check
    // sees the effect of VISRETAIN alone.
    imp->setFullSaveRequired(false);
    EXPECT_EQ(database.setVisretain(false), Tarn::eOk);
    EXPECT_TRUE(imp->fullSaveRequired());
    // The two directions differ: switching off asks for a full save and leaves the layer table
    // alone, switching on marks the table as modified.
    EXPECT_FALSE(layers.stub()->hasFlag(KoDbStub::kModified));
    EXPECT_EQ(database.setVisretain(true), Tarn::eOk);
    EXPECT_TRUE(layers.stub()->hasFlag(KoDbStub::kModified));
}

TEST_F(HeaderVariables, ThePlotStyleOfNewEntitiesIsAKindAndAnId)
{
    // The style named by id must be a place holder of this drawing.
    KoDbObjectId style;
    auto* holder = new KoDbPlaceHolder;
    ASSERT_EQ(database.addKoDbObject(style, holder), Tarn::eOk);
    (void)holder->close();
    // An id of this drawing with no object behind it, so the setter can find no place holder to
    // accept.
    KoDbObjectId missing;
    ASSERT_EQ(database.getKoDbObjectId(missing, true, KoDbHandle(0x91)), Tarn::eOk);
    // A real object of this drawing, but of the wrong class.
    KoDbObjectId table;
    auto* dictionary = new KoDbDictionary;
    ASSERT_EQ(database.addKoDbObject(table, dictionary), Tarn::eOk);
    (void)dictionary->close();
    KoDbDatabase other{false, true};
    KoDbObjectId foreign;
    auto* elsewhere = new KoDbPlaceHolder;
    ASSERT_EQ(other.addKoDbObject(foreign, elsewhere), Tarn::eOk);
    (void)elsewhere->close();
    EXPECT_EQ(database.setCePlotStyleNameId(table), Tarn::eInvalidInput);
    EXPECT_EQ(database.setCePlotStyleNameId(foreign), Tarn::eInvalidInput);
    // Some error is required here, but which one is left open; it comes from an id that does not
    // lead to an object.
    EXPECT_NE(database.setCePlotStyleNameId(missing), Tarn::eOk);
    EXPECT_TRUE(database.cePlotStyleNameId().isNull());

    // Kind 4 is not known and is refused even with a good id. Kind 3 is the one that goes with an
    // id, so a null id is refused there.
    EXPECT_EQ(database.setCePlotStyleName(4, style), Tarn::eInvalidInput);
    EXPECT_EQ(database.setCePlotStyleName(3, KoDbObjectId()), Tarn::eInvalidInput);
    EXPECT_EQ(database.setCePlotStyleName(3, style), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(database.getCePlotStyleNameId(id), 3);
    EXPECT_EQ(id, style);
    // With a kind other than 3 the id is not kept: the call succeeds, and the id reads back as
    // null.
    EXPECT_EQ(database.setCePlotStyleName(1, style), Tarn::eOk);
    EXPECT_EQ(database.getCePlotStyleNameId(id), 1);
    EXPECT_TRUE(id.isNull());
}

TEST_F(HeaderVariables, OwnerLinksRecordTheTablesOfThisDatabaseOnly)
{
    KoDbHeader& header = kodb::headerOf(&database);
    KoDbObjectId none;
    // Three refusals with a code each: a null id, an id of another database, and a drawing that is
    // locked.
    EXPECT_EQ(header.setBlockTable(none), Tarn::eNullObjectPointer);
    KoDbDatabase other{false, true};
    KoDbObjectId foreign;
    ASSERT_EQ(other.getKoDbObjectId(foreign, true, KoDbHandle(0x1)), Tarn::eOk);
    EXPECT_EQ(header.setLayerTable(foreign), Tarn::eWrongDatabase);
    KoDbObjectId own;
    ASSERT_EQ(database.getKoDbObjectId(own, true, KoDbHandle(0x1)), Tarn::eOk);
    EXPECT_EQ(header.setLayerTable(own), Tarn::eOk);
    EXPECT_EQ(header.filedObject(KoDbHeader::FiledObject::kLayerTable), own);
    imp->setDocumentLock(someoneElsesLock());
    EXPECT_EQ(header.setViewTable(own), Tarn::eLockViolation);
    imp->setDocumentLock(nullptr);

    // The index runs up to 2, and 2 stands for the continuous linetype, as the link read below
    // shows. 3 is the first index beyond the end.
    EXPECT_EQ(header.setLinetypeArray(3, own), Tarn::eInvalidIndex);
    EXPECT_EQ(header.setLinetypeArray(2, own), Tarn::eOk);
    EXPECT_EQ(header.filedObject(KoDbHeader::FiledObject::kContinuousLinetype), own);
    // Layer zero is recorded once: with a link in place, a different id is refused.
    EXPECT_EQ(header.setLayerZero(own), Tarn::eOk);
    KoDbObjectId another;
    ASSERT_EQ(database.getKoDbObjectId(another, true, KoDbHandle(0x2)), Tarn::eOk);
    EXPECT_EQ(header.setLayerZero(another), Tarn::eInvalidInput);

    // Each call returns the same shared header, and that header belongs to no database.
    EXPECT_EQ(kodbGetZeroDocDefaultHeader(), kodbGetZeroDocDefaultHeader());
    EXPECT_EQ(kodbGetZeroDocDefaultHeader()->database(), nullptr);
}

// Distance and angle formatting take their units from the drawing named, else from the host's working drawing.
TEST_F(HeaderVariables, FormattingTakesTheUnitsOfTheDrawing)
{
    ASSERT_EQ(database.setLunits(4), Tarn::eOk);
    ASSERT_EQ(database.setLuprec(2), Tarn::eOk);
    ASSERT_EQ(database.setAunits(3), Tarn::eOk);
    ASSERT_EQ(database.setAngbase(0.5), Tarn::eOk);
    ASSERT_EQ(database.setAngdir(true), Tarn::eOk);
    ASSERT_EQ(database.setAuprec(3), Tarn::eOk);
    ASSERT_EQ(database.setUnitmode(1), Tarn::eOk);

    // Read with the drawing named, before the host has a working drawing, so the values can come
    // from nowhere else.
    const kodb::DrawingUnits own = kodb::drawingUnits(&database);
    EXPECT_EQ(own.lunits, 4);
    EXPECT_EQ(own.luprec, 2);
    EXPECT_EQ(own.aunits, 3);
    EXPECT_EQ(own.auprec, 3);
    EXPECT_EQ(own.angbase, 0.5);
    EXPECT_TRUE(own.angdir);
    EXPECT_EQ(own.unitmode, 1);

    EXPECT_EQ(kodb::drawingUnits(nullptr).lunits, kodb::DrawingUnits().lunits); // no working drawing yet
    host.setWorkingDatabase(&database);
    EXPECT_EQ(kodb::drawingUnits(nullptr).lunits, 4);
    // The host outlives the database, so it must not keep the pointer to it.
    host.setWorkingDatabase(nullptr);
}

TEST(HeaderTimes, LocalDatesAreKeptUniversalAndTimersRunBeforeTheyAreRead)
{
    using namespace kodb::platform;
    kodb::test::TestHost host;
    // Noon universal on some day, with local time two hours ahead.
    ScopedTestClock clock(fileTimeFromUnix(1700000000 - 1700000000 % 86400 + 12 * 3600, 0), 120);
    KoDbDatabase database(true, true);
    KoDbHeader& header = kodb::headerOf(&database);

    KoDbDate local;
    local.setDate(3, 4, 2021);
    local.setTime(10, 30, 0, 0);
    ASSERT_EQ(header.setTdlCreate(local), Tarn::eOk);
    // 10:30 local time less the two hours of the zone is 8:30 universal. The getter for local time
    // adds them again.
    EXPECT_EQ(header.value(kodb::HeaderKey::kTducreate).date().hour(), 8) << "kept in universal time";
    EXPECT_EQ(header.tdlCreate().hour(), 10);
    EXPECT_EQ(header.tdlCreate().minute(), 30);
    ASSERT_EQ(header.setTdlUpdate(local), Tarn::eOk);
    EXPECT_EQ(header.value(kodb::HeaderKey::kTduupdate).date().hour(), 8);
    EXPECT_EQ(header.tdlUpdate().day(), 4);

    KoDbDate zero;
    // Both timers start from zero at the present moment of the test clock, so the readings below
    // are the time that the clock is moved on.
    ASSERT_EQ(header.setTddInZsf(zero), Tarn::eOk);
    ASSERT_EQ(header.setTddUsrTimer(zero), Tarn::eOk);
    // The clock counts in steps of 100 nanoseconds, 10000000 to the second, so this is 90 seconds
    // and the timers read 1:30.
    advanceTestClock(90ull * 10000000ull); // a minute and a half
    EXPECT_EQ(header.tddInZsf().minute(), 1);
    EXPECT_EQ(header.tddInZsf().second(), 30);
    EXPECT_EQ(header.tddUsrTimer().second(), 30) << "the user timer runs while USRTIMER is on";
    advanceTestClock(5ull * 10000000ull);
    EXPECT_EQ(database.tdinzsf().second(), 35) << "the drawing's getter counts up to now as well";
    EXPECT_EQ(database.tdusrtimer().second(), 35);
    // Switched off after 90 + 5 = 95 seconds, so the user timer stops at 1:35.
    ASSERT_EQ(database.setUsrtimer(false), Tarn::eOk);
    advanceTestClock(60ull * 10000000ull);
    EXPECT_EQ(header.tddUsrTimer().minute(), 1) << "and stands while it is off";
    EXPECT_EQ(database.tdusrtimer().second(), 35);
    // The editing time does not depend on USRTIMER: 95 + 60 = 155 seconds, or 2:35.
    EXPECT_EQ(header.tddInZsf().minute(), 2);
}

// Every numeric variable, driven by the table: a new value that its check takes is stored, announced under the
// variable's name (unless the row says otherwise), recorded for undo (likewise), and the replay of what was
// recorded gives the first value back.
TEST_F(HeaderVariables, EveryNumericVariableIsAnnouncedRecordedAndUndone)
{
    kodb::test::RecordingUndoController controller(database);
    database.disableUndoRecording(false);
    KoDbHeader& header = kodb::headerOf(&database);
    // Set apart by their Parts: TILEMODE switches spaces and is never recorded; the coordinate systems and the
    // menu are stored without the protocol.
    const std::u16string apart[] = {u"TILEMODE", u"UCSORTHOVIEW", u"PUCSORTHOVIEW", u"UCSORTHOREF", u"PUCSORTHOREF"};
    // Counts the variables that were really tried. Without the lower limit at the end, a loop that
    // skipped everything would pass.
    std::size_t tried = 0;
    for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i) {
        const auto key = static_cast<HeaderKey>(i);
        const kodb::HeaderVariable& row = kodb::headerVariable(key);
        const bool integer = row.type == kodb::HeaderType::kBool || row.type == kodb::HeaderType::kByte ||
                             row.type == kodb::HeaderType::kShort || row.type == kodb::HeaderType::kInt;
        // Takes the numeric rows only, without those that a database cannot set because they
        // belong to the host.
        if ((!integer && row.type != kodb::HeaderType::kReal) ||
            (row.flags & (kodb::kHostNotApplicable | kodb::kHostNotImplemented)) ||
            std::find(std::begin(apart), std::end(apart), std::u16string(row.name)) != std::end(apart))
            continue;
        const HeaderValue first = header.value(key);
        // The first neighbour of the value that the variable's check takes.
        std::optional<HeaderValue> next;
        // Several steps are needed because a value may stand at its limit or belong to a set with
        // gaps: SORTENTS starts at 127, 128 is refused, and the step of -1 gives 126. For an
        // integer the step 0.5 is cut to 0 and the candidate dropped as unchanged.
        for (const double step : {1.0, -1.0, 2.0, 0.5, 10.0}) {
            HeaderValue candidate = HeaderValue::ofReal(first.real[0] + step);
            // A switch has only one other value, so the step plays no part.
            if (row.type == kodb::HeaderType::kBool)
                candidate = HeaderValue::ofInt(first.integer != 0 ? 0 : 1);
            else if (integer)
                candidate = HeaderValue::ofInt(first.integer + static_cast<std::int32_t>(step));
            if (!candidate.equals(first, row.type) && kodb::checkHeaderValue(key, candidate) == Tarn::eOk) {
                next = candidate;
                break;
            }
        }
        if (!next)
            continue;
        ++tried;
        // Cleared for each variable, so that what follows belongs to this change alone.
        reactor.changed.clear();
        controller.records.clear();
        ASSERT_EQ(header.setValue(key, *next), Tarn::eOk) << narrow(row.name);
        // Some variables keep only part of what they are given (HIDETEXT its low bit): the value changed.
        EXPECT_FALSE(header.value(key).equals(first, row.type)) << narrow(row.name);
        // Looks for the name among all that were announced instead of comparing the list, since a
        // setter may change and announce a related variable too, as DIMLIM does with DIMTOL.
        const bool announced = std::find(reactor.changed.begin(), reactor.changed.end(), std::u16string(row.name)) !=
                               reactor.changed.end();
        EXPECT_EQ(announced, !(row.flags & kodb::kNoNotify)) << narrow(row.name);
        EXPECT_EQ(controller.records.empty(), (row.flags & kodb::kNoUndo) != 0) << narrow(row.name);
        const auto recorded = std::move(controller.records);
        controller.records.clear();
        // A setter that touches related variables may leave several records, which have to be
        // undone from last to first.
        for (auto record = recorded.rbegin(); record != recorded.rend(); ++record)
            EXPECT_EQ(kodb::test::RecordingUndoController::replay(&database, *record), Tarn::eOk) << narrow(row.name);
        // A variable without a record cannot be undone, and it keeps its new value for the rest of
        // the loop.
        if (!recorded.empty()) {
            EXPECT_TRUE(header.value(key).equals(first, row.type)) << narrow(row.name) << " is undone";
        }
    }
    EXPECT_GT(tried, 150u);
}

// Every variable whose value is an id, a text, a point, a vector, a colour, a date or one of the named kinds, driven
// by the table as the numbers are: a value that the variable takes is stored, announced under its name, recorded
// for undo, and the replay of the record gives the first value back. An id variable is given, from the objects of
// its own drawing, the first that it takes.
TEST(HeaderVariablesOfEveryKind, AreAnnouncedRecordedAndUndone)
{
    kodb::test::TestHost host;
    // Made with the default drawing, so that the id variables have tables, records and styles to
    // choose from.
    KoDbDatabase database(true, true);
    kodb::test::HeaderReactor reactor;
    database.addReactor(&reactor);
    kodb::test::RecordingUndoController controller(database);
    database.disableUndoRecording(false);
    KoDbHeader& header = kodb::headerOf(&database);

    // A second table style, for the current one to change to.
    {
        KoDbDictionary* styles = nullptr;
        ASSERT_EQ(database.getTableStyleDictionary(styles, KoDb::kForWrite), Tarn::eOk);
        KoDbObjectId styleId;
        auto* style = new KoDbTableStyle;
        ASSERT_EQ(styles->setAt(u"Second", style, styleId), Tarn::eOk);
        (void)style->close();
        (void)styles->close();
    }
    // And a second multileader style.
    {
        KoDbDictionary* styles = nullptr;
        ASSERT_EQ(database.getMLeaderStyleDictionary(styles, KoDb::kForWrite), Tarn::eOk);
        KoDbObjectId styleId;
        auto* style = new KoDbMLeaderStyle;
        ASSERT_EQ(styles->setAt(u"Second", style, styleId), Tarn::eOk);
        (void)style->close();
        (void)styles->close();
    }
    std::vector<KoDbObjectId> objects;
    // The seed is the next handle to be given out, so the handles in use lie below it.
    const std::uint64_t seed = database.handseed().value();
    for (std::uint64_t handle = 1; handle < seed; ++handle) {
        KoDbObjectId id;
        // The flag is false here: asking must not make ids for unused handles, which would have no
        // object behind them.
        if (database.getKoDbObjectId(id, false, KoDbHandle(handle)) == Tarn::eOk && !id.isErased())
            objects.push_back(id);
    }
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    KoCmColor green;
    ASSERT_EQ(green.setRGB(0, 200, 0), Tarn::eOk);

    // Lists the values to try for a variable, in order of preference. It may include the present
    // value, which the loop below skips, and values that the variable refuses.
    const auto candidatesOf = [&](HeaderKey key, const HeaderValue& first) {
        const kodb::HeaderVariable& row = kodb::headerVariable(key);
        std::vector<HeaderValue> candidates;
        switch (row.type) {
        case kodb::HeaderType::kPoint2d:
        case kodb::HeaderType::kPoint3d:
            // The steps go up in x and z and down in y. At 1e20, where EXTMIN starts, neighbouring
            // doubles are 16384 apart, so adding 1.0 gives the same number again.
            for (const double step : {1.0, -0.5, 0.25})
                candidates.push_back(
                    HeaderValue::ofPoint(first.real[0] + step, first.real[1] - step, first.real[2] + step));
            candidates.push_back(HeaderValue::ofPoint(1.5, -2.5, 3.5)); // for points far out, where a step is lost
            break;
        case kodb::HeaderType::kVector3d:
            // Two unit vectors, so a variable that already holds one of them can take the other.
            candidates.push_back(HeaderValue::ofPoint(0, 0, -1));
            candidates.push_back(HeaderValue::ofPoint(1, 0, 0));
            break;
        case kodb::HeaderType::kString:
            // Longer text suits free text, "Standard" suits a variable that must name something
            // that exists, and empty text suits one that can only be cleared.
            candidates.push_back(HeaderValue::ofText((first.text + u"X").c_str()));
            candidates.push_back(HeaderValue::ofText(u"Standard"));
            candidates.push_back(HeaderValue::ofText(u""));
            break;
        case kodb::HeaderType::kColor:
            candidates.push_back(HeaderValue::ofColor(first.color == red ? green : red));
            break;
        case kodb::HeaderType::kDate: {
            KoDbDate date;
            date.setDate(5, 6, 2020);
            date.setTime(7, 8, 9, 0);
            candidates.push_back(HeaderValue::ofDate(date));
            break;
        }
        case kodb::HeaderType::kObjectId:
            // Every live object is offered, and the setter decides which class it wants.
            for (const KoDbObjectId id : objects)
                candidates.push_back(HeaderValue::ofId(id));
            break;
        default:
            // The named kinds can have wide gaps between their numbers, so ten steps are tried
            // here against five for the plain numbers.
            for (const std::int32_t step : {1, -1, 2, 3, 5, 10, 13, 20, 25, 30})
                candidates.push_back(HeaderValue::ofInt(first.integer + step));
            break;
        }
        return candidates;
    };

    const kodb::HeaderType numeric[] = {kodb::HeaderType::kBool, kodb::HeaderType::kByte, kodb::HeaderType::kShort,
                                        kodb::HeaderType::kInt, kodb::HeaderType::kReal};
    std::size_t tried = 0;
    std::size_t ids = 0, texts = 0, points = 0, colours = 0;
    std::vector<std::string> untried;
    for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i) {
        const auto key = static_cast<HeaderKey>(i);
        const kodb::HeaderVariable& row = kodb::headerVariable(key);
        if (std::find(std::begin(numeric), std::end(numeric), row.type) != std::end(numeric) ||
            (row.flags & (kodb::kHostNotApplicable | kodb::kHostNotImplemented)))
            continue;
        const HeaderValue first = header.value(key);
        bool done = false;
        for (const HeaderValue& candidate : candidatesOf(key, first)) {
            if (candidate.equals(first, row.type))
                continue;
            reactor.changed.clear();
            controller.records.clear();
            // The setter itself is the test here, not checkHeaderValue, because the setter is what
            // has to find the object behind an id.
            if (header.setValue(key, candidate) != Tarn::eOk) {
                // A refused value changes nothing and records nothing.
                EXPECT_TRUE(header.value(key).equals(first, row.type)) << narrow(row.name);
                EXPECT_TRUE(controller.records.empty()) << narrow(row.name);
                continue;
            }
            if (header.value(key).equals(first, row.type))
                continue; // kept as it was: the variable takes only part of what it is given
            done = true;
            ++tried;
            // Each comparison adds 0 or 1, so the counters tell how many variables of a kind were
            // changed.
            ids += row.type == kodb::HeaderType::kObjectId;
            texts += row.type == kodb::HeaderType::kString;
            points += row.type == kodb::HeaderType::kPoint2d || row.type == kodb::HeaderType::kPoint3d ||
                      row.type == kodb::HeaderType::kVector3d;
            colours += row.type == kodb::HeaderType::kColor;
            const bool announced = std::find(reactor.changed.begin(), reactor.changed.end(),
                                             std::u16string(row.name)) != reactor.changed.end();
            EXPECT_EQ(announced, !(row.flags & kodb::kNoNotify)) << narrow(row.name);
            EXPECT_EQ(controller.records.empty(), (row.flags & kodb::kNoUndo) != 0) << narrow(row.name);
            const auto recorded = std::move(controller.records);
            controller.records.clear();
            for (auto record = recorded.rbegin(); record != recorded.rend(); ++record)
                EXPECT_EQ(kodb::test::RecordingUndoController::replay(&database, *record), Tarn::eOk)
                    << narrow(row.name);
            if (!recorded.empty()) {
                EXPECT_TRUE(header.value(key).equals(first, row.type)) << narrow(row.name) << " is undone";
            }
            // One accepted value is enough for a variable; the remaining candidates are left out.
            break;
        }
        if (!done)
            untried.push_back(narrow(row.name));
    }
    // Joins the names into one message, so that a single run shows all the variables that took no
    // value.
    std::string left;
    for (const std::string& name : untried)
        left += name + " ";
    EXPECT_TRUE(untried.empty()) << "no value taken: " << left;
    // The lower limits, in all and by kind, make sure that the loop did not pass by skipping rows.
    EXPECT_GT(tried, 80u);
    EXPECT_GT(ids, 10u);
    EXPECT_GT(texts, 5u);
    EXPECT_GT(points, 10u);
    EXPECT_GT(colours, 0u);
    // There is no fixture here to do it, and the reactor goes before the database.
    database.removeReactor(&reactor);
}

TEST(TheWorkingDrawing, KeepsTheTextSizeWithItsCurrentStyleOnceTheSizeIsTaken)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, false};
    host.setWorkingDatabase(&database);
    // Opens the current text style for reading and returns the size it remembers, or -1.0, which
    // no check below expects, if it does not open. The style is closed again each time, so that
    // the next setter can open it for writing.
    const auto priorSize = [&] {
        KoDbTextStyleTableRecord* style = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(style, database.textstyle(), KoDb::kForRead), Tarn::eOk);
        const double size = style ? style->priorSize() : -1.0;
        if (style)
            (void)style->close();
        return size;
    };
    ASSERT_EQ(database.setTextsize(3.0), Tarn::eOk);
    EXPECT_EQ(priorSize(), 3.0);

    // A negative size is taken; the style keeps it without its sign.
    EXPECT_EQ(database.setTextsize(-2.5), Tarn::eOk);
    EXPECT_EQ(priorSize(), 2.5);
    // The variable loses the sign as well, not only the style's copy.
    EXPECT_EQ(database.textsize(), 2.5);

    // Zero is refused for its value, and 7.0 below only for the lock. The style may be written
    // only after both checks have passed.
    EXPECT_EQ(database.setTextsize(0.0), Tarn::eInvalidInput);
    KoDbImpDatabase::of(&database)->setDocumentLock(someoneElsesLock());
    EXPECT_EQ(database.setTextsize(7.0), Tarn::eLockViolation);
    KoDbImpDatabase::of(&database)->setDocumentLock(nullptr);
    EXPECT_EQ(priorSize(), 2.5) << "a refused size leaves the style as it was";

    // The document may hold DIMSHO of its working drawing for a while.
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    ASSERT_NE(globals, nullptr);
    globals->setDimshoLock(1);
    // The hold on DIMSHO applies to the host's working drawing. The same call succeeds below with
    // the hold still on, because the database is no longer the working one.
    EXPECT_EQ(database.setDimsho(false), Tarn::eIsReading);
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(database.setDimsho(false), Tarn::eOk);
    globals->setDimshoLock(0);
}

TEST(CurrentTableStyle, AnsweringTheStoredStyleAndTheLockComeBeforeTheStyleIsProved)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, false};
    const KoDbObjectId current = database.tablestyle();
    ASSERT_FALSE(current.isNull());
    kodb::test::HeaderReactor reactor;
    database.addReactor(&reactor);
    // The stored style is answered at once, without a notification.
    EXPECT_EQ(database.setTablestyle(current), Tarn::eOk);
    EXPECT_TRUE(reactor.changed.empty());

    // On a drawing that may not be changed, an id that is no table style is refused for the lock.
    KoDbImpDatabase::of(&database)->setDocumentLock(someoneElsesLock());
    // Layer zero is a real object of this drawing but no table style. While the lock is on, the
    // class of the object is not the reason given.
    EXPECT_EQ(database.setTablestyle(database.layerZero()), Tarn::eLockViolation);
    KoDbImpDatabase::of(&database)->setDocumentLock(nullptr);
    // With the lock off the same id gets as far as the check of its class and is refused for that.
    EXPECT_EQ(database.setTablestyle(database.layerZero()), Tarn::eNotThatKindOfClass);
    EXPECT_TRUE(reactor.changed.empty());
    database.removeReactor(&reactor);
}

TEST_F(HeaderVariables, SettersThatDoMoreThanStore)
{
    // A view category is a symbol name of fewer than 256 characters; empty leaves it unset.
    EXPECT_EQ(database.setDefaultViewCategory(std::u16string(256, u'a').c_str()), Tarn::eStringTooLong);
    EXPECT_EQ(database.setDefaultViewCategory(u"bad<name"), Tarn::eInvalidInput);
    EXPECT_EQ(database.setDefaultViewCategory(u"Elevations"), Tarn::eOk);
    EXPECT_EQ(database.setDefaultViewCategory(u""), Tarn::eOk);
    // Two entries, for the two accepted calls; the text that was too long and the name with a
    // forbidden character left none.
    EXPECT_EQ(reactor.changed, (std::vector<std::u16string>{u"DEFAULTVIEWCATEGORY", u"DEFAULTVIEWCATEGORY"}));

    // The stamps and the unit names are stored without notifications.
    reactor.changed.clear();
    KoDbHeader& header = kodb::headerOf(&database);
    HeaderValue late = HeaderValue::ofInt(2460000);
    // One day has 86400000 milliseconds, so this time runs 5 past midnight of the next day. The
    // setter carries the day over: 2460000 becomes 2460001, with 5 milliseconds left.
    late.milliseconds = 86400000 + 5;
    ASSERT_EQ(header.setValue(HeaderKey::kTduupdate, late), Tarn::eOk);
    EXPECT_EQ(database.tduupdate().julianDay(), 2460001);
    EXPECT_EQ(database.tduupdate().msecsPastMidnight(), 5);
    EXPECT_EQ(database.setUnleni(u"mm"), Tarn::eOk);
    EXPECT_EQ(database.setCyclekeep(7), Tarn::eOk);
    EXPECT_TRUE(reactor.changed.empty());

    // A base coordinate system whose record no longer opens reads as none.
    KoDbObjectId missing;
    ASSERT_EQ(database.getKoDbObjectId(missing, true, KoDbHandle(0x77)), Tarn::eOk);
    ASSERT_EQ(database.setUcsBase(missing), Tarn::eOk);
    // The setter took the id without opening its record, and the header still holds it. It is the
    // getter that tries the record and answers null, so the raw value has to be read to see the
    // id.
    EXPECT_EQ(header.value(HeaderKey::kUcsbase).id, missing);
    EXPECT_TRUE(database.ucsBase().isNull());

    // Origins of the orthographic views; a view that is none of them reads as the right view.
    database.setWorldUcsBaseOrigin(KoGePoint3d(6, 6, 6), 6);
    database.setWorldUcsBaseOrigin(KoGePoint3d(9, 9, 9), 0);
    // The 9s were given for view 0 and dropped; reading view 0 falls back to the right view,
    // number 6, with its 6s.
    EXPECT_EQ(database.worldUcsBaseOrigin(0), KoGePoint3d(6, 6, 6));
    EXPECT_EQ(database.worldUcsBaseOrigin(6), KoGePoint3d(6, 6, 6));
    std::int16_t view = -1;
    // View 0 stands for a free coordinate system: the answer is false, and the argument is still
    // filled, with 0 in place of the -1.
    EXPECT_FALSE(database.isUcsOrthographic(view));
    EXPECT_EQ(view, 0);
    ASSERT_EQ(database.setPucsOrthoView(3), Tarn::eOk);
    EXPECT_TRUE(database.isPucsOrthographic(view));
    EXPECT_EQ(view, 3);
}

// A weight finds the first index that holds it (by layer: the second of its two), and a weight outside the table
// finds none.
TEST(LineWeightTable, AWeightFindsItsFirstIndex)
{
    const struct
    {
        std::int32_t weight;
        // 255 means that the weight is not in the table.
        std::uint8_t index;
    } cases[] = {{0, 0},
                 {5, 1},
                 {13, 3},
                 {106, 18},
                 {211, 23},
                 {-1, 29},
                 {-2, 30},
                 {-3, 31},
                 {1, 255},
                 {212, 255},
                 {-4, 255},
                 {300, 255},
                 {std::numeric_limits<std::int32_t>::min(), 255},
                 {24, 255},
                 {210, 255},
                 {std::numeric_limits<std::int32_t>::max(), 255}};
    // The largest and smallest integers are included so that a lookup which computes with the
    // weight before checking its range is caught.
    for (const auto& c : cases)
        EXPECT_EQ(kodb::lineWeightIndex(c.weight), c.index) << c.weight;
    // The first 24 entries are the real weights, each held once, so going from index to weight and
    // back must give the same index.
    for (std::uint32_t index = 0; index < 24; ++index)
        EXPECT_EQ(kodb::lineWeightIndex(kodb::lineWeightAt(index)), index);
}
