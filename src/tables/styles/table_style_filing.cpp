#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/styles/table_style_imp.h"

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
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    return filer->zsfVersion(version, maintenance) == Tarn::eOk ? version : KoDb::kZsfCurrent;
}

// The whole cell style, for copies and undo.
void writeCellStyle(KoDbZsfFiler* filer, const TableCellStyle& cell)
{
    (void)filer->writeString(cell.name);
    (void)filer->writeInt32(cell.cellClass);
    (void)filer->writeHardPointerId(cell.textStyle);
    (void)filer->writeDouble(cell.textHeight);
    (void)filer->writeInt32(cell.alignment);
    (void)cell.color.zsfOut(filer);
    (void)cell.backgroundColor.zsfOut(filer);
    for (const TableGridLine& line : cell.grid) {
        (void)filer->writeInt32(line.weight);
        (void)filer->writeBool(line.visible);
        (void)line.color.zsfOut(filer);
        (void)filer->writeInt32(line.lineStyle);
        (void)filer->writeHardPointerId(line.linetype);
        (void)filer->writeDouble(line.doubleLineSpacing);
    }
    (void)filer->writeInt32(cell.dataType);
    (void)filer->writeInt32(cell.unitType);
    (void)filer->writeString(cell.format);
    for (const double margin : cell.margins)
        (void)filer->writeDouble(margin);
    (void)filer->writeBool(cell.mergeAll);
    (void)filer->writeDouble(cell.rotation);
    (void)filer->writeDouble(cell.scale);
    (void)filer->writeInt32(cell.contentLayout);
}

void readCellStyle(KoDbZsfFiler* filer, TableCellStyle& cell)
{
    KoDbHardPointerId id;
    (void)filer->readString(cell.name);
    (void)filer->readInt32(&cell.cellClass);
    (void)filer->readHardPointerId(&id);
    cell.textStyle = id;
    (void)filer->readDouble(&cell.textHeight);
    (void)filer->readInt32(&cell.alignment);
    (void)cell.color.zsfIn(filer);
    (void)cell.backgroundColor.zsfIn(filer);
    for (TableGridLine& line : cell.grid) {
        (void)filer->readInt32(&line.weight);
        (void)filer->readBool(&line.visible);
        (void)line.color.zsfIn(filer);
        (void)filer->readInt32(&line.lineStyle);
        (void)filer->readHardPointerId(&id);
        line.linetype = id;
        (void)filer->readDouble(&line.doubleLineSpacing);
    }
    (void)filer->readInt32(&cell.dataType);
    (void)filer->readInt32(&cell.unitType);
    (void)filer->readString(cell.format);
    for (double& margin : cell.margins)
        (void)filer->readDouble(&margin);
    (void)filer->readBool(&cell.mergeAll);
    (void)filer->readDouble(&cell.rotation);
    (void)filer->readDouble(&cell.scale);
    (void)filer->readInt32(&cell.contentLayout);
}

void writeRow(KoDbZsfFiler* filer, const TableCellStyle& cell, std::int32_t version)
{
    (void)filer->writeHardPointerId(cell.textStyle);
    (void)filer->writeDouble(cell.textHeight);
    (void)filer->writeInt16(static_cast<std::int16_t>(cell.alignment));
    (void)cell.color.zsfOutAsTrueColor(filer);
    const bool filled = !cell.backgroundColor.isNone();
    (void)(filled ? cell.backgroundColor : substituteBackground()).zsfOutAsTrueColor(filer);
    (void)filer->writeBool(filled);
    for (const TableGridLine& line : cell.grid) {
        (void)filer->writeInt16(static_cast<std::int16_t>(line.weight));
        (void)filer->writeBool(line.visible);
        (void)line.color.zsfOutAsTrueColor(filer);
    }
    if (version > 25) {
        (void)filer->writeUInt32(static_cast<std::uint32_t>(cell.dataType));
        (void)filer->writeUInt32(static_cast<std::uint32_t>(cell.unitType));
        (void)filer->writeString(cell.format);
    }
}

void readRow(KoDbZsfFiler* filer, TableCellStyle& cell, std::int32_t version)
{
    KoDbHardPointerId id;
    std::int16_t i16 = 0;
    bool flag = false;
    (void)filer->readHardPointerId(&id);
    cell.textStyle = id;
    (void)filer->readDouble(&cell.textHeight);
    (void)filer->readInt16(&i16);
    cell.alignment = i16;
    (void)cell.color.zsfInAsTrueColor(filer);
    (void)cell.backgroundColor.zsfInAsTrueColor(filer);
    (void)filer->readBool(&flag);
    if (!flag)
        (void)cell.backgroundColor.setColorMethod(KoCmEntityColor::kNone);
    for (TableGridLine& line : cell.grid) {
        (void)filer->readInt16(&i16);
        line.weight = i16;
        (void)filer->readBool(&line.visible);
        (void)line.color.zsfInAsTrueColor(filer);
    }
    if (version > 25) {
        std::uint32_t value = 0;
        (void)filer->readUInt32(&value);
        cell.dataType = static_cast<std::int32_t>(value);
        (void)filer->readUInt32(&value);
        cell.unitType = static_cast<std::int32_t>(value);
        (void)filer->readString(cell.format);
    } else {
        // TODO(operations/composition): take the data types and formats of an older file back from the round-trip
        // section "TARN_ROUNDTRIP_PRE2007_TABLESTYLE", and the named cell styles and the template from the
        // style's extension dictionary.
        cell.dataType = 4;
        cell.unitType = 0;
    }
}

} // namespace

