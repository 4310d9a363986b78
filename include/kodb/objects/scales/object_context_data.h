#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstddef>
#include <new>

class KoDbObjectContext;
class KoDbSystemInternals;

/// One representation of an annotative object for one object context: the object keeps its scale-dependent
/// geometry in one such data per context, and in a default data that stands for all contexts it has no data for.
/// The object works on copies that belong to no database (its context-data manager holds them; being outside a
/// database they are always open for write and carry extended data); the stored copies are entries of its
/// extension dictionary.
class KODB_API KoDbObjectContextData : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextData);

public:
    ~KoDbObjectContextData() override;
    /// An annotative object keeps one data or more beside itself: they come from the small blocks of the heaps
    /// that implementation objects use, as their implementations do. A class that needs more alignment than the
    /// small blocks give comes from the C++ heap, aligned as it asks.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;
    /// The other forms of new stay as for any class: null instead of an exception when memory runs out (a
    /// constructor that fails after it gives the block back all the same), and in storage of the caller's.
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

    /// Whether this is the default data of its object for its collection.
    bool isDefaultContextData() const;
    /// Whether the data differ from the stored copy. Hides KoDbObject::isModified, which tells of an open.
    bool isModified() const;
    /// Write-checked; eOk.
    Tarn::ErrorStatus setModified(bool modified);
    /// Whether the data are kept in the extension dictionary; data without it lose their stored copy at the next
    /// save.
    bool fileToExtensionDictionary() const;
    void setFileToExtensionDictionary(bool file);

    /// File the fields of the whole class chain without the common object part (owner, reactors, extension
    /// dictionary): the form of undo records.
    Tarn::ErrorStatus zsfOutContextData(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInContextData(KoDbZsfFiler* filer);

    /// The context, new and the caller's; null when the data have none.
    virtual KoDbObjectContext* context() const;
    virtual Tarn::ErrorStatus setContext(const KoDbObjectContext& context);
    /// Forgets the context without write check.
    virtual Tarn::ErrorStatus setContextToNull();
    virtual bool matchesContext(const KoDbObjectContext& context) const;
    /// The context as undo records carry it.
    virtual Tarn::ErrorStatus zsfInContext(KoDbZsfFiler* filer, KoDbObjectContext*& context);
    virtual Tarn::ErrorStatus zsfOutContext(KoDbZsfFiler* filer) const;

    /// Takes the flags of data of this class or a subclass (eIllegalEntityType otherwise) and marks the data
    /// modified; the common object part (extended data, reactors) is not copied.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    KoDbObjectContextData();
    /// For subclasses that make their own implementation, which must derive from KoDbImpObjectContextData.
    explicit KoDbObjectContextData(KoDbImpObject* imp);
};

/// Context data tied to one annotation scale of the scale list.
class KODB_API KoDbAnnotScaleObjectContextData : public KoDbObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbAnnotScaleObjectContextData);

public:
    KoDbAnnotScaleObjectContextData();
    ~KoDbAnnotScaleObjectContextData() override;

    /// A new KoDbAnnotationScale bound to the scale; null without scale.
    KoDbObjectContext* context() const override;
    /// eInvalidInput unless the context is an annotation scale; marks the data modified.
    Tarn::ErrorStatus setContext(const KoDbObjectContext& context) override;
    Tarn::ErrorStatus setContextToNull() override;
    bool matchesContext(const KoDbObjectContext& context) const override;
    Tarn::ErrorStatus zsfInContext(KoDbZsfFiler* filer, KoDbObjectContext*& context) override;
    Tarn::ErrorStatus zsfOutContext(KoDbZsfFiler* filer) const override;
    /// The ratio of the scale; eInvalidInput without scale.
    virtual Tarn::ErrorStatus getScale(double& scale) const;
    /// The KoDbScale of the scale list that the data belong to.
    KoDbObjectId scaleId() const;

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    /// For subclasses that make their own implementation, which must derive from
    /// KoDbImpAnnotScaleObjectContextData.
    explicit KoDbAnnotScaleObjectContextData(KoDbImpObject* imp);
};
