#pragma once

#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/objects/object_imp.h"

#include <cstdint>
#include <memory>
#include <string>

class KoDbAuditInfo;
class KoDbIdMapping;
class KoDbSymbolTable;
struct s_hdr;

/// The state shared by all symbol table records.
class KoDbZsfFiler;

class KoDbImpSymbolTableRecord : public KoDbImpObject
{
public:
    /// How the external reference the record depends on stands. kLegacyUnresolved comes only from old records;
    /// the resolution of references gives kLayerResolved to layers.
    enum ResolutionStatus : std::int32_t {
        kUnresolved = 0,
        kResolved = 1,
        kLegacyUnresolved = 2,
        kLayerResolved = 3,
    };

    explicit KoDbImpSymbolTableRecord(KoDbSymbolTableRecord* owner);
    ~KoDbImpSymbolTableRecord() override;

    KoDbSymbolTableRecord* record() const { return static_cast<KoDbSymbolTableRecord*>(publicObject()); }

    const char16_t* name() const { return mName ? mName.get() : u""; }
    /// The name as callers see it; a kind whose stored names are only prefixes composes it.
    virtual const char16_t* displayName() const { return name(); }
    /// The name that a binary filer writes; the stored name unless a kind writes another for the filer's file.
    virtual const char16_t* filedName(const KoDbZsfFiler*) const { return name(); }
    bool hasName() const { return mName && mName[0] != 0; }
    virtual Tarn::ErrorStatus setName(const char16_t* name);
    /// Stores a name without validation and without telling the table: the caller keeps its index right.
    Tarn::ErrorStatus setNameQuick(const char16_t* name);
    /// Stores a name without validation and tells the table.
    void assignName(const char16_t* name);
    /// Whether another record of the table that owns this one holds the name.
    bool nameHeldByOther(const char16_t* name) const;

    /// Whether a drawing file holds the record although it is dependent (the block of an external reference).
    virtual bool filedWhileDependent() const { return false; }
    /// Whether the record stands for an external reference itself (a block of an attached drawing).
    virtual bool isExternalReference() const { return false; }

    /// The rule set for names of this kind; registered applications allow no '|'.
    virtual std::int32_t nameRules() const;

    bool isDependent() const { return mIsDependent; }
    /// Marks the record as depending on an external reference, or not; the record is open for write.
    void setXrefDependentFlag(bool dependent);
    bool isResolved() const { return mResolution == kResolved; }
    ResolutionStatus resolutionStatus() const { return static_cast<ResolutionStatus>(mResolution); }
    void setResolutionStatus(ResolutionStatus status);
    KoDbObjectId xrefBlockId() const { return mXrefBlock; }
    /// A kind that keeps more of the blocks it depends on (shared shape files) keeps this one too.
    virtual Tarn::ErrorStatus setXrefBlockId(KoDbObjectId blockId);
    /// Takes the dependence and the resolution from the flags byte of old records and exchange files.
    void setLegacyFlags(std::uint8_t flags);
    /// The flags byte: 0x10 dependent, 0x20 resolved.
    std::uint8_t legacyFlags() const;

    const char16_t* comments() const { return mComments ? mComments.get() : u""; }
    void setComments(const char16_t* comments);
    /// Exchanges the comments of two records; both must be open for write. Takes no memory, so cannot fail.
    void swapComments(KoDbImpSymbolTableRecord& other);

    /// While raised, setName stores any name unchecked.
    void suspendNameChecks(bool suspend) { mNameChecksSuspended += suspend ? 1 : -1; }
    bool nameChecksSuspended() const { return mNameChecksSuspended > 0; }

    /// The cached place in the owner's table, found on demand; -1 outside a table.
    std::int32_t index() const;
    void setCachedIndex(std::int32_t index) const { mIndex = index; }
    std::int32_t cachedIndex() const { return mIndex; }
    std::int32_t slowGetIndex() const;

    /// The record's part of a legacy record: flags, the xref's block-table index and a copy of the name.
    virtual Tarn::ErrorStatus getLegacyRecord(s_hdr& record) const;
    /// Takes flags, xref index and name from a legacy record; the name unchecked, the table told.
    virtual Tarn::ErrorStatus setFromLegacyRecord(const s_hdr& record);

    /// Reports to the audit that a record had to be renamed: 0 when nothing was reported, else the number of
    /// lines reported.
    virtual std::int32_t reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName, const char16_t* newName) const;

    /// A name unique for the process: `base`, the time of the first such name and a counter. The caller owns it
    /// (delete[]).
    static char16_t* getUniqueName(const char16_t* base);
    static char16_t* getUniqueNameForRecover() { return getUniqueName(u"$RECOVER"); }

    /// For a record that a wblock clone does not copy: what it hard-points to (not what it owns) is wblock-cloned
    /// into the map's destination, or the host's working database when the map has none, none of it primary; a
    /// record of the host's working database stands for itself in the map (cloned, primary, owner translated).
    /// The first failure is answered.
    Tarn::ErrorStatus wblockCloneReferences(KoDbIdMapping& idMap) const;

    /// Turns references read by name into ids after reading; nothing for the base.
    virtual Tarn::ErrorStatus resolvePendingReferences();

    /// Tells the owner, when it is a table whose name index is built, that the name changed.
    void tellOwnerOfRename() const;

private:
    std::unique_ptr<char16_t[]> mName;
    mutable std::int32_t mIndex = -1;
    std::int32_t mResolution = kUnresolved;
    KoDbObjectId mXrefBlock;
    std::unique_ptr<char16_t[]> mComments;
    bool mIsDependent = false;
    std::int32_t mNameChecksSuspended = 0;
};

namespace kodb {

/// A copy of a name for the record's storage; null for a null text.
std::unique_ptr<char16_t[]> copyName(const char16_t* text);

/// The name that a record of an external reference gets when it is bound: "xref$number$name". False, leaving
/// `out` alone, when the name would pass the length limit of the drawing's names.
bool makeXrefDependentName(std::u16string& out, const char16_t* xrefName, const char16_t* recordName,
                           std::uint32_t number);

/// The symbol-name checker: letters, digits and the characters that names may hold, by the rules asked for. With
/// `repaired` it repairs instead of stopping: each invalid character (and each trailing space) becomes '_' in
/// the repaired copy. `examined` receives the number of characters examined. eInvalidInput for a null or empty
/// name or one that needed repair.
Tarn::ErrorStatus checkSymbolName(const char16_t* name, bool allowBar, bool strictRules, bool allowWideLetters,
                                  std::u16string* repaired = nullptr, std::int32_t* examined = nullptr);

/// The length check of a record name: a name of more than 31 characters is refused by the rules of the releases
/// before extended names (currentRules false), and one of more than 255 by every rule. eStringTooLong, or eOk.
Tarn::ErrorStatus checkNameLength(const char16_t* name, bool currentRules);

/// After a read from a file of version 21 or older: takes the long name back from the round-trip section
/// "EXTNAMES" when the record still has the short name that was saved with it.
void restoreLongName(KoDbSymbolTableRecord& record);

/// After a record's name changed, has its table re-sort it in its name index.
void notifyOwnerSymbolTable(const KoDbImpSymbolTableRecord& record);

/// Sends one line to the host's audit report.
void reportAuditLine(KoDbAuditInfo* audit, const char16_t* line);

} // namespace kodb
