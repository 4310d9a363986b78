/*
 * Carries optional attribute arrays for the vertices, faces and edges of a shell or mesh from the
 * code that draws to the code that reads them. The setters store just the address they are given
 * and the getters return that same address, so nothing is copied and later changes to an array
 * show through. No lengths are kept: the reader takes the counts from the primitive, and an array
 * that is too short is read past its end. A null pointer means the attribute is not given, and
 * setting null withdraws it.
 */
#pragma once

#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoCmEntityColor;
// An incomplete type is enough to store and return these pointers; indexing an id array needs the
// full definition, because the element size must be known.
class KoDbObjectId;
class KoGePoint3d;
class KoGeVector3d;

/// Per-vertex attributes of a shell or mesh. Each array, when set, has one entry per vertex; the arrays are the
/// caller's and must live while the primitive is drawn or recorded.
class KODB_API KoGiVertexData : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiVertexData);
    KoGiVertexData();

    /// The map channels of mapping coordinates; only channel 0 is kept.
    enum MapChannel : std::int32_t {
        // The enum has a fixed 32-bit underlying type, so a cast can validly produce other values,
        // such as 1, and the overloads below have to cope with them.
        kMapChannel0 = 0,
    };

    virtual void setNormals(const KoGeVector3d* normals) { mNormals = normals; }
    virtual const KoGeVector3d* normals() const { return mNormals; }
    // Independent of the normals: setting or clearing that array leaves the orientation alone, and
    // it stays kKoGiNoOrientation until set here.
    virtual void setOrientationFlag(KoGiOrientationType orientation) { mOrientation = orientation; }
    virtual KoGiOrientationType orientationFlag() const { return mOrientation; }
    virtual void setTrueColors(const KoCmEntityColor* colors) { mTrueColors = colors; }
    virtual const KoCmEntityColor* trueColors() const { return mTrueColors; }

    // Not virtual, unlike the setters above: a derived class that redeclares it only hides it, and
    // calls through KoGiVertexData still come here. Both overloads write the same pointer, so the
    // last call wins.
    void setMappingCoords(const KoGePoint3d* coordinates) { mMappingCoords = coordinates; }
    /// Sets the coordinates of channel 0; another channel changes nothing.
    void setMappingCoords(MapChannel channel, const KoGePoint3d* coordinates)
    {
        // Channel 0 replaces the pointer, even with null. Channel 1 leaves the earlier one in
        // place and reports nothing, and mappingCoords(1) then still returns the channel 0 array.
        if (channel == kMapChannel0)
            mMappingCoords = coordinates;
    }

    const KoGePoint3d* mappingCoords() const { return mMappingCoords; }
    /// The coordinates of channel 0, whatever the channel asked for.
    const KoGePoint3d* mappingCoords(MapChannel) const { return mMappingCoords; }

private:
    // Null until set, so a reader has to test each pointer before indexing it.
    const KoGeVector3d* mNormals = nullptr;
    KoGiOrientationType mOrientation = kKoGiNoOrientation;
    const KoCmEntityColor* mTrueColors = nullptr;
    const KoGePoint3d* mMappingCoords = nullptr;
};

/// Per-face attributes of a shell or mesh: one entry per face, each array optional.
class KODB_API KoGiFaceData : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiFaceData);
    KoGiFaceData();

    // Index colours and true colours are held side by side; setting one does not clear the other,
    // so which takes precedence is up to the reader.
    virtual void setColors(const std::uint16_t* colors) { mColors = colors; }
    virtual void setTrueColors(const KoCmEntityColor* colors) { mTrueColors = colors; }
    // The ids are taken and returned as non-const, so a const array cannot be passed and a reader
    // is able to write into the caller's array.
    virtual void setLayers(KoDbObjectId* layerIds) { mLayerIds = layerIds; }
    // Markers are 64 bits here, but recorded mesh and shell blocks keep the low 32 bits:
    // 4294967297 is recorded as 1.
    virtual void setSelectionMarkers(const std::int64_t* markers) { mSelectionMarkers = markers; }
    virtual void setNormals(const KoGeVector3d* normals) { mNormals = normals; }
    virtual void setVisibility(const std::uint8_t* visibility) { mVisibility = visibility; }
    virtual void setMaterials(KoDbObjectId* materialIds) { mMaterialIds = materialIds; }

    virtual const std::uint16_t* colors() const { return mColors; }
    virtual const KoCmEntityColor* trueColors() const { return mTrueColors; }
    virtual KoDbObjectId* layerIds() const { return mLayerIds; }
    virtual const std::int64_t* selectionMarkers() const { return mSelectionMarkers; }
    virtual const KoGeVector3d* normals() const { return mNormals; }
    /// KoGiVisibility values.
    virtual const std::uint8_t* visibility() const { return mVisibility; }
    virtual KoDbObjectId* materials() const { return mMaterialIds; }

private:
    // Private, so a derived class that overrides a setter has to call the base version; otherwise
    // the matching getter goes on returning the earlier pointer.
    const std::uint16_t* mColors = nullptr;
    const KoCmEntityColor* mTrueColors = nullptr;
    KoDbObjectId* mLayerIds = nullptr;
    const std::int64_t* mSelectionMarkers = nullptr;
    const KoGeVector3d* mNormals = nullptr;
    const std::uint8_t* mVisibility = nullptr;
    KoDbObjectId* mMaterialIds = nullptr;
};

/// Per-edge attributes of a shell or mesh: one entry per edge, each array optional.
class KODB_API KoGiEdgeData : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiEdgeData);
    KoGiEdgeData();

    virtual void setColors(const std::uint16_t* colors) { mColors = colors; }
    virtual void setTrueColors(const KoCmEntityColor* colors) { mTrueColors = colors; }
    virtual void setLayers(KoDbObjectId* layerIds) { mLayerIds = layerIds; }
    // Linetypes exist for edges only, while normals and materials have no counterpart here. The
    // array is read back through linetypeIds().
    virtual void setLineTypes(KoDbObjectId* linetypeIds) { mLinetypeIds = linetypeIds; }
    virtual void setSelectionMarkers(const std::int64_t* markers) { mSelectionMarkers = markers; }
    virtual void setVisibility(const std::uint8_t* visibility) { mVisibility = visibility; }

    virtual const std::uint16_t* colors() const { return mColors; }
    virtual const KoCmEntityColor* trueColors() const { return mTrueColors; }
    virtual KoDbObjectId* layerIds() const { return mLayerIds; }
    virtual KoDbObjectId* linetypeIds() const { return mLinetypeIds; }
    virtual const std::int64_t* selectionMarkers() const { return mSelectionMarkers; }
    virtual const std::uint8_t* visibility() const { return mVisibility; }

private:
    // Plain pointers that own nothing: destroying this object frees none of the arrays.
    const std::uint16_t* mColors = nullptr;
    const KoCmEntityColor* mTrueColors = nullptr;
    KoDbObjectId* mLayerIds = nullptr;
    KoDbObjectId* mLinetypeIds = nullptr;
    const std::int64_t* mSelectionMarkers = nullptr;
    const std::uint8_t* mVisibility = nullptr;
};
