#include "formats/ztx/ztx_in_filer.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/foundation/strings/code_page.h>

#include "annotation/dimensions/dimension_groups.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/resbuf/group_code_table.h"
#include "formats/ztx/messages.h"
#include "formats/ztx/ztx_in_controller.h"
#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace kodb::ztx {

namespace {

// Every text is given room for this many characters with its end at least, so that any room let go can take any
// text that fits it; a few rooms are kept.
constexpr std::size_t kSpareTextRoom = 32;
constexpr std::size_t kMostSpareTexts = 64;

bool isPointCode(std::int32_t code)
{
    return kodb::groupCodeType(static_cast<std::int16_t>(code)) == kKoDbTypePoint;
}

} // namespace

KoDbZtxInFiler::KoDbZtxInFiler(KoDbZtxinParser& parser, KoDbDatabase* database) : mParser(parser)
{
    setDatabase(database);
    code_page_id fileCodePage = CODE_PAGE_UNDEFINED;
    if (!parser.codePageName().empty() &&
        KoCodePage::getCodePageIdFromName(fileCodePage, parser.codePageName().c_str()))
        setCodePageCheck(controller(), fileCodePage);
}

KoDbZtxInFiler::~KoDbZtxInFiler()
{
    for (char16_t* text : mSpareTexts)
        std::free(text);
}

char16_t* KoDbZtxInFiler::copyText(const std::u16string& text)
{
    char16_t* copy = nullptr;
    if (text.size() < kSpareTextRoom && !mSpareTexts.empty()) {
        copy = mSpareTexts.back();
        mSpareTexts.pop_back();
    } else {
        copy = static_cast<char16_t*>(std::malloc(std::max(text.size() + 1, kSpareTextRoom) * sizeof(char16_t)));
    }
    if (copy) {
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
        copy[text.size()] = 0;
    }
    return copy;
}

void KoDbZtxInFiler::releaseGroup(resbuf& group)
{
    const KoDbGroupCodeType type = kodb::groupCodeType(group.restype);
    if (type == kKoDbTypeText && group.resval.rstring && mSpareTexts.size() < kMostSpareTexts)
        mSpareTexts.push_back(group.resval.rstring);
    else if (type == kKoDbTypeText)
        std::free(group.resval.rstring);
    else if (type == kKoDbTypeBinaryChunk)
        std::free(group.resval.rbinary.buf);
    group = resbuf{};
    group.restype = -9999;
}

Tarn::ErrorStatus KoDbZtxInFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                             KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = static_cast<KoDb::KoDbZsfVersion>(mParser.version());
    maintenance = static_cast<KoDb::MaintenanceReleaseVersion>(mParser.maintenance());
    return Tarn::eOk;
}

bool KoDbZtxInFiler::lookupLinetype(const char16_t* name, KoDbObjectId& id)
{
    if (!mController)
        return BaseZtxInFiler::lookupLinetype(name, id);
    id = mController->lookupLinetype(name);
    return true;
}

std::u16string KoDbZtxInFiler::where() const
{
    const std::string number = std::to_string(mParser.binary() ? mParser.offset() : mParser.line());
    const std::u16string wide(number.begin(), number.end());
    const char16_t* format = kodb::messageText(mParser.binary() ? kodb::msg::ztxAtOffset : kodb::msg::ztxAtLine);
    std::u16string out(format);
    const std::size_t at = out.find(u"%s");
    if (at != std::u16string::npos)
        out.replace(at, 2, wide);
    return out;
}

void KoDbZtxInFiler::returnToRecordStart(const KoDbZtxinParser::Mark& start)
{
    mParser.returnTo(start);
    mHaveAhead = false;
    mScannedCount = 0;
    mKnownHandle = KoDbHandle();
    dropQueue();
    dropPushBack();
    (void)rewindFiler();
}

const RawGroup* KoDbZtxInFiler::nextRaw(RawGroup& room, std::uint64_t& start, const Scanned*& from)
{
    if (mHaveAhead) {
        mHaveAhead = false;
        start = mAheadStart;
        from = mAheadFrom;
        return mAheadGroup;
    }
    return readRaw(room, start, from);
}

inline const RawGroup* KoDbZtxInFiler::readRaw(RawGroup& room, std::uint64_t& start, const Scanned*& from)
{
    start = mParser.offset();
    from = nullptr;
    if (mScannedNext < mScannedCount) {
        const Scanned& scanned = mScanned[mScannedNext];
        if (scanned.start == start) {
            mParser.returnTo(scanned.end);
            ++mScannedNext;
            from = &scanned;
            return &scanned.group;
        }
        mScannedCount = 0; // the reading went elsewhere
    }
    return mParser.readGroup(room) ? &room : nullptr;
}

