/*
 * Checks SHA-1 digests against published vectors, and checks that cutting a message into pieces
 * does not change its digest.
 */
#include <kodb/foundation/basics/sha1.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hex(const SHA1Result& digest)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest.bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace

TEST(KoSha1, PublishedVectors)
{
    KoSha1 sha;
    // With no update before it, final gives the digest of the empty message. The same object is
    // then used again, so final must also reset it.
    EXPECT_EQ(hex(sha.final()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    sha.update("abc", 3);
    EXPECT_EQ(hex(sha.final()), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes leave no room for padding and length in one 64-byte block, so a second block
    // is needed.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    sha.update(two.data(), two.size());
    EXPECT_EQ(hex(sha.final()), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(KoSha1, PiecesGiveTheSameDigest)
{
    std::vector<unsigned char> message(1 + 63 + 4094);
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<unsigned char>(i * 7 + 3);
    KoSha1 whole;
    whole.update(message.data(), message.size());
    KoSha1 pieces;
    // One byte starts a block, 63 complete it exactly, and 4094 make 63 whole blocks with 62 bytes
    // left over.
    pieces.update(message.data(), 1);
    pieces.update(message.data() + 1, 63);
    pieces.update(message.data() + 64, 4094);
    EXPECT_EQ(whole.final(), pieces.final());
}
