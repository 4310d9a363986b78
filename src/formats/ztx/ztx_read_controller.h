#pragma once

// The reader of whole exchange files, shared by the files that read its sections.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header_variable.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_class.h>

#include "formats/ztx/ztx_cleanup.h"
#include "formats/ztx/ztx_in_controller.h"
#include "formats/ztx/ztx_in_filer.h"
#include "formats/ztx/ztx_parser.h"
#include "operations/composition/inert_reads.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KoDbEntity;
class KoDbStub;

namespace kodb::ztx {

/// Whether a read open and its close leave a resting object of a class as it was (kodb::readOpenIsInert), asked
/// once a run of objects of one class.
class InertReadsOfClass
{
public:
    bool operator()(const KoRxClass* objectClass)
    {
        if (objectClass != mAsked) {
            mAsked = objectClass;
            mInert = readOpenIsInert(objectClass);
        }
        return mInert;
    }

private:
    const KoRxClass* mAsked = nullptr;
    bool mInert = false;
};

/// The object of the id when it is in memory on a stub that does not forward; null otherwise.
KoDbObject* residentObjectOf(KoDbObjectId id);

/// The registered class of that name; null for none.
KoRxClass* classNamed(const char16_t* name);
/// The record names of every registered class of objects; a name that two classes share names neither.
std::unordered_map<std::u16string, KoRxClass*> classesByRecordName();

/// The reader of exchange files of the 2000 series and later: the sections of the file one after another.
class KoDbR13ZtxInController : public KoDbZtxInController
{
public:
    /// otherDatabase matters only for a file that holds entities alone: without replaceDatabase its symbol tables
    /// are merged into the database read before the entities come; with it the entities are read into it instead.
    KoDbR13ZtxInController(KoDbDatabase& database, KoDbZtxinParser& parser, KoDbDatabase* otherDatabase = nullptr,
                           bool replaceDatabase = false)
        : KoDbZtxInController(database), mParser(parser), mFiler(parser, &database), mClasses(classesByRecordName()),
          mOther(otherDatabase), mReplace(replaceDatabase && otherDatabase)
    {
        mFiler.setController(this);
    }