Tarn::ErrorStatus KoDbZtxInFiler::referencedId(const RawGroup& raw, const Scanned* from, KoDbObjectId& id)
{
    // A reference: the handle names an object of the database being read, made now when not seen yet.
    const KoDbHandle handle = from && from->handleParsed ? from->handle : KoDbHandle(raw.text.c_str());
    id = KoDbObjectId();
    if (!handle.isNull() && !mTranslation && handle == mKnownHandle && database() == mKnownIn) {
        id = mKnownId;
    } else if (!handle.isNull() && mTranslation) {
        if (const auto found = mTranslation->find(handle.value()); found != mTranslation->end())
            id = found->second;
    } else if (!handle.isNull()) {
        const Tarn::ErrorStatus found = database() ? database()->getKoDbObjectId(id, true, handle) : Tarn::eNoDatabase;
        // A handle table that could not grow is no broken handle: the read ends with the failed allocation.
        if (found == Tarn::eOutOfMemory)
            throw std::bad_alloc();
        if (found != Tarn::eOk) {
            setError(Tarn::eBrokenHandle, u"The handle %s cannot be turned into an object id", raw.text.c_str());
            return Tarn::eBrokenHandle;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZtxInFiler::takeRaw(const RawGroup& raw, resbuf& item, const Scanned* from)
{
    item = resbuf{};
    item.restype = static_cast<std::int16_t>(raw.code);
    const KoDbGroupCodeType type = kodb::groupCodeType(item.restype);
    if (kodbIsObjectIdType(type)) {
        KoDbObjectId id;
        if (const Tarn::ErrorStatus status = referencedId(raw, from, id); status != Tarn::eOk)
            return status;
        item.resval.rlname[0] = static_cast<std::int64_t>(id.asValue());
        kodbSetKey(item.resval.rlname);
        return Tarn::eOk;
    }
    switch (raw.kind) {
    case RawGroup::Kind::kText:
        // A code that no group type knows keeps no value: nothing could tell its text from a number later, so
        // nothing would free it either.
        if (type == kKoDbTypeText)
            item.resval.rstring = copyText(raw.text);
        break;
    case RawGroup::Kind::kChunk: {
        const std::size_t size = std::min<std::size_t>(raw.bytes.size(), 32767);
        item.resval.rbinary.clen = static_cast<std::int16_t>(size);
        item.resval.rbinary.buf = static_cast<char*>(std::malloc(size ? size : 1));
        if (size)
            std::memcpy(item.resval.rbinary.buf, raw.bytes.data(), size);
        break;
    }
    case RawGroup::Kind::kReal:
    case RawGroup::Kind::kAngle: item.resval.rreal = raw.real; break;
    case RawGroup::Kind::kLong: item.resval.rlong = raw.integer; break;
    case RawGroup::Kind::kShort:
    case RawGroup::Kind::kBoolean: item.resval.rint = static_cast<std::int16_t>(raw.integer); break;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZtxInFiler::noGroupRead()
{
    if (mParser.failure().empty()) {
        setError(Tarn::eEndOfFile, u"The file ends inside a record %s", where().c_str());
        return Tarn::eEndOfFile;
    }
    setError(Tarn::eInvalidZtxCode, u"%s %s", mParser.failure().c_str(), where().c_str());
    return Tarn::eInvalidZtxCode;
}

Tarn::ErrorStatus KoDbZtxInFiler::readSingleItemFromStream()
{
    std::uint64_t start = 0;
    const Scanned* from = nullptr;
    const RawGroup* raw = nextRaw(mRaw, start, from);
    if (!raw)
        return noGroupRead();
    // Only reals can begin a point: the type of any other group need not be looked up for it.
    if ((raw->kind != RawGroup::Kind::kReal && raw->kind != RawGroup::Kind::kAngle) || !isPointCode(raw->code))
        return takeRaw(*raw, current(), from);
    // A point: X under its code, Y ten above, Z twenty above; a missing Z makes a 2D point.
    const std::int32_t code = raw->code;
    resbuf& item = current();
    item = resbuf{};
    item.restype = static_cast<std::int16_t>(code);
    item.resval.rpoint[0] = raw->real;
    constexpr std::int32_t step = 10;
    // The X is taken: its room may hold the Y; the group after the Y goes into the other room.
    if (!(raw = nextRaw(mRaw, start, from)) || raw->code != code + step) {
        setError(Tarn::eInvalidZtxCode, u"The group %d was expected after %d %s", code + step, code, where().c_str());
        return Tarn::eInvalidZtxCode;
    }
    item.resval.rpoint[1] = raw->real;
    if ((mAheadGroup = readRaw(mAhead, mAheadStart, mAheadFrom))) {
        if (mAheadGroup->code == code + 2 * step)
            item.resval.rpoint[2] = mAheadGroup->real;
        else
            mHaveAhead = true;
    } else if (!mParser.failure().empty()) {
        setError(Tarn::eInvalidZtxCode, u"%s %s", mParser.failure().c_str(), where().c_str());
        return Tarn::eInvalidZtxCode;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZtxInFiler::prescanOrderIndependentGroups()
{
    // Anything pushed back, read ahead or failed already is the base reading's to handle.
    if (!settled() || mHaveAhead || mCallerOwns)
        return BaseZtxInFiler::prescanOrderIndependentGroups();
    EntityHeader& header = entityHeaderToFill();
    // The items of the record are made as the reading makes them, joining points and finding the objects of
    // references, and queued for the reading that follows, but for those that the header keeps. A new group
    // goes into mRaw, the one after a point's Y into mAhead, where it waits when it is no Z of the point.
    const RawGroup* pending = nullptr;
    const Scanned* pendingFrom = nullptr;
    std::uint64_t pendingStart = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    // A class whose own data reuse the common codes ends their capture at its marker.
    bool ownCodes = false;
    for (;;) {
        const Scanned* from = pendingFrom;
        std::uint64_t start = pendingStart;
        const RawGroup* raw = pending;
        pending = nullptr;
        if (!raw && !(raw = readRaw(mRaw, start, from))) {
            status = noGroupRead();
            break;
        }
        const std::int32_t code = raw->code;
        resbuf item{};
        if ((raw->kind == RawGroup::Kind::kReal || raw->kind == RawGroup::Kind::kAngle) && isPointCode(code)) {
            // No point is an entity group.
            item.restype = static_cast<std::int16_t>(code);
            item.resval.rpoint[0] = raw->real;
            const RawGroup* y = readRaw(mRaw, start, from);
            if (!y || y->code != code + kPointYCodeOffset) {
                setError(Tarn::eInvalidZtxCode, u"The group %d was expected after %d %s", code + kPointYCodeOffset,
                         code, where().c_str());
                status = Tarn::eInvalidZtxCode;
                break;
            }
            item.resval.rpoint[1] = y->real;
            if (const RawGroup* z = readRaw(mAhead, pendingStart, pendingFrom)) {
                if (z->code == code + kPointZCodeOffset)
                    item.resval.rpoint[2] = z->real;
                else
                    pending = z;
            } else if (!mParser.failure().empty()) {
                setError(Tarn::eInvalidZtxCode, u"%s %s", mParser.failure().c_str(), where().c_str());
                status = Tarn::eInvalidZtxCode;
                break;
            }
            queueGroup(item);
            if (code >= kXDataString)
                break;
            continue;
        }
        const auto shortCode = static_cast<std::int16_t>(code);
        if (code == kComment)
            continue; // a comment
        if (code == kSubclassMarker && ownsCommonCodes(raw->text))
            ownCodes = true;
        if (code == kRecordType || ownCodes || !keepsInHeader(shortCode)) {
            if ((status = takeRaw(*raw, item, from)) != Tarn::eOk)
                break;
            queueGroup(item);
            if (code == kRecordType || code >= kXDataString)
                break; // the next record, or the record's extended data
            continue;
        }
        // The layer, colour and handle of every entity are taken here directly; the rarer groups as the reading
        // takes them.
        const KoDbHandle handle = code != kHandle              ? KoDbHandle()
                                  : from && from->handleParsed ? from->handle
                                                               : KoDbHandle(raw->text.c_str());
        if (code == kLayerName) {
            header.layer = raw->text.c_str();
        } else if (code == kColorIndex && raw->kind == RawGroup::Kind::kShort) {
            header.colorIndex = static_cast<std::int16_t>(raw->integer);
        } else if (code == kHandle && raw->kind == RawGroup::Kind::kText && !handle.isNull()) {
            header.handle = handle;
            if (handle > header.highestHandle)
                header.highestHandle = handle;
        } else {
            if ((status = takeRaw(*raw, item, from)) != Tarn::eOk)
                break;
            if (captures(item))
                releaseGroup(item);
            else
                queueGroup(item);
            if ((status = filerStatus()) != Tarn::eOk)
                break;
        }
    }
    if (status != Tarn::eOk && status != Tarn::eEndOfFile)
        return status;
    // A group read after the last point of the scan waits for the reading.
    if (pending) {
        mHaveAhead = true;
        mAheadGroup = pending;
        mAheadStart = pendingStart;
        mAheadFrom = pendingFrom;
    }
    dropPushBack();
    resetFilerStatus();
    return Tarn::eOk;
}

// Kept out of line: most reads hand nothing over, and need not pay for what this one keeps on the stack.
[[gnu::noinline]] void KoDbZtxInFiler::handOver(resbuf& item)
{
    item = kodbCopyGroup(item);
    // The header's variable names are found in capitals, under the names of today.
    if (item.restype == kVariableName && item.resval.rstring) {
        std::u16string name = item.resval.rstring;
        KoDb::KoDbZsfVersion version = KoDb::KoDbZsfVersion(0);
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::MaintenanceReleaseVersion(0);
        (void)zsfVersion(version, maintenance);
        normaliseHeaderVariableName(name, static_cast<std::int32_t>(version));
        // The new name is never longer than the old one.
        std::copy(name.begin(), name.end(), item.resval.rstring);
        item.resval.rstring[name.size()] = 0;
    }
}

void normaliseHeaderVariableName(std::u16string& name, std::int32_t version)
{
    name = kodb::asciiUppercase(name);
    // The first releases with these arrowheads named them by their side.
    constexpr std::int32_t kRelease26 = 10;
    if (version == kRelease26) {
        if (name == u"$DIMBLKL")
            name = u"$DIMBLK1";
        else if (name == u"$DIMBLKR")
            name = u"$DIMBLK2";
    }
}

bool KoDbZtxInFiler::scanForSingleFieldInStream(std::int16_t code, resbuf& item)
{
    const KoDbZtxinParser::Mark kept = mParser.mark();
    RawGroup group;
    bool found = false;
    if (mHaveAhead && mAheadGroup->code == code) {
        found = true;
        group = *mAheadGroup;
    }
    while (!found && mParser.readGroup(group)) {
        if (group.code == kRecordType || group.code == kXDataAppName)
            break;
        found = group.code == code;
    }
    mParser.returnTo(kept);
    if (!found)
        return false;
    resbuf copy{};
    if (takeRaw(group, copy, nullptr) != Tarn::eOk)
        return false;
    item = copy;
    return true;
}

void KoDbZtxInFiler::scanLastSubclassMarker(std::u16string& marker, std::int32_t& flags)
{
    const KoDbZtxinParser::Mark kept = mParser.mark();
    RawGroup group;
    marker.clear();
    flags = 0;
    bool flagsSeen = false;
    // The marker text grows as it needs: a long group 100 is kept whole.
    while (mParser.readGroup(group) && group.code != kRecordType) {
        if (group.code == kSubclassMarker)
            marker = group.text;
        else if (group.code == kodb::dimension::kGroupType && !flagsSeen) {
            flags = group.integer;
            flagsSeen = true;
        }
    }
    mParser.returnTo(kept);
}

void KoDbZtxInFiler::scanHandleAndOwner(KoDbHandle& handle, KoDbHandle& owner)
{
    const KoDbZtxinParser::Mark kept = mParser.mark();
    bool inList = false;
    bool ownerFound = false;
    handle = KoDbHandle();
    owner = KoDbHandle();
    // The first groups looked at are kept for the reading of the record that follows; a record with a long run
    // of groups before its first subclass marker has the rest decoded again.
    constexpr std::size_t kMostKept = 16;
    // A group waiting after a point keeps its value in a room of its own while the kept entries are read anew.
    if (mHaveAhead && mAheadFrom) {
        mAhead = *mAheadGroup;
        mAheadGroup = &mAhead;
        mAheadFrom = nullptr;
    }
    mScannedCount = 0;
    mScannedNext = 0;
    mKnownHandle = KoDbHandle();
    RawGroup beyond;
    for (;;) {
        const bool keep = mScannedCount < kMostKept;
        if (keep && mScannedCount == mScanned.size())
            mScanned.emplace_back();
        Scanned* scanned = keep ? &mScanned[mScannedCount] : nullptr;
        const std::uint64_t start = mParser.offset();
        RawGroup& group = scanned ? scanned->group : beyond;
        if (!mParser.readGroup(group))
            break;
        if (scanned) {
            scanned->start = start;
            scanned->end = mParser.mark();
            scanned->handleParsed = false;
            ++mScannedCount;
        }
        if (group.code == kRecordType)
            break;
        // The handles parsed here are kept with their groups, which need not be parsed again.
        if (group.code == kAppGroup)
            inList = group.text != u"}";
        else if ((group.code == kHandle || group.code == kDimStyleHandle) && handle.isNull()) {
            handle = KoDbHandle(group.text.c_str());
            if (scanned) {
                scanned->handle = handle;
                scanned->handleParsed = true;
            }
        } else if (group.code == kOwnerId && !inList && !ownerFound) {
            owner = KoDbHandle(group.text.c_str());
            ownerFound = true;
            if (scanned) {
                scanned->handle = owner;
                scanned->handleParsed = true;
            }
        } else if (group.code == kSubclassMarker)
            break; // the common data ends at the first subclass marker
    }
    mParser.returnTo(kept);
}

} // namespace kodb::ztx
