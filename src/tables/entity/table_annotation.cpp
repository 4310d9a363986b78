// A table's annotative state follows its table style, and its drawing traits carry no edge modifiers.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/entity/table_imp.h"

namespace kodb {

bool tableSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status)
{
    auto* table = KoDbTable::cast(object);
    if (!table)
        return false;
    changed = false;
    status = Tarn::eOk;
    const KoDbAnnotativeObjectPE* mine = KoDbAnnotativeObjectPE::of(table);
    KoDbObjectPointer<KoDbTableStyle> style(KoDbImpTable::of(table)->content()->tableStyleId(), KoDb::kForRead);
    if (!mine || style.status() != Tarn::eOk)
        return true;
    const KoDbAnnotativeObjectPE* fromStyle = KoDbAnnotativeObjectPE::of(style.object());
    const bool annotative = fromStyle && fromStyle->annotative(style.object());
    if (annotative != mine->annotative(table) && mine->setAnnotative(table, annotative) == Tarn::eOk)
        changed = true;
    return true;
}

} // namespace kodb

std::uint32_t KoDbTable::setAttributes(KoGiDrawableTraits* traits)
{
    const std::uint32_t flags = KoDbBlockReference::setAttributes(traits);
    // The table's lines are its grid: both edge kinds are overridden, with no modifier set.
    constexpr std::uint32_t kAllEdgeKinds = 3;
    if (traits)
        (void)traits->setEdgeStyleOverride(kAllEdgeKinds);
    return flags;
}
