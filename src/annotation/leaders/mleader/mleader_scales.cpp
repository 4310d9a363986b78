// The annotation scales of a multileader: the content scale of each scale's data and how the data are brought to
// it, the annotative protocol, and the application of the multileader style.

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/annotation/leaders/mleader_context_data.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "database/objects/object_imp.h"

#include <cmath>
#include <memory>
#include <optional>

// Where the class is not available and a proxy stands in for its object, that proxy permits
// erasing, transforming and changes of layer and linetype.
KORX_CONS_DEFINE_MEMBERS(KoDbAnnotativeObjectMLeaderPE, KoDbAnnotativeObjectPE,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kTransformAllowed |
                                       KoDbProxyFlags::kLayerChangeAllowed | KoDbProxyFlags::kLinetypeChangeAllowed)

namespace {

// Sizes below this count as zero, and scales closer together than this count as equal.
constexpr double kTiny = 1e-10;

} // namespace

// The protocol extension has the first word. The one defined below reads the same flag as the
// fallback, so both agree unless another extension is registered.
bool KoDbImpMLeader::isAnnotative() const
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(mleader());
    return pe ? pe->annotative(mleader()) : enableAnnotationScale;
}

// Multiplies the sizes in one scale's data by the ratio of new to old scale and places the content
// again. From 10 to 50 the factor is 5, so an arrow of 30 becomes 150.
Tarn::ErrorStatus KoDbImpMLeader::rescale(KoDbImpMLeaderObjectContextData* data, double s)
{
    if (!data)
        return Tarn::eInvalidContext;
    const double old = data->scale;
    data->scale = s;
    // An old scale of zero gives no ratio, so the sizes are taken as they stand.
    const double f = old != 0.0 ? s / old : 1.0;
    data->arrowSize *= f;
    data->landingGap *= f;
    data->textHeight *= f;
    const bool arrowZero = std::fabs(data->arrowSize) < kTiny;
    const bool gapZero = std::fabs(data->landingGap) < kTiny;
    const bool heightZero = std::fabs(data->textHeight) < kTiny;
    // A size of zero stays zero under any factor, so the style has to supply one. The style is
    // opened for this only if at least one zero size is not an override.
    if ((arrowZero && !overridden(KoDbMLeader::kArrowSize)) || (gapZero && !overridden(KoDbMLeader::kLandingGap)) ||
        (heightZero && !overridden(KoDbMLeader::kTextHeight))) {
        KoDbObjectPointer<KoDbMLeaderStyle> style(mleaderStyle, KoDb::kForRead);
        if (style.status() == Tarn::eOk) {
            if (arrowZero)
                data->arrowSize = style->arrowSize() * f;
            if (gapZero)
                data->landingGap = style->landingGap() * f;
            if (heightZero)
                data->textHeight = style->textHeight() * f;
        }
    }
    // A height that is still zero is not passed on, so the text keeps the one it has.
    if (data->mtext && data->textHeight > 0.0)
        (void)data->mtext->setTextHeight(data->textHeight);
    if (data->blockReference) {
        // All three factors are multiplied alike, which keeps the proportions of the block and the
        // sign of a mirrored axis.
        const KoGeScale3d factors = data->blockReference->scaleFactors();
        (void)data->blockReference->setScaleFactors(KoGeScale3d(factors.sx * f, factors.sy * f, factors.sz * f));
        data->refreshBlockTransform();
    }
    for (const auto& leader : data->leaders)
        leader->doglegLength = old != 0.0 ? s * leader->doglegLength / old : leader->doglegLength;
    // The data take the scale whatever is found; a placement that ran short is told of in the answer.
    Tarn::ErrorStatus placed = Tarn::eOk;
    // With one leader the content follows the leader, so its base point comes first and text and
    // block are placed from it. In all other cases the content stays and the connection points are
    // worked out again.
    if (data->leaders.size() == 1) {
        KoGePoint3d base;
        if (basePointFromFirstLeader(data, base) == Tarn::eOk) {
            data->contentBasePoint = base;
            placeText(data);
            placed = placeBlock(data);
        }
    } else {
        placed = placeConnectionPoints(data);
    }
    return placed == Tarn::eOutOfMemory ? placed : Tarn::eOk;
}

