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

enum class MessageId : std::int32_t;

/// The text of a message of the language resource module, formatted with the arguments (the library's formatter).
std::u16string formatMessage(MessageId id, ...);
/// Prints such a message to the host's text output.
void printMessage(MessageId id, ...);

/// Writes text to the host's text output, unless a ScopedQuietHostPrint lives.
void hostPrint(std::u16string_view text);

/// While one lives, the library's own messages do not reach the host's text output: for a caller that asked a
/// loader to work quietly. They nest.
class ScopedQuietHostPrint
{
public:
    ScopedQuietHostPrint();
    ~ScopedQuietHostPrint();
    ScopedQuietHostPrint(const ScopedQuietHostPrint&) = delete;
    ScopedQuietHostPrint& operator=(const ScopedQuietHostPrint&) = delete;
};

/// The decimal digits of a number, for fatal texts.
std::u16string decimalText(std::int64_t value);

} // namespace kodb
