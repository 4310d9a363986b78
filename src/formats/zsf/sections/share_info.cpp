// The sharing record of a drawing.

#include "formats/zsf/sections/share_info.h"

#include "formats/zsf/containers/byte_filer.h"

namespace kodb::zsf {

// Files a sharing record as four 32-bit values followed by raw text bytes, and reads it back in
// the same order. The reader fills a local record and assigns it only at the end, so a failed read
// leaves the caller's record unchanged.
std::vector<std::uint8_t> encodeShareInfo(const ShareInfo& info)
{
    KoDbFastZsfFiler out;
    (void)out.writeUInt32(info.first);
    (void)out.writeUInt32(1);
    (void)out.writeUInt32(info.second);
    (void)out.writeUInt32(static_cast<std::uint32_t>(info.text.size()));
    (void)out.writeBytes(info.text.data(), static_cast<std::uint32_t>(info.text.size()));
    return std::move(out.bytes());
}

Tarn::ErrorStatus decodeShareInfo(const std::vector<std::uint8_t>& bytes, ShareInfo& info)
{
    KoDbFastZsfFiler in(bytes);
    ShareInfo read;
    std::uint32_t one = 0;
    std::uint32_t count = 0;
    (void)in.readUInt32(&read.first);
    (void)in.readUInt32(&one);
    (void)in.readUInt32(&read.second);
    (void)in.readUInt32(&count);
    if (in.filerStatus() != Tarn::eOk)
        return in.filerStatus();
    // The count comes from the file: it cannot pass what the stream holds.
    if (count > in.remaining())
        return Tarn::eFilerError;
    std::string text(count, '\0');
    (void)in.readBytes(text.data(), count);
    if (in.filerStatus() != Tarn::eOk)
        return in.filerStatus();
    // Stored bytes such as A, B, 0, C give the text AB; without a zero the whole count is kept.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    read.text = std::move(text);
    info = std::move(read);
    return Tarn::eOk;
}

} // namespace kodb::zsf
