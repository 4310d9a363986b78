#include <kodb/attachments/underlays/dgn_file.h>
#include <kodb/attachments/underlays/underlay_definition.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color_conversions.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/process_settings.h>

#include "attachments/underlays/underlay_imp.h"
#include "database/filers/exchange/messages.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"

#include <algorithm>
#include <string>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbUnderlayDefinition, KoDbObject)
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbDgnDefinition, KoDbUnderlayDefinition,
                                           .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                                           .proxyFlags = 1153, .ztxName = u"DGNDEFINITION",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbZpfDefinition, KoDbUnderlayDefinition,
                                           .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                                           .proxyFlags = 1153, .ztxName = u"ZPFDEFINITION",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbPdfDefinition, KoDbUnderlayDefinition,
                                           .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                                           .proxyFlags = 1153, .ztxName = u"PDFDEFINITION",
                                           .appName = u"Plexibase Classes")

namespace {

// Thread rule: the host sets the slots at start-up, on its own thread; the library only reads them afterwards.
KoDbUnderlayHost* gDgnHost = nullptr;
KoDbUnderlayHost* gDgnDocHost = nullptr;
// The PDF kind keeps a slot of its own beside the ZPF kind's (with the process settings), so that one kind's files
// never go to the other kind's host.
KoDbUnderlayHost* gPdfHost = nullptr;

constexpr const char16_t* kApplication = u"TARN";
constexpr const char16_t* kNoLoad = u"NOLOAD";
constexpr std::int16_t kSourceFileGroup = 1;
constexpr std::int16_t kItemNameGroup = 2;

KoDbImpUnderlayDefinition* impOf(const KoDbUnderlayDefinition* definition)
{
    return KoDbImpUnderlayDefinition::of(definition);
}

KoDbUnderlayHost* swapHost(KoDbUnderlayHost*& slot, KoDbUnderlayHost* host)
{
    KoDbUnderlayHost* previous = slot;
    slot = host;
    return previous;
}

bool sameText(const KoString& stored, const char16_t* text)
{
    return stored.compareNoCase(text ? text : u"") == 0;
}

bool isNoLoad(const resbuf* item)
{
    return item->restype == 1000 && item->resval.rstring && KoString(item->resval.rstring).compareNoCase(kNoLoad) == 0;
}

} // namespace

// ---- the underlay components

KoDbUnderlayItem::~KoDbUnderlayItem() = default;

Tarn::ErrorStatus KoDbUnderlayItem::getThumbnail(const void*& bitmap) const
{
    bitmap = nullptr;
    return Tarn::eNoThumbnailBitmap;
}

KoDb::UnitsValue KoDbUnderlayItem::getUnits() const
{
    return KoDb::kUnitsUndefined;
}

bool KoDbUnderlayItem::usingPartialContent() const
{
    return false;
}

KoGeMatrix3d KoDbUnderlayItem::modelTransform() const
{
    return KoGeMatrix3d::kIdentity;
}

std::uint32_t KoDbUnderlayItem::underlayLayerCount() const
{
    return 0;
}

Tarn::ErrorStatus KoDbUnderlayItem::getUnderlayLayer(int index, KoUnderlayLayer&) const
{
    return index < 0 || static_cast<std::uint32_t>(index) >= underlayLayerCount() ? Tarn::eInvalidIndex
                                                                                  : Tarn::eNotImplementedYet;
}

bool KoDbUnderlayItem::useMasterUnits() const
{
    return true;
}

void KoDbUnderlayItem::setUseMasterUnits(bool) {}

bool KoDbUnderlayItem::showRasterRef() const
{
    return true;
}

void KoDbUnderlayItem::setShowRasterRef(bool) {}

Tarn::ErrorStatus KoDbUnderlayItem::getOsnapPoints(const KoGeMatrix3d&, std::int32_t, std::int64_t, const KoGePoint3d&,
                                                   const KoGePoint3d&, const KoGeMatrix3d&, KoGePoint3dArray&,
                                                   KoArray<std::int32_t>&) const
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbUnderlayItem::intersectWith(const KoGeMatrix3d&, const KoDbEntity*, KoDb::Intersect,
                                                  const KoGePlane*, KoGePoint3dArray&, std::int64_t, std::int64_t) const
{
    return Tarn::eOk;
}

