// The placement of a single-line text per annotation scale, and the object-context protocol that keeps it.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/entities/attachment_modes.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "database/filers/exchange/ztx_refusals.h"
#include "objects/scales/attribute_blocks.h"
#include "objects/scales/held_context_manager.h"
#include "text/entities/text_context_data_imp.h"
#include "text/entities/text_imp.h"

#include <cmath>
#include <memory>

// Keeps, for each annotation scale, where a single-line text stands: its position, alignment
// point, rotation and horizontal mode. The data class reads, writes and audits these values, while
// the protocol class creates them and adds or removes scales. For a multi-line attribute, each
// change of scales goes to the attribute first and is then repeated on its embedded MText, whose
// data at a scale are filled from the attribute's. A new scale of an attribute is placed relative
// to its annotative block reference.
KORX_CONS_DEFINE_MEMBERS(KoDbTextObjectContextData, KoDbAnnotScaleObjectContextData, .drawingVersion = KoDb::kZsf2010,
                         .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_TEXTOBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextTextPE, KoDbObjectContextPE)

namespace {

// The name of the scale collection, used to find the block reference's data and to recognise the
// collection in removeAllContexts.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// The group codes tell the values apart in the exchange form, so ztxOutFields and ztxInFields must
// agree on them.
constexpr std::int16_t kGroupPosition = 10;
constexpr std::int16_t kGroupAlignment = 11;
constexpr std::int16_t kGroupRotation = 50;
constexpr std::int16_t kGroupMode = 70;

} // namespace

// Creates the implementation that holds the values and hands it to the base class.
KoDbTextObjectContextData::KoDbTextObjectContextData()
    : KoDbAnnotScaleObjectContextData(new KoDbImpTextObjectContextData(this))
{}

// Lets a derived class bring its own implementation. The parameter type guarantees what the cast
// in textImp relies on.
KoDbTextObjectContextData::KoDbTextObjectContextData(KoDbImpTextObjectContextData* imp)
    : KoDbAnnotScaleObjectContextData(imp)
{}

KoDbTextObjectContextData::~KoDbTextObjectContextData() = default;

// The static cast holds because both constructors give the base class an implementation of this
// type.
KoDbImpTextObjectContextData* KoDbTextObjectContextData::textImp() const
{
    return static_cast<KoDbImpTextObjectContextData*>(imp());
}

// Points are kept as two coordinates in the plane of the text. The elevation is no part of the
// data for a scale.
KoGePoint2d KoDbTextObjectContextData::positionInEcs() const
{
    return textImp()->values.position;
}

// Like the other setters, checks for write access and marks the data as modified before it stores
// the value, so that the change is not missed when the data are saved.
Tarn::ErrorStatus KoDbTextObjectContextData::setPositionInEcs(const KoGePoint2d& position)
{
    assertWriteEnabled();
    (void)setModified(true);
    textImp()->values.position = position;
    return Tarn::eOk;
}

KoGePoint2d KoDbTextObjectContextData::alignmentPointInEcs() const
{
    return textImp()->values.alignmentPoint;
}

Tarn::ErrorStatus KoDbTextObjectContextData::setAlignmentPointInEcs(const KoGePoint2d& point)
{
    assertWriteEnabled();
    (void)setModified(true);
    textImp()->values.alignmentPoint = point;
    return Tarn::eOk;
}

double KoDbTextObjectContextData::rotation() const
{
    return textImp()->values.rotation;
}

Tarn::ErrorStatus KoDbTextObjectContextData::setRotation(double rotation)
{
    assertWriteEnabled();
    (void)setModified(true);
    textImp()->values.rotation = rotation;
    return Tarn::eOk;
}

KoDb::TextHorzMode KoDbTextObjectContextData::horizontalMode() const
{
    return static_cast<KoDb::TextHorzMode>(textImp()->values.horizontalMode);
}

// Stored in 16 bits, the width at which both filers write the mode.
Tarn::ErrorStatus KoDbTextObjectContextData::setHorizontalMode(KoDb::TextHorzMode mode)
{
    assertWriteEnabled();
    (void)setModified(true);
    textImp()->values.horizontalMode = static_cast<std::int16_t>(mode & 0xFFFF);
    return Tarn::eOk;
}

