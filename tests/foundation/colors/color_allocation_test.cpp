#include <kodb/foundation/colors/color.h>

#include "support/allocations/counting_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <vector>

namespace {

KoCmColor named(std::uint8_t red, const char16_t* colorName, const char16_t* bookName)
{
    KoCmColor color;
    EXPECT_EQ(color.setRGB(red, 20, 30), Tarn::eOk);
    EXPECT_EQ(color.setNames(colorName, bookName), Tarn::eOk);
    return color;
}

// A colour whose flags name a text has that text.
void expectWhole(const KoCmColor& color)
{
    EXPECT_TRUE(!color.hasColorName() || color.colorName() != nullptr);
    EXPECT_TRUE(!color.hasBookName() || color.bookName() != nullptr);
}

// Every operation that gives a colour new names, with each of its allocations failing in turn by a throw: the colour
// keeps its own value and names, whole, and nothing the operation took stays behind; once nothing fails, the colour
// is what the operation makes of it. The names are longer than a short string keeps in itself.
TEST(KoCmColorUnderShortage, NamesComeWholeOrNotAtAll)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    const KoCmColor source = named(200, u"A colour of the newer book", u"The newer book of colours");
    std::vector<unsigned char> block;
    std::uint32_t size = 0;
    ASSERT_EQ(source.serializeOut(nullptr, &size, 27), Tarn::eOk);
    block.resize(size);
    ASSERT_EQ(source.serializeOut(block.data(), &size, 27), Tarn::eOk);

    using Change = std::function<void(KoCmColor&)>;
    const std::pair<const char*, Change> changes[] = {
        {"copy", [&](KoCmColor&) { const KoCmColor copy(source); }},
        {"copy of the base", [&](KoCmColor&) { const KoCmColor copy(static_cast<const KoCmColorBase&>(source)); }},
        {"assignment", [&](KoCmColor& target) { target = source; }},
        {"assignment of the base", [&](KoCmColor& target) { target = static_cast<const KoCmColorBase&>(source); }},
        {"names", [&](KoCmColor& target) { (void)target.setNames(source.colorName(), source.bookName()); }},
        {"block",
         [&](KoCmColor& target) {
             std::uint32_t read = 0;
             (void)target.serializeIn(block.data(), &read);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        bool failed = true;
        for (std::int64_t nth = 1; failed && nth < 20; ++nth) {
            SCOPED_TRACE(nth);
            const std::int64_t live = kodb::test::threadLiveBlocks();
            {
                KoCmColor target = named(10, u"A colour of the older book", u"The older book of colours");
                const KoCmColor before = target;
                KoCmColor after = target;
                change(after);
                bool threw = false;
                {
                    kodb::test::ScopedAllocationFault fault(nth);
                    try {
                        change(target);
                    } catch (const std::bad_alloc&) {
                        threw = true;
                    }
                    failed = fault.failed();
                }
                EXPECT_EQ(threw, failed);
                expectWhole(target);
                EXPECT_TRUE(target == (failed ? before : after));
            }
            EXPECT_EQ(kodb::test::threadLiveBlocks(), live);
        }
        EXPECT_FALSE(failed);
    }
}

} // namespace
