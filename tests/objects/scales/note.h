/*
 * Gives tests two annotative hosts, one object and one entity, whose placement is a single height
 * held per scale. Each host carries a pointer to a context data manager, which the extension
 * reaches through managerSlot; filing and closing a host go through that extension. A NoteClasses
 * instance must therefore be alive while hosts are filed or closed from write, since it registers
 * the classes and attaches what those paths look up. The remaining helpers prepare a database's
 * scale list and find scales in it.
 */
#pragma once

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/core/database_imp.h"
#include "objects/scales/scale_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

/// The placement of a note at one scale: its height.
class NoteData : public KoDbAnnotScaleObjectContextData
{
    KORX_DECLARE_MEMBERS(NoteData);

public:
    double height() const { return mHeight; }
    void setHeight(double height)
    {
        // Write access is checked before the member changes, so a height is never altered on data
        // that is not open for write.
        assertWriteEnabled();
        mHeight = height;
        (void)setModified(true);
    }

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override
    {
        const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::copyFrom(other);
        // The height is taken over only if the base copy succeeded and the other object is also a
        // NoteData; otherwise the current height stays.
        if (const NoteData* source = NoteData::cast(other); status == Tarn::eOk && source)
            mHeight = source->mHeight;
        return status;
    }
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override
    {
        // The height follows the base fields, and zsfInFields must read in this same order. It is
        // written even after a base failure, but the base status is the one returned; the filer's
        // own status counts only when the base succeeded.
        const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfOutFields(filer);
        (void)filer->writeDouble(mHeight);
        return status == Tarn::eOk ? filer->filerStatus() : status;
    }
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override
    {
        const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfInFields(filer);
        (void)filer->readDouble(&mHeight);
        return status == Tarn::eOk ? filer->filerStatus() : status;
    }

private:
    // Data created without a source to copy from keeps this height.
    double mHeight = 1.0;
};

/// An annotative object of the tests: it keeps its height only in its context data, as the library's
/// annotative entities keep their placement.
class Note : public KoDbObject
{
    KORX_DECLARE_MEMBERS(Note);

public:
    // The host owns its manager, so a pointer stored in the slot must not be deleted elsewhere.
    ~Note() override { delete manager; }

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override
    {
        const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
        // Unlike NoteData, a host stops here on a base failure, so no context data follows
        // incomplete base fields.
        if (status != Tarn::eOk)
            return status;
        return KoDbObjectContextPE::getObjectContextPE(this)->zsfOutContextData(this, filer);
    }
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override
    {
        assertWriteEnabled();
        const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
        if (status != Tarn::eOk)
            return status;
        // Context data comes after the base fields, matching the order in which zsfOutFields wrote
        // them.
        return KoDbObjectContextPE::getObjectContextPE(this)->zsfInContextData(this, filer);
    }

    KoDbObjectContextDataManager* manager = nullptr;

protected:
    Tarn::ErrorStatus subClose() override
    {
        // Context data is saved before the base class closes the object, and only for a write that
        // is not an undo; a close from read saves nothing.
        if (isWriteEnabled() && !isUndoing())
            (void)KoDbObjectContextPE::getObjectContextPE(this)->saveContextData(this);
        return KoDbObject::subClose();
    }
};

/// An annotative entity of the tests, kept like a note.
class Label : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(Label);

public:
    ~Label() override { delete manager; }

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override
    {
        const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
        if (status != Tarn::eOk)
            return status;
        return KoDbObjectContextPE::getObjectContextPE(this)->zsfOutContextData(this, filer);
    }
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override
    {
        assertWriteEnabled();
        const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
        if (status != Tarn::eOk)
            return status;
        return KoDbObjectContextPE::getObjectContextPE(this)->zsfInContextData(this, filer);
    }

    KoDbObjectContextDataManager* manager = nullptr;

protected:
    Tarn::ErrorStatus subClose() override
    {
        // The same condition as for a note: only a close from write, outside undo, saves the
        // context data.
        if (isWriteEnabled() && !isUndoing())
            (void)KoDbObjectContextPE::getObjectContextPE(this)->saveContextData(this);
        return KoDbEntity::subClose();
    }
};

/// Where a note or a label keeps its manager.
inline KoDbObjectContextDataManager** managerSlot(const KoDbObject* object)
{
    if (Note* note = Note::cast(object))
        return &note->manager;
    if (Label* label = Label::cast(object))
        return &label->manager;
    return nullptr;
}

