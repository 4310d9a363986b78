// Lookup table columns.

#include <kodb/parametric/dynblocks/lookup_table.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/value_sets/value_set_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbLookupColumnDesc, KoRxObject)

KoDbLookupColumnDesc::KoDbLookupColumnDesc() : mImp(new KoDbImpLookupColumnDesc) {}

KoDbLookupColumnDesc::KoDbLookupColumnDesc(const KoDbLookupColumnDesc& other)
    : KoRxObject(), mImp(new KoDbImpLookupColumnDesc(*other.mImp))
{}

KoDbLookupColumnDesc& KoDbLookupColumnDesc::operator=(const KoDbLookupColumnDesc& other)
{
    if (this != &other)
        *mImp = *other.mImp;
    return *this;
}

KoDbLookupColumnDesc::~KoDbLookupColumnDesc()
{
    delete mImp;
}

std::uint32_t KoDbLookupColumnDesc::connectableId() const
{
    return mImp->connectableId;
}

void KoDbLookupColumnDesc::setConnectableId(std::uint32_t nodeId)
{
    mImp->connectableId = nodeId;
}

KoDbEvalVariant::Type KoDbLookupColumnDesc::propertyType() const
{
    return mImp->propertyType;
}

void KoDbLookupColumnDesc::setPropertyType(KoDbEvalVariant::Type type)
{
    mImp->propertyType = type;
}

KoDbBlkParamPropertyDescriptor::UnitsType KoDbLookupColumnDesc::propertyUnits() const
{
    return mImp->propertyUnits;
}

void KoDbLookupColumnDesc::setPropertyUnits(KoDbBlkParamPropertyDescriptor::UnitsType units)
{
    mImp->propertyUnits = units;
}

bool KoDbLookupColumnDesc::isOutputColumn() const
{
    return mImp->isOutputColumn;
}

void KoDbLookupColumnDesc::setIsOutputColumn(bool isOutput)
{
    mImp->isOutputColumn = isOutput;
}

KoString KoDbLookupColumnDesc::unmatchedValue() const
{
    return mImp->unmatchedValue;
}

void KoDbLookupColumnDesc::setUnmatchedValue(const KoString& text)
{
    mImp->unmatchedValue = text;
}

bool KoDbLookupColumnDesc::isInvertible() const
{
    return mImp->isInvertible;
}

void KoDbLookupColumnDesc::setIsInvertible(bool invertible)
{
    mImp->isInvertible = invertible;
}

KoDbEvalVariant KoDbLookupColumnDesc::currentValue() const
{
    return mImp->currentValue;
}

void KoDbLookupColumnDesc::setCurrentValue(const KoDbEvalVariant& value)
{
    mImp->currentValue = value;
}

KoString KoDbLookupColumnDesc::connectionName() const
{
    return mImp->connectionName;
}

void KoDbLookupColumnDesc::setConnectionName(const KoString& name)
{
    mImp->connectionName = name;
}
