// Element entities: the authoring entities of block elements, which mirror their elements while a dynamic block
// is edited.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/element_imp.h"

using namespace kodb::dynblocks;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockElementEntity, KoDbEntity)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockParameterEntity, KoDbBlockElementEntity)

KoDbBlockElementEntity::KoDbBlockElementEntity(KoDbImpEntity* imp) : KoDbEntity(imp) {}

KoDbBlockElementEntity::~KoDbBlockElementEntity() = default;

KoString KoDbBlockElementEntity::name() const
{
    assertReadEnabled();
    return impOf(this)->name;
}

Tarn::ErrorStatus KoDbBlockElementEntity::setName(const KoString& name)
{
    assertWriteEnabled();
    if (name.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpBlockElementEntity* imp = impOf(this);
    if (imp->name.compareNoCase(name) != 0) {
        KoDbBlockElement* element = nullptr;
        if (kodbOpenKoDbObject(element, getElement(), KoDb::kForRead) == Tarn::eOk) {
            KoDbEvalGraph* graph = nullptr;
            bool unique = true;
            if (element->getGraph(graph, KoDb::kForRead) == Tarn::eOk) {
                unique = KoDbBlockElement::isNameUnique(graph, name, nullptr);
                if (!graph->objectId().isNull())
                    (void)graph->close();
            }
            (void)element->close();
            if (!unique)
                return Tarn::eInvalidKey;
        }
    }
    imp->name = name;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockElementEntity::sync(const KoDbBlockElement* element)
{
    assertWriteEnabled();
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    KoDbImpBlockElementEntity* imp = impOf(this);
    imp->name = element->name();
    imp->alertOn = element->alertState() != 0;
    return Tarn::eOk;
}

KoRxClass* KoDbBlockElementEntity::getRxElement() const
{
    return KoDbBlockElement::desc();
}

KoDbObjectId KoDbBlockElementEntity::getElement() const
{
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(database());
    return manager ? manager->findElement(objectId()) : KoDbObjectId::kNull;
}

bool KoDbBlockElementEntity::alertOn() const
{
    assertReadEnabled();
    return impOf(this)->alertOn;
}

Tarn::ErrorStatus KoDbBlockElementEntity::setAlertOn(bool on)
{
    assertWriteEnabled();
    impOf(this)->alertOn = on;
    return Tarn::eOk;
}

bool KoDbBlockElementEntity::alertHitTest(const KoGePoint3d& point) const
{
    const KoDbImpBlockElementEntity* imp = impOf(this);
    return imp->alertOn && imp->alertBox.contains(point);
}

Tarn::ErrorStatus KoDbBlockElementEntity::moveGripPoints(const KoArray<std::int32_t>&, const KoGeVector3d&)
{
    return Tarn::eNotImplementedYet;
}

KoString KoDbBlockElementEntity::type() const
{
    return KoString();
}

KoGePoint3d KoDbBlockElementEntity::anchorPoint() const
{
    return KoGePoint3d();
}

Tarn::ErrorStatus KoDbBlockElementEntity::getClassID(kodb::platform::Guid*) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElementEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlockElementEntity* imp = impOf(this);
    (void)filer->writeString(imp->name);
    (void)filer->writeBool(imp->alertOn);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockElementEntity::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbEntity::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbImpBlockElementEntity* imp = impOf(this);
    (void)filer->readString(imp->name);
    (void)filer->readBool(&imp->alertOn);
    return filer->filerStatus();
}

// The alert marker is drawn by the optional authoring module of the host, which this library does not load.
bool KoDbBlockElementEntity::subWorldDraw(KoGiWorldDraw*)
{
    return true;
}

void KoDbBlockElementEntity::subViewportDraw(KoGiViewportDraw*) {}
