#include <kodb/database/core/database_functions.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/container/paged_container.h>

#include "database/core/properties/summary_info_imp.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_map.h"

using namespace zsftest;
using kodb::platform::SystemError;

namespace {

/// The bytes of a stream of a saved paged drawing, changed in place by a function.
template <typename Change>
void changeStream(const std::u16string& file, const char16_t* name, Change change, int number = 27)
{
    ZsfPagedContainer* container = kodb::zsf::newPagedContainer(version(number));
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->open(file.c_str(), kZsfRead | kZsfWrite, 0, 3, 0), SystemError::success);
    ZsfContainerStream* stream = nullptr;
    ASSERT_EQ(container->findStream(name, 0, &stream), SystemError::success);
    ASSERT_NE(stream, nullptr);
    std::uint64_t size = 0;
    ASSERT_EQ(stream->getSize(&size), SystemError::success);
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t length = static_cast<std::uint32_t>(size);
    ASSERT_EQ(stream->seek(0, 0), SystemError::success);
    ASSERT_EQ(stream->read(bytes.data(), length), SystemError::success);
    change(bytes);
    ASSERT_EQ(stream->seek(0, 0), SystemError::success);
    ASSERT_EQ(stream->write(bytes.data(), static_cast<std::uint32_t>(bytes.size())), SystemError::success);
    ASSERT_EQ(stream->truncate(), SystemError::success);
    ASSERT_EQ(container->close(), SystemError::success);
    releaseContainer(container);
}

constexpr kodb::platform::Guid kKey{0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};

const std::u16string* appInfoOf(KoDbDatabase& database)
{
    for (const auto& [key, text] : kodb::zsf::fileStateOf(database).appInfo)
        if (key == kKey)
            return &text;
    return nullptr;
}

} // namespace

// The texts that applications attach to a drawing and the drawing's sharing record come back from its file, and
// a save of the drawing read carries them on.
TEST(ZsfSideSections, ApplicationTextsAndTheSharingRecordAreCarriedThrough)
{
    Folder folder;
    Drawing drawing;
    kodb::zsf::DrawingFileState& state = kodb::zsf::fileStateOf(drawing.database);
    kodb::zsf::setAppInfo(state.appInfo, kKey, u"kept by an application");
    state.shareInfo = kodb::zsf::ShareInfo{3, 7, "someone"};
    const std::u16string first = folder.file("first.zsf");
    ASSERT_EQ(drawing.database.saveAs(first.c_str()), Tarn::eOk);

    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(first.c_str()), Tarn::eOk);
    ASSERT_NE(appInfoOf(back), nullptr);
    EXPECT_EQ(*appInfoOf(back), u"kept by an application");
    const auto& share = kodb::zsf::fileStateOf(back).shareInfo;
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->first, 3u);
    EXPECT_EQ(share->second, 7u);
    EXPECT_EQ(share->text, "someone");

    const std::u16string second = folder.file("second.zsf");
    ASSERT_EQ(back.saveAs(second.c_str()), Tarn::eOk);
    KoDbDatabase again(false, true);
    ASSERT_EQ(again.readZsfFile(second.c_str()), Tarn::eOk);
    ASSERT_NE(appInfoOf(again), nullptr);
    EXPECT_EQ(*appInfoOf(again), u"kept by an application");
    EXPECT_TRUE(kodb::zsf::fileStateOf(again).shareInfo.has_value());

    // A drawing without a sharing record reads as having none.
    KoDbDatabase plain(true, true);
    const std::u16string third = folder.file("third.zsf");
    ASSERT_EQ(plain.saveAs(third.c_str()), Tarn::eOk);
    KoDbDatabase none(false, true);
    ASSERT_EQ(none.readZsfFile(third.c_str()), Tarn::eOk);
    EXPECT_FALSE(kodb::zsf::fileStateOf(none).shareInfo.has_value());
}

