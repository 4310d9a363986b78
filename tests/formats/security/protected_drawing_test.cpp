#include <kodb/formats/security/passworded_file.h>
#include <kodb/formats/security/security_params.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/storage/container/paged_container.h>

#include "formats/security/security_object.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/drawing_fixture.h"
#include "runtime/host/host_state.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace zsftest;

namespace {

SecurityParams protection(const char16_t* password, std::uint32_t flags = SecurityParams::kEncryptData)
{
    SecurityParams params;
    params.flags = flags;
    params.password = password;
    params.providerName = kSecurityProviderName;
    params.providerType = kSecurityProviderType;
    params.algorithmId = kSecurityAlgorithmAes256Gcm;
    params.keyLength = kSecurityKeyLength;
    return params;
}

bool contains(const std::vector<std::uint8_t>& bytes, const std::string& text, bool wide)
{
    std::vector<std::uint8_t> needle;
    for (const char c : text) {
        needle.push_back(static_cast<std::uint8_t>(c));
        if (wide)
            needle.push_back(0);
    }
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

/// A host that answers password prompts from a list and counts what it was asked and told.
class PromptingHost : public kodb::test::TestHost
{
public:
    std::vector<std::u16string> answers;
    int prompts = 0;
    int cacheMessages = 0;
    bool getPassword(const char16_t*, std::int32_t, char16_t* password, std::uint32_t length) override
    {
        ++prompts;
        if (answers.empty())
            return false;
        const std::u16string answer = answers.front();
        answers.erase(answers.begin());
        const std::size_t count = std::min<std::size_t>(answer.size(), length);
        std::copy_n(answer.begin(), count, password);
        password[count] = 0;
        return true;
    }
    void usedPasswordFromCacheMsg(const char16_t*) override { ++cacheMessages; }
};

/// The flags of each stream of a paged drawing file, by name.
std::vector<std::pair<std::u16string, std::uint32_t>> streamFlags(const std::u16string& name)
{
    std::vector<std::pair<std::u16string, std::uint32_t>> flags;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name.c_str(), true, status));
    EXPECT_EQ(status, Tarn::eOk);
    if (!file)
        return flags;
    ZsfPagedContainer* container = file->pagedContainer();
    ZsfStatistics statistics;
    EXPECT_TRUE(kodb::platform::succeeded(container->getStatistics(&statistics)));
    for (std::uint32_t i = 0; i < statistics.streamCount; ++i) {
        ZsfStreamInfo info;
        EXPECT_TRUE(kodb::platform::succeeded(container->getStreamInfo(static_cast<std::int32_t>(i), &info)));
        flags.emplace_back(info.name, info.flags);
    }
    return flags;
}

std::uint32_t flagsOf(const std::vector<std::pair<std::u16string, std::uint32_t>>& all, const std::u16string& name)
{
    for (const auto& [stream, flags] : all)
        if (stream == name)
            return flags;
    ADD_FAILURE() << "no such stream";
    return 0;
}

} // namespace

