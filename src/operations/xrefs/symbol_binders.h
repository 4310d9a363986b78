#pragma once

// The binders that carry the records of a reference's drawing into its host, one class for each kind of table or
// dictionary. A walk over one kind (bindSymbols) asks its binder, record by record, whether the record is carried
// (prepareRecord), under which name (boundName), whether the host has it already (lookUp, then existingRecord),
// and otherwise makes it the host's (prepareClone, clone). The first status that is not eOk ends the walk; every
// step after it returns that status unchanged.

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/symbols/tables/sym_util.h>

#include "foundation/basics/message.h"
#include "operations/xrefs/xref_merge.h"

#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbDictionary;
class KoDbIdMapping;
class KoDbObject;
class KoDbSymbolTable;
class KoDbSymbolTableRecord;

namespace kodb::xrefs {

/// The numbers by which the factory makes the binder of a kind.
enum class SymBinderNumber : std::int32_t {
    kBlocks = 0,
    kLayers = 1,
    kLayerStates = 2,
    kLinetypes = 3,
    kTextStyles = 4,
    kRegApps = 5,
    kDimStyles = 6,
    kPlotStyles = 7,
    kMaterials = 8,
    kScaleLists = 9,
};

/// The base of the binders: the records of one symbol table of the reference's drawing.
class Sym
{
public:
    Sym(XrefMerge& context, KoDbIdMapping& idMap, SymUtil::symEnumType kind, kodb::MessageId singular,
        kodb::MessageId plural);
    virtual ~Sym();
    Sym(const Sym&) = delete;
    Sym& operator=(const Sym&) = delete;

    /// Keeps the source database and takes the receiving one from the reference's block (none: eNoDatabase); opens
    /// the receiving table of the kind for read.
    virtual Tarn::ErrorStatus begin(KoDbDatabase* source);
    /// The table kind; 12 for the dictionaries.
    virtual SymUtil::symEnumType kind() const { return mKind; }
    /// The kind's names for messages.
    virtual const char16_t* singularName() const;
    virtual const char16_t* pluralName() const;
    /// Opens the record and tells whether it is carried at all: not a record of another drawing, not one that
    /// depends on a reference of the drawing's own (those come with that reference), and not mapped yet.
    virtual bool prepareRecord(KoDbObjectId sourceId);
    /// "REF|NAME" for the record; eStringTooLong, told, when that passes the longest name the host takes.
    virtual Tarn::ErrorStatus boundName();
    /// Whether the receiving table holds the bound name; the record found is kept.
    virtual bool lookUp();
    /// The host has the name: eDuplicateRecordName.
    virtual Tarn::ErrorStatus existingRecord();
    /// Nothing to do before the copy: the copy is made dependent on the reference as it is cloned.
    virtual Tarn::ErrorStatus prepareClone();
    /// Copies the record into the receiving table as a resolved record that depends on the reference.
    virtual Tarn::ErrorStatus clone();
    /// Whether the current record belongs to a drawing other than the source.
    bool isForeign() const;
    Tarn::ErrorStatus openSource();
    void closeSource();
    void closeReceiving();
    /// The source record stands for the receiving one: the pair goes into the id map, and the source's id
    /// forwards to the host's record once the clone has ended.
    Tarn::ErrorStatus mapIds();
    /// The copy takes the source's place: the source's id forwards to it once the clone has ended.
    Tarn::ErrorStatus swapIds();