// The list of application texts is taken from its history section; one whose marker is damaged refuses the read.
TEST(ZsfSideSections, ADamagedApplicationTextHistoryRefusesTheRead)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("drawing.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    changeStream(name, u"KoDb:AppInfoHistory", [](std::vector<std::uint8_t>& bytes) { bytes.at(0) ^= 0xFF; });
    KoDbDatabase back(false, true);
    EXPECT_EQ(back.readZsfFile(name.c_str()), Tarn::eInvalidInput);
}

// A drawing whose object map names a handle twice still reads, and the user is told of it.
TEST(ZsfSideSections, AHandleNamedTwiceInTheMapIsReported)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("drawing.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    changeStream(name, u"KoDb:Handles", [&](std::vector<std::uint8_t>& bytes) {
        std::vector<kodb::zsf::ObjectLocation> locations;
        std::size_t offset = 0;
        while (offset + 2 <= bytes.size()) {
            const std::size_t size = (std::size_t{bytes[offset]} << 8) | bytes[offset + 1];
            if (size < 3)
                break;
            kodb::zsf::ObjectMapBlock block;
            block.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                               bytes.begin() + static_cast<std::ptrdiff_t>(offset + size + 2));
            ASSERT_TRUE(kodb::zsf::decodeObjectMapBlock(block, locations));
            offset += size + 2;
        }
        ASSERT_GE(locations.size(), 2u);
        // The first handle again, at its own place.
        locations.insert(locations.begin() + 1, locations[0]);
        std::vector<kodb::zsf::ObjectMapBlock> blocks;
        bytes = kodb::zsf::encodeObjectMap(locations, blocks);
    });
    drawing.host.clearOutput();
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_NE(drawing.host.output().find(u"names some objects twice"), std::u16string::npos);
    drawing.host.clearOutput();
    ASSERT_EQ(drawing.database.saveAs(folder.file("clean.zsf").c_str()), Tarn::eOk);
    KoDbDatabase clean(false, true);
    ASSERT_EQ(clean.readZsfFile(folder.file("clean.zsf").c_str()), Tarn::eOk);
    EXPECT_EQ(drawing.host.output().find(u"names some objects twice"), std::u16string::npos);
}

// A drawing whose code page this system cannot convert is read when the caller allows it or the user agrees;
// otherwise it is refused.
TEST(ZsfSideSections, ACodePageThatCannotBeConvertedNeedsConsent)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("drawing.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    std::vector<std::uint8_t> bytes = bytesOf(folder.path("drawing.zsf"));
    bytes.at(19) = 200; // a code page the format does not know
    writeBytes(folder.path("drawing.zsf"), bytes);

    struct Services : TarnInternalServices
    {
        std::int32_t askYesOrNo(const char16_t* text, std::int32_t kind, std::int32_t buttons) override
        {
            question = text;
            EXPECT_EQ(kind, 20);
            EXPECT_EQ(buttons, 1);
            return answer;
        }
        void drawingReadBegins(std::int32_t value) override { begun = value; }
        std::int32_t answer = 7;
        std::u16string question;
        std::int32_t begun = 0;
    } services;
    {
        KoDbDatabase back(false, true);
        EXPECT_EQ(back.readZsfFile(name.c_str()), Tarn::eNLSFileNotAvailable) << "no host to ask";
    }
    {
        KoDbDatabase back(false, true);
        EXPECT_EQ(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareRead, true), Tarn::eOk);
    }
    drawing.host.setInternalServices(&services);
    for (const std::int32_t answer : {7, 6}) {
        services.answer = answer;
        services.question.clear();
        KoDbDatabase back(false, true);
        EXPECT_EQ(back.readZsfFile(name.c_str()), answer == 6 ? Tarn::eOk : Tarn::eNLSFileNotAvailable);
        EXPECT_NE(services.question.find(u"code page"), std::u16string::npos);
        EXPECT_EQ(services.begun, -1);
    }
    drawing.host.setInternalServices(nullptr);
}

