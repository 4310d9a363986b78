// Layer states as text files: group code and value on two lines each, layers, linetypes and plot styles by name,
// so that a state moves between drawings.

#include <kodb/database/core/database.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/storage/files/afile.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "symbols/layer_states/layer_state_groups.h"
#include "symbols/layer_states/layer_state_store.h"

#include <cstdlib>
#include <memory>
#include <string>

using namespace kodb::layerstates;

namespace {

using enum kodb::layerstates::StateGroup;

constexpr const char16_t* kDictionaryHeader = u"LAYERSTATEDICTIONARY";
constexpr const char16_t* kStateHeader = u"LAYERSTATE";
constexpr std::int32_t kCodeLine = 16;
constexpr std::int32_t kValueLine = 256;

struct FileCloser
{
    void operator()(AFILE* file) const { (void)AFILE::close(file); }
};
using File = std::unique_ptr<AFILE, FileCloser>;

// One line of at most `capacity` - 1 characters with its line feed. A line feed (and a carriage return before it)
// is taken off; a line that ends the file without one keeps all of its characters. A line that does not fit is
// refused: eStringTooLong. eEndOfFile when nothing is left.
Tarn::ErrorStatus readLine(AFILE* file, std::int32_t capacity, std::u16string& line)
{
    std::u16string buffer(static_cast<std::size_t>(capacity), u'\0');
    if (!afgets(buffer.data(), capacity, file))
        return Tarn::eEndOfFile;
    line.assign(buffer.c_str());
    if (!line.empty() && line.back() == u'\n') {
        line.pop_back();
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        return Tarn::eOk;
    }
    // Without a line feed the line either ended the file or filled the buffer.
    char16_t next = 0;
    if (file->readChar(next) == 1) {
        (void)aungetc(next, file);
        return Tarn::eStringTooLong;
    }
    return Tarn::eOk;
}

// A decimal integer as the reader takes it: blanks, a sign and the digits up to the first other character;
// no digits read as 0.
std::int32_t integerOf(const std::u16string& text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = value * 10 + (text[at] - u'0');
        if (value > 0x80000000LL)
            value = 0x80000000LL;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

struct Pair
{
    std::int32_t code = 0;
    std::u16string value;
};

Tarn::ErrorStatus readPair(AFILE* file, Pair& pair)
{
    std::u16string code;
    Tarn::ErrorStatus status = readLine(file, kCodeLine, code);
    if (status != Tarn::eOk)
        return status;
    if ((status = readLine(file, kValueLine, pair.value)) != Tarn::eOk)
        return status == Tarn::eEndOfFile ? Tarn::eEndOfFile : status;
    pair.code = integerOf(code);
    return Tarn::eOk;
}

void writeText(AFILE* file, int code, const std::u16string& text)
{
    (void)afprintf(file, u"%3d\n%s\n", code, text.c_str());
}

void writeInteger(AFILE* file, int code, std::int32_t value)
{
    (void)afprintf(file, u"%3d\n%d\n", code, value);
}

// Writes the groups of a state after its mask; ends at the first failure.
Tarn::ErrorStatus writeGroups(AFILE* file, KoDbDatabase* database, const resbuf* first)
{
    for (const resbuf* item = first; item;) {
        switch (item->restype) {
        case kStateDescription:
        case kStateCurrentLayer:
        case kEntryColorKey:
        case kEntryLinetypeName:
        case kEntryLayerName: writeText(file, item->restype, textOf(*item)); break;
        case kEntryPlotStyleName: writeText(file, kFilePlotStyleName, textOf(*item)); break;
        case kEntryColorIndex:
        case kStateHasViewportData:
        case kEntryLineWeight: writeInteger(file, item->restype, item->resval.rint); break;
        case kEntryFlags:
            writeInteger(file, kEntryFlags, static_cast<std::int16_t>(item->resval.rlong & 0xFFFF));
            break;
        case kEntryTrueColor: writeInteger(file, kEntryTrueColor, item->resval.rlong); break;
        case kEntryLayerId: {
            std::u16string name;
            if (!recordName(idOf(*item), name) || idOf(*item).isErased()) {
                // A layer that is gone leaves the file with all of its groups.
                item = item->rbnext;
                while (item && item->restype != kEntryLayerName && item->restype != kEntryLayerId)
                    item = item->rbnext;
                continue;
            }
            writeText(file, kEntryLayerName, name);
            break;
        }
        case kEntryLinetypeId: {
            std::u16string name;
            if (!recordName(idOf(*item), name))
                return Tarn::eInvalidObjectId;
            writeText(file, kEntryLinetypeName, name);
            break;
        }
        case kEntryPlotStyleId: {
            if (database->plotStyleMode())
                return Tarn::ePlotStyleInColorDependentMode;
            std::u16string name;
            const Tarn::ErrorStatus found = plotStyleName(database, idOf(*item), name);
            if (found != Tarn::eOk)
                return found;
            if (name.empty())
                return Tarn::eNullObjectPointer;
            writeText(file, kFilePlotStyleName, name);
            break;
        }
        default: break;
        }
        item = item->rbnext;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbLayerStateManager::exportLayerState(const char16_t* name, const char16_t* fileName)
{
    KoDbDatabase* database = getDatabase();
    if (!database)
        return Tarn::eNotInitializedYet;
    if (isDependentLayerState(name))
        return Tarn::eXRefDependent;
    if (layerStatesDictionaryId(false).isNull())
        return Tarn::eNullObjectId;
    const KoDbObjectId id = findState(*this, name);
    if (id.isNull())
        return Tarn::eKeyNotFound;
    if (!fileName || !*fileName)
        return Tarn::eNoFileName;
    AFILE* file = AFILE::open(fileName, "w");
    if (!file)
        return Tarn::eCantOpenFile;
    auto fail = [&](Tarn::ErrorStatus status) {
        (void)cfunlink(&file);
        return status;
    };
    (void)afprintf(file, u"%3d\nLAYERSTATEDICTIONARY\n", 0);
    Chain data;
    Tarn::ErrorStatus status = readState(id, data);
    if (status != Tarn::eOk)
        return fail(status);
    if (!data.head)
        return fail(Tarn::eInvalidResBuf);
    (void)afprintf(file, u"%3d\nLAYERSTATE\n%3d\n%s\n", 0, 1, name);
    writeInteger(file, data.head->restype,
                 static_cast<std::int32_t>(static_cast<std::uint32_t>(data.head->resval.rlong) & ~kLastRestored));
    if ((status = writeGroups(file, database, data.head->rbnext)) != Tarn::eOk)
        return fail(status);
    if (AFILE::checkError(file)) {
        (void)cfunlink(&file);
        return Tarn::eFilerError;
    }
    return AFILE::close(file) == 0 ? Tarn::eOk : Tarn::eFilerError;
}

Tarn::ErrorStatus KoDbLayerStateManager::importLayerState(const char16_t* fileName)
{
    return mImp ? mImp->importFromFile(fileName, nullptr) : Tarn::eNotInitializedYet;
}

Tarn::ErrorStatus KoDbLayerStateManager::importLayerState(const char16_t* fileName, KoString& name)
{
    return mImp ? mImp->importFromFile(fileName, &name) : Tarn::eNotInitializedYet;
}

namespace {

// The file's first pair, which names what it holds: eEndOfFile for an empty file.
Tarn::ErrorStatus readFileHeader(AFILE* file)
{
    Pair pair;
    if (const Tarn::ErrorStatus status = readPair(file, pair); status != Tarn::eOk)
        return status;
    if (pair.code != 0)
        return Tarn::eInvalidZtxCode;
    if (pair.value != kDictionaryHeader)
        return Tarn::eInvalidZtxSectionName;
    return Tarn::eOk;
}

// The states of a file, read into the drawing's dictionary one at a time. A state's groups are gathered into a
// chain that is stored when the next state begins or the file ends; a state whose name the drawing has already
// is passed by. Linetypes and plot styles that the drawing lacks become its own continuous linetype and "Normal",
// and are reported when everything else was read.
class StateFileImport
{
public:
    StateFileImport(KoDbImpLayerStateManager& imp, KoDbDatabase* database, KoString* nameOut)
        : mImp(imp), mDatabase(database), mManager(*kodbLayerStateManager(database)),
          mByColor(database->plotStyleMode()), mNameOut(nameOut)
    {}

    Tarn::ErrorStatus readStates(AFILE* file)
    {
        Pair pair;
        Tarn::ErrorStatus status = Tarn::eOk;
        while ((status = readPair(file, pair)) == Tarn::eOk)
            if ((status = takePair(pair)) != Tarn::eOk)
                return status;
        // The end of the file ends the reading; a line that could not be taken whole is refused.
        if (status != Tarn::eEndOfFile)
            return status;
        return storePending();
    }

    // What the states read lacked, once they are stored.
    Tarn::ErrorStatus outcome() const
    {
        if (mDuplicate)
            return Tarn::eDuplicateKey;
        if (mLinetypeMissing)
            return Tarn::eUndefinedLineType;
        if (mPlotStyleMissing)
            return Tarn::eBadPlotStyleName;
        return Tarn::eOk;
    }

private:
    Tarn::ErrorStatus takePair(const Pair& pair)
    {
        if (pair.code == 91) {
            // The mask begins a state's groups.
            mPending = std::make_unique<ChainBuilder>();
            mPending->int32(kStateMask, integerOf(pair.value));
            return Tarn::eOk;
        }
        if (pair.code == 0) {
            if (pair.value != kStateHeader)
                return Tarn::eInvalidZtxSectionName;
            return storePending();
        }
        if (pair.code == 1) {
            mStateName = pair.value;
            if (mNameOut)
                *mNameOut = KoString(mStateName.c_str());
            return Tarn::eOk;
        }
        const bool known = pair.code == 2 || pair.code == 6 || pair.code == 8 || pair.code == 300 || pair.code == 301 ||
                           pair.code == 302 || pair.code == 62 || pair.code == 90 || pair.code == 92 ||
                           pair.code == 290 || pair.code == 370;
        if (!known)
            return Tarn::eOk;
        if (!mPending)
            return Tarn::eBadZtxSequence;
        takeGroup(pair);
        return mPending->ok() ? Tarn::eOk : Tarn::eOutOfMemory;
    }

    // A group of the pending state, a name turned into the drawing's record where the state keeps an id.
    void takeGroup(const Pair& pair)
    {
        switch (pair.code) {
        case kFilePlotStyleName:
            if (mByColor) {
                mPending->text(kEntryPlotStyleName, pair.value.c_str());
            } else {
                KoDbObjectId style;
                if (plotStyleByName(mDatabase, pair.value.c_str(), style) != Tarn::eOk) {
                    mPlotStyleMissing = true;
                    (void)plotStyleByName(mDatabase, u"Normal", style);
                }
                mPending->id(kEntryPlotStyleId, style);
            }
            break;
        case kEntryLinetypeName: {
            KoDbObjectId linetype;
            auto linetypes = openAs<KoDbLinetypeTable>(linetypeTableOf(mDatabase), KoDb::kForRead);
            if (!linetypes || linetypes->getAt(pair.value.c_str(), linetype) != Tarn::eOk ||
                !openAs<KoDbLinetypeTableRecord>(linetype, KoDb::kForRead)) {
                mLinetypeMissing = true;
                linetype = continuousLinetypeOf(mDatabase);
            }
            mPending->id(kEntryLinetypeId, linetype);
            break;
        }
        case kEntryLayerName:
        case kEntryColorKey:
        case kStateDescription:
        case kStateCurrentLayer: mPending->text(static_cast<std::int16_t>(pair.code), pair.value.c_str()); break;
        case kEntryColorIndex:
        case kStateHasViewportData:
        case kEntryLineWeight:
            mPending->int16(static_cast<std::int16_t>(pair.code), static_cast<std::int16_t>(integerOf(pair.value)));
            break;
        default: mPending->int32(static_cast<std::int16_t>(pair.code), integerOf(pair.value)); break;
        }
    }

    // The pending state as a record of the dictionary, with the layers it names that the drawing lacks.
    Tarn::ErrorStatus storePending()
    {
        std::unique_ptr<ChainBuilder> chain = std::move(mPending);
        if (!chain)
            return Tarn::eOk;
        if (!chain->ok())
            return Tarn::eOutOfMemory;
        if (mManager.hasLayerState(mStateName.c_str())) {
            mDuplicate = true;
            return Tarn::eOk;
        }
        auto record = std::make_unique<KoDbXrecord>();
        Tarn::ErrorStatus stored = record->setFromRbChain(*chain->head());
        if (stored == Tarn::eOk)
            stored = addStateRecord(mImp, mStateName.c_str(), record.get());
        if (stored != Tarn::eOk)
            return stored;
        (void)record.release();
        return createStateLayers(mDatabase, chain->head());
    }

    KoDbImpLayerStateManager& mImp;
    KoDbDatabase* const mDatabase;
    KoDbLayerStateManager& mManager;
    const bool mByColor;
    KoString* const mNameOut;
    std::u16string mStateName;
    std::unique_ptr<ChainBuilder> mPending;
    bool mDuplicate = false;
    bool mLinetypeMissing = false;
    bool mPlotStyleMissing = false;
};

} // namespace

Tarn::ErrorStatus KoDbImpLayerStateManager::importFromFile(const char16_t* fileName, KoString* nameOut)
{
    KoDbDatabase* database = this->database();
    if (!database)
        return Tarn::eNotInitializedYet;
    if (kodbLayerStateManager(database)->layerStatesDictionaryId(true).isNull())
        return Tarn::eNullObjectId;
    if (!fileName || !*fileName)
        return Tarn::eNoFileName;
    File file(AFILE::open(fileName, "r"));
    if (!file)
        return Tarn::eCantOpenFile;
    if (const Tarn::ErrorStatus status = readFileHeader(file.get()); status != Tarn::eOk)
        return status;
    KoDbTransactionManager* transactions = database->transactionManager();
    if (!transactions)
        return Tarn::eNotInitializedYet;
    if (!transactions->startTransaction())
        return Tarn::eOutOfMemory;
    // The states of a file come in whole or not at all.
    StateFileImport import(*this, database, nameOut);
    if (const Tarn::ErrorStatus status = import.readStates(file.get()); status != Tarn::eOk) {
        (void)transactions->abortTransaction();
        return status;
    }
    (void)transactions->endTransaction();
    return import.outcome();
}
