#pragma once

#include "support/test_host.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class KoDbAuditInfo;

namespace kodb::test {

/// A test host that keeps every line an audit sends it: the report lines meant for the command line, and the
/// progress lines apart.
class ReportHost : public TestHost
{
public:
    void auditPrintReport(KoDbAuditInfo* info, const char16_t* line, std::int32_t toCommandLine) override
    {
        KoDbHostApplicationServices::auditPrintReport(info, line, toCommandLine);
        (toCommandLine ? reports : progress).emplace_back(line);
    }

    /// Whether a report line holds the text.
    bool reported(std::u16string_view text) const
    {
        for (const std::u16string& line : reports)
            if (line.find(text) != std::u16string::npos)
                return true;
        return false;
    }

    std::vector<std::u16string> reports;
    std::vector<std::u16string> progress;
};

} // namespace kodb::test
