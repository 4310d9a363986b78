// The rows of lookup tables and the filing of their column descriptions.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/variant_conversion.h>

#include "parametric/dynblocks/actions/lookup_rows.h"
#include "parametric/dynblocks/elements/element_filing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace kodb::dynblocks {

namespace {

// The leading part of a wide text that a number can be made of, as plain characters.
std::string numberPrefix(const char16_t* text)
{
    std::string narrow;
    for (const char16_t* at = text; at && *at; ++at) {
        if (*at > 0x7f)
            break;
        narrow += static_cast<char>(*at);
    }
    return narrow;
}

// The number parser of tables: 0 for an empty text, else the text's leading number.
double leadingNumber(const KoString& text)
{
    const std::string narrow = numberPrefix(text.kwszPtr());
    return narrow.empty() ? 0.0 : std::strtod(narrow.c_str(), nullptr);
}

std::int64_t leadingInteger(const char16_t* text)
{
    const std::string narrow = numberPrefix(text);
    return narrow.empty() ? 0 : std::strtoll(narrow.c_str(), nullptr, 10);
}

bool isEmptyCell(const KoDbEvalVariant& cell)
{
    if (cell.type() == KoDbEvalVariant::kNone)
        return true;
    return cell.type() == KoDbEvalVariant::kText && (!cell.text() || !*cell.text());
}

std::uint32_t rowsOf(const LookupCells& cells, const LookupColumns& columns)
{
    return columns.empty() ? 0 : static_cast<std::uint32_t>(cells.size() / columns.size());
}

const KoDbEvalVariant& cellAt(const LookupCells& cells, const LookupColumns& columns, std::uint32_t row,
                              std::uint32_t column)
{
    return cells[static_cast<std::size_t>(row) * columns.size() + column];
}

bool rowsEqualOverInputs(const LookupCells& cells, const LookupColumns& columns, std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t rows = rowsOf(cells, columns);
    if (a >= rows || b >= rows)
        return false;
    for (std::uint32_t c = 0; c < columns.size(); ++c) {
        if (columns[c]->isOutputColumn())
            continue;
        const KoDbEvalVariant other(cellText(cellAt(cells, columns, b, c)).kwszPtr());
        if (!cellMatches(columns[c]->propertyType(), cellText(cellAt(cells, columns, a, c)), other))
            return false;
    }
    return true;
}

} // namespace

KoString cellText(const KoDbEvalVariant& cell)
{
    switch (cell.type()) {
    case KoDbEvalVariant::kText: return KoString(cell.text());
    case KoDbEvalVariant::kReal: {
        KoString text;
        KoDbLookupInterval::doubleToString(cell.real(), text);
        return text;
    }
    case KoDbEvalVariant::kInt16:
    case KoDbEvalVariant::kInt32: {
        const std::string digits = std::to_string(cell.type() == KoDbEvalVariant::kInt16 ? cell.int16() : cell.int32());
        return KoString(digits.c_str());
    }
    default: return KoString();
    }
}

bool cellMatches(KoDbEvalVariant::Type type, const KoString& cell, const KoDbEvalVariant& value)
{
    if (type == KoDbEvalVariant::kNone || value.type() == KoDbEvalVariant::kNone)
        return false;
    switch (type) {
    case KoDbEvalVariant::kText: return cell.compareNoCase(cellText(value)) == 0;
    case KoDbEvalVariant::kReal: {
        KoDbLookupRange range;
        if (!range.FromString(cell, leadingNumber))
            return false;
        KoDbLookupRange other;
        if (value.type() == KoDbEvalVariant::kReal)
            other.SetToSingleNumber(value.real());
        else if (!other.FromString(cellText(value), leadingNumber))
            return false;
        return !(range * other).IsEmpty();
    }
    case KoDbEvalVariant::kInt16:
    case KoDbEvalVariant::kInt32: {
        const std::int64_t own = leadingInteger(cell.kwszPtr());
        std::int64_t given = 0;
        if (value.type() == KoDbEvalVariant::kInt16 && type == KoDbEvalVariant::kInt16)
            given = value.int16();
        else if (value.type() == KoDbEvalVariant::kInt32 && type == KoDbEvalVariant::kInt32)
            given = value.int32();
        else
            given = leadingInteger(cellText(value).kwszPtr());
        return own == given;
    }
    default: return false;
    }
}

bool nullsInInputColumns(const LookupCells& cells, const LookupColumns& columns, LookupPair* pair)
{
    const std::uint32_t rows = rowsOf(cells, columns);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns.size(); ++c)
            if (isEmptyCell(cellAt(cells, columns, r, c))) {
                if (pair)
                    *pair = {r, c};
                return true;
            }
    return false;
}

bool duplicateCellsInLookupColumn(const LookupCells& cells, const LookupColumns& columns, std::uint32_t column,
                                  LookupPair* pair)
{
    if (column >= columns.size() || !columns[column]->isOutputColumn())
        return false;
    const std::uint32_t rows = rowsOf(cells, columns);
    for (std::uint32_t i = 0; i < rows; ++i)
        for (std::uint32_t j = i + 1; j < rows; ++j)
            if (cellText(cellAt(cells, columns, i, column))
                    .compareNoCase(cellText(cellAt(cells, columns, j, column))) == 0) {
                if (pair)
                    *pair = {i, j};
                return true;
            }
    return false;
}

