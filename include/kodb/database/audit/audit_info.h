#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbImpAuditInfo;
class KoDbObject;
class KoRxClass;

/// The counters and switches of one audit or recover, shared with the drawing reader, which sets the switches
/// before each pass and reads the counts afterwards.
struct A_Flags
{
    enum Flag : std::uint32_t {
        kFixErrors = 0x01,
        kRegenRequested = 0x08,
        kPassOne = 0x20,
    };
    std::int32_t numEntities = 0; ///< objects visited by the running walk
    std::int32_t numErrors = 0;   ///< errors found so far
    std::int32_t numFixes = 0;    ///< errors fixed so far
    std::uint32_t flags = 0;      ///< Flag bits
    std::int32_t numErased = 0;   ///< objects that the audit erased because they could not be repaired
};

/// The context of one audit of a drawing, handed to every object's audit: whether errors are fixed, which pass
/// runs, how many errors were found and fixed, how many objects were visited, and the printer of the report
/// lines, which go to the host's auditPrintReport. During a recover it also indexes every object of the damaged
/// file by handle, so that a reference to a missing or wrongly typed object can be redirected (fetchObject).
///
/// Every audit built on it answers eOk when it found no new error, eFixedAllErrors when it fixed every error it
/// found, and eLeftErrorsUnfixed otherwise, judged by the counts before and after its own checks.
class KODB_API KoDbAuditInfo
{
public:
    enum AuditPass : std::int32_t { PASS1 = 1, PASS2 = 2 };

    KoDbAuditInfo();
    ~KoDbAuditInfo();
    KoDbAuditInfo(const KoDbAuditInfo&) = delete;
    KoDbAuditInfo& operator=(const KoDbAuditInfo&) = delete;

    bool fixErrors() const;
    /// PASS1 while the pass-one switch is on, else PASS2 (also before any pass has started).
    AuditPass auditPass() const;
    /// The switches that the driver of an audit sets before each pass.
    void setFixErrors(bool fix);
    void setAuditPass(AuditPass pass);

    /// Add n to the counts; a count of 0 or less changes nothing.
    void errorsFound(std::int32_t n);
    void errorsFixed(std::int32_t n);
    std::int32_t numErrors() const;
    std::int32_t numFixes() const;

    std::int32_t numEntities() const;
    void incNumEntities();
    void resetNumEntities();
    /// Asks the host to regenerate the drawing when the audit ends.
    void requestRegen();
    bool regenRequested() const;

    /// One report line of four columns: the name, the value ending at character 33, the validation in a column
    /// of 21 from character 35, and the default. A name and value longer than 32 together put the name on a line
    /// of its own. A null text is empty.
    void printError(const char16_t* name, const char16_t* value, const char16_t* validation,
                    const char16_t* defaultValue);
    /// The same, named by the object: its class name and its handle in hexadecimal, "KoDbLine(2F)"; "Object"
    /// without an object.
    void printError(const KoDbObject* object, const char16_t* value, const char16_t* validation,
                    const char16_t* defaultValue);
    /// A progress line, formatted from `format` with the visited count, whenever that count is a multiple of 100;
    /// nothing with a null format.
    void printNumEntities(const char16_t* format);

    // The recover index: one record per handle of the damaged file. Each answers eInvalidInput for a null handle.

    /// eHandleInUse when the handle has a record; else records the handle as read with its class.
    Tarn::ErrorStatus registerObject(KoDbHandle handle, bool exists, KoRxClass* objectClass);
    /// Writes each field of the handle's record whose switch is set, making the record when it is missing.
    Tarn::ErrorStatus updateObject(KoDbHandle handle, bool setExists, bool setMapped, bool setClass,
                                   bool setMappedClass, bool setReplacement, bool exists, bool mapped,
                                   KoRxClass* objectClass, KoRxClass* mappedClass, KoDbObjectId replacement);
    /// The id that the audit settles on for `id` as an object of `required`. Outside a fixing recover, or without
    /// a required class, that is `id` itself. Otherwise a missing or wrongly typed object is replaced through the
    /// required class's recreator (KoDbAuditRecreatePE) when createIfMissing is set. Answers eOk with the result,
    /// eWasErased for an erased object unless allowErased, eNullObjectId or eNullObjectPointer (null result) when
    /// nothing stands in, eInvalidInput for a stub of a special kind.
    Tarn::ErrorStatus fetchObject(KoDbObjectId id, KoDbObjectId& result, KoRxClass* required, bool allowErased,
                                  bool createIfMissing, bool quiet = false);

    KoDbImpAuditInfo* imp() const { return mImp; }

private:
    KoDbImpAuditInfo* mImp;
};
