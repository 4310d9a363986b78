#include "attachments/underlays/dgn_drawing.h"

#include <kodb/attachments/underlays/dgn_item.h>
#include <kodb/database/entities/entity.h>

#include "database/entities/entity_drawing_hooks.h"

namespace kodb::underlays {

// Thread rule: each thread draws its own content; a guard is made and ended on the thread that draws.
thread_local const DrawingDgnContent* tDrawing = nullptr;

DrawingDgnContent::DrawingDgnContent(const KoDbDgnItem* item, const KoDbDatabase* content, KoDbDatabase* drawing)
    : mItem(item), mContent(content), mDrawing(drawing), mOuter(tDrawing)
{
    tDrawing = this;
}

DrawingDgnContent::~DrawingDgnContent()
{
    tDrawing = mOuter;
}

} // namespace kodb::underlays

namespace kodb {

bool setUpUnderlayContentTraits(KoGiDrawableTraits* traits, KoDbEntity* entity)
{
    const underlays::DrawingDgnContent* drawing = underlays::tDrawing;
    if (!drawing || !entity || entity->database() != drawing->content())
        return false;
    drawing->item()->resolveEntityTraits(entity, traits, drawing->drawing());
    return true;
}

} // namespace kodb
