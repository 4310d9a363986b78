// What a dimension keeps per annotation scale, and the object-context protocol that keeps it.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "database/header/dimension_variable_codes.h"
#include "objects/scales/held_context_manager.h"

#include <memory>
#include <typeinfo>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbDimensionObjectContextData, KoDbAnnotScaleObjectContextData,
                         .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_DIMENSIONOBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbAlignedDimensionObjectContextData, KoDbDimensionObjectContextData,
                         .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_ALDIMOBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextDimPE, KoDbObjectContextPE)
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextAlDimPE, KoDbObjectContextDimPE)
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextAngDimPE, KoDbObjectContextDimPE)
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextRaDimPE, KoDbObjectContextDimPE)
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextRaDimLrgPE, KoDbObjectContextRaDimPE)
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextDmDimPE, KoDbObjectContextDimPE)
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextOrdDimPE, KoDbObjectContextDimPE)

namespace {

// The dimension-variable codes of the five fit settings, by their override bit.
struct OverrideCode
{
    std::int16_t code;
    std::uint8_t bit;
};
constexpr OverrideCode kOverrideCodes[] = {
    {kodb::dimvar::kDimtofl, KoDbDimensionObjectContextData::kOverrideDimtofl},
    {kodb::dimvar::kDimsoxd, KoDbDimensionObjectContextData::kOverrideDimsoxd},
    {kodb::dimvar::kDimatfit, KoDbDimensionObjectContextData::kOverrideDimatfit},
    {kodb::dimvar::kDimtix, KoDbDimensionObjectContextData::kOverrideDimtix},
    {kodb::dimvar::kDimtmove, KoDbDimensionObjectContextData::kOverrideDimtmove},
};

std::uint8_t overrideBitOf(std::int16_t code)
{
    for (const OverrideCode& entry : kOverrideCodes)
        if (entry.code == code)
            return entry.bit;
    return 0;
}

} // namespace

KoDbDimensionObjectContextData::KoDbDimensionObjectContextData()
    : KoDbAnnotScaleObjectContextData(new KoDbImpDimensionObjectContextData(this))
{}

KoDbDimensionObjectContextData::KoDbDimensionObjectContextData(KoDbImpDimensionObjectContextData* imp)
    : KoDbAnnotScaleObjectContextData(imp)
{}

KoDbDimensionObjectContextData::~KoDbDimensionObjectContextData() = default;

KoDbImpDimensionObjectContextData* KoDbDimensionObjectContextData::dimensionImp() const
{
    return static_cast<KoDbImpDimensionObjectContextData*>(imp());
}

void KoDbDimensionObjectContextData::touchKindPoint()
{
    (void)setModified(true);
    dimensionImp()->recomputeDimBlock = true;
}

