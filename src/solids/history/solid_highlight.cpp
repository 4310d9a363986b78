// Highlighting a solid's parts of its history: what is highlighted of a primitive shows that primitive's source
// shape too, for as long as anything of it stays highlighted.

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/history.h>

#include "solids/entities/solid3d_imp.h"

namespace {

// Whether the sub-entity is a node of the history or a part of one of its primitives.
bool isHistorySubent(const KoDbSubentId& id)
{
    return id.type() == KoDb::kSubentOfClass || KoDbShHistory::isComplexIndex(id);
}

std::int64_t primitiveOf(const KoDbSubentId& id)
{
    return KoDbShHistory::isComplexIndex(id) ? KoDbShHistory::primitiveIndex(id) : id.index();
}

void queueForRegen(const KoDb3dSolid& solid)
{
    const KoDbObjectId id = solid.objectId();
    if (!id.isNull())
        (void)kodbQueueForRegen(&id, 1);
}

// The regeneration that shows or hides a source shape loses the highlight of the other sub-entities.
void highlightOthers(const KoDb3dSolid& solid, const KoDbFullSubentPath& path, bool highlightAll)
{
    const KoArray<KoDbSubentId>& highlighted =
        static_cast<const KoDbImp3dSolid*>(solid.imp())->highlightedSubentities();
    for (const KoDbSubentId& other : highlighted)
        if (other != path.subentId())
            (void)solid.KoDbEntity::highlight(KoDbFullSubentPath(path.objectIds(), other), highlightAll);
}

} // namespace

Tarn::ErrorStatus KoDb3dSolid::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    auto* imp = static_cast<KoDbImp3dSolid*>(this->imp());
    const KoDbSubentId& id = path.subentId();
    bool shownNow = false;
    if (isHistorySubent(id) && !imp->shownPrimitives.contains(primitiveOf(id))) {
        imp->shownPrimitives.append(primitiveOf(id));
        imp->historyHighlight = true;
        queueForRegen(*this);
        shownNow = true;
    }
    const Tarn::ErrorStatus status = KoDbEntity::highlight(path, highlightAll);
    if (id.type() == KoDb::kSubentNone)
        imp->highlighted.setLogicalLength(0);
    else if (!imp->highlighted.contains(id))
        imp->highlighted.append(id);
    if (shownNow)
        highlightOthers(*this, path, highlightAll);
    return status;
}

Tarn::ErrorStatus KoDb3dSolid::unhighlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    auto* imp = static_cast<KoDbImp3dSolid*>(this->imp());
    const KoDbSubentId& id = path.subentId();
    if (id.type() == KoDb::kSubentNone)
        imp->highlighted.setLogicalLength(0);
    else
        (void)imp->highlighted.remove(id);
    bool hidden = false;
    if (isHistorySubent(id) && imp->shownPrimitives.contains(primitiveOf(id))) {
        bool stillHighlighted = false;
        for (const KoDbSubentId& other : imp->highlightedSubentities())
            stillHighlighted = stillHighlighted || (isHistorySubent(other) && primitiveOf(other) == primitiveOf(id));
        if (!stillHighlighted) {
            (void)imp->shownPrimitives.remove(primitiveOf(id));
            imp->historyHighlight = !imp->shownPrimitives.isEmpty();
            queueForRegen(*this);
            hidden = true;
        }
    }
    const Tarn::ErrorStatus status = KoDbEntity::unhighlight(path, highlightAll);
    if (hidden)
        highlightOthers(*this, path, highlightAll);
    return status;
}
