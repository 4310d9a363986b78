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

// Passes kDictionary as the table kind, so the base class carries no symbol table for these
// binders. The entries are reached through the two dictionary pointers instead.
SymDictionary::SymDictionary(XrefMerge& context, KoDbIdMapping& idMap, kodb::MessageId singular, kodb::MessageId plural)
    : Sym(context, idMap, SymUtil::kDictionary, singular, plural)
{}

// The entries are closed before the dictionaries that hold them. The binder keeps these raw
// pointers open between steps, so a pointer that is not null here stands for an open object; that
// is why failed opens set their pointer back to null.
SymDictionary::~SymDictionary()
{
    closeEntry();
    if (mSourceDictionary)
        (void)mSourceDictionary->close();
    if (mReceivingDictionary)
        (void)mReceivingDictionary->close();
}

// Opens both dictionaries for read and keeps them open for the binder's whole life. The source
// comes first: if it has no such dictionary, the host's is not even looked for.
Tarn::ErrorStatus SymDictionary::begin(KoDbDatabase* source)
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    mSource = source;
    mReceiving = mContext.block.database();
    if (!mSource || !mReceiving)
        return fail(Tarn::eNoDatabase);
    // The value returned is mStatus, not the result of getDictionary, so an override of
    // getDictionary has to record its failure through fail. One that merely returned an error
    // would let begin report eOk with a null dictionary.
    if (getDictionary(mSource, mSourceDictionary) != Tarn::eOk)
        return mStatus;
    (void)getDictionary(mReceiving, mReceivingDictionary);
    return mStatus;
}

// Leaves the source entry open for read in mSourceEntry and its key in mName. When the key cannot
// be found, the entry stays open until the next closeEntry.
Tarn::ErrorStatus SymDictionary::openEntry()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    if (mSourceId.isNull())
        return fail(Tarn::eNullObjectId);
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(mSourceEntry, mSourceId, KoDb::kForRead);
        opened != Tarn::eOk) {
        mSourceEntry = nullptr;
        return fail(opened);
    }
    // The key belongs to the dictionary and not to the entry, so it is looked up backwards from
    // the id.
    KoString key;
    if (const Tarn::ErrorStatus named = mSourceDictionary->nameAt(mSourceId, key); named != Tarn::eOk)
        return fail(named);
    mName = key.kwszPtr();
    return Tarn::eOk;
}

// Closes the source entry and the copy of the last clone step. Setting both pointers to null makes
// a second call harmless, which matters because prepareRecord and the destructor both call it.
void SymDictionary::closeEntry()
{
    if (mSourceEntry)
        (void)mSourceEntry->close();
    mSourceEntry = nullptr;
    if (mClonedEntry)
        (void)mClonedEntry->close();
    mClonedEntry = nullptr;
}

// Makes the given entry the current one and tells whether it is to be carried. False has two
// meanings: with mStatus still eOk the entry is just passed over and the walk can go on, otherwise
// opening it failed.
bool SymDictionary::prepareRecord(KoDbObjectId sourceId)
{
    if (mStatus != Tarn::eOk)
        return false;
    closeEntry();
    // What the previous entry left behind is cleared first; a stale mReceivingId could otherwise
    // be taken for the host's counterpart of this entry.
    mReceivingId = KoDbObjectId();
    mRenamed = false;
    mSourceId = sourceId;
    if (openEntry() != Tarn::eOk || mSourceEntry->database() != mSource)
        return false;
    // An entry that a record carried before (a layer's material) is the host's already.
    KoDbIdPair done(sourceId, KoDbObjectId(), false, false, false);
    // An id that the map already pairs with a target is not carried a second time.
    return !(mIdMap.compute(done) && !done.value().isNull());
}

Tarn::ErrorStatus SymDictionary::boundName()
{
    // An entry keeps its key.
    return mStatus;
}

// Looks for the host's entry by mName, which boundName may have changed by then, and leaves its id
// in mReceivingId for existingRecord.
bool SymDictionary::lookUp()
{
    if (mStatus != Tarn::eOk || !mReceivingDictionary)
        return false;
    const Tarn::ErrorStatus found = mReceivingDictionary->getAt(mName.c_str(), mReceivingId);
    if (found == Tarn::eOk)
        return true;
    // A missing key is the ordinary answer "no" and leaves mStatus alone. Any other error is
    // recorded and so ends the walk.
    mReceivingId = KoDbObjectId();
    if (found != Tarn::eKeyNotFound)
        (void)fail(found);
    return false;
}

