// Block reference contexts.

#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/references/reference_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRefContext, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbCachedBlockRefContext, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbNonDbBlockRefContextCacheManager, KoRxObject)

KoDbBlockRefContext::KoDbBlockRefContext() : mImp(new KoDbImpBlockRefContext(this)) {}

KoDbBlockRefContext::KoDbBlockRefContext(KoDbBlockReference* reference, const char16_t* graphKey)
    : KoDbBlockRefContext()
{
    (void)reference;
    (void)graphKey;
}

KoDbBlockRefContext::~KoDbBlockRefContext()
{
    delete mImp;
}

KoDbCachedBlockRefContext::KoDbCachedBlockRefContext() : mImp(new KoDbImpCachedBlockRefContext(this)) {}

KoDbCachedBlockRefContext::~KoDbCachedBlockRefContext()
{
    delete mImp;
}

KoDbNonDbBlockRefContextCacheManager::KoDbNonDbBlockRefContextCacheManager() = default;

KoDbNonDbBlockRefContextCacheManager::~KoDbNonDbBlockRefContextCacheManager() = default;
