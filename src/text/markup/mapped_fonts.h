#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The pairs of shape fonts and the outline fonts that stand for them in rich text, read once per process from the
/// font-mapping configuration file.
namespace dbmtexti {

/// One section of one profile file.
class CIniFile
{
public:
    CIniFile(std::u16string path, std::u16string section);
    virtual ~CIniFile() = default;

    /// The integer value of a key, 0 when it is absent.
    std::int32_t GetInt(const std::u16string& key) const;
    /// The value of a key (at most 1,024 characters), `fallback` when it is absent.
    std::u16string GetString(const std::u16string& key, const std::u16string& fallback) const;

    const std::u16string& Path() const { return mPath; }
    const std::u16string& Section() const { return mSection; }

private:
    std::u16string mPath;
    std::u16string mSection;
};

/// Walks the keys of a section in file order.
class CIniFileEnumerator : public CIniFile
{
public:
    using CIniFile::CIniFile;

    /// Calls HandleKey for each key until one returns false or the keys are exhausted.
    void Enumerate();

protected:
    /// False ends the walk.
    virtual bool HandleKey(const std::u16string& key) = 0;
};

enum MappedFontKind : std::int32_t {
    kShxMap = 1,
    kPostscriptMap = 3,
    kMiscMap = 4,
};

struct MappedFont
{
    std::u16string key;
    std::u16string typeface;
    bool bold = false;
    bool italic = false;
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
    bool oneWay = false;
};

/// Fills the list of one map kind from its section.
class CEnumerateMappedFonts : public CIniFileEnumerator
{
public:
    CEnumerateMappedFonts(std::u16string path, std::u16string section, MappedFontKind kind,
                          std::vector<MappedFont>& fonts);

    MappedFontKind Kind() const { return mKind; }

protected:
    bool HandleKey(const std::u16string& key) override;

private:
    MappedFontKind mKind;
    bool mOneWay;
    std::vector<MappedFont>& mFonts;
};

/// Reads the table the first time; does nothing after that.
void LoadMappedFonts();
/// Forgets the table, so that the next lookup reads the file again. For tests.
void UnloadMappedFonts();
/// The entries of one kind, loading the table first. The library's lookups search the shape-font list under the
/// table's lock themselves; this copy is for tests, which look at what the file and the lookups put in the table.
std::vector<MappedFont> MappedFonts(MappedFontKind kind);

/// The outline typeface that stands for a shape font (with a big font, the pair), and its pitch and family.
std::u16string MapShapeFont(const std::u16string& file, const std::u16string& bigFontFile,
                            std::int32_t& pitchAndFamily);
/// The shape font key of the first shape-font pair whose typeface is exactly `typeface`; empty when none is.
std::u16string ShapeFontForTypeface(const std::u16string& typeface);
bool IsMappedTypeface(const std::u16string& typeface);

} // namespace dbmtexti