TEST(ProtectedDrawing, SavedEncryptedAndReadWithItsPassword)
{
    for (const int number : {25, 27}) {
        SCOPED_TRACE(number);
        Folder folder;
        const std::u16string name = folder.file("secret.zsf");
        {
            Drawing drawing;
            const SecurityParams params = protection(u"Open Sesame");
            ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(number), &params), Tarn::eOk);
        }
        const std::vector<std::uint8_t> bytes = bytesOf(folder.path("secret.zsf"));
        EXPECT_EQ(bytes[0x18], 1);
        EXPECT_FALSE(contains(bytes, "kept through the file", number >= 27));
        EXPECT_FALSE(contains(bytes, "NOTES", number >= 27));

        kodb::test::TestHost host;
        {
            KoDbDatabase wrong(false, true);
            EXPECT_EQ(wrong.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareRead, false, u"Open Sesami"),
                      Tarn::eSecErrorDecryptingData);
            KoDbDatabase none(false, true);
            EXPECT_EQ(none.readZsfFile(name.c_str()), Tarn::eSecErrorDecryptingData);
        }
        // The password is tried upper-cased, as it was stored.
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareRead, false, u"open sesame"),
                  Tarn::eOk);
        const std::vector<std::pair<int, std::u16string>> expected = {{1, u"kept through the file"}, {70, u"0"}};
        EXPECT_EQ(chainOf(entryOf(database, u"NOTES")), expected);

        // A save without parameters keeps the protection it was opened with.
        const std::u16string again = folder.file("again.zsf");
        ASSERT_EQ(database.saveAs(again.c_str(), true, version(number)), Tarn::eOk);
        EXPECT_EQ(bytesOf(folder.path("again.zsf"))[0x18], 1);
        KoDbDatabase reread(false, true);
        ASSERT_EQ(reread.readZsfFile(again.c_str(), KoDbDatabase::kOpenReadShareAll, false, u"OPEN SESAME"), Tarn::eOk);
        EXPECT_EQ(chainOf(entryOf(reread, u"NOTES")), expected);
    }
}

TEST(ProtectedDrawing, MixedCasePasswordsAreTriedAsGiven)
{
    Folder folder;
    const std::u16string name = folder.file("secret.zsf");
    Drawing drawing;
    const SecurityParams params = protection(u"abc");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), &params), Tarn::eOk);
    KoDbDatabase asGiven(false, true);
    kodbUseMixedCasePswd();
    EXPECT_EQ(asGiven.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll, false, u"abc"),
              Tarn::eSecErrorDecryptingData);
    // The switch held for one read only.
    KoDbDatabase upperCased(false, true);
    EXPECT_EQ(upperCased.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll, false, u"abc"), Tarn::eOk);
    // It belongs to the thread that set it: a read here still upper-cases after another thread asked. A password
    // of its own, as one that opened a drawing is tried again.
    const std::u16string other = folder.file("other.zsf");
    const SecurityParams otherParams = protection(u"xyz");
    ASSERT_EQ(drawing.database.saveAs(other.c_str(), &otherParams), Tarn::eOk);
    std::thread([] { kodbUseMixedCasePswd(); }).join();
    KoDbDatabase elsewhere(false, true);
    EXPECT_EQ(elsewhere.readZsfFile(other.c_str(), KoDbDatabase::kOpenReadShareAll, false, u"xyz"), Tarn::eOk);
}

TEST(ProtectedDrawing, OlderFormatsRefuseProtectionAndKeepTheTarget)
{
    for (const int number : {21, 23}) {
        SCOPED_TRACE(number);
        Folder folder;
        const std::u16string name = folder.file("plain.zsf");
        Drawing drawing;
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        const std::vector<std::uint8_t> before = bytesOf(folder.path("plain.zsf"));
        const SecurityParams params = protection(u"pw");
        EXPECT_EQ(drawing.database.saveAs(name.c_str(), true, version(number), &params), Tarn::eSecErrorEncryptingData);
        EXPECT_EQ(bytesOf(folder.path("plain.zsf")), before);
    }
}

