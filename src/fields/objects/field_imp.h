#pragma once

#include "database/objects/object_imp.h"
#include "fields/objects/field_node_graph.h"

#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_object.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class KoDbIdMapping;

/// One child of a field: by id in a database, by pointer outside one.
struct KoDbFieldChild
{
    KoDbObjectId id;
    KoDbField* field = nullptr;
};

class KoDbImpField : public KoDbImpObject
{
public:
    explicit KoDbImpField(KoDbField* owner) : KoDbImpObject(owner) {}
    ~KoDbImpField() override;

    /// A field that was changed enters the field list of its database, or leaves it when it was erased.
    void afterCloseHook() override;

    /// Empties everything and sets the defaults of a new field again (the field open for write); children are
    /// released without erasing.
    void reset();
    /// The text a field shows when no evaluator formats it: its value's text ("----" when that is empty); for a
    /// field without a value, "----" after an evaluation that succeeded, else as many "#" as the text shown last
    /// had characters (four at least), so that a value still to come keeps its room. eInvalidInput when the value
    /// does not format; the text is set all the same.
    Tarn::ErrorStatus getDisplayText(KoString& text) const;
    /// Lets go of the children without erasing any: clearChildList with `keep`.
    void releaseChildren();
    /// Appends a child: one in a database by id, owned by this field (a child outside it joins this field's
    /// database first, when there is one), any other by pointer. The index of the new record; -1 for null.
    std::int32_t addChildField(KoDbField* child, KoDbObjectId& childId);
    /// After the field was added to a database: children held by pointer join it and the code names them by id;
    /// every child is owned by the field and posts its own children. The last status of the walk; the failure to
    /// add a child ends it.
    Tarn::ErrorStatus postChildFields();
    /// Empties a child list: children held by pointer are deleted, children in a database erased unless `keep`.
    /// True.
    static bool clearChildList(std::vector<KoDbFieldChild>& list, bool keep);
    /// Empties the child list of a field open for write, erasing none.
    void clearChildren();
    /// After a clone: the object references of the code follow the mapping. A text field keeps its code; a code
    /// that changed needs compiling again and loses its cached text. The mapping's failure, else eOk.
    Tarn::ErrorStatus translateFieldCodeIds(KoDbIdMapping& idMap);

    const char16_t* evaluatorId = nullptr;
    std::int32_t evaluationOption = KoDbField::kAutomatic;
    std::int32_t filingOption = 0;
    std::int32_t state = 0;
    std::int32_t evaluationStatus = KoDbField::kNotYetEvaluated;
    std::int32_t errorCode = 0;
    std::u16string errorMessage;
    std::u16string code;
    std::u16string returnedCode;
    std::u16string cachedText;
    std::int32_t cachedTextLength = 0;
    KoValue value;
    std::vector<KoDbFieldChild> children;
    std::unique_ptr<KoHyperlink> hyperlink;
    std::map<std::u16string, std::unique_ptr<KoValue>> data;
    bool notifying = false;
};

inline KoDbImpField* impOf(const KoDbField* field)
{
    return static_cast<KoDbImpField*>(field->imp());
}

/// Hands every reference of a block that is not a layout to the host's graphics service to be redrawn.
void kodbRefreshBlockReferences(KoDbObjectId blockId);

namespace kodb::fields {

constexpr const char16_t* kTextEvaluator = u"_text";

/// The reference form of a field: "_FldId" and its id in a database, "_FldPtr" and a number of the field
/// outside one; the number is only compared with live fields, never followed.
std::u16string referenceForm(const KoDbField* field);
/// The number that names a field outside a database in its reference form.
std::int64_t fieldNumber(const KoDbField* field);
std::u16string decimalText(std::int64_t n);

/// How a caller names a field it looks for: by id in a database, by pointer while it is held.
struct FieldRef
{
    KoDbObjectId id;
    KoDbField* field = nullptr;

