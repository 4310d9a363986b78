// The audit checks of the persistent sub-entity manager's book.

#include <kodb/operations/audit/audit_info.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/pers_subent_manager_imp.h"

namespace {

// Turns a check into a status and counts one error for a failure. Nothing is repaired here, so a
// failure is unrecoverable when fixing was asked for and merely left unfixed otherwise. A null
// info gives the latter.
Tarn::ErrorStatus verdict(bool valid, KoDbAuditInfo* info)
{
    if (valid)
        return Tarn::eOk;
    if (info)
        info->errorsFound(1);
    return info && info->fixErrors() ? Tarn::eUnrecoverableErrors : Tarn::eLeftErrorsUnfixed;
}

// Null stands both for a manager without naming data and for an unknown id; the audits below treat
// the two alike as invalid.
const PersSubentNaming::NamedObject* objectOf(const KoDbPersSubentManager& manager, std::uint32_t id)
{
    const PersSubentNaming::PersSubentManager* naming =
        static_cast<const KoDbImpPersSubentManager*>(manager.imp())->naming();
    return naming ? naming->object(id) : nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbPersSubentManager::auditBody(const BODY* body, KoDbAuditInfo* info) const
{
    // The cast only suits the parameter type of the modeler call; a null body fails before that
    // call is made.
    auto* checked = reinterpret_cast<ENTITY*>(const_cast<BODY*>(body));
    return verdict(body && kodb::modelerCheckEntity(checked) == Tarn::eOk, info);
}

Tarn::ErrorStatus KoDbPersSubentManager::auditStep(std::uint32_t id, KoDbAuditInfo* info) const
{
    const PersSubentNaming::NamedObject* object = objectOf(*this, id);
    return verdict(object && object->kind == PersSubentNaming::ObjectKind::kStep, info);
}

Tarn::ErrorStatus KoDbPersSubentManager::auditPersSubent(std::uint32_t id, KoDbAuditInfo* info) const
{
    const PersSubentNaming::NamedObject* object = objectOf(*this, id);
    bool valid = object && object->kind == PersSubentNaming::ObjectKind::kPersSubent;
    // A sub-entity without a step is valid. One that names a step needs that id to exist and to be
    // of the step kind.
    if (valid && object->step != kNullId) {
        const PersSubentNaming::NamedObject* step = objectOf(*this, object->step);
        valid = step && step->kind == PersSubentNaming::ObjectKind::kStep;
    }
    return verdict(valid, info);
}
