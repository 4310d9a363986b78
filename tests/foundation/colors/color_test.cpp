/*
 * Checks the colour that carries names: its value, its colour and book names, the dictionary key
 * built from them, and its storage in a memory block. The value and the names change
 * independently, but both count in a comparison and both travel through copies and blocks. Further
 * tests turn text into colours and show colours as text, partly through a table of standard names
 * that must be set first. A large part deals with bad input, where some operations keep the old
 * state and others leave no colour.
 */
#include <kodb/foundation/colors/color.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string text(const char16_t* value)
{
    return value ? value : u"<null>";
}

// The standard names belong to the process, not to a colour, so they are set before each test
// instead of relying on what another test left. Nine names stand in one string, split at spaces: 0
// is by block, 1 to 7 are the colours and 8 is by layer.
class StandardNames : public testing::Test
{
protected:
    void SetUp() override
    {
        kodb::setStandardColorNames(0, u"ByBlock red yellow green cyan blue magenta white ByLayer");
        kodb::setStandardColorNames(1, u"BYBLOCK RED YELLOW GREEN CYAN BLUE MAGENTA WHITE BYLAYER");
    }
};

} // namespace

TEST(KoCmColor, NamesAndKeys)
{
    KoCmColor color;
    EXPECT_TRUE(color.isByLayer());
    // A book name needs a colour name that is neither null nor empty; otherwise the call is
    // refused and no book is stored.
    EXPECT_EQ(color.setNames(nullptr, u"Book"), Tarn::eInvalidKey);
    EXPECT_EQ(color.setNames(u"", u"Book"), Tarn::eInvalidKey);
    EXPECT_FALSE(color.hasBookName());

    ASSERT_EQ(color.setNames(u"Red 1"), Tarn::eOk);
    // The length leaves out the terminator: without a book the key starts with UNNAMED$, so 8 + 5
    // characters make 13.
    EXPECT_EQ(color.dictionaryKeyLength(), 13);
    char16_t key[32];
    color.getDictionaryKey(key);
    EXPECT_EQ(text(key), u"UNNAMED$Red 1");
    // The size includes the terminator, so a limit of 5 leaves room for four characters.
    color.getDictionaryKey(key, 5);
    EXPECT_EQ(text(key), u"UNNA");

    ASSERT_EQ(color.setNames(u"Red", u"B"), Tarn::eOk);
    EXPECT_EQ(color.dictionaryKeyLength(), 5);
    EXPECT_TRUE(color.hasBookName());

    // An empty name differs from no name: the flag is set, yet the key is empty and has not even
    // the UNNAMED prefix.
    ASSERT_EQ(color.setNames(u""), Tarn::eOk);
    EXPECT_TRUE(color.hasColorName());
    EXPECT_EQ(color.dictionaryKeyLength(), 0);
    color.getDictionaryKey(key, 32);
    EXPECT_EQ(text(key), u"");

    EXPECT_EQ(color.setNamesFromDictionaryKey(u"UNNAMED$Blue"), Tarn::eOk);
    EXPECT_EQ(text(color.colorName()), u"Blue");
    EXPECT_FALSE(color.hasBookName());
    // The key is split at its first dollar sign, so a colour name may contain further ones but a
    // book name may not.
    EXPECT_EQ(color.setNamesFromDictionaryKey(u"P$Q$R"), Tarn::eOk);
    EXPECT_EQ(text(color.bookName()), u"P");
    EXPECT_EQ(text(color.colorName()), u"Q$R");
    EXPECT_EQ(color.setNamesFromDictionaryKey(u"no dollar"), Tarn::eInvalidKey);
    EXPECT_EQ(text(color.colorName()), u"Q$R");

    // Setting a colour's names from its own names copies them before letting the old ones go.
    EXPECT_EQ(color.setNames(color.colorName(), color.bookName()), Tarn::eOk);
    EXPECT_EQ(text(color.colorName()), u"Q$R");
}

