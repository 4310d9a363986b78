/*
 * Carries a table style's cell styles, and a copy of its linked template, through a save and back.
 * On the way out kodbKeepTableStyleCellStyles stores both as objects under two keys of the style's
 * extension dictionary; on the way in kodbRestoreTableStyleCellStyles takes them out again, moves
 * the cell styles into the style and erases the map. In between, the map writes and reads itself
 * through the binary and text filers, leaving the fields of a cell to KoCellStyle. Its state is
 * one table keyed by id that owns its cells, so copying makes new cells and moving empties the
 * map.
 */
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/tables/data/table_template.h>
#include <kodb/tables/styles/cell_style_map.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/tables/styles/table_style.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "tables/styles/table_style_imp.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbCellStyleMap, KoDbObject, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 1,
                         .proxyFlags = KoDbProxyFlags::kCloningAllowed | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"CELLSTYLEMAP", .appName = u"Plexibase Classes")

/// The state of a KoDbCellStyleMap.
class KoDbImpCellStyleMap : public KoDbImpObject
{
public:
    explicit KoDbImpCellStyleMap(KoDbCellStyleMap* owner) : KoDbImpObject(owner) {}

    static KoDbImpCellStyleMap* of(const KoDbCellStyleMap* map)
    {
        // The cast is unchecked: it relies on the constructor below giving the map a
        // KoDbImpCellStyleMap.
        return static_cast<KoDbImpCellStyleMap*>(map->imp());
    }

    // Keyed by cell style id and owned here; the ordered map makes both writers put cells out in
    // ascending id order. An entry must not stay null, since the writers and moveInto dereference
    // them.
    std::map<std::int32_t, std::unique_ptr<KoCellStyle>> cellStyles;
};

namespace {

// The groups of the "KoDbCellStyleMap" subclass: the count, then each cell style after its marker.
enum Group : std::int16_t {
    kGroupCount = 90,
    kGroupCellStyleMarker = 300, // "CELLSTYLE"
};

// The extension dictionary keys under which a save keeps what the file's table style record has no room for.
constexpr const char16_t* kCellStyleMapKey = u"TARN_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP";
constexpr const char16_t* kTemplateKey = u"TARN_ROUNDTRIP_2008_TABLESTYLE_TEMPLATE";

// The release from which saved cell styles are whole: format 27, maintenance 15.
constexpr std::int32_t kFirstWholeCellStylesMaintenance = 15;

bool savedWhole(const KoDbDatabase& database)
{
    const KoDb::KoDbZsfVersion version = database.originalFileSavedByVersion();
    // A later format passes whatever its maintenance number; within kZsf2010 itself maintenance 14
    // answers false and 15 true.
    return version > KoDb::kZsf2010 || (version == KoDb::kZsf2010 && database.originalFileSavedByMaintenanceVersion() >=
                                                                         kFirstWholeCellStylesMaintenance);
}

// What a release before that kept of a standard cell style: each grid line's style, linetype and double-line
// spacing, and the four cell margins.
void mergeStandard(KoCellStyle& target, const KoCellStyle& saved)
{
    for (const std::uint32_t type :
         {KoDb::kHorzTop, KoDb::kHorzInside, KoDb::kHorzBottom, KoDb::kVertLeft, KoDb::kVertInside, KoDb::kVertRight}) {
        KoGridProperty grid;
        // The mask limits the transfer to these three properties, so the target's line colour,
        // weight and visibility are not asked for here.
        grid.propertyMask = KoDb::kGridPropLineStyle | KoDb::kGridPropLinetype | KoDb::kGridPropDoubleLineSpacing;
        (void)saved.getGridProperty(type, grid);
        (void)target.setGridProperty(type, grid);
    }
    for (const std::uint32_t kind :
         {KoDb::kCellMarginTop, KoDb::kCellMarginLeft, KoDb::kCellMarginBottom, KoDb::kCellMarginRight})
        (void)target.setMargin(kind, saved.margin(kind));
    (void)target.setContentLayout(saved.contentLayout());
}

} // namespace

