#pragma once

namespace kodbbench {

/// The yardstick that the database's figures are measured against, taken in the same run: the best time in seconds
/// that SQLite takes to insert the given number of lines (an integer and six reals each) into a new file in one
/// transaction with synchronous=off.
double sqliteLineInsertSeconds(int lines);

} // namespace kodbbench
