// The binders of dictionaries: the entries of a dictionary of the reference's drawing take the place of records,
// looked up by their keys in the host's dictionary of the same kind. The layer states are one such kind.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>

#include "operations/xrefs/messages.h"
#include "operations/xrefs/symbol_binders.h"
#include "operations/xrefs/xref_internal.h"
#include "symbols/layer_states/layer_state_store.h"

#include <algorithm>

namespace kodb::xrefs {

SymDictionary::SymDictionary(XrefMerge& context, KoDbIdMapping& idMap, kodb::MessageId singular, kodb::MessageId plural,
                             DictionaryOf dictionaryOf)
    : Sym(context, idMap, SymUtil::kDictionary, singular, plural), mDictionaryOf(dictionaryOf)
{}

SymDictionary::~SymDictionary()
{
    closeEntry();
    if (mSourceDictionary)
        (void)mSourceDictionary->close();
    if (mReceivingDictionary)
        (void)mReceivingDictionary->close();
}

Tarn::ErrorStatus SymDictionary::begin(KoDbDatabase* source)
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    mSource = source;
    mReceiving = mContext.block.database();
    if (!mSource || !mReceiving)
        return fail(Tarn::eNoDatabase);
    if (getDictionary(mSource, mSourceDictionary) != Tarn::eOk)
        return mStatus;
    (void)getDictionary(mReceiving, mReceivingDictionary);
    return mStatus;
}

Tarn::ErrorStatus SymDictionary::openEntry()
{
    if (openSourceObject(mSourceEntry) != Tarn::eOk)
        return mStatus;
    KoString key;
    if (const Tarn::ErrorStatus named = mSourceDictionary->nameAt(mSourceId, key); named != Tarn::eOk)
        return fail(named);
    mName = key.kwszPtr();
    return Tarn::eOk;
}

void SymDictionary::closeEntry()
{
    if (mSourceEntry)
        (void)mSourceEntry->close();
    mSourceEntry = nullptr;
    if (mClonedEntry)
        (void)mClonedEntry->close();
    mClonedEntry = nullptr;
}

bool SymDictionary::prepareRecord(KoDbObjectId sourceId)
{
    if (mStatus != Tarn::eOk)
        return false;
    closeEntry();
    mReceivingId = KoDbObjectId();
    mRenamed = false;
    mSourceId = sourceId;
    if (openEntry() != Tarn::eOk || mSourceEntry->database() != mSource)
        return false;
    // An entry that a record carried before (a layer's material) is the host's already.
    KoDbIdPair done(sourceId, KoDbObjectId(), false, false, false);
    return !(mIdMap.compute(done) && !done.value().isNull());
}

Tarn::ErrorStatus SymDictionary::boundName()
{
    // An entry keeps its key.
    return mStatus;
}

bool SymDictionary::lookUp()
{
    if (mStatus != Tarn::eOk || !mReceivingDictionary)
        return false;
    const Tarn::ErrorStatus found = mReceivingDictionary->getAt(mName.c_str(), mReceivingId);
    if (found == Tarn::eOk)
        return true;
    mReceivingId = KoDbObjectId();
    if (found != Tarn::eKeyNotFound)
        (void)fail(found);
    return false;
}

Tarn::ErrorStatus SymDictionary::existingRecord()
{
    return mapIds();
}

Tarn::ErrorStatus SymDictionary::prepareClone()
{
    return mStatus;
}

KoDbObject* SymDictionary::cloneSourceEntry()
{
    mReceivingId = KoDbObjectId();
    if (mStatus != Tarn::eOk || !mSourceEntry || !mSourceDictionary || !mReceivingDictionary)
        return nullptr;
    KoDbIdPair dictionaries(mSourceDictionary->objectId(), KoDbObjectId(), false, false, false);
    if (!(mIdMap.compute(dictionaries) && !dictionaries.value().isNull()))
        (void)mIdMap.assign(
            KoDbIdPair(mSourceDictionary->objectId(), mReceivingDictionary->objectId(), false, false, true));
    KoDbObject* made = nullptr;
    const Tarn::ErrorStatus status = mSourceEntry->wblockClone(mReceivingDictionary, made, mIdMap, false);
    if (status == Tarn::eOk && made)
        return made;
    if (made)
        (void)made->close();
    (void)fail(status != Tarn::eOk ? status : Tarn::eCopyFailed);
    return nullptr;
}

