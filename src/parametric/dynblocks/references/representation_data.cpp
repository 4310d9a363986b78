// Representation data and purge preventers.

#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/references/reference_imp.h"

// Registers two persistent classes with the runtime, under the names and version numbers given
// here, and ties their objects to implementation objects. The second class derives from the first,
// so a purge preventer is also representation data wherever the base type is expected. A public
// object allocates its implementation object in its constructor and hands it down the chain to
// KoDbObject.
KORX_CONS_DEFINE_MEMBERS(KoDbBlockRepresentationData, KoDbObject, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 58, .proxyFlags = 1153, .ztxName = u"KODB_BLOCKREPRESENTATION_DATA",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbDynamicBlockPurgePreventer, KoDbBlockRepresentationData, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 61, .proxyFlags = 1153,
                         .ztxName = u"KODB_DYNAMICBLOCKPURGEPREVENTER_VERSION", .appName = u"Plexibase Classes")

KoDbBlockRepresentationData::KoDbBlockRepresentationData() : KoDbObject(new KoDbImpBlockRepresentationData(this)) {}

KoDbBlockRepresentationData::~KoDbBlockRepresentationData() = default;

Tarn::ErrorStatus KoDbBlockRepresentationData::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockRepresentationData::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockRepresentationData::ztxInFields(KoDbZtxFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockRepresentationData::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

// Lets a derived class supply its own implementation object. Without this path the default
// constructor would allocate a plain KoDbImpBlockRepresentationData for a derived object too.
KoDbBlockRepresentationData::KoDbBlockRepresentationData(KoDbImpObject* imp) : KoDbObject(imp) {}

// The argument is evaluated before the base classes are constructed, so the implementation
// object's constructor may store the pointer it gets but must not call members through it.
KoDbDynamicBlockPurgePreventer::KoDbDynamicBlockPurgePreventer()
    : KoDbBlockRepresentationData(new KoDbImpDynamicBlockPurgePreventer(this))
{}

KoDbDynamicBlockPurgePreventer::~KoDbDynamicBlockPurgePreventer() = default;

Tarn::ErrorStatus KoDbDynamicBlockPurgePreventer::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbDynamicBlockPurgePreventer::ztxInFields(KoDbZtxFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbDynamicBlockPurgePreventer::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}
