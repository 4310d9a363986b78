#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbAuditInfo;
class KoDbDatabase;
class KoDbImpPersSubentManager;

/// The persistent names of a drawing's faces, edges and vertices: one object per drawing, in the named-objects
/// dictionary under "TARN_PERSUBENTMGR". Solid histories take step ids from it and name the parts of their bodies
/// by them, so that another object can keep referring to a face after the body was made again.
///
/// It works only while the host runs the full modeler; otherwise no manager is made and a stored one stays a
/// proxy. Each change is one undo record. Operations whose condition on the status fails do nothing and give
/// kNullId where they give an id.
class KODB_API KoDbPersSubentManager : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbPersSubentManager);

public:
    /// The id of no step and no persistent sub-entity.
    static constexpr std::uint32_t kNullId = 0;

    /// 0: naming off; 1: existing names are re-evaluated, none made, deleted or cloned; 2: everything on.
    enum Status : std::uint32_t { kStatusOff = 0, kStatusReevaluateOnly = 1, kStatusOn = 2 };

    /// Carries the names that objects being cloned use from one drawing's manager to another's (or within one).
    class KODB_API KoCloner
    {
    public:
        KoCloner(KoDbPersSubentManager* source, KoDbPersSubentManager* destination);
        virtual ~KoCloner();
        KoCloner(const KoCloner&) = delete;
        KoCloner& operator=(const KoCloner&) = delete;

        virtual void setNotClonedIdHandling(std::uint32_t handling, bool keep);
        /// The id of the copy, or the id unchanged while the destination's status is not 2.
        virtual std::uint32_t cloneStep(std::uint32_t id, const KoDbObjectId& objectId);
        virtual std::uint32_t clonePersSubent(std::uint32_t id, const KoDbObjectId& objectId);
        /// Gives the faces and edges of a cloned body the names that the copies of the cloned steps make in place
        /// of those the steps made, so that the copy's history finds them again; while the destination's status is
        /// 2 only. Cloning the book renames its copied persistent sub-entities alike.
        virtual void remapStepIdsInClonedBody(BODY* body);
        virtual void performCloning();
        /// The copy of an id cloned, or the id itself.
        std::uint32_t mapped(std::uint32_t id) const;
        /// The steps whose names the renaming of cloned bodies looks for: those of the history whose bodies are
        /// renamed next, which alone can have named their parts. Empty, as at first, for every step cloned. It
        /// also forgets the bodies given to `addBodyRenamingSources`.
        void setBodyRenamingSteps(const KoArray<std::uint32_t>& steps);
        /// Takes the names of a body of the history whose bodies are renamed next, before any is renamed: a name
        /// made from another (an edge a Boolean made from a face, the round of that edge) is traced to its step
        /// through them. The copies of these names are kept for the persistent sub-entities that `performCloning`
        /// renames afterwards.
        void addBodyRenamingSources(BODY* body);
        /// Takes the persistent sub-entities of the history whose bodies are renamed next: their names are renamed
        /// with the bodies', through the same sources, and their copies take them in `performCloning`.
        void addBodyRenamingSubents(const KoArray<std::uint32_t>& ids);

    private:
        class KoImpCloner;
        std::unique_ptr<KoImpCloner> mImp;
    };

    KoDbPersSubentManager();
    ~KoDbPersSubentManager() override;

    virtual Status status() const;
    virtual void setStatus(Status status);
    /// A new step id; kNullId unless the status is 2.
    virtual std::uint32_t createNewStep();
    /// A persistent id for a face, edge or vertex of a body, named by the modeler; kNullId unless the status is 2
    /// or when the part carries no name.
    virtual std::uint32_t createNewPersSubent(const BODY* body, const ENTITY* subentity);
    virtual void deleteStep(std::uint32_t id);
    virtual void deletePersSubent(std::uint32_t id);
    /// The parts of a body that a persistent id names, in the body's order.
    virtual void getEntitiesFromPersSubentId(std::uint32_t id, const BODY* body, KoArray<ENTITY*>& entities) const;
    /// The steps that named a face or edge (or a piece it was split from) and those of the persistent ids that name
    /// it, each once; the first alone without all. A part that an operation made from another, as the round of an
    /// edge, is named from its source and carries no step.
    virtual void getStepIdsFromEntity(const ENTITY* entity, bool all, KoArray<std::uint32_t>& steps) const;
    /// The faces and edges of a body that a step named, then those its persistent ids name; the first alone without
    /// all.
    virtual void findEntitiesWithStepId(const BODY* body, std::uint32_t step, bool all,
                                        KoArray<ENTITY*>& entities) const;
    /// The faces and edges of a body that an operation made from the parts that persistent ids name, as the rounds
    /// of a fillet's edges, each once in the body's order.
    void findEntitiesMadeFrom(const BODY* body, const KoArray<std::uint32_t>& ids, KoArray<ENTITY*>& entities) const;
    /// The parts of another body that carry the name of a part.
    virtual void findEntitiesInOtherBody(const ENTITY* entity, const BODY* body, KoArray<ENTITY*>& entities) const;
    /// Gives the parts of a body that carry no name names made from a step, so that the same body made again by
    /// the same step gets the same names.
    virtual void convertToPrimitive(BODY* body, std::uint32_t step);
    virtual void reevaluatePrimitive(std::uint32_t step, BODY* body);
    virtual void reevaluateBlend(std::uint32_t step, BODY* before, BODY* after);
    virtual void reevaluateTweak(std::uint32_t step, BODY* body);
    /// The edges of a profile's wire, in the wire's order, each with whether it runs against the wire (never: the
    /// modeler's wire edges run with it). Both arrays are emptied first.
    virtual void getProfileEdgesFromProfileBody(const BODY* wire, KoArray<EDGE*>& edges, KoArray<bool>& flags) const;
    /// Name the parts of a body that profiles made, for the step: an extrusion, a revolve (a full turn has no end
    /// faces), a sweep (open when it has neither cap face) and a loft through cross sections. The naming gives
    /// names from the step in the modeler's order of the body's parts, as for a primitive, so a body made again
    /// from the same profile gets the same names; the profile edges do not steer them.
    virtual void reevaluateExtrude(std::uint32_t step, BODY* body, const KoArray<EDGE*>& edges);
    virtual void reevaluateRevolve(std::uint32_t step, BODY* body, bool fullTurn, const KoArray<EDGE*>& edges);
    virtual void reevaluateSweep(std::uint32_t step, BODY* body, bool open, FACE* startCap, FACE* endCap,
                                 const KoArray<EDGE*>& edges, const KoArray<bool>& flags);
    virtual void reevaluateLoft(std::uint32_t step, BODY* body, bool closed, bool ruled,
                                const std::vector<KoArray<EDGE*>>& edges);
    /// Flips the mirrored mark of each object that the ids name.
    virtual void mirror(const KoArray<std::uint32_t>& ids);
    virtual bool doesBodyHavePersSubentNamingData(const BODY* body) const;
    virtual void removePersSubentNamingDataFromBody(BODY* body);

    /// Audit checks, which repair nothing: eOk for a step (a persistent sub-entity) that the book holds as one
    /// and whose step, for a sub-entity, is there; otherwise one error is counted as found and the answer is
    /// eUnrecoverableErrors while the audit fixes errors, eLeftErrorsUnfixed when it does not.
    /// A body is sound for naming when the modeler finds it valid; a null or foreign body is not.
    Tarn::ErrorStatus auditBody(const BODY* body, KoDbAuditInfo* info) const;
    Tarn::ErrorStatus auditStep(std::uint32_t id, KoDbAuditInfo* info) const;
    Tarn::ErrorStatus auditPersSubent(std::uint32_t id, KoDbAuditInfo* info) const;

    /// Prints the steps and persistent sub-entities through the host's text output.
    void dump() const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
};

/// The manager of a database, opened in a mode; with create, made and added to the named-objects dictionary when
/// missing. Null when the host does not run the full modeler, for a null database, or when anything fails. The
/// caller closes it.
KODB_API KoDbPersSubentManager* kodbGetPersSubentManager(KoDbDatabase* database, KoDb::OpenMode mode, bool create);
/// The manager of an object's database (the host's working database for an object outside one), made when
/// missing. eNullObjectPointer when there is none.
KODB_API Tarn::ErrorStatus kodbGetPersSubentManagerOf(const KoDbObject* object, KoDb::OpenMode mode,
                                                      KoDbPersSubentManager*& manager);
/// Removes the modeler's names from a solid body when its database (the host's working one for null) has a
/// manager. Nothing is reported.
KODB_API void removePersSubentNamingFromSolidBody(BODY* body, KoDbDatabase* database);
