#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <memory>
#include <string>
#include <vector>

class KoDbDataCell;
struct resbuf;

/// The base of the classification records: a name.
class KODB_API KoDbOcNamedData
{
public:
    KoDbOcNamedData() = default;
    explicit KoDbOcNamedData(std::u16string name) : mName(std::move(name)) {}
    virtual ~KoDbOcNamedData();
    KoDbOcNamedData(const KoDbOcNamedData&) = delete;
    KoDbOcNamedData& operator=(const KoDbOcNamedData&) = delete;

    const std::u16string& name() const { return mName; }
    void setName(std::u16string name) { mName = std::move(name); }

private:
    std::u16string mName;
};

/// One property of one classified object: its name, whether it is read-only, and its group sequence, which is
/// also its group in the property record of older releases:
///
///     1000 name | 1002 "{" | 1070 1 when read-only, else 0 | the value (one group) | 1002 "}"
class KODB_API KoDbOcPropertyData : public KoDbOcNamedData
{
public:
    /// Reads a property group: the chain must start with 1000, which names it, else the record stays empty. A
    /// 1070 third group gives the read-only flag. The group is copied through the "}" that closes its "{".
    explicit KoDbOcPropertyData(const resbuf* group);
    /// The group of a property with the given value, which is copied (one group; null for none).
    KoDbOcPropertyData(const char16_t* name, bool readOnly, const resbuf* value);
    /// The group of a property with the value of a table's cell; a cell that no group stands for leaves the value
    /// out. Defined with the data tables.
    KoDbOcPropertyData(const char16_t* name, bool readOnly, const KoDbDataCell& value);
    ~KoDbOcPropertyData() override;

    bool readOnly() const { return mReadOnly; }
    /// Sets the flag and its 1070 group.
    void setReadOnly(bool readOnly);
    /// The group as it is kept; null for an empty record.
    const resbuf* valueChain() const { return mChain; }
    /// A copy of the group that the caller releases; null for an empty record.
    resbuf* copyValueChain() const;
    /// The value's group, the one after the 1070 group; null when there is none.
    const resbuf* value() const;

    /// A copy of a chain's extended-data groups from its first through the "}" that closes the first "{": strings,
    /// points and vectors, reals and integers are copied, binary chunks with their bytes. A group of the codes
    /// 1020 to 1039 fails the copy (null); a group outside 1000 to 1079 ends it.
    static resbuf* copyGroup(const resbuf* chain);

private:
    bool mReadOnly = false;
    resbuf* mChain = nullptr;
};

class KoDbOcCategoryData;
class KoDbOcClassificationData;
class KoDbOcSchemaData;

/// The property record of older releases as a tree: schemas (class-dictionary names) hold classifications (table
/// names), which hold categories, which hold properties. Every node is written as 1000 name | 1002 "{" | its
/// children | 1002 "}", and the record as 1001 "TARN_OCP" | 1070 0 | its schemas. A node with no property below it
/// is not written; a tree without properties writes no record. Names compare exactly.
class KODB_API KoDbOcDefaultStorageData
{
public:
    KoDbOcDefaultStorageData();
    /// Parses a record; one that does not start with 1001 and 1070 0 gives an empty tree.
    explicit KoDbOcDefaultStorageData(const resbuf* record);
    virtual ~KoDbOcDefaultStorageData();
    KoDbOcDefaultStorageData(const KoDbOcDefaultStorageData&) = delete;
    KoDbOcDefaultStorageData& operator=(const KoDbOcDefaultStorageData&) = delete;

    const std::vector<std::unique_ptr<KoDbOcSchemaData>>& schemas() const { return mSchemas; }
    KoDbOcSchemaData* findSchema(const std::u16string& name) const;
    bool hasSchema(const std::u16string& name) const { return findSchema(name) != nullptr; }
    /// Finds the schema of the name, appending a new one when there is none.
    KoDbOcSchemaData& schema(const std::u16string& name);
    int propertyCount() const;
    /// Whether a property stands at exactly these four names.
    bool hasProperty(const std::u16string& schema, const std::u16string& classification, const std::u16string& category,
                     const std::u16string& property) const;
    /// The record as a new chain; null when the tree holds no property or memory runs out.
    resbuf* record() const;

private:
    std::vector<std::unique_ptr<KoDbOcSchemaData>> mSchemas;
};

/// A node of the property tree with children of one kind.
template <class Child>
class KoDbOcParentData : public KoDbOcNamedData
{
public:
    explicit KoDbOcParentData(std::u16string name) : KoDbOcNamedData(std::move(name)) {}
    const std::vector<std::unique_ptr<Child>>& children() const { return mChildren; }
    Child* find(const std::u16string& name) const
    {
        for (const auto& child : mChildren)
            if (child->name() == name)
                return child.get();
        return nullptr;
    }
    bool has(const std::u16string& name) const { return find(name) != nullptr; }
    Child& child(const std::u16string& name)
    {
        if (Child* found = find(name))
            return *found;
        return *mChildren.emplace_back(std::make_unique<Child>(name));
    }
    void append(std::unique_ptr<Child> child) { mChildren.push_back(std::move(child)); }

protected:
    std::vector<std::unique_ptr<Child>> mChildren;
};

class KODB_API KoDbOcCategoryData : public KoDbOcParentData<KoDbOcPropertyData>
{
public:
    explicit KoDbOcCategoryData(std::u16string name);
    /// Reads a category group that starts at its 1000 name.
    explicit KoDbOcCategoryData(const resbuf* group);
    ~KoDbOcCategoryData() override;
    int propertyCount() const { return static_cast<int>(mChildren.size()); }
    /// The group as a new chain; null when it holds no property.
    resbuf* group() const;
};

class KODB_API KoDbOcClassificationData : public KoDbOcParentData<KoDbOcCategoryData>
{
public:
    explicit KoDbOcClassificationData(std::u16string name);
    explicit KoDbOcClassificationData(const resbuf* group);
    ~KoDbOcClassificationData() override;
    int propertyCount() const;
    resbuf* group() const;
};

class KODB_API KoDbOcSchemaData : public KoDbOcParentData<KoDbOcClassificationData>
{
public:
    explicit KoDbOcSchemaData(std::u16string name);
    explicit KoDbOcSchemaData(const resbuf* group);
    ~KoDbOcSchemaData() override;
    int propertyCount() const;
    resbuf* group() const;
};
