// A reference path comes from a drawing file as any text, and so does the address of the drawing that holds it:
// the input is UTF-16 in little-endian pairs of bytes, its first line the stored path, the rest the host's address.
// Making the address, trimming and completing a web address and telling a relative path must not fail on any of them.

#include <kodb/operations/xrefs/xref_paths.h>
#include <kodb/operations/xrefs/xrefs.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    for (std::size_t at = 0; at + 1 < size; at += 2)
        text += static_cast<char16_t>(data[at] | data[at + 1] << 8);
    const std::size_t end = text.find(u'\n');
    const std::u16string saved = text.substr(0, end);
    const std::u16string host = end == std::u16string::npos ? std::u16string() : text.substr(end + 1);

    std::u16string address;
    // An address that cannot be made leaves the result empty.
    if (!ConstructXrefURL(address, saved.c_str(), host) && !address.empty())
        std::abort();
    std::u16string url = saved;
    (void)normalizeUrl(url);
    (void)xrefIsRelativePath(saved.c_str());
    std::u16string universal;
    (void)getUniversalName(saved.c_str(), universal);
    (void)isLocalDrivePath(saved);
    return 0;
}