    /// The record of a reference code's kind and number: kind 1 an id, which must be that of a live object; kind 2
    /// the number of one of the live fields given (a number is never taken for an address); any other kind, or a
    /// number that names nothing, the empty record.
    static FieldRef fromReference(std::int32_t kind, std::int64_t value, const std::vector<KoDbFieldChild>& live);
    bool empty() const { return id.isNull() && !field; }
    /// Both empty, the same id, the same field, or the one's field has the other's id.
    bool operator==(const FieldRef& other) const
    {
        if (empty() && other.empty())
            return true;
        if (!id.isNull() && id == other.id)
            return true;
        if (field && field == other.field)
            return true;
        return (field && !other.id.isNull() && field->objectId() == other.id) ||
               (other.field && !id.isNull() && other.field->objectId() == id);
    }
};
/// The index of the first child record of the list that matches, -1 when none does.
std::int32_t indexOfRef(const std::vector<KoDbFieldChild>& list, const FieldRef& ref);

/// Takes the markers off a text that is one field code, white space around it trimmed: whether it was one.
bool stripOuterFieldMarkers(std::u16string& text);
/// The first position of `sought` outside every field code of the text, by the collation; -1 when there is none.
std::int32_t findPlainText(const std::u16string& text, const std::u16string& sought);
/// The index of the first child record of that id, -1 when there is none.
std::int32_t findChild(KoDbObjectId id, const std::vector<KoDbFieldChild>& children);

/// Turns Table(N) and Object(N) into references to N, as kodbConvertFieldReferences does; with liveObjectsOnly a
/// number that names no live object stays a number.
Tarn::ErrorStatus convertFunctionsToReferences(KoString& text, bool liveObjectsOnly);
/// Whether the objects that a code names by id may be named from `database`: eOk, or the status of the first
/// that may not (eWrongDatabase for an object of another drawing).
Tarn::ErrorStatus checkCodeReferences(const std::u16string& code, const KoDbDatabase* database);
/// The same for a field, the children it holds in memory and the children it names by id: a field that named an
/// object of another drawing would name it after that drawing is gone.
Tarn::ErrorStatus checkFieldReferences(const KoDbField& field, const KoDbDatabase* database);
/// Stores a field that another object owns under a key of an object (open for write) in a drawing: the object shows
/// it while its owner keeps it. The field must be open for write; the status of the store.
Tarn::ErrorStatus lendField(KoDbObject& object, const char16_t* key, KoDbField& field);
/// Takes the field under a key out of an object (open for write) without erasing it and hands it back to its owner;
/// an emptied field dictionary goes, unless it is kept for a field that is lent again soon (the caller then lets
/// dropEmptyFieldDictionary settle it). eKeyNotFound when the object has no such field.
Tarn::ErrorStatus takeBackField(KoDbObject& object, const char16_t* key, const KoDbObjectId& owner,
                                bool keepDictionary = false);
/// Removes the field dictionary of an object (open for write) in a drawing when it holds no field, as the removal
/// of its last field does; eOk when it holds fields or there is none.
Tarn::ErrorStatus dropEmptyFieldDictionary(KoDbObject& object);

/// What one evaluation gathers: its context and database, the counters, and the objects that own fields that
/// changed with the block definitions that hold them.
struct EvalRecord
{
    std::int32_t context = 0;
    /// The field whose own evaluation status a graph hands back, and that status once it was evaluated.
    const FieldRef* first = nullptr;
    Tarn::ErrorStatus firstStatus = Tarn::eOk;
    /// When set, the only fields that a graph evaluates: those asked for and what they depend on.
    const std::vector<FieldRef>* only = nullptr;
    KoDbDatabase* database = nullptr;
    std::int32_t found = 0;
    std::int32_t evaluated = 0;
    std::int32_t changed = 0;
    std::vector<KoDbObjectId> owners;
    std::vector<KoDbObjectId> blocks;
};

/// Modes of the evaluation of one field: 0 is graph mode (what it depends on first, in dependency order).
enum EvalMode : int {
    kGraphMode = 0,
    kSingleMode = 1,
    kChildrenDone = 2,
};

Tarn::ErrorStatus evaluateField(KoDbField* field, EvalRecord& record, int mode);
/// Builds the dependency graph from a field and evaluates it; fields in cycles get status 64.
Tarn::ErrorStatus evaluateWithDependents(KoDbField* field, EvalRecord& record);
/// Evaluates fields and what they depend on in one graph; with `toEvaluate`, only those (and what they depend on).
Tarn::ErrorStatus evaluateFieldsInGraph(const std::vector<FieldRef>& fields, EvalRecord& record,
                                        const std::vector<FieldRef>* toEvaluate);
/// The hyperlink of a field: held by a field outside a database, kept by the object hyperlink service (the field's
/// extended data) for one in a database. False when it has none.
bool fieldHyperlink(const KoDbField& field, KoHyperlink& link);
/// Gives a field in a database its hyperlink through the object hyperlink service; null removes it.
Tarn::ErrorStatus storeHyperlink(KoDbField& field, const KoHyperlink* link);
/// Puts the object that owns a field (past dictionaries) on the record's owner list, once.
void addOwnerOf(const KoDbField* field, EvalRecord& record);

/// Turns the child fields of a text field (open for write) into their evaluated text, as kodbConvertFieldsToText
/// picks them; children left as fields have theirs converted the same way. eKeyNotFound when the code references
/// no child, else the status of the last child looked up.
Tarn::ErrorStatus convertChildFieldsToText(KoDbField* field, const KoArray<KoString>* evaluatorIds, std::uint32_t flags,
                                           int depth);

} // namespace kodb::fields

