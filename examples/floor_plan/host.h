#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/runtime/host/host_services.h>

#include <string>
#include <string_view>

namespace floorplan {

/// Text between the library (UTF-16) and the terminal and file system (UTF-8).
std::string narrow(std::u16string_view text);
std::u16string widen(std::string_view text);

/// Prints the step and the status's text unless the status is eOk; answers whether it is.
bool ok(Tarn::ErrorStatus status, const char* step);
/// The drawing's model space; null when the block table cannot be opened.
KoDbObjectId modelSpaceOf(KoDbDatabase& database);

/// The examples' host: it finds files by their own path or in the current folder, prints what the library shows,
/// draws a progress meter on the terminal for long work, and lets the library load extension modules.
class Host : public KoDbHostApplicationServices
{
public:
    Host();
    ~Host() override;

    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName,
                               KoDbDatabase* database, KoDb::FindFileHint hint) override;
    void fatalError(const char16_t* message) override;
    void displayString(const char16_t* text, std::int32_t count) override;
    void alert(const char16_t* message) override;
    KoDbHostApplicationProgressMeter* newProgressMeter() override;
    /// Prints each finding of an audit on a line of its own.
    void auditPrintReport(KoDbAuditInfo* auditInfo, const char16_t* line, std::int32_t toCommandLine) override;
    /// A product code other than the base's 4, which stands for a host that loads library modules only.
    std::int32_t prodcode() override { return 1; }
    /// Ends the line that the library's running counts left open, if they did.
    void endLine();

private:
    bool mMidLine = false;
};

} // namespace floorplan
