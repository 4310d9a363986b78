/*
 * Checks how frames get their embedded items from a separately loaded module, and how those items
 * are written back through it. The fixture loads the same module a second time to read its call
 * counters and to plant items in it, which works because both loads reach the same state. The
 * module folder is a setting shared by the whole process, so it is set before the first test and
 * restored by the test that changes it. A frame whose bytes the module refuses keeps them
 * unchanged.
 */
#include <kodb/attachments/ole/ole_frame.h>
#include <kodb/attachments/ole/ole_util.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/modules/module.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// The empty u"" joins with the literal from the build setting and turns the whole into a char16_t
// string.
const std::u16string kFolder = u"" KODB_OLE_MODULE_FOLDER;

/// A host that hands out empty items of its own for the utility module to fill.
class ItemHost : public kodb::test::TestHost
{
public:
    Tarn::ErrorStatus getNewOleClientItem(COleClientItem*& item) override
    {
        item = hostItem();
        return Tarn::eOk;
    }
    // The address of a static byte stands for the host's item. It is the same on each call, so
    // tests can compare it, and it must never be dereferenced as a real item.
    static COleClientItem* hostItem()
    {
        static char token = 0;
        return reinterpret_cast<COleClientItem*>(&token);
    }
};

struct Counts
{
    std::int32_t reads = 0;
    std::int32_t writes = 0;
    std::uint64_t lastValue = 0;
};

/// The fixture module, loaded once more to reach its own entries.
class Fixture
{
public:
    Fixture()
    {
        EXPECT_EQ(mModule.load(kodb::platform::joinPath(kFolder, u"ravirore17.so")),
                  kodb::platform::SystemError::success);
    }
    Counts counts() const
    {
        // Stays at zero if the module lacks the entry. The function type in the cast has to match
        // the module's own, because a lookup by name checks nothing.
        Counts counts;
        if (auto* entry = reinterpret_cast<void (*)(std::int32_t*, std::int32_t*, std::uint64_t*)>(
                mModule.entry("fixtureCounts")))
            entry(&counts.reads, &counts.writes, &counts.lastValue);
        return counts;
    }
    // Plants bytes in the module under an object's handle. A missing entry is passed over
    // silently, and the test then fails later, when the frame has no item.
    void keep(std::uint64_t handle, const std::vector<std::uint8_t>& bytes) const
    {
        if (auto* entry = reinterpret_cast<void (*)(std::uint64_t, const std::uint8_t*, std::int32_t)>(
                mModule.entry("fixtureKeep")))
            entry(handle, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }

private:
    kodb::platform::Module mModule;
};

// Counts upward from first and wraps as bytes do: 5 bytes from 0xFF are FF, 00, 01, 02, 03. The
// first byte thus tells the tests' two frames apart.
std::vector<std::uint8_t> someBytes(std::size_t count, std::uint8_t first = 3)
{
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

KoDbObjectId addFrame(KoDbDatabase& database, const std::vector<std::uint8_t>& bytes)
{
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbOle2Frame);
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
    const KoDbOleStandInItem item(bytes, u"WordPad Document");
    EXPECT_EQ(frame->setOleClientItem(&item), Tarn::eOk);
    const CRectangle3d at{KoGePoint3d(0, 2, 0), KoGePoint3d(3, 2, 0), KoGePoint3d(0, 0, 0), KoGePoint3d(3, 0, 0)};
    EXPECT_EQ(frame->setPosition(at), Tarn::eOk);
    return id;
}

// Ids belong to one database, but the handle survives saving, so it is used to find the same
// object in the drawing read back.
KoDbObjectId readBackId(KoDbDatabase& back, const KoDbObjectId& id)
{
    KoDbObjectId backId;
    EXPECT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    return backId;
}

class OleModule : public ::testing::Test
{
protected:
    // Runs before any member of the fixture is built, so the folder is known before a test first
    // uses the module.
    static void SetUpTestSuite() { OleUtil::setModuleFolder(kFolder); }

