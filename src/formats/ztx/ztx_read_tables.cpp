// The exchange reader's tables: the applications read first, every table with its records, and the header
// values that name records, completed once the tables are read.

#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/proxies/class_map.h"
#include "formats/ztx/messages.h"
#include "formats/ztx/ztx_read_controller.h"
#include "foundation/basics/status_description.h"
#include "runtime/host/fatal.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kodb::ztx {

namespace {

// The table classes by the names that the TABLE records give.
struct TableKind
{
    const char16_t* name;
    const char16_t* className;
    Tarn::ErrorStatus (KoDbHeader::*link)(KoDbObjectId&, KoDbObject*);
};

const TableKind kTableKinds[] = {
    {u"VPORT", u"KoDbViewportTable", &KoDbHeader::setViewportTable},
    {u"LTYPE", u"KoDbLinetypeTable", &KoDbHeader::setLinetypeTable},
    {u"LAYER", u"KoDbLayerTable", &KoDbHeader::setLayerTable},
    {u"STYLE", u"KoDbTextStyleTable", &KoDbHeader::setTextStyleTable},
    {u"VIEW", u"KoDbViewTable", &KoDbHeader::setViewTable},
    {u"UCS", u"KoDbUCSTable", &KoDbHeader::setUCSTable},
    {u"APPID", u"KoDbRegAppTable", &KoDbHeader::setRegAppTable},
    {u"DIMSTYLE", u"KoDbDimStyleTable", &KoDbHeader::setDimStyleTable},
    {u"BLOCK_RECORD", u"KoDbBlockTable", &KoDbHeader::setBlockTable},
};

const TableKind* tableKind(std::u16string_view name)
{
    for (const TableKind& kind : kTableKinds)
        if (name == kind.name)
            return &kind;
    return nullptr;
}

// The record of a name in a table, or null.
KoDbObjectId recordIn(KoDbObjectId tableId, const std::u16string& name);

} // namespace

Tarn::ErrorStatus KoDbR13ZtxInController::registeredApplications()
{
    struct Back
    {
        KoDbZtxinParser& parser;
        KoDbZtxinParser::Mark mark;
        ~Back() { parser.returnTo(mark); }
    } back{mParser, mParser.mark()};
    RawGroup group;
    bool found = false;
    while (!found && mParser.readGroup(group)) {
        if (group.code == kRecordType && group.text == u"ENDSEC")
            break;
        if (group.code != kRecordType || group.text != u"TABLE")
            continue;
        if (!mParser.readGroup(group) || group.code != kSymbolName)
            return fail(Tarn::eBadZtxSequence,
                        kodb::formatMessage(kodb::msg::ztxGroupExpected, int{kSymbolName}, int{group.code}));
        found = group.text == u"APPID";
    }
    if (!found)
        return fail(Tarn::eBadZtxSequence, kodb::formatMessage(kodb::msg::ztxNoTable, u"APPID"));
    std::u16string name;
    KoDbHandle handle;
    if (!recordHeader(group, name, handle))
        return endsEarly();
    if (const Tarn::ErrorStatus status = makeUnderHandle(u"KoDbRegAppTable", handle, mApplications);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = kodb::headerOf(&db()).setRegAppTable(mApplications, nullptr);
        status != Tarn::eOk)
        return fail(status, u"The table APPID cannot be the drawing's");
    KoDbSymbolTable* applications = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(applications, mApplications, KoDb::kForWrite);
        status != Tarn::eOk)
        return fail(status, u"The table APPID does not open");
    Tarn::ErrorStatus result = Tarn::eOk;
    // group holds the first 0 group after the table's own groups.
    while (result == Tarn::eOk) {
        if (group.code != kRecordType) {
            result =
                fail(Tarn::eBadZtxSequence, kodb::formatMessage(kodb::msg::ztxGroupInsteadOfRecord, int{group.code}));
            break;
        }
        if (group.text == u"ENDTAB")
            break;
        if (group.text != u"APPID") {
            result = fail(Tarn::eBadZtxSequence,
                          kodb::formatMessage(kodb::msg::ztxRecordExpected, u"APPID", group.text.c_str()));
            break;
        }
        std::u16string recordName;
        KoDbHandle recordHandle;
        const bool more = recordHeader(group, recordName, recordHandle);
        KoDbObjectId id;
        if (result = makeUnderHandle(u"KoDbRegAppTableRecord", recordHandle, id); result != Tarn::eOk)
            break;
        KoDbSymbolTableRecord* record = nullptr;
        if (result = kodbOpenKoDbObject(record, id, KoDb::kForWrite); result != Tarn::eOk) {
            result = fail(result, u"The application " + recordName + u" does not open");
            break;
        }
        KoDbObjectId placed;
        Tarn::ErrorStatus added = record ? record->setName(recordName.c_str()) : Tarn::eWrongObjectType;
        if (added == Tarn::eOk)
            added = applications->tableImp()->addRecord(placed, record, true, true);
        if (added == Tarn::eDuplicateRecordName) {
            // Only the repeat is left out: the applications after it are made as well, since the second pass
            // looks each one up by its name.
            note(kodb::msg::ztxDuplicateRecord, recordName);
            (void)record->erase();
        }
        (void)record->close();
        if (added != Tarn::eOk && added != Tarn::eDuplicateRecordName) {
            result = fail(added, kodb::formatMessage(kodb::msg::ztxRecordNotAdded, recordName.c_str(),
                                                     kodb::describeStatus(added).c_str()));
            break;
        }
        if (!more) {
            result = endsEarly();
            break;
        }
    }
    (void)applications->close();
    return result;
}

