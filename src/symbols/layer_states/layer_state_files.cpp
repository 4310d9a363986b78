// Layer states as text files: group code and value on two lines each, layers, linetypes and plot styles by name,
// so that a state moves between drawings.

#include <kodb/database/core/database.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/storage/files/afile.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "symbols/layer_states/layer_state_store.h"

#include <cstdlib>
#include <memory>
#include <string>

using namespace kodb::layerstates;

namespace {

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
        case 301:
        case 302:
        case 300:
        case 6:
        case 8: writeText(file, item->restype, textOf(*item)); break;
        case 1: writeText(file, 2, textOf(*item)); break;
        case 62:
        case 290:
        case 370: writeInteger(file, item->restype, item->resval.rint); break;
        case 90: writeInteger(file, 90, static_cast<std::int16_t>(item->resval.rlong & 0xFFFF)); break;
        case 92: writeInteger(file, 92, item->resval.rlong); break;
        case 330: {
            std::u16string name;
            if (!recordName(idOf(*item), name) || idOf(*item).isErased()) {
                // A layer that is gone leaves the file with all of its groups.
                item = item->rbnext;
                while (item && item->restype != 8 && item->restype != 330)
                    item = item->rbnext;
                continue;
            }
            writeText(file, 8, name);
            break;
        }
        case 331: {
            std::u16string name;
            if (!recordName(idOf(*item), name))
                return Tarn::eInvalidObjectId;
            writeText(file, 6, name);
            break;
        }
        case 390: {
            if (database->plotStyleMode())
                return Tarn::ePlotStyleInColorDependentMode;
            std::u16string name;
            const Tarn::ErrorStatus found = plotStyleName(database, idOf(*item), name);
            if (found != Tarn::eOk)
                return found;
            if (name.empty())
                return Tarn::eNullObjectPointer;
            writeText(file, 2, name);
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
    writeText(file, 0, kDictionaryHeader);
    Chain data;
    Tarn::ErrorStatus status = readState(id, data);
    if (status != Tarn::eOk)
        return fail(status);
    if (!data.head)
        return fail(Tarn::eInvalidResBuf);
    writeText(file, 0, kStateHeader);
    writeText(file, 1, name);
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

Tarn::ErrorStatus KoDbImpLayerStateManager::importFromFile(const char16_t* fileName, KoString* nameOut)
{
    KoDbDatabase* database = this->database();
    if (!database)
        return Tarn::eNotInitializedYet;
    KoDbLayerStateManager& manager = *kodbLayerStateManager(database);
    if (manager.layerStatesDictionaryId(true).isNull())
        return Tarn::eNullObjectId;
    if (!fileName || !*fileName)
        return Tarn::eNoFileName;
    File file(AFILE::open(fileName, "r"));
    if (!file)
        return Tarn::eCantOpenFile;
    Pair pair;
    Tarn::ErrorStatus status = readPair(file.get(), pair);
    if (status == Tarn::eEndOfFile)
        return Tarn::eEndOfFile;
    if (status != Tarn::eOk)
        return status;
    if (pair.code != 0)
        return Tarn::eInvalidZtxCode;
    if (pair.value != kDictionaryHeader)
        return Tarn::eInvalidZtxSectionName;
    const bool byColor = database->plotStyleMode();
    KoDbTransactionManager* transactions = database->transactionManager();
    if (!transactions)
        return Tarn::eNotInitializedYet;
    if (!transactions->startTransaction())
        return Tarn::eOutOfMemory;

    bool duplicate = false;
    bool linetypeMissing = false;
    bool plotStyleMissing = false;
    std::u16string stateName;
    std::unique_ptr<ChainBuilder> pending;
    auto store = [&]() -> Tarn::ErrorStatus {
        std::unique_ptr<ChainBuilder> chain = std::move(pending);
        if (!chain)
            return Tarn::eOk;
        if (!chain->ok())
            return Tarn::eOutOfMemory;
        if (manager.hasLayerState(stateName.c_str())) {
            duplicate = true;
            return Tarn::eOk;
        }
        auto record = std::make_unique<KoDbXrecord>();
        Tarn::ErrorStatus stored = record->setFromRbChain(*chain->head());
        if (stored == Tarn::eOk)
            stored = addStateRecord(*this, stateName.c_str(), record.get());
        if (stored != Tarn::eOk)
            return stored;
        (void)record.release();
        return createStateLayers(database, chain->head());
    };
    auto failWith = [&](Tarn::ErrorStatus failure) {
        pending.reset();
        (void)transactions->abortTransaction();
        return failure;
    };

    while ((status = readPair(file.get(), pair)) == Tarn::eOk) {
        if (pair.code == 91) {
            pending = std::make_unique<ChainBuilder>();
            pending->int32(91, integerOf(pair.value));
            continue;
        }
        if (pair.code == 0) {
            if (pair.value != kStateHeader)
                return failWith(Tarn::eInvalidZtxSectionName);
            if ((status = store()) != Tarn::eOk)
                return failWith(status);
            continue;
        }
        if (pair.code == 1) {
            stateName = pair.value;
            if (nameOut)
                *nameOut = KoString(stateName.c_str());
            continue;
        }
        const bool known = pair.code == 2 || pair.code == 6 || pair.code == 8 || pair.code == 300 || pair.code == 301 ||
                           pair.code == 302 || pair.code == 62 || pair.code == 90 || pair.code == 92 ||
                           pair.code == 290 || pair.code == 370;
        if (!known)
            continue;
        if (!pending)
            return failWith(Tarn::eBadZtxSequence);
        switch (pair.code) {
        case 2:
            if (byColor) {
                pending->text(1, pair.value.c_str());
            } else {
                KoDbObjectId style;
                if (plotStyleByName(database, pair.value.c_str(), style) != Tarn::eOk) {
                    plotStyleMissing = true;
                    (void)plotStyleByName(database, u"Normal", style);
                }
                pending->id(390, style);
            }
            break;
        case 6: {
            KoDbObjectId linetype;
            auto linetypes = openAs<KoDbLinetypeTable>(linetypeTableOf(database), KoDb::kForRead);
            if (!linetypes || linetypes->getAt(pair.value.c_str(), linetype) != Tarn::eOk ||
                !openAs<KoDbLinetypeTableRecord>(linetype, KoDb::kForRead)) {
                linetypeMissing = true;
                linetype = continuousLinetypeOf(database);
            }
            pending->id(331, linetype);
            break;
        }
        case 8:
        case 300:
        case 301:
        case 302: pending->text(static_cast<std::int16_t>(pair.code), pair.value.c_str()); break;
        case 62:
        case 290:
        case 370:
            pending->int16(static_cast<std::int16_t>(pair.code), static_cast<std::int16_t>(integerOf(pair.value)));
            break;
        default: pending->int32(static_cast<std::int16_t>(pair.code), integerOf(pair.value)); break;
        }
        if (!pending->ok())
            return failWith(Tarn::eOutOfMemory);
    }
    // The end of the file ends the reading; a line that could not be taken whole is refused.
    if (status != Tarn::eEndOfFile)
        return failWith(status);
    if ((status = store()) != Tarn::eOk)
        return failWith(status);
    (void)transactions->endTransaction();
    if (duplicate)
        return Tarn::eDuplicateKey;
    if (linetypeMissing)
        return Tarn::eUndefinedLineType;
    if (plotStyleMissing)
        return Tarn::eBadPlotStyleName;
    return Tarn::eOk;
}
