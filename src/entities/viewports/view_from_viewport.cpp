// A view record made from, or set from, a viewport entity: the view's own class is declared with the symbol tables
// and these two of its operations are defined here, where the viewport is known.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/platform/system/machine.h>
#include <kodb/symbols/views/view_table.h>

#include "entities/viewports/viewport_imp.h"

#include <string>

// Copies the viewport's view into this record value by value. No value is set when the id is not
// valid or does not open as a viewport, and the pointer closes the viewport on every way out.
Tarn::ErrorStatus KoDbViewTableRecord::setParametersFromViewport(KoDbObjectId viewportId)
{
    assertWriteEnabled();
    if (!viewportId.isValid())
        return Tarn::eInvalidObjectId;
    KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
    if (viewport.status() != Tarn::eOk)
        return viewport.status();
    setBackClipDistance(viewport->backClipDistance());
    setBackClipEnabled(viewport->isBackClipOn());
    setFrontClipAtEye(viewport->isFrontClipAtEyeOn());
    setFrontClipDistance(viewport->frontClipDistance());
    setFrontClipEnabled(viewport->isFrontClipOn());
    setCenterPoint(viewport->viewCenter());
    setHeight(viewport->viewHeight());
    const double width = viewport->width();
    const double height = viewport->height();
    // The view keeps the height of the viewport's view and takes the width that fits the
    // viewport's shape: 8 wide and 4 high gives ratio 2, so a view height of 10 gives a width of
    // 20. A zero side gives width 0 instead of a division by zero.
    const double ratio = width != 0.0 && height != 0.0 ? width / height : 0.0;
    setWidth(ratio > 0.0 ? viewport->viewHeight() * ratio : 0.0);
    // A view without a coordinate system of its own takes no elevation; the copy goes on.
    (void)setElevation(viewport->elevation());
    setLensLength(viewport->lensLength());
    setPerspectiveEnabled(viewport->isPerspectiveOn());
    setTarget(viewport->viewTarget());
    setViewDirection(viewport->viewDirection());
    setViewTwist(viewport->twistAngle());
    // When this environment variable is set, the record keeps the render mode it had.
    if (!kodb::platform::environmentValue("TARN_NO_RENDERMODE"))
        (void)setRenderMode(static_cast<RenderMode>(viewport->viewportImp()->renderMode));
    // The coordinate system goes across as origin and axes, not as the id of a named one.
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    KoGeVector3d yAxis;
    (void)viewport->getUcs(origin, xAxis, yAxis);
    (void)setUcs(origin, xAxis, yAxis);
    return Tarn::eOk;
}

namespace {

// The digits are plain ASCII, so each one widens to a single UTF-16 unit.
std::u16string decimal(int value)
{
    std::u16string text;
    for (const char digit : std::to_string(value))
        text += static_cast<char16_t>(digit);
    return text;
}

} // namespace

// Makes a paper space view that frames the viewport's outline on its sheet, not the model seen
// through it. A viewport without an owner ends with eOk and a null viewId, so a caller must look
// at the id as well as the status.
Tarn::ErrorStatus kodbCreateViewByViewport(KoDbDatabase* database, KoDbObjectId viewportId, const char16_t* name,
                                           const char16_t* categoryName, KoDbObjectId extraEntityId,
                                           KoDbObjectId& viewId)
{
    viewId.setNull();
    if (!database || !name)
        return Tarn::eInvalidInput;
    KoDbExtents extents;
    KoDbObjectId owner;
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        if (viewport.status() != Tarn::eOk)
            return viewport.status();
        Tarn::ErrorStatus status = viewport->getGeomExtents(extents);
        if (status != Tarn::eOk)
            return status;
        if (!extraEntityId.isNull()) {
            KoDbObjectPointer<KoDbEntity> extra(extraEntityId, KoDb::kForRead);
            if (extra.status() != Tarn::eOk)
                return extra.status();
            KoDbExtents more;
            status = extra->getGeomExtents(more);
            // An extra entity without valid extents adds nothing; any other failure ends the work.
            if (status == Tarn::eOk)
                extents.addExt(more);
            else if (status != Tarn::eInvalidExtents)
                return status;
        }
        owner = viewport->ownerId();
    }
    if (owner.isNull())
        return Tarn::eOk;
    KoDbObjectId layout;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(owner, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return block.status();
        layout = block->getLayoutId();
    }
    if (layout.isNull())
        return Tarn::eNullObjectId;
    KoDbViewTable* table = nullptr;
    Tarn::ErrorStatus status = database->getSymbolTable(table, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    std::u16string chosen = name;
    // A taken name gets a number: Plan, then Plan(2), Plan(3) and so on up to Plan(999). When that
    // is taken too, the search gives up.
    for (int suffix = 2; table->has(chosen.c_str()); ++suffix) {
        if (suffix > 999) {
            (void)table->close();
            return Tarn::eInvalidInput;
        }
        chosen = std::u16string(name) + u"(" + decimal(suffix) + u")";
    }
    auto* view = new KoDbViewTableRecord;
    status = view->setName(chosen.c_str());
    if (status == Tarn::eOk)
        status = table->add(viewId, view);
    if (status != Tarn::eOk) {
        // Until the table has accepted the record it still belongs to this function and has to be
        // deleted here.
        delete view;
        (void)table->close();
        viewId.setNull();
        return status;
    }
    const KoGePoint3d low = extents.minPoint();
    const KoGePoint3d high = extents.maxPoint();
    // Extents from (0,0) to (8,4) give the centre (4,2), height 4 and width 8.
    view->setCenterPoint(KoGePoint2d((low.x + high.x) / 2.0, (low.y + high.y) / 2.0));
    view->setHeight(high.y - low.y);
    view->setWidth(high.x - low.x);
    (void)view->setUcsToWorld();
    view->setIsPaperspaceView(true);
    (void)view->setLayout(layout);
    if (categoryName)
        (void)view->setCategoryName(categoryName);
    if (view->close() != Tarn::eOk || table->close() != Tarn::eOk)
        KODB_FATAL(u"a view made from a viewport cannot be closed");
    return Tarn::eOk;
}
