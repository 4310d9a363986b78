// The binders of the symbol tables whose records a reference's entities name: layers, linetypes, text styles,
// dimension styles and registered applications.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/runtime/host/host_services.h>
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

#include <algorithm>

namespace kodb::xrefs {

namespace {

// The name of a shape file of a reference that the host has no style for.
constexpr const char16_t* kSharedShapeFileName = u"SHAPE|REF";

const KoDbSymbolUtilities::Services& names()
{
    return *KoDbSymbolUtilities::servicesPtr106();
}

bool isWorkingDatabase(const KoDbDatabase* database)
{
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    return database && services && services->workingDatabase() == database;
}

// An id joins the list of what the merge carries after the kinds, once.
void cloneAlong(XrefMerge& context, KoDbObjectId id)
{
    if (!id.isNull() && std::find(context.cloneAlong.begin(), context.cloneAlong.end(), id) == context.cloneAlong.end())
        context.cloneAlong.push_back(id);
}

// The dependent record of the host that a look-up found, when it is one: a record of the host's own under a
// reference's name is a clash.
bool isDependentRecord(KoDbObjectId id)
{
    const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
    return record.status() == Tarn::eOk && record->isDependent();
}

// Lets go a dependent record that a look-up found and that the kind makes anew.
Tarn::ErrorStatus eraseFound(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbSymbolTableRecord> found(id, KoDb::kForWrite);
    if (found.status() != Tarn::eOk)
        return found.status();
    return found->erase(true);
}

} // namespace

// ---- layers

SymLayer::SymLayer(XrefMerge& context, KoDbIdMapping& idMap)
    : Sym(context, idMap, SymUtil::kLayerTable, kodb::msg::xrefKindLayer, kodb::msg::xrefTableLayers)
{}

bool SymLayer::prepareRecord(KoDbObjectId sourceId)
{
    if (!Sym::prepareRecord(sourceId))
        return false;
    mIsDefpoints = names().isLayerDefpointsName(mName.c_str());
    if (names().isLayerZeroName(mName.c_str())) {
        // Layer "0" is the host's own.
        if (mReceivingTable->getAt(mName.c_str(), mReceivingId) == Tarn::eOk)
            (void)mapIds();
        return false;
    }
    return true;
}

Tarn::ErrorStatus SymLayer::boundName()
{
    if (mIsDefpoints || (!mName.empty() && mName.front() == u'*'))
        return mStatus;
    return Sym::boundName();
}

bool SymLayer::lookUp()
{
    if (!Sym::lookUp())
        return false;
    if (visretain() || mIsDefpoints || !isDependentRecord(mReceivingId))
        return true;
    // The host keeps no layer settings of its references: the layer bound before goes, and is made anew.
    const KoDbObjectId found = mReceivingId;
    mReceivingId = KoDbObjectId();
    if (const Tarn::ErrorStatus erased = eraseFound(found); erased != Tarn::eOk) {
        (void)fail(erased);
        return false;
    }
    removeLayerFromViewportFreezeLists(*mReceiving, found);
    return false;
}

Tarn::ErrorStatus SymLayer::existingRecord()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    if (mIsDefpoints) {
        tell(mReceiving, kodb::messageText(kodb::msg::xrefDefpointsMapped));
        KoDbStub* forwarded = mSourceId.stub()->isForwarding() ? mSourceId.stub()->forwarded() : nullptr;
        if (forwarded && KoDbObjectId(forwarded) == mReceivingId)
            return mStatus;
        return mapIds();
    }
    if (!visretain())
        return fail(Tarn::eDuplicateRecordName);
    KoDbObjectPointer<KoDbLayerTableRecord> layer;
    if (!openFound(layer, KoDb::kForRead))
        return mStatus;
    if (!layer->isDependent())
        return fail(Tarn::eDuplicateRecordName);
    const bool working = isWorkingDatabase(mReceiving);
    if (layer->isResolved() && working) {
        tell(mReceiving, formatMessage(kodb::messageText(kodb::msg::xrefAlreadyResolved), singularName(), mName));
        return mapIds();
    }
    // The host's layer, kept from an earlier load, depends on this reference again, its linetype with it.
    const Tarn::ErrorStatus moved = kodbMoveXrefDependency(layer->linetypeObjectId(), mContext.block, working);
    if (moved != Tarn::eOk && moved != Tarn::eWasErased)
        return fail(moved);
    if (const Tarn::ErrorStatus upgraded = layer.object()->upgradeOpen(); upgraded != Tarn::eOk)
        return fail(upgraded);
    makeDependent(*layer.object());
    return mapIds();
}

