// The manifest of a drawing: a count of what it holds, for a host that describes drawings.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/attachments/underlays/underlay_definition.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/summary_info.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/operations/manifest/manifest_info.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/tables/data/data_link.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/proxies/class_map.h"
#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>

// Fills a manifest with counts by walking the drawing's handle table once and sorting each
// resident object by its class number or its class ancestry. kodbGenerateManifestInfo sets the
// file facts and the fingerprint first, then hands each object that passes the owner test to
// countObject. That function counts the simple cases itself, sends blocks, tables and multiline
// text to helpers, and leaves the remainder to kindOf. Block records also walk their own entities
// through kindOf. The host's entity-list function sits in a file-level variable, because
// isThreeDimensional is reached too deep in the calls to be handed it.
KoDbManifestInfo::KoDbManifestInfo() = default;

KoDbManifestInfo::~KoDbManifestInfo()
{
    // The buffer was filled by getFingerprintGuid and belongs to this object, so it goes back
    // through koutDelBuffer.
    void* owned = fingerprint;
    if (owned)
        koutDelBuffer(owned);
}

namespace {

// Thread rule: the host's entity-list function, written by each call of kodbGenerateManifestInfo on the thread
// that holds the drawing; nothing else reads it.
KoDbManifestEntityListFunction gEntityList = nullptr;

// The fixed numbers of the built-in classes that the count tells apart.
enum ClassNumber : std::int32_t {
    kText = 1,
    kAttribute = 2,
    kAttributeDefinition = 3,
    kInsert = 7,
    kMInsert = 8,
    // Both ends belong to the range: countObject treats 20 through 26 as dimensions.
    kFirstDimension = 20,
    kLastDimension = 26,
    kMText = 44,
    kLeader = 45,
    kBlockRecord = 49,
    kLayer = 51,
    kTextStyle = 53,
    kDimStyle = 69,
    kProxyEntity = 498,
};

// What an object is, for the count.
enum Kind : std::int32_t {
    // The underlying type is fixed, so kindOf may also return a value that has no name here, such
    // as 5. Each user must therefore let unknown values fall through, as the default case in
    // countObject does.
    kNoKind = 0,
    kCustom = 1,
    kFlat = 2,
    kSolid = 3,
    kAnnotation = 4,
    kReferenceOfXref = 7,
    kRasterDefinition = 8,
    kImage = 9,
    kBlockAction = 10,
};

// Compares names up the parent chain, the class itself included, so it needs no class descriptor
// for the ancestor. The match is exact, case included, and a class without a name is passed over.
bool derivesFromNamed(const KoRxClass* cls, std::u16string_view name)
{
    for (; cls; cls = cls->parentClass())
        if (cls->name() && name == cls->name())
            return true;
    return false;
}

bool isOneOf(std::int32_t number, std::initializer_list<std::int32_t> numbers)
{
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// A flat entity lies out of the XY plane by its thickness, or by the extrusion direction that the host's entity
// list gives.
bool isThreeDimensional(KoDbObjectId id)
{
    // An entity that can't be opened for reading is reported as flat.
    const KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
    if (entity.status() != Tarn::eOk)
        return false;
    // The thickness is read from the entity's own exchange output: group 39 holds it, and any
    // value other than zero, NaN included, makes the entity solid.
    BagOutFiler filer;
    (void)entity->ztxOutFields(&filer);
    resbuf* list = filer.getResBufChain();
    bool raised = false;
    for (const resbuf* node = list; node && !raised; node = node->rbnext)
        if (node->restype == 39)
            raised = node->resval.rreal != 0.0 || std::isnan(node->resval.rreal);
    // The chain is released before either return below; only the flag outlives it.
    koutRelRb(list);
    // Without a host function thickness alone decides, and a thick entity never costs a call to
    // the host.
    if (raised || !gEntityList)
        return raised;
    std::int64_t name[2] = {};
    if (kodbGetKdsName(name, id) != Tarn::eOk)
        return false;
    resbuf* given = gEntityList(name);
    const double tolerance = KoGeContext::gTol.equalPoint();
    bool tilted = false;
    // Group 210 is the extrusion direction, and flat means (0, 0, 1) within the tolerance. A
    // direction of (0, 0, -1) differs by 2 in z, so a mirrored entity counts as three-dimensional.
    // A list without a 210 leaves the entity flat.
    for (const resbuf* node = given; node && !tilted; node = node->rbnext)
        if (node->restype == 210)
            tilted = std::fabs(node->resval.rpoint[0]) > tolerance || std::fabs(node->resval.rpoint[1]) > tolerance ||
                     std::fabs(node->resval.rpoint[2] - 1.0) > tolerance;
    // The list returned by the host is released here, so the host must build a new one for each
    // call.
    koutRelRb(given);
    return tilted;
}

bool isXrefBlock(KoDbObjectId blockId)
{
    const KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    return block.status() == Tarn::eOk && block->isFromExternalReference();
}

// Decides by fixed number first and by ancestry only for what the numbers leave open, so the order
// of the tests matters. An entity that no test recognises ends as kCustom; an object that isn't an
// entity gives kNoKind, apart from the raster definition.
Kind kindOf(const KoDbObject& object, std::int32_t number)
{
    const KoRxClass* cls = object.isA();
    if (!cls->isDerivedFrom(KoDbObject::desc()))
        return kNoKind;
    // Every number in this list that has no counter of its own is repeated in countObject, so a
    // change to one list needs a look at the other.
    if (isOneOf(number, {1, 2, 3, 20, 21, 22, 23, 24, 25, 26, 33, 40, 41, 43, 44, 45, 46, 78}))
        return kAnnotation;
    if ((number >= 4 && number <= 6) || (number >= 10 && number <= 14) || number == 34 || number == 42 ||
        (number >= 48 && number <= 57) || (number >= 60 && number <= 73) || number == 76 ||
        (number >= 79 && number <= 82) || number == 499)
        return kNoKind;
    if (number == 74 || number == 75)
        return static_cast<Kind>(7);
    if (isOneOf(number, {16, 29, 30, 38, 39}))
        return kSolid;
    if (number == kProxyEntity)
        return kCustom;
    if (number == kInsert || number == kMInsert) {
        const auto* reference = KoDbBlockReference::cast(&object);
        // A reference to an ordinary block gets the unnamed value 5, which neither countObject nor
        // countBlock adds to a total.
        return reference && isXrefBlock(reference->blockTableRecord()) ? kReferenceOfXref : static_cast<Kind>(5);
    }
    // Only these numbers depend on the geometry of the single object; the test opens the entity
    // and may call the host, so it is kept to them.
    if (isOneOf(number, {15, 17, 18, 19, 27, 28, 31, 32, 35, 36, 37, 47, 77}))
        return isThreeDimensional(object.objectId()) ? kSolid : kFlat;
    // From here on the object is an entity, which is what lets the last line call anything unknown
    // custom.
    if (!cls->isDerivedFrom(KoDbEntity::desc()))
        return cls->name() && std::u16string_view(cls->name()) == u"KoDbRasterImageDef" ? kRasterDefinition : kNoKind;
    if (derivesFromNamed(cls, u"KoDbImage"))
        return kImage;
    if (derivesFromNamed(cls, u"KoDbBlockActionEntity"))
        return kBlockAction;
    if (cls->isDerivedFrom(KoDbDimension::desc()) || derivesFromNamed(cls, u"KoDbTable"))
        return kAnnotation;
    if (derivesFromNamed(cls, u"KoDbZpfReference") || derivesFromNamed(cls, u"KoDbDgnReference"))
        return kNoKind;
    if (derivesFromNamed(cls, u"KoDbSection"))
        return kSolid;
    const std::u16string_view name = cls->name() ? cls->name() : u"";
    if (name == u"KoDbArcAlignedText" || name == u"RText")
        return kAnnotation;
    if (name == u"KoDbPlant")
        return kSolid;
    if (name == u"KoDbLight" || name == u"KoDbCamera")
        return kNoKind;
    return kCustom;
}

// A path names its place from a server, a drive, or (on this system) the root; any other is relative.
void classifyPath(KoDbManifestInfo& info, std::u16string_view path)
{
    // A colon anywhere makes the path absolute, so a drive path such as C:\plans\a counts as
    // absolute even where the platform's own test says no, while plans/a is relative.
    if (path.empty())
        ++info.filesWithoutPath;
    else if (kodb::platform::isAbsolutePath(path) || path.find(u':') != std::u16string_view::npos)
        ++info.absoluteFilePaths;
    else
        ++info.relativeFilePaths;
}

// A table counts its size towards the largest, and as linked when one of its cells is.
void countTable(KoDbManifestInfo& info, KoDbObjectId id)
{
    const KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return;
    const std::int32_t rows = table->numRows();
    const std::int32_t columns = table->numColumns();
    // Rows and columns are maximised separately and may come from different tables: one of 3 by 10
    // and one of 8 by 2 give 8 rows and 10 columns.
    info.mostTableRows = std::max(info.mostTableRows, rows);
    info.mostTableColumns = std::max(info.mostTableColumns, columns);
    for (std::int32_t row = 0; row < rows; ++row)
        for (std::int32_t column = 0; column < columns; ++column)
            if (table->isLinked(row, column)) {
                // Leaving at the first linked cell keeps a table from being counted more than
                // once.
                ++info.linkedTables;
                return;
            }
}

bool countable(const KoDbStub* stub)
{
    // Looks only at the stub and loads nothing. The null test must come first, as the others read
    // through the pointer.
    return stub && stub->residentObject() && !stub->hasFlag(KoDbStub::kLeftOnDisk) && !stub->isForwarding() &&
           !stub->isErased();
}

// The block rule: layouts, references attached and overlaid, and ordinary blocks with their references and the
// solids and actions they hold.
Tarn::ErrorStatus countBlock(KoDbManifestInfo& info, KoDbObjectId id)
{
    const KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return Tarn::eOk;
    KoArray<KoDbObjectId> references;
    (void)block->getBlockReferenceIds(references);
    // Dependent and anonymous records leave before any counter is touched, so their references add
    // nothing to blockInstances.
    if (block->isDependent() || block->isAnonymous())
        return Tarn::eOk;
    const std::int32_t count = references.length();
    if (block->isLayout()) {
        ++info.layouts;
        return Tarn::eOk;
    }
    if (block->isFromExternalReference()) {
        ++info.externalReferences;
        // References to an external drawing go into both totals, so blockInstances includes
        // externalReferenceInstances.
        info.externalReferenceInstances += count;
        info.blockInstances += count;
        ++(block->isFromOverlayReference() ? info.overlaidXrefs : info.attachedXrefs);
        classifyPath(info, block->pathName());
        return Tarn::eOk;
    }
    info.blockInstances += count;
    KoDbManifestInfo::BlockRecord record;
    // The fingerprint must already be in info, which is why the caller fetches it before the walk.
    record.fingerprint = info.fingerprint;
    record.references = count;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbBlockTableRecordIterator* walk = nullptr;
    status = block->newIterator(walk);
    // An entity that can't be reached is passed over and the rest still count. If no iterator was
    // made, the loop doesn't run and the block is recorded with zero solids and actions.
    for (; walk && !walk->done(); walk->step()) {
        KoDbObjectId entity;
        if ((status = walk->getEntityId(entity)) != Tarn::eOk)
            continue;
        KoDbObject* object = nullptr;
        if (entity.stub()->getObject(object) != Tarn::eOk || !object)
            continue;
        // Class numbers belong to a database, so the map is taken from the one that owns the
        // block.
        const std::int32_t number = kodb::classMapOf(*block->database()).getIDfor(object->isA());
        const Kind kind = kindOf(*object, number);
        if (kind == kSolid)
            ++record.solidEntities;
        else if (kind == kBlockAction)
            ++record.actionEntities;
    }
    // The iterator belongs to this function; deleting a null one does nothing.
    delete walk;
    info.blockRecords.append(record);
    ++(KoDbDynBlockTableRecord(id).isDynamicBlock() ? info.dynamicBlocks : info.blocks);
    const char16_t* name = nullptr;
    (void)block->getName(name);
    // A name holding $0$ anywhere, such as WALL$0$DOOR, is left out, while a block whose name
    // can't be read counts as plainly named.
    if (!name || std::u16string_view(name).find(u"$0$") == std::u16string_view::npos)
        ++info.plainlyNamedBlocks;
    return status;
}

void countMText(KoDbManifestInfo& info, KoDbObjectId id)
{
    const KoDbObjectPointer<KoDbMText> text(id, KoDb::kForRead);
    if (text.status() != Tarn::eOk)
        return;
    std::int32_t columns = 0;
    // The column counts of all texts are summed, whereas the length below keeps only the largest.
    if (text->getColumnCount(columns) == Tarn::eOk)
        info.multilineTextColumns += columns;
    char16_t* contents = text->contents();
    if (contents) {
        // Length is in UTF-16 units, so a character outside the basic plane counts as two.
        info.longestMultilineText =
            std::max(info.longestMultilineText, static_cast<std::int32_t>(std::u16string_view(contents).size()));
        // The contents are a copy owned by the caller, released with delete[] and not with
        // koutDelBuffer.
        delete[] contents;
    }
}

// The count of one object by its class number, then by what it derives from.
Tarn::ErrorStatus countObject(KoDbManifestInfo& info, const KoDbObject& object, std::int32_t number)
{
    const KoDbObjectId id = object.objectId();
    switch (number) {
    case kText:
        ++info.texts;
        ++info.annotation;
        return Tarn::eOk;
    case kAttribute:
        ++info.attributes;
        ++info.annotation;
        return Tarn::eOk;
    case kAttributeDefinition:
        ++info.attributeDefinitions;
        ++info.annotation;
        return Tarn::eOk;
    case kMText:
        ++info.multilineTexts;
        ++info.annotation;
        countMText(info, id);
        return Tarn::eOk;
    case kLeader:
        ++info.leaders;
        ++info.annotation;
        return Tarn::eOk;
    case kInsert:
    // Nothing is added for an insert, because countBlock takes the references from the block
    // record; counting here too would double them.
    case kMInsert: return Tarn::eOk;
    case kBlockRecord: return countBlock(info, id);
    case kLayer: {
        const auto* layer = KoDbLayerTableRecord::cast(&object);
        const char16_t* name = nullptr;
        // Layers from external references and those whose name starts with an asterisk are left
        // out; a layer whose name can't be read still counts.
        if (layer && !layer->isDependent() && !(layer->getName(name) == Tarn::eOk && name && name[0] == u'*'))
            ++info.layers;
        return Tarn::eOk;
    }
    case kTextStyle: ++info.textStyles; return Tarn::eOk;
    case kDimStyle: ++info.dimensionStyles; return Tarn::eOk;
    case kProxyEntity: ++info.proxyEntities; return Tarn::eOk;
    default: break;
    }
    if (number >= kFirstDimension && number <= kLastDimension) {
        ++info.dimensions;
        ++info.annotation;
        return Tarn::eOk;
    }
    // These are annotation without a counter of their own, so only the shared total rises.
    if (isOneOf(number, {33, 40, 41, 43, 46, 78})) {
        ++info.annotation;
        return Tarn::eOk;
    }
    const KoRxClass* cls = object.isA();
    // The tests run from particular to general and the first match wins. Tables, multileaders and
    // dimensions must come before kindOf, which would add them to annotation alone and miss their
    // own counters.
    if (cls->isDerivedFrom(KoDbZombieEntity::desc())) {
        ++info.proxyEntities;
        ++info.customEntities;
    } else if (cls->isDerivedFrom(KoDbDimension::desc())) {
        ++info.dimensions;
        ++info.annotation;
    } else if (derivesFromNamed(cls, u"KoDbMLeader")) {
        ++info.multileaders;
        ++info.annotation;
    } else if (derivesFromNamed(cls, u"KoDbZpfReference")) {
        ++info.zpfUnderlayReferences;
    } else if (derivesFromNamed(cls, u"KoDbDgnReference")) {
        ++info.designUnderlayReferences;
    } else if (const auto* zpf = KoDbZpfDefinition::cast(&object)) {
        ++info.zpfUnderlayDefinitions;
        // A definition without a source name is passed on as an empty path and lands in
        // filesWithoutPath.
        classifyPath(info, zpf->getSourceFileName() ? zpf->getSourceFileName() : u"");
    } else if (const auto* dgn = KoDbDgnDefinition::cast(&object)) {
        ++info.designUnderlayDefinitions;
        classifyPath(info, dgn->getSourceFileName() ? dgn->getSourceFileName() : u"");
    } else if (cls->isDerivedFrom(KoDbDataLink::desc())) {
        const KoDbObjectPointer<KoDbDataLink> link(object.objectId(), KoDb::kForRead);
        if (link.status() == Tarn::eOk && link->dataAdapterId() &&
            std::u16string_view(link->dataAdapterId()) == u"KoExcel")
            ++info.spreadsheetDataLinks;
    } else if (cls->isDerivedFrom(KoDbTable::desc())) {
        ++info.tables;
        ++info.annotation;
        countTable(info, object.objectId());
    } else {
        // Block actions and kNoKind fall to the default and add nothing; actions are counted per
        // block in countBlock.
        switch (kindOf(object, number)) {
        case kCustom: ++info.customEntities; break;
        case kFlat: ++info.geometry2d; break;
        case kSolid: ++info.geometry3d; break;
        case kAnnotation: ++info.annotation; break;
        case kRasterDefinition: ++info.rasterImageDefinitions; break;
        case kImage: ++info.images; break;
        default: break;
        }
    }
    return Tarn::eOk;
}

// Whether the drawing's list of application identifiers (a custom summary property) names the one reported.
bool listsApplicationIdentifier(KoDbDatabase& database)
{
    KoDbDatabaseSummaryInfo* summary = nullptr;
    if (kodbGetSummaryInfo(&database, summary) != Tarn::eOk || !summary)
        return false;
    char16_t* list = nullptr;
    const bool has = summary->getCustomProperty(kKoDbApplicationIdsProperty, list) == Tarn::eOk && list;
    // The property text is a separate buffer, so the summary can go before the text is read.
    delete summary;
    if (!has)
        return false;
    // Both sides are raised to upper case, which makes the comparison blind to ASCII case.
    const std::u16string ids = kodb::asciiUppercase(list);
    void* owned = list;
    koutDelBuffer(owned);
    const std::u16string wanted = kodb::asciiUppercase(kKoDbManifestApplicationId);
    // Splits at semicolons and trims spaces. For " A1 ;B2" the first piece runs from 0 to 4 and
    // trims to 1 through 3, giving A1; the next starts at 5. An end at the string's length sets
    // the start one past it, which ends the loop.
    for (std::size_t at = 0; at <= ids.size();) {
        std::size_t end = ids.find(u';', at);
        if (end == std::u16string::npos)
            end = ids.size();
        std::size_t first = at;
        std::size_t last = end;
        while (first < last && ids[first] == u' ')
            ++first;
        while (last > first && ids[last - 1] == u' ')
            --last;
        if (ids.compare(first, last - first, wanted) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// An entity counts only where it is drawn as itself: not inside an anonymous block other than a layout.
bool ownerSkipped(KoDbObjectId ownerId, std::map<const KoDbStub*, bool>& owners)
{
    // An owner that isn't countable takes its entities with it, and is tested before the cache, so
    // it never gets an entry.
    if (!countable(ownerId.stub()))
        return true;
    const auto known = owners.find(ownerId.stub());
    if (known != owners.end())
        return known->second;
    const KoDbObjectPointer<KoDbBlockTableRecord> owner(ownerId, KoDb::kForRead);
    const bool skip = owner.status() != Tarn::eOk || (owner->isAnonymous() && !owner->isLayout());
    // Remembering the answer means a block record is opened once, however many entities it owns.
    owners.emplace(ownerId.stub(), skip);
    return skip;
}

} // namespace

// Counters are added to and not cleared, so the totals build on what info already holds. The
// caller must also have set fromExchangeFile, since the file type is taken from it.
Tarn::ErrorStatus kodbGenerateManifestInfo(KoDbDatabase* database, KoDbManifestInfo* info,
                                           KoDbManifestEntityListFunction entityList)
{
    if (!info)
        return Tarn::eNullPtr;
    if (!database)
        return Tarn::eNoDatabase;
    gEntityList = entityList;
    const char16_t* fileName = nullptr;
    (void)database->getFilename(fileName);
    const std::u16string file = fileName ? fileName : u"";
    kodb::platform::FileAttributes attributes;
    // An unnamed drawing, or a file whose attributes can't be read, leaves fileSize as it was.
    if (!file.empty() && kodb::platform::fileAttributes(file, attributes) == kodb::platform::SystemError::success)
        info->fileSize = static_cast<std::int32_t>(attributes.size & 0xFFFFFFFFu);
    // Two leading slashes of either kind, as in \\server\share, mark a network path.
    info->onNetwork =
        file.size() >= 2 && (file[0] == u'\\' || file[0] == u'/') && (file[1] == u'\\' || file[1] == u'/');
    info->fileType = info->fromExchangeFile ? u"ztx" : u"zsf";
    info->insertionUnits = database->insunits();
    const KoDbDate editing = database->tdinzsf();
    // The whole days of editing count as much as the hours of the last one.
    info->editingHours = static_cast<std::int32_t>(static_cast<std::int64_t>(editing.julianDay()) * 24 +
                                                   editing.msecsPastMidnight() / 3600000);
    if (info->fingerprint) {
        void* old = info->fingerprint;
        koutDelBuffer(old);
        // The delete worked on a local copy, so the member is cleared here; otherwise a failed
        // fetch below could leave the destructor to release the buffer again.
        info->fingerprint = nullptr;
    }
    Tarn::ErrorStatus status = database->getFingerprintGuid(info->fingerprint);
    info->hasApplicationIdentifier = listsApplicationIdentifier(*database);
    std::map<const KoDbStub*, bool> owners;
    KoRxClassDictionary& classes = kodb::classMapOf(*database);
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(database)->handleTable());
    for (walk.start(); !walk.done(); walk.step()) {
        KoDbStub* stub = walk.stub();
        if (!countable(stub))
            continue;
        KoDbObject* object = nullptr;
        if (stub->getObject(object) != Tarn::eOk || !object || !object->isA()->isDerivedFrom(KoDbObject::desc()))
            continue;
        const std::int32_t number = classes.getIDfor(object->isA());
        // Attributes bypass the owner test, which accepts only an owner that opens as a block
        // table record.
        if (object->isA()->isDerivedFrom(KoDbEntity::desc()) && number != kAttribute &&
            ownerSkipped(object->ownerId(), owners))
            continue;
        // A failure doesn't stop the walk. The last error is returned, and a later success doesn't
        // erase it, nor one from the fingerprint.
        if (const Tarn::ErrorStatus counted = countObject(*info, *object, number); counted != Tarn::eOk)
            status = counted;
    }
    return status;
}
