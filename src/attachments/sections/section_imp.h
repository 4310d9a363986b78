#pragma once

#include <kodb/attachments/sections/section.h>
#include <kodb/attachments/sections/section_manager.h>
#include <kodb/attachments/sections/section_settings.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/entities/entity_imp.h"
#include "database/objects/object_imp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class KoDbDatabase;
class KoDbImpObject;
class KoGePlane;

/// A reference to a database object by id or, before the object joins a database, by pointer. Opening it hands
/// back a held pointer as it is (nothing is opened), else opens the object by id.
class KoDbIdOrObject
{
public:
    KoDbIdOrObject() = default;
    explicit KoDbIdOrObject(KoDbObject* object) : mObject(object) {}
    explicit KoDbIdOrObject(const KoDbObjectId& id) : mId(id) {}

    KoDbObjectId id() const { return mId; }
    KoDbObject* object() const { return mObject; }
    bool isEmpty() const { return mId.isNull() && !mObject; }
    bool owned() const { return mOwned; }
    void setOwned(bool owned) { mOwned = owned; }
    /// The object's id, whether held by id or by pointer to an object in a database.
    KoDbObjectId effectiveId() const;
    /// Both empty, equal ids, equal pointers, or the id of one the id of the other's object.
    bool denotes(const KoDbIdOrObject& other) const;
    /// eNullObjectId for an empty reference. The caller closes what was opened by id (opened tells which).
    Tarn::ErrorStatus open(KoDbObject*& object, KoDb::OpenMode mode, bool& opened) const;
    /// Clears the id and lets go of an owned object: deleted when it has no id, closed when it has one.
    void release();

private:
    KoDbObjectId mId;
    KoDbObject* mObject = nullptr;
    bool mOwned = false;
};

/// One geometry record of a section type.
struct SectionGeometrySettings
{
    std::int32_t sectionType = 0;
    std::int32_t geometry = 0;
    std::uint32_t flags = 0;
    KoCmColor color;
    KoString layer;
    KoString linetype;
    double linetypeScale = 1.0;
    KoString plotStyleName;
    std::int32_t lineWeight = -1;
    std::int32_t faceTransparency = 0;
    std::int32_t edgeTransparency = 0;
    std::int32_t hatchPatternType = 0;
    KoString hatchPatternName;
    double hatchAngle = 0.0;
    double hatchScale = 1.0;
    double hatchSpacing = 1.0;

    enum Flag : std::uint32_t {
        kVisible = 1,
        kHiddenLines = 2,
        kHatchVisible = 4,
        kDivisionLines = 8,
    };

    SectionGeometrySettings();
    SectionGeometrySettings(std::int32_t type, std::int32_t kind);
    /// The defaults of the record's own pair again.
    void reset();
};

/// Fills a record with the defaults of a section type and geometry kind (the blank values for a pair without
/// defaults), then stores the pair. Always 0.
std::int32_t fillSectionGeometryDefaults(SectionGeometrySettings& record, std::int32_t type, std::int32_t kind);

/// The records of one section type.
struct SectionTypeSettings
{
    std::int32_t sectionType = 0;
    std::uint32_t generationOptions = 17;
    std::vector<KoDbObjectId> sourceObjects;
    KoDbObjectId destinationBlock;
    KoString destinationFile;
    std::map<std::int32_t, std::unique_ptr<SectionGeometrySettings>> geometries;
};

