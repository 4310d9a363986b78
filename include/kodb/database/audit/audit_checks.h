#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbAuditInfo;
class KoDbDatabase;
class KoDbEntity;
class KoDbObject;
class KoDbSymbolTable;
class KoDbSymbolTableRecord;
class KoRxClass;
class KoGeVector3d;

// The checks of single values that the audits of many classes share. Each reports its finding through the audit
// context (the host's report lines), and repairs the value only when the context fixes errors. Where a check says
// so it also counts what it found and fixed; the others leave the count to the caller.

/// A vector that must be of unit length: a non-finite component makes it (0,0,1); a length that differs from 1
/// by 1e-6 or more is normalized, or made (0,0,1) when it is about zero. Counts one error found and, when fixing,
/// one fixed. True when it found an error.
KODB_API bool auditUnitVector(KoDbAuditInfo* info, KoGeVector3d& vector, KoDbDatabase* database);
/// A thickness that is not a finite real is reported and, when fixing, set to 0. The caller counts the error.
KODB_API bool auditThickness(KoDbAuditInfo* info, double& value, const KoDbObject* object);
/// A radius that is not a finite real of 0 or more is reported as "Radius" "Not >= 0" "1", counted, and set to 1
/// when fixing. An invalid real is made 0 (and -0 made +0) even when not fixing.
KODB_API bool auditRadius(KoDbAuditInfo* info, double& radius, const char16_t* valueName, const KoDbObject* object);
/// A value that is not a finite real is reported under the name (a general one when null), counted, and set to 0
/// when fixing.
KODB_API bool auditReal(KoDbAuditInfo* info, double& value, const char16_t* name, const KoDbObject* object);
/// Reports one bad real with the default it gets: one error found and, when fixing, one fixed.
KODB_API void reportBadReal(const KoDbObject* object, KoDbAuditInfo* info, double& value, const char16_t* name,
                            const char16_t* message, double defaultValue);
/// auditReal of each value, named by its letter (X, Y, Z, ...). True when any was bad.
KODB_API bool auditRealArray(KoDbAuditInfo* info, double* values, std::int32_t count, const KoDbObject* object);
/// An angle must be a finite real in [0, 2π). An invalid real is reported and set to 0 when fixing; an angle out
/// of range counts one error and is normalized when fixing (one fixed). True whenever it reported.
KODB_API bool auditAngleValue(KoDbAuditInfo* info, double& angle, const KoDbObject* object);
/// A colour index must lie in 0 to 256; when fixing it becomes 256 (by layer). The caller counts the error.
KODB_API bool auditColorIndex(KoDbAuditInfo* info, std::int16_t& index);
/// Reports a bad value by its name and, when fixing, gives it the replacement. The caller counts the error.
KODB_API void auditNamedValue(KoDbAuditInfo* info, const char16_t* name, double& value, double replacement);
/// A scale must be a finite real not within 1e-15 of zero; when fixing it becomes 1. Counts one error found and,
/// when fixing, one fixed. True when it found an error.
KODB_API bool auditScaleValue(KoDbAuditInfo* info, double& scale);

/// The checks that every entity makes of its common data in the second pass: its owner, its colour object, its
/// layer and linetype (redirected through the context, replaced when bad). Answers the number of errors; counts
/// nothing itself.
KODB_API std::int32_t kodbiAuditEntityProperties(KoDbEntity* entity, KoDbAuditInfo* info);
/// The common-data checks of the first pass: a colour index above 256 and a linetype scale that is not a finite
/// positive real (repaired to by-layer and 1 when fixing). Answers the number of errors; counts nothing itself.
KODB_API std::int32_t kodbiCountEntityValueErrors(KoDbEntity* entity, KoDbAuditInfo* info);
/// The layer id of an entity must name a layer of its database; otherwise it is reported and, when fixing, set
/// to the layer "$AUDIT-BAD-LAYER", made when missing. True when it reported.
KODB_API bool kodbiAuditBadLayer(KoDbAuditInfo* info, KoDbObjectId& layerId, KoDbEntity* entity);