    Tarn::ErrorStatus run();
    /// Notes a handle that a record of the file takes: the seed moves past it at once, so that what the read makes
    /// before the end takes no handle that the file uses.
    void noteFileHandle(KoDbHandle handle);
    /// Before the read makes an object of its own: the seed moves past every handle still to come in the file, so
    /// that no record read later meets a handle taken.
    void reserveFileHandles();
    Tarn::ErrorStatus failWith(Tarn::ErrorStatus status, const std::u16string& what)
    {
        if (mMessage.empty())
            mMessage = what;
        return status;
    }
    /// The highest handle of the objects read.
    KoDbHandle highestHandle() const { return mHighest; }
    const std::u16string& message() const { return mMessage; }
    Notes& notes() { return mNotes; }
    KoDbZtxInFiler& filer() { return mFiler; }
    bool tablesRead() const { return mTablesRead; }
    /// The recent dimension styles as the file lists them, taken when the tables are read: making a style current
    /// afterwards puts it first, but a read uses no style, so the list is given back as filed at the end.
    const std::vector<KoDbObjectId>& filedRecentDimStyles() const { return mFiledRecentDimStyles; }
    const std::vector<kodb::HeaderKey>& carriedVariables() const { return mCarriedVariables; }
    /// The current multiline and table styles, named in the header by their keys in dictionaries that the file
    /// gives only in its objects section: resolved once the read has put the dictionaries in their places.
    void resolveDictionaryHeaderNames();
    /// The coordinate systems, dimension text style and linetypes that the header names by their records' names,
    /// and the arrowheads by their blocks' names, found once the file's records are read (a name that names none
    /// leaves the variable as it was); a file before the 2000 series, which has no leader arrowhead of its own,
    /// takes the first arrowhead while the arrowheads are separate, else the arrowhead. The current plot style
    /// is by name exactly when the header names one: by layer without an id, by name with one.
    void resolveHeaderRecordNames();
    /// Whether a header variable's group of this code names a record that resolveHeaderRecordNames finds.
    static bool namesRecordLater(std::u16string_view variable, std::int16_t code);
    /// Whether the file's entities came before any header: they took new handles of the database.
    bool entitiesOnly() const { return mEntitiesOnly; }
    /// The database that the entities went into: the one the reader was made on, or the other one it replaced.
    KoDbDatabase& target() const { return database(); }
    /// The entities appended to the database that replaced the read one, in the order read.
    const std::vector<KoDbObjectId>& entitiesRead() const { return mEntitiesRead; }
    /// The entities read with an extension dictionary, which may keep a transform that older releases left.
    const std::vector<KoDbObjectId>& deferredEntities() const { return mDeferred; }
    /// Whether the read made a text, a multiline text, a block reference or a proxy entity.
    bool textsOrReferencesRead() const { return mTextsOrReferencesRead; }

private:
    KoDbDatabase& db() const { return database(); }
    bool next();
    bool at(std::int16_t code, std::u16string_view text) const
    {
        return mGroup.restype == code && mGroup.resval.rstring && text == mGroup.resval.rstring;
    }
    /// The group's text; empty where the group holds none, a number or point among them.
    std::u16string text() const
    {
        const KoDbGroupCodeType type = kodbGroupCodeToType(static_cast<std::int16_t>(mGroup.restype));
        const bool holdsText = type == kKoDbTypeText || type == kKoDbTypeHandle;
        return holdsText && mGroup.resval.rstring ? mGroup.resval.rstring : u"";
    }
    Tarn::ErrorStatus fail(Tarn::ErrorStatus status, const std::u16string& what);
    /// eHandleInUse, with its message naming the handle and the record, for a handle that an object holds already.
    Tarn::ErrorStatus handleTaken(KoDbHandle handle, const char16_t* record);
    /// A message that does not stop the read, with where it arose.
    void note(kodb::MessageId id, const std::u16string& argument);
    /// The reading of a record fails: the message names the record, where it stands and why.
    Tarn::ErrorStatus recordFailed(Tarn::ErrorStatus status, const std::u16string& name, const std::u16string& why);
    /// The read of a table fails: the message names the table and what went wrong in it.
    Tarn::ErrorStatus failInTable(kodb::MessageId id, const std::u16string& table, Tarn::ErrorStatus status);
    /// eNotAnEntity, with its message, for a record of a space or block that made no entity. The record's object
    /// is opened for read and closed, its first close since the read placed it, unless its class's read open and
    /// close would leave it as it rests.
    Tarn::ErrorStatus notAnEntity(KoDbObjectId id);
    Tarn::ErrorStatus endsEarly();

    Tarn::ErrorStatus header();
    /// The header's groups walked before the header reads them: a malformed group fails the read, unknown names
    /// are noted, and the names of records, the document properties and the older proxy-graphics switch are taken.
    /// The parser is left where it was found only on a failure.
    Tarn::ErrorStatus scanHeaderVariables(const KoDbZtxinParser::Mark& mark, std::optional<std::int32_t>& savedImages);
    Tarn::ErrorStatus classes();
    Tarn::ErrorStatus tables();
    Tarn::ErrorStatus blocks();
    Tarn::ErrorStatus entities();
    Tarn::ErrorStatus objects();
    Tarn::ErrorStatus skipSection();
    /// Prepares the reading of entities that came without a header: the handles of their records are mapped to
    /// new handles of the database, and the other database is merged or takes the read one's place.
    Tarn::ErrorStatus beginEntitiesOnly();
    /// The id that a record of an entities-only file takes: the one its handle was mapped to, or a new one when
    /// it has no handle or repeats one.
    KoDbObjectId translatedRecordId(KoDbHandle handle);

