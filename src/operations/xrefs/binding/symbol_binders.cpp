// The framework of the binders: the base steps, the walk over one kind and the factory.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_utilities.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "operations/xrefs/messages.h"
#include "operations/xrefs/symbol_binders.h"
#include "operations/xrefs/xref_internal.h"
#include "symbols/tables/symbol_table_record_imp.h"

namespace kodb::xrefs {

Sym::Sym(XrefMerge& context, KoDbIdMapping& idMap, SymUtil::symEnumType kind, kodb::MessageId singular,
         kodb::MessageId plural)
    : mContext(context), mIdMap(idMap), mKind(kind), mSingular(singular), mPlural(plural)
{}

Sym::~Sym()
{
    if (mClone)
        (void)mClone->close();
    closeSource();
    closeReceiving();
    if (mReceivingTable && mOwnsReceivingTable)
        (void)mReceivingTable->close();
}

const char16_t* Sym::singularName() const
{
    return kodb::messageText(mSingular);
}

const char16_t* Sym::pluralName() const
{
    return kodb::messageText(mPlural);
}

Tarn::ErrorStatus Sym::begin(KoDbDatabase* source)
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    mSource = source;
    mReceiving = mContext.block.database();
    if (!mReceiving)
        mReceiving = mContext.host;
    if (!mReceiving || !mSource)
        return fail(Tarn::eNoDatabase);
    if (const Tarn::ErrorStatus found = SymUtil::getTableId(mKind, mReceivingTableId, mReceiving); found != Tarn::eOk)
        return fail(found);
    // The caller may hold the table for write while the clone runs: the binder then uses it as it is.
    KoDbSymbolTable* table = nullptr;
    Tarn::ErrorStatus opened = kodbOpenKoDbObject(table, mReceivingTableId, KoDb::kForRead);
    if (opened == Tarn::eOk) {
        mOwnsReceivingTable = true;
    } else if (opened == Tarn::eWasOpenForWrite) {
        KoDbObject* held = nullptr;
        if (mReceivingTableId.stub()->getObject(held) == Tarn::eOk && (table = KoDbSymbolTable::cast(held)) != nullptr)
            opened = Tarn::eOk;
    }
    if (opened != Tarn::eOk)
        return fail(opened);
    mReceivingTable = table;
    return Tarn::eOk;
}

bool Sym::prepareRecord(KoDbObjectId sourceId)
{
    if (mStatus != Tarn::eOk)
        return false;
    closeSource();
    closeReceiving();
    mReceivingId = KoDbObjectId();
    mRenamed = false;
    mSourceId = sourceId;
    if (openSource() != Tarn::eOk || isForeign())
        return false;
    KoDbIdPair done(sourceId, KoDbObjectId(), false, false, false);
    if (mIdMap.compute(done) && !done.value().isNull())
        return false;
    // A record that depends on a reference of the drawing's own comes with that reference, not with this one.
    return !mSourceRecord->isDependent();
}

std::u16string Sym::currentName() const
{
    const char16_t* own = nullptr;
    if (!mSourceRecord || mSourceRecord->getName(own) != Tarn::eOk || !own)
        return u"";
    return own;
}

Tarn::ErrorStatus Sym::refuseLongName(const std::u16string& bound, const char16_t* kindName)
{
    const KoDbSymbolUtilities::Services& names = *KoDbSymbolUtilities::servicesPtr106();
    std::int32_t maxChars = 0;
    std::int32_t maxBytes = 0;
    if (!names.getMaxSymbolNameLength(maxChars, maxBytes, true, names.isExtendedNamesEnabled(mReceiving)) ||
        static_cast<std::int32_t>(bound.size()) <= maxChars)
        return Tarn::eOk;
    KoString line;
    line.format(kodb::messageText(kodb::msg::xrefNameTooLong), kindName, mName.c_str(), mContext.name.c_str(),
                static_cast<int>(maxChars));
    tell(mReceiving, line.kwszPtr());
    tell(mReceiving, formatMessage(u"\n\"%s\"\n", bound));
    return fail(Tarn::eStringTooLong);
}

Tarn::ErrorStatus Sym::boundName()
{
    if (mStatus != Tarn::eOk || !mSourceRecord || mSourceRecord->isDependent())
        return mStatus;
    return takeBoundName(mContext.name + u"|" + mName);
}

Tarn::ErrorStatus Sym::takeBoundName(const std::u16string& bound)
{
    if (refuseLongName(bound, singularName()) != Tarn::eOk)
        return mStatus;
    mName = bound;
    mRenamed = true;
    return mStatus;
}

bool Sym::lookUp()
{
    if (mStatus != Tarn::eOk || !mReceivingTable)
        return false;
    KoDbObjectId found;
    const Tarn::ErrorStatus status = mReceivingTable->getAt(mName.c_str(), found);
    if (status == Tarn::eOk && !found.isNull()) {
        mReceivingId = found;
        return true;
    }
    if (status != Tarn::eKeyNotFound && status != Tarn::eOk)
        (void)fail(status);
    return false;
}