Tarn::ErrorStatus KoDbR13ZtxInController::rereadRecord(KoDbObjectId id)
{
    const std::u16string name = text();
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForWrite); status != Tarn::eOk)
        return fail(status, u"The record " + name + u" does not open");
    mFiler.haltAtClassBoundries(true);
    Tarn::ErrorStatus status = object->ztxIn(&mFiler);
    if (status == Tarn::eEndOfFile)
        status = Tarn::eOk;
    if (status == Tarn::eOk)
        status = mFiler.filerStatus();
    mFiler.haltAtClassBoundries(false);
    const std::u16string why = mFiler.errorMessage() ? mFiler.errorMessage() : u"";
    mFiler.rewindFiler();
    (void)object->close();
    // Read from the file, the record counts as unchanged.
    object->imp()->setFlag(KoDbImpObject::kModified, false);
    id.stub()->setFlag(KoDbStub::kModified, false);
    if (status != Tarn::eOk)
        return fail(status, u"The record " + name + u" cannot be read: " + why);
    for (;;) {
        if (!next())
            return endsEarly();
        if (mGroup.restype == kRecordType)
            return Tarn::eOk;
    }
}

Tarn::ErrorStatus KoDbR13ZtxInController::rereadApplications()
{
    if (const Tarn::ErrorStatus status = rereadRecord(mApplications); status != Tarn::eOk)
        return status;
    while (!at(kRecordType, u"ENDTAB")) {
        if (mGroup.restype != kRecordType || !at(kRecordType, u"APPID"))
            return fail(Tarn::eBadZtxSequence,
                        kodb::formatMessage(kodb::msg::ztxRecordExpected, u"APPID", text().c_str()));
        // The record is found by its name: a second record of a name, left out of the table by the first pass,
        // gives its groups to the first one of the name.
        resbuf nameGroup{};
        if (!mFiler.scanForSingleFieldInStream(kSymbolName, nameGroup))
            break;
        const std::u16string name = nameGroup.resval.rstring ? nameGroup.resval.rstring : u"";
        kodbFreeGroup(nameGroup);
        const KoDbObjectId id = recordIn(mApplications, name);
        if (id.isNull())
            return fail(Tarn::eBadZtxSequence, u"The application " + name + u" of the table APPID was not made");
        if (const Tarn::ErrorStatus status = rereadRecord(id); status != Tarn::eOk)
            return status;
    }
    return next() ? Tarn::eOk : endsEarly();
}