// An object of another class is refused before anything changes. The placement is copied here, and
// the base class then copies its own part.
Tarn::ErrorStatus KoDbTextObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbTextObjectContextData::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    textImp()->values = source->textImp()->values;
    return KoDbAnnotScaleObjectContextData::copyFrom(other);
}

// The binary form carries no group codes, so the order of mode, rotation, position and alignment
// point is the format itself. The zsfInFields method must read in the same order.
Tarn::ErrorStatus KoDbTextObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbTextPlacement& data = textImp()->values;
    (void)filer->writeInt16(data.horizontalMode);
    (void)filer->writeDouble(data.rotation);
    (void)filer->writePoint2d(data.position);
    (void)filer->writePoint2d(data.alignmentPoint);
    return filer->filerStatus();
}

// Nothing is stored unless every value arrived, so that a damaged record leaves the data as they were.
Tarn::ErrorStatus KoDbTextObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The values go into locals first, and the filer's status is asked once after the four reads.
    std::int16_t mode = 0;
    double rotation = 0.0;
    KoGePoint2d position;
    KoGePoint2d alignment;
    (void)filer->readInt16(&mode);
    (void)filer->readDouble(&rotation);
    (void)filer->readPoint2d(&position);
    (void)filer->readPoint2d(&alignment);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    KoDbTextPlacement& data = textImp()->values;
    data.horizontalMode = mode;
    data.rotation = rotation;
    data.position = position;
    data.alignmentPoint = alignment;
    return Tarn::eOk;
}

// Writes the same four values as the binary form, each under its group code. The reader can
// therefore take them in another order.
Tarn::ErrorStatus KoDbTextObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbTextPlacement& data = textImp()->values;
    (void)filer->writeInt16(kGroupMode, data.horizontalMode);
    (void)filer->writeDouble(kGroupRotation, data.rotation);
    (void)filer->writePoint2d(kGroupPosition, data.position);
    (void)filer->writePoint2d(kGroupAlignment, data.alignmentPoint);
    return filer->filerStatus();
}

// Accepts the four groups in any order and stores them only when all have come. A group that comes
// twice keeps its last value.
Tarn::ErrorStatus KoDbTextObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    // One bit for each group. After groups 70, 50 and 10 the sum is 4 + 2 + 1 = 7, so the bit 8 of
    // the alignment point is missing and the record is refused.
    enum Seen : std::uint32_t { kPosition = 1, kRotation = 2, kMode = 4, kAlignment = 8 };
    const Tarn::ErrorStatus base = KoDbAnnotScaleObjectContextData::ztxInFields(filer);
    if (base != Tarn::eOk)
        return base;
    // Works on a copy, so that a refused record leaves the stored placement as it was.
    KoDbTextPlacement read = textImp()->values;
    std::uint32_t seen = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    resbuf item{};
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        // Only x and y are taken from the group's point.
        const auto point = [&item] { return KoGePoint2d(item.resval.rpoint[0], item.resval.rpoint[1]); };
        if (item.restype == kGroupPosition) {
            read.position = point();
            seen |= kPosition;
        } else if (item.restype == kGroupAlignment) {
            read.alignmentPoint = point();
            seen |= kAlignment;
        } else if (item.restype == kGroupRotation) {
            read.rotation = item.resval.rreal;
            seen |= kRotation;
        } else if (item.restype == kGroupMode) {
            read.horizontalMode = item.resval.rint;
            seen |= kMode;
        } else {
            (void)filer->pushBackItem();
            break;
        }
    }
    for (const std::uint32_t bit : {kPosition, kRotation, kMode, kAlignment})
        if ((seen & bit) == 0)
            return kodb::refuseMissingZtxGroup(filer, static_cast<std::int32_t>(bit));
    // Running into the end of the file is fine once the four groups are there; another failure of
    // the filer is not.
    if (status != Tarn::eOk && status != Tarn::eEndOfFile)
        return Tarn::eInvalidResBuf;
    textImp()->values = read;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTextObjectContextData::audit(KoDbAuditInfo* info, KoDbText* text, int& errors,
                                                   bool& rotationReported)
{
    // Works on the values directly and not through the setters, so that nothing is marked as
    // modified when the audit only reports.
    KoDbTextPlacement& data = textImp()->values;
    const bool fix = info->fixErrors();
    // Only the lowest three bits may be set, which allows 0 to 7: a mode of 9 has bit 8 set and is
    // reported. The unsigned cast catches negative values too, since -1 becomes 0xFFFF.
    if ((static_cast<std::uint16_t>(data.horizontalMode) & ~std::uint16_t{7}) != 0) {
        ++errors;
        info->printError(text, u"horizontal mode", u"invalid bits", u"0");
        if (fix)
            data.horizontalMode = 0;
    }
    // The angle check counts what it finds itself.
    if (auditAngleValue(info, data.rotation, text))
        rotationReported = true;
    // Each point counts as one error at most, even when both coordinates are bad. Only the bad
    // coordinate is zeroed, so (NaN, 5) becomes (0, 5).
    for (KoGePoint2d* point : {&data.position, &data.alignmentPoint}) {
        bool bad = false;
        // Coordinates beyond 1e100 in size are treated like infinities and NaN.
        for (double* coordinate : {&point->x, &point->y})
            if (!std::isfinite(*coordinate) || std::fabs(*coordinate) > 1e100) {
                bad = true;
                if (fix)
                    *coordinate = 0.0;
            }
        if (bad) {
            ++errors;
            info->printError(text, u"point", u"invalid", u"0");
        }
    }
    if (fix && errors > 0)
        (void)setModified(true);
    return Tarn::eOk;
}