/// The graph of one evaluation (run-time class "KoDbFieldGraph"): one node per field that is not a text field, an
/// edge from each field to the fields that depend on it, and the fields found on cycles.
class KoDbFieldGraph : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbFieldGraph);

public:
    explicit KoDbFieldGraph(kodb::fields::EvalRecord& record);
    ~KoDbFieldGraph() override;

    Tarn::ErrorStatus addNode(const kodb::fields::FieldRef& field, std::uint32_t from, std::uint32_t& nodeId);
    Tarn::ErrorStatus addFieldWithDependencies(const kodb::fields::FieldRef& field, std::uint32_t nodeId,
                                               std::vector<std::uint32_t>& path);
    Tarn::ErrorStatus evaluateGraph();
    Tarn::ErrorStatus markCycleFields();
    Tarn::ErrorStatus evaluateFields(const std::vector<kodb::fields::FieldRef>& fields,
                                     const std::vector<kodb::fields::FieldRef>* toEvaluate);
    void reset();

    const std::vector<kodb::fields::FieldRef>& cycleFields() const { return mCycles; }
    /// The field whose own evaluation status the graph hands back, when it was evaluated.
    void setFirst(const kodb::fields::FieldRef& field) { mFirst = field; }
    Tarn::ErrorStatus firstStatus() const { return mFirstStatus; }
    /// Whether the graph holds the node: false without a graph.
    bool hasNode(std::uint32_t nodeId) const;

private:
    std::uint32_t nodeOf(const kodb::fields::FieldRef& field) const
    {
        for (const auto& [ref, id] : mTable)
            if (ref == field)
                return id;
        return 0;
    }
    bool inCycles(const kodb::fields::FieldRef& field) const
    {
        return std::find(mCycles.begin(), mCycles.end(), field) != mCycles.end();
    }
    void addCycleField(const kodb::fields::FieldRef& field)
    {
        if (!inCycles(field))
            mCycles.push_back(field);
    }
    Tarn::ErrorStatus activate(const std::vector<std::uint32_t>& from);
    /// The start nodes and every node they depend on, still in the graph.
    std::vector<std::uint32_t> startsWithDependencies() const;

    kodb::fields::EvalRecord& mRecord;
    std::unique_ptr<kodb::fields::FieldNodeGraph> mGraph;
    std::uint32_t mRoot = 0;
    std::vector<kodb::fields::FieldRef> mCycles;
    std::vector<kodb::fields::FieldRef> mToEvaluate;
    std::vector<std::pair<kodb::fields::FieldRef, std::uint32_t>> mTable;
    std::vector<std::uint32_t> mStarts;
    // The edges added, from the node of a dependency to the node of the field that depends on it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mEdges;
    bool mSeveralStarts = false;
    kodb::fields::FieldRef mFirst;
    Tarn::ErrorStatus mFirstStatus = Tarn::eOk;
};