// Unlike the base class, which reports a duplicate name, a dictionary entry with the same key
// stands for the source's: the ids are paired and nothing is copied.
Tarn::ErrorStatus SymDictionary::existingRecord()
{
    return mapIds();
}

Tarn::ErrorStatus SymDictionary::prepareClone()
{
    return mStatus;
}

// Copies the current entry into the host's dictionary under mName. The order is fixed: pair the
// dictionaries, clone, add the clone, then swap the ids, since swapIds needs the id that setAt
// hands back.
Tarn::ErrorStatus SymDictionary::clone()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    mReceivingId = KoDbObjectId();
    if (!mSourceEntry || !mSourceDictionary || !mReceivingDictionary)
        return mStatus;
    // The look-up should have found such a key already. Checking again refuses it before anything
    // is cloned, so no copy has to be undone.
    if (mReceivingDictionary->has(mName.c_str()))
        return fail(Tarn::eDuplicateRecordName);
    // The entry's owner needs a counterpart in the id map before wblockClone runs. The pair is
    // assigned for the first entry cloned; later entries find it there and leave it as it is.
    KoDbIdPair dictionaries(mSourceDictionary->objectId(), KoDbObjectId(), false, false, false);
    if (!(mIdMap.compute(dictionaries) && !dictionaries.value().isNull()))
        (void)mIdMap.assign(
            KoDbIdPair(mSourceDictionary->objectId(), mReceivingDictionary->objectId(), false, false, true));
    KoDbObject* made = nullptr;
    Tarn::ErrorStatus status = mSourceEntry->wblockClone(mReceivingDictionary, made, mIdMap, false);
    if (status != Tarn::eOk || !made) {
        if (made)
            (void)made->close();
        // A clone call that reports eOk but makes no object is turned into eCopyFailed, because
        // failing with eOk would let the walk go on without a copy.
        return fail(status != Tarn::eOk ? status : Tarn::eCopyFailed);
    }
    // The dictionary is open for read, so it is raised to write just for the addition and lowered
    // again before the result is examined, whether setAt worked or not.
    if ((status = mReceivingDictionary->upgradeOpen()) != Tarn::eOk) {
        (void)made->close();
        return fail(status);
    }
    status = mReceivingDictionary->setAt(mName.c_str(), made, mReceivingId);
    (void)mReceivingDictionary->downgradeOpen();
    if (status != Tarn::eOk) {
        (void)made->close();
        mReceivingId = KoDbObjectId();
        return fail(status);
    }
    // The copy stays open and belongs to the binder from here on; closeEntry closes it when the
    // next entry is prepared or the binder goes away.
    mClonedEntry = made;
    if (markClonesAsDependent())
        (void)KoDbDatabase::markObjectNonPersistent(mReceivingId, true);
    return swapIds();
}

// ---- layer states

SymLayerStateDictionary::SymLayerStateDictionary(XrefMerge& context, KoDbIdMapping& idMap)
    : SymDictionary(context, idMap, kodb::msg::xrefKindLayerState, kodb::msg::xrefTableLayerStates)
{}

// Reports an error without recording it in mStatus. The begin of this class opens both
// dictionaries itself and does not come through here.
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
    // A null source, a missing manager, a null id and a failed open all end as eNotApplicable,
    // which the walk takes as an empty kind. On the host's side the same troubles are real errors
    // and keep their own status.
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

