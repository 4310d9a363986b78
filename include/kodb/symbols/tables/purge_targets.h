#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/symbols/tables/sym_util.h>

#include <cstdint>
#include <span>

class KoDbDatabase;
class KoDbObject;

/// One kind of object that purge looks at: a symbol table or a dictionary, its opener, its table kind and the
/// category bit that selects it.
struct DbPurgeTarget
{
    bool isDictionary;
    /// Opens the table or dictionary; the caller closes it.
    Tarn::ErrorStatus (*open)(const KoDbDatabase& database, KoDbObject*& object, KoDb::OpenMode mode);
    SymUtil::symEnumType kind;
    std::uint32_t bit;
};

class KODB_API DbPurgeHelper
{
public:
    /// The kinds of objects purge looks at, as bits.
    enum PurgeableType : std::uint32_t {
        kBlocks = 1,
        kLayers = 2,
        kLinetypes = 4,
        kTextStyles = 8,
        kShapeFiles = 16,
        kDimStyles = 32,
        kMlineStyles = 64,
        kPlotStyleNames = 128,
        kTableStyles = 256,
        kRegApps = 512,
        kMaterials = 1024,
        kVisualStyles = 2048,
        kMLeaderStyles = 4096,
        kNamedObjects = 8192,
        kPlotSettings = 16384,
        kGroups = 32768,
    };

    /// The purge targets in the order purge walks them, and how many there are.
    static std::span<const DbPurgeTarget> purgeTables();
    static std::int32_t purgeTablesNumOfEntries();

    // Defined with the purge.

    /// The candidates of the kinds asked for (records that are not dependent on a reference, the entries of the
    /// style dictionaries), less those in exclude, those whose names miss the pattern (when given) and those a
    /// drawing always keeps; kept tells the kinds some of whose members were kept back.
    static Tarn::ErrorStatus collectIdsForPurging(KoDbDatabase* database, std::uint32_t types,
                                                  const KoArray<KoDbObjectId>& exclude, const char16_t* pattern,
                                                  KoArray<KoDbObjectId>& ids, std::uint32_t& kept);
    /// Erases, in up to `passes` passes, what the kinds asked for hold and nothing uses; *purged tells whether
    /// anything was erased.
    static Tarn::ErrorStatus purgeDatabase(KoDbDatabase* database, std::int32_t passes, std::uint32_t types,
                                           bool* purged = nullptr);
    /// eVSTrue when a viewport configuration or a view uses the visual style, else eVSFalse.
    static Tarn::ErrorStatus isVisualStyleInUse(const KoDbObjectId& id);
    /// Erases the anonymous visual styles that nothing uses.
    static Tarn::ErrorStatus purgeUnUsedAnonymousVisualStyles(KoDbDatabase* database);
};
