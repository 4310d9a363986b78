// The fill mode that the fill handle of every table uses, chosen from its menu, and the filled band that a wide
// border line explodes into.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/runtime/host/language.h>
#include <kodb/tables/entity/table.h>

#include "database/entities/exploded_pieces.h"
#include "tables/entity/table_imp.h"

namespace {

struct MenuMode
{
    std::uint32_t command;
    std::uint32_t mode;
};

constexpr MenuMode kMenuModes[] = {
    {38914, KoDb::kTableFillSeries | KoDb::kTableFillFormat},
    {38915, KoDb::kTableFillSeries},
    {38916, KoDb::kTableFillCopy | KoDb::kTableFillFormat},
    {38917, KoDb::kTableFillCopy},
    {38918, KoDb::kTableFillFormat},
};

// The labels of the commands, in the same order.
constexpr std::uint32_t kFirstMenuLabel = 10204;

// Thread rule: one fill-grip menu is open at a time, on the thread that edits the tables; nothing else touches
// these.
std::uint32_t gFillMode = KoDb::kTableFillSeries | KoDb::kTableFillFormat;
KoDbObjectId gMenuTable;

} // namespace

std::uint32_t kodbTableFillMode()
{
    return gFillMode;
}

// The commands that a host's menu on the fill handle offers and hands to tableFillMenuItemSelected.
std::uint32_t fillModeToMenuCommand(std::uint32_t mode)
{
    for (const MenuMode& entry : kMenuModes)
        if (entry.mode == mode)
            return entry.command;
    return 0;
}

std::uint32_t menuCommandToFillMode(std::uint32_t command)
{
    for (const MenuMode& entry : kMenuModes)
        if (entry.command == command)
            return entry.mode;
    return 0;
}

void KoDbImpTable::setFillModeFromMenu(std::uint32_t command)
{
    if (const std::uint32_t mode = menuCommandToFillMode(command))
        gFillMode = mode;
    gMenuTable = KoDbObjectId::kNull;
}

Tarn::ErrorStatus tableFillGripRtClk(KoDbGripData*, const KoDbObjectId& entityId, std::vector<KoDbGripMenuItem>& menu,
                                     KoDbGripMenuCommandFunc& command)
{
    KoDbObjectPointer<KoDbTable> table(entityId, KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return Tarn::eNotImplementedYet;
    const std::uint32_t checked = fillModeToMenuCommand(gFillMode);
    menu.clear();
    for (std::size_t i = 0; i < std::size(kMenuModes); ++i) {
        KoString label;
        (void)loadResourceString(label, kFirstMenuLabel + static_cast<std::uint32_t>(i));
        menu.push_back({static_cast<std::int32_t>(kMenuModes[i].command), label.kwszPtr() ? label.kwszPtr() : u"",
                        kMenuModes[i].command == checked});
    }
    command = &tableFillMenuItemSelected;
    gMenuTable = entityId;
    return Tarn::eOk;
}

void tableFillMenuItemSelected(std::int32_t item)
{
    if (gMenuTable.isNull() || item == 0)
        return;
    KoDbObjectPointer<KoDbTable> table(gMenuTable, KoDb::kForRead);
    if (table.status() == Tarn::eOk)
        KoDbImpTable::of(table.object())->setFillModeFromMenu(static_cast<std::uint32_t>(item));
}

bool KoDbImpTable::addWideLineSolid(KoArray<KoDbEntity*>& pieces, const KoGePoint3d& p, const KoGePoint3d& q,
                                    double width, std::uint32_t endFlags) const
{
    const KoGeVector3d d = (q - p).normal();
    const KoGeVector3d n = d.perpVector();
    const double h = width / 2.0;
    const double e0 = (endFlags & 1u) ? h : (endFlags & 4u) ? -h : 0.0;
    const double e1 = (endFlags & 2u) ? h : (endFlags & 8u) ? -h : 0.0;
    auto* solid = new KoDbSolid();
    const KoDbTable& t = *table();
    if (KoDbDatabase* db = t.database()) {
        solid->setDatabaseDefaults(db);
        (void)solid->setLayer(t.layerId(), true, true);
        (void)solid->setLinetype(t.linetypeId(), true);
        (void)solid->setMaterial(t.materialId(), true);
    }
    // The corners are kept in the solid's own plane: its normal comes first, so that they land where given.
    (void)solid->setNormal(normal());
    (void)solid->setPointAt(0, p + n * h - d * e0);
    (void)solid->setPointAt(1, q + n * h + d * e1);
    (void)solid->setPointAt(2, p - n * h - d * e0);
    (void)solid->setPointAt(3, q - n * h + d * e1);
    (void)solid->setColor(t.color());
    return kodb::appendPiece(pieces, solid);
}
