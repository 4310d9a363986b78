/*
 * Answers and records whether an object is oriented to paper, turns block references to a
 * viewport, and works out what one annotative representation needs for drawing. The flag is kept
 * as extended data under one application name, and reading looks only at whether such data exists.
 * A block reference stores no flag here but asks the extension of its dynamic block definition.
 * The drawing helper does its work in the constructor, step by step, and each early return leaves
 * the later fields at their initial values.
 */
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/scales/paper_orientation.h>

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"
#include "objects/scales/attribute_blocks.h"

#include <memory>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbPaperOrientationPE, KoRxObject)

KoDbPaperOrientationPE::~KoDbPaperOrientationPE() = default;

// The object itself is asked for the extension, so the implementation that answers depends on the
// object's class. A null object gives null, and the callers here test the result before they use
// it.
KoDbPaperOrientationPE* KoDbPaperOrientationPE::of(const KoDbObject* object)
{
    return object ? KoDbPaperOrientationPE::cast(object->queryX(KoDbPaperOrientationPE::desc())) : nullptr;
}

namespace kodb {

/// Defined with the text entities: a multiline text lays itself out again when its paper orientation changed.
void paperOrientationChanged(KoDbObject* object);

} // namespace kodb

// The tests run from the most binding to the plainest: a null object and a dynamic block
// definition answer no, an attribute of an annotative block takes the answer of that block, and
// only then does the object's own data count.
bool KoDbPaperOrientBasePE::paperOrientation(KoDbObject* object) const
{
    if (!object)
        return false;
    // A dynamic block definition is never paper oriented.
    if (kodbiIsDynamicBlockDefinition(KoDbBlockTableRecord::cast(object)))
        return false;
    // In this branch the object's own extended data is not looked at. A block that does not open
    // or has no extension counts as not oriented.
    if (KoDbObjectId blockId; kodb::attributeOfAnnotativeBlock(object, blockId)) {
        KoDbSmartObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
        const KoDbPaperOrientationPE* pe = block.status() == Tarn::eOk ? of(block.object()) : nullptr;
        return pe && pe->paperOrientation(block.object());
    }
    // The chain belongs to the caller and is released below. Only its existence is taken as the
    // answer; the value inside is not read.
    resbuf* chain = object->xData(kodbPaperOrientationApplication);
    const bool oriented = chain != nullptr;
    koutRelRb(chain);
    return oriented;
}

Tarn::ErrorStatus KoDbPaperOrientBasePE::setPaperOrientation(KoDbObject* object, bool paperOriented) const
{
    if (!object)
        return Tarn::eInvalidInput;
    object->assertWriteEnabled();
    // The geometry of a dynamic block definition belongs to its evaluation, which does not orient it to paper.
    if (kodbiIsDynamicBlockDefinition(KoDbBlockTableRecord::cast(object)))
        return Tarn::eNotImplementedYet;
    // Extended data may only carry a registered application name, so the name is registered before
    // the chain is built.
    if (!kodb::registerApplication(object->database(), kodbPaperOrientationApplication))
        return Tarn::eRegappIdNotFound;
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    const resbufPointer held(koutBuildList(kodb::ztx::kXDataAppName, kodbPaperOrientationApplication, 0));
    resbuf* chain = held.get();
    if (!chain)
        return Tarn::eOutOfMemory;
    // Oriented is the application name followed by a 16-bit 1; not oriented is the name alone,
    // with no value after it. The second node hangs on the held chain and is released together
    // with it.
    if (paperOriented) {
        chain->rbnext = koutNewRb(kodb::ztx::kXDataInteger16);
        if (!chain->rbnext)
            return Tarn::eOutOfMemory;
        chain->rbnext->resval.rint = 1;
    }
    const Tarn::ErrorStatus status = object->setXData(chain);
    // Called after the data is set, so that a new layout can read the new orientation. The call is
    // made whatever the status was, and the caller still gets that status.
    kodb::paperOrientationChanged(object);
    return status;
}

