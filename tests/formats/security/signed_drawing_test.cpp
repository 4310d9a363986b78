/*
 * Saves drawings with signing parameters and checks the result from outside, by taking the written
 * file apart and verifying its signature with OpenSSL. KeyFile writes a temporary key and
 * certificate and names them in the current user's settings, which is how the save comes to find a
 * signer, so it must be alive when saveAs runs. Streams then reopens the file through its
 * container and splits the signature stream from the bytes it covers. The first test walks the
 * signature stream part by part and verifies it; the second drives saves that must fail and leave
 * no file behind.
 */
#include <kodb/formats/security/security_params.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/storage/container/paged_container.h>

#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/drawing_fixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

using namespace zsftest;

namespace {

// Reads a little-endian 32-bit word: the bytes CD AB CD AB give 0xABCDABCD. Each byte is widened
// to unsigned before its shift, so a top byte of 0x80 or more does not overflow a signed int. The
// index is not checked, so the caller must know that four bytes remain.
std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

/// A signer's key and self-signed certificate in one key file, named by the user's settings.
struct KeyFile
{
    explicit KeyFile(const Folder& folder, const char* commonName = "Drawing Signer")
    {
        key.reset(EVP_RSA_gen(2048));
        certificate.reset(X509_new());
        // The serial number and the common name must agree with what signing() asks for: 0x2A here
        // is the text 2A there.
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 0x2A);
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
        X509_set_pubkey(certificate.get(), key.get());
        X509_NAME* name = X509_get_subject_name(certificate.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                   0);
        // Issuer equal to subject makes the certificate self-signed. Signing comes last because
        // the signature covers the names, dates, serial number and key set before it.
        X509_set_issuer_name(certificate.get(), name);
        X509_sign(certificate.get(), key.get(), EVP_sha256());
        const std::string path = folder.path("signer.pem").string();
        FILE* out = std::fopen(path.c_str(), "w");
        // With no cipher given the key is written unencrypted, so reading it takes no passphrase.
        PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        PEM_write_X509(out, certificate.get());
        // Closing flushes both PEM blocks to disk before the settings name the file.
        std::fclose(out);
        kodb::platform::SettingsKey settings;
        EXPECT_EQ(
            kodb::platform::SettingsKey::create(kodb::platform::SettingsRoot::currentUser, u"Drawing Files", settings),
            kodb::platform::SystemError::success);
        EXPECT_EQ(settings.write(u"SigningKeyFile", kodb::platform::SettingValue::ofText(folder.file("signer.pem"))),
                  kodb::platform::SystemError::success);
    }
    // The settings outlive the test, so the value is removed here. Left behind, it would name a
    // signer to the next test, whose first save counts on there being none.
    ~KeyFile()
    {
        kodb::platform::SettingsKey settings;
        if (kodb::platform::SettingsKey::open(kodb::platform::SettingsRoot::currentUser, u"Drawing Files", settings) ==
            kodb::platform::SystemError::success)
            (void)settings.removeValue(u"SigningKeyFile");
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> certificate{nullptr, &X509_free};
};

/// Every stream's bytes in the container's order, and the signature stream apart.
struct Streams
{
    explicit Streams(const std::u16string& name)
    {
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name.c_str(), true, status));
        EXPECT_TRUE(file);
        // A constructor cannot use the ASSERT macros, so it returns by hand. The signature then
        // stays empty, and the size check in the test stops it there.
        if (!file)
            return;
        ZsfPagedContainer* container = file->pagedContainer();
        ZsfStatistics statistics;
        EXPECT_TRUE(kodb::platform::succeeded(container->getStatistics(&statistics)));
        for (std::uint32_t i = 0; i < statistics.streamCount; ++i) {
            ZsfStreamInfo info;
            EXPECT_TRUE(kodb::platform::succeeded(container->getStreamInfo(static_cast<std::int32_t>(i), &info)));
            const std::u16string streamName(info.name);
            // Entries without a name are neither counted nor collected, so signedCount holds named
            // streams only.
            if (streamName.empty())
                continue;
            ZsfContainerStream* stream = nullptr;
            EXPECT_TRUE(kodb::platform::succeeded(container->findStream(streamName.c_str(), 0, &stream)));
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.size));
            std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
            EXPECT_TRUE(kodb::platform::succeeded(stream->seek(0, 0)));
            // An empty stream is not read but still counts as signed.
            if (length) {
                EXPECT_TRUE(kodb::platform::succeeded(stream->read(bytes.data(), length)));
            }
            if (streamName == u"KoDb:Signature") {
                signature = bytes;
            } else {
                ++signedCount;
                // The order of joining matters: the signature is verified over one run of bytes,
                // so the same streams in another order would not verify.
                signedBytes.insert(signedBytes.end(), bytes.begin(), bytes.end());
            }
        }
    }
    std::vector<std::uint8_t> signature;
    std::vector<std::uint8_t> signedBytes;
    std::uint32_t signedCount = 0;
};

SecurityParams signing(std::uint32_t flags = SecurityParams::kSign)
{
    SecurityParams params;
    params.flags = flags;
    params.certificateSubject = u"CN=Drawing Signer";
    params.certificateSerialNumber = u"2A";
    return params;
}

} // namespace