KoDbCellStyleMap::KoDbCellStyleMap() : KoDbObject(new KoDbImpCellStyleMap(this)) {}

KoDbCellStyleMap::~KoDbCellStyleMap() = default;

int KoDbCellStyleMap::numCellStyles() const
{
    return static_cast<int>(KoDbImpCellStyleMap::of(this)->cellStyles.size());
}

// The old entries go before the source is checked, so a null style or one without cell styles
// leaves the map empty as well as answering eInvalidInput.
Tarn::ErrorStatus KoDbCellStyleMap::copyFrom(const KoDbTableStyle* style)
{
    assertWriteEnabled();
    KoDbImpCellStyleMap* imp = KoDbImpCellStyleMap::of(this);
    imp->cellStyles.clear();
    if (!style || KoDbImpTableStyle::of(style)->cellStyles.empty())
        return Tarn::eInvalidInput;
    imp->cellStyles = kodb::copyCellStyles(KoDbImpTableStyle::of(style)->cellStyles);
    return Tarn::eOk;
}

// Both objects must be open for write. Cells change owner rather than being copied, so a second
// call finds an empty map and moves nothing.
Tarn::ErrorStatus KoDbCellStyleMap::moveInto(KoDbTableStyle* style)
{
    if (!style)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    style->assertWriteEnabled();
    KoDbImpCellStyleMap* imp = KoDbImpCellStyleMap::of(this);
    KoDbImpTableStyle* target = KoDbImpTableStyle::of(style);
    const KoDbDatabase* database = style->database();
    // Without a database there is no saving release to ask, so the cells count as whole.
    const bool whole = !database || savedWhole(*database);
    for (auto& [id, cell] : imp->cellStyles) {
        // From an older save, styles 1 to 3 are merged into the ones the target already has, so
        // what the old release did not keep survives there; with no such target style the saved
        // one is dropped. Other ids are moved over even then.
        if (!whole && id >= 1 && id <= 3) {
            if (auto found = target->cellStyles.find(id); found != target->cellStyles.end())
                mergeStandard(*found->second, *cell);
            continue;
        }
        // The map key decides the id, and a target style already under that id is replaced.
        cell->setId(id);
        target->cellStyles[id] = std::move(cell);
        // Keeps the next free id above the ids moved in: with 101 next, moving 104 gives 105,
        // while moving 4 changes nothing.
        if (id >= target->nextCellStyleId)
            target->nextCellStyleId = id + 1;
    }
    // Moved entries are left as null pointers, which a later write would dereference, so they must
    // not stay.
    imp->cellStyles.clear();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCellStyleMap::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpCellStyleMap* imp = KoDbImpCellStyleMap::of(this);
    (void)filer->writeInt32(static_cast<std::int32_t>(imp->cellStyles.size()));
    // The count above must match the cells that follow, as zsfInFields has no other sign of where
    // the list ends.
    for (const auto& [id, cell] : imp->cellStyles)
        (void)cell->zsfOutFields(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbCellStyleMap::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpCellStyleMap* imp = KoDbImpCellStyleMap::of(this);
    imp->cellStyles.clear();
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    for (std::int32_t n = 0; n < count && filer->filerStatus() == Tarn::eOk; ++n) {
        auto cell = std::make_unique<KoCellStyle>();
        // The id is known only after the read, so the key is taken then; a repeated id replaces
        // the earlier cell. A cell that fails to read is left out.
        if (cell->zsfInFields(filer) == Tarn::eOk)
            imp->cellStyles[cell->id()] = std::move(cell);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbCellStyleMap::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (KoDbObject::ztxOutFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    const KoDbImpCellStyleMap* imp = KoDbImpCellStyleMap::of(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbCellStyleMap");
    (void)filer->writeInt32(kGroupCount, static_cast<std::int32_t>(imp->cellStyles.size()));
    // Each cell is announced by its own marker, and ztxInFields goes by these markers and skips
    // the count.
    for (const auto& [id, cell] : imp->cellStyles) {
        (void)filer->writeString(kGroupCellStyleMarker, u"CELLSTYLE");
        (void)cell->ztxOutFields(filer);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbCellStyleMap::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // When the subclass data is not next, the map keeps the entries it had.
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbCellStyleMap"))
        return filer->filerStatus();
    KoDbImpCellStyleMap* imp = KoDbImpCellStyleMap::of(this);
    imp->cellStyles.clear();
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype == kGroupCount)
            continue;
        if (item.restype != kGroupCellStyleMarker) {
            (void)filer->pushBackItem();
            break;
        }
        auto cell = std::make_unique<KoCellStyle>();
        // A failed cell ends the read at once; cells read before it stay in the map.
        if (const Tarn::ErrorStatus status = cell->ztxInFields(filer); status != Tarn::eOk)
            return status;
        imp->cellStyles[cell->id()] = std::move(cell);
    }
    return Tarn::eOk;
}

// Needs a style that belongs to a database. Failure to open the style or its dictionary is
// answered to the caller; failure to keep the map or the template is not, so eOk does not prove
// that either was stored.
Tarn::ErrorStatus kodbKeepTableStyleCellStyles(KoDbTableStyle* style)
{
    if (!style || !style->database())
        return Tarn::eNoDatabase;
    // A style already open for write counts as success, and so does an existing dictionary below.
    if (const Tarn::ErrorStatus status = style->upgradeOpen(); status != Tarn::eOk && status != Tarn::eWasOpenForWrite)
        return status;
    if (const Tarn::ErrorStatus status = style->createExtensionDictionary();
        status != Tarn::eOk && status != Tarn::eAlreadyInDb)
        return status;
    KoDbObjectPointer<KoDbDictionary> dictionary(style->extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    // A style kept already in this save keeps one map, brought up to date: a second keep adds no object.
    KoDbObjectId kept;
    if (dictionary->getAt(kCellStyleMapKey, kept) == Tarn::eOk) {
        KoDbObjectPointer<KoDbCellStyleMap> map(kept, KoDb::kForWrite);
        if (map.status() == Tarn::eOk)
            (void)map->copyFrom(style);
    } else {
        auto* map = new KoDbCellStyleMap;
        KoDbObjectId id;
        // The order matters: a map whose copyFrom failed is not entered in the dictionary. Until
        // setAt succeeds this function owns the map and must delete it; afterwards the map belongs
        // to the database and is closed instead.
        if (map->copyFrom(style) != Tarn::eOk || dictionary->setAt(kCellStyleMapKey, map, id) != Tarn::eOk) {
            delete map;
        } else {
            (void)map->close();
        }
    }
    // A linked table template travels as a copy of its own under the template key.
    const KoDbObjectId linked = style->getTemplate();
    if (linked.isNull())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbTableTemplate> original(linked, KoDb::kForRead);
    if (original.status() != Tarn::eOk)
        return Tarn::eOk;
    KoDbObjectId keptTemplate;
    if (dictionary->getAt(kTemplateKey, keptTemplate) == Tarn::eOk) {
        KoDbObjectPointer<KoDbTableTemplate> copy(keptTemplate, KoDb::kForWrite);
        if (copy.status() == Tarn::eOk)
            (void)copy->copyFrom(original.object(), KoDb::kTableCopyNone);
        return Tarn::eOk;
    }
    auto* copy = new KoDbTableTemplate;
    KoDbObjectId id;
    if (copy->copyFrom(original.object(), KoDb::kTableCopyNone) != Tarn::eOk ||
        dictionary->setAt(kTemplateKey, copy, id) != Tarn::eOk) {
        delete copy;
        return Tarn::eOk;
    }
    (void)copy->close();
    return Tarn::eOk;
}

namespace {

// An exchange file of a format before 2000 keeps no long key: the map comes back under the short key that the save
// gave it (the key's first characters, with a count when those were taken). Maps under such keys are taken out;
// the one made last, by the save that wrote the file, is answered, and any left by earlier round trips goes.
KoDbObjectId takeShortKeyedMap(KoDbDictionary& dictionary)
{
    const std::u16string base = kodb::shortNamesOf({kCellStyleMapKey}).front();
    // Names are gathered first and removed after the walk, so the dictionary does not change under
    // its iterator.
    std::vector<std::u16string> keys;
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary.newIterator());
    for (; entries && !entries->done(); entries->next())
        if (entries->name() && std::u16string(entries->name()).starts_with(base) &&
            entries->objectId().objectClass() == KoDbCellStyleMap::desc())
            keys.emplace_back(entries->name());
    KoDbObjectId newest;
    std::vector<KoDbObjectId> older;
    for (const std::u16string& key : keys) {
        KoDbObjectId id;
        if (dictionary.remove(key.c_str(), id) != Tarn::eOk || id.isNull())
            continue;
        // The larger handle counts as the later one. With handles 0x2A, 0x31 and 0x2F in turn,
        // 0x2A is held first, 0x31 displaces it into older, and 0x2F goes to older, so 0x31 is
        // answered.
        if (!newest.isNull() && newest.handle().value() > id.handle().value()) {
            older.push_back(id);
            continue;
        }
        if (!newest.isNull())
            older.push_back(newest);
        newest = id;
    }
    for (const KoDbObjectId id : older) {
        KoDbObjectPointer<KoDbCellStyleMap> map(id, KoDb::kForWrite);
        if (map.status() == Tarn::eOk)
            (void)map->erase();
    }
    return newest;
}

} // namespace

Tarn::ErrorStatus kodbRestoreTableStyleCellStyles(KoDbTableStyle* style)
{
    if (!style || !style->database())
        return Tarn::eNoDatabase;
    // No extension dictionary means that nothing was kept, which counts as success.
    if (style->extensionDictionary().isNull())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbDictionary> dictionary(style->extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId mapId;
    KoDbObjectId templateId;
    (void)dictionary->remove(kCellStyleMapKey, mapId);
    (void)dictionary->remove(kTemplateKey, templateId);
    if (mapId.isNull())
        mapId = takeShortKeyedMap(*dictionary);
    if (!mapId.isNull()) {
        KoDbObjectPointer<KoDbCellStyleMap> map(mapId, KoDb::kForWrite);
        if (map.status() != Tarn::eOk)
            return map.status();
        if (const Tarn::ErrorStatus status = style->upgradeOpen();
            status != Tarn::eOk && status != Tarn::eWasOpenForWrite)
            return status;
        (void)map->moveInto(style);
        (void)map->erase();
    }
    // A kept template comes back as the style's template, owned by it, its formats inheriting again.
    if (templateId.isNull())
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = style->upgradeOpen(); status != Tarn::eOk && status != Tarn::eWasOpenForWrite)
        return status;
    const KoDbObjectId linked = style->getTemplate();
    // A linked template that still opens is left in place. One that does not open is dropped,
    // which lets the kept copy take its place below.
    if (linked.isValid() && linked != templateId) {
        KoDbObjectPointer<KoDbTableTemplate> stale(linked, KoDb::kForWrite);
        if (stale.status() != Tarn::eOk)
            (void)style->removeTemplate();
    }
    if (style->getTemplate().isNull())
        return style->setTemplate(templateId, 0);
    // The style has a template already, so the kept copy, now out of the dictionary, is erased
    // rather than left without an owner.
    KoDbObjectPointer<KoDbTableTemplate> unused(templateId, KoDb::kForWrite);
    if (unused.status() == Tarn::eOk)
        (void)unused->erase();
    return Tarn::eOk;
}
