#include "database/filers/exchange/ztx_in_filer.h"

#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/runtime/host/host_services.h>

#include "database/entities/layer_facts.h"
#include "database/filers/exchange/messages.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/resbuf/group_code_table.h"
#include "foundation/strings/text_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>

namespace {

// Messages name what the file gave, of any length: they are formatted into a text that grows.
std::int32_t appendToText(void* context, const char16_t* text, std::uint32_t count)
{
    static_cast<std::u16string*>(context)->append(text, count);
    return 0;
}

constexpr std::int16_t kNoGroup = -9999;
constexpr std::int16_t kTransparentColorMethod = 0xC2;

bool ownsText(std::int16_t code)
{
    return kodb::groupCodeType(code) == kKoDbTypeText;
}

bool sameText(const char16_t* a, const char16_t* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

const char16_t* textOf(const resbuf& group)
{
    return ownsText(group.restype) && group.resval.rstring ? group.resval.rstring : u"(null)";
}

[[noreturn]] void refuseWrite(const char16_t* operation)
{
    char16_t text[128];
    (void)asprintf_s(text, 128, u"Unimplemented function BaseZtxInFiler::%s called", operation);
    KODB_FATAL(text);
}

} // namespace

resbuf kodbCopyGroup(const resbuf& group)
{
    resbuf copy = group;
    copy.rbnext = nullptr;
    if (ownsText(group.restype))
        copy.resval.rstring = kodb::mallocTextCopy(group.resval.rstring);
    else if (kodb::groupCodeType(group.restype) == kKoDbTypeBinaryChunk) {
        const std::size_t length =
            group.resval.rbinary.clen > 0 ? static_cast<std::size_t>(group.resval.rbinary.clen) : 0;
        copy.resval.rbinary.buf = static_cast<char*>(std::malloc(length > 0 ? length : 1));
        if (copy.resval.rbinary.buf && length)
            std::memcpy(copy.resval.rbinary.buf, group.resval.rbinary.buf, length);
    }
    return copy;
}

void kodbFreeGroup(resbuf& group)
{
    if (ownsText(group.restype))
        std::free(group.resval.rstring);
    else if (kodb::groupCodeType(group.restype) == kKoDbTypeBinaryChunk)
        std::free(group.resval.rbinary.buf);
    group = resbuf{};
    group.restype = kNoGroup;
}

BaseZtxInFiler::BaseZtxInFiler()
{
    mCurrent.restype = kNoGroup;
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        mDatabase = host->workingDatabase();
    resetHeader();
}

BaseZtxInFiler* BaseZtxInFiler::of(KoDbZtxFiler* filer)
{
    if (!filer)
        return nullptr;
    struct Known
    {
        const std::type_info* type = nullptr;
        bool input = false;
    };
    // Thread rule: each thread's own memo of the last filer class it asked about.
    thread_local Known known;
    const std::type_info& type = typeid(*filer);
    if (known.type != &type) {
        auto* input = dynamic_cast<BaseZtxInFiler*>(filer);
        known = Known{&type, input != nullptr};
        return input;
    }
    // The class is known to derive from this one, so the plain conversion is the cast's answer.
    return known.input ? static_cast<BaseZtxInFiler*>(filer) : nullptr;
}

BaseZtxInFiler::~BaseZtxInFiler()
{
    dropCurrent();
    for (std::size_t at = mQueueHead; at < mQueueEnd; ++at)
        kodbFreeGroup(mQueue[at]);
}

void BaseZtxInFiler::resetHeader()
{
    // Field by field, so that the texts keep their room from one record to the next.
    EntityHeader& h = mHeader;
    h.entityName = 0;
    h.typeName.clear();
    h.linetype.clear();
    h.layer.clear();
    h.layout.clear();
    h.handle = KoDbHandle();
    h.highestHandle = KoDbHandle();
    h.material = KoDbObjectId();
    h.colorIndex = 257;
    // Most records give no colour beyond the index: the one of the last reset stands.
    if (mHeaderColorGiven) {
        h.color = KoCmColor();
        (void)h.color.setColorMethod(KoCmEntityColor::kNone);
        mHeaderColorGiven = false;
    }
    h.visibility = -9999;
    h.linetypeScale = 0.0;
    h.paperSpace = 0;
    h.lineWeight = -9999;
    h.plotStyleKind = 0;
    h.plotStyleId = KoDbObjectId();
    h.plotStyleKindGiven = false;
    h.plotStyleIdGiven = false;
    h.transparency = 0;
    h.transparencyGiven = false;
    h.shadow = 0;
    mElevation = 0.0;
    mThickness = 0.0;
}

std::int32_t BaseZtxInFiler::rewindFiler()
{
    mStatus = Tarn::eOk;
    resetHeader();
    mCapture = false;
    mHalt = false;
    return 1;
}

bool BaseZtxInFiler::lookupLinetype(const char16_t*, KoDbObjectId& id)
{
    id.setNull();
    return false;
}

Tarn::ErrorStatus BaseZtxInFiler::filerStatus() const
{
    return mStatus == Tarn::eEndOfFile ? Tarn::eOk : mStatus;
}

void BaseZtxInFiler::setMessage(const char16_t* format, ...)
{
    mPlainMessage = nullptr;
    // The readers leave a note of where they stopped on every object without extended data, and such notes take
    // no arguments: a text without a conversion is its own result.
    if (format) {
        const std::size_t length = std::char_traits<char16_t>::length(format);
        if (!std::char_traits<char16_t>::find(format, length, u'%')) {
            mMessage.assign(format, length);
            return;
        }
    }
    std::va_list arguments;
    va_start(arguments, format);
    std::u16string formatted;
    if (_fmtout(appendToText, &formatted, format, arguments) < 0)
        formatted.clear();
    va_end(arguments);
    mMessage = formatted;
}

void BaseZtxInFiler::setVAError(Tarn::ErrorStatus status, const char16_t* format, std::va_list arguments)
{
    if (mStatus != Tarn::eOk && mStatus != Tarn::eEndOfFile)
        return;
    if (format) {
        mPlainMessage = nullptr;
        std::u16string formatted;
        std::va_list copy;
        va_copy(copy, arguments);
        if (_fmtout(appendToText, &formatted, format, copy) >= 0)
            mMessage = formatted;
        va_end(copy);
    }
    mStatus = status;
    if (status != Tarn::eEndOfFile) {
        dropCurrent();
        mPushedBack = false;
    }
}

const BaseZtxInFiler::LayerName& BaseZtxInFiler::lookUpLayerByName(const char16_t* name)
{
    const std::u16string_view wanted = name ? name : u"";
    for (auto entry = mLayerNames.begin(); entry != mLayerNames.end(); ++entry) {
        if (entry->name == wanted) {
            mLayerNames.splice(mLayerNames.begin(), mLayerNames, entry);
            return mLayerNames.front();
        }
    }
    LayerName made{std::u16string(wanted), KoDbObjectId()};
    if (kodb::layerForName(mDatabase, made.name, true, made.id) != Tarn::eOk)
        made.id.setNull();
    mLayerNames.push_front(std::move(made));
    return mLayerNames.front();
}

void BaseZtxInFiler::setPlainMessage(const char16_t* text)
{
    // Most answers that a record holds no more of a kind take a message without arguments: it is kept as it stands.
    // The message texts stay where they are while the library runs, so the text kept last need not be copied again.
    if (text == mPlainMessage)
        return;
    if (std::u16string_view(text).find(u'%') == std::u16string_view::npos) {
        mMessage = text;
        mPlainMessage = text;
    } else {
        setMessage(text);
    }
}

Tarn::ErrorStatus BaseZtxInFiler::setEndOfFile()
{
    if (mStatus == Tarn::eOk || mStatus == Tarn::eEndOfFile)
        mStatus = Tarn::eEndOfFile;
    return mStatus;
}

Tarn::ErrorStatus BaseZtxInFiler::readObjectHandle(const resbuf& group)
{
    if (group.restype != kodb::ztx::kHandle && group.restype != kodb::ztx::kDimStyleHandle) {
        setError(Tarn::eBadZtxSequence, kodb::messageText(kodb::msg::ztxNotAtEndOfObject));
        return filerStatus();
    }
    const KoDbHandle handle(ownsText(group.restype) && group.resval.rstring ? group.resval.rstring : u"");
    if (handle.isNull()) {
        setError(Tarn::eBrokenHandle, kodb::messageText(kodb::msg::ztxNullHandle), textOf(group));
        return filerStatus();
    }
    mHeader.handle = handle;
    if (handle > mHeader.highestHandle)
        mHeader.highestHandle = handle;
    return filerStatus();
}

Tarn::ErrorStatus BaseZtxInFiler::pushBackItem()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    if (mPushedBack)
        return Tarn::eFilerError;
    mPushedBack = true;
    return Tarn::eOk;
}

