// The annotation scales of a multi-line attribute's MText. The MText lies in no drawing, so its per-scale data live
// in its own manager alone, filed with it inside the attribute's copy and undo records. In drawing files they are
// not kept: the attribute's data of each scale hold a copy of the MText's data there, and the MText's scales are
// made again from those copies after a read.

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "text/attributes/attribute_imp.h"

#include <memory>
#include <vector>

namespace kodb::attributes {

namespace {

const KoString& scalesName()
{
    static const KoString name(u"KODB_ANNOTATIONSCALES");
    return name;
}

// The contexts of an object's scales, owned here.
std::vector<std::unique_ptr<KoDbObjectContext>> contextsOf(const KoDbObject* object, const KoDbObjectContextPE& pe)
{
    KoArray<void*> found;
    std::vector<std::unique_ptr<KoDbObjectContext>> contexts;
    if (pe.getContexts(object, scalesName(), found) != Tarn::eOk)
        return contexts;
    for (int i = 0; i < found.length(); ++i)
        contexts.emplace_back(static_cast<KoDbObjectContext*>(found[i]));
    return contexts;
}

// Every data that the object's scales hold: its default alone while it has no scale.
std::vector<KoDbMTextAttributeObjectContextData*> recordsOf(const KoDbImpAttribute& a)
{
    std::vector<KoDbMTextAttributeObjectContextData*> records;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(a.text());
    KoDbContextDataSubManager* scales =
        pe ? pe->getContextDataSubManager(a.text(), scalesName(), true, false) : nullptr;
    if (!scales)
        return records;
    const int count = scales->numContexts(false);
    for (int i = 0; i < count; ++i)
        if (auto* record = KoDbMTextAttributeObjectContextData::cast(scales->getContextData(i, false)))
            records.push_back(record);
    if (count == 0)
        if (auto* record = KoDbMTextAttributeObjectContextData::cast(scales->getDefaultContextData()))
            records.push_back(record);
    return records;
}

// The MText's data at the record's scale when it has them, else its current ones, placed as the record places
// the attribute.
std::unique_ptr<KoDbMTextObjectContextData> mtextDataFor(const KoDbImpAttribute& a,
                                                         const KoDbMTextAttributeObjectContextData& record)
{
    const KoDbMText* mtext = a.mtext.get();
    const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(mtext);
    const std::unique_ptr<KoDbObjectContext> context(record.context());
    const KoDbMTextObjectContextData* source = nullptr;
    if (own && context && own->hasContext(mtext, *context))
        source = KoDbMTextObjectContextData::cast(own->getContextData(mtext, *context));
    if (!source)
        source = getMTextAnnoScaleCurrentContextData(mtext);
    std::unique_ptr<KoDbMTextObjectContextData> made(source ? KoDbMTextObjectContextData::cast(source->clone())
                                                            : new KoDbMTextObjectContextData);
    if (!made)
        return nullptr;
    if (context)
        (void)made->setContext(*context);
    a.fillMTextData(record, *made);
    return made;
}

} // namespace

void createMTextScaleData(KoDbImpAttribute& a, bool refresh)
{
    if (!a.isMultiline() || !a.mtext)
        return;
    for (KoDbMTextAttributeObjectContextData* record : recordsOf(a)) {
        KoDbMTextObjectContextData* held = record->getMTextObjectContextData();
        if (held && !refresh)
            continue;
        std::unique_ptr<KoDbMTextObjectContextData> made = mtextDataFor(a, *record);
        if (!made)
            continue;
        if (held)
            (void)held->copyFrom(made.get());
        else
            (void)record->setMTextObjectContextData(made.release());
        (void)record->setModified(true);
    }
}

void syncMTextScales(KoDbImpAttribute& a, bool copyData)
{
    KoDbMText* mtext = a.isMultiline() ? a.mtext.get() : nullptr;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(a.text());
    const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(mtext);
    if (!mtext || !pe || !own)
        return;
    const KoDbObjectContextData* byDefault = pe->getDefaultContextData(a.text(), scalesName(), false);
    const std::vector<std::unique_ptr<KoDbObjectContext>> contexts = contextsOf(a.text(), *pe);
    for (const std::unique_ptr<KoDbObjectContext>& context : contexts) {
        auto* record = KoDbMTextAttributeObjectContextData::cast(pe->getContextData(a.text(), *context));
        if (!record)
            continue;
        KoDbMTextObjectContextData* held = record->getMTextObjectContextData();
        if (!own->hasContext(mtext, *context)) {
            // The held copy carries the place and sizes at that very scale: nothing is scaled on the way.
            std::unique_ptr<KoDbMTextObjectContextData> from(held ? KoDbMTextObjectContextData::cast(held->clone())
                                                                  : nullptr);
            if (from)
                (void)from->setContext(*context);
            (void)own->addContext(mtext, *context, from.get());
        } else if (copyData) {
            const auto* current = KoDbMTextObjectContextData::cast(own->getContextData(mtext, *context));
            if (current && held)
                (void)held->copyFrom(current);
            else if (current)
                (void)record->setMTextObjectContextData(KoDbMTextObjectContextData::cast(current->clone()));
            (void)record->setModified(true);
        }
        if (record == byDefault && own->hasContext(mtext, *context))
            (void)own->setDefaultContext(mtext, *context);
    }
    // Scales the object no longer has leave the MText as well.
    for (const std::unique_ptr<KoDbObjectContext>& context : contextsOf(mtext, *own))
        if (!pe->hasContext(a.text(), *context))
            (void)own->removeContext(mtext, *context);
}

void syncMTextAnnotation(KoDbImpAttribute& a, bool copyData)
{
    KoDbMText* mtext = a.isMultiline() ? a.mtext.get() : nullptr;
    if (!mtext)
        return;
    const bool annotative = a.isAnnotative();
    const bool wasAnnotative = kodbAnnotative(mtext);
    if (wasAnnotative != annotative)
        (void)kodbSetAnnotative(mtext, annotative, kodbAnnotativeApplication, a.databaseOrWorking());
    if (annotative) {
        if (!wasAnnotative)
            createMTextScaleData(a, copyData);
        syncMTextScales(a, copyData);
    } else {
        // An MText that is no longer annotative keeps no scales of its own.
        if (const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(mtext);
            own && wasAnnotative && own->numContexts(mtext, scalesName()) > 0)
            (void)own->removeAllContexts(mtext, scalesName());
        createMTextScaleData(a, copyData);
    }
    const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(mtext);
    if (paper && paper->paperOrientation(mtext) != a.isPaperOriented())
        (void)paper->setPaperOrientation(mtext, a.isPaperOriented());
}

} // namespace kodb::attributes
