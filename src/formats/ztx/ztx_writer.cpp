// The sections of an exchange file, written in their fixed order: header, classes, tables, blocks, entities,
// objects and, when asked for, the preview.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/core/non_persistent/non_persistent_objects.h"
#include "database/core/properties/summary_info_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/proxies/class_map.h"
#include "formats/ztx/ztx_file_groups.h"
#include "formats/ztx/ztx_parser.h"
#include "formats/ztx/ztx_summary.h"
#include "formats/ztx/ztx_writer.h"
#include "foundation/basics/held_exception.h"
#include "foundation/strings/ascii_case.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace kodb::ztx {

namespace {

// The name that files before the 2000 series give a code page: the Asian pages by their older names, the pages
// those releases did not know as the page they fell back to, and no "_m" suffix.
std::u16string getCodePageNameForR13ZTX(code_page_id codePage, std::int32_t version)
{
    std::u16string name;
    switch (codePage) {
    case CODE_PAGE_ANSI_932: name = u"dos932"; break;
    case CODE_PAGE_ANSI_936: name = u"gb2312"; break;
    case CODE_PAGE_ANSI_949: name = u"ksc5601"; break;
    case CODE_PAGE_ANSI_950: name = u"big5"; break;
    case CODE_PAGE_ANSI_1361: name = u"johab"; break;
    default:
        if (IsNewR14Codepage(codePage) && (version == KoDb::kZsfR9 || version == KoDb::kZsfR12))
            name = version == KoDb::kZsfR9 ? u"iso8859-1" : u"ANSI_1252";
        else
            name = codePageNameFromId(codePage);
    }
    if (const std::size_t cut = name.find(u"_m"); cut != std::u16string::npos)
        name.resize(cut);
    return name;
}

// The code page that texts of files before UTF-8 are written in: the system's, named as the host knows it.
std::u16string codePageNameForZtx(std::int32_t version)
{
    const std::uint32_t system = kodb::systemCodePage();
    code_page_id id = CODE_PAGE_UNDEFINED;
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        id = host->getSystemCodePage();
    if (id == CODE_PAGE_UNDEFINED || winCodePageFromId(id) != system)
        id = KoCodePage::CodePageToCodePageId(system);
    return version < KoDb::kZsf2004 ? getCodePageNameForR13ZTX(id, version) : std::u16string(codePageNameFromId(id));
}

struct Closer
{
    void operator()(KoDbObject* object) const
    {
        if (object)
            (void)object->close();
    }
};
using Opened = std::unique_ptr<KoDbObject, Closer>;

// The object of an id, or nothing when it cannot be opened or is not of the class asked for: a damaged drawing may
// name a dictionary where a table belongs, and that goes unwritten like a table that is missing.
Opened openForRead(KoDbObjectId id, const KoRxClass* requiredClass = KoDbObject::desc())
{
    KoDbObject* object = nullptr;
    if (id.isNull() || kodbOpenKoDbObject(object, id, KoDb::kForRead, requiredClass) != Tarn::eOk)
        return Opened();
    return Opened(object);
}

class SectionWriter
{
public:
    SectionWriter(KoDbDatabase& database, ZtxOutFiler& filer, KoDbHostApplicationProgressMeter* meter)
        : mDatabase(database), mFiler(filer), mMeter(meter)
    {}

    Tarn::ErrorStatus writeAll(const std::vector<std::uint8_t>* preview)
    {
        const auto steps = {&SectionWriter::writeHeaderVars,   &SectionWriter::writeClassesSection,
                            &SectionWriter::writeSymbolTables, &SectionWriter::writeBlockTable,
                            &SectionWriter::entities,          &SectionWriter::writeObjectsSection};
        for (const auto step : steps)
            if (const Tarn::ErrorStatus status = (this->*step)(); status != Tarn::eOk)
                return status;
        if (preview && version() >= KoDb::kZsf2000)
            if (const Tarn::ErrorStatus status = mFiler.writeThumbnailImage(*preview); status != Tarn::eOk)
                return status;
        (void)mFiler.writeString(kRecordType, u"EOF");
        return mFiler.writeEOF();
    }

private:
    std::int32_t version() const
    {
        KoDb::KoDbZsfVersion v{};
        KoDb::MaintenanceReleaseVersion m{};
        (void)mFiler.zsfVersion(v, m);
        return static_cast<std::int32_t>(v);
    }