TEST(KoCmColor, ValueOperationsKeepTheNames)
{
    KoCmColor color;
    ASSERT_EQ(color.setNames(u"Sky", u"Book"), Tarn::eOk);
    // A refused word leaves this colour as it was, whereas KoCmEntityColor::setColor stores the
    // word although it reports the error.
    EXPECT_EQ(color.setColor(0x12345678), Tarn::eInvalidInput);
    EXPECT_TRUE(color.isByLayer());
    EXPECT_EQ(color.setColor(0xC2102030), Tarn::eOk);
    EXPECT_EQ(color.setColorIndex(5), Tarn::eOk);
    EXPECT_EQ(text(color.colorName()), u"Sky");
    EXPECT_EQ(color.colorIndex(), 5);

    KoCmColor raw;
    EXPECT_EQ(raw.setColor(0xC3000100), Tarn::eOk); // an index colour of 256 held as an index
    EXPECT_TRUE(raw.isByLayer());
    EXPECT_EQ(raw.setColor(0xC3000000), Tarn::eOk);
    EXPECT_TRUE(raw.isByBlock());
    EXPECT_EQ(raw.setColorIndex(7), Tarn::eOk);
    EXPECT_TRUE(raw.isForeground());
    // The index comes back unsigned here, so -2 reads as 65534; KoCmEntityColor returns negative
    // indices as they are.
    EXPECT_EQ(raw.setColorIndex(static_cast<std::uint16_t>(-2)), Tarn::eOk);
    EXPECT_EQ(raw.colorIndex(), 65534);
}

TEST(KoCmColor, CopiesAndComparisons)
{
    KoCmColor a;
    ASSERT_EQ(a.setRGB(1, 2, 3), Tarn::eOk);
    ASSERT_EQ(a.setNames(u"Red", u"Book"), Tarn::eOk);
    KoCmColor b(a);
    EXPECT_TRUE(a == b);
    // Names are compared with regard to case, so Red and red make two different colours.
    ASSERT_EQ(b.setNames(u"red", u"Book"), Tarn::eOk);
    EXPECT_TRUE(a != b);
    b = a;
    EXPECT_TRUE(a == b);
    const KoCmColorBase& base = a;
    KoDmColor dimension(base);
    EXPECT_TRUE(dimension == base);
    EXPECT_EQ(text(dimension.bookName()), u"Book");

    KoCmColor plain;
    // The cast selects the assignment from the base class, which must bring the names along and,
    // for the unnamed source below, also clear the old ones.
    plain = static_cast<const KoCmColorBase&>(b);
    EXPECT_EQ(text(plain.colorName()), u"Red");
    KoCmColor unnamed;
    ASSERT_EQ(unnamed.setColorIndex(3), Tarn::eOk);
    plain = static_cast<const KoCmColorBase&>(unnamed);
    EXPECT_FALSE(plain.hasColorName());
    EXPECT_TRUE(plain == unnamed);

    // The description is a new array that belongs to the caller, who frees it with delete[].
    char16_t* description = nullptr;
    EXPECT_EQ(a.getDescription(description), Tarn::eOk);
    EXPECT_EQ(text(description), u"Tarnkit Color Index");
    delete[] description;
    EXPECT_EQ(a.complexColor(), nullptr);
}

TEST_F(StandardNames, DisplayTexts)
{
    const struct
    {
        std::uint32_t value;
        const char16_t* shown;
    } cases[] = {
        {0xC0000000, u"ByLayer"}, {0xC1000000, u"ByBlock"}, {0xC20080FF, u"0,128,255"}, {0xC3000003, u"green"},
        {0xC300000C, u"12"},      {0xC300FFFD, u"green"},   {0xC3000100, u"Unknown"},   {0xC5000000, u"Foreground"},
        {0xC8000000, u""},        {0xC4000001, u"Unknown"},
    };
    // The word 0xC300FFFD holds -3 and shows the name of 3. Index 12 has no standard name and
    // shows its number, while 256 held as an index shows Unknown although isByLayer is true for
    // it.
    for (const auto& c : cases) {
        KoCmColor color;
        ASSERT_EQ(color.setColor(c.value), Tarn::eOk);
        EXPECT_EQ(text(color.colorNameForDisplay()), c.shown) << std::hex << c.value;
        // Asking for the display text must not store it as the colour's own name.
        EXPECT_EQ(color.colorName(), nullptr);
        EXPECT_FALSE(color.hasColorName());
    }
    KoCmColor named;
    ASSERT_EQ(named.setNames(u"Pantone"), Tarn::eOk);
    EXPECT_EQ(text(named.colorNameForDisplay()), u"Pantone");

    const char16_t* names[9];
    kocmGetLocalizedColorNames(names);
    EXPECT_EQ(text(names[0]), u"ByBlock");
    EXPECT_EQ(text(names[7]), u"white");
    EXPECT_EQ(text(names[8]), u"ByLayer");
}

