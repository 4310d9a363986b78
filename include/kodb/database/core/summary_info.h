#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDatabase;

/// The summary information of a drawing: seven texts, the hyperlink base (the header's HYPERLINKBASE) and named
/// custom properties. Getters hand out new copies that the caller frees with koutDelBuffer.
class KODB_API KoDbDatabaseSummaryInfo : public KoRxObject
{
public:
    virtual Tarn::ErrorStatus getTitle(char16_t*& out) const = 0;
    virtual Tarn::ErrorStatus setTitle(const char16_t* text) = 0;
    virtual Tarn::ErrorStatus getSubject(char16_t*& out) const = 0;
    virtual Tarn::ErrorStatus setSubject(const char16_t* text) = 0;
    virtual Tarn::ErrorStatus getAuthor(char16_t*& out) const = 0;
    virtual Tarn::ErrorStatus setAuthor(const char16_t* text) = 0;
    virtual Tarn::ErrorStatus getKeywords(char16_t*& out) const = 0;
    virtual Tarn::ErrorStatus setKeywords(const char16_t* text) = 0;
    virtual Tarn::ErrorStatus getComments(char16_t*& out) const = 0;
    virtual Tarn::ErrorStatus setComments(const char16_t* text) = 0;
    virtual Tarn::ErrorStatus getLastSavedBy(char16_t*& out) const = 0;
    virtual Tarn::ErrorStatus setLastSavedBy(const char16_t* text) = 0;
    virtual Tarn::ErrorStatus getRevisionNumber(char16_t*& out) const = 0;
    virtual Tarn::ErrorStatus setRevisionNumber(const char16_t* text) = 0;
    virtual Tarn::ErrorStatus getHyperlinkBase(char16_t*& out) const = 0;
    virtual Tarn::ErrorStatus setHyperlinkBase(const char16_t* text) = 0;

    virtual std::int32_t customPropertyCount() const = 0;
    virtual Tarn::ErrorStatus addCustomProperty(const char16_t* key, const char16_t* value) = 0;
    virtual Tarn::ErrorStatus removeCustomProperty(const char16_t* key) = 0;
    virtual Tarn::ErrorStatus removeCustomProperty(std::int32_t index) = 0;
    virtual Tarn::ErrorStatus getCustomProperty(const char16_t* key, char16_t*& value) const = 0;
    virtual Tarn::ErrorStatus getCustomProperty(std::int32_t index, char16_t*& key, char16_t*& value) const = 0;
    virtual Tarn::ErrorStatus setCustomProperty(const char16_t* key, const char16_t* value) = 0;
    virtual Tarn::ErrorStatus setCustomProperty(std::int32_t index, const char16_t* key, const char16_t* value) = 0;

    virtual KoDbDatabase* database() const = 0;
    virtual void setDatabase(KoDbDatabase* database) = 0;
};

/// Told when the custom properties of a summary information were replaced by index, or a drawing's summary
/// information was stored for an older format.
class KODB_API KoDbSummaryInfoReactor
{
public:
    virtual ~KoDbSummaryInfoReactor() = default;
    virtual void summaryInfoChanged(KoDbDatabase* database, const KoDbDatabaseSummaryInfo* info);
};

/// The process-wide list of summary-information reactors, in the order they were added; duplicates are kept.
class KODB_API KoDbSummaryInfoManager
{
public:
    virtual ~KoDbSummaryInfoManager() = default;
    virtual void addReactor(KoDbSummaryInfoReactor* reactor) = 0;
    /// Removes the first occurrence.
    virtual void removeReactor(KoDbSummaryInfoReactor* reactor) = 0;
};

KODB_API KoDbSummaryInfoManager* kodbSummaryInfoManager();

/// A new copy of the database's summary information (empty when it has none), bound to it; the caller owns it.
KODB_API Tarn::ErrorStatus kodbGetSummaryInfo(KoDbDatabase* database, KoDbDatabaseSummaryInfo*& info);
/// Replaces the database's summary information by a copy of the given one, or removes it for null.
KODB_API Tarn::ErrorStatus kodbPutSummaryInfo(const KoDbDatabaseSummaryInfo* info, KoDbDatabase* database);
/// Whether the database holds summary information; false for null.
KODB_API bool hasSummaryInfo(const KoDbDatabase* database);
/// eNullPtr for an empty or blank key, eInvalidKey for one with a reserved character or with white space at either
/// end, eDuplicateKey when the summary information holds the key in any case.
KODB_API Tarn::ErrorStatus kodbValidateCustomSummaryInfoKey(const char16_t* key, const KoDbDatabaseSummaryInfo* info);
