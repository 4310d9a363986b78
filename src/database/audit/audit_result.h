#pragma once

#include <kodb/database/audit/audit_info.h>

namespace kodb {

/// The counts of an audit context when a check starts, and the answer of the check from what it added: eOk for
/// no new error, eFixedAllErrors when it fixed as many as it found, else eLeftErrorsUnfixed.
class AuditCounts
{
public:
    explicit AuditCounts(const KoDbAuditInfo* info)
        : mErrors(info ? info->numErrors() : 0), mFixes(info ? info->numFixes() : 0)
    {}
    std::int32_t newErrors(const KoDbAuditInfo* info) const { return info->numErrors() - mErrors; }
    std::int32_t newFixes(const KoDbAuditInfo* info) const { return info->numFixes() - mFixes; }
    Tarn::ErrorStatus result(const KoDbAuditInfo* info) const
    {
        if (!info || newErrors(info) == 0)
            return Tarn::eOk;
        return newFixes(info) == newErrors(info) ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
    }

private:
    std::int32_t mErrors;
    std::int32_t mFixes;
};

} // namespace kodb
