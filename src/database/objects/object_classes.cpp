#include "database/objects/object_classes.h"

#include "database/filers/copy_filer.h"

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/id_buffer.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/interface/traits_state.h>

void kodb::registerObjectModelClasses()
{
    KoGiDrawable::rxInit();
    KoGiGlyph::rxInit();
    KoGiContext::rxInit();
    KoGiCommonDraw::rxInit();
    KoGiWorldDraw::rxInit();
    KoGiViewportDraw::rxInit();
    KoGiViewport::rxInit();
    KoGiSubEntityTraits::rxInit();
    KoGiDrawableTraits::rxInit();
    KoGiNonEntityTraits::rxInit();
    KoGiGeometry::rxInit();
    KoGiWorldGeometry::rxInit();
    KoGiViewportGeometry::rxInit();
    KoGiWorldGeometry2::rxInit();
    KoGiViewportGeometry2::rxInit();
    KoGiVertexData::rxInit();
    KoGiFaceData::rxInit();
    KoGiEdgeData::rxInit();
    KoDbSubEntityTraits::rxInit();

    KoDbObjectReactor::rxInit();
    KoDbEntityReactor::rxInit();
    KoDbObjectReactor2::rxInit();
    KoDbEntityReactor2::rxInit();
    KoDbChangeInformation::rxInit();
    KoDbDatabaseReactor::rxInit();
    KoDbDatabase::rxInit();
    KoDbObject::rxInit();
    KoDbEntity::rxInit();
    KoDbIdBuffer::rxInit();
    KoTransaction::rxInit();
    KoTransactionReactor::rxInit();
    KoDbTransactionManager::rxInit();
    KoDbZsfFiler::rxInit();
    KoDbZtxFiler::rxInit();
    KoDbZsfCopyFiler::rxInit();
}
