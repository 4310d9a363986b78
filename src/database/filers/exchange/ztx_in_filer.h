#pragma once

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/color.h>

#include "database/filers/exchange/shared_group_codes.h"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The reading side of the exchange filers: hands out groups as result buffers, with one group of push-back, a
/// read-ahead queue that is filled first and replayed afterwards, stops at object and class boundaries, and an
/// entity-header mode in which the common entity groups (layer, colour, linetype ...) are kept by the filer
/// instead of being handed out. A subclass supplies the raw groups: from a result-buffer chain (BagInFiler) or
/// from an exchange file.
///
/// The group handed out by readResBuf stays the filer's, its text included, until the next read. The first error
/// wins; eEndOfFile, the status of a boundary stop, can be replaced by a real error. Writing is a caller's error.
class BaseZtxInFiler : public KoDbZtxFiler
{
public:
    BaseZtxInFiler();
    ~BaseZtxInFiler() override;

    /// The filer as an exchange input filer, or null when it is none: the same as a dynamic cast, but the answer
    /// for the filer's class is kept, since every record of a read comes through a filer of one class.
    static BaseZtxInFiler* of(KoDbZtxFiler* filer);

    std::int32_t rewindFiler() override;
    /// eOk at a boundary stop (eEndOfFile), else the status.
    Tarn::ErrorStatus filerStatus() const override;
    void resetFilerStatus() override { mStatus = Tarn::eOk; }
    const char16_t* errorMessage() const override { return mMessage.c_str(); }
    KoDbDatabase* database() const override { return mDatabase; }

    Tarn::ErrorStatus readResBuf(resbuf* item) override;
    Tarn::ErrorStatus pushBackItem() override;
    bool atEOF() override { return mStatus == Tarn::eEndOfFile; }
    bool atSubclassData(const char16_t* className) override;
    bool atExtendedData() override;
    bool atEndOfObject() override;
    bool atEmbeddedObjectStart() override;
    void haltAtClassBoundries(bool halt) override { mHalt = halt; }
    double elevation() const override { return mElevation; }
    double thickness() const override { return mThickness; }

    /// Whether a group of `code` is still to come in the current record; `item` gets a copy that the caller frees
    /// (koutRelRb of a single node).
    virtual bool scanForSingleFieldInStream(std::int16_t code, resbuf& item) = 0;
    /// A linetype of the database being read by its name, as the reader that drives this filer remembers it:
    /// false when no reader keeps linetypes for it, and the caller looks the name up itself; else the null id
    /// for a name the database does not know.
    virtual bool lookupLinetype(const char16_t* name, KoDbObjectId& id);

    /// A layer of the database being read by its name, with the most recently used name first: the layer of that
    /// name, made and added when the database has none (the null id when it can be neither found nor made). Names
    /// are compared as they stand; each is looked up once per read, a null answer included.
    struct LayerName
    {
        std::u16string name;
        KoDbObjectId id;
    };
    const LayerName& lookUpLayerByName(const char16_t* name);

    /// A boundary stop: eOk and eEndOfFile become eEndOfFile, an error stays.
    Tarn::ErrorStatus setEndOfFile();

    /// The common entity values captured in entity-header mode.
    struct EntityHeader
    {
        std::int64_t entityName = 0;
        std::u16string typeName, linetype, layer, layout;
        KoDbHandle handle, highestHandle;
        KoDbObjectId material;
        std::int16_t colorIndex = 257; // none given
        KoCmColor color;               // method none when not given
        std::int16_t visibility = -9999;
        double linetypeScale = 0.0;
        std::int16_t paperSpace = 0;
        std::int16_t lineWeight = -9999;
        std::int32_t plotStyleKind = 0;
        KoDbObjectId plotStyleId;
        bool plotStyleKindGiven = false;
        bool plotStyleIdGiven = false;
        std::int32_t transparency = 0;
        bool transparencyGiven = false;
        std::int16_t shadow = 0;
    };
    const EntityHeader& entityHeader() const { return mHeader; }
    /// A named colour that an entity of a file is given once the file's colour dictionary has been read.
    void deferNamedColor(KoDbObjectId entity, const KoCmColor& color) { mNamedColors.emplace_back(entity, color); }
    /// Gives each deferred entity its named colour (a colour object of the database's colour dictionary); the
    /// first failure is the answer, and the others are still given theirs.
    Tarn::ErrorStatus applyNamedColors();
    /// Takes the object's own handle from its group 5 (105 for a dimension style record) and keeps the highest
    /// handle read: eBadZtxSequence for a group of another code, eBrokenHandle for a handle that reads as 0.
    /// Answers the filer's status.
    Tarn::ErrorStatus readObjectHandle(const resbuf& group);
    /// Reads ahead through the record, keeping its common entity groups wherever they stand, and rewinds to its
    /// first group, so that the object reads the rest in order.
    virtual Tarn::ErrorStatus prescanOrderIndependentGroups();

protected:
    /// Reads one raw group of the source into the current group; fails with a status at the end.
    virtual Tarn::ErrorStatus readSingleItemFromStream() = 0;
    void setVAError(Tarn::ErrorStatus status, const char16_t* format, std::va_list arguments) override;
    void setMessage(const char16_t* format, ...);
    /// The same for a message that takes no arguments.
    void setPlainMessage(const char16_t* text);

