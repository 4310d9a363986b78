#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/fonts/text_style.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

/// A text style: which font draws text and how. A shape-file record has no name and only makes a shape file
/// known to the drawing.
class KODB_API KoDbTextStyleTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbTextStyleTableRecord);

public:
    KoDbTextStyleTableRecord();
    ~KoDbTextStyleTableRecord() override;

    bool isShapeFile() const;
    void setIsShapeFile(int shapeFile);
    bool isVertical() const;
    void setIsVertical(int vertical);
    /// 2 backward, 4 upside down.
    unsigned char flagBits() const;
    void setFlagBits(unsigned char flags);

    /// The fixed text height; 0 leaves the height to the text.
    double textSize() const;
    /// 0 or at least 1e-50, else eInvalidInput.
    Tarn::ErrorStatus setTextSize(double size);
    double xScale() const;
    /// 0.01 to 100, else eInvalidInput.
    Tarn::ErrorStatus setXScale(double scale);
    /// Radians in [0, 2pi).
    double obliquingAngle() const;
    /// Normalised first; an angle strictly between 85 and 275 degrees gives eInvalidInput.
    Tarn::ErrorStatus setObliquingAngle(double angle);
    /// The last height used with the style.
    double priorSize() const;
    Tarn::ErrorStatus setPriorSize(double size);

    /// The record's own texts (may be null).
    Tarn::ErrorStatus fileName(const char16_t*& name) const;
    Tarn::ErrorStatus bigFontFileName(const char16_t*& name) const;
    /// New copies for the caller to free with koutDelBuffer.
    Tarn::ErrorStatus fileName(char16_t*& name) const;
    Tarn::ErrorStatus bigFontFileName(char16_t*& name) const;
    /// Stores the file; an outline font file also sets the typeface from the font catalogue.
    Tarn::ErrorStatus setFileName(const char16_t* name);
    Tarn::ErrorStatus setBigFontFileName(const char16_t* name);

    /// The outline font; typeface is a new copy in the system's language, the empty text without one.
    Tarn::ErrorStatus font(char16_t*& typeface, int& bold, int& italic, int& charset, int& pitchAndFamily) const;
    /// eInvalidInput for a typeface that is not installed. An empty typeface clears the outline font.
    Tarn::ErrorStatus setFont(const char16_t* typeface, int bold, int italic, int charset, int pitchAndFamily);

    /// Takes an xref off a shared shape-file record (see the implementation).
    Tarn::ErrorStatus removeParentXREF(KoDbObjectId xrefBlock);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// The record audit, then the values: a text or prior size below 1e-50 but not 0, a width factor outside
    /// 0.001 to 1000 and an obliquing angle between 85 and 275 degrees are reported and, when fixing, reset.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    /// Takes the outline font back from the extended data after a read, then tells the graphics system.
    Tarn::ErrorStatus subClose() override;
    /// The first style of the table and the current style cannot be erased.
    Tarn::ErrorStatus subErase(bool erasing) override;
};

class KoDbTextStyleTableIterator;

/// The text style table of a database. Shape-file records have no names; the table tells them apart by file.
class KODB_API KoDbTextStyleTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbTextStyleTable);

public:
    KoDbTextStyleTable();
    ~KoDbTextStyleTable() override;

    using KoDbSymbolTable::getAt;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbTextStyleTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    /// A shape-file record whose file is already in the table gives eDuplicateRecordName; other records must
    /// have unique names.
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbTextStyleTableRecord* record);
    Tarn::ErrorStatus add(KoDbTextStyleTableRecord* record);
    /// Puts a record at an index; the same shape file at that index is no duplicate.
    Tarn::ErrorStatus setAtIndex(std::int32_t index, KoDbObjectId& id, KoDbTextStyleTableRecord* record);
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbTextStyleTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
};

class KODB_API KoDbTextStyleTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbTextStyleTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;

private:
    friend class KoDbTextStyleTable;
    KoDbTextStyleTableIterator() = default;
};

/// The shape-file record of that file (case ignored), left open for read; eKeyNotFound without one.
KODB_API Tarn::ErrorStatus findShapeFileStyle(const KoDbTextStyleTable* table, KoDbTextStyleTableRecord*& record,
                                              const char16_t* fileName);
/// True when the id names a vertical text style.
KODB_API bool isTextStyleVertical(KoDbObjectId styleId);
/// Fills a record open for write from a graphics text style: name, files, font, size, width, slant and flags. A
/// shape-file record is closed and gives eInvalidTextStyle; on the first failing setting the record is cancelled
/// and that failure returned.
KODB_API Tarn::ErrorStatus copyGiTextStyleToRecord(const KoGiTextStyle& style, KoDbTextStyleTableRecord* record);

/// Makes the fonts of a text style current in the shape-font engine: 0 when the style is no record of its table,
/// else 1 when they can draw text, 0 when not, -1 when a load failed.
KODB_API std::int32_t getTextStyle(KoDbObjectId styleId, KoDbDatabase* database);
