// A database's protection, the security stream by which a password is proven, and the page transform.

#include "formats/security/security_object.h"
#include "foundation/basics/little_endian.h"
#include "foundation/strings/text_copy.h"

#include <kodb/platform/text/characters.h>

#include <openssl/crypto.h>

#include <cstring>

namespace kodb::security {

namespace {

// Builds a database's protection from a caller's parameters or a proven session, writes and reads
// the security stream, and passes pages through the cipher. One CipherSession ties these together:
// make creates it or testPassword proves it, writeSecurityStream encrypts the marker with it, and
// the page transforms share it, so test block and pages carry one salt. On a read testPassword has
// to come first, since fromFile needs the session it yields. The stream's fields are written with
// put32 and read with FieldReader in the same order, so writer and reader must change together.
constexpr std::uint32_t kSentinel = 0xABCDABCDu;
// The three words that open the stream, this size itself, the description's size and the sentinel:
// 3 * 4 = 12.
constexpr std::uint32_t kSecurityHeaderBytes = 12;
constexpr std::uint32_t kSecurityPageSize = 2048;
// A password test block holds the marker and what the cipher adds.
constexpr std::uint32_t kLongestTestBlock = 4096;
// Counted in bytes, so a name may have up to 512 UTF-16 units.
constexpr std::uint32_t kLongestProviderName = 1024;
// Sixteen bytes without a terminator. Changing one would make files already written refuse their
// right password, as testPassword compares them all.
constexpr std::uint8_t kMarker[16] = {'K', 'o', 'D', 'b', ' ', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd', ' ', 'o', 'k'};

// Works unit by unit, so the length stays the same; null gives an empty string.
std::u16string upperCased(const char16_t* text)
{
    std::u16string result = text ? text : u"";
    for (char16_t& c : result)
        c = kodb::text::toUpper(c);
    return result;
}

// Puts the lowest byte first whatever the machine's own order, as loadLe32 expects: 0xABCDABCD
// goes out as CD AB CD AB.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reports success only once the flush has gone through as well as the write.
Tarn::ErrorStatus writeAll(ZsfContainerStream& stream, const std::vector<std::uint8_t>& bytes)
{
    if (!kodb::platform::succeeded(stream.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()))))
        return Tarn::eSecErrorWritingFile;
    return kodb::platform::succeeded(stream.flush(false)) ? Tarn::eOk : Tarn::eSecErrorWritingFile;
}

/// Reads the security stream's fields in order; every read must deliver what it asks for.
class FieldReader
{
public:
    // Starts at the stream's beginning wherever it stood. If the size or the seek fails, the
    // reader is failed from the outset and each read is refused.
    explicit FieldReader(ZsfContainerStream& stream) : mStream(stream)
    {
        std::uint64_t size = 0;
        if (kodb::platform::succeeded(stream.getSize(&size)) && kodb::platform::succeeded(stream.seek(0, 0)))
            mLeft = size;
        else
            mFailed = true;
    }
    // A word that cannot be read in full has no meaning and is often 0, so a caller must ask
    // failed() before relying on it.
    std::uint32_t word()
    {
        std::uint8_t bytes[4] = {};
        read(bytes, 4);
        return kodb::loadLe32(bytes);
    }
    /// A count of bytes that must still be there; what follows fails when it is not.
    bool fits(std::uint32_t count) const { return !mFailed && count <= mLeft; }
    // Failure sticks: with 3 bytes left, a read of 4 fails and later reads leave their buffers
    // untouched. A caller can therefore read several fields and check once. A count of 0 does not
    // touch the stream, so an empty name is no error.
    void read(std::uint8_t* into, std::uint32_t count)
    {
        if (mFailed || count > mLeft) {
            mFailed = true;
            return;
        }
        // The stream reports in length what it delivered; fewer bytes than asked for count as a
        // failure.
        std::uint32_t length = count;
        if (count && (!kodb::platform::succeeded(mStream.read(into, length)) || length != count))
            mFailed = true;
        // Cannot wrap below zero, as a count above mLeft was turned away at the top.
        mLeft -= count;
    }
    bool failed() const { return mFailed; }

private:
    ZsfContainerStream& mStream;
    std::uint64_t mLeft = 0;
    bool mFailed = false;
};

} // namespace

