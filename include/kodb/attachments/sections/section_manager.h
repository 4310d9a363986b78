#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>

class KoDbDatabase;
class KoDbImpSectionManagerIterator;
class KoDbSection;
class KoDbSectionManagerIterator;

/// The list of a drawing's section planes, kept in the named-objects dictionary under "TARN_SECTION_MANAGER".
/// Sections register themselves when they join the drawing and whenever they close after a change; through the
/// list names stay unique (case ignored) and one section at most is live. Erased sections are passed over by every
/// search, count and iteration. While the list cannot be trusted (a new manager, a file older than the 2007 format
/// with sections) the manager is marked for a rebuild from the drawing's sections.
class KODB_API KoDbSectionManager : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbSectionManager);

public:
    /// An empty list marked for a rebuild.
    KoDbSectionManager();
    ~KoDbSectionManager() override;

    /// eInvalidInput for a null name, eKeyNotFound without a section of that name, eNotInDatabase for a section
    /// held by pointer only.
    Tarn::ErrorStatus getSection(const char16_t* name, KoDbObjectId& id) const;
    /// The section opened in the mode (the caller closes it).
    Tarn::ErrorStatus getSection(const char16_t* name, KoDbSection*& section, KoDb::OpenMode mode) const;
    /// eKeyNotFound without a live section.
    Tarn::ErrorStatus getLiveSection(KoDbObjectId& id) const;
    Tarn::ErrorStatus getLiveSection(KoDbSection*& section, KoDb::OpenMode mode) const;
    int numSections() const;
    /// A new iterator that the caller owns, at the first entry; the manager must outlive it, unchanged.
    Tarn::ErrorStatus newIterator(KoDbSectionManagerIterator*& iterator) const;
    /// base, else "base (n)" with the first n from 2 (or from the number a base like "Front (7)" carries) that no
    /// section bears; a new string that the caller owns. eOutOfRange past 10000.
    Tarn::ErrorStatus getUniqueSectionName(const char16_t* base, char16_t*& name) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// Walks the sections of a manager in the order of registration.
class KODB_API KoDbSectionManagerIterator
{
public:
    virtual ~KoDbSectionManagerIterator();

    /// To the first section that is not erased.
    void start();
    /// To the next section that is not erased.
    void step();
    bool done() const;
    /// The null id when done.
    KoDbObjectId getSection() const;
    /// eKeyNotFound when done.
    Tarn::ErrorStatus getSection(KoDbSection*& section, KoDb::OpenMode mode) const;

private:
    friend class KoDbSectionManager;
    explicit KoDbSectionManagerIterator(KoDbImpSectionManagerIterator* imp);
    KoDbImpSectionManagerIterator* mImp;
};

/// The id of the drawing's section manager, made when missing and create is set; null when there is none or the
/// named-objects dictionary is being changed.
KODB_API KoDbObjectId kodbGetSectionManagerId(KoDbDatabase* database, bool create);
/// The drawing's manager opened in the mode. eKeyNotFound without one; an error whenever none is handed out.
KODB_API Tarn::ErrorStatus kodbGetSectionManager(KoDbDatabase* database, KoDbSectionManager*& manager,
                                                 KoDb::OpenMode mode, bool create);
/// Rebuilds the list from the drawing's sections when it is marked for it. eKeyNotFound without a manager unless
/// create is set and the drawing has ever held a section.
KODB_API Tarn::ErrorStatus kodbSyncSectionManager(KoDbDatabase* database, bool create);
