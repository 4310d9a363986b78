#pragma once

#include <kodb/geometry/linear/point3d.h>

#include <random>

namespace kodb::test {

// Repeatable random geometry at a chosen size, so that the same checks run near the origin and far from it.
class RandomGeometry
{
public:
    explicit RandomGeometry(unsigned seed = 12345) : mEngine(seed) {}

    double number(double size) { return std::uniform_real_distribution<double>(-size, size)(mEngine); }
    KoGePoint3d point(double size) { return {number(size), number(size), number(size)}; }
    KoGeVector3d vector(double size) { return {number(size), number(size), number(size)}; }
    KoGeVector3d unitVector()
    {
        for (;;) {
            const KoGeVector3d v = vector(1.0);
            if (v.length() > 0.1 && v.length() <= 1.0)
                return v / v.length();
        }
    }

private:
    std::mt19937 mEngine;
};

} // namespace kodb::test
