#include "tables/data/data_table_imp.h"

#include <kodb/runtime/classes/rx_registration.h>

#include <utility>

KORX_CONS_DEFINE_MEMBERS(KoDbDataCell, KoRxObject)

namespace {

[[noreturn]] void wrongCellType()
{
    throw Tarn::eWrongCellType;
}

} // namespace

KoDbDataCell::KoDbDataCell() : mImp(new KoDbImpDataCell) {}

KoDbDataCell::KoDbDataCell(const KoDbDataCell& other) : KoRxObject(), mImp(new KoDbImpDataCell)
{
    mImp->assign(*other.mImp);
}

KoDbDataCell::KoDbDataCell(KoDbDataCell&& other) noexcept : KoRxObject(), mImp(new KoDbImpDataCell)
{
    std::swap(mImp, other.mImp);
}

KoDbDataCell::KoDbDataCell(bool value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(int value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(double value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(const char16_t* value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(const KoGePoint3d& value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(const KoGeVector3d& value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(const KoDbObjectId& value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(const KoDbHardOwnershipId& value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(const KoDbSoftOwnershipId& value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(const KoDbHardPointerId& value) : KoDbDataCell()
{
    *this = value;
}
KoDbDataCell::KoDbDataCell(const KoDbSoftPointerId& value) : KoDbDataCell()
{
    *this = value;
}

KoDbDataCell::~KoDbDataCell()
{
    delete mImp;
}

void KoDbDataCell::init()
{
    mImp->clear();
}

namespace {

KoDbDataCell& storeId(KoDbDataCell& cell, KoDbImpDataCell& imp, KoDbDataCell::CellType type, const KoDbObjectId& id)
{
    imp.clear();
    imp.type = type;
    imp.idSlot() = id;
    return cell;
}

} // namespace

KoDbDataCell& KoDbDataCell::operator=(const KoDbSoftPointerId& value)
{
    return storeId(*this, *mImp, kCellSoftPointerId, value);
}
KoDbDataCell& KoDbDataCell::operator=(const KoDbHardPointerId& value)
{
    return storeId(*this, *mImp, kCellHardPointerId, value);
}
KoDbDataCell& KoDbDataCell::operator=(const KoDbSoftOwnershipId& value)
{
    return storeId(*this, *mImp, kCellSoftOwnershipId, value);
}
KoDbDataCell& KoDbDataCell::operator=(const KoDbHardOwnershipId& value)
{
    return storeId(*this, *mImp, kCellHardOwnershipId, value);
}
KoDbDataCell& KoDbDataCell::operator=(const KoDbObjectId& value)
{
    return storeId(*this, *mImp, kCellObjectId, value);
}

KoDbDataCell& KoDbDataCell::operator=(const KoGeVector3d& value)
{
    mImp->clear();
    mImp->type = kCellVector;
    mImp->vector = value;
    return *this;
}

KoDbDataCell& KoDbDataCell::operator=(const KoGePoint3d& value)
{
    mImp->clear();
    mImp->type = kCellPoint;
    mImp->point = value;
    return *this;
}

KoDbDataCell& KoDbDataCell::operator=(const char16_t* value)
{
    mImp->clear();
    mImp->type = kCellString;
    if (value)
        mImp->text = value;
    return *this;
}

KoDbDataCell& KoDbDataCell::operator=(double value)
{
    mImp->clear();
    mImp->type = kCellDouble;
    mImp->real = value;
    return *this;
}

KoDbDataCell& KoDbDataCell::operator=(int value)
{
    mImp->clear();
    mImp->type = kCellInt;
    mImp->integer = value;
    return *this;
}

KoDbDataCell& KoDbDataCell::operator=(bool value)
{
    mImp->clear();
    mImp->type = kCellBool;
    mImp->boolean = value;
    return *this;
}

KoDbDataCell& KoDbDataCell::operator=(const KoDbDataCell& other)
{
    if (&other == this)
        return *this;
    mImp->clear();
    if (other.mImp->type == kCellUnknown || !KoDbImpDataCell::isKnownType(other.mImp->type))
        wrongCellType();
    mImp->assign(*other.mImp);
    return *this;
}

KoDbDataCell& KoDbDataCell::operator=(KoDbDataCell&& other) noexcept
{
    if (&other != this) {
        std::swap(mImp, other.mImp);
        other.mImp->clear();
    }
    return *this;
}

KoDbDataCell::operator bool() const
{
    if (mImp->type == kCellBool)
        return mImp->boolean;
    if (mImp->type == kCellInt && (mImp->integer == 0 || mImp->integer == 1))
        return mImp->integer == 1;
    wrongCellType();
}

KoDbDataCell::operator int() const
{
    if (mImp->type != kCellInt)
        wrongCellType();
    return mImp->integer;
}

KoDbDataCell::operator double() const
{
    if (mImp->type == kCellDouble)
        return mImp->real;
    if (mImp->type == kCellInt)
        return mImp->integer;
    wrongCellType();
}

KoDbDataCell::operator const char16_t*() const
{
    if (mImp->type != kCellString)
        wrongCellType();
    return mImp->text ? mImp->text->c_str() : nullptr;
}

KoDbDataCell::operator KoGePoint3d&()
{
    if (mImp->type != kCellPoint)
        wrongCellType();
    return mImp->point;
}

KoDbDataCell::operator KoGeVector3d&()
{
    if (mImp->type != kCellVector)
        wrongCellType();
    return mImp->vector;
}

KoDbDataCell::operator KoDbObjectId&()
{
    if (!KoDbImpDataCell::isIdType(mImp->type))
        wrongCellType();
    return mImp->idSlot();
}

KoDbDataCell::operator KoDbHardOwnershipId&()
{
    if (mImp->type != kCellHardOwnershipId)
        wrongCellType();
    return mImp->hardOwnership;
}

KoDbDataCell::operator KoDbSoftOwnershipId&()
{
    if (mImp->type != kCellSoftOwnershipId)
        wrongCellType();
    return mImp->softOwnership;
}

KoDbDataCell::operator KoDbHardPointerId&()
{
    if (mImp->type != kCellHardPointerId)
        wrongCellType();
    return mImp->hardPointer;
}

KoDbDataCell::operator KoDbSoftPointerId&()
{
    if (mImp->type != kCellSoftPointerId)
        wrongCellType();
    return mImp->softPointer;
}

bool KoDbDataCell::operator==(const KoDbDataCell& other) const
{
    const KoDbImpDataCell& mine = *mImp;
    try {
        switch (mine.type) {
        case kCellInt: return static_cast<int>(other) == mine.integer;
        case kCellDouble: return static_cast<double>(other) == mine.real;
        case kCellBool: return static_cast<bool>(other) == mine.boolean;
        case kCellString: {
            // A cell that holds no string reads as the empty string: it must not equal every text.
            const char16_t* theirs = static_cast<const char16_t*>(other);
            const std::u16string_view left = mine.text ? std::u16string_view(*mine.text) : std::u16string_view();
            const std::u16string_view right = theirs ? std::u16string_view(theirs) : std::u16string_view();
            return left == right;
        }
        case kCellPoint: return static_cast<KoGePoint3d&>(const_cast<KoDbDataCell&>(other)) == mine.point;
        case kCellVector: return static_cast<KoGeVector3d&>(const_cast<KoDbDataCell&>(other)) == mine.vector;
        case kCellObjectId:
        case kCellHardOwnershipId:
        case kCellSoftOwnershipId:
        case kCellHardPointerId:
        case kCellSoftPointerId: return static_cast<KoDbObjectId&>(const_cast<KoDbDataCell&>(other)) == mine.idValue();
        default: return false;
        }
    } catch (Tarn::ErrorStatus) {
        return false;
    }
}

bool KoDbDataCell::operator!=(const KoDbDataCell& other) const
{
    return !(*this == other);
}

KoDbDataCell::CellType KoDbDataCell::type() const
{
    return mImp->type;
}
