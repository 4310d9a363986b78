#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kodb::security {

/// The description of a cipher as a protected drawing's security stream records it: the 64-byte crypt parameter
/// record's fields.
struct CryptParameters
{
    std::uint32_t algorithmId = 0;
    std::u16string providerName;
    std::uint32_t providerType = 0;
    std::uint32_t keyLength = 0;
};

/// Whether the build's cipher provider serves the description.
bool isCipherSupported(const CryptParameters& parameters);

/// Encrypts and decrypts blocks with one password under one cipher description. The key is derived from the
/// password and a random salt by a deliberately slow function; every block carries its salt, its own random nonce
/// and an authentication tag, so a wrong password or a changed byte is found rather than read as data:
///
///     salt (16) | nonce (12) | cipher text (as long as the block) | tag (16)
///
/// Every block of one file carries one salt, so the key is derived once per session: a session that writes picks
/// its salt at its first block, one that reads takes the salt of the first block it opens (the file's test block)
/// and refuses blocks of any other, which a file could otherwise use to have a key derived for each of its pages.
/// The password and the key live only in memory and are wiped with the session. Safe to use from several threads.
class CipherSession
{
public:
    static constexpr std::size_t kSaltBytes = 16;
    static constexpr std::size_t kNonceBytes = 12;
    static constexpr std::size_t kTagBytes = 16;
    static constexpr std::size_t kOverhead = kSaltBytes + kNonceBytes + kTagBytes;

    CipherSession(std::u16string password, CryptParameters parameters);
    ~CipherSession();
    CipherSession(const CipherSession&) = delete;
    CipherSession& operator=(const CipherSession&) = delete;

    const CryptParameters& parameters() const { return mParameters; }
    const std::u16string& password() const { return mPassword; }

    /// eSecErrorCipherNotSupported for a description the provider does not serve, eSecErrorEncryptingData when
    /// the cipher fails.
    Tarn::ErrorStatus encrypt(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    /// eSecErrorDecryptingData for a wrong password, a damaged block, one too short to be a block, or one whose
    /// salt is not the session's.
    Tarn::ErrorStatus decrypt(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

private:
    using Salt = std::array<std::uint8_t, kSaltBytes>;
    using Key = std::array<std::uint8_t, 32>;
    /// The key of the session's salt, derived at its first use; false when the salt is not the session's or the
    /// derivation fails. The caller holds the lock.
    bool keyFor(const Salt& salt, Key& key);

    std::u16string mPassword;
    CryptParameters mParameters;
    std::mutex mLock;
    bool mHasSalt = false;
    Salt mSalt{};
    bool mHasKey = false;
    Key mKey{};
};

} // namespace kodb::security
