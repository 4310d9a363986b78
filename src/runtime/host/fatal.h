#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kodb {

/// Hands a fatal error to the host's fatalError, joining the pieces into one text. The base host ends the
/// process; a host that returns (a test host, for one) comes back here, and the caller goes on as its contract
/// says.
void hostFatalError(std::initializer_list<std::u16string_view> pieces);

/// Writes text to the host's text output.
void hostPrint(std::u16string_view text);

/// A text as UTF-8, for the console and the error log.
std::string utf8Of(std::u16string_view text);

/// The decimal digits of a number, for fatal texts.
std::u16string decimalText(std::int64_t value);

} // namespace kodb