Tarn::ErrorStatus KoDbR13ZtxInController::tables()
{
    KoDbHeader& header = kodb::headerOf(&db());
    if (const Tarn::ErrorStatus status = registeredApplications(); status != Tarn::eOk)
        return status;
    if (!next())
        return endsEarly();
    while (!at(kRecordType, u"ENDSEC")) {
        // Between the tables only table records may stand: anything else ends the read.
        if (mGroup.restype != kRecordType)
            return fail(Tarn::eBadZtxSequence,
                        kodb::formatMessage(kodb::msg::ztxGroupInsteadOfRecord, int{mGroup.restype}));
        if (!at(kRecordType, u"TABLE"))
            return fail(Tarn::eBadZtxSequence, kodb::formatMessage(kodb::msg::ztxNotATable, text().c_str()));
        // The table's name follows its record type; the table class comes from it.
        std::u16string tableName;
        {
            const KoDbZtxinParser::Mark mark = mParser.mark();
            RawGroup group;
            const bool named = mParser.readGroup(group) && group.code == kSymbolName;
            mParser.returnTo(mark);
            if (!named)
                return fail(Tarn::eBadZtxSequence,
                            kodb::formatMessage(kodb::msg::ztxGroupExpected, int{kSymbolName}, int{group.code}));
            tableName = group.text;
        }
        if (tableName == u"APPID") {
            // The application pass made the table and its records; their groups are read into them now.
            if (const Tarn::ErrorStatus status = rereadApplications(); status != Tarn::eOk)
                return failInTable(kodb::msg::ztxTableUnreadable, tableName, status);
            continue;
        }
        const TableKind* kind = tableKind(tableName);
        if (!kind) {
            // A table of a kind this drawing does not hold is passed over up to its end, and the tables after it
            // are read.
            note(kodb::msg::ztxUnknownTable, tableName);
            do {
                if (!next())
                    return endsEarly();
            } while (!at(kRecordType, u"ENDTAB") && !at(kRecordType, u"ENDSEC"));
            if (at(kRecordType, u"ENDTAB") && !next())
                return endsEarly();
            continue;
        }
        KoRxClass* tableClass = classNamed(kind->className);
        if (!tableClass)
            return fail(Tarn::eNotImplementedYet, u"The table " + tableName + u" has no class");
        KoDbObjectId tableId, owner;
        if (const Tarn::ErrorStatus status = readRecord(tableClass, tableId, owner); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = (header.*(kind->link))(tableId, nullptr); status != Tarn::eOk) {
            return fail(status, kodb::formatMessage(kodb::msg::ztxRecordNotAdded, tableName.c_str(),
                                                    kodb::describeStatus(status).c_str()));
        }
        std::vector<KoDbObjectId> records;
        while (!at(kRecordType, u"ENDTAB")) {
            if (at(kRecordType, u"ENDSEC"))
                return fail(Tarn::eBadZtxFile, u"The table " + tableName + u" has no end");
            // A table holds records of its own kind only; what was read of it before stays in the drawing.
            Tarn::ErrorStatus refused = Tarn::eOk;
            if (mGroup.restype != kRecordType)
                refused = fail(Tarn::eBadZtxSequence,
                               kodb::formatMessage(kodb::msg::ztxGroupInsteadOfRecord, int{mGroup.restype}));
            else if (!at(kRecordType, tableName.c_str()))
                refused = fail(Tarn::eBadZtxSequence,
                               kodb::formatMessage(kodb::msg::ztxRecordExpected, tableName.c_str(), text().c_str()));
            if (refused != Tarn::eOk) {
                (void)joinRecords(tableId, tableName, records);
                return failInTable(kodb::msg::ztxTableRecordsUnreadable, tableName, refused);
            }
            KoDbObjectId record, recordOwner;
            if (const Tarn::ErrorStatus status = readRecordNamed(record, recordOwner); status != Tarn::eOk)
                return failInTable(kodb::msg::ztxTableRecordsUnreadable, tableName, status);
            records.push_back(record);
        }
        if (const Tarn::ErrorStatus status = joinRecords(tableId, tableName, records); status != Tarn::eOk)
            return failInTable(kodb::msg::ztxTableRecordsUnreadable, tableName, status);
        if (!next())
            return endsEarly();
    }
    mTablesRead = true;
    // The tables that every database holds and a file does not are made above every handle of the file: a seed
    // that the file's own handles reached already, or no seed at all, cannot be trusted with the handles to come.
    if (!mEntitiesOnly) {
        if (const KoDbHandle seed(mParser.handleSeed().c_str());
            seed.isNull() || (!mHighest.isNull() && mHighest >= seed))
            reserveFileHandles();
        if (const Tarn::ErrorStatus status = KoDbImpDatabase::of(&db())->buildMinimialZsf(); status != Tarn::eOk)
            return fail(status, u"The tables that every drawing holds cannot be made");
    }
    if (recordIn(db().linetypeTableId(), u"Continuous").isNull() ||
        recordIn(db().textStyleTableId(), u"Standard").isNull())
        reserveFileHandles();
    if (const Tarn::ErrorStatus status = cleanupAfterZtxInTables(db(), mNotes); status != Tarn::eOk)
        return fail(status, mNotes.lines().empty() ? std::u16string(u"A table is missing") : mNotes.lines().back());
    if (KoDbObjectPointer<KoDbDimStyleTable> styles(db().dimStyleTableId(), KoDb::kForRead);
        styles.status() == Tarn::eOk)
        mFiledRecentDimStyles = styles->recentStyles();
    if (const Tarn::ErrorStatus status = completeHeader(); status != Tarn::eOk)
        return status;
    if (mParser.version() < KoDb::kZsf2000)
        (void)kodb::resolvePendingDimensionArrows(&db());
    return Tarn::eOk;
}

