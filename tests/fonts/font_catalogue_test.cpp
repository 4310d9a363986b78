#include <kodb/fonts/font_catalogue.h>

#include "fonts/font_catalogue.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(FontCatalogue, KnowsTheInstalledFamilyByFileNameAndStyle)
{
    CFontInfo& catalogue = koFontInfo();
    ASSERT_FALSE(catalogue.imp().items().empty());
    std::u16string typeface;
    bool bold = true, italic = true;
    ASSERT_TRUE(catalogue.FileToFontName(u"c:\\fonts\\DEJAVUSANS.TTF", typeface, bold, italic));
    EXPECT_EQ(typeface, u"DejaVu Sans");
    EXPECT_FALSE(bold);
    EXPECT_FALSE(italic);
    std::u16string file;
    ASSERT_TRUE(catalogue.FontNameToFile(u"dejavu sans", false, false, file));
    EXPECT_EQ(file, u"DejaVuSans.ttf");
    std::u16string fullName;
    ASSERT_TRUE(catalogue.imp().FontNameToFullName(u"DejaVu Sans", false, false, fullName));
    EXPECT_TRUE(catalogue.imp().IsInstalledByFullName(fullName));
    std::u16string style;
    // Fills typeface and style together; the lookups that follow use this pair, so a wrong answer
    // here would fail them too.
    ASSERT_TRUE(catalogue.FullNameToFontName(fullName, typeface, style));
    EXPECT_EQ(catalogue.GetFontFile(typeface, style), u"DejaVuSans.ttf");
    // The description joins the file and typeface with the bold, italic, character set and pitch
    // numbers, the last two padded to three digits. Its 0 and 2 are the same numbers the full-name
    // lookups return below.
    EXPECT_EQ(catalogue.GetFontDescription(typeface, style), u"DejaVuSans.ttf<DejaVu Sans|b0i0c000p002>");
    EXPECT_EQ(catalogue.GetFontDescription(u"No Such", u"Regular"), u"");
    EXPECT_EQ(catalogue.TypefaceNativeToEnglish(u"DejaVu Sans"), u"DejaVu Sans");
    EXPECT_EQ(catalogue.imp().TypefaceEnglishToNative(u"DejaVu Sans"), u"DejaVu Sans");
    EXPECT_TRUE(catalogue.IsEnglishLCID());
    // Asked in capitals, the family must still give the very style found through the full name.
    EXPECT_EQ(catalogue.GetStyleName(u"DEJAVU SANS", false, false, true), style);
    EXPECT_EQ(catalogue.GetStyleName(u"No Such", false, false, true), u"");

    // The forms by full name agree with each other and leave their outputs alone when the name is unknown.
    std::int32_t charSet = -1, pitch = -1, faceCharSet = 77;
    bool faceBold = true, faceItalic = true;
    std::u16string face;
    // The overloads differ only in the order and types of their outputs: with the flags before the
    // typeface this form is chosen, and with the typeface first and six arguments, the longer one.
    ASSERT_TRUE(catalogue.FullNameToFontName(fullName, faceBold, faceItalic, face));
    EXPECT_EQ(face, typeface);
    EXPECT_FALSE(faceBold);
    EXPECT_FALSE(faceItalic);
    ASSERT_TRUE(catalogue.GetCharSet(fullName, &charSet));
    EXPECT_EQ(charSet, 0);
    ASSERT_TRUE(catalogue.FullNameToFontName(fullName, face, faceBold, faceItalic, faceCharSet, pitch));
    EXPECT_EQ(faceCharSet, 0);
    EXPECT_EQ(pitch, 2);
    face = u"kept";
    EXPECT_FALSE(catalogue.FullNameToFontName(u"No Such Face", faceBold, faceItalic, face));
    EXPECT_EQ(face, u"kept");
    // Set to 77 again because the successful call left 0 here, which could hide a failed call that
    // writes 0.
    charSet = 77;
    EXPECT_FALSE(catalogue.GetCharSet(u"No Such Face", &charSet));
    EXPECT_EQ(charSet, 77);
    EXPECT_FALSE(catalogue.FileToFontName(u"", typeface, bold, italic));

    CFontInfoStringList styles;
    catalogue.GetAllStyleForAFont(u"DejaVu Sans", styles);
    EXPECT_TRUE(styles.Find(u"Regular"));
    CFontInfoStringList families;
    catalogue.GetFontList(families);
    EXPECT_TRUE(families.Find(u"DejaVu Sans"));
    families.Rewind();
    std::size_t count = 0;
    while (!families.IsDone()) {
        EXPECT_FALSE(families.GetNext().empty());
        ++count;
    }
    // Without this, an empty list would pass, since the loop would check nothing.
    EXPECT_GE(count, 1u);
    EXPECT_EQ(ValidateFontName(fullName.c_str()), 1);
    EXPECT_EQ(ValidateFontName(u"nothing-like-it.ttf"), 0);
    EXPECT_EQ(ValidateFontName(nullptr), 0);
}

