#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/storage/container/format_versions.h>
#include <kodb/tables/styles/table_format.h>

#include "tables/styles/table_format_imp.h"

namespace {

// Exchange files carry whole colours from this version on, colour indexes before.
constexpr std::int32_t kNewColorVersion = KoDb::kZsf2007;

bool newColors(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    return filer->zsfVersion(version, maintenance) != Tarn::eOk || version >= kNewColorVersion;
}

KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

KoString textOf(const resbuf& item)
{
    return item.resval.rstring ? KoString(item.resval.rstring) : KoString();
}

void writeColor(KoDbZtxFiler* filer, const KoCmColor& color, bool whole)
{
    if (whole)
        (void)color.ztxOut(filer, 0);
    else
        (void)filer->writeInt16(62, static_cast<std::int16_t>(color.colorIndex()));
}

// Group 62 of a colour: the whole colour through its own reader in new files, an index in old ones.
void readColor(KoDbZtxFiler* filer, const resbuf& item, KoCmColor& color, bool whole)
{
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
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus();
    if (item.restype != 1)
        return Tarn::eInvalidZtxCode;
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype == 309)
            break;
        if (!take(item)) {
            (void)filer->pushBackItem();
            break;
        }
    }
    return filer->filerStatus();
}

std::uint32_t unsignedOf(const resbuf& item)
{
    return static_cast<std::uint32_t>(item.resval.rlong);
}

} // namespace

// Cell margins