namespace {

// The place in the block table that a record of this name takes while the place is free; 0 for none.
std::int32_t spacePlaceOf(const KoDbImpBlockTable& blocks, const std::u16string& name)
{
    std::int32_t place = 0;
    if (kodb::compareNames(name.c_str(), kodbModelSpaceName) == 0)
        place = KoDbImpBlockTable::kModelSpaceIndex;
    else if (kodb::compareNames(name.c_str(), kodbPaperSpaceName) == 0)
        place = KoDbImpBlockTable::kPaperSpaceIndex;
    return place != 0 && blocks.idAtIndex(place).isNull() ? place : 0;
}

// A linetype table that holds only ByBlock and ByLayer starts its list with Continuous: a file that names another
// linetype first gets a solid Continuous before it.
bool isPlainContinuous(const KoDbSymbolTableRecord& record, const std::u16string& name)
{
    const auto* linetype = KoDbLinetypeTableRecord::cast(&record);
    return linetype && linetype->numDashes() == 0 && kodb::compareNames(name.c_str(), u"Continuous") == 0;
}

Tarn::ErrorStatus placeContinuousFirst(KoDbLinetypeTable& linetypes)
{
    auto* continuous = new KoDbLinetypeTableRecord;
    Tarn::ErrorStatus status = continuous->setName(u"Continuous");
    if (status == Tarn::eOk)
        status = continuous->setComments(u"Solid line");
    continuous->setIsScaledToFit(false);
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = linetypes.add(id, continuous);
    if (status != Tarn::eOk) {
        delete continuous;
        return status;
    }
    kodb::headerOf(linetypes.database()).setFiledObject(KoDbHeader::FiledObject::kContinuousLinetype, id);
    return continuous->close();
}

} // namespace

