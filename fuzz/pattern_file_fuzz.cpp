// Feeds any bytes to the pattern-file reader as a file, asking it for the patterns a file of its kind names.

#include "entities/hatches/fill/pattern_file.h"
#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::u16string input = kodbfuzz::writeInput("input.pat", data, size);
    for (const char16_t* name : {u"ANSI31", u"DOTS", u"A", u"*", u""}) {
        KoHatchPattern lines;
        (void)kodb::readPatternFromFile(input.c_str(), name, lines);
    }
    return 0;
}
