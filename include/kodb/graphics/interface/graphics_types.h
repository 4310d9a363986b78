#pragma once

#include <cstdint>

/// The small enumerations that the drawing interfaces pass. Their values reach recorded graphics in drawing files.

/// How a closed primitive is filled.
enum KoGiFillType : std::uint32_t {
    kKoGiFillAlways = 1,
    kKoGiFillNever = 2,
};

/// How an arc is closed: not at all, by two radii to the centre, or by its chord.
enum KoGiArcType : std::uint32_t {
    kKoGiArcSimple = 0,
    kKoGiArcSector = 1,
    kKoGiArcChord = 2,
};

/// Why a drawable is being drawn.
enum KoGiRegenType : std::int32_t {
    kKoGiStandardDisplay = 2,
    kKoGiHideOrShadeCommand = 3,
    kKoGiRenderCommand = 4,
    kKoGiForExplode = 5,
    kKoGiSaveWorldDrawForProxy = 6,
};

/// What a deviation is asked for: the largest distance allowed between a curve and the segments that stand for
/// it, in model units, at a point.
enum KoGiDeviationType : std::int32_t {
    kKoGiMaxDevForCircle = 0,
    kKoGiMaxDevForCurve = 1,
    kKoGiMaxDevForBoundary = 2,
    kKoGiMaxDevForIsoline = 3,
    kKoGiMaxDevForFacet = 4,
};

/// The winding of a shell's or mesh's faces; -1 when none is given, which is the default of vertex data and is
/// not recorded.
enum KoGiOrientationType : std::int32_t {
    kKoGiNoOrientation = -1,
    kKoGiCounterClockwise = 0,
    kKoGiClockwise = 1,
};

/// Whether an edge is drawn: never, always, or only where it is a silhouette.
enum KoGiVisibility : std::uint8_t {
    kKoGiInvisible = 0,
    kKoGiVisible = 1,
    kKoGiSilhouette = 2,
};

/// How a transform pushed for an annotation keeps its size, place or orientation on the screen.
enum KoGiTransformBehavior : std::uint32_t {
    kKoGiWorldCoordinates = 0,
    kKoGiScreenCoordinates = 1,
    kKoGiDeviceCoordinates = 2,
};

/// How an entity's plot style is given: by layer, by block, the database's default, or by id.
enum KoGiPlotStyleNameType : std::uint32_t {
    kKoGiPlotStyleByLayer = 0,
    kKoGiPlotStyleByBlock = 1,
    kKoGiPlotStyleIsDictDefault = 2,
    kKoGiPlotStyleById = 3,
};

/// The attributes a drawable reports from setAttributes, as bits.
enum KoGiDrawableAttributes : std::uint32_t {
    kKoGiDrawableNone = 0,
    kKoGiDrawableIsAnEntity = 1,
    kKoGiDrawableUsesNesting = 2,
    kKoGiDrawableIsCompoundObject = 4,
    kKoGiDrawableViewIndependentViewportDraw = 8,
    kKoGiDrawableIsInvisible = 16,
    kKoGiDrawableHasAttributes = 32,
    kKoGiDrawableRegenTypeDependantGeometry = 64,
    kKoGiDrawableIsDimension = kKoGiDrawableIsAnEntity | kKoGiDrawableIsCompoundObject | 128,
    kKoGiDrawableRegenDraw = 256,
};
