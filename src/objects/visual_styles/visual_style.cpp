/*
 * Implements the database visual style as a thin object over an implementation object that holds
 * its settings, type, description and flags. Setters of filed values first assert write access,
 * and getters read the implementation object directly, except that faceStyle() may first recover a
 * lighting quality that the file record had to cap. That quality lives in an extension record
 * beside the style, kept current by setFaceStyle() and copyFrom(). setType() loads its presets
 * through copyFrom(), setAttributes() passes on what copyTo() produces, and decomposeForSave()
 * leaves a marker in the extended data that decides which fields are later written and read.
 */
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/visual_styles/visual_style.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/visual_styles/visual_style_traits.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include <string_view>

#include "database/filers/exchange/shared_group_codes.h"
#include "objects/materials/extension_records.h"
#include "objects/visual_styles/visual_style_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbVisualStyle, KoDbObject, .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kAllEntityEdits | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"VISUALSTYLE", .appName = u"Plexibase Classes")

namespace {

// The code of the one item of the record that keeps a style's lighting quality.
constexpr std::int16_t kLightingQualityCode = 90;

// The result is writable even for a const style, which lets faceStyle() const store a recovered
// quality and clear its flag.
KoDbImpVisualStyle* impOf(const KoDbVisualStyle* style)
{
    return KoDbImpVisualStyle::of(style);
}

// The types whose styles users are not offered.
bool isInternalType(KoGiVisualStyle::Type type)
{
    // setType() stores the answer as the style's internal-use flag. Types not listed here, kCustom
    // among them, give false.
    switch (type) {
    case KoGiVisualStyle::kFlat:
    case KoGiVisualStyle::kFlatWithEdges:
    case KoGiVisualStyle::kGouraud:
    case KoGiVisualStyle::kGouraudWithEdges:
    case KoGiVisualStyle::kBasic:
    case KoGiVisualStyle::kDim:
    case KoGiVisualStyle::kBrighten:
    case KoGiVisualStyle::kThicken:
    case KoGiVisualStyle::kLinePattern:
    case KoGiVisualStyle::kFacePattern:
    case KoGiVisualStyle::kColorChange: return true;
    default: return false;
    }
}

// The quality kept beside the style; leaves the value alone when there is none or it is malformed.
void recoverLightingQuality(const KoDbVisualStyle& style, KoGiFaceStyle& face)
{
    // The first item is looked at only after a successful read, and the chain is released whether
    // or not it was usable.
    resbuf* chain = nullptr;
    if (kodb::readExtensionRecord(style, kodb::kLightingQualityKey, chain) == Tarn::eOk &&
        chain->restype == kLightingQualityCode)
        face.setLightingQuality(static_cast<std::uint32_t>(chain->resval.rlong));
    koutRelRb(chain);
}

// The kept quality follows every change of the face settings, so that a read never brings back an older one. A
// style without the record gets one only for a quality that its file record cannot hold.
void keepLightingQuality(KoDbVisualStyle& style, bool always)
{
    // A style without an object id is given no extension record; its quality lives in the settings
    // alone.
    if (style.objectId().isNull())
        return;
    // Taken from the settings directly, so that no recovery of an older quality runs in between.
    const std::uint32_t quality = KoDbImpVisualStyle::of(&style)->settings.faceStyle().lightingQuality();
    resbuf* kept = nullptr;
    const Tarn::ErrorStatus found = kodb::readExtensionRecord(style, kodb::kLightingQualityKey, kept);
    koutRelRb(kept);
    const bool present = found == Tarn::eOk || found == Tarn::eNullObjectPointer;
    // With always off and no record, a quality of 1 writes nothing and a quality of 3 creates the
    // record. If a record holding 5 exists, a new quality of 1 still replaces it.
    if (!always && !present && quality <= 2)
        return;
    resbuf* chain = koutBuildList(kLightingQualityCode, static_cast<std::int32_t>(quality), 0);
    if (chain)
        (void)kodb::writeExtensionRecord(style, kodb::kLightingQualityKey, *chain);
    koutRelRb(chain);
}

} // namespace

KoDbVisualStyle::KoDbVisualStyle() : KoDbObject(new KoDbImpVisualStyle(this)) {}

KoDbVisualStyle::~KoDbVisualStyle() = default;

const char16_t* KoDbVisualStyle::description() const
{
    return impOf(this)->description.kwszPtr();
}

