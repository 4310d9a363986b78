// What a hatch does when it becomes annotative or is asked to follow a style.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotative.h>

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/xref_scales.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "objects/scales/annotation_grip_offer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

// Names of the two context collections used below: one holds a hatch's data per annotation scale,
// the other its data per view of a scale.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kAnnotationScaleViews = u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION";

// A hatch for which no annotative protocol is found counts as not annotative. The protocol asks
// for a non-const object, hence the cast.
bool isAnnotative(const KoDbHatch* hatch)
{
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(hatch);
    return annotative && annotative->annotative(const_cast<KoDbHatch*>(hatch));
}

// The ratio of the data's annotation scale; false for a data without one (a default).
bool ratioOf(const KoDbHatchScaleContextData& data, double& ratio)
{
    // The status is tested first, so a ratio that was not filled in is not compared. Callers
    // divide by the ratio, which is why zero is refused along with negative values.
    return data.getScale(ratio) == Tarn::eOk && ratio > 0.0;
}

} // namespace

namespace kodb {

// The return value says whether the object is a hatch and the two outputs were set. For a hatch
// the answer is fixed: nothing changed, eNotImplementedYet. For another object both outputs keep
// what the caller had in them.
bool hatchSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status)
{
    if (!KoDbHatch::cast(object))
        return false;
    changed = false;
    status = Tarn::eNotImplementedYet;
    return true;
}

// True means that the entity is a hatch with annotative boundaries and was evaluated anew. How the
// evaluation went is not reported.
bool hatchFollowsAnnotativeBoundaries(KoDbEntity& entity)
{
    auto* hatch = KoDbHatch::cast(&entity);
    if (!hatch || !hatch->imp() || !hatch->hatchImp()->hasAnnotativeBoundaries())
        return false;
    hatch->hatchImp()->evaluateHatch1(false);
    return true;
}

} // namespace kodb

// A hatch follows the paper's orientation exactly when it is annotative. An object that is no
// hatch gets a null protocol here and so answers false.
bool KoDbPaperOrientHatchPE::paperOrientation(KoDbObject* object) const
{
    const KoDbAnnotativeObjectPE* annotative = KoDbHatch::cast(object) ? KoDbAnnotativeObjectPE::of(object) : nullptr;
    return annotative && annotative->annotative(object);
}

// Turns the pattern of the current scale data against the viewport's twist and evaluates the hatch
// with it. The caller's object must be a hatch and the viewport must not be null, otherwise the
// answer is eNotImplementedYet.
Tarn::ErrorStatus KoDbPaperOrientHatchPE::applyPaperOrientationTransform(KoDbObject* object,
                                                                         const KoDbViewport* viewport) const
{
    auto* hatch = KoDbHatch::cast(object);
    if (!hatch || !hatch->imp() || !viewport)
        return Tarn::eNotImplementedYet;
    const KoGeVector3d direction = viewport->viewDirection();
    // A hatch that does not face along the view direction cannot be turned within its own plane by
    // a rotation about that direction, so it is left as it is and this counts as success.
    if (!hatch->normal().isParallelTo(direction))
        return Tarn::eOk;
    KoDbImpHatch& h = *hatch->hatchImp();
    const KoGePoint3d origin = h.toWorld(h.originPoint());
    // The angle is the negative twist, which cancels the viewport's turn. The axis goes through
    // the world position of the pattern origin, so that point stays where it is.
    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(-viewport->twistAngle(), direction, origin);
    // The turn in the hatch's plane: its rows and columns of x, y and the translation.
    KoGeMatrix2d flat;
    // Column 2, the z column, is left out and column 3, the translation, moves up into its place:
    // turn(0, 3) becomes flat(0, 2) and turn(1, 3) becomes flat(1, 2). The last row of flat is not
    // written and stays as constructed.
    const int kept[3] = {0, 1, 3};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            flat(r, c) = turn(r, kept[c]);
    if (KoDbHatchScaleContextData* data = h.currentScaleData())
        (void)data->transformPatternBy(flat);
    // Runs after the pattern was turned, so that the evaluation sees the new pattern. Without
    // current scale data the hatch is still evaluated.
    h.evaluateHatch1(false);
    return Tarn::eOk;
}

// The anchors of the annotation scales

Tarn::ErrorStatus KoDbHatch::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                           std::int32_t) const
{
    // Offers one grip per annotation scale, placed at the middle of the hatch's extents. The hatch
    // keeps the records behind the grips in annotationAnchors until the next call that gets past
    // the checks, or until gripStatus drops them.
    KoDbImpHatch& h = *hatchImp();
    KoGePoint2d min, max;
    if (const Tarn::ErrorStatus status = h.measuredExtents2d(min, max); status != Tarn::eOk)
        return status;
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(this);
    if (!annotative || !annotative->annotative(const_cast<KoDbHatch*>(this)))
        return Tarn::eNotImplementedYet;
    // The records of the previous call go first, so the list holds those of one call and does not
    // grow from call to call.
    h.annotationAnchors.clear();
    // The middle is taken in the hatch's plane and then brought to world coordinates: extents from
    // (0, 0) to (10, 4) give (5, 2) in the plane. The grips of the different scales share this
    // point.
    const KoGePoint3d point = h.toWorld(KoGePoint2d((min.x + max.x) / 2.0, (min.y + max.y) / 2.0));
    const KoDbDatabase* drawing = database();
    // A hatch that is in no database yet is judged by the working database, if the host has one.
    if (!drawing && kodbHostApplicationServices())
        drawing = kodbHostApplicationServices()->workingDatabase();
    std::vector<const KoDbHatchScaleContextData*> scales;
    // With tilemode on, or with no drawing at all, the current scale alone gets a grip. Its data
    // may be null; the loop that makes the grips skips it then.
    if (!drawing || drawing->tilemode())
        scales.push_back(h.currentScaleData());
    else
        h.forEachData([&scales](KoDbHatchScaleContextData& data) {
            // forEachData hands out view data as well, since they are a kind of scale data. They
            // are left out here, or a scale would get further grips for its views.
            if (!KoDbHatchViewContextData::cast(&data))
                scales.push_back(&data);
        });
    KoArray<AnnotationGripAppData*> records;
    // The caller's array may already hold grips. This length marks where the ones added here
    // begin, so that a failure takes back no others.
    const int before = grips.length();
    for (const KoDbHatchScaleContextData* data : scales) {
        if (!data)
            continue;
        const std::unique_ptr<KoDbObjectContext> context(data->context());
        std::unique_ptr<AnnotationGripAppData> record(
            createAnnoAppData(0, point, context.get(), data->isDefaultContextData()));
        // The record stays with its unique_ptr until the offer has succeeded and is released after
        // that. A failed offer thus frees this record on return, while the records offered before
        // it are taken back.
        if (!kodb::offerAnnotationGrip(records, grips, record.get())) {
            kodb::takeBackAnnotationGrips(records, 0, grips, before);
            return Tarn::eOutOfMemory;
        }
        (void)record.release();
    }
    // The records pass to the hatch only after the last scale went through, so a call that ran out
    // of memory leaves annotationAnchors empty.
    for (int i = 0; i < records.length(); ++i)
        h.annotationAnchors.emplace_back(records[i]);
    return Tarn::eOk;
}

