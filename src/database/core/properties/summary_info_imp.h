#pragma once

#include <kodb/database/core/summary_info.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// A text of the summary information with the double-byte code page it was found in (0 for none).
struct KoDbSummaryText
{
    std::optional<std::u16string> text;
    std::int32_t dbcsIndex = 0;
};

namespace kodb {
class UndoFile;
}

class KoDbImpDatabaseSummaryInfo : public KoDbDatabaseSummaryInfo
{
public:
    enum Field { kTitle, kSubject, kAuthor, kKeywords, kComments, kLastSavedBy, kRevisionNumber, kFieldCount };

    explicit KoDbImpDatabaseSummaryInfo(KoDbDatabase* database = nullptr) : mDatabase(database) {}

    Tarn::ErrorStatus getTitle(char16_t*& out) const override { return get(kTitle, out); }
    Tarn::ErrorStatus setTitle(const char16_t* text) override { return set(kTitle, text); }
    Tarn::ErrorStatus getSubject(char16_t*& out) const override { return get(kSubject, out); }
    Tarn::ErrorStatus setSubject(const char16_t* text) override { return set(kSubject, text); }
    Tarn::ErrorStatus getAuthor(char16_t*& out) const override { return get(kAuthor, out); }
    Tarn::ErrorStatus setAuthor(const char16_t* text) override { return set(kAuthor, text); }
    Tarn::ErrorStatus getKeywords(char16_t*& out) const override { return get(kKeywords, out); }
    Tarn::ErrorStatus setKeywords(const char16_t* text) override { return set(kKeywords, text); }
    Tarn::ErrorStatus getComments(char16_t*& out) const override { return get(kComments, out); }
    Tarn::ErrorStatus setComments(const char16_t* text) override { return set(kComments, text); }
    Tarn::ErrorStatus getLastSavedBy(char16_t*& out) const override { return get(kLastSavedBy, out); }
    Tarn::ErrorStatus setLastSavedBy(const char16_t* text) override { return set(kLastSavedBy, text); }
    Tarn::ErrorStatus getRevisionNumber(char16_t*& out) const override { return get(kRevisionNumber, out); }
    Tarn::ErrorStatus setRevisionNumber(const char16_t* text) override { return set(kRevisionNumber, text); }
    Tarn::ErrorStatus getHyperlinkBase(char16_t*& out) const override;
    Tarn::ErrorStatus setHyperlinkBase(const char16_t* text) override;

    std::int32_t customPropertyCount() const override { return static_cast<std::int32_t>(mKeys.size()); }
    Tarn::ErrorStatus addCustomProperty(const char16_t* key, const char16_t* value) override;
    Tarn::ErrorStatus removeCustomProperty(const char16_t* key) override;
    Tarn::ErrorStatus removeCustomProperty(std::int32_t index) override;
    Tarn::ErrorStatus getCustomProperty(const char16_t* key, char16_t*& value) const override;
    Tarn::ErrorStatus getCustomProperty(std::int32_t index, char16_t*& key, char16_t*& value) const override;
    Tarn::ErrorStatus setCustomProperty(const char16_t* key, const char16_t* value) override;
    Tarn::ErrorStatus setCustomProperty(std::int32_t index, const char16_t* key, const char16_t* value) override;

    KoDbDatabase* database() const override { return mDatabase; }
    void setDatabase(KoDbDatabase* database) override { mDatabase = database; }

    /// Takes the texts and custom properties of another; neither its database nor anything else.
    void copyContents(const KoDbDatabaseSummaryInfo& other);
    const KoDbSummaryText& field(Field which) const { return mFields[which]; }
    /// The whole of it as an undo record keeps it: each text present or not, its code-page index and its units.
    /// readFrom answers false, changing nothing, when the bytes run short.
    void writeTo(kodb::UndoFile& file) const;
    bool readFrom(kodb::UndoFile& file);
    /// The index of a key, compared exactly; eNullPtr for null, eKeyNotFound when absent.
    Tarn::ErrorStatus find(const char16_t* key, std::int32_t& index) const;

private:
    Tarn::ErrorStatus get(Field which, char16_t*& out) const;
    Tarn::ErrorStatus set(Field which, const char16_t* text);

    std::array<KoDbSummaryText, kFieldCount> mFields;
    std::vector<KoDbSummaryText> mKeys;
    std::vector<KoDbSummaryText> mValues;
    KoDbDatabase* mDatabase = nullptr;
};

namespace kodb {

/// Tells the reactors of the summary-information manager that a database's summary information changed.
void tellSummaryInfoChanged(KoDbDatabase* database, const KoDbDatabaseSummaryInfo* info);

/// Formats before version 24 keep the summary information as the xrecord "ZSFPROPS" of the named-objects
/// dictionary: made before such a save when the drawing has summary information (an entry there before is
/// replaced), and taken apart, and out of the dictionary, after a read. Both answer eOk when there is nothing to
/// do; the failures of the dictionary, eWrongObjectType for an entry that is no xrecord. Defined with the
/// dictionaries.
Tarn::ErrorStatus createSummaryInfoRecord(KoDbDatabase& database);
Tarn::ErrorStatus takeSummaryInfoRecord(KoDbDatabase& database);

} // namespace kodb
