// The lookups that the fonts make in a drawing: its font table of loaded fonts and its text styles by number.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"
#include "fonts/font_resolution.h"
#include "fonts/font_table_access.h"
#include "foundation/strings/ascii_case.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/text_styles/font_table_entry.h"

#include <memory>

namespace {

struct TableCloser
{
    void operator()(KoDbObject* object) const { (void)object->close(); }
};
using OpenTable = std::unique_ptr<KoDbSymbolTable, TableCloser>;

OpenTable openFontTable(KoDbDatabase* database, KoDb::OpenMode mode)
{
    KoDbSymbolTable* table = nullptr;
    if (!database || database->imp()->getFontTable(table, mode) != Tarn::eOk)
        return nullptr;
    return OpenTable(table);
}

// 1 when the record at the index has the file name (its entry then filled), 0 when it has another, -1 when there
// is none there or it cannot be read; a record that is missing or erased marks the entry missing.
std::int32_t fetchFontTableEntry(const KoDbSymbolTable& table, std::int32_t index, kodb::fs_ent& entry,
                                 const std::u16string& fileName)
{
    const KoDbObjectId id = table.tableImp()->idAtPosition(index);
    if (id.isNull())
        return -1;
    KoDbFontTableRecord* record = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, id, KoDb::kForRead, true);
    if (opened != Tarn::eOk) {
        // A record that was erased for good is simply gone; any other failure means a font the drawing names
        // cannot be reached, which the database counts.
        if (opened != Tarn::ePermanentlyErased)
            if (KoDbImpDatabase* imp = KoDbImpDatabase::of(table.database()))
                imp->countMissingFont();
        entry.kindFlags |= kodb::kFontMissing;
        return -1;
    }
    std::int32_t result = 0;
    if (id.isErased()) {
        entry.kindFlags |= kodb::kFontMissing;
    } else {
        const char16_t* name = nullptr;
        // A font that another thread's text engine loaded names that engine's caches: this thread loads its own.
        if (record->getName(name) == Tarn::eOk && name && kodb::equalsAsciiNoCase(name, fileName)) {
            kodb::fs_ent found;
            kodb::fontEntryFromRecord(*record, found);
            if (found.engine == kodb::textEngineSerial()) {
                entry = std::move(found);
                result = 1;
            }
        }
    }
    if (const Tarn::ErrorStatus closed = record->close(); closed != Tarn::eOk)
        KODB_FATAL(closed);
    return result;
}