    void open(const char16_t* name)
    {
        (void)mFiler.writeString(kRecordType, u"SECTION");
        (void)mFiler.writeString(kSectionName, name);
    }
    Tarn::ErrorStatus close()
    {
        (void)mFiler.writeString(kRecordType, u"ENDSEC");
        return mFiler.filerStatus();
    }

    Tarn::ErrorStatus writeHeaderVars()
    {
        open(u"HEADER");
        KoDb::KoDbZsfVersion v{};
        KoDb::MaintenanceReleaseVersion m{};
        (void)mFiler.zsfVersion(v, m);
        (void)mFiler.writeString(kVariableName, u"$TARNVER");
        (void)mFiler.writeString(kVersionNameValue, versionName(static_cast<std::int32_t>(v)));
        (void)mFiler.writeString(kVariableName, u"$TARNMAINTVER");
        (void)mFiler.writeInt16(kMaintenanceValue, static_cast<std::int16_t>(m));
        (void)mFiler.writeString(kVariableName, u"$ZSFCODEPAGE");
        (void)mFiler.writeString(kCodePageValue, codePageNameForZtx(static_cast<std::int32_t>(v)).c_str());
        // The document properties follow the code page in the releases from the 2004 series on.
        if (v > KoDb::kZsf2004) {
            if (const KoDbImpDatabaseSummaryInfo* info = KoDbImpDatabase::of(&mDatabase)->summaryInfo())
                if (const Tarn::ErrorStatus status = writeZtxSummaryInfo(mFiler, *info); status != Tarn::eOk)
                    return status;
        }
        // The release 13 series knew the proxy-graphics switch by an older name, up to a late maintenance release.
        if (KoDb::isPreR13Version(v, m))
            mFiler.renameVariable(u"$PROXYGRAPHICS", u"$SAVEIMAGES");
        // The header's own references (current layer, styles ...) stand for their records, which are written in
        // the tables: they do not queue objects of their own.
        mFiler.setCollectOwned(false);
        const Tarn::ErrorStatus status = kodb::headerOf(&mDatabase).ztxOut(&mFiler);
        mFiler.setCollectOwned(true);
        mFiler.renameVariable(std::u16string(), std::u16string());
        if (status != Tarn::eOk)
            return status;
        return close();
    }

    Tarn::ErrorStatus writeClassesSection()
    {
        open(u"CLASSES");
        KoRxClassDictionary& map = kodb::classMapOf(mDatabase);
        KoDb::KoDbZsfVersion v{};
        KoDb::MaintenanceReleaseVersion m{};
        (void)mFiler.zsfVersion(v, m);
        // Version 23 marks a class without instances in bit 15 of its flags, read back from its fourth maintenance
        // release on.
        const bool version23 = v == KoDb::kZsf2004 && m >= KoDb::kMRelease2004Fourth;
        for (const std::int32_t number : map.numbers()) {
            const KoDbClassInfo* info = map.classInfo(number);
            if (!info || !info->ztxName || !*info->ztxName)
                continue;
            // The classes that stand for zombies are the reader's own.
            const std::u16string_view className = info->className ? info->className : u"";
            if (className == u"KoDbZtxZombieObject" || className == u"KoDbZtxZombieEntity")
                continue;
            (void)mFiler.writeString(kRecordType, u"CLASS");
            // Version 23 knows the data-table class under a name of its own.
            (void)mFiler.writeString(kClassRecordName,
                                     v == KoDb::kZsf2004 && kodb::equalsAsciiNoCase(info->ztxName, u"DATATABLE")
                                         ? u"KODBDATATABLE"
                                         : info->ztxName);
            (void)mFiler.writeString(kClassName, info->className);
            (void)mFiler.writeString(kClassAppName, info->appName);
            std::uint32_t flags = info->proxyFlags;
            if (version23 && info->instanceCount == 0)
                flags |= KoDbProxyFlags::kFiledClassMark;
            (void)mFiler.writeInt32(kClassProxyFlags, static_cast<std::int32_t>(flags));
            if (version() > KoDb::kZsf2004)
                (void)mFiler.writeInt32(kClassInstanceCount, static_cast<std::int32_t>(info->instanceCount));
            (void)mFiler.writeInt16(kClassWasZombie, info->wasZombie ? 1 : 0);
            (void)mFiler.writeInt16(kClassIsEntity, info->isEntity ? 1 : 0);
        }
        return close();
    }

