/*
 * Steps through the attributes of a block reference and passes each to a callback. An entity that
 * the iterator holds itself goes straight to it, while one known by id is opened first and closed
 * again before the callback's status is looked at.
 */
#include "blocks/references/attribute_walk.h"

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include <memory>

namespace kodb::references {

Tarn::ErrorStatus forEachAttribute(const KoDbBlockReference& reference, KoDb::OpenMode mode,
                                   const std::function<Tarn::ErrorStatus(KoDbEntity&)>& visit)
{
    if (!reference.hasAttributes())
        return Tarn::eOk;
    const std::unique_ptr<KoDbObjectIterator> it(reference.attributeIterator());
    for (it->start(); !it->done(); it->step()) {
        if (KoDbEntity* held = it->entity()) {
            const Tarn::ErrorStatus status = visit(*held);
            if (status != Tarn::eOk)
                return status;
            continue;
        }
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened =
            mode == KoDb::kForWrite ? kodbOpenObjectOnLockedLayerForWrite(object, it->objectId(), KoDbEntity::desc())
                                    : kodbOpenKoDbObject(object, it->objectId(), mode, KoDbEntity::desc());
        if (opened != Tarn::eOk)
            continue;
        // An attribute is closed again however the step ends.
        Tarn::ErrorStatus status = Tarn::eOk;
        try {
            // The cast relies on the open above having been asked for an entity class, so an
            // object of another kind does not get here.
            status = visit(*static_cast<KoDbEntity*>(object));
        } catch (...) {
            (void)object->close();
            throw;
        }
        if (object->close() != Tarn::eOk)
            KODB_FATAL(u"an attribute could not be closed");
        // Checked only after the close, so stopping early leaves no attribute open.
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace kodb::references
