/*
 * Reads and writes table styles for files, for exchange files and for copies and undo. The two
 * file layouts hold the three standard rows in the order of kRowOrder, while the other filers
 * carry every cell style under its id. Formats before kDataTypeVersion have no room for data
 * types, so decomposeForSave puts them in a round-trip section and takeBackTableStyleDataTypes
 * restores them after the rows are read. Each writer has a reader that must change along with it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/styles/table_style.h>

#include <kodb/tables/styles/cell_style_map.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/round_trip.h"
#include "tables/styles/table_style_imp.h"

#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>

namespace {

KoDbImpTableStyle* impOf(const KoDbTableStyle* style)
{
    return KoDbImpTableStyle::of(style);
}

// The files keep the standard rows in this order: data, title, header.
constexpr std::int32_t kRowOrder[] = {3, 1, 2};

// What a background without colour is written as; its fill flag turns it back into none.
KoCmColor substituteBackground()
{
    KoCmColor white;
    (void)white.setRGB(255, 255, 255);
    return white;
}

template <typename Filer>
std::int32_t versionOf(const Filer* filer)
{
    // A filer that cannot tell its version counts as current, so the newest layout applies to it.
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    return filer->zsfVersion(version, maintenance) == Tarn::eOk ? version : KoDb::kZsfCurrent;
}

// The position in this array is the order of the grid lines in the binary row and also the offset
// of their exchange groups: 276 is 274 + 2, the weight of kHorzBottom. Reordering it would change
// both layouts.
constexpr std::uint32_t kGridTypes[6] = {KoDb::kHorzTop,  KoDb::kHorzInside, KoDb::kHorzBottom,
                                         KoDb::kVertLeft, KoDb::kVertInside, KoDb::kVertRight};

// Files keep data types and formats from this version on; older ones had text cells only.
constexpr std::int32_t kDataTypeVersion = KoDb::kZsf2010Beta;

// Writes the fields without any tags, so their sequence is the layout: readRow must take the same
// fields in the same order and test the same version.
void writeRow(KoDbZsfFiler* filer, const KoCellStyle& cell, std::int32_t version)
{
    const KoContentFormat& content = cell.dataOrDefault().content;
    (void)filer->writeHardPointerId(content.textStyle);
    (void)filer->writeDouble(content.textHeight);
    (void)filer->writeInt16(static_cast<std::int16_t>(content.alignment));
    (void)content.color.zsfOutAsTrueColor(filer);
    const KoCmColor background = cell.backgroundColor();
    // The flag is taken from the real background before the white substitute is written; without
    // it a row with no background would read back as a white one.
    const bool filled = !background.isNone();
    (void)(filled ? background : substituteBackground()).zsfOutAsTrueColor(filer);
    (void)filer->writeBool(filled);
    // Visibility goes out inverted: 1 is written as false and any other value as true. Reading
    // turns false into 1 and true into 0.
    for (const std::uint32_t type : kGridTypes) {
        (void)filer->writeInt16(static_cast<std::int16_t>(cell.gridLineWeight(type)));
        (void)filer->writeBool(cell.gridVisibility(type) != 1);
        (void)cell.gridColor(type).zsfOutAsTrueColor(filer);
    }
    // These three fields end the row and exist only from this version on. For older formats
    // keepDataTypes has stored them elsewhere.
    if (version >= kDataTypeVersion) {
        (void)filer->writeUInt32(static_cast<std::uint32_t>(content.dataType));
        (void)filer->writeUInt32(static_cast<std::uint32_t>(content.unitType));
        (void)filer->writeString(content.format);
    }
}

// Stores grid values as read: the row layout knows no overrides.
KoGridFormat& gridOf(KoCellStyle& cell, std::uint32_t type)
{
    KoTableFormatData& data = cell.formatData();
    // Indexing the map adds an empty pointer for a grid type it does not have yet, which is why
    // the pointer is tested and filled before use.
    std::shared_ptr<KoGridFormat>& grid = data.gridFormats[type];
    if (!grid)
        grid = std::make_shared<KoGridFormat>();
    // The mask and the map go together: a type that has a grid format here also has its bit set.
    data.gridTypes |= type;
    return *grid;
}

// The results of the single reads are dropped; zsfInFields returns the filer's status once all
// rows are through.
void readRow(KoDbZsfFiler* filer, KoCellStyle& cell, std::int32_t version)
{
    KoContentFormat& content = cell.formatData().content;
    KoDbHardPointerId id;
    std::int16_t i16 = 0;
    bool flag = false;
    (void)filer->readHardPointerId(&id);
    content.textStyle = id;
    (void)filer->readDouble(&content.textHeight);
    (void)filer->readInt16(&i16);
    content.alignment = i16;
    (void)content.color.zsfInAsTrueColor(filer);
    KoCmColor& background = cell.formatData().backgroundColor;
    (void)background.zsfInAsTrueColor(filer);
    (void)filer->readBool(&flag);
    // The colour has to be read in any case to stay in step with the stream. Only then does a
    // false flag turn it into none, so white with the flag false comes back as no background.
    if (!flag)
        (void)background.setColorMethod(KoCmEntityColor::kNone);
    for (const std::uint32_t type : kGridTypes) {
        KoGridFormat& grid = gridOf(cell, type);
        (void)filer->readInt16(&i16);
        grid.lineWeight = i16;
        (void)filer->readBool(&flag);
        grid.visibility = flag ? 0 : 1;
        (void)grid.color.zsfInAsTrueColor(filer);
    }
    if (version >= kDataTypeVersion) {
        std::uint32_t value = 0;
        (void)filer->readUInt32(&value);
        content.dataType = static_cast<KoValue::DataType>(value);
        (void)filer->readUInt32(&value);
        content.unitType = static_cast<KoValue::UnitType>(value);
        (void)filer->readString(content.format);
    } else {
        // An older row is plain text until takeBackTableStyleDataTypes replaces these values with
        // those of the section, so that call has to come after the rows are read.
        content.dataType = KoValue::kTypeString;
        content.unitType = KoValue::kUnitNone;
    }
}

// The section under which a save to a format without data types keeps those of the three rows.
constexpr const char16_t* kPre2007Section = u"TARN_ROUNDTRIP_PRE2007_TABLESTYLE";

// Keeps the data types and formats of the three rows in a round-trip section of the style.
void keepDataTypes(KoDbTableStyle& style)
{
    const KoDbImpTableStyle* imp = impOf(&style);
    // Rows of plain text read back the same without a section: none is made for them. Text of no settled type
    // reads back as plain text, so it needs the section.
    bool plain = true;
    // One row that differs from plain text in data type, unit or format is enough to make the
    // section, which then holds all present rows.
    for (const std::int32_t id : kRowOrder)
        if (const KoCellStyle* cell = imp->byId(id)) {
            const KoContentFormat& content = cell->dataOrDefault().content;
            plain = plain && content.dataType == KoValue::kTypeString && content.unitType == KoValue::kUnitNone &&
                    content.format.isEmpty();
        }
    if (plain)
        return;
    resbuf* chain = nullptr;
    std::int32_t counter = 0;
    // Absent rows are skipped without a placeholder. The restore skips them in the same way, so
    // both sides must agree on which rows exist.
    for (std::int32_t index = 0; index < 3; ++index) {
        const KoCellStyle* cell = imp->byId(kRowOrder[index]);
        if (!cell)
            continue;
        const KoContentFormat& content = cell->dataOrDefault().content;
        // With all three rows the groups are 90, 91, 1 for data, 92, 93, 2 for title and 94, 95, 3
        // for header. The text group follows the index and the others the counter: without a title
        // row the header gets 92, 93 and 3. The closing 0 ends the argument list.
        resbuf* row =
            koutBuildList(90 + counter, static_cast<std::int32_t>(content.dataType), 91 + counter,
                          static_cast<std::int32_t>(content.unitType), 1 + index, content.format.kwszPtr(), 0);
        // A row left out would shift the rows after it when the section is read back.
        if (!row) {
            (void)koutRelRb(chain);
            // The rows gathered so far have no owner yet, so they are released before the
            // exception leaves.
            throw std::bad_alloc();
        }
        counter += 2;
        kds_catrb(&chain, row);
    }
    // From here on the chain has an owner, also when putSection throws.
    resbufPointer owned(chain);
    // A section that memory runs out for lets the shortage out of the save; one refused otherwise leaves the
    // rows as the format holds them.
    if (chain)
        (void)KoXrecRoundTrip::putSection(*chain, &style, kPre2007Section);
}

// Accepts the whole range because keepDataTypes counts the group codes up from row to row. A null
// item fails the test, so a chain that ends early is caught here too.
bool isInt32Item(const resbuf* item)
{
    return item && item->restype >= 90 && item->restype <= 99;
}

// The formats are written under 1 to 3, one code for each place in kRowOrder.
bool isTextItem(const resbuf* item)
{
    return item && item->restype >= 1 && item->restype <= 9;
}

} // namespace

namespace kodb {

// Called from zsfInFields and, for exchange files, from ztxInFromVersion. Without a section the
// rows stay as they were read.
void takeBackTableStyleDataTypes(KoDbTableStyle& style)
{
    resbuf* section = nullptr;
    if (KoXrecRoundTrip::yankSection(section, &style, kPre2007Section) != KoXrecRoundTrip::eOk)
        return;
    resbufPointer owned(section);
    KoDbImpTableStyle* imp = impOf(&style);
    const resbuf* item = section;
    // Three items a present row; an item of another kind ends the restore.
    for (const std::int32_t id : kRowOrder) {
        KoCellStyle* cell = imp->byId(id);
        if (!cell)
            continue;
        // Each step along the chain tests the one before it, so a chain cut short yields null
        // pointers instead of being followed past its end.
        const resbuf* type = item;
        const resbuf* unit = type ? type->rbnext : nullptr;
        const resbuf* format = unit ? unit->rbnext : nullptr;
        // All three items are checked before the first is stored, so a row is restored whole or
        // not at all. Rows restored earlier in the loop keep their values.
        if (!isInt32Item(type) || !isInt32Item(unit) || !isTextItem(format))
            return;
        KoContentFormat& content = cell->formatData().content;
        content.dataType = static_cast<KoValue::DataType>(type->resval.rlong);
        content.unitType = static_cast<KoValue::UnitType>(unit->resval.rlong);
        // An item without a string gives an empty format.
        content.format = format->resval.rstring ? format->resval.rstring : u"";
        // Moves past the three items just used, to the data type of the next present row.
        item = format->rbnext;
    }
}

} // namespace kodb

namespace {

// A table style is never annotative: a file that says otherwise is not followed.
void notAnnotative(KoDbTableStyle& style)
{
    // The setter is called only when the extension exists and reports the style as annotative, so
    // other styles are not touched.
    if (const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(&style);
        annotative && annotative->annotative(&style))
        (void)annotative->setAnnotative(&style, false);
}

} // namespace

void kodb::makeTableStylesNonAnnotative(KoDbDatabase& database)
{
    // The ids are gathered first, so that the dictionary and its iterator are gone before a style
    // is opened and changed.
    std::vector<KoDbObjectId> styles;
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(database.tableStyleDictionaryId(), KoDb::kForRead);
        if (dictionary.status() != Tarn::eOk)
            return;
        // Declared after the dictionary pointer, so the iterator is destroyed before the
        // dictionary is let go.
        std::unique_ptr<KoDbDictionaryIterator> walk(dictionary->newIterator());
        for (; walk && !walk->done(); walk->next())
            styles.push_back(walk->objectId());
    }
    // Only a style that the file marked annotative is opened for write.
    for (const KoDbObjectId id : styles) {
        // A style that cannot be opened or upgraded is passed over, and the loop goes on with the
        // next one.
        KoDbObjectPointer<KoDbTableStyle> style(id, KoDb::kForRead);
        if (style.status() == Tarn::eOk && kodbAnnotative(style.object()) && style->upgradeOpen() == Tarn::eOk)
            notAnnotative(*style.object());
    }
}

// Has to run after ztxInFields, which sets the rows of an older file to plain text and would
// overwrite the restored types if it came later.
Tarn::ErrorStatus KoDbImpTableStyle::ztxInFromVersion(std::int32_t version, std::int32_t)
{
    // What the rows of such a file have no room for comes back from the section its writer kept.
    if (version < kDataTypeVersion)
        kodb::takeBackTableStyleDataTypes(*static_cast<KoDbTableStyle*>(publicObject()));
    return Tarn::eOk;
}

KoDbObject* KoDbTableStyle::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* standIn = KoDbObject::decomposeForSave(version, replaceId, exchangeXData);
    if (static_cast<std::int32_t>(version) < kDataTypeVersion)
        keepDataTypes(*this);
    return standIn;
}

Tarn::ErrorStatus KoDbTableStyle::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpTableStyle* imp = impOf(this);
    // A style without a description writes an empty string, which zsfInFields turns back into no
    // description.
    const char16_t* text = imp->description ? imp->description->kwszPtr() : u"";
    // This layout is for copies and undo: it holds the template id, the table's cell style and
    // every other cell style, and it does not depend on a version.
    if (filer->filerType() != KoDb::kFileFiler) {
        (void)filer->writeString(text);
        (void)filer->writeInt32(static_cast<std::int32_t>(imp->flags));
        (void)filer->writeInt32(imp->nextCellStyleId);
        (void)filer->writeHardOwnershipId(imp->templateId);
        (void)imp->tableCellStyle.zsfOutFields(filer);
        (void)filer->writeUInt32(static_cast<std::uint32_t>(imp->cellStyles.size()));
        // The id goes before each cell style so that the reader can find the object to read into
        // before it reads the contents.
        for (const auto& [id, cell] : imp->cellStyles) {
            (void)filer->writeInt32(id);
            (void)cell->zsfOutFields(filer);
        }
        // Copies and undo keep the two switches that the file layout keeps too.
        (void)filer->writeBool(imp->titleSuppressed);
        (void)filer->writeBool(imp->headerSuppressed);
        return Tarn::eOk;
    }
    // The file layout depends on the version and has 16 bits for the flags, where the layout above
    // writes 32.
    const std::int32_t version = versionOf(filer);
    (void)filer->writeString(text);
    (void)filer->writeInt16(static_cast<std::int16_t>(flowDirection()));
    (void)filer->writeUInt16(static_cast<std::uint16_t>(imp->flags));
    (void)filer->writeDouble(horzCellMargin());
    (void)filer->writeDouble(vertCellMargin());
    (void)filer->writeBool(imp->titleSuppressed);
    (void)filer->writeBool(imp->headerSuppressed);
    // The rows carry neither a count nor an id; a row is known by its place in this order alone.
    for (const std::int32_t id : kRowOrder)
        if (const KoCellStyle* cell = imp->byId(id))
            writeRow(filer, *cell, version);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbTableStyle::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpTableStyle* imp = impOf(this);
    KoString text;
    if (filer->filerType() != KoDb::kFileFiler) {
        std::int32_t value = 0;
        (void)filer->readString(text);
        (void)filer->readInt32(&value);
        imp->flags = static_cast<std::uint32_t>(value);
        (void)filer->readInt32(&imp->nextCellStyleId);
        KoDbHardOwnershipId templateId;
        (void)filer->readHardOwnershipId(&templateId);
        imp->templateId = templateId;
        (void)imp->tableCellStyle.zsfInFields(filer);
        std::uint32_t count = 0;
        (void)filer->readUInt32(&count);
        // The cell styles that exist read themselves again in place; the others are made, and those left over go.
        // A failed allocation on the way leaves every cell style the style had in it, none half taken out.
        std::map<std::int32_t, std::unique_ptr<KoCellStyle>> made;
        // Holds the ids met in the stream, by which the cell styles left over are told apart
        // afterwards.
        std::set<std::int32_t> read;
        // The status test ends the loop once the filer fails, whatever count was read.
        for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
            std::int32_t id = 0;
            (void)filer->readInt32(&id);
            // Looks first among the style's own cell styles, then among those made in this pass,
            // and only then makes a new one. An id that comes twice is thus read into the same
            // object, and the later contents stand.
            KoCellStyle* cell = nullptr;
            if (auto found = imp->cellStyles.find(id); found != imp->cellStyles.end() && found->second)
                cell = found->second.get();
            else if (auto again = made.find(id); again != made.end())
                cell = again->second.get();
            else
                cell = (made[id] = std::make_unique<KoCellStyle>(id)).get();
            (void)cell->zsfInFields(filer);
            read.insert(id);
        }
        // With cell styles 1, 2, 3 and 101 in the style and 1, 2, 3 and 102 in the stream, 101 is
        // erased here and 102 is added by the merge. Null entries go too, since merge does not
        // replace a key that is already there.
        for (auto kept = imp->cellStyles.begin(); kept != imp->cellStyles.end();)
            kept = read.count(kept->first) && kept->second ? std::next(kept) : imp->cellStyles.erase(kept);
        // Merging moves the map nodes over without allocating, so nothing can run out of memory
        // once erasing has begun.
        imp->cellStyles.merge(made);
        (void)filer->readBool(&imp->titleSuppressed);
        (void)filer->readBool(&imp->headerSuppressed);
    } else {
        // From here the reads follow the file branch of zsfOutFields field by field.
        const std::int32_t version = versionOf(filer);
        std::int16_t direction = 0;
        std::uint16_t flags = 0;
        double margin = 0.0;
        (void)filer->readString(text);
        (void)filer->readInt16(&direction);
        (void)setFlowDirection(direction);
        (void)filer->readUInt16(&flags);
        (void)filer->readDouble(&margin);
        (void)setHorzCellMargin(margin);
        (void)filer->readDouble(&margin);
        (void)setVertCellMargin(margin);
        (void)filer->readBool(&imp->titleSuppressed);
        (void)filer->readBool(&imp->headerSuppressed);
        for (const std::int32_t id : kRowOrder)
            if (KoCellStyle* cell = imp->byId(id))
                readRow(filer, *cell, version);
        // Stored after the setters for the flow direction and the margins have run, since they
        // change the flags as well.
        imp->flags = flags;
        // Done only for a style in a database that was read without error. The data types come
        // first, so that the cell styles are restored on rows that already have them.
        if (filer->filerStatus() == Tarn::eOk && database()) {
            if (version < kDataTypeVersion)
                kodb::takeBackTableStyleDataTypes(*this);
            (void)kodbRestoreTableStyleCellStyles(this);
        }
        // Applies to files only; copies and undo do not pass here.
        notAnnotative(*this);
    }
    // After reading, the description is either absent or not empty.
    if (text.isEmpty())
        imp->description.reset();
    else
        imp->description = text;
    return filer->filerStatus();
}

namespace {

// The groups of the "KoDbTableStyle" subclass: the style's own, then each row's, which start at its text style.
enum Group : std::int16_t {
    kGroupDescription = 3,
    kGroupHorzMargin = 40,
    kGroupVertMargin = 41,
    kGroupFlowDirection = 70,
    kGroupFlags = 71,
    kGroupTitleSuppressed = 280,
    kGroupHeaderSuppressed = 281,
    // A row's
    kGroupRowTextStyle = 7,
    kGroupRowTextHeight = 140,
    kGroupRowAlignment = 170,
    // Groups 62 to 69 form one run: text, background, then the six grid lines. The distance from
    // 62 is the offset passed to ztxOut and ztxIn.
    kGroupRowTextColor = 62,
    kGroupRowBackgroundColor = 63,
    kGroupRowGridColor = 64, // the six grid lines' colours, in the order of the grid types
    kGroupRowLastGridColor = 69,
    // One group for each grid line in the order of kGridTypes, from 274 for kHorzTop to 279 for
    // kVertRight.
    kGroupRowGridLineWeight = 274,
    kGroupRowLastGridLineWeight = 279,
    kGroupRowBackgroundFilled = 283,
    // Inverted like the flag in the binary row: true stands for a visibility other than 1.
    kGroupRowGridVisibility = 284,
    kGroupRowLastGridVisibility = 289,
    // This group and the next two are written only from kDataTypeVersion on.
    kGroupRowDataType = 90,
    kGroupRowUnitType = 91,
    kGroupRowFormat = 1,
};

// From the 2007 format on the colour writes its own groups, picked by the offset; before that only
// its index goes out under indexGroup. Both must name the same colour, so indexGroup is 62 plus
// the offset: the third grid line has 66 and 4.
void writeExchangeColor(KoDbZtxFiler* filer, const KoCmColor& color, std::int16_t indexGroup, int offset,
                        std::int32_t version)
{
    if (version >= KoDb::kZsf2007)
        (void)color.ztxOut(filer, offset);
    else
        (void)filer->writeInt16(indexGroup, static_cast<std::int16_t>(color.colorIndex()));
}

void writeExchangeRow(KoDbZtxFiler* filer, const KoCellStyle& cell, std::int32_t version)
{
    const KoContentFormat& content = cell.dataOrDefault().content;
    // Exchange files name the text style instead of holding its id, so the record is opened to get
    // the name.
    KoDbObjectPointer<KoDbSymbolTableRecord> textStyle(content.textStyle, KoDb::kForRead);
    const char16_t* name = nullptr;
    // The name goes first because readExchangeRow takes group 7 as the start of a row.
    if (textStyle.status() == Tarn::eOk && textStyle->getName(name) == Tarn::eOk && name)
        (void)filer->writeString(kGroupRowTextStyle, name);
    (void)filer->writeDouble(kGroupRowTextHeight, content.textHeight, 16);
    (void)filer->writeInt16(kGroupRowAlignment, static_cast<std::int16_t>(content.alignment));
    const KoCmColor background = cell.backgroundColor();
    const bool filled = !background.isNone();
    writeExchangeColor(filer, content.color, kGroupRowTextColor, 0, version);
    writeExchangeColor(filer, filled ? background : substituteBackground(), kGroupRowBackgroundColor, 1, version);
    (void)filer->writeBool(kGroupRowBackgroundFilled, filled);
    if (version >= kDataTypeVersion) {
        (void)filer->writeInt32(kGroupRowDataType, static_cast<std::int32_t>(content.dataType));
        (void)filer->writeInt32(kGroupRowUnitType, static_cast<std::int32_t>(content.unitType));
        (void)filer->writeString(kGroupRowFormat, content.format);
    }
    // The three groups of a grid line are written together: for i = 1 they are 275, 285 and 65,
    // the last with colour offset 3.
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t type = kGridTypes[i];
        (void)filer->writeInt16(static_cast<std::int16_t>(kGroupRowGridLineWeight + i),
                                static_cast<std::int16_t>(cell.gridLineWeight(type)));
        (void)filer->writeBool(static_cast<std::int16_t>(kGroupRowGridVisibility + i), cell.gridVisibility(type) != 1);
        writeExchangeColor(filer, cell.gridColor(type), static_cast<std::int16_t>(kGroupRowGridColor + i), 2 + i,
                           version);
    }
}

} // namespace

Tarn::ErrorStatus KoDbTableStyle::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    const KoDbImpTableStyle* imp = impOf(this);
    const std::int32_t version = versionOf(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbTableStyle");
    (void)filer->writeString(kGroupDescription, imp->description ? imp->description->kwszPtr() : u"");
    (void)filer->writeInt16(kGroupFlowDirection, static_cast<std::int16_t>(flowDirection()));
    (void)filer->writeInt16(kGroupFlags, static_cast<std::int16_t>(imp->flags));
    (void)filer->writeDouble(kGroupHorzMargin, horzCellMargin(), 16);
    (void)filer->writeDouble(kGroupVertMargin, vertCellMargin(), 16);
    (void)filer->writeBool(kGroupTitleSuppressed, imp->titleSuppressed);
    (void)filer->writeBool(kGroupHeaderSuppressed, imp->headerSuppressed);
    // The rows follow the style's own groups, and their first group 7 is what makes ztxInFields
    // hand over to readExchangeRow.
    for (const std::int32_t id : kRowOrder)
        if (const KoCellStyle* cell = imp->byId(id))
            writeExchangeRow(filer, *cell, version);
    return filer->filerStatus();
}

namespace {

// The text style record of a row's name: upper-cased, checked as a symbol name, and no shape file.
KoDbObjectId textStyleNamed(KoDbDatabase* database, const char16_t* name)
{
    // Each failure in here gives a null id, on which the caller leaves the row's text style as it
    // is.
    if (!database || !name)
        return KoDbObjectId::kNull;
    // Works on a copy, since the name belongs to the item that was read.
    std::u16string text(name);
    for (char16_t& c : text)
        c = koutToUpper(c);
    const KoString upper(text.c_str());
    if (kodb::validateSymbolName(upper.kwszPtr(), 0) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    {
        KoDbTextStyleTable* styles = nullptr;
        if (database->getSymbolTable(styles, KoDb::kForRead) != Tarn::eOk)
            return KoDbObjectId::kNull;
        // The result is kept and looked at only after the table is closed, so that a name not
        // found does not leave the table open.
        const Tarn::ErrorStatus found = styles->getAt(upper.kwszPtr(), id);
        // A table that does not close is fatal, unlike a missing name, which just gives a null id.
        if (const Tarn::ErrorStatus closed = styles->close(); closed != Tarn::eOk)
            KODB_FATAL(closed);
        if (found != Tarn::eOk)
            return KoDbObjectId::kNull;
    }
    KoDbObjectPointer<KoDbTextStyleTableRecord> record(id, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return KoDbObjectId::kNull;
    // Taken before the record is closed, because the record must not be used after that.
    const bool shapeFile = record->isShapeFile();
    if (const Tarn::ErrorStatus closed = record.close(); closed != Tarn::eOk)
        KODB_FATAL(closed);
    return shapeFile ? KoDbObjectId::kNull : id;
}

// Reads one row group, from its group 7 to the next group 7 or a group it does not know.
void readExchangeRow(KoDbZtxFiler* filer, KoDbDatabase* database, KoCellStyle& cell, std::int32_t version)
{
    KoTableFormatData& data = cell.formatData();
    KoContentFormat& content = data.content;
    // A row without group 283 keeps the background colour it was given.
    bool filled = true;
    // Tells the group 7 that opens this row from the one that opens the next. The second is pushed
    // back, so that the next call starts with it.
    bool started = false;
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const std::int16_t code = item.restype;
        const KoResbufValue& value = item.resval;
        if (code == kGroupRowTextStyle) {
            if (started) {
                (void)filer->pushBackItem();
                break;
            }
            started = true;
            if (const KoDbObjectId id = textStyleNamed(database, value.rstring); !id.isNull())
                content.textStyle = id;
        } else if (code == kGroupRowTextHeight) {
            content.textHeight = value.rreal;
        } else if (code == kGroupRowAlignment) {
            content.alignment = value.rint;
        } else if (code >= kGroupRowTextColor && code <= kGroupRowLastGridColor) {
            KoCmColor color;
            // The newer colour reads its own groups, so the item already taken goes back first.
            // Code 67 gives offset 5 here and index 3 below, which is kVertLeft.
            if (version >= KoDb::kZsf2007) {
                (void)filer->pushBackItem();
                (void)color.ztxIn(filer, code - kGroupRowTextColor);
            } else {
                (void)color.setColorIndex(static_cast<std::uint16_t>(value.rint));
            }
            if (code == kGroupRowTextColor)
                content.color = color;
            else if (code == kGroupRowBackgroundColor)
                data.backgroundColor = color;
            else
                gridOf(cell, kGridTypes[code - kGroupRowGridColor]).color = color;
        } else if (code >= kGroupRowGridLineWeight && code <= kGroupRowLastGridLineWeight) {
            // Grid groups may come in any order, as each finds its line by its code: 277 minus 274
            // is 3, kVertLeft.
            gridOf(cell, kGridTypes[code - kGroupRowGridLineWeight]).lineWeight = value.rint;
        } else if (code >= kGroupRowGridVisibility && code <= kGroupRowLastGridVisibility) {
            gridOf(cell, kGridTypes[code - kGroupRowGridVisibility]).visibility = value.rint != 0 ? 0 : 1;
        } else if (code == kGroupRowBackgroundFilled) {
            // Only remembered here and applied after the loop, so it does not matter whether the
            // flag comes before or after the colour.
            filled = value.rint != 0;
        } else if (code == kGroupRowDataType) {
            content.dataType = static_cast<KoValue::DataType>(value.rlong);
        } else if (code == kGroupRowUnitType) {
            content.unitType = static_cast<KoValue::UnitType>(value.rlong);
        } else if (code == kGroupRowFormat) {
            content.format = value.rstring ? value.rstring : u"";
        } else {
            (void)filer->pushBackItem();
            // The group goes back to the filer, where the caller's loop can still read it.
            break;
        }
    }
    // Drops the colour that was written in place of a missing background.
    if (!filled)
        (void)data.backgroundColor.setColorMethod(KoCmEntityColor::kNone);
}

} // namespace

Tarn::ErrorStatus KoDbTableStyle::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    // Without the subclass data the style keeps its values, and the filer's status is the result.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbTableStyle"))
        return filer->filerStatus();
    KoDbImpTableStyle* imp = impOf(this);
    const std::int32_t version = versionOf(filer);
    // The setters mark the style changed: the flags stand as the file gives them once every group is read.
    std::optional<std::uint16_t> flags;
    // Runs until the filer has no more items to give. The style's own groups may come in any
    // order.
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        switch (item.restype) {
        case kGroupDescription: (void)setDescription(value.rstring); break;
        case kGroupHorzMargin: (void)setHorzCellMargin(value.rreal); break;
        case kGroupVertMargin: (void)setVertCellMargin(value.rreal); break;
        case kGroupFlowDirection: (void)setFlowDirection(value.rint); break;
        // Held back until the end, so that a setter called for a later group cannot change it.
        case kGroupFlags: flags = static_cast<std::uint16_t>(value.rint); break;
        case kGroupTitleSuppressed: imp->titleSuppressed = value.rint != 0; break;
        case kGroupHeaderSuppressed: imp->headerSuppressed = value.rint != 0; break;
        // The item goes back because readExchangeRow expects to read the group 7 itself. All
        // present rows are then read in one go, each call ending where the next row begins.
        case kGroupRowTextStyle:
            (void)filer->pushBackItem();
            for (const std::int32_t id : kRowOrder)
                if (KoCellStyle* cell = imp->byId(id))
                    readExchangeRow(filer, filer->database(), *cell, version);
            break;
        // Groups that are not known here are passed over, and reading goes on.
        default: break;
        }
    }
    // Sets every present row to plain text, whatever it held before; ztxInFromVersion afterwards
    // puts back the types kept in a section.
    if (version < kDataTypeVersion)
        for (const std::int32_t id : kRowOrder)
            if (KoCellStyle* cell = imp->byId(id)) {
                cell->formatData().content.dataType = KoValue::kTypeString;
                cell->formatData().content.unitType = KoValue::kUnitNone;
            }
    // Without group 71 the flags stay as the setters left them.
    if (flags)
        imp->flags = *flags;
    return Tarn::eOk;
}
