// Extended data names its applications through the registered-application table.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/legacy_xdata.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/id_ref_queue.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/xdata.h"
#include "support/test_host.h"
#include "support/thread_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

class Plain : public KoDbObject
{};

// A chain built item by item; the test owns it.
class Chain
{
public:
    ~Chain() { koutRelRb(mHead); }
    Chain& text(std::int16_t code, const char16_t* value)
    {
        resbuf* node = add(code);
        EXPECT_EQ(koutNewString(value, node->resval.rstring), Tarn::eOk);
        return *this;
    }
    Chain& integer(std::int16_t value)
    {
        add(1070)->resval.rint = value;
        return *this;
    }
    Chain& real(double value)
    {
        add(1040)->resval.rreal = value;
        return *this;
    }
    Chain& point(double x, double y, double z)
    {
        resbuf* node = add(1010);
        node->resval.rpoint[0] = x;
        node->resval.rpoint[1] = y;
        node->resval.rpoint[2] = z;
        return *this;
    }
    const resbuf* head() const { return mHead; }

private:
    resbuf* add(std::int16_t code)
    {
        resbuf* node = koutNewRb(code);
        (mTail ? mTail->rbnext : mHead) = node;
        mTail = node;
        return node;
    }
    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
};

// The chain as text, one item per line, for comparing whole chains.
std::u16string describe(resbuf* chain)
{
    std::u16string out;
    for (const resbuf* item = chain; item; item = item->rbnext) {
        out += std::u16string(u"#") + char16_t(u'0' + item->restype % 100 / 10) + char16_t(u'0' + item->restype % 10);
        switch (item->restype) {
        case 1000:
        case 1001:
        case 1002:
        case 1005: out += u" " + std::u16string(item->resval.rstring); break;
        case 1070: out += u" i" + std::u16string(1, char16_t(u'0' + item->resval.rint)); break;
        case 1040: out += item->resval.rreal == 2.5 ? u" 2.5" : u" ?"; break;
        case 1010: out += item->resval.rpoint[2] == 3.0 ? u" (1,2,3)" : u" ?"; break;
        default: out += u" ?"; break;
        }
        out += u"\n";
    }
    koutRelRb(chain);
    return out;
}

struct Drawing
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    Plain* object = new Plain;

    Drawing()
    {
        EXPECT_TRUE(registerAppID(&database, u"Survey"));
        EXPECT_TRUE(registerAppID(&database, u"Roads"));
        EXPECT_EQ(database.addKoDbObject(object), Tarn::eOk);
    }
    ~Drawing() { EXPECT_EQ(object->close(), Tarn::eOk); }
};

} // namespace

TEST(ExtendedData, RoundTripsEachKindOfItemByApplicationName)
{
    Drawing drawing;
    Chain chain;
    chain.text(1001, u"survey").text(1000, u"peg").text(1002, u"{POLY").integer(7).text(1002, u"}").real(2.5);
    chain.point(1, 2, 3).text(1005, u"1a2B").text(1001, u"ROADS");
    ASSERT_EQ(drawing.object->setXData(chain.head()), Tarn::eOk);
    EXPECT_TRUE(drawing.object->isModifiedXData());
    EXPECT_EQ(describe(drawing.object->xData()),
              u"#01 Survey\n#00 peg\n#02 {POLY\n#70 i7\n#02 }\n#40 2.5\n#10 (1,2,3)\n#05 1A2B\n");
    EXPECT_EQ(describe(drawing.object->xData(u"SURVEY")).substr(0, 11), u"#01 Survey\n");
    EXPECT_EQ(drawing.object->xData(u"Roads"), nullptr); // the name alone at the end left no data
    EXPECT_EQ(drawing.object->xData(u"Unknown"), nullptr);
}