TEST(FontCatalogue, ReadsTheStandInListsOfItsProfile)
{
    // The host must exist and know the folder before Init() runs, because the lists are read at
    // that point.
    kodb::test::TestHost host;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("kodb-catalogue-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // read. A value ends at its comma and loses outer spaces: "Arial.TTF, more words" counts as
    // Arial.TTF, and " Stand In.ttf " as Stand In.ttf.
    std::ofstream(folder / "MTEXTMAP.INI")
        << "[SHX Map]\nsimplex=Arial.TTF, more words\n[Proxy Fonts]\n1= Stand In.ttf \n";
    host.addSearchFolder(folder);
    // A catalogue of its own, so that the shared one does not take in these lists.
    CFontInfoImp catalogue;
    catalogue.Init();
    EXPECT_TRUE(catalogue.IsTtfForShxOrProxyTtf(u"ARIAL.ttf"));
    EXPECT_TRUE(catalogue.IsTtfForShxOrProxyTtf(u"stand in.TTF"));
    EXPECT_FALSE(catalogue.IsTtfForShxOrProxyTtf(u"other.ttf"));
    CFontInfoStringList list;
    catalogue.GetTTFsForShxAndProxyFonts(list);
    EXPECT_TRUE(list.Find(u"arial.ttf"));
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

kodb::platform::File openRead(const std::u16string& path)
{
    kodb::platform::File file;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. After a failure the caller still receives the file, unopened.
    EXPECT_EQ(file.open(path, kodb::platform::FileAccess::read, kodb::platform::FileShare::read,
                        kodb::platform::FileDisposition::openExisting),
              kodb::platform::SystemError::success);
    return file;
}

TEST(FontCatalogue, ReadsFamilyNamesFromFontFiles)
{
    std::u16string fullName, path;
    ASSERT_TRUE(koFontInfo().imp().FontNameToFullName(u"DejaVu Sans", false, false, fullName));
    ASSERT_TRUE(CFontInfo::FullFontNameToFile(fullName, path));
    EXPECT_EQ(CFontInfoImp::GetFileNameWithoutPath(path), u"DejaVuSans.ttf");
    // The failed lookup must leave path alone, as the next steps open the file it names.
    EXPECT_FALSE(CFontInfo::FullFontNameToFile(u"Nothing Like It", path));

    std::u16string family;
    kodb::platform::File font = openRead(path);
    ASSERT_TRUE(CFontInfo::GetTypeFaceFromTTFOrTTC(font, 0, 1033, family));
    EXPECT_EQ(family, u"DejaVu Sans");
    // The font has no name for 1041, and the call fails instead of falling back to the one found
    // for 1033. A negative face index is refused as well.
    EXPECT_FALSE(CFontInfo::GetTypeFaceFromTTFOrTTC(font, 0, 1041, family));
    EXPECT_FALSE(CFontInfo::GetTypeFaceFromTTFOrTTC(font, -1, 1033, family));

    // The first kilobyte holds the table records but not the names they point at.
    const auto folder = std::filesystem::temp_directory_path() / ("kodb-names-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<char> head(1024);
    std::ifstream(std::filesystem::path(path), std::ios::binary).read(head.data(), 1024);
    // Written by a stream that closes within the statement, so all 1024 bytes are on disk before
    // the file is opened again.
    std::ofstream(folder / "cut.ttf", std::ios::binary).write(head.data(), 1024);
    kodb::platform::File cut = openRead((folder / "cut.ttf").u16string());
    EXPECT_FALSE(CFontInfo::GetTypeFaceFromTTFOrTTC(cut, 0, 1033, family));
    EXPECT_FALSE(CFontInfo::GetTypeFaceFromTTFOrTTC(cut, 3, 1033, family));
    std::filesystem::remove_all(folder);

    std::u16string bare = u"x.ttf", rooted = u"/fonts/x.ttf", empty;
    // A bare name gets a folder put in front and a rooted path stays as it is; both count as
    // success, and only an empty name is refused.
    EXPECT_TRUE(CFontInfo::InsertDefaultFontPath(bare));
    EXPECT_NE(bare, u"x.ttf");
    EXPECT_TRUE(CFontInfo::InsertDefaultFontPath(rooted));
    EXPECT_EQ(rooted, u"/fonts/x.ttf");
    EXPECT_FALSE(CFontInfo::InsertDefaultFontPath(empty));
    // Goes in holding the typeface and comes out holding the English name, which for this font is
    // the same text.
    std::u16string english = u"DejaVu Sans";
    EXPECT_TRUE(CFontInfo::GetTypeFaceInEnglish(path, english));
    EXPECT_EQ(english, u"DejaVu Sans");
}

} // namespace