Tarn::ErrorStatus KoCellMargin::zsfOutFields(KoDbZsfFiler* filer) const
{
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
    (void)filer->writeString(1, u"CELLMARGIN_BEGIN");
    for (const double value : values)
        (void)filer->writeDouble(40, value);
    (void)filer->writeString(309, u"CELLMARGIN_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCellMargin::ztxInFields(KoDbZtxFiler* filer)
{
    std::size_t next = 0;
    const Tarn::ErrorStatus status = readRecord(filer, [&](const resbuf& item) {
        if (item.restype != 40)
            return false;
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

Tarn::ErrorStatus KoGridFormat::zsfInFields(KoDbZsfFiler* filer)
{
    std::int32_t mask = 0;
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

Tarn::ErrorStatus KoGridFormat::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(1, u"GRIDFORMAT_BEGIN");
    (void)filer->writeInt32(90, static_cast<std::int32_t>(overrideMask));
    (void)filer->writeInt32(91, lineStyle);
    writeColor(filer, color, newColors(filer));
    (void)filer->writeInt32(92, lineWeight);
    (void)filer->writeObjectId(340, linetype);
    (void)filer->writeInt32(93, visibility);
    (void)filer->writeDouble(40, doubleLineSpacing);
    (void)filer->writeString(309, u"GRIDFORMAT_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoGridFormat::ztxInFields(KoDbZtxFiler* filer)
{
    const bool whole = newColors(filer);
    return readRecord(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case 90: overrideMask = unsignedOf(item); return true;
        case 91: lineStyle = item.resval.rlong; return true;
        case 92: lineWeight = item.resval.rlong; return true;
        case 93: visibility = item.resval.rlong; return true;
        case 40: doubleLineSpacing = item.resval.rreal; return true;
        case 340: linetype = idOf(item); return true;
        case 62: readColor(filer, item, color, whole); return true;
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

Tarn::ErrorStatus KoContentFormat::zsfInFields(KoDbZsfFiler* filer)
{
    std::int32_t value = 0;
    KoDbHardPointerId id;
    (void)filer->readInt32(&value);
    overrideMask = static_cast<std::uint32_t>(value);
    (void)filer->readInt32(&value);
    switches = static_cast<std::uint32_t>(value);
    (void)filer->readInt32(&value);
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

Tarn::ErrorStatus KoContentFormat::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(1, u"CONTENTFORMAT_BEGIN");
    (void)filer->writeInt32(90, static_cast<std::int32_t>(overrideMask));
    (void)filer->writeInt32(91, static_cast<std::int32_t>(switches));
    (void)filer->writeInt32(92, static_cast<std::int32_t>(dataType));
    (void)filer->writeInt32(93, static_cast<std::int32_t>(unitType));
    (void)filer->writeString(300, format);
    (void)filer->writeDouble(40, rotation);
    (void)filer->writeDouble(140, scale);
    (void)filer->writeInt32(94, alignment);
    writeColor(filer, color, newColors(filer));
    (void)filer->writeObjectId(340, textStyle);
    (void)filer->writeDouble(144, textHeight);
    (void)filer->writeString(309, u"CONTENTFORMAT_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoContentFormat::ztxInFields(KoDbZtxFiler* filer)
{
    const bool whole = newColors(filer);
    return readRecord(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case 90: overrideMask = unsignedOf(item); return true;
        case 91: switches = unsignedOf(item); return true;
        case 92: dataType = static_cast<KoValue::DataType>(unsignedOf(item)); return true;
        case 93: unitType = static_cast<KoValue::UnitType>(unsignedOf(item)); return true;
        case 300: format = textOf(item); return true;
        case 40: rotation = item.resval.rreal; return true;
        case 140: scale = item.resval.rreal; return true;
        case 94: alignment = item.resval.rlong; return true;
        case 62: readColor(filer, item, color, whole); return true;
        case 340: textStyle = idOf(item); return true;
        case 144: textHeight = item.resval.rreal; return true;
        default: return false;
        }
    });
}

// Table formats

Tarn::ErrorStatus KoTableFormat::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(mKind);
    (void)filer->writeInt16(mData ? 1 : 0);
    if (!mData)
        return filer->filerStatus();
    const KoTableFormatData& data = *mData;
    (void)filer->writeInt32(static_cast<std::int32_t>(data.overrideMask));
    (void)filer->writeInt32(static_cast<std::int32_t>(data.switches));
    (void)data.backgroundColor.zsfOutAsTrueColor(filer);
    (void)filer->writeInt32(data.contentLayout);
    (void)data.content.zsfOutFields(filer);
    (void)filer->writeInt16(data.margins ? 1 : 0);
    if (data.margins)
        (void)data.margins->zsfOutFields(filer);
    std::int32_t count = 0;
    for (const auto& [type, grid] : data.gridFormats)
        if ((data.gridTypes & type) != 0)
            ++count;
    (void)filer->writeInt32(count);
    for (const auto& [type, grid] : data.gridFormats) {
        if ((data.gridTypes & type) == 0)
            continue;
        (void)filer->writeInt32(static_cast<std::int32_t>(type));
        (void)grid->zsfOutFields(filer);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoTableFormat::zsfInFields(KoDbZsfFiler* filer)
{
    std::int16_t flag = 0;
    (void)filer->readInt32(&mKind);
    (void)filer->readInt16(&flag);
    mData.reset();
    if (flag == 0 || filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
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
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    // Each grid format takes dozens of bytes: a count beyond the data ends with the filer's error.
    for (std::int32_t n = 0; n < count && filer->filerStatus() == Tarn::eOk; ++n) {
        std::int32_t type = 0;
        (void)filer->readInt32(&type);
        KoGridFormat grid;
        if (grid.zsfInFields(filer) != Tarn::eOk)
            break;
        ownGrid(static_cast<std::uint32_t>(type)) = grid;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoTableFormat::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(1, u"TABLEFORMAT_BEGIN");
    (void)filer->writeInt32(90, mKind);
    (void)filer->writeInt16(170, mData ? 1 : 0);
    if (mData) {
        const KoTableFormatData& data = *mData;
        (void)filer->writeInt32(91, static_cast<std::int32_t>(data.overrideMask));
        (void)filer->writeInt32(92, static_cast<std::int32_t>(data.switches));
        writeColor(filer, data.backgroundColor, newColors(filer));
        (void)filer->writeInt32(93, data.contentLayout);
        (void)filer->writeString(300, u"CONTENTFORMAT");
        (void)data.content.ztxOutFields(filer);
        (void)filer->writeInt16(171, data.margins ? 1 : 0);
        if (data.margins) {
            (void)filer->writeString(301, u"MARGIN");
            (void)data.margins->ztxOutFields(filer);
        }
        std::int32_t count = 0;
        for (const auto& [type, grid] : data.gridFormats)
            if ((data.gridTypes & type) != 0)
                ++count;
        (void)filer->writeInt32(94, count);
        for (const auto& [type, grid] : data.gridFormats) {
            if ((data.gridTypes & type) == 0)
                continue;
            (void)filer->writeInt32(95, static_cast<std::int32_t>(type));
            (void)filer->writeString(302, u"GRIDFORMAT");
            (void)grid->ztxOutFields(filer);
        }
    }
    (void)filer->writeString(309, u"TABLEFORMAT_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoTableFormat::ztxInFields(KoDbZtxFiler* filer)
{
    const bool whole = newColors(filer);
    auto data = std::make_unique<KoTableFormatData>();
    data->margins = std::make_unique<KoCellMargin>();
    bool hasRecord = false;
    bool hasMargins = false;
    std::uint32_t gridType = 0;
    const Tarn::ErrorStatus status = readRecord(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case 90: mKind = item.resval.rlong; return true;
        case 91: data->overrideMask = unsignedOf(item); return true;
        case 92: data->switches = unsignedOf(item); return true;
        case 93: data->contentLayout = item.resval.rlong; return true;
        case 94: return true;
        case 170: hasRecord = item.resval.rint != 0; return true;
        case 171: hasMargins = item.resval.rint != 0; return true;
        case 62: readColor(filer, item, data->backgroundColor, whole); return true;
        case 300: return data->content.ztxInFields(filer) == Tarn::eOk;
        case 301: return data->margins->ztxInFields(filer) == Tarn::eOk;
        case 95: gridType = unsignedOf(item); return true;
        case 302: {
            KoGridFormat grid;
            const bool read = grid.ztxInFields(filer) == Tarn::eOk;
            std::unique_ptr<KoGridFormat>& slot = data->gridFormats[gridType];
            slot = std::make_unique<KoGridFormat>(grid);
            data->gridTypes |= gridType;
            gridType = 0;
            return read;
        }
        default: return false;
        }
    });
    if (!hasMargins)
        data->margins.reset();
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

Tarn::ErrorStatus KoCellStyle::zsfInFields(KoDbZsfFiler* filer)
{
    (void)KoTableFormat::zsfInFields(filer);
    (void)filer->readInt32(&mId);
    (void)filer->readInt32(&mCellClass);
    (void)filer->readString(mName);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCellStyle::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)KoTableFormat::ztxOutFields(filer);
    (void)filer->writeString(1, u"CELLSTYLE_BEGIN");
    (void)filer->writeInt32(90, mId);
    (void)filer->writeInt32(91, mCellClass);
    (void)filer->writeString(300, mName);
    (void)filer->writeString(309, u"CELLSTYLE_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCellStyle::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoTableFormat::ztxInFields(filer); status != Tarn::eOk)
        return status;
    return readRecord(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case 90: mId = item.resval.rlong; return true;
        case 91: mCellClass = item.resval.rlong; return true;
        case 300: mName = textOf(item); return true;
        default: return false;
        }
    });
}