// Status 1 drops the records that getGripPoints stored; any other value leaves them in place.
void KoDbHatch::gripStatus(std::int32_t status)
{
    if (status == 1)
        hatchImp()->annotationAnchors.clear();
}

// Switching the flag

Tarn::ErrorStatus KoDbAnnoHatchPE::setAnnotative(KoDbObject* object, bool annotative) const
{
    auto* hatch = KoDbHatch::cast(object);
    if (!hatch || !hatch->imp())
        return Tarn::eInvalidInput;
    // A real change goes through the base class first and then through annotativeChanged, which is
    // not run if the base class refused. Switching on ends there. Switching off goes on to the
    // defaults below, and so does a call that asks for "off" on a hatch that is off already.
    if (annotative != this->annotative(object)) {
        Tarn::ErrorStatus status = KoDbAnnoObjectBasePE::setAnnotative(object, annotative);
        if (status == Tarn::eOk)
            status = hatch->hatchImp()->annotativeChanged(annotative);
        if (annotative || status != Tarn::eOk)
            return status;
    } else if (annotative) {
        return Tarn::eOk;
    }
    // What the current scale and view show stays as the default.
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(object);
    if (!contexts)
        return Tarn::eOk;
    for (const char16_t* name : {kAnnotationScales, kAnnotationScaleViews}) {
        const KoString collection(name);
        // With one context or none there is nothing to choose between, so the default stays as it
        // is.
        if (contexts->numContexts(object, collection) <= 1)
            continue;
        // Both the current data and its context may be missing. The collection then keeps its
        // default, and the other collection is still handled.
        const KoDbObjectContextData* current = contexts->getCurrentContextData(object, collection, true);
        const std::unique_ptr<KoDbObjectContext> context(current ? current->context() : nullptr);
        if (context)
            (void)contexts->setDefaultContext(object, *context);
    }
    return Tarn::eOk;
}

// Passes the new scale on to the hatch's implementation, which decides by the annotative flag and
// by whether the drawing is an external reference.
Tarn::ErrorStatus KoDbAnnoHatchPE::annoScaleChanged(KoDbObject* object, const KoDbAnnotationScale& scale) const
{
    auto* hatch = KoDbHatch::cast(object);
    if (!hatch || !hatch->imp())
        return Tarn::eInvalidInput;
    return hatch->hatchImp()->annoScaleChanged(scale);
}

// Brings the data per scale in line with a flag that was just switched. Switching on sizes the
// pattern of each scale from the current one. Switching off drops the data, unless annotative
// boundaries still need them. Refusals of the single steps are not reported: the answer is eOk in
// each case.
Tarn::ErrorStatus KoDbImpHatch::annotativeChanged(bool annotative)
{
    // Comes before the return for a hatch without a context protocol, so that its entry in the
    // update list is refreshed too.
    updateAnnoUpdateEntry();
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    if (!contexts)
        return Tarn::eOk;
    if (annotative) {
        (void)contexts->addCurrentContext(hatch(), kAnnotationScales, nullptr);
        // The current context was added just before, so that a hatch new to annotation scales has
        // data to measure the others against.
        KoDbHatchScaleContextData* reference = currentScaleData();
        double from = 0.0;
        // Without a usable ratio in the reference there is nothing to scale by, and the other data
        // keep their patterns.
        if (reference && ratioOf(*reference, from)) {
            const KoGePoint2d origin = originPoint();
            const double referenceScale = reference->patternScale();
            forEachData([&](KoDbHatchScaleContextData& data) {
                double to = 0.0;
                if (&data == reference || !ratioOf(data, to))
                    return;
                // Keeps the pattern's size on paper. With the reference at 1:50 (0.02) and this
                // data at 1:100 (0.01) the factor is 2: the pattern doubles about the origin, and
                // a reference pattern scale of 1.5 becomes 3.0 here.
                const double factor = from / to;
                (void)transformContextPattern(KoGeMatrix2d::scaling(factor, origin), &data);
                (void)data.setPatternScale(referenceScale * factor);
            });
        }
    } else if (!hasAnnotativeBoundaries()) {
        (void)contexts->removeAllContexts(hatch(), kAnnotationScales);
        (void)contexts->removeAllContexts(hatch(), kAnnotationScaleViews);
    } else if (const KoDbHatchScaleContextData* current = currentScaleData()) {
        // With annotative boundaries the data must stay, since the loops still differ by scale.
        // The pattern no longer does, so the other data, those of views included, take the current
        // pattern and pattern scale without a factor.
        const KoHatchPattern pattern = current->hatchPattern();
        const double scale = current->patternScale();
        forEachData([&](KoDbHatchScaleContextData& data) {
            if (&data == current)
                return;
            (void)data.setHatchPattern(pattern);
            (void)data.setPatternScale(scale);
        });
    }
    // Comes last, so that the evaluation works on data that have their final patterns or are gone.
    evaluateHatch1(false);
    return Tarn::eOk;
}