Tarn::ErrorStatus KoDbTableStyle::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpTableStyle* imp = impOf(this);
    const char16_t* text = imp->description ? imp->description->kwszPtr() : u"";
    if (filer->filerType() != KoDb::kFileFiler) {
        (void)filer->writeString(text);
        (void)filer->writeInt32(static_cast<std::int32_t>(imp->flags));
        (void)filer->writeInt32(imp->nextCellStyleId);
        (void)filer->writeHardOwnershipId(imp->templateId);
        (void)filer->writeInt32(imp->flowDirection);
        writeCellStyle(filer, imp->tableCellStyle);
        (void)filer->writeUInt32(static_cast<std::uint32_t>(imp->cellStyles.size()));
        for (const auto& [id, cell] : imp->cellStyles) {
            (void)filer->writeInt32(id);
            writeCellStyle(filer, cell);
        }
        // Copies and undo keep the two switches that the file layout keeps too.
        (void)filer->writeBool(imp->titleSuppressed);
        (void)filer->writeBool(imp->headerSuppressed);
        return filer->filerStatus();
    }
    const std::int32_t version = versionOf(filer);
    (void)filer->writeString(text);
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->flowDirection));
    (void)filer->writeUInt16(static_cast<std::uint16_t>(imp->flags));
    (void)filer->writeDouble(horzCellMargin());
    (void)filer->writeDouble(vertCellMargin());
    (void)filer->writeBool(imp->titleSuppressed);
    (void)filer->writeBool(imp->headerSuppressed);
    for (const std::int32_t id : kRowOrder)
        if (auto found = imp->cellStyles.find(id); found != imp->cellStyles.end())
            writeRow(filer, found->second, version);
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
        (void)filer->readInt32(&imp->flowDirection);
        readCellStyle(filer, imp->tableCellStyle);
        std::uint32_t count = 0;
        (void)filer->readUInt32(&count);
        std::map<std::int32_t, TableCellStyle> registry;
        for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
            std::int32_t id = 0;
            (void)filer->readInt32(&id);
            TableCellStyle cell;
            cell.id = id;
            readCellStyle(filer, cell);
            registry[id] = cell;
        }
        imp->cellStyles = std::move(registry);
        (void)filer->readBool(&imp->titleSuppressed);
        (void)filer->readBool(&imp->headerSuppressed);
    } else {
        const std::int32_t version = versionOf(filer);
        std::int16_t direction = 0;
        std::uint16_t flags = 0;
        double margin = 0.0;
        (void)filer->readString(text);
        (void)filer->readInt16(&direction);
        (void)setFlowDirection(direction);
        (void)filer->readUInt16(&flags);
        imp->flags = flags;
        (void)filer->readDouble(&margin);
        (void)setHorzCellMargin(margin);
        (void)filer->readDouble(&margin);
        (void)setVertCellMargin(margin);
        (void)filer->readBool(&imp->titleSuppressed);
        (void)filer->readBool(&imp->headerSuppressed);
        for (const std::int32_t id : kRowOrder)
            if (auto found = imp->cellStyles.find(id); found != imp->cellStyles.end())
                readRow(filer, found->second, version);
        imp->flags = flags;
    }
    if (text.isEmpty())
        imp->description.reset();
    else
        imp->description = text;
    return filer->filerStatus();
}