// Gives a table the records that followed it in the file, in their order; the records that a kind of table keeps
// apart (the spaces of the blocks, ByBlock and ByLayer of the linetypes) go to their places.
Tarn::ErrorStatus KoDbR13ZtxInController::joinRecords(KoDbObjectId tableId, const std::u16string& tableName,
                                                      const std::vector<KoDbObjectId>& records)
{
    KoDbSymbolTable* symbolTable = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(symbolTable, tableId, KoDb::kForWrite); status != Tarn::eOk)
        return status == Tarn::eNotThatKindOfClass ? Tarn::eWrongObjectType
                                                   : fail(status, u"The table " + tableName + u" does not open");
    auto* blocks = KoDbBlockTable::cast(symbolTable);
    auto* linetypes = KoDbLinetypeTable::cast(symbolTable);
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const KoDbObjectId id : records) {
        if (result != Tarn::eOk)
            break;
        // A member that is no record fails the read below.
        KoDbSymbolTableRecord* record = nullptr;
        if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, id, KoDb::kForWrite);
            opened != Tarn::eOk && opened != Tarn::eNotThatKindOfClass)
            continue;
        const char16_t* text = nullptr;
        std::u16string name;
        if (record && record->getName(text) == Tarn::eOk && text)
            name = text;
        KoDbObjectId placed;
        Tarn::ErrorStatus status = record ? Tarn::eOk : Tarn::eWrongObjectType;
        if (!record) {
        } else if (blocks && spacePlaceOf(*blocks->blockTableImp(), name) != 0) {
            // The first of each space name takes the space's place; the blocks of the other layouts, which
            // the file numbers after the paper space's name, join the other records.
            status = blocks->blockTableImp()->setAtIndex(spacePlaceOf(*blocks->blockTableImp(), name), placed, record);
        } else if (linetypes && (kodb::compareNames(name.c_str(), u"ByBlock") == 0 ||
                                 kodb::compareNames(name.c_str(), u"ByLayer") == 0)) {
            // A damaged file may hold a record of another table under either name.
            const bool byBlock = kodb::compareNames(name.c_str(), u"ByBlock") == 0;
            auto* linetype = KoDbLinetypeTableRecord::cast(record);
            status = linetype ? linetypes->setAtIndex(byBlock ? KoDbLinetypeTable::kByBlockIndex
                                                              : KoDbLinetypeTable::kByLayerIndex,
                                                      placed, linetype)
                              : Tarn::eWrongObjectType;
        } else {
            if (linetypes && symbolTable->tableImp()->count() == 0 && !isPlainContinuous(*record, name)) {
                reserveFileHandles();
                status = placeContinuousFirst(*linetypes);
            }
            // Anonymous blocks may share their names.
            const bool check = !(blocks && !name.empty() && name[0] == u'*');
            if (status == Tarn::eOk)
                status = symbolTable->tableImp()->addRecord(placed, record, check, true);
            if (status == Tarn::eOk && linetypes && placed == symbolTable->tableImp()->idAt(0) &&
                kodb::compareNames(name.c_str(), u"Continuous") == 0)
                kodb::headerOf(&db()).setFiledObject(KoDbHeader::FiledObject::kContinuousLinetype, placed);
        }
        if (record)
            (void)record->close();
        if (status == Tarn::eDuplicateRecordName) {
            note(kodb::msg::ztxDuplicateRecord, name);
            continue;
        }
        if (status != Tarn::eOk) {
            // A record that cannot join its table fails the read, with what refused it.
            result = fail(status, kodb::formatMessage(kodb::msg::ztxRecordNotAdded, name.c_str(),
                                                      kodb::describeStatus(status).c_str()));
        }
    }
    (void)symbolTable->close();
    return result;
}

