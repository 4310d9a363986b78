#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "foundation/strings/ascii_case.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/tables/typed_table_access.h"

#include <memory>
#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbTextStyleTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")

namespace {

bool sameFileIgnoringCase(const char16_t* left, const char16_t* right)
{
    return kodb::equalsAsciiNoCase(left ? left : u"", right ? right : u"");
}

// Shape-file records are kept apart by file, not by name: the name that the styles of a bound reference's shape
// files share, "SHAPE|REF", may repeat; any other name of a shape file is held to be unique like a style's.
class KoDbImpTextStyleTable : public KoDbImpSymbolTable
{
public:
    explicit KoDbImpTextStyleTable(KoDbTextStyleTable* owner)
        : KoDbImpSymbolTable(owner, KoDbTableKind::kTextStyle, 0, u"STYLE")
    {}

    bool isOrdinaryRecord(const KoDbSymbolTableRecord* record) const override
    {
        const auto* style = KoDbTextStyleTableRecord::cast(record);
        if (!style || !style->isShapeFile())
            return true;
        const char16_t* name = style->recordImp()->name();
        return name && !kodb::equalsAsciiNoCase(name, u"SHAPE|REF");
    }
};

// Looks for another shape-file record of the record's file. eOk with its index when there is one.
Tarn::ErrorStatus findSameShapeFile(const KoDbTextStyleTable& table, const KoDbTextStyleTableRecord& record,
                                    std::int32_t& index)
{
    const char16_t* file = nullptr;
    (void)record.fileName(file);
    KoDbTextStyleTableRecord* match = nullptr;
    const Tarn::ErrorStatus found = findShapeFileStyle(&table, match, file);
    if (found != Tarn::eOk)
        return found;
    index = match->recordImp()->index();
    (void)match->close();
    return Tarn::eOk;
}

} // namespace

KoDbTextStyleTable::KoDbTextStyleTable() : KoDbSymbolTable(new KoDbImpTextStyleTable(this)) {}

KoDbTextStyleTable::~KoDbTextStyleTable() = default;

Tarn::ErrorStatus KoDbTextStyleTable::getAt(const char16_t* name, KoDbTextStyleTableRecord*& record,
                                            KoDb::OpenMode mode, bool openErased) const
{
    return kodb::openTableRecord(*this, name, record, mode, openErased);
}

Tarn::ErrorStatus KoDbTextStyleTable::add(KoDbObjectId& id, KoDbTextStyleTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    if (record->isShapeFile()) {
        std::int32_t index = -1;
        const Tarn::ErrorStatus found = findSameShapeFile(*this, *record, index);
        if (found == Tarn::eOk)
            return Tarn::eDuplicateRecordName;
        if (found != Tarn::eKeyNotFound)
            return found;
    }
    assertWriteEnabled();
    return tableImp()->addRecord(id, record, !record->isShapeFile());
}

Tarn::ErrorStatus KoDbTextStyleTable::add(KoDbTextStyleTableRecord* record)
{
    KoDbObjectId id;
    return add(id, record);
}

Tarn::ErrorStatus KoDbTextStyleTable::setAtIndex(std::int32_t index, KoDbObjectId& id, KoDbTextStyleTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    if (record->isShapeFile()) {
        std::int32_t at = -1;
        const Tarn::ErrorStatus found = findSameShapeFile(*this, *record, at);
        if (found == Tarn::eOk && at != index)
            return Tarn::eDuplicateRecordName;
        if (found != Tarn::eOk && found != Tarn::eKeyNotFound)
            return found;
    }
    assertWriteEnabled();
    return tableImp()->setAtIndex(index, id, record, !record->isShapeFile());
}

Tarn::ErrorStatus KoDbTextStyleTable::newIterator(KoDbTextStyleTableIterator*& iterator, bool atBeginning,
                                                  bool skipDeleted) const
{
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbTextStyleTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

Tarn::ErrorStatus KoDbTextStyleTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xBF224DC3, 0xB602, 0x4EEE, {0xBF, 0xE9, 0x9E, 0x4E, 0x0A, 0xED, 0x68, 0x37}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTextStyleTableIterator::getRecord(KoDbTextStyleTableRecord*& record, KoDb::OpenMode mode,
                                                        bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

Tarn::ErrorStatus findShapeFileStyle(const KoDbTextStyleTable* table, KoDbTextStyleTableRecord*& record,
                                     const char16_t* fileName)
{
    record = nullptr;
    if (!table)
        return Tarn::eNullObjectPointer;
    KoDbTextStyleTableIterator* raw = nullptr;
    const Tarn::ErrorStatus made = table->newIterator(raw, true, true);
    if (made != Tarn::eOk)
        return made;
    std::unique_ptr<KoDbTextStyleTableIterator> iterator(raw);
    for (; !iterator->done(); iterator->step(true, true)) {
        KoDbTextStyleTableRecord* candidate = nullptr;
        if (iterator->getRecord(candidate, KoDb::kForRead) != Tarn::eOk)
            continue;
        const char16_t* file = nullptr;
        (void)candidate->fileName(file);
        if (candidate->isShapeFile() && sameFileIgnoringCase(file, fileName)) {
            record = candidate;
            return Tarn::eOk;
        }
        (void)candidate->close();
    }
    return Tarn::eKeyNotFound;
}

bool isTextStyleVertical(KoDbObjectId styleId)
{
    if (styleId.isNull())
        return false;
    KoDbTextStyleTableRecord* style = nullptr;
    if (kodbOpenKoDbObject(style, styleId, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool vertical = style && style->isVertical();
    (void)style->close();
    return vertical;
}