TEST(ExtendedData, RefusedChainsLeaveThePreviousData)
{
    Drawing drawing;
    Chain first;
    first.text(1001, u"Survey").integer(1);
    ASSERT_EQ(drawing.object->setXData(first.head()), Tarn::eOk);

    Chain unregistered;
    unregistered.text(1001, u"Survey").integer(2).text(1001, u"Nobody").integer(3);
    EXPECT_EQ(drawing.object->setXData(unregistered.head()), Tarn::eRegappIdNotFound);
    Chain badControl;
    badControl.text(1001, u"Survey").text(1002, u"[");
    EXPECT_EQ(drawing.object->setXData(badControl.head()), Tarn::eInvalidInput);
    Chain badHandle;
    badHandle.text(1001, u"Survey").text(1005, u"12G");
    EXPECT_EQ(drawing.object->setXData(badHandle.head()), Tarn::eInvalidInput);
    Chain noApplication;
    noApplication.integer(4);
    EXPECT_EQ(drawing.object->setXData(noApplication.head()), Tarn::eBadZtxSequence);
    Chain tooLarge;
    tooLarge.text(1001, u"Survey");
    const std::u16string big(250, u'x');
    for (int i = 0; i < 40; ++i) // 40 strings of 250 characters count 503 bytes each: beyond the limit of 16383
        tooLarge.text(1000, big.c_str());
    EXPECT_EQ(drawing.object->setXData(tooLarge.head()), Tarn::eXdataSizeExceeded);

    EXPECT_EQ(describe(drawing.object->xData()), u"#01 Survey\n#70 i1\n");

    // Another application's data is added beside the first; naming one alone at the end removes it.
    Chain second;
    second.text(1001, u"Roads").integer(5);
    ASSERT_EQ(drawing.object->setXData(second.head()), Tarn::eOk);
    // A refused chain leaves the blocks in their order too, whichever it named before it failed.
    for (const char16_t* named : {u"Survey", u"Roads"}) {
        SCOPED_TRACE(named == std::u16string(u"Survey") ? "Survey first" : "Roads first");
        Chain refused;
        refused.text(1001, named).integer(6).text(1001, u"Nobody").integer(7);
        EXPECT_EQ(drawing.object->setXData(refused.head()), Tarn::eRegappIdNotFound);
        EXPECT_EQ(describe(drawing.object->xData()), u"#01 Survey\n#70 i1\n#01 Roads\n#70 i5\n");
    }
    Chain removal;
    removal.text(1001, u"Survey");
    ASSERT_EQ(drawing.object->setXData(removal.head()), Tarn::eOk);
    EXPECT_EQ(describe(drawing.object->xData()), u"#01 Roads\n#70 i5\n");
}

// An application named twice in one chain keeps only its last data, placed where it was named last; so it is
// among a few applications and among many.
TEST(ExtendedData, AnApplicationNamedTwiceKeepsItsLastData)
{
    for (const int count : {2, 20}) {
        SCOPED_TRACE(count);
        Drawing drawing;
        std::vector<std::u16string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(u"Layer" + std::u16string(1, char16_t(u'A' + i)));
            ASSERT_TRUE(registerAppID(&drawing.database, names.back().c_str()));
        }
        // As the description writes an integer: one character from '0' on.
        const auto item = [&names](int name, int value) {
            return u"#01 " + names[static_cast<std::size_t>(name)] + u"\n#70 i" + char16_t(u'0' + value) + u"\n";
        };
        Chain chain;
        std::u16string expected;
        for (int i = 0; i < count; ++i) {
            chain.text(1001, names[static_cast<std::size_t>(i)].c_str()).integer(static_cast<std::int16_t>(i));
            if (i != 1)
                expected += item(i, i);
        }
        chain.text(1001, names[1].c_str()).integer(40);
        expected += item(1, 40);
        ASSERT_EQ(drawing.object->setXData(chain.head()), Tarn::eOk);
        EXPECT_EQ(describe(drawing.object->xData()), expected);
    }
}

// A copy filer that keeps, for each object filed through it, the ids that its extended data hand over.
class HandOverFiler : public KoDbZsfCopyFiler
{
public:
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override
    {
        std::vector<KoDbObjectId>& ids = handed.emplace_back();
        for (const KoDbIdRefQueue::Reference& reference : queue.references())
            ids.push_back(reference.id);
        return Tarn::eOk;
    }
    std::vector<std::vector<KoDbObjectId>> handed;
};

// Objects filed one after another hand over the references their own extended data name, none of another's.
TEST(ExtendedData, EachObjectHandsOverOnlyTheReferencesItsDataName)
{
    Drawing drawing;
    std::vector<KoDbObjectId> ids{drawing.object->objectId()};
    std::vector<Plain*> objects{drawing.object};
    for (int i = 0; i < 2; ++i) {
        objects.push_back(new Plain);
        ASSERT_EQ(drawing.database.addKoDbObject(objects.back()), Tarn::eOk);
        ids.push_back(objects.back()->objectId());
    }
    // Each names the next by its handle.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        char16_t handle[KoDbHandle::kTextCapacity] = {};
        ids[(i + 1) % ids.size()].handle().getIntoAsciiBuffer(handle);
        Chain chain;
        chain.text(1001, u"Survey").text(1005, handle);
        ASSERT_EQ(objects[i]->setXData(chain.head()), Tarn::eOk);
    }
    HandOverFiler filer;
    for (Plain* object : objects)
        ASSERT_EQ(object->zsfOut(&filer), Tarn::eOk);
    ASSERT_EQ(filer.handed.size(), objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(filer.handed[i], std::vector<KoDbObjectId>{ids[(i + 1) % ids.size()]}) << i;
    for (std::size_t i = 1; i < objects.size(); ++i)
        EXPECT_EQ(objects[i]->close(), Tarn::eOk);
}

