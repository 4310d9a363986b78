#include <kodb/foundation/basics/international.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/abort.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/host_shims.h>
#include <kodb/runtime/host/internal_services.h>

#include <algorithm>
#include <cmath>

bool kodbUserBreak()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host && host->userBreak(true) != 0;
}

bool kodbScaleName(double ratio, std::u16string& name, double tolerance)
{
    name.clear();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!internal)
        return false;
    std::int32_t count = 0;
    const TarnInternalServices::NamedScale* scales = internal->namedScales(count);
    bool found = false;
    for (std::int32_t i = 0; scales && i < count && !found; ++i) {
        const TarnInternalServices::NamedScale& scale = scales[i];
        if (scale.drawingUnits != 0.0 && std::fabs(scale.paperUnits / scale.drawingUnits - ratio) <= tolerance) {
            name = scale.name ? scale.name : u"";
            found = true;
        }
    }
    internal->releaseNamedScales(scales);
    return found;
}

std::uint32_t kodbHostSystemCodePage()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const code_page_id id = host ? host->getSystemCodePage() : CODE_PAGE_UNDEFINED;
    const std::uint32_t codePage = id != CODE_PAGE_UNDEFINED ? KoCodePage::CodePageIdToCodePage(id) : 0;
    return codePage != 0 ? codePage : kodb::systemCodePage();
}

const char16_t* getintl(const char16_t* key)
{
    // Thread rule: each thread's own, valid until its next call.
    thread_local char16_t value[50];
    const std::u16string text = key ? kodb::internationalProfileText(key) : std::u16string();
    if (text.empty())
        return nullptr;
    const std::size_t length = std::min<std::size_t>(text.size(), 49);
    std::copy_n(text.begin(), length, value);
    value[length] = 0;
    return value;
}

void kodbScanFatal(std::int32_t code)
{
    korx_abort(u"SCANDR %d", code);
}

KoDbWorkingDatabaseGuard::KoDbWorkingDatabaseGuard(KoDbDatabase* database)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && !host->workingDatabase()) {
        host->setWorkingDatabase(database);
        mSet = true;
    }
}

KoDbWorkingDatabaseGuard::~KoDbWorkingDatabaseGuard()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (mSet && host)
        host->setWorkingDatabase(nullptr);
}