Tarn::ErrorStatus KoDbPaperOrientBasePE::applyPaperOrientationTransform(KoDbObject*, const KoDbViewport*) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbPaperOrientBasePE::getViewportTransform(const KoDbViewport* viewport, KoGeVector3d& x,
                                                              KoGeVector3d& y, KoGeVector3d& z) const
{
    if (!viewport)
        return Tarn::eInvalidInput;
    // The axes of the view: z looks back along the view direction, x lies across it turned by the twist.
    z = viewport->viewDirection().normal();
    // The x axis is any unit vector across z, turned back by the twist; y completes a right-handed
    // set. With z (0,0,1), an x of (1,0,0) and a twist of 90 degrees, x becomes (0,-1,0) and y, as
    // z cross x, becomes (1,0,0).
    x = z.perpVector();
    x.rotateBy(-viewport->twistAngle(), z);
    x = x.normal();
    y = z.crossProduct(x);
    return Tarn::eOk;
}

// Block references

bool KoDbPaperOrientBlkRefPE::paperOrientation(KoDbObject* object) const
{
    const KoDbBlockReference* reference = object ? KoDbBlockReference::cast(object) : nullptr;
    if (!reference)
        return false;
    // A dynamic block reference with a representation asks the dynamic block definition.
    const KoDbObjectId blockId = kodbiDynamicBlockOf(reference);
    if (blockId.isNull())
        return false;
    KoDbObject* block = nullptr;
    // Remembers whether this method holds the block open, because only then may it close the block
    // at the end.
    const bool opened = kodbOpenKoDbObject(block, blockId, KoDb::kForRead) == Tarn::eOk && block;
    // A definition open in a way that forbids reading answers through the object in memory.
    if (!opened) {
        block = nullptr;
        // Only an object already in memory is taken. A stub that is not resident leaves the block
        // null, and the answer is then no.
        KoDbStub* stub = blockId.stub();
        if (!stub || !stub->isResident() || stub->getObject(block) != Tarn::eOk)
            block = nullptr;
    }
    bool oriented = false;
    if (block && block->isKindOf(KoDbBlockTableRecord::desc()))
        if (const KoDbPaperOrientationPE* extension = KoDbPaperOrientationPE::of(block))
            oriented = extension->paperOrientation(block);
    // A block reached through its stub was opened by somebody else, so closing it here would end
    // an open that is not ours.
    if (opened && block->database())
        (void)block->close();
    return oriented;
}

