#pragma once

#include "text/markup/text_find_targets.h"

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/text/markup/emitter.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KoDbBlockTable;
class KoDbBlockTableIterator;
class KoDbBlockTableRecord;
class KoDbBlockTableRecordIterator;
class KoDbDatabase;
class KoDbEntity;

/// One piece of the search text made of MText: where it starts, how long it is and which markup object holds it.
struct CMTextTokenInfo
{
    std::int32_t start = -1;
    std::int32_t length = -1;
    std::int32_t objectIndex = -1;
};

/// The emitter of the find service. It scans the whole of the contents: a code that the scanner does not know
/// becomes an object that passes through unchanged, with all that follows it scanned as usual. Every object keeps
/// the characters it was scanned from and is written back as it stood until the search changes it. The output has
/// no length limit.
class CMFindEmitter : public CMEmitter
{
public:
    void ScanWhole(const char16_t* text);
    /// The object has changed: it is written through its own code from now on.
    void Changed(const CMObject* object) { mRaw.erase(object); }

    const char16_t* Emit() override;
    void EmitChar(char16_t character) override { mOutput += character; }

private:
    std::unordered_map<const CMObject*, std::u16string> mRaw;
    std::u16string mOutput;
};

/// One search of kodbTextFind: it walks the entities, matches the find string in their text and, when replacing,
/// replaces each match in place.
class CKoTextFind
{
public:
    /// The kinds of text that a match lies in.
    enum MatchKind : std::int32_t {
        kTextKind = 0,
        kMTextKind = 1,
        kDimensionKind = 2,
        kAttributeKind = 3,
        kHyperlinkDescriptionKind = 4,
        kHyperlinkAddressKind = 5,
    };

    CKoTextFind();
    virtual ~CKoTextFind();
    CKoTextFind(const CKoTextFind&) = delete;
    CKoTextFind& operator=(const CKoTextFind&) = delete;

    /// False for an empty find string, or when the walk cannot begin. `replaceString` null: find only.
    bool InitSearch(KoDbDatabase* database, KoArray<KoDbObjectId>& foundIds, const char16_t* findString,
                    const char16_t* replaceString, std::uint8_t options, const KoArray<KoDbObjectId>& ids);
    /// Runs the search to the end; eEndOfFile at the normal end, else the status that stopped it.
    Tarn::ErrorStatus DoSearch(KoArray<KoDbObjectId>& foundIds);

    // The search in one text, without entities: the find string and options, MText contents to search, one step
    // of matching, the replacement of the last match and the contents rebuilt.
    void SetPattern(const char16_t* findString, const char16_t* replaceString, std::uint8_t options);
    void LoadMarkup(const std::u16string& contents);
    void LoadText(const std::u16string& text);
    bool MatchStep();
    void ReplaceInMarkup();
    std::u16string ReplacedText() const;
    std::u16string RebuiltMarkup();
    /// The text a search runs over: what the loaded contents show.
    const std::u16string& CurrentText() const { return mCurrentText; }

private:
    bool CreateIterators();
    Tarn::ErrorStatus GetNextEntity();
    Tarn::ErrorStatus NextEntityFromEntireZsf();
    Tarn::ErrorStatus NextEntityFromCurrentSel();
    void CloseCurrentEntity();
    void ReopenBlockTable();
    void DeleteIterators();

    bool MatchCurrEntity(KoArray<KoDbObjectId>& foundIds);
    bool MatchCurrTextEntity(KoArray<KoDbObjectId>& foundIds);
    bool MatchCurrMTextEntity(KoArray<KoDbObjectId>& foundIds, MatchKind kind);
    bool MatchCurrDimEntity(KoArray<KoDbObjectId>& foundIds);
    bool MatchCurrAttrEntity(KoArray<KoDbObjectId>& foundIds);
    bool MatchCurrHLink(KoArray<KoDbObjectId>& foundIds);
    bool MatchCurrHLinkDesc();
    bool MatchCurrHLinkURL();
    bool matchHyperlinkText(bool description);
    void recordMatch(KoArray<KoDbObjectId>& foundIds, KoDbObjectId id);

    void ReplaceThisInstance();
    void HandleMTextEntity();
    void UpdateTokenInfoArray(std::int32_t start, std::int32_t findLength, std::int32_t replaceLength);
    void UpdateEmitterArray(const std::u16string& text);
    bool replaceHyperlinkText(bool description, const std::u16string& text);

    // The entity open for write for a change, and back to read afterwards when it had been open for read.
    bool upgradeCurrent(bool& wasRead);
    void downgradeCurrent(bool wasRead);

    KoDbDatabase* mDatabase = nullptr;
    std::u16string mFindString;
    std::u16string mReplaceString;
    std::u16string mCurrentText;
    std::uint8_t mOptions = 0;
    KoArray<KoDbObjectId> mIds;
    std::int32_t mNextId = 0;
    bool mWholeDrawing = true;
    bool mReplacing = false;
    std::int32_t mPosition = 0;
    std::int32_t mAttributeIndex = 0;
    std::int32_t mMatchCount = 0;
    bool mAdvance = true;

    KoDbBlockTable* mBlockTable = nullptr;
    std::unique_ptr<KoDbBlockTableIterator> mTableIterator;
    Tarn::ErrorStatus mTableStatus = Tarn::eOk; ///< why the walk of the block table cannot go on
    KoDbBlockTableRecord* mRecord = nullptr;
    std::unique_ptr<KoDbBlockTableRecordIterator> mEntityIterator;
    KoDbEntity* mEntity = nullptr;
    std::vector<KoDbObjectId> mAttributes;

    bool mParsed = false;
    bool mPendingWrite = false;
    kodb::textfind::TargetKind mPendingTarget =
        kodb::textfind::TargetKind::kMText; ///< what the rebuilt markup is written into
    bool mHyperlinkPhase = false;
    CMFindEmitter mEmitter;
    std::vector<CMTextTokenInfo> mPieces;
    std::int32_t mChangedFirst = -1;
    std::int32_t mChangedLast = -1;
    MatchKind mKind = kTextKind;
};
