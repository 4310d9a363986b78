/*
 * Keeps the loaded fonts of a drawing as records of its font table. The state object behind a
 * record holds a copy of the loaded-font entry and the name the font was asked for, while the
 * record's own name stands for the font's file. setFontRecordFromEntry puts an entry in,
 * fontEntryFromRecord gives one back, and setFontOriginalFilename adds the requested name through
 * the object id. The two zsf methods go through the same fields in the same order and pass over a
 * drawing file altogether, so these records file their fields only for other filers, such as undo.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/text_styles/font_table.h>

#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/tables/typed_table_access.h"
#include "symbols/text_styles/font_table_entry.h"

#include <cstdlib>
#include <memory>
#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbFontTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"FONT_TABLE_RECORD", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbFontTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")

namespace {

// Counted in char16_t units without the terminator: setName refuses a longer name,
// setFontRecordFromEntry cuts it.
constexpr std::size_t kLongestFontName = 248;

class KoDbImpFontTableRecord : public KoDbImpSymbolTableRecord
{
public:
    explicit KoDbImpFontTableRecord(KoDbFontTableRecord* owner) : KoDbImpSymbolTableRecord(owner) {}

    // A name of 248 units is taken and one of 249 is refused with the old name left in place; null
    // is stored as an empty name.
    Tarn::ErrorStatus setName(const char16_t* name) override
    {
        if (name && std::char_traits<char16_t>::length(name) > kLongestFontName)
            return Tarn::eStringTooLong;
        assignName(name ? name : u"");
        return Tarn::eOk;
    }

    // The loaded font; its file name is the record's name. A unicode font's glyph object is shared with the
    // store's slots, never filed as an address.
    kodb::fs_ent entry;
    std::u16string requested;
    // Tells a font that was recorded without a requested name from one that has one, so that
    // requestedName can answer null.
    bool hasRequested = false;
};

// The cast holds because the record's constructor installs a KoDbImpFontTableRecord as its state.
KoDbImpFontTableRecord& fontState(const KoDbFontTableRecord& record)
{
    return *static_cast<KoDbImpFontTableRecord*>(record.recordImp());
}

// The filer is given 32 bits at a time, low half first; readWide must take the halves in the same
// order.
void writeWide(KoDbZsfFiler* filer, std::uint64_t value)
{
    (void)filer->writeInt32(static_cast<std::int32_t>(value & 0xFFFFFFFFu));
    (void)filer->writeInt32(static_cast<std::int32_t>(value >> 32));
}

std::uint64_t readWide(KoDbZsfFiler* filer)
{
    std::int32_t low = 0;
    std::int32_t high = 0;
    (void)filer->readInt32(&low);
    (void)filer->readInt32(&high);
    // The low half is made unsigned before it is widened. For 0x180000000 it is read as a negative
    // number, and its sign would otherwise fill the upper 32 bits and destroy the high half, which
    // is 1.
    return static_cast<std::uint32_t>(low) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32);
}

} // namespace

KoDbFontTableRecord::KoDbFontTableRecord() : KoDbSymbolTableRecord(new KoDbImpFontTableRecord(this)) {}

KoDbFontTableRecord::~KoDbFontTableRecord() = default;

const char16_t* KoDbFontTableRecord::requestedName() const
{
    // The pointer leads into the record's state, so a caller copies the text or finishes with it
    // before the record is closed or given another name.
    const KoDbImpFontTableRecord& state = fontState(*this);
    return state.hasRequested ? state.requested.c_str() : nullptr;
}

Tarn::ErrorStatus KoDbFontTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Not even the base class's fields go to a drawing file. zsfInFields makes the same test,
    // which keeps reader and writer in step.
    if (filer->filerType() == KoDb::kFileFiler)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const kodb::fs_ent& entry = fontState(*this).entry;
    // The low eight type flags go out as eight booleans, lowest bit first: flags of 5 give true,
    // false, true and then five times false.
    for (std::uint32_t bit = 1; bit <= 128; bit <<= 1)
        (void)filer->writeBoolean((entry.typeFlags & bit) != 0 ? 1 : 0);
    (void)filer->writeDouble(entry.above);
    (void)filer->writeDouble(entry.belowRatio);
    (void)filer->writeUInt16(entry.first);
    (void)filer->writeUInt16(entry.last);
    writeWide(filer, entry.tablePosition);
    (void)filer->writeString(fontState(*this).requested.c_str());
    writeWide(filer, entry.outlineHandle);
    (void)filer->writeDouble(entry.emHeight);
    (void)filer->writeDouble(entry.capScale);
    (void)filer->writeDouble(entry.lineSpacingRatio);
    (void)filer->writeUInt16(entry.defaultCharacter);
    (void)filer->writeUInt16(entry.breakCharacter);
    (void)filer->writeUInt16(entry.diameterCharacter);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFontTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    if (filer->filerType() == KoDb::kFileFiler)
        return Tarn::eOk;
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpFontTableRecord& state = fontState(*this);
    // Everything is read into a local entry first, so a filer error leaves the record's entry and
    // requested name as they were.
    kodb::fs_ent read;
    for (std::uint32_t bit = 1; bit <= 128; bit <<= 1) {
        std::int32_t flag = 0;
        (void)filer->readBoolean(&flag);
        if (flag)
            read.typeFlags |= bit;
    }
    (void)filer->readDouble(&read.above);
    (void)filer->readDouble(&read.belowRatio);
    (void)filer->readUInt16(&read.first);
    (void)filer->readUInt16(&read.last);
    read.tablePosition = readWide(filer);
    char16_t* requested = nullptr;
    (void)filer->readString(&requested);
    // The filer hands out its strings from malloc.
    const std::unique_ptr<char16_t, decltype(&std::free)> ownedName(requested, &std::free);
    read.outlineHandle = readWide(filer);
    (void)filer->readDouble(&read.emHeight);
    (void)filer->readDouble(&read.capScale);
    (void)filer->readDouble(&read.lineSpacingRatio);
    std::uint16_t characters[3] = {};
    for (std::uint16_t& character : characters)
        (void)filer->readUInt16(&character);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    read.defaultCharacter = static_cast<char16_t>(characters[0]);
    read.breakCharacter = static_cast<char16_t>(characters[1]);
    read.diameterCharacter = static_cast<char16_t>(characters[2]);
    // The glyph object, and the text engine whose caches the positions name, stay this record's own; a record
    // without them reloads the font from its file.
    read.font = state.entry.font;
    read.engine = state.entry.engine;
    // With no glyph object the unicode flag would promise one that is not there. It has to go
    // before kindFlags is taken from the low four type flags below.
    if (!read.font)
        read.typeFlags &= ~kodb::kFontUnicode;
    read.fileName = state.name();
    read.kindFlags = static_cast<std::uint16_t>(read.typeFlags & 0xF);
    state.entry = std::move(read);
    state.requested = requested ? requested : u"";
    // An empty text in the filer stands for no requested name, because zsfOutFields writes an
    // empty string for a record that has none.
    state.hasRequested = requested && requested[0];
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFontTableRecord::ztxInFields(KoDbZtxFiler*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbFontTableRecord::ztxOutFields(KoDbZtxFiler*) const
{
    return Tarn::eNotImplementedYet;
}

namespace {

// The table of the fonts a drawing has loaded; it carries "FONT" as its exchange name.
class KoDbImpFontTable : public KoDbImpSymbolTable
{
public:
    explicit KoDbImpFontTable(KoDbFontTable* owner) : KoDbImpSymbolTable(owner, KoDbTableKind::kFont, 0, u"FONT") {}
};

} // namespace

KoDbFontTable::KoDbFontTable() : KoDbSymbolTable(new KoDbImpFontTable(this)) {}

KoDbFontTable::~KoDbFontTable() = default;

Tarn::ErrorStatus KoDbFontTable::add(KoDbObjectId& id, KoDbFontTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    assertWriteEnabled();
    return tableImp()->addRecord(id, record, false);
}

Tarn::ErrorStatus KoDbFontTable::newIterator(KoDbFontTableIterator*& iterator, bool atBeginning, bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbFontTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

Tarn::ErrorStatus KoDbFontTableIterator::getRecord(KoDbFontTableRecord*& record, KoDb::OpenMode mode,
                                                   bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

// Opens the record for write itself, so the caller must have closed it first, as recordFontInTable
// does. A null name removes the requested name, and a record that cannot be opened is left alone
// without a report.
void setFontOriginalFilename(KoDbObjectId& id, const char16_t* name)
{
    KoDbFontTableRecord* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForWrite) != Tarn::eOk)
        return;
    KoDbImpFontTableRecord& state = fontState(*object);
    state.requested = name ? name : u"";
    state.hasRequested = name != nullptr;
    (void)object->close();
}

namespace kodb {

Tarn::ErrorStatus setFontRecordFromEntry(KoDbFontTableRecord& record, const fs_ent& entry)
{
    record.assertWriteEnabled();
    KoDbImpFontTableRecord& state = fontState(record);
    // The cut name goes in through assignName, so a long file name is shortened here and does not
    // fail as it would in setName.
    const std::u16string name = entry.fileName.substr(0, kLongestFontName);
    state.assignName(name.c_str());
    state.entry = entry;
    // Keeps just the flags that zsfOutFields files, so that a record comes back from an undo with
    // the same set.
    state.entry.typeFlags &= 0xFF;
    return Tarn::eOk;
}

void fontEntryFromRecord(const KoDbFontTableRecord& record, fs_ent& entry)
{
    const KoDbImpFontTableRecord& state = fontState(record);
    entry = state.entry;
    // The file name is taken from the record's name and not from the stored entry, whose copy may
    // be longer than the name or out of date after a rename.
    entry.fileName = std::u16string(state.name()).substr(0, 1023);
    // Worked out afresh, so whatever else the stored kindFlags held is dropped: type flags of 0x25
    // give kind flags of 5.
    entry.kindFlags = static_cast<std::uint16_t>(entry.typeFlags & 0xF);
}

} // namespace kodb
