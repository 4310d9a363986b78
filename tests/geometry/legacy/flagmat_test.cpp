#include <kodb/geometry/legacy/flagmat.h>
#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace kodb::flagbits;

flagmat fromElements(std::initializer_list<double> elements)
{
    flagmat m;
    int i = 0;
    for (double e : elements)
        m.m[i++] = e;
    setflags(&m);
    return m;
}

// The dense product b · a, which every fast path of matxmat must reproduce.
void denseProduct(const flagmat& a, const flagmat& b, double out[12])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = b.m[r * 4] * a.m[c] + b.m[r * 4 + 1] * a.m[4 + c] + b.m[r * 4 + 2] * a.m[8 + c];
            out[r * 4 + c] = sum + (c == 3 ? b.m[r * 4 + 3] : 0.0);
        }
}

// A clear element bit must mean the identity's value.
void expectFlagsHonest(const flagmat& m)
{
    for (int i = 0; i < 12; ++i)
        if (!(m.flags & (1 << i))) {
            const double identity = i == 0 || i == 5 || i == 10 ? 1.0 : 0.0;
            EXPECT_EQ(m.m[i], identity) << "element " << i << " flags " << std::hex << m.flags;
        }
}

// A random matrix of a given shape: each element listed in the mask gets a random value (or keeps the
// identity's, now and then), the others keep the identity's.
flagmat randomShape(std::mt19937& engine, std::uint16_t mask)
{
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    std::bernoulli_distribution keep(0.15);
    flagmat m;
    unimat(&m);
    for (int i = 0; i < 12; ++i)
        if ((mask & (1 << i)) && !keep(engine))
            m.m[i] = value(engine);
    setflags(&m);
    return m;
}

TEST(LegacyFlagmat, SetflagsIgnoresTheSignOfZero)
{
    flagmat m;
    unimat(&m);
    m.m[1] = -0.0;
    EXPECT_EQ(setflags(&m), 0);
    m.m[5] = std::nan("");
    EXPECT_EQ(setflags(&m), 1 << 5);
    m.flags = 0xf000;
    EXPECT_EQ(setflags(&m) & 0xf000, 0);
}

TEST(LegacyFlagmat, EveryProductPathAgreesWithTheDenseProduct)
{
    // Shapes that steer matxmat into each of its cases: identity, scales, translations, planar blocks, the third
    // row without x and y terms, and full matrices.
    const std::uint16_t shapes[] = {0x0000, 0x0021, 0x0421, 0x0888, 0x0033, 0x08bb, 0x0777,
                                    0x0fff, 0x0400, 0x0b88, 0x0744, 0x0f44, 0x0800, 0x0c00};
    std::mt19937 engine(41);
    for (std::uint16_t sa : shapes)
        for (std::uint16_t sb : shapes)
            for (int trial = 0; trial < 20; ++trial) {
                const flagmat a = randomShape(engine, sa), b = randomShape(engine, sb);
                double expected[12];
                denseProduct(a, b, expected);
                flagmat r;
                matxmat(&r, &a, &b);
                for (int i = 0; i < 12; ++i)
                    ASSERT_NEAR(r.m[i], expected[i], 1e-12) << std::hex << sa << " " << sb << " element " << i;
                expectFlagsHonest(r);
                // The result may be either operand.
                flagmat alias = a;
                matxmat(&alias, &alias, &b);
                for (int i = 0; i < 12; ++i)
                    ASSERT_EQ(alias.m[i], r.m[i]);
            }
}

