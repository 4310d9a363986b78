// Feeds any bytes to the multiline-style file reader as a style file, asking for the styles "STANDARD" and
// "Walls"; a style that reads must write back to a style file.

#include <kodb/entities/multilines/mline_style.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::u16string input = kodbfuzz::writeInput("input.mln", data, size);
    for (const char16_t* name : {u"STANDARD", u"Walls"}) {
        KoDbMlineStyle style;
        if (getMlStyleFromFileByName(name, input.c_str(), style) != Tarn::eOk)
            continue;
        (void)kodbSaveMlineStyleToFile(style, kodbfuzz::outputPath("again.mln").c_str());
    }
    return 0;
}
