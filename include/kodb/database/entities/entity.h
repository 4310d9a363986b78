#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/foundation/colors/transparency.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/platform/export.h>

#include <cstddef>
#include <new>

class KoDbExtents;
class KoDbGripData;
class KoDbImpEntity;
class KoGeFastTransform;
class KoGiMapper;
class KoGeMatrix3d;
class KoGePlane;
struct erstruc;

/// The base of every entity: an object with graphics, owned by a block table record (model space, paper space or
/// a block definition), that carries the common properties (layer, linetype, colour, transparency, line weight,
/// plot style, material, visibility, shadows) and draws itself into the graphics interface.
///
/// A new entity is open for write, with no layer, an unset colour (index 257) and null linetype, material and
/// plot-style ids; setDatabaseDefaults gives it the current values of a database.
///
/// The setters are virtual so that entities with sub-entities (polylines and their vertices) pass a change on
/// when doSubents is true. Each setter write-enables the entity and, when the database records undo, records the
/// old value as a partial-undo step that applyPartialUndo replays through the same setter. A refused value
/// leaves the property as it was.
///
/// An entity opened for write whose layer is locked is refused with eOnLockedLayer (see kodbOpenKoDbObject).
class KODB_API KoDbEntity : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbEntity);

public:
    ~KoDbEntity() override;

    /// Entities are made in large numbers: the public object comes from the small blocks of the heaps that
    /// implementation objects use, beside its implementation, rather than from the C++ heap. The form without
    /// exceptions answers null when memory runs out; a constructor that fails after it gives the block back all the
    /// same. New in storage of the caller's places the entity there. A class that needs more alignment than the
    /// small blocks give comes from the C++ heap, aligned as it asks.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* memory, std::size_t size, std::align_val_t alignment) noexcept;
    /// The form that a new-expression gives the memory back by when the constructor throws.
    static void operator delete(void* memory, std::align_val_t alignment) noexcept;
    static void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory, std::align_val_t alignment, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* storage) noexcept { return storage; }
    static void operator delete(void*, void*) noexcept {}

    /// The block table record that holds the entity; the null id outside one.
    KoDbObjectId blockId() const;

    // Colour

    /// The colour as the entity keeps it: by index (0 by block, 256 by layer, 257 not set) or a full colour.
    KoCmColor color() const;
    /// eInvalidIndex for a colour whose method is none, or an index colour above 256.
    virtual Tarn::ErrorStatus setColor(const KoCmColor& color, bool doSubents = true);
    /// The 9-bit colour index: the index, or the nearest index of a full colour.
    std::uint16_t colorIndex() const;
    /// eInvalidIndex above 256.
    virtual Tarn::ErrorStatus setColorIndex(std::uint16_t colorIndex, bool doSubents = true);
    /// The packed colour.
    KoCmEntityColor entityColor() const;

    KoCmTransparency transparency() const;
    /// Stores the transparency when it differs from the current one.
    virtual Tarn::ErrorStatus setTransparency(const KoCmTransparency& transparency, bool doSubents = true);

    // Layer, linetype, material, plot style

    /// The layer; the null id for a new entity before its properties are set.
    KoDbObjectId layerId() const;
    /// An equal non-null id changes nothing. The id must be a live object of the entity's database; an erased or
    /// null id passes only while the entity is undone.
    virtual Tarn::ErrorStatus setLayer(KoDbObjectId layerId, bool doSubents = true, bool allowHiddenLayer = false);

    /// The linetype: the explicit id, or the database's cached record of the by-layer, by-block and continuous
    /// modes (null while the database has none).
    KoDbObjectId linetypeId() const;
    /// Validated as for the layer.
    virtual Tarn::ErrorStatus setLinetype(KoDbObjectId linetypeId, bool doSubents = true);
    /// 1.0 unless set.
    double linetypeScale() const;
    /// eNegativeValueNotAllowed for a negative scale.
    virtual Tarn::ErrorStatus setLinetypeScale(double scale, bool doSubents = true);

    KoDbObjectId materialId() const;
    /// Validated as for the layer.
    virtual Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true);

    /// The entity's own material mapper, kept as extended data of "TARN_MATERIAL_MAPPER" (projection, tiling,
    /// automatic transform and the transform as four world positions, so that it follows the entity) and of
    /// "TARN_MATERIAL_MAPPER_2" (the u and v tiling). The identity mapper and eDeletedEntry when the entity has
    /// none; eInvalidZtxCode for data with too few items (the mapper keeps what was read).
    virtual Tarn::ErrorStatus getMaterialMapper(KoGiMapper& mapper) const;
    /// Stores the mapper in both applications' data, registering them in the entity's database; the identity
    /// mapper removes them. eNoDatabase outside a database; the first failure otherwise.
    virtual Tarn::ErrorStatus setMaterialMapper(const KoGiMapper& mapper, bool doSubents = true);

    /// The type of plot-style name, and its id for the type by id. In a database with colour-dependent plot
    /// styles (PSTYLEMODE 1) the type is by layer whatever is stored.
    KoDb::PlotStyleNameType getPlotStyleNameId(KoDbObjectId& id) const;
    /// Types 0 to 2 store their marker, type 3 the id. ePlotStyleInColorDependentMode in colour-dependent mode.
    virtual Tarn::ErrorStatus setPlotStyleName(KoDb::PlotStyleNameType type, KoDbObjectId id = KoDbObjectId::kNull,
                                               bool doSubents = true);

    // The names of the references, each a new copy that the caller frees with koutDelBuffer.

    /// The layer's name; the empty string when the layer cannot be opened.
    char16_t* layer() const;
    /// The linetype record's name; the empty string when it cannot be opened.
    char16_t* linetype() const;
    /// Null outside a database; "ByLayer", "ByBlock" and "Global" for the standard materials, else the material's
    /// name or the empty string.
    char16_t* material() const;
    /// Null outside a database. With colour-dependent plot styles, "ByLayer", "ByBlock" or the colour's own style
    /// name; with named ones "ByLayer", "ByBlock" or the name of the entry (the dictionary's default for mode 2).
    char16_t* plotStyleName() const;

    // Line weight, visibility, shadows

    KoDb::LineWeight lineWeight() const;
    /// eOutOfRange for a value that is no line weight; nothing is recorded then.
    virtual Tarn::ErrorStatus setLineWeight(KoDb::LineWeight weight, bool doSubents = true);

    KoDb::Visibility visibility() const;
    /// eOutOfRange for a value other than visible and invisible.
    virtual Tarn::ErrorStatus setVisibility(KoDb::Visibility visibility, bool doSubents = true);

    /// Bit 0 set: does not receive shadows; bit 1 set: does not cast them.
    std::uint8_t shadowFlags() const;
    void setShadowFlags(std::uint8_t flags);
    /// Whether the entity casts shadows; classes whose shadows come from their thickness ask for one as well.
    virtual bool castShadows() const;
    void setCastShadows(bool cast);
    /// Whether the entity receives shadows; classes whose shadows come from their thickness ask for one as well.
    virtual bool receiveShadows() const;
    void setReceiveShadows(bool receive);

    // Together

    /// Gives the properties that are not set yet (colour index 257, null layer, linetype and material, the
    /// unset plot style, linetype scale 1.0, line weight by layer) the current values of the database: the given
    /// one, else the entity's own, else the host's working database. Nothing happens without a database.
    void setDatabaseDefaults();
    void setDatabaseDefaults(KoDbDatabase* database);
    /// What a class adds to setDatabaseDefaults; nothing by default.
    virtual void subSetDatabaseDefaults(KoDbDatabase* database);

    /// Copies colour, layer, linetype, material, linetype scale, visibility, line weight, plot style and
    /// shadows (not the transparency) through this entity's setters. eInvalidInput for a null source.
    virtual Tarn::ErrorStatus setPropertiesFrom(const KoDbEntity* source, bool doSubents = true);

    /// Prints the class name and the common properties through the host's text output; classes add their own
    /// lines after calling it.
    virtual void list() const;

    // Filing and undo

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Replays one step of the entity's own properties; steps of other classes go to the object level.
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    // The legacy entity record of the old-release readers. Each class converts its own fields after its base's.

    /// Takes the common data of a record: extended data, colour, linetype scale, line weight, visibility, plot
    /// style and material. The entity is marked changed.
    virtual Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record);
    /// Fills the common data of a record: the kind (a class without an old kind of its own gives 26), the handle,
    /// colour, linetype scale, line weight, visibility, plot style, material and a copy of the extended data.
    virtual Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const;

    /// Entities are their own drawables.
    KoGiDrawable* drawable() override;
    /// The cache node that the host's graphics system keeps on the entity; the entity does not own it. Keeping a
    /// node takes a little room of the entity's own: throws std::bad_alloc when there is none.
    void setGsNode(KoGsNode* node) override;
    KoGsNode* gsNode() const override;

    /// The automation class identifier shared by every entity class that does not name its own.
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

    // Drawing. Classes draw in subWorldDraw and subViewportDraw; the entity wraps every draw in the host's entity
    // draw hook, which may substitute the draw or skip the entity's own drawing.

    /// The traits from the entity's properties and its thickness; kKoGiDrawableIsAnEntity, with
    /// kKoGiDrawableIsInvisible for an invisible entity.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;
    bool worldDraw(KoGiWorldDraw* draw) final;
    void viewportDraw(KoGiViewportDraw* draw) final;
    /// The entity's thickness for its traits; 0.0 for classes without one.
    virtual double drawnThickness() const;
    /// Draws the entity for saving: for a flat drawing, in its lightweight form or into the recorded graphics of a
    /// proxy. By default the entity draws through worldDraw whatever the type; a class that draws differently for
    /// one of them overrides it.
    virtual void saveAs(KoGiWorldDraw* draw, KoDb::SaveType saveType);

    // Geometry. What a class without geometry answers; classes override what they can do. Stretching is built on
    // grips and moving grips on transformBy, so a class that offers those gets the rest.

    /// The entity's coordinate system; the identity by default.
    virtual void getEcs(KoGeMatrix3d& ecs) const;
    /// eInvalidExtents by default.
    virtual Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const;
    /// Write-enables, then eNotApplicable by default.
    virtual Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);
    /// A transformed clone: eCannotScaleNonUniformly for a transform that is not a uniform scaling, eCopyFailed
    /// when the entity cannot be cloned, or the status of the clone's transformBy (the clone is then deleted).
    virtual Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const;
    /// The pieces the entity breaks into, which the caller owns; eNotApplicable by default.
    virtual Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const;
    /// The snap points of a mode of KoDb::OsnapMode; eNotImplementedYet by default.
    virtual Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                             const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                             const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                             KoArray<std::int32_t>& geometryIds) const;
    /// The snap points of an entity drawn through an insertion: by default, those of the form without the insertion
    /// matrix, with its status.
    virtual Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                             const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                             const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                             KoArray<std::int32_t>& geometryIds,
                                             const KoGeMatrix3d& insertionMat) const;
    /// The snap points with the view transform in its fast form; eNotImplementedYet by default.
    virtual Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                             const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                             const KoGeFastTransform& viewTransform, KoGePoint3dArray& snapPoints,
                                             KoArray<std::int32_t>& geometryIds) const;
    /// The same through an insertion: by default, the fast form without the insertion matrix, with its status.
    virtual Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                             const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                             const KoGeFastTransform& viewTransform, KoGePoint3dArray& snapPoints,
                                             KoArray<std::int32_t>& geometryIds,
                                             const KoGeFastTransform& insertionMat) const;
    /// The grip points with their snap modes and geometry ids; eNotImplementedYet by default.
    virtual Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                            KoArray<std::int32_t>& geometryIds) const;
    /// The grips as grip data, appended to the list; the entity keeps the application data until gripStatus.
    /// eNotImplementedYet by default.
    virtual Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                            const KoGeVector3d& viewDirection, std::int32_t flags) const;
    /// Moves the grips whose application data are given; eNotImplementedYet by default.
    virtual Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                               std::int32_t flags);
    /// The grip framework is done with the grips (1) or with their dimensions (2); the entity lets go of what it
    /// made for them. Nothing by default.
    virtual void gripStatus(std::int32_t status);
    /// Moves the grips of the indices by the offset; the default moves the whole entity.
    virtual Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset);
    /// The grip points, by default.
    virtual Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const;
    /// As moveGripPointsAt, by default.
    virtual Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset);
    /// Appends the points where this entity meets another. Classes that do not know the other class ask it with
    /// the roles exchanged; eNotImplementedYet by default.
    virtual Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                            std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const;
    /// The same, with both entities seen projected onto a plane; the points lie on this entity.
    virtual Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                            const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                            std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const;
    /// Where the twelve edges of the entity's extents box meet another entity, each point once: the intersection
    /// of entities that stand for their box. The box is never extended. The status of the extents or of an
    /// edge's intersection (other than eOutOfRange) is answered with the caller's points as they were.
    Tarn::ErrorStatus boundingBoxIntersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                               std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const;
    Tarn::ErrorStatus boundingBoxIntersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                               const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                               std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const;
    /// The plane the entity lies in and whether it is planar or linear; eNotApplicable by default.
    virtual Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const;
    /// Whether a drag draws a clone (true) and hides the entity itself (false), by default.
    virtual bool cloneMeForDragging();
    virtual bool hideMeForDragging() const;
    /// Told when a drag of the entity begins and ends. Nothing by default.
    virtual void dragStatus(KoDb::DragStat status);
    /// The transform that a compound entity (a block reference, for example) applies to its parts; the identity
    /// and eNotApplicable by default.
    virtual Tarn::ErrorStatus getCompoundObjectTransform(KoGeMatrix3d& transform) const;
    /// The coordinate system in which the grips of the application data are edited; eNotImplementedYet by
    /// default.
    virtual Tarn::ErrorStatus getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                               KoGeVector3d& xAxis) const;

    // Sub-entities. A path names the entity last among its ids; its sub-entity id names the part within it, with
    // an index that the class numbers (the edges of a polyline from 1, for example). A graphics marker is the
    // selection marker that the entity set while drawing the part. What a class without sub-entities answers:
    // eNotApplicable, and a path count of 0.

    /// Adds sub-entities to the entity (a modeler body, for example).
    virtual Tarn::ErrorStatus addSubentPaths(const KoArray<KoDbFullSubentPath>& paths);
    /// Removes the sub-entities of the paths from the entity.
    virtual Tarn::ErrorStatus deleteSubentPaths(const KoArray<KoDbFullSubentPath>& paths);
    /// The class id of the automation object that stands for the sub-entity.
    virtual Tarn::ErrorStatus getSubentClassId(const KoDbFullSubentPath& path, kodb::platform::Guid* classId) const;
    /// Transforms the sub-entities of the paths alone.
    virtual Tarn::ErrorStatus transformSubentPathsBy(const KoArray<KoDbFullSubentPath>& paths,
                                                     const KoGeMatrix3d& transform);
    /// Appends the grips of one sub-entity, as getGripPoints with grip data does for the whole entity.
    virtual Tarn::ErrorStatus getGripPointsAtSubentPath(const KoDbFullSubentPath& path, KoArray<KoDbGripData*>& grips,
                                                        double viewUnitSize, std::int32_t gripSize,
                                                        const KoGeVector3d& viewDirection, std::int32_t flags) const;
    /// Moves the grips of sub-entities whose application data are given.
    virtual Tarn::ErrorStatus moveGripPointsAtSubentPaths(const KoArray<KoDbFullSubentPath>& paths,
                                                          const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                          std::int32_t flags);
    /// The box of one sub-entity.
    virtual Tarn::ErrorStatus getSubentPathGeomExtents(const KoDbFullSubentPath& path, KoDbExtents& extents) const;
    /// The paths of the sub-entities of a kind that a graphics marker picks. paths is a new array of pathCount
    /// entries that the caller frees with delete[]; null with a count of 0 on failure. The inserts, when given,
    /// are the ids from the outermost entity down to this one, and lead every path.
    virtual Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                                       const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                                       std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                                       std::int32_t insertCount = 0,
                                                       const KoDbObjectId* inserts = nullptr) const;
    /// The same with the view transform in its fast form.
    virtual Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                                       const KoGePoint3d& pickPoint,
                                                       const KoGeFastTransform& viewTransform, std::int32_t& pathCount,
                                                       KoDbFullSubentPath*& paths, std::int32_t insertCount = 0,
                                                       const KoDbObjectId* inserts = nullptr) const;
    /// Appends the graphics markers with which the sub-entity of the path is drawn.
    virtual Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                       KoArray<std::int64_t>& markers) const;
    /// A new entity that stands for the sub-entity, which the caller owns; null by default.
    virtual KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const;
    /// Shows the entity, or the sub-entity of the path, highlighted through the host's internal services: the
    /// markers of the path with the path's ids when it names a sub-entity, the entity as a whole otherwise.
    /// eNotSupportedInZsfApi when the host has no internal services; the host's answer otherwise.
    virtual Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                        bool highlightAll = false) const;
    /// Takes the highlight away again, as highlight gives it.
    virtual Tarn::ErrorStatus unhighlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                          bool highlightAll = false) const;
    /// As gripStatus, for the grips of one sub-entity. Nothing by default.
    virtual void subentGripStatus(std::int32_t status, const KoDbFullSubentPath& path);

    // The linetype by its mode: an explicit linetype outside a database also counts by its record's name.

    virtual bool isLinetypeByLayer() const;
    virtual bool isLinetypeByBlock() const;
    virtual bool isLinetypeContinuous() const;
    /// The index for the graphics system: 32767 by layer, 0 continuous, 32766 by block, else the linetype's
    /// index in its table.
    virtual std::int32_t linetypeIndex() const;

    /// Sets or clears the graphics-modified mark; clearing a set mark tells the reactors of the change.
    void recordGraphicsModified(bool setModified = true);
    /// Tells the transient entity reactors that a drag clone of this entity is about to be deleted.
    void sendCloneToBeDeletedNotification(const KoDbEntity* clone);