    Tarn::ErrorStatus writeObject(const KoDbObject& object)
    {
        mFiler.markWritten(object.objectId());
        if (mMeter)
            kodb::callHost([&] { mMeter->meterProgress(); });
        return object.ztxOut(&mFiler);
    }

    // An entity's handle goes after its layer, linetype, colour and thickness.
    Tarn::ErrorStatus writeEntity(const KoDbObject& entity)
    {
        // Each record ends with the ordering off; an entity arms it again.
        (void)mFiler.validateForEntities(true);
        const Tarn::ErrorStatus status = writeObject(entity);
        const Tarn::ErrorStatus emitted = mFiler.writeEOF();
        mFiler.resetOrdering(false);
        return status != Tarn::eOk ? status : emitted;
    }

    // A complex entity is followed by its sub-entities that are not erased, and then by its sequence end.
    Tarn::ErrorStatus writeSubEntities(KoDbEntity& entity)
    {
        KoDbImpComplexHeader* header = complexHeaderOf(entity.imp());
        if (!header || !header->hasSubEntities() || !header->subEntities().isInDatabase())
            return Tarn::eOk;
        KoDbSpaceIterator walk;
        (void)walk.setSpace(&header->subEntities(), false, true, kodb::space::kSkipErasedMask);
        for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, true, kodb::space::kSkipErasedMask)) {
            Opened sub = openForRead(stub);
            if (!sub)
                continue;
            if (const Tarn::ErrorStatus status = writeEntity(*sub); status != Tarn::eOk)
                return status;
        }
        KoDbSequenceEnd* opened = nullptr;
        if (header->openSequenceEnd(opened, KoDb::kForRead) != Tarn::eOk || !opened)
            return mFiler.filerStatus();
        const Opened end(opened);
        return writeEntity(*end);
    }

    // A table and its records; the first record that fails gives the status of the whole write.
    Tarn::ErrorStatus writeSymbolTable(KoDbObjectId id)
    {
        Opened table = openForRead(id, KoDbSymbolTable::desc());
        if (!table)
            return Tarn::eOk;
        if (const Tarn::ErrorStatus status = writeObject(*table); status != Tarn::eOk)
            return status;
        KoDbSymbolTableIterator* raw = nullptr;
        if (const Tarn::ErrorStatus status = static_cast<KoDbSymbolTable*>(table.get())->newIterator(raw);
            status != Tarn::eOk)
            return status;
        std::unique_ptr<KoDbSymbolTableIterator> walk(raw);
        for (; !walk->done(); walk->step()) {
            KoDbSymbolTableRecord* record = nullptr;
            if (walk->getRecord(record, KoDb::kForRead) != Tarn::eOk)
                continue;
            // Closed however the write ends, a failed allocation among the ways.
            const Opened held(record);
            // A name that the reader would cut could meet another record's name there, so the save fails
            // instead.
            const char16_t* name = nullptr;
            if (record->getName(name) == Tarn::eOk && !kodbZtxFilerKeepsName(mFiler, name))
                return Tarn::eStringTooLong;
            // A record that depends on an external reference and refuses the file writes nothing and is
            // passed over: the reference brings it again when it is resolved.
            if (const Tarn::ErrorStatus status = writeObject(*record);
                status != Tarn::eOk && status != Tarn::eXRefDependent)
                return status;
        }
        (void)mFiler.writeString(kRecordType, u"ENDTAB");
        return mFiler.filerStatus();
    }

    Tarn::ErrorStatus writeSymbolTables()
    {
        open(u"TABLES");
        const KoDbObjectId ids[] = {
            mDatabase.viewportTableId(),  mDatabase.linetypeTableId(), mDatabase.layerTableId(),
            mDatabase.textStyleTableId(), mDatabase.viewTableId(),     mDatabase.UCSTableId(),
            mDatabase.regAppTableId(),    mDatabase.dimStyleTableId(), mDatabase.blockTableId()};
        for (const KoDbObjectId id : ids) {
            // The coordinate systems keep every digit.
            const bool ucs = id == mDatabase.UCSTableId();
            const std::int32_t kept = mFiler.precision();
            if (ucs && !mFiler.port().binary())
                mFiler.setPrecision(16);
            const Tarn::ErrorStatus status = writeSymbolTable(id);
            if (ucs)
                mFiler.setPrecision(kept);
            if (status != Tarn::eOk)
                return status;
        }
        return close();
    }

    Tarn::ErrorStatus entitiesOf(const KoDbBlockTableRecord& record)
    {
        KoDbBlockTableRecordIterator* raw = nullptr;
        if (const Tarn::ErrorStatus status = record.newIterator(raw); status != Tarn::eOk)
            return status;
        std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
        for (; !walk->done(); walk->step()) {
            KoDbEntity* entity = nullptr;
            if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            const Opened held(entity);
            // A reader files each entity under the owner it names (under the section's space when it names
            // none): one that names another owner than the block that lists it would make a file that cannot be
            // read back, until the audit mends the owner.
            if (const KoDbObjectId owner = entity->ownerId(); !owner.isNull() && owner != record.objectId())
                return Tarn::eInvalidOwnerObject;
            Tarn::ErrorStatus status = writeEntity(*entity);
            if (status == Tarn::eOk)
                status = writeSubEntities(*entity);
            if (status != Tarn::eOk)
                return status;
        }
        return mFiler.filerStatus();
    }

    template <typename Each>
    Tarn::ErrorStatus eachBlock(Each each)
    {
        Opened table = openForRead(mDatabase.blockTableId(), KoDbBlockTable::desc());
        if (!table)
            return Tarn::eOk;
        KoDbSymbolTableIterator* raw = nullptr;
        if (const Tarn::ErrorStatus status = static_cast<KoDbSymbolTable*>(table.get())->newIterator(raw);
            status != Tarn::eOk)
            return status;
        std::unique_ptr<KoDbSymbolTableIterator> walk(raw);
        for (; !walk->done(); walk->step()) {
            KoDbSymbolTableRecord* record = nullptr;
            if (walk->getRecord(record, KoDb::kForRead) != Tarn::eOk)
                continue;
            const Opened held(record);
            auto* block = KoDbBlockTableRecord::cast(record);
            if (const Tarn::ErrorStatus status = block ? each(*block) : Tarn::eOk; status != Tarn::eOk)
                return status;
        }
        return Tarn::eOk;
    }

    Tarn::ErrorStatus marker(KoDbBlockTableRecord& block, bool begin)
    {
        KoDbObject* object = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        if (begin) {
            KoDbBlockBegin* entity = nullptr;
            status = block.openBlockBegin(entity, KoDb::kForRead);
            object = entity;
        } else {
            KoDbBlockEnd* entity = nullptr;
            status = block.openBlockEnd(entity, KoDb::kForRead);
            object = entity;
        }
        if (status != Tarn::eOk)
            return status;
        const Opened held(object);
        return writeEntity(*object);
    }

    Tarn::ErrorStatus writeBlockTable()
    {
        open(u"BLOCKS");
        KoDb::KoDbZsfVersion version{};
        KoDb::MaintenanceReleaseVersion maintenance{};
        (void)mFiler.zsfVersion(version, maintenance);
        const Tarn::ErrorStatus status = eachBlock([this, version](KoDbBlockTableRecord& block) {
            const KoDbImpBlockTableRecord& imp = *block.blockImp();
            // Old exchange files hold only the one paper space: the blocks of the other layouts stay out, as
            // their records do.
            if (version < KoDb::kZsf2000 && imp.isLayoutName() && !imp.isSpace())
                return Tarn::eOk;
            if (const Tarn::ErrorStatus begun = marker(block, true); begun != Tarn::eOk)
                return begun;
            // The spaces give their entities in the section of entities; an external reference keeps its own.
            if (!imp.isSpace() && !block.isFromExternalReference())
                if (const Tarn::ErrorStatus written = entitiesOf(block); written != Tarn::eOk)
                    return written;
            return marker(block, false);
        });
        if (status != Tarn::eOk)
            return status;
        return close();
    }

    Tarn::ErrorStatus entities()
    {
        open(u"ENTITIES");
        for (const bool model : {true, false}) {
            const Tarn::ErrorStatus status = eachBlock([this, model](KoDbBlockTableRecord& block) {
                const KoDbImpBlockTableRecord& imp = *block.blockImp();
                if (model ? !imp.isModelSpace() : !imp.isPaperSpace())
                    return Tarn::eOk;
                return entitiesOf(block);
            });
            if (status != Tarn::eOk)
                return status;
        }
        return close();
    }

    Tarn::ErrorStatus writeObjectsSection()
    {
        open(u"OBJECTS");
        KoDbObjectId next = mDatabase.namedObjectsDictionaryId();
        mFiler.markWritten(next);
        while (!next.isNull()) {
            if (Opened object = openForRead(next))
                if (const Tarn::ErrorStatus status = writeObject(*object); status != Tarn::eOk)
                    return status;
            next = mFiler.takeOwnedObject();
        }
        return close();
    }

    // The implementation of an entity that heads sub-entities, null for any other. Whether it is one, and where
    // that part of it lies, is the same for every object of its type: they are asked once a run of one type.
    KoDbImpComplexHeader* complexHeaderOf(KoDbImpObject* imp)
    {
        if (!imp)
            return nullptr;
        const std::type_info& type = typeid(*imp);
        if (&type != mLastImpType) {
            auto* header = dynamic_cast<KoDbImpComplexHeader*>(imp);
            mLastImpType = &type;
            mLastHeaderOffset =
                header ? reinterpret_cast<const char*>(header) - reinterpret_cast<const char*>(imp) : kNoHeader;
            return header;
        }
        if (mLastHeaderOffset == kNoHeader)
            return nullptr;
        return reinterpret_cast<KoDbImpComplexHeader*>(reinterpret_cast<char*>(imp) + mLastHeaderOffset);
    }

    static constexpr std::ptrdiff_t kNoHeader = PTRDIFF_MIN;

    KoDbDatabase& mDatabase;
    ZtxOutFiler& mFiler;
    KoDbHostApplicationProgressMeter* mMeter;
    const std::type_info* mLastImpType = nullptr;
    std::ptrdiff_t mLastHeaderOffset = kNoHeader;
};

} // namespace

Tarn::ErrorStatus writeDatabase(KoDbDatabase& database, ZtxOutFiler& filer, const std::vector<std::uint8_t>* preview,
                                KoDbHostApplicationProgressMeter* meter)
{
    filer.setDatabase(&database);
    filer.resetOrdering(false);
    SectionWriter writer(database, filer, meter);
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        const kodb::HiddenNonPersistentObjects hidden(database);
        const kodb::ExchangeBlockPlaces places(database);
        status = writer.writeAll(preview);
    }
    if (status != Tarn::eOk)
        return status;
    return filer.port().flush() ? Tarn::eOk : Tarn::eFilerError;
}

} // namespace kodb::ztx
