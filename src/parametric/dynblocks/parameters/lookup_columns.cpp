// Lookup table columns.

#include <kodb/parametric/dynblocks/lookup_table.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/value_set_imp.h"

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