// The protocol

KoDbObjectContextData* KoDbObjectContextTextPE::createContextData(const KoDbObject* object, const KoString&,
                                                                  const KoDbObjectContext* context,
                                                                  KoDbObjectContextData* templateData,
                                                                  const KoDbContextDataSubManager* subManager) const
{
    // Data are made only for a single-line text, and the sub-manager is required because it
    // supplies the default data.
    if (!KoDbText::cast(object) || !subManager)
        return nullptr;
    // The template is the first choice and the text's default data the second. Cloning either of
    // them starts the new scale with an existing placement.
    const KoDbObjectContextData* source = KoDbTextObjectContextData::cast(templateData);
    if (!source)
        source = subManager->getDefaultContextData();
    KoDbObjectContextData* made = nullptr;
    if (source)
        made = KoDbObjectContextData::cast(source->clone());
    const KoDbImpText* text = KoDbText::cast(object)->textImp();
    // With nothing to clone the data start blank. Their class depends on the text, since a
    // multi-line attribute needs the class that has room for its MText's data.
    if (!made)
        made = text->makesAttributeData() ? new KoDbMTextAttributeObjectContextData : new KoDbTextObjectContextData;
    // A multi-line attribute's data carry the data of its MText.
    if (auto* attributeData = KoDbMTextAttributeObjectContextData::cast(made);
        attributeData && !attributeData->getMTextObjectContextData())
        if (const KoDbMText* mtext = text->multilineValue())
            if (const KoDbMTextObjectContextData* mtextData = getMTextAnnoScaleCurrentContextData(mtext))
                (void)attributeData->setMTextObjectContextData(KoDbMTextObjectContextData::cast(mtextData->clone()));
    // Set last, because a clone comes with the scale of its source.
    if (context)
        (void)made->setContext(*context);
    return made;
}

// Fetches the manager held by the text itself. With update set, its data are refreshed before it
// is handed out.
KoDbObjectContextDataManager* KoDbObjectContextTextPE::contextDataManager(const KoDbObject* object, bool update) const
{
    KoDbObjectContextDataManager* manager = kodb::heldContextManager<KoDbText>(object, &KoDbText::textImp);
    if (update && manager)
        (void)updateContextData(object, manager);
    return manager;
}

Tarn::ErrorStatus KoDbObjectContextTextPE::saveContextDataManager(KoDbObject* object,
                                                                  KoDbObjectContextDataManager* manager) const
{
    return kodb::storeHeldContextManager<KoDbText>(object, manager, &KoDbText::textImp);
}

// Makes the other scales follow the given one: position, alignment point, rotation and mode are
// copied, while each scale keeps its own scale value.
Tarn::ErrorStatus KoDbObjectContextTextPE::synchronizeContextData(const KoDbObject* object,
                                                                  const KoDbObjectContext& context) const
{
    return kodb::synchronizeEveryScale<KoDbTextObjectContextData>(
        *this, object, context, [](const KoDbTextObjectContextData& given, KoDbTextObjectContextData& other) {
            (void)other.setPositionInEcs(given.positionInEcs());
            (void)other.setAlignmentPointInEcs(given.alignmentPointInEcs());
            (void)other.setRotation(given.rotation());
            (void)other.setHorizontalMode(given.horizontalMode());
        });
}

