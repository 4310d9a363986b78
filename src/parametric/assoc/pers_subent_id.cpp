// Persistent sub-entity ids: their identity, their filing by class name, and mirroring through the entity's
// protocol.

#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_id_pe.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/ztx_items.h"

using namespace kodb::assoc;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAssocPersSubentId, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocSimplePersSubentId, KoDbAssocPersSubentId)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocSingleEdgePersSubentId, KoDbAssocPersSubentId)

KoDbAssocPersSubentId::~KoDbAssocPersSubentId() = default;
KoDbAssocSimplePersSubentId::~KoDbAssocSimplePersSubentId() = default;
KoDbAssocSingleEdgePersSubentId::~KoDbAssocSingleEdgePersSubentId() = default;

int KoDbAssocPersSubentId::transientSubentCount(const KoDbEntity* entity) const
{
    KoArray<KoDbSubentId> ids;
    return getTransientSubentIds(entity, ids) == Tarn::eOk ? ids.length() : 0;
}

bool KoDbAssocPersSubentId::isEqualTo(const KoDbEntity* entity, const KoDbAssocPersSubentId* other) const
{
    if (other == this)
        return true;
    if (!entity || !other)
        return false;
    return isA() == other->isA();
}

Tarn::ErrorStatus KoDbAssocPersSubentId::mirror(const KoDbEntity* entity)
{
    if (isNull())
        return Tarn::eOk;
    if (!entity)
        return Tarn::eInvalidInput;
    auto* protocol = static_cast<KoDbAssocPersSubentIdPE*>(entity->queryX(KoDbAssocPersSubentIdPE::desc()));
    if (!protocol)
        return Tarn::eNotHandled;
    return protocol->mirrorPersSubent(entity, *this);
}

Tarn::ErrorStatus KoDbAssocPersSubentId::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    return filer->writeString(isA()->name());
}