// Reacts to a new annotation scale. An annotative hatch is just evaluated, while one that is not
// annotative gets a context for the scale. In an external reference both also rebuild their view
// data from the host.
Tarn::ErrorStatus KoDbImpHatch::annoScaleChanged(const KoDbAnnotationScale& scale)
{
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    KoDbDatabase* drawing = database();
    // A database with an xref block id is loaded as an external reference; the id names its block
    // in the host drawing.
    const bool inReference = drawing && !drawing->xrefBlockId().isNull();
    if (isAnnotative(hatch())) {
        evaluateHatch1(false);
        if (inReference)
            (void)updateXrefViewContext(scale);
        return Tarn::eOk;
    }
    // Only a failure to bring the scale into the reference's database reaches the caller. A
    // refused context or view update does not.
    Tarn::ErrorStatus status = Tarn::eOk;
    if (inReference) {
        // A hatch of an external reference takes the reference's own copy of the scale.
        KoDbAnnotationScale* copy = nullptr;
        status = kodbUpdateAnnoScaleInXrefDatabase(drawing, &scale, copy);
        // Takes the copy before the status is looked at, so that it is freed whichever way the
        // call went.
        const std::unique_ptr<KoDbAnnotationScale> owned(copy);
        if (status == Tarn::eOk && owned && contexts)
            (void)contexts->addContext(hatch(), *owned);
        // Annotative or not, the reference's hatch rebuilds its data of the scale from the host.
        (void)updateXrefViewContext(scale);
    } else if (contexts) {
        (void)contexts->addContext(hatch(), scale);
    }
    return status;
}

// Gives this hatch the contexts and patterns found in a list of another's data. The first loop
// copies data by data; the second then overrides the rest from the last data that was taken. The
// order of the list therefore matters: its last usable entry sets the pattern for the other
// scales.
void KoDbImpHatch::inheritContexts(const KoArray<KoDbObjectContextData*>& list)
{
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    if (!contexts)
        return;
    KoDbHatchScaleContextData* last = nullptr;
    for (int i = 0; i < list.length(); ++i) {
        const auto* source = KoDbHatchScaleContextData::cast(list[i]);
        if (!source)
            continue;
        const std::unique_ptr<KoDbObjectContext> context(source->context());
        // A context that the hatch does not accept is passed over, and its pattern with it. The
        // entries after it are still tried.
        if (!context || contexts->addContext(hatch(), *context) != Tarn::eOk)
            continue;
        // addContext returns a status alone, so the data it made for the context is looked up
        // afterwards.
        auto* data = KoDbHatchScaleContextData::cast(contexts->getContextData(hatch(), *context));
        if (!data)
            continue;
        (void)data->setHatchPattern(source->hatchPattern());
        (void)data->setPatternScale(source->patternScale());
        // Remembers the latest data that was filled; it stays null when no entry could be used,
        // and the second pass is then skipped.
        last = data;
    }
    double from = 0.0;
    if (last && ratioOf(*last, from)) {
        const KoGePoint2d origin = originPoint();
        const KoHatchPattern pattern = last->hatchPattern();
        const double scale = last->patternScale();
        forEachData([&](KoDbHatchScaleContextData& data) {
            double to = 0.0;
            if (&data == last || !ratioOf(data, to))
                return;
            // The pattern is set first and scaled after that; the other way round the scaling
            // would be overwritten. If the last data has ratio 0.02 and pattern scale 1.0, a data
            // of ratio 0.04 gets factor 0.5 and pattern scale 0.5.
            const double factor = from / to;
            (void)data.setHatchPattern(pattern);
            (void)transformContextPattern(KoGeMatrix2d::scaling(factor, origin), &data);
            (void)data.setPatternScale(scale * factor);
        });
    }
    evaluateHatch1(false);
}

// Enters the hatch in the working database's list of annotative updates, or takes it out, by
// whether it has annotative boundaries at this moment. A hatch without an object id cannot be
// listed and is passed over, as is a call without a working database.
void KoDbImpHatch::updateAnnoUpdateEntry() const
{
    const KoDbObjectId id = hatch()->objectId();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (id.isNull() || !working)
        return;
    if (hasAnnotativeBoundaries())
        KoDbAnnoObjectBasePE::addAnnoUpdateArray(working, id);
    else
        KoDbAnnoObjectBasePE::removeAnnoUpdateArray(working, id);
}

// Making data

namespace {

// The pattern of an annotative hatch keeps its size on paper: at a new scale it is the default's, scaled about the
// origin by the ratio of the default's scale to the new one, and so is its pattern scale. Without both ratios the
// new data's pattern scale is 1.0.
void sizeForScale(const KoDbImpHatch& hatch, const KoDbHatchScaleContextData& source, KoDbHatchScaleContextData& made,
                  const KoDbAnnotationScale& scale)
{
    double from = 0.0, paper = 0.0, drawing = 0.0;
    // The negated comparisons also refuse a ratio that is not a number. On this way out just the
    // pattern scale is set; the pattern itself stays as the copy of the default brought it.
    if (source.getScale(from) != Tarn::eOk || scale.getPaperUnits(paper) != Tarn::eOk ||
        scale.getDrawingUnits(drawing) != Tarn::eOk || !(paper > 0.0) || !(from > 0.0)) {
        made.scaleImp()->patternScale = 1.0;
        return;
    }
    // The same as the old ratio divided by the new one. From 1:50 (0.02) to 1 paper unit for 100
    // drawing units it is 0.02 * 100 / 1 = 2, so a default pattern scale of 1.5 becomes 3.0.
    const double factor = from * drawing / paper;
    // Starts again from the source's pattern, so that the factor applies to the default's size
    // whatever the new data held before.
    made.scaleImp()->pattern = kodb::wholePattern(source.scaleImp()->pattern);
    (void)made.transformPatternBy(KoGeMatrix2d::scaling(factor, hatch.originPoint()));
    made.scaleImp()->patternScale = source.patternScale() * factor;
}

} // namespace

