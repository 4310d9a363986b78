/*
 * Adds check bytes to data and uses them to repair damaged bytes, in blocks of 255 bytes over a
 * field of 256 values. The constructor fills the logarithm and product tables that the coding
 * methods read. Decoding a block runs in a fixed order: syndromes, error locator, error positions,
 * then error values, with an early exit when the syndromes are all zero. The functions after the
 * codec cut longer data into blocks, fill up a short last block from the padding pool, and either
 * interleave the blocks or append the check bytes behind the data.
 */
#include "storage/container/reed_solomon.h"

#include <algorithm>
#include <cstring>

namespace kodb::container {

namespace {

// Coefficients of x^0 .. x^8 of the field polynomials.
constexpr std::uint8_t kFieldPolynomials[2][9] = {
    {1, 0, 1, 1, 1, 0, 0, 0, 1}, // 0x11D
    {1, 0, 0, 1, 0, 1, 1, 0, 1}, // 0x169
};

constexpr std::size_t kBlock = 255;

// Rounds up: 500 bytes at 251 per block need 2 blocks, and 0 bytes need none.
std::size_t blocksFor(std::size_t n, std::size_t k)
{
    return (n + k - 1) / k;
}

// Gathers the k data bytes of block b from the data, completing a short last block from the pool.
void gatherData(const std::uint8_t* data, std::size_t n, std::size_t k, std::size_t b, const PaddingPool& pool,
                std::uint8_t* block)
{
    // Block b must start inside the data, or n - start would wrap; looping b below blocksFor
    // guarantees that. The pool must hold the k - have bytes that complete the block.
    const std::size_t start = b * k;
    const std::size_t have = std::min(k, n - start);
    std::memcpy(block, data + start, have);
    std::memcpy(block + have, pool.data(), k - have);
}

// A failure sticks, while the counts of the other blocks still add up.
void collect(RsOutcome& outcome, int result)
{
    if (result < 0)
        outcome.failed = true;
    else
        outcome.corrected += result;
}

} // namespace

// A block of 255 bytes gives up 2t bytes for checks, so t = 2 leaves 251 data bytes and t = 8
// leaves 239.
ZsfRsCodec::ZsfRsCodec(int polynomialIndex, int t)
    : mDataCount(255 - 2 * t), mT(t), mMod255(std::size_t(2 * t + 1) * 256)
{
    for (std::size_t n = 0; n < mMod255.size(); ++n)
        mMod255[n] = std::uint8_t(n % 255);
    // The first eight powers of alpha are single bits. The eighth power equals the low terms of
    // the polynomial: 0x1D for the first one and 0x69 for the second.
    const std::uint8_t* field = kFieldPolynomials[polynomialIndex];
    std::uint8_t low = 0;
    for (int i = 0; i < 8; ++i) {
        mAlphaTo[i] = std::uint8_t(1u << i);
        if (field[i])
            low ^= std::uint8_t(1u << i);
    }
    mAlphaTo[8] = low;
    // Doubles the previous power and folds an overflowing top bit back in. In the first field 0xE8
    // has that bit set, so the next power is (0x68 << 1) ^ 0x1D = 0xCD.
    for (int i = 9; i < 255; ++i)
        mAlphaTo[i] = mAlphaTo[i - 1] >= 128 ? std::uint8_t(((mAlphaTo[i - 1] ^ 128) << 1) ^ mAlphaTo[8])
                                             : std::uint8_t(mAlphaTo[i - 1] << 1);
    mAlphaTo[255] = 0;
    for (int i = 0; i < 255; ++i)
        mIndexOf[mAlphaTo[i]] = i;
    // Zero has no logarithm, which is why the code tests for zero before it adds logarithms.
    mIndexOf[0] = -1;

    // g(x) = (x + alpha)(x + alpha^2)...(x + alpha^2t), built as values, then stored as logarithms.
    std::array<std::uint8_t, 33> g{};
    // Starts from x + alpha, where alpha is the value 2.
    g[0] = 2, g[1] = 1;
    for (int i = 2; i <= 2 * t; ++i) {
        g[i] = 1;
        // Runs from high to low, because g[j] needs the old value of g[j - 1]. Multiplying x + 2
        // by x + 4 gives g[1] = 2 ^ 4 = 6 and g[0] = 8, that is x^2 + 6x + 8.
        for (int j = i - 1; j > 0; --j)
            g[j] = g[j] != 0 ? std::uint8_t(g[j - 1] ^ power(mIndexOf[g[j]] + i)) : g[j - 1];
        g[0] = power(mIndexOf[g[0]] + i);
    }
    for (int i = 0; i <= 2 * t; ++i)
        mGenerator[i] = mIndexOf[g[i]];
    mGeneratorRows.resize(256);
    mByRoot.resize(std::size_t(2 * t) + 1);
    for (int v = 0; v < 256; ++v) {
        // The row for v holds v times each coefficient below the leading one, packed eight to a
        // word. The leading coefficient is 1 and needs no entry.
        for (int j = 0; j < 2 * t; ++j) {
            const std::uint8_t product = v == 0 || g[j] == 0 ? 0 : multiply(std::uint8_t(v), g[j]);
            mGeneratorRows[std::size_t(v)][std::size_t(j / 8)] |= std::uint64_t{product} << (8 * (j % 8));
        }
        // Multiplying by alpha^i becomes one look-up, which syndromes does for each byte and root.
        // Row 0 stays unused, as the roots start at 1.
        for (int i = 1; i <= 2 * t; ++i)
            mByRoot[i][v] = v == 0 ? 0 : power(mIndexOf[v] + i);
    }
    // With four check bytes the whole remainder fits one 32-bit register, which is what makes
    // these slices possible.
    if (2 * t == 4) {
        // One step without data: the top byte is fed back.
        const auto step = [&](std::uint32_t r) {
            return (r << 8) ^ static_cast<std::uint32_t>(mGeneratorRows[r >> 24][0]);
        };
        mFourStepSlices.resize(4);
        for (std::uint32_t v = 0; v < 256; ++v) {
            std::uint32_t r = static_cast<std::uint32_t>(mGeneratorRows[v][0]);
            // Slice p holds the effect of feedback byte v after p further steps. The steps are
            // linear, so the effects of four bytes can be looked up separately and added with XOR.
            for (int p = 0; p < 4; ++p) {
                mFourStepSlices[std::size_t(p)][v] = r;
                r = step(r);
            }
        }
    }
}

std::uint8_t ZsfRsCodec::multiply(std::uint8_t a, std::uint8_t b) const
{
    if (a == 0 || b == 0)
        return 0;
    return power(mIndexOf[a] + mIndexOf[b]);
}

void ZsfRsCodec::encodeBlock(const std::uint8_t* data, std::uint8_t* check) const
{
    // The remainder register, check byte j in byte j % 8 of word j / 8: each data byte shifts it up by a byte and
    // adds the products of the feedback by every coefficient in one row.
    const int n = 2 * mT;
    const int words = (n + 7) / 8;
    // For 16 check bytes this gives 2 words, a shift of 56 and a full mask; for 4 it gives 1 word,
    // a shift of 24 and a mask of 32 bits.
    const int topShift = 8 * ((n - 1) % 8);
    const std::uint64_t topMask = n % 8 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * (n % 8))) - 1;
    std::array<std::uint64_t, 4> b{};
    if (!mFourStepSlices.empty()) {
        // Four steps at once: the register and the next four data bytes (the first in the top byte) are added,
        // and each byte of the sum takes its own slice.
        const auto& s = mFourStepSlices;
        std::uint32_t r = 0;
        // The data is taken from its last byte down, as that is the highest power. With 251 data
        // bytes the loop makes 62 rounds and leaves 3 bytes to the single steps.
        int i = mDataCount - 1;
        for (; i >= 3; i -= 4) {
            const std::uint32_t v = r ^ (std::uint32_t{data[i]} << 24 | std::uint32_t{data[i - 1]} << 16 |
                                         std::uint32_t{data[i - 2]} << 8 | data[i - 3]);
            // The top byte is fed back first and passes through three more steps, hence slice 3;
            // the lowest byte enters last and takes slice 0.
            r = s[3][v >> 24] ^ s[2][(v >> 16) & 0xFF] ^ s[1][(v >> 8) & 0xFF] ^ s[0][v & 0xFF];
        }
        for (; i >= 0; --i)
            r = (r << 8) ^ static_cast<std::uint32_t>(mGeneratorRows[std::uint8_t(data[i] ^ (r >> 24))][0]);
        b[0] = r;
    } else if (words == 1) {
        std::uint64_t r = 0;
        for (int i = mDataCount - 1; i >= 0; --i) {
            const auto feedback = std::uint8_t(data[i] ^ (r >> topShift));
            r = ((r << 8) & topMask) ^ mGeneratorRows[feedback][0];
        }
        b[0] = r;
    } else {
        for (int i = mDataCount - 1; i >= 0; --i) {
            const auto feedback = std::uint8_t(data[i] ^ (b[std::size_t(words - 1)] >> topShift));
            const std::array<std::uint64_t, 4>& row = mGeneratorRows[feedback];
            // Goes from the top word down, so that the byte carried up from the word below is
            // still the old one.
            for (int w = words - 1; w > 0; --w)
                b[std::size_t(w)] = ((b[std::size_t(w)] << 8) | (b[std::size_t(w - 1)] >> 56)) ^ row[std::size_t(w)];
            b[0] = (b[0] << 8) ^ row[0];
            b[std::size_t(words - 1)] &= topMask;
        }
    }
    // The check bytes follow the data in the block although they are the remainder of the data
    // shifted up by 2t places. That works because alpha^255 is 1, so rotating the block keeps it
    // divisible by the generator.
    for (int j = 0; j < n; ++j)
        check[j] = std::uint8_t(b[std::size_t(j / 8)] >> (8 * (j % 8)));
}