TEST(ProtectedDrawing, SecurityParametersAreChecked)
{
    struct Case
    {
        std::uint32_t flags;
        const char16_t* provider;
        std::uint32_t keyLength;
        std::uint32_t size;
        bool accepted;
    };
    const Case cases[] = {
        {SecurityParams::kEncryptProperties, kSecurityProviderName, kSecurityKeyLength, 80, false},
        {SecurityParams::kEncryptData | SecurityParams::kEncryptProperties, kSecurityProviderName, kSecurityKeyLength,
         80, true},
        {SecurityParams::kEncryptData, nullptr, kSecurityKeyLength, 80, false},
        {SecurityParams::kEncryptData, u"Another Provider", kSecurityKeyLength, 80, false},
        {SecurityParams::kEncryptData, kSecurityProviderName, 128, 80, false},
        {SecurityParams::kEncryptData, kSecurityProviderName, kSecurityKeyLength, 64, false},
        {SecurityParams::kTimeStamp, nullptr, 0, 80, false},
        {SecurityParams::kSign | SecurityParams::kTimeStamp, nullptr, 0, 80, true},
        {0, kSecurityProviderName, kSecurityKeyLength, 80, false},
    };
    Drawing drawing;
    EXPECT_FALSE(drawing.database.setSecurityParams(nullptr));
    EXPECT_EQ(drawing.database.cloneSecurityParams(), nullptr);
    const SecurityParams kept = protection(u"first one");
    ASSERT_TRUE(drawing.database.setSecurityParams(&kept));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SecurityParams params = protection(u"pw", c.flags);
        params.providerName = c.provider;
        params.keyLength = c.keyLength;
        params.size = c.size;
        EXPECT_EQ(drawing.database.setSecurityParams(&params), c.accepted);
        if (!c.accepted) {
            // A refused record leaves the protection there was.
            SecurityParams* copy = drawing.database.cloneSecurityParams();
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(std::u16string(copy->password), u"FIRST ONE");
            KoDbDatabase::disposeSecurityParams(copy);
        } else {
            ASSERT_TRUE(drawing.database.setSecurityParams(&kept));
        }
    }
    // Replaced twice: one protection, the last, with its password upper-cased.
    const SecurityParams second =
        protection(u"Second", SecurityParams::kEncryptData | SecurityParams::kEncryptProperties);
    ASSERT_TRUE(drawing.database.setSecurityParams(&second));
    SecurityParams* copy = drawing.database.cloneSecurityParams();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->size, 80u);
    EXPECT_EQ(copy->flags, SecurityParams::kEncryptData | SecurityParams::kEncryptProperties);
    EXPECT_EQ(std::u16string(copy->password), u"SECOND");
    EXPECT_EQ(std::u16string(copy->providerName), kSecurityProviderName);
    EXPECT_EQ(copy->keyLength, kSecurityKeyLength);
    KoDbDatabase::disposeSecurityParams(copy);
    KoDbDatabase::disposeSecurityParams(nullptr);
}

TEST(ProtectedDrawing, PropertiesStayReadableUnlessAskedFor)
{
    for (const bool properties : {false, true}) {
        SCOPED_TRACE(properties);
        Folder folder;
        const std::u16string name = folder.file("secret.zsf");
        Drawing drawing;
        const SecurityParams params =
            protection(u"pw", properties ? SecurityParams::kEncryptData | SecurityParams::kEncryptProperties
                                         : std::uint32_t{SecurityParams::kEncryptData});
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), &params), Tarn::eOk);
        const auto flags = streamFlags(name);
        const auto encrypted = [&](const char16_t* stream) {
            return (flagsOf(flags, stream) & kodb::zsf::kEncryptedStreamFlag) != 0;
        };
        EXPECT_TRUE(encrypted(u"KoDb:KoDbObjects"));
        EXPECT_TRUE(encrypted(u"KoDb:Header"));
        EXPECT_FALSE(encrypted(u"KoDb:Security"));
        EXPECT_EQ(encrypted(u"KoDb:SummaryInfo"), properties);
        EXPECT_EQ(encrypted(u"KoDb:Preview"), properties);
        // Reading a file whose properties are encrypted asks the next save to encrypt them again.
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll, false, u"pw"), Tarn::eOk);
        SecurityParams* copy = database.cloneSecurityParams();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ((copy->flags & SecurityParams::kEncryptProperties) != 0, properties);
        KoDbDatabase::disposeSecurityParams(copy);
    }
}