namespace {

Tarn::ErrorStatus gReadFailure = Tarn::eOk;

void noteReadFailure(Tarn::ErrorStatus status)
{
    gReadFailure = status;
}

} // namespace

// A drawing that cannot be read into a new database is reported to the host's function for it, with the status.
TEST(ZsfSideSections, TheHostLearnsOfADrawingThatCouldNotBeRead)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("drawing.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    std::vector<std::uint8_t> bytes = bytesOf(folder.path("drawing.zsf"));
    bytes.at(0x18) = 1; // protected, with nothing to prove a password against
    writeBytes(folder.path("protected.zsf"), bytes);

    struct Services : TarnInternalServices
    {
        TarnHostFunction hostFunction(std::int32_t number) override
        {
            return number == KoDbHostCallback::kReadDrawingFailed ? reinterpret_cast<TarnHostFunction>(&noteReadFailure)
                                                                  : nullptr;
        }
    } services;
    drawing.host.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    gReadFailure = Tarn::eOk;
    KoZsfFileHandle* handle = KoZsfFileHandle::open(folder.file("protected.zsf").c_str(), 0, nullptr);
    ASSERT_NE(handle, nullptr);
    KoDbDatabase* read = nullptr;
    EXPECT_EQ(kodbReadDrawing(&read, handle, nullptr, false, false, true, false, nullptr), -1);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(gReadFailure, Tarn::eSecErrorDecryptingData);
    EXPECT_EQ(KoZsfFileHandle::close(handle), Tarn::eOk);

    gReadFailure = Tarn::eOk;
    handle = KoZsfFileHandle::open(name.c_str(), 0, nullptr);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(kodbReadDrawing(&read, handle, nullptr, false, false, true, false, nullptr), 0);
    EXPECT_EQ(gReadFailure, Tarn::eOk);
    delete read;
    kodbFillHostCallbackTable(nullptr);
    drawing.host.setInternalServices(nullptr);
}

namespace {

std::u16string titleOf(KoDbDatabase& database)
{
    const KoDbImpDatabaseSummaryInfo* info = KoDbImpDatabase::of(&database)->summaryInfo();
    if (!info || !info->field(KoDbImpDatabaseSummaryInfo::kTitle).text)
        return u"<none>";
    return *info->field(KoDbImpDatabaseSummaryInfo::kTitle).text;
}

} // namespace

// The texts of the 2004 format's summary are in the drawing's code page: what the code page has is written as its
// bytes, and a drawing of another code page reads in that code page.
TEST(ZsfSideSections, SummaryTextsAreInTheDrawingsCodePage)
{
    Folder folder;
    Drawing drawing;
    KoDbImpDatabaseSummaryInfo* info = KoDbImpDatabase::of(&drawing.database)->summaryInfo();
    if (!info) {
        info = new KoDbImpDatabaseSummaryInfo(&drawing.database);
        KoDbImpDatabase::of(&drawing.database)->setSummaryInfo(info);
    }
    ASSERT_EQ(info->setTitle(u"Gr\u00fc\u00dfe \u65e5"), Tarn::eOk);
    const std::u16string name = folder.file("drawing.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(25)), Tarn::eOk);
    std::vector<std::uint8_t> title;
    changeStream(
        name, u"KoDb:SummaryInfo",
        [&](std::vector<std::uint8_t>& bytes) {
            const std::size_t count = bytes.at(0) | (bytes.at(1) << 8);
            title.assign(bytes.begin() + 2, bytes.begin() + 2 + static_cast<std::ptrdiff_t>(count));
        },
        25);
    // The letters of the system's code page are its bytes; the one it lacks is escaped.
    const std::string expected = "Gr\xfc\xdf"
                                 "e \\U+65E5";
    ASSERT_EQ(std::string(title.begin(), title.end()), expected + '\0');
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(titleOf(back), u"Gr\u00fc\u00dfe \u65e5");
    }

    // The same drawing in the Japanese code page, its title in that code page's bytes.
    changeStream(
        name, u"KoDb:SummaryInfo",
        [&](std::vector<std::uint8_t>& bytes) {
            const std::size_t count = bytes.at(0) | (bytes.at(1) << 8);
            std::vector<std::uint8_t> changed = {5, 0, 0x93, 0xFA, 0x96, 0x7B, 0};
            changed.insert(changed.end(), bytes.begin() + 2 + static_cast<std::ptrdiff_t>(count), bytes.end());
            bytes = changed;
        },
        25);
    std::vector<std::uint8_t> file = bytesOf(folder.path("drawing.zsf"));
    file.at(19) = CODE_PAGE_ANSI_932;
    writeBytes(folder.path("drawing.zsf"), file);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_EQ(titleOf(back), u"\u65e5\u672c");
}

