// Element entities: the authoring entities of block elements, which mirror their elements while a dynamic block
// is edited.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_gen_hand.h>

#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/element_imp.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"
#include "runtime/modules/imp_dynamic_linker.h"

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
    return imp->alertOn && !objectId().isNull() && imp->alertBox.contains(point);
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

Tarn::ErrorStatus KoDbBlockElementEntity::moveStretchPointsAt(const KoArray<std::int32_t>& indices,
                                                              const KoGeVector3d& offset)
{
    assertWriteEnabled();
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbBlockElementEntity::getLabelPoints(KoGePoint3dArray&) const
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockElementEntity::getStyleRecordIds(KoDbObjectIdArray&) const
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockElementEntity::getClassID(kodb::platform::Guid*) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElementEntity::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (filer && filer->filerType() == KoDb::kBagFiler)
        return Tarn::eOk;
    return KoDbEntity::ztxOutFields(filer);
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

// The alert marker

namespace {

using AlertViewportDraw = void (*)(KoGiViewportDraw* draw, const KoGePoint3d& corner, void** handle, double size);
using AlertDelete = void (*)(void* handle);

// The marker's drawing of the host's authoring module, when the host has loaded it; looked up once.
struct AlertEntries
{
    AlertViewportDraw draw = nullptr;
    AlertDelete release = nullptr;
};

const AlertEntries& alertEntries()
{
    // Thread rule: written once, on the first viewport drawing of an authoring entity; only read after that.
    static const AlertEntries entries = [] {
        AlertEntries found;
        KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
        KoRxGenHand* handle = linker ? linker->moduleHandlePtr(u"KoAuthEnviron.krx") : nullptr;
        kodb::platform::Module* module = handle ? handle->module() : nullptr;
        if (module && module->isLoaded()) {
            found.draw = reinterpret_cast<AlertViewportDraw>(module->entry("KoAeAlertViewportDraw"));
            found.release = reinterpret_cast<AlertDelete>(module->entry("KoAeAlertDelete"));
        }
        if (!found.draw || !found.release)
            found = AlertEntries();
        return found;
    }();
    return entries;
}

// Where the marker stands: the entity's anchor moved up and right by an authoring size of 12.
KoGePoint3d alertCorner(const KoDbBlockElementEntity* entity)
{
    const double offset = authoringSize(12.0);
    return entity->anchorPoint() + KoGeVector3d(offset, offset, 0.0);
}

} // namespace

void kodb::dynblocks::takeWorkingDefaults(KoDbEntity* entity)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (working && entity)
        entity->setDatabaseDefaults(working);
}

Tarn::ErrorStatus KoDbBlockElementEntity::deepClone(KoDbObject*, KoDbObject*& clone, KoDbIdMapping&, bool) const
{
    // An authoring entity stands for its element while the block is edited; a copy would stand for nothing.
    clone = nullptr;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockElementEntity::wblockClone(KoRxObject*, KoDbObject*& clone, KoDbIdMapping&, bool) const
{
    clone = nullptr;
    return Tarn::eOk;
}

bool KoDbBlockElementEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    if (objectId().isNull() || !draw)
        return true;
    const KoDbImpBlockElementEntity* imp = impOf(this);
    if (!imp->alertOn)
        return imp->alertHandle == nullptr;
    const KoGePoint3d corner = alertCorner(this);
    const double size = authoringSize(15.0);
    const KoGePoint3d box[5] = {corner, corner + KoGeVector3d(size, 0.0, 0.0), corner + KoGeVector3d(size, size, 0.0),
                                corner + KoGeVector3d(0.0, size, 0.0), corner};
    (void)draw->geometry().polyline(5, box);
    // The marker itself is drawn per viewport.
    return false;
}

void KoDbBlockElementEntity::subViewportDraw(KoGiViewportDraw* draw)
{
    const AlertEntries& entries = alertEntries();
    if (!entries.draw || !draw)
        return;
    KoDbImpBlockElementEntity* imp = impOf(this);
    if (imp->alertHandle) {
        entries.release(imp->alertHandle);
        imp->alertHandle = nullptr;
    }
    if (!imp->alertOn)
        return;
    const KoGePoint3d corner = alertCorner(this);
    const double size = authoringSize(15.0);
    const KoGePoint3d far = corner + KoGeVector3d(size, size, 0.0);
    imp->alertBox.set(corner, far);
    if (insideCurrentView(corner) && insideCurrentView(far))
        entries.draw(draw, corner, &imp->alertHandle, size / 2.0);
}