TEST(ProtectedDrawing, PasswordsComeFromTheCallerTheCacheOrTheUser)
{
    Folder folder;
    const std::u16string name = folder.file("secret.zsf");
    {
        Drawing drawing;
        const SecurityParams params = protection(u"RIGHT");
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), &params), Tarn::eOk);
    }
    PromptingHost host;
    const auto read = [&](const char16_t* password) {
        KoDbDatabase database(false, true);
        return database.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll, false, password);
    };
    // No password and an empty cache: the user is asked until a right answer, or a cancel.
    host.answers = {u"wrong", u"RIGHT"};
    EXPECT_EQ(read(nullptr), Tarn::eOk);
    EXPECT_EQ(host.prompts, 2);
    ASSERT_EQ(host.passwordCache().size(), 1u);
    EXPECT_EQ(host.passwordCache().at(0), u"RIGHT");
    // A wrong password of the caller's is not asked about; the cached one opens the file, and the host is told.
    host.prompts = 0;
    EXPECT_EQ(read(u"wrong"), Tarn::eOk);
    EXPECT_EQ(host.prompts, 0);
    EXPECT_EQ(host.cacheMessages, 1);
    // An empty password of the caller's is simply wrong.
    EXPECT_EQ(read(u""), Tarn::eSecErrorDecryptingData);
    EXPECT_EQ(host.cacheMessages, 1);
    host.clearPasswordCache();
    EXPECT_EQ(read(u"wrong"), Tarn::eSecErrorDecryptingData);
    EXPECT_EQ(host.prompts, 0);
    host.answers = {u"no", u"nor this"};
    EXPECT_EQ(read(nullptr), Tarn::eSecErrorDecryptingData);
    EXPECT_EQ(host.prompts, 3);
    // A right password of the caller's enters the cache.
    EXPECT_EQ(read(u"right"), Tarn::eOk);
    ASSERT_EQ(host.passwordCache().size(), 1u);
    EXPECT_EQ(host.passwordCache().at(0), u"RIGHT");
    host.clearPasswordCache();
    EXPECT_EQ(read(std::u16string(261, u'x').c_str()), Tarn::eInvalidInput);
    EXPECT_EQ(read(std::u16string(260, u'x').c_str()), Tarn::eSecErrorDecryptingData);
}

TEST(ProtectedDrawing, DamagedSecurityStreamIsReported)
{
    Folder folder;
    const std::u16string name = folder.file("secret.zsf");
    Drawing drawing;
    const SecurityParams params = protection(u"PW");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), &params), Tarn::eOk);
    struct Damage
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Tarn::ErrorStatus tested;
    };
    const std::vector<Damage> damages = {
        {"sentinel", {12, 0, 0, 0, 16, 0, 0, 0, 0xCD, 0xAB, 0xCD, 0}, Tarn::eSecErrorReadingFile},
        // A provider name said to be longer than the stream.
        {"name length",
         {12, 0, 0, 0, 16, 0, 0, 0, 0xCD, 0xAB, 0xCD, 0xAB, 0x47, 0x41, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F},
         Tarn::eSecErrorReadingFile},
        {"short", {12, 0, 0, 0}, Tarn::eSecErrorReadingFile},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        const std::u16string copy = folder.file("damaged.zsf");
        std::filesystem::copy_file(folder.path("secret.zsf"), folder.path("damaged.zsf"),
                                   std::filesystem::copy_options::overwrite_existing);
        {
            Tarn::ErrorStatus status = Tarn::eOk;
            std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(copy.c_str(), false, status));
            ASSERT_TRUE(file);
            ZsfContainerStream* stream = nullptr;
            ASSERT_EQ(file->createRawStream(u"KoDb:Security", 2048, stream), Tarn::eOk);
            ASSERT_TRUE(kodb::platform::succeeded(
                stream->write(damage.bytes.data(), static_cast<std::uint32_t>(damage.bytes.size()))));
            ASSERT_EQ(file->closeFile(), Tarn::eOk);
        }
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(copy.c_str(), true, status));
        ASSERT_TRUE(file);
        std::shared_ptr<kodb::security::CipherSession> session;
        EXPECT_EQ(kodb::security::testPassword(*file, u"PW", session), damage.tested);
        file.reset();
        KoDbDatabase database(false, true);
        EXPECT_EQ(database.readZsfFile(copy.c_str(), KoDbDatabase::kOpenReadShareAll, false, u"PW"),
                  Tarn::eSecErrorDecryptingData);
    }
}

