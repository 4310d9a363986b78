#include "yardstick.h"

#include "harness.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kodbbench {

namespace {

void require(bool ok, sqlite3* db)
{
    if (!ok) {
        std::fprintf(stderr, "bench: the yardstick failed: %s\n", db ? sqlite3_errmsg(db) : "cannot open");
        std::exit(1);
    }
}

void insertLines(const std::string& path, int lines)
{
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    require(sqlite3_open(path.c_str(), &db) == SQLITE_OK, db);
    require(sqlite3_exec(db, "pragma synchronous=off", nullptr, nullptr, nullptr) == SQLITE_OK, db);
    require(sqlite3_exec(db, "create table line(color integer, x1 real, y1 real, z1 real, x2 real, y2 real, z2 real)",
                         nullptr, nullptr, nullptr) == SQLITE_OK,
            db);
    require(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK, db);
    sqlite3_stmt* insert = nullptr;
    require(sqlite3_prepare_v2(db, "insert into line values(?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK,
            db);
    for (int at = 0; at < lines; ++at) {
        sqlite3_bind_int(insert, 1, at % 255 + 1);
        for (int column = 2; column <= 7; ++column)
            sqlite3_bind_double(insert, column, at + column * 0.5);
        require(sqlite3_step(insert) == SQLITE_DONE, db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    require(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK, db);
    sqlite3_close(db);
}

} // namespace

double sqliteLineInsertSeconds(int lines)
{
    const std::string path = (std::filesystem::temp_directory_path() / "kodb-bench-yardstick.sqlite").string();
    const double seconds = bestSeconds([&] { insertLines(path, lines); }, 2);
    std::filesystem::remove(path);
    return seconds;
}

} // namespace kodbbench
