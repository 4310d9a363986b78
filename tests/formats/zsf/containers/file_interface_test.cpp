// What a drawing file's interface tells of the file without reading the drawing, and its read-only second opening.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/header/header.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/files/file_faults.h>

#include "database/core/database_imp.h"
#include "formats/release12/r12_writer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/share_info.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using kodb::zsf::ZsfFileInt;

// The caller owns the interface. The file is opened for reading while others may still read and
// write it. A failed status is recorded here but does not stop the test, so callers assert the
// pointer before they use it.
std::unique_ptr<ZsfFileInt> openedForRead(const std::u16string& path)
{
    // Starts as success, so an open that gave no interface and left the status alone would show up
    // in the caller's check of the pointer, not here.
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<ZsfFileInt> file(ZsfFileInt::openForRead(path.c_str(), kodb::platform::FileAccess::read,
                                                             kodb::platform::FileShare::readWrite, false, status));
    EXPECT_EQ(status, Tarn::eOk);
    return file;
}

// Returns a copy of the text, so it outlives the database it was taken from.
std::u16string headerText(KoDbDatabase& database, kodb::HeaderKey key)
{
    return KoDbImpDatabase::of(&database)->header().value(key).text;
}

// A drawing of one line saved in the version; the version and fingerprint texts its header holds as read back.
std::pair<std::u16string, std::u16string> savedGuids(const std::u16string& path, KoDb::KoDbZsfVersion version)
{
    {
        // The drawing lives in a scope of its own and is gone before the file is read back, so the
        // texts returned come from the file and not from memory.
        KoDbDatabase drawing;
        (void)kodb::test::appendToBlock(drawing.currentSpaceId(),
                                        new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
        EXPECT_EQ(drawing.saveAs(path.c_str(), true, version), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    EXPECT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
    // Version text first, fingerprint second. Callers rely on this order when they unpack the pair
    // or take its first member.
    return {headerText(back, kodb::HeaderKey::kVersionguid), headerText(back, kodb::HeaderKey::kFingerprintguid)};
}

// The texts found by reading the whole drawing back serve as the reference for what the interface
// answers on its own. For the R14 file both answers are null pointers, not empty texts.
TEST(ZsfFileInterface, TheHeaderGuidsComeFromTheFileFrom2000On)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::u16string path = folder.file("guids" + std::to_string(static_cast<int>(version)) + ".zsf");
        const auto [versionGuid, fingerprint] = savedGuids(path, version);
        const std::unique_ptr<ZsfFileInt> file = openedForRead(path);
        ASSERT_TRUE(file);
        if (version == KoDb::kZsfR14) {
            EXPECT_EQ(file->versionGuid(), nullptr);
            EXPECT_EQ(file->fingerprintGuid(), nullptr);
            continue;
        }
        // Asserted rather than expected, because building a string from a null pointer below would
        // be undefined.
        ASSERT_NE(file->versionGuid(), nullptr);
        ASSERT_NE(file->fingerprintGuid(), nullptr);
        // Two empty texts would compare equal and prove nothing, so the reference has to hold
        // something.
        EXPECT_FALSE(versionGuid.empty());
        EXPECT_EQ(std::u16string(file->versionGuid()), versionGuid);
        EXPECT_EQ(std::u16string(file->fingerprintGuid()), fingerprint);
        // The two texts must differ, or an interface that answered one in place of the other would
        // pass unnoticed.
        EXPECT_NE(versionGuid, fingerprint);
    }
}

TEST(ZsfFileInterface, AHeaderThatDoesNotReadGivesNoGuidsAndIsNotReadAgain)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    const std::u16string path = folder.file("damaged.zsf");
    (void)savedGuids(path, KoDb::kZsf2004);
    std::unique_ptr<ZsfFileInt> file = openedForRead(path);
    ASSERT_TRUE(file);
    // The header section's bytes are damaged after the file was opened: its check fails.
    std::vector<std::uint8_t> section;
    // The section's bytes serve as a search pattern to find where the section lies in the file,
    // which spares the test any knowledge of the layout.
    ASSERT_EQ(file->readSection(kodb::zsf::Section::header, section), Tarn::eOk);
    std::vector<std::uint8_t> bytes = kodb::test::bytesOf(path);
    const auto at = std::search(bytes.begin(), bytes.end(), section.begin(), section.end());
    // The file must hold the section as one unbroken run, since the write below through an end
    // iterator would be undefined.
    ASSERT_NE(at, bytes.end());
    // Flipping all eight bits is sure to change the byte, whatever it held: 0x3C becomes 0xC3. The
    // length stays the same, so nothing else in the file moves.
    at[static_cast<std::ptrdiff_t>(section.size() / 2)] ^= 0xFF;
    // The first interface is let go before the file is rewritten, and the one questioned below is
    // opened on the damaged bytes.
    file.reset();
    kodb::test::writeBytes(path, bytes);
    file = openedForRead(path);
    // Opening still succeeds with the damaged header; the damage shows in the null answers below.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->versionGuid(), nullptr);
    EXPECT_EQ(file->fingerprintGuid(), nullptr);
}

