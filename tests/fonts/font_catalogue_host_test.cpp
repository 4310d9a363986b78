/*
 * Looks up one installed family in the shared font catalogue by file, typeface and style, and
 * checks that a failed lookup leaves its outputs alone. The catalogue comes from koFontInfo(), so
 * DejaVu Sans must be installed where the tests run. The string list is tested by itself as well:
 * it keeps its texts sorted and without duplicates, and its reading cursor must be rewound after
 * filling.
 */
#include <kodb/fonts/font_catalogue.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What a host asks, through the public class alone.
TEST(FontCatalogue, TellsAHostFilesTypefacesAndStyles)
{
    CFontInfo& catalogue = koFontInfo();
    std::u16string typeface;
    bool bold = true, italic = true;
    // The folder is dropped and case is ignored, so a path written for another platform still
    // finds the file.
    ASSERT_TRUE(catalogue.FileToFontName(u"c:\\fonts\\DEJAVUSANS.TTF", typeface, bold, italic));
    EXPECT_EQ(typeface, u"DejaVu Sans");
    EXPECT_FALSE(bold);
    EXPECT_FALSE(italic);
    std::int32_t charSet = -1, pitch = -1;
    ASSERT_TRUE(catalogue.FileToFontName(u"DejaVuSans.ttf", typeface, bold, italic, charSet, pitch));
    EXPECT_EQ(charSet, 0);
    EXPECT_EQ(pitch, 2);
    typeface = u"kept";
    EXPECT_FALSE(catalogue.FileToFontName(u"", typeface, bold, italic));
    EXPECT_FALSE(catalogue.FileToFontName(u"nothing-like-it.ttf", typeface, bold, italic));
    EXPECT_EQ(typeface, u"kept");

    std::u16string file;
    ASSERT_TRUE(catalogue.FontNameToFile(u"dejavu sans", false, false, file));
    // The typeface matches in any case, but the file comes back in the catalogue's own spelling.
    EXPECT_EQ(file, u"DejaVuSans.ttf");
    file.clear();
    ASSERT_TRUE(catalogue.FontNameToFileTTC(u"DejaVu Sans", false, false, file));
    EXPECT_EQ(file, u"DejaVuSans.ttf");
    file = u"kept";
    EXPECT_FALSE(catalogue.FontNameToFile(u"No Such", false, false, file));
    EXPECT_FALSE(catalogue.FontNameToFileTTC(u"No Such", false, false, file));
    EXPECT_EQ(file, u"kept");
    EXPECT_EQ(catalogue.TypefaceNativeToEnglish(u"DejaVu Sans"), u"DejaVu Sans");

    CFontInfoStringList styles;
    catalogue.GetAllStyleForAFont(u"DejaVu Sans", styles);
    EXPECT_TRUE(styles.Find(u"Regular"));
    EXPECT_EQ(catalogue.GetFontFile(u"DejaVu Sans", u"Regular"), u"DejaVuSans.ttf");
    EXPECT_EQ(catalogue.GetFontFile(u"No Such", u"Regular"), u"");
    // Filling the list leaves its cursor at the end; without the rewind the loop would not run at
    // all.
    styles.Rewind();
    std::size_t count = 0;
    while (!styles.IsDone()) {
        EXPECT_FALSE(catalogue.GetFontFile(u"DejaVu Sans", styles.GetNext()).empty());
        ++count;
    }
    EXPECT_GE(count, 1u);
    // Reading past the end gives an empty text.
    EXPECT_EQ(styles.GetNext(), u"");
    CFontInfoStringList none;
    catalogue.GetAllStyleForAFont(u"No Such", none);
    EXPECT_TRUE(none.IsEmpty());
}

// The buffer form writes the typeface only when it fits with its closing null, and never past the size given.
TEST(FontCatalogue, CopiesATypefaceOnlyIntoABufferThatHoldsIt)
{
    CFontInfo& catalogue = koFontInfo();
    const std::u16string face = u"DejaVu Sans";
    // The typeface has 11 characters, so a size of 12 just holds it with its null and 11 is one
    // short.
    const struct
    {
        const char16_t* file;
        std::size_t size;
        bool found;
    } cases[] = {
        {u"c:\\fonts\\DEJAVUSANS.TTF", face.size() + 1, true},
        {u"DejaVuSans.ttf", 64, true},
        {u"DejaVuSans.ttf", face.size(), false},
        {u"DejaVuSans.ttf", 1, false},
        {u"DejaVuSans.ttf", 0, false},
        {u"nothing-like-it.ttf", 64, false},
        {nullptr, 64, false},
    };
    for (const auto& c : cases) {
        // Larger than the sizes passed in and filled with a marker, so a write past the given size
        // can be seen.
        std::u16string buffer(80, u'#');
        std::int32_t bold = 7, italic = 7, charSet = 7, pitch = 7;
        const bool found = catalogue.FileToFontName(c.file, buffer.data(), c.size, bold, italic, charSet, pitch);
        EXPECT_EQ(found, c.found) << c.size;
        if (found) {
            EXPECT_EQ(std::u16string(buffer.c_str()), face);
            // Past the closing null, at index 11, the markers must still be there from index 12
            // on.
            EXPECT_EQ(buffer.find_first_not_of(u'#', face.size() + 1), std::u16string::npos);
            EXPECT_EQ(bold, 0);
            EXPECT_EQ(italic, 0);
            EXPECT_NE(charSet, 7);
            EXPECT_NE(pitch, 7);
        } else {
            EXPECT_EQ(buffer, std::u16string(80, u'#')) << c.size;
            // Four untouched sevens add up to 28.
            EXPECT_EQ(bold + italic + charSet + pitch, 28) << c.size;
        }
    }
    std::int32_t bold = 0, italic = 0, charSet = 0, pitch = 0;
    EXPECT_FALSE(catalogue.FileToFontName(u"DejaVuSans.ttf", nullptr, 64, bold, italic, charSet, pitch));
}

// A copy has texts and a cursor of its own, standing where the original's stood.
TEST(FontCatalogue, CopiesAStringListWithItsPlace)
{
    auto list = std::make_unique<CFontInfoStringList>();
    list->Append(u"b");
    list->Append(u"a");
    list->Append(u"a");
    const CFontInfoStringList unread(*list);
    EXPECT_TRUE(unread.IsDone());
    list->Rewind();
    // "a" comes first although "b" was appended before it.
    EXPECT_EQ(list->GetNext(), u"a");
    CFontInfoStringList halfway(*list);
    CFontInfoStringList assigned;
    // Assignment must replace this text, not add to it.
    assigned.Append(u"z");
    assigned = *list;
    // Destroyed before the copies are read, so a copy that shared its texts or cursor would fail
    // here.
    list.reset();
    for (CFontInfoStringList* copy : {&halfway, &assigned}) {
        EXPECT_FALSE(copy->Find(u"z"));
        ASSERT_FALSE(copy->IsDone());
        EXPECT_EQ(copy->GetNext(), u"b");
        EXPECT_TRUE(copy->IsDone());
        copy->Rewind();
        EXPECT_EQ(copy->GetNext(), u"a");
    }
}

} // namespace
