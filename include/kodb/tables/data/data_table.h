#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoGePoint3d;
class KoGeVector3d;
class KoDbImpDataCell;
class KoDbImpDataColumn;
class KoDbImpDataTable;

/// One typed value of a data table. A read-out that does not fit the cell's type throws the status
/// Tarn::eWrongCellType by value; so does assigning an empty cell to another. Nothing else throws.
class KODB_API KoDbDataCell : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDataCell);

public:
    /// The type of a cell and of a column; stored in files.
    enum CellType : std::uint32_t {
        kCellUnknown = 0,
        kCellInt = 1,
        kCellDouble = 2,
        kCellString = 3,
        kCellPoint = 4,
        kCellObjectId = 5,
        kCellHardOwnershipId = 6,
        kCellSoftOwnershipId = 7,
        kCellHardPointerId = 8,
        kCellSoftPointerId = 9,
        kCellBool = 10,
        kCellVector = 11,
    };

    /// An empty cell (kCellUnknown).
    KoDbDataCell();
    KoDbDataCell(const KoDbDataCell& other);
    /// Takes the other's value; the other is left empty. Never throws.
    KoDbDataCell(KoDbDataCell&& other) noexcept;
    explicit KoDbDataCell(bool value);
    explicit KoDbDataCell(int value);
    explicit KoDbDataCell(double value);
    /// A null pointer gives a string cell that holds no string.
    explicit KoDbDataCell(const char16_t* value);
    explicit KoDbDataCell(const KoGePoint3d& value);
    explicit KoDbDataCell(const KoGeVector3d& value);
    explicit KoDbDataCell(const KoDbObjectId& value);
    explicit KoDbDataCell(const KoDbHardOwnershipId& value);
    explicit KoDbDataCell(const KoDbSoftOwnershipId& value);
    explicit KoDbDataCell(const KoDbHardPointerId& value);
    explicit KoDbDataCell(const KoDbSoftPointerId& value);
    ~KoDbDataCell() override;

    /// Frees the value: the cell becomes empty.
    virtual void init();

    virtual KoDbDataCell& operator=(const KoDbSoftPointerId& value);
    virtual KoDbDataCell& operator=(const KoDbHardPointerId& value);
    virtual KoDbDataCell& operator=(const KoDbSoftOwnershipId& value);
    virtual KoDbDataCell& operator=(const KoDbHardOwnershipId& value);
    virtual KoDbDataCell& operator=(const KoDbObjectId& value);
    virtual KoDbDataCell& operator=(const KoGeVector3d& value);
    virtual KoDbDataCell& operator=(const KoGePoint3d& value);
    /// A null pointer stores a string cell that holds no string.
    virtual KoDbDataCell& operator=(const char16_t* value);
    virtual KoDbDataCell& operator=(double value);
    virtual KoDbDataCell& operator=(int value);
    virtual KoDbDataCell& operator=(bool value);
    /// Takes the other's type and a copy of its value. An empty source leaves this cell empty and throws
    /// Tarn::eWrongCellType.
    virtual KoDbDataCell& operator=(const KoDbDataCell& other);
    /// Takes the other's value, which is left empty. Never throws.
    KoDbDataCell& operator=(KoDbDataCell&& other) noexcept;

    /// A boolean cell, or an integer cell holding 0 or 1.
    virtual operator bool() const;
    virtual operator int() const;
    /// A double cell, or an integer cell converted.
    virtual operator double() const;
    /// The string that the cell keeps, null when it holds none.
    virtual operator const char16_t*() const;
    virtual operator KoGePoint3d&();
    virtual operator KoGeVector3d&();
    /// The id of a cell of any id type.
    virtual operator KoDbObjectId&();
    virtual operator KoDbHardOwnershipId&();
    virtual operator KoDbSoftOwnershipId&();
    virtual operator KoDbHardPointerId&();
    virtual operator KoDbSoftPointerId&();

    /// Compares by this cell's type with the other's read-out of that type: a double cell equals an integer cell
    /// of its value, not the other way round. A string cell without a string equals only cells that hold no
    /// string or the empty string. Never throws.
    virtual bool operator==(const KoDbDataCell& other) const;
    virtual bool operator!=(const KoDbDataCell& other) const;
    virtual CellType type() const;

private:
    KoDbImpDataCell* mImp;
    friend class KoDbImpDataCell;
};

/// A named column of cells of one type. A column taken from a data table by pointer is the table's own; one
/// copied out is free of it.
class KODB_API KoDbDataColumn : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDataColumn);

