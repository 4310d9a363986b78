/*
 * Measures how long SQLite takes to insert pseudo-random lines into a fresh database file, as a
 * reference for other timings. The lines are drawn once, when a Yardstick is constructed, so its
 * timed runs cover the database work and not the drawing of numbers. Each run rebuilds the file at
 * the same path, and the destructor removes it. Any SQLite failure ends the process.
 */
#include "yardstick.h"

#include "harness.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

namespace kodbbench {

namespace {

void require(bool ok, sqlite3* db)
{
    if (!ok) {
        std::fprintf(stderr, "bench: the yardstick failed: %s\n", db ? sqlite3_errmsg(db) : "cannot open");
        std::exit(1);
    }
}

void insertLines(const std::string& path, const std::vector<RandomLine>& lines)
{
    // A file left by the previous run would already hold the table, and creating it again would
    // fail.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    require(sqlite3_open(path.c_str(), &db) == SQLITE_OK, db);
    require(sqlite3_exec(db, "pragma synchronous=off", nullptr, nullptr, nullptr) == SQLITE_OK, db);
    require(sqlite3_exec(db, "create table line(color integer, x1 real, y1 real, z1 real, x2 real, y2 real, z2 real)",
                         nullptr, nullptr, nullptr) == SQLITE_OK,
            db);
    // One transaction spans all inserts; without it SQLite would commit each row by itself.
    require(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK, db);
    sqlite3_stmt* insert = nullptr;
    require(sqlite3_prepare_v2(db, "insert into line values(?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK,
            db);
    for (const RandomLine& line : lines) {
        sqlite3_bind_int(insert, 1, line.color);
        const double values[6] = {line.x1, line.y1, 0.0, line.x2, line.y2, 0.0};
        // Parameters count from 1 and the colour holds the first, so column 2 takes values[0] and
        // column 7 takes values[5].
        for (int column = 2; column <= 7; ++column)
            sqlite3_bind_double(insert, column, values[column - 2]);
        require(sqlite3_step(insert) == SQLITE_DONE, db);
        // A stepped statement must be reset before its parameters can be bound again.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    require(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK, db);
    sqlite3_close(db);
}

} // namespace

std::vector<RandomLine> randomLines(int count)
{
    // The fixed seed gives every run the same lines.
    std::mt19937_64 random(20);
    std::uniform_real_distribution<double> coordinate(-1.0e5, 1.0e5);
    std::uniform_int_distribution<int> color(1, 255);
    std::vector<RandomLine> lines(static_cast<std::size_t>(count));
    for (RandomLine& line : lines) {
        line.x1 = coordinate(random);
        line.y1 = coordinate(random);
        line.x2 = coordinate(random);
        line.y2 = coordinate(random);
        line.color = static_cast<std::uint16_t>(color(random));
    }
    return lines;
}

// The process id keeps concurrent processes apart, but two instances within one process would
// share the file.
Yardstick::Yardstick(int lines)
    : lines_(randomLines(lines)),
      path_((std::filesystem::temp_directory_path() / ("kodb-bench-yardstick-" + std::to_string(getpid()) + ".sqlite"))
                .string())
{}

Yardstick::~Yardstick()
{
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

double Yardstick::once()
{
    return bestSeconds([&] { insertLines(path_, lines_); }, 1);
}

double sqliteLineInsertSeconds(int count)
{
    Yardstick yardstick(count);
    return std::min(yardstick.once(), yardstick.once());
}

} // namespace kodbbench