KoDbEntity* KoDbUnderlayItem::getSubEntityAtGsMarker(const KoGeMatrix3d&, std::int64_t) const
{
    return nullptr;
}

KoDbUnderlayFile::~KoDbUnderlayFile() = default;

KoDbUnderlayHost::~KoDbUnderlayHost() = default;

void KoDbUnderlayHost::getAdjustedColor(KoGeVector3d& result, const KoGeVector3d& color, const KoGeVector3d& background,
                                        const KoGeVector3d& contrastReference, const KoDbUnderlayDrawContext& context)
{
    const KoGeVector3d faded = color + (background - color) * (context.fade / 100.0);
    KoGeVector3d hsl;
    kodbConvertRgbToHsl(faded, hsl);
    hsl.z += (contrastReference.z - hsl.z) * ((100 - context.contrast) / 100.0);
    if (context.monochrome) {
        hsl.x = 0.0;
        hsl.y = 0.0;
    }
    kodbConvertHslToRgb(hsl, result);
}

KoDbUnderlayHost* kodbSetCurrentDgnHost(KoDbUnderlayHost* host)
{
    return swapHost(gDgnHost, host);
}

KoDbUnderlayHost* kodbGetCurrentDgnHost()
{
    return gDgnHost;
}

KoDbUnderlayHost* kodbSetCurrentDgnDocHost(KoDbUnderlayHost* host)
{
    return swapHost(gDgnDocHost, host);
}

KoDbUnderlayHost* kodbGetCurrentDgnDocHost()
{
    return gDgnDocHost;
}

KoDbUnderlayHost* kodbSetCurrentPdfHost(KoDbUnderlayHost* host)
{
    return swapHost(gPdfHost, host);
}

KoDbUnderlayHost* kodbGetCurrentPdfHost()
{
    return gPdfHost;
}

// ---- the implementation

KoDbImpUnderlayDefinition::~KoDbImpUnderlayDefinition() = default;

KoDbUnderlayDefinition* KoDbImpUnderlayDefinition::definition() const
{
    return static_cast<KoDbUnderlayDefinition*>(publicObject());
}

bool KoDbImpUnderlayDefinition::hasNoLoadMark() const
{
    // Held until the end, so that a failed allocation on the way loses nothing.
    const resbufPointer held(definition()->xData(kApplication));
    resbuf* chain = held.get();
    bool found = false;
    for (const resbuf* item = chain; item && !found; item = item->rbnext)
        found = isNoLoad(item);
    return found;
}

void KoDbImpUnderlayDefinition::removeNoLoadMark()
{
    // Held until the end, so that a failed allocation on the way loses nothing.
    const resbufPointer held(definition()->xData(kApplication));
    resbuf* chain = held.get();
    for (resbuf* item = chain; item && item->rbnext; item = item->rbnext) {
        if (!isNoLoad(item->rbnext))
            continue;
        resbuf* gone = item->rbnext;
        item->rbnext = gone->rbnext;
        gone->rbnext = nullptr;
        (void)koutRelRb(gone);
        (void)definition()->setXData(chain);
        break;
    }
}

void KoDbImpUnderlayDefinition::addNoLoadMark()
{
    resbuf* chain = definition()->xData(kApplication);
    if (!chain) {
        chain = koutNewRb(1001);
        if (!chain || koutNewString(kApplication, chain->resval.rstring) != Tarn::eOk) {
            (void)koutRelRb(chain);
            return;
        }
    }
    // Held from here on, so that a failed allocation while it is set loses nothing.
    const resbufPointer held(chain);
    resbuf* mark = koutNewRb(1000);
    if (mark && koutNewString(kNoLoad, mark->resval.rstring) == Tarn::eOk) {
        // Right behind the application's name.
        mark->rbnext = chain->rbnext;
        chain->rbnext = mark;
        (void)definition()->setXData(chain);
    } else {
        (void)koutRelRb(mark);
    }
}