// Beyond the base class's checks, leaves out hidden states and rewrites the source's state to go
// by names before it is cloned. The manager is asked by mName, which is still the source's own key
// here, as boundName runs later.
bool SymLayerStateDictionary::prepareRecord(KoDbObjectId sourceId)
{
    if (!SymDictionary::prepareRecord(sourceId))
        return false;
    // Dereferenced without a test because begin fails when the source has no manager, and the base
    // class's check above returns false after any failure.
    KoDbLayerStateManager& states = *kodbLayerStateManager(mSource);
    KoDbLayerStateManager::LayerStateMask mask = KoDbLayerStateManager::kNone;
    if (states.getLayerStateMask(mName.c_str(), mask) != Tarn::eOk || (mask & KoDbLayerStateManager::kHidden))
        return false;
    // The clone takes the state as it names its layers and linetypes by name, which the host can read.
    closeEntry();
    // The conversion changes the state, so the entry's read-open was given up just before. It is
    // reopened before the result is judged, so that mSourceEntry is valid again for the clone
    // step.
    const Tarn::ErrorStatus converted = states.imp()->makeLayerStateNameBased(mName.c_str());
    if (kodbOpenKoDbObject(mSourceEntry, mSourceId, KoDb::kForRead) != Tarn::eOk) {
        mSourceEntry = nullptr;
        return false;
    }
    if (converted != Tarn::eOk)
        return false;
    // The linetypes the state uses are queued to be cloned along, each id once, from last to
    // first: a state listing A and B queues B, then A. If they cannot be read, the state is still
    // carried.
    KoArray<KoDbObjectId> linetypes;
    if (states.imp()->getLayerStateLinetypes(mName.c_str(), linetypes) == Tarn::eOk)
        for (int i = linetypes.length() - 1; i >= 0; --i)
            if (std::find(mContext.cloneAlong.begin(), mContext.cloneAlong.end(), linetypes[i]) ==
                mContext.cloneAlong.end())
                mContext.cloneAlong.push_back(linetypes[i]);
    return true;
}

// For a reference "Site", the state "Day" becomes "Site__Day". A name that already contains "__",
// such as "Plan__Day", is kept, so nested references do not pile up prefixes.
Tarn::ErrorStatus SymLayerStateDictionary::boundName()
{
    if (mStatus != Tarn::eOk || mName.find(u"__") != std::u16string::npos)
        return mStatus;
    const std::u16string bound = mContext.name + u"__" + mName;
    if (refuseLongName(bound, singularName()) != Tarn::eOk)
        return mStatus;
    mName = bound;
    mRenamed = true;
    return mStatus;
}

// ---- plot style names, materials and scales

namespace {

// Opens for read a dictionary a database keeps by its id; a drawing without it has nothing of the kind to bind.
Tarn::ErrorStatus openDictionary(KoDbObjectId id, KoDbDictionary*& dictionary)
{
    dictionary = nullptr;
    if (id.isNull())
        return Tarn::eNotApplicable;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(dictionary, id, KoDb::kForRead);
    // The argument is one of the binder's own members, passed by reference; null keeps the
    // destructor from closing something that never opened.
    if (opened != Tarn::eOk)
        dictionary = nullptr;
    return opened;
}

} // namespace

SymPlotStyleDictionary::SymPlotStyleDictionary(XrefMerge& context, KoDbIdMapping& idMap)
    : SymDictionary(context, idMap, kodb::msg::xrefKindPlotStyle, kodb::msg::xrefTablePlotStyles)
{}

// Both errors go through fail, as begin relies on. A drawing without plot style names gives
// eNotApplicable, whichever side it is on, while a missing database gives eInvalidInput.
Tarn::ErrorStatus SymPlotStyleDictionary::getDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary)
{
    if (!database)
        return fail(Tarn::eInvalidInput);
    if (const Tarn::ErrorStatus opened = openDictionary(database->plotStyleNameDictionaryId(), dictionary);
        opened != Tarn::eOk)
        return fail(opened);
    return Tarn::eOk;
}

SymMaterialDictionary::SymMaterialDictionary(XrefMerge& context, KoDbIdMapping& idMap)
    : SymDictionary(context, idMap, kodb::msg::xrefKindMaterial, kodb::msg::xrefTableMaterials)
{}

Tarn::ErrorStatus SymMaterialDictionary::getDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary)
{
    if (!database)
        return fail(Tarn::eInvalidInput);
    if (const Tarn::ErrorStatus opened = openDictionary(database->materialDictionaryId(), dictionary);
        opened != Tarn::eOk)
        return fail(opened);
    return Tarn::eOk;
}

SymScaleListDictionary::SymScaleListDictionary(XrefMerge& context, KoDbIdMapping& idMap)
    : SymDictionary(context, idMap, kodb::msg::xrefKindScaleList, kodb::msg::xrefTableScaleLists)
{}

