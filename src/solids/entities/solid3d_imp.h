#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solids/entities/grip_support.h"
#include "solids/entities/object_ref.h"

#include <vector>

class KoDbLoftOptions;
class KoDbRevolveOptions;
class KoDbShEvaluateCallback;
class KoDbSweepOptions;
class KoDbShHistory;
class KoDbShHistoryNode;

namespace kodb {

/// Remembers, while a drawing is prepared for a format without the history's field, a history whose id goes into
/// its solid's round-trip sections, so that the history is given back to the solid when the preparation ends.
/// Defined with the decomposition of drawings for older formats.
void recordSolidHistoryPair(const KoDbObjectId& history, const KoDbObjectId& solid);

/// Whether a history may grow from first to first + second nodes: eOk within the modeler's limit, else the
/// message that tells so is printed and the answer is eModelerCountLimit.
Tarn::ErrorStatus checkModelerCountLimit(std::uint32_t first, std::uint32_t second);

} // namespace kodb

/// The state of a 3D solid beside its body: the id of its construction history, and what is shown highlighted.
/// A solid is always of modeler mode.
class KoDbImp3dSolid : public KoDbImpModelerGeometry
{
public:
    explicit KoDbImp3dSolid(KoDb3dSolid* owner);
    ~KoDbImp3dSolid() override;

    KoDb3dSolid* solid() const { return static_cast<KoDb3dSolid*>(publicObject()); }
    BODY* solidBody() const { return reinterpret_cast<BODY*>(entity()); }
    /// Whether the body is one the solid may hold: a closed volume of the modeler.
    static bool isSolidBody(const void* body);

    /// Gives the solid a body the modeler made for it: the modeler is told that the solid takes it over and
    /// settles it through the identity transform, then the public setBody takes it. Deletes the body and answers
    /// the failure when either refuses it.
    Tarn::ErrorStatus installBody(BODY* body);
    /// Takes a body that an edit made in place of the one held (the body may be the one held).
    void replaceBody(BODY* body);
    /// The solid's database, else the host's working one.
    KoDbDatabase* workingDatabase() const;

    /// The modeler's faces of the ids, in order. eInvalidInput when one names no face or none is given.
    Tarn::ErrorStatus facesOf(const KoArray<KoDbSubentId*>& ids, std::vector<FACE*>& faces) const;
    /// The modeler's edges of the ids; eInvalidInput when one names no edge or none is given.
    Tarn::ErrorStatus edgesOf(const KoArray<KoDbSubentId*>& ids, Darray& edges) const;
    /// What every face edit checks first: eOk with proceed false for an empty solid, eInvalidInput for a body
    /// that is not a solid.
    Tarn::ErrorStatus checkEditable(bool& proceed);
    /// After an edit changed the body in place: counts the change and, unless checks are off, checks the body.
    Tarn::ErrorStatus editDone();

    // The link to the construction history. The history records the modelling steps of a solid that records
    // them; any other change of the body ends the recording and purges the history.

    /// A primitive the history records: its kind and parameters, as the solid's creation took them.
    struct Primitive
    {
        enum Kind { kBox, kFrustum, kSphere, kTorus, kPyramid, kWedge } kind;
        double first = 0.0;
        double second = 0.0;
        double third = 0.0;
        double fourth = 0.0;
        std::int32_t sides = 0;
    };