public:
    /// Type kCellUnknown and the empty name.
    KoDbDataColumn();
    /// A null name gives the empty name.
    KoDbDataColumn(KoDbDataCell::CellType type, const char16_t* name);
    /// Type, name and cells; never the other's id index.
    KoDbDataColumn(const KoDbDataColumn& other);
    ~KoDbDataColumn() override;

    virtual std::uint32_t physicalLength() const;
    virtual std::uint32_t growLength() const;
    /// eInvalidInput unless n exceeds the cell count.
    virtual Tarn::ErrorStatus setPhysicalLength(std::uint32_t n);
    /// eInvalidInput for 0.
    virtual Tarn::ErrorStatus setGrowLength(std::uint32_t n);
    /// Takes the other's type, name and a copy of its cells, and drops this column's id index.
    virtual KoDbDataColumn& operator=(const KoDbDataColumn& other);
    /// eCannotChangeColumnType when the column is typed already and holds cells.
    virtual Tarn::ErrorStatus setColumnType(KoDbDataCell::CellType type);
    virtual KoDbDataCell::CellType columnType() const;
    /// eInvalidInput for null.
    virtual Tarn::ErrorStatus setColumnName(const char16_t* name);
    /// The name, owned by the column.
    virtual const char16_t* columnName() const;
    /// eInvalidIndex past the cells; else the cell is given a copy.
    virtual Tarn::ErrorStatus getCellAt(std::uint32_t index, KoDbDataCell& cell) const;
    /// eInvalidIndex past the cells; eWrongCellType for a cell of another type than the column's.
    virtual Tarn::ErrorStatus setCellAt(std::uint32_t index, const KoDbDataCell& cell);
    /// eWrongCellType for a cell of another type than the column's. An empty cell throws eWrongCellType.
    virtual Tarn::ErrorStatus appendCell(const KoDbDataCell& cell);
    /// At or past the end: appendCell.
    virtual Tarn::ErrorStatus insertCellAt(std::uint32_t index, const KoDbDataCell& cell);
    virtual Tarn::ErrorStatus removeCellAt(std::uint32_t index);
    /// The first index whose cell equals the given one (through the id index where the column has one);
    /// eWrongCellType for a cell of another type, eKeyNotFound when none does.
    virtual Tarn::ErrorStatus getIndexAtCell(const KoDbDataCell& cell, std::uint32_t& index) const;
    virtual std::uint32_t numCells() const;

    /// Builds the index from id to row of an id column, so that getIndexAtCell answers at once: eWrongCellType
    /// for a column of another type. The first row of an id wins.
    Tarn::ErrorStatus buildIdIndex();
    bool hasIdIndex() const;

private:
    KoDbImpDataColumn* mImp;
    friend class KoDbImpDataColumn;
    friend class KoDbImpDataTable;
};

/// A persistent table of named, typed columns that all hold one cell per row. Each change records partial undo.
class KODB_API KoDbDataTable : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbDataTable);

public:
    KoDbDataTable();
    ~KoDbDataTable() override;

    /// Opens this table for write and takes the other's name, rows and columns.
    virtual KoDbDataTable& operator=(const KoDbDataTable& other);

    virtual std::uint32_t numColumns() const;
    virtual std::uint32_t numRows() const;
    virtual Tarn::ErrorStatus setNumRowsPhysicalSize(std::uint32_t n);
    virtual Tarn::ErrorStatus setNumRowsGrowSize(std::uint32_t n);
    /// The first column's; 2 without columns.
    virtual std::uint32_t numRowsPhysicalSize() const;
    virtual std::uint32_t numRowsGrowSize() const;
    /// eNotApplicable unless n exceeds the column count.
    virtual Tarn::ErrorStatus setNumColsPhysicalSize(std::uint32_t n);
    virtual Tarn::ErrorStatus setNumColsGrowSize(std::uint32_t n);
    virtual std::uint32_t numColsPhysicalSize() const;
    virtual std::uint32_t numColsGrowSize() const;
    /// The name, owned by the table.
    virtual const char16_t* tableName() const;
    /// eInvalidInput for null.
    virtual Tarn::ErrorStatus setTableName(const char16_t* name);
    /// The table's own column, valid until the columns change.
    virtual Tarn::ErrorStatus getColumnAt(std::uint32_t index, const KoDbDataColumn*& column) const;
    /// Replaces the caller's string (freeing one held there) by a copy of the name, which the caller frees with
    /// delete[].
    virtual Tarn::ErrorStatus getColumnNameAt(std::uint32_t index, char16_t*& name) const;
    virtual Tarn::ErrorStatus getColumnTypeAt(std::uint32_t index, KoDbDataCell::CellType& type) const;
    /// The first column of exactly that name; eKeyNotFound when none has it.
    virtual Tarn::ErrorStatus getColumnIndexAtName(const char16_t* name, std::uint32_t& index) const;
    /// A new column of row-count default cells. A column of type kCellUnknown on a table with rows throws
    /// eWrongCellType.
    virtual Tarn::ErrorStatus appendColumn(KoDbDataCell::CellType type, const char16_t* name);
    virtual Tarn::ErrorStatus insertColumnAt(std::uint32_t index, KoDbDataCell::CellType type, const char16_t* name);
    virtual Tarn::ErrorStatus removeColumnAt(std::uint32_t index);
    /// Appends the row's cells, in column order, to the caller's array.
    virtual Tarn::ErrorStatus getRowAt(std::uint32_t row, KoArray<KoDbDataCell>& cells) const;
    /// With validate, eRowsMustMatchColumns unless there is one cell of the column's type per column. Without,
    /// the cells are stored column by column up to the first refusal.
    virtual Tarn::ErrorStatus setRowAt(std::uint32_t row, const KoArray<KoDbDataCell>& cells, bool validate = false);
    /// eRowsMustMatchColumns when the cells do not match the columns; the table is then unchanged.
    virtual Tarn::ErrorStatus appendRow(const KoArray<KoDbDataCell>& cells, bool validate = false);
    /// At or past the end: appendRow, validated.
    virtual Tarn::ErrorStatus insertRowAt(std::uint32_t row, const KoArray<KoDbDataCell>& cells, bool validate = false);
    virtual Tarn::ErrorStatus removeRowAt(std::uint32_t row);
    virtual Tarn::ErrorStatus getCellAt(std::uint32_t row, std::uint32_t column, KoDbDataCell& cell) const;
    /// eInvalidIndex outside the table; eWrongCellType for a cell of another type than the column's.
    virtual Tarn::ErrorStatus setCellAt(std::uint32_t row, std::uint32_t column, const KoDbDataCell& cell);

    /// The table's own column, for building its id index.
    KoDbDataColumn* columnForIndex(std::uint32_t index);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

protected:
    /// For derived classes that bring their own implementation object.
    explicit KoDbDataTable(KoDbImpDataTable* imp);
};
