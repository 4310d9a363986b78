#pragma once

#include "harness.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/runtime/host/host_services.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace kodbbench {

/// The host of a measurement, set for its lifetime: fonts and styles are found through a host, as in every program
/// that uses the library.
class Host : public KoDbHostApplicationServices
{
public:
    Host() { (void)kodbSetHostApplicationServices(this); }
    ~Host() override { (void)kodbSetHostApplicationServices(nullptr); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

/// The drawing's model space, open in the mode asked for.
inline KoDbBlockTableRecord* openModelSpace(KoDbDatabase& database, KoDb::OpenMode mode)
{
    KoDbBlockTable* table = nullptr;
    check(database.getSymbolTable(table, KoDb::kForRead) == Tarn::eOk);
    KoDbBlockTableRecord* space = nullptr;
    check(table->getAt(u"*Model_Space", space, mode) == Tarn::eOk);
    check(table->close() == Tarn::eOk);
    return space;
}

/// The bytes of the process that lie in memory.
inline double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

} // namespace kodbbench
