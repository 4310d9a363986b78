#include "tables/data/data_table_imp.h"

#include <kodb/runtime/classes/rx_registration.h>

KORX_CONS_DEFINE_MEMBERS(KoDbDataColumn, KoRxObject)

void KoDbImpDataColumn::reserveOne()
{
    if (cells.size() < physical)
        return;
    // A grow length of 0 is kept as set; the column still grows by one.
    physical = static_cast<std::uint32_t>(cells.size()) + (grow == 0 ? 1 : grow);
    cells.reserve(physical);
}

// Adding an entry never overwrites one that is there: the first row of an id wins.
void KoDbImpDataColumn::addIdEntry(const KoDbObjectId& id, std::uint32_t index)
{
    if (idIndex && !id.isNull())
        idIndex->emplace(id, index);
}

// Where a row that held an id changed, the id's entry goes to the first row that still holds it, or goes.
void KoDbImpDataColumn::refreshIdEntry(const KoDbObjectId& id)
{
    if (!idIndex || id.isNull())
        return;
    for (std::uint32_t i = 0; i < cells.size(); ++i) {
        if (KoDbImpDataCell::of(cells[i]).idValue() == id) {
            (*idIndex)[id] = i;
            return;
        }
    }
    idIndex->erase(id);
}

void KoDbImpDataColumn::replaceIdEntry(const KoDbObjectId& old, const KoDbObjectId& id)
{
    refreshIdEntry(old);
    refreshIdEntry(id);
}

void KoDbImpDataColumn::updateIdIndex(const KoDbObjectId& id, std::uint32_t index, bool inserted)
{
    if (!idIndex)
        return;
    for (auto& [key, row] : *idIndex)
        if (row >= index && (inserted || row > index))
            inserted ? ++row : --row;
    refreshIdEntry(id);
}

namespace {

// The cell copied in as a column stores it: an empty cell cannot be stored and throws.
KoDbDataCell storedCopy(const KoDbDataCell& cell)
{
    KoDbDataCell copy;
    copy = cell;
    return copy;
}

KoDbObjectId idOf(const KoDbDataCell& cell)
{
    return KoDbImpDataCell::of(cell).idValue();
}

} // namespace

KoDbDataColumn::KoDbDataColumn() : mImp(new KoDbImpDataColumn) {}

KoDbDataColumn::KoDbDataColumn(KoDbDataCell::CellType type, const char16_t* name) : KoDbDataColumn()
{
    mImp->type = type;
    mImp->name = name ? name : u"";
}

KoDbDataColumn::KoDbDataColumn(const KoDbDataColumn& other) : KoDbDataColumn()
{
    *this = other;
}

KoDbDataColumn::~KoDbDataColumn()
{
    delete mImp;
}

std::uint32_t KoDbDataColumn::physicalLength() const
{
    return mImp->physical;
}

std::uint32_t KoDbDataColumn::growLength() const
{
    return mImp->grow;
}

