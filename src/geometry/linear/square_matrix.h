#pragma once

#include <cstddef>

// What the matrices of the plane and of space share: their entries are square arrays, row by row.

namespace kodb::geometry {

template <std::size_t N>
void setIdentityEntries(double (&entries)[N][N])
{
    for (std::size_t r = 0; r < N; ++r)
        for (std::size_t c = 0; c < N; ++c)
            entries[r][c] = r == c ? 1.0 : 0.0;
}

/// The product left times right, into entries of their own (the result may not be either factor).
template <std::size_t N>
void multiplyEntries(const double (&left)[N][N], const double (&right)[N][N], double (&result)[N][N])
{
    for (std::size_t r = 0; r < N; ++r)
        for (std::size_t c = 0; c < N; ++c) {
            double sum = 0.0;
            for (std::size_t k = 0; k < N; ++k)
                sum += left[r][k] * right[k][c];
            result[r][c] = sum;
        }
}

} // namespace kodb::geometry