namespace {

void writeExchangeColor(KoDbZtxFiler* filer, const KoCmColor& color, std::int16_t indexGroup, int offset,
                        std::int32_t version)
{
    if (version >= 25)
        (void)color.ztxOut(filer, offset);
    else
        (void)filer->writeInt16(indexGroup, static_cast<std::int16_t>(color.colorIndex()));
}

void writeExchangeRow(KoDbZtxFiler* filer, const TableCellStyle& cell, std::int32_t version)
{
    KoDbObjectPointer<KoDbSymbolTableRecord> textStyle(cell.textStyle, KoDb::kForRead);
    const char16_t* name = nullptr;
    if (textStyle.status() == Tarn::eOk && textStyle->getName(name) == Tarn::eOk && name)
        (void)filer->writeString(7, name);
    (void)filer->writeDouble(140, cell.textHeight);
    (void)filer->writeInt16(170, static_cast<std::int16_t>(cell.alignment));
    const bool filled = !cell.backgroundColor.isNone();
    writeExchangeColor(filer, cell.color, 62, 0, version);
    writeExchangeColor(filer, filled ? cell.backgroundColor : substituteBackground(), 63, 1, version);
    (void)filer->writeBool(283, filled);
    if (version >= 26) {
        (void)filer->writeInt32(90, cell.dataType);
        (void)filer->writeInt32(91, cell.unitType);
        (void)filer->writeString(1, cell.format);
    }
    for (int i = 0; i < 6; ++i) {
        const TableGridLine& line = cell.grid[static_cast<std::size_t>(i)];
        (void)filer->writeInt16(static_cast<std::int16_t>(274 + i), static_cast<std::int16_t>(line.weight));
        (void)filer->writeBool(static_cast<std::int16_t>(284 + i), line.visible);
        writeExchangeColor(filer, line.color, static_cast<std::int16_t>(64 + i), 2 + i, version);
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
    (void)filer->writeString(100, u"KoDbTableStyle");
    (void)filer->writeString(3, imp->description ? imp->description->kwszPtr() : u"");
    (void)filer->writeInt16(70, static_cast<std::int16_t>(imp->flowDirection));
    (void)filer->writeInt16(71, static_cast<std::int16_t>(imp->flags));
    (void)filer->writeDouble(40, horzCellMargin(), 16);
    (void)filer->writeDouble(41, vertCellMargin(), 16);
    (void)filer->writeBool(280, imp->titleSuppressed);
    (void)filer->writeBool(281, imp->headerSuppressed);
    for (const std::int32_t id : kRowOrder)
        if (auto found = imp->cellStyles.find(id); found != imp->cellStyles.end())
            writeExchangeRow(filer, found->second, version);
    return filer->filerStatus();
}

namespace {

// Reads one row group, from its group 7 to the next group 7 or a group it does not know.
void readExchangeRow(KoDbZtxFiler* filer, KoDbDatabase* database, TableCellStyle& cell, std::int32_t version)
{
    bool filled = true;
    bool started = false;
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const std::int16_t code = item.restype;
        const KoResbufValue& value = item.resval;
        if (code == 7) {
            if (started) {
                (void)filer->pushBackItem();
                break;
            }
            started = true;
            KoDbTextStyleTable* styles = nullptr;
            if (database && value.rstring && database->getSymbolTable(styles, KoDb::kForRead) == Tarn::eOk) {
                KoDbObjectId id;
                if (styles->getAt(value.rstring, id) == Tarn::eOk)
                    cell.textStyle = id;
                (void)styles->close();
            }
        } else if (code == 140) {
            cell.textHeight = value.rreal;
        } else if (code == 170) {
            cell.alignment = value.rint;
        } else if (code >= 62 && code <= 69) {
            KoCmColor color;
            if (version >= 25) {
                (void)filer->pushBackItem();
                (void)color.ztxIn(filer, code - 62);
            } else {
                (void)color.setColorIndex(static_cast<std::uint16_t>(value.rint));
            }
            if (code == 62)
                cell.color = color;
            else if (code == 63)
                cell.backgroundColor = color;
            else
                cell.grid[static_cast<std::size_t>(code - 64)].color = color;
        } else if (code >= 274 && code <= 279) {
            cell.grid[static_cast<std::size_t>(code - 274)].weight = value.rint;
        } else if (code >= 284 && code <= 289) {
            cell.grid[static_cast<std::size_t>(code - 284)].visible = value.rint != 0;
        } else if (code == 283) {
            filled = value.rint != 0;
        } else if (code == 90) {
            cell.dataType = value.rlong;
        } else if (code == 91) {
            cell.unitType = value.rlong;
        } else if (code == 1) {
            cell.format = value.rstring ? value.rstring : u"";
        } else {
            (void)filer->pushBackItem();
            break;
        }
    }
    if (!filled)
        (void)cell.backgroundColor.setColorMethod(KoCmEntityColor::kNone);
}

} // namespace

Tarn::ErrorStatus KoDbTableStyle::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbTableStyle"))
        return filer->filerStatus();
    KoDbImpTableStyle* imp = impOf(this);
    const std::int32_t version = versionOf(filer);
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        switch (item.restype) {
        case 3: (void)setDescription(value.rstring); break;
        case 40: (void)setHorzCellMargin(value.rreal); break;
        case 41: (void)setVertCellMargin(value.rreal); break;
        case 70: (void)setFlowDirection(value.rint); break;
        case 71: imp->flags = static_cast<std::uint16_t>(value.rint); break;
        case 280: imp->titleSuppressed = value.rint != 0; break;
        case 281: imp->headerSuppressed = value.rint != 0; break;
        case 7:
            (void)filer->pushBackItem();
            for (const std::int32_t id : kRowOrder)
                if (auto found = imp->cellStyles.find(id); found != imp->cellStyles.end())
                    readExchangeRow(filer, filer->database(), found->second, version);
            break;
        default: break;
        }
    }
    if (version < 26)
        for (auto& [id, cell] : imp->cellStyles) {
            cell.dataType = 4;
            cell.unitType = 0;
        }
    return Tarn::eOk;
}
