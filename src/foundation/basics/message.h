#pragma once

#include <cstdint>

namespace kodb {

/// The number of a text in the language resource module.
enum class MessageId : std::int32_t;

/// The text of a message in the current language. Never null; valid until the library shuts down.
/// Defined by the runtime, which loads the resource module.
const char16_t* messageText(MessageId id);

} // namespace kodb

/// One line of the messages.h that the build writes from a room's messages.tsv: it names the message as
/// kodb::msg::name. The language resource module reads the same lines with a definition of its own, for the texts.
#ifndef KODB_MESSAGE
#define KODB_MESSAGE(number, name, text)     \
    namespace kodb::msg {                    \
    inline constexpr MessageId name{number}; \
    }
#endif