Tarn::ErrorStatus KoDbVisualStyle::setDescription(const char16_t* description)
{
    assertWriteEnabled();
    // A null description is stored as an empty one.
    impOf(this)->description = description ? description : u"";
    return Tarn::eOk;
}

KoGiVisualStyle::Type KoDbVisualStyle::type() const
{
    return impOf(this)->type;
}

Tarn::ErrorStatus KoDbVisualStyle::setType(KoGiVisualStyle::Type type)
{
    assertWriteEnabled();
    KoDbImpVisualStyle* imp = impOf(this);
    imp->type = type;
    // A custom style keeps its present settings and internal-use flag; only the type changes.
    if (type == KoGiVisualStyle::kCustom)
        return Tarn::eOk;
    const KoGiVisualStyle preset(type);
    (void)copyFrom(&preset);
    // copyFrom() replaces the settings but not this flag, so it is set here: kDim turns it on, and
    // a type outside the internal list turns it off.
    imp->internalUseOnly = isInternalType(type);
    return Tarn::eOk;
}

const KoGiFaceStyle& KoDbVisualStyle::faceStyle() const
{
    KoDbImpVisualStyle* imp = impOf(this);
    // The recovery waits for the first access after a read and runs once; the flag is cleared even
    // when no usable record turns up, so later calls cost nothing extra.
    if (imp->lightingQualityReload) {
        // The file record caps the quality at 2, so only a 2 can stand for something higher. A
        // quality of 3 is filed as 2 and comes back as 3 here, while a filed 0 or 1 is taken as it
        // is.
        if (imp->settings.faceStyle().lightingQuality() == 2)
            recoverLightingQuality(*this, imp->settings.faceStyle());
        imp->lightingQualityReload = false;
    }
    return imp->settings.faceStyle();
}

void KoDbVisualStyle::setFaceStyle(const KoGiFaceStyle& style)
{
    assertWriteEnabled();
    KoDbImpVisualStyle* imp = impOf(this);
    imp->settings.setFaceStyle(style);
    // A recovery still pending from an earlier read must not replace the quality that was just
    // set.
    imp->lightingQualityReload = false;
    keepLightingQuality(*this, true);
}

const KoGiEdgeStyle& KoDbVisualStyle::edgeStyle() const
{
    return impOf(this)->settings.edgeStyle();
}

void KoDbVisualStyle::setEdgeStyle(const KoGiEdgeStyle& style)
{
    assertWriteEnabled();
    impOf(this)->settings.setEdgeStyle(style);
}

const KoGiDisplayStyle& KoDbVisualStyle::displayStyle() const
{
    return impOf(this)->settings.displayStyle();
}

Tarn::ErrorStatus KoDbVisualStyle::setDisplayStyle(const KoGiDisplayStyle& style)
{
    assertWriteEnabled();
    impOf(this)->settings.setDisplayStyle(style);
    return Tarn::eOk;
}

bool KoDbVisualStyle::isInternalUseOnly() const
{
    return impOf(this)->internalUseOnly;
}

void KoDbVisualStyle::setInternalUseOnly(bool internalUseOnly)
{
    assertWriteEnabled();
    impOf(this)->internalUseOnly = internalUseOnly;
}

Tarn::ErrorStatus KoDbVisualStyle::copyTo(KoGiVisualStyle* target) const
{
    if (!target)
        return Tarn::eInvalidInput;
    target->configureForType(KoGiVisualStyle::kFacePattern); // the value-class defaults
    // Going through faceStyle() makes sure the copy gets the recovered quality, not the capped
    // one.
    target->setFaceStyle(faceStyle());
    target->setEdgeStyle(edgeStyle());
    target->setDisplayStyle(displayStyle());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbVisualStyle::copyFrom(const KoGiVisualStyle* source)
{
    if (!source)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpVisualStyle* imp = impOf(this);
    imp->settings = KoGiVisualStyle();
    imp->settings = *source;
    imp->lightingQualityReload = false;
    // Unlike setFaceStyle(), this adds no record for a quality of 2 or less, so loading a preset
    // with such a quality leaves a style without a record as it was.
    keepLightingQuality(*this, false);
    return Tarn::eOk;
}

double KoDbVisualStyle::reservedReal() const
{
    return impOf(this)->reservedReal;
}

void KoDbVisualStyle::setReservedReal(double value)
{
    assertWriteEnabled();
    impOf(this)->reservedReal = value;
}

KoGiDrawable* KoDbVisualStyle::drawable()
{
    return this;
}

KoGsNode* KoDbVisualStyle::gsNode() const
{
    return impOf(this)->graphicsNode;
}

void KoDbVisualStyle::setGsNode(KoGsNode* node)
{
    // No write access is asserted here, unlike in the other setters: the node is a plain pointer
    // that the filing methods do not store.
    impOf(this)->graphicsNode = node;
}

std::uint32_t KoDbVisualStyle::setAttributes(KoGiDrawableTraits* traits)
{
    auto* styleTraits = KoGiVisualStyleTraits::cast(traits);
    if (!styleTraits)
        return 16;
    // The traits receive a local copy with the lighting quality already recovered.
    KoGiVisualStyle settings;
    (void)copyTo(&settings);
    styleTraits->setVisualStyle(settings);
    return 0;
}

Tarn::ErrorStatus KoDbVisualStyle::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                               bool isPrimary) const
{
    // Only a mapping that merges dictionary entries needs the special clone; others take the base
    // class's path.
    if (!kodbMergesDictionaryEntries(idMap))
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    KoDbDictionaryEntryMerge rules;
    rules.bindPrefix = kodbXrefBindPrefix(database());
    return kodbWblockCloneDictionaryEntry(*this, owner, clone, idMap, isPrimary, rules);
}