TEST(ZsfFileInterface, AReadOnlyDuplicateOpensTheSameFileWithThisInterfacesSettings)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2004, KoDb::kZsf2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::u16string path = folder.file("dup" + std::to_string(static_cast<int>(version)) + ".zsf");
        const auto guids = savedGuids(path, version);
        const std::unique_ptr<ZsfFileInt> file = openedForRead(path);
        ASSERT_TRUE(file);
        Tarn::ErrorStatus status = Tarn::eOk;
        // Set on the open interface before the duplicate is made, because the duplicate has to
        // answer with the same value.
        file->setCodePage(29);
        // The duplicate is asked for through the const base class, so making one needs no write
        // access to the interface it comes from.
        const KoZsfFileHandle& handle = *file;
        KoZsfFileHandle* opened = handle.openReadOnlyDuplicate(status);
        ASSERT_EQ(status, Tarn::eOk);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(opened->isOpenForWrite());
        EXPECT_EQ(opened->layoutKind(), file->layoutKind());
        // Starts at a value the loop does not use, so a call that left it untouched would fail the
        // comparison with the version.
        KoDb::KoDbZsfVersion read = KoDb::kZsfLater;
        std::int32_t maintenance = 0;
        EXPECT_EQ(opened->getVersion(read, maintenance), Tarn::eOk);
        EXPECT_EQ(read, version);
        EXPECT_EQ(opened->codePage(), 29);
        EXPECT_EQ(std::u16string(opened->fileName()), path);
        // The duplicate comes as a raw pointer that the caller must release; from here the
        // unique_ptr does so. The cast down is unchecked and relies on the duplicate being a
        // ZsfFileInt like its source.
        std::unique_ptr<ZsfFileInt> copy(static_cast<ZsfFileInt*>(opened));
        // The sharing mode is not taken over: the source was opened with readWrite sharing, the
        // duplicate allows others to read.
        EXPECT_EQ(copy->share(), kodb::platform::FileShare::read);
        ASSERT_NE(copy->versionGuid(), nullptr);
        EXPECT_EQ(std::u16string(copy->versionGuid()), guids.first);
        std::vector<std::uint8_t> header;
        EXPECT_EQ(copy->readSection(kodb::zsf::Section::header, header), Tarn::eOk);
        EXPECT_FALSE(header.empty());
    }
}

// The file is built by the test's own writer instead of saveAs. A refused duplicate shows in two
// ways, a null pointer and a status changed from success to eNotImplementedYet.
TEST(ZsfFileInterface, ARelease12FileHasNoDuplicateAndNoGuids)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    const std::u16string path = folder.file("old.zsf");
    kodb::test::writeBytes(path, r12test::Writer(13, "KO1006").build());
    const std::unique_ptr<ZsfFileInt> file = openedForRead(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->layoutKind(), 1);
    EXPECT_EQ(file->versionGuid(), nullptr);
    Tarn::ErrorStatus status = Tarn::eOk;
    const KoZsfFileHandle& handle = *file;
    EXPECT_EQ(handle.openReadOnlyDuplicate(status), nullptr);
    EXPECT_EQ(status, Tarn::eNotImplementedYet);
}

TEST(ZsfFileInterface, ATemporaryFileGoesWithItsHandle)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    for (const bool temporary : {false, true}) {
        SCOPED_TRACE(temporary);
        const std::string name = temporary ? "temporary.zsf" : "kept.zsf";
        const std::u16string path = folder.file(name);
        (void)savedGuids(path, KoDb::kZsf2010);
        KoZsfFileHandle* file = nullptr;
        ASSERT_EQ(KoZsfFileHandle::open(path.c_str(), file, 0), Tarn::eOk);
        KoZsfFileHandle* handle = file;
        // A null name does not mark the file as temporary. Both rounds make this call, so the kept
        // file also shows that it leaves nothing behind that would delete the file on closing.
        file->markTempFile(nullptr);
        EXPECT_FALSE(file->isTempFile());
        if (temporary)
            file->markTempFile(u"drawing.zsf");
        EXPECT_EQ(file->isTempFile(), temporary);
        // An unmarked file answers with an empty text, not a null pointer, so the string can be
        // built in both rounds.
        EXPECT_EQ(std::u16string(file->tempOriginalName()), temporary ? u"drawing.zsf" : u"");
        EXPECT_EQ(KoZsfFileHandle::close(handle), Tarn::eOk);
        // Looked up after the close, since that is when a marked file disappears: true for
        // temporary means the file must no longer exist.
        EXPECT_EQ(std::filesystem::exists(folder.path(name)), !temporary);
    }
}

