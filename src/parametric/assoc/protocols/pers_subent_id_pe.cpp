// The base of the persistent sub-entity protocol: what an entity class that does not say otherwise answers.

#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_id_pe.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_CONS_DEFINE_MEMBERS(KoDbAssocPersSubentIdPE, KoRxObject)

KoDbAssocPersSubentIdPE::~KoDbAssocPersSubentIdPE() = default;

KoDbAssocPersSubentId* KoDbAssocPersSubentIdPE::createNewPersSubent(KoDbEntity*, const KoDbSubentId& subentId)
{
    return new KoDbAssocSimplePersSubentId(subentId);
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::mirrorPersSubent(const KoDbEntity*, KoDbAssocPersSubentId&)
{
    return Tarn::eOk;
}

bool KoDbAssocPersSubentIdPE::isRigidSet(const KoDbEntity*)
{
    return false;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::getAllSubentities(const KoDbEntity*, KoDb::SubentType,
                                                             KoArray<KoDbSubentId>&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::getEdgeVertexSubentities(const KoDbEntity*, const KoDbSubentId&,
                                                                    KoDbSubentId&, KoDbSubentId&,
                                                                    KoArray<KoDbSubentId>&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::getSplineEdgeVertexSubentities(const KoDbEntity*, const KoDbSubentId&,
                                                                          KoDbSubentId&, KoDbSubentId&,
                                                                          KoArray<KoDbSubentId>&,
                                                                          KoArray<KoDbSubentId>&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::getVertexSubentityGeometry(const KoDbEntity*, const KoDbSubentId&,
                                                                      KoGePoint3d&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::getEdgeSubentityGeometry(const KoDbEntity*, const KoDbSubentId&,
                                                                    KoGeCurve3d*&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::getFaceSubentityGeometry(const KoDbEntity*, const KoDbSubentId&,
                                                                    KoGeSurface*&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::setVertexSubentityGeometry(KoDbEntity*, const KoDbSubentId&,
                                                                      const KoGePoint3d&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity*, const KoDbSubentId&,
                                                                    const KoGeCurve3d*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::setFaceSubentityGeometry(KoDbEntity*, const KoDbSubentId&,
                                                                    const KoGeSurface*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::setSubentityGeometry(KoDbEntity*, const KoDbSubentId&, const KoDbEntity*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::getSubentTransFromStretchPoints(const KoDbEntity*, const KoArray<int>&,
                                                                           const KoGeVector3d&,
                                                                           KoArray<KoDbAssocSubentTransInfo>&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity*, const KoArray<void*>&,
                                                                        const KoGeVector3d&,
                                                                        KoArray<KoDbAssocSubentTransInfo>&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity*, const KoArray<int>&,
                                                                        const KoGeVector3d&,
                                                                        KoArray<KoDbAssocSubentTransInfo>&)
{
    return Tarn::eNotImplementedYet;
}
