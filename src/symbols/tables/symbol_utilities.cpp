#include <kodb/symbols/tables/symbol_utilities.h>

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table_pointer.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>

#include "database/core/database_imp.h"
#include "foundation/strings/text_copy.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace KoDbSymbolUtilities {
namespace {

constexpr const char16_t* kModelSpace = u"*Model_Space";
constexpr const char16_t* kPaperSpace = u"*Paper_Space";
constexpr std::size_t kPaperSpaceLength = 12;

// Reserved names compare case ignored, with escapes decoded when the name holds any.
bool isNamed(const char16_t* name, const char16_t* reserved)
{
    if (!name)
        return false;
    KoStringBuf decoded(name);
    return kodb::compareNames(decoded.kwszPtr(), reserved) == 0;
}

void replace(char16_t*& result, char16_t* value)
{
    delete[] result;
    result = value;
}

// The drawing extensions: the exchange form in XML too while its service is there.
std::u16string drawingExtensions()
{
    KoRxDictionary* registry = korxSysRegistry();
    KoRxObject* services = registry ? registry->getAt(u"ServiceDictionary") : nullptr;
    auto* dictionary = KoRxDictionary::cast(services);
    const bool xml = dictionary && dictionary->getAt(u"KoDbXml");
    return xml ? u"zsf;ztx;xml" : u"zsf;ztx";
}

std::u16string lastPart(std::u16string_view path)
{
    const std::size_t cut = path.find_last_of(u"\\/:");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// Whether a name ends in "." and one of the extensions (case ignored); an empty list or "*" takes any.
bool endsInExtension(std::u16string_view name, std::u16string_view extensions, std::size_t& dot)
{
    dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return false;
    const std::u16string extension(name.substr(dot + 1));
    if (extensions.empty() || extensions == u"*")
        return true;
    std::size_t start = 0;
    while (start <= extensions.size()) {
        const std::size_t end = std::min(extensions.find(u';', start), extensions.size());
        const std::u16string candidate(extensions.substr(start, end - start));
        if (!candidate.empty() && kodb::compareNames(candidate.c_str(), extension.c_str()) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::u16string firstExtension(std::u16string_view extensions)
{
    return std::u16string(extensions.substr(0, extensions.find(u';')));
}

// Makes a record of class Record by name and adds it to the database and to its table.
template <class Record>
Tarn::ErrorStatus createRecord(SMIO_ENUM_TYPE kind, KoDbObjectId& id, const char16_t* name, KoDbDatabase* database)
{
    id.setNull();
    if (!name)
        return Tarn::eInvalidInput;
    if (!database)
        return Tarn::eNullObjectPointer;
    KoDbSymbolTableRecordPointer<Record> record;
    Tarn::ErrorStatus status = record.create();
    if (status == Tarn::eOk)
        status = record->setName(name);
    KoDbObjectId added;
    if (status == Tarn::eOk)
        status = database->addKoDbObject(added, record.object());
    if (status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbSymbolTable> table(kodb::tableIdOfLegacyKind(*database, kind), KoDb::kForWrite);
    status = table.status();
    if (status == Tarn::eOk)
        status = table->tableImp()->addExisting(record.object());
    if (status != Tarn::eOk) {
        (void)record->erase(true);
        return status;
    }
    id = added;
    return Tarn::eOk;
}

KoDbObjectId recordNamed(KoDbObjectId tableId, const char16_t* name)
{
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    KoDbObjectId id;
    if (table.status() != Tarn::eOk || table->getAt(name, id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

KoDbObjectId filedTable(const KoDbDatabase* database, KoDbHeader::FiledObject which)
{
    return database ? kodb::headerOf(database).filedObject(which) : KoDbObjectId::kNull;
}

} // namespace

Services::~Services() = default;

/// The one implementation of the services.
class InternalServicesImp final : public InternalServices
{
public:
    std::int32_t version() const override { return 106; }

    bool isBlockPaperSpaceNamePrefix(const char16_t* name) const override
    {
        if (!name)
            return false;
        KoStringBuf decoded(name);
        const std::u16string text(decoded.kwszPtr());
        return text.size() >= kPaperSpaceLength &&
               kodb::compareNames(text.substr(0, kPaperSpaceLength).c_str(), kPaperSpace) == 0;
    }
    bool isBlockModelSpaceName(const char16_t* name) const override { return isNamed(name, kModelSpace); }
    bool isBlockPaperSpaceName(const char16_t* name) const override { return isNamed(name, kPaperSpace); }
    bool isLayerDefpointsName(const char16_t* name) const override { return isNamed(name, layerDefpointsName()); }
    bool isLayerZeroName(const char16_t* name) const override { return isNamed(name, layerZeroName()); }
    bool isLinetypeByBlockName(const char16_t* name) const override { return isNamed(name, linetypeByBlockName()); }
    bool isLinetypeByLayerName(const char16_t* name) const override { return isNamed(name, linetypeByLayerName()); }
    bool isLinetypeContinuousName(const char16_t* name) const override
    {
        return isNamed(name, linetypeContinuousName());
    }
    bool isRegAppTarnName(const char16_t* name) const override { return isNamed(name, regAppTarnName()); }
    bool isTextStyleStandardName(const char16_t* name) const override { return isNamed(name, textStyleStandardName()); }
    bool isViewportActiveName(const char16_t* name) const override { return isNamed(name, viewportActiveName()); }

    KoDbObjectId blockPaperSpaceId(KoDbDatabase* database) const override
    {
        KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
        return imp ? imp->paperSpaceId() : KoDbObjectId::kNull;
    }
    KoDbObjectId blockModelSpaceId(KoDbDatabase* database) const override
    {
        KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
        return imp ? imp->modelSpaceId() : KoDbObjectId::kNull;
    }
    KoDbObjectId layerDefpointsId(KoDbDatabase* database) const override
    {
        return recordNamed(filedTable(database, KoDbHeader::FiledObject::kLayerTable), layerDefpointsName());
    }
    KoDbObjectId layerZeroId(KoDbDatabase* database) const override
    {
        return recordNamed(filedTable(database, KoDbHeader::FiledObject::kLayerTable), layerZeroName());
    }
    KoDbObjectId linetypeByBlockId(KoDbDatabase* database) const override
    {
        return database ? database->byBlockLinetype() : KoDbObjectId::kNull;
    }
    KoDbObjectId linetypeByLayerId(KoDbDatabase* database) const override
    {
        return database ? database->byLayerLinetype() : KoDbObjectId::kNull;
    }
    KoDbObjectId linetypeContinuousId(KoDbDatabase* database) const override
    {
        return database ? database->continuousLinetype() : KoDbObjectId::kNull;
    }
    KoDbObjectId regAppTarnId(KoDbDatabase* database) const override
    {
        return database ? recordNamed(database->regAppTableId(), regAppTarnName()) : KoDbObjectId::kNull;
    }
    KoDbObjectId textStyleStandardId(KoDbDatabase* database) const override
    {
        KoDbObjectPointer<KoDbSymbolTable> table(filedTable(database, KoDbHeader::FiledObject::kTextStyleTable),
                                                 KoDb::kForRead);
        return table.status() == Tarn::eOk ? table->tableImp()->idAt(0) : KoDbObjectId::kNull;
    }

    const char16_t* blockModelSpaceName() const override { return kModelSpace; }
    const char16_t* blockPaperSpaceName() const override { return kPaperSpace; }
    const char16_t* layerDefpointsName() const override { return u"Defpoints"; }
    const char16_t* layerZeroName() const override { return u"0"; }
    const char16_t* linetypeByBlockName() const override { return u"ByBlock"; }
    const char16_t* linetypeByLayerName() const override { return u"ByLayer"; }
    const char16_t* linetypeContinuousName() const override { return u"Continuous"; }
    const char16_t* regAppTarnName() const override { return kodbReservedAppName; }
    const char16_t* textStyleStandardName() const override { return u"Standard"; }
    const char16_t* viewportActiveName() const override { return kodbActiveViewportName; }

    std::int32_t compareSymbolName(const char16_t* left, const char16_t* right) const override
    {
        if (!left || !right)
            return -1;
        if (!left[0])
            return right[0] ? -1 : 0;
        if (!right[0])
            return 1;
        // The comparison decodes escapes itself.
        return koutCompareStringLocale(left, right);
    }

    bool hasVerticalBar(const char16_t* name) const override
    {
        return name && std::u16string_view(name).find(u'|') != std::u16string_view::npos;
    }

    Tarn::ErrorStatus makeDependentName(char16_t*& result, const char16_t* xrefName,
                                        const char16_t* name) const override
    {
        std::u16string text = xrefName ? xrefName : u"";
        text += u'|';
        text += name ? name : u"";
        replace(result, kodb::newTextCopy(text));
        return Tarn::eOk;
    }

    Tarn::ErrorStatus repairPreExtendedSymbolName(char16_t*& result, const char16_t* name,
                                                  bool allowVerticalBar) const override
    {
        replace(result, nullptr);
        if (!name)
            return Tarn::eInvalidInput;
        std::u16string repaired;
        const Tarn::ErrorStatus checked = kodb::checkSymbolName(name, allowVerticalBar, true, false, &repaired);
        if (repaired.size() > 31) {
            replace(result, kodb::newTextCopy(repaired));
            return Tarn::eStringTooLong;
        }
        if (checked != Tarn::eOk && !repaired.empty())
            replace(result, kodb::newTextCopy(repaired));
        return repaired.empty() ? checked : Tarn::eOk;
    }

    Tarn::ErrorStatus repairSymbolName(char16_t*& result, const char16_t* name, bool allowVerticalBar) const override
    {
        replace(result, nullptr);
        if (!name)
            return Tarn::eInvalidInput;
        std::u16string repaired;
        const Tarn::ErrorStatus checked = kodb::checkSymbolName(name, allowVerticalBar, false, false, &repaired);
        if (checked != Tarn::eOk && !repaired.empty())
            replace(result, kodb::newTextCopy(repaired));
        return repaired.empty() ? checked : Tarn::eOk;
    }

    bool splitDependentName(std::int32_t& prefixLength, char16_t*& rest, const char16_t* dependentName) const override
    {
        if (!dependentName)
            return false;
        const std::u16string_view name(dependentName);
        const std::size_t bar = name.find(u'|');
        if (bar == std::u16string_view::npos || (bar == 0 && bar + 1 == name.size()))
            return false;
        prefixLength = static_cast<std::int32_t>(bar);
        replace(rest, bar + 1 < name.size() ? kodb::newTextCopy(name.substr(bar + 1)) : nullptr);
        return true;
    }

    Tarn::ErrorStatus validatePreExtendedSymbolName(const char16_t* name, bool allowVerticalBar) const override
    {
        return kodbValidateName(name, kNameShortLimit | kNameStrictRules | (allowVerticalBar ? kNameAllowBar : 0));
    }

    Tarn::ErrorStatus validateSymbolName(const char16_t* name, bool allowVerticalBar) const override
    {
        return kodbValidateName(name, allowVerticalBar ? kNameAllowBar : 0);
    }

    bool isExtendedNamesEnabled(const KoDbDatabase* database) const override
    {
        return !database || database->extnames();
    }

    Tarn::ErrorStatus getBlockNameFromDrawingFileName(char16_t*& result, const char16_t* path) const override
    {
        return getBaseNameFromFileName(result, path, drawingExtensions().c_str());
    }

    Tarn::ErrorStatus makeDrawingFileName(char16_t*& result, const char16_t* name) const override
    {
        return makeFileNameWithExtension(result, name, drawingExtensions().c_str());
    }

    bool getMaxSymbolNameLength(std::int32_t& maxChars, std::int32_t& maxBytes, bool allowExtended,
                                bool extended) const override
    {
        if (!extended) {
            maxChars = 31;
            maxBytes = 249;
            return true;
        }
        if (!allowExtended)
            return false;
        maxChars = 255;
        maxBytes = 2041;
        return true;
    }

    Tarn::ErrorStatus makeFileNameWithExtension(char16_t*& result, const char16_t* name,
                                                const char16_t* extensions) const override
    {
        if (!name)
            return Tarn::eInvalidInput;
        const std::u16string_view list = extensions ? extensions : u"";
        std::size_t dot = 0;
        std::u16string text = name;
        if (!endsInExtension(text, list, dot) || list.empty() || list == u"*")
            text += u"." + firstExtension(list);
        replace(result, kodb::newTextCopy(text));
        return Tarn::eOk;
    }

    Tarn::ErrorStatus getBaseNameFromFileName(char16_t*& result, const char16_t* path,
                                              const char16_t* extensions) const override
    {
        if (!path)
            return Tarn::eInvalidInput;
        std::u16string name = lastPart(path);
        std::size_t dot = 0;
        if (endsInExtension(name, extensions ? extensions : u"", dot))
            name.erase(dot);
        replace(result, kodb::newTextCopy(name));
        return Tarn::eOk;
    }

    Tarn::ErrorStatus trimSymbolName(char16_t*& name, bool normalise) const override
    {
        if (!name)
            return Tarn::eInvalidInput;
        KoStringBuf buffer(name);
        (void)buffer.trimWhiteSpace();
        const char16_t* text = normalise ? buffer.kwszNormalized() : buffer.kwszPtr();
        replace(name, kodb::newTextCopy(text));
        return Tarn::eOk;
    }

    Tarn::ErrorStatus validateSymbolNameLength(const char16_t* name, bool allowVerticalBar, bool allowExtended,
                                               bool extended) const override
    {
        const Tarn::ErrorStatus valid =
            extended ? validateSymbolName(name, allowVerticalBar)
                     : kodb::validateSymbolName(name, kNameStrictRules | (allowVerticalBar ? kNameAllowBar : 0));
        if (valid != Tarn::eOk)
            return valid;
        std::int32_t maxChars = 0;
        std::int32_t maxBytes = 0;
        KoStringBuf buffer(name);
        if (getMaxSymbolNameLength(maxChars, maxBytes, allowExtended, extended) && buffer.length() > maxChars)
            return Tarn::eStringTooLong;
        return Tarn::eOk;
    }

    Tarn::ErrorStatus createViewportTableRecord(KoDbObjectId& id, const char16_t* name,
                                                KoDbDatabase* database) const override
    {
        return createRecord<KoDbViewportTableRecord>(kSmioViewport, id, name, database);
    }
    Tarn::ErrorStatus createViewTableRecord(KoDbObjectId& id, const char16_t* name,
                                            KoDbDatabase* database) const override
    {
        return createRecord<KoDbViewTableRecord>(kSmioView, id, name, database);
    }
    Tarn::ErrorStatus createUcsTableRecord(KoDbObjectId& id, const char16_t* name,
                                           KoDbDatabase* database) const override
    {
        return createRecord<KoDbUCSTableRecord>(kSmioUcs, id, name, database);
    }
    Tarn::ErrorStatus createTextStyleTableRecord(KoDbObjectId& id, const char16_t* name,
                                                 KoDbDatabase* database) const override
    {
        return createRecord<KoDbTextStyleTableRecord>(kSmioTextStyle, id, name, database);
    }
    Tarn::ErrorStatus createRegAppTableRecord(KoDbObjectId& id, const char16_t* name,
                                              KoDbDatabase* database) const override
    {
        return createRecord<KoDbRegAppTableRecord>(kSmioRegApp, id, name, database);
    }
    Tarn::ErrorStatus createLinetypeTableRecord(KoDbObjectId& id, const char16_t* name,
                                                KoDbDatabase* database) const override
    {
        return createRecord<KoDbLinetypeTableRecord>(kSmioLinetype, id, name, database);
    }
    Tarn::ErrorStatus createLayerTableRecord(KoDbObjectId& id, const char16_t* name,
                                             KoDbDatabase* database) const override
    {
        return createRecord<KoDbLayerTableRecord>(kSmioLayer, id, name, database);
    }
    Tarn::ErrorStatus createDimStyleTableRecord(KoDbObjectId& id, const char16_t* name,
                                                KoDbDatabase* database) const override
    {
        return createRecord<KoDbDimStyleTableRecord>(kSmioDimStyle, id, name, database);
    }
    Tarn::ErrorStatus createBlockTableRecord(KoDbObjectId& id, const char16_t* name,
                                             KoDbDatabase* database) const override
    {
        id.setNull();
        if (!name)
            return Tarn::eInvalidInput;
        if (!database)
            return Tarn::eNullObjectPointer;
        // The block records are a higher folder's: the record is made through its registration.
        // Thread rule: a class slot's (rx_registration.h).
        static KoRxClass* blockRecordClass = nullptr;
        KoRxClass* made = kodb::keptClass(blockRecordClass, u"KoDbBlockTableRecord");
        auto* record = made ? KoDbSymbolTableRecord::cast(made->create()) : nullptr;
        if (!record)
            return Tarn::eOutOfMemory;
        Tarn::ErrorStatus status = record->setName(name);
        KoDbObjectPointer<KoDbSymbolTable> table(kodb::tableIdOfLegacyKind(*database, kSmioBlock), KoDb::kForWrite);
        if (status == Tarn::eOk)
            status = table.status();
        if (status == Tarn::eOk)
            status = table->add(id, record);
        if (status != Tarn::eOk) {
            id.setNull();
            if (record->objectId().isNull())
                delete record;
            else
                (void)record->close();
            return status;
        }
        return record->close();
    }

    Tarn::ErrorStatus databaseImplementationSlot(const void*& result, const KoDbDatabase* database) const override
    {
        result = nullptr;
        if (!database)
            return Tarn::eNullObjectPointer;
        const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
        if (!imp)
            return Tarn::eInvalidInput;
        result = imp->publicDatabase();
        return Tarn::eOk;
    }
};

const InternalServices* servicesPtr106()
{
    static const InternalServicesImp services;
    return &services;
}

bool getAnonymousNameInfo(std::int32_t& position, char16_t& letter, std::int32_t& number, bool& isDependent,
                          const char16_t* name)
{
    if (!name || name[0] != u'*')
        return false;
    const std::u16string_view text(name);
    if (text.size() < 2 || !((text[1] >= u'A' && text[1] <= u'Z') || (text[1] >= u'a' && text[1] <= u'z')))
        return false;
    std::size_t at = 2;
    isDependent = false;
    if (at < text.size() && text[at] == u'|') {
        isDependent = true;
        ++at;
        if (text.size() >= at + 3 && kodb::compareNames(std::u16string(text.substr(at, 3)).c_str(), u"REF") == 0)
            at += 3;
    }
    letter = text[1];
    position = static_cast<std::int32_t>(at);
    if (at == text.size())
        return true;
    std::int64_t value = 0;
    for (std::size_t digit = at; digit < text.size(); ++digit) {
        if (text[digit] < u'0' || text[digit] > u'9')
            return false;
        value = value * 10 + (text[digit] - u'0');
        if (value > 0x7FFFFFFF)
            return false;
    }
    number = static_cast<std::int32_t>(value);
    return true;
}

std::int32_t spaceNameKind(const char16_t* name, std::int32_t& number, std::int32_t& prefixLength)
{
    if (!name)
        return 1;
    const std::u16string_view text(name);
    if (text == kModelSpace)
        return 2;
    if (text.substr(0, kPaperSpaceLength) == std::u16string_view(kPaperSpace)) {
        if (text.size() == kPaperSpaceLength)
            return 3;
        std::int64_t value = 0;
        for (std::size_t at = kPaperSpaceLength; at < text.size(); ++at) {
            if (text[at] < u'0' || text[at] > u'9' || (value = value * 10 + (text[at] - u'0')) > 0x7FFFFFFF)
                return 0;
        }
        number = static_cast<std::int32_t>(value);
        prefixLength = static_cast<std::int32_t>(kPaperSpaceLength);
        return 4;
    }
    if (text.size() >= 2 && text[0] == u'*' &&
        (text[1] == u'M' || text[1] == u'm' || text[1] == u'P' || text[1] == u'p'))
        return 0;
    return 1;
}

} // namespace KoDbSymbolUtilities
