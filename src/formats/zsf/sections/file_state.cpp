// What a database keeps of its drawing file, and the loading of objects that are still in it.

#include "formats/zsf/sections/file_state.h"

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/copy_stamp.h>
#include <kodb/symbols/text_styles/font_table.h>

#include "database/core/database_imp.h"
#include "database/proxies/class_map.h"
#include "formats/history/save_history.h"
#include "formats/security/security_object.h"
#include "formats/zsf/sections/object_records.h"

#include <new>

namespace kodb {

// The state the database keeps is the drawing file's own type; the core only knows its name.
struct DrawingFileState : zsf::DrawingFileState
{
    using zsf::DrawingFileState::DrawingFileState;
};

void DrawingFileStateDeleter::operator()(DrawingFileState* state) const
{
    delete state;
}

} // namespace kodb

namespace kodb::zsf {

DrawingFileState::DrawingFileState(KoDbDatabase& database) : database(database) {}

DrawingFileState::~DrawingFileState()
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (imp && imp->objectReader() == this)
        imp->setObjectReader(nullptr);
}

Tarn::ErrorStatus DrawingFileState::readObject(KoDbStub& stub, std::uint64_t filePosition, KoDbObject*& object)
{
    object = nullptr;
    if (!input)
        return Tarn::eNoInputFiler;
    bool handleMatched = true;
    const Tarn::ErrorStatus status = readObjectRecord(*input, database, stub, filePosition, object, handleMatched);
    if (status != Tarn::eOk || !handleMatched)
        ++loadFailures;
    return status;
}

KoRxClass* DrawingFileState::classOfObject(const KoDbStub&, std::uint64_t filePosition)
{
    std::uint16_t type = 0;
    if (!input || peekObjectType(*input, filePosition, type) != Tarn::eOk)
        return nullptr;
    return kodb::classMapOf(database).classOf(type);
}

void DrawingFileState::attachInput(ZsfFileInt* file)
{
    input.reset(file);
    if (file)
        file->setDatabase(&database);
    KoDbImpDatabase::of(&database)->setObjectReader(file ? this : nullptr);
}

Tarn::ErrorStatus DrawingFileState::releaseInput()
{
    KoDbImpDatabase::of(&database)->setObjectReader(nullptr);
    if (!input)
        return Tarn::eOk;
    KoZsfFileHandle* handle = input.release();
    return KoZsfFileHandle::close(handle);
}

} // namespace kodb::zsf

KoZsfFileHandle* KoDbImpDatabase::inputFiler() const
{
    const kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(*mPublic);
    return state ? state->input.get() : nullptr;
}

Tarn::ErrorStatus KoDbImpDatabase::attachInputFile(KoZsfFileHandle* file)
{
    auto* drawingFile = dynamic_cast<kodb::zsf::ZsfFileInt*>(file);
    if (file && !drawingFile)
        return Tarn::eInvalidInput;
    kodb::zsf::fileStateOf(*mPublic).attachInput(drawingFile);
    return Tarn::eOk;
}

void KoDbImpDatabase::detachInputFile()
{
    kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(*mPublic);
    if (!state || !state->input)
        return;
    kodb::zsf::ZsfFileInt* file = state->input.release();
    file->setDatabase(nullptr);
    if (objectReader() == state)
        setObjectReader(nullptr);
}

bool KoDbImpDatabase::databaseReflectsFile(const char16_t* fileName) const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoZsfFileHandle* input = inputFiler();
    if (!host || !host->tarnInternalServices() || !input || !fileName)
        return false;
    return isSameFilePath(input->fileName(), fileName);
}

namespace kodb::zsf {

DrawingFileState& fileStateOf(KoDbDatabase& database)
{
    auto& slot = KoDbImpDatabase::of(&database)->drawingFileSlot();
    if (!slot)
        slot.reset(new kodb::DrawingFileState(database));
    return *slot;
}

DrawingFileState* existingFileStateOf(const KoDbDatabase& database)
{
    auto& slot = KoDbImpDatabase::of(&database)->drawingFileSlot();
    return slot.get();
}

void settleMacroProjectPlace(DrawingFileState& state, std::uint64_t recordPosition)
{
    if (state.pendingMacroProjectOffset < 0)
        return;
    state.macroProjectPosition = static_cast<std::int64_t>(recordPosition);
    state.macroProjectOffset = state.pendingMacroProjectOffset;
    state.pendingMacroProjectOffset = -1;
}

void forgetMacroProjectPlace(DrawingFileState& state)
{
    state.macroProjectPosition = -1;
    state.macroProjectOffset = -1;
    state.pendingMacroProjectOffset = -1;
}

// The fonts loaded for a drawing are recorded in a font table that lives in memory: the file lists none of its
// records, and the header section does not name it. A file written here still carries the empty table under its
// handle, and the header names that one again, so that a drawing saved and read back keeps its objects and handles
// and leaves no table unowned. A file that holds none gets a new table. The walk asks the file only for the class
// of each object still there; a record that claims the class but does not load is passed over.
Tarn::ErrorStatus takeFontTable(KoDbDatabase& database, ZsfFileInt& file)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoRxClass* const wanted = KoDbFontTable::desc();
    KoRxClassDictionary& classes = kodb::classMapOf(database);
    KoDbHandleTableIterator iterator(imp->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step()) {
        KoDbStub* stub = iterator.stub();
        if (!stub || stub->isForwarding() || stub->isErased() || stub->hasFlag(KoDbStub::kUnappended))
            continue;
        KoRxClass* kind = nullptr;
        if (const KoDbObject* object = stub->residentObject(); object && stub->hasFlag(KoDbStub::kResident)) {
            kind = object->isA();
        } else if (stub->hasFlag(KoDbStub::kInFile) && stub->targetWord() != 0) {
            std::uint16_t type = 0;
            if (peekObjectType(file, stub->targetWord(), type) == Tarn::eOk)
                kind = classes.classOf(type);
        }
        if (kind != wanted)
            continue;
        KoDbObjectId id(stub);
        if (KoDbObjectPointer<KoDbFontTable>(id, KoDb::kForRead).status() != Tarn::eOk)
            continue;
        return imp->header().setFontTable(id);
    }
    auto* fonts = new (std::nothrow) KoDbFontTable;
    if (!fonts)
        return Tarn::eOutOfMemory;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus status = imp->header().setFontTable(id, fonts); status != Tarn::eOk) {
        if (fonts->objectId().isNull())
            delete fonts;
        return status;
    }
    return fonts->close();
}

} // namespace kodb::zsf