Tarn::ErrorStatus SymScaleListDictionary::getDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary)
{
    if (!database)
        return fail(Tarn::eInvalidInput);
    if (const Tarn::ErrorStatus opened = openDictionary(database->scaleListDictionaryId(), dictionary);
        opened != Tarn::eOk)
        return fail(opened);
    return Tarn::eOk;
}

// The look-up may switch renaming off for one scale, so it is switched on again for each new
// entry.
bool SymScaleListDictionary::prepareRecord(KoDbObjectId sourceId)
{
    mRenaming = true;
    return SymDictionary::prepareRecord(sourceId);
}

namespace {

// A copy of what the look-up compares, so that it can go through the host's scales twice without
// holding them open.
struct ScaleEntry
{
    KoDbObjectId id;
    std::u16string name;
    double paper = 0.0;
    double drawing = 0.0;
};

// Entries that do not open as scales are left out, and a dictionary that gives no iterator yields
// an empty list.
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

// Matches by the scale's own name and units, not by its dictionary key. Three matches are tried in
// order of strength: the same name, a host name that the source's name continues, and a host name
// marked with "_XREF".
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
    // The units are compared exactly and one by one, not as a ratio: 1 to 50 does not match 2 to
    // 100.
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
        // With the source "1:50", the host's "1:50_XREF" has its mark at 4 and the four characters
        // before it agree, so it becomes the candidate. Searching from 1 demands at least one
        // character before the mark.
        const std::size_t mark = each.name.find(u"_XREF", 1);
        if (mark != std::u16string::npos && candidate.isNull() && each.name.compare(0, mark, name) == 0)
            candidate = each.id;
        // The other way round, the source "1:50_XREF" begins with the host's "1:50" and "_". This
        // match is taken at once and beats a candidate found earlier.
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

// Follows the steps of the base class's clone, but may rename the copy and does not file it under
// the source's key.
Tarn::ErrorStatus SymScaleListDictionary::clone()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    mReceivingId = KoDbObjectId();
    if (!mSourceEntry || !mSourceDictionary || !mReceivingDictionary)
        return mStatus;
    KoDbIdPair dictionaries(mSourceDictionary->objectId(), KoDbObjectId(), false, false, false);
    if (!(mIdMap.compute(dictionaries) && !dictionaries.value().isNull()))
        (void)mIdMap.assign(
            KoDbIdPair(mSourceDictionary->objectId(), mReceivingDictionary->objectId(), false, false, true));
    KoDbObject* made = nullptr;
    Tarn::ErrorStatus status = mSourceEntry->wblockClone(mReceivingDictionary, made, mIdMap, false);
    if (status == Tarn::eOk && !made)
        status = Tarn::eCopyFailed;
    auto* copy = made ? KoDbScale::cast(made) : nullptr;
    // Both objects must really be scales, since the steps below call scale methods on the copy.
    if (status == Tarn::eOk && (!copy || !KoDbScale::cast(mSourceEntry)))
        status = Tarn::eNullObjectPointer;
    // The name is changed while the copy is still outside the dictionary. When no mangled name can
    // be had, the copy keeps the source's name and the clone goes on.
    if (status == Tarn::eOk && mRenaming) {
        KoString mangled;
        if (copy->getXRefMangledName(copy->scaleName(), mangled, mReceiving) == Tarn::eOk)
            (void)copy->setScaleName(mangled);
    }
    if (status == Tarn::eOk && (status = mReceivingDictionary->upgradeOpen()) == Tarn::eOk) {
        // The key is a bare "*" instead of mName, which does no harm to later look-ups because
        // they compare scale names.
        status = mReceivingDictionary->setAt(u"*", copy, mReceivingId);
        (void)mReceivingDictionary->downgradeOpen();
    }
    // The flag is cleared on each copy, even when the source was its drawing's unit scale.
    if (status == Tarn::eOk)
        status = copy->setIsUnitScale(false);
    if (status != Tarn::eOk) {
        if (made)
            (void)made->close();
        mReceivingId = KoDbObjectId();
        return fail(status);
    }
    mClonedEntry = made;
    return swapIds();
}

} // namespace kodb::xrefs
