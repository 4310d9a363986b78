#include "solids/modeler/modeler_support.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t textTriangles(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = text.find("facet normal"); at != std::string::npos; at = text.find("facet normal", at + 1))
        ++count;
    return count;
}

// The binary form: an 80-byte header, the count, and 50 bytes a triangle.
std::size_t binaryTriangles(const std::string& bytes)
{
    if (bytes.size() < 84)
        return 0;
    std::uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[80 + i])) << (8 * i);
    return bytes.size() == 84 + 50 * static_cast<std::size_t>(count) ? count : 0;
}

TEST_F(SolidModelerTest, StlOutputReadsBackAsTheSameTriangles)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 3, 4, box.out()), Tarn::eOk);
    const std::filesystem::path text = folder / "box_text.stl";
    const std::filesystem::path binary = folder / "box_binary.stl";
    ASSERT_EQ(kodb::modelerStlOut(text.u16string().c_str(), 1, box.get(), nullptr), Tarn::eOk);
    ASSERT_EQ(kodb::modelerStlOut(binary.u16string().c_str(), 0, box.get(), nullptr), Tarn::eOk);
    EXPECT_EQ(textTriangles(contents(text)), 12u); // two for each face of a box
    EXPECT_EQ(binaryTriangles(contents(binary)), 12u);

    // A curved body gives as many triangles in either form.
    OwnedBody ball;
    ASSERT_EQ(kodb::modelerMakeSphere(1, ball.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerStlOut(text.u16string().c_str(), 1, ball.get(), nullptr), Tarn::eOk);
    ASSERT_EQ(kodb::modelerStlOut(binary.u16string().c_str(), 0, ball.get(), nullptr), Tarn::eOk);
    const std::size_t triangles = textTriangles(contents(text));
    EXPECT_GT(triangles, 100u);
    EXPECT_EQ(binaryTriangles(contents(binary)), triangles);

    OwnedBody region;
    const KoGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    ASSERT_EQ(kodb::makeRegion(3, points, nullptr, region.out()), Tarn::eOk);
    EXPECT_EQ(kodb::modelerStlOut(text.u16string().c_str(), 1, region.get(), nullptr), Tarn::eGeneralModelingFailure);
    std::filesystem::remove(text);
    std::filesystem::remove(binary);
}

} // namespace