    Tarn::ErrorStatus status() const { return mStatus; }
    const std::u16string& name() const { return mName; }
    KoDbDatabase* sourceDatabase() const { return mSource; }
    KoDbDatabase* receivingDatabase() const { return mReceiving; }
    /// The copy the last clone step made, open for write; the caller closes it.
    KoDbObject* takeClone()
    {
        KoDbObject* clone = mClone;
        mClone = nullptr;
        return clone;
    }

protected:
    /// The name of a record as the messages show it.
    std::u16string currentName() const;
    /// eStringTooLong when the bound name passes the longest name the host takes; the host's working database is
    /// told the kind, the record's name, the reference and the limit, then the name that would have been.
    Tarn::ErrorStatus refuseLongName(const std::u16string& bound, const char16_t* kindName);
    /// The record takes the bound name, refused as refuseLongName does.
    Tarn::ErrorStatus takeBoundName(const std::u16string& bound);
    /// The source record copied into the receiving table (upgraded for the addition), renamed when the binder
    /// renamed it and then dependent on the reference; the pair of the two joins the id map.
    Tarn::ErrorStatus copyIntoReceivingTable();
    /// Opens the record or entry of the source id for read; its open's status otherwise.
    template <class T>
    Tarn::ErrorStatus openSourceObject(T*& object)
    {
        if (mStatus != Tarn::eOk)
            return mStatus;
        if (mSourceId.isNull())
            return fail(Tarn::eNullObjectId);
        if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, mSourceId, KoDb::kForRead);
            opened != Tarn::eOk) {
            object = nullptr;
            return fail(opened);
        }
        return Tarn::eOk;
    }
    /// Opens the receiving record the look-up found; false, the open's status kept, when it does not open.
    template <class T>
    bool openFound(KoDbObjectPointer<T>& found, KoDb::OpenMode mode)
    {
        if (mStatus != Tarn::eOk)
            return false;
        if (const Tarn::ErrorStatus opened = found.open(mReceivingId, mode); opened != Tarn::eOk) {
            (void)fail(opened);
            return false;
        }
        return true;
    }
    /// The receiving record the look-up found, a dependent one kept from before, depends on this reference again
    /// and stands for the source; a record of the host's own under that name is a clash (eDuplicateRecordName).
    Tarn::ErrorStatus takeOverFound();
    /// The source's id forwards to the receiving record once the clone has ended.
    Tarn::ErrorStatus forwardOnEnd(bool replaced);
    /// What a kind changes in its copy before the copy joins the receiving table.
    virtual Tarn::ErrorStatus completeCopy(const KoDbSymbolTableRecord& source, KoDbSymbolTableRecord& copy);
    /// Marks a record of the host as resolved and dependent on this reference.
    void makeDependent(KoDbSymbolTableRecord& record) const;
    bool visretain() const;
    Tarn::ErrorStatus fail(Tarn::ErrorStatus status)
    {
        mStatus = status;
        return status;
    }

    XrefMerge& mContext;
    KoDbIdMapping& mIdMap;
    KoDbDatabase* mSource = nullptr;
    KoDbDatabase* mReceiving = nullptr;
    KoDbObjectId mReceivingTableId;
    KoDbSymbolTable* mReceivingTable = nullptr; // open for read, or held for write by the caller
    bool mOwnsReceivingTable = false;
    KoDbObjectId mSourceId;
    KoDbSymbolTableRecord* mSourceRecord = nullptr;
    std::u16string mName;
    bool mRenamed = false;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    KoDbObjectId mReceivingId;
    KoDbObject* mClone = nullptr; // the copy of the last clone step, until the walk or the caller closes it
    SymUtil::symEnumType mKind;
    kodb::MessageId mSingular;
    kodb::MessageId mPlural;
};

/// Layers: layer "0" and "Defpoints" are the host's own; a layer bound before under the same name is let go
/// while the host keeps no layer settings of its references, and taken over while it does.
class SymLayer : public Sym
{
public:
    SymLayer(XrefMerge& context, KoDbIdMapping& idMap);
    bool prepareRecord(KoDbObjectId sourceId) override;
    Tarn::ErrorStatus boundName() override;
    bool lookUp() override;
    Tarn::ErrorStatus existingRecord() override;
    Tarn::ErrorStatus clone() override;

protected:
    Tarn::ErrorStatus completeCopy(const KoDbSymbolTableRecord& source, KoDbSymbolTableRecord& copy) override;

private:
    bool mIsDefpoints = false;
};

/// Linetypes: the three standard ones are the host's own; the text styles of their shapes come along.
class SymLinetype : public Sym
{
public:
    SymLinetype(XrefMerge& context, KoDbIdMapping& idMap);
    bool prepareRecord(KoDbObjectId sourceId) override;
    bool lookUp() override;
    Tarn::ErrorStatus existingRecord() override;
};

/// Text styles: a shape file keeps its name and is matched by its file among the host's shape files.
class SymTextStyle : public Sym
{
public:
    SymTextStyle(XrefMerge& context, KoDbIdMapping& idMap);
    bool prepareRecord(KoDbObjectId sourceId) override;
    Tarn::ErrorStatus boundName() override;
    bool lookUp() override;
    Tarn::ErrorStatus existingRecord() override;

private:
    bool mIsShapeFile = false;
};

/// Dimension styles: a dependent style of the bound name that the host kept from before is taken over.
class SymDimStyle : public Sym
{
public:
    SymDimStyle(XrefMerge& context, KoDbIdMapping& idMap);
    Tarn::ErrorStatus existingRecord() override;
};

/// Registered applications keep their names and depend on no reference; one the host has is its own.
class SymRegApp : public Sym
{
public:
    SymRegApp(XrefMerge& context, KoDbIdMapping& idMap);
    Tarn::ErrorStatus boundName() override;
    Tarn::ErrorStatus existingRecord() override;
};

/// Blocks: the drawing's blocks stay where they are, its entities with them; the references it nests get host
/// blocks of their own (queued for resolution), or the host's of their names, or the terminator block.
class SymBlock : public Sym
{
public:
    SymBlock(XrefMerge& context, KoDbIdMapping& idMap);
    /// A failed walk takes the host blocks it made away again.
    ~SymBlock() override;
    bool prepareRecord(KoDbObjectId sourceId) override;
    Tarn::ErrorStatus boundName() override;
    bool lookUp() override;
    Tarn::ErrorStatus existingRecord() override;
    Tarn::ErrorStatus prepareClone() override;
    Tarn::ErrorStatus clone() override;

private:
    /// The host's block table, open for write from the first block it takes to the walk's end.
    Tarn::ErrorStatus writableTable();
    /// The nested reference is pointed at the host block that stands for it from now on.
    Tarn::ErrorStatus redirectNested(KoDbObjectId target, bool madeHere);