namespace kodb {

// The binary form of a geometry record, shared by the settings object's filing.
void writeSectionGeometrySettings(const SectionGeometrySettings& record, KoDbZsfFiler* filer);
void readSectionGeometrySettings(SectionGeometrySettings& record, KoDbZsfFiler* filer);

/// Keeps in the list the solids, surfaces, bodies, regions and block references (and ids that cannot be opened);
/// answers how many went.
int filterSectionSources(std::vector<KoDbObjectId>& ids);

/// The live-section visual style of the name in the database: made (type 10, internal) when missing and create is
/// set, its opacities set from transparencies in 0 to 100 (others leave an opacity alone) when create is set.
KoDbObjectId getOrCreateSectionVisualStyle(KoDbDatabase* database, const char16_t* name, std::int32_t faceTransparency,
                                           std::int32_t edgeTransparency, bool create);
/// The section's own visual style ("KoSection" and the handle), made when missing and create is set.
KoDbObjectId getSectionVisualStyle(const KoDbSection& section, bool create);
/// Configures the style of the id again from the section's indicator transparency.
Tarn::ErrorStatus updateSectionVisualStyle(const KoDbSection& section, const KoDbObjectId& styleId);

/// The section manager of an object's database, opened in the mode and made when the database has none;
/// eNotInDatabase, with a null manager, for an object outside a database.
Tarn::ErrorStatus getObjectSectionManager(const KoDbImpObject* object, KoDbSectionManager*& manager,
                                          KoDb::OpenMode mode);

/// The section's database, else the host's working database.
KoDbDatabase* sectionDatabaseOf(const KoDbObject& object);

} // namespace kodb

/// The state of a settings object.
class KoDbImpSectionSettings : public KoDbImpObject
{
public:
    explicit KoDbImpSectionSettings(KoDbSectionSettings* owner) : KoDbImpObject(owner) {}

    static KoDbImpSectionSettings* of(const KoDbSectionSettings* settings)
    {
        return static_cast<KoDbImpSectionSettings*>(settings->imp());
    }

    const SectionTypeSettings* typeRecord(std::int32_t type) const;
    const SectionGeometrySettings* geometryRecord(std::int32_t type, std::int32_t geometry) const;
    /// The record, made when missing; null for a type other than 1, 2 or 4.
    SectionTypeSettings* fetchOrCreateType(std::int32_t type);
    SectionGeometrySettings* fetchOrCreateGeometry(std::int32_t type, std::int32_t geometry);
    void resetType(SectionTypeSettings& record);

    std::int32_t currentType = KoDbSectionSettings::kType2d;
    std::map<std::int32_t, std::unique_ptr<SectionTypeSettings>> types;
};

/// The state of a section plane.
class KoDbImpSection : public KoDbImpEntity
{
public:
    explicit KoDbImpSection(KoDbSection* section);
    ~KoDbImpSection() override;

    static KoDbImpSection* of(const KoDbSection* section) { return static_cast<KoDbImpSection*>(section->imp()); }
    KoDbSection* section() const { return static_cast<KoDbSection*>(publicObject()); }

    enum Flag : std::uint32_t {
        kLive = 1,
        kTransient = 2,
        kViewAlongNormal = 4,
    };
    /// A grip the section hands out: its kind, index and vertex index.
    struct GripRecord
    {
        std::int32_t kind;
        std::int32_t index;
        std::int32_t vertexIndex;
    };
    struct MarkerRange
    {
        std::int32_t key = 0;
        std::int64_t first = 0;
        std::int64_t last = 0;
    };

    void attachToStub(KoDbStub* stub, bool newObject) override;

    bool isClosed() const { return state != KoDbSection::kStatePlane; }
    int count() const { return static_cast<int>(vertices.size()); }
    int sectionLineCount() const;
    int sectionLineSegmentCount() const;
    int segmentCount() const;
    bool hasEnoughVertices() const;
    KoGeVector3d firstSegmentDirection() const;
    KoGeVector3d normal() const;
    KoGeVector3d viewingDirection() const;
    KoGeVector3d segmentDirection(int segment) const;
    KoGeVector3d segmentNormal(int segment) const;
    KoGePoint3d segmentEnd(int segment) const;
    double width() const;
    double depth() const;
    /// The section-line points, or the back-line points (vertices or saved), of a sub-item mask, moved up or down
    /// as the mask's row says; the back line alone closed through the section line when close is set.
    std::vector<KoGePoint3d> subItemPoints(std::int32_t mask, bool close) const;
    std::vector<KoGePoint3d> backLinePoints() const;

