#pragma once

#include <kodb/platform/export.h>
#include <kodb/tables/data/cell_range.h>

#include <memory>

class KoDbLinkedTableData;
class KoDbImpTableIterator;

/// Walks the cells, rows, columns or data-link anchors of table data inside a range, forwards or backwards,
/// optionally passing over cells that cannot be edited or that a merge covers. A new iterator already stands on
/// its first position. It does not open its data: the data must outlive it and keep its shape while it is used.
class KODB_API KoDbTableIterator
{
public:
    /// Every cell of the data.
    explicit KoDbTableIterator(const KoDbLinkedTableData* data);
    /// The range, cut to the data; a null range means the whole data.
    KoDbTableIterator(const KoDbLinkedTableData* data, const KoCellRange* range, KoDb::TableIteratorOption options);
    /// A range without data: nothing is passed over.
    explicit KoDbTableIterator(const KoCellRange& range, KoDb::TableIteratorOption options = KoDb::kTableIteratorNone);
    ~KoDbTableIterator();
    KoDbTableIterator(const KoDbTableIterator&) = delete;
    KoDbTableIterator& operator=(const KoDbTableIterator&) = delete;

    /// Back to the first position.
    void start();
    void step();
    /// True once the iterator has passed its last position.
    bool done() const;
    const KoCell& getCell() const;
    std::int32_t getRow() const;
    std::int32_t getColumn() const;
    /// Makes the cell current; false, leaving the position, for a cell outside the range or one that the options
    /// pass over.
    bool seek(const KoCell& cell);

private:
    std::unique_ptr<KoDbImpTableIterator> mImp;
};
