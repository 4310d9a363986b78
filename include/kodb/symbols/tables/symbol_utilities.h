#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// The symbol utility services: the names and ids of the reserved records, tests of names against them, the
/// validation and repair of record names, xref-dependent names, file-name helpers and the creation of a record
/// by name in each table. One constant object serves the process; modules reach it through servicesPtr106.
///
/// Strings handed out through a `char16_t*&` are new copies that the caller frees with delete[]; one that the
/// operation replaces is freed first.
namespace KoDbSymbolUtilities {

class KODB_API Services
{
public:
    virtual ~Services();

    /// The interface version: 106.
    virtual std::int32_t version() const = 0;

    // Whether a name is a reserved one, case ignored and escapes decoded.
    virtual bool isBlockPaperSpaceNamePrefix(const char16_t* name) const = 0;
    virtual bool isBlockModelSpaceName(const char16_t* name) const = 0;
    virtual bool isBlockPaperSpaceName(const char16_t* name) const = 0;
    virtual bool isLayerDefpointsName(const char16_t* name) const = 0;
    virtual bool isLayerZeroName(const char16_t* name) const = 0;
    virtual bool isLinetypeByBlockName(const char16_t* name) const = 0;
    virtual bool isLinetypeByLayerName(const char16_t* name) const = 0;
    virtual bool isLinetypeContinuousName(const char16_t* name) const = 0;
    virtual bool isRegAppTarnName(const char16_t* name) const = 0;
    virtual bool isTextStyleStandardName(const char16_t* name) const = 0;
    virtual bool isViewportActiveName(const char16_t* name) const = 0;

    // The reserved records of a database; null ids without a database or a record.
    virtual KoDbObjectId blockPaperSpaceId(KoDbDatabase* database) const = 0;
    virtual KoDbObjectId blockModelSpaceId(KoDbDatabase* database) const = 0;
    virtual KoDbObjectId layerDefpointsId(KoDbDatabase* database) const = 0;
    virtual KoDbObjectId layerZeroId(KoDbDatabase* database) const = 0;
    virtual KoDbObjectId linetypeByBlockId(KoDbDatabase* database) const = 0;
    virtual KoDbObjectId linetypeByLayerId(KoDbDatabase* database) const = 0;
    virtual KoDbObjectId linetypeContinuousId(KoDbDatabase* database) const = 0;
    virtual KoDbObjectId regAppTarnId(KoDbDatabase* database) const = 0;
    virtual KoDbObjectId textStyleStandardId(KoDbDatabase* database) const = 0;

    // The reserved names.
    virtual const char16_t* blockModelSpaceName() const = 0;
    virtual const char16_t* blockPaperSpaceName() const = 0;
    virtual const char16_t* layerDefpointsName() const = 0;
    virtual const char16_t* layerZeroName() const = 0;
    virtual const char16_t* linetypeByBlockName() const = 0;
    virtual const char16_t* linetypeByLayerName() const = 0;
    virtual const char16_t* linetypeContinuousName() const = 0;
    virtual const char16_t* regAppTarnName() const = 0;
    virtual const char16_t* textStyleStandardName() const = 0;
    virtual const char16_t* viewportActiveName() const = 0;