// Step one of a read: replay the queue, read directly, or read and queue. Taken into the read, which asks it for
// every group.
[[gnu::always_inline]] inline Tarn::ErrorStatus BaseZtxInFiler::takeNextGroup()
{
    if (mPushedBack) {
        mPushedBack = false;
        return Tarn::eOk;
    }
    if (!mBuffering && mQueueHead < mQueueEnd) {
        dropCurrent();
        mCurrent = mQueue[mQueueHead++];
        if (mQueueHead == mQueueEnd) {
            mQueueEnd = 0;
            mQueueHead = 0;
        }
        return Tarn::eOk;
    }
    dropCurrent();
    if (const Tarn::ErrorStatus status = readSingleItemFromStream(); status != Tarn::eOk)
        return status;
    if (mBuffering) {
        // The queue takes the group over; the current group reads the same text until the next step.
        queueGroup(mCurrent);
        mCurrentInQueue = true;
    }
    return Tarn::eOk;
}

void BaseZtxInFiler::dropCurrent()
{
    const KoDbGroupCodeType type = kodb::groupCodeType(mCurrent.restype);
    if (mCurrentInQueue) {
        mCurrent = resbuf{};
        mCurrent.restype = kNoGroup;
        mCurrentInQueue = false;
    } else if (type == kKoDbTypeText || type == kKoDbTypeBinaryChunk) {
        releaseGroup(mCurrent);
    } else {
        // A number, a point or an id owns nothing to let go.
        mCurrent = resbuf{};
        mCurrent.restype = kNoGroup;
    }
}