// The content scale is the reciprocal of the annotation scale: 1:50 is read as 0.02 and gives 50.
// Data that have this scale already are left untouched, which also spares a new placement.
Tarn::ErrorStatus KoDbImpMLeader::updateContentScale(KoDbMLeaderObjectContextData* owner)
{
    KoDbImpMLeaderObjectContextData* data = KoDbImpMLeaderObjectContextData::of(owner);
    if (!data)
        return Tarn::eInvalidContext;
    double r = 1.0;
    if (const Tarn::ErrorStatus status = owner->getScale(r); status != Tarn::eOk)
        return status;
    // Zero has no reciprocal, so it is refused before the division.
    if (r == 0.0)
        return Tarn::eInvalidContext;
    const double s = 1.0 / r;
    if (std::fabs(data->scale - s) > kTiny)
        return rescale(data, s);
    return Tarn::eOk;
}

// Takes the content scale from the current annotation scale after the annotative state has
// changed. Unlike rescale it does not multiply the sizes; it either fixes them as overrides or
// takes them from the style.
Tarn::ErrorStatus KoDbImpMLeader::annotativeChanged(bool annotative)
{
    KoDbMLeader* self = mleader();
    self->assertWriteEnabled();
    KoDbDatabase* db = drawing();
    if (!db)
        return Tarn::eNoDatabase;
    KoDbObjectContextManager* manager = db->objectContextManager();
    KoDbObjectContextCollection* collection = manager ? manager->contextCollection(kMLeaderScales) : nullptr;
    // The context that the collection returns is owned here and freed at the end.
    const std::unique_ptr<KoDbObjectContext> context(collection ? collection->currentContext(self) : nullptr);
    const auto* scale = KoDbAnnotationScale::cast(context.get());
    double r = 0.0;
    // The scale has to be positive and not vanishingly small, because its reciprocal becomes the
    // content scale.
    if (!scale || scale->getScale(r) != Tarn::eOk || r < 0.0 || r < kTiny)
        return Tarn::eInvalidContext;
    KoDbImpMLeaderObjectContextData* data = current();
    if (!data)
        return Tarn::eInvalidContext;
    const double s = 1.0 / r;
    bool changed = false;
    // Without annotation contexts the multileader's own scale applies, so it takes the new value
    // too. In the annotative case that member is left alone.
    if (!annotative) {
        changed = std::fabs(this->scale - s) > kTiny;
        this->scale = s;
    } else {
        // Compared before data->scale is overwritten below; afterwards the two would always be
        // equal.
        changed = std::fabs(data->scale - s) > kTiny;
    }
    data->scale = s;
    if (!changed)
        return Tarn::eOk;
    // A multileader without an object id is not in a drawing yet, so it can still take its sizes
    // from the style.
    if (!self->objectId().isNull()) {
        // The sizes as they are stay: they no longer follow the style.
        for (const std::int32_t flag :
             {KoDbMLeader::kTextHeight, KoDbMLeader::kDoglegLength, KoDbMLeader::kLandingGap, KoDbMLeader::kArrowSize})
            setOverridden(flag);
    } else {
        (void)applyMLeaderStyle();
    }
    return Tarn::eOk;
}