// Returns true when the block is a valid code word. The values go to s[1] to s[2t], with s[0] left
// at zero.
bool ZsfRsCodec::syndromes(const std::uint8_t* block, Syndromes& s) const
{
    const int n2 = 2 * mT;
    // Each syndrome is a sum over the block, evaluated by Horner's rule as a chain of table look-ups. The block is
    // cut into three runs of 85 bytes whose chains run side by side, four roots at a time, so that no look-up waits
    // for the one before it; a run starting at byte lo is then scaled by alpha^(root*lo).
    constexpr int kRun = 85;
    static_assert(3 * kRun == int(kBlock));
    s = {};
    // Scales the runs starting at bytes 170 and 85 and adds them to the low one. The product is
    // reduced modulo 255 before the logarithm is added, which keeps the exponent small: root 3
    // gives 510 for the high run, hence 0.
    auto joinRuns = [&](int r, std::uint8_t high, std::uint8_t middle, std::uint8_t low) {
        std::uint8_t sum = low;
        if (high != 0)
            sum ^= power(mIndexOf[high] + r * 2 * kRun % 255);
        if (middle != 0)
            sum ^= power(mIndexOf[middle] + r * kRun % 255);
        s[r] = sum;
    };
    const std::uint8_t* low = block;
    const std::uint8_t* middle = block + kRun;
    const std::uint8_t* high = block + 2 * kRun;
    int root = 1;
    for (; root + 3 <= n2; root += 4) {
        const auto &r0 = mByRoot[root], &r1 = mByRoot[root + 1], &r2 = mByRoot[root + 2], &r3 = mByRoot[root + 3];
        std::uint8_t h0 = 0, h1 = 0, h2 = 0, h3 = 0, m0 = 0, m1 = 0, m2 = 0, m3 = 0, l0 = 0, l1 = 0, l2 = 0, l3 = 0;
        for (int j = kRun - 1; j >= 0; --j) {
            const std::uint8_t a = high[j], b = middle[j], c = low[j];
            h0 = r0[h0] ^ a, m0 = r0[m0] ^ b, l0 = r0[l0] ^ c;
            h1 = r1[h1] ^ a, m1 = r1[m1] ^ b, l1 = r1[l1] ^ c;
            h2 = r2[h2] ^ a, m2 = r2[m2] ^ b, l2 = r2[l2] ^ c;
            h3 = r3[h3] ^ a, m3 = r3[m3] ^ b, l3 = r3[l3] ^ c;
        }
        joinRuns(root, h0, m0, l0);
        joinRuns(root + 1, h1, m1, l1);
        joinRuns(root + 2, h2, m2, l2);
        joinRuns(root + 3, h3, m3, l3);
    }
    // Takes the roots left over when 2t is not a multiple of four.
    for (; root <= n2; ++root) {
        const auto& byRoot = mByRoot[root];
        std::uint8_t h = 0, m = 0, l = 0;
        for (int j = kRun - 1; j >= 0; --j)
            h = byRoot[h] ^ high[j], m = byRoot[m] ^ middle[j], l = byRoot[l] ^ low[j];
        joinRuns(root, h, m, l);
    }
    bool clean = true;
    for (int k = 1; k <= n2; ++k)
        clean = clean && s[k] == 0;
    return clean;
}