    // The vertex rules.
    bool fixBackwardSegments(int first, int last);
    bool validateVertices() const;
    void mergeParallelSegments();
    void computeDefaultBackLine(KoGePoint3d& behindLast, KoGePoint3d& behindFirst);
    void enterClosedState();
    void detachBackLine();

    // Editing.
    Tarn::ErrorStatus moveVertex(int index, const KoGeVector3d& offset, bool merge);
    Tarn::ErrorStatus moveSegment(int segment, const KoGeVector3d& offset);
    Tarn::ErrorStatus flipViewingDirection();
    /// The state menu of the kind-6 grip: one item for each state, the current one checked. The section is
    /// remembered for the command that the menu hands back; eNotImplementedYet when it cannot be opened for write.
    static Tarn::ErrorStatus buildGripMenu(KoDbGripData* grip, const KoDbObjectId& entityId,
                                           std::vector<KoDbGripMenuItem>& menu, KoDbGripMenuCommandFunc& command);
    /// Sets the state that the menu command names (plane, boundary or volume); other commands change nothing.
    void setStateFromMenu(std::int32_t commandId);
    void setLiveFlag(bool live);

    std::int32_t state = KoDbSection::kStatePlane;
    std::uint32_t flags = kViewAlongNormal;
    KoString name;
    KoGeVector3d verticalDirection;
    double topHeight = 5.0;
    double bottomHeight = 5.0;
    std::int32_t indicatorTransparency = 70;
    KoCmColor indicatorFillColor;
    std::vector<KoGePoint3d> vertices;
    std::vector<KoGePoint3d> savedBackLine;
    KoDbIdOrObject settings;
    mutable std::vector<std::unique_ptr<GripRecord>> grips;
    mutable MarkerRange markers[2];
};

/// The state of a section manager.
class KoDbImpSectionManager : public KoDbImpObject
{
public:
    explicit KoDbImpSectionManager(KoDbSectionManager* owner) : KoDbImpObject(owner) {}

    static KoDbImpSectionManager* of(const KoDbSectionManager* manager)
    {
        return static_cast<KoDbImpSectionManager*>(manager->imp());
    }
    KoDbSectionManager* manager() const { return static_cast<KoDbSectionManager*>(publicObject()); }

    static bool isErased(const KoDbIdOrObject& entry);
    /// The listed, not erased entry that denotes the section; null without one.
    const KoDbIdOrObject* entryOf(const KoDbSection* section) const;
    bool hasSection(const KoDbSection* section) const { return entryOf(section) != nullptr; }
    /// Whether a listed, not erased section other than except bears the name, case ignored.
    bool hasSection(const char16_t* name, const KoDbSection* except) const;
    Tarn::ErrorStatus findSectionByName(const char16_t* name, const KoDbIdOrObject*& entry) const;
    Tarn::ErrorStatus findLiveSection(KoDbObjectId& id) const;
    Tarn::ErrorStatus makeUniqueName(const char16_t* base, char16_t*& name, const KoDbSection* except) const;
    Tarn::ErrorStatus addSection(KoDbSection* section, const char16_t* name, bool makeUnique, bool add);
    Tarn::ErrorStatus registerSection(KoDbSection* section);
    Tarn::ErrorStatus removeSection(const KoDbSection* section);
    Tarn::ErrorStatus setLiveSection(KoDbSection* section, bool on);
    void setNeedsRebuild(bool rebuild);

    std::vector<KoDbIdOrObject> sections;
    bool needsRebuild = true;
};

class KoDbImpSectionManagerIterator
{
public:
    KoDbImpSectionManagerIterator(KoDbSectionManagerIterator* owner, const std::vector<KoDbIdOrObject>* list)
        : owner(owner), list(list)
    {}
    void skipErased();

    KoDbSectionManagerIterator* owner;
    const std::vector<KoDbIdOrObject>* list;
    std::size_t position = 0;
};