// Brings the multileader to the values of its style and leaves alone what is overridden. It runs
// when a style is assigned, and for a multileader not yet in a drawing when its annotative state
// changes.
Tarn::ErrorStatus KoDbImpMLeader::applyMLeaderStyle()
{
    KoDbMLeader* self = mleader();
    KoDbImpMLeaderObjectContextData* currentData = current();
    if (!currentData)
        return Tarn::eNullPtr;
    KoDbObjectPointer<KoDbMLeaderStyle> style(mleaderStyle, KoDb::kForRead);
    if (style.status() != Tarn::eOk)
        return style.status();
    using M = KoDbMLeader;
    // Each setter sets its flag; the style's value is no override.
    const auto take = [&](std::int32_t flag, auto&& set) {
        if (overridden(flag))
            return;
        (void)set();
        setOverridden(flag, false);
    };
    take(M::kLeaderLineType, [&] { return self->setLeaderLineType(style->leaderLineType()); });
    take(M::kLeaderLineColor, [&] { return self->setLeaderLineColor(style->leaderLineColor()); });
    take(M::kLeaderLineTypeId, [&] { return self->setLeaderLineTypeId(style->leaderLineTypeId()); });
    take(M::kLeaderLineWeight,
         [&] { return self->setLeaderLineWeight(static_cast<KoDb::LineWeight>(style->leaderLineWeight())); });
    take(M::kEnableLanding, [&] { return self->setEnableLanding(style->enableLanding()); });
    take(M::kLandingGap, [&] { return self->setLandingGap(style->landingGap()); });
    take(M::kEnableDogleg, [&] { return self->setEnableDogleg(style->enableDogleg()); });
    take(M::kDoglegLength, [&] { return self->setDoglegLength(style->doglegLength()); });
    take(M::kArrowSymbolId, [&] { return self->setArrowSymbolId(style->arrowSymbolId()); });
    take(M::kArrowSize, [&] { return self->setArrowSize(style->arrowSize()); });
    // Set when setMText has already cleared the block references of all scales, so that the block
    // step further down is skipped.
    bool blockDone = false;
    if (!overridden(M::kContentType)) {
        // The comparison needs the old content type, and the new content is created before
        // setContentType stores the new number. Content that is an override is not exchanged.
        if (self->database() && style->contentType() != contentType) {
            if (style->contentType() == 2 && !overridden(M::kDefaultMText)) {
                (void)self->setMText(nullptr);
                blockDone = true;
            } else if (style->contentType() == 1 && !overridden(M::kBlockContentId)) {
                (void)self->setBlockContentId(KoDbObjectId::kNull);
            }
        }
        (void)self->setContentType(style->contentType());
        setOverridden(M::kContentType, false);
    }
    take(M::kTextStyleId, [&] { return self->setTextStyleId(style->textStyleId()); });
    // The sides are written directly because setTextAttachmentType would mark them as overrides
    // and update the current scale alone. Here each scale has to receive the style's type.
    for (const std::int32_t direction : {1, 2}) {
        const std::int32_t flag = direction == 1 ? M::kTextLeftAttachmentType : M::kTextRightAttachmentType;
        if (overridden(flag))
            continue;
        const std::int32_t type = style->textAttachmentType(direction);
        (direction == 1 ? textLeftAttachmentType : textRightAttachmentType) = type;
        for (KoDbImpMLeaderObjectContextData* data : everyScale())
            (void)attachmentUpdate(data, type, direction);
    }
    take(M::kTextAngleType, [&] { return self->setTextAngleType(style->textAngleType()); });
    if (!overridden(M::kTextAlignmentType)) {
        textAlignmentType = style->textAlignAlwaysLeft() ? 0 : style->textAlignmentType();
        // For the same reason as with the attachments this goes around setTextAlignmentType, which
        // reaches only the current scale.
        for (KoDbImpMLeaderObjectContextData* data : everyScale())
            (void)setDataAlignment(data, style->textAlignmentType());
    }
    take(M::kTextColor, [&] { return self->setTextColor(style->textColor()); });
    if (!overridden(M::kTextHeight))
        for (KoDbImpMLeaderObjectContextData* data : everyScale())
            textHeightUpdate(data, style->textHeight() * data->scale);
    take(M::kEnableFrameText, [&] { return self->setEnableFrameText(style->enableFrameText()); });
    // Text that is no override follows the style: it is filled again from the default text, or
    // dropped at every scale if the style's content is not text.
    if (!overridden(M::kDefaultMText) && current() && current()->mtext) {
        if (style->contentType() != 2)
            for (KoDbImpMLeaderObjectContextData* data : everyScale())
                data->mtext.reset();
        else
            (void)self->setMText(nullptr);
    }
    if (!blockDone && !overridden(M::kBlockContentId) && current() && current()->blockReference) {
        // The block is made anew only if the style names one and its content type is block.
        // Otherwise the id is taken over and the references are dropped.
        if (!style->blockId().isNull() && style->contentType() == 1) {
            (void)self->setBlockContentId(KoDbObjectId::kNull);
        } else {
            blockContentId = style->blockId();
            for (KoDbImpMLeaderObjectContextData* data : everyScale())
                data->blockReference.reset();
        }
    }
    take(M::kBlockColor, [&] { return self->setBlockColor(style->blockColor()); });
    take(M::kBlockScale, [&] { return self->setBlockScale(style->blockScale()); });
    take(M::kBlockRotation, [&] { return self->setBlockRotation(style->blockRotation()); });
    if (!overridden(M::kBlockConnectionType)) {
        blockConnectionType = style->blockConnectionType();
        for (KoDbImpMLeaderObjectContextData* data : everyScale())
            data->blockConnectionType = blockConnectionType;
    }
    // Annotative multileaders get their scale from the annotation context, so the style's scale is
    // for the others. A scale of zero is passed over and a negative one counts as 1.
    if (!overridden(M::kScale) && !isAnnotative() && std::fabs(style->scale()) >= kTiny) {
        this->scale = style->scale() < 0.0 ? 1.0 : style->scale();
        (void)rescale(current(), this->scale);
        setOverridden(M::kScale, false);
    }
    return Tarn::eOk;
}

