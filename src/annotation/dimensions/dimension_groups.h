#pragma once

#include <cstdint>

namespace kodb::dimension {

/// The groups of the "KoDbDimension" subclass of every dimension's exchange record. A reader that must tell the kind
/// of a dimension record before reading it looks for its type group.
enum Group : std::int16_t {
    kGroupText = 1, // the text that the user gave
    kGroupBlock = 2,
    kGroupStyle = 3,
    kGroupDefinition = 10, // the definition point, as each kind fills it
    kGroupTextPosition = 11,
    kGroupInsertion = 12, // where the dimension's block goes
    kGroupLineSpacingFactor = 41,
    kGroupMeasurement = 42,
    kGroupBlockScale = 43,
    kGroupHorizontalRotation = 51,
    kGroupOblique = 52,
    kGroupTextRotation = 53,
    kGroupBlockRotation = 54,
    kGroupType = 70, // the kind, with the user-text and own-block bits
    kGroupAttachment = 71,
    kGroupLineSpacingStyle = 72,
    kGroupFlipArrow = 73, // then the first and the second arrow's flips
    kGroupFirstArrowFlipped = 74,
    kGroupSecondArrowFlipped = 75,
};

} // namespace kodb::dimension