TEST(LegacyFlagmat, ProductFlagsFollowTheCases)
{
    const flagmat move1 = fromElements({1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 0});
    const flagmat move2 = fromElements({1, 0, 0, -2, 0, 1, 0, 1, 0, 0, 1, 5});
    flagmat sum;
    matxmat(&sum, &move1, &move2);
    EXPECT_EQ(sum.m[3], 0.0);
    EXPECT_EQ(sum.m[7], 4.0);
    EXPECT_EQ(sum.m[11], 5.0);
    EXPECT_EQ(sum.flags, (1 << 7) | (1 << 11)); // the x translation cancelled and lost its bit

    flagmat identity, a = fromElements({2, 1, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0});
    unimat(&identity);
    identity.flags |= kExtrasKnown | kGeneralInverse;
    a.flags |= kNotConformal;
    flagmat r;
    matxmat(&r, &a, &identity);
    EXPECT_EQ(r.flags, (a.flags | kGeneralInverse) & ~kExtrasKnown);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(r.m[i], a.m[i]);
}

TEST(LegacyFlagmat, InverseByTransposeAndByElimination)
{
    const KoGeMatrix3d rotation = KoGeMatrix3d::rotation(0.7, KoGeVector3d(1, 2, 3), KoGePoint3d(4, 5, 6));
    flagmat fast, general;
    gematToFlagmat(&fast, rotation);
    fast.flags &= ~kGeneralInverse;
    gematToFlagmat(&general, rotation);
    ASSERT_TRUE(general.flags & kGeneralInverse);
    flagmat byTranspose, byElimination;
    invmat(&byTranspose, &fast);
    invmat(&byElimination, &general);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(byTranspose.m[i], byElimination.m[i], 1e-12);
    EXPECT_TRUE(byElimination.flags & kGeneralInverse);

    // A sheared and scaled matrix: the inverse undoes it.
    const flagmat skew = fromElements({2, 1, 0, 1, 0, 3, 1, 2, 1, 0, 4, 3});
    flagmat inverse = skew;
    inverse.flags |= kGeneralInverse;
    invmat(&inverse, &inverse);
    flagmat product;
    matxmat(&product, &skew, &inverse);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(product.m[i], i == 0 || i == 5 || i == 10 ? 1.0 : 0.0, 1e-12);

    // A singular matrix is not refused, and nothing becomes NaN.
    flagmat flat = fromElements({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    flat.flags |= kGeneralInverse;
    flagmat stopped;
    invmat(&stopped, &flat);
    for (double e : stopped.m)
        EXPECT_FALSE(std::isnan(e));
}

TEST(LegacyFlagmat, Constructors)
{
    flagmat m;
    const double scale[3] = {1.0000005, 2.0, 1.0};
    defmat(&m, nullptr, scale, nullptr, nullptr);
    EXPECT_EQ(m.m[0], 1.0);
    EXPECT_EQ(m.m[5], 2.0);
    EXPECT_EQ(m.flags, (1 << 5) | kGeneralInverse);

    const double slant = std::atan(0.5);
    defmat(&m, nullptr, nullptr, nullptr, &slant);
    EXPECT_DOUBLE_EQ(m.m[1], 0.5); // x gains half of y

    const double up[3] = {0, 0, 2};
    EXPECT_EQ(wtat(&m, up), 0);
    EXPECT_EQ(atwt(&m, up), 0);
    const double down[3] = {0, 0, -1};
    EXPECT_NE(wtat(&m, down), 0);
    EXPECT_EQ(m.m[0], -1.0); // the arbitrary X axis of -Z is -X
    flagmat back;
    atwt(&back, down);
    flagmat product;
    matxmat(&product, &m, &back);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(product.m[i], i == 0 || i == 5 || i == 10 ? 1.0 : 0.0, 1e-15);

    // A coordinate system in the XY plane keeps z exactly.
    const double axes[2][3] = {{std::cos(0.3), std::sin(0.3), 0}, {-std::sin(0.3), std::cos(0.3), 0}};
    makecs(&m, nullptr, axes);
    EXPECT_EQ(m.m[10], 1.0);
    EXPECT_FALSE(m.flags & (1 << 10));
}

TEST(LegacyFlagmat, Extras)
{
    flagmat m = fromElements({1e-20, 0, 0, 0, 0, -1e-20, 0, 0, 0, 0, 1, 0});
    double det = 0.0;
    extras(&m, &det);
    EXPECT_EQ(det, 1e-30); // -1e-40 is raised to the floor
    EXPECT_TRUE(m.flags & kExtrasKnown);
    det = 7.0;
    extras(&m, &det);
    EXPECT_EQ(det, 7.0); // known already: untouched

    flagmat rotation;
    gematToFlagmat(&rotation, KoGeMatrix3d::rotation(1.0, KoGeVector3d(0, 1, 1)));
    extras(&rotation, &det);
    EXPECT_NEAR(det, 1.0, 1e-12);
    EXPECT_FALSE(rotation.flags & kNotConformal);
    flagmat stretched;
    gematToFlagmat(&stretched, KoGeMatrix3d::rotation(1.0, KoGeVector3d(0, 1, 1)) * KoGeMatrix3d::scaling(2.0));
    stretched.m[0] *= 1.5;
    setflags(&stretched);
    extras(&stretched, &det);
    EXPECT_TRUE(stretched.flags & kNotConformal);
}

TEST(LegacyFlagmat, GeneralFormOfAConvertedMatrix)
{
    flagmat m;
    gematToFlagmat(&m, KoGeMatrix3d::translation({1, 2, 3}));
    EXPECT_FALSE(m.flags & kGeneralInverse);
    KoGeMatrix3d bad;
    bad.entry[1][1] = std::nan("");
    gematToFlagmat(&m, bad);
    EXPECT_TRUE(m.flags & kGeneralInverse);
    const KoGeMatrix3d back = flagmatToGemat(m);
    EXPECT_TRUE(std::isnan(back.entry[1][1]));
    EXPECT_EQ(back.entry[3][3], 1.0);
}

TEST(LegacyMatrixStack, PushPopAndConversions)
{
    initStructTransform(&mp_state());
    flagmat scale = fromElements({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0});
    scale.flags |= kGeneralInverse; // not orthonormal: the inverse must not be the transpose
    mp_push(&scale);
    const flagmat move = fromElements({1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0});
    mp_push(&move); // applied first: a point moves, then scales
    const double p[3] = {1, 1, 1};
    double world[3], back[3];
    vecxmat(world, p, &mp_state().current, kVecPoint);
    EXPECT_DOUBLE_EQ(world[0], 33.0);
    cvwtm(world, back);
    EXPECT_NEAR(back[0], 1.0, 1e-12);
    double direction[3];
    cvmtwv(p, direction);
    EXPECT_DOUBLE_EQ(direction[0], 3.0);
    EXPECT_EQ(getsfac(), 1.0); // no viewport

    kodb::workingLegacyState().hasViewportTransform = true;
    unimat(&kodb::workingLegacyState().viewportTransform);
    EXPECT_NEAR(getsfac(), 3.0, 1e-12);
    kodb::workingLegacyState().hasViewportTransform = false;

    EXPECT_EQ(mp_pop(), 1);
    EXPECT_EQ(mp_pop(), 1);
    EXPECT_EQ(mp_state().current.flags, 0);
    cvwtm(world, back);
    EXPECT_DOUBLE_EQ(back[0], 33.0);
    EXPECT_EQ(mp_pop(), 0);

    mp_switch(0);
    EXPECT_EQ(mp_state().current.flags, 0);
    mp_switch(1);
    EXPECT_EQ(mp_pop(), 0);

    // Insertion of a block: its base point lands on the insertion point.
    const double base[3] = {1, 1, 0}, insertion[3] = {5, 5, 5}, factors[3] = {2, 2, 2};
    flagmat block;
    mp_new_mat_guts(base, insertion, factors, nullptr, nullptr, &block);
    double landed[3];
    vecxmat(landed, base, &block, kVecPoint);
    EXPECT_DOUBLE_EQ(landed[0], 5.0);
    EXPECT_DOUBLE_EQ(landed[2], 5.0);
    EXPECT_TRUE(block.flags & kGeneralInverse);
}

} // namespace
