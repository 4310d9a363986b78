#pragma once

#include <kodb/platform/export.h>

#include <string>

/// The folders of printer configurations and of print styles in the host's current profile, each ending in a
/// separator; a lone separator when the profile names none.
KODB_API std::u16string kodbPrinterConfigFolder();
KODB_API std::u16string kodbPrintStyleFolder();

/// The folder in which a file that a drawing depends on was found, for its feature ("Tarn:PlotStyle",
/// "Tarn:PlotConfig", "Tarn:Text" or another); empty when it was not found.
KODB_API std::u16string kodbDependentFileFolder(const char16_t* fileName, const char16_t* feature);