void BaseZtxInFiler::releaseGroup(resbuf& group)
{
    kodbFreeGroup(group);
}

void BaseZtxInFiler::handOver(resbuf&) {}

void BaseZtxInFiler::dropQueue()
{
    if (mCurrentInQueue) {
        mCurrent = resbuf{};
        mCurrent.restype = kNoGroup;
        mCurrentInQueue = false;
    }
    for (std::size_t at = mQueueHead; at < mQueueEnd; ++at)
        releaseGroup(mQueue[at]);
    mQueueEnd = 0;
    mQueueHead = 0;
}

void BaseZtxInFiler::dropQueuedBack()
{
    if (!mBuffering || mQueueHead == mQueueEnd)
        return;
    if (mCurrentInQueue) {
        mCurrent = resbuf{};
        mCurrent.restype = kNoGroup;
        mCurrentInQueue = false;
    }
    releaseGroup(mQueue[--mQueueEnd]);
}

void BaseZtxInFiler::growQueue()
{
    constexpr std::size_t kFirstRoom = 32;
    mQueue.resize(std::max(kFirstRoom, 2 * mQueue.size()));
}

bool BaseZtxInFiler::ownsCommonCodes(const char16_t* subclassMarker)
{
    // Compared as it is walked: most markers differ within their first letters, and no length is counted.
    const char16_t* wanted = u"KoDbSection";
    if (!subclassMarker)
        return false;
    while (*wanted && *subclassMarker == *wanted) {
        ++subclassMarker;
        ++wanted;
    }
    return *subclassMarker == 0 && *wanted == 0;
}