// Berlekamp-Massey: the error locator lambda(x) of least degree.
int ZsfRsCodec::errorLocator(const Syndromes& s, Locator& lambda) const
{
    const int n2 = 2 * mT;
    Locator previous{}, scratch{};
    lambda = {};
    lambda[0] = 1, previous[0] = 1;
    int degree = 0, shift = 1;
    std::uint8_t lastDiscrepancy = 1;
    for (int r = 1; r <= n2; ++r) {
        // The discrepancy: how far the current locator is from predicting syndrome r out of the
        // earlier ones.
        std::uint8_t d = s[r];
        for (int i = 1; i <= degree; ++i)
            d ^= multiply(lambda[i], s[r - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        // A division done on logarithms; the added 255 keeps the exponent from going negative.
        const std::uint8_t scale = power(mIndexOf[d] + 255 - mIndexOf[lastDiscrepancy]);
        // Saved before the update, because the old locator becomes the new reference when the
        // degree grows.
        scratch = lambda;
        for (int i = 0; i + shift <= n2; ++i)
            lambda[i + shift] ^= multiply(scale, previous[i]);
        if (2 * degree <= r - 1) {
            degree = r - degree;
            previous = scratch;
            lastDiscrepancy = d;
            shift = 1;
        } else {
            ++shift;
        }
    }
    return degree;
}

// Chien search: position j is in error when lambda(alpha^-j) vanishes.
int ZsfRsCodec::errorPositions(const Locator& lambda, int degree, Positions& positions) const
{
    int found = 0;
    for (int j = 0; j < 255; ++j) {
        std::uint8_t sum = 0;
        for (int i = 0; i <= degree; ++i)
            if (lambda[i] != 0)
                sum ^= power(mIndexOf[lambda[i]] + (255 - j) * i % 255);
        if (sum == 0) {
            if (found == mT)
                return -1;
            positions[found++] = j;
        }
    }
    // Fewer distinct roots than the degree means the locator does not describe a repairable error
    // pattern.
    return found == degree ? found : -1;
}

// Forney: omega(x) = S(x) lambda(x) mod x^2t, e = omega(X^-1) / lambda'(X^-1).
bool ZsfRsCodec::correctErrors(std::uint8_t* block, const Syndromes& s, const Locator& lambda, int degree,
                               const Positions& positions, int found) const
{
    const int n2 = 2 * mT;
    std::array<std::uint8_t, 33> omega{};
    for (int i = 0; i < n2; ++i)
        for (int j = 0; j <= std::min(i, degree); ++j)
            omega[i] ^= multiply(lambda[j], s[i - j + 1]);
    std::array<std::uint8_t, 16> values{};
    for (int e = 0; e < found; ++e) {
        const int inverse = (255 - positions[e]) % 255;
        std::uint8_t numerator = 0, denominator = 0;
        for (int i = 0; i < n2; ++i)
            if (omega[i] != 0)
                numerator ^= power(mIndexOf[omega[i]] + inverse * i % 255);
        // Only odd powers survive in the derivative, since in this field an even multiple of a
        // value is zero.
        for (int i = 1; i <= degree; i += 2)
            if (lambda[i] != 0)
                denominator ^= power(mIndexOf[lambda[i]] + inverse * (i - 1) % 255);
        if (denominator == 0)
            return false;
        // A zero numerator is handled apart because it has no logarithm.
        values[e] = numerator == 0 ? 0 : power(mIndexOf[numerator] + 255 - mIndexOf[denominator]);
    }
    // Applied after all values are known, so a false return leaves the block as it was.
    for (int e = 0; e < found; ++e)
        block[positions[e]] ^= values[e];
    return true;
}

// Returns the number of corrected bytes, 0 for a valid block or -1 when it cannot be repaired; on
// -1 the block is unchanged.
int ZsfRsCodec::decodeBlock(std::uint8_t* block) const
{
    Syndromes s;
    if (syndromes(block, s))
        return 0;
    Locator lambda;
    const int degree = errorLocator(s, lambda);
    if (degree > mT)
        return -1;
    Positions positions{};
    const int found = errorPositions(lambda, degree, positions);
    if (found < 0 || !correctErrors(block, s, lambda, degree, positions, found))
        return -1;
    return found;
}

// Includes the padding of the last block: 500 bytes with 251 per block take 2 * 255 = 510 bytes.
std::size_t interleavedSize(const ZsfRsCodec& codec, std::size_t n)
{
    return kBlock * blocksFor(n, codec.dataCount());
}

void encodeInterleaved(const ZsfRsCodec& codec, const PaddingPool& pool, const std::uint8_t* data, std::size_t n,
                       std::uint8_t* out)
{
    const std::size_t k = codec.dataCount(), blocks = blocksFor(n, k);
    std::uint8_t block[kBlock];
    for (std::size_t b = 0; b < blocks; ++b) {
        gatherData(data, n, k, b, pool, block);
        codec.encodeBlock(block, block + k);
        // Byte j of all blocks lies side by side, so a damaged run is spread over them. With 3
        // blocks and t = 8, a run of 24 bytes hits each block 8 times and can still be repaired.
        for (std::size_t j = 0; j < kBlock; ++j)
            out[j * blocks + b] = block[j];
    }
}

// Needs no pool, as the padding was stored with the blocks. Writes exactly n bytes to data.
RsOutcome decodeInterleaved(const ZsfRsCodec& codec, const PaddingPool&, const std::uint8_t* coded, std::size_t n,
                            std::uint8_t* data)
{
    const std::size_t k = codec.dataCount(), blocks = blocksFor(n, k);
    RsOutcome outcome;
    std::uint8_t block[kBlock];
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t j = 0; j < kBlock; ++j)
            block[j] = coded[j * blocks + b];
        collect(outcome, codec.decodeBlock(block));
        // Copied even when the block could not be repaired, so the caller has to look at
        // outcome.failed before using the data.
        std::memcpy(data + b * k, block, std::min(k, n - b * k));
    }
    return outcome;
}

