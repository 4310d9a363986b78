// What a hatch does when it becomes annotative or is asked to follow a style.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotative.h>

#include <kodb/database/core/database.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/xref_scales.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/hatches/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"

#include <memory>

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kAnnotationScaleViews = u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION";

bool isAnnotative(const KoDbHatch* hatch)
{
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(hatch);
    return annotative && annotative->annotative(const_cast<KoDbHatch*>(hatch));
}

// The ratio of the data's annotation scale; false for a data without one (a default).
bool ratioOf(const KoDbHatchScaleContextData& data, double& ratio)
{
    return data.getScale(ratio) == Tarn::eOk && ratio > 0.0;
}

} // namespace

namespace kodb {

bool hatchSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status)
{
    if (!KoDbHatch::cast(object))
        return false;
    changed = false;
    status = Tarn::eNotImplementedYet;
    return true;
}

bool hatchFollowsAnnotativeBoundaries(KoDbEntity& entity)
{
    auto* hatch = KoDbHatch::cast(&entity);
    if (!hatch || !hatch->imp() || !hatch->hatchImp()->hasAnnotativeBoundaries())
        return false;
    hatch->hatchImp()->evaluateHatch1(false);
    return true;
}

} // namespace kodb

bool KoDbPaperOrientHatchPE::paperOrientation(KoDbObject* object) const
{
    const KoDbAnnotativeObjectPE* annotative = KoDbHatch::cast(object) ? KoDbAnnotativeObjectPE::of(object) : nullptr;
    return annotative && annotative->annotative(object);
}

Tarn::ErrorStatus KoDbPaperOrientHatchPE::applyPaperOrientationTransform(KoDbObject* object,
                                                                         const KoDbViewport* viewport) const
{
    auto* hatch = KoDbHatch::cast(object);
    if (!hatch || !hatch->imp() || !viewport)
        return Tarn::eNotImplementedYet;
    const KoGeVector3d direction = viewport->viewDirection();
    if (!hatch->normal().isParallelTo(direction))
        return Tarn::eOk;
    KoDbImpHatch& h = *hatch->hatchImp();
    const KoGePoint3d origin = h.toWorld(h.originPoint());
    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(-viewport->twistAngle(), direction, origin);
    // The turn in the hatch's plane: its rows and columns of x, y and the translation.
    KoGeMatrix2d flat;
    const int kept[3] = {0, 1, 3};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            flat(r, c) = turn(r, kept[c]);
    if (KoDbHatchScaleContextData* data = h.currentScaleData())
        (void)data->transformPatternBy(flat);
    h.evaluateHatch1(false);
    return Tarn::eOk;
}

// Switching the flag

