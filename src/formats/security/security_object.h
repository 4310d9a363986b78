#pragma once

#include <kodb/formats/security/security_params.h>
#include <kodb/storage/container/paged_container.h>

#include "formats/security/cipher_session.h"
#include "formats/zsf/containers/drawing_file.h"

#include <memory>
#include <string>
#include <vector>

namespace kodb::security {

using kodb::zsf::kEncryptedStreamFlag;
/// Streams with this flag are never encrypted (the macro project keeps its own protection).
inline constexpr std::uint32_t kUnencryptedStreamFlag = 0x2;

inline constexpr const char16_t* kSecurityStreamName = u"KoDb:Security";
inline constexpr const char16_t* kSignatureStreamName = u"KoDb:Signature";
inline constexpr const char16_t* kPreviewStreamName = u"KoDb:Preview";
inline constexpr const char16_t* kSummaryStreamName = u"KoDb:SummaryInfo";

/// A database's protection: how its next save encrypts and signs the drawing. Made from a caller's parameters
/// or, after a protected drawing was opened, from the accepted password and the file's cipher description.
class KoZsfSecurity final : public kodb::zsf::StreamCipher
{
public:
    /// The page transform of an encrypted stream: every stored page passes through the session's cipher.
    class ZsfSecKoFsStreamCallBack final : public KoFsStreamCallBack
    {
    public:
        explicit ZsfSecKoFsStreamCallBack(std::shared_ptr<CipherSession> session) : mSession(std::move(session)) {}
        ZsfStatus encode(const std::uint8_t* data, std::size_t size, const std::uint8_t*& out,
                         std::size_t& outSize) override;
        ZsfStatus decode(const std::uint8_t* data, std::size_t size, const std::uint8_t*& out,
                         std::size_t& outSize) override;
        ZsfStatus finish() override { return ZsfStatus::success; }

    private:
        std::shared_ptr<CipherSession> mSession;
        std::vector<std::uint8_t> mBuffer;
    };

    /// The parameters' own consistency and, for encryption, that the provider serves the cipher they name.
    static bool validate(const SecurityParams& params);
    /// Null when the parameters are refused.
    static std::unique_ptr<KoZsfSecurity> make(const SecurityParams& params);
    /// The protection of a drawing read with a password that the session proved.
    static std::unique_ptr<KoZsfSecurity> fromFile(std::shared_ptr<CipherSession> session);

    std::uint32_t flags() const { return mFlags; }
    void addFlags(std::uint32_t flags) { mFlags |= flags; }
    bool encrypts() const { return (mFlags & SecurityParams::kEncryptData) != 0; }
    bool signs() const { return (mFlags & SecurityParams::kSign) != 0; }
    const std::shared_ptr<CipherSession>& session() const { return mSession; }
    const std::u16string& text(int index) const { return mTexts[index]; }
    bool hasTimeServer() const { return mHasTimeServer; }

    /// A copy for the caller, freed by KoDbDatabase::disposeSecurityParams.
    SecurityParams* copyParams() const;

    bool shouldEncrypt(std::u16string_view streamName, std::uint32_t streamFlags) const override;
    std::unique_ptr<KoFsStreamCallBack> makeTransform() override;

private:
    KoZsfSecurity() = default;

    std::uint32_t mFlags = 0;
    std::shared_ptr<CipherSession> mSession;
    // Subject, issuer, serial number, comment, time server.
    std::u16string mTexts[5];
    bool mHasTimeServer = false;
};

/// Writes the security stream that describes the cipher and carries the block by which a password is proven.
Tarn::ErrorStatus writeSecurityStream(kodb::zsf::ZsfFileInt& file, const KoZsfSecurity& security);

/// Proves a password against the file's security stream. On eOk the session holds the password and the cipher
/// description the stream gave. eSecErrorDecryptingData for a wrong password or a missing stream,
/// eSecErrorReadingFile for a stream that is short or damaged, eSecErrorCipherNotSupported for a cipher this
/// build lacks.
Tarn::ErrorStatus testPassword(kodb::zsf::ZsfFileInt& file, const char16_t* password,
                               std::shared_ptr<CipherSession>& session);

/// Signs every stream of the file but the signature stream, with the identity the key file holds, and writes the
/// signature stream.
Tarn::ErrorStatus signFile(kodb::zsf::ZsfFileInt& file, const KoZsfSecurity& security);

} // namespace kodb::security