// The style

KoDbObjectId KoDbMLeader::MLeaderStyle() const
{
    assertReadEnabled();
    return mleaderImp()->mleaderStyle;
}

// Tells whether a change of the notifier's reactor list alone can be ignored. Derived classes hear
// everything. A block that is also the style, or that reports while the multileader is open for
// writing, is heard as well.
bool KoDbImpMLeader::hearsNothingOfReactorListChange(KoDbObjectId notifier) const
{
    if (!ofOwnClass() || notifier.isNull())
        return false;
    if (notifier == blockContentId)
        return notifier != mleaderStyle && !mleader()->isWriteEnabled();
    return notifier == mleaderStyle;
}

// A style that its open for write changed already (it clears the mark that tells multileaders to take its values)
// is heard by all as it closes, as any change of it is; so is a block that the open changed.
void KoDbImpMLeader::aloneUnlessModified(KoDbObject& notifier, std::optional<kodb::ChangeOfReactorsAlone>& alone)
{
    // This has to be asked before the reactor list is touched, since it is about changes made up
    // to that moment.
    if (!notifier.isModified())
        alone.emplace(notifier);
}

// Adds the multileader to the style's persistent reactors or removes it. False means that the
// style could not be opened for writing and nothing was changed; subClose then leaves its link
// mark clear.
bool KoDbImpMLeader::linkToStyle(KoDbObjectId style, const KoDbMLeader& leader, bool link)
{
    KoDbObjectPointer<KoDbMLeaderStyle> open(style, KoDb::kForWrite);
    if (open.status() != Tarn::eOk)
        return false;
    // Kept alive until after the explicit close below, so that the notifications of that close are
    // still covered by it.
    std::optional<kodb::ChangeOfReactorsAlone> alone;
    aloneUnlessModified(*open.object(), alone);
    if (link)
        kodb::addPersistentReactorUnheardOfListChanges(*open.object(), leader.objectId(),
                                                       leader.mleaderImp()->ofOwnClass());
    else
        (void)open->removePersistentReactor(leader.objectId());
    (void)open.close();
    return true;
}

// Moves the reactor from the old style to the new one, settles the annotative state and then
// applies the values. Overrides survive the change, because applyMLeaderStyle respects them.
Tarn::ErrorStatus KoDbMLeader::setMLeaderStyle(KoDbObjectId styleId)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    if (database()) {
        // The new style is opened before anything is changed, so a failure here leaves the
        // multileader with its old style and link.
        KoDbObjectPointer<KoDbMLeaderStyle> added(styleId, KoDb::kForWrite);
        if (added.status() != Tarn::eOk)
            return Tarn::eInvalidOpenState;
        // With the same style the reactor is already where it belongs, but the values are still
        // applied again below.
        if (styleId != m.mleaderStyle) {
            // Moving between styles changes their reactor lists alone (see linkToStyle).
            KoDbObjectPointer<KoDbMLeaderStyle> old(m.mleaderStyle, KoDb::kForWrite);
            std::optional<kodb::ChangeOfReactorsAlone> oldAlone;
            // An old style that cannot be opened does not stop the change; there is then no
            // reactor to take off.
            if (old.status() == Tarn::eOk) {
                KoDbImpMLeader::aloneUnlessModified(*old.object(), oldAlone);
                (void)old->removePersistentReactor(objectId());
            }
            std::optional<kodb::ChangeOfReactorsAlone> addedAlone;
            KoDbImpMLeader::aloneUnlessModified(*added.object(), addedAlone);
            kodb::addPersistentReactorUnheardOfListChanges(*added.object(), objectId(), m.ofOwnClass());
            m.styleReactorLinked = true;
            (void)old.close();
            // The old style's mark ends only after that style has closed, and before the new style
            // closes.
            oldAlone.reset();
            (void)added.close();
        }
    }
    // Stored before the steps below, because rescale and applyMLeaderStyle open the style through
    // this member.
    m.mleaderStyle = styleId;
    {
        KoDbObjectPointer<KoDbMLeaderStyle> style(styleId, KoDb::kForRead);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this);
        if (style.status() == Tarn::eOk && pe) {
            m.enableAnnotationScale = style->annotative();
            // An annotative style needs the current context to exist before its data can be
            // scaled. For any other style the contexts are removed first, and what remains is
            // brought to the multileader's own scale.
            if (style->annotative()) {
                (void)pe->addCurrentContext(this, kMLeaderScales, nullptr);
                (void)m.updateContentScale(m.currentData());
            } else {
                (void)pe->removeAllContexts(this, kMLeaderScales);
                (void)m.rescale(m.current(), m.scale);
            }
        }
    }
    return m.applyMLeaderStyle();
}

