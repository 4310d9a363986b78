#pragma once

// What the fuzz targets of file readers share: a private folder, and the bytes of one input written there as a file.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/engine/setup.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/host/host_services.h>

#include "fonts/outline_fonts.h"
#include "work_folder.h"

// The leak checker comes with the address sanitizer only; the thread sanitizer's build has none to hide from.
#if defined(__SANITIZE_ADDRESS__)
#define KODB_FUZZ_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KODB_FUZZ_LEAK_CHECKED 1
#endif
#endif
#ifdef KODB_FUZZ_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kodbfuzz {

/// A host without a user interface whose fatal errors abort, so that the fuzzer keeps the input that led there:
/// no file may bring the library to a fatal error.
class FuzzHost : public KoDbHostApplicationServices
{
public:
    void fatalError(const char16_t* message) override
    {
        for (; message && *message; ++message)
            std::fputc(*message < 128 ? static_cast<char>(*message) : '?', stderr);
        std::fputc('\n', stderr);
        std::abort();
    }

    /// Finds only the font, linetype and multiline-style files that a target wrote into the work folder, by the
    /// last part of the name asked for; drawings never reach other files of the folder.
    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName, KoDbDatabase*,
                               KoDb::FindFileHint) override
    {
        if (!fullPath || bufferLength <= 0)
            return Tarn::eInvalidInput;
        fullPath[0] = 0;
        if (!fileName || !*fileName)
            return Tarn::eFileNotFound;
        const std::filesystem::path found = workFolder() / std::filesystem::path(std::u16string(fileName)).filename();
        std::error_code error;
        if ((found.extension() != ".shx" && found.extension() != ".lin" && found.extension() != ".mln") ||
            !std::filesystem::is_regular_file(found, error))
            return Tarn::eFileNotFound;
        const std::u16string path = found.u16string();
        if (path.size() >= static_cast<std::size_t>(bufferLength))
            return Tarn::eBufferTooSmall;
        std::copy(path.begin(), path.end(), fullPath);
        fullPath[path.size()] = 0;
        return Tarn::eOk;
    }
};

/// Installs that host and sets the library up, once; false when the set-up failed.
inline bool setUp()
{
    static const bool ready = [] {
        (void)workFolder();
        {
            // Fontconfig keeps its configuration, once started, where the leak checker cannot follow it, until the
            // process ends: started here, before any input and out of the checker's sight, it is not taken for a
            // leak of the first input whose text asks for an outline font.
#ifdef KODB_FUZZ_LEAK_CHECKED
            __lsan::ScopedDisabler unseen;
#endif
            (void)kodb::fontconfigReady();
        }
        static FuzzHost host;
        return kodbSetHostApplicationServices(&host) == Tarn::eOk && kodbValidateSetup(1033) == Tarn::eOk;
    }();
    return ready;
}

/// Writes the input as a file of the work folder and answers its path as the library takes it.
inline std::u16string writeInput(const char* fileName, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path path = workFolder() / fileName;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.u16string();
}

/// A path in the work folder for what a target writes back.
inline std::u16string outputPath(const char* fileName)
{
    return (workFolder() / fileName).u16string();
}

/// The ids of every record of the drawing's block table, gathered before anything that follows adds blocks.
inline std::vector<KoDbObjectId> blockIdsOf(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> blockIds;
    KoDbBlockTable* blocks = nullptr;
    if (database.getSymbolTable(blocks, KoDb::kForRead) != Tarn::eOk)
        return blockIds;
    KoDbSymbolTableIterator* records = nullptr;
    if (blocks->newIterator(records) == Tarn::eOk) {
        std::unique_ptr<KoDbSymbolTableIterator> walk(records);
        for (; !walk->done(); walk->step()) {
            KoDbObjectId id;
            if (walk->getRecordId(id) == Tarn::eOk)
                blockIds.push_back(id);
        }
    }
    (void)blocks->close();
    return blockIds;
}

/// Draws every entity of every block of a drawing that was read, then audits it with fixes: nothing a file brings
/// may make either fail other than with a status.
inline void drawAndAudit(KoDbDatabase& database)
{
    for (const KoDbObjectId& blockId : blockIdsOf(database)) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, blockId, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbBlockTableRecord* block = KoDbBlockTableRecord::cast(object);
        if (!block) {
            (void)object->close();
            continue;
        }
        KoDbBlockTableRecordIterator* entities = nullptr;
        if (block->newIterator(entities) == Tarn::eOk) {
            std::unique_ptr<KoDbBlockTableRecordIterator> each(entities);
            for (; !each->done(); each->step()) {
                KoDbEntity* entity = nullptr;
                if (each->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                    continue;
                ProxyContextImp context;
                (void)entity->worldDraw(&context.worldDraw());
                (void)entity->close();
            }
        }
        (void)block->close();
    }
    KoDbAuditInfo audit;
    (void)kodbAuditDatabase(&database, &audit, true);
}

/// What a host does next with what it read: rebuilds the block of every dimension, explodes every entity of every
/// block, and evaluates every field of the drawing on demand. The ids are gathered first, for a rebuild adds blocks.
inline void rebuildExplodeAndEvaluate(KoDbDatabase& database)
{
    const std::vector<KoDbObjectId> blockIds = blockIdsOf(database);
    std::vector<KoDbObjectId> entityIds;
    for (const KoDbObjectId& blockId : blockIds) {
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbBlockTableRecordIterator* entities = nullptr;
        if (block->newIterator(entities) == Tarn::eOk) {
            std::unique_ptr<KoDbBlockTableRecordIterator> each(entities);
            for (; !each->done(); each->step()) {
                KoDbObjectId id;
                if (each->getEntityId(id) == Tarn::eOk)
                    entityIds.push_back(id);
            }
        }
        (void)block->close();
    }
    for (const KoDbObjectId& id : entityIds) {
        KoDbDimension* dimension = nullptr;
        if (kodbOpenKoDbObject(dimension, id, KoDb::kForWrite) == Tarn::eOk) {
            (void)dimension->recomputeDimBlock(true);
            (void)dimension->close();
        }
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoArray<KoDbEntity*> pieces;
        (void)entity->explode(pieces);
        for (int i = 0; i < pieces.length(); ++i)
            delete pieces[i];
        (void)entity->close();
    }
    KoArray<KoDbObjectId> everything;
    for (const KoDbObjectId& id : blockIds)
        everything.append(id);
    everything.append(database.namedObjectsDictionaryId());
    (void)kodbEvaluateFields(everything, KoDbField::kDemand, nullptr, nullptr, &database, KoFd::kEvalRecursive);
}

} // namespace kodbfuzz
