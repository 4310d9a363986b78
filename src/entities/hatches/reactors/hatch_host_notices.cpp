// What a hatch tells the host: its own changes and those of its boundary objects, and, for a hatch whose lines
// follow the view, that its drawing goes.

#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/messages.h"

#include <vector>

namespace {

// Passes word of a hatch's changes to the host's internal services as calls of hatchChanged, told
// apart by a numeric code, and prints a message when a hatch loses its boundary. A notice is
// dropped silently when the host, its services or the drawing is lacking. Whether a hatch is
// registered with its drawing for view changes hangs on its loops, and the view reactor sends one
// last notice for each id it holds. PlantBlocker holds a setting of the globals at 1 for the
// length of a scope.
constexpr std::int32_t kHatchChanged = 1;
constexpr std::int32_t kHatchUndone = 3;
constexpr std::int32_t kDrawingGoes = 4;
constexpr std::int32_t kChangeOfHatch = 1;
constexpr std::int32_t kChangeOfBoundary = 2;

TarnInternalServices* internalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

} // namespace

void KoDbImpHatch::notifyHost(const KoDbObject* changed)
{
    TarnInternalServices* internal = internalServices();
    KoDbDatabase* drawing = database();
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // Leaving here does not touch the moved flag, so it waits for the next notice that gets
    // through.
    if (!internal || !drawing || !host || host->workingDatabase() != drawing || boundaryReactorsUnderConstruction)
        return;
    const KoDbObjectId self = hatch()->objectId();
    // Tested before the changed object is looked at: during playback every change, of the hatch or
    // of a boundary object, goes out as the same undone notice, and moved keeps its value.
    if (kodb::undo::isPlayingBack(databaseImp())) {
        internal->hatchChanged(self, kHatchUndone, KoDbObjectId::kNull, 0, false);
        return;
    }
    if (!changed || changed == hatch()) {
        // The flag is cleared before the call, so a move is reported once and a notice raised from
        // within the call already sees false.
        const bool pending = moved;
        moved = false;
        internal->hatchChanged(self, kHatchChanged, KoDbObjectId::kNull, kChangeOfHatch, pending);
        return;
    }
    internal->hatchChanged(self, kHatchChanged, changed->objectId(), kChangeOfBoundary, false);
}

// Unlike notifyHost this does not ask for the working database; it is enough that the document
// manager has a document for the drawing. The notice value itself is the code sent.
void KoDbImpHatch::sendLinkNotice(LinkNotice notice, KoDbObjectId other) const
{
    TarnInternalServices* internal = internalServices();
    KoDbDatabase* drawing = database();
    TarnDocumentManager* documents = internal ? internal->documentManager() : nullptr;
    if (!drawing || !documents || !documents->document(drawing))
        return;
    internal->hatchChanged(hatch()->objectId(), notice, other, 0, false);
}

void KoDbImpHatch::tellOfLostAssociativity() const
{
    const KoDbHatch& self = *hatch();
    const KoDbDatabase* drawing = database();
    const KoDbGlobals* globals = drawing ? getGlobalsOf(drawing) : nullptr;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!globals || !globals->tellsOfLostHatchBoundary() || !host || host->workingDatabase() != drawing)
        return;
    KoDbObjectPointer<KoDbBlockTable> blocks(drawing->blockTableId(), KoDb::kForRead);
    if (blocks.status() != Tarn::eOk)
        return;
    const KoDbObjectId owner = self.ownerId();
    // Only a hatch that lies directly in model space or paper space leads to a message; one owned
    // by another block, or by nothing yet, stays silent.
    if (owner.isNull() || (owner != blocks->modelSpaceId() && owner != blocks->paperSpaceId()))
        return;
    const KoDbAnnotativeObjectPE* protocol = KoDbAnnotativeObjectPE::of(&self);
    const bool annotative = protocol && protocol->annotative(const_cast<KoDbHatch*>(&self));
    (void)aprintf(
        kodb::messageText(annotative ? kodb::msg::hatchAnnotativeBoundaryLost : kodb::msg::hatchBoundaryLost));
}

bool KoDbImpHatch::followsView() const
{
    // One loop with the bit set is enough; a hatch without loops does not follow the view.
    for (const KoHatchBoundaryLoop& loop : loops)
        if ((loop.type() & KoDbHatch::kOrientToPaper) != 0)
            return true;
    return false;
}

void KoDbImpHatch::registerForViewChanges()
{
    KoDbDatabase* drawing = database();
    const KoDbObjectId self = hatch()->objectId();
    if (!drawing || self.isNull())
        return;
    // The registration matches the loops and the erased state at the moment of the call, so it has
    // to be repeated when either changes. An erased hatch takes the removing branch even if its
    // loops follow the view.
    if (followsView() && !hatch()->isErased())
        drawing->imp()->addHatchViewDbReactor(self);
    else
        drawing->imp()->removeHatchViewDbReactor(self);
}

void KoHatchViewDbReactor::goodbye(const KoDbDatabase*)
{
    TarnInternalServices* internal = internalServices();
    if (!internal)
        return;
    // The loop runs over a copy, because a change to mHatchIds during a notice would invalidate
    // the iteration.
    const std::vector<KoDbObjectId> ids = mHatchIds;
    for (const KoDbObjectId& id : ids)
        internal->hatchChanged(id, kDrawingGoes, KoDbObjectId::kNull, 0, true);
}

// Saves the old value and sets 1; the destructor puts the old value back. Blockers can therefore
// nest: from 0, the outer saves 0 and the inner saves 1, so the end of the inner leaves 1 and the
// end of the outer 0. With null globals both do nothing.
PlantBlocker::PlantBlocker(KoDbGlobals* globals) : mGlobals(globals)
{
    if (mGlobals) {
        mSaved = mGlobals->plantBlocked();
        mGlobals->setPlantBlocked(1);
    }
}

PlantBlocker::PlantBlocker(const KoDbDatabase* database) : PlantBlocker(getGlobalsOf(database)) {}

PlantBlocker::~PlantBlocker()
{
    if (mGlobals)
        mGlobals->setPlantBlocked(mSaved);
}