// Keeps a common entity group in the header; true when it is swallowed. The codes are those of keepsInHeader.
bool BaseZtxInFiler::captures(const resbuf& group)
{
    EntityHeader& h = mHeader;
    const auto& v = group.resval;
    using enum kodb::ztx::SharedGroupCode;
    switch (group.restype) {
    case kPaperSpace: h.paperSpace = v.rint; return true;
    case kThickness: mThickness = v.rreal; return true;
    case kLinetypeScale: h.linetypeScale = v.rreal; return true;
    case kInvisible: h.visibility = v.rint; return true;
    case kColorIndex: h.colorIndex = v.rint; return true;
    case kElevation: mElevation = v.rreal; return true;
    case kEntityName: h.entityName = v.rlname[0]; return true;
    case kLinetypeName: h.linetype = v.rstring ? v.rstring : u""; return true;
    case kLayerName: h.layer = v.rstring ? v.rstring : u""; return true;
    case kShadowFlags: h.shadow = v.rint; return true;
    case kMaterialId: (void)kodbGetObjectId(h.material, v.rlname); return true;
    case kLineWeight: h.lineWeight = v.rint; return true;
    case kLayoutName: h.layout = v.rstring ? v.rstring : u""; return true;
    case kTrueColor:
        mHeaderColorGiven = true;
        (void)h.color.setColor((static_cast<std::uint32_t>(kTransparentColorMethod) << 24) |
                               (static_cast<std::uint32_t>(v.rlong) & 0x00FFFFFF));
        return true;
    case kColorName:
        mHeaderColorGiven = true;
        if (v.rstring)
            (void)h.color.setNamesFromDictionaryKey(v.rstring);
        return true;
    case kHandle: {
        const KoDbHandle handle(v.rstring ? v.rstring : u"");
        if (handle.isNull()) {
            setError(Tarn::eBrokenHandle, kodb::messageText(kodb::msg::ztxNullHandle), textOf(group));
            return true;
        }
        h.handle = handle;
        if (handle > h.highestHandle)
            h.highestHandle = handle;
        return true;
    }
    case kPlotStyleType:
        if (h.plotStyleIdGiven) {
            setError(Tarn::eAmbiguousInput, kodb::messageText(kodb::msg::ztxPlotStyleAmbiguous));
        } else if (v.rint >= 0 && v.rint <= 2) {
            h.plotStyleKind = v.rint;
            h.plotStyleKindGiven = true;
        } else if (v.rint == 3) {
            h.plotStyleKindGiven = true;
        } else {
            setError(Tarn::eInvalidInput, kodb::messageText(kodb::msg::ztxPlotStyleKindOutOfRange), v.rint);
        }
        return true;
    case kPlotStyleId:
        if (h.plotStyleKindGiven && h.plotStyleKind != 3 && h.plotStyleKind != 0) {
            setError(Tarn::eAmbiguousInput, kodb::messageText(kodb::msg::ztxPlotStyleAmbiguous));
            return true;
        }
        h.plotStyleKind = 3;
        h.plotStyleIdGiven = true;
        (void)kodbGetObjectId(h.plotStyleId, v.rlname);
        return true;
    case kTransparency:
        h.transparency = v.rlong;
        h.transparencyGiven = true;
        return false; // handed out as well
    case kRecordType:
        if (filerType() == KoDb::kFileFiler)
            return false;
        h.typeName = v.rstring ? v.rstring : u"";
        return true;
    default: return false;
    }
}

Tarn::ErrorStatus BaseZtxInFiler::readResBuf(resbuf* item)
{
    // A failed read leaves no group behind: the caller's copy of the last one may point at text already freed.
    const auto noGroup = [item] {
        if (item) {
            *item = resbuf{};
            item->restype = kNoGroup;
        }
    };
    if (mStatus != Tarn::eOk) {
        noGroup();
        return mStatus;
    }
    for (;;) {
        if (const Tarn::ErrorStatus status = takeNextGroup(); status != Tarn::eOk) {
            noGroup();
            return status;
        }
        const std::int16_t code = mCurrent.restype;
        if (mHalt && (code == kodb::ztx::kExtendedDataStart || code == kodb::ztx::kRecordType ||
                      code == kodb::ztx::kSubclassMarker || code == kodb::ztx::kEmbeddedObject ||
                      code == kodb::ztx::kXDataAppName)) {
            if (code == kodb::ztx::kRecordType || code == kodb::ztx::kXDataAppName)
                mPushedBack = true;
            if (item)
                *item = mCurrent;
            return setEndOfFile();
        }
        if (mCapture && captures(mCurrent)) {
            dropQueuedBack();
            if (mStatus != Tarn::eOk)
                return mStatus;
            continue;
        }
        if (code == kodb::ztx::kComment) {
            dropQueuedBack();
            continue;
        }
        if (item) {
            *item = mCurrent;
            if (mHandingOver && mStatus == Tarn::eOk)
                handOver(*item);
        }
        return mStatus;
    }
}

