// Operations of KoDbObject whose machinery lives in rooms that are still to be built. Each answers
// eNotImplementedYet until then.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/host/host_services.h>

#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"

#include <memory>

namespace {

/// The partial-undo steps of the common object data: each reverses one change.
enum ObjectStep : std::int16_t {
    kStepAddReactor = KoDbImpObject::kReactorStepAdd,
    kStepRemoveReactor = KoDbImpObject::kReactorStepRemove,
    kStepSwapIds = KoDbImpObject::kStepSwapIds,
    kStepTransformXData = 4,
};

} // namespace

// A plain object is saved in the version of the filer; classes that choose their own override these.
Tarn::ErrorStatus KoDbObject::getObjectSaveVersion(const KoDbZsfFiler* filer, KoDb::KoDbZsfVersion& version,
                                                   KoDb::MaintenanceReleaseVersion& maintenance) const
{
    return filer->zsfVersion(version, maintenance);
}

Tarn::ErrorStatus KoDbObject::getObjectSaveVersion(const KoDbZtxFiler* filer, KoDb::KoDbZsfVersion& version,
                                                   KoDb::MaintenanceReleaseVersion& maintenance) const
{
    return filer->zsfVersion(version, maintenance);
}

KoDbObject* KoDbObject::decomposeForSave(KoDb::KoDbZsfVersion, KoDbObjectId& replaceId, bool& exchangeXData)
{
    // A plain object is saved as it is in every version.
    exchangeXData = true;
    replaceId.setNull();
    return nullptr;
}

Tarn::ErrorStatus KoDbObject::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbObject::desc())
        return Tarn::eInvalidInput;
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    switch (step) {
    case kStepAddReactor:
    case kStepRemoveReactor: {
        KoDbHardPointerId reactor;
        (void)filer->readHardPointerId(&reactor);
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        if (step == kStepAddReactor) {
            addPersistentReactor(reactor);
            return Tarn::eOk;
        }
        return removePersistentReactor(reactor);
    }
    case kStepSwapIds: {
        KoDbHardPointerId other;
        std::int16_t swapXData = 0;
        std::int16_t swapExtDict = 0;
        (void)filer->readHardPointerId(&other);
        (void)filer->readInt16(&swapXData);
        (void)filer->readInt16(&swapExtDict);
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        return swapIdWith(other, swapXData != 0, swapExtDict != 0);
    }
    case kStepTransformXData: {
        KoGePoint3d origin;
        KoGeVector3d axes[3];
        (void)filer->readPoint3d(&origin);
        for (KoGeVector3d& axis : axes)
            (void)filer->readVector3d(&axis);
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        KoGeMatrix3d transform;
        transform.setCoordSystem(origin, axes[0], axes[1], axes[2]);
        if (transform.invert() != Tarn::eOk)
            return Tarn::eInvalidInput;
        return xDataTransformBy(transform);
    }
    default: return Tarn::eNotApplicable; // a step that the object base does not know
    }
}

namespace {

// The database whose tables name an object's extended data: the object's, the set's, or the host's working one.
KoDbDatabase* namingDatabase(const KoDbObject& object, const KoZoVData* data)
{
    if (KoDbDatabase* own = object.database())
        return own;
    if (data && data->database())
        return data->database();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

resbuf* KoDbObject::xData(const char16_t* appName) const
{
    const KoZoVData* data = mImp->getKoZoVData();
    if (!data)
        return nullptr;
    resbuf* chain = nullptr;
    if (!appName) {
        (void)data->getRbChain(&chain); // what was gathered before a failure is still handed out
        return chain;
    }
    KoDbObjectId application;
    if (kodb::findRegisteredApplication(namingDatabase(*this, data), appName, application) != Tarn::eOk)
        return nullptr;
    (void)data->getRbChain(application, &chain);
    return chain;
}

const XDataChain* kodb::xDataBlockOf(const KoDbObject& object, const char16_t* appName)
{
    const KoZoVData* data = object.imp()->getKoZoVData();
    if (!data || !appName)
        return nullptr;
    KoDbObjectId application;
    if (kodb::findRegisteredApplication(namingDatabase(object, data), appName, application) != Tarn::eOk ||
        application.isNull())
        return nullptr;
    return data->blockOf(application);
}

KoDbDatabase* kodb::xDataNamingDatabase(const KoDbObject& object)
{
    return namingDatabase(object, object.imp()->getKoZoVData());
}

const XDataChain* kodb::xDataBlockOf(const KoDbObject& object, KoDbObjectId application)
{
    const KoZoVData* data = object.imp()->getKoZoVData();
    return data && !application.isNull() ? data->blockOf(application) : nullptr;
}

Tarn::ErrorStatus KoDbObject::setXData(const resbuf* xdata)
{
    if (!xdata)
        return Tarn::eOk;
    assertWriteEnabled();
    KoZoVData* data = mImp->getKoZoVData();
    KoDbDatabase* database = namingDatabase(*this, data);
    if (!data) {
        // Owned here until the object holds it: a failed allocation of the slot loses nothing.
        auto made = std::make_unique<KoZoVData>();
        mImp->setItem(KoDbImpObject::kItemExtendedData, reinterpret_cast<std::uint64_t>(made.get()));
        data = made.release();
    }
    const Tarn::ErrorStatus status = data->setFromRbChain(xdata, database, this, true);
    if (status == Tarn::eOk)
        mImp->setFlag(KoDbImpObject::kXDataModified, true);
    return status;
}

void bindXDataToDatabase(KoDbObject& object, KoDbDatabase* database)
{
    KoDbImpObject* imp = object.imp();
    if (object.database() || !database || imp->getKoZoVData())
        return;
    auto bound = std::make_unique<KoZoVData>(database);
    imp->setItem(KoDbImpObject::kItemExtendedData, reinterpret_cast<std::uint64_t>(bound.get()));
    (void)bound.release();
}

Tarn::ErrorStatus copyObjXData(const KoDbObject& source, KoDbObject& target)
{
    // Held until the end, so that a failed allocation while the copy is bound or set loses nothing.
    const resbufPointer chain(source.xData());
    if (!chain.get())
        return Tarn::eOk;
    bindXDataToDatabase(target, source.database());
    return target.setXData(chain.get());
}

Tarn::ErrorStatus KoDbObject::audit(KoDbAuditInfo* auditInfo)
{
    // The owner is checked by the walk over the database, which settles on the owner to keep.
    return mImp->auditExtensionDictionary(auditInfo);
}
