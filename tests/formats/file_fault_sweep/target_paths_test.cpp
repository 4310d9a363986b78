// Saves and reads at awkward places: a folder where the file should be, a read-only file, a folder that cannot be
// written or does not exist, a symbolic link, names with spaces, other scripts or many characters, and a drawing
// that another open holds.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <filesystem>
#include <functional>
#include <set>

#include <unistd.h>

using kodb::test::bytesOf;
using kodb::test::TempFolder;

namespace {

/// A small drawing whose one line ends at `end`.
struct Small
{
    explicit Small(double end)
    {
        (void)kodb::test::appendToBlock(database.currentSpaceId(),
                                        new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(end, end, 0)));
    }
    KoDbDatabase database;
};

/// The end of the first line of model space in a drawing file; -1 when the file does not read.
double endIn(const std::u16string& file, bool exchange = false)
{
    KoDbDatabase back(false, true);
    if ((exchange ? back.ztxIn(file.c_str()) : back.readZsfFile(file.c_str())) != Tarn::eOk)
        return -1;
    KoDbObject* space = nullptr;
    if (kodbOpenKoDbObject(space, back.currentSpaceId(), KoDb::kForRead) != Tarn::eOk)
        return -1;
    KoDbBlockTableRecordIterator* raw = nullptr;
    double end = -1;
    if (KoDbBlockTableRecord::cast(space)->newIterator(raw) == Tarn::eOk) {
        std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
        KoDbEntity* entity = nullptr;
        if (!walk->done() && walk->getEntity(entity, KoDb::kForRead) == Tarn::eOk) {
            if (auto* line = KoDbLine::cast(entity))
                end = line->endPoint().x;
            (void)entity->close();
        }
    }
    (void)space->close();
    return end;
}

/// Every name under a folder, with the folders between.
std::set<std::string> everythingIn(const TempFolder& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("")))
        names.insert(entry.path().lexically_relative(folder.path("")).string());
    return names;
}

class TargetPaths : public ::testing::Test
{
protected:
    kodb::test::TestHost host;
    TempFolder folder;
};

} // namespace

