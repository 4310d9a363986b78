#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/layers/layer_table.h>

#include "symbols/tables/symbol_table_imp.h"

#include <memory>

KORX_CONS_DEFINE_MEMBERS(KoDbLayerTable, KoDbSymbolTable, .drawingVersion = 19, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")

namespace {

class KoDbImpLayerTable : public KoDbImpSymbolTable
{
public:
    explicit KoDbImpLayerTable(KoDbLayerTable* owner) : KoDbImpSymbolTable(owner, KoDbTableKind::kLayer, 0, u"LAYER") {}
};

} // namespace

KoDbLayerTable::KoDbLayerTable() : KoDbSymbolTable(new KoDbImpLayerTable(this)) {}

KoDbLayerTable::~KoDbLayerTable() = default;

Tarn::ErrorStatus KoDbLayerTable::getAt(const char16_t* name, KoDbLayerTableRecord*& record, KoDb::OpenMode mode,
                                        bool openErased) const
{
    record = nullptr;
    KoDbObjectId id;
    const Tarn::ErrorStatus found = getAt(name, id, openErased);
    if (found != Tarn::eOk)
        return found;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, mode, KoDbLayerTableRecord::desc(), openErased);
    if (opened == Tarn::eOk)
        record = static_cast<KoDbLayerTableRecord*>(object);
    return opened;
}

Tarn::ErrorStatus KoDbLayerTable::add(KoDbObjectId& id, KoDbLayerTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    assertWriteEnabled();
    return tableImp()->addRecord(id, record, true);
}

Tarn::ErrorStatus KoDbLayerTable::add(KoDbLayerTableRecord* record)
{
    KoDbObjectId id;
    return add(id, record);
}

Tarn::ErrorStatus KoDbLayerTable::newIterator(KoDbLayerTableIterator*& iterator, bool atBeginning,
                                              bool skipDeleted) const
{
    auto made = std::unique_ptr<KoDbLayerTableIterator>(new (std::nothrow) KoDbLayerTableIterator);
    iterator = nullptr;
    if (!made)
        return Tarn::eOutOfMemory;
    KoDbImpSymbolTableIterator* imp = tableImp()->newIterator(made.get(), atBeginning, skipDeleted);
    if (!imp)
        KODB_FATAL(u"a table gave no iterator");
    made->setImp(imp);
    iterator = made.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xE177A457, 0x9EAA, 0x43C3, {0xA3, 0xCE, 0x84, 0x87, 0x4A, 0x28, 0xF6, 0xCA}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerTableIterator::getRecord(KoDbLayerTableRecord*& record, KoDb::OpenMode mode,
                                                    bool openErased) const
{
    KoDbSymbolTableRecord* opened = nullptr;
    const Tarn::ErrorStatus status = KoDbSymbolTableIterator::getRecord(opened, mode, openErased);
    record = KoDbLayerTableRecord::cast(opened);
    if (status == Tarn::eOk && !record) {
        (void)opened->close();
        return Tarn::eNotThatKindOfClass;
    }
    return status;
}

Tarn::ErrorStatus KoDbLayerTableIterator::seek(const KoDbLayerTableRecord* record)
{
    return KoDbSymbolTableIterator::seek(record);
}