TEST(KoCmColor, BlocksRoundTrip)
{
    KoCmColor color;
    ASSERT_EQ(color.setRGB(10, 20, 30), Tarn::eOk);
    ASSERT_EQ(color.setNames(u"Teal", u"Sea"), Tarn::eOk);
    std::uint32_t size = 0;
    ASSERT_EQ(color.serializeOut(nullptr, &size, 27), Tarn::eOk);
    // Six words of 4 bytes come first, then each name as 16-bit characters with a terminator: 24 +
    // 10 + 8 = 42 bytes.
    EXPECT_EQ(size, 4u * 6 + 5 * 2 + 4 * 2);
    std::vector<unsigned char> block(size);
    std::uint32_t written = 0;
    ASSERT_EQ(color.serializeOut(block.data(), &written, 27), Tarn::eOk);
    EXPECT_EQ(written, size);
    // The first word of a block is its whole length, which is all a reader has to go by, since
    // serializeIn is given no size.
    std::uint32_t stored = 0;
    std::memcpy(&stored, block.data(), 4);
    EXPECT_EQ(stored, size);

    KoCmColor back;
    std::uint32_t read = 0;
    ASSERT_EQ(back.serializeIn(block.data(), &read), Tarn::eOk);
    EXPECT_EQ(read, size);
    EXPECT_TRUE(back == color);

    // Older drawings keep the names as multibyte text.
    KoCmColor accented;
    ASSERT_EQ(accented.setNames(u"Caf\u00e9", u"Book"), Tarn::eOk);
    ASSERT_EQ(accented.serializeOut(nullptr, &size, 25), Tarn::eOk);
    // Here a character of these names takes one byte, the accented one included: 24 + 5 + 5 = 34
    // bytes. The second word tells the reader which form the names have, and is 1 for this one.
    EXPECT_EQ(size, 4u * 6 + 5 + 5);
    std::vector<unsigned char> old(size);
    ASSERT_EQ(accented.serializeOut(old.data(), &size, 25), Tarn::eOk);
    std::uint32_t format = 0;
    std::memcpy(&format, old.data() + 4, 4);
    EXPECT_EQ(format, 1u);
    KoCmColor fromOld;
    ASSERT_EQ(fromOld.serializeIn(old.data(), &read), Tarn::eOk);
    EXPECT_TRUE(fromOld == accented);
}

TEST(KoCmColor, BlocksThatLieAreRefused)
{
    KoCmColor color;
    ASSERT_EQ(color.setNames(u"Teal"), Tarn::eOk);
    std::uint32_t size = 0;
    ASSERT_EQ(color.serializeOut(nullptr, &size, 27), Tarn::eOk);
    std::vector<unsigned char> good(size);
    ASSERT_EQ(color.serializeOut(good.data(), &size, 27), Tarn::eOk);

    struct Damage
    {
        std::uint32_t offset;
        std::uint32_t word;
    };
    // Offset 0 holds the block's length and offset 4 its format. A length of 18 is less than the
    // six words, and one of 2 does not even cover itself.
    for (const Damage& damage : {Damage{16, 0x7FFFFFF0}, Damage{16, 11}, Damage{0, 18}, Damage{4, 3}, Damage{0, 2}}) {
        std::vector<unsigned char> block = good;
        std::memcpy(block.data() + damage.offset, &damage.word, 4);
        KoCmColor target;
        ASSERT_EQ(target.setNames(u"Kept"), Tarn::eOk);
        std::uint32_t read = 0;
        EXPECT_EQ(target.serializeIn(block.data(), &read), Tarn::eInvalidInput) << damage.offset << " " << damage.word;
        // A refused block must leave the earlier name in place, so the reader may not store
        // anything until it has checked the block.
        EXPECT_EQ(text(target.colorName()), u"Kept");
    }
    KoCmColor target;
    EXPECT_EQ(target.serializeIn(nullptr, &size), Tarn::eInvalidInput);
    EXPECT_EQ(target.serializeIn(good.data(), nullptr), Tarn::eInvalidInput);
}