namespace {

// An attribute's data for a new scale take its place at the source scale, scaled about the insertion point of
// its annotative block reference by the ratio of the two scales.
void placeAttribute(const KoDbText& attribute, const KoDbTextObjectContextData* source,
                    const KoDbObjectContext& context, const KoDbObjectContextPE& pe)
{
    if (!source || attribute.ownerId().isNull())
        return;
    // The smart pointer closes the reference on leaving the function. An owner of another class
    // fails the status check, and the attribute stays where it is.
    KoDbSmartObjectPointer<KoDbBlockReference> owner(attribute.ownerId(), KoDb::kForRead);
    if (owner.status() != Tarn::eOk)
        return;
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(owner.object());
    const KoDbObjectContextPE* ownerPe = KoDbObjectContextPE::getObjectContextPE(owner.object());
    // A reference that is not annotative has no placement of its own per scale to follow.
    if (!annotative || !annotative->annotative(owner.object()) || !ownerPe)
        return;
    const auto* placed = KoDbBlkRefObjectContextData::cast(
        ownerPe->getCurrentContextData(owner.object(), KoString(kAnnotationScales), true));
    // The data for the new scale must exist already, so this runs after the scale was added. When
    // they are the source itself there is nothing to move.
    auto* target = KoDbTextObjectContextData::cast(pe.getContextData(&attribute, context));
    if (!placed || !target || target == source)
        return;
    // A scale that cannot be read counts as 1 on either side.
    double from = 1.0;
    if (source->getScale(from) != Tarn::eOk)
        from = 1.0;
    double to = 1.0;
    if (const auto* scale = KoDbAnnotationScale::cast(&context); !scale || scale->getScale(to) != Tarn::eOk)
        to = 1.0;
    // The new scale is the divisor below.
    if (to == 0.0)
        return;
    const KoGePoint2d p(placed->positionInEcs().x, placed->positionInEcs().y);
    // With the reference at (10, 10), the source at (14, 12) and scales of 1 and 2, the ratio is
    // 0.5 and the new position (12, 11). Rotation and mode stay as they are, since scaling about a
    // point changes neither.
    const double ratio = from / to;
    (void)target->setPositionInEcs(p + (source->positionInEcs() - p) * ratio);
    (void)target->setAlignmentPointInEcs(p + (source->alignmentPointInEcs() - p) * ratio);
}

} // namespace

// Takes the attribute's placement at the given scale as the source and places its other scales
// anew from it. The data at the given scale are only read.
void kodb::placeAttributeAtOtherScales(KoDbObject& attribute, const KoDbObjectContext& context)
{
    const auto* text = KoDbText::cast(&attribute);
    const KoDbObjectContextPE* pe = text ? KoDbObjectContextPE::getObjectContextPE(text) : nullptr;
    if (!pe || !text->imp() || !text->textImp()->makesAttributeData())
        return;
    KoDbContextDataSubManager* subManager = pe->getContextDataSubManager(text, context, false, false);
    const auto* source =
        subManager ? KoDbTextObjectContextData::cast(subManager->getContextData(context, false)) : nullptr;
    if (!source)
        return;
    for (int i = 0; i < subManager->numContexts(false); ++i) {
        const KoDbObjectContextData* other = subManager->getContextData(i, false);
        if (!other || other == source)
            continue;
        // The context handed out by the data is deleted here, so it lives just for one step of the
        // loop.
        const std::unique_ptr<KoDbObjectContext> own(other->context());
        if (own)
            placeAttribute(*text, source, *own, *pe);
    }
}

