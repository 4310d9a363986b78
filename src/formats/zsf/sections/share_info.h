#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kodb::zsf {

/// The sharing record that a paged drawing may carry: two values and a text of the user who holds the drawing.
struct ShareInfo
{
    std::uint32_t first = 255;
    std::uint32_t second = 0;
    std::string text;
};

/// The stream's bytes: the first value, 1, the second value, the text's byte count and its bytes.
std::vector<std::uint8_t> encodeShareInfo(const ShareInfo& info);
/// Reads them; the byte count must fit the stream (eFilerError otherwise), and the text ends at the first zero.
Tarn::ErrorStatus decodeShareInfo(const std::vector<std::uint8_t>& bytes, ShareInfo& info);

} // namespace kodb::zsf
