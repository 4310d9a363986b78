#pragma once

// Pattern files: text files of pattern definitions, each a header line "*NAME, description" followed by lines of
// numbers "angle, x, y, dx, dy [, dash...]" (angle in degrees, the offset in the line's own frame, at most six
// dashes). A ';' starts a comment. docs/formats/pattern-files.md gives the whole syntax.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_loop.h>
#include <kodb/geometry/linear/point2d.h>

#include <string>
#include <string_view>

class KoDbDatabase;

namespace kodb {

/// What a pattern is made from: the hatch's settings.
struct PatternRequest
{
    std::u16string name;
    KoDbHatch::HatchPatternType type = KoDbHatch::kPreDefined;
    double angle = 0.0;
    double scale = 1.0;
    double spacing = 1.0;
    bool isDouble = false;
    KoGePoint2d origin;
    KoDbDatabase* database = nullptr;
};

/// The pattern made: its line families (in radians, scaled, turned and moved to the origin), the style its name's
/// suffix asks for (-1 for none), where it came from and the name to keep (upper case, at most 34 characters).
struct PatternDefinition
{
    KoHatchPattern lines;
    int style = -1;
    bool userDefined = false;
    bool fromOwnFile = false;
    bool solid = false;
    std::u16string name;
};

/// Makes the pattern of the request: "SOLID", the user-defined lines, or a pattern of the host's pattern files.
/// False when it is found nowhere or its definition is broken.
bool readPattern(const PatternRequest& request, PatternDefinition& definition);
/// The hatch style that a pattern specification names after its first comma, one underscore skipped: 0 normal, 1
/// outer, 2 ignore, by the style letters of the language; -1 for none or a specification of more than 34
/// characters.
int styleFromPatternName(std::u16string_view specification);
/// The raw definition lines of the named pattern in the file (degrees turned to radians and offsets into the
/// drawing's frame, nothing scaled): false when the file does not open, the pattern is missing or broken. Memory
/// that runs out, to open the file or to read it, throws std::bad_alloc.
bool readPatternFromFile(const char16_t* path, std::u16string_view name, KoHatchPattern& lines);
} // namespace kodb
