/*
 * Times encoding a million line records into a memory filer and decoding them again, each against
 * SQLite inserting as many lines. The first timed step leaves the packed records in stream and
 * their end offsets in ends, and the second reads from both, so the order of the two is fixed.
 */
#include "harness.h"
#include "yardstick.h"

#include <kodb/database/ids/handle.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/filers/binary/memory_filer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace kodbbench;

// Also given to the SQLite yardstick, so both sides handle the same number of lines.
constexpr int kLines = 1000000;

// A line's record as the drawing format encodes it: handle, layer name, colour and both ends.
void writeLine(KoDbMemoryZsfFiler& filer, int at)
{
    (void)filer.writeKoDbHandle(KoDbHandle(static_cast<std::uint64_t>(at) + 0x100));
    (void)filer.writeString(u"walls");
    (void)filer.writeInt16(7);
    // Six values, the two ends' coordinates: record 0 holds 2, 2.5, 3, 3.5, 4 and 4.5.
    for (int value = 4; value <= 9; ++value)
        (void)filer.writeDouble(at + value * 0.5);
}

std::vector<Row> measureFilers()
{
    std::vector<std::uint8_t> stream;
    std::vector<std::uint32_t> ends;
    const double save = bestSeconds(
        [&] {
            // A second run starts from empty vectors but keeps their capacity, so it is spared the
            // cost of growing them.
            stream.clear();
            ends.clear();
            KoDbMemoryZsfFiler filer;
            for (int at = 0; at < kLines; ++at) {
                filer.reset();
                writeLine(filer, at);
                // Just the first page is copied, so a record has to fit in one page.
                const std::uint8_t* page = filer.data().pages().front().get();
                // The end is counted in bits and rounded up to whole bytes: 83 bits take (83 + 7)
                // / 8 = 11 bytes, and the next record starts on a byte of its own.
                const std::size_t bytes = (filer.data().bitEnd() + 7) / 8;
                stream.insert(stream.end(), page, page + bytes);
                ends.push_back(static_cast<std::uint32_t>(stream.size()));
            }
        },
        2);
    double sum = 0;
    const double read = bestSeconds(
        [&] {
            sum = 0;
            KoDbMemoryZsfFiler filer;
            std::uint32_t start = 0;
            for (int at = 0; at < kLines; ++at) {
                filer.reset();
                filer.data().writeBytes(stream.data() + start, ends[static_cast<std::size_t>(at)] - start);
                start = ends[static_cast<std::size_t>(at)];
                // Writing leaves the position behind the record; reading has to begin at its first
                // bit.
                check(filer.seek(0, 0) == Tarn::eOk);
                KoDbHandle handle;
                KoString layer;
                std::int16_t color = 0;
                (void)filer.readKoDbHandle(&handle);
                (void)filer.readString(layer);
                (void)filer.readInt16(&color);
                for (int value = 0; value < 6; ++value) {
                    double real = 0;
                    (void)filer.readDouble(&real);
                    sum += real;
                }
                // One check covers the eight fields above; the colour shows that they were read in
                // step with the writing.
                check(filer.filerStatus() == Tarn::eOk && color == 7);
            }
        },
        2);
    check(sum > 0);
    const double sqlite = sqliteLineInsertSeconds(kLines);
    return {
        {"filers.encode_million_lines", save, "s", 1.5 * sqlite, false},
        {"filers.decode_million_lines", read, "s", 1.25 * sqlite, false},
    };
}

const bool registered = addMeasurement("filers", measureFilers);

} // namespace