Tarn::ErrorStatus Sym::existingRecord()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    return fail(Tarn::eDuplicateRecordName);
}

Tarn::ErrorStatus Sym::prepareClone()
{
    return mStatus;
}

Tarn::ErrorStatus Sym::clone()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    return copyIntoReceivingTable();
}

bool Sym::isForeign() const
{
    return mSourceRecord && mSourceRecord->database() != mSource;
}

Tarn::ErrorStatus Sym::openSource()
{
    if (openSourceObject(mSourceRecord) != Tarn::eOk)
        return mStatus;
    mName = currentName();
    return Tarn::eOk;
}

void Sym::closeSource()
{
    if (mSourceRecord)
        (void)mSourceRecord->close();
    mSourceRecord = nullptr;
}

void Sym::closeReceiving()
{
    if (mClone)
        (void)mClone->close();
    mClone = nullptr;
}

Tarn::ErrorStatus Sym::forwardOnEnd(bool replaced)
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    if (mReceivingId.isNull() || mSourceId.isNull())
        return fail(Tarn::eNullObjectId);
    mContext.forwards.push_back({mSourceId, mReceivingId, replaced});
    return Tarn::eOk;
}

Tarn::ErrorStatus Sym::mapIds()
{
    if (forwardOnEnd(true) != Tarn::eOk)
        return mStatus;
    if (const Tarn::ErrorStatus assigned = mIdMap.assign(KoDbIdPair(mSourceId, mReceivingId, false, false, true));
        assigned != Tarn::eOk)
        return fail(assigned);
    return Tarn::eOk;
}

Tarn::ErrorStatus Sym::swapIds()
{
    // The copy's pair is in the map since the clone made it.
    return forwardOnEnd(false);
}

Tarn::ErrorStatus Sym::takeOverFound()
{
    KoDbObjectPointer<KoDbSymbolTableRecord> found;
    if (!openFound(found, KoDb::kForWrite))
        return mStatus;
    if (!found->isDependent())
        return fail(Tarn::eDuplicateRecordName);
    makeDependent(*found.object());
    return mapIds();
}

bool Sym::visretain() const
{
    return mReceiving && mReceiving->visretain();
}

void Sym::makeDependent(KoDbSymbolTableRecord& record) const
{
    KoDbImpSymbolTableRecord& state = *record.recordImp();
    state.setXrefDependentFlag(true);
    state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    (void)state.setXrefBlockId(mContext.block);
}

Tarn::ErrorStatus Sym::completeCopy(const KoDbSymbolTableRecord& source, KoDbSymbolTableRecord& copy)
{
    (void)source;
    (void)copy;
    return Tarn::eOk;
}

Tarn::ErrorStatus Sym::copyIntoReceivingTable()
{
    if (!mSourceRecord || !mReceivingTable)
        return fail(Tarn::eNullObjectPointer);
    const bool upgraded = mOwnsReceivingTable && mReceivingTable->isReadEnabled() && !mReceivingTable->isWriteEnabled();
    if (upgraded)
        if (const Tarn::ErrorStatus status = mReceivingTable->upgradeOpen(); status != Tarn::eOk)
            return fail(status);
    KoDbObject* made = nullptr;
    Tarn::ErrorStatus status = mSourceRecord->KoDbObject::wblockClone(mReceivingTable, made, mIdMap, false);
    auto* copy = made ? KoDbSymbolTableRecord::cast(made) : nullptr;
    if (status == Tarn::eOk && made && !copy)
        status = Tarn::eWrongObjectType;
    if (status == Tarn::eOk && copy) {
        KoDbImpSymbolTableRecord& state = *copy->recordImp();
        if (mRenamed) {
            state.suspendNameChecks(true);
            status = state.KoDbImpSymbolTableRecord::setName(mName.c_str());
            state.suspendNameChecks(false);
            makeDependent(*copy);
        }
        if (status == Tarn::eOk)
            status = completeCopy(*mSourceRecord, *copy);
        if (status == Tarn::eOk)
            status = mReceivingTable->add(copy);
        if (status == Tarn::eOk)
            mReceivingId = copy->objectId();
    }
    mClone = made;
    if (upgraded)
        (void)mReceivingTable->downgradeOpen();
    if (status != Tarn::eOk)
        return fail(status);
    return copy ? swapIds() : Tarn::eOk;
}

namespace {

// The walk's steps for one record or entry.
Tarn::ErrorStatus bindRecord(Sym& binder, KoDbObjectId id, bool dictionary)
{
    if (!binder.prepareRecord(id))
        return binder.status();
    (void)binder.boundName();
    if (binder.lookUp())
        return binder.existingRecord();
    if (binder.status() != Tarn::eOk)
        return binder.status();
    if (!dictionary) {
        if (binder.prepareClone() != Tarn::eOk)
            return binder.status();
        tell(binder.receivingDatabase(), formatMessage(kodb::messageText(kodb::msg::xrefRecordAdded), binder.name()));
    }
    return binder.clone();
}

} // namespace