    ItemHost host;
    Fixture fixture;
    kodb::test::TempFolder folder;
};

TEST_F(OleModule, ItemsOfAReadDrawingComeFromTheModuleAndAreWrittenThroughIt)
{
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addFrame(database, someBytes(40));
    const KoDbObjectId refused = addFrame(database, someBytes(5, 0xFF));
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, back));
    // Taken after the drawing was read and before a frame is opened. The two reads counted below
    // therefore happen when the frames are opened and used, and the refused one counts as well.
    const Counts before = fixture.counts();
    {
        KoDbObjectPointer<KoDbOle2Frame> frame(readBackId(back, id), KoDb::kForRead);
        ASSERT_NE(frame->getOleClientItem(), nullptr);
        char16_t type[32] = {};
        frame->getUserType(type, 32);
        EXPECT_EQ(std::u16string(type), u"Module item");
        EXPECT_EQ(frame->getOleClientItemOfHost(), ItemHost::hostItem());
        // Bytes that the module takes no item of stay with the frame as they came.
        KoDbObjectPointer<KoDbOle2Frame> other(readBackId(back, refused), KoDb::kForRead);
        EXPECT_EQ(other->getOleClientItem(), nullptr);
        ASSERT_NE(other->getOleObject(), nullptr);
        EXPECT_EQ(other->getOleObject()->bytes(), someBytes(5, 0xFF));
        EXPECT_EQ(other->getOleClientItemOfHost(), nullptr);
    }
    EXPECT_EQ(fixture.counts().reads, before.reads + 2);
    KoDbDatabase again(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(back, KoDb::kZsf2007, folder, again));
    // One write for two frames: the bytes that the module refused are saved without it.
    EXPECT_EQ(fixture.counts().writes, before.writes + 1) << "the module's item is written by the module";
    KoDbObjectPointer<KoDbOle2Frame> frame(readBackId(again, id), KoDb::kForRead);
    ASSERT_NE(frame->getOleClientItem(), nullptr);
    EXPECT_EQ(frame->getOleClientItem()->serialize(), someBytes(40));
}

TEST_F(OleModule, AFrameWithoutAnItemTakesTheOneTheModuleKeepsForIt)
{
    KoDbDatabase database(true, true);
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbOle2Frame);
    // Has to come before the frame is closed from writing, because that is when the module is
    // asked for an item under this handle.
    fixture.keep(id.handle().value(), someBytes(6));
    {
        KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
        EXPECT_EQ(frame->getOleClientItem(), nullptr);
    }
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForRead);
    ASSERT_NE(frame->getOleClientItem(), nullptr) << "bound when the frame closed";
    EXPECT_EQ(frame->getOleClientItem()->serialize(), someBytes(6));
}

TEST_F(OleModule, TheModuleIsTakenFromTheConfiguredFolderOnlyAndOnce)
{
    EXPECT_TRUE(OleUtil::instance().isLoaded());
    const kodb::test::TempFolder empty;
    OleUtil::setModuleFolder(empty.path("").u16string());
    {
        // A new binding looks in the folder set at that time, here an empty one. Its calls then
        // answer null and do not fail.
        OleUtil elsewhere;
        EXPECT_FALSE(elsewhere.isLoaded()) << "nothing is looked for beyond the configured folder";
        EXPECT_EQ(elsewhere.oleFindByDbId(1), nullptr);
        KoDbOleBytes bytes;
        std::int32_t count = 0;
        EXPECT_EQ(elsewhere.oleItemWrite(nullptr, 0, bytes, count), nullptr);
    }
    EXPECT_TRUE(OleUtil::instance().isLoaded()) << "the process's binding keeps the module it loaded";
    // Put back for the tests that follow, and so that the next binding stays unloaded because of
    // the host and not for want of a module.
    OleUtil::setModuleFolder(kFolder);
    // A host with internal services makes its items itself: a binding made under it never loads the module.
    TarnInternalServices internal;
    host.setInternalServices(&internal);
    OleUtil underHost;
    EXPECT_FALSE(underHost.isLoaded());
    host.setInternalServices(nullptr);
    // The folder is right and the services are gone, yet the answer stays false, because the first
    // isLoaded call above has already settled it.
    EXPECT_FALSE(underHost.isLoaded()) << "the load is tried once";
}

} // namespace
