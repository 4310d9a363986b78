#include "foundation/strings/ko_string_imp.h"

#include <kodb/foundation/formatting/fmtout.h>

std::int32_t KoStringImp::fmtHelper(void* context, const char16_t* text, std::uint32_t count)
{
    appendUC(*static_cast<KoString*>(context), text, static_cast<std::int32_t>(count));
    return 0;
}

KoString& KoString::format(const char16_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    formatV(fmt, args);
    va_end(args);
    return *this;
}

KoString& KoString::formatV(const char16_t* fmt, va_list& args)
{
    setEmpty();
    if (fmt)
        (void)_fmtout(&KoStringImp::fmtHelper, this, fmt, args);
    return *this;
}