protected:
    /// An entity with its own KoDbImpEntity.
    KoDbEntity();
    /// An entity whose class made its own implementation; the entity takes it over.
    explicit KoDbEntity(KoDbImpEntity* imp);

    /// Refuses a write open on a locked layer unless the open overrides the test.
    Tarn::ErrorStatus subOpen(KoDb::OpenMode mode) override;

    /// What the class draws; the defaults draw nothing (and need no viewport draw).
    virtual bool subWorldDraw(KoGiWorldDraw* draw);
    virtual void subViewportDraw(KoGiViewportDraw* draw);

    KoDbImpEntity* entityImp() const;
};

/// Closes an object of a database (its close status) or deletes one that is in none (eOk); null gives eOk.
KODB_API Tarn::ErrorStatus closeOrDelete(KoDbObject* object);
/// Sets the entity's layer (linetype) to the record of the name in the host's working drawing. The open's status
/// when the table cannot be opened, the lookup's when the name is not there, else the setter's; the table's
/// close status when all went well.
KODB_API Tarn::ErrorStatus setLayerByName(const char16_t* name, KoDbEntity* entity);
KODB_API Tarn::ErrorStatus setLinetypeByName(const char16_t* name, KoDbEntity* entity);

/// Gives an entity that goes into a block definition the layer "0" and the linetype "ByBlock" of a database: the
/// one given, else the entity's own, else the host's working database. eInvalidInput for a null entity or one of a
/// database that is not open for write, eNoDatabase without any database, or the first failing setter's status
/// (the layer may be set already when the linetype fails).
KODB_API Tarn::ErrorStatus kodbSetBlockContentProperties(KoDbEntity* entity, KoDbDatabase* database);
/// The same, with the database first.
KODB_API Tarn::ErrorStatus kodbSetBlockContentProperties(KoDbDatabase*& database, KoDbEntity* entity);

