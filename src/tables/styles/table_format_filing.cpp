/*
 * Saves and loads cell margins, grid formats, content formats, table formats and cell styles
 * through two kinds of filer. The zsf side is a bare run of values without tags, so a reader must
 * ask for the same types in the same order as its writer. The ztx side tags values with group
 * codes inside records: readRecord walks one record while a lambda picks the member for a code,
 * and nested records go through the same helper. Control runs from KoCellStyle to KoTableFormat
 * and on to content, margins and grids. Results of single filer calls are mostly discarded, and
 * filerStatus() is returned at the end instead.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/tables/styles/table_format.h>

#include "tables/styles/table_format_imp.h"

namespace {

// Exchange files carry whole colours from this version on, colour indexes before.
constexpr std::int32_t kNewColorVersion = KoDb::kZsf2007;

// The groups that open and close each record of a table format in the exchange format, and its colour.
namespace record {
// The record types below share these codes, so their own enums must not reuse them. readRecord
// tests 309 before the lambda sees the group, and a second 62 in a switch that already handles
// kColor would be a duplicate case label.
enum : std::int16_t {
    kBegin = 1,  // the record's opening name
    kEnd = 309,  // the record's closing name
    kColor = 62, // an index, or the whole colour from version 24 on
};
} // namespace record

// Both the writers and the readers ask this, so group 62 is read back in the form it was written.
// A filer that cannot report its version counts as new and gets the whole colour.
bool newColors(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    // The status is tested first, so version is compared only once the call has succeeded.
    return filer->zsfVersion(version, maintenance) != Tarn::eOk || version >= kNewColorVersion;
}

// A name that cannot be turned into an id yields the null id, and the record goes on loading: the
// caller gets no error for it.
KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// A group whose string pointer is null becomes an empty string, so the null never reaches the
// KoString constructor.
KoString textOf(const resbuf& item)
{
    return item.resval.rstring ? KoString(item.resval.rstring) : KoString();
}

// Callers pass newColors(filer) as whole. The index form keeps nothing but the colour index, so
// whatever an index cannot express is lost in old files.
void writeColor(KoDbZtxFiler* filer, const KoCmColor& color, bool whole)
{
    if (whole)
        (void)color.ztxOut(filer, 0);
    else
        (void)filer->writeInt16(record::kColor, static_cast<std::int16_t>(color.colorIndex()));
}

// Group 62 of a colour: the whole colour through its own reader in new files, an index in old ones.
void readColor(KoDbZtxFiler* filer, const resbuf& item, KoCmColor& color, bool whole)
{
    // readRecord has already taken group 62, yet the colour's own reader has to see it. Without
    // the push back, ztxIn would start at the group after the colour.
    if (whole) {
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
    // This item belongs to one call. A nested record read from inside take fills its own, so the
    // group the outer loop is working on is not overwritten.
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus();
    // The group code alone is checked here; the opening name it carries is not compared. This
    // error comes from the record's shape, so it is returned even when the filer's own status is
    // eOk.
    if (item.restype != record::kBegin)
        return Tarn::eInvalidZtxCode;
    while (filer->readResBuf(&item) == Tarn::eOk) {
        // The end marker is used up here and never reaches take. A nested record has consumed its
        // own 309 by the time take returns, so a 309 seen in this loop closes this record and not
        // an inner one.
        if (item.restype == record::kEnd)
            break;
        // False means either a code the record does not know or, in the table format, a nested
        // record that failed to read.
        if (!take(item)) {
            (void)filer->pushBackItem();
            break;
        }
    }
    // The filer's status decides the result. A record ended by an unknown group therefore still
    // returns eOk if the filer itself has met no error.
    return filer->filerStatus();
}

// The group codes of a cell margin.
namespace margin {
enum : std::int16_t {
    kValue = 40, // one of the six margins
};
} // namespace margin

// The group codes of a grid format.
namespace grid {
// A code has meaning only within its open record: 40 is a spacing here, a rotation in a content
// format and a margin in a cell margin. Inside one record the codes must differ, because they are
// the case labels of one switch.
enum : std::int16_t {
    kOverrides = 90,
    kLineStyle = 91,
    kLineWeight = 92,
    kVisibility = 93,
    kDoubleLineSpacing = 40,
    kLinetypeId = 340,
};
} // namespace grid

// The group codes of a content format.
namespace content {
enum : std::int16_t {
    kOverrides = 90,
    kSwitches = 91,
    kDataType = 92,
    kUnitType = 93,
    kFormat = 300,
    kRotation = 40,
    kScale = 140,
    kAlignment = 94,
    kTextStyleId = 340,
    kTextHeight = 144,
};
} // namespace content

// The group codes of a table format.
namespace table {
// Codes 300, 301 and 302 announce a nested record. Their strings are written as labels, but the
// reader goes by the code alone.
enum : std::int16_t {
    kKind = 90,
    kHasData = 170,
    kOverrides = 91,
    kSwitches = 92,
    kContentLayout = 93,
    kContentFormat = 300, // the content format follows
    kHasMargins = 171,
    kMargins = 301, // the margins follow
    kGridCount = 94,
    kGridType = 95,
    kGridFormat = 302, // the grid format of the type before follows
};
} // namespace table

// The group codes of a cell style.
namespace cellStyle {
// 90, 91 and 300 also occur in a table format. They do not collide because a cell style puts its
// own fields in a second record after the table format's.
enum : std::int16_t {
    kId = 90,
    kCellClass = 91,
    kName = 300,
};
} // namespace cellStyle

// Undoes the cast to a signed 32-bit integer that the writers apply to masks. A mask with just the
// top bit set is written as -2147483648 and comes back as 2147483648, with no bit lost.
std::uint32_t unsignedOf(const resbuf& item)
{
    return static_cast<std::uint32_t>(item.resval.rlong);
}

} // namespace

// Cell margins

Tarn::ErrorStatus KoCellMargin::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The margins go out in index order with neither count nor kind, so the order of values is
    // part of the file format.
    for (const double value : values)
        (void)filer->writeDouble(value);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCellMargin::zsfInFields(KoDbZsfFiler* filer)
{
    for (double& value : values)
        (void)filer->readDouble(&value);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCellMargin::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(record::kBegin, u"CELLMARGIN_BEGIN");
    for (const double value : values)
        (void)filer->writeDouble(margin::kValue, value);
    (void)filer->writeString(record::kEnd, u"CELLMARGIN_END");
    return filer->filerStatus();
}

// The groups do not name their margin; the position does. The first group 40 fills values[0], the
// second values[1], and so on. With three such groups, values[3] to values[5] keep what they held
// before the call.
Tarn::ErrorStatus KoCellMargin::ztxInFields(KoDbZtxFiler* filer)
{
    std::size_t next = 0;
    const Tarn::ErrorStatus status = readRecord(filer, [&](const resbuf& item) {
        if (item.restype != margin::kValue)
            return false;
        // A seventh group 40 is still accepted, so the record reads on to its end marker, but its
        // value is dropped instead of being stored past the array.
        if (next < 6)
            values[next++] = item.resval.rreal;
        return true;
    });
    return status;
}

// Grid formats

Tarn::ErrorStatus KoGridFormat::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(static_cast<std::int32_t>(overrideMask));
    (void)filer->writeInt32(lineStyle);
    (void)color.zsfOutAsTrueColor(filer);
    (void)filer->writeInt32(lineWeight);
    (void)filer->writeHardPointerId(linetype);
    (void)filer->writeInt32(visibility);
    (void)filer->writeDouble(doubleLineSpacing);
    return filer->filerStatus();
}

// Follows the order of zsfOutFields: override mask, line style, colour, line weight, linetype,
// visibility, spacing. Nothing in the stream names a field, so a change on one side without the
// other shifts every value after it, including those of the records that follow.
Tarn::ErrorStatus KoGridFormat::zsfInFields(KoDbZsfFiler* filer)
{
    std::int32_t mask = 0;
    // The filer call fills a hard pointer id, which is then assigned to linetype.
    KoDbHardPointerId id;
    (void)filer->readInt32(&mask);
    overrideMask = static_cast<std::uint32_t>(mask);
    (void)filer->readInt32(&lineStyle);
    (void)color.zsfInAsTrueColor(filer);
    (void)filer->readInt32(&lineWeight);
    (void)filer->readHardPointerId(&id);
    linetype = id;
    (void)filer->readInt32(&visibility);
    (void)filer->readDouble(&doubleLineSpacing);
    return filer->filerStatus();
}

// The order of groups between the two markers may change without harm to ztxInFields, which goes
// by code. The markers must stay first and last.
Tarn::ErrorStatus KoGridFormat::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(record::kBegin, u"GRIDFORMAT_BEGIN");
    (void)filer->writeInt32(grid::kOverrides, static_cast<std::int32_t>(overrideMask));
    (void)filer->writeInt32(grid::kLineStyle, lineStyle);
    writeColor(filer, color, newColors(filer));
    (void)filer->writeInt32(grid::kLineWeight, lineWeight);
    (void)filer->writeObjectId(grid::kLinetypeId, linetype);
    (void)filer->writeInt32(grid::kVisibility, visibility);
    (void)filer->writeDouble(grid::kDoubleLineSpacing, doubleLineSpacing);
    (void)filer->writeString(record::kEnd, u"GRIDFORMAT_END");
    return filer->filerStatus();
}

// A member whose group is absent keeps its value. KoTableFormat passes in a freshly built grid
// format, so there the missing ones hold the constructor's defaults.
Tarn::ErrorStatus KoGridFormat::ztxInFields(KoDbZtxFiler* filer)
{
    // Settled once before the loop, since the form of the colour does not vary within a record.
    const bool whole = newColors(filer);
    return readRecord(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case grid::kOverrides: overrideMask = unsignedOf(item); return true;
        case grid::kLineStyle: lineStyle = item.resval.rlong; return true;
        case grid::kLineWeight: lineWeight = item.resval.rlong; return true;
        case grid::kVisibility: visibility = item.resval.rlong; return true;
        case grid::kDoubleLineSpacing: doubleLineSpacing = item.resval.rreal; return true;
        case grid::kLinetypeId: linetype = idOf(item); return true;
        case record::kColor: readColor(filer, item, color, whole); return true;
        default: return false;
        }
    });
}

// Content formats

Tarn::ErrorStatus KoContentFormat::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(static_cast<std::int32_t>(overrideMask));
    (void)filer->writeInt32(static_cast<std::int32_t>(switches));
    (void)filer->writeInt32(static_cast<std::int32_t>(dataType));
    (void)filer->writeInt32(static_cast<std::int32_t>(unitType));
    (void)filer->writeString(format);
    (void)filer->writeDouble(rotation);
    (void)filer->writeDouble(scale);
    (void)filer->writeInt32(alignment);
    (void)color.zsfOutAsTrueColor(filer);
    (void)filer->writeHardPointerId(textStyle);
    (void)filer->writeDouble(textHeight);
    return filer->filerStatus();
}

// Mirrors zsfOutFields value by value. The one local serves four reads in a row, so each result
// has to be moved into its member before the next read overwrites it.
Tarn::ErrorStatus KoContentFormat::zsfInFields(KoDbZsfFiler* filer)
{
    std::int32_t value = 0;
    KoDbHardPointerId id;
    (void)filer->readInt32(&value);
    overrideMask = static_cast<std::uint32_t>(value);
    (void)filer->readInt32(&value);
    switches = static_cast<std::uint32_t>(value);
    (void)filer->readInt32(&value);
    // The data type and unit type travel as plain integers in both formats. Renumbering the
    // KoValue enumerators would change the meaning of files already written.
    dataType = static_cast<KoValue::DataType>(value);
    (void)filer->readInt32(&value);
    unitType = static_cast<KoValue::UnitType>(value);
    (void)filer->readString(format);
    (void)filer->readDouble(&rotation);
    (void)filer->readDouble(&scale);
    (void)filer->readInt32(&alignment);
    (void)color.zsfInAsTrueColor(filer);
    (void)filer->readHardPointerId(&id);
    textStyle = id;
    (void)filer->readDouble(&textHeight);
    return filer->filerStatus();
}

// Writes a complete record with its own markers, which lets a table format embed it behind group
// 300 and read it back with one nested call.
Tarn::ErrorStatus KoContentFormat::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(record::kBegin, u"CONTENTFORMAT_BEGIN");
    (void)filer->writeInt32(content::kOverrides, static_cast<std::int32_t>(overrideMask));
    (void)filer->writeInt32(content::kSwitches, static_cast<std::int32_t>(switches));
    (void)filer->writeInt32(content::kDataType, static_cast<std::int32_t>(dataType));
    (void)filer->writeInt32(content::kUnitType, static_cast<std::int32_t>(unitType));
    (void)filer->writeString(content::kFormat, format);
    (void)filer->writeDouble(content::kRotation, rotation);
    (void)filer->writeDouble(content::kScale, scale);
    (void)filer->writeInt32(content::kAlignment, alignment);
    writeColor(filer, color, newColors(filer));
    (void)filer->writeObjectId(content::kTextStyleId, textStyle);
    (void)filer->writeDouble(content::kTextHeight, textHeight);
    (void)filer->writeString(record::kEnd, u"CONTENTFORMAT_END");
    return filer->filerStatus();
}

// Groups may come in any order, and a repeated group overwrites the earlier value. An unknown code
// ends the record and is left for the caller.
Tarn::ErrorStatus KoContentFormat::ztxInFields(KoDbZtxFiler* filer)
{
    const bool whole = newColors(filer);
    return readRecord(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case content::kOverrides: overrideMask = unsignedOf(item); return true;
        case content::kSwitches: switches = unsignedOf(item); return true;
        case content::kDataType: dataType = static_cast<KoValue::DataType>(unsignedOf(item)); return true;
        case content::kUnitType: unitType = static_cast<KoValue::UnitType>(unsignedOf(item)); return true;
        case content::kFormat: format = textOf(item); return true;
        case content::kRotation: rotation = item.resval.rreal; return true;
        case content::kScale: scale = item.resval.rreal; return true;
        case content::kAlignment: alignment = item.resval.rlong; return true;
        case record::kColor: readColor(filer, item, color, whole); return true;
        case content::kTextStyleId: textStyle = idOf(item); return true;
        case content::kTextHeight: textHeight = item.resval.rreal; return true;
        default: return false;
        }
    });
}

// Table formats

Tarn::ErrorStatus KoTableFormat::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(mKind);
    (void)filer->writeInt16(mData ? 1 : 0);
    // A format without data is filed as just its kind and a zero flag. zsfInFields stops at the
    // same point, so whatever a derived class writes next still lines up.
    if (!mData)
        return filer->filerStatus();
    const KoTableFormatData& data = *mData;
    (void)filer->writeInt32(static_cast<std::int32_t>(data.overrideMask));
    (void)filer->writeInt32(static_cast<std::int32_t>(data.switches));
    (void)data.backgroundColor.zsfOutAsTrueColor(filer);
    (void)filer->writeInt32(data.contentLayout);
    (void)data.content.zsfOutFields(filer);
    (void)filer->writeInt16(data.margins ? 1 : 0);
    // The flag before this tells the reader whether six doubles follow. Writing one without the
    // other would put the reader out of step.
    if (data.margins)
        (void)data.margins->zsfOutFields(filer);
    // The reader needs the count before the entries, so the map is walked twice. Both walks must
    // use the same test: with three entries of which gridTypes covers two, the count is 2 and
    // exactly two are written.
    std::int32_t count = 0;
    for (const auto& [type, grid] : data.gridFormats)
        if ((data.gridTypes & type) != 0)
            ++count;
    (void)filer->writeInt32(count);
    for (const auto& [type, grid] : data.gridFormats) {
        // An entry counts only while its bit is set in gridTypes. One stored under type 0 can
        // never pass, as 0 masks to 0.
        if ((data.gridTypes & type) == 0)
            continue;
        (void)filer->writeInt32(static_cast<std::int32_t>(type));
        (void)grid->zsfOutFields(filer);
    }
    return filer->filerStatus();
}

// Replaces the format's data with what the stream holds. The kind is read straight into the
// member; everything else depends on the flag after it.
Tarn::ErrorStatus KoTableFormat::zsfInFields(KoDbZsfFiler* filer)
{
    std::int16_t flag = 0;
    (void)filer->readInt32(&mKind);
    (void)filer->readInt16(&flag);
    // The old data goes before the flag is looked at, so a format filed without data does not keep
    // earlier overrides, margins or grids.
    mData.reset();
    if (flag == 0 || filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // mData has just been emptied, so formatData() has to supply the object that the rest of the
    // method fills.
    KoTableFormatData& data = formatData();
    std::int32_t value = 0;
    (void)filer->readInt32(&value);
    data.overrideMask = static_cast<std::uint32_t>(value);
    (void)filer->readInt32(&value);
    data.switches = static_cast<std::uint32_t>(value);
    (void)data.backgroundColor.zsfInAsTrueColor(filer);
    (void)filer->readInt32(&data.contentLayout);
    (void)data.content.zsfInFields(filer);
    (void)filer->readInt16(&flag);
    if (flag != 0) {
        data.margins = std::make_unique<KoCellMargin>();
        (void)data.margins->zsfInFields(filer);
    }
    // A zero or negative count runs no iteration and leaves the format without grids from the
    // stream.
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    // Each grid format takes dozens of bytes: a count beyond the data ends with the filer's error.
    for (std::int32_t n = 0; n < count && filer->filerStatus() == Tarn::eOk; ++n) {
        std::int32_t type = 0;
        (void)filer->readInt32(&type);
        // Read into a local first, so a grid that breaks off halfway is not added to the map.
        KoGridFormat grid;
        if (grid.zsfInFields(filer) != Tarn::eOk)
            break;
        // gridTypes is not in the stream as such; ownGrid sets the bit for each type as it is
        // loaded. If a type occurs twice, the later grid replaces the earlier one.
        ownGrid(static_cast<std::uint32_t>(type)) = grid;
    }
    return filer->filerStatus();
}

// Both markers are written even without data, so the record then holds just the kind and a zero in
// group 170.
Tarn::ErrorStatus KoTableFormat::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(record::kBegin, u"TABLEFORMAT_BEGIN");
    (void)filer->writeInt32(table::kKind, mKind);
    (void)filer->writeInt16(table::kHasData, mData ? 1 : 0);
    if (mData) {
        const KoTableFormatData& data = *mData;
        (void)filer->writeInt32(table::kOverrides, static_cast<std::int32_t>(data.overrideMask));
        (void)filer->writeInt32(table::kSwitches, static_cast<std::int32_t>(data.switches));
        writeColor(filer, data.backgroundColor, newColors(filer));
        (void)filer->writeInt32(table::kContentLayout, data.contentLayout);
        (void)filer->writeString(table::kContentFormat, u"CONTENTFORMAT");
        (void)data.content.ztxOutFields(filer);
        (void)filer->writeInt16(table::kHasMargins, data.margins ? 1 : 0);
        if (data.margins) {
            (void)filer->writeString(table::kMargins, u"MARGIN");
            (void)data.margins->ztxOutFields(filer);
        }
        // Counts with the same test as the writing loop below, so group 94 agrees with the number
        // of grid records that follow.
        std::int32_t count = 0;
        for (const auto& [type, grid] : data.gridFormats)
            if ((data.gridTypes & type) != 0)
                ++count;
        (void)filer->writeInt32(table::kGridCount, count);
        for (const auto& [type, grid] : data.gridFormats) {
            if ((data.gridTypes & type) == 0)
                continue;
            (void)filer->writeInt32(table::kGridType, static_cast<std::int32_t>(type));
            (void)filer->writeString(table::kGridFormat, u"GRIDFORMAT");
            (void)grid->ztxOutFields(filer);
        }
    }
    (void)filer->writeString(record::kEnd, u"TABLEFORMAT_END");
    return filer->filerStatus();
}

// Collects everything in a local data object and decides at the end what to keep, because the
// flags are groups like any other and may come before or after what they govern. The kind is the
// exception and goes directly into the member.
Tarn::ErrorStatus KoTableFormat::ztxInFields(KoDbZtxFiler* filer)
{
    const bool whole = newColors(filer);
    auto data = std::make_unique<KoTableFormatData>();
    // Made up front so that group 301 has an object to read into, whether or not group 171 has
    // been seen yet.
    data->margins = std::make_unique<KoCellMargin>();
    bool hasRecord = false;
    bool hasMargins = false;
    // Carries the type from group 95 to the grid record that follows group 302.
    std::uint32_t gridType = 0;
    const Tarn::ErrorStatus status = readRecord(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case table::kKind: mKind = item.resval.rlong; return true;
        case table::kOverrides: data->overrideMask = unsignedOf(item); return true;
        case table::kSwitches: data->switches = unsignedOf(item); return true;
        case table::kContentLayout: data->contentLayout = item.resval.rlong; return true;
        // Accepted so that the record does not end here, but not used: the grids are taken as they
        // come, whatever the count says.
        case table::kGridCount: return true;
        case table::kHasData: hasRecord = item.resval.rint != 0; return true;
        case table::kHasMargins: hasMargins = item.resval.rint != 0; return true;
        case record::kColor: readColor(filer, item, data->backgroundColor, whole); return true;
        // A nested failure returns false, which ends this record too.
        case table::kContentFormat: return data->content.ztxInFields(filer) == Tarn::eOk;
        case table::kMargins: return data->margins->ztxInFields(filer) == Tarn::eOk;
        case table::kGridType: gridType = unsignedOf(item); return true;
        case table::kGridFormat: {
            KoGridFormat grid;
            const bool read = grid.ztxInFields(filer) == Tarn::eOk;
            // A new object is put in the slot, so a second record for the same type wins over the
            // first. The grid is stored even if reading it failed; that result only decides
            // whether the loop goes on.
            std::shared_ptr<KoGridFormat>& slot = data->gridFormats[gridType];
            slot = std::make_shared<KoGridFormat>(grid);
            // The object was made here, so the type is marked as present and not borrowed.
            data->gridBorrowed &= ~gridType;
            data->gridTypes |= gridType;
            // Cleared so that a type serves one grid. A grid record without its own group 95 lands
            // under type 0, which sets no bit in gridTypes and is therefore skipped by the
            // writers.
            gridType = 0;
            return read;
        }
        default: return false;
        }
    });
    // A missing group 171 counts as zero. margin() then falls back on the default margins, even if
    // a margin record was read.
    if (!hasMargins)
        data->margins.reset();
    // Runs whatever the status is, so after a failed read the format holds the groups read up to
    // then, or no data if group 170 was absent or zero.
    if (hasRecord)
        mData = std::move(data);
    else
        mData.reset();
    return status;
}

// Cell styles

Tarn::ErrorStatus KoCellStyle::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)KoTableFormat::zsfOutFields(filer);
    (void)filer->writeInt32(mId);
    (void)filer->writeInt32(mCellClass);
    (void)filer->writeString(mName);
    return filer->filerStatus();
}

// The table format part comes first, as in zsfOutFields, and its fields vary in length. Reading
// the id before it would take the kind for the id.
Tarn::ErrorStatus KoCellStyle::zsfInFields(KoDbZsfFiler* filer)
{
    (void)KoTableFormat::zsfInFields(filer);
    (void)filer->readInt32(&mId);
    (void)filer->readInt32(&mCellClass);
    (void)filer->readString(mName);
    return filer->filerStatus();
}

// Produces two records side by side, not one inside the other: the complete table format, then the
// cell style's own fields.
Tarn::ErrorStatus KoCellStyle::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)KoTableFormat::ztxOutFields(filer);
    (void)filer->writeString(record::kBegin, u"CELLSTYLE_BEGIN");
    (void)filer->writeInt32(cellStyle::kId, mId);
    (void)filer->writeInt32(cellStyle::kCellClass, mCellClass);
    (void)filer->writeString(cellStyle::kName, mName);
    (void)filer->writeString(record::kEnd, u"CELLSTYLE_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCellStyle::ztxInFields(KoDbZtxFiler* filer)
{
    // Stops here on failure, because the second record can only be found once the first has been
    // read to its end. The id, class and name then stay as they were.
    if (const Tarn::ErrorStatus status = KoTableFormat::ztxInFields(filer); status != Tarn::eOk)
        return status;
    return readRecord(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case cellStyle::kId: mId = item.resval.rlong; return true;
        case cellStyle::kCellClass: mCellClass = item.resval.rlong; return true;
        case cellStyle::kName: mName = textOf(item); return true;
        default: return false;
        }
    });
}
