/*
 * Gives the compact bit-stream values entry points that accept any filer. Each wraps the filer in
 * FilerWrites or FilerReads and passes that to the template of the same name, which holds the
 * encoding.
 */
#include "database/filers/binary/compact_values.h"

#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/filer_writes.h"

namespace kodb {

Tarn::ErrorStatus writeTwoBitCode(KoDbZsfFiler* filer, std::uint32_t code)
{
    FilerWrites out(*filer);
    return writeTwoBitCode(out, code);
}

Tarn::ErrorStatus readTwoBitCode(KoDbZsfFiler* filer, std::uint32_t& code)
{
    FilerReads in(*filer);
    return readTwoBitCode(in, code);
}

Tarn::ErrorStatus writeRawDouble(KoDbZsfFiler* filer, double value)
{
    FilerWrites out(*filer);
    return writeRawDouble(out, value);
}

Tarn::ErrorStatus readRawDouble(KoDbZsfFiler* filer, double& value)
{
    FilerReads in(*filer);
    return readRawDouble(in, value);
}

Tarn::ErrorStatus writeDoubleWithDefault(KoDbZsfFiler* filer, double value, double defaultValue)
{
    FilerWrites out(*filer);
    return writeDoubleWithDefault(out, value, defaultValue);
}

// The default must be the one the writer used: code 0 carries no bytes, so the value is then the
// default itself.
Tarn::ErrorStatus readDoubleWithDefault(KoDbZsfFiler* filer, double& value, double defaultValue)
{
    FilerReads in(*filer);
    return readDoubleWithDefault(in, value, defaultValue);
}

} // namespace kodb