TEST_F(StandardNames, ColoursFromIndexNames)
{
    const struct
    {
        const char16_t* name;
        int index; // -1: refused
    } cases[] = {
        {u" 12", 12},  {u"0", 0},       {u"256", 256},     {u"257", -1},   {u"12a", -1}, {u"RED", 1},
        {u"white", 7}, {u"byblock", 0}, {u"BYLAYER", 256}, {u"mauve", -1}, {u"", -1},    {u"1.5", -1},
    };
    for (const auto& c : cases) {
        KoCmColor color;
        // The colour starts with a real value, so that no colour after a refusal shows that the
        // function cleared it.
        ASSERT_EQ(color.setRGB(1, 2, 3), Tarn::eOk);
        // A leading space is allowed, but anything behind the number is not. Numbers reach up to
        // 256, by layer, and standard names match in either case.
        const Tarn::ErrorStatus status = kocmGetColorFromTCIName(color, c.name);
        if (c.index < 0) {
            EXPECT_EQ(status, Tarn::eBadColor) << c.index;
            EXPECT_TRUE(color.isNone());
        } else {
            EXPECT_EQ(status, Tarn::eOk) << c.index;
            EXPECT_EQ(color.colorIndex(), c.index);
        }
    }
    KoCmColor color;
    EXPECT_EQ(kocmGetColorFromTCIName(color, nullptr), Tarn::eBadColor);
}

TEST(KoCmColor, DamagedBlocksNeverReadPastTheirLength)
{
    KoCmColor source;
    ASSERT_EQ(source.setRGB(4, 5, 6), Tarn::eOk);
    ASSERT_EQ(source.setNames(u"Long colour name", u"Book"), Tarn::eOk);
    std::uint32_t size = 0;
    ASSERT_EQ(source.serializeOut(nullptr, &size, 27), Tarn::eOk);
    std::vector<unsigned char> good(size);
    ASSERT_EQ(source.serializeOut(good.data(), &size, 27), Tarn::eOk);
    // The seed is fixed, so a failure comes back on the next run with the same blocks. The
    // multiplication wraps at 32 bits, which is well defined for unsigned numbers.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 2000; ++round) {
        // Every block claims no more than the bytes it really has, so a reader that stays within the claim
        // stays within the allocation, which the address checker watches.
        std::vector<unsigned char> block = good;
        for (int flips = 1 + next() % 4; flips > 0; --flips)
            block[next() % block.size()] = static_cast<unsigned char>(next());
        std::uint32_t claimed = 0;
        std::memcpy(&claimed, block.data(), 4);
        // A block that claims more than it has would make even a correct reader leave the
        // allocation, and one below 4 bytes could not hold its own length word.
        if (claimed > block.size() || claimed < 4)
            continue;
        auto* exact = new unsigned char[claimed];
        std::memcpy(exact, block.data(), claimed);
        KoCmColor target;
        std::uint32_t read = 0;
        const Tarn::ErrorStatus status = target.serializeIn(exact, &read);
        // Damage may hit a byte of the name or the value and still leave a valid block, so both
        // results are allowed.
        EXPECT_TRUE(status == Tarn::eOk || status == Tarn::eInvalidInput);
        delete[] exact;
    }
}

TEST(KoCmColor, ColoursFromRgbNames)
{
    KoCmColor color;
    EXPECT_EQ(kocmGetColorFromRGBName(color, u"255,0,128"), Tarn::eOk);
    EXPECT_EQ(color.color(), 0xC2FF0080u);
    // The text must be three numbers from 0 to 255 and nothing more; trailing characters, a
    // missing part or a number out of range leave no colour.
    for (const char16_t* bad : {u"255,0,128x", u"256,0,0", u"-1,0,0", u"255,0", u""}) {
        ASSERT_EQ(color.setRGB(1, 2, 3), Tarn::eOk);
        EXPECT_EQ(kocmGetColorFromRGBName(color, bad), Tarn::eBadColor);
        EXPECT_TRUE(color.isNone());
    }
    EXPECT_EQ(kocmGetColorFromRGBName(color, nullptr), Tarn::eBadColor);
}