Tarn::ErrorStatus SymLayer::clone()
{
    if (Sym::clone() != Tarn::eOk)
        return mStatus;
    // The linetype the layer names comes along.
    if (const auto* layer = KoDbLayerTableRecord::cast(mSourceRecord))
        cloneAlong(mContext, layer->linetypeObjectId());
    return mStatus;
}

Tarn::ErrorStatus SymLayer::completeCopy(const KoDbSymbolTableRecord& source, KoDbSymbolTableRecord& copy)
{
    const auto* sourceLayer = KoDbLayerTableRecord::cast(&source);
    auto* layer = KoDbLayerTableRecord::cast(&copy);
    if (!sourceLayer || !layer)
        return Tarn::eWrongObjectType;
    // The overrides of the drawing's viewports mean nothing in the host.
    Tarn::ErrorStatus status = Tarn::eOk;
    if (layer->isReconciled())
        status = layer->setIsReconciled(false);
    if (status == Tarn::eOk)
        (void)layer->removeAllOverrides();
    // A layer joins its table with the linetype it will keep: the host's counterpart of its own, which the clone
    // made or found before the layer.
    KoDbIdPair linetype(sourceLayer->linetypeObjectId(), KoDbObjectId(), false, false, false);
    if (status == Tarn::eOk && mIdMap.compute(linetype) && !linetype.value().isNull() &&
        linetype.value().database() == mReceiving)
        status = layer->setLinetypeObjectId(linetype.value());
    // A "Defpoints" the host lacks becomes the host's own, continuous, white and off.
    if (status == Tarn::eOk && mIsDefpoints) {
        status = layer->setLinetypeObjectId(names().linetypeContinuousId(mReceiving));
        KoCmColor white;
        if (status == Tarn::eOk)
            status = white.setColorIndex(7);
        if (status == Tarn::eOk) {
            layer->setColor(white);
            layer->setIsOff(true);
        }
    }
    return status;
}

// ---- linetypes

SymLinetype::SymLinetype(XrefMerge& context, KoDbIdMapping& idMap)
    : Sym(context, idMap, SymUtil::kLinetypeTable, kodb::msg::xrefKindLinetype, kodb::msg::xrefTableLinetypes)
{}

bool SymLinetype::prepareRecord(KoDbObjectId sourceId)
{
    if (!Sym::prepareRecord(sourceId))
        return false;
    // "Continuous", "ByBlock" and "ByLayer" are the host's own.
    const char16_t* name = mName.c_str();
    KoDbObjectId standard;
    if (names().isLinetypeByBlockName(name))
        standard = names().linetypeByBlockId(mReceiving);
    else if (names().isLinetypeByLayerName(name))
        standard = names().linetypeByLayerId(mReceiving);
    else if (names().isLinetypeContinuousName(name))
        standard = names().linetypeContinuousId(mReceiving);
    if (!standard.isNull()) {
        mReceivingId = standard;
        (void)mapIds();
        return false;
    }
    // The text styles of its shapes and texts come along.
    if (const auto* linetype = KoDbLinetypeTableRecord::cast(mSourceRecord))
        for (int i = 0; i < linetype->numDashes(); ++i)
            cloneAlong(mContext, linetype->shapeStyleAt(i));
    return true;
}

bool SymLinetype::lookUp()
{
    if (!Sym::lookUp())
        return false;
    if (visretain() || !isDependentRecord(mReceivingId))
        return true;
    // The host keeps no settings of its references: the linetype bound before is made anew.
    const Tarn::ErrorStatus erased = eraseFound(mReceivingId);
    mReceivingId = KoDbObjectId();
    if (erased != Tarn::eOk)
        (void)fail(erased);
    return false;
}