Tarn::ErrorStatus bindSymbols(Sym& binder)
{
    if (binder.status() == Tarn::eNotApplicable)
        return Tarn::eOk;
    if (binder.status() != Tarn::eOk)
        return binder.status();
    KoDbDatabase* receiving = binder.receivingDatabase();
    const bool dictionary = binder.kind() == SymUtil::kDictionary;
    tell(receiving,
         formatMessage(kodb::messageText(dictionary ? kodb::msg::xrefCarryingDictionary : kodb::msg::xrefCarryingTable),
                       binder.pluralName()));
    Tarn::ErrorStatus status = Tarn::eOk;
    if (dictionary) {
        const KoDbDictionary* source = static_cast<SymDictionary&>(binder).sourceDictionary();
        std::vector<KoDbObjectId> entries;
        std::unique_ptr<KoDbDictionaryIterator> walk(source ? source->newIterator() : nullptr);
        if (!walk)
            return Tarn::eNullIterator;
        for (; !walk->done(); walk->next())
            entries.push_back(walk->objectId());
        for (const KoDbObjectId id : entries) {
            if ((status = bindRecord(binder, id, true)) != Tarn::eOk)
                return status;
            binder.closeReceiving();
        }
    } else {
        SymUtil::Iterator walk(binder.kind(), binder.sourceDatabase(), SymUtil::kIncludeHiddenLayers);
        if (walk.status() != Tarn::eOk)
            return walk.status();
        for (; !walk.done(); walk.step()) {
            KoDbObjectId id;
            if ((status = walk.getRecordId(id)) != Tarn::eOk || (status = bindRecord(binder, id, false)) != Tarn::eOk)
                return status;
            binder.closeReceiving();
        }
    }
    tell(receiving, formatMessage(kodb::messageText(kodb::msg::xrefTableDone), binder.singularName()));
    return Tarn::eOk;
}

std::unique_ptr<Sym> makeSymBinder(SymBinderNumber number, XrefMerge& context, KoDbIdMapping& idMap,
                                   KoDbDatabase* source)
{
    std::unique_ptr<Sym> binder;
    switch (number) {
    case SymBinderNumber::kBlocks: binder = std::make_unique<SymBlock>(context, idMap); break;
    case SymBinderNumber::kLayers: binder = std::make_unique<SymLayer>(context, idMap); break;
    case SymBinderNumber::kLayerStates: binder = std::make_unique<SymLayerStateDictionary>(context, idMap); break;
    case SymBinderNumber::kLinetypes: binder = std::make_unique<SymLinetype>(context, idMap); break;
    case SymBinderNumber::kTextStyles: binder = std::make_unique<SymTextStyle>(context, idMap); break;
    case SymBinderNumber::kRegApps: binder = std::make_unique<SymRegApp>(context, idMap); break;
    case SymBinderNumber::kDimStyles: binder = std::make_unique<SymDimStyle>(context, idMap); break;
    case SymBinderNumber::kPlotStyles: binder = std::make_unique<SymPlotStyleDictionary>(context, idMap); break;
    case SymBinderNumber::kMaterials: binder = std::make_unique<SymMaterialDictionary>(context, idMap); break;
    case SymBinderNumber::kScaleLists: binder = std::make_unique<SymScaleListDictionary>(context, idMap); break;
    }
    if (binder)
        (void)binder->begin(source);
    return binder;
}

Tarn::ErrorStatus bindOneSymbol(XrefMerge& context, KoDbIdMapping& idMap, const KoDbSymbolTableRecord& record,
                                KoDbObject*& clone)
{
    clone = nullptr;
    SymBinderNumber number;
    if (KoDbLayerTableRecord::cast(&record))
        number = SymBinderNumber::kLayers;
    else if (KoDbLinetypeTableRecord::cast(&record))
        number = SymBinderNumber::kLinetypes;
    else if (KoDbTextStyleTableRecord::cast(&record))
        number = SymBinderNumber::kTextStyles;
    else if (KoDbRegAppTableRecord::cast(&record))
        number = SymBinderNumber::kRegApps;
    else if (KoDbDimStyleTableRecord::cast(&record))
        number = SymBinderNumber::kDimStyles;
    else
        return Tarn::eOk; // blocks stay in the drawing, and no other kind is carried
    const std::unique_ptr<Sym> binder = makeSymBinder(number, context, idMap, context.xref);
    if (binder->status() == Tarn::eOk)
        (void)bindRecord(*binder, record.objectId(), false);
    clone = binder->takeClone();
    return binder->status();
}

} // namespace kodb::xrefs