bool BaseZtxInFiler::atSubclassData(const char16_t* className)
{
    (void)readResBuf(nullptr);
    if (mStatus == Tarn::eOk)
        mPushedBack = true;
    // This is asked once for every class of every record read: the marker of the class itself is told first.
    if (mStatus == Tarn::eEndOfFile && mCurrent.restype == kodb::ztx::kSubclassMarker &&
        sameText(mCurrent.resval.rstring ? mCurrent.resval.rstring : u"", className ? className : u"")) {
        mStatus = Tarn::eOk;
        return true;
    }
    const std::u16string_view name = className ? className : u"";
    const bool proxy = name == u"KoDbProxyObject" || name == u"KoDbProxyEntity";
    if (mStatus == Tarn::eEndOfFile) {
        if (mCurrent.restype == kodb::ztx::kSubclassMarker) {
            const std::u16string_view marker = mCurrent.resval.rstring ? mCurrent.resval.rstring : u"";
            const bool zombie = (name == u"KoDbProxyObject" && marker == u"KoDbZombieObject") ||
                                (name == u"KoDbProxyEntity" && marker == u"KoDbZombieEntity");
            if (marker == name || zombie) {
                mStatus = Tarn::eOk;
                return true;
            }
            if (proxy) {
                mStatus = Tarn::eOk;
                mPushedBack = true;
                return true;
            }
        }
        if (!proxy) {
            if (isModifyingExistingObject()) {
                mPushedBack = true;
                return true;
            }
            setError(Tarn::eProperClassSeparatorExpected, kodb::messageText(kodb::msg::ztxClassSeparatorExpected),
                     className ? className : u"");
            return false;
        }
    }
    // A modification may leave the subclass marker out altogether: the object's fields then follow directly.
    if (mStatus == Tarn::eOk && !proxy && isModifyingExistingObject() && mCurrent.restype != kodb::ztx::kSubclassMarker)
        return true;
    setMessage(kodb::messageText(kodb::msg::ztxNotAtSubclass), textOf(mCurrent));
    return false;
}

bool BaseZtxInFiler::atExtendedData()
{
    (void)readResBuf(nullptr);
    if (mStatus == Tarn::eOk)
        mPushedBack = true;
    if (mStatus == Tarn::eEndOfFile &&
        (mCurrent.restype == kodb::ztx::kXDataAppName || mCurrent.restype == kodb::ztx::kExtendedDataStart)) {
        mStatus = Tarn::eOk;
        return true;
    }
    if (mStatus == Tarn::eEndOfFile)
        setPlainMessage(kodb::messageText(kodb::msg::ztxNotAtExtendedData));
    return false;
}

bool BaseZtxInFiler::atEndOfObject()
{
    (void)readResBuf(nullptr);
    if (mStatus == Tarn::eOk)
        mPushedBack = true;
    if (mStatus == Tarn::eEndOfFile && mCurrent.restype == kodb::ztx::kRecordType) {
        mStatus = Tarn::eOk;
        return true;
    }
    if (mStatus == Tarn::eEndOfFile &&
        (mCurrent.restype == kodb::ztx::kXDataAppName || mCurrent.restype == kodb::ztx::kExtendedDataStart))
        return false;
    setPlainMessage(kodb::messageText(kodb::msg::ztxNotAtEndOfObject));
    return false;
}

bool BaseZtxInFiler::atEmbeddedObjectStart()
{
    (void)readResBuf(nullptr);
    if (mStatus == Tarn::eOk)
        mPushedBack = true;
    if (mStatus == Tarn::eEndOfFile && mCurrent.restype == kodb::ztx::kEmbeddedObject) {
        mStatus = Tarn::eOk;
        return true;
    }
    if (mStatus == Tarn::eEndOfFile)
        setPlainMessage(kodb::messageText(kodb::msg::ztxNotAtEmbeddedObject));
    return false;
}

Tarn::ErrorStatus BaseZtxInFiler::prescanOrderIndependentGroups()
{
    mBuffering = true;
    mCapture = true;
    Tarn::ErrorStatus status = Tarn::eOk;
    resbuf item{};
    while ((status = readResBuf(&item)) == Tarn::eOk && item.restype != kodb::ztx::kRecordType &&
           item.restype < kodb::ztx::kXDataString) {
        if (item.restype == kodb::ztx::kSubclassMarker && ownsCommonCodes(item.resval.rstring))
            mCapture = false;
    }
    mCapture = false;
    if (status != Tarn::eOk && status != Tarn::eEndOfFile) {
        mBuffering = false;
        return status;
    }
    mPushedBack = false;
    mBuffering = false;
    resetFilerStatus();
    return Tarn::eOk;
}