// Makes the data of one context without attaching it to the hatch; the caller owns the result.
// View data start from the default's pattern, scale data from a copy of the default, and without a
// default the data start fresh. A collection of another name gives null. Running out of memory for
// a pattern or a copy is thrown as bad_alloc, not returned.
KoDbObjectContextData* KoDbImpHatch::createContextData(const KoDbHatchScaleContextData* defaultData,
                                                       const KoString& collectionName,
                                                       const KoDbObjectContext* context) const
{
    // Held until it is handed out, so that a step that runs out of memory on the way frees it.
    std::unique_ptr<KoDbHatchScaleContextData> made;
    if (collectionName == KoString(kAnnotationScaleViews)) {
        auto view = std::make_unique<KoDbHatchViewContextData>();
        if (context)
            (void)view->setContext(*context);
        if (defaultData) {
            // A view without the default's pattern lines is not the default seen in a view.
            if (view->setHatchPattern(defaultData->hatchPattern()) == Tarn::eOutOfMemory)
                throw std::bad_alloc();
            (void)view->rotateHatchPattern(hatch(), defaultData->patternBaseAngle(normal, patternAngle));
        }
        KoDbDatabase* drawing = database();
        // Inside an external reference the view data are kept out of the extension dictionary;
        // updateXrefViewContext does the same for the copies of views that have a viewport.
        if (drawing && !drawing->xrefBlockId().isNull())
            view->setFileToExtensionDictionary(false);
        (void)view->setEvaluateHatch(true, false);
        made = std::move(view);
    } else if (collectionName != KoString(kAnnotationScales)) {
        return nullptr;
    } else if (defaultData && context) {
        made.reset(KoDbHatchScaleContextData::cast(defaultData->clone()));
        // A copy of the default fails only for want of room: a fresh data would have none of its pattern lines.
        if (!made)
            throw std::bad_alloc();
        const auto* scale = KoDbAnnotationScale::cast(context);
        // For an annotative hatch a pattern can be sized only against an annotation scale. A
        // context of another kind drops the copy, and a fresh data takes its place below.
        if (made && isAnnotative(hatch()) && !scale)
            made.reset();
        if (made) {
            (void)made->setContext(*context);
            // A hatch that is not annotative keeps the default's pattern at the default's size.
            if (scale && isAnnotative(hatch()))
                sizeForScale(*this, *defaultData, *made, *scale);
        }
    }
    // Reached without a default, without a context or after the copy was dropped. The data then
    // has no pattern of the default's.
    if (!made) {
        made = std::make_unique<KoDbHatchScaleContextData>();
        if (context)
            (void)made->setContext(*context);
    }
    // The new data keeps a record of every loop, with the geometry that its kind keeps.
    if (made->numLoops() == 0) {
        // The default's loops are used only if they pair up one to one with the hatch's. With
        // three loops in the hatch and two in the default, the hatch's own three are taken, so
        // that an index means the same loop in both.
        if (defaultData && defaultData->numLoops() == static_cast<int>(loops.size())) {
            for (int i = 0; i < defaultData->numLoops(); ++i) {
                KoHatchBoundaryLoop loop;
                if (defaultData->getLoopAt(i, loop) == Tarn::eOk)
                    (void)made->appendLoop(loop);
            }
        } else {
            for (const KoHatchBoundaryLoop& loop : loops)
                (void)made->appendLoop(loop);
        }
    }
    return made.release();
}

// The view data against the drawing's views

namespace {

// Returns a list of its own, so that callers can add, remove or replace contexts while they walk
// it. The data still belong to the hatch, and a pointer is good only until its context is removed.
// Without a manager the list is empty.
std::vector<KoDbObjectContextData*> dataOf(const KoDbObjectContextPE& contexts, const KoDbHatch* hatch,
                                           const char16_t* collection)
{
    std::vector<KoDbObjectContextData*> found;
    KoDbContextDataSubManager* held = contexts.getContextDataSubManager(hatch, KoString(collection), true, true);
    for (int i = 0; held && i < held->numContexts(false); ++i)
        if (KoDbObjectContextData* data = held->getContextData(i, false))
            found.push_back(data);
    return found;
}

// Works for both collections, because the identifier of a view is the id of the scale it shows.
// Zero stands for a data without context, and callers take it as "no scale".
std::int64_t scaleOf(const KoDbObjectContextData& data)
{
    const std::unique_ptr<KoDbObjectContext> context(data.context());
    return context ? context->uniqueIdentifier() : 0;
}

// The annotation scale of a scale id of the drawing, bound to it; null when it has none.
std::unique_ptr<KoDbAnnotationScale> scaleNamed(KoDbDatabase* drawing, std::int64_t id)
{
    KoDbAnnotationScale* match = nullptr;
    if (id == 0 ||
        !findAnnotationScaleMatch(drawing, KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(id)), match))
        return nullptr;
    return std::unique_ptr<KoDbAnnotationScale>(match);
}

} // namespace

