/*
 * Writes and reads one TableCellStyle, as an untagged run of values in binary and as nested,
 * group-coded records in text. The functions share one field order: format, content, margins, grid
 * lines, then id, class and name, so a change to a writer must be matched in its reader. Binary
 * reading depends on position, with two flags and one count to say what follows. Text reading goes
 * through readRecord, which opens and closes a record and gives its groups to a lambda; nesting
 * these calls keeps apart codes that mean different things at different depths, such as 300 and
 * 40.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>

#include "tables/styles/table_style_imp.h"

namespace {

// The format kind of a cell style's format.
constexpr std::int32_t kCellStyleKind = 5;
// The switch of a format that enables merge-all.
constexpr std::int32_t kMergeAllSwitch = 32768;
// Grid visibility as records keep it.
constexpr std::int32_t kVisible = 0;
// Readers compare with this value alone, so any other number reads as visible.
constexpr std::int32_t kInvisible = 1;

// A filer that cannot tell its version is treated as the current one.
std::int32_t versionOf(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    return filer->zsfVersion(version, maintenance) == Tarn::eOk ? version : KoDb::kZsfCurrent;
}

KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    // An entity name that does not resolve becomes a null id, so the cell is read on without that
    // link.
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

void writeColor(KoDbZtxFiler* filer, const KoCmColor& color, bool newColors)
{
    if (newColors)
        (void)color.ztxOut(filer, 0);
    else
        (void)filer->writeInt16(62, static_cast<std::int16_t>(color.colorIndex()));
}

// Group 62 of a colour: the whole colour through its own reader in new files, an index in old ones.
void readColor(KoDbZtxFiler* filer, const resbuf& item, KoCmColor& color, bool newColors)
{
    // The group goes back first because the colour's own reader expects to read it itself.
    if (newColors) {
        (void)filer->pushBackItem();
        (void)color.ztxIn(filer, 0);
    } else {
        (void)color.setColorIndex(static_cast<std::uint16_t>(item.resval.rint));
    }
}

// Reads the groups of one record up to its end marker; a group the record does not know is handed back and ends
// it. The first group must open the record.
template <typename Take>
Tarn::ErrorStatus readRecord(KoDbZtxFiler* filer, Take take)
{
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus();
    // Only the code is tested, not the text of the begin marker. Nothing is pushed back on a
    // mismatch, so the first item is used up either way.
    if (item.restype != 1)
        return Tarn::eInvalidZtxCode;
    while (filer->readResBuf(&item) == Tarn::eOk) {
        // The end marker is used up here, so an inner record's 309 does not end the record around
        // it.
        if (item.restype == 309)
            break;
        if (!take(item)) {
            (void)filer->pushBackItem();
            break;
        }
    }
    return filer->filerStatus();
}

} // namespace

namespace kodb {

// The two 16-bit ones are flags the reader tests: the first says that format data follows, the
// second that margins do. The plain zeros hold places whose values the reader discards. Results of
// single writes are dropped, and the filer's status answers for the whole record.
Tarn::ErrorStatus writeCellStyleRecord(KoDbZsfFiler* filer, const TableCellStyle& cell)
{
    (void)filer->writeInt32(kCellStyleKind);
    (void)filer->writeInt16(1);
    (void)filer->writeInt32(0);
    (void)filer->writeInt32(cell.mergeAll ? kMergeAllSwitch : 0);
    (void)cell.backgroundColor.zsfOutAsTrueColor(filer);
    (void)filer->writeInt32(cell.contentLayout);
    (void)filer->writeInt32(0);
    (void)filer->writeInt32(0);
    (void)filer->writeInt32(cell.dataType);
    (void)filer->writeInt32(cell.unitType);
    (void)filer->writeString(cell.format);
    (void)filer->writeDouble(cell.rotation);
    (void)filer->writeDouble(cell.scale);
    (void)filer->writeInt32(cell.alignment);
    (void)cell.color.zsfOutAsTrueColor(filer);
    (void)filer->writeHardPointerId(cell.textStyle);
    (void)filer->writeDouble(cell.textHeight);
    (void)filer->writeInt16(1);
    // No margin count is written; the reader relies on the same array size, so changing that size
    // changes the format.
    for (const double margin : cell.margins)
        (void)filer->writeDouble(margin);
    (void)filer->writeInt32(static_cast<std::int32_t>(cell.grid.size()));
    // A line is tagged with a one-bit type by its position: index 0 gives 1, index 3 gives 8.
    for (std::size_t i = 0; i < cell.grid.size(); ++i) {
        const TableGridLine& line = cell.grid[i];
        (void)filer->writeInt32(1 << i);
        (void)filer->writeInt32(0);
        (void)filer->writeInt32(line.lineStyle);
        (void)line.color.zsfOutAsTrueColor(filer);
        (void)filer->writeInt32(line.weight);
        (void)filer->writeHardPointerId(line.linetype);
        (void)filer->writeInt32(line.visible ? kVisible : kInvisible);
        (void)filer->writeDouble(line.doubleLineSpacing);
    }
    (void)filer->writeInt32(cell.id);
    (void)filer->writeInt32(cell.cellClass);
    (void)filer->writeString(cell.name);
    return filer->filerStatus();
}

// Expects the exact order of the binary writer. Values go straight into cell, so a read that fails
// part way leaves it partly filled.
Tarn::ErrorStatus readCellStyleRecord(KoDbZsfFiler* filer, TableCellStyle& cell)
{
    std::int32_t value = 0;
    std::int16_t flag = 0;
    KoDbHardPointerId id;
    (void)filer->readInt32(&value);
    (void)filer->readInt16(&flag);
    // With a zero flag the format block is absent and only id, class and name are read; the rest
    // of cell stays as the caller passed it.
    if (flag != 0) {
        (void)filer->readInt32(&value);
        (void)filer->readInt32(&value);
        // Other bits in the same number are ignored, so 32768 and 32769 both enable merge-all.
        cell.mergeAll = (value & kMergeAllSwitch) != 0;
        (void)cell.backgroundColor.zsfInAsTrueColor(filer);
        (void)filer->readInt32(&cell.contentLayout);
        (void)filer->readInt32(&value);
        (void)filer->readInt32(&value);
        (void)filer->readInt32(&cell.dataType);
        (void)filer->readInt32(&cell.unitType);
        (void)filer->readString(cell.format);
        (void)filer->readDouble(&cell.rotation);
        (void)filer->readDouble(&cell.scale);
        (void)filer->readInt32(&cell.alignment);
        (void)cell.color.zsfInAsTrueColor(filer);
        (void)filer->readHardPointerId(&id);
        cell.textStyle = id;
        (void)filer->readDouble(&cell.textHeight);
        (void)filer->readInt16(&flag);
        if (flag != 0)
            for (double& margin : cell.margins)
                (void)filer->readDouble(&margin);
        std::int32_t count = 0;
        (void)filer->readInt32(&count);
        // A filer error ends the loop, so a damaged count cannot keep it running.
        for (std::int32_t n = 0; n < count && filer->filerStatus() == Tarn::eOk; ++n) {
            std::int32_t type = 0;
            (void)filer->readInt32(&type);
            TableGridLine read;
            (void)filer->readInt32(&value);
            (void)filer->readInt32(&read.lineStyle);
            (void)read.color.zsfInAsTrueColor(filer);
            (void)filer->readInt32(&read.weight);
            (void)filer->readHardPointerId(&id);
            read.linetype = id;
            (void)filer->readInt32(&value);
            read.visible = value != kInvisible;
            (void)filer->readDouble(&read.doubleLineSpacing);
            // Type 8 lands in slot 3. A type with no slot is dropped, but its fields have been
            // read by then, so the next line starts in the right place.
            for (std::size_t i = 0; i < cell.grid.size(); ++i)
                if (type == (1 << i))
                    cell.grid[i] = read;
        }
    }
    (void)filer->readInt32(&cell.id);
    (void)filer->readInt32(&cell.cellClass);
    (void)filer->readString(cell.name);
    return filer->filerStatus();
}

Tarn::ErrorStatus writeCellStyleRecord(KoDbZtxFiler* filer, const TableCellStyle& cell)
{
    // Decides the colour form for the whole record; the reader makes the same test, so both sides
    // agree for a given version.
    const bool newColors = versionOf(filer) >= 25;
    (void)filer->writeString(1, u"TABLEFORMAT_BEGIN");
    (void)filer->writeInt32(90, kCellStyleKind);
    (void)filer->writeInt16(170, 1);
    (void)filer->writeInt32(91, 0);
    (void)filer->writeInt32(92, cell.mergeAll ? kMergeAllSwitch : 0);
    writeColor(filer, cell.backgroundColor, newColors);
    (void)filer->writeInt32(93, cell.contentLayout);
    (void)filer->writeString(300, u"CONTENTFORMAT");
    (void)filer->writeString(1, u"CONTENTFORMAT_BEGIN");
    (void)filer->writeInt32(90, 0);
    (void)filer->writeInt32(91, 0);
    (void)filer->writeInt32(92, cell.dataType);
    (void)filer->writeInt32(93, cell.unitType);
    (void)filer->writeString(300, cell.format);
    (void)filer->writeDouble(40, cell.rotation);
    (void)filer->writeDouble(140, cell.scale);
    (void)filer->writeInt32(94, cell.alignment);
    writeColor(filer, cell.color, newColors);
    (void)filer->writeObjectId(340, cell.textStyle);
    (void)filer->writeDouble(144, cell.textHeight);
    (void)filer->writeString(309, u"CONTENTFORMAT_END");
    (void)filer->writeInt16(171, 1);
    (void)filer->writeString(301, u"MARGIN");
    (void)filer->writeString(1, u"CELLMARGIN_BEGIN");
    for (const double margin : cell.margins)
        (void)filer->writeDouble(40, margin);
    (void)filer->writeString(309, u"CELLMARGIN_END");
    (void)filer->writeInt32(94, static_cast<std::int32_t>(cell.grid.size()));
    // Group 95 goes before its GRIDFORMAT record, since the reader must know the slot by the time
    // it stores the line.
    for (std::size_t i = 0; i < cell.grid.size(); ++i) {
        const TableGridLine& line = cell.grid[i];
        (void)filer->writeInt32(95, 1 << i);
        (void)filer->writeString(302, u"GRIDFORMAT");
        (void)filer->writeString(1, u"GRIDFORMAT_BEGIN");
        (void)filer->writeInt32(90, 0);
        (void)filer->writeInt32(91, line.lineStyle);
        writeColor(filer, line.color, newColors);
        (void)filer->writeInt32(92, line.weight);
        (void)filer->writeObjectId(340, line.linetype);
        (void)filer->writeInt32(93, line.visible ? kVisible : kInvisible);
        (void)filer->writeDouble(40, line.doubleLineSpacing);
        (void)filer->writeString(309, u"GRIDFORMAT_END");
    }
    (void)filer->writeString(309, u"TABLEFORMAT_END");
    (void)filer->writeString(1, u"CELLSTYLE_BEGIN");
    (void)filer->writeInt32(90, cell.id);
    (void)filer->writeInt32(91, cell.cellClass);
    (void)filer->writeString(300, cell.name);
    (void)filer->writeString(309, u"CELLSTYLE_END");
    return filer->filerStatus();
}

// Reads two records in turn, the table format and then the cell style. Groups may come in a
// different order inside a record, except that 95 must precede its 302 and margins go by position.
Tarn::ErrorStatus readCellStyleRecord(KoDbZtxFiler* filer, TableCellStyle& cell)
{
    const bool newColors = versionOf(filer) >= 25;
    bool hasRecord = true;
    std::int32_t gridType = 0;
    Tarn::ErrorStatus status = readRecord(filer, [&](const resbuf& item) {
        const KoResbufValue& value = item.resval;
        switch (item.restype) {
        // Accepted without being kept; the grid count under 94 is not needed, as each line
        // announces itself.
        case 90:
        case 91:
        case 94: return true;
        case 92: cell.mergeAll = (value.rlong & kMergeAllSwitch) != 0; return true;
        case 93: cell.contentLayout = value.rlong; return true;
        // The answer is only noted here, because the groups after it must still be read through.
        case 170: hasRecord = value.rint != 0; return true;
        case 171: return true;
        case 62: readColor(filer, item, cell.backgroundColor, newColors); return true;
        case 95: gridType = value.rlong; return true;
        case 300:
            return readRecord(filer, [&](const resbuf& inner) {
                       const KoResbufValue& v = inner.resval;
                       switch (inner.restype) {
                       case 90:
                       case 91: return true;
                       case 92: cell.dataType = v.rlong; return true;
                       case 93: cell.unitType = v.rlong; return true;
                       case 300: cell.format = v.rstring ? v.rstring : u""; return true;
                       case 40: cell.rotation = v.rreal; return true;
                       case 140: cell.scale = v.rreal; return true;
                       case 94: cell.alignment = v.rlong; return true;
                       case 62: readColor(filer, inner, cell.color, newColors); return true;
                       case 340: cell.textStyle = idOf(inner); return true;
                       case 144: cell.textHeight = v.rreal; return true;
                       default: return false;
                       }
                   }) == Tarn::eOk;
        case 301: {
            std::size_t next = 0;
            return readRecord(filer, [&](const resbuf& inner) {
                       if (inner.restype != 40)
                           return false;
                       // Margins have no code of their own and fill the array in order; values
                       // beyond its size are read and dropped.
                       if (next < cell.margins.size())
                           cell.margins[next++] = inner.resval.rreal;
                       return true;
                   }) == Tarn::eOk;
        }
        case 302: {
            // A fresh line per record, so groups that are absent leave defaults and not the
            // previous line's values.
            TableGridLine line;
            const bool read = readRecord(filer, [&](const resbuf& inner) {
                                  const KoResbufValue& v = inner.resval;
                                  switch (inner.restype) {
                                  case 90: return true;
                                  case 91: line.lineStyle = v.rlong; return true;
                                  case 62: readColor(filer, inner, line.color, newColors); return true;
                                  case 92: line.weight = v.rlong; return true;
                                  case 340: line.linetype = idOf(inner); return true;
                                  case 93: line.visible = v.rlong != kInvisible; return true;
                                  case 40: line.doubleLineSpacing = v.rreal; return true;
                                  default: return false;
                                  }
                              }) == Tarn::eOk;
            for (std::size_t i = 0; i < cell.grid.size(); ++i)
                if (gridType == (1 << i))
                    cell.grid[i] = line;
            // Zero matches no slot, so a line without its own 95 cannot overwrite the one before
            // it.
            gridType = 0;
            return read;
        }
        default: return false;
        }
    });
    if (status != Tarn::eOk)
        return status;
    // Must come before the second record: the reset wipes whatever the first one stored, while id,
    // class and name are read afterwards and survive.
    if (!hasRecord)
        cell = TableCellStyle();
    return readRecord(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case 90: cell.id = item.resval.rlong; return true;
        case 91: cell.cellClass = item.resval.rlong; return true;
        case 300: cell.name = item.resval.rstring ? item.resval.rstring : u""; return true;
        default: return false;
        }
    });
}

} // namespace kodb
