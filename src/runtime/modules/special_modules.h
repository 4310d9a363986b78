#pragma once

#include <string>

namespace kodb {

/// The file name and extension of a special module's loader path, without its folders, as the dynamic linker
/// knows a loaded module.
std::u16string specialModuleFileName(const std::u16string& loaderPath);

} // namespace kodb
