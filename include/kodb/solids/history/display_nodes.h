#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/history/history_node.h>

#include <cstdint>
#include <memory>

class KoDbDatabase;
class KoGiMapper;
class KoDbShSubents;

// The nodes that give one face or edge of the operand's body its own colour or material. Each has one operand
// and names its sub-entity by a persistent id of the drawing's persistent sub-entity manager; every evaluation
// takes the operand's body, finds the sub-entity again by that id and stamps the value on it. An operand without
// a body, or a sub-entity the body no longer has, is told to the evaluation (eNoEvaluatedBody, eNoBlendEntities)
// and leaves the node with the operand's body as it is.

/// The colour of a face (with its edges when asked) or of an edge.
class KODB_API KoDbShSubentColor : public KoDbShHistoryNode
{
    KORX_DECLARE_MEMBERS(KoDbShSubentColor);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShSubentColor();
    ~KoDbShSubentColor() override;

    /// The persistent name of the part coloured, whether its edges take the colour too, and the node whose body
    /// it colours (0 before one is connected).
    std::uint32_t persSubentId() const;
    bool edgesToo() const;
    std::uint32_t operandId() const;
    /// Names the part of the body in the manager of the node's drawing (the host's working one outside a
    /// drawing), in place of a part named before. eNullObjectPointer without a manager.
    Tarn::ErrorStatus setSubent(const BODY* body, const ENTITY* subent, bool edgesToo);
    /// The same in the manager of a given drawing, for a node not in one yet.
    Tarn::ErrorStatus setSubent(KoDbDatabase* database, const BODY* body, const ENTITY* subent, bool edgesToo);
    /// Adds the edge from the operand in the node's graph; the graph's failure, with nothing stored.
    Tarn::ErrorStatus connectOperand(std::uint32_t operandId);
    /// Stamps the colour on a body given outside the graph.
    Tarn::ErrorStatus evaluateOnOperand(BODY* body);
    KoCmColor colorValue() const;
    Tarn::ErrorStatus setColorValue(const KoCmColor& color);

    /// Always eOk: failures go to the evaluation.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    void remappedNodeIds(const KoDbEvalIdMap& idMap) override;
    void collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const override;
    void clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner) override;
    /// The step, then the persistent id of the sub-entity, go back to the manager.
    void releaseStepId() override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// The material of a face.
class KODB_API KoDbShSubentMaterial : public KoDbShHistoryNode
{
    KORX_DECLARE_MEMBERS(KoDbShSubentMaterial);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShSubentMaterial();
    ~KoDbShSubentMaterial() override;

    /// The persistent name of the part that takes the material, and the node whose body it is (0 before one is
    /// connected). The setters and the evaluation on an operand are the colour node's, for the material.
    std::uint32_t persSubentId() const;
    std::uint32_t operandId() const;
    Tarn::ErrorStatus setSubent(const BODY* body, const ENTITY* subent);
    Tarn::ErrorStatus setSubent(KoDbDatabase* database, const BODY* body, const ENTITY* subent);
    Tarn::ErrorStatus connectOperand(std::uint32_t operandId);
    Tarn::ErrorStatus evaluateOnOperand(BODY* body);
    /// The material stamped; a node without one takes its drawing's by-layer material and keeps it (outside a
    /// drawing the working drawing's, not kept).
    KoDbObjectId materialId();
    /// The id must name a live material; an erased one is taken only while the node is undone.
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId);

    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    void remappedNodeIds(const KoDbEvalIdMap& idMap) override;
    void collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const override;
    void clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner) override;
    void releaseStepId() override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// A change of the look of one face that reaches a solid's history: the value, how to stamp it on the face, how
/// to read it back and the history node that records it. Plain values, owned by the caller.
class KODB_API KoDbShSubentDisplayData
{
public:
    /// The kinds of value.
    static constexpr std::uint32_t kColor = 1;
    static constexpr std::uint32_t kMaterial = 2;
    static constexpr std::uint32_t kMaterialMapper = 3;

