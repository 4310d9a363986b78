// The annotation scales that the references of an annotative block carry.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/views/vx_table.h>

#include "blocks/records/block_table/dimension_blocks.h"
#include "blocks/references/attribute_walk.h"
#include "objects/scales/scale_imp.h"
#include "symbols/views/viewport_facts.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Collects the viewport ids of every layout that opens; without a layout dictionary the list is
// empty.
std::vector<KoDbObjectId> layoutViewports(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> viewports;
    KoDbDictionary* layouts = nullptr;
    if (database.getLayoutDictionary(layouts, KoDb::kForRead) != Tarn::eOk)
        return viewports;
    // The ids are copied out first, so the iterator is deleted and the dictionary closed before
    // any layout is opened.
    std::vector<KoDbObjectId> ids;
    KoDbDictionaryIterator* walk = layouts->newIterator();
    for (; walk && !walk->done(); walk->next())
        ids.push_back(walk->objectId());
    delete walk;
    (void)layouts->close();
    for (const KoDbObjectId id : ids) {
        KoDbLayout* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        for (const KoDbObjectId viewport : object->getViewportArray())
            viewports.push_back(viewport);
        (void)object->close();
    }
    return viewports;
}

// A null id, a scale that cannot be made or read, and a ratio of zero all give 1.0, so a factor
// from here never collapses a reference to nothing.
double ratioOf(KoDbObjectId scaleId)
{
    double ratio = 1.0;
    const std::unique_ptr<KoDbAnnotationScale> scale(scaleId.isNull() ? nullptr
                                                                      : kodb::newBoundAnnotationScale(scaleId));
    if (!scale || scale->getScale(ratio) != Tarn::eOk || ratio == 0.0)
        return 1.0;
    return ratio;
}

} // namespace

// The scales in use: the current one and those of the layouts' viewports, each once.
Tarn::ErrorStatus KoDbBlockTableRecord::addAnnoScalestoBlkRefs(bool scaleReferences)
{
    KoDbDatabase* database = this->database();
    // A record that belongs to no database falls back on the host's working one.
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    std::vector<KoDbObjectId> scales;
    // Drops null ids and repeats and keeps the order of arrival, so the current scale, if set,
    // comes first.
    const auto collect = [&scales](KoDbObjectId id) {
        if (!id.isNull() && std::find(scales.begin(), scales.end(), id) == scales.end())
            scales.push_back(id);
    };
    collect(database->cannoscaleId());
    for (const KoDbObjectId viewport : layoutViewports(*database))
        collect(kodb::viewportAnnotationScale(viewport));

    double factor = 1.0;
    // With tilemode on, the current annotation scale decides the factor; otherwise it is that of
    // the current viewport. One factor serves all references.
    if (scaleReferences)
        factor = database->tilemode() ? ratioOf(database->cannoscaleId())
                                      : ratioOf(kodb::viewportAnnotationScale(kodbGetCurVportId(database)));
    KoArray<KoDbObjectId> references;
    (void)getBlockReferenceIds(references, true, false);
    // Holds the result of the latest addContext or setScaleFactors call; a reference that does not
    // open is passed over and leaves it unchanged.
    Tarn::ErrorStatus status = Tarn::eOk;
    for (const KoDbObjectId id : references) {
        KoDbBlockReference* reference = nullptr;
        if (kodbOpenKoDbObject(reference, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        const KoDbObjectContextPE* pe = reference ? KoDbObjectContextPE::getObjectContextPE(reference) : nullptr;
        for (const KoDbObjectId scaleId : scales) {
            const std::unique_ptr<KoDbAnnotationScale> scale(kodb::newBoundAnnotationScale(scaleId));
            if (pe && scale)
                status = pe->addContext(reference, *scale);
        }
        // The factor multiplies nonAnnotationScaleFactors and not the factors now in force: 1, 1,
        // 1 with a factor of 48 becomes 48, 48, 48.
        if (reference && scaleReferences)
            status = reference->setScaleFactors(reference->nonAnnotationScaleFactors() * factor);
        // Attributes are entities with a size of their own, so they are scaled by the same factor
        // to stay in proportion to the reference.
        if (reference && scaleReferences)
            (void)kodb::references::forEachAttribute(*reference, KoDb::kForWrite, [&](KoDbEntity& attribute) {
                return kodb::references::scaleAttributeInPlace(attribute, factor);
            });
        (void)reference->close();
        (void)kodbUpdateDimensionAssociations(id);
    }
    return status;
}