TEST(ZsfFileInterface, TheSharingRecordAndTheHeaderWordAreAnsweredByLayout)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    struct Case
    {
        KoDb::KoDbZsfVersion version;
        std::optional<std::uint32_t> shared; // the first value of a sharing record the drawing carries
        std::uint32_t answer;
        Tarn::ErrorStatus headerWord;
    };
    // A 2010 file with a record gives back its first value, 7. Without a record the answer is 255,
    // in the 2010 and the 2004 layout alike. The header word is where the two layouts part: the
    // 2004 one reports it as not implemented.
    const Case cases[] = {
        {KoDb::kZsf2010, 7, 7, Tarn::eOk},
        {KoDb::kZsf2010, std::nullopt, 255, Tarn::eOk},
        {KoDb::kZsf2004, std::nullopt, 255, Tarn::eNotImplementedYet},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const std::u16string path = folder.file("shared" + std::to_string(index++) + ".zsf");
        {
            KoDbDatabase drawing;
            // The record is placed in the drawing's file state before the save, which carries it
            // into the file. An empty optional must not be dereferenced, hence the check.
            if (c.shared)
                kodb::zsf::fileStateOf(drawing).shareInfo = kodb::zsf::ShareInfo{*c.shared, 1, "someone"};
            ASSERT_EQ(drawing.saveAs(path.c_str(), true, c.version), Tarn::eOk);
        }
        KoZsfFileHandle* file = nullptr;
        ASSERT_EQ(KoZsfFileHandle::open(path.c_str(), file, 0), Tarn::eOk);
        EXPECT_EQ(file->shareInfoVersion(), c.answer);
        EXPECT_FALSE(file->hasHeaderWord1C());
        // Starts at 99 to show that the call sets the word to 0 even where it returns
        // eNotImplementedYet.
        std::uint32_t word = 99;
        EXPECT_EQ(file->getHeaderWord1CData(word), c.headerWord);
        EXPECT_EQ(word, 0u);
        EXPECT_EQ(KoZsfFileHandle::close(file), Tarn::eOk);
    }
}

TEST(ZsfFileInterface, TheTemplatesDescriptionComesFromItsSection)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    int index = 0;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2010}) {
        // The cast gives both list elements the type const char16_t*; with a bare nullptr beside a
        // literal the list's type could not be deduced.
        for (const char16_t* description : {static_cast<const char16_t*>(nullptr), u"The yard, east side"}) {
            SCOPED_TRACE(index);
            const std::u16string path = folder.file("described" + std::to_string(index++) + ".zsf");
            // What the drawing itself answers before it is saved, copied while the drawing still
            // exists. It stays empty if the drawing gives no text.
            std::optional<std::u16string> kept;
            {
                KoDbDatabase drawing;
                if (description) {
                    ASSERT_TRUE(kodbInternalSetComments(&drawing, description));
                }
                const char16_t* own = nullptr;
                if (kodbInternalGetComments(&drawing, own) && own)
                    kept = own;
                ASSERT_EQ(drawing.saveAs(path.c_str(), true, version), Tarn::eOk);
            }
            if (description) {
                EXPECT_EQ(kept, std::u16string(description));
            }
            const std::unique_ptr<ZsfFileInt> file = openedForRead(path);
            ASSERT_TRUE(file);
            const char16_t* read = file->comments();
            // A drawing without a description files an empty one.
            EXPECT_EQ(read ? std::u16string(read) : u"no text", kept.value_or(u""));
            // Compares the addresses, not the characters: a second call must return the very same
            // buffer.
            EXPECT_EQ(file->comments(), read) << "read once and kept";
        }
    }
}

} // namespace

// A file keeps the last failure that the file system gave it, in each layout, and answers success while it met none.
TEST(ZsfFileInterface, TheLastFailureOfTheFileSystemIsKept)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::u16string path = folder.file("failing" + std::to_string(static_cast<int>(version)) + ".zsf");
        (void)savedGuids(path, version);
        const std::unique_ptr<ZsfFileInt> file = openedForRead(path);
        ASSERT_TRUE(file);
        // Opening the file has to leave no failure behind, or the one provoked below could not be
        // told from an earlier one.
        EXPECT_EQ(file->lastError(), kodb::platform::SystemError::success);
        std::vector<std::uint8_t> section;
        {
            // The fault lasts as long as this scope, so the header read further down reaches the
            // file undisturbed.
            const kodb::platform::ScopedFileFault fault(kodb::platform::FileOperation::read, 1,
                                                        kodb::platform::SystemError::readFault);
            // Which status the read returns is left open; the exact cause is checked through
            // lastError afterwards.
            EXPECT_NE(file->readSection(kodb::zsf::Section::classes, section), Tarn::eOk);
        }
        EXPECT_EQ(file->lastError(), kodb::platform::SystemError::readFault);
        // A later read that works leaves the failure standing.
        EXPECT_EQ(file->readSection(kodb::zsf::Section::header, section), Tarn::eOk);
        EXPECT_EQ(file->lastError(), kodb::platform::SystemError::readFault);
    }
    // For the release 12 layout just the answer without a failure is checked; no fault is provoked
    // on it.
    const std::u16string old = folder.file("old.zsf");
    kodb::test::writeBytes(old, r12test::Writer(13, "KO1006").build());
    const std::unique_ptr<ZsfFileInt> file = openedForRead(old);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->lastError(), kodb::platform::SystemError::success);
}