// A chain that names many applications costs the same per application whatever their number, set on an object
// (also when it is refused and each application gets its blocks back) or read from an exchange file.
TEST(ExtendedData, ManyApplicationsCostTheSameEach)
{
    Drawing drawing;
    constexpr int kFew = 2000;
    constexpr int kMany = 4 * kFew;
    std::vector<std::u16string> names;
    for (int i = 0; i < kMany; ++i) {
        names.push_back(u"App" + std::u16string(1, char16_t(u'A' + i % 26)) +
                        std::u16string(1, char16_t(u'A' + i / 26 % 26)) + std::u16string(1, char16_t(u'A' + i / 676)));
        ASSERT_TRUE(registerAppID(&drawing.database, names.back().c_str()));
    }
    const auto chainOf = [&names](int count, Chain& chain) {
        for (int i = 0; i < count; ++i)
            chain.text(1001, names[static_cast<std::size_t>(i)].c_str()).integer(1);
    };
    Chain few;
    chainOf(kFew, few);
    Chain many;
    chainOf(kMany, many);
    Chain fewRefused;
    chainOf(kFew, fewRefused);
    fewRefused.text(1001, u"Nobody");
    Chain manyRefused;
    chainOf(kMany, manyRefused);
    manyRefused.text(1001, u"Nobody");
    // Each run is timed by the processor time of this thread; the few and the many take turns, and the best of
    // each counts, so that both meet the same moments of a shared machine.
    const auto timed = [](const std::function<void()>& run) {
        const double start = kodb::test::threadSeconds();
        run();
        return kodb::test::threadSeconds() - start;
    };
    const auto set = [&drawing](const Chain& chain) -> std::function<void()> {
        return [&drawing, &chain] { EXPECT_EQ(drawing.object->setXData(chain.head()), Tarn::eRegappIdNotFound); };
    };
    const auto read = [&drawing](const Chain& chain) -> std::function<void()> {
        return [&drawing, &chain] {
            Plain* copy = new Plain;
            ASSERT_EQ(drawing.database.addKoDbObject(copy), Tarn::eOk);
            BagInFiler in(chain.head(), &drawing.database);
            in.haltAtClassBoundries(true);
            EXPECT_EQ(copy->ztxIn(&in), Tarn::eOk);
            EXPECT_EQ(copy->close(), Tarn::eOk);
        };
    };
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "read" : "set");
        double fewSeconds = 1e9;
        double manySeconds = 1e9;
        for (int round = 0; round < 3; ++round) {
            fewSeconds = std::min(fewSeconds, timed(exchange ? read(few) : set(fewRefused)));
            manySeconds = std::min(manySeconds, timed(exchange ? read(many) : set(manyRefused)));
        }
        EXPECT_LT(manySeconds, 8.0 * fewSeconds)
            << fewSeconds << " s for " << kFew << ", " << manySeconds << " s for " << kMany;
    }
    EXPECT_EQ(drawing.object->xData(), nullptr);
}

