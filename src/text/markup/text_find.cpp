/*
 * Finds a string in the texts, attributes and first hyperlinks of a drawing's entities and can
 * replace it on the way. The entities come from a list of ids or, when that list is empty, from
 * the layout blocks. DoSearch takes one match per turn and stays on an entity until
 * MatchCurrEntity finds no more there. The methods share mCurrentText and mPosition, which is the
 * end of the last match and which the replacing code relies on. Plain texts are written at once,
 * whereas markup is edited in mEmitter and written once, when the entity closes.
 */
#include "text/markup/text_find.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/database/objects/open.h>
#include <kodb/platform/text/characters.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/markup/text_find.h>

#include <algorithm>

using kodb::textfind::TargetKind;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbEntityFindReplacePE, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbSpellCheckObjectProtocol, KoRxObject)

namespace {

// Works unit by unit and keeps the length, so a position found in the lowered text is also valid
// in the original.
std::u16string lowered(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = kodb::text::toLower(c);
    return out;
}

// Both ends of the text count as edges, which is why the position is signed: a match at 0 asks
// about -1.
bool isWordEdge(const std::u16string& text, std::int64_t at)
{
    if (at < 0 || at >= static_cast<std::int64_t>(text.size()))
        return true;
    const char16_t c = text[static_cast<std::size_t>(at)];
    return kodb::text::isSpace(c) || kodb::text::isPunct(c);
}

KoDbEntityHyperlinkPE* hyperlinkProtocol(const KoDbEntity* entity)
{
    return entity ? KoDbEntityHyperlinkPE::cast(entity->queryX(KoDbEntityHyperlinkPE::desc())) : nullptr;
}

} // namespace

// Unlike Scan, goes on behind unknown codes, so that the whole text is covered, and keeps the
// source characters of each object for Emit.
void CMFindEmitter::ScanWhole(const char16_t* text)
{
    Empty();
    mRaw.clear();
    if (!text)
        return;
    for (const char16_t* p = text; *p;) {
        const std::int32_t before = Count();
        std::int32_t consumed = ScanToken(p);
        if (consumed == 0)
            consumed = ScanText(p);
        // A backslash at the very end counts as one character, so the scan does not step over the
        // final zero. Each turn uses at least one character, which lets the loop end.
        if (consumed == 0) {
            // A code of its own kind: the backslash and its letter pass through, and the scan goes on behind them.
            consumed = p[1] ? 2 : 1;
            AddObj(new CMTokenNonDisplayChar(p, consumed));
        }
        if (Count() > before)
            mRaw[Obj(Count() - 1)] = std::u16string(p, static_cast<std::size_t>(consumed));
        p += consumed;
    }
}

// Objects with stored source characters come out exactly as they were read, and the others write
// themselves. The returned pointer refers to mOutput and is good only until that string changes.
const char16_t* CMFindEmitter::Emit()
{
    startOutput();
    mOutput.clear();
    for (std::int32_t i = 0; i < Count(); ++i) {
        const CMObject* object = Obj(i);
        if (!object)
            continue;
        if (const auto raw = mRaw.find(object); raw != mRaw.end())
            mOutput += raw->second;
        else
            object->Emit(*this);
    }
    return mOutput.c_str();
}

CKoTextFind::CKoTextFind() = default;

CKoTextFind::~CKoTextFind()
{
    // The entity goes first: its close may still write markup and may take the block table again,
    // which the next call then lets go.
    CloseCurrentEntity();
    DeleteIterators();
}

// A null replacement means search only, while an empty one means replace with nothing.
// mReplaceString is empty in both cases, so mReplacing keeps them apart.
void CKoTextFind::SetPattern(const char16_t* findString, const char16_t* replaceString, std::uint8_t options)
{
    mFindString = findString ? findString : u"";
    mReplacing = replaceString != nullptr;
    mReplaceString = replaceString ? replaceString : u"";
    mOptions = options;
}