Tarn::ErrorStatus KoDbDataColumn::setPhysicalLength(std::uint32_t n)
{
    if (n <= mImp->cells.size())
        return Tarn::eInvalidInput;
    mImp->cells.reserve(n);
    mImp->physical = n;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataColumn::setGrowLength(std::uint32_t n)
{
    if (n == 0)
        return Tarn::eInvalidInput;
    mImp->grow = n;
    return Tarn::eOk;
}

KoDbDataColumn& KoDbDataColumn::operator=(const KoDbDataColumn& other)
{
    if (&other == this)
        return *this;
    std::vector<KoDbDataCell> cells;
    cells.reserve(other.mImp->cells.size());
    for (const KoDbDataCell& cell : other.mImp->cells)
        cells.push_back(storedCopy(cell));
    mImp->type = other.mImp->type;
    mImp->name = other.mImp->name;
    mImp->cells = std::move(cells);
    mImp->physical = std::max<std::uint32_t>(other.mImp->physical, static_cast<std::uint32_t>(mImp->cells.size()));
    mImp->grow = other.mImp->grow;
    mImp->idIndex.reset();
    return *this;
}

Tarn::ErrorStatus KoDbDataColumn::setColumnType(KoDbDataCell::CellType type)
{
    if (mImp->type != KoDbDataCell::kCellUnknown && !mImp->cells.empty())
        return Tarn::eCannotChangeColumnType;
    mImp->type = type;
    return Tarn::eOk;
}

KoDbDataCell::CellType KoDbDataColumn::columnType() const
{
    return mImp->type;
}

Tarn::ErrorStatus KoDbDataColumn::setColumnName(const char16_t* name)
{
    if (!name)
        return Tarn::eInvalidInput;
    mImp->name = name;
    return Tarn::eOk;
}

const char16_t* KoDbDataColumn::columnName() const
{
    return mImp->name.c_str();
}

Tarn::ErrorStatus KoDbDataColumn::getCellAt(std::uint32_t index, KoDbDataCell& cell) const
{
    if (index >= mImp->cells.size())
        return Tarn::eInvalidIndex;
    cell = mImp->cells[index];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataColumn::setCellAt(std::uint32_t index, const KoDbDataCell& cell)
{
    if (index >= mImp->cells.size())
        return Tarn::eInvalidIndex;
    if (cell.type() != mImp->type)
        return Tarn::eWrongCellType;
    const KoDbObjectId old = idOf(mImp->cells[index]);
    mImp->cells[index] = cell;
    mImp->replaceIdEntry(old, idOf(cell));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataColumn::appendCell(const KoDbDataCell& cell)
{
    if (cell.type() != mImp->type)
        return Tarn::eWrongCellType;
    KoDbDataCell copy = storedCopy(cell);
    mImp->reserveOne();
    mImp->cells.push_back(std::move(copy));
    mImp->addIdEntry(idOf(cell), static_cast<std::uint32_t>(mImp->cells.size() - 1));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataColumn::insertCellAt(std::uint32_t index, const KoDbDataCell& cell)
{
    if (index >= mImp->cells.size())
        return appendCell(cell);
    if (cell.type() != mImp->type)
        return Tarn::eWrongCellType;
    KoDbDataCell copy = storedCopy(cell);
    mImp->reserveOne();
    mImp->cells.insert(mImp->cells.begin() + index, std::move(copy));
    mImp->updateIdIndex(idOf(cell), index, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataColumn::removeCellAt(std::uint32_t index)
{
    if (index >= mImp->cells.size())
        return Tarn::eInvalidIndex;
    const KoDbObjectId id = idOf(mImp->cells[index]);
    mImp->cells.erase(mImp->cells.begin() + index);
    mImp->updateIdIndex(id, index, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataColumn::getIndexAtCell(const KoDbDataCell& cell, std::uint32_t& index) const
{
    if (cell.type() != mImp->type)
        return Tarn::eWrongCellType;
    if (mImp->idIndex) {
        const auto found = mImp->idIndex->find(idOf(cell));
        if (found == mImp->idIndex->end())
            return Tarn::eKeyNotFound;
        index = found->second;
        return Tarn::eOk;
    }
    for (std::uint32_t i = 0; i < mImp->cells.size(); ++i) {
        if (mImp->cells[i] == cell) {
            index = i;
            return Tarn::eOk;
        }
    }
    return Tarn::eKeyNotFound;
}

std::uint32_t KoDbDataColumn::numCells() const
{
    return static_cast<std::uint32_t>(mImp->cells.size());
}

Tarn::ErrorStatus KoDbDataColumn::buildIdIndex()
{
    if (!KoDbImpDataCell::isIdType(mImp->type))
        return Tarn::eWrongCellType;
    if (mImp->idIndex)
        return Tarn::eOk;
    mImp->idIndex = std::make_unique<std::map<KoDbObjectId, std::uint32_t>>();
    for (std::uint32_t i = 0; i < mImp->cells.size(); ++i)
        mImp->addIdEntry(idOf(mImp->cells[i]), i);
    return Tarn::eOk;
}

bool KoDbDataColumn::hasIdIndex() const
{
    return mImp->idIndex != nullptr;
}

namespace kodb::datatable {

KoDbDataCell makeDefaultCell(KoDbDataCell::CellType type)
{
    switch (type) {
    case KoDbDataCell::kCellInt: return KoDbDataCell(0);
    case KoDbDataCell::kCellDouble: return KoDbDataCell(0.0);
    case KoDbDataCell::kCellString: return KoDbDataCell(u"");
    case KoDbDataCell::kCellPoint: return KoDbDataCell(KoGePoint3d(0.0, 0.0, 0.0));
    case KoDbDataCell::kCellObjectId: return KoDbDataCell(KoDbObjectId());
    case KoDbDataCell::kCellHardOwnershipId: return KoDbDataCell(KoDbHardOwnershipId());
    case KoDbDataCell::kCellSoftOwnershipId: return KoDbDataCell(KoDbSoftOwnershipId());
    case KoDbDataCell::kCellHardPointerId: return KoDbDataCell(KoDbHardPointerId());
    case KoDbDataCell::kCellSoftPointerId: return KoDbDataCell(KoDbSoftPointerId());
    case KoDbDataCell::kCellBool: return KoDbDataCell(false);
    case KoDbDataCell::kCellVector: return KoDbDataCell(KoGeVector3d(0.0, 0.0, 1.0));
    default: return KoDbDataCell();
    }
}

} // namespace kodb::datatable
