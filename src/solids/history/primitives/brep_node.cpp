// The stored-body node: a finished body in place of parameters, filed with the node.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include <memory>
#include <utility>

#include "database/filers/exchange/shared_group_codes.h"
#include "solids/history/primitives/primitive_grips.h"
#include "solids/history/primitives/primitive_support.h"
#include "solids/modeler/stored_bodies.h"

using namespace kodb::history;

// The node owns the body in its implementation object, and no parameters exist to build it again.
// So setBody stores a copy, evaluate only names what is there, a grip move changes the body
// itself, and the filers write out the whole body for files and undo.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShBrep, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153, .ztxName = u"KOSH_BREP_CLASS",
                                           .appName = u"Plexibase Classes")

KoDbShBrep::KoDbShBrep() : KoDbShPrimitive(new KoDbImpShBrep(this)) {}

KoDbShBrep::~KoDbShBrep() = default;

// The caller keeps its body, since the node stores a copy. Null is accepted and empties the node;
// only a failed copy of a real body gives eCopyFailed.
Tarn::ErrorStatus KoDbShBrep::setBody(BODY* body)
{
    assertWriteEnabled();
    KoDbImpShHistoryNode* imp = impOf(this);
    // The body held goes only once the copy and its caches are had, so that a copy the modeler cannot make, or a
    // refresh that throws, leaves the node as it was.
    BODY* copy = copyOfModelerBody(body);
    if (body && !copy)
        return Tarn::eCopyFailed;
    BODY* old = std::exchange(imp->body, copy);
    try {
        modified();
    } catch (...) {
        imp->body = old;
        deleteModelerBody(copy);
        throw;
    }
    // When the caller passes the very body the node held, it is not deleted, as the caller still
    // has the pointer.
    if (old != body)
        deleteModelerBody(old);
    return Tarn::eOk;
}

// Hands out a copy: giving away the stored body would leave the node with nothing to evaluate.
BODY* KoDbShBrep::bodyForTaking()
{
    return copyOfBody();
}

Tarn::ErrorStatus KoDbShBrep::nameBodySubents(BODY* body)
{
    // Names already on the body are kept, and the base class names it only when there are none.
    // The manager is closed before that call, so it is not held open for read meanwhile.
    if (ManagerAccess manager(openPersSubentManager(this, KoDb::kForRead)); manager.get()) {
        const bool named = manager->doesBodyHavePersSubentNamingData(body);
        (void)manager.close();
        if (named)
            return Tarn::eOk;
    }
    return KoDbShPrimitive::nameBodySubents(body);
}

Tarn::ErrorStatus KoDbShBrep::evaluate(const KoDbEvalContext* context)
{
    assertWriteEnabled(0, 1);
    SolidHistoryEvalScope scope(this, context);
    // A skipped scope still returns eOk. Otherwise success is set last, after evaluationDone, and
    // a failure to name the body does not fail the evaluation.
    if (!scope.skipped()) {
        (void)nameBodySubents(bodyForSharing());
        evaluationDone(context);
        scope.setSuccess();
    }
    return Tarn::eOk;
}

// The grip of a stored body.

Tarn::ErrorStatus KoDbShBrep::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t,
                                            const KoGeVector3d& viewDirection, std::int32_t) const
{
    // A node without a body has no box to stand under: it offers no grip.
    BODY* body = bodyForSharing();
    if (!body)
        return Tarn::eOk;
    KoGePoint3d box[2];
    kodb::modelerGetBoundingBox(body, nullptr, nullptr, nullptr, box);
    // The middle of the box in X and Y, at the Z of its first corner: corners 0, 0, 1 and 4, 6, 9
    // put the grip at 2, 3, 1.
    const KoGePoint3d point((box[0].x + box[1].x) / 2.0, (box[0].y + box[1].y) / 2.0, box[0].z);
    KoGeVector3d x = KoGeVector3d::kXAxis;
    KoGeVector3d y = KoGeVector3d::kYAxis;
    if (const KoDbDatabase* database = impOf(this)->workingDatabase()) {
        // Paper space's UCS while the paper-space viewport (number 1) is the current one of a layout.
        std::int32_t viewport = 0;
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
        // The order matters: the services are tested before use, and viewport is compared only
        // after the call has filled it. If any part fails, the model-space UCS is used; without a
        // database the world axes stay.
        const bool paper =
            !database->tilemode() && services && services->currentViewportNumber(viewport) && viewport == 1;
        x = (paper ? database->pucsxdir() : database->ucsxdir()).normal();
        y = (paper ? database->pucsydir() : database->ucsydir()).normal();
    }
    if (!isGripDirectionUsable(x.crossProduct(y), true))
        screenFrame(x, viewDirection, x, y);
    auto data = std::make_unique<ShPrimitiveAppData>(nodeId(), 0);
    data->gripPoint = point;
    data->firstDirection = x;
    data->secondDirection = y;
    data->transform = transform();
    NodeGripFill fill(*this, grips);
    (void)fill.add(std::move(data), 0, false);
    return fill.status();
}

