#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kodbbench {

/// One line of the benchmark drawing: random x and y, z of 0, one of 255 colours.
struct RandomLine
{
    double x1, y1, x2, y2;
    std::uint16_t color;
};

/// The benchmark drawing's lines, the same for every call with the same count.
std::vector<RandomLine> randomLines(int count);

/// The yardstick that the database's figures are measured against, taken in the same run: the best time in seconds
/// that SQLite takes to insert the drawing's lines (an integer and six reals each) into a new file in one
/// transaction with synchronous=off.
double sqliteLineInsertSeconds(int lines);

/// The same yardstick taken one run at a time, so that a run can be taken next to each run of a figure: the machine's
/// speed drifts by more than half over some seconds, and a yardstick taken apart from a figure would judge the drift
/// rather than the figure.
class Yardstick
{
public:
    explicit Yardstick(int lines);
    ~Yardstick();
    Yardstick(const Yardstick&) = delete;
    Yardstick& operator=(const Yardstick&) = delete;

    /// Seconds of one insert of every line into a new file.
    double once();

private:
    std::vector<RandomLine> lines_;
    std::string path_;
};

} // namespace kodbbench