// The result lies in mBuffer, so out holds only until the next encode or decode on this transform,
// or its end. A page grows by the cipher's overhead of 44 bytes: 2048 bytes become 2092.
ZsfStatus KoZsfSecurity::ZsfSecKoFsStreamCallBack::encode(const std::uint8_t* data, std::size_t size,
                                                          const std::uint8_t*& out, std::size_t& outSize)
{
    if (size == 0)
        return ZsfStatus::invalidParameter;
    const Tarn::ErrorStatus status = mSession->encrypt(data, size, mBuffer);
    // The status keeps its number through the cast, as the callback can return nothing but a
    // ZsfStatus.
    if (status != Tarn::eOk)
        return static_cast<ZsfStatus>(static_cast<std::uint32_t>(status));
    out = mBuffer.data();
    outSize = mBuffer.size();
    return ZsfStatus::success;
}

// Shares mBuffer with encode, so the result lives just as briefly. The length needs no test here
// because decrypt refuses a page too short to be a block; on failure out and outSize stay as they
// were.
ZsfStatus KoZsfSecurity::ZsfSecKoFsStreamCallBack::decode(const std::uint8_t* data, std::size_t size,
                                                          const std::uint8_t*& out, std::size_t& outSize)
{
    const Tarn::ErrorStatus status = mSession->decrypt(data, size, mBuffer);
    if (status != Tarn::eOk)
        return static_cast<ZsfStatus>(static_cast<std::uint32_t>(status));
    out = mBuffer.data();
    outSize = mBuffer.size();
    return ZsfStatus::success;
}

bool KoZsfSecurity::validate(const SecurityParams& params)
{
    // A record of another size was laid out differently, so none of its other fields may be read.
    if (params.size != sizeof(SecurityParams))
        return false;
    const std::uint32_t flags = params.flags;
    if (!(flags & (SecurityParams::kEncryptData | SecurityParams::kSign)))
        return false;
    // Encrypting the properties only extends data encryption, as a time stamp only extends a
    // signature; neither flag stands alone.
    if ((flags & SecurityParams::kEncryptProperties) && !(flags & SecurityParams::kEncryptData))
        return false;
    if ((flags & SecurityParams::kTimeStamp) && !(flags & SecurityParams::kSign))
        return false;
    // For signing alone the cipher fields and the password are not looked at and may be null.
    if (!(flags & SecurityParams::kEncryptData))
        return true;
    // An empty password would protect nothing.
    if (!params.providerName || !params.password || !*params.password)
        return false;
    // Comes after the null tests because a string may not be built from a null pointer.
    CryptParameters parameters{params.algorithmId, params.providerName, params.providerType, params.keyLength};
    return isCipherSupported(parameters);
}

std::unique_ptr<KoZsfSecurity> KoZsfSecurity::make(const SecurityParams& params)
{
    if (!validate(params))
        return nullptr;
    std::unique_ptr<KoZsfSecurity> object(new KoZsfSecurity);
    // Has to be set before encrypts() and signs() are asked, as both read mFlags.
    object->mFlags = params.flags;
    if (object->encrypts()) {
        CryptParameters parameters{params.algorithmId, params.providerName, params.providerType, params.keyLength};
        object->mSession = std::make_shared<CipherSession>(upperCased(params.password), std::move(parameters));
    }
    if (object->signs()) {
        const char16_t* texts[5] = {params.certificateSubject, params.certificateIssuer, params.certificateSerialNumber,
                                    params.comment, params.timeServer};
        for (int i = 0; i < 5; ++i)
            object->mTexts[i] = texts[i] ? texts[i] : u"";
        // Keeps a null time server apart from an empty one, which mTexts alone cannot; copyParams
        // gives null back for null. The other four texts come back empty instead.
        object->mHasTimeServer = params.timeServer != nullptr;
    }
    return object;
}