// Matches the hatch's data to the views of the drawing. A view without data gets some, a scale
// that no view shows gets a view without viewport, and data that fit neither are removed.
// Additions come first and can be undone; removals follow once nothing more can fail. A hatch that
// is neither annotative nor has annotative boundaries is left untouched.
Tarn::ErrorStatus KoDbImpHatch::syncViewContexts()
{
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    // The general context protocol is not enough here: the sync goes on only if the object is the
    // hatch's own kind of it.
    const auto* protocol = dynamic_cast<const KoDbObjectContextHatchPE*>(contexts);
    if (!protocol || !KoDbAnnotativeObjectPE::of(hatch()))
        return Tarn::eInvalidInput;
    const bool annotative = isAnnotative(hatch());
    if (!annotative && !hasAnnotativeBoundaries())
        return Tarn::eOk;
    hatch()->assertWriteEnabled();
    KoDbDatabase* drawing = database();
    if (!drawing)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            drawing = host->workingDatabase();
    if (!drawing)
        return Tarn::eInvalidInput;
    // The drawing's views come first: a view missing from a list cut short would take its data off the hatch.
    KoDbAnnotationScaleViewCollectionIterator each(drawing);
    if (each.startStatus() != Tarn::eOk)
        return each.startStatus();
    // Both lists serve as tick lists. Whatever a drawing view accounts for is struck off, so in
    // the end scales holds those without a view and views holds the data to be removed.
    std::vector<KoDbObjectContextData*> scales = dataOf(*contexts, hatch(), kAnnotationScales);
    std::vector<KoDbObjectContextData*> views = dataOf(*contexts, hatch(), kAnnotationScaleViews);
    // Of several data of one view the first stays; the later ones go with the data no view shows, once nothing can
    // fail.
    std::vector<KoDbObjectContextData*> repeated;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const std::unique_ptr<KoDbObjectContext> context(views[i]->context());
        // The index stays put after an erase, because the next entry has moved into its place.
        // From A, A, B the second A goes to repeated, and views is left with A, B. Data without a
        // context is compared with nothing.
        for (std::size_t j = i + 1; context && j < views.size();) {
            if (views[j]->matchesContext(*context)) {
                repeated.push_back(views[j]);
                views.erase(views.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
    }
    // Strikes the first match off the working list and says whether there was one. The hatch
    // itself is not touched.
    const auto takeOut = [](std::vector<KoDbObjectContextData*>& list, auto&& test) {
        const auto at = std::find_if(list.begin(), list.end(), test);
        if (at == list.end())
            return false;
        list.erase(at);
        return true;
    };
    // What this sync gives the hatch is taken back when an addition runs out of memory, or throws: the hatch is then
    // as it came. Other refusals pass the context over, as before.
    std::vector<KoDbObjectContextData*> added;
    // Goes from the newest addition back to the oldest. It works from added alone, so contexts
    // that the hatch had before the sync are not touched.
    const auto takeBack = [&] {
        for (auto at = added.rbegin(); at != added.rend(); ++at)
            (void)contexts->removeContext(hatch(), *at);
    };
    const auto add = [&](const KoDbObjectContext& context, KoDbObjectContextData* made) {
        // A context already present counts as success but is not entered in added, or takeBack
        // would remove something the hatch came with.
        if (contexts->hasContext(hatch(), context))
            return Tarn::eOk;
        // A throw on the way, after the context went on, takes it off again.
        try {
            const Tarn::ErrorStatus status =
                made ? contexts->addContext(hatch(), context, made) : contexts->addContext(hatch(), context);
            if (status != Tarn::eOk) {
                // A refused addition may still have left the context on the hatch, so it is taken
                // off again. Then the lack of memory is reported and another refusal is turned
                // into eOk.
                if (contexts->hasContext(hatch(), context))
                    (void)contexts->removeContext(hatch(), context);
                return status == Tarn::eOutOfMemory ? status : Tarn::eOk;
            }
            // The pointer for takeBack is fetched from the hatch's manager. The callers keep made
            // in a unique_ptr of their own and free it after this call, so made must not be
            // remembered here.
            KoDbContextDataSubManager* held =
                contexts->getContextDataSubManager(hatch(), context.collectionName(), false, false);
            if (KoDbObjectContextData* data = held ? held->getContextData(context, false) : nullptr)
                added.push_back(data);
        } catch (...) {
            // The new data may not be in added yet at this point, so takeBack would miss it. The
            // outer handler undoes the additions before this one.
            if (contexts->hasContext(hatch(), context))
                (void)contexts->removeContext(hatch(), context);
            throw;
        }
        return Tarn::eOk;
    };
    try {
        for (; !each.done(); each.next()) {
            KoDbObjectContext* context = nullptr;
            if (each.getContext(context) != Tarn::eOk || !context)
                continue;
            const std::unique_ptr<KoDbObjectContext> owned(context);
            const auto* view = KoDbAnnotationScaleView::cast(context);
            if (!view)
                continue;
            const std::int64_t scaleId = view->uniqueIdentifier();
            // Strikes off one scale data per view. For a second view of the same scale nothing is
            // left to strike, so this is false; add then finds the context on the hatch and does
            // nothing.
            const bool scaleKept =
                takeOut(scales, [scaleId](KoDbObjectContextData* data) { return scaleOf(*data) == scaleId; });
            // Missing scales are filled in only for a hatch that has annotative boundaries without
            // being annotative itself. An annotative hatch keeps the scales it has.
            if (!scaleKept && !annotative)
                if (const std::unique_ptr<KoDbAnnotationScale> scale = scaleNamed(drawing, scaleId))
                    if (const Tarn::ErrorStatus status = add(*scale, nullptr); status != Tarn::eOk) {
                        takeBack();
                        return status;
                    }
            // The view has data already. It is kept as it stands, and being struck off the list
            // saves it from the removal at the end.
            if (takeOut(views, [view](KoDbObjectContextData* data) { return data->matchesContext(*view); }))
                continue;
            const std::unique_ptr<KoDbAnnotationScale> scale = scaleNamed(drawing, scaleId);
            // The hatch's data of the view's scale, or else its default scale data.
            const KoDbObjectContextData* source = scale ? contexts->getContextData(hatch(), *scale) : nullptr;
            // The scale may be unknown to the drawing, or the hatch may have no data for it. In
            // both cases the default scale data serves as the model for the view.
            if (!source)
                source = contexts->getDefaultContextData(hatch(), kAnnotationScales, true);
            const std::unique_ptr<KoDbObjectContextData> made(
                createContextData(KoDbHatchScaleContextData::cast(source), kAnnotationScaleViews, view));
            if (made)
                if (const Tarn::ErrorStatus status = add(*view, made.get()); status != Tarn::eOk) {
                    takeBack();
                    return status;
                }
        }
        // A scale that no view shows gets a view of its own without viewport.
        for (KoDbObjectContextData* data : scales) {
            const std::int64_t scaleId = scaleOf(*data);
            const auto* scaleData = KoDbHatchScaleContextData::cast(data);
            if (scaleId == 0 || !scaleData)
                continue;
            bool shown = false;
            // views now holds data that no drawing view matched. Data of this scale among them
            // count as showing it: they are struck off, hence kept, and no new view is made. The
            // loop repeats because there may be several, and one left behind would be removed.
            while (takeOut(views, [scaleId](KoDbObjectContextData* view) { return scaleOf(*view) == scaleId; }))
                shown = true;
            if (shown)
                continue;
            // The null viewport id marks a view that belongs to the scale alone.
            const KoDbAnnotationScaleView view(scaleId, KoDbObjectId::kNull);
            const std::unique_ptr<KoDbObjectContextData> made(createContextData(nullptr, kAnnotationScaleViews, &view));
            if (auto* viewData = KoDbHatchViewContextData::cast(made.get())) {
                // The data was made without a default, so the pattern comes from the scale's data
                // here. It has to be in place before add hands the data to the hatch.
                if (viewData->setHatchPattern(scaleData->hatchPattern()) == Tarn::eOutOfMemory) {
                    takeBack();
                    return Tarn::eOutOfMemory;
                }
                if (const Tarn::ErrorStatus status = add(view, viewData); status != Tarn::eOk) {
                    takeBack();
                    return status;
                }
            }
        }
    } catch (...) {
        // No removal has happened yet at this point, so undoing the additions is enough to restore
        // the hatch's contexts.
        takeBack();
        throw;
    }
    for (KoDbObjectContextData* data : repeated)
        (void)contexts->removeContext(hatch(), data);
    // What is left matched no view of the drawing and no scale that lacked one. A refused removal
    // is passed over.
    for (KoDbObjectContextData* data : views)
        (void)contexts->removeContext(hatch(), data);
    return Tarn::eOk;
}

// Traces the boundary anew for the hatch's views other than the current one. The sync runs first,
// so that the views of the drawing have data to trace into; if it fails, nothing is traced.
Tarn::ErrorStatus KoDbImpHatch::updateAnnotativeBoundaries()
{
    if (const Tarn::ErrorStatus synced = syncViewContexts(); synced != Tarn::eOk)
        return synced;
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    if (!contexts)
        return Tarn::eInvalidInput;
    hatch()->assertWriteEnabled();
    // Fetched after the sync, which may have removed or added view data; a pointer taken earlier
    // could be stale.
    const KoDbHatchViewContextData* current = currentViewData();
    Tarn::ErrorStatus result = Tarn::eOk;
    for (KoDbObjectContextData* data : dataOf(*contexts, hatch(), kAnnotationScaleViews)) {
        auto* view = KoDbHatchViewContextData::cast(data);
        if (!view || view == current)
            continue;
        // One view that fails does not stop the rest. The status returned is that of the last
        // failure, and a view is marked for evaluation only after its trace succeeded.
        if (const Tarn::ErrorStatus traced = view->traceHatchBoundary(hatch()); traced != Tarn::eOk)
            result = traced;
        else
            (void)view->setEvaluateHatch(true, false);
    }
    return result;
}

// Fixes the annotative loops of the hatch to their geometry at one scale, given as a ratio of
// paper to drawing units. Returns whether there was an annotative loop to handle; without both a
// scale data and a view data no loop is touched and the answer is false.
bool KoDbImpHatch::updateBoundariesForExportLayout(double scale)
{
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    if (!contexts)
        return false;
    // The defaults stand in when no data has the wanted ratio. Matches found in the walk below
    // replace them.
    KoDbHatchScaleContextData* scaleData = defaultScaleData();
    auto* viewData =
        KoDbHatchViewContextData::cast(contexts->getDefaultContextData(hatch(), kAnnotationScaleViews, true));
    bool scaleFound = false, viewFound = false;
    forEachData([&](KoDbHatchScaleContextData& data) {
        double ratio = 0.0;
        // Ratios are compared with a tolerance, since they come from divisions: 0.02 and
        // 0.02000001 count as the same scale, 0.02 and 0.0201 do not.
        if (!ratioOf(data, ratio) || std::fabs(ratio - scale) > 1e-7)
            return;
        if (auto* view = KoDbHatchViewContextData::cast(&data)) {
            // The first match of each kind wins; later ones do not replace it.
            if (!viewFound)
                viewData = view;
            viewFound = true;
        } else if (!scaleFound) {
            scaleData = &data;
            scaleFound = true;
        }
    });
    bool found = false, remains = false;
    std::vector<int> noted;
    if (scaleData && viewData) {
        hatch()->assertWriteEnabled();
        // Lives as long as the loop over the boundaries, so that getRawLoopDataAt reads from this
        // pair and not from the data of the current scale.
        const KoDbHatchEvaluationLock lock(hatch(), scaleData, viewData);
        // Walks backwards, so that noted ends up in falling order. Removing loop 3 before loop 1
        // leaves index 1 valid; in rising order the later indices would have shifted.
        for (int i = static_cast<int>(loops.size()) - 1; i >= 0; --i) {
            KoHatchBoundaryLoop& loop = loops[static_cast<std::size_t>(i)];
            if ((loop.type() & KoDbHatch::kIsAnnotative) == 0)
                continue;
            // The loop does not support this scale. It is only noted here, because removing it now
            // would change loops while the walk and the lock still rely on them.
            if ((scaleData->loopTypeAt(i) & KoDbHatch::kDoesNotSupportScale) != 0)
                noted.push_back(i);
            // The loop keeps, as its own, the geometry that the pair of this scale holds for it.
            std::int32_t type = 0;
            // The geometry held may be the loop's own. Nothing has to be copied then, and
            // replacing it with itself is avoided.
            if (const KoHatchBoundaryLoop* held = getRawLoopDataAt(i, type); held && held != &loop) {
                KoHatchBoundaryLoop copy(*held);
                const std::int32_t own = loop.type();
                if (copy.polyline())
                    loop.setPolyline(new KoHatchPolyline(*copy.polyline()));
                else if (copy.edges())
                    loop.setEdges(new KoHatchEdgeList(*copy.edges()));
                // Puts back the flags the loop had, except for the polyline bit, which follows the
                // geometry just set. A loop of edges that received a polyline thus carries the bit
                // afterwards.
                loop.setType((own & ~KoDbHatch::kPolyline) | (loop.type() & KoDbHatch::kPolyline));
            }
            found = true;
            if ((loop.type() & KoDbHatch::kIsAnnotative) != 0)
                remains = true;
        }
    }
    // If all loops are noted none is removed, so the hatch does not end up without a boundary.
    if (!noted.empty() && noted.size() < loops.size())
        for (int index : noted)
            (void)removeLoop(index);
    if (!remains && !isAnnotative(hatch())) {
        (void)contexts->removeAllContexts(hatch(), kAnnotationScales);
        (void)contexts->removeAllContexts(hatch(), kAnnotationScaleViews);
    }
    return found;
}

namespace {

// The document globals say, while a hatch follows changed views, that views are being updated.
class UpdatingViews
{
public:
    // Without a drawing there are no globals, and the object then does nothing from start to end.
    explicit UpdatingViews(const KoDbDatabase* drawing) : mGlobals(drawing ? getGlobalsOf(drawing) : nullptr)
    {
        if (mGlobals) {
            // The old value is kept and put back, not simply cleared, so that instances can be
            // nested: the inner one restores 1, the outer one what was there before.
            mSaved = mGlobals->updatingViews();
            mGlobals->setUpdatingViews(1);
        }
    }
    ~UpdatingViews()
    {
        if (mGlobals)
            mGlobals->setUpdatingViews(mSaved);
    }
    // A copy would put the saved value back a second time, and too early.
    UpdatingViews(const UpdatingViews&) = delete;
    UpdatingViews& operator=(const UpdatingViews&) = delete;

private:
    KoDbGlobals* mGlobals;
    std::uint8_t mSaved = 0;
};

} // namespace

// Lets the hatch follow views that have changed. With annotative boundaries the geometry itself
// depends on the view, so the data are rebuilt in an external reference, or else the references to
// the owning block are regenerated. Without them just the pattern is turned and the hatch queued.
void KoDbImpHatch::viewChanged()
{
    const bool annotativeLoops = hasAnnotativeBoundaries();
    if (!isAnnotative(hatch()) && !annotativeLoops)
        return;
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    if (!contexts)
        return;
    // Gathered over the views and acted on once after the loop, so that several changed views
    // queue the owner's references a single time.
    bool regenerateOwner = false;
    KoDbDatabase* drawing = database();
    // Must stay a named object: it holds the mark until the method returns, the queueing at the
    // end included.
    const UpdatingViews updating(drawing);
    const bool inReference = drawing && !drawing->xrefBlockId().isNull();
    for (KoDbObjectContextData* data : dataOf(*contexts, hatch(), kAnnotationScaleViews)) {
        auto* view = KoDbHatchViewContextData::cast(data);
        const std::unique_ptr<KoDbObjectContext> context(data->context());
        // viewChanged comes last in the test, so it is asked only of view data whose context is a
        // view. Views that did not change are skipped.
        if (!view || !context || !KoDbAnnotationScaleView::cast(context.get()) || !view->viewChanged(hatch()))
            continue;
        if (annotativeLoops) {
            if (inReference)
                (void)updateXrefViewContext(*context);
            else
                regenerateOwner = true;
            continue;
        }
        // Takes the pattern from the scale's data again before turning it. Turning the view's own
        // pattern would add up the angles from one change to the next.
        if (const KoDbHatchScaleContextData* scale = scaleDataOfView(*view)) {
            (void)view->setHatchPattern(scale->hatchPattern());
            (void)view->rotateHatchPattern(hatch(), scale->patternBaseAngle(normal, patternAngle));
        }
        const KoDbObjectId id = hatch()->objectId();
        // A hatch without an object id cannot be queued, but its pattern has been updated all the
        // same.
        if (!id.isNull())
            (void)kodbQueueForRegen(&id, 1);
    }
    if (!regenerateOwner)
        return;
    hatch()->assertWriteEnabled();
    // Opened for read just to list the block's references. An owner that is no block table record,
    // or one without references, leaves nothing to queue.
    KoDbObjectPointer<KoDbBlockTableRecord> owner(hatch()->ownerId(), KoDb::kForRead);
    KoArray<KoDbObjectId> references;
    if (owner.status() == Tarn::eOk && owner->getBlockReferenceIds(references) == Tarn::eOk && !references.isEmpty())
        (void)kodbQueueForRegen(references.asArrayPtr(), references.length());
}

// Rebuilds the view data of a hatch in an external reference where the views are, in the host. The
// hatch and its boundary objects are cloned into the host's model space, the clone is traced
// there, copies of its view and scale data are taken, and the clones are erased. The copies are
// then bound to the reference's own scales and replace the hatch's data. A hatch outside an
// external reference is left alone with eOk.
Tarn::ErrorStatus KoDbImpHatch::updateXrefViewContext(const KoDbObjectContext& context)
{
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    if (!contexts)
        return Tarn::eInvalidInput;
    KoDbDatabase* reference = database();
    const KoDbObjectId self = hatch()->objectId();
    if (self.isNull() || !reference || reference->xrefBlockId().isNull())
        return Tarn::eOk;
    // The xref block lies in the host drawing, so its id leads to the host's database.
    KoDbDatabase* host = reference->xrefBlockId().database();
    if (!host)
        return Tarn::eOk;
    // Undone by restoreForwardingXrefSymbols further down. Between the two calls the method does
    // not return, and a new early return there would leave the symbols and the hatch's open mode
    // switched over.
    if (const Tarn::ErrorStatus restored = reference->restoreOriginalXrefSymbols(); restored != Tarn::eOk)
        return restored;
    // The hatch is brought down from write for the cloning and raised again afterwards. The
    // earlier state is remembered, so that a hatch that came without write access is not raised.
    const bool wasWritable = hatch()->isWriteEnabled();
    if (wasWritable)
        (void)hatch()->downgradeOpen();
    // The boundary objects go along, because the trace of the clone needs them in the host. One
    // that serves several loops is listed once.
    KoArray<KoDbObjectId> ids;
    ids.append(self);
    for (const KoHatchBoundaryLoop& loop : loops)
        for (int i = 0; i < loop.ids.length(); ++i)
            if (!ids.contains(loop.ids[i]))
                ids.append(loop.ids[i]);
    KoDbIdMapping map;
    KoDbObjectPointer<KoDbBlockTable> blocks(host->blockTableId(), KoDb::kForRead);
    const KoDbObjectId space = blocks.status() == Tarn::eOk ? blocks->modelSpaceId() : KoDbObjectId::kNull;
    // Closed before the cloning, which writes into the host, so that the block table is not held
    // open meanwhile.
    if (blocks.status() == Tarn::eOk)
        (void)blocks.close();
    Tarn::ErrorStatus status = host->wblockCloneObjects(ids, space, map, KoDb::kDupMangleName);
    std::unique_ptr<KoDbHatchViewContextData> viewCopy;
    std::unique_ptr<KoDbHatchScaleContextData> scaleCopy;
    if (status == Tarn::eOk) {
        // The pair carries the hatch's id as key, and compute fills in the id of its clone. If the
        // map has no entry, the null id makes the open fail and its status is returned.
        KoDbIdPair pair(self, KoDbObjectId::kNull, false, false, false);
        KoDbObjectPointer<KoDbHatch> clone(map.compute(pair) ? pair.value() : KoDbObjectId::kNull, KoDb::kForWrite);
        status = clone.status();
        const KoDbObjectContextPE* cloneContexts =
            status == Tarn::eOk ? KoDbObjectContextPE::getObjectContextPE(clone.object()) : nullptr;
        if (cloneContexts) {
            // The clone's view data follow the hatch's: a view of no viewport is the same view in the host; one of
            // a viewport of another drawing has no place there.
            const auto mine = dataOf(*contexts, hatch(), kAnnotationScaleViews);
            const auto theirs = dataOf(*cloneContexts, clone.object(), kAnnotationScaleViews);
            // The two lists are paired by position, which makes sense only with equal lengths.
            // Otherwise the clone's view data are left as cloned.
            if (mine.size() == theirs.size()) {
                std::vector<KoDbObjectContextData*> dropped;
                for (std::size_t i = 0; i < mine.size(); ++i) {
                    const std::unique_ptr<KoDbObjectContext> own(mine[i]->context());
                    const auto* view = KoDbAnnotationScaleView::cast(own.get());
                    if (!view)
                        continue;
                    if (view->viewportId().isNull())
                        (void)theirs[i]->setContext(*view);
                    else if (view->viewportId().database() != host)
                        dropped.push_back(theirs[i]);
                }
                for (KoDbObjectContextData* data : dropped)
                    (void)cloneContexts->removeContext(clone.object(), data);
            }
            std::unique_ptr<KoDbObjectContext> workOn;
            // A view is used as given. For a plain scale the host's current view is taken and the
            // scale copied into it, so that the trace runs for that scale in the current view.
            if (KoDbAnnotationScaleView::cast(&context)) {
                workOn.reset(KoDbObjectContext::cast(context.clone()));
            } else if (KoDbObjectContextCollection* views =
                           host->objectContextManager()
                               ? host->objectContextManager()->contextCollection(kAnnotationScaleViews)
                               : nullptr) {
                workOn.reset(views->currentContext(clone.object()));
                if (auto* view = KoDbAnnotationScaleView::cast(workOn.get()))
                    (void)view->copyFrom(&context);
            }
            if (KoDbAnnotationScale::cast(&context))
                (void)cloneContexts->addContext(clone.object(), context);
            auto* view = workOn ? KoDbHatchViewContextData::cast(cloneContexts->getContextData(clone.object(), *workOn))
                                : nullptr;
            // The clone may have no data for the view to work on. That is reported as
            // eInvalidInput, and no copies are taken.
            status = view ? view->traceHatchBoundary(clone.object()) : Tarn::eInvalidInput;
            if (status == Tarn::eOk) {
                const std::unique_ptr<KoDbObjectContext> viewContext(view->context());
                KoDbHatchScaleContextData* scale = nullptr;
                // Looks for the scale data that belongs to the traced view, by scale id; the first
                // match is kept. If there is none, only the view data goes back to the hatch.
                for (KoDbObjectContextData* data : dataOf(*cloneContexts, clone.object(), kAnnotationScales))
                    if (!scale && viewContext && scaleOf(*data) == viewContext->uniqueIdentifier())
                        scale = KoDbHatchScaleContextData::cast(data);
                // Copies are needed because the clone and its data are erased below.
                viewCopy.reset(KoDbHatchViewContextData::cast(view->clone()));
                if (viewCopy && !viewCopy->viewportId().isNull())
                    viewCopy->setFileToExtensionDictionary(false);
                if (scale)
                    scaleCopy.reset(KoDbHatchScaleContextData::cast(scale->clone()));
            }
        }
    }
    // Whatever the clone made in the host goes again.
    KoDbIdMappingIter each(map);
    // Runs whether or not the trace succeeded, so a failure leaves no clones behind either. The
    // clone was closed at the end of its block above, which lets it be opened for write here.
    for (each.start(); !each.done(); each.next()) {
        KoDbIdPair pair;
        // The map may also hold pairs for objects that were not cloned. Erasing those would take
        // away something the host already had.
        if (!each.getMap(pair) || !pair.isCloned())
            continue;
        KoDbObjectPointer<KoDbObject> made(pair.value(), KoDb::kForWrite);
        if (made.status() == Tarn::eOk)
            (void)made->erase();
    }
    if (wasWritable)
        (void)hatch()->upgradeOpen();
    (void)reference->restoreForwardingXrefSymbols();
    // The copies take the reference's own scales and stand in for the hatch's data of theirs.
    const auto mapped = [reference](KoDbObjectContextData& data) {
        // Binds a copy, which still refers to a scale of the host, to the matching scale of the
        // reference. Without this the hatch would hold ids of another database.
        const std::unique_ptr<KoDbObjectContext> own(data.context());
        const auto* scale = KoDbAnnotationScale::cast(own.get());
        // Data without an annotation scale has nothing to bind, and that counts as success. A view
        // passes this test too, as it must to reach the case for views below.
        if (!scale)
            return Tarn::eOk;
        KoDbAnnotationScale* inReference = nullptr;
        const Tarn::ErrorStatus found = kodbUpdateAnnoScaleInXrefDatabase(reference, scale, inReference);
        const std::unique_ptr<KoDbAnnotationScale> taken(inReference);
        if (found != Tarn::eOk || !taken)
            return found != Tarn::eOk ? found : Tarn::eInvalidInput;
        // A view keeps its viewport and changes just the scale id; setting the plain scale instead
        // would lose the viewport.
        if (auto* view = KoDbAnnotationScaleView::cast(own.get())) {
            KoDbAnnotationScaleView replaced(taken->uniqueIdentifier(), view->viewportId());
            return data.setContext(replaced);
        }
        return data.setContext(*taken);
    };
    if (viewCopy) {
        status = mapped(*viewCopy);
        if (status == Tarn::eOk) {
            (void)viewCopy->setSupportsContext(hatch());
            (void)viewCopy->setEvaluateHatch(true, false);
            // The copy stays with its unique_ptr until the replacement has succeeded. Then the
            // hatch has taken it over, and releasing it prevents a second delete.
            status = contexts->replaceContext(hatch(), viewCopy.get(), true);
            if (status == Tarn::eOk)
                (void)viewCopy.release();
        }
    }
    // Handled apart from the view data: the scale copy is put in place even if the view's
    // replacement was refused.
    if (scaleCopy) {
        status = mapped(*scaleCopy);
        if (status == Tarn::eOk) {
            (void)scaleCopy->setSupportsContext(hatch());
            status = contexts->replaceContext(hatch(), scaleCopy.get(), false);
            if (status == Tarn::eOk)
                (void)scaleCopy.release();
        }
    }
    return status;
}