// Returns false for an empty search string before any state or the result list is touched. It also
// returns false when the iterators cannot be made, and the list is empty by then.
bool CKoTextFind::InitSearch(KoDbDatabase* database, KoArray<KoDbObjectId>& foundIds, const char16_t* findString,
                             const char16_t* replaceString, std::uint8_t options, const KoArray<KoDbObjectId>& ids)
{
    mDatabase = database;
    SetPattern(findString, replaceString, options);
    if (mFindString.empty())
        return false;
    mIds = ids;
    mWholeDrawing = ids.isEmpty();
    mNextId = 0;
    mPosition = 0;
    mAttributeIndex = 0;
    mMatchCount = 0;
    mParsed = mPendingWrite = mHyperlinkPhase = false;
    // Makes the first GetNextEntity fetch an entity instead of keeping the current one.
    mAdvance = true;
    foundIds.removeAll();
    return CreateIterators();
}

bool CKoTextFind::CreateIterators()
{
    if (!mDatabase)
        return false;
    mEntity = nullptr;
    // A list of ids is opened one by one and needs neither the block table nor an iterator.
    if (!mWholeDrawing)
        return true;
    if (mDatabase->getSymbolTable(mBlockTable, KoDb::kForRead) != Tarn::eOk) {
        mBlockTable = nullptr;
        return false;
    }
    KoDbBlockTableIterator* iterator = nullptr;
    if (mBlockTable->newIterator(iterator, true, true) != Tarn::eOk || !iterator) {
        // The table is already open at this point, and this call closes it again.
        DeleteIterators();
        return false;
    }
    mTableIterator.reset(iterator);
    return true;
}

// The loop ends only on a status other than eOk, so a complete search returns eEndOfFile and
// anything else is the failure that stopped it.
Tarn::ErrorStatus CKoTextFind::DoSearch(KoArray<KoDbObjectId>& foundIds)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    for (;;) {
        status = GetNextEntity();
        if (status != Tarn::eOk)
            break;
        if (MatchCurrEntity(foundIds) && mReplacing)
            ReplaceThisInstance();
    }
    CloseCurrentEntity();
    DeleteIterators();
    return status;
}

// Keeps the current entity while it still yields matches. Moving on closes it first, which also
// writes its changed markup.
Tarn::ErrorStatus CKoTextFind::GetNextEntity()
{
    if (!mAdvance && mEntity)
        return Tarn::eOk;
    CloseCurrentEntity();
    return mWholeDrawing ? NextEntityFromEntireZsf() : NextEntityFromCurrentSel();
}

