#pragma once

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/leader_styles/mleader_style.h>

#include "database/objects/object_imp.h"

#include <optional>

/// The state of a KoDbMLeaderStyle.
class KoDbImpMLeaderStyle : public KoDbImpObject
{
public:
    explicit KoDbImpMLeaderStyle(KoDbMLeaderStyle* owner);

    static KoDbImpMLeaderStyle* of(const KoDbMLeaderStyle* style)
    {
        return static_cast<KoDbImpMLeaderStyle*>(style->imp());
    }

    std::int32_t contentType = 2;
    std::int32_t drawMLeaderOrderType = 1;
    std::int32_t drawLeaderOrderType = 0;
    std::int32_t maxLeaderSegmentsPoints = 2;
    double firstSegmentAngleConstraint = 0.0;
    double secondSegmentAngleConstraint = 0.0;
    std::int32_t leaderLineType = 1;
    KoCmColor leaderLineColor;
    KoDbObjectId leaderLineTypeId;
    std::int32_t leaderLineWeight = -2;
    bool enableLanding = true;
    double landingGap = 0.4;
    bool enableDogleg = true;
    double doglegLength = 2.0;
    KoDbObjectId arrowSymbolId;
    double arrowSize = 0.18;
    /// The contents of the template text, which the files keep with the style.
    KoString defaultMTextContents;
    /// The width of the template text: only a text given as the template sets it, and no file keeps it.
    double defaultMTextWidth = 0.0;
    KoDbObjectId textStyleId;
    std::int32_t textAttachment = 7;
    std::int32_t otherTextAttachment = 6;
    std::int32_t textAngleType = 0;
    std::int32_t textAlignmentType = 0;
    KoCmColor textColor;
    double textHeight = 0.2;
    bool enableFrameText = false;
    bool textAlignAlwaysLeft = false;
    double alignSpace = 5.0;
    KoDbObjectId blockId;
    KoCmColor blockColor;
    KoGeScale3d blockScale;
    bool enableBlockScale = true;
    double blockRotation = 0.0;
    bool enableBlockRotation = true;
    std::int32_t blockConnectionType = 0;
    double scale = 1.0;
    bool overwritePropChanged = false;
    bool annotative = false;
    std::optional<KoString> description;
    // Starts cleared: the first reading of the word must not see what the memory held.
    std::uint32_t bitFlags = 0;
    double breakSize = 0.125;
};

namespace kodb {

/// The registered application whose extended data marks a style as written by this release.
inline constexpr const char16_t* kMLeaderVersionApp = u"TARN_MLEADERVER";

} // namespace kodb