    /// The order of symbol names, case ignored: -1 when either is null; an empty name sorts first.
    virtual std::int32_t compareSymbolName(const char16_t* left, const char16_t* right) const = 0;
    virtual bool hasVerticalBar(const char16_t* name) const = 0;
    /// xrefName + "|" + name.
    virtual Tarn::ErrorStatus makeDependentName(char16_t*& result, const char16_t* xrefName,
                                                const char16_t* name) const = 0;
    /// The name repaired by the rules of the old short names: result receives it when the repair changed it or
    /// it is longer than 31 characters (eStringTooLong), else null.
    virtual Tarn::ErrorStatus repairPreExtendedSymbolName(char16_t*& result, const char16_t* name,
                                                          bool allowVerticalBar) const = 0;
    /// The name repaired by the rules of record names: result receives it when the repair changed it, else null.
    virtual Tarn::ErrorStatus repairSymbolName(char16_t*& result, const char16_t* name,
                                               bool allowVerticalBar) const = 0;
    /// The characters before the first '|' and what follows it (a new copy, null when nothing follows). False
    /// for a null name, one without '|', or one with both parts empty.
    virtual bool splitDependentName(std::int32_t& prefixLength, char16_t*& rest,
                                    const char16_t* dependentName) const = 0;
    virtual Tarn::ErrorStatus validatePreExtendedSymbolName(const char16_t* name, bool allowVerticalBar) const = 0;
    virtual Tarn::ErrorStatus validateSymbolName(const char16_t* name, bool allowVerticalBar) const = 0;
    /// True without a database and while its EXTNAMES is on.
    virtual bool isExtendedNamesEnabled(const KoDbDatabase* database) const = 0;
    /// The file name of a path without folder and drawing extension.
    virtual Tarn::ErrorStatus getBlockNameFromDrawingFileName(char16_t*& result, const char16_t* path) const = 0;
    /// The name with the first drawing extension unless it ends in one.
    virtual Tarn::ErrorStatus makeDrawingFileName(char16_t*& result, const char16_t* name) const = 0;
    /// 31 characters and 249 bytes without extended names, 255 and 2041 with them when a limit is allowed;
    /// false for extended names without a limit.
    virtual bool getMaxSymbolNameLength(std::int32_t& maxChars, std::int32_t& maxBytes, bool allowExtended,
                                        bool extended) const = 0;
    /// As makeDrawingFileName and getBlockNameFromDrawingFileName with a list of extensions separated by ';'
    /// ("*" or an empty list: any extension).
    virtual Tarn::ErrorStatus makeFileNameWithExtension(char16_t*& result, const char16_t* name,
                                                        const char16_t* extensions) const = 0;
    virtual Tarn::ErrorStatus getBaseNameFromFileName(char16_t*& result, const char16_t* path,
                                                      const char16_t* extensions) const = 0;
    /// Replaces an owned name by its form with white space trimmed, normalised or with its escapes decoded.
    virtual Tarn::ErrorStatus trimSymbolName(char16_t*& name, bool normalise) const = 0;
    /// Validation, then eStringTooLong past the limit of getMaxSymbolNameLength.
    virtual Tarn::ErrorStatus validateSymbolNameLength(const char16_t* name, bool allowVerticalBar, bool allowExtended,
                                                       bool extended) const = 0;

    // A new record by name, added to the database and to its table; the id of the record on success.
    virtual Tarn::ErrorStatus createViewportTableRecord(KoDbObjectId& id, const char16_t* name,
                                                        KoDbDatabase* database) const = 0;
    virtual Tarn::ErrorStatus createViewTableRecord(KoDbObjectId& id, const char16_t* name,
                                                    KoDbDatabase* database) const = 0;
    virtual Tarn::ErrorStatus createUcsTableRecord(KoDbObjectId& id, const char16_t* name,
                                                   KoDbDatabase* database) const = 0;
    virtual Tarn::ErrorStatus createTextStyleTableRecord(KoDbObjectId& id, const char16_t* name,
                                                         KoDbDatabase* database) const = 0;
    virtual Tarn::ErrorStatus createRegAppTableRecord(KoDbObjectId& id, const char16_t* name,
                                                      KoDbDatabase* database) const = 0;
    virtual Tarn::ErrorStatus createLinetypeTableRecord(KoDbObjectId& id, const char16_t* name,
                                                        KoDbDatabase* database) const = 0;
    virtual Tarn::ErrorStatus createLayerTableRecord(KoDbObjectId& id, const char16_t* name,
                                                     KoDbDatabase* database) const = 0;
    virtual Tarn::ErrorStatus createDimStyleTableRecord(KoDbObjectId& id, const char16_t* name,
                                                        KoDbDatabase* database) const = 0;
    virtual Tarn::ErrorStatus createBlockTableRecord(KoDbObjectId& id, const char16_t* name,
                                                     KoDbDatabase* database) const = 0;
};

class KODB_API InternalServices : public Services
{
public:
    /// The value that the database implementation keeps in its first internal place. eNullObjectPointer
    /// without a database, eInvalidInput without its implementation.
    virtual Tarn::ErrorStatus databaseImplementationSlot(const void*& result, const KoDbDatabase* database) const = 0;
};

/// The services of the process.
KODB_API const InternalServices* servicesPtr106();

/// Whether a name is that of an anonymous block: '*', a letter, optionally '|' (with "REF" after it skipped),
/// then nothing or a decimal number. letter, number and the position where the number starts are handed out;
/// the number stays as it was when there is none.
KODB_API bool getAnonymousNameInfo(std::int32_t& position, char16_t& letter, std::int32_t& number, bool& isDependent,
                                   const char16_t* name);

/// The kind of a space block name: 2 "*Model_Space", 3 "*Paper_Space", 4 a layout's paper space with its number
/// (then `number` and the prefix length 12), 0 another name of '*' and M or P, 1 any other.
KODB_API std::int32_t spaceNameKind(const char16_t* name, std::int32_t& number, std::int32_t& prefixLength);

} // namespace KoDbSymbolUtilities
