#pragma once

#include <kodb/fonts/font_catalogue.h>
#include <kodb/platform/files/file.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

/// One installed outline font face.
class CFontInfoItem
{
public:
    const std::u16string& fontFile() const { return mFontFile; }
    const std::u16string& fullFontName() const { return mFullFontName; }
    const std::u16string& typeface_EN() const { return mTypefaceEn; }
    const std::u16string& typeface_NA() const { return mTypefaceNa; }
    const std::u16string& style_EN() const { return mStyleEn; }
    const std::u16string& style_NA() const { return mStyleNa; }
    std::int32_t fontWeight() const { return mWeight; }
    std::int32_t italic() const { return mItalic; }
    std::uint8_t charSet() const { return mCharSet; }
    std::uint8_t pitchAndFamily() const { return mPitchAndFamily; }
    bool isBold() const { return mWeight > 400; }

    void setFontFile(std::u16string text) { mFontFile = std::move(text); }
    void setFullFontName(std::u16string text) { mFullFontName = std::move(text); }
    void setTypeface_EN(std::u16string text) { mTypefaceEn = std::move(text); }
    void setTypeface_NA(std::u16string text) { mTypefaceNa = std::move(text); }
    void setStyle_EN(std::u16string text) { mStyleEn = std::move(text); }
    void setStyle_NA(std::u16string text) { mStyleNa = std::move(text); }
    void setFontWeight(std::int32_t weight) { mWeight = weight; }
    void setItalic(std::int32_t italic) { mItalic = italic != 0 ? 1 : 0; }
    void setCharSet(std::uint8_t charSet) { mCharSet = charSet; }
    void setPitchAndFamily(std::uint8_t pitch) { mPitchAndFamily = pitch; }

private:
    std::u16string mFontFile;
    std::u16string mFullFontName;
    std::u16string mTypefaceEn;
    std::u16string mTypefaceNa;
    std::u16string mStyleEn;
    std::u16string mStyleNa;
    std::int32_t mWeight = 400;
    std::int32_t mItalic = 0;
    std::uint8_t mCharSet = 0;
    std::uint8_t mPitchAndFamily = 0;
};

/// The texts of a string list, ascending by code unit, and its read cursor.
class CFontInfoStringListImp
{
public:
    CFontInfoStringListImp() = default;
    /// A copy reads on from the same place in its own texts.
    CFontInfoStringListImp(const CFontInfoStringListImp& other);
    CFontInfoStringListImp& operator=(const CFontInfoStringListImp& other);

    std::set<std::u16string> texts;
    std::set<std::u16string>::const_iterator cursor = texts.end();
};

/// The whole catalogue behind the host's CFontInfo: the queries that the host is given and those that only the
/// library's own text styles, font loading, rich-text converters and text editor ask. Texts compare without
/// regard to case. Lookups that match an item far down the list move it to the front. "Bold" means a weight above
/// 400. A query that finds nothing answers false or the empty text and leaves its outputs as they were; none
/// reports more than that.
class CFontInfoImp
{
public:
    void Init();
    void UpdateFontData();