// Fills the given style with the values of the multileader's style and then writes the overrides
// over them, so the result describes how this multileader really looks. The multileader's own
// style is opened for reading only.
Tarn::ErrorStatus KoDbMLeader::getOverridedMLeaderStyle(KoDbMLeaderStyle& style)
{
    assertReadEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    const KoDbImpMLeaderObjectContextData* data = m.current();
    if (!data)
        return Tarn::eNullPtr;
    {
        KoDbObjectPointer<KoDbMLeaderStyle> own(m.mleaderStyle, KoDb::kForRead);
        if (own.status() != Tarn::eOk)
            return own.status();
        (void)style.copyFrom(own.object());
    }
    // Gap and text height in the data include the scale, while a style states them without it: a
    // gap of 100 at scale 50 is written as 2. A zero scale counts as 1 to avoid dividing by it.
    const double s = data->scale != 0.0 ? data->scale : 1.0;
    const auto set = [&](std::int32_t flag, auto&& write) {
        if (m.overridden(flag))
            (void)write();
    };
    set(kLeaderLineType, [&] { return style.setLeaderLineType(m.leaderLineType); });
    set(kLeaderLineColor, [&] { return style.setLeaderLineColor(m.leaderLineColor); });
    set(kLeaderLineTypeId, [&] { return style.setLeaderLineTypeId(m.leaderLineTypeId); });
    set(kLeaderLineWeight, [&] { return style.setLeaderLineWeight(m.leaderLineWeight); });
    set(kEnableLanding, [&] { return style.setEnableLanding(m.enableLanding); });
    set(kLandingGap, [&] { return style.setLandingGap(data->landingGap / s); });
    set(kEnableDogleg, [&] { return style.setEnableDogleg(m.enableDogleg); });
    set(kDoglegLength, [&] { return style.setDoglegLength(m.doglegLength); });
    set(kArrowSymbolId, [&] { return style.setArrowSymbolId(m.arrowSymbolId); });
    set(kArrowSize, [&] { return style.setArrowSize(m.arrowSize); });
    set(kContentType, [&] { return style.setContentType(m.contentType); });
    set(kTextStyleId, [&] { return style.setTextStyleId(m.textStyleId); });
    set(kTextLeftAttachmentType, [&] { return style.setTextAttachmentType(data->textLeftAttachmentType, 1); });
    set(kTextRightAttachmentType, [&] { return style.setTextAttachmentType(data->textRightAttachmentType, 2); });
    set(kTextAngleType, [&] { return style.setTextAngleType(m.textAngleType); });
    set(kTextAlignmentType, [&] { return style.setTextAlignmentType(data->textAlignmentType); });
    set(kTextColor, [&] { return style.setTextColor(m.textColor); });
    set(kTextHeight, [&] { return style.setTextHeight(data->textHeight / s); });
    set(kEnableFrameText, [&] { return style.setEnableFrameText(m.enableFrameText); });
    // Default text and block are written only when the data have such content, so the copied style
    // keeps its own otherwise.
    if (data->mtext)
        set(kDefaultMText, [&] { return style.setDefaultMText(data->mtext.get()); });
    if (data->blockReference)
        set(kBlockContentId, [&] { return style.setBlockId(m.blockContentId); });
    set(kBlockScale, [&] { return style.setBlockScale(m.blockScale); });
    set(kBlockRotation, [&] { return style.setBlockRotation(m.blockRotation); });
    set(kBlockConnectionType, [&] { return style.setBlockConnectionType(data->blockConnectionType); });
    return Tarn::eOk;
}

