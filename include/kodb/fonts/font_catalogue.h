#pragma once

#include <kodb/platform/export.h>
#include <kodb/platform/files/file.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CFontInfo;
class CFontInfoImp;
class CFontInfoStringListImp;

/// The process's catalogue, built on first use. Two threads may ask it at once: a lookup that moves what it found
/// to the front of the catalogue's list holds a lock of the catalogue's own.
KODB_API CFontInfo& koFontInfo();

/// A sorted set of distinct texts, ascending by code unit, with a read cursor. A new list's cursor stands past
/// its end until Rewind; a copy reads on from where the list it copies stood.
class KODB_API CFontInfoStringList
{
public:
    CFontInfoStringList();
    ~CFontInfoStringList();
    CFontInfoStringList(const CFontInfoStringList& other);
    CFontInfoStringList& operator=(const CFontInfoStringList& other);

    /// Adds a text; one already there is not added twice.
    void Append(const std::u16string& text);
    bool Find(const std::u16string& text) const;
    bool IsEmpty() const;
    /// Puts the cursor on the first text.
    void Rewind();
    /// Whether the cursor stands past the last text.
    bool IsDone() const;
    /// The text under the cursor, which then moves on; the empty text once the cursor is past the last.
    std::u16string GetNext();

private:
    std::unique_ptr<CFontInfoStringListImp> mImp;
};

/// The process's catalogue of the machine's installed outline fonts, built on the first call of koFontInfo. It
/// tells which file belongs to a typeface, which typeface to a file, what a typeface is called in English and
/// which styles a typeface has. Typefaces and files compare without regard to case; a file is known by its name
/// without its folder. "Bold" means a weight above 400. A query that finds nothing answers false or the empty
/// text and leaves its outputs as they were; none reports more than that.
class KODB_API CFontInfo
{
public:
    CFontInfo(const CFontInfo&) = delete;
    CFontInfo& operator=(const CFontInfo&) = delete;

    /// The native typeface, weight and slant of the face whose file bears the name of `file` (its folder aside);
    /// false for an empty name.
    bool FileToFontName(const std::u16string& file, std::u16string& typeface, bool& bold, bool& italic);
    /// The same, with the face's character set and pitch and family.
    bool FileToFontName(const std::u16string& file, std::u16string& typeface, bool& bold, bool& italic,
                        std::int32_t& charSet, std::int32_t& pitchAndFamily);
    /// The same into a buffer of typefaceSize characters, which must hold the native typeface and its closing
    /// null: false, with nothing written, for a null file or buffer, an unknown file, or a typeface that does
    /// not fit. Bold and italic come back as 1 or 0.
    bool FileToFontName(const char16_t* file, char16_t* typeface, std::size_t typefaceSize, std::int32_t& bold,
                        std::int32_t& italic, std::int32_t& charSet, std::int32_t& pitchAndFamily);
    /// The file of the face of a typeface (native or English) with the weight and slant; for a face of a
    /// collection its English typeface with ".ttf".
    bool FontNameToFile(const std::u16string& typeface, bool bold, bool italic, std::u16string& file);
    /// The file of the face, also when it is a collection.
    bool FontNameToFileTTC(const std::u16string& typeface, bool bold, bool italic, std::u16string& file);
    /// The file of the face of a native typeface and native style.
    std::u16string GetFontFile(const std::u16string& typeface, const std::u16string& style) const;
    /// The English name of a native typeface; the name itself on an English system or when it is not known.
    std::u16string TypefaceNativeToEnglish(const std::u16string& name) const;
    /// Adds the native style names of every face of a native typeface to the list.
    void GetAllStyleForAFont(const std::u16string& typeface, CFontInfoStringList& list) const;
    /// The native typeface and native style of the face of a full name.
    bool FullNameToFontName(const std::u16string& fullName, std::u16string& typeface, std::u16string& style) const;
    /// The native typeface, weight, slant, character set and pitch and family of the face of a full name.
    bool FullNameToFontName(const std::u16string& fullName, std::u16string& typeface, bool& bold, bool& italic,
                            std::int32_t& charSet, std::int32_t& pitchAndFamily) const;
    /// The weight, slant and native typeface of the face of a full name.
    bool FullNameToFontName(const std::u16string& fullName, bool& bold, bool& italic, std::u16string& typeface) const;
    /// The character set of the face of a full name; false for a null output.
    bool GetCharSet(const std::u16string& fullName, std::int32_t* charSet) const;
    /// The style of the first face of a typeface (native or English) with the weight and slant: its native style
    /// name when native is set, else the one the system enumerated; the empty text when there is none.
    std::u16string GetStyleName(const std::u16string& typeface, bool bold, bool italic, bool native) const;
    /// The key of the face of a native typeface and native style, "file<typeface|b1i0c000p034>" with the face's
    /// English typeface, weight, slant, character set and pitch and family; the empty text when there is none.
    std::u16string GetFontDescription(const std::u16string& typeface, const std::u16string& style) const;
    /// Adds the native name of every catalogued typeface to the list.
    void GetFontList(CFontInfoStringList& list) const;
    /// Whether the system's locale is English (United States), where native and English names are one.
    bool IsEnglishLCID() const;
    /// Whether the configuration file "MTEXTMAP.INI" names the outline font (in any case) as a stand-in for a
    /// shape font or as a proxy font.
    bool IsTtfForShxOrProxyTtf(const std::u16string& name) const;
    /// Adds every font that the configuration file names as a stand-in or proxy, in lower case, to the list.
    void GetTTFsForShxAndProxyFonts(CFontInfoStringList& list) const;

    /// The family name of font index (0 for a plain file, 1 to n for the members of a collection) in a language,
    /// read from the open font file's naming table. False when there is none, the index is negative or the file
    /// is cut short.
    static bool GetTypeFaceFromTTFOrTTC(kodb::platform::File& file, std::int32_t index, std::uint32_t languageId,
                                        std::u16string& name);
    /// The English family name of a face given by its native name in name. The library's locale is English, where
    /// the two are one: true, with the name left as it is.
    static bool GetTypeFaceInEnglish(const std::u16string& file, std::u16string& name);
    /// The full path of the file of an installed face, by its full name (a leading "@" aside).
    static bool FullFontNameToFile(const std::u16string& fullName, std::u16string& file);
    /// Puts the system's fonts folder in front of a bare file name; a path from a root or a drive stays as it is.
    /// False for an empty path.
    static bool InsertDefaultFontPath(std::u16string& path);

    CFontInfoImp& imp() const { return *mImp; }

private:
    CFontInfo();
    ~CFontInfo();
    friend CFontInfo& koFontInfo();

    std::unique_ptr<CFontInfoImp> mImp;
};

/// 1 when a name is an installed face's full name, an outline font file that the host's file search finds, or the
/// file name of a catalogued face; 0 otherwise and for null.
KODB_API std::int32_t ValidateFontName(const char16_t* name);