    /// Opens the history, made first when asked; a history held by pointer is handed out as it is (and never
    /// closed). eNullObjectPointer without one, or for one that cannot be evaluated.
    Tarn::ErrorStatus openHistory(KoDb::OpenMode mode, KoDbShHistory*& history, bool create, bool openErased = false);
    /// Closes a history opened by openHistory when it is in a database.
    static void closeHistory(KoDbShHistory* history);
    Tarn::ErrorStatus createHistory();
    bool recordsHistory() const;
    Tarn::ErrorStatus setRecordHistory(bool record);
    bool showsHistory() const;
    Tarn::ErrorStatus setShowHistory(bool show);
    /// Whether the source shapes are drawn: by SHOWHIST, 1 leaving it to the history.
    bool historyShown() const;
    /// Whether the history holds at least two nodes.
    bool hasHistory() const;
    /// The history's id while the history can be evaluated (one that does not open counts as such), else the
    /// null id, as for a history held by pointer; always eOk.
    Tarn::ErrorStatus getHistoryId(KoDbObjectId& id) const;
    /// The id of the history's graph, or the failure of opening the history.
    Tarn::ErrorStatus getHistoryGraphId(KoDbObjectId& graphId) const;
    /// Whether the history can be evaluated; true when it does not open.
    bool isHistoryEvaluable() const;
    /// A copy of the solid takes copies of the persistent names that its history uses: the cloner hands the
    /// history the images of its ids. The failure of opening the history, else the status of closing it.
    Tarn::ErrorStatus clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner);
    /// The step ids and persistent sub-entity ids that the history uses, appended. eNotImplementedYet while the
    /// history is held by pointer (it names nothing of a drawing yet); else the failure of opening the history,
    /// or the status of closing it.
    Tarn::ErrorStatus collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds,
                                                  KoArray<std::uint32_t>& subentIds) const;
    /// The history node that a sub-entity of the class KoDbShHistoryNode names, opened in the mode; the caller
    /// closes it when it lives in a database. eNullObjectPointer without a history.
    Tarn::ErrorStatus getNodeAtSubentPath(const KoDbSubentId& id, KoDb::OpenMode mode, KoDbShHistoryNode*& node) const;
    /// The object id of that node; eNotInDatabase for a solid outside a database.
    Tarn::ErrorStatus historyNodeIdAt(const KoDbSubentId& id, KoDbObjectId& nodeId) const;
    /// The primitives drawn with the body, while the solid has a history; the array is left as it is otherwise.
    void getPrimitiveDrawArray(KoArray<std::int64_t>& indices) const;
    /// Whether the source shapes are drawn in a database, else the host's working one: SHOWHIST 2 always, 1 when
    /// the history's own flag is set.
    static bool historyShownIn(bool showHistory, const KoDbDatabase* database);
    /// The number of nodes of the history; 0 without one.
    std::uint32_t historyNodeCount() const;
    /// Whether a modelling operation records a step now: the solid records history, a database is at hand and
    /// its SOLIDHIST is not 3.
    bool recordsSteps() const;
    /// As recordsSteps, but a history that cannot be opened for want of memory is that failure, not "no".
    Tarn::ErrorStatus recordsSteps(bool& records) const;
    /// After a change of the body itself: recording off and the history purged.
    void dropHistoryRecording();
    Tarn::ErrorStatus purgeHistory();
    /// Erases the history (when in a database) and lets go of it.
    void deleteHistory();
    /// Evaluates the history again and installs its body, the recording kept.
    Tarn::ErrorStatus reevaluateHistory(bool checkProxies, KoDbShEvaluateCallback* callback);
    /// Moves the body and the history with it; a mirror flips the mirrored mark of the history's persistent names.
    /// A failure for want of memory changes neither.
    Tarn::ErrorStatus transformWithHistory(const KoGeMatrix3d& transform);
    /// Erases or unerases the history with the solid.
    Tarn::ErrorStatus eraseHistory(bool erasing);
    /// Sets the colour or material of the whole solid, and the colour or material it took goes to every node of its
    /// history, so that an evaluation gives it back; the history is left alone while undo restores the solid. A
    /// failure for want of memory changes neither.
    Tarn::ErrorStatus setColorWithHistory(const KoCmColor& color, bool doSubents);
    Tarn::ErrorStatus setMaterialWithHistory(KoDbObjectId material, bool doSubents);
    /// The lines of the listing that tell of the history; true when the history's one primitive is of a fixed
    /// shape (box, wedge, cylinder or cone, sphere, torus, pyramid) and listed its sizes, which stand for the box.
    bool listHistory() const;
    /// The history's source shapes, drawn with the body while it is shown.
    void drawHistory(KoGiWorldDraw* draw) const;
    Tarn::ErrorStatus recordPrimitive(const Primitive& primitive);
    Tarn::ErrorStatus recordBoolean(KoDb::BoolOperType operation, KoDb3dSolid* other);
    Tarn::ErrorStatus recordFillet(const KoArray<KoDbSubentId*>& edges, const KoGeDoubleArray& radii,
                                   const KoGeDoubleArray& startSetbacks, const KoGeDoubleArray& endSetbacks);
    Tarn::ErrorStatus recordChamfer(const KoArray<KoDbSubentId*>& edges, const KoDbSubentId& baseFace,
                                    double baseDistance, double otherDistance);
    /// The swept creations on the recorded road: the history starts again with the node, whose body is installed.
    /// An extrusion has no path and a direction, a sweep a path and no direction.
    Tarn::ErrorStatus recordSweep(const KoDbEntity* profile, const KoDbEntity* path, const KoGeVector3d& direction,
                                  KoDbSweepOptions& options);
    Tarn::ErrorStatus recordRevolve(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                    const KoGeVector3d& axisDirection, double revolveAngle, double startAngle,
                                    KoDbRevolveOptions& options);
    Tarn::ErrorStatus recordLoft(const KoArray<KoDbEntity*>& crossSections, const KoArray<KoDbEntity*>& guides,
                                 const KoDbEntity* path, KoDbLoftOptions& options);
    /// A colour or material given to a face (a colour to an edge too) on the recorded road: eNotApplicable while
    /// the history holds nothing, for the solid's own road to follow.
    Tarn::ErrorStatus recordSubentColor(const KoDbSubentId& id, const KoCmColor& color);
    Tarn::ErrorStatus recordSubentMaterial(const KoDbSubentId& id, const KoDbObjectId& material);
    Tarn::ErrorStatus recordSubentMaterialMapper(const KoDbSubentId& id, const KoGiMapper& mapper);
    /// The mapper that the history gives a face of a primitive (a complex index); eInvalidInput for other ids.
    Tarn::ErrorStatus historySubentMaterialMapper(const KoDbSubentId& id, KoGiMapper& mapper) const;
    /// The colour or material that the history gives a history node (type 5) or a part of a primitive (a complex
    /// index), with the status of asking; false, with nothing asked, for the parts of the solid's own body.
    bool historySubentColor(const KoDbSubentId& id, KoCmColor& color, Tarn::ErrorStatus& status) const;
    bool historySubentMaterial(const KoDbSubentId& id, KoDbObjectId& material, Tarn::ErrorStatus& status) const;
    /// The extents of the body of the history node at a primitive index.
    Tarn::ErrorStatus historyNodeExtents(std::int32_t primitiveIndex, KoDbExtents& extents) const;
    /// Formats that cannot hold the history's id keep it, with the solid's handle, in the solid's round-trip
    /// sections: written when the solid is saved in such a format, taken back when it is read from one.
    void zsfRoundTripOut(KoDb::KoDbZsfVersion version);
    /// eOk when the sections decided about the history (taken, or left as another solid's), eNotHandled when
    /// there were none for this version. Without the full modeler the sections wait, marked, for a later read.
    Tarn::ErrorStatus readHistoryRoundTrip(std::int32_t version);
    /// The same check for a solid read from an exchange file of the version, once the read is complete; eOk
    /// whatever the sections said.
    Tarn::ErrorStatus ztxRoundTripIn(std::int32_t version);
    /// Installs a body that the history handed out, without ending the recording.
    Tarn::ErrorStatus installHistoryBody(BODY* body);

    /// A solid read from an exchange file of a format without the history's field waits for the end of the read,
    /// when its round-trip sections have been read too.
    void deferHistoryRoundTrip(std::int32_t version);
    /// A solid read with a history waits until the read is complete, when its history is evaluated again: in the
    /// list of its database by id, or (read from an exchange file before it has its id) in the list of the
    /// host's working database by itself.
    void deferHistoryEvaluation();
    /// A solid that goes leaves the lists of deferred evaluation.
    void forgetDeferredEvaluation();
    /// What the deferred evaluation does first: a history of a stored body alone is let go.
    Tarn::ErrorStatus tidyHistoryBeforeEvaluation();

    /// A history held by pointer goes into the database with the solid.
    void attachToStub(KoDbStub* stub, bool newObject) override;

    /// The construction history, by id in a database, else by pointer.
    KoDbObjectRef history;
    /// The format of an exchange file read whose round-trip sections are still to be looked at once the read is
    /// complete; -1 for none.
    std::int32_t historyRoundTripVersion = -1;
    /// Set while a body from the history is installed, which keeps the recording.
    bool installingFromHistory = false;
    /// The records of the grips the solid handed out: its own grip and those of its faces, edges and vertices.
    kodb::GripDataList grips;

    /// The sub-entities shown highlighted now.
    const KoArray<KoDbSubentId>& highlightedSubentities() const { return highlighted; }
    /// The primitive indexes of the history whose source shapes are drawn because something of them is
    /// highlighted; the flag is set while there are any. Neither is filed.
    KoArray<std::int64_t> shownPrimitives;
    bool historyHighlight = false;
    KoArray<KoDbSubentId> highlighted;
};