// The texts of objects of a drawing before the 2007 format are read in the drawing's own code page.
TEST(ZsfSideSections, ObjectTextsReadInTheDrawingsCodePage)
{
    Folder folder;
    Drawing drawing;
    {
        KoDbDictionary* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, drawing.namedId, KoDb::kForWrite), Tarn::eOk);
        auto* inner = new KoDbDictionary;
        KoDbObjectId id;
        ASSERT_EQ(named->setAt(u"GR\u00dc\u00dfE", inner, id), Tarn::eOk);
        ASSERT_EQ(inner->close(), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
    }
    const std::u16string name = folder.file("drawing.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(23)), Tarn::eOk);
    const auto hasEntry = [&](const std::u16string& file, const char16_t* key) {
        KoDbDatabase back(false, true);
        EXPECT_EQ(back.readZsfFile(file.c_str()), Tarn::eOk);
        return !entryOf(back, key).isNull();
    };
    EXPECT_TRUE(hasEntry(name, u"GR\u00dc\u00dfE"));

    // The same bytes in a drawing of the Cyrillic code page are its letters.
    std::vector<std::uint8_t> bytes = bytesOf(folder.path("drawing.zsf"));
    bytes.at(19) = CODE_PAGE_ANSI_1251;
    writeBytes(folder.path("cyrillic.zsf"), bytes);
    KoDbHostPreferences* prefs = getPrefsVariable();
    prefs->checkCrcs = false; // the file header's check covers the code page
    EXPECT_TRUE(hasEntry(folder.file("cyrillic.zsf"), u"GR\u042c\u044fE"));
    prefs->checkCrcs = true;
}