Tarn::ErrorStatus SymLinetype::existingRecord()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    if (!visretain())
        return fail(Tarn::eDuplicateRecordName);
    return takeOverFound();
}

// ---- text styles

SymTextStyle::SymTextStyle(XrefMerge& context, KoDbIdMapping& idMap)
    : Sym(context, idMap, SymUtil::kTextStyleTable, kodb::msg::xrefKindTextStyle, kodb::msg::xrefTableTextStyles)
{}

bool SymTextStyle::prepareRecord(KoDbObjectId sourceId)
{
    if (!Sym::prepareRecord(sourceId))
        return false;
    const auto* style = KoDbTextStyleTableRecord::cast(mSourceRecord);
    mIsShapeFile = style && style->isShapeFile();
    return true;
}

Tarn::ErrorStatus SymTextStyle::boundName()
{
    if (!mIsShapeFile || mStatus != Tarn::eOk)
        return Sym::boundName();
    // A shape file is matched by its file among the host's shape files; one the host lacks takes the name that
    // the shape files of references share, which the table lets repeat.
    const auto* style = KoDbTextStyleTableRecord::cast(mSourceRecord);
    const auto* styles = KoDbTextStyleTable::cast(mReceivingTable);
    const char16_t* file = nullptr;
    KoDbTextStyleTableRecord* match = nullptr;
    if (style && styles && style->fileName(file) == Tarn::eOk && findShapeFileStyle(styles, match, file) == Tarn::eOk) {
        mReceivingId = match->objectId();
        (void)match->close();
        return mStatus;
    }
    if (!style || style->isDependent())
        return mStatus;
    return takeBoundName(kSharedShapeFileName);
}

bool SymTextStyle::lookUp()
{
    if (mStatus != Tarn::eOk)
        return false;
    // A shape file is found by its file alone: the bound names of two shape files of the drawing are alike.
    if (mIsShapeFile)
        return !mReceivingId.isNull();
    return Sym::lookUp();
}

Tarn::ErrorStatus SymTextStyle::existingRecord()
{
    KoDbObjectPointer<KoDbTextStyleTableRecord> found;
    if (!openFound(found, KoDb::kForRead))
        return mStatus;
    if (mIsShapeFile && !found->isDependent())
        return mapIds();
    if (!mIsShapeFile && (!visretain() || !found->isDependent()))
        return fail(Tarn::eDuplicateRecordName);
    if (!mIsShapeFile && found->isResolved())
        return mapIds();
    // A style another reference brought is this reference's too: it stays while either needs it.
    if (const Tarn::ErrorStatus upgraded = found.object()->upgradeOpen(); upgraded != Tarn::eOk)
        return fail(upgraded);
    KoDbImpSymbolTableRecord& state = *found->recordImp();
    if (!state.isResolved())
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    if (const Tarn::ErrorStatus shared = state.setXrefBlockId(mContext.block); shared != Tarn::eOk)
        return fail(shared);
    return mapIds();
}

// ---- dimension styles

SymDimStyle::SymDimStyle(XrefMerge& context, KoDbIdMapping& idMap)
    : Sym(context, idMap, SymUtil::kDimStyleTable, kodb::msg::xrefKindDimStyle, kodb::msg::xrefTableDimStyles)
{}

Tarn::ErrorStatus SymDimStyle::existingRecord()
{
    return takeOverFound();
}

// ---- registered applications

SymRegApp::SymRegApp(XrefMerge& context, KoDbIdMapping& idMap)
    : Sym(context, idMap, SymUtil::kRegAppTable, kodb::msg::xrefKindRegApp, kodb::msg::xrefTableRegApps)
{}

Tarn::ErrorStatus SymRegApp::boundName()
{
    return mStatus;
}

Tarn::ErrorStatus SymRegApp::existingRecord()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    if (!names().isRegAppTarnName(mName.c_str()))
        tell(mReceiving, formatMessage(kodb::messageText(kodb::msg::xrefRegAppExists), mName));
    return mapIds();
}

} // namespace kodb::xrefs