namespace {

KoDbObjectId recordIn(KoDbObjectId tableId, const std::u16string& name)
{
    KoDbObjectId id;
    KoDbObject* table = nullptr;
    if (name.empty() || kodbOpenKoDbObject(table, tableId, KoDb::kForRead) != Tarn::eOk)
        return id;
    if (auto* symbolTable = KoDbSymbolTable::cast(table))
        (void)symbolTable->getAt(name.c_str(), id, false);
    (void)table->close();
    return id;
}

// Adds a record of the name to the table; the null id when the table refuses it.
KoDbObjectId addRecordNamed(KoDbObjectId tableId, KoDbSymbolTableRecord* record, const std::u16string& name)
{
    std::unique_ptr<KoDbSymbolTableRecord> made(record);
    KoDbObjectId id;
    KoDbSymbolTable* symbolTable = nullptr;
    if (made->setName(name.c_str()) != Tarn::eOk ||
        kodbOpenKoDbObject(symbolTable, tableId, KoDb::kForWrite) != Tarn::eOk)
        return id;
    if (symbolTable && symbolTable->add(id, made.get()) == Tarn::eOk)
        (void)made.release()->close();
    else
        id.setNull();
    (void)symbolTable->close();
    return id;
}

// Two axes of a coordinate system: both of unit length and at right angles.
bool areUnitAxes(const KoGeVector3d& x, const KoGeVector3d& y)
{
    constexpr double kTolerance = 0.000001;
    return std::abs(x.length() - 1.0) < kTolerance && std::abs(y.length() - 1.0) < kTolerance &&
           std::abs(x.dotProduct(y)) < kTolerance;
}

// A header whose drawing-units factor is zero knows no drawing units: it takes the default ones, whose lengths are
// inches.
void setDrawingUnitsDefaults(KoDbDatabase& database)
{
    constexpr double kBaseFactor = 412148564080.0;
    constexpr double kInch = 0.0254;
    const double output = kBaseFactor / kInch;
    (void)database.setUxzsf(kBaseFactor);
    (void)database.setUxleno(output);
    (void)database.setUxleni(1.0 / output);
    (void)database.setUxarea(output * output);
    const char16_t* lengthUnit = kodb::messageText(kodb::msg::ztxLengthUnitName);
    (void)database.setUnleni(lengthUnit);
    (void)database.setUnleno(lengthUnit);
    (void)database.setUnzsf(u"m");
}

} // namespace

