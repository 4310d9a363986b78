#include "formats/ztx/ztx_in_filer.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/foundation/strings/code_page.h>

#include "formats/ztx/messages.h"
#include "formats/ztx/ztx_in_controller.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kodb::ztx {

namespace {

// Every text is given room for this many characters with its end at least, so that any room let go can take any
// text that fits it; a few rooms are kept.
constexpr std::size_t kSpareTextRoom = 32;
constexpr std::size_t kMostSpareTexts = 64;

// Hands a decoded group over, keeping the capacity of both texts.
void exchange(RawGroup& a, RawGroup& b)
{
    std::swap(a.code, b.code);
    std::swap(a.kind, b.kind);
    std::swap(a.real, b.real);
    std::swap(a.integer, b.integer);
    a.text.swap(b.text);
    if (!a.bytes.empty() || !b.bytes.empty())
        a.bytes.swap(b.bytes);
}

bool isPointCode(std::int32_t code)
{
    return kodbGroupCodeToType(static_cast<std::int16_t>(code)) == kKoDbTypePoint;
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
    const KoDbGroupCodeType type = kodbGroupCodeToType(group.restype);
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
    char16_t text[128];
    const char16_t* format = kodb::messageText(mParser.binary() ? kodb::msg::ztxAtOffset : kodb::msg::ztxAtLine);
    std::u16string out(format);
    const std::size_t at = out.find(u"%s");
    if (at != std::u16string::npos)
        out.replace(at, 2, wide);
    (void)text;
    return out;
}

void KoDbZtxInFiler::returnToRecordStart(const KoDbZtxinParser::Mark& start)
{
    mParser.returnTo(start);
    mHaveAhead = false;
    mScannedCount = 0;
    dropPushBack();
    (void)rewindFiler();
}

bool KoDbZtxInFiler::nextRaw(RawGroup& group)
{
    if (mHaveAhead) {
        exchange(group, mAhead);
        mHaveAhead = false;
        return true;
    }
    return readRaw(group);
}

bool KoDbZtxInFiler::readRaw(RawGroup& group)
{
    if (mScannedNext < mScannedCount) {
        Scanned& scanned = mScanned[mScannedNext];
        if (scanned.start == mParser.offset()) {
            exchange(group, scanned.group);
            mParser.returnTo(scanned.end);
            ++mScannedNext;
            return true;
        }
        mScannedCount = 0; // the reading went elsewhere
    }
    return mParser.readGroup(group);
}

Tarn::ErrorStatus KoDbZtxInFiler::takeRaw(const RawGroup& raw)
{
    resbuf& item = current();
    item = resbuf{};
    item.restype = static_cast<std::int16_t>(raw.code);
    const KoDbGroupCodeType type = kodbGroupCodeToType(item.restype);
    if (kodbIsObjectIdType(type)) {
        // A reference: the handle names an object of the database being read, made now when not seen yet.
        const KoDbHandle handle(raw.text.c_str());
        KoDbObjectId id;
        if (!handle.isNull() && mTranslation) {
            if (const auto found = mTranslation->find(handle.value()); found != mTranslation->end())
                id = found->second;
        } else if (!handle.isNull()) {
            if (!database() || database()->getKoDbObjectId(id, true, handle) != Tarn::eOk) {
                setError(Tarn::eBrokenHandle, u"The handle %s cannot be turned into an object id", raw.text.c_str());
                return Tarn::eBrokenHandle;
            }
        }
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

Tarn::ErrorStatus KoDbZtxInFiler::readSingleItemFromStream()
{
    if (!nextRaw(mRaw)) {
        if (mParser.failure().empty()) {
            setError(Tarn::eEndOfFile, u"The file ends inside a record %s", where().c_str());
            return Tarn::eEndOfFile;
        }
        setError(Tarn::eInvalidZtxCode, u"%s %s", mParser.failure().c_str(), where().c_str());
        return Tarn::eInvalidZtxCode;
    }
    // Only reals can begin a point: the type of any other group need not be looked up for it.
    if ((mRaw.kind != RawGroup::Kind::kReal && mRaw.kind != RawGroup::Kind::kAngle) || !isPointCode(mRaw.code))
        return takeRaw(mRaw);
    // A point: X under its code, Y ten above, Z twenty above; a missing Z makes a 2D point.
    const std::int32_t code = mRaw.code;
    resbuf& item = current();
    item = resbuf{};
    item.restype = static_cast<std::int16_t>(code);
    item.resval.rpoint[0] = mRaw.real;
    const std::int32_t step = code >= 1010 ? 10 : 10;
    if (!nextRaw(mRaw) || mRaw.code != code + step) {
        setError(Tarn::eInvalidZtxCode, u"The group %d was expected after %d %s", code + step, code, where().c_str());
        return Tarn::eInvalidZtxCode;
    }
    item.resval.rpoint[1] = mRaw.real;
    if (readRaw(mAhead)) {
        if (mAhead.code == code + 2 * step)
            item.resval.rpoint[2] = mAhead.real;
        else
            mHaveAhead = true;
    } else if (!mParser.failure().empty()) {
        setError(Tarn::eInvalidZtxCode, u"%s %s", mParser.failure().c_str(), where().c_str());
        return Tarn::eInvalidZtxCode;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZtxInFiler::readResBuf(resbuf* item)
{
    const Tarn::ErrorStatus status = BaseZtxInFiler::readResBuf(item);
    if (mCallerOwns && item && status == Tarn::eOk)
        handOver(*item);
    return status;
}

// Kept out of line: most reads hand nothing over, and need not pay for what this one keeps on the stack.
[[gnu::noinline]] void KoDbZtxInFiler::handOver(resbuf& item)
{
    item = kodbCopyGroup(item);
    // The header's variable names are found in capitals, under the names of today.
    if (item.restype == 9 && item.resval.rstring) {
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
    for (char16_t& c : name)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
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
    if (mHaveAhead && mAhead.code == code) {
        found = true;
        group = mAhead;
    }
    while (!found && mParser.readGroup(group)) {
        if (group.code == 0 || group.code == 1001)
            break;
        found = group.code == code;
    }
    mParser.returnTo(kept);
    if (!found)
        return false;
    resbuf saved = current();
    if (takeRaw(group) != Tarn::eOk) {
        current() = saved;
        return false;
    }
    item = current();
    current() = saved;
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
    while (mParser.readGroup(group) && group.code != 0) {
        if (group.code == 100)
            marker = group.text;
        else if (group.code == 70 && !flagsSeen) {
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
    mScannedCount = 0;
    mScannedNext = 0;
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
            ++mScannedCount;
        }
        if (group.code == 0)
            break;
        if (group.code == 102)
            inList = group.text != u"}";
        else if ((group.code == 5 || group.code == 105) && handle.isNull())
            handle = KoDbHandle(group.text.c_str());
        else if (group.code == 330 && !inList && !ownerFound) {
            owner = KoDbHandle(group.text.c_str());
            ownerFound = true;
        } else if (group.code == 100)
            break; // the common data ends at the first subclass marker
    }
    mParser.returnTo(kept);
}

} // namespace kodb::ztx