// Where the save cannot put the drawing, it says so and changes nothing there; where it can, the drawing is there.
TEST_F(TargetPaths, ASaveEitherWritesTheDrawingThereOrSaysWhyNot)
{
    struct Case
    {
        const char* what;
        std::function<std::u16string(const TempFolder&)> place;
        bool saves;
    };
    const auto other = [](const TempFolder& at, const std::string& name) {
        Small drawing(5);
        EXPECT_EQ(drawing.database.saveAs(at.file(name).c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        return at.file(name);
    };
    const Case cases[] = {
        {"a folder",
         [](const TempFolder& at) {
             std::filesystem::create_directory(at.path("folder.zsf"));
             return at.file("folder.zsf");
         },
         false},
        {"a read-only file",
         [&](const TempFolder& at) {
             const std::u16string name = other(at, "kept.zsf");
             EXPECT_EQ(kodb::platform::setReadOnly(name, true), kodb::platform::SystemError::success);
             return name;
         },
         false},
        {"a private file",
         [&](const TempFolder& at) {
             const std::u16string name = other(at, "private.zsf");
             std::filesystem::permissions(at.path("private.zsf"),
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
             return name;
         },
         true},
        {"a folder without write rights",
         [](const TempFolder& at) {
             std::filesystem::create_directory(at.path("locked"));
             std::filesystem::permissions(at.path("locked"),
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
             return at.file("locked/d.zsf");
         },
         false},
        {"a missing folder", [](const TempFolder& at) { return at.file("missing/d.zsf"); }, false},
        {"a symbolic link",
         [&](const TempFolder& at) {
             (void)other(at, "real.zsf");
             std::filesystem::create_symlink("real.zsf", at.path("link.zsf"));
             return at.file("link.zsf");
         },
         true},
        {"spaces", [](const TempFolder& at) { return at.file("a drawing with spaces.zsf"); }, true},
        {"other scripts", [](const TempFolder& at) { return at.file("Zeichnung \xC3\xA4\xC3\xB6 \xE5\x9B\xB3.zsf"); },
         true},
        {"a long name", [](const TempFolder& at) { return at.file(std::string(250, 'n') + ".zsf"); }, true},
        {"a long name in other scripts",
         [](const TempFolder& at) {
             std::string name;
             for (int i = 0; i < 83; ++i)
                 name += "\xE5\x9B\xB3";
             return at.file(name + "d.zsf");
         },
         true},
        {"a name too long", [](const TempFolder& at) { return at.file(std::string(300, 'n') + ".zsf"); }, false},
    };
    for (const Case& c : cases) {
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (exchange ? " exchange" : ""));
            // The system lets its administrator write where rights say no.
            if (std::string(c.what) == "a folder without write rights" && ::geteuid() == 0)
                continue;
            TempFolder at;
            const std::u16string target = c.place(at);
            const std::set<std::string> before = everythingIn(at);
            std::map<std::string, std::vector<std::uint8_t>> bytes;
            for (const std::string& name : before)
                if (std::filesystem::is_regular_file(at.path(name)))
                    bytes[name] = bytesOf(at.path(name));
            Small drawing(2);
            const Tarn::ErrorStatus status = exchange
                                                 ? drawing.database.ztxOut(target.c_str())
                                                 : drawing.database.saveAs(target.c_str(), true, KoDb::kZsfCurrent);
            if (c.saves) {
                EXPECT_EQ(status, Tarn::eOk);
                EXPECT_EQ(endIn(target, exchange), 2.0);
                EXPECT_EQ(everythingIn(at).size(), std::max<std::size_t>(before.size(), 1));
            } else {
                EXPECT_NE(status, Tarn::eOk);
                EXPECT_EQ(everythingIn(at), before);
                for (const auto& [name, held] : bytes)
                    EXPECT_EQ(bytesOf(at.path(name)), held) << name;
            }
            if (std::string(c.what) == "a private file") {
                EXPECT_EQ(std::filesystem::status(at.path("private.zsf")).permissions(),
                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                    << "who may read the drawing";
            }
            if (std::string(c.what) == "a symbolic link") {
                EXPECT_TRUE(std::filesystem::is_symlink(at.path("link.zsf"))) << "the link";
                EXPECT_EQ(endIn(at.file("real.zsf"), exchange), 2.0) << "the drawing that the link names";
            }
            (void)kodb::platform::setReadOnly(at.file("kept.zsf"), false);
        }
    }
}

// A drawing that one database holds opens for another, or is saved over, as far as the first one's share mode lets
// it: a reader that keeps the file refuses writers, and one that opened it exclusively refuses everybody.
TEST_F(TargetPaths, AnOpenDrawingIsSharedAsItsOpenSays)
{
    using Mode = KoDbDatabase::OpenMode;
    constexpr int kSave = 0;
    struct Case
    {
        Mode holder;
        int second; ///< a mode to read with, or kSave
        bool allowed;
    };
    const Case cases[] = {
        {KoDbDatabase::kOpenReadShareRead, KoDbDatabase::kOpenReadShareRead, true},
        {KoDbDatabase::kOpenReadShareRead, KoDbDatabase::kOpenTryReadShare, true},
        {KoDbDatabase::kOpenReadShareRead, KoDbDatabase::kOpenReadWriteExclusive, false},
        {KoDbDatabase::kOpenReadWriteExclusive, KoDbDatabase::kOpenReadShareRead, false},
        {KoDbDatabase::kOpenReadWriteExclusive, KoDbDatabase::kOpenReadShareAll, false},
        {KoDbDatabase::kOpenReadShareAll, KoDbDatabase::kOpenReadWriteExclusive, true},
        {KoDbDatabase::kOpenReadShareRead, kSave, false},
        {KoDbDatabase::kOpenReadWriteExclusive, kSave, false},
        {KoDbDatabase::kOpenReadShareAll, kSave, true},
    };
    const std::u16string file = folder.file("held.zsf");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.holder << ", then " << c.second);
        {
            Small drawing(5);
            ASSERT_EQ(drawing.database.saveAs(file.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        }
        const std::vector<std::uint8_t> before = bytesOf(folder.path("held.zsf"));
        KoDbDatabase holder(false, true);
        ASSERT_EQ(holder.readZsfFile(file.c_str(), c.holder), Tarn::eOk);
        Tarn::ErrorStatus status = Tarn::eOk;
        if (c.second == kSave) {
            Small drawing(2);
            status = drawing.database.saveAs(file.c_str(), true, KoDb::kZsfCurrent);
        } else {
            KoDbDatabase second(false, true);
            status = second.readZsfFile(file.c_str(), static_cast<Mode>(c.second));
        }
        if (c.allowed) {
            EXPECT_EQ(status, Tarn::eOk);
        } else {
            EXPECT_EQ(status, Tarn::eFileSharingViolation);
            EXPECT_EQ(bytesOf(folder.path("held.zsf")), before);
        }
        EXPECT_EQ(everythingIn(folder), std::set<std::string>{"held.zsf"});
    }
}

// The scratch of a drawing with a long name takes the name cut to fit; a stale one is still known as the drawing's.
TEST_F(TargetPaths, AStaleScratchOfALongNameIsRemoved)
{
    const std::string name = std::string(250, 'n') + ".zsf";
    const std::string stale = std::string(228, 'n') + ".~4000001-0.tmp";
    (void)folder.write(stale, "left by a save that was ended");
    Small drawing(2);
    ASSERT_EQ(drawing.database.saveAs(folder.file(name).c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    EXPECT_EQ(everythingIn(folder), std::set<std::string>{name});
}

// The direct path makes its file before it asks the reactors: a target that it cannot write, the drawing's own file
// among them, is refused before anyone hears of a save, and leaves everything as it was. The replace path lets the
// drawing's own file go and saves over it.
TEST_F(TargetPaths, ADirectSaveThatCannotMakeItsFileIsRefusedBeforeAnyEvent)
{
    struct Heard : KoRxEventReactor
    {
        void beginSave(KoDbDatabase*, const char16_t*) override { events.push_back("begin"); }
        void abortSave(KoDbDatabase*) override { events.push_back("abort"); }
        void saveComplete(KoDbDatabase*, const char16_t*) override { events.push_back("complete"); }
        std::vector<std::string> events;
    };
    const std::u16string own = folder.file("own.zsf");
    const std::u16string kept = folder.file("kept.zsf");
    {
        Small drawing(3);
        ASSERT_EQ(drawing.database.saveAs(own.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        ASSERT_EQ(drawing.database.saveAs(kept.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    }
    ASSERT_EQ(kodb::platform::setReadOnly(kept, true), kodb::platform::SystemError::success);
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(own.c_str()), Tarn::eOk);
    const std::set<std::string> before = everythingIn(folder);
    const std::vector<std::uint8_t> ownBytes = bytesOf(folder.path("own.zsf"));
    struct Case
    {
        const char* what;
        std::u16string target;
        Tarn::ErrorStatus status;
    };
    const Case cases[] = {
        {"the drawing's own file", own, Tarn::eFileSharingViolation},
        {"a read-only file", kept, Tarn::eFileAccessErr},
        {"a missing folder", folder.file("missing/new.zsf"), Tarn::eFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        KoDbEventImp::koDbEventObj()->addReactor(&heard);
        EXPECT_EQ(kodbSaveAsCurrent(&drawing, c.target.c_str()), c.status);
        KoDbEventImp::koDbEventObj()->removeReactor(&heard);
        EXPECT_EQ(heard.events, std::vector<std::string>{});
        EXPECT_EQ(everythingIn(folder), before);
        EXPECT_EQ(bytesOf(folder.path("own.zsf")), ownBytes);
    }
    Heard heard;
    KoDbEventImp::koDbEventObj()->addReactor(&heard);
    EXPECT_EQ(drawing.saveAs(own.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbEventImp::koDbEventObj()->removeReactor(&heard);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"begin", "complete"}));
    EXPECT_EQ(endIn(own), 3.0);
    (void)kodb::platform::setReadOnly(kept, false);
}