// Only data encryption is set: openProtected adds the property flag if the file calls for it, and
// no signature is carried over to the next save. The session that read the file also encrypts that
// save.
std::unique_ptr<KoZsfSecurity> KoZsfSecurity::fromFile(std::shared_ptr<CipherSession> session)
{
    if (!session)
        return nullptr;
    std::unique_ptr<KoZsfSecurity> object(new KoZsfSecurity);
    object->mFlags = SecurityParams::kEncryptData;
    object->mSession = std::move(session);
    return object;
}

// The password comes back as the session holds it: "Abc" given to make returns as "ABC". Fields of
// a protection that is not in force keep the record's defaults.
SecurityParams* KoZsfSecurity::copyParams() const
{
    auto* params = new SecurityParams;
    params->flags = mFlags;
    if (encrypts() && mSession) {
        const CryptParameters& cipher = mSession->parameters();
        params->password = kodb::newTextCopy(mSession->password());
        params->providerName = kodb::newTextCopy(cipher.providerName);
        params->algorithmId = cipher.algorithmId;
        params->providerType = cipher.providerType;
        params->keyLength = cipher.keyLength;
    }
    if (signs()) {
        params->certificateSubject = kodb::newTextCopy(mTexts[0]);
        params->certificateIssuer = kodb::newTextCopy(mTexts[1]);
        params->certificateSerialNumber = kodb::newTextCopy(mTexts[2]);
        params->comment = kodb::newTextCopy(mTexts[3]);
        params->timeServer = mHasTimeServer ? kodb::newTextCopy(mTexts[4]) : nullptr;
    }
    return params;
}

bool KoZsfSecurity::shouldEncrypt(std::u16string_view streamName, std::uint32_t streamFlags) const
{
    if (!encrypts() || (streamFlags & kUnencryptedStreamFlag))
        return false;
    // The security stream must stay readable without a key, since testPassword takes from it the
    // cipher description that a session needs.
    if (streamName == kSecurityStreamName || streamName == kSignatureStreamName)
        return false;
    // With kEncryptData alone the preview and the summary stay in clear while an ordinary stream
    // is encrypted.
    if (streamName == kPreviewStreamName || streamName == kSummaryStreamName)
        return (mFlags & SecurityParams::kEncryptProperties) != 0;
    return true;
}

// Null for a protection that only signs. Each transform has its own buffer but shares the session,
// which it keeps alive even if the database's protection is replaced meanwhile.
std::unique_ptr<KoFsStreamCallBack> KoZsfSecurity::makeTransform()
{
    if (!mSession)
        return nullptr;
    return std::make_unique<ZsfSecKoFsStreamCallBack>(mSession);
}

Tarn::ErrorStatus writeSecurityStream(kodb::zsf::ZsfFileInt& file, const KoZsfSecurity& security)
{
    const std::shared_ptr<CipherSession>& session = security.session();
    if (!session || !file.pagedContainer())
        return Tarn::eInvalidInput;
    const CryptParameters& cipher = session->parameters();
    std::vector<std::uint8_t> block;
    // Encrypts before the stream is created, so a cipher failure leaves no half-made stream. The
    // block takes 16 + 44 = 60 bytes.
    if (const Tarn::ErrorStatus status = session->encrypt(kMarker, sizeof kMarker, block); status != Tarn::eOk)
        return status == Tarn::eSecErrorCipherNotSupported ? Tarn::eSecInitializationFailure
                                                           : Tarn::eSecErrorEncryptingData;
    const auto nameBytes = static_cast<std::uint32_t>(cipher.providerName.size() * 2);
    std::vector<std::uint8_t> bytes;
    put32(bytes, kSecurityHeaderBytes);
    // The 16 stands for the description's four words: algorithm, name length, provider type and
    // key length. A name of 10 units gives 20 + 16 = 36, and the whole stream takes 12 + 36 + 4 +
    // 60 = 112 bytes.
    put32(bytes, nameBytes + 16);
    put32(bytes, kSentinel);
    put32(bytes, cipher.algorithmId);
    put32(bytes, nameBytes);
    // Units go out low byte first and without a terminator; the length before them marks the end.
    for (const char16_t unit : cipher.providerName) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    put32(bytes, cipher.providerType);
    put32(bytes, cipher.keyLength);
    put32(bytes, static_cast<std::uint32_t>(block.size()));
    bytes.insert(bytes.end(), block.begin(), block.end());
    ZsfContainerStream* stream = nullptr;
    if (const Tarn::ErrorStatus status = file.createRawStream(kSecurityStreamName, kSecurityPageSize, stream);
        status != Tarn::eOk)
        return Tarn::eSecErrorWritingFile;
    return writeAll(*stream, bytes);
}

