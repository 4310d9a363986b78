// Parameter value sets.

#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/parameters/value_set_imp.h"

// Ties each value set to a heap-allocated state object that it alone owns: the constructors
// allocate it, assignment copies its contents and the destructor deletes it. The legality queries
// and filing helpers answer with constants here; they read neither their arguments nor the state,
// and leave the filer untouched.
KORX_CONS_DEFINE_MEMBERS(KoDbBlockParamValueSet, KoRxObject)

KoDbBlockParamValueSet::KoDbBlockParamValueSet() : mImp(new KoDbImpBlockParamValueSet) {}

// Builds a new state object from the other's, so that two sets never share one and each destructor
// deletes its own. It dereferences other.mImp, which is why every constructor here has to allocate
// one.
KoDbBlockParamValueSet::KoDbBlockParamValueSet(const KoDbBlockParamValueSet& other)
    : KoRxObject(), mImp(new KoDbImpBlockParamValueSet(*other.mImp))
{}

KoDbBlockParamValueSet& KoDbBlockParamValueSet::operator=(const KoDbBlockParamValueSet& other)
{
    // Copies into the existing state object instead of replacing it, so mImp keeps its address
    // across assignments and nothing has to be freed.
    if (this != &other)
        *mImp = *other.mImp;
    return *this;
}

KoDbBlockParamValueSet::~KoDbBlockParamValueSet()
{
    delete mImp;
}

bool KoDbBlockParamValueSet::valueIsLegal(double value, double base) const
{
    (void)value;
    (void)base;
    return false;
}

double KoDbBlockParamValueSet::closestLegalValue(double value, double base) const
{
    (void)value;
    (void)base;
    return 0.0;
}

Tarn::ErrorStatus KoDbBlockParamValueSet::zsfInFieldsHelper(KoDbZsfFiler* filer)
{
    (void)filer;
    // Returned before anything is read, so the filer's position does not change.
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParamValueSet::zsfOutFieldsHelper(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParamValueSet::ztxInFieldsHelper(KoDbZtxFiler* filer, std::int16_t flagsCode,
                                                            std::int16_t minimumCode, std::int16_t maximumCode,
                                                            std::int16_t incrementCode, std::int16_t countCode,
                                                            std::int16_t valueCode)
{
    (void)filer;
    (void)flagsCode;
    (void)minimumCode;
    (void)maximumCode;
    (void)incrementCode;
    (void)countCode;
    (void)valueCode;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParamValueSet::ztxOutFieldsHelper(KoDbZtxFiler* filer, std::int16_t flagsCode,
                                                             std::int16_t minimumCode, std::int16_t maximumCode,
                                                             std::int16_t incrementCode, std::int16_t countCode,
                                                             std::int16_t valueCode) const
{
    (void)filer;
    (void)flagsCode;
    (void)minimumCode;
    (void)maximumCode;
    (void)incrementCode;
    (void)countCode;
    (void)valueCode;
    return Tarn::eNotImplementedYet;
}