Tarn::ErrorStatus SymDictionary::addClone(KoDbObject* made, const char16_t* key)
{
    Tarn::ErrorStatus status = mReceivingDictionary->upgradeOpen();
    if (status == Tarn::eOk) {
        status = mReceivingDictionary->setAt(key, made, mReceivingId);
        (void)mReceivingDictionary->downgradeOpen();
    }
    if (status != Tarn::eOk) {
        (void)made->close();
        mReceivingId = KoDbObjectId();
        return fail(status);
    }
    mClonedEntry = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus SymDictionary::clone()
{
    if (mStatus == Tarn::eOk && mReceivingDictionary && mReceivingDictionary->has(mName.c_str()))
        return fail(Tarn::eDuplicateRecordName);
    KoDbObject* made = cloneSourceEntry();
    if (!made || addClone(made, mName.c_str()) != Tarn::eOk)
        return mStatus;
    if (markClonesAsDependent())
        (void)KoDbDatabase::markObjectNonPersistent(mReceivingId, true);
    return swapIds();
}

Tarn::ErrorStatus SymDictionary::getDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary)
{
    dictionary = nullptr;
    if (!database)
        return fail(Tarn::eInvalidInput);
    const KoDbObjectId id = mDictionaryOf ? (database->*mDictionaryOf)() : KoDbObjectId();
    // A drawing without the dictionary has nothing of the kind to bind.
    if (id.isNull())
        return fail(Tarn::eNotApplicable);
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(dictionary, id, KoDb::kForRead); opened != Tarn::eOk) {
        dictionary = nullptr;
        return fail(opened);
    }
    return Tarn::eOk;
}

// ---- layer states

SymLayerStateDictionary::SymLayerStateDictionary(XrefMerge& context, KoDbIdMapping& idMap)
    : SymDictionary(context, idMap, kodb::msg::xrefKindLayerState, kodb::msg::xrefTableLayerStates)
{}

Tarn::ErrorStatus SymLayerStateDictionary::getDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary)
{
    (void)database;
    dictionary = nullptr;
    return Tarn::eInvalidInput; // the layer states' dictionaries are found through their managers
}

Tarn::ErrorStatus SymLayerStateDictionary::begin(KoDbDatabase* source)
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    mSource = source;
    mReceiving = mContext.block.database();
    KoDbLayerStateManager* sourceStates = source ? kodbLayerStateManager(source) : nullptr;
    const KoDbObjectId sourceId = sourceStates ? sourceStates->layerStatesDictionaryId(false) : KoDbObjectId();
    if (sourceId.isNull() || kodbOpenKoDbObject(mSourceDictionary, sourceId, KoDb::kForRead) != Tarn::eOk) {
        mSourceDictionary = nullptr;
        return fail(Tarn::eNotApplicable); // nothing to bind
    }
    KoDbLayerStateManager* receivingStates = mReceiving ? kodbLayerStateManager(mReceiving) : nullptr;
    if (!receivingStates)
        return fail(Tarn::eInvalidInput);
    const Tarn::ErrorStatus opened =
        kodbOpenKoDbObject(mReceivingDictionary, receivingStates->layerStatesDictionaryId(true), KoDb::kForRead);
    if (opened != Tarn::eOk) {
        mReceivingDictionary = nullptr;
        return fail(opened);
    }
    return Tarn::eOk;
}

bool SymLayerStateDictionary::prepareRecord(KoDbObjectId sourceId)
{
    if (!SymDictionary::prepareRecord(sourceId))
        return false;
    KoDbLayerStateManager& states = *kodbLayerStateManager(mSource);
    KoDbLayerStateManager::LayerStateMask mask = KoDbLayerStateManager::kNone;
    if (states.getLayerStateMask(mName.c_str(), mask) != Tarn::eOk || (mask & KoDbLayerStateManager::kHidden))
        return false;
    // The clone takes the state as it names its layers and linetypes by name, which the host can read.
    closeEntry();
    const Tarn::ErrorStatus converted = states.imp()->makeLayerStateNameBased(mName.c_str());
    if (kodbOpenKoDbObject(mSourceEntry, mSourceId, KoDb::kForRead) != Tarn::eOk) {
        mSourceEntry = nullptr;
        return false;
    }
    if (converted != Tarn::eOk)
        return false;
    KoArray<KoDbObjectId> linetypes;
    if (states.imp()->getLayerStateLinetypes(mName.c_str(), linetypes) == Tarn::eOk)
        for (int i = linetypes.length() - 1; i >= 0; --i)
            if (std::find(mContext.cloneAlong.begin(), mContext.cloneAlong.end(), linetypes[i]) ==
                mContext.cloneAlong.end())
                mContext.cloneAlong.push_back(linetypes[i]);
    return true;
}

Tarn::ErrorStatus SymLayerStateDictionary::boundName()
{
    if (mStatus != Tarn::eOk || mName.find(u"__") != std::u16string::npos)
        return mStatus;
    return takeBoundName(mContext.name + u"__" + mName);
}