// Tries the password exactly as given, so any upper-casing is the caller's to do. Each call that
// reaches the cipher makes a new session and derives its key anew, which is slow on purpose.
Tarn::ErrorStatus testPassword(kodb::zsf::ZsfFileInt& file, const char16_t* password,
                               std::shared_ptr<CipherSession>& session)
{
    // Emptied first, so after a failure the caller cannot go on with a session from an earlier
    // try.
    session.reset();
    if (!password)
        return Tarn::eSecErrorDecryptingData;
    ZsfPagedContainer* container = file.pagedContainer();
    if (!container)
        return Tarn::eInvalidInput;
    ZsfContainerStream* stream = nullptr;
    if (!kodb::platform::succeeded(container->findStream(kSecurityStreamName, 0, &stream)) || !stream)
        return Tarn::eSecErrorDecryptingData;
    FieldReader in(*stream);
    (void)in.word(); // the header's size
    (void)in.word(); // the description's size
    if (in.word() != kSentinel || in.failed())
        return Tarn::eSecErrorReadingFile;
    CryptParameters cipher;
    cipher.algorithmId = in.word();
    const std::uint32_t nameBytes = in.word();
    // Checked before the buffer is made, so a damaged length cannot ask for more than 1024 bytes
    // or more than the stream still has. An odd length cannot be whole UTF-16 units.
    if (nameBytes % 2 != 0 || nameBytes > kLongestProviderName || !in.fits(nameBytes))
        return Tarn::eSecErrorReadingFile;
    std::vector<std::uint8_t> name(nameBytes);
    in.read(name.data(), nameBytes);
    for (std::size_t i = 0; i + 1 < name.size(); i += 2)
        cipher.providerName.push_back(static_cast<char16_t>(kodb::loadLe16(&name[i])));
    cipher.providerType = in.word();
    cipher.keyLength = in.word();
    const std::uint32_t blockBytes = in.word();
    // One test covers the three words above, as a failed read sticks; the block's length is
    // bounded before it sizes a buffer.
    if (in.failed() || blockBytes > kLongestTestBlock || !in.fits(blockBytes))
        return Tarn::eSecErrorReadingFile;
    std::vector<std::uint8_t> block(blockBytes);
    in.read(block.data(), blockBytes);
    if (in.failed())
        return Tarn::eSecErrorReadingFile;
    // Asked only once the whole stream has been read, so damage is reported as damage and not as a
    // missing cipher.
    if (!isCipherSupported(cipher))
        return Tarn::eSecErrorCipherNotSupported;
    auto candidate = std::make_shared<CipherSession>(password, std::move(cipher));
    std::vector<std::uint8_t> plain;
    // A wrong password already fails in decrypt; the marker shows that the block is a password
    // test. The size test has to precede memcmp, which would otherwise read past a short block.
    if (candidate->decrypt(block.data(), block.size(), plain) != Tarn::eOk || plain.size() < sizeof kMarker ||
        std::memcmp(plain.data(), kMarker, sizeof kMarker) != 0)
        return Tarn::eSecErrorDecryptingData;
    // The session goes out with the salt of the test block, so the file's pages open without a
    // second derivation.
    session = std::move(candidate);
    return Tarn::eOk;
}

} // namespace kodb::security