TEST(SignedDrawing, SignatureCoversEveryOtherStreamAndVerifies)
{
    Folder folder;
    KeyFile keyFile(folder);
    Drawing drawing;
    const std::u16string name = folder.file("signed.zsf");
    const SecurityParams params = signing(SecurityParams::kSign | SecurityParams::kTimeStamp);
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), &params), Tarn::eOk);
    const std::vector<std::uint8_t> file = bytesOf(folder.path("signed.zsf"));
    EXPECT_EQ(word(file, 0x18), 0u);
    EXPECT_EQ(word(file, 0x1C), 1u);
    {
        // The handle tells a signed drawing by the header word without reading it.
        KoZsfFileHandle* handle = nullptr;
        ASSERT_EQ(KoZsfFileHandle::open(name.c_str(), handle, 0), Tarn::eOk);
        EXPECT_TRUE(handle->hasHeaderWord1C());
        EXPECT_FALSE(handle->hasSecurity());
        std::uint32_t value = 0;
        EXPECT_EQ(handle->getHeaderWord1CData(value), Tarn::eOk);
        EXPECT_EQ(value, 1u);
        EXPECT_EQ(KoZsfFileHandle::close(handle), Tarn::eOk);
    }

    const Streams streams(name);
    const std::vector<std::uint8_t>& stream = streams.signature;
    ASSERT_GE(stream.size(), 16u);
    const std::uint32_t count = word(stream, 12);
    EXPECT_EQ(count, streams.signedCount);
    // The stream opens with four words: the offset of the signer's value, its size, a fixed marker
    // and the number of signed streams. Four bytes for each signed stream follow, so with 3
    // streams the value starts at 16 + 12 = 28.
    EXPECT_EQ(word(stream, 0), 16 + 4 * count);
    EXPECT_EQ(word(stream, 8), 0xABCDABCDu);
    const std::size_t start = word(stream, 0);
    ASSERT_EQ(stream.size(), start + word(stream, 4));

    // The signer's value: its certificate, the time stamp's text and the signature itself.
    std::size_t at = start + 4;
    // The value's first word is stepped over unchecked. Each of the three parts is then a length
    // word followed by that many bytes: with a certificate of 800 bytes, the stamp's length stands
    // at start + 808.
    const std::uint32_t certificateSize = word(stream, at);
    at += 4;
    // d2i_X509 moves the pointer it is given, so it gets one of its own and the offset is advanced
    // separately.
    const unsigned char* der = stream.data() + at;
    std::unique_ptr<X509, decltype(&X509_free)> certificate(d2i_X509(nullptr, &der, certificateSize), &X509_free);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(X509_cmp(certificate.get(), keyFile.certificate.get()), 0);
    at += certificateSize;
    const std::uint32_t stampSize = word(stream, at);
    at += 4;
    const std::vector<std::uint8_t> stamp(stream.begin() + at, stream.begin() + at + stampSize);
    std::u16string stampText;
    for (std::size_t i = 0; i + 1 < stamp.size(); i += 2)
        stampText.push_back(static_cast<char16_t>(stamp[i] | stamp[i + 1] << 8));
    EXPECT_NE(stampText.find(u"Time from local computer"), std::u16string::npos);
    at += stampSize;
    const std::uint32_t signatureSize = word(stream, at);
    at += 4;
    // The signature must end exactly where the stream does, which also keeps the verification
    // below within the buffer.
    ASSERT_EQ(at + signatureSize, stream.size());

    // The signed message is the streams' bytes followed by the stamp's raw bytes, so the stamp is
    // covered too. The data is taken by value because the stamp is appended to it. Only a result
    // of 1 means a match; OpenSSL reports failures as 0 or a negative number.
    const auto verifies = [&](std::vector<std::uint8_t> data) {
        data.insert(data.end(), stamp.begin(), stamp.end());
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_PKEY* publicKey = X509_get0_pubkey(certificate.get());
        return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, publicKey) == 1 &&
               EVP_DigestVerify(context.get(), stream.data() + at, signatureSize, data.data(), data.size()) == 1;
    };
    EXPECT_TRUE(verifies(streams.signedBytes));
    std::vector<std::uint8_t> changed = streams.signedBytes;
    // One flipped bit must break the verification, which shows that the success above depends on
    // the data.
    changed[changed.size() / 2] ^= 1;
    EXPECT_FALSE(verifies(changed));

    // A signed drawing opens without a password.
    KoDbDatabase database(false, true);
    EXPECT_EQ(database.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
}

TEST(SignedDrawing, SignerThatCannotBeFoundFailsTheSave)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("signed.zsf");
    const SecurityParams params = signing();
    // No key file named.
    EXPECT_EQ(drawing.database.saveAs(name.c_str(), &params), Tarn::eSecInvalidDigitalID);
    EXPECT_FALSE(std::filesystem::exists(folder.path("signed.zsf")));
    // A key file is now named and its serial number matches, but its common name does not, so the
    // save must still fail.
    KeyFile keyFile(folder, "Somebody Else");
    EXPECT_EQ(drawing.database.saveAs(name.c_str(), &params), Tarn::eSecInvalidDigitalID);
    // This build speaks no time-stamp protocol: a named time server cannot give a stamp.
    SecurityParams stamped = signing(SecurityParams::kSign | SecurityParams::kTimeStamp);
    // Without a subject the mismatched name no longer fails the save, and the time server's error
    // is the one that shows.
    stamped.certificateSubject = nullptr;
    stamped.timeServer = u"Stamps (stamps.example)";
    EXPECT_EQ(drawing.database.saveAs(name.c_str(), &stamped), Tarn::eSecErrorGeneratingTimestamp);
    EXPECT_FALSE(std::filesystem::exists(folder.path("signed.zsf")));
}