    KoRxClass* classFor(const std::u16string& recordName);
    /// The values of an entity that its record leaves out: layer "0", by-layer colour, linetype and line weight,
    /// linetype scale 1, visible.
    void giveReadingDefaults(KoDbEntity& entity);
    /// Reads the record whose (0, name) group was just read, as an object of `aClass`; the reader then stands on
    /// the next group 0.
    Tarn::ErrorStatus readRecord(KoRxClass* aClass, KoDbObjectId& id, KoDbObjectId& owner);
    /// `fromWrapper`: the record is one of the two wrapper classes, whose own data name the real class.
    Tarn::ErrorStatus readRecordAs(std::unique_ptr<KoDbObject> made, KoDbObjectId& id, KoDbObjectId& owner,
                                   bool fromWrapper = false);
    /// The groups up to the next record passed over.
    Tarn::ErrorStatus passToNextRecord();
    /// The id a record takes by its handle, and the id of its owner (null when the file names none the read may
    /// take). Reading entities alone, the handles are those they were mapped to.
    Tarn::ErrorStatus recordIds(const std::u16string& name, KoDbHandle& handle, KoDbObjectId& id, KoDbObjectId& owner);
    /// An object read whole is as if it had come from a drawing file: closed, neither new nor changed. Its
    /// extension dictionary is read later, and a header of sub-entities takes the ones that follow.
    void settleReadObject(KoDbObject& made, KoDbObjectId id);
    /// Reads a record of a class that the file's classes section names but no loaded module defines, as a proxy
    /// that keeps its groups; an error when the file names no such class.
    Tarn::ErrorStatus readRecordAsProxy(const std::u16string& name, KoDbObjectId& id, KoDbObjectId& owner,
                                        bool fromWrapper = false);
    Tarn::ErrorStatus readRecordNamed(KoDbObjectId& id, KoDbObjectId& owner);
    Tarn::ErrorStatus appendToOwner(KoDbObjectId owner, const std::vector<KoDbStub*>& entities);
    Tarn::ErrorStatus readSubEntities(KoDbObjectId headerId);
    /// The header's current layer, text style, linetype and dimension style by the names it gave, once the tables
    /// are read: a layer, text style or linetype that the tables lack is made. Fails, with a message, for a name
    /// that the file's release does not allow or coordinate-system axes that are not unit vectors at right angles.
    Tarn::ErrorStatus completeHeader();
    /// Before the entities of a file that brought a header but no tables section: the tables and standard records
    /// that the database lacks are made and the header is completed (its failure is eBadZsfHeader, with a message
    /// naming the status); the two spaces must be there (eInvalidInput otherwise).
    Tarn::ErrorStatus buildTablesNotRead();
    KoDbObjectId spaceOf(bool paper);
    Tarn::ErrorStatus joinRecords(KoDbObjectId tableId, const std::u16string& tableName,
                                  const std::vector<KoDbObjectId>& records);
    /// Makes the registered-application table and its records, named, before any other table is read: the
    /// extended data of every other record name them. The reader's place is kept.
    Tarn::ErrorStatus registeredApplications();
    /// The name and handle of a record's groups, from the raw group after its (0, type) up to the next 0 group,
    /// which is left in group.
    bool recordHeader(RawGroup& group, std::u16string& name, KoDbHandle& handle);
    /// An object of the class under the handle, closed, as if read from the file.
    Tarn::ErrorStatus makeUnderHandle(const char16_t* className, KoDbHandle handle, KoDbObjectId& id);
    /// Reads the record whose (0, type) group was just read into the object that the application pass made.
    Tarn::ErrorStatus rereadRecord(KoDbObjectId id);
    /// The registered-application table of the main pass: its own groups and its records', into what the
    /// application pass made.
    Tarn::ErrorStatus rereadApplications();

    KoDbZtxinParser& mParser;
    KoDbZtxInFiler mFiler;
    std::unordered_map<std::u16string, KoRxClass*> mClasses;
    KoRxClass* mLastClass = nullptr; ///< the class of mLastRecordName in mLastClassMap, while the classes stay
    const KoRxClassDictionary* mLastClassMap = nullptr;
    std::u16string mLastRecordName;
    resbuf mGroup{};
    std::u16string mMessage;
    Notes mNotes;
    bool mTablesRead = false;
    std::vector<KoDbObjectId> mFiledRecentDimStyles;
    KoDbObjectId mLayerZero;         ///< layer 0, looked up again for each entity until the tables are read
    KoDbObjectId mLastComplexHeader; ///< the record read last when it is a header whose sub-entities follow it
    bool mLastInPaperSpace = false;
    KoDbHandle mHighest;
    bool mHandlesReserved = false;
    std::map<std::u16string, std::u16string> mHeaderNames;
    std::vector<kodb::HeaderKey> mCarriedVariables; ///< the variables that the file's header section names
    KoDbObjectId mApplications;
    KoDbDatabase* mOther;
    bool mReplace;
    bool mHeaderRead = false;
    bool mEntitiesOnly = false;
    std::unordered_map<std::uint64_t, KoDbObjectId> mTranslation;
    std::vector<KoDbObjectId> mEntitiesRead;
    std::vector<KoDbObjectId> mDeferred;
    bool mTextsOrReferencesRead = false;
    const KoRxClass* mClassOfNoTextOrReference = nullptr; ///< the class of the last entity read, while that was none
    InertReadsOfClass mInertReads;
};

} // namespace kodb::ztx
