// Signing a saved drawing: the signer's key and certificate come from a key file that the user's settings name;
// the signature covers every stream of the file but the signature stream itself, in the container's order.

#include <kodb/platform/clock/clock.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/interop/system_time.h>
#include <kodb/platform/settings/settings.h>

#include "formats/security/security_object.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <cstdio>
#include <memory>

namespace kodb::security {

namespace {

// Signs a container's streams and stores the result in a stream of its own. signFile loads the key
// and certificate, makes the optional time text, runs one SHA-256 signing context over the stream
// contents and then that text, and finally writes the record. While it digests, digestStreams
// collects name hashes in the same order, and the record carries that list ahead of the signature
// value. The first failing step ends the work with its status, and the signature stream is created
// last, when the whole record is ready. The streams must have their final contents beforehand,
// since a later change to one of them would no longer match the signature.
constexpr std::uint32_t kSentinel = 0xABCDABCDu;
constexpr std::uint32_t kSignaturePageSize = 8192;
// Written as the first field of the signature value, ahead of the certificate's size.
constexpr std::uint32_t kSignatureFormat = 1;
// One mebibyte, 1048576 bytes. The limit is tested before the buffer is allocated and keeps the
// size well inside the int that BIO_new_mem_buf takes.
constexpr std::uint64_t kLongestKeyFile = 1 << 20;
// A larger stream makes signing fail; it is not signed in part.
constexpr std::uint64_t kLongestSignedStream = 1740000000;

// This and the three deleters below let std::unique_ptr own OpenSSL objects, so the many early
// returns need no cleanup code. unique_ptr does not call a deleter for a null pointer.
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct DigestFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

/// The signer: a private key and the certificate that names it.
struct DigitalId
{
    // Used for signing alone; what goes into the file is the certificate.
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    std::unique_ptr<X509, CertificateFree> certificate;
};

// Prints the name in RFC 2253 form, which puts the last component first: a name stored as C=US,
// O=Works, CN=Ann becomes CN=Ann,O=Works,C=US. That form escapes bytes above 127, so widening byte
// by byte loses nothing. A failure gives an empty text, which matches() accepts only when nothing
// was asked for.
std::u16string nameText(X509_NAME* name)
{
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (!out || X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return {};
    char* data = nullptr;
    // data points into the BIO's own buffer, which has no terminating zero and lives as long as
    // out; hence the loop by length.
    const long length = BIO_get_mem_data(out.get(), &data); // third-party signature
    std::u16string text;
    for (long i = 0; i < length; ++i) // third-party signature
        text.push_back(static_cast<unsigned char>(data[i]));
    return text;
}

// The serial number as BN_bn2hex writes it, in upper-case hexadecimal with two digits a byte: 10
// becomes 0A. The wanted serial must have the same form, because the comparison is exact.
std::u16string serialText(X509* certificate)
{
    // The conversion allocates a new number that must be freed, while the serial number it reads
    // still belongs to the certificate.
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(ASN1_INTEGER_to_BN(X509_get_serialNumber(certificate), nullptr),
                                                       &BN_free);
    if (!number)
        return {};
    char* hex = BN_bn2hex(number.get());
    if (!hex)
        return {};
    std::u16string text;
    for (const char* at = hex; *at; ++at)
        text.push_back(static_cast<unsigned char>(*at));
    // The text was allocated by OpenSSL and has to go back through its own free function.
    OPENSSL_free(hex);
    return text;
}

// An empty wanted text accepts whatever was found; otherwise the two must be equal, case and
// spacing included.
bool matches(const std::u16string& wanted, const std::u16string& found)
{
    return wanted.empty() || wanted == found;
}

/// Finds the signer in the key file named by the setting SigningKeyFile of the user's key "Drawing Files".
Tarn::ErrorStatus findDigitalId(const KoZsfSecurity& security, DigitalId& id)
{
    kodb::platform::SettingsKey settings;
    kodb::platform::SettingValue value;
    if (kodb::platform::SettingsKey::open(kodb::platform::SettingsRoot::currentUser, u"Drawing Files", settings) !=
            kodb::platform::SystemError::success ||
        settings.read(u"SigningKeyFile", value) != kodb::platform::SystemError::success || value.text.empty())
        return Tarn::eSecInvalidDigitalID;
    kodb::platform::File file;
    std::uint64_t size = 0;
    // An empty file is refused here too, so the buffer below has at least one byte.
    if (file.open(value.text, kodb::platform::FileAccess::read, kodb::platform::FileShare::read,
                  kodb::platform::FileDisposition::openExisting) != kodb::platform::SystemError::success ||
        file.size(size) != kodb::platform::SystemError::success || size == 0 || size > kLongestKeyFile)
        return Tarn::eSecInvalidDigitalID;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t read = 0;
    if (file.read(bytes.data(), bytes.size(), read) != kodb::platform::SystemError::success || read != bytes.size())
        return Tarn::eSecInvalidDigitalID;
    // A memory BIO reads the bytes in place without copying them, so the vector must outlive both
    // BIOs; being declared earlier, it is destroyed later.
    std::unique_ptr<BIO, BioFree> keyText(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    // A second BIO with its own read position lets the key and the certificate stand in either
    // order in the file, since a PEM reader skips blocks of other kinds.
    std::unique_ptr<BIO, BioFree> certificateText(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!keyText || !certificateText)
        return Tarn::eOutOfMemory;
    // A key file protected by a passphrase is refused rather than asked about: there is no one to ask here.
    static pem_password_cb* const noPassphrase = [](char*, int, int, void*) { return 0; };
    // With a null callback OpenSSL would fall back to asking for the passphrase on the terminal.
    id.key.reset(PEM_read_bio_PrivateKey(keyText.get(), nullptr, noPassphrase, nullptr));
    id.certificate.reset(PEM_read_bio_X509(certificateText.get(), nullptr, noPassphrase, nullptr));
    // The certificate read is the first one in the file, so in a file holding a chain the signer's
    // own must come first, or it will not fit the key.
    if (!id.key || !id.certificate || X509_check_private_key(id.certificate.get(), id.key.get()) != 1)
        return Tarn::eSecInvalidDigitalID;
    // Texts 0, 1 and 2 are compared with the subject, the issuer and the serial number; those left
    // empty do not narrow the choice.
    if (!matches(security.text(0), nameText(X509_get_subject_name(id.certificate.get()))) ||
        !matches(security.text(1), nameText(X509_get_issuer_name(id.certificate.get()))) ||
        !matches(security.text(2), serialText(id.certificate.get())))
        return Tarn::eSecInvalidDigitalID;
    return Tarn::eOk;
}

/// The time stamp's text: six values of the universal date and time, then where the time came from. A time
/// server can only be named: this build speaks no time-stamp protocol, so a named server fails.
Tarn::ErrorStatus timeStampText(const KoZsfSecurity& security, std::u16string& text)
{
    if (security.hasTimeServer())
        return Tarn::eSecErrorGeneratingTimestamp;
    kodb::platform::SystemTime now;
    if (!kodb::platform::systemTimeFromFileTime(kodb::platform::universalNow(), now))
        return Tarn::eSecErrorGeneratingTimestamp;
    // Six shorts take at most 6 characters each, as in -32768, and with six slashes and the
    // terminator that makes 43, so the text is not cut.
    char digits[64];
    // Numbers are not padded: hour 7 and minute 5 come out as 7/5/ and not as 07/05/.
    std::snprintf(digits, sizeof digits, "%hd/%hd/%hd/%hd/%hd/%hd/", static_cast<short>(now.year),
                  static_cast<short>(now.month), static_cast<short>(now.day), static_cast<short>(now.hour),
                  static_cast<short>(now.minute), static_cast<short>(now.second));
    text.clear();
    for (const char* at = digits; *at; ++at)
        text.push_back(static_cast<unsigned char>(*at));
    text += u"Time from local computer";
    return Tarn::eOk;
}

// Appends the value low byte first, whatever the host's byte order: 16 becomes 10 00 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// The container's hash of a stream name: the Adler-32 of its UTF-16 bytes, 1 in place of 0.
std::uint32_t nameHash(std::u16string_view name)
{
    // Low byte first for each unit. The name A gives the bytes 41 00 and the hash 0x00840042.
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : name) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    const auto hash = static_cast<std::uint32_t>(adler32(1, bytes.data(), static_cast<uInt>(bytes.size())));
    return hash == 0 ? 1 : hash;
}

/// Feeds the bytes of every stream but the signature stream to the digest, in the container's order.
Tarn::ErrorStatus digestStreams(ZsfPagedContainer& container, EVP_MD_CTX* digest, std::vector<std::uint32_t>& hashes)
{
    ZsfStatistics statistics;
    if (!kodb::platform::succeeded(container.getStatistics(&statistics)))
        return Tarn::eSecErrorReadingFile;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (std::uint32_t index = 0; index < statistics.streamCount; ++index) {
        ZsfStreamInfo info;
        if (!kodb::platform::succeeded(container.getStreamInfo(static_cast<std::int32_t>(index), &info)))
            return Tarn::eSecErrorReadingFile;
        const std::u16string name(info.name);
        // A skipped entry adds neither a hash nor bytes, so the list of hashes and the signed
        // contents stay in step.
        if (name.empty() || name == kSignatureStreamName)
            continue;
        ZsfContainerStream* stream = nullptr;
        std::uint64_t size = 0;
        // The seek to the start matters because the stream may have been left at another position
        // by earlier use.
        if (!kodb::platform::succeeded(container.findStream(name.c_str(), 0, &stream)) || !stream ||
            !kodb::platform::succeeded(stream->getSize(&size)) || size > kLongestSignedStream ||
            !kodb::platform::succeeded(stream->seek(0, 0)))
            return Tarn::eSecErrorReadingFile;
        // An empty stream is listed as well, although it adds no bytes to the digest.
        hashes.push_back(nameHash(name));
        while (size > 0) {
            // Reads in pieces of at most 65536 bytes: a stream of 150000 goes through as 65536,
            // 65536 and 18928.
            std::uint32_t length = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, buffer.size()));
            const std::uint32_t wanted = length;
            // read reports the count it delivered through length; a short read is an error,
            // because the digest would lack bytes of the stream.
            if (!kodb::platform::succeeded(stream->read(buffer.data(), length)) || length != wanted)
                return Tarn::eSecErrorReadingFile;
            if (EVP_DigestSignUpdate(digest, buffer.data(), length) != 1)
                return Tarn::eSecErrorComputingSignature;
            size -= length;
        }
    }
    // A container with nothing to sign counts as a failure, not as an empty signature.
    return hashes.empty() ? Tarn::eSecErrorReadingFile : Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus signFile(kodb::zsf::ZsfFileInt& file, const KoZsfSecurity& security)
{
    ZsfPagedContainer* container = file.pagedContainer();
    if (!container)
        return Tarn::eInvalidInput;
    DigitalId id;
    if (const Tarn::ErrorStatus status = findDigitalId(security, id); status != Tarn::eOk)
        return status;
    std::u16string stamp;
    // Without this flag the stamp stays empty: nothing is added to the digest for it, and its size
    // is recorded as 0.
    if (security.flags() & SecurityParams::kTimeStamp)
        if (const Tarn::ErrorStatus status = timeStampText(security, stamp); status != Tarn::eOk)
            return status;
    std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
    // The streams are signed as they are read, so only keys signing a SHA-256 digest (RSA, EC) serve.
    if (!digest || EVP_DigestSignInit(digest.get(), nullptr, EVP_sha256(), nullptr, id.key.get()) != 1)
        return Tarn::eSecErrorComputingSignature;
    std::vector<std::uint32_t> hashes;
    std::vector<std::uint8_t> stampBytes;
    // The same UTF-16 bytes, low byte first, are both signed and stored, so a reader can feed the
    // stored ones to its digest unchanged.
    for (const char16_t unit : stamp) {
        stampBytes.push_back(static_cast<std::uint8_t>(unit));
        stampBytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (const Tarn::ErrorStatus status = digestStreams(*container, digest.get(), hashes); status != Tarn::eOk)
        return status;
    // The stamp comes after the streams; a check of the signature has to feed the two in this
    // order.
    if (!stampBytes.empty() && EVP_DigestSignUpdate(digest.get(), stampBytes.data(), stampBytes.size()) != 1)
        return Tarn::eSecErrorComputingSignature;
    std::size_t signatureSize = 0;
    // With a null buffer this call only reports the largest size the signature can have; the next
    // call signs.
    if (EVP_DigestSignFinal(digest.get(), nullptr, &signatureSize) != 1)
        return Tarn::eSecErrorComputingSignature;
    std::vector<std::uint8_t> signature(signatureSize);
    if (EVP_DigestSignFinal(digest.get(), signature.data(), &signatureSize) != 1)
        return Tarn::eSecErrorComputingSignature;
    // An EC signature is DER-encoded and can be shorter than the size announced, so the unused
    // tail is dropped.
    signature.resize(signatureSize);
    const int certificateSize = i2d_X509(id.certificate.get(), nullptr);
    if (certificateSize <= 0)
        return Tarn::eSecErrorComputingSignature;
    std::vector<std::uint8_t> certificate(static_cast<std::size_t>(certificateSize));
    // i2d_X509 moves the pointer it is given past the bytes written, so it gets a copy and not the
    // vector's own pointer.
    std::uint8_t* at = certificate.data();
    if (i2d_X509(id.certificate.get(), &at) != certificateSize)
        return Tarn::eSecErrorComputingSignature;

    // The signature as the signer hands it out: the certificate, the time stamp's text and the signature value.
    std::vector<std::uint8_t> value;
    // Each of the three parts is preceded by its size. A certificate of 900 bytes, no stamp and a
    // signature of 256 make 16 + 900 + 256 = 1172 bytes.
    put32(value, kSignatureFormat);
    put32(value, static_cast<std::uint32_t>(certificate.size()));
    value.insert(value.end(), certificate.begin(), certificate.end());
    put32(value, static_cast<std::uint32_t>(stampBytes.size()));
    value.insert(value.end(), stampBytes.begin(), stampBytes.end());
    put32(value, static_cast<std::uint32_t>(signature.size()));
    value.insert(value.end(), signature.begin(), signature.end());

    std::vector<std::uint8_t> bytes;
    // Four 32-bit fields and the hashes precede the value, so this number is also the offset where
    // the value starts: with 12 streams, 16 + 48 = 64.
    put32(bytes, static_cast<std::uint32_t>(16 + 4 * hashes.size()));
    put32(bytes, static_cast<std::uint32_t>(value.size()));
    put32(bytes, kSentinel);
    put32(bytes, static_cast<std::uint32_t>(hashes.size()));
    for (const std::uint32_t streamHash : hashes)
        put32(bytes, streamHash);
    bytes.insert(bytes.end(), value.begin(), value.end());
    ZsfContainerStream* stream = nullptr;
    // The order of the conditions matters: stream is used only after its creation has succeeded.
    if (file.createRawStream(kSignatureStreamName, kSignaturePageSize, stream) != Tarn::eOk ||
        !kodb::platform::succeeded(stream->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) ||
        !kodb::platform::succeeded(stream->flush(false)))
        return Tarn::eSecErrorWritingSignature;
    return Tarn::eOk;
}

} // namespace kodb::security