bool duplicateRowsOverInputColumns(const LookupCells& cells, const LookupColumns& columns, LookupPair* pair)
{
    bool anyInput = false;
    for (const KoDbLookupColumnDesc* column : columns)
        anyInput |= !column->isOutputColumn();
    const std::uint32_t rows = rowsOf(cells, columns);
    if (!anyInput || rows < 2)
        return false;
    for (std::uint32_t i = 0; i < rows; ++i)
        for (std::uint32_t j = i + 1; j < rows; ++j)
            if (rowsEqualOverInputs(cells, columns, i, j)) {
                if (pair)
                    *pair = {i, j};
                return true;
            }
    return false;
}

bool nonSingletonRangeInInputColumns(const LookupCells& cells, const LookupColumns& columns, LookupPair* pair)
{
    const std::uint32_t rows = rowsOf(cells, columns);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns.size(); ++c) {
            if (columns[c]->isOutputColumn())
                continue;
            const KoDbEvalVariant& cell = cellAt(cells, columns, r, c);
            bool faulty = isEmptyCell(cell);
            if (!faulty && columns[c]->propertyType() == KoDbEvalVariant::kReal) {
                KoDbLookupRange range;
                faulty = !range.FromString(cellText(cell), leadingNumber) || !range.IsSingleNumber();
            }
            if (faulty) {
                if (pair)
                    *pair = {r, c};
                return true;
            }
        }
    return false;
}

Tarn::ErrorStatus setColumnValue(KoDbLookupColumnDesc& column, const KoDbEvalVariant& value)
{
    KoDbEvalVariant converted;
    const auto from = value.type();
    switch (column.propertyType()) {
    case KoDbEvalVariant::kText:
        if (from == KoDbEvalVariant::kText) {
            converted = value.text();
        } else if (from == KoDbEvalVariant::kReal) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%f", value.real());
            converted = KoString(buffer).kwszPtr();
        } else if (from == KoDbEvalVariant::kInt16 || from == KoDbEvalVariant::kInt32) {
            converted = cellText(value).kwszPtr();
        } else {
            return Tarn::eInvalidInput;
        }
        break;
    case KoDbEvalVariant::kReal:
        if (from == KoDbEvalVariant::kText && value.text())
            converted = leadingNumber(KoString(value.text()));
        else if (from == KoDbEvalVariant::kReal)
            converted = value.real();
        else if (from == KoDbEvalVariant::kInt16)
            converted = static_cast<double>(value.int16());
        else if (from == KoDbEvalVariant::kInt32)
            converted = static_cast<double>(value.int32());
        else
            return Tarn::eInvalidInput;
        break;
    case KoDbEvalVariant::kInt16:
        if (from == KoDbEvalVariant::kText && value.text())
            converted = static_cast<std::int16_t>(leadingInteger(value.text()));
        else if (from == KoDbEvalVariant::kReal && std::isfinite(value.real()) && std::fabs(value.real()) < 32768.0)
            converted = static_cast<std::int16_t>(std::trunc(value.real()));
        else if (from == KoDbEvalVariant::kInt16)
            converted = value.int16();
        else if (from == KoDbEvalVariant::kInt32)
            converted = static_cast<std::int16_t>(value.int32());
        else
            return Tarn::eInvalidInput;
        break;
    default: return Tarn::eInvalidInput;
    }
    column.setCurrentValue(converted);
    return Tarn::eOk;
}

// Filing of column descriptions

namespace {

enum ColumnGroup : std::int16_t {
    kGroupConnectable = 94,
    kGroupType = 95,
    kGroupUnits = 96,
    kGroupOutput = 282,
    kGroupOutputOld = 292,
    kGroupUnmatched = 305,
    kGroupInvertible = 281,
    kGroupInvertibleOld = 291,
    kGroupConnection = 304,
    kGroupCell = 302,
    kGroupColumnStart = 303,
};

KoDbEvalVariant::Type fixedType(std::int32_t type)
{
    (void)kodbFixKoDbEvalVariantType(type);
    return static_cast<KoDbEvalVariant::Type>(type);
}

} // namespace

void writeColumn(KoDbZsfFiler* filer, const KoDbLookupColumnDesc& column)
{
    (void)filer->writeUInt32(column.connectableId());
    (void)filer->writeUInt32(static_cast<std::uint32_t>(static_cast<std::int32_t>(column.propertyType())));
    (void)filer->writeUInt32(static_cast<std::uint32_t>(column.propertyUnits()));
    (void)filer->writeBool(column.isOutputColumn());
    (void)filer->writeString(column.unmatchedValue());
    (void)filer->writeBool(column.isInvertible());
    (void)filer->writeString(column.connectionName());
}