#define KODB_REFUSE_WRITE(name, ...)                    \
    Tarn::ErrorStatus BaseZtxInFiler::name(__VA_ARGS__) \
    {                                                   \
        refuseWrite(u## #name);                         \
    }

KODB_REFUSE_WRITE(writeObjectId, std::int16_t, const KoDbObjectId&)
KODB_REFUSE_WRITE(writeInt8, std::int16_t, std::int8_t)
KODB_REFUSE_WRITE(writeString, std::int16_t, const KoString&)
KODB_REFUSE_WRITE(writeString, std::int16_t, const char16_t*)
KODB_REFUSE_WRITE(writeBChunk, std::int16_t, const kds_binary&)
KODB_REFUSE_WRITE(writeKoDbHandle, std::int16_t, const KoDbHandle&)
KODB_REFUSE_WRITE(writeInt32, std::int16_t, std::int32_t)
KODB_REFUSE_WRITE(writeInt16, std::int16_t, std::int16_t)
KODB_REFUSE_WRITE(writeUInt32, std::int16_t, std::uint32_t)
KODB_REFUSE_WRITE(writeUInt16, std::int16_t, std::uint16_t)
KODB_REFUSE_WRITE(writeUInt8, std::int16_t, std::uint8_t)
KODB_REFUSE_WRITE(writeBoolean, std::int16_t, std::int32_t)
KODB_REFUSE_WRITE(writeBool, std::int16_t, bool)
KODB_REFUSE_WRITE(writeDouble, std::int16_t, double, std::int32_t)
KODB_REFUSE_WRITE(writePoint2d, std::int16_t, const KoGePoint2d&, std::int32_t)
KODB_REFUSE_WRITE(writePoint3d, std::int16_t, const KoGePoint3d&, std::int32_t)
KODB_REFUSE_WRITE(writeVector2d, std::int16_t, const KoGeVector2d&, std::int32_t)
KODB_REFUSE_WRITE(writeVector3d, std::int16_t, const KoGeVector3d&, std::int32_t)
KODB_REFUSE_WRITE(writeScale3d, std::int16_t, const KoGeScale3d&, std::int32_t)

#undef KODB_REFUSE_WRITE

// ---- the bag input filer ----

BagInFiler::BagInFiler(const resbuf* chain, KoDbDatabase* database) : mNode(chain)
{
    setDatabase(database);
}

void BagInFiler::setZsfVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance)
{
    mVersion = version;
    mMaintenance = maintenance;
}

Tarn::ErrorStatus BagInFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                         KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = mVersion;
    maintenance = mMaintenance;
    return Tarn::eOk;
}

Tarn::ErrorStatus BagInFiler::readSingleItemFromStream()
{
    if (!mNode) {
        setError(Tarn::eEndOfFile, kodb::messageText(kodb::msg::ztxPrematureEnd));
        return Tarn::eEndOfFile;
    }
    current() = kodbCopyGroup(*mNode);
    mNode = mNode->rbnext;
    // An entity name that no longer passes its check names no object.
    if (kodbIsObjectIdType(kodb::groupCodeType(current().restype)) && !kodbValKey(current().resval.rlname)) {
        current().resval.rlname[0] = 0;
        kodbSetKey(current().resval.rlname);
    }
    return Tarn::eOk;
}

bool BagInFiler::scanForSingleFieldInStream(std::int16_t code, resbuf& item)
{
    for (const resbuf* node = mNode; node; node = node->rbnext) {
        if (node->restype == kodb::ztx::kRecordType || node->restype == kodb::ztx::kXDataAppName ||
            node->restype == kodb::ztx::kExtendedDataStart)
            return false;
        if (node->restype == code) {
            item = kodbCopyGroup(*node);
            return true;
        }
    }
    return false;
}

Tarn::ErrorStatus BagInFiler::prescanOrderIndependentGroups()
{
    const resbuf* start = mNode;
    setCapture(true);
    resbuf item{};
    while (readResBuf(&item) == Tarn::eOk) {
    }
    setCapture(false);
    mNode = start;
    dropPushBack();
    resetFilerStatus();
    return Tarn::eOk;
}