// A session takes the salt of the first block it opens, the file's test block, and refuses blocks of any other
// salt: a file cannot make the reader derive a key for each of its pages.
TEST(ProtectedDrawing, BlocksOfAnotherSaltAreRefused)
{
    const kodb::security::CryptParameters cipher{kSecurityAlgorithmAes256Gcm, kSecurityProviderName,
                                                 kSecurityProviderType, kSecurityKeyLength};
    const std::uint8_t plain[24] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<std::uint8_t> first, second, other, out;
    kodb::security::CipherSession writer(u"PW", cipher);
    ASSERT_EQ(writer.encrypt(plain, sizeof plain, first), Tarn::eOk);
    ASSERT_EQ(writer.encrypt(plain, sizeof plain, second), Tarn::eOk);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 16, second.begin())) << "one salt for the whole file";
    kodb::security::CipherSession elsewhere(u"PW", cipher);
    ASSERT_EQ(elsewhere.encrypt(plain, sizeof plain, other), Tarn::eOk);
    ASSERT_FALSE(std::equal(first.begin(), first.begin() + 16, other.begin()));

    kodb::security::CipherSession reader(u"PW", cipher);
    ASSERT_EQ(reader.decrypt(first.data(), first.size(), out), Tarn::eOk);
    EXPECT_EQ(out, std::vector<std::uint8_t>(plain, plain + sizeof plain));
    EXPECT_EQ(reader.decrypt(second.data(), second.size(), out), Tarn::eOk);
    EXPECT_EQ(reader.decrypt(other.data(), other.size(), out), Tarn::eSecErrorDecryptingData);
    EXPECT_TRUE(out.empty());
}

// Every stored page of an encrypted stream that a read uses is checked: one byte changed in its salt, its nonce,
// its cipher text or its tag fails the read of the 2004 layout, whichever page it lies in. The 2007 layout's error
// correction mends one changed byte, and the tag then passes on the page as it was saved; more than it can mend
// fails the read. Two encrypted streams are never read: the application list, whose copy in the application
// history is what a read takes, and the free space, which only an incremental save reads and a protected drawing
// never takes; every save writes both anew.
TEST(ProtectedDrawing, AChangedByteInAnyEncryptedPageFailsTheRead)
{
    for (const int number : {25, 27}) {
        SCOPED_TRACE(number);
        Folder folder;
        const std::u16string name = folder.file("secret.zsf");
        {
            Drawing drawing;
            const SecurityParams params = protection(u"PW");
            ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(number), &params), Tarn::eOk);
        }
        // The drawing's host went with it: the reads need one of their own.
        kodb::test::TestHost host;
        const std::vector<std::uint8_t> bytes = bytesOf(folder.path("secret.zsf"));
        {
            KoDbDatabase unchanged(false, true);
            ASSERT_EQ(unchanged.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll, false, u"PW"), Tarn::eOk);
        }
        // Where each stored page of an encrypted stream lies in the file, found by its bytes.
        std::vector<std::tuple<std::size_t, std::size_t, std::u16string>> pages;
        {
            Tarn::ErrorStatus status = Tarn::eOk;
            std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name.c_str(), true, status));
            ASSERT_TRUE(file);
            ZsfPagedContainer* container = file->pagedContainer();
            ZsfStatistics statistics;
            ASSERT_TRUE(kodb::platform::succeeded(container->getStatistics(&statistics)));
            for (std::uint32_t i = 0; i < statistics.streamCount; ++i) {
                ZsfStreamInfo info;
                ASSERT_TRUE(kodb::platform::succeeded(container->getStreamInfo(static_cast<std::int32_t>(i), &info)));
                if (!(info.flags & 0x4))
                    continue;
                ZsfContainerStream* stream = nullptr;
                ASSERT_TRUE(kodb::platform::succeeded(container->findStream(info.name, 0, &stream)));
                std::uint64_t offset = 0;
                for (;;) {
                    const std::uint8_t* data = nullptr;
                    std::uint32_t size = 0;
                    ASSERT_TRUE(kodb::platform::succeeded(stream->nextPage(&data, &size, &offset)));
                    if (!data)
                        break;
                    const auto at = std::search(bytes.begin(), bytes.end(), data, data + size);
                    ASSERT_NE(at, bytes.end());
                    pages.emplace_back(static_cast<std::size_t>(at - bytes.begin()), size, info.name);
                }
            }
        }
        ASSERT_GE(pages.size(), 3u);
        const std::vector<std::pair<int, std::u16string>> saved = {{1, u"kept through the file"}, {70, u"0"}};
        // The bytes from `from` on, `count` of them, changed; what the read answers, and whether it gave the saved
        // content.
        const auto readChanged = [&](std::size_t from, std::size_t count, bool& intact) {
            std::vector<std::uint8_t> changed = bytes;
            for (std::size_t i = from; i < from + count; ++i)
                changed[i] ^= 0x40;
            writeBytes(folder.path("changed.zsf"), changed);
            KoDbDatabase database(false, true);
            const Tarn::ErrorStatus status =
                database.readZsfFile(folder.file("changed.zsf").c_str(), KoDbDatabase::kOpenReadShareAll, false, u"PW");
            intact = status == Tarn::eOk && chainOf(entryOf(database, u"NOTES")) == saved;
            return status;
        };
        int checked = 0;
        for (const auto& [start, size, stream] : pages) {
            if (stream == u"KoDb:AppInfo" || stream == u"KoDb:ObjFreeSpace")
                continue;
            ++checked;
            for (const std::size_t within : {std::size_t{3}, std::size_t{20}, size / 2, size - 2}) {
                SCOPED_TRACE(testing::Message()
                             << kodb::test::narrow(stream) << ": page at " << start << ", byte " << within);
                bool intact = false;
                const Tarn::ErrorStatus status = readChanged(start + within, 1, intact);
                if (number == 25)
                    EXPECT_NE(status, Tarn::eOk);
                else
                    EXPECT_TRUE(intact) << "the error correction mends one byte";
            }
            if (number == 27) {
                SCOPED_TRACE(testing::Message() << kodb::test::narrow(stream) << ": half the page at " << start);
                bool intact = false;
                EXPECT_NE(readChanged(start, size / 2, intact), Tarn::eOk);
            }
        }
        EXPECT_GE(checked, 8);
    }
}