// Only a read for writing looks for the lock file beside the drawing, and a name with the prefix that ignores the
// lock is read without it; share mode 0x40 lets the file go after loading everything, unless the prefix is there.
TEST(ZsfSideSections, TheLockFileAndTheShareModes)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("drawing.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    writeBytes(folder.path("drawing.rir"), {1});
    const struct
    {
        KoDbDatabase::OpenMode mode;
        Tarn::ErrorStatus status;
        bool keepsFile;
    } modes[] = {{KoDbDatabase::kOpenReadShareRead, Tarn::eOk, true},
                 {KoDbDatabase::kOpenReadWriteExclusive, Tarn::eRirLockFileFound, false},
                 {KoDbDatabase::kOpenReadShareAll, Tarn::eOk, false},
                 {KoDbDatabase::kOpenTryReadShare, Tarn::eOk, true}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode.mode));
        KoDbDatabase back(false, true);
        EXPECT_EQ(back.readZsfFile(name.c_str(), mode.mode), mode.status);
        EXPECT_EQ(KoDbImpDatabase::of(&back)->inputFiler() != nullptr, mode.keepsFile);
    }
    const std::u16string prefixed = u"VDE hack to ignore file lock of__" + name;
    {
        KoDbDatabase back(false, true);
        EXPECT_EQ(back.readZsfFile(prefixed.c_str(), KoDbDatabase::kOpenReadWriteExclusive), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    EXPECT_EQ(back.readZsfFile(prefixed.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    EXPECT_NE(KoDbImpDatabase::of(&back)->inputFiler(), nullptr) << "with the prefix the file stays attached";
    EXPECT_EQ(back.readZsfFile(name.c_str(), 0x30, false, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(back.readZsfFile(name.c_str(), static_cast<KoDbDatabase::OpenMode>(5)), Tarn::eInvalidInput);
}

// A drawing just read is not modified, in every version, whatever the read made of it.
TEST(ZsfSideSections, ADrawingJustReadIsNotModified)
{
    Folder folder;
    Drawing drawing;
    for (const int number : {21, 23, 25, 27}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("drawing" + std::to_string(number) + ".zsf");
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(kodbGetDbmod(&back), 0);
    }
}

namespace {

bool hasEntry(KoDbDatabase& database, Tarn::ErrorStatus (KoDbDatabase::*get)(KoDbDictionary*&, KoDb::OpenMode) const,
              const char16_t* key)
{
    KoDbDictionary* dictionary = nullptr;
    if ((database.*get)(dictionary, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool found = dictionary->has(key);
    (void)dictionary->close();
    return found;
}

void addEntry(KoDbDatabase& database, Tarn::ErrorStatus (KoDbDatabase::*get)(KoDbDictionary*&, KoDb::OpenMode) const,
              const char16_t* key)
{
    KoDbDictionary* dictionary = nullptr;
    ASSERT_EQ((database.*get)(dictionary, KoDb::kForWrite), Tarn::eOk);
    auto* xrecord = new KoDbXrecord;
    KoDbObjectId id;
    EXPECT_EQ(dictionary->setAt(key, xrecord, id), Tarn::eOk);
    EXPECT_EQ(xrecord->close(), Tarn::eOk);
    EXPECT_EQ(dictionary->close(), Tarn::eOk);
}

} // namespace

// A read into a new database does more than the core read of a handle: the header's fix-up (here, the visual style
// that this release no longer offers goes) and the set-up of the layouts (here, an entry of the layout dictionary
// that is no layout goes), which the caller may skip for drawings of 2000 and later only.
TEST(ZsfSideSections, AReadIntoANewDatabaseFixesTheHeaderAndSetsUpTheLayouts)
{
    for (const int number : {21, 27}) {
        Folder folder;
        const std::u16string name = folder.file("drawing.zsf");
        {
            KoDbDatabase database(true, true);
            addEntry(database, &KoDbDatabase::getVisualStyleDictionary, u"Transparent");
            addEntry(database, &KoDbDatabase::getLayoutDictionary, u"Stranger");
            ASSERT_EQ(database.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        }
        {
            // The core read leaves both as the file has them.
            KoZsfFileHandle* handle = KoZsfFileHandle::open(name.c_str(), 0, nullptr);
            ASSERT_NE(handle, nullptr);
            KoDbDatabase core(false, true);
            ASSERT_EQ(core.readZsfFile(handle, false, nullptr), Tarn::eOk);
            EXPECT_TRUE(hasEntry(core, &KoDbDatabase::getVisualStyleDictionary, u"Transparent"));
            EXPECT_TRUE(hasEntry(core, &KoDbDatabase::getLayoutDictionary, u"Stranger"));
        }
        for (const bool skipLayoutSetup : {false, true}) {
            SCOPED_TRACE(testing::Message() << number << (skipLayoutSetup ? " skipping the layouts" : ""));
            KoZsfFileHandle* handle = KoZsfFileHandle::open(name.c_str(), 0, nullptr);
            ASSERT_NE(handle, nullptr);
            KoDbDatabase* read = nullptr;
            ASSERT_EQ(kodbReadDrawing(&read, handle, nullptr, false, false, true, skipLayoutSetup, nullptr), 0);
            std::unique_ptr<KoDbDatabase> database(read);
            EXPECT_FALSE(hasEntry(*database, &KoDbDatabase::getVisualStyleDictionary, u"Transparent"));
            EXPECT_EQ(hasEntry(*database, &KoDbDatabase::getLayoutDictionary, u"Stranger"),
                      skipLayoutSetup && number >= 22);
        }
    }
}
