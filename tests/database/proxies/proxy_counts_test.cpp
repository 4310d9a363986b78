/*
 * Checks the array that counts proxies by application, and how a proxy regains its real class from
 * extended data. For the counts, a class number leads through the drawing's class map to an
 * application name, which picks the entry, and the kind picks one of its four counters. The array
 * keeps its state from call to call, so the order of the calls within a test matters. The last
 * test instead gives a proxy a round-trip block and has it resolve the class named there.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/proxies/proxy_counts.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zsf_zombie_guts.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/proxies/class_map.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

// A drawing whose classes section named classes of three applications, two of which differ only in case.
struct Classes
{
    Classes()
    {
        KoRxClassDictionary& map = kodb::classMapOf(database);
        EXPECT_EQ(map.registerFileClass(500, u"PxGear", u"PXGEAR", u"Gears", false, true, 0x2), Tarn::eOk);
        EXPECT_EQ(map.registerFileClass(501, u"PxCog", u"PXCOG", u"Gears", false, false, 0x1), Tarn::eOk);
        EXPECT_EQ(map.registerFileClass(502, u"PxWheel", u"PXWHEEL", u"gears", false, true, 0x0), Tarn::eOk);
    }
    // Declared before the database, so that the host is made first and goes last.
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
};

TEST(ProxyCounts, ProxiesOfOneApplicationShareAnEntryCountedByKind)
{
    Classes classes;
    KoDbZombieArray counts;
    // 500 and 501 both name "Gears" and share the first entry, with kinds 3 and 0. 502 names
    // "gears" and opens a second one, since names are compared with their case.
    counts.addProxyObject(500, &classes.database, 3);
    counts.addProxyObject(501, &classes.database, 0);
    counts.addProxyObject(502, &classes.database, 1);
    counts.addProxyObject(999, &classes.database, 0); // no record: not counted
    counts.addProxyObject(500, &classes.database, 4); // no such kind
    ASSERT_EQ(counts.length(), 2);
    const KoDbAppProxyInfo& gears = *counts[0];
    EXPECT_EQ(gears.appName, u"Gears");
    // Class name, number and flags are those of the class counted first, 500; adding 501 with
    // flags 0x1 changes none of them.
    EXPECT_EQ(gears.className, u"PxGear");
    EXPECT_EQ(gears.classNumber, 500u);
    EXPECT_EQ(gears.proxyFlags, 0x2u);
    EXPECT_EQ(std::u16string(gears.name), u"Gears");
    EXPECT_EQ((std::vector<std::uint32_t>(gears.counts, gears.counts + 4)), (std::vector<std::uint32_t>{1, 0, 0, 1}));
    EXPECT_EQ(counts[1]->appName, u"gears");
    EXPECT_EQ(counts[2], nullptr);

    // An entry stays while any of its counts does, and goes with the last.
    counts.removeProxyObject(501, &classes.database, 0);
    ASSERT_EQ(counts.length(), 2);
    EXPECT_EQ((std::vector<std::uint32_t>(counts[0]->counts, counts[0]->counts + 4)),
              (std::vector<std::uint32_t>{0, 0, 0, 1}));
    // A kind or a class number that was not counted on the way in is ignored on the way out as
    // well.
    counts.removeProxyObject(500, &classes.database, 4);
    counts.removeProxyObject(999, &classes.database, 3);
    EXPECT_EQ(counts.length(), 2);
    counts.removeProxyObject(500, &classes.database, 3);
    ASSERT_EQ(counts.length(), 1);
    EXPECT_EQ(counts[0]->appName, u"gears");
}

TEST(ProxyCounts, NothingIsCountedWhileSuspended)
{
    Classes classes;
    KoDbZombieArray counts;
    counts.setSuspended(true);
    counts.addProxyObject(500, &classes.database, 0);
    EXPECT_EQ(counts.length(), 0);
    counts.setSuspended(false);
    counts.addProxyObject(500, &classes.database, 0);
    // Suspension holds back removals too, so the entry counted just before remains.
    counts.setSuspended(true);
    counts.removeProxyObject(500, &classes.database, 0);
    EXPECT_EQ(counts.length(), 1);
    // Indices outside the array are ignored.
    counts.remove(-1);
    counts.remove(5);
    EXPECT_EQ(counts.length(), 1);
    counts.removeAllEntries();
    EXPECT_EQ(counts.length(), 0);
}

} // namespace

namespace {

// The proxy starts with real class 500 and the block repeats that number, but the reference
// "cn:PxCog" behind it decides, and the proxy ends with 501, the number of PxCog in this drawing.
TEST(ProxyRoundTripData, ANameReferenceAfterTheBlockSettlesTheRealClass)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoRxClassDictionary& map = kodb::classMapOf(database);
    ASSERT_EQ(map.registerFileClass(500, u"PxGear", u"PXGEAR", u"Gears", false, false, 0x1), Tarn::eOk);
    ASSERT_EQ(map.registerFileClass(501, u"PxCog", u"PXCOG", u"Gears", false, false, 0x1), Tarn::eOk);
    auto* proxy = new KoDbZombieObject;
    auto guts = std::make_unique<KoDbZsfZombieGuts>();
    guts->setRealClassNumber(500);
    proxy->setGuts(std::move(guts));
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, proxy), Tarn::eOk);
    // The second 1071 value packs two numbers into one word: 27 in the low 16 bits and 53 in the
    // high, 53 * 65536 + 27 = 3473435.
    resbuf* data = koutBuildList(1001, u"TARN", 1000, u"TarnProxyRoundTripData", 1071, 500, 1071, 27 | (53 << 16), 1070,
                                 0, 1000, u"KoRTZtxName", 1000, u"cn:PxCog", RTNONE);
    // The status is kept so that the list is released before a failed assertion can leave the
    // test.
    const Tarn::ErrorStatus set = proxy->setXData(data);
    (void)koutRelRb(data);
    ASSERT_EQ(set, Tarn::eOk);
    EXPECT_EQ(proxy->restoreRealClass(), Tarn::eOk);
    EXPECT_EQ(proxy->guts()->realClassNumber(), 501u);
    // The whole block went, its name included.
    resbuf* left = proxy->xData(u"TARN");
    // No list at all, or a lone first item with nothing behind it, both mean that no data are
    // left.
    EXPECT_TRUE(!left || !left->rbnext);
    (void)koutRelRb(left);
    EXPECT_EQ(proxy->close(), Tarn::eOk);
}

} // namespace
