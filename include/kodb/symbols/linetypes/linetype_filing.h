#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class KoDbDatabase;
class KoDbLinetypeTableRecord;
class KoInputFile;

/// The reader of linetype definition files: it finds a file through the host, takes its code page from a marker
/// in the leading comment lines, finds a definition by name and parses its pattern of dashes, texts and shapes.
/// One reader serves one load.
class KODB_API LinetypeFiling
{
public:
    /// The element flags; the same bits as the linetype record's.
    enum ElementFlags : std::uint8_t {
        kAbsoluteRotation = 1,
        kTextElement = 2,
        kShapeElement = 4,
    };
    static constexpr int kMaxDashes = 12;
    static constexpr int kMaxLine = 2090;
    static constexpr int kMaxTextChars = 256;
    static constexpr int kMaxDescription = 47;
    /// The flag of ln_llopen that keeps a file name as it is, without ".lin".
    static constexpr std::int32_t kKeepExtension = 8;

    struct Element
    {
        std::uint8_t elementFlags = 0;
        double dashLength = 0.0;
        double offsetX = 0.0;
        double offsetY = 0.0;
        double rotation = 0.0; ///< radians
        double scale = 1.0;
        std::u16string text;
        /// The text style (text) or shape-file style (shape) as the definition names it.
        std::u16string styleName;
        std::u16string shapeName;
        KoDbObjectId style;
        std::int32_t shapeNumber = 0;
    };

    explicit LinetypeFiling(KoDbDatabase* database);
    virtual ~LinetypeFiling();
    LinetypeFiling(const LinetypeFiling&) = delete;
    LinetypeFiling& operator=(const LinetypeFiling&) = delete;

    /// Finds the file through the host (".lin" added to a name without extension unless `flags` has
    /// kKeepExtension), opens it and reads its code page marker. 0 on success, 1 on failure.
    int ln_llopen(std::int32_t flags, const char16_t* fileName);
    void closeFile();
    /// The next header line whose name is `name` (a wildcard list when `wildcard`; letter case ignored either
    /// way). 1 when found, 0 at the end of the file.
    int fi_fnd(const char16_t* name, bool wildcard, bool fromStart);
    /// Parses the definition of the header found last. 1 on success; 0 with errorText() set and the failure
    /// printed unless quiet.
    int getRecord(bool shapeOption);

    /// Loads every definition whose name matches the pattern (a list separated by ','; letter case ignored) into
    /// the database. A web file is fetched through the host first. eNullObjectPointer, eFileSystemErr,
    /// eUndefinedLineType when nothing matches, eBadLinetypeName when a definition does not parse, else the first
    /// failure of adding; eDuplicateRecordName when all else went well but some linetypes existed already (they
    /// are left as they are).
    Tarn::ErrorStatus openAndLoad(const char16_t* pattern, const char16_t* fileName);
    /// Loads the one definition of the name; `id` receives the new record. eDuplicateRecordName leaves the
    /// record of that name as it is.
    Tarn::ErrorStatus openAndLoad(const char16_t* name, const char16_t* fileName, KoDbObjectId& id);
    /// Makes a record of the definition parsed last and adds it to the linetype table.
    Tarn::ErrorStatus addRecord(KoDbObjectId& id);
    /// Fills a record open for write with the definition parsed last, and closes it.
    Tarn::ErrorStatus setFromRecord(KoDbLinetypeTableRecord* record) const;

    KoDbDatabase* database() const { return mDatabase; }
    void setQuiet(bool quiet) { mQuiet = quiet; }
    const std::u16string& errorText() const { return mErrorText; }
    const std::u16string& name() const { return mName; }
    const std::u16string& description() const { return mDescription; }
    const std::u16string& filePath() const { return mFilePath; }
    char16_t alignment() const { return mAlignment; }
    std::int32_t dashCount() const { return mDashCount; }
    double patternLength() const { return mPatternLength; }
    std::uint32_t codePage() const { return mCodePage; }
    std::int32_t lineNumber() const { return mLineNumber; }
    /// The file position of the header line read last; -1 when none.
    std::int64_t headerPosition() const { return recordLinePos; }
    const Element& element(int index) const { return mElements[static_cast<std::size_t>(index)]; }

private:
    std::uint32_t get_code_page_id();
    int getLine(bool rememberPosition, char16_t lead);
    int readRawLine(std::u16string& line);
    bool checkDashSpec(int scanned, char16_t separator, int index);
    bool parse_text(const char16_t*& cursor, int index, char16_t& terminator);
    bool parse_shape(const char16_t*& cursor, int index, char16_t& terminator, bool shapeOption);
    bool parse_transform(const char16_t*& cursor, int index);
    bool setLtText(int index);
    bool setLtShape(int index, bool shapeOption);
    bool setPatternDashCount(int count);
    bool fail(std::u16string text);
    void resetDefinition();

    KoDbDatabase* mDatabase;
    std::uint32_t mCodePage = 0;
    std::u16string mErrorText;
    std::unique_ptr<KoInputFile> mFile;
    bool mQuiet = false;
    std::int64_t recordLinePos = -1;
    std::int32_t mLineNumber = 0;
    std::u16string mFilePath;
    std::u16string mLine;
    std::u16string mHeaderName;
    std::u16string mHeaderDescription;
    std::u16string mName;
    std::u16string mDescription;
    std::int32_t textChars = 0;
    std::int32_t mDashCount = 0;
    double mPatternLength = 0.0;
    std::array<Element, kMaxDashes> mElements;
    char16_t mAlignment = u'A';
};

/// Loads the matching definitions of a linetype file into a database.
KODB_API Tarn::ErrorStatus loadLinetype(const char16_t* pattern, const char16_t* fileName, KoDbDatabase* database);
/// Loads one definition of a linetype file; `id` receives its record.
KODB_API Tarn::ErrorStatus loadLinetype(const char16_t* name, const char16_t* fileName, KoDbObjectId& id,
                                        KoDbDatabase* database);
/// The same as the pattern form of loadLinetype; a null database is the host's working database.
KODB_API Tarn::ErrorStatus kodbLoadLineTypeFile(const char16_t* pattern, const char16_t* fileName,
                                                KoDbDatabase* database = nullptr);
/// Loads a shape file and finds a shape of it by name. `styleId` is the text style that stands for the file in
/// the database (made when missing), `shapeNumber` the shape's number. eInvalidInput when the file does not load
/// or is no shape file, eKeyNotFound for a shape it lacks. With `localise`, a style of an external reference
/// becomes the drawing's own.
KODB_API Tarn::ErrorStatus loadShape(const char16_t* shapeName, const char16_t* fileName, KoDbObjectId& styleId,
                                     std::int32_t& shapeNumber, KoDbDatabase* database, bool quiet, bool localise);

/// The working database's linetype of a name; the local spellings of "ByLayer", "ByBlock" and "Continuous" stand
/// for them. The lookup's status; a null id when it fails.
KODB_API Tarn::ErrorStatus kodbFindWorkingLinetype(const char16_t* name, KoDbObjectId& id);
/// Brings the one linetype that an exchange file holds into the working database under the given name, and
/// answers its id; a linetype of that name that exists already is answered as it is.
KODB_API Tarn::ErrorStatus DimImportSidekitHelper(const char16_t* fileName, const char16_t* linetypeName,
                                                  KoDbObjectId& linetypeId);
