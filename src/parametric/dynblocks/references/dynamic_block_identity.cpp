// The identity of a dynamic block definition: its GUID, its true name and the purge preventer that keeps it in a
// drawing through a round trip.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/platform/interop/guid.h>

#include "database/objects/xdata.h"
#include "parametric/dynblocks/actions/array_tags.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <string>

namespace {

constexpr const char16_t* kTrueNameApp = u"KoDbDynamicBlockTrueName";
constexpr const char16_t* kGuidApp = u"KoDbDynamicBlockGUID";
constexpr const char16_t* kPreventerKey = u"KoDbDynamicBlockRoundTripPurgePreventer";
// The key under which files of formats with short keys keep it.
constexpr const char16_t* kShortPreventerKey = u"KODBDYNAMICBLOCKROUNDTRIPP";
constexpr std::int16_t kGroupApplication = 1001;
constexpr std::int16_t kGroupText = 1000;

// Sets extended data of one text under the application, registering it first.
Tarn::ErrorStatus setTextXData(KoDbObject* object, const char16_t* application, const char16_t* text)
{
    resbuf* chain = koutBuildList(kGroupApplication, application, kGroupText, text, RTNONE);
    // Held from here on, so that a failed allocation while it is set loses nothing.
    const resbufPointer held(chain);
    const Tarn::ErrorStatus status = chain ? kodbApplyBagResult(object, chain) : Tarn::eOutOfMemory;
    return status;
}

bool hasXData(const KoDbObject* object, const char16_t* application)
{
    resbuf* chain = object->xData(application);
    const bool has = chain && chain->rbnext;
    (void)koutRelRb(chain);
    return has;
}

// The purge preventer that the object's extension dictionary keeps, under either key; null when there is none.
KoDbObjectId purgePreventerOf(const KoDbObject* object)
{
    if (!object || object->extensionDictionary().isNull())
        return KoDbObjectId::kNull;
    KoDbDictionary* extension = nullptr;
    if (kodbOpenKoDbObject(extension, object->extensionDictionary(), KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (extension->getAt(kPreventerKey, id) != Tarn::eOk && extension->getAt(kShortPreventerKey, id) != Tarn::eOk)
        id.setNull();
    (void)extension->close();
    KoDbDynamicBlockPurgePreventer* preventer = nullptr;
    if (id.isNull() || kodbOpenKoDbObject(preventer, id, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    (void)preventer->close();
    return id;
}

} // namespace

// Gives the record a purge preventer that names it, reusing one that it keeps.
Tarn::ErrorStatus kodb::dynblocks::writePurgePreventer(KoDbBlockTableRecord* block)
{
    if (!purgePreventerOf(block).isNull())
        return Tarn::eOk;
    if (block->extensionDictionary().isNull()) {
        const Tarn::ErrorStatus made = block->createExtensionDictionary();
        if (made != Tarn::eOk)
            return made;
    }
    KoDbDictionary* extension = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(extension, block->extensionDictionary(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbDynamicBlockPurgePreventer* preventer = nullptr;
    KoDbObjectId id;
    if (extension->getAt(kPreventerKey, id) == Tarn::eOk &&
        kodbOpenKoDbObject(preventer, id, KoDb::kForWrite) == Tarn::eNotThatKindOfClass) {
        // An entry of another class gives way.
        KoDbObject* entry = nullptr;
        if (extension->remove(kPreventerKey) == Tarn::eOk &&
            kodbOpenKoDbObject(entry, id, KoDb::kForWrite) == Tarn::eOk) {
            (void)entry->erase();
            (void)entry->close();
        }
    }
    if (!preventer) {
        auto* made = new KoDbDynamicBlockPurgePreventer;
        status = extension->setAt(kPreventerKey, made, id);
        if (status != Tarn::eOk) {
            delete made;
            (void)extension->close();
            return status;
        }
        preventer = made;
    }
    (void)extension->close();
    status = preventer->setBlockTableRecordId(block->objectId());
    (void)preventer->close();
    return status;
}

namespace {

bool isOrdinaryDefinition(const KoDbBlockTableRecord* block)
{
    if (!block->database() || block->objectId().isNull() || block->isLayout())
        return false;
    KoString name;
    if (block->getName(name) != Tarn::eOk)
        return false;
    return name.compareNoCase(kodbModelSpaceName) != 0 && name.compareNoCase(kodbPaperSpaceName) != 0;
}

} // namespace

namespace kodb::dynblocks {

bool hasRoundTripPurgePreventer(const KoDbObject* object)
{
    return !purgePreventerOf(object).isNull();
}

bool carriesDynamicBlockData(const KoDbBlockTableRecord* block)
{
    return hasXData(block, kGuidApp) || hasXData(block, kTrueNameApp) || hasRoundTripPurgePreventer(block);
}

Tarn::ErrorStatus clearDynamicBlockIdentity(KoDbBlockTableRecord* block)
{
    // Held until it is set, so that a failed allocation loses nothing.
    if (const resbufPointer alone(koutBuildList(kGroupApplication, kTrueNameApp, RTNONE)); alone.get())
        (void)block->setXData(alone.get());
    if (block->extensionDictionary().isNull())
        return Tarn::eOk;
    KoDbDictionary* extension = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(extension, block->extensionDictionary(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId removed;
    if (extension->remove(kPreventerKey, removed) == Tarn::eOk) {
        KoDbObject* gone = nullptr;
        if (kodbOpenKoDbObject(gone, removed, KoDb::kForWrite) == Tarn::eOk) {
            (void)gone->erase();
            (void)gone->close();
        }
    }
    (void)extension->close();
    return Tarn::eOk;
}

Tarn::ErrorStatus renewDynamicBlockIdentity(KoDbBlockTableRecord* block)
{
    kodb::platform::Guid guid;
    if (!kodb::platform::newGuid(guid))
        return Tarn::eOk;
    const std::u16string text = kodb::platform::guidToText(guid);
    return setTextXData(block, kGuidApp, text.c_str());
}

} // namespace kodb::dynblocks

// A definition whose graph changed is another dynamic block than the copies that other drawings hold of it: it
// gets a new identity, or loses it with its graph.
Tarn::ErrorStatus kodbiGraphPresenceChanged(KoDbObject* object, bool hasGraph)
{
    auto* block = KoDbBlockTableRecord::cast(object);
    if (!block || block->isA() != KoDbBlockTableRecord::desc() || !kodb::dynblocks::carriesDynamicBlockData(block))
        return Tarn::eOk;
    const bool wasRead = !block->isWriteEnabled();
    if (wasRead) {
        const Tarn::ErrorStatus upgraded = block->upgradeOpen();
        if (upgraded != Tarn::eOk)
            return upgraded;
    }
    const Tarn::ErrorStatus status = hasGraph ? kodb::dynblocks::renewDynamicBlockIdentity(block)
                                              : kodb::dynblocks::clearDynamicBlockIdentity(block);
    if (wasRead)
        (void)block->downgradeOpen();
    return status;
}

void kodbiKeepDynamicBlockTrueName(KoDbSymbolTableRecord* record)
{
    auto* block = KoDbBlockTableRecord::cast(record);
    // An anonymous definition's name is a number of the moment: its true name is the one it keeps. The name is
    // looked at as stored, whose first letter the shown one shares: the number of an anonymous name is its place in
    // the table, which a look through the whole table finds, and a read names every block.
    if (!block || block->isAnonymous() || block->recordImp()->name()[0] == u'*' || !block->database() ||
        block->objectId().isNull() || block->extensionDictionary().isNull() ||
        !KoDbEvalGraph::hasGraph(block, kodbEnhancedBlockKey))
        return;
    // A name that cannot be kept leaves the true name that the block had.
    (void)kodbiSetDynamicBlockTrueName(block);
}

bool kodbiSavesAsAnonymousRepresentation(const KoDbBlockTableRecord* block, bool fileFiler, std::int32_t version)
{
    // A format older than dynamic blocks cannot keep the definition as one: there its references' anonymous
    // representations stand for it, and the definition is kept out of the ordinary blocks by being anonymous too.
    if (!block || !fileFiler || version >= KoDb::kZsf2007 || block->isAnonymous() || !isOrdinaryDefinition(block))
        return false;
    return KoDbEvalGraph::hasGraph(block, kodbEnhancedBlockKey) && !kodb::dynblocks::hasRoundTripPurgePreventer(block);
}

Tarn::ErrorStatus kodbiCreateSmartBlockRoundTripData(KoDbBlockTableRecord* block)
{
    if (!block || !isOrdinaryDefinition(block))
        return Tarn::eOk;
    if (!KoDbEvalGraph::hasGraph(block, kodbEnhancedBlockKey) || block->isAnonymous())
        return Tarn::eWrongObjectType;
    KoString name;
    if (block->getName(name) == Tarn::eOk)
        (void)setTextXData(block, kTrueNameApp, name.kwszPtr());
    kodb::platform::Guid guid;
    if (kodb::platform::newGuid(guid)) {
        const std::u16string text = kodb::platform::guidToText(guid);
        (void)setTextXData(block, kGuidApp, text.c_str());
    }
    return kodb::dynblocks::writePurgePreventer(block);
}
