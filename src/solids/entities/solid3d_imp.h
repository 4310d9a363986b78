#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/solids/entities/solid3d.h>

#include "entities/modeler_base/modeler_geometry_imp.h"

#include <vector>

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

    /// Gives the solid a body the modeler made for it: the body is first passed through the identity transform,
    /// which the modeler uses to settle it, then taken through the public setBody. Deletes the body and answers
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

    /// The id of the construction history; null while the solid has none.
    KoDbObjectId historyId;
};
