/*
 * Checks the 32-bit colour word: a method in the top byte, and below it either red, green and blue
 * or a 16-bit index. The setters change this word, while other functions translate between index
 * and RGB through a fixed table. Several setters store a bad value and report an error as well, so
 * the tests look at both the status and the word.
 */
#include <kodb/foundation/colors/entity_color.h>

#include <gtest/gtest.h>

namespace {

KoCmEntityColor indexColor(std::int16_t index)
{
    KoCmEntityColor color;
    EXPECT_EQ(color.setColorIndex(index), Tarn::eOk) << index;
    return color;
}

} // namespace

TEST(KoCmEntityColor, TableHoldsTheStandardColours)
{
    const struct
    {
        int index, red, green, blue;
    } cases[] = {
        {0, 0, 0, 0},        {1, 255, 0, 0},    {7, 255, 255, 255},   {8, 128, 128, 128},
        {9, 192, 192, 192},  {10, 255, 0, 0},   {11, 255, 127, 127},  {20, 255, 63, 0},
        {21, 255, 159, 127}, {27, 127, 79, 63}, {50, 255, 255, 0},    {130, 0, 255, 255},
        {249, 76, 38, 47},   {250, 51, 51, 51}, {252, 132, 132, 132}, {255, 255, 255, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KoCmEntityColor::mLUT[c.index][0], c.red) << c.index;
        EXPECT_EQ(KoCmEntityColor::mLUT[c.index][1], c.green) << c.index;
        EXPECT_EQ(KoCmEntityColor::mLUT[c.index][2], c.blue) << c.index;
    }
    EXPECT_EQ(KoCmEntityColor::lookUpTCI(255, 0, 0), 1);
    // Entry 0 of the table is black too, yet the search answers 18; for red, which entries 1 and
    // 10 share, it answers the lower one.
    EXPECT_EQ(KoCmEntityColor::lookUpTCI(0, 0, 0), 18);
    EXPECT_EQ(KoCmEntityColor::lookUpTCI(128, 128, 128), 8);
    EXPECT_EQ(KoCmEntityColor::lookUpTCI(250, 3, 2), 1);
    // Indices 7 and 0 give a whole foreground word, method byte included, while 5 gives bare RGB
    // with nothing in the top byte.
    EXPECT_EQ(KoCmEntityColor::lookUpRGB(7), 0xC5000000u);
    EXPECT_EQ(KoCmEntityColor::lookUpRGB(0), 0xC5000000u);
    EXPECT_EQ(KoCmEntityColor::lookUpRGB(5), 0x0000FFu);
}

TEST(KoCmEntityColor, MethodsAndTheirIndices)
{
    KoCmEntityColor color;
    EXPECT_EQ(color.color(), 0xC2000000u);
    EXPECT_EQ(color.colorIndex(), 18); // true black is nearest to the first of the dark entries

    EXPECT_EQ(color.setColorIndex(-32700), Tarn::eOk);
    EXPECT_EQ(color.colorMethod(), KoCmEntityColor::kByTCI);
    // The index is kept in 16 bits as two's complement: 65536 - 32700 = 32836, which is 0x8044.
    EXPECT_EQ(color.color() & 0xFFFF, 0x8044u);
    EXPECT_EQ(color.colorIndex(), -32700);
    EXPECT_EQ(color.trueColor(), 0xC7000000u);

    const std::uint32_t before = color.color();
    // Both values lie just past a limit, and unlike a bad method or a bad word they leave the
    // colour untouched.
    EXPECT_EQ(color.setColorIndex(258), Tarn::eInvalidInput);
    EXPECT_EQ(color.setColorIndex(-256), Tarn::eInvalidInput);
    EXPECT_EQ(color.color(), before);
    EXPECT_EQ(KoCmEntityColor::setColorIndex(nullptr, 5), Tarn::eInvalidInput);

    EXPECT_EQ(indexColor(256).color(), 0xC0000000u);
    EXPECT_EQ(indexColor(0).color(), 0xC1000000u);
    EXPECT_EQ(indexColor(257).color(), 0xC8000000u);
    EXPECT_EQ(indexColor(257).colorIndex(), 257);
    EXPECT_EQ(indexColor(-5).colorIndex(), -5);

    EXPECT_EQ(color.setColorMethod(static_cast<KoCmEntityColor::ColorMethod>(0xC9)), Tarn::eInvalidInput);
    // The method is stored despite the error, and a colour with this unknown method answers index
    // 7.
    EXPECT_EQ(color.color() >> 24, 0xC9u);
    EXPECT_EQ(color.colorIndex(), 7);
    EXPECT_EQ(color.setColor(0x12345678), Tarn::eInvalidInput);
    EXPECT_EQ(color.color(), 0x12345678u);

    color = indexColor(3);
    // On an index colour the call reports an error but still writes the lowest byte, which is part
    // of the index, so 3 turns into 5.
    EXPECT_EQ(color.setBlue(5), Tarn::eInvalidKey);
    EXPECT_EQ(color.colorIndex(), 5);
    EXPECT_EQ(color.setRGB(1, 2, 3), Tarn::eOk);
    EXPECT_EQ(color.setGreen(9), Tarn::eOk);
    EXPECT_EQ(color.color(), 0xC2010903u);
    EXPECT_EQ(color.setColorMethod(KoCmEntityColor::kByBlock), Tarn::eOk);
    EXPECT_EQ(color.color(), 0xC1000000u);

    EXPECT_EQ(color.setLayerIndex(3), Tarn::eOk);
    EXPECT_EQ(color.colorMethod(), KoCmEntityColor::kByLayer);
    EXPECT_EQ(color.layerIndex(), 3);
    EXPECT_EQ(color.colorIndex(), 256);
    EXPECT_EQ(color.setPenIndex(40000), Tarn::eOk);
    EXPECT_TRUE(color.isByPen());
    // 40000 is beyond a signed 16-bit number, so the pen index has to be read as unsigned.
    EXPECT_EQ(color.penIndex(), 40000);
    EXPECT_EQ(color.colorIndex(), 7);

    EXPECT_EQ(color.setRGB(255, 0, 0), Tarn::eOk);
    EXPECT_EQ(color.setColorMethod(KoCmEntityColor::kLayerOff), Tarn::eOk);
    // Red is nearest to index 1, and a layer that is off shows as the negative of that index.
    EXPECT_EQ(color.colorIndex(), -1);
}

