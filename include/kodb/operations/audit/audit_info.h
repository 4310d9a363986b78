#pragma once

#include <kodb/database/audit/audit_info.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// Audits a whole database: the objects in a first and a second pass, the standard dictionaries and the
/// extended data, with the given switch for fixing. The counts accumulate in `info`. eInvalidInput without a
/// database or context; otherwise eOk when nothing was found, eFixedAllErrors when every error found was fixed,
/// else eLeftErrorsUnfixed.
KODB_API Tarn::ErrorStatus kodbAuditDatabase(KoDbDatabase* database, KoDbAuditInfo* info, bool fixErrors);

/// A process-wide hook asked before a damaged drawing is recovered.
class KODB_API KoDbRecover
{
public:
    virtual ~KoDbRecover();
    /// Answers 0 to let the recover go on.
    virtual std::int32_t callBack(KoDbDatabase* database) = 0;
};

/// Holds the one registered KoDbRecover of the process.
class KODB_API KoDbRecoverCallBack
{
public:
    KoDbRecoverCallBack();
    ~KoDbRecoverCallBack();
    KoDbRecoverCallBack(const KoDbRecoverCallBack&) = delete;
    KoDbRecoverCallBack& operator=(const KoDbRecoverCallBack&) = delete;

    /// Both answer eOk; the object is not owned.
    static Tarn::ErrorStatus registerCallBack(KoDbRecover* recover);
    static Tarn::ErrorStatus removeCallBack();

private:
    struct Holder;
    Holder* mHolder;
};

/// 1 when no callback is registered or the registered one answers 0, else 0.
KODB_API std::int32_t RecoverCallBack(KoDbDatabase* database);
