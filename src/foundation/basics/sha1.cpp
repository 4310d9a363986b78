/*
 * Computes SHA-1 digests with OpenSSL's EVP calls over data that arrives in pieces through update.
 * The context is started on construction and again by final, so one object can hash several
 * messages in turn.
 */
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/sha1.h>

#include <openssl/evp.h>

struct KoSha1::Context
{
    EVP_MD_CTX* digest = nullptr;
};

namespace {

void begin(EVP_MD_CTX* digest)
{
    if (EVP_DigestInit_ex(digest, EVP_sha1(), nullptr) != 1)
        KODB_FATAL(u"the SHA-1 digest cannot start");
}

} // namespace

KoSha1::KoSha1() : mContext(new Context)
{
    mContext->digest = EVP_MD_CTX_new();
    if (!mContext->digest)
        KODB_FATAL(Tarn::eOutOfMemory);
    begin(mContext->digest);
}

KoSha1::~KoSha1()
{
    EVP_MD_CTX_free(mContext->digest);
    delete mContext;
}

void KoSha1::update(const void* data, std::size_t length)
{
    if (length > 0)
        (void)EVP_DigestUpdate(mContext->digest, data, length);
}

SHA1Result KoSha1::final()
{
    SHA1Result result;
    unsigned int length = 0;
    (void)EVP_DigestFinal_ex(mContext->digest, result.bytes, &length);
    // Without this restart the finished context could take no further update.
    begin(mContext->digest);
    return result;
}