// The annotative protocol

bool KoDbAnnotativeObjectMLeaderPE::annotative(KoDbObject* object) const
{
    const KoDbMLeader* mleader = KoDbMLeader::cast(object);
    return mleader && mleader->mleaderImp()->enableAnnotationScale;
}

// The steps build on each other: first the flag, then the contexts, and last the content scale,
// which is read from the contexts. The answer is the status of the context step, or eOk for a
// multileader without a context extension.
Tarn::ErrorStatus KoDbAnnotativeObjectMLeaderPE::setAnnotative(KoDbObject* object, bool annotative) const
{
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    KoDbMLeader* mleader = KoDbMLeader::cast(object);
    if (mleader) {
        (void)mleader->setEnableAnnotationScale(annotative);
        status = Tarn::eOk;
    }
    if (const KoDbObjectContextPE* pe = object ? KoDbObjectContextPE::getObjectContextPE(object) : nullptr)
        status = annotative ? pe->addCurrentContext(object, kMLeaderScales, nullptr)
                            : pe->removeAllContexts(object, kMLeaderScales);
    if (mleader)
        (void)mleader->mleaderImp()->annotativeChanged(annotative);
    return status;
}

// Takes over the annotative state and the scale from the style, but none of its other values;
// those are the work of applyMLeaderStyle.
Tarn::ErrorStatus KoDbAnnotativeObjectMLeaderPE::setFromStyle(KoDbObject* object, bool& changed) const
{
    KoDbMLeader* mleader = KoDbMLeader::cast(object);
    if (!mleader)
        return Tarn::eNullPtr;
    KoDbObjectPointer<KoDbMLeaderStyle> style(mleader->MLeaderStyle(), KoDb::kForRead);
    // A style that cannot be opened is not treated as an error. The caller sees eOk, and changed
    // keeps the value that it came with.
    if (style.status() != Tarn::eOk)
        return Tarn::eOk;
    changed = true;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    if (!pe)
        return Tarn::eOk;
    KoDbImpMLeader& m = *mleader->mleaderImp();
    (void)mleader->setEnableAnnotationScale(style->annotative());
    if (style->annotative()) {
        (void)pe->addCurrentContext(object, kMLeaderScales, nullptr);
        (void)m.updateContentScale(m.currentData());
    } else {
        (void)pe->removeAllContexts(object, kMLeaderScales);
        (void)mleader->setScale(mleader->scale());
    }
    return Tarn::eOk;
}

bool KoDbAnnotativeObjectMLeaderPE::forceAnnoAllVisible(KoDbObject*) const
{
    // The answer is fixed, as the setter below stores nothing.
    return false;
}

Tarn::ErrorStatus KoDbAnnotativeObjectMLeaderPE::setForceAnnoAllVisible(KoDbObject*, bool) const
{
    return Tarn::eNotImplementedYet;
}

// Makes the other scales look like the current one: each receives the geometry of the current data
// and is then brought to its own annotation scale.
Tarn::ErrorStatus KoDbAnnotativeObjectMLeaderPE::resetScaleDependentProperties(KoDbObject* object) const
{
    KoDbMLeader* mleader = KoDbMLeader::cast(object);
    const KoDbObjectContextPE* pe = object ? KoDbObjectContextPE::getObjectContextPE(object) : nullptr;
    KoDbMLeaderObjectContextData* source = mleader ? mleader->mleaderImp()->currentData() : nullptr;
    if (!pe || !source)
        return Tarn::eNullObjectPointer;
    KoDbImpMLeader& m = *mleader->mleaderImp();
    for (KoDbObjectContextDataIterator walk(object, kMLeaderScales); !walk.done(); (void)walk.next()) {
        auto* owner = KoDbMLeaderObjectContextData::cast(walk.current());
        // The source must not be copied onto itself, and entries that are not multileader data are
        // passed over.
        if (!owner || owner == source)
            continue;
        KoDbImpMLeaderObjectContextData* data = owner->dataImp();
        // The copy comes before the scaling, so that updateContentScale works on the new geometry.
        data->copyGeometry(*source->dataImp());
        (void)m.updateContentScale(owner);
    }
    return Tarn::eOk;
}