    /// Lets a group that the filer read go, with what it owns; a source may keep the room of its texts. The current
    /// group comes here only when it holds a text or bytes: one of any other type is only marked empty.
    virtual void releaseGroup(resbuf& group);
    /// While on, every group that readResBuf hands out goes through handOver first.
    void setHandingOver(bool on) { mHandingOver = on; }
    /// Changes a group that readResBuf is about to hand out; nothing by default.
    virtual void handOver(resbuf& group);
    resbuf& current() { return mCurrent; }
    void setDatabase(KoDbDatabase* database) { mDatabase = database; }
    void setCapture(bool on) { mCapture = on; }
    void dropPushBack() { mPushedBack = false; }
    /// Whether nothing is pushed back, queued or failed: a subclass may then read a record ahead in its own way.
    bool settled() const { return !mPushedBack && !mBuffering && mQueueHead == mQueueEnd && mStatus == Tarn::eOk; }
    /// Keeps a common entity group in the header; true when the group is not to be handed out.
    bool captures(const resbuf& group);
    /// Whether captures() takes groups of the code, the record's type name (0) aside.
    static bool keepsInHeader(std::int16_t code)
    {
        // Asked of every group that a record read ahead holds: answered where it is asked.
        using enum kodb::ztx::SharedGroupCode;
        switch (code) {
        case kEntityName:
        case kHandle:
        case kLinetypeName:
        case kLayerName:
        case kElevation:
        case kThickness:
        case kLinetypeScale:
        case kInvisible:
        case kColorIndex:
        case kPaperSpace:
        case kShadowFlags:
        case kMaterialId:
        case kLineWeight:
        case kPlotStyleType:
        case kPlotStyleId:
        case kLayoutName:
        case kTrueColor:
        case kColorName:
        case kTransparency: return true;
        default: return false;
        }
    }
    /// Whether the data of a subclass give the common codes values of their own (a section's indicator colour):
    /// from its marker on, no group is the entity's.
    static bool ownsCommonCodes(const char16_t* subclassMarker);
    /// The same for a group's text, read as the marker's other readers read it: up to a null character.
    static bool ownsCommonCodes(std::u16string_view subclassMarker)
    {
        using namespace std::string_view_literals;
        constexpr std::u16string_view kMarker = u"KoDbSection"sv;
        return subclassMarker.starts_with(kMarker) &&
               (subclassMarker.size() == kMarker.size() || subclassMarker[kMarker.size()] == u'\0');
    }
    EntityHeader& entityHeaderToFill() { return mHeader; }
    /// Puts a group read ahead at the end of the queue, which takes it over.
    void queueGroup(const resbuf& group)
    {
        if (mQueueEnd == mQueue.size()) [[unlikely]]
            growQueue();
        mQueue[mQueueEnd++] = group;
    }
    /// Lets every group read ahead and not handed out yet go.
    void dropQueue();

private:
    Tarn::ErrorStatus takeNextGroup();
    void resetHeader();
    /// Lets the current group go: freed when it is its own, only forgotten when the queue owns its text.
    void dropCurrent();
    /// Drops the group last queued, which the current group may share.
    void dropQueuedBack();
    /// Makes room for more groups in the queue, keeping those in it.
    void growQueue();

    resbuf mCurrent{};
    bool mCurrentInQueue = false; ///< the current group is the last queued, whose text the queue owns
    KoDbDatabase* mDatabase = nullptr;
    bool mPushedBack = false;
    bool mCapture = false;
    bool mHalt = false;
    bool mBuffering = false;
    bool mHandingOver = false;
    /// Room for the groups read ahead, which stand from mQueueHead to mQueueEnd; those before mQueueHead are handed
    /// out already, and the room beyond mQueueEnd holds nothing.
    std::vector<resbuf> mQueue;
    std::size_t mQueueHead = 0;
    std::size_t mQueueEnd = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    std::u16string mMessage;
    const char16_t* mPlainMessage = nullptr; ///< the text that mMessage was last copied from, as it stands
    EntityHeader mHeader;
    bool mHeaderColorGiven = true; ///< the header's colour may differ from the one a reset gives
    std::vector<std::pair<KoDbObjectId, KoCmColor>> mNamedColors;
    std::list<LayerName> mLayerNames;
    double mElevation = 0.0;
    double mThickness = 0.0;

public:
#include <kodb/database/filers/ztx_write_overrides.inc>
};

/// Reads an object's groups from a result-buffer chain (an entity list handed in), which it does not own.
class BagInFiler : public BaseZtxInFiler
{
public:
    BagInFiler(const resbuf* chain, KoDbDatabase* database);

    void setIsModifyingExistingObject(bool modifying) { mModifying = modifying; }
    bool isModifyingExistingObject() const override { return mModifying; }
    void setZsfVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;
    KoDb::FilerType filerType() const override { return KoDb::kBagFiler; }
    bool includesDefaultValues() const override { return true; }
    bool scanForSingleFieldInStream(std::int16_t code, resbuf& item) override;
    /// Keeps the common entity groups wherever they stand and returns to the node where it started.
    Tarn::ErrorStatus prescanOrderIndependentGroups() override;
    /// While on, the common entity groups (layer, colour, space ...) go into the entity header wherever they
    /// stand in the list and never reach the object: an entity list may give them after its subclass data.
    void setEntityHeaderMode(bool on) { setCapture(on); }

protected:
    Tarn::ErrorStatus readSingleItemFromStream() override;

private:
    const resbuf* mNode;
    bool mModifying = false;
    KoDb::KoDbZsfVersion mVersion = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion mMaintenance = KoDb::kMReleaseCurrent;
};

/// A copy of one node's value, its text and bytes duplicated; next is null.
resbuf kodbCopyGroup(const resbuf& group);
/// Frees what a group owns (text, bytes) and marks it empty (-9999).
void kodbFreeGroup(resbuf& group);
