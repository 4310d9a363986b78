#pragma once

#include <cstdint>
#include <string>

class KoDbDatabase;
class KoDbObjectId;
class KoGePoint3d;
class KoGeVector3d;
class KoGiTextStyle;
class KoGiDrawable;
class KoGiWorldDraw;
class KoGiWorldGeometry;

namespace kodb {

struct CommandBufferData;

/// Replays the records as KoGiCommandBuffer::drawIt does, the replay transform taken into them once, but draws
/// the primitives of hidden layers as well: what takes recorded graphics apart wants every piece.
void replayAllRecords(CommandBufferData& data, KoGiWorldDraw& draw, KoDbDatabase* database);

/// Draws an entity into a recording draw as it is recorded for a proxy: its traits from setAttributes, then its
/// saveAs for the proxy save type, so that a class that saves differently from how it draws records that. The
/// drawable must be an entity. Defined with the entities.
void drawEntityForProxy(KoGiDrawable* entity, KoGiWorldDraw* draw);

/// Whether the document globals of the database being recorded ask that polylines recorded for formats before
/// version 24 leave their normals out. Defined with the globals.
bool dropsOldPolylineNormals(const KoDbDatabase* database);

/// The number of isolines (ISOLINES) of the database being recorded; that of a new drawing without one. Defined
/// with the header variables.
std::uint32_t recordedIsolines(const KoDbDatabase* database);

/// The place of a layer or linetype record in its table, as recorded graphics keep it; -1 for the null id or an
/// object that is no record of a table. Defined by the symbol tables.
std::int32_t recordedTableIndex(const KoDbObjectId& id);
/// The place of a layer record (or, without `layer`, a linetype record) in its table; -1 for any other id.
/// Defined by the symbol tables.
std::int32_t recordedTableIndexOf(const KoDbObjectId& id, bool layer);
/// The layer (or, without `layer`, the linetype) at a place of the database's table; null for none. Defined by
/// the symbol tables.
KoDbObjectId recordedTableId(std::int32_t index, bool layer, KoDbDatabase* database);

/// The layer (or linetype) of a name in the database's table; null for none. Defined by the symbol tables.
KoDbObjectId recordedTableIdNamed(const char16_t* name, bool layer, KoDbDatabase* database);
/// Whether a layer is frozen or off, so that what is drawn on it stays hidden. Defined by the symbol tables.
bool recordedLayerHidden(const KoDbObjectId& layer);

/// The values of a graphics text style as a recorded styled text keeps them.
struct RecordedTextStyle
{
    double textSize = 0.0;
    double xScale = 1.0;
    double obliquingAngle = 0.0;
    double trackingPercent = 1.0;
    bool backward = false;
    bool upsideDown = false;
    bool vertical = false;
    bool underlined = false;
    bool overlined = false;
    bool bold = false;
    bool italic = false;
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
    /// Empty for a style of shape fonts.
    std::u16string typeface;
    std::u16string fileName;
    std::u16string bigFontFileName;
};

/// The values of a graphics text style. Defined by the fonts.
RecordedTextStyle recordedTextStyle(const KoGiTextStyle& style);
/// Draws recorded text through the geometry with a graphics text style made of the values. A record of the
/// code-page kind names an outline font by its file (".ttf"), which the installed fonts turn back into the
/// face. Defined by the fonts.
bool drawRecordedText(KoGiWorldGeometry& geometry, const KoGePoint3d& position, const KoGeVector3d& normal,
                      const KoGeVector3d& direction, const char16_t* text, std::int32_t length, bool raw,
                      const RecordedTextStyle& style, bool fromCodePage);

} // namespace kodb