// The current layer, text style and linetype that the header names are made when the tables lack them; the names
// must be valid in the file's release. Drawing units without a factor take the defaults, and the coordinate systems
// must have proper axes.
Tarn::ErrorStatus KoDbR13ZtxInController::completeHeader()
{
    const bool older = mParser.version() < KoDb::kZsf2000;
    const std::int32_t rules = older ? (kNameShortLimit | kNameStrictRules) : 0;
    // A name that the header does not give stands at its default.
    const auto named = [&](const char16_t* variable) {
        static const std::map<std::u16string_view, const char16_t*> kDefaults = {{u"$CLAYER", u"0"},
                                                                                 {u"$TEXTSTYLE", u"Standard"},
                                                                                 {u"$CELTYPE", u"Continuous"},
                                                                                 {u"$DIMSTYLE", u"Standard"}};
        if (const auto found = mHeaderNames.find(variable); found != mHeaderNames.end())
            return found->second;
        const auto fallback = kDefaults.find(variable);
        return fallback == kDefaults.end() ? std::u16string() : std::u16string(fallback->second);
    };
    // A name is checked before a record is made of it: a record that the tables hold keeps the name it has.
    if (const std::u16string layer = named(u"$CLAYER"); !layer.empty()) {
        KoDbObjectId id = recordIn(db().layerTableId(), layer);
        if (id.isNull() && older && kodbValidateName(layer.c_str(), rules) != Tarn::eOk)
            return fail(Tarn::eInvalidLayer, u"The current layer " + layer + u" has no valid name");
        if (id.isNull()) {
            reserveFileHandles();
            auto* record = new KoDbLayerTableRecord;
            if (!db().continuousLinetype().isNull())
                (void)record->setLinetypeObjectId(db().continuousLinetype());
            id = addRecordNamed(db().layerTableId(), record, layer);
        }
        if (id.isNull() || db().setClayer(id) != Tarn::eOk)
            return fail(Tarn::eInvalidLayer, u"The current layer " + layer + u" can be neither found nor made");
    }
    if (const std::u16string style = named(u"$TEXTSTYLE"); !style.empty()) {
        KoDbObjectId id = recordIn(db().textStyleTableId(), style);
        if (id.isNull()) {
            if (const Tarn::ErrorStatus valid = kodbValidateName(style.c_str(), rules); valid != Tarn::eOk)
                return fail(valid, u"The current text style " + style + u" has no valid name");
            reserveFileHandles();
            id = addRecordNamed(db().textStyleTableId(), new KoDbTextStyleTableRecord, style);
        }
        if (!id.isNull())
            (void)db().setTextstyle(id);
    }
    if (const std::u16string linetype = named(u"$CELTYPE"); !linetype.empty()) {
        KoDbObjectId id;
        if (kodb::compareNames(linetype.c_str(), u"ByLayer") == 0) {
            id = db().byLayerLinetype();
        } else if (kodb::compareNames(linetype.c_str(), u"ByBlock") == 0) {
            id = db().byBlockLinetype();
        } else {
            id = recordIn(db().linetypeTableId(), linetype);
            if (id.isNull() && kodbValidateName(linetype.c_str(), rules) != Tarn::eOk)
                return fail(Tarn::eBadLinetypeName, u"The current linetype " + linetype + u" has no valid name");
            if (id.isNull()) {
                reserveFileHandles();
                auto* record = new KoDbLinetypeTableRecord;
                (void)record->setComments(u"Solid line");
                record->setIsScaledToFit(false);
                id = addRecordNamed(db().linetypeTableId(), record, linetype);
            }
        }
        if (!id.isNull())
            (void)db().setCeltype(id);
    }
    if (const KoDbObjectId id = recordIn(db().dimStyleTableId(), named(u"$DIMSTYLE")); !id.isNull())
        (void)db().setDimstyle(id);
    if (db().uxzsf() == 0.0)
        setDrawingUnitsDefaults(db());
    if (!areUnitAxes(db().ucsxdir(), db().ucsydir()) || !areUnitAxes(db().pucsxdir(), db().pucsydir()))
        return fail(Tarn::eBadUCS, u"The header's coordinate system has no proper axes");
    return Tarn::eOk;
}

void KoDbR13ZtxInController::resolveDictionaryHeaderNames()
{
    auto find = [&](KoDbObjectId dictionaryId, const std::u16string& name) {
        KoDbObjectId id;
        KoDbObject* object = nullptr;
        if (name.empty() || kodbOpenKoDbObject(object, dictionaryId, KoDb::kForRead) != Tarn::eOk)
            return id;
        if (auto* dictionary = KoDbDictionary::cast(object))
            (void)dictionary->getAt(name.c_str(), id);
        (void)object->close();
        return id;
    };
    for (const auto& [variable, name] : mHeaderNames) {
        if (variable == u"$CMLSTYLE") {
            if (const KoDbObjectId id = find(db().mLStyleDictionaryId(), name); !id.isNull())
                (void)db().setCmlstyleID(id);
        } else if (variable == u"$CTABLESTYLE") {
            if (const KoDbObjectId id = find(db().tableStyleDictionaryId(), name); !id.isNull())
                (void)db().setTablestyle(id);
        }
    }
}