// The orientation of a reference is read from its definition, so there is nothing to set on the
// reference itself.
Tarn::ErrorStatus KoDbPaperOrientBlkRefPE::setPaperOrientation(KoDbObject*, bool) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbPaperOrientBlkRefPE::applyPaperOrientationTransform(KoDbObject* object,
                                                                          const KoDbViewport* viewport) const
{
    KoDbBlockReference* reference = object ? KoDbBlockReference::cast(object) : nullptr;
    if (!reference || !viewport || !reference->database() || !paperOrientation(object))
        return Tarn::eInvalidInput;
    // The view is named by the annotation scale's id and the viewport's id together, so two
    // viewports of the same scale are told apart.
    const KoDbAnnotationScaleView view(static_cast<std::int64_t>(viewport->annotationScale().asValue()),
                                       viewport->objectId());
    KoDbObjectContextManager* manager = reference->database()->objectContextManager();
    KoDbObjectContextCollection* views =
        manager ? manager->contextCollection(KoString(u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION")) : nullptr;
    if (!views)
        return Tarn::eInvalidInput;
    // A context that cannot be locked leaves the reference as it is and still counts as success.
    // From here on the transform is read and changed under one lock, which is given back after
    // transformBy.
    if (views->lockContext(&view) != Tarn::eOk)
        return Tarn::eOk;
    const KoGeMatrix3d block = reference->blockTransform();
    const double scale = block.scale();
    const KoGeMatrix3d toOrigin = KoGeMatrix3d::translation(-block.translation());
    // The product below works from right to left: the insertion point goes to the origin, the
    // scale is divided out, then the block's own transform is applied. For insertion (10,5,0),
    // scale 2 and no rotation, the point (12,5,0) goes to (2,0,0), (1,0,0) and back to (12,5,0),
    // so place and scale cancel and only a rotation has an effect. A zero scale uses factor 1 to
    // avoid the division.
    const KoGeMatrix3d unscaled = KoGeMatrix3d::scaling(scale != 0.0 ? 1.0 / scale : 1.0);
    (void)reference->transformBy(block * unscaled * toOrigin);
    (void)views->unlockContext();
    return Tarn::eOk;
}

// Drawing one representation

AnnoDrawHelper::AnnoDrawHelper(KoDbObject* object, KoGiCommonDraw* drawContext, KoDbObjectContextData* data,
                               bool forceDraw, bool checkScale, bool wantViewportAxes)
{
    if (!object || !drawContext || !data)
        return;
    // The database is looked for in the drawing context, then in the object, then as the host's
    // working drawing, so an object outside a drawing can still be measured against one.
    KoGiContext* context = drawContext->context();
    KoDbDatabase* database = context ? context->database() : nullptr;
    if (!database)
        database = object->database();
    if (!database) {
        KoDbHostApplicationServices* services = kodbHostApplicationServices();
        database = services ? services->workingDatabase() : nullptr;
    }
    if (!database)
        return;
    // The helper takes over the scale handed out by the context data and deletes it in its
    // destructor.
    scale = data->context();
    scaleId = scale ? scale->uniqueIdentifier() : 0;
    // Without a scale check, or with drawing forced, the representation is drawn and counts as
    // being in the current viewport; full visibility and the view axes are not worked out.
    if (!checkScale || forceDraw) {
        draw = true;
        currentViewport = true;
        return;
    }
    if (scaleId == 0)
        return;
    const auto* annotationScale = KoDbAnnotationScale::cast(scale);
    allVisible = forceAnnoAllVisible(object);
    // With tiled viewports the drawing's own current annotation scale decides. No viewport entity
    // is asked, so the axes keep their initial values.
    if (database->tilemode()) {
        allVisible = allVisible || database->annoAllVisible();
        const auto current = static_cast<std::int64_t>(database->cannoscaleId().asValue());
        draw = annotationScale && annotationScale->matchScaleId(current);
        currentViewport = true;
        return;
    }
    if (KoDbObjectContextManager* manager = database->objectContextManager()) {
        if (KoDbObjectContextCollection* scales = manager->contextCollection(u"KODB_ANNOTATIONSCALES")) {
            // The current context is owned here and deleted at the end of the block; when there is
            // none, the representation is not drawn.
            std::unique_ptr<KoDbObjectContext> current(scales->currentContext(object));
            draw = annotationScale && current && annotationScale->matchScaleId(current->uniqueIdentifier());
        }
    }
    // The viewport drawn: whether it is the host's current one, and the paper axes of its view when asked.
    const auto* viewportDraw = KoGiViewportDraw::cast(drawContext);
    const KoDbObjectId drawn = viewportDraw ? viewportDraw->viewportObjectId() : KoDbObjectId::kNull;
    if (drawn.isNull())
        return;
    bool named = false;
    const KoDbObjectId current = kodb::hostCurrentViewport(*database, named);
    currentViewport = named && current == drawn;
    // The viewport itself gives its paper axes, and whether its layout shows every scale.
    if (!wantViewportAxes && allVisible)
        return;
    KoDbObjectPointer<KoDbViewport> viewport(drawn, KoDb::kForRead);
    if (viewport.status() != Tarn::eOk)
        return;
    if (wantViewportAxes) {
        const KoGeVector3d direction = viewport->viewDirection();
        twist = viewport->twistAngle();
        // The same axes as in getViewportTransform, except that a view direction of zero length is
        // let pass and leaves them at their initial values.
        if (!direction.isZeroLength()) {
            normal = direction.normal();
            KoGeVector3d across = normal.perpVector();
            across.rotateBy(-twist, normal);
            if (!across.isZeroLength())
                across = across.normal();
            xAxis = across;
        }
    }
    if (!allVisible)
        allVisible = kodbPSLayoutAnnoAllVisible(viewport.object());
}

AnnoDrawHelper::~AnnoDrawHelper()
{
    // A scale pointer read from this helper must not be used after the helper is gone.
    delete scale;
}