/// Places an object in the dictionary that should hold it, under the key given, the key it had in another
/// dictionary, or a new "AUDIT_E" key. Second pass only. eOk when it is there already, eFixedAllErrors when
/// placed, eLeftErrorsUnfixed when not fixing; eInvalidInput, eSetFailed or eNotThatKindOfClass when it cannot.
KODB_API Tarn::ErrorStatus kodbiPlaceInDictionary(KoDbAuditInfo* info, KoDbObjectId object, const char16_t* key,
                                                  KoDbObjectId dictionary);
/// The same, answering non-zero when it found something.
KODB_API std::int32_t kodbAuditDictionaryMembership(KoDbAuditInfo* info, KoDbObjectId object, const char16_t* key,
                                                    KoDbObjectId dictionary);

/// Reports two records of a table that clash by name or by index, and when fixing removes the record from the
/// table's index or renames it "AUDIT_D..." at the expected index.
KODB_API void kodbiReportDuplicateRecord(KoDbSymbolTable* table, KoDbAuditInfo* info, bool byName, bool remove,
                                         std::int32_t index, KoDbSymbolTableRecord* record, const char16_t* name);
/// Fills each slot of a table's record list that holds no record of the table's class with a new, empty record
/// named "$RECOVER...": one error found and fixed each.
KODB_API Tarn::ErrorStatus kodbiRecreateMissingRecords(KoDbSymbolTable* table, KoDbAuditInfo* info);

/// The generic audit of a table's entries (listed once, opening, owned by the table, empty places refilled) and
/// then the check of records that clash by name or by index. eOk, eFixedAllErrors or eLeftErrorsUnfixed.
KODB_API Tarn::ErrorStatus kodbiAuditSymbolTableWithRecords(KoDbSymbolTable* table, KoDbAuditInfo* info);

/// Makes a standard dictionary with its default contents, enters it under its key in the named-objects
/// dictionary (which it opens itself) and records it in the header.
using KoDbDictionaryMaker = Tarn::ErrorStatus (*)(KoDbDatabase& database);

/// Makes the header's id of a standard dictionary and the named-objects dictionary's entry under the key agree:
/// the valid one is copied to the other, and when neither is valid a new dictionary is made (by the maker when
/// one is given, else empty and entered here) and given the entry class (null for none) that its audit requires.
/// Each is one error found and, when it worked, fixed; unless quiet the repair is printed. inPlace tells whether a
/// dictionary stands in the header now. eBadZsfHeader when the named-objects dictionary cannot be opened; the
/// status of the open, the making or the entering that failed when the entry could not be set.
KODB_API Tarn::ErrorStatus kodbiReconcileDictionaryId(KoDbDatabase* database, const char16_t* key,
                                                      KoDbObjectId& headerId, KoDbAuditInfo* info, bool quiet,
                                                      bool& inPlace, const KoRxClass* entryClass = nullptr,
                                                      KoDbDictionaryMaker maker = nullptr);

/// Records one finding of a value check.
class KODB_API KoDbAuditFindings
{
public:
    /// With firstStatusOnly the first failing status goes to *status; otherwise *flag is set.
    KoDbAuditFindings(bool firstStatusOnly, Tarn::ErrorStatus* status, bool* flag, KoDbAuditInfo* info);
    /// True for eOk; any other status is recorded, counted and, with a context, counted as an error found.
    bool record(Tarn::ErrorStatus status);
    Tarn::ErrorStatus lastStatus() const { return mLast; }
    std::int32_t count() const { return mCount; }

private:
    bool mFirstStatusOnly;
    Tarn::ErrorStatus* mStatus;
    bool* mFlag;
    Tarn::ErrorStatus mLast = Tarn::eOk;
    KoDbAuditInfo* mInfo;
    std::int32_t mCount = 0;
};