Tarn::ErrorStatus KoDbVisualStyle::subErase(bool erasing)
{
    // This comes before the test of the erasing flag, so a style of a preset type can be neither
    // erased nor brought back. Only the error code depends on whether an undo is running.
    if (type() != KoGiVisualStyle::kCustom)
        return isUndoing() ? Tarn::eCannotBeErasedByCaller : Tarn::eVSIsPredefined;
    // A style that the document shows stays; bringing one back is always allowed.
    if (erasing) {
        // Without current globals the in-use test is skipped and the base class decides.
        const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
        if (globals && globals->isVisualStyleInUse(objectId()))
            return Tarn::eCannotBeErasedByCaller;
    }
    return KoDbObject::subErase(erasing);
}

KoDbObject* KoDbVisualStyle::decomposeForSave(KoDb::KoDbZsfVersion, KoDbObjectId& replaceId, bool& exchangeXData)
{
    // A null id and a null return value mean that no other object takes the style's place in the
    // save; the style itself is filed, with the marker added.
    replaceId.setNull();
    exchangeXData = false;
    // The older format's readers tell the record's layout by a marker in the style's own extended data; it is
    // appended once, inside the save's transaction, which takes it away again afterwards.
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    resbufPointer held(xData(kodb::kProductApplication));
    resbuf* data = held.get();
    bool marked = false;
    resbuf* last = data;
    for (resbuf* item = data; item; item = item->rbnext) {
        marked = marked || (item->restype == kodb::ztx::kXDataString && item->resval.rstring &&
                            std::u16string_view(item->resval.rstring) == kodb::kSavedByObjectVersionMarker);
        last = item;
    }
    if (!marked) {
        // The marker is a string followed by a 16-bit zero. A chain of application name and one
        // string thus grows from two items to four.
        resbuf* marker = koutBuildList(kodb::ztx::kXDataString, kodb::kSavedByObjectVersionMarker,
                                       kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(0), 0);
        // A style without extended data for this application needs the application name first, as
        // the head of a new chain.
        if (!data) {
            held.reset(koutBuildList(kodb::ztx::kXDataAppName, kodb::kProductApplication, 0));
            data = held.get();
            last = data;
        }
        if (data && marker && last) {
            // From here the marker belongs to the held chain; clearing the pointer keeps the
            // release below from freeing it a second time.
            last->rbnext = marker;
            marker = nullptr;
            (void)setXData(data);
        }
        koutRelRb(marker);
    }
    return nullptr;
}

namespace kodb {

bool isAnonymousVisualStyle(KoDbObjectId id)
{
    KoDbDatabase* database = id.database();
    if (!database)
        return false;
    KoDbDictionary* styles = nullptr;
    if (database->getVisualStyleDictionary(styles, KoDb::kForRead) != Tarn::eOk)
        return false;
    // A style is anonymous when its dictionary key starts with an asterisk, so a key such as *A1
    // counts. An empty key or an id that the dictionary does not list gives false.
    KoString key;
    const bool listed = styles->has(id) && styles->nameAt(id, key) == Tarn::eOk;
    (void)styles->close();
    return listed && key.length() > 0 && key.kwszPtr()[0] == u'*';
}

} // namespace kodb