Tarn::ErrorStatus KoDbAnnoHatchPE::setAnnotative(KoDbObject* object, bool annotative) const
{
    auto* hatch = KoDbHatch::cast(object);
    if (!hatch || !hatch->imp())
        return Tarn::eInvalidInput;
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
        if (contexts->numContexts(object, collection) <= 1)
            continue;
        const KoDbObjectContextData* current = contexts->getCurrentContextData(object, collection, true);
        const std::unique_ptr<KoDbObjectContext> context(current ? current->context() : nullptr);
        if (context)
            (void)contexts->setDefaultContext(object, *context);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAnnoHatchPE::annoScaleChanged(KoDbObject* object, const KoDbAnnotationScale& scale) const
{
    auto* hatch = KoDbHatch::cast(object);
    if (!hatch || !hatch->imp())
        return Tarn::eInvalidInput;
    return hatch->hatchImp()->annoScaleChanged(scale);
}

Tarn::ErrorStatus KoDbImpHatch::annotativeChanged(bool annotative)
{
    updateAnnoUpdateEntry();
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    if (!contexts)
        return Tarn::eOk;
    if (annotative) {
        (void)contexts->addCurrentContext(hatch(), kAnnotationScales, nullptr);
        KoDbHatchScaleContextData* reference = currentScaleData();
        double from = 0.0;
        if (reference && ratioOf(*reference, from)) {
            const KoGePoint2d origin = originPoint();
            const double referenceScale = reference->patternScale();
            forEachData([&](KoDbHatchScaleContextData& data) {
                double to = 0.0;
                if (&data == reference || !ratioOf(data, to))
                    return;
                const double factor = from / to;
                (void)transformContextPattern(KoGeMatrix2d::scaling(factor, origin), &data);
                (void)data.setPatternScale(referenceScale * factor);
            });
        }
    } else if (!hasAnnotativeBoundaries()) {
        (void)contexts->removeAllContexts(hatch(), kAnnotationScales);
        (void)contexts->removeAllContexts(hatch(), kAnnotationScaleViews);
    } else if (const KoDbHatchScaleContextData* current = currentScaleData()) {
        const KoHatchPattern pattern = current->hatchPattern();
        const double scale = current->patternScale();
        forEachData([&](KoDbHatchScaleContextData& data) {
            if (&data == current)
                return;
            (void)data.setHatchPattern(pattern);
            (void)data.setPatternScale(scale);
        });
    }
    evaluateHatch1(false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpHatch::annoScaleChanged(const KoDbAnnotationScale& scale)
{
    if (isAnnotative(hatch())) {
        evaluateHatch1(false);
        return Tarn::eOk;
    }
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(hatch());
    KoDbDatabase* drawing = database();
    Tarn::ErrorStatus status = Tarn::eOk;
    if (drawing && !drawing->xrefBlockId().isNull()) {
        // A hatch of an external reference takes the reference's own copy of the scale.
        KoDbAnnotationScale* copy = nullptr;
        status = kodbUpdateAnnoScaleInXrefDatabase(drawing, &scale, copy);
        const std::unique_ptr<KoDbAnnotationScale> owned(copy);
        if (status == Tarn::eOk && owned && contexts)
            (void)contexts->addContext(hatch(), *owned);
    } else if (contexts) {
        (void)contexts->addContext(hatch(), scale);
    }
    return status;
}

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
        if (!context || contexts->addContext(hatch(), *context) != Tarn::eOk)
            continue;
        auto* data = KoDbHatchScaleContextData::cast(contexts->getContextData(hatch(), *context));
        if (!data)
            continue;
        (void)data->setHatchPattern(source->hatchPattern());
        (void)data->setPatternScale(source->patternScale());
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
            const double factor = from / to;
            (void)data.setHatchPattern(pattern);
            (void)transformContextPattern(KoGeMatrix2d::scaling(factor, origin), &data);
            (void)data.setPatternScale(scale * factor);
        });
    }
    evaluateHatch1(false);
}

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
    if (source.getScale(from) != Tarn::eOk || scale.getPaperUnits(paper) != Tarn::eOk ||
        scale.getDrawingUnits(drawing) != Tarn::eOk || !(paper > 0.0) || !(from > 0.0)) {
        made.scaleImp()->patternScale = 1.0;
        return;
    }
    const double factor = from * drawing / paper;
    made.scaleImp()->pattern = source.scaleImp()->pattern;
    (void)made.transformPatternBy(KoGeMatrix2d::scaling(factor, hatch.originPoint()));
    made.scaleImp()->patternScale = source.patternScale() * factor;
}

} // namespace

KoDbObjectContextData* KoDbImpHatch::createContextData(const KoDbHatchScaleContextData* defaultData,
                                                       const KoString& collectionName,
                                                       const KoDbObjectContext* context) const
{
    KoDbHatchScaleContextData* made = nullptr;
    if (collectionName == KoString(kAnnotationScaleViews)) {
        auto* view = new KoDbHatchViewContextData;
        if (context)
            (void)view->setContext(*context);
        if (defaultData) {
            (void)view->setHatchPattern(defaultData->hatchPattern());
            (void)view->rotateHatchPattern(hatch(), defaultData->patternBaseAngle(normal, patternAngle));
        }
        KoDbDatabase* drawing = database();
        if (drawing && !drawing->xrefBlockId().isNull())
            view->setFileToExtensionDictionary(false);
        (void)view->setEvaluateHatch(true, false);
        made = view;
    } else if (collectionName != KoString(kAnnotationScales)) {
        return nullptr;
    } else if (defaultData && context) {
        made = KoDbHatchScaleContextData::cast(defaultData->clone());
        const auto* scale = KoDbAnnotationScale::cast(context);
        if (made && isAnnotative(hatch()) && !scale) {
            delete made;
            made = nullptr;
        }
        if (made) {
            (void)made->setContext(*context);
            if (scale && isAnnotative(hatch()))
                sizeForScale(*this, *defaultData, *made, *scale);
        }
    }
    if (!made) {
        made = new KoDbHatchScaleContextData;
        if (context)
            (void)made->setContext(*context);
    }
    // The new data keeps a record of every loop, with the geometry that its kind keeps.
    if (made->numLoops() == 0) {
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
    return made;
}