TEST(KoCmEntityColor, TrueColourForms)
{
    EXPECT_EQ(indexColor(7).trueColor(), 0xC5000000u);
    // A negative index means the layer is off: -1 keeps the red of index 1, while -7 has no RGB of
    // its own, as 7 is the foreground.
    EXPECT_EQ(indexColor(-7).trueColor(), 0xC6000000u);
    EXPECT_EQ(indexColor(-1).trueColor(), 0xC6FF0000u);
    EXPECT_EQ(indexColor(5).trueColor(), 0xC20000FFu);
    KoCmEntityColor color = indexColor(1);
    EXPECT_EQ(color.setTrueColor(), Tarn::eOk);
    EXPECT_EQ(color.color(), 0xC2FF0000u);
    EXPECT_EQ(KoCmEntityColor::trueColorMethod(-32700), KoCmEntityColor::kLayerFrozen);
    EXPECT_EQ(KoCmEntityColor::trueColorMethod(300), KoCmEntityColor::kForeground);
    EXPECT_EQ(KoCmEntityColor::trueColorMethod(-255), KoCmEntityColor::kLayerOff);
    KoCmEntityColor::RGBM word{0xC3000000u | 0xFFFB}; // index -5
    EXPECT_EQ(KoCmEntityColor::setTrueColorMethod(&word), Tarn::eOk);
    // 0xFFFB is -5, so the method becomes layer off; the low 16 bits still hold the index and are
    // not turned into RGB.
    EXPECT_EQ(word.whole, 0xC600FFFBu);
}

TEST(KoCmEntityColor, DrawingColours)
{
    EXPECT_EQ(resolveColor(KoCmEntityColor(9, 8, 7)).color(), 0xC2090807u);
    // For drawing, foreground becomes white, and by layer and by block become black, as a colour
    // alone knows neither its layer nor its block.
    EXPECT_EQ(resolveColor(indexColor(7)).color(), 0xC2FFFFFFu);
    EXPECT_EQ(resolveColor(indexColor(3)).color(), 0xC200FF00u);
    EXPECT_EQ(resolveColor(indexColor(256)).color(), 0xC2000000u);
    EXPECT_EQ(resolveColor(indexColor(0)).color(), 0xC2000000u);
    // Each part is scaled by 0.6 and cut to a whole number: 200 gives 120, 100 gives 60, and 51
    // gives 30.6, kept as 30. An index colour has no RGB to scale and gives black.
    EXPECT_EQ(kocmAttenuateRGB(KoCmEntityColor(200, 100, 51)).color(), 0xC2783C1Eu);
    EXPECT_EQ(kocmAttenuateRGB(indexColor(1)).color(), 0xC2000000u);
    EXPECT_EQ(kodbiGetRGB(1), 0xFF0000u);
}
