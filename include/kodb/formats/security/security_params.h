#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// What a save is asked to do to protect a drawing: encrypt it with a password, sign it, or both. The caller owns
/// the record and its texts; the database copies what it keeps (KoDbDatabase::setSecurityParams). Only the paged
/// layouts (versions 25 and 27) can carry protection.
///
/// The cipher is chosen from the providers that kodbListCipherProviders gives; this build offers one, described by
/// the kSecurity... constants below. Signing takes the signer's key and certificate from a key file (see
/// docs/formats/security.md); the three signing texts pick the certificate by subject, issuer and serial number,
/// an empty or null text matching any.
struct SecurityParams
{
    enum Flags : std::uint32_t {
        kEncryptData = 0x01,       ///< encrypt the drawing with the password
        kEncryptProperties = 0x02, ///< also the preview and the summary information; only with kEncryptData
        kSign = 0x10,              ///< sign the saved file
        kTimeStamp = 0x20,         ///< add a time stamp to the signature; only with kSign
    };

    std::uint32_t size = sizeof(SecurityParams); ///< must be 80
    std::uint32_t flags = 0;
    const char16_t* password = nullptr;
    std::uint32_t algorithmId = 0;
    const char16_t* providerName = nullptr;
    std::uint32_t providerType = 0;
    std::uint32_t keyLength = 0; ///< in bits
    const char16_t* certificateSubject = nullptr;
    const char16_t* certificateIssuer = nullptr;
    const char16_t* certificateSerialNumber = nullptr;
    const char16_t* comment = nullptr;
    /// Null for the local computer's clock, a server name, or a label with the server name in parentheses.
    const char16_t* timeServer = nullptr;
};
static_assert(sizeof(SecurityParams) == 80, "the record's size is part of its interface");

/// The cipher of this build: AES-256 in GCM mode under a key derived from the password by PBKDF2-HMAC-SHA-256.
inline constexpr const char16_t* kSecurityProviderName = u"KoDb AES-GCM Cipher Provider";
inline constexpr std::uint32_t kSecurityProviderType = 24;
inline constexpr std::uint32_t kSecurityAlgorithmAes256Gcm = 0x4147;
inline constexpr std::uint32_t kSecurityKeyLength = 256;

/// One cipher that a provider offers.
struct KoDbCipherProvider
{
    std::uint32_t algorithmId = 0;
    const char16_t* providerName = nullptr; ///< lives as long as the library
    std::uint32_t providerType = 0;
    const char16_t* description = nullptr;
    std::uint32_t minimumKeyLength = 0;
    std::uint32_t maximumKeyLength = 0;
};

/// The ciphers this build can encrypt drawings with; count gets their number. The list lives as long as the
/// library.
KODB_API const KoDbCipherProvider* kodbListCipherProviders(std::uint32_t& count);

/// Makes the next read of a protected drawing on the calling thread try the password as given rather than
/// upper-cased; reads on other threads are not affected.
KODB_API void kodbUseMixedCasePswd();