    virtual ~KoDbShSubentDisplayData();
    std::uint32_t kind() const { return mKind; }

    /// Whether the value stamps nothing.
    virtual bool isEmpty() const = 0;
    /// Stamps the value on the set's first part.
    virtual Tarn::ErrorStatus applyTo(KoDbShSubents& subents) const = 0;
    /// Takes the value that a face or edge carries; a failure when it carries none of this kind.
    virtual Tarn::ErrorStatus getFrom(ENTITY* entity, KoDbDatabase* database, bool forRead) = 0;
    /// A new node, not in a drawing yet, that records the change; null without a database.
    virtual KoDbShHistoryNode* createNode(KoDbDatabase* database, KoDbShSubents& subents) const = 0;

protected:
    explicit KoDbShSubentDisplayData(std::uint32_t kind) : mKind(kind) {}

private:
    std::uint32_t mKind;
};

class KODB_API KoDbShColorProperty : public KoDbShSubentDisplayData
{
public:
    explicit KoDbShColorProperty(const KoCmColor& color) : KoDbShSubentDisplayData(kColor), mColor(color) {}

    const KoCmColor& color() const { return mColor; }
    bool isEmpty() const override { return false; }
    /// The face's colour, and its edges' too when the set says so.
    Tarn::ErrorStatus applyTo(KoDbShSubents& subents) const override;
    /// Reads the value back from a face or edge; the drawing is not used.
    Tarn::ErrorStatus getFrom(ENTITY* entity, KoDbDatabase* database, bool forRead) override;
    KoDbShHistoryNode* createNode(KoDbDatabase* database, KoDbShSubents& subents) const override;

private:
    KoCmColor mColor;
};

class KODB_API KoDbShMaterialProperty : public KoDbShSubentDisplayData
{
public:
    explicit KoDbShMaterialProperty(KoDbObjectId material) : KoDbShSubentDisplayData(kMaterial), mMaterial(material) {}

    KoDbObjectId material() const { return mMaterial; }
    bool isEmpty() const override { return mMaterial.isNull(); }
    /// eInvalidInput for a set that does not resolve; a non-null id must name a live material.
    Tarn::ErrorStatus applyTo(KoDbShSubents& subents) const override;
    /// Reads the face's material back, as an id of the drawing (the working one when none is given):
    /// eNoDatabase without one; the id must name a material, opened for read when forRead is set.
    Tarn::ErrorStatus getFrom(ENTITY* face, KoDbDatabase* database, bool forRead) override;
    KoDbShHistoryNode* createNode(KoDbDatabase* database, KoDbShSubents& subents) const override;

private:
    KoDbObjectId mMaterial;
};

/// How a texture maps onto one face. The node that records it is a material node that holds the mapper as its
/// extended data and, for a material, an id that names none (the drawing's named-objects dictionary).
class KODB_API KoDbShMaterialMapperProperty : public KoDbShSubentDisplayData
{
public:
    explicit KoDbShMaterialMapperProperty(const KoGiMapper& mapper);
    ~KoDbShMaterialMapperProperty() override;

    const KoGiMapper& mapper() const { return *mMapper; }
    /// Whether the mapper is the default one.
    bool isEmpty() const override;
    /// The mapper on the set's first face.
    Tarn::ErrorStatus applyTo(KoDbShSubents& subents) const override;
    /// Reads the face's mapper back; a failure for a face that carries none. The drawing is not used.
    Tarn::ErrorStatus getFrom(ENTITY* face, KoDbDatabase* database, bool forRead) override;
    /// The node holds the mapper; for the default one, the default mapper with its projection set to 4.
    KoDbShHistoryNode* createNode(KoDbDatabase* database, KoDbShSubents& subents) const override;

private:
    std::unique_ptr<KoGiMapper> mMapper;
};