// ---- plot style names, materials and scales

SymPlotStyleDictionary::SymPlotStyleDictionary(XrefMerge& context, KoDbIdMapping& idMap)
    : SymDictionary(context, idMap, kodb::msg::xrefKindPlotStyle, kodb::msg::xrefTablePlotStyles,
                    &KoDbDatabase::plotStyleNameDictionaryId)
{}

SymMaterialDictionary::SymMaterialDictionary(XrefMerge& context, KoDbIdMapping& idMap)
    : SymDictionary(context, idMap, kodb::msg::xrefKindMaterial, kodb::msg::xrefTableMaterials,
                    &KoDbDatabase::materialDictionaryId)
{}

SymScaleListDictionary::SymScaleListDictionary(XrefMerge& context, KoDbIdMapping& idMap)
    : SymDictionary(context, idMap, kodb::msg::xrefKindScaleList, kodb::msg::xrefTableScaleLists,
                    &KoDbDatabase::scaleListDictionaryId)
{}

bool SymScaleListDictionary::prepareRecord(KoDbObjectId sourceId)
{
    mRenaming = true;
    return SymDictionary::prepareRecord(sourceId);
}

namespace {

struct ScaleEntry
{
    KoDbObjectId id;
    std::u16string name;
    double paper = 0.0;
    double drawing = 0.0;
};

std::vector<ScaleEntry> scalesOf(const KoDbDictionary& dictionary)
{
    std::vector<ScaleEntry> scales;
    std::unique_ptr<KoDbDictionaryIterator> walk(dictionary.newIterator());
    for (; walk && !walk->done(); walk->next()) {
        const KoDbObjectPointer<KoDbScale> scale(walk->objectId(), KoDb::kForRead);
        if (scale.status() == Tarn::eOk)
            scales.push_back(
                {walk->objectId(), scale->scaleName().kwszPtr(), scale->paperUnits(), scale->drawingUnits()});
    }
    return scales;
}

} // namespace

bool SymScaleListDictionary::lookUp()
{
    if (mStatus != Tarn::eOk || !mReceivingDictionary)
        return false;
    const auto* source = KoDbScale::cast(mSourceEntry);
    if (!source)
        return false;
    const std::u16string name = source->scaleName().kwszPtr();
    const double paper = source->paperUnits();
    const double drawing = source->drawingUnits();
    const std::vector<ScaleEntry> scales = scalesOf(*mReceivingDictionary);
    auto sameUnits = [&](const ScaleEntry& each) { return each.paper == paper && each.drawing == drawing; };
    mReceivingId = KoDbObjectId();
    // The host's scale of the name: the same scale when its units agree, a clash when they do not.
    for (const ScaleEntry& each : scales) {
        if (each.name != name)
            continue;
        if (sameUnits(each))
            mReceivingId = each.id;
        break;
    }
    // A name the host gave the reference's scale before: "NAME_XREF" and its numbered forms, or one that
    // the scale's name continues after a "_".
    KoDbObjectId candidate;
    for (const ScaleEntry& each : scales) {
        if (!mReceivingId.isNull())
            break;
        if (!sameUnits(each))
            continue;
        const std::size_t mark = each.name.find(u"_XREF", 1);
        if (mark != std::u16string::npos && candidate.isNull() && each.name.compare(0, mark, name) == 0)
            candidate = each.id;
        if (name.rfind(each.name + u"_", 0) == 0)
            mReceivingId = each.id;
    }
    if (mReceivingId.isNull())
        mReceivingId = candidate;
    if (!mReceivingId.isNull())
        return true;
    // A scale that came from a reference already keeps its name.
    if (name.find(u"_XREF") != std::u16string::npos)
        mRenaming = false;
    return false;
}

Tarn::ErrorStatus SymScaleListDictionary::clone()
{
    KoDbObject* made = cloneSourceEntry();
    if (!made)
        return mStatus;
    auto* copy = KoDbScale::cast(made);
    if (!copy || !KoDbScale::cast(mSourceEntry)) {
        (void)made->close();
        return fail(Tarn::eNullObjectPointer);
    }
    if (mRenaming) {
        KoString mangled;
        if (copy->getXRefMangledName(copy->scaleName(), mangled, mReceiving) == Tarn::eOk)
            (void)copy->setScaleName(mangled);
    }
    if (addClone(made, u"*") != Tarn::eOk)
        return mStatus;
    if (const Tarn::ErrorStatus marked = copy->setIsUnitScale(false); marked != Tarn::eOk)
        return fail(marked);
    return swapIds();
}

} // namespace kodb::xrefs
