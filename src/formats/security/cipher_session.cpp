// The cipher of protected drawings, over OpenSSL: AES-256-GCM under a PBKDF2-HMAC-SHA-256 key.

#include "formats/security/cipher_session.h"

#include <kodb/formats/security/security_params.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kodb::security {

namespace {

// Slow enough that guessing passwords costs real time, fast enough to open a drawing.
constexpr int kDerivationRounds = 600000;

// The smallest and largest key lengths are equal, so just this one length is accepted.
const KoDbCipherProvider kProviders[] = {
    {kSecurityAlgorithmAes256Gcm, kSecurityProviderName, kSecurityProviderType,
     u"AES-256-GCM, key from the password by PBKDF2-HMAC-SHA-256", kSecurityKeyLength, kSecurityKeyLength},
};

// Lets unique_ptr release the OpenSSL context on every way out of encrypt and decrypt.
struct ContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

// Name, type, algorithm and key length must all match one entry. encrypt and decrypt ask this
// before they touch the data.
bool isCipherSupported(const CryptParameters& parameters)
{
    for (const KoDbCipherProvider& provider : kProviders)
        if (parameters.providerName == provider.providerName && parameters.providerType == provider.providerType &&
            parameters.algorithmId == provider.algorithmId && parameters.keyLength >= provider.minimumKeyLength &&
            parameters.keyLength <= provider.maximumKeyLength)
            return true;
    return false;
}

// Nothing is checked or derived here. Unsupported parameters show up at the first encrypt or
// decrypt, and the cost of the derivation falls there too.
CipherSession::CipherSession(std::u16string password, CryptParameters parameters)
    : mPassword(std::move(password)), mParameters(std::move(parameters))
{}

CipherSession::~CipherSession()
{
    // OPENSSL_cleanse is used because a compiler may drop an ordinary memset on memory that is
    // about to be freed.
    if (!mPassword.empty())
        OPENSSL_cleanse(mPassword.data(), mPassword.size() * sizeof(char16_t));
    OPENSSL_cleanse(mKey.data(), mKey.size());
}

// The caller must hold mLock. A session is bound to the first salt that it derives a key for:
// later calls with that salt get the kept key without the slow derivation, and another salt is
// refused.
bool CipherSession::keyFor(const Salt& salt, Key& key)
{
    if (mHasSalt && salt != mSalt)
        return false;
    if (mHasKey) {
        key = mKey;
        return true;
    }
    // The password's UTF-16 units, low byte first, are what the derivation takes.
    std::vector<std::uint8_t> secret(mPassword.size() * 2);
    for (std::size_t i = 0; i < mPassword.size(); ++i) {
        // The fixed byte order gives the same key on any host: U+20AC becomes AC 20.
        secret[2 * i] = static_cast<std::uint8_t>(mPassword[i]);
        secret[2 * i + 1] = static_cast<std::uint8_t>(mPassword[i] >> 8);
    }
    const int derived = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(secret.data()), static_cast<int>(secret.size()),
                                          salt.data(), static_cast<int>(salt.size()), kDerivationRounds, EVP_sha256(),
                                          static_cast<int>(key.size()), key.data());
    if (!secret.empty())
        OPENSSL_cleanse(secret.data(), secret.size());
    if (derived != 1)
        return false;
    // Salt and key are kept just after success, so a failed derivation does not bind the session.
    mSalt = salt;
    mHasSalt = true;
    mKey = key;
    mHasKey = true;
    return true;
}

Tarn::ErrorStatus CipherSession::encrypt(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    if (!isCipherSupported(mParameters))
        return Tarn::eSecErrorCipherNotSupported;
    // OpenSSL takes lengths as int, so larger data would not fit. A null pointer is accepted with
    // size 0.
    if (size > 0x7FFFFFF0u || (size > 0 && !data))
        return Tarn::eSecErrorEncryptingData;
    std::lock_guard lock(mLock);
    Salt salt = mSalt;
    // A salt is drawn just when the session has none. After a decrypt, the salt of that data is
    // used again.
    if (!mHasSalt && RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        return Tarn::eSecErrorEncryptingData;
    Key key;
    if (!keyFor(salt, key))
        return Tarn::eSecErrorEncryptingData;
    // The output is salt, nonce, text and tag in that order, and decrypt finds the parts by the
    // same offsets. GCM keeps the text's length, so the tag starts right after size bytes.
    out.assign(size + kOverhead, 0);
    std::uint8_t* nonce = out.data() + kSaltBytes;
    std::uint8_t* text = nonce + kNonceBytes;
    std::uint8_t* tag = text + size;
    std::memcpy(out.data(), salt.data(), kSaltBytes);
    // A fresh nonce for each call is essential, since GCM loses its protection if one is repeated
    // under the same key.
    bool done = RAND_bytes(nonce, static_cast<int>(kNonceBytes)) == 1;
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    int length = 0;
    done = done && context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1;
    done = done && (size == 0 || EVP_EncryptUpdate(context.get(), text, &length, data, static_cast<int>(size)) == 1);
    done = done && EVP_EncryptFinal_ex(context.get(), text + length, &length) == 1;
    // The tag exists only after the final step, so this order cannot change.
    done = done && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!done) {
        out.clear();
        return Tarn::eSecErrorEncryptingData;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus CipherSession::decrypt(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (!isCipherSupported(mParameters))
        return Tarn::eSecErrorCipherNotSupported;
    // A size below the overhead would make the subtraction below wrap round. Exactly the overhead
    // is valid and means empty text.
    if (!data || size < kOverhead || size > 0x7FFFFFF0u)
        return Tarn::eSecErrorDecryptingData;
    Salt salt;
    std::memcpy(salt.data(), data, kSaltBytes);
    const std::uint8_t* nonce = data + kSaltBytes;
    const std::uint8_t* text = nonce + kNonceBytes;
    const std::size_t textSize = size - kOverhead;
    std::uint8_t tag[kTagBytes];
    std::memcpy(tag, text + textSize, kTagBytes);
    Key key;
    {
        // The lock covers just the key lookup. The key is copied out, so several threads can
        // decrypt at the same time.
        std::lock_guard lock(mLock);
        if (!keyFor(salt, key))
            return Tarn::eSecErrorDecryptingData;
    }
    out.assign(textSize, 0);
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    int length = 0;
    bool done = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1;
    done = done && (textSize == 0 ||
                    EVP_DecryptUpdate(context.get(), out.data(), &length, text, static_cast<int>(textSize)) == 1);
    done = done && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag) == 1;
    // The tag is checked here: a wrong key or a changed byte fails.
    done = done && EVP_DecryptFinal_ex(context.get(), out.data() + length, &length) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    // The text was written to out before the tag was checked, so on failure it is wiped and not
    // handed over.
    if (!done) {
        if (!out.empty())
            OPENSSL_cleanse(out.data(), out.size());
        out.clear();
        return Tarn::eSecErrorDecryptingData;
    }
    return Tarn::eOk;
}

} // namespace kodb::security

// The array is static and belongs to the library, so the caller must not free it.
const KoDbCipherProvider* kodbListCipherProviders(std::uint32_t& count)
{
    count = static_cast<std::uint32_t>(std::size(kodb::security::kProviders));
    return kodb::security::kProviders;
}
