#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// The preferences that a host shares with the library through its internal variable "prefs". The library's own
/// record, with these defaults, stands there until a host stores its own; callers read the record once per
/// process and keep its address.
struct KoDbHostPreferences
{
    /// Verify the check values of object records, object-map blocks and section headers when a drawing is read.
    /// On unless the host turns it off.
    bool checkCrcs = true;
    /// Diagnostic switches: kDumpHandles writes "handles.txt", kCheckSpatialTree checks the spatial index after a
    /// rebuild.
    std::uint16_t diagnostics = 0;
    static constexpr std::uint16_t kCheckSpatialTree = 0x0200;
    static constexpr std::uint16_t kDumpHandles = 0x1000;

    /// How external references load: 2 resolves them in the background.
    std::int16_t xrefLoadingMode = 0;
    /// Whether resolving external references reports on the command line.
    bool xrefMessages = false;
    /// Whether external references are filtered by layer when they load.
    std::int16_t xrefLayerFiltering = 0;
    /// How drawings and applications are loaded on demand: 2 reads referenced drawings through local copies.
    std::int16_t demandLoadMode = 3;
    /// The folder for those copies; empty for none.
    char16_t xrefCopyFolder[260] = {};

    /// The share of a drawing that may be wasted before a save writes it whole, in percent.
    std::int16_t incrementalSavePercent = 50;
    /// Whether a save keeps the file it replaces as a backup.
    std::int16_t makeBackup = 1;

    /// The number of processors that parallel work uses; 0 leaves it to the number of cores.
    std::int16_t processorCount = 0;

    /// The size of the records of spatial extents: 0, 1 or 2 for 48, 64 or 72 bytes.
    std::int16_t extentVariant = 0;

    /// The number of records up to which a walk of a symbol table that may sort by name does so.
    std::int32_t symbolSortLimit = 2000;

    /// The two switches of automatic annotation scaling.
    std::int16_t annotationAutoScale = 0;
    std::int16_t annotationAutoScaleVisibility = 0;
    /// Whether annotative objects are decomposed per scale.
    std::int16_t keepAnnotationRepresentations = 0;

    /// Grips: whether the blocks' own grips show inside references, the colour index of a hovered grip, whether
    /// the allowed values of a hot grip's parameter are drawn, and the authoring size factor.
    std::int16_t blockGripsInReferences = 0;
    std::int16_t hoverGripColor = 11;
    std::int16_t showParameterValueSets = 0;
    std::int16_t authoringSizeFactor = 1;
    /// The size of the grip glyphs of authoring entities, in eighths of their nominal size.
    std::int16_t authoringGripSize = 8;
    /// The colour of table grips: 0 by block, 256 by layer, 257 none, -255 to 255 and -32700 that colour index;
    /// any other code keeps the library's own colour.
    std::int16_t tableGripColor = 1000;
    /// Whether tables show their row and column indicators.
    bool tableIndicators = true;

    /// The fonts of parameter and authoring text, separated by ",".
    char16_t parameterFonts[64] = u"Arial";

    /// Whether the content of design-file, web-publishing and portable-document underlays can be snapped to.
    std::int16_t snapDgnContent = 1;
    std::int16_t snapZpfContent = 1;
    std::int16_t snapPdfContent = 1;
    /// Whether the node snap of text is off, and whether the corner snap of multiline text keeps every corner.
    bool textNodeSnapOff = false;
    bool allMTextCorners = false;
    /// Half the size of an object-snap marker, in pixels.
    std::int16_t osnapGlyphHalfSize = 5;
    /// How an offset closes the gaps at outer corners: 1 or 11 by an arc, 2 or 12 by a straight segment, any other
    /// value by prolonging the two pieces until they meet.
    std::int16_t offsetGapType = 0;
};

/// The library's own preferences record, the default value of "prefs".
KODB_API KoDbHostPreferences* getStaticPrefs();
/// The record that "prefs" holds now: the host's when it stored one, else the library's.
KODB_API KoDbHostPreferences* getPrefsVariable();