    bool FileToFontName(const std::u16string& file, std::u16string& typeface, bool& bold, bool& italic);
    bool FileToFontName(const std::u16string& file, std::u16string& typeface, bool& bold, bool& italic,
                        std::int32_t& charSet, std::int32_t& pitchAndFamily);
    bool FileToFontName(const char16_t* file, char16_t* typeface, std::size_t typefaceSize, std::int32_t& bold,
                        std::int32_t& italic, std::int32_t& charSet, std::int32_t& pitchAndFamily);
    bool FileToFullFontName(const std::u16string& file, std::u16string& fullName) const;
    bool FileToFullFontName(const std::u16string& file, std::u16string& fullName, std::int32_t& charSet,
                            std::int32_t& pitchAndFamily) const;
    bool FontNameToFullName(const std::u16string& typeface, bool bold, bool italic, std::u16string& fullName);
    bool FontNameToFile(const std::u16string& typeface, bool bold, bool italic, std::u16string& file);
    bool FontNameToFileTTC(const std::u16string& typeface, bool bold, bool italic, std::u16string& file);
    /// The native typeface and style of the face of a full name.
    bool FullNameToFontName(const std::u16string& fullName, std::u16string& typeface, std::u16string& style) const;
    bool FullNameToFontName(const std::u16string& fullName, std::u16string& typeface, bool& bold, bool& italic,
                            std::int32_t& charSet, std::int32_t& pitchAndFamily) const;
    bool FullNameToFontName(const std::u16string& fullName, bool& bold, bool& italic, std::u16string& typeface) const;
    bool IsInstalledByFullName(const std::u16string& fullName) const;
    /// The character set of the face of a full name.
    bool GetCharSet(const std::u16string& fullName, std::int32_t* charSet) const;
    /// The item itself, which the catalogue owns until its next rebuild.
    bool FontInfoFromTypeFaceName(const std::u16string& typeface, CFontInfoItem** item);
    bool FontInfoFromFullFontName(const std::u16string& fullName, CFontInfoItem** item);
    bool GetFontInfoItem(const std::u16string& typeface, const std::u16string& style, CFontInfoItem& item) const;
    /// The style of the first face of a typeface (native or English) with the weight and slant: its native
    /// style name when native is set, else the one the system enumerated.
    std::u16string GetStyleName(const std::u16string& typeface, bool bold, bool italic, bool native) const;
    std::u16string GetFontFile(const std::u16string& typeface, const std::u16string& style) const;
    /// "file<typeface|b1i0c000p034>" of a face, or the empty text.
    std::u16string GetFontDescription(const std::u16string& typeface, const std::u16string& style) const;
    void GetAllStyleForAFont(const std::u16string& typeface, CFontInfoStringList& list) const;
    /// Adds the native name of every catalogued typeface to the list.
    void GetFontList(CFontInfoStringList& list) const;
    /// The other name of a typeface; the name itself on an English system or when it is not known.
    std::u16string TypefaceEnglishToNative(const std::u16string& name) const;
    std::u16string TypefaceNativeToEnglish(const std::u16string& name) const;
    /// Whether the system's locale is English (United States), where native and English names are one.
    bool IsEnglishLCID() const { return mIsEnglish; }
    /// Whether the configuration file names the outline font (in any case) as a stand-in for a shape font or as
    /// a proxy font.
    bool IsTtfForShxOrProxyTtf(const std::u16string& name) const;
    /// Adds every font the configuration file names as a stand-in or proxy, in lower case, to the list.
    void GetTTFsForShxAndProxyFonts(CFontInfoStringList& list) const;

    /// The name of a path without its folder.
    static std::u16string GetFileNameWithoutPath(const std::u16string& path);
    /// The family name of font index (0 for a plain file, 1 to n for the members of a collection) in a language,
    /// read from the file's naming table (platform 3 records only). False when there is none or the file is cut.
    static bool GetTypeFaceFromTTFOrTTC(kodb::platform::File& file, std::int32_t index, std::uint32_t languageId,
                                        std::u16string& name);
    /// The English family name of a face given by its native name. The library's locale is English, where the
    /// two are one: true, with the name left as it is.
    static bool GetTypeFaceInEnglish(const std::u16string& file, std::u16string& name);
    /// The full path of the file of an installed face, by its full name.
    static bool FullFontNameToFile(const std::u16string& fullName, std::u16string& file);
    /// Puts the system's fonts folder in front of a bare file name; false for an empty path.
    static bool InsertDefaultFontPath(std::u16string& path);

    const std::vector<std::unique_ptr<CFontInfoItem>>& items() const { return mItems; }

private:
    /// The first item that passes the test; with reorder, an item found at position 11 or later moves to the
    /// front.
    template <typename Test>
    CFontInfoItem* find(Test test, bool reorder);
    template <typename Test>
    const CFontInfoItem* find(Test test) const;
    void addFace(const std::u16string& file, const std::u16string& fullName, const std::u16string& family,
                 const std::u16string& style, std::int32_t weight, bool italic, bool fixedPitch);

    /// Held while the items are searched, as a search may move what it found to the front; the items themselves
    /// do not change once the catalogue is built.
    mutable std::mutex mOrderLock;
    std::vector<std::unique_ptr<CFontInfoItem>> mItems;
    std::set<std::u16string> mShxMapFonts;
    std::set<std::u16string> mProxyFonts;
    std::vector<std::pair<std::u16string, std::u16string>> mEnglishToNative;
    std::set<std::u16string> mSeenFaces;
    bool mIsEnglish = true;
};
