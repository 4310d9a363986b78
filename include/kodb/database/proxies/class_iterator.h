#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoRxClassDictionary;
struct KoDbClassInfo;

/// Walks the classes that a database records beyond the built-in ones: those its drawing file listed and those
/// its objects brought, by number.
class KODB_API KoDbClassIterator
{
public:
    /// What start walks: every record (from 1), the records of module classes (from 500), or only those whose
    /// class no loaded module defines.
    enum Selection : std::int32_t { kAll = 1, kCustom = 2, kMissing = 4 };

    /// A new, empty iterator; null when memory runs out. deleteIterator destroys one (null is ignored).
    static KoDbClassIterator* newIterator();
    static void deleteIterator(KoDbClassIterator* iterator);

    virtual ~KoDbClassIterator();

    /// Goes to the first record of the selection. eNullPtr without a database, eInvalidInput for another
    /// selection, eNoClassId when there is none.
    virtual Tarn::ErrorStatus start(KoDbDatabase* database, std::int32_t selection);
    /// Goes to the next record; false (and done) when there is none.
    virtual bool next();
    virtual bool done() const;
    virtual Tarn::ErrorStatus reset();
    /// The current record's names, null when done.
    virtual const char16_t* className() const;
    virtual const char16_t* appName() const;
    virtual const char16_t* ztxName() const;
    virtual std::uint32_t instanceCount() const;
    /// Whether the current record's class is not registered in the process.
    virtual bool isMissing() const;
    virtual bool isEntity() const;

protected:
    KoDbClassIterator() = default;

private:
    bool findFrom(std::int32_t number);

    KoDbDatabase* mDatabase = nullptr;
    KoRxClassDictionary* mClasses = nullptr;
    std::int32_t mSelection = 0;
    std::int32_t mNumber = 0;
    KoDbClassInfo* mCurrent = nullptr;
};