Tarn::ErrorStatus KoDbImpUnderlayDefinition::resolveActiveFileName()
{
    if (!activeFileName.isEmpty())
        return Tarn::eOk;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host)
        return Tarn::eNoKoDbHostApplication;
    char16_t found[260] = {};
    if (const Tarn::ErrorStatus status =
            host->findFile(found, 260, sourceFileName.kwszPtr(), database(), KoDb::kUnderlayFile);
        status != Tarn::eOk)
        return status;
    activeFileName = found;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpUnderlayDefinition::loadItem(bool writeAccess, const char16_t* password)
{
    if (item)
        return Tarn::eOk;
    // An explicit load takes the unload's mark away and loads at once; only the lazy load keeps to it.
    if (!writeAccess && (loadStatus == 0 || loadStatus == kLoading) && hasNoLoadMark()) {
        loadStatus = kHeldBack;
        return static_cast<Tarn::ErrorStatus>(kHeldBack);
    }
    if (writeAccess) {
        definition()->assertWriteEnabled();
        if (hasNoLoadMark())
            removeNoLoadMark();
    }
    auto fail = [this](Tarn::ErrorStatus status) {
        loadStatus = status;
        return status;
    };
    if (const Tarn::ErrorStatus status = resolveActiveFileName(); status != Tarn::eOk)
        return fail(status);
    KoDbUnderlayHost* host = hostOf();
    if (!host)
        return fail(Tarn::eNoUnderlayHost);
    KoDbUnderlayFile* file = nullptr;
    if (const Tarn::ErrorStatus status = host->getFile(activeFileName.kwszPtr(), password, file); status != Tarn::eOk)
        return fail(status);
    if (!file)
        return fail(Tarn::eNullObjectPointer);
    KoDbUnderlayItem* found = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    // A design file is read with the definition's own settings.
    const auto* dgnFile = dynamic_cast<const KoDbDgnFile*>(file);
    const auto* dgn = KoDbDgnDefinition::cast(definition());
    if (dgnFile && dgn)
        status = itemName.isEmpty()
                     ? dgnFile->getItem(0, found, dgn->useMasterUnits(), dgn->xrefDepth(), dgn->showRasterRef())
                     : dgnFile->getItem(itemName.kwszPtr(), found, dgn->useMasterUnits(), dgn->xrefDepth(),
                                        dgn->showRasterRef());
    else
        status = itemName.isEmpty() ? file->getItem(0, found) : file->getItem(itemName.kwszPtr(), found);
    delete file;
    if (status != Tarn::eOk)
        return fail(status);
    if (!found)
        return fail(Tarn::eNullObjectPointer);
    item.reset(found);
    loadStatus = 0;
    return Tarn::eOk;
}

void KoDbImpUnderlayDefinition::unloadItem(bool keep)
{
    definition()->assertWriteEnabled();
    item.reset();
    if (KoDbDgnDefinition::cast(definition()))
        static_cast<KoDbImpDgnDefinition*>(this)->markReferencesGraphicsModified();
    if (keep)
        return;
    if (loadStatus != kHeldBack && database())
        addNoLoadMark();
    loadStatus = kHeldBack;
}

KoDbUnderlayHost* KoDbImpUnderlayDefinition::hostOf() const
{
    return definition()->host();
}

// ---- the public class

KoDbUnderlayDefinition::KoDbUnderlayDefinition(KoDbImpObject* imp) : KoDbObject(imp) {}

KoDbUnderlayDefinition::~KoDbUnderlayDefinition() = default;

