#pragma once

#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>

/// A SHA-1 digest: the five words of the final state, each most significant byte first.
struct SHA1Result
{
    std::uint8_t bytes[20] = {};

    friend bool operator==(const SHA1Result&, const SHA1Result&) = default;
};

/// Computes a SHA-1 digest of bytes added in any number of pieces.
class KODB_API KoSha1
{
public:
    KoSha1();
    KoSha1(const KoSha1&) = delete;
    KoSha1& operator=(const KoSha1&) = delete;
    ~KoSha1();

    /// Adds bytes to the message.
    void update(const void* data, std::size_t length);
    /// Pads the message and gives its digest; the context then starts a new message.
    SHA1Result final();

private:
    struct Context;
    Context* mContext;
};