namespace {

// The header variables that name a record: the table it is in, or an arrowhead's block; and the group code of the
// name.
struct NamedRecordVariable
{
    const char16_t* variable;
    kodb::HeaderKey key;
    KoDbObjectId (KoDbDatabase::*table)() const; ///< null for an arrowhead
    std::int16_t code;
};

constexpr NamedRecordVariable kNamedRecordVariables[] = {
    {u"$UCSNAME", kodb::HeaderKey::kUcsname, &KoDbDatabase::UCSTableId, 2},
    {u"$PUCSNAME", kodb::HeaderKey::kPucsname, &KoDbDatabase::UCSTableId, 2},
    {u"$UCSORTHOREF", kodb::HeaderKey::kUcsorthoref, &KoDbDatabase::UCSTableId, 2},
    {u"$PUCSORTHOREF", kodb::HeaderKey::kPucsorthoref, &KoDbDatabase::UCSTableId, 2},
    {u"$UCSBASE", kodb::HeaderKey::kUcsbase, &KoDbDatabase::UCSTableId, 2},
    {u"$PUCSBASE", kodb::HeaderKey::kPucsbase, &KoDbDatabase::UCSTableId, 2},
    {u"$DIMTXSTY", kodb::HeaderKey::kDimtxsty, &KoDbDatabase::textStyleTableId, 7},
    {u"$DIMLTEX1", kodb::HeaderKey::kDimltex1, &KoDbDatabase::linetypeTableId, 6},
    {u"$DIMLTEX2", kodb::HeaderKey::kDimltex2, &KoDbDatabase::linetypeTableId, 6},
    {u"$DIMLTYPE", kodb::HeaderKey::kDimltype, &KoDbDatabase::linetypeTableId, 6},
    {u"$DIMBLK", kodb::HeaderKey::kDimblk, nullptr, 1},
    {u"$DIMBLK1", kodb::HeaderKey::kDimblk1, nullptr, 1},
    {u"$DIMBLK2", kodb::HeaderKey::kDimblk2, nullptr, 1},
    {u"$DIMLDRBLK", kodb::HeaderKey::kDimldrblk, nullptr, 1},
};

} // namespace

bool KoDbR13ZtxInController::namesRecordLater(std::u16string_view variable, std::int16_t code)
{
    for (const NamedRecordVariable& named : kNamedRecordVariables)
        if (named.code == code && variable == named.variable)
            return true;
    return false;
}

void KoDbR13ZtxInController::resolveHeaderRecordNames()
{
    using kodb::HeaderKey;
    using kodb::HeaderValue;
    KoDbHeader& header = kodb::headerOf(&db());
    for (const NamedRecordVariable& named : kNamedRecordVariables) {
        const auto given = mHeaderNames.find(named.variable);
        if (given == mHeaderNames.end() || given->second.empty())
            continue;
        KoDbObjectId id;
        if (named.table)
            id = recordIn((db().*named.table)(), given->second);
        else if (KoDmUtil::findArrowId(given->second.c_str(), id, &db()) != Tarn::eOk)
            id = KoDbObjectId::kNull;
        if (!id.isNull())
            header.storeValue(named.key, HeaderValue::ofId(id));
    }
    // The current plot style is by name exactly when it names one.
    constexpr std::int32_t kPlotStyleByLayer = 0;
    constexpr std::int32_t kPlotStyleByName = 3;
    const bool byName = header.value(HeaderKey::kCepsntype).integer == kPlotStyleByName;
    if (byName == header.value(HeaderKey::kCepsnid).id.isNull())
        header.storeValue(HeaderKey::kCepsntype, HeaderValue::ofInt(byName ? kPlotStyleByLayer : kPlotStyleByName));
    if (mParser.version() >= KoDb::kZsf2000)
        return;
    const KoDbObjectId first = header.value(HeaderKey::kDimblk1).id;
    const bool separate = header.value(HeaderKey::kDimsah).integer != 0;
    header.storeValue(HeaderKey::kDimldrblk,
                      HeaderValue::ofId(separate && first.isValid() ? first : header.value(HeaderKey::kDimblk).id));
}

} // namespace kodb::ztx