TEST(ExtendedData, AppliedDataRegisterTheirApplicationWhereTheObjectsDataAreNamed)
{
    Drawing drawing;
    Chain kept;
    kept.text(1001, u"Survey").integer(1);
    ASSERT_EQ(drawing.object->setXData(kept.head()), Tarn::eOk);
    // Refused: nothing to set, or a chain that names no application first; the data stay.
    Chain nameless;
    nameless.text(1000, u"peg").integer(2);
    EXPECT_EQ(kodbApplyBagResult(nullptr, kept.head()), Tarn::eInvalidInput);
    EXPECT_EQ(kodbApplyBagResult(drawing.object, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(kodbApplyBagResult(drawing.object, nameless.head()), Tarn::eInvalidInput);
    EXPECT_EQ(describe(drawing.object->xData()), u"#01 Survey\n#70 i1\n");

    // An application the drawing lacks is registered in it before the data are set.
    Chain fresh;
    fresh.text(1001, u"Bridges").integer(3);
    EXPECT_FALSE(isAppIDRegistered(&drawing.database, u"Bridges"));
    ASSERT_EQ(kodbApplyBagResult(drawing.object, fresh.head()), Tarn::eOk);
    EXPECT_TRUE(isAppIDRegistered(&drawing.database, u"Bridges"));
    EXPECT_EQ(describe(drawing.object->xData(u"Bridges")), u"#01 Bridges\n#70 i3\n");
    EXPECT_EQ(describe(drawing.object->xData(u"Survey")), u"#01 Survey\n#70 i1\n");

    // An object outside a drawing names its data in the host's working drawing.
    KoDbDatabase* working = drawing.host.workingDatabase();
    drawing.host.setWorkingDatabase(&drawing.database);
    Plain loose;
    Chain tunnels;
    tunnels.text(1001, u"Tunnels").integer(4);
    EXPECT_EQ(kodbApplyBagResult(&loose, tunnels.head()), Tarn::eOk);
    EXPECT_TRUE(isAppIDRegistered(&drawing.database, u"Tunnels"));
    EXPECT_EQ(describe(loose.xData(u"Tunnels")), u"#01 Tunnels\n#70 i4\n");
    drawing.host.setWorkingDatabase(working);
}

TEST(ExtendedData, ABlockWithoutApplicationGetsOneThatStandsIn)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId first = kodb::replacementApplication(&database);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(isAppIDRegistered(&database, u"_APP0"));
    EXPECT_NE(host.output().find(u"_APP0"), std::u16string::npos);
    // Each block of one read gets its own; a later read takes the stand-ins made before.
    const KoDbObjectId second = kodb::replacementApplication(&database);
    EXPECT_NE(second, first);
    EXPECT_TRUE(isAppIDRegistered(&database, u"_APP1"));
    KoDbImpDatabase::of(&database)->replacementApplicationCounter() = 0;
    EXPECT_EQ(kodb::replacementApplication(&database), first);
    KoDbDatabase bare(false, true);
    EXPECT_TRUE(kodb::replacementApplication(&bare).isNull());

    // A record of the next name that the drawing made for itself is passed over, not taken as a stand-in.
    KoDbDatabase own(true, true);
    ASSERT_TRUE(registerAppID(&own, u"_APP0"));
    std::int32_t counter = 0;
    const KoDbObjectId standIn = kodbGetReplacementRegApp(&own, counter);
    ASSERT_FALSE(standIn.isNull());
    EXPECT_TRUE(isAppIDRegistered(&own, u"_APP1"));
    EXPECT_EQ(counter, 2);
}

TEST(ExtendedData, TheExchangeFormNamesApplicationsAndLayers)
{
    Drawing drawing;
    Chain chain;
    chain.text(1001, u"Survey").text(1000, u"peg").text(1003, u"0").integer(4);
    chain.text(1001, u"Roads").real(2.5);
    ASSERT_EQ(drawing.object->setXData(chain.head()), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(drawing.object->ztxOut(&out), Tarn::eOk);
    resbuf* groups = out.getResBufChain();
    const resbuf* start = groups;
    while (start && start->restype != 1001)
        start = start->rbnext;
    ASSERT_NE(start, nullptr);

    // Read back into another object; an unknown application ends the read with its status.
    Plain* copy = new Plain;
    ASSERT_EQ(drawing.database.addKoDbObject(copy), Tarn::eOk);
    {
        BagInFiler in(start, &drawing.database);
        in.haltAtClassBoundries(true);
        ASSERT_EQ(copy->ztxIn(&in), Tarn::eOk);
    }
    resbuf* read = copy->xData(u"Survey");
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->rbnext, nullptr);
    ASSERT_NE(read->rbnext->rbnext, nullptr);
    EXPECT_EQ(read->rbnext->rbnext->restype, 1003);
    EXPECT_EQ(std::u16string(read->rbnext->rbnext->resval.rstring), u"0");
    koutRelRb(read);
    resbuf* roads = copy->xData(u"Roads");
    EXPECT_NE(roads, nullptr);
    koutRelRb(roads);

    // An application named again takes the place of its earlier block, and one named without data has none.
    Chain again;
    again.text(1001, u"Survey").text(1001, u"Roads").real(2.5).text(1001, u"Survey").integer(3).text(1001, u"Roads");
    {
        BagInFiler in(again.head(), &drawing.database);
        in.haltAtClassBoundries(true);
        ASSERT_EQ(copy->ztxIn(&in), Tarn::eOk);
    }
    EXPECT_EQ(describe(copy->xData()), u"#01 Survey\n#70 i3\n");

    resbuf* unknown = koutNewRb(1001);
    ASSERT_EQ(koutNewString(u"Nobody", unknown->resval.rstring), Tarn::eOk);
    BagInFiler bad(unknown, &drawing.database);
    bad.haltAtClassBoundries(true);
    EXPECT_EQ(copy->ztxIn(&bad), Tarn::eRegappIdNotFound);
    koutRelRb(unknown);
    koutRelRb(groups);
    EXPECT_EQ(copy->close(), Tarn::eOk);
}