/// The full object-context protocol for notes.
class NotePE : public KoDbObjectContextPE
{
public:
    KoDbObjectContextData* createContextData(const KoDbObject*, const KoString&, const KoDbObjectContext* context,
                                             KoDbObjectContextData* templateData,
                                             const KoDbContextDataSubManager* subManager) const override
    {
        // The height comes from the template if there is one, else from the sub-manager's default
        // data, which is consulted only when a context is given too. With a template of height 2.5
        // the new data gets 2.5, whatever the default holds; with no source it stays at 1.0.
        auto* data = new NoteData;
        const KoDbObjectContextData* from =
            templateData ? templateData : (context && subManager ? subManager->getDefaultContextData() : nullptr);
        if (const NoteData* source = NoteData::cast(from))
            data->setHeight(source->height());
        // Without a context the data is returned unbound to any scale.
        if (context)
            (void)data->setContext(*context);
        return data;
    }
    KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const override
    {
        KoDbObjectContextDataManager** slot = managerSlot(object);
        if (!slot)
            return nullptr;
        // An update needs an existing manager; a host without one gets null back, and none is
        // created here. The slot is read again afterwards, so the caller gets what it holds after
        // the update.
        if (update && *slot)
            (void)updateContextData(object, *slot);
        return *slot;
    }

protected:
    // Stores the manager in the host's slot, from where the host's destructor will delete it.
    // Objects without a slot are refused and the manager is left untouched.
    Tarn::ErrorStatus saveContextDataManager(KoDbObject* object, KoDbObjectContextDataManager* manager) const override
    {
        KoDbObjectContextDataManager** slot = managerSlot(object);
        if (!slot)
            return Tarn::eInvalidInput;
        *slot = manager;
        return Tarn::eOk;
    }
};

namespace kodb::test {

/// Registers the note classes and their extension, and gives the database a scale list.
class NoteClasses
{
public:
    NoteClasses()
    {
        NoteData::rxInit();
        Note::rxInit();
        Label::rxInit();
        // The hierarchy is built once all three classes are initialised and before the extensions
        // are attached to their descriptors.
        korxBuildClassHierarchy();
        // Both host classes share the same two extension instances, which are members of this
        // object.
        for (KoRxClass* host : {Note::desc(), Label::desc()}) {
            (void)host->addX(KoDbObjectContextInterface::desc(), &mExtension);
            (void)host->addX(KoDbAnnotativeObjectPE::desc(), &mAnnotative);
        }
    }
    // Detaches the extensions while the members they point to still exist, since members are
    // destroyed after this body runs. Each host class is unregistered only after its extensions
    // are off, and NoteData goes last.
    ~NoteClasses()
    {
        (void)Label::desc()->delX(KoDbAnnotativeObjectPE::desc());
        (void)Label::desc()->delX(KoDbObjectContextInterface::desc());
        (void)korxSysClasses()->remove(u"Label");
        (void)Note::desc()->delX(KoDbAnnotativeObjectPE::desc());
        (void)Note::desc()->delX(KoDbObjectContextInterface::desc());
        (void)korxSysClasses()->remove(u"Note");
        (void)korxSysClasses()->remove(u"NoteData");
    }
    // Copying is ruled out because the class descriptors hold the addresses of this instance's
    // members.
    NoteClasses(const NoteClasses&) = delete;
    NoteClasses& operator=(const NoteClasses&) = delete;

private:
    NotePE mExtension;
    KoDbAnnoEntityPE mAnnotative;
};

/// Gives a database without one a named-objects dictionary and a scale list, and an empty list the default
/// scales.
inline void giveScaleList(KoDbDatabase& database)
{
    KoDbImpDatabase* imp = database.imp();
    // The named-objects dictionary must come first, because the scale list is entered into it
    // below.
    if (imp->namedObjectsDictionaryId().isNull()) {
        auto* named = new KoDbDictionary;
        KoDbObjectId id;
        ASSERT_EQ(database.addKoDbObject(id, named), Tarn::eOk);
        imp->setNamedObjectsDictionaryId(id);
        ASSERT_EQ(named->close(), Tarn::eOk);
    }
    if (kodb::scaleListId(&database).isNull()) {
        KoDbObjectPointer<KoDbDictionary> named(imp->namedObjectsDictionaryId(), KoDb::kForWrite);
        auto* list = new KoDbDictionary;
        KoDbObjectId id;
        ASSERT_EQ(named->setAt(u"TARN_SCALELIST", list, id), Tarn::eOk);
        // The header must learn the new id, in addition to the dictionary entry, before the list
        // is looked up again below.
        ASSERT_EQ(imp->header().setScaleListDictionary(id), Tarn::eOk);
        ASSERT_EQ(list->close(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbDictionary> list(kodb::scaleListId(&database), KoDb::kForRead);
    ASSERT_EQ(list.status(), Tarn::eOk);
    const bool empty = list->numEntries() == 0;
    // The list is closed before the default scales are created, so that no read open of it is
    // still held at that point.
    ASSERT_EQ(list.close(), Tarn::eOk);
    if (empty) {
        ASSERT_EQ(kodb::createDefaultScaleList(database), Tarn::eOk);
    }
}

/// The id of the scale of that name in the database's list.
inline KoDbObjectId scaleNamed(KoDbDatabase& database, const char16_t* name)
{
    // The context is owned here and dies on return, so only the scale's id leaves the function. A
    // context that is not an annotation scale gives the null id.
    std::unique_ptr<KoDbObjectContext> context(
        database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(name));
    const auto* scale = KoDbAnnotationScale::cast(context.get());
    return scale ? scale->imp()->scaleId() : KoDbObjectId::kNull;
}

/// A bound annotation scale.
inline std::unique_ptr<KoDbAnnotationScale> boundScale(KoDbObjectId id)
{
    // The caller owns the returned scale.
    return std::unique_ptr<KoDbAnnotationScale>(kodb::newBoundAnnotationScale(id));
}

} // namespace kodb::test