Tarn::ErrorStatus CKoTextFind::NextEntityFromCurrentSel()
{
    if (mNextId >= mIds.length())
        return Tarn::eEndOfFile;
    KoDbEntity* entity = nullptr;
    // The index moves on before the result is known. An id that cannot be opened ends the search
    // with that status.
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(entity, mIds[mNextId++], KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    mEntity = entity;
    return Tarn::eOk;
}

// Model space and the paper-space layouts in block-table order, each entity in its order; block definitions are
// passed over.
Tarn::ErrorStatus CKoTextFind::NextEntityFromEntireZsf()
{
    for (;;) {
        if (mEntityIterator && !mEntityIterator->done()) {
            KoDbEntity* entity = nullptr;
            const Tarn::ErrorStatus status = mEntityIterator->getEntity(entity, KoDb::kForRead);
            // Steps before the status is looked at, so the iterator is already on the next entity
            // when this one is handed out or fails.
            mEntityIterator->step();
            if (status != Tarn::eOk)
                return status;
            mEntity = entity;
            return Tarn::eOk;
        }
        // The iterator goes before the record that it walks is closed.
        mEntityIterator.reset();
        if (mRecord) {
            (void)mRecord->close(); // a record open for read closes without a change to tell
            mRecord = nullptr;
        }
        // A failure to take the table again is only noted by ReopenBlockTable. It is reported
        // here, after the entities of the current block have been used up.
        if (mTableStatus != Tarn::eOk)
            return mTableStatus;
        if (!mTableIterator || mTableIterator->done())
            return Tarn::eEndOfFile;
        KoDbBlockTableRecord* record = nullptr;
        const Tarn::ErrorStatus status = mTableIterator->getRecord(record, KoDb::kForRead);
        mTableIterator->step();
        if (status != Tarn::eOk)
            return status;
        // Stored before the layout test, so that a record that is passed over gets closed on the
        // next turn as well.
        mRecord = record;
        if (!record->isLayout())
            continue;
        KoDbBlockTableRecordIterator* entities = nullptr;
        if (const Tarn::ErrorStatus made = record->newIterator(entities, true, true); made != Tarn::eOk)
            return made;
        mEntityIterator.reset(entities);
    }
}

// Ends the work on an entity: pending markup is written while it is still open, then it is closed
// and the search state is reset. Calling it without an entity only resets the state.
void CKoTextFind::CloseCurrentEntity()
{
    if (mEntity) {
        HandleMTextEntity();
        // A dimension may rebuild its block when it closes, which needs the block table: the walk's read open of
        // the table is let go around the close and taken again after it.
        const bool releaseTable = mBlockTable && kodb::textfind::isDimension(*mEntity);
        if (releaseTable)
            (void)mBlockTable->close();
        (void)mEntity->close(); // the entity is open for read again, and its changes were told when they were made
        mEntity = nullptr;
        if (releaseTable)
            ReopenBlockTable();
    }
    // The next entity has to start unparsed and at position 0, or it would be searched with the
    // pieces and position of this one.
    mParsed = mPendingWrite = mHyperlinkPhase = false;
    mPosition = 0;
    mMatchCount = 0;
    mAttributeIndex = 0;
    mAttributes.clear();
    mAdvance = true;
}

// The table object stays resident, so the walk's iterator normally goes on over it; when the open gives another
// object the iterator is made again over it and put back behind the current record.
void CKoTextFind::ReopenBlockTable()
{
    KoDbBlockTable* const previous = mBlockTable;
    mBlockTable = nullptr;
    if (const Tarn::ErrorStatus opened = mDatabase->getSymbolTable(mBlockTable, KoDb::kForRead); opened != Tarn::eOk) {
        mBlockTable = nullptr;
        mTableIterator.reset();
        // Kept for NextEntityFromEntireZsf, which goes on with the current block before it reports
        // the failure.
        mTableStatus = opened;
        return;
    }
    if (mBlockTable == previous)
        return;
    KoDbBlockTableIterator* iterator = nullptr;
    if (const Tarn::ErrorStatus made = mBlockTable->newIterator(iterator, true, true); made != Tarn::eOk || !iterator) {
        mTableIterator.reset();
        // A missing iterator with an eOk status still needs an error here, since eOk would let the
        // walk go on.
        mTableStatus = made != Tarn::eOk ? made : Tarn::eOutOfMemory;
        return;
    }
    mTableIterator.reset(iterator);
    if (mRecord) {
        if (const Tarn::ErrorStatus sought = mTableIterator->seek(mRecord); sought != Tarn::eOk) {
            mTableStatus = sought;
            return;
        }
        // The walk steps right after it reads a record, so its iterator stands one ahead of
        // mRecord. With records A, B and C and the walk in B, the seek lands on B and this step
        // restores C; without it B would be searched twice.
        mTableIterator->step();
    }
}

// Releases iterators before the objects they walk, then clears the noted failure. Each part copes
// with being released already, so a second call does nothing.
void CKoTextFind::DeleteIterators()
{
    mEntityIterator.reset();
    if (mRecord) {
        (void)mRecord->close();
        mRecord = nullptr;
    }
    mTableIterator.reset();
    mTableStatus = Tarn::eOk;
    if (mBlockTable) {
        (void)mBlockTable->close();
        mBlockTable = nullptr;
    }
}

// Finds the next match in the current entity, which must be open. The entity's own text comes
// first and its hyperlinks after that. With two matches in the text and one in a link, three calls
// return true and the fourth returns false and lets the search move on.
bool CKoTextFind::MatchCurrEntity(KoArray<KoDbObjectId>& foundIds)
{
    bool matched = false;
    // Once the hyperlinks have begun, the text is used up and mPosition belongs to the link, so
    // the text must not be searched again.
    if (!mHyperlinkPhase) {
        switch (kodb::textfind::targetKindOf(*mEntity, mOptions)) {
        case TargetKind::kText: matched = MatchCurrTextEntity(foundIds); break;
        case TargetKind::kMText: matched = MatchCurrMTextEntity(foundIds, kMTextKind); break;
        case TargetKind::kDimension: matched = MatchCurrDimEntity(foundIds); break;
        case TargetKind::kBlockReference: matched = MatchCurrAttrEntity(foundIds); break;
        case TargetKind::kNone: break;
        }
    }
    if (!matched)
        matched = MatchCurrHLink(foundIds);
    mAdvance = !matched;
    return matched;
}

// An id is listed once however many matches it has, while the counter goes up with each one.
void CKoTextFind::recordMatch(KoArray<KoDbObjectId>& foundIds, KoDbObjectId id)
{
    if (!foundIds.contains(id))
        foundIds.append(id);
    ++mMatchCount;
}

void CKoTextFind::LoadText(const std::u16string& text)
{
    mCurrentText = text;
}

// Occurrences never overlap: the search goes on from the end of the last one.
bool CKoTextFind::MatchStep()
{
    // An empty pattern would match at the same position forever.
    if (mFindString.empty())
        return false;
    const bool matchCase = (mOptions & KoDbTextFindOption::kMatchCase) != 0;
    const std::u16string text = matchCase ? mCurrentText : lowered(mCurrentText);
    const std::u16string pattern = matchCase ? mFindString : lowered(mFindString);
    while (mPosition >= 0 && static_cast<std::size_t>(mPosition) <= text.size()) {
        const std::size_t at = text.find(pattern, static_cast<std::size_t>(mPosition));
        if (at == std::u16string::npos) {
            mPosition = static_cast<std::int32_t>(text.size());
            return false;
        }
        const std::size_t end = at + pattern.size();
        mPosition = static_cast<std::int32_t>(end);
        // Stored before the whole-word test, so a rejected occurrence is passed over too.
        // Searching "concat cat" for the word "cat" first hits 3 to 6 and rejects it for the "n"
        // before it, then accepts 7 to 10.
        if (!(mOptions & KoDbTextFindOption::kWholeWords))
            return true;
        if (isWordEdge(text, static_cast<std::int64_t>(at) - 1) && isWordEdge(text, static_cast<std::int64_t>(end)))
            return true;
    }
    return false;
}

// Valid only right after a successful MatchStep, when the match ends at mPosition. With "two"
// found in "one two" the end is 7 and the start 4, so the replacement "three" gives "one three".
std::u16string CKoTextFind::ReplacedText() const
{
    const std::size_t end = static_cast<std::size_t>(mPosition);
    const std::size_t start = end - mFindString.size();
    return mCurrentText.substr(0, start) + mReplaceString + mCurrentText.substr(end);
}

// The text is read from the entity on each call and mPosition says where to go on. A replacement
// must therefore move the position to fit the new text.
bool CKoTextFind::MatchCurrTextEntity(KoArray<KoDbObjectId>& foundIds)
{
    mKind = kTextKind;
    if (kodb::textfind::targetText(*mEntity, TargetKind::kText, mCurrentText) != Tarn::eOk)
        return false;
    if (!MatchStep())
        return false;
    recordMatch(foundIds, mEntity->objectId());
    return true;
}

// The contents are scanned the first time; the search text is what the text runs, stacks and multibyte codes
// show, each piece remembering its markup object.
void CKoTextFind::LoadMarkup(const std::u16string& contents)
{
    mEmitter.ScanWhole(contents.c_str());
    mPieces.clear();
    mCurrentText.clear();
    for (std::int32_t i = 0; i < mEmitter.Count(); ++i) {
        CMObject* object = mEmitter.Obj(i);
        std::u16string piece;
        if (const CMText* text = MObjectAsText(object))
            piece = text->Text();
        else if (const CMTokenStack* stack = MObjectAsStack(object))
            piece = stack->Text();
        else if (const CMTokenMIF* code = MObjectAsMIF(object))
            piece = code->Text();
        // Formatting codes add nothing to the search text. In "ab\H2;cd" the "bc" is found across
        // the height code, which stays between the two pieces as an object without a piece.
        if (piece.empty())
            continue;
        mPieces.push_back(CMTextTokenInfo{static_cast<std::int32_t>(mCurrentText.size()),
                                          static_cast<std::int32_t>(piece.size()), i});
        mCurrentText += piece;
    }
    mPosition = 0;
    mParsed = true;
}

bool CKoTextFind::MatchCurrMTextEntity(KoArray<KoDbObjectId>& foundIds, MatchKind kind)
{
    mKind = kind;
    // Parsed once per entity. Replacements live only in mEmitter until the entity closes, so
    // reading the contents again would lose them.
    if (!mParsed) {
        std::u16string contents;
        const TargetKind target = kind == kMTextKind ? TargetKind::kMText : TargetKind::kDimension;
        if (kodb::textfind::targetText(*mEntity, target, contents) != Tarn::eOk)
            return false;
        LoadMarkup(contents);
    }
    if (!MatchStep())
        return false;
    recordMatch(foundIds, mEntity->objectId());
    return true;
}

bool CKoTextFind::MatchCurrDimEntity(KoArray<KoDbObjectId>& foundIds)
{
    return MatchCurrMTextEntity(foundIds, kDimensionKind);
}

// The attributes are searched in order; the search stays in the attribute of the last match, behind it, so that
// each match is found once, and goes on at the start of the next attribute.
bool CKoTextFind::MatchCurrAttrEntity(KoArray<KoDbObjectId>& foundIds)
{
    mKind = kAttributeKind;
    // The list is fetched on the first visit only. Later calls go on in the attribute and at the
    // position where the last match ended.
    if (mAttributeIndex == 0 && mPosition == 0 && mAttributes.empty() &&
        kodb::textfind::attributesOf(*mEntity, mAttributes) != Tarn::eOk)
        return false;
    while (mAttributeIndex < static_cast<std::int32_t>(mAttributes.size())) {
        const KoDbObjectId attribute = mAttributes[static_cast<std::size_t>(mAttributeIndex)];
        if (kodb::textfind::attributeText(attribute, mCurrentText) == Tarn::eOk && MatchStep()) {
            recordMatch(foundIds, attribute);
            return true;
        }
        // Reached when the attribute has no further match or its text could not be read.
        ++mAttributeIndex;
        mPosition = 0;
    }
    mAttributeIndex = 0;
    mPosition = 0;
    mMatchCount = 0;
    mAttributes.clear();
    return false;
}

// Looks at the first hyperlink only. An entity without the protocol, without links or with a null
// text simply does not match.
bool CKoTextFind::matchHyperlinkText(bool description)
{
    KoDbEntityHyperlinkPE* protocol = hyperlinkProtocol(mEntity);
    KoDbHyperlinkCollection* links = nullptr;
    if (!protocol || protocol->collectHyperlinks(mEntity, links, true, true) != Tarn::eOk || !links)
        return false;
    // The collection belongs to the caller, and this owner frees it on every way out.
    std::unique_ptr<KoDbHyperlinkCollection> owned(links);
    const KoDbHyperlink* first = owned->count() > 0 ? owned->item(0) : nullptr;
    if (!first)
        return false;
    const char16_t* text = description ? first->description() : first->name();
    // Replaces the entity's text in mCurrentText. Changed markup is not lost by this, since it is
    // rebuilt from mEmitter and not from this string.
    LoadText(text ? text : u"");
    return MatchStep();
}

bool CKoTextFind::MatchCurrHLinkDesc()
{
    return matchHyperlinkText(true);
}

bool CKoTextFind::MatchCurrHLinkURL()
{
    return matchHyperlinkText(false);
}

// Searches the description and then the address, each only if its option is set. mKind doubles as
// the memory of which one is current, so repeated calls resume in the right string.
bool CKoTextFind::MatchCurrHLink(KoArray<KoDbObjectId>& foundIds)
{
    if (!mHyperlinkPhase) {
        mHyperlinkPhase = true;
        mPosition = 0;
        mKind = kHyperlinkDescriptionKind;
    }
    if (mKind != kHyperlinkAddressKind && (mOptions & KoDbTextFindOption::kHyperlinkDescriptions)) {
        if (MatchCurrHLinkDesc()) {
            recordMatch(foundIds, mEntity->objectId());
            return true;
        }
    }
    // The position still belongs to the description here, so the address starts at 0. Once the
    // address is current, its own position is kept between calls.
    if (mKind == kHyperlinkDescriptionKind)
        mPosition = 0;
    if (!(mOptions & KoDbTextFindOption::kHyperlinkAddresses))
        return false;
    mKind = kHyperlinkAddressKind;
    if (!MatchCurrHLinkURL())
        return false;
    recordMatch(foundIds, mEntity->objectId());
    return true;
}

// Tells through wasRead whether the entity was open for read, so that downgradeCurrent undoes only
// an upgrade made here.
bool CKoTextFind::upgradeCurrent(bool& wasRead)
{
    wasRead = !mEntity->isWriteEnabled();
    return !wasRead || mEntity->upgradeOpen() == Tarn::eOk;
}

void CKoTextFind::downgradeCurrent(bool wasRead)
{
    if (wasRead)
        (void)mEntity->downgradeOpen(); // back to read: a failure leaves it open for write until it is closed
}

bool CKoTextFind::replaceHyperlinkText(bool description, const std::u16string& text)
{
    KoDbEntityHyperlinkPE* protocol = hyperlinkProtocol(mEntity);
    KoDbHyperlinkCollection* links = nullptr;
    if (!protocol || protocol->collectHyperlinks(mEntity, links, false, true) != Tarn::eOk || !links)
        return false;
    std::unique_ptr<KoDbHyperlinkCollection> owned(links);
    KoDbHyperlink* first = owned->count() > 0 ? owned->item(0) : nullptr;
    if (!first)
        return false;
    if (description)
        first->setDescription(text.c_str());
    else
        first->setName(text.c_str());
    // The whole collection is handed back with one field changed, so the entity's other hyperlinks
    // are kept.
    return protocol->replaceHyperlinks(mEntity, owned.get()) == Tarn::eOk;
}

// The match ends at the position. An entity that cannot be opened for write keeps its text.
void CKoTextFind::ReplaceThisInstance()
{
    const std::u16string text = ReplacedText();
    bool applied = false;
    // Markup is changed in memory only, because further matches may follow in the same text. The
    // single write happens in HandleMTextEntity.
    if (mKind == kMTextKind || mKind == kDimensionKind) {
        ReplaceInMarkup();
        mPendingWrite = true;
        // The hyperlinks searched after the last match change the match kind before the text is written.
        mPendingTarget = mKind == kDimensionKind ? TargetKind::kDimension : TargetKind::kMText;
        return;
    }
    // An attribute is written through its own id, so the block reference itself is not upgraded.
    if (mKind == kAttributeKind) {
        const KoDbObjectId attribute = mAttributes[static_cast<std::size_t>(mAttributeIndex)];
        applied = kodb::textfind::setAttributeText(attribute, text) == Tarn::eOk;
    } else {
        bool wasRead = false;
        if (upgradeCurrent(wasRead)) {
            if (mKind == kTextKind)
                applied = kodb::textfind::setTargetText(*mEntity, TargetKind::kText, text) == Tarn::eOk;
            else
                applied = replaceHyperlinkText(mKind == kHyperlinkDescriptionKind, text);
            downgradeCurrent(wasRead);
        }
    }
    // A refused write leaves text and position alone, and the search goes on behind the old match.
    if (!applied)
        return;
    mCurrentText = text;
    // Moves to the end of the replacement so that it is not searched again. Replacing "a" by "aa"
    // in "banana" moves the position from 2 to 3, and the next match is the "a" at 4 in "baanana".
    // Without the shift the inserted text would match endlessly.
    mPosition =
        mPosition - static_cast<std::int32_t>(mFindString.size()) + static_cast<std::int32_t>(mReplaceString.size());
}

// The new text must be built while mPosition still marks the match. The pieces are resized before
// the emitter is updated, since their new ranges decide which characters each object gets.
void CKoTextFind::ReplaceInMarkup()
{
    const std::int32_t findLength = static_cast<std::int32_t>(mFindString.size());
    const std::int32_t replaceLength = static_cast<std::int32_t>(mReplaceString.size());
    const std::int32_t start = mPosition - findLength;
    const std::u16string text = ReplacedText();
    UpdateTokenInfoArray(start, findLength, replaceLength);
    UpdateEmitterArray(text);
    mCurrentText = text;
    mPosition = start + replaceLength;
}

// Lays the replacement over the pieces that the occurrence touches: the first keeps what stood before it and takes
// replacement characters up to its old length, the pieces between take theirs, and the last takes the rest and
// keeps what stood after it. Pieces left empty go, with their markup objects.
void CKoTextFind::UpdateTokenInfoArray(std::int32_t start, std::int32_t findLength, std::int32_t replaceLength)
{
    // Stays at -1 when no piece is found or all touched pieces vanish, and UpdateEmitterArray then
    // has nothing to do.
    mChangedFirst = mChangedLast = -1;
    const auto pieceAt = [&](std::int32_t position) {
        for (std::size_t i = 0; i < mPieces.size(); ++i)
            if (position >= mPieces[i].start && position < mPieces[i].start + mPieces[i].length)
                return static_cast<std::int32_t>(i);
        return -1;
    };
    const std::int32_t a = pieceAt(start);
    const std::int32_t b = pieceAt(start + findLength - 1);
    if (a < 0 || b < a)
        return;
    CMTextTokenInfo& first = mPieces[static_cast<std::size_t>(a)];
    // Inside one piece only the length changes; the characters are filled in later from the new
    // text.
    if (a == b) {
        first.length += replaceLength - findLength;
    } else {
        std::int32_t remaining = replaceLength;
        const std::int32_t kept = start - first.start;
        const std::int32_t takenFirst = std::min(remaining, first.length - kept);
        first.length = kept + takenFirst;
        remaining -= takenFirst;
        for (std::int32_t m = a + 1; m < b; ++m) {
            CMTextTokenInfo& middle = mPieces[static_cast<std::size_t>(m)];
            const std::int32_t taken = std::min(remaining, middle.length);
            middle.length = taken;
            remaining -= taken;
        }
        CMTextTokenInfo& last = mPieces[static_cast<std::size_t>(b)];
        // Counts the characters behind the match in the last piece. It uses the old start, so it
        // has to come before the pieces are laid out again.
        const std::int32_t after = last.start + last.length - (start + findLength);
        last.length = remaining + after;
    }
    // The records tile the new text again, and the objects of emptied pieces leave the list.
    std::int32_t removedObjects = 0;
    std::int32_t next = 0;
    std::int32_t changedFirst = -1;
    std::int32_t changedLast = -1;
    std::vector<CMTextTokenInfo> kept;
    for (std::size_t i = 0; i < mPieces.size(); ++i) {
        CMTextTokenInfo piece = mPieces[i];
        // Every object removed so far has moved the later ones down by one slot.
        piece.objectIndex -= removedObjects;
        const bool inRange = static_cast<std::int32_t>(i) >= a && static_cast<std::int32_t>(i) <= b;
        if (inRange && piece.length <= 0) {
            mEmitter.removeObj(piece.objectIndex);
            ++removedObjects;
            continue;
        }
        piece.start = next;
        next += piece.length;
        if (inRange) {
            // The range is kept in positions of the new list, because dropped pieces make the old
            // indices a and b useless afterwards.
            if (changedFirst < 0)
                changedFirst = static_cast<std::int32_t>(kept.size());
            changedLast = static_cast<std::int32_t>(kept.size());
        }
        kept.push_back(piece);
    }
    mPieces = std::move(kept);
    mChangedFirst = changedFirst;
    mChangedLast = changedLast;
}

// Each changed piece takes its characters from the new text into its markup object.
void CKoTextFind::UpdateEmitterArray(const std::u16string& text)
{
    if (mChangedFirst < 0)
        return;
    for (std::int32_t i = mChangedFirst; i <= mChangedLast; ++i) {
        const CMTextTokenInfo& piece = mPieces[static_cast<std::size_t>(i)];
        const std::u16string characters =
            text.substr(static_cast<std::size_t>(piece.start), static_cast<std::size_t>(piece.length));
        CMObject* object = mEmitter.Obj(piece.objectIndex);
        const CMTokenMIF* unchangedCode = MObjectAsMIF(object);
        const std::u16string before = MObjectAsText(object)    ? std::u16string(MObjectAsText(object)->Text())
                                      : MObjectAsStack(object) ? std::u16string(MObjectAsStack(object)->Text())
                                      : unchangedCode          ? unchangedCode->Text()
                                                               : std::u16string();
        // A piece that keeps its characters keeps its code as it stood.
        if (before == characters)
            continue;
        // Emit prefers stored source characters to the object's own output, so a changed object
        // has to be reported for its new text to appear. This comes while the old object still
        // exists, as it may be replaced below.
        mEmitter.Changed(object);
        if (CMText* run = MObjectAsText(object)) {
            run->Text(characters);
        } else if (CMTokenStack* stack = MObjectAsStack(object)) {
            stack->Text(characters);
        } else if (CMTokenMIF* code = MObjectAsMIF(object)) {
            std::int32_t index = 0;
            char16_t character = 0;
            // Eight characters that again form a multibyte code are put into the existing object.
            // Anything else takes over the slot as plain text, which deletes the code object but
            // keeps the index that the piece refers to.
            if (characters.size() == 8 && getMIF(characters.c_str(), &index, &character)) {
                code->CodePage(index);
                code->MBC(character);
            } else {
                mEmitter.Obj(piece.objectIndex,
                             new CMText(characters.c_str(), static_cast<std::int32_t>(characters.size())));
            }
        }
    }
}

std::u16string CKoTextFind::RebuiltMarkup()
{
    return mEmitter.Emit();
}

// A rebuilt MText or dimension text is written when the entity closes.
void CKoTextFind::HandleMTextEntity()
{
    if (!mPendingWrite || !mEntity)
        return;
    // Cleared before the attempt, so the text is offered to the entity once, whether or not it can
    // be opened for write.
    mPendingWrite = false;
    bool wasRead = false;
    if (!upgradeCurrent(wasRead))
        return;
    (void)kodb::textfind::setTargetText(*mEntity, mPendingTarget, RebuiltMarkup()); // a refused text leaves the entity
    downgradeCurrent(wasRead);
}

// Returns true for a search that ran to its end, even if nothing was found, since eEndOfFile is
// the normal finish. After a failure on the way the result is false, but foundIds keeps the
// matches made until then.
bool kodbTextFind(KoDbDatabase* database, KoArray<KoDbObjectId>& foundIds, const char16_t* findString,
                  const char16_t* replaceString, std::uint8_t options, const KoArray<KoDbObjectId>& ids)
{
    CKoTextFind search;
    if (!search.InitSearch(database, foundIds, findString, replaceString, options, ids))
        return false;
    const Tarn::ErrorStatus status = search.DoSearch(foundIds);
    return status == Tarn::eOk || status == Tarn::eEndOfFile;
}