/// The material that an object's render finish of older drawings names: its "QVE_FINISH" extended data give the
/// handle of an object whose "QVE_MATERIAL" data give the name of a material of the drawing's material
/// dictionary. eNullObjectPointer, eNoDatabase, eNotApplicable when a link of that chain is missing, the open's
/// status, or the lookup's (eKeyNotFound for a name the dictionary lacks).
KODB_API Tarn::ErrorStatus materialFromLegacyFinish(KoDbObjectId& material, const KoDbObject* object);

/// The entity colour of an entity, as entityColor gives it: that of its colour object for a named colour.
KODB_API KoCmEntityColor kodbGetExtendedColor(const KoDbEntity& entity);

/// Regenerates an entity's graphics at once, through the host's override or the regenerator of its document's
/// graphics context; whether it was regenerated. False for null.
KODB_API bool kodbRegeneratePrivate(KoDbEntity* entity, bool flag, bool second);
/// Clears the entity's graphics-modified mark without telling anyone; null is ignored.
KODB_API void kodbClearGraphicsModified(KoDbEntity* entity);
/// Brings the dimensions that the entity's grips show up to date after the grips of the application data given
/// moved; entities whose grips show none ignore it. Null is ignored.
KODB_API void kodbUpdateDynamicDimensions(KoDbEntity* entity, const KoArray<void*>& appData);
/// Regenerates every dimension of the database through the dimension module, which is loaded first when its
/// service is not there. eOk, also when there is no such module and nothing was done.
KODB_API Tarn::ErrorStatus kodbUpdateAllDimensions(KoDbDatabase* database);
/// The two switches of a dynamic block reference's grip: whether the host's setting applies to it and whether a
/// move of it moves the whole reference. eNotThatKindOfClass for a null grip or one that is not such a grip.
/// Defined with the dynamic blocks.
KODB_API Tarn::ErrorStatus kodbDynamicBlockGripInfo(KoDbGripData* grip, bool& first, bool& second);

/// Appends to entities a copy of the entity under the transform; an entity that can only be transformed once
/// exploded gives a transformed copy of each piece (through every level of pieces), and the pieces are deleted.
/// The first failure is answered, and the array then holds no more than before. eNullEntityPointer for null.
KODB_API Tarn::ErrorStatus kodbGetTransformedEntities(const KoDbEntity* entity, const KoGeMatrix3d& transform,
                                                      KoArray<KoDbEntity*>& entities);
/// Sets the thickness of an arc, circle, 2D polyline, lightweight polyline, line, 2D solid or trace open for
/// write, answering its setter (a lightweight polyline always eOk). eInvalidInput for null, for an entity not
/// open for write and for any other class.
KODB_API Tarn::ErrorStatus kodbSetEntityThickness(KoDbEntity* entity, double thickness);
/// The angle of a world vector as the entity's own coordinate system sees it (the arbitrary-axis system of the
/// normal of its getEcs), in radians from -pi to pi.
KODB_API double vectorAngleInEcs(const KoDbEntity& entity, const KoGeVector3d& vector);