Tarn::ErrorStatus KoDbUnderlayDefinition::setSourceFileName(const char16_t* name)
{
    KoDbImpUnderlayDefinition* imp = impOf(this);
    if (sameText(imp->sourceFileName, name))
        return Tarn::eOk;
    assertWriteEnabled();
    imp->sourceFileName = name ? name : u"";
    imp->sourceFileNameChanged();
    if (imp->item)
        imp->unloadItem(true);
    imp->activeFileName = KoString();
    return Tarn::eOk;
}

const char16_t* KoDbUnderlayDefinition::getSourceFileName() const
{
    return impOf(this)->sourceFileName.kwszPtr();
}

Tarn::ErrorStatus KoDbUnderlayDefinition::getActiveFileName(const char16_t*& name) const
{
    name = nullptr;
    if (const Tarn::ErrorStatus status = impOf(this)->resolveActiveFileName(); status != Tarn::eOk)
        return status;
    name = impOf(this)->activeFileName.kwszPtr();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbUnderlayDefinition::getActiveFileName(KoString& name) const
{
    const char16_t* found = nullptr;
    const Tarn::ErrorStatus status = getActiveFileName(found);
    if (status == Tarn::eOk)
        name = found;
    return status;
}

Tarn::ErrorStatus KoDbUnderlayDefinition::setItemName(const char16_t* name)
{
    KoDbImpUnderlayDefinition* imp = impOf(this);
    if (sameText(imp->itemName, name))
        return Tarn::eOk;
    assertWriteEnabled();
    imp->itemName = name ? name : u"";
    if (imp->item)
        imp->unloadItem(true);
    return Tarn::eOk;
}

const char16_t* KoDbUnderlayDefinition::getItemName() const
{
    return impOf(this)->itemName.kwszPtr();
}

Tarn::ErrorStatus KoDbUnderlayDefinition::setUnderlayItem(const char16_t* sourceFileName,
                                                          const char16_t* activeFileName, KoDbUnderlayItem* item)
{
    assertWriteEnabled();
    if (!item)
        return Tarn::eInvalidInput;
    KoDbImpUnderlayDefinition* imp = impOf(this);
    if (!sameText(imp->sourceFileName, sourceFileName)) {
        imp->sourceFileName = sourceFileName ? sourceFileName : u"";
        imp->sourceFileNameChanged();
    }
    if (imp->item.get() == item)
        return Tarn::eOk;
    imp->unloadItem(true);
    imp->item.reset(item);
    imp->itemName = item->getName();
    imp->activeFileName = activeFileName ? activeFileName : u"";
    return Tarn::eOk;
}

const KoDbUnderlayItem* KoDbUnderlayDefinition::getUnderlayItem() const
{
    return isLoaded() ? impOf(this)->item.get() : nullptr;
}

Tarn::ErrorStatus KoDbUnderlayDefinition::load(const char16_t* password)
{
    return impOf(this)->loadItem(true, password);
}

void KoDbUnderlayDefinition::unload()
{
    impOf(this)->unloadItem(false);
}

bool KoDbUnderlayDefinition::isLoaded() const
{
    KoDbImpUnderlayDefinition* imp = impOf(this);
    if (!imp->item && imp->loadStatus == 0) {
        imp->loadStatus = KoDbImpUnderlayDefinition::kLoading;
        imp->loadStatus = imp->loadItem(false, nullptr);
    }
    return imp->item != nullptr;
}

std::int32_t KoDbUnderlayDefinition::loadStatus() const
{
    return impOf(this)->loadStatus;
}

KoString KoDbUnderlayDefinition::dictionaryKey(const KoRxClass* definitionClass)
{
    KoString key;
    (void)key.format(u"TARN_%sS", definitionClass && definitionClass->ztxName() ? definitionClass->ztxName() : u"");
    return key;
}

// ---- filing

Tarn::ErrorStatus KoDbUnderlayDefinition::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpUnderlayDefinition* imp = impOf(this);
    (void)filer->writeString(imp->sourceFileName);
    (void)filer->writeString(imp->itemName);
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kUndoFiler)
        (void)filer->writeBool(isLoaded());
    if (type == KoDb::kWblockCloneFiler || type == KoDb::kPurgeFiler)
        (void)filer->writeHardPointerId(ownerId());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUnderlayDefinition::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoString source;
    KoString item;
    if (filer->readString(source) != Tarn::eOk || filer->readString(item) != Tarn::eOk)
        return filer->filerStatus();
    (void)setSourceFileName(source.kwszPtr());
    (void)setItemName(item.kwszPtr());
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kUndoFiler) {
        bool loaded = false;
        (void)filer->readBool(&loaded);
        if (loaded)
            (void)load(nullptr);
        else
            unload();
    }
    if (type == KoDb::kWblockCloneFiler) {
        KoDbHardPointerId owner;
        if (filer->readHardPointerId(&owner) == Tarn::eOk)
            (void)setOwnerId(owner);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUnderlayDefinition::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbUnderlayDefinition");
    (void)filer->writeString(kSourceFileGroup, impOf(this)->sourceFileName);
    (void)filer->writeString(kItemNameGroup, impOf(this)->itemName);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUnderlayDefinition::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbUnderlayDefinition"))
        return filer->filerStatus();
    KoString source;
    KoString item;
    while (!filer->atEndOfObject()) {
        resbuf group{};
        if (filer->readResBuf(&group) != Tarn::eOk)
            break;
        if (group.restype == kSourceFileGroup) {
            source = group.resval.rstring ? group.resval.rstring : u"";
        } else if (group.restype == kItemNameGroup) {
            item = group.resval.rstring ? group.resval.rstring : u"";
        } else {
            (void)filer->pushBackItem();
            filer->setError(Tarn::eInvalidResBuf, kodb::messageText(kodb::msg::ztxUnexpectedGroup),
                            static_cast<int>(group.restype));
            return Tarn::eInvalidZtxCode;
        }
    }
    if (source.isEmpty()) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::ztxMissingGroup),
                        static_cast<int>(kSourceFileGroup));
        return Tarn::eMissingZtxField;
    }
    (void)setSourceFileName(source.kwszPtr());
    (void)setItemName(item.kwszPtr());
    return filer->filerStatus();
}