    std::u16string mPath;  // the nested reference's path, as the host's block stores it
    bool mOverlay = false; // the nested reference is an overlay
    std::vector<KoDbObjectId> mMade;
};

/// The base of the dictionary binders: the entries of one dictionary of the drawing take the place of records.
class SymDictionary : public Sym
{
public:
    /// The id a database keeps of the binder's dictionary.
    using DictionaryOf = KoDbObjectId (KoDbDatabase::*)() const;
    SymDictionary(XrefMerge& context, KoDbIdMapping& idMap, kodb::MessageId singular, kodb::MessageId plural,
                  DictionaryOf dictionaryOf = nullptr);
    ~SymDictionary() override;
    Tarn::ErrorStatus begin(KoDbDatabase* source) override;
    bool prepareRecord(KoDbObjectId sourceId) override;
    Tarn::ErrorStatus boundName() override;
    bool lookUp() override;
    Tarn::ErrorStatus existingRecord() override;
    Tarn::ErrorStatus prepareClone() override;
    Tarn::ErrorStatus clone() override;
    /// Opens for read the dictionary of the binder's kind in a database; eInvalidInput without one, eNotApplicable
    /// for a database that keeps none.
    virtual Tarn::ErrorStatus getDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary);
    /// Whether the copies are dependent on the reference (non-persistent in the host).
    virtual bool markClonesAsDependent() const { return false; }

    KoDbDictionary* sourceDictionary() const { return mSourceDictionary; }

protected:
    /// The key of the current entry in the source dictionary.
    Tarn::ErrorStatus openEntry();
    void closeEntry();
    /// The source entry cloned for the receiving dictionary, the two dictionaries paired in the id map; null, the
    /// status set, when no clone results.
    KoDbObject* cloneSourceEntry();
    /// The clone joins the receiving dictionary under the key; a failure closes it.
    Tarn::ErrorStatus addClone(KoDbObject* made, const char16_t* key);

    KoDbDictionary* mReceivingDictionary = nullptr;
    KoDbDictionary* mSourceDictionary = nullptr;
    KoDbObject* mSourceEntry = nullptr;
    KoDbObject* mClonedEntry = nullptr;
    DictionaryOf mDictionaryOf;
};

/// The layer states of the drawing come as dependent states "REF__NAME" that name their layers and linetypes by
/// name; hidden states stay behind.
class SymLayerStateDictionary : public SymDictionary
{
public:
    SymLayerStateDictionary(XrefMerge& context, KoDbIdMapping& idMap);
    Tarn::ErrorStatus begin(KoDbDatabase* source) override;
    bool prepareRecord(KoDbObjectId sourceId) override;
    Tarn::ErrorStatus boundName() override;
    Tarn::ErrorStatus getDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary) override;
    bool markClonesAsDependent() const override { return true; }
};

/// The plot style names of the drawing.
class SymPlotStyleDictionary : public SymDictionary
{
public:
    SymPlotStyleDictionary(XrefMerge& context, KoDbIdMapping& idMap);
};

/// The materials of the drawing.
class SymMaterialDictionary : public SymDictionary
{
public:
    SymMaterialDictionary(XrefMerge& context, KoDbIdMapping& idMap);
};

/// The annotation scales of the drawing: the host's scale of the same name and units, or of a name that the host
/// gave the reference's scale before, stands for it; any other comes in under the name marked as the reference's.
class SymScaleListDictionary : public SymDictionary
{
public:
    SymScaleListDictionary(XrefMerge& context, KoDbIdMapping& idMap);
    bool prepareRecord(KoDbObjectId sourceId) override;
    bool lookUp() override;
    Tarn::ErrorStatus clone() override;

private:
    bool mRenaming = true;
};

/// Makes the binder of a number, hands it the merge and begins it with the source database.
std::unique_ptr<Sym> makeSymBinder(SymBinderNumber number, XrefMerge& context, KoDbIdMapping& idMap,
                                   KoDbDatabase* source);

/// The walk over one kind: every record (or entry) of the source's table (or dictionary) through the binder,
/// told to the host's working database. A binder that found nothing to bind (eNotApplicable) walks nothing.
Tarn::ErrorStatus bindSymbols(Sym& binder);

/// Carries one record through the binder of its kind, as the walk does; for a record that another record's
/// copy reaches before its own table is walked.
Tarn::ErrorStatus bindOneSymbol(XrefMerge& context, KoDbIdMapping& idMap, const KoDbSymbolTableRecord& record,
                                KoDbObject*& clone);

} // namespace kodb::xrefs