namespace {

// The MText inside a multi-line attribute, or null for other objects. The callers take null to
// mean that there is no second object to keep in step.
KoDbMText* embeddedMText(KoDbObject* object)
{
    auto* text = KoDbText::cast(object);
    return text && text->imp() ? text->textImp()->scaledMultilineValue() : nullptr;
}

// The MText of a multi-line attribute gets the new scale too, placed there as the attribute is; the attribute's data
// of the scale keep a copy of the MText's.
Tarn::ErrorStatus alignMTextAt(KoDbText& attribute, const KoDbObjectContext& context, const KoDbObjectContextPE& pe)
{
    KoDbMText* mtext = embeddedMText(&attribute);
    if (!mtext)
        return Tarn::eOk;
    const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(mtext);
    if (!own)
        return Tarn::eInvalidInput;
    // The scale is looked for before its data are fetched. An attribute that lacks it has no
    // placement to pass on, and the MText is left alone.
    auto* data = pe.hasContext(&attribute, context)
                     ? KoDbMTextAttributeObjectContextData::cast(pe.getContextData(&attribute, context))
                     : nullptr;
    if (!data)
        return Tarn::eOk;
    // Made annotative with its owner, the MText gets its first scale here.
    const KoDbImpText& text = *attribute.textImp();
    if (text.isAnnotative() && !kodbAnnotative(mtext))
        (void)kodbSetAnnotative(mtext, true, kodbAnnotativeApplication, text.databaseOrWorking());
    (void)own->addContext(mtext, context, nullptr);
    // Asked for again after the adding, whose own status is ignored: what counts is whether the
    // MText has the scale now, be it new or already there.
    auto* mtextData = own->hasContext(mtext, context)
                          ? KoDbMTextObjectContextData::cast(own->getContextData(mtext, context))
                          : nullptr;
    if (!mtextData)
        return Tarn::eOk;
    // The MText's data are filled before they are copied, so that the copy kept by the attribute
    // shows the new placement.
    text.fillMTextData(*data, *mtextData);
    // Data that the attribute already holds are updated in place. Otherwise it is given a clone,
    // so that it and the MText do not share one object.
    if (KoDbMTextObjectContextData* held = data->getMTextObjectContextData())
        return held->copyFrom(mtextData);
    return data->setMTextObjectContextData(KoDbMTextObjectContextData::cast(mtextData->clone()));
}

} // namespace

Tarn::ErrorStatus KoDbObjectContextTextPE::addContext(KoDbObject* object, const KoDbObjectContext& context,
                                                      KoDbObjectContextData* templateData) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    // Plain text needs only what the base class does. The extra placing and the MText concern
    // attributes alone.
    const auto* text = KoDbText::cast(object);
    if (!text || !text->imp() || !text->textImp()->makesAttributeData())
        return KoDbObjectContextPE::addContext(object, context, templateData);
    // A scale that is already there is left alone unless a template asks for new values.
    if (!templateData && hasContext(object, context))
        return Tarn::eOk;
    // Read before the base class adds the scale, so that the source is the default from before the
    // change. An attribute without scales has no such default yet.
    const KoDbTextObjectContextData* source =
        numContexts(object, context.collectionName()) > 0 ? getTextAnnoScaleDefaultContextData(text) : nullptr;
    const Tarn::ErrorStatus status = KoDbObjectContextPE::addContext(object, context, templateData);
    if (status != Tarn::eOk)
        return status;
    // A template brings its own placement. Without one, the new data are scaled from the source,
    // or from the default data that exist after the adding; if those are the new data themselves,
    // placeAttribute leaves them alone.
    if (!templateData)
        placeAttribute(*text, source ? source : getTextAnnoScaleDefaultContextData(text), context, *this);
    return alignMTextAt(*KoDbText::cast(object), context, *this);
}

// The scale goes from the attribute first, and only if that worked also from its MText, so that a
// refused removal leaves the two in step.
Tarn::ErrorStatus KoDbObjectContextTextPE::removeContext(KoDbObject* object, const KoDbObjectContext& context) const
{
    const Tarn::ErrorStatus status = KoDbObjectContextPE::removeContext(object, context);
    KoDbMText* mtext = status == Tarn::eOk ? embeddedMText(object) : nullptr;
    if (!mtext)
        return status;
    const KoDbObjectContextPE* own = getObjectContextPE(mtext);
    if (!own)
        return Tarn::eInvalidInput;
    // The MText may lack the scale when it is not annotative yet: there is nothing to remove then.
    return own->hasContext(mtext, context) ? own->removeContext(mtext, context) : Tarn::eOk;
}