// ---- the kinds

KoDbDgnDefinition::KoDbDgnDefinition() : KoDbUnderlayDefinition(new KoDbImpDgnDefinition(this)) {}

KoDbDgnDefinition::~KoDbDgnDefinition() = default;

// The document host serves a definition of the drawing of the current document; the plain host all others.
KoDbUnderlayHost* KoDbDgnDefinition::host() const
{
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    KoDbDatabase* drawing = database();
    if (services && services->tarnInternalServices() && !objectId().isNull() && drawing &&
        drawing == services->workingDatabase() && gDgnDocHost)
        return gDgnDocHost;
    return gDgnHost;
}

KoDbZpfDefinition::KoDbZpfDefinition() : KoDbUnderlayDefinition(new KoDbImpZpfDefinition(this)) {}

KoDbZpfDefinition::~KoDbZpfDefinition() = default;

std::int32_t KoDbZpfDefinition::isZPFx() const
{
    return static_cast<const KoDbImpZpfDefinition*>(imp())->isZPFx;
}

KoDbUnderlayHost* KoDbZpfDefinition::host() const
{
    return kodbGetCurrentZpfHost();
}

void KoDbImpZpfDefinition::sourceFileNameChanged()
{
    const std::u16string name = sourceFileName.kwszPtr();
    const std::size_t dot = name.rfind(u'.');
    if (dot == 0)
        return;
    const std::u16string extension = dot == std::u16string::npos ? name : name.substr(dot + 1);
    if (KoString(extension.substr(0, 4).c_str()).compareNoCase(u"ZPFx") == 0)
        isZPFx = 1;
}

KoDbPdfDefinition::KoDbPdfDefinition() : KoDbUnderlayDefinition(new KoDbImpPdfDefinition(this)) {}

KoDbPdfDefinition::~KoDbPdfDefinition() = default;

KoDbUnderlayHost* KoDbPdfDefinition::host() const
{
    return gPdfHost;
}