// Fills with the entry a record of the table that has the entry's file and was loaded by a text engine that has
// ended, whose caches are gone with it; the record's id, or null when there is none (or it cannot be opened).
KoDbObjectId refillRecordOfEndedEngine(const KoDbSymbolTable& table, const kodb::fs_ent& entry)
{
    const KoDbImpSymbolTable& imp = *table.tableImp();
    for (std::int32_t index = 0; index < imp.count(); ++index) {
        const KoDbObjectId id = imp.idAt(index);
        KoDbFontTableRecord* record = nullptr;
        if (id.isNull() || id.isErased() || kodbOpenKoDbObject(record, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const char16_t* name = nullptr;
        kodb::fs_ent held;
        kodb::fontEntryFromRecord(*record, held);
        const bool ended = record->getName(name) == Tarn::eOk && name &&
                           kodb::equalsAsciiNoCase(name, entry.fileName) && !kodb::textEngineLives(held.engine);
        (void)record->close();
        if (!ended || kodbOpenKoDbObject(record, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        const bool refilled = kodb::setFontRecordFromEntry(*record, entry) == Tarn::eOk;
        (void)record->close();
        if (refilled)
            return id;
    }
    return KoDbObjectId();
}

} // namespace

namespace kodb {

std::int32_t findFontRecord(const std::u16string& fileName, fs_ent& entry, KoDbDatabase* database)
{
    OpenTable table = openFontTable(database, KoDb::kForRead);
    if (!table || fileName.empty())
        return -1;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const bool caching = host && host->cacheFontIndices();
    std::int32_t& cached = cachedFontIndex();
    if (caching && cached >= 0 && fetchFontTableEntry(*table, cached, entry, fileName) == 1)
        return cached;
    for (std::int32_t index = 0;; ++index) {
        const std::int32_t found = fetchFontTableEntry(*table, index, entry, fileName);
        if (found == 1) {
            if (caching)
                cached = index;
            return index;
        }
        if (found < 0)
            return -1;
    }
}

void recordFontInTable(KoDbDatabase* database, const fs_ent& entry, const std::u16string& requestedName)
{
    OpenTable table = openFontTable(database, KoDb::kForWrite);
    auto* fonts = table ? KoDbFontTable::cast(table.get()) : nullptr;
    if (!fonts)
        return;
    fs_ent stamped = entry;
    stamped.engine = textEngineSerial();
    // A thread that has ended leaves its records behind; the next thread to load the same font fills one of them
    // anew, so that a host that draws each job on a thread of its own does not grow its drawings without end.
    if (KoDbObjectId reused = refillRecordOfEndedEngine(*fonts, stamped); !reused.isNull()) {
        table.reset();
        setFontOriginalFilename(reused, requestedName.empty() ? nullptr : requestedName.c_str());
        return;
    }
    auto record = std::make_unique<KoDbFontTableRecord>();
    if (setFontRecordFromEntry(*record, stamped) != Tarn::eOk)
        return;
    KoDbObjectId id;
    if (fonts->add(id, record.get()) != Tarn::eOk)
        return;
    (void)record.release()->close();
    table.reset();
    setFontOriginalFilename(id, requestedName.empty() ? nullptr : requestedName.c_str());
}

std::u16string fileLoadedForRequest(KoDbDatabase* database, const std::vector<std::u16string>& names)
{
    OpenTable table = openFontTable(database, KoDb::kForRead);
    if (!table)
        return {};
    const KoDbImpSymbolTable& imp = *table->tableImp();
    for (std::int32_t index = 0; index < imp.count(); ++index) {
        KoDbFontTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, imp.idAt(index), KoDb::kForRead) != Tarn::eOk)
            continue;
        std::u16string loaded;
        if (const char16_t* requested = record->requestedName()) {
            for (const std::u16string& name : names) {
                const char16_t* file = nullptr;
                if (!name.empty() && kodb::equalsAsciiNoCase(requested, name) && record->getName(file) == Tarn::eOk &&
                    file) {
                    loaded = file;
                    break;
                }
            }
        }
        (void)record->close();
        if (!loaded.empty())
            return loaded;
    }
    return {};
}

bool readTextStyle(KoDbDatabase* database, std::int32_t index, ts_rec_struc& style)
{
    if (!database || index < 0)
        return false;
    KoDbSymbolTable* object = nullptr;
    if (kodbOpenKoDbObject(object, database->textStyleTableId(), KoDb::kForRead) != Tarn::eOk)
        return false;
    const KoDbObjectId id = object->tableImp()->idAt(index);
    (void)object->close();
    KoDbTextStyleTableRecord* record = nullptr;
    if (id.isNull() || kodbOpenKoDbObject(record, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    style = ts_rec_struc{};
    if (record->isShapeFile())
        style.flags |= ts_rec_struc::kShapeLibrary;
    if (record->isVertical())
        style.flags |= ts_rec_struc::kVertical;
    style.generationFlags = record->flagBits();
    style.textSize = record->textSize();
    style.widthFactor = record->xScale();
    style.obliquingAngle = record->obliquingAngle();
    const char16_t* text = nullptr;
    if (record->fileName(text) == Tarn::eOk && text)
        style.fontFile = text;
    if (record->bigFontFileName(text) == Tarn::eOk && text)
        style.bigFontFile = text;
    char16_t* typeface = nullptr;
    int bold = 0;
    int italic = 0;
    int charSet = 0;
    int pitchAndFamily = 0;
    if (record->font(typeface, bold, italic, charSet, pitchAndFamily) == Tarn::eOk && typeface && *typeface) {
        style.typeface = typeface;
        style.bold = bold == 1;
        style.italic = italic == 1;
        style.charSet = charSet;
        style.pitchAndFamily = pitchAndFamily;
    }
    void* buffer = typeface;
    if (buffer)
        koutDelBuffer(buffer);
    (void)record->close();
    return true;
}

} // namespace kodb

namespace kodb {

bool currentTextStylePriorSize(const KoDbDatabase& database, double& size)
{
    KoDbTextStyleTableRecord* object = nullptr;
    if (database.textstyle().isNull() || kodbOpenKoDbObject(object, database.textstyle(), KoDb::kForRead) != Tarn::eOk)
        return false;
    size = object->priorSize();
    (void)object->close();
    return true;
}

Tarn::ErrorStatus setCurrentTextStylePriorSize(const KoDbDatabase& database, double size)
{
    KoDbTextStyleTableRecord* style = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(style, database.textstyle(), KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return database.textstyle().isNull() ? Tarn::eWrongObjectType : opened;
    const Tarn::ErrorStatus status = style ? style->setPriorSize(size) : Tarn::eWrongObjectType;
    (void)style->close();
    return status;
}

} // namespace kodb

std::int32_t getTextStyle(KoDbObjectId styleId, KoDbDatabase* database)
{
    std::int32_t index = -1;
    if (objectIdToIndex(index, styleId, kMemberTextStyle) != Tarn::eOk || index < 0)
        return 0;
    return kodb::getts(index, database);
}
