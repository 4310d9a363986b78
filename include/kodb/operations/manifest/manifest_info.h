#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
struct resbuf;

/// A summary of one drawing for a host that describes drawings: where it came from, how many objects of which
/// kinds it holds, and how the paths of the files it refers to are written. Only objects in memory and not erased
/// count; the entities of anonymous blocks other than layouts (the graphics of dimensions, hatches and the like)
/// do not.
struct KODB_API KoDbManifestInfo
{
    /// One ordinary block of the drawing.
    struct BlockRecord
    {
        std::int64_t reserved = 0;
        /// The drawing's fingerprint: the summary's own text, not a copy.
        const char16_t* fingerprint = nullptr;
        std::int32_t reserved2 = 0;
        std::int32_t references = 0;
        std::int32_t solidEntities = 0;
        std::int32_t actionEntities = 0;
    };

    KoDbManifestInfo();
    ~KoDbManifestInfo();
    KoDbManifestInfo(const KoDbManifestInfo&) = delete;
    KoDbManifestInfo& operator=(const KoDbManifestInfo&) = delete;

    /// "zsf", or "ztx" when fromExchangeFile is set.
    const char16_t* fileType = nullptr;
    /// The low 32 bits of the size of the drawing's file.
    std::int32_t fileSize = 0;
    /// The drawing's file name is a network path.
    bool onNetwork = false;
    std::int32_t geometry2d = 0;
    std::int32_t geometry3d = 0;
    std::int32_t annotation = 0;
    std::int32_t externalReferences = 0;
    std::int32_t externalReferenceInstances = 0;
    std::int32_t rasterImageDefinitions = 0;
    std::int32_t images = 0;
    std::int32_t customEntities = 0;
    /// The drawing's fingerprint as text; owned.
    char16_t* fingerprint = nullptr;
    KoArray<BlockRecord> blockRecords{128, 128};
    /// Set by the caller before the call: the drawing came from an exchange file.
    bool fromExchangeFile = false;
    /// The drawing lists kKoDbManifestApplicationId among its application identifiers.
    bool hasApplicationIdentifier = false;
    std::int64_t reserved = 0;
    std::int32_t layers = 0;
    std::int32_t blocks = 0;
    std::int32_t dynamicBlocks = 0;
    std::int32_t attachedXrefs = 0;
    std::int32_t overlaidXrefs = 0;
    std::int32_t plainlyNamedBlocks = 0;
    std::int32_t blockInstances = 0;
    std::int32_t dimensions = 0;
    std::int32_t leaders = 0;
    std::int32_t multileaders = 0;
    std::int32_t texts = 0;
    std::int32_t multilineTexts = 0;
    std::int32_t multilineTextColumns = 0;
    std::int32_t longestMultilineText = 0;
    std::int32_t tables = 0;
    std::int32_t linkedTables = 0;
    std::int32_t mostTableColumns = 0;
    std::int32_t mostTableRows = 0;
    std::int32_t attributes = 0;
    std::int32_t attributeDefinitions = 0;
    std::int32_t designUnderlayDefinitions = 0;
    std::int32_t designUnderlayReferences = 0;
    std::int32_t zpfUnderlayDefinitions = 0;
    std::int32_t zpfUnderlayReferences = 0;
    std::int32_t absoluteFilePaths = 0;
    std::int32_t relativeFilePaths = 0;
    std::int32_t filesWithoutPath = 0;
    std::int32_t spreadsheetDataLinks = 0;
    std::int32_t proxyEntities = 0;
    std::int32_t layouts = 0;
    std::int32_t dimensionStyles = 0;
    std::int32_t textStyles = 0;
    std::int32_t insertionUnits = 0;
    /// The total editing time of the drawing in whole hours.
    std::int32_t editingHours = 0;
};

/// The custom summary property under which a drawing lists the identifiers of the applications it was made with,
/// as GUID texts separated by ';', and the identifier whose presence the summary reports (case is ignored).
inline constexpr const char16_t* kKoDbApplicationIdsProperty = u"KoDbApplicationIds";
inline constexpr const char16_t* kKoDbManifestApplicationId = u"{A1C4E5F2-3B6D-4E8A-9C7F-2D4B6E8A0C13}";

/// The host's function that gives the entity list of an entity by its name, or null; the caller releases the
/// list with koutRelRb.
using KoDbManifestEntityListFunction = resbuf* (*)(const std::int64_t name[2]);

/// Fills the summary of a drawing. entityList, when given, tells which flat entities lie out of the XY plane (and
/// is kept for later calls). eNullPtr for a null summary; else the status of reading the fingerprint or of walking
/// a block, counting on all the same.
KODB_API Tarn::ErrorStatus kodbGenerateManifestInfo(KoDbDatabase* database, KoDbManifestInfo* info,
                                                    KoDbManifestEntityListFunction entityList);
