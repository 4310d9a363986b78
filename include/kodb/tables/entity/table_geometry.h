#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbImpTableGeometry;
class KoDbTableContent;

/// A copy of the laid-out geometry of every cell of one table, row by row: each cell's state, the size its
/// contents need and where each content lies, with an id. A table keeps one for the releases that read its cells
/// from it.
class KODB_API KoDbTableGeometry : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbTableGeometry);

public:
    /// No rows, no columns, no cells.
    KoDbTableGeometry();
    ~KoDbTableGeometry() override;

    std::int32_t numRows() const;
    std::int32_t numColumns() const;
    std::int32_t numCells() const;
    /// Replaces the cells by copies of the layout records of the content's cells, row by row.
    Tarn::ErrorStatus fillFrom(const KoDbTableContent* content);
    /// The state, the required size and the number of contents of a cell record; false for a missing one.
    bool cellLayout(std::int32_t index, std::uint32_t& state, double& requiredWidth, double& requiredHeight,
                    std::int32_t& contents) const;

    /// The id of a cell record: the block shown in place of a cell of several contents; null for a missing one.
    KoDbObjectId cellId(std::int32_t index) const;
    /// Sets the id of a cell record; a missing one is left.
    void setCellId(std::int32_t index, const KoDbObjectId& id);
    /// Gives the content's cells the layout records kept here. eInvalidInput, changing nothing, when the content's
    /// size is not the one kept or the records are not whole.
    Tarn::ErrorStatus restoreTo(KoDbTableContent* content) const;

    /// A cell count that is not rows x columns is written as 0, and read as no cells.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Stops without an error at the first group it does not know.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};