// For 500 bytes with 251 data and 4 check bytes per block, this gives 510 when padded and 508
// otherwise.
std::size_t appendedSize(const ZsfRsCodec& codec, std::size_t n, bool padded)
{
    const std::size_t blocks = blocksFor(n, codec.dataCount());
    return padded ? kBlock * blocks : n + codec.checkCount() * blocks;
}

void encodeAppended(const ZsfRsCodec& codec, const PaddingPool& pool, const std::uint8_t* data, std::size_t n,
                    bool padded, std::uint8_t* out)
{
    const std::size_t k = codec.dataCount(), c = codec.checkCount(), blocks = blocksFor(n, k);
    const std::size_t dataBytes = padded ? blocks * k : n;
    std::memcpy(out, data, n);
    if (padded)
        std::memcpy(out + n, pool.data(), dataBytes - n);
    std::uint8_t block[kBlock];
    for (std::size_t b = 0; b < blocks; ++b) {
        // The check bytes cover the padding in both forms, so padded affects the stored layout but
        // not their values.
        gatherData(data, n, k, b, pool, block);
        codec.encodeBlock(block, out + dataBytes + b * c);
    }
}

RsOutcome decodeAppended(const ZsfRsCodec& codec, const PaddingPool& pool, const std::uint8_t* coded, std::size_t n,
                         bool padded, std::uint8_t* data)
{
    const std::size_t k = codec.dataCount(), c = codec.checkCount(), blocks = blocksFor(n, k);
    const std::size_t dataBytes = padded ? blocks * k : n;
    RsOutcome outcome;
    std::uint8_t block[kBlock];
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t start = b * k, have = std::min(k, n - start);
        std::memcpy(block, coded + start, have);
        // Stored padding is read back and may itself be repaired. Otherwise it comes from the
        // pool, which must hold the same bytes as at encoding, or the difference counts as errors.
        if (padded)
            std::memcpy(block + have, coded + start + have, k - have);
        else
            std::memcpy(block + have, pool.data(), k - have);
        std::memcpy(block + k, coded + dataBytes + b * c, c);
        collect(outcome, codec.decodeBlock(block));
        std::memcpy(data + start, block, have);
    }
    return outcome;
}

const ZsfRsCodec& systemCodec()
{
    // Built on the first call and shared afterwards. Uses the second polynomial with 239 data and
    // 16 check bytes, and repairs up to 8 bytes per block.
    static const ZsfRsCodec codec(1, 8);
    return codec;
}

const ZsfRsCodec& dataCodec()
{
    // Uses the first polynomial with 251 data and 4 check bytes, so encoding takes the four-step
    // path; repairs up to 2 bytes per block.
    static const ZsfRsCodec codec(0, 2);
    return codec;
}

} // namespace kodb::container