KoGePoint2d KoDbDimensionObjectContextData::textLocation() const
{
    return dimensionImp()->values.textLocation;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setTextLocation(const KoGePoint2d& location, bool placedByHand)
{
    (void)setModified(true);
    KoDbImpDimensionObjectContextData* d = dimensionImp();
    d->values.textLocation = location;
    if (placedByHand) {
        d->values.defTextLocation = false;
        d->recomputeDimBlock = true;
    }
    return Tarn::eOk;
}

bool KoDbDimensionObjectContextData::defTextLocation() const
{
    return dimensionImp()->values.defTextLocation;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setDefTextLocation(bool isDefault)
{
    (void)setModified(true);
    dimensionImp()->values.defTextLocation = isDefault;
    return Tarn::eOk;
}

double KoDbDimensionObjectContextData::textRotation() const
{
    return dimensionImp()->values.textRotation;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setTextRotation(double rotation)
{
    (void)setModified(true);
    dimensionImp()->values.textRotation = rotation;
    return Tarn::eOk;
}

KoDbObjectId KoDbDimensionObjectContextData::blockIndex() const
{
    return dimensionImp()->values.blockIndex;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setBlockIndex(KoDbObjectId block)
{
    (void)setModified(true);
    dimensionImp()->values.blockIndex = block;
    return Tarn::eOk;
}

bool KoDbDimensionObjectContextData::recomputeDimBlock() const
{
    return dimensionImp()->recomputeDimBlock;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setRecomputeDimBlock(bool recompute)
{
    (void)setModified(true);
    dimensionImp()->recomputeDimBlock = recompute;
    return Tarn::eOk;
}

bool KoDbDimensionObjectContextData::isOwnDimBlock() const
{
    return dimensionImp()->ownDimBlock;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setOwnDimBlock(bool own)
{
    (void)setModified(true);
    dimensionImp()->ownDimBlock = own;
    return Tarn::eOk;
}

namespace {

template <typename Value>
Tarn::ErrorStatus storeFit(KoDbDimensionObjectContextData& data, KoDbImpDimensionObjectContextData& d, Value& slot,
                           Value value, std::uint8_t bit)
{
    (void)data.setModified(true);
    slot = value;
    d.values.overrideMask |= bit;
    d.recomputeDimBlock = true;
    return Tarn::eOk;
}

} // namespace

bool KoDbDimensionObjectContextData::dimtofl() const
{
    return dimensionImp()->values.dimtofl;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setDimtofl(bool value)
{
    KoDbImpDimensionObjectContextData& d = *dimensionImp();
    return storeFit(*this, d, d.values.dimtofl, value, kOverrideDimtofl);
}

bool KoDbDimensionObjectContextData::dimsoxd() const
{
    return dimensionImp()->values.dimsoxd;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setDimsoxd(bool value)
{
    KoDbImpDimensionObjectContextData& d = *dimensionImp();
    return storeFit(*this, d, d.values.dimsoxd, value, kOverrideDimsoxd);
}

std::int32_t KoDbDimensionObjectContextData::dimatfit() const
{
    return dimensionImp()->values.dimatfit;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setDimatfit(std::int32_t value)
{
    KoDbImpDimensionObjectContextData& d = *dimensionImp();
    return storeFit(*this, d, d.values.dimatfit, value, kOverrideDimatfit);
}

bool KoDbDimensionObjectContextData::dimtix() const
{
    return dimensionImp()->values.dimtix;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setDimtix(bool value)
{
    KoDbImpDimensionObjectContextData& d = *dimensionImp();
    return storeFit(*this, d, d.values.dimtix, value, kOverrideDimtix);
}

std::int32_t KoDbDimensionObjectContextData::dimtmove() const
{
    return dimensionImp()->values.dimtmove;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setDimtmove(std::int32_t value)
{
    KoDbImpDimensionObjectContextData& d = *dimensionImp();
    return storeFit(*this, d, d.values.dimtmove, value, kOverrideDimtmove);
}

bool KoDbDimensionObjectContextData::hasOverride(std::int16_t code) const
{
    return (dimensionImp()->values.overrideMask & overrideBitOf(code)) != 0;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setOverride(std::int16_t code, bool overridden)
{
    const std::uint8_t bit = overrideBitOf(code);
    if (bit == 0)
        return Tarn::eInvalidInput;
    (void)setModified(true);
    std::uint8_t& mask = dimensionImp()->values.overrideMask;
    mask = overridden ? static_cast<std::uint8_t>(mask | bit) : static_cast<std::uint8_t>(mask & ~bit);
    return Tarn::eOk;
}

bool KoDbDimensionObjectContextData::getArrowFirstIsFlipped() const
{
    return dimensionImp()->values.arrowFirstIsFlipped;
}

bool KoDbDimensionObjectContextData::getArrowSecondIsFlipped() const
{
    return dimensionImp()->values.arrowSecondIsFlipped;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setArrowFirstIsFlipped(bool flipped)
{
    touchKindPoint();
    dimensionImp()->values.arrowFirstIsFlipped = flipped;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setArrowSecondIsFlipped(bool flipped)
{
    touchKindPoint();
    dimensionImp()->values.arrowSecondIsFlipped = flipped;
    return Tarn::eOk;
}

KoGePoint3d KoDbDimensionObjectContextData::getFlipArrowPickPoint() const
{
    return dimensionImp()->values.flipArrowPickPoint;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setFlipArrowPickPoint(const KoGePoint3d& point)
{
    (void)setModified(true);
    dimensionImp()->values.flipArrowPickPoint = point;
    return Tarn::eOk;
}

bool KoDbDimensionObjectContextData::isFlipArrow() const
{
    return dimensionImp()->values.flipArrow;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setFlipArrow(bool flip)
{
    touchKindPoint();
    dimensionImp()->values.flipArrow = flip;
    return Tarn::eOk;
}

bool KoDbDimensionObjectContextData::toBeRemoved() const
{
    return dimensionImp()->toBeRemoved;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::setToBeRemoved(bool remove)
{
    (void)setModified(true);
    dimensionImp()->toBeRemoved = remove;
    return Tarn::eOk;
}

double KoDbDimensionObjectContextData::calcZeroDimScale() const
{
    double ratio = 1.0;
    if (getScale(ratio) != Tarn::eOk || ratio == 0.0)
        ratio = 1.0;
    return 1.0 / ratio;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbDimensionObjectContextData::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    KoDbImpDimensionObjectContextData* d = dimensionImp();
    d->values = source->dimensionImp()->values;
    d->ownDimBlock = false;
    d->recomputeDimBlock = false;
    d->toBeRemoved = false;
    // What this scale's last layout made belongs to its old values.
    d->geometry.clear();
    (void)setModified(true);
    return KoDbAnnotScaleObjectContextData::copyFrom(other);
}

// The aligned and rotated kinds

KoDbAlignedDimensionObjectContextData::KoDbAlignedDimensionObjectContextData()
    : KoDbDimensionObjectContextData(new KoDbImpAlignedDimensionObjectContextData(this))
{}

KoDbAlignedDimensionObjectContextData::~KoDbAlignedDimensionObjectContextData() = default;

KoDbImpAlignedDimensionObjectContextData* KoDbAlignedDimensionObjectContextData::alignedImp() const
{
    return static_cast<KoDbImpAlignedDimensionObjectContextData*>(dimensionImp());
}

KoGePoint3d KoDbAlignedDimensionObjectContextData::dimLinePoint() const
{
    return alignedImp()->dimLinePoint;
}

Tarn::ErrorStatus KoDbAlignedDimensionObjectContextData::setDimLinePoint(const KoGePoint3d& point)
{
    touchKindPoint();
    alignedImp()->dimLinePoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAlignedDimensionObjectContextData::offsetDimLinePoint(const KoGeVector3d& offset)
{
    touchKindPoint();
    alignedImp()->dimLinePoint += offset;
    return Tarn::eOk;
}

// Data of a parent class (plain dimension data) carry the common part only; data of another kind nothing.
Tarn::ErrorStatus KoDbAlignedDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    if (!KoDbDimensionObjectContextData::cast(other))
        return Tarn::eIllegalEntityType;
    if (const auto* source = KoDbAlignedDimensionObjectContextData::cast(other)) {
        alignedImp()->dimLinePoint = source->alignedImp()->dimLinePoint;
        (void)setModified(true);
    } else if (other->isA() != KoDbDimensionObjectContextData::desc()) {
        return Tarn::eIllegalEntityType;
    }
    return KoDbDimensionObjectContextData::copyFrom(other);
}

// The protocol

KoDbObjectContextData* KoDbObjectContextDimPE::createContextData(const KoDbObject* object, const KoString&,
                                                                 const KoDbObjectContext* context,
                                                                 KoDbObjectContextData* templateData,
                                                                 const KoDbContextDataSubManager* subManager) const
{
    const auto* dimension = KoDbDimension::cast(object);
    if (!dimension || !dimension->imp())
        return nullptr;
    const auto& imp = *static_cast<const KoDbImpDimension*>(dimension->imp());
    KoDbDimensionObjectContextData* made = imp.newContextData();
    // A template serves only when it is data of the kind's class; else the default data are the model.
    const KoDbObjectContextData* source = templateData && templateData->isKindOf(made->isA()) ? templateData : nullptr;
    if (!source && subManager)
        source = subManager->getDefaultContextData();
    // The clone is of the source's class, which may not be the kind's: the kind's data copy what they share.
    if (source && made->copyFrom(source) != Tarn::eOk) {
        delete made;
        made = imp.newContextData();
    }
    if (context)
        (void)made->setContext(*context);
    return made;
}

KoDbObjectContextDataManager* KoDbObjectContextDimPE::contextDataManager(const KoDbObject* object, bool update) const
{
    const auto* dimension = KoDbDimension::cast(object);
    if (!dimension || !dimension->imp())
        return nullptr;
    KoDbObjectContextDataManager* manager = static_cast<const KoDbImpDimension*>(dimension->imp())->contextManager();
    if (update && manager)
        (void)updateContextData(object, manager);
    return manager;
}

Tarn::ErrorStatus KoDbObjectContextDimPE::saveContextDataManager(KoDbObject* object,
                                                                 KoDbObjectContextDataManager* manager) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    auto* dimension = KoDbDimension::cast(object);
    if (!dimension || !dimension->imp())
        return Tarn::eInvalidInput;
    static_cast<KoDbImpDimension*>(dimension->imp())->setContextManager(manager);
    return Tarn::eOk;
}

KoDbObjectContextData* KoDbObjectContextDimPE::copyExtDictContextData(const KoDbObject* object,
                                                                      KoDbObjectContextData* data) const
{
    const auto* dimension = KoDbDimension::cast(object);
    const auto* stored = KoDbDimensionObjectContextData::cast(data);
    if (!dimension || !dimension->imp() || !stored)
        return nullptr;
    std::unique_ptr<KoDbDimensionObjectContextData> made(
        static_cast<const KoDbImpDimension*>(dimension->imp())->newContextData());
    if (stored->isA() == made->isA())
        return static_cast<KoDbObjectContextData*>(stored->clone());
    if (made->copyFrom(stored) != Tarn::eOk)
        return nullptr;
    (void)made->setToBeRemoved(true);
    return made.release();
}

Tarn::ErrorStatus KoDbObjectContextDimPE::zsfInContextData(const KoDbObject* object, KoDbZsfFiler* filer) const
{
    if (object && filer && filer->filerType() == KoDb::kFileFiler) {
        if (KoDbContextDataSubManager* subManager = getContextDataSubManager(
                object, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, false, false)) {
            std::vector<KoDbObjectContextData*> held;
            for (int i = 0; i < subManager->numContexts(false); ++i)
                held.push_back(subManager->getContextData(i, false));
            if (held.empty())
                held.push_back(subManager->getDefaultContextData());
            for (KoDbObjectContextData* data : held) {
                auto* converted = KoDbDimensionObjectContextData::cast(data);
                if (!converted || !converted->toBeRemoved())
                    continue;
                (void)converted->setToBeRemoved(false);
                (void)subManager->removeFromExtensionDictionary(converted);
            }
        }
    }
    return KoDbObjectContextPE::zsfInContextData(object, filer);
}

Tarn::ErrorStatus KoDbObjectContextDimPE::synchronizeContextData(const KoDbObject* object,
                                                                 const KoDbObjectContext& context) const
{
    return kodb::synchronizeEveryScale<KoDbDimensionObjectContextData>(
        *this, object, context, [](const KoDbDimensionObjectContextData& given, KoDbDimensionObjectContextData& other) {
            (void)other.setTextLocation(given.textLocation(), false);
            (void)other.setDefTextLocation(given.defTextLocation());
            (void)other.setTextRotation(given.textRotation());
            const auto kindPair = [&]<typename Data>(const Data*& from, Data*& to) {
                from = Data::cast(&given);
                to = Data::cast(&other);
                return from && to;
            };
            const KoDbAlignedDimensionObjectContextData* aligned = nullptr;
            KoDbAlignedDimensionObjectContextData* alignedTo = nullptr;
            const KoDbAngularDimensionObjectContextData* angular = nullptr;
            KoDbAngularDimensionObjectContextData* angularTo = nullptr;
            const KoDbRadialDimensionObjectContextData* radial = nullptr;
            KoDbRadialDimensionObjectContextData* radialTo = nullptr;
            const KoDbDiametricDimensionObjectContextData* diametric = nullptr;
            KoDbDiametricDimensionObjectContextData* diametricTo = nullptr;
            const KoDbOrdinateDimensionObjectContextData* ordinate = nullptr;
            KoDbOrdinateDimensionObjectContextData* ordinateTo = nullptr;
            if (kindPair(aligned, alignedTo)) {
                (void)alignedTo->setDimLinePoint(aligned->dimLinePoint());
            } else if (kindPair(angular, angularTo)) {
                (void)angularTo->setArcPoint(angular->arcPoint());
            } else if (kindPair(radial, radialTo)) {
                (void)radialTo->setChordPoint(radial->chordPoint());
                const KoDbRadialDimensionLargeObjectContextData* jogged = nullptr;
                KoDbRadialDimensionLargeObjectContextData* joggedTo = nullptr;
                if (kindPair(jogged, joggedTo)) {
                    (void)joggedTo->setOverrideCenter(jogged->overrideCenter());
                    (void)joggedTo->setJogPoint(jogged->jogPoint());
                }
            } else if (kindPair(diametric, diametricTo)) {
                (void)diametricTo->setChordPoint(diametric->chordPoint());
                (void)diametricTo->setFarChordPoint(diametric->farChordPoint());
            } else if (kindPair(ordinate, ordinateTo)) {
                (void)ordinateTo->setOrigin(ordinate->origin());
                (void)ordinateTo->setLeaderEndPoint(ordinate->leaderEndPoint());
            }
        });
}

KoDbDimensionObjectContextData* getDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    const KoDbObjectContextPE* pe = dimension ? KoDbObjectContextPE::getObjectContextPE(dimension) : nullptr;
    if (!pe)
        return nullptr;
    return KoDbDimensionObjectContextData::cast(
        pe->getDefaultContextData(dimension, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, true));
}

namespace {

// Whether the extension is the dimensions' own or one of their kinds', which add nothing to it.
bool isOwnExtension(const KoRxObject& extension)
{
    const std::type_info& type = typeid(extension);
    return type == typeid(KoDbObjectContextAlDimPE) || type == typeid(KoDbObjectContextDimPE) ||
           type == typeid(KoDbObjectContextAngDimPE) || type == typeid(KoDbObjectContextRaDimPE) ||
           type == typeid(KoDbObjectContextRaDimLrgPE) || type == typeid(KoDbObjectContextDmDimPE) ||
           type == typeid(KoDbObjectContextOrdDimPE);
}

// The manager of a dimension whose class keeps the extension of dimensions, whose look-ups through it would load
// nothing and make no default once every sub-manager is settled; null for a host's extension.
const KoDbObjectContextDataManager* settledManagerOf(const KoDbDimension& dimension)
{
    const KoRxObject* extension = dimension.queryX(KoDbObjectContextInterface::desc());
    if (!extension || !isOwnExtension(*extension) || !dimension.imp())
        return nullptr;
    return static_cast<const KoDbImpDimension*>(dimension.imp())->contextManager();
}

// The answer of the full look-up below when it can be had without it: the manager's settled data of the annotation
// scales are then the answer whatever the current scale. Null when that does not hold.
KoDbObjectContextData* settledCurrentData(const KoDbDimension& dimension)
{
    const KoDbObjectContextDataManager* manager = settledManagerOf(dimension);
    return manager ? manager->settledAnnotationScaleData() : nullptr;
}

} // namespace

const KoDbContextDataSubManager* KoDbImpDimension::settledScaleSubManager() const
{
    const KoDbObjectContextDataManager* manager = settledManagerOf(*dimension());
    return manager ? manager->settledAnnotationScaleSubManager() : nullptr;
}

// Under the extension of dimensions, most dimensions hold their default data alone, whose save is done here.
void KoDbImpDimension::saveContextData() const
{
    const KoDbDimension& own = *dimension();
    const KoRxObject* extension = own.queryX(KoDbObjectContextInterface::desc());
    if (extension && isOwnExtension(*extension) && kodb::saveDefaultsOnlyContextData(own, contextManager()))
        return;
    if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(&own))
        (void)pe->saveContextData(&own);
}

KoDbDimensionObjectContextData* getDimensionAnnoScaleCurrentContextData(const KoDbDimension* dimension)
{
    if (!dimension)
        return nullptr;
    if (KoDbObjectContextData* settled = settledCurrentData(*dimension))
        return KoDbDimensionObjectContextData::cast(settled);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(dimension);
    if (!pe)
        return nullptr;
    return KoDbDimensionObjectContextData::cast(
        pe->getCurrentContextData(dimension, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, true));
}

Tarn::ErrorStatus getAnnotationScaleEntities(const KoDbObject* object, KoArray<KoDbEntity*>& entities, bool& opened)
{
    opened = false;
    if (!object)
        return Tarn::eNullObjectPointer;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    const KoDbDimensionObjectContextData* data =
        pe ? KoDbDimensionObjectContextData::cast(
                 pe->getCurrentContextData(object, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, true))
           : nullptr;
    return data ? data->getEntityList(entities, opened) : Tarn::eInvalidInput;
}
