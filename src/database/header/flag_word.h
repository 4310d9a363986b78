#pragma once

#include <cstdint>

class KoDbHeader;

namespace kodb {

/// The header's 32-bit flag word as files keep it: the line-weight index of CELWEIGHT, ENDCAPS, JOINSTYLE, the
/// line-weight display and reference-edit switches (set when off), extended names, the pen-table conversion
/// request, colour-dependent plot styles and OLE start-up.
std::uint32_t packedFlagWord(const KoDbHeader& header);
void unpackFlagWord(KoDbHeader& header, std::uint32_t word);

} // namespace kodb