// The tag is what tells a changed block: the container's own checks of a page cover nothing that a hostile editor
// could not compute again, so a block whose nonce, cipher text or tag is changed fails its decryption by itself.
TEST(ProtectedDrawing, ABlockWithAChangedByteFailsItsTag)
{
    const kodb::security::CryptParameters cipher{kSecurityAlgorithmAes256Gcm, kSecurityProviderName,
                                                 kSecurityProviderType, kSecurityKeyLength};
    std::vector<std::uint8_t> plain(64);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(i * 7);
    kodb::security::CipherSession writer(u"PW", cipher);
    std::vector<std::uint8_t> block, out;
    ASSERT_EQ(writer.encrypt(plain.data(), plain.size(), block), Tarn::eOk);
    ASSERT_EQ(block.size(), plain.size() + kodb::security::CipherSession::kOverhead);
    kodb::security::CipherSession reader(u"PW", cipher);
    ASSERT_EQ(reader.decrypt(block.data(), block.size(), out), Tarn::eOk);
    ASSERT_EQ(out, plain);
    // The nonce's first and last byte, the cipher text's, the tag's.
    for (const std::size_t at : {std::size_t{16}, std::size_t{27}, std::size_t{28}, std::size_t{28 + 40},
                                 std::size_t{28 + 63}, std::size_t{28 + 64}, block.size() - 1}) {
        SCOPED_TRACE(at);
        std::vector<std::uint8_t> changed = block;
        changed[at] ^= 0x01;
        EXPECT_EQ(reader.decrypt(changed.data(), changed.size(), out), Tarn::eSecErrorDecryptingData);
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(reader.decrypt(block.data(), block.size() - 1, out), Tarn::eSecErrorDecryptingData);
}