Tarn::ErrorStatus readColumn(KoDbZsfFiler* filer, KoDbLookupColumnDesc& column)
{
    std::uint32_t nodeId = 0;
    std::int32_t type = 0;
    std::int32_t units = 0;
    bool output = false;
    bool invertible = false;
    KoString unmatched;
    KoString connection;
    (void)filer->readUInt32(&nodeId);
    (void)filer->readInt32(&type);
    (void)filer->readInt32(&units);
    (void)filer->readBool(&output);
    (void)filer->readString(unmatched);
    (void)filer->readBool(&invertible);
    if (filer->readString(connection) != Tarn::eOk)
        return filer->filerStatus();
    column.setConnectableId(nodeId);
    column.setPropertyType(fixedType(type));
    column.setPropertyUnits(static_cast<KoDbBlkParamPropertyDescriptor::UnitsType>(units));
    column.setIsOutputColumn(output);
    column.setUnmatchedValue(unmatched);
    column.setIsInvertible(invertible);
    column.setConnectionName(connection);
    column.setCurrentValue(KoDbEvalVariant());
    return Tarn::eOk;
}

void writeZtxColumn(KoDbZtxFiler* filer, const KoDbLookupColumnDesc& column)
{
    (void)filer->writeUInt32(kGroupConnectable, column.connectableId());
    (void)filer->writeUInt32(kGroupType, static_cast<std::uint32_t>(static_cast<std::int32_t>(column.propertyType())));
    (void)filer->writeUInt32(kGroupUnits, static_cast<std::uint32_t>(column.propertyUnits()));
    (void)filer->writeBool(kGroupOutput, column.isOutputColumn());
    (void)filer->writeString(kGroupUnmatched, column.unmatchedValue());
    (void)filer->writeBool(kGroupInvertible, column.isInvertible());
    (void)filer->writeString(kGroupConnection, column.connectionName());
}

Tarn::ErrorStatus readZtxColumn(KoDbZtxFiler* filer, KoDbLookupColumnDesc& column)
{
    const auto text = [](const resbuf& item) { return KoString(item.resval.rstring ? item.resval.rstring : u""); };
    const auto output = [&](const resbuf& item) { column.setIsOutputColumn(item.resval.rint == 1); };
    const auto invertible = [&](const resbuf& item) { column.setIsInvertible(item.resval.rint == 1); };
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read = readZtxGroups(
        filer,
        {
            {kGroupConnectable, 1,
             [&](const resbuf& item) { column.setConnectableId(static_cast<std::uint32_t>(item.resval.rlong)); }},
            {kGroupType, 2, [&](const resbuf& item) { column.setPropertyType(fixedType(item.resval.rlong)); }},
            {kGroupUnits, 4,
             [&](const resbuf& item) {
                 column.setPropertyUnits(static_cast<KoDbBlkParamPropertyDescriptor::UnitsType>(item.resval.rlong));
             }},
            {kGroupOutput, 8, output},
            {kGroupOutputOld, 8, output},
            {kGroupUnmatched, 16, [&](const resbuf& item) { column.setUnmatchedValue(text(item)); }},
            {kGroupInvertible, 32, invertible},
            {kGroupInvertibleOld, 32, invertible},
            {kGroupConnection, 64, [&](const resbuf& item) { column.setConnectionName(text(item)); }},
        },
        met);
    if (read != Tarn::eOk)
        return read;
    column.setCurrentValue(KoDbEvalVariant());
    return checkRequired(filer, met,
                         {
                             {kGroupConnectable, 1, true},
                             {kGroupType, 2, true},
                             {kGroupUnits, 4, true},
                             {kGroupOutput, 8, true},
                             {kGroupUnmatched, 16, true},
                             {kGroupInvertible, 32, true},
                             {kGroupConnection, 64, true},
                         });
}

Tarn::ErrorStatus readZtxCells(KoDbZtxFiler* filer, bool countsRead, std::uint32_t rows, std::uint32_t columns,
                               LookupCells& cells)
{
    if (!countsRead) {
        (void)filer->pushBackItem();
        return Tarn::eBadZtxSequence;
    }
    const std::uint64_t count = static_cast<std::uint64_t>(rows) * columns;
    cells.clear();
    resbuf item{};
    for (std::uint64_t i = 0; i < count; ++i) {
        if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kGroupCell) {
            (void)filer->pushBackItem();
            return Tarn::eBadZtxSequence;
        }
        cells.emplace_back(item.resval.rstring ? item.resval.rstring : u"");
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus readZtxColumns(KoDbZtxFiler* filer, bool countRead, std::uint32_t columns,
                                 std::vector<std::unique_ptr<KoDbLookupColumnDesc>>& read)
{
    if (!countRead) {
        (void)filer->pushBackItem();
        return Tarn::eBadZtxSequence;
    }
    read.clear();
    resbuf item{};
    for (std::uint32_t c = 0; c < columns; ++c) {
        auto column = std::make_unique<KoDbLookupColumnDesc>();
        if (readZtxColumn(filer, *column) != Tarn::eOk)
            return Tarn::eBadZtxSequence;
        read.push_back(std::move(column));
        if (filer->atEndOfObject() || filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype != kGroupColumnStart) {
            (void)filer->pushBackItem();
            break;
        }
    }
    return Tarn::eOk;
}

} // namespace kodb::dynblocks
