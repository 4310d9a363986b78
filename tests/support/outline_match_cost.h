// What one match of an outline face costs on this machine at this moment. A test that guards against matching
// faces too often compares its time with it instead of with a fixed limit, so that a loaded machine slows both.
#pragma once

#include "fonts/outline_fonts.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace kodb::test {

/// The median time, in seconds, of requests for faces that nothing asked for before, each matched and opened anew.
inline double outlineMatchSeconds()
{
    static int asked = 0;
    std::vector<double> samples;
    for (int i = 0; i < 15; ++i) {
        const std::string digits = std::to_string(++asked);
        const std::u16string face = u"Unasked Face " + std::u16string(digits.begin(), digits.end());
        const auto start = std::chrono::steady_clock::now();
        (void)findTrueTypeFont(face, false, false, -1, -1, nullptr);
        samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

} // namespace kodb::test