Tarn::ErrorStatus KoDbShBrep::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    assertWriteEnabled();
    // Anything but exactly one grip, a zero offset or an empty node counts as done, with eOk. The
    // offset then goes into the body's geometry; the node's transform is not set here.
    if (appData.length() != 1 || offset.isZeroLength() || !bodyForSharing())
        return Tarn::eOk;
    modified();
    return kodb::modelerTransformBody(bodyForSharing(), KoGeMatrix3d::translation(offset));
}

// Filing: the body goes with the node to files and undo; copies take it from the live source node.

namespace {

// Reader and writer share this test, so a body is read exactly where one was written. With other
// filers zsfInFields leaves the held body alone.
bool filesBody(const KoDbZsfFiler* filer)
{
    return filer->filerType() == KoDb::kFileFiler || filer->filerType() == KoDb::kUndoFiler;
}

} // namespace

Tarn::ErrorStatus KoDbShBrep::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    if (filesBody(filer)) {
        (void)kodb::modelerSetSaveVersion(selectModelerSaveVersion(filer, true));
        (void)kodbAcisSaveEntityToZsfFiler2(filer, reinterpret_cast<ENTITY*>(bodyForSharing()), database());
        // Clears the version requested above, so that it does not carry over to a later save.
        kodb::clearRequestedModelerSaveVersion();
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShBrep::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (!filesBody(filer))
        return filer->filerStatus();
    // The old body goes before the new one is read, so a failed restore leaves the node empty.
    // Whatever was partly restored is deleted and the filer is given the error.
    deleteBody();
    ENTITY* restored = nullptr;
    if (const Tarn::ErrorStatus status = kodbAcisRestoreFirstEntityFromZsfFiler(filer, restored); status != Tarn::eOk) {
        deleteModelerBody(reinterpret_cast<BODY*>(restored));
        filer->setFilerStatus(status);
        return status;
    }
    impOf(this)->body = reinterpret_cast<BODY*>(restored);
    if (filer->isUndoFiler())
        modified();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShBrep::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShBrep");
    (void)filer->writeUInt32(90, kFilingMajor);
    (void)filer->writeUInt32(91, kFilingMinor);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    (void)kodb::modelerSetSaveVersion(selectModelerSaveVersion(*filer));
    return kodbAcisSaveEntityToZtxFiler(filer, reinterpret_cast<ENTITY*>(bodyForSharing()), database());
}

Tarn::ErrorStatus KoDbShBrep::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // Taken before the base class reads its fields, which may replace the colour; the comparison
    // at the end needs the earlier one.
    const KoCmColor before = color();
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShBrep"))
        return filer->filerStatus();
    // Steps over the two version numbers written under 90 and 91, which come before the body.
    // Their values are not used.
    resbuf version{};
    (void)filer->readResBuf(&version);
    (void)filer->readResBuf(&version);
    ENTITY* restored = nullptr;
    const Tarn::ErrorStatus status = kodbAcisRestoreEntityFromZtxFiler(filer, restored);
    const bool resident = database() != nullptr;
    if (status != Tarn::eOk) {
        deleteModelerBody(reinterpret_cast<BODY*>(restored));
        // Unlike zsfInFields, a failure here leaves the held body in place.
        // eCannotRestoreFromAcisFile is passed over as eOk only for a node outside a database.
        return status == Tarn::eCannotRestoreFromAcisFile && !resident ? Tarn::eOk : status;
    }
    // With no error but no body either, a node in a database keeps the one it has, while one
    // outside goes on and ends up empty.
    if (!restored && resident)
        return Tarn::eOk;
    deleteBody();
    impOf(this)->body = reinterpret_cast<BODY*>(restored);
    if (resident && !(color() == before))
        (void)setColor(color());
    return Tarn::eOk;
}