// The MText follows only after the attribute has accepted the new default. If it lacks the scale,
// it keeps its own default and the call still succeeds.
Tarn::ErrorStatus KoDbObjectContextTextPE::setDefaultContext(KoDbObject* object, const KoDbObjectContext& context) const
{
    const Tarn::ErrorStatus status = KoDbObjectContextPE::setDefaultContext(object, context);
    KoDbMText* mtext = status == Tarn::eOk ? embeddedMText(object) : nullptr;
    if (!mtext)
        return status;
    const KoDbObjectContextPE* own = getObjectContextPE(mtext);
    if (!own)
        return Tarn::eInvalidInput;
    return own->hasContext(mtext, context) ? own->setDefaultContext(mtext, context) : Tarn::eOk;
}

// Only the annotation scales are shared with the MText. For another collection, or a text without
// an MText, the base class does the whole work.
Tarn::ErrorStatus KoDbObjectContextTextPE::removeAllContexts(KoDbObject* object, const KoString& collectionName) const
{
    KoDbMText* mtext = embeddedMText(object);
    const KoDbObjectContextPE* own = mtext ? getObjectContextPE(mtext) : nullptr;
    if (!own || collectionName != KoString(kAnnotationScales))
        return KoDbObjectContextPE::removeAllContexts(object, collectionName);
    const Tarn::ErrorStatus status = KoDbObjectContextPE::removeAllContexts(object, collectionName);
    if (status != Tarn::eOk)
        return status;
    // The status is kept until the end, because the annotative state has to be matched even if the
    // MText's scales could not be removed.
    const Tarn::ErrorStatus removed = own->removeAllContexts(mtext, collectionName);
    // The MText is annotative as its owner is; an MText in no drawing names its application through the owner's.
    const KoDbImpText& text = *KoDbText::cast(object)->textImp();
    // Asked after the attribute's scales are gone, so that the MText takes over the state as it is
    // now.
    const bool annotative = text.isAnnotative();
    if (kodbAnnotative(mtext) != annotative)
        (void)kodbSetAnnotative(mtext, annotative, kodbAnnotativeApplication, text.databaseOrWorking());
    return removed;
}

// The text's placement at a scale gives its MText's there.
void KoDbImpText::fillMTextData(const KoDbTextObjectContextData& from, KoDbMTextObjectContextData& to) const
{
    // Turns the text's placement into the three things an MText needs: location, direction and
    // attachment. Both location and direction are brought from the text's plane into world
    // coordinates.
    const KoDbText* self = text();
    // Text on its left baseline is placed by its position, since adjustScale resets its alignment
    // point to the origin. Other text is placed by the alignment point.
    const KoGePoint2d place = isLeftBaseline(&from) ? from.positionInEcs() : from.alignmentPointInEcs();
    (void)to.setLocation(toWorld(place));
    // The rotation becomes a unit vector in the plane. With the normal along Z, a rotation of pi/2
    // gives (0, 1, 0), and (0, -1, 0) for a text mirrored in X.
    KoGeVector3d direction(std::cos(from.rotation()), std::sin(from.rotation()), 0.0);
    direction.transformBy(KoGeMatrix3d::planeToWorld(self->normal()));
    direction = direction.normal();
    // A text mirrored in X reads the other way, as its MText does.
    if (self->isMirroredInX())
        direction = -direction;
    (void)to.setDirection(direction);
    (void)to.setAttachment(
        kodbiTextHVModeToMTextAttachmentPoint(from.horizontalMode(), static_cast<KoDb::TextVertMode>(verticalMode)));
}

// What the text asks

KoDbTextObjectContextData* getTextAnnoScaleDefaultContextData(const KoDbText* text)
{
    // A null text, or one without the protocol, gives null, and so do data of another class.
    const KoDbObjectContextPE* pe = text ? KoDbObjectContextPE::getObjectContextPE(text) : nullptr;
    if (!pe)
        return nullptr;
    // The manager's own name of the annotation scales finds their sub-manager with no name built or compared.
    return KoDbTextObjectContextData::cast(
        pe->getDefaultContextData(text, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, true));
}

// Like the function above, but for the scale that is current and not the text's default one.
KoDbTextObjectContextData* getTextAnnoScaleCurrentContextData(const KoDbText* text)
{
    const KoDbObjectContextPE* pe = text ? KoDbObjectContextPE::getObjectContextPE(text) : nullptr;
    if (!pe)
        return nullptr;
    return KoDbTextObjectContextData::cast(
        pe->getCurrentContextData(text, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, true));
}