Tarn::ErrorStatus KoDbAssocPersSubentId::zsfInFields(KoDbZsfFiler* filer)
{
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAssocPersSubentId::ztxOutFields(KoDbZtxFiler* filer) const
{
    return filer->writeString(kGroupText, isA()->name());
}

Tarn::ErrorStatus KoDbAssocPersSubentId::ztxInFields(KoDbZtxFiler* filer)
{
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAssocPersSubentId::audit(KoDbAuditInfo*)
{
    return Tarn::eOk;
}

namespace {

// The class of a stored id by its name: only those derived from the persistent id, so that a file cannot make
// any registered object stand in for one.
KoRxClass* persSubentIdClass(const KoString& name)
{
    KoRxDictionary* classes = korxSysClasses();
    auto* found = KoRxClass::cast(classes && name.kwszPtr() ? classes->getAt(name.kwszPtr()) : nullptr);
    return found && found->isDerivedFrom(KoDbAssocPersSubentId::desc()) ? found : nullptr;
}

// Makes `persSubentId` an object of the class, reusing one of exactly that class. False when none can be made.
bool makeOfClass(KoRxClass* rxClass, KoDbAssocPersSubentId*& persSubentId)
{
    if (persSubentId && persSubentId->isA() == rxClass)
        return true;
    delete persSubentId;
    persSubentId = nullptr;
    KoRxObject* made = rxClass->create();
    persSubentId = KoDbAssocPersSubentId::cast(made);
    if (!persSubentId)
        delete made;
    return persSubentId != nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbAssocPersSubentId::createObjectAndZsfInFields(KoDbZsfFiler* filer,
                                                                    KoDbAssocPersSubentId*& persSubentId)
{
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    KoString name;
    if (filer->readString(name) != Tarn::eOk)
        return filer->filerStatus();
    KoRxClass* rxClass = persSubentIdClass(name);
    if (!rxClass || !makeOfClass(rxClass, persSubentId))
        return Tarn::eMakeMeProxy;
    return persSubentId->zsfInFields(filer);
}

Tarn::ErrorStatus KoDbAssocPersSubentId::createObjectAndZtxInFields(KoDbZtxFiler* filer,
                                                                    KoDbAssocPersSubentId*& persSubentId)
{
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    KoString name;
    if (const Tarn::ErrorStatus status = readZtxString(filer, kGroupText, name); status != Tarn::eOk)
        return status;
    KoRxClass* rxClass = persSubentIdClass(name);
    if (!rxClass || !makeOfClass(rxClass, persSubentId))
        return Tarn::eMakeMeProxy;
    return persSubentId->ztxInFields(filer);
}

// The simple id

Tarn::ErrorStatus KoDbAssocSimplePersSubentId::getTransientSubentIds(const KoDbEntity*,
                                                                     KoArray<KoDbSubentId>& transientSubentIds) const
{
    transientSubentIds.removeAll();
    if (!isNull() && transientSubentIds.append(mSubentId) < 0)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

std::uint32_t KoDbAssocSimplePersSubentId::subentType(const KoDbEntity*) const
{
    return static_cast<std::uint32_t>(mSubentId.type());
}

int KoDbAssocSimplePersSubentId::transientSubentCount(const KoDbEntity*) const
{
    return isNull() ? 0 : 1;
}

bool KoDbAssocSimplePersSubentId::isNull() const
{
    return mSubentId.type() == KoDb::kSubentNone;
}

bool KoDbAssocSimplePersSubentId::isEqualTo(const KoDbEntity* entity, const KoDbAssocPersSubentId* other) const
{
    if (!KoDbAssocPersSubentId::isEqualTo(entity, other))
        return false;
    return other == this || static_cast<const KoDbAssocSimplePersSubentId*>(other)->mSubentId == mSubentId;
}

Tarn::ErrorStatus KoDbAssocSimplePersSubentId::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbAssocPersSubentId::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeUInt16(kRecordVersion);
    (void)filer->writeInt32(static_cast<std::int32_t>(mSubentId.type()));
    (void)filer->writeInt32(static_cast<std::int32_t>(mSubentId.index()));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAssocSimplePersSubentId::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = readRecordVersion(filer); status != Tarn::eOk)
        return status;
    std::int32_t type = 0;
    std::int32_t index = 0;
    if (filer->readInt32(&type) != Tarn::eOk || filer->readInt32(&index) != Tarn::eOk)
        return filer->filerStatus();
    mSubentId = KoDbSubentId(static_cast<KoDb::SubentType>(type), index);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocSimplePersSubentId::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbAssocPersSubentId::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeInt32(kGroupInt32, kRecordVersion);
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(mSubentId.type()));
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(mSubentId.index()));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAssocSimplePersSubentId::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = readZtxRecordVersion(filer); status != Tarn::eOk)
        return status;
    std::int32_t type = 0;
    std::int32_t index = 0;
    Tarn::ErrorStatus status = readZtxInt32(filer, kGroupInt32, type);
    if (status == Tarn::eOk)
        status = readZtxInt32(filer, kGroupInt32, index);
    if (status != Tarn::eOk)
        return status;
    mSubentId = KoDbSubentId(static_cast<KoDb::SubentType>(type), index);
    return Tarn::eOk;
}

// The single-edge id

Tarn::ErrorStatus
KoDbAssocSingleEdgePersSubentId::getTransientSubentIds(const KoDbEntity*,
                                                       KoArray<KoDbSubentId>& transientSubentIds) const
{
    transientSubentIds.removeAll();
    if (transientSubentIds.append(KoDbSubentId(KoDb::kSubentEdge, 1)) < 0)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

std::uint32_t KoDbAssocSingleEdgePersSubentId::subentType(const KoDbEntity*) const
{
    return KoDb::kSubentEdge;
}

int KoDbAssocSingleEdgePersSubentId::transientSubentCount(const KoDbEntity*) const
{
    return 1;
}

bool KoDbAssocSingleEdgePersSubentId::isNull() const
{
    return false;
}
