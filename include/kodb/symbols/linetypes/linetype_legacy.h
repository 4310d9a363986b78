#pragma once

#include <kodb/symbols/tables/legacy_record.h>

#include <cstdint>

/// A linetype in the form of the old procedural table interface: the common part, then the pattern in twelve
/// element slots and a text area. A text element's slot holds the position of its text in the area; any other
/// element's slot its shape number. A pattern of more than twelve elements has no such form.
struct s_ltype : s_hdr
{
    static constexpr int kSlots = 12;
    static constexpr int kTextArea = 256;

    /// 'A', or 'S' for a pattern scaled to fit.
    std::int16_t alignment = 'A';
    std::uint8_t dashCount = 0;
    double patternLength = 0.0;
    double dashLengths[kSlots] = {};
    /// The index of the element's text style in the text style table.
    std::int16_t styleIndexes[kSlots] = {};
    std::int16_t shapeNumbers[kSlots] = {};
    double offsetsX[kSlots] = {};
    double offsetsY[kSlots] = {};
    double scales[kSlots] = {};
    double rotations[kSlots] = {};
    std::int16_t flags[kSlots] = {};
    char16_t textArea[kTextArea] = {};
};
