#include <kodb/objects/scales/annotative.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/object_imp.h"
#include "database/objects/space_services.h"
#include "database/objects/xdata.h"
#include "objects/scales/attribute_blocks.h"
#include "objects/scales/context_set.h"
#include "objects/scales/plain_entity_annotative.h"

#include <algorithm>
#include <memory>
#include <typeinfo>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAnnotativeObjectPE, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbAnnotativeObjectMLeaderStylePE, KoDbAnnotativeObjectPE,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kTransformAllowed |
                                       KoDbProxyFlags::kLayerChangeAllowed | KoDbProxyFlags::kLinetypeChangeAllowed)

namespace {

// Table styles and block references are classes above the scales: they are found by their names.
bool isOfClassNamed(const KoDbObject* object, KoRxClass*& slot, const char16_t* name)
{
    const KoRxClass* kind = kodb::keptClass(slot, name);
    return object && kind && object->isKindOf(kind);
}

// Thread rule: class slots (rx_registration.h).
KoRxClass* gTableStyleClass = nullptr;
KoRxClass* gBlockReferenceClass = nullptr;
KoRxClass* gTableClass = nullptr;

constexpr const char16_t* kGroupName = u"AnnotativeData";
constexpr std::int16_t kGroupVersion = 1;
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

/// The node of the group's 1070 version item, when the 1000 "AnnotativeData", 1002 and 1070 of version 1 that
/// open the group are followed by the 1070 of the annotative flag; else null.
resbuf* findGroup(resbuf* chain)
{
    for (resbuf* node = chain; node; node = node->rbnext) {
        if (node->restype != kodb::ztx::kXDataString || !node->resval.rstring ||
            std::u16string_view(node->resval.rstring) != kGroupName)
            continue;
        resbuf* brace = node->rbnext;
        resbuf* version = brace ? brace->rbnext : nullptr;
        resbuf* flag = version ? version->rbnext : nullptr;
        if (brace && brace->restype == kodb::ztx::kXDataControlString && version &&
            version->restype == kodb::ztx::kXDataInteger16 && version->resval.rint == kGroupVersion && flag &&
            flag->restype == kodb::ztx::kXDataInteger16)
            return version;
    }
    return nullptr;
}

resbuf* newInteger(std::int16_t value)
{
    resbuf* node = koutNewRb(kodb::ztx::kXDataInteger16);
    if (node)
        node->resval.rint = value;
    return node;
}

resbuf* newText(std::int16_t code, const char16_t* text)
{
    resbuf* node = koutNewRb(code);
    if (node && koutNewString(text, node->resval.rstring) != Tarn::eOk) {
        koutRelRb(node);
        return nullptr;
    }
    return node;
}

/// Appends the group to the chain: version, annotative flag, and the force flag when it is to be written.
bool appendGroup(resbuf*& chain, bool annotative, bool withForce)
{
    resbuf* group = newText(kodb::ztx::kXDataString, kGroupName);
    resbuf* tail = group;
    auto link = [&tail](resbuf* node) {
        if (!tail || !node) {
            koutRelRb(node);
            return false;
        }
        tail->rbnext = node;
        tail = node;
        return true;
    };
    bool made = group && link(newText(kodb::ztx::kXDataControlString, u"{")) && link(newInteger(kGroupVersion)) &&
                link(newInteger(annotative ? 1 : 0));
    if (made && withForce)
        made = link(newInteger(1));
    made = made && link(newText(kodb::ztx::kXDataControlString, u"}"));
    if (!made) {
        koutRelRb(group);
        return false;
    }
    kds_catrb(&chain, group);
    return true;
}

KoDbDatabase* databaseOf(KoDbObject* object)
{
    return object ? object->database() : nullptr;
}

KoDbObjectContextPE* contextsOf(const KoDbObject* object)
{
    return KoDbObjectContextPE::getObjectContextPE(object);
}

} // namespace

void AnnotativeData::getAnnotativeData(const KoDbObject* object, const char16_t* application)
{
    annotative = false;
    forceAnnoAllVisible = false;
    if (!object)
        return;
    resbuf* chain = object->xData(application);
    if (resbuf* version = findGroup(chain)) {
        const resbuf* flag = version->rbnext;
        annotative = flag->resval.rint != 0;
        if (flag->rbnext && flag->rbnext->restype == kodb::ztx::kXDataInteger16)
            forceAnnoAllVisible = flag->rbnext->resval.rint != 0;
    }
    koutRelRb(chain);
}

Tarn::ErrorStatus AnnotativeData::setAnnotativeData(KoDbObject* object, const char16_t* application,
                                                    KoDbDatabase* database)
{
    if (!object || !application)
        return Tarn::eInvalidInput;
    object->assertWriteEnabled();
    KoDbImpObject* imp = object->imp();
    // An object outside a database names its applications through the database its extended data are bound to.
    if (database && !object->database() && !imp->getKoZoVData())
        (void)imp->madeKoZoVData(database);
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    resbufPointer held(object->xData(application));
    resbuf* chain = held.get();
    const bool writeAnnotative = (mask & kWriteAnnotative) != 0;
    const bool writeForce = (mask & kWriteForce) != 0;
    if (!chain) {
        if (!(writeAnnotative && annotative) && !(writeForce && forceAnnoAllVisible))
            return Tarn::eOk;
        KoDbDatabase* naming = object->database();
        if (!naming && imp->getKoZoVData())
            naming = imp->getKoZoVData()->database();
        if (!naming)
            naming = database;
        if (!kodb::registerApplication(naming, application))
            return Tarn::eRegappIdNotFound;
        held.reset(newText(kodb::ztx::kXDataAppName, application));
        chain = held.get();
        if (!chain)
            return Tarn::eOutOfMemory;
    }
    resbuf* version = findGroup(chain);
    if (version) {
        resbuf* flag = version->rbnext;
        if (writeAnnotative)
            flag->resval.rint = annotative ? 1 : 0;
        resbuf* after = flag->rbnext;
        if (writeForce && after && after->restype == kodb::ztx::kXDataInteger16) {
            after->resval.rint = forceAnnoAllVisible ? 1 : 0;
        } else if (writeForce && after && after->restype == kodb::ztx::kXDataControlString && forceAnnoAllVisible) {
            resbuf* inserted = newInteger(1);
            if (!inserted)
                return Tarn::eOutOfMemory;
            inserted->rbnext = after;
            flag->rbnext = inserted;
        }
        const resbuf* force = flag->rbnext;
        const bool forceSet = force && force->restype == kodb::ztx::kXDataInteger16 && force->resval.rint != 0;
        if (flag->resval.rint == 0 && !forceSet) {
            // Neither flag is left: the application's data go.
            koutRelRb(chain->rbnext);
            chain->rbnext = nullptr;
        }
    } else if (!appendGroup(chain, writeAnnotative && annotative, writeForce && forceAnnoAllVisible)) {
        return Tarn::eOutOfMemory;
    }
    return object->setXData(chain);
}

bool kodbAnnotative(const KoDbObject* object, const char16_t* application)
{
    AnnotativeData data;
    data.getAnnotativeData(object, application);
    return data.annotative;
}

bool kodbForceAnnoAllVisible(const KoDbObject* object, const char16_t* application)
{
    AnnotativeData data;
    data.getAnnotativeData(object, application);
    return data.forceAnnoAllVisible;
}

Tarn::ErrorStatus kodbSetForceAnnoAllVisible(KoDbObject* object, bool force, const char16_t* application)
{
    AnnotativeData data;
    data.forceAnnoAllVisible = force;
    data.mask = AnnotativeData::kWriteForce;
    return data.setAnnotativeData(object, application, nullptr);
}

Tarn::ErrorStatus kodbSetAnnotative(KoDbObject* object, bool annotative, const char16_t* application,
                                    KoDbDatabase* database)
{
    if (!object)
        return Tarn::eInvalidInput;
    AnnotativeData data;
    data.annotative = annotative;
    data.mask = AnnotativeData::kWriteAnnotative;
    return data.setAnnotativeData(object, application, database);
}

bool forceAnnoAllVisible(KoDbObject* object)
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(object);
    return pe && pe->forceAnnoAllVisible(object);
}

// The interface

KoDbAnnotativeObjectPE::~KoDbAnnotativeObjectPE() = default;

KoDbAnnotativeObjectPE* KoDbAnnotativeObjectPE::of(const KoDbObject* object)
{
    return object ? KoDbAnnotativeObjectPE::cast(object->queryX(KoDbAnnotativeObjectPE::desc())) : nullptr;
}

// Style-like objects

bool KoDbAnnoObjectBasePE::annotative(KoDbObject* object) const
{
    return kodbAnnotative(object, kodbAnnotativeApplication);
}

Tarn::ErrorStatus KoDbAnnoObjectBasePE::setAnnotative(KoDbObject* object, bool annotative) const
{
    // A table style cannot be made annotative.
    if (annotative && isOfClassNamed(object, gTableStyleClass, u"KoDbTableStyle"))
        return Tarn::eNotImplementedYet;
    if (annotative)
        kodb::makeBlockScaleUniformly(object);
    return kodbSetAnnotative(object, annotative, kodbAnnotativeApplication, nullptr);
}

Tarn::ErrorStatus KoDbAnnoObjectBasePE::setFromStyle(KoDbObject*, bool&) const
{
    return Tarn::eOk;
}

bool KoDbAnnoObjectBasePE::forceAnnoAllVisible(KoDbObject*) const
{
    return false;
}

Tarn::ErrorStatus KoDbAnnoObjectBasePE::setForceAnnoAllVisible(KoDbObject*, bool) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAnnoObjectBasePE::resetScaleDependentProperties(KoDbObject*) const
{
    return Tarn::eNotImplementedYet;
}

void KoDbAnnoObjectBasePE::addAnnoUpdateArray(KoDbDatabase* database, const KoDbObjectId& id)
{
    if (database)
        kodb::addAnnotationUpdate(*database, id);
}

void KoDbAnnoObjectBasePE::getAnnoUpdateArray(KoDbDatabase* database, KoArray<KoDbObjectId>& ids)
{
    if (!database)
        return;
    ids.removeAll();
    for (const kodb::AnnotationUpdate& update : kodb::annotationUpdates(*database))
        ids.append(update.id);
}

void KoDbAnnoObjectBasePE::removeAnnoUpdateArray(KoDbDatabase* database, const KoDbObjectId& id)
{
    if (database)
        kodb::removeAnnotationUpdate(*database, id);
}

// Multileader styles

bool KoDbAnnotativeObjectMLeaderStylePE::annotative(KoDbObject* object) const
{
    const KoDbMLeaderStyle* style = KoDbMLeaderStyle::cast(object);
    return style && style->annotative();
}

Tarn::ErrorStatus KoDbAnnotativeObjectMLeaderStylePE::setAnnotative(KoDbObject* object, bool annotative) const
{
    KoDbMLeaderStyle* style = KoDbMLeaderStyle::cast(object);
    if (!style)
        return Tarn::eInvalidInput;
    (void)style->setAnnotative(annotative);
    return Tarn::eOk;
}

// Entities

namespace kodb {

/// Defined with the block references. For a block reference (a multiple insert among them) it answers true and
/// gives its annotative state, which its block decides; false for any other object.
bool blockReferenceAnnotative(const KoDbObject* object, bool& annotative);
/// Defined with the text entities. For a single-line text it answers true and whether its annotative state may
/// change: an aligned or fitted text cannot be annotative, and it stays as it is. False for any other object.
bool textKeepsAnnotativeState(const KoDbObject* object, bool annotative, bool& keep);
/// Defined with the dimensions. For a dimension it answers true after moving its sizes and fit settings between
/// its own overrides and its current scale as the new state asks, with the status of that in status. False for
/// any other object.
bool dimensionTakesAnnotativeState(KoDbObject* object, bool annotative, Tarn::ErrorStatus& status);
/// Defined with the hatches. For a hatch it answers true: it has no style to take the state from (changed false,
/// status eNotImplementedYet). False for any other object.
bool hatchSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status);
/// Defined with the text entities. For a single-line text it answers true, takes over the annotative state, the
/// paper orientation and the fixed height of its text style and tells whether anything changed, with the status
/// of that in status. False for any other object.
bool textSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status);
/// Defined with the dimensions. For a dimension it answers true, takes over the annotative state of its style and
/// tells whether it changed, with the status of that in status. False for any other object.
bool dimensionSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status);
/// Defined with the leaders. For a leader or a tolerance frame it answers true after moving its sizes between
/// DIMSCALE and its overrides as the new state asks, with the status of that in status. False for any other object.
bool leaderTakesAnnotativeState(KoDbObject* object, bool annotative, Tarn::ErrorStatus& status);
/// Defined with the leaders. For a leader or a tolerance frame it answers true, takes over the annotative state of
/// its dimension style and tells whether it changed. False for any other object.
bool leaderSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status);
/// Defined with the tables. For a table it answers true, takes over the annotative state of its table style and
/// tells whether it changed. False for any other object.
bool tableSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status);
/// Defined with the tables. For a table it answers true after growing or shrinking the table by the annotation
/// scale as the new state asks, with the status of that in status. False for any other object.
bool tableTakesAnnotativeState(KoDbObject* object, bool annotative, Tarn::ErrorStatus& status);

} // namespace kodb

bool KoDbAnnoEntityPE::annotative(KoDbObject* object) const
{
    if (!object)
        return false;
    // A table keeps its state in data of its own, not in its block.
    if (isOfClassNamed(object, gTableClass, u"KoDbTable"))
        return kodbAnnotative(object, kodbAnnotativeApplication);
    if (bool state = false; kodb::blockReferenceAnnotative(object, state))
        return state;
    if (bool state = false; kodb::attributeOwnerDecides(object, state))
        return state;
    return kodbAnnotative(object, kodbAnnotativeApplication);
}

bool kodb::plainEntityAnnotative(const KoDbAnnotativeObjectPE& extension, KoDbObject* entity)
{
    if (typeid(extension) == typeid(KoDbAnnoEntityPE))
        return kodbAnnotative(entity, kodbAnnotativeApplication);
    return extension.annotative(entity);
}

Tarn::ErrorStatus KoDbAnnoEntityPE::setAnnotative(KoDbObject* object, bool annotative) const
{
    if (!object)
        return Tarn::eInvalidInput;
    // A table takes its annotative state from its style alone; any other block reference follows its block.
    const bool table = isOfClassNamed(object, gTableClass, u"KoDbTable");
    if (table && annotative)
        return Tarn::eNotImplementedYet;
    if (bool state = false; !table && kodb::blockReferenceAnnotative(object, state))
        return annotative == state ? Tarn::eOk : Tarn::eInvalidInput;
    if (annotative == this->annotative(object))
        return Tarn::eOk;
    if (bool keep = false; kodb::textKeepsAnnotativeState(object, annotative, keep) && keep)
        return Tarn::eOk;
    if (Tarn::ErrorStatus status = Tarn::eOk;
        kodb::dimensionTakesAnnotativeState(object, annotative, status) && status != Tarn::eOk)
        return status;
    if (Tarn::ErrorStatus status = Tarn::eOk;
        kodb::leaderTakesAnnotativeState(object, annotative, status) && status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus written = KoDbAnnoObjectBasePE::setAnnotative(object, annotative); written != Tarn::eOk)
        return written;
    // Single-line and multiline text need nothing beyond the scale step; hatches have an extension of their own.
    if (Tarn::ErrorStatus status = Tarn::eOk;
        kodb::tableTakesAnnotativeState(object, annotative, status) && status != Tarn::eOk)
        return status;
    KoDbObjectContextPE* contexts = contextsOf(object);
    if (!contexts)
        return Tarn::eOk;
    const KoString scales(kAnnotationScales);
    return annotative ? contexts->addCurrentContext(object, scales, nullptr)
                      : contexts->removeAllContexts(object, scales);
}

Tarn::ErrorStatus KoDbAnnoEntityPE::setFromStyle(KoDbObject* object, bool& changed) const
{
    if (Tarn::ErrorStatus status = Tarn::eOk; kodb::textSetFromStyle(object, changed, status))
        return status;
    if (Tarn::ErrorStatus status = Tarn::eOk; kodb::dimensionSetFromStyle(object, changed, status))
        return status;
    if (Tarn::ErrorStatus status = Tarn::eOk; kodb::hatchSetFromStyle(object, changed, status))
        return status;
    if (Tarn::ErrorStatus status = Tarn::eOk; kodb::leaderSetFromStyle(object, changed, status))
        return status;
    if (Tarn::ErrorStatus status = Tarn::eOk; kodb::tableSetFromStyle(object, changed, status))
        return status;
    // Block references and block definitions have no style to follow.
    if (isOfClassNamed(object, gBlockReferenceClass, u"KoDbBlockReference") || kodb::isBlockDefinition(object))
        return Tarn::eOk;
    return Tarn::eInvalidInput;
}

bool KoDbAnnoEntityPE::forceAnnoAllVisible(KoDbObject* object) const
{
    return kodbForceAnnoAllVisible(object, kodbAnnotativeApplication);
}

Tarn::ErrorStatus KoDbAnnoEntityPE::setForceAnnoAllVisible(KoDbObject* object, bool force) const
{
    return kodbSetForceAnnoAllVisible(object, force, kodbAnnotativeApplication);
}

Tarn::ErrorStatus KoDbAnnoEntityPE::resetScaleDependentProperties(KoDbObject* object) const
{
    KoDbObjectContextPE* contexts = contextsOf(object);
    if (!contexts)
        return Tarn::eNotImplementedYet;
    const KoDbObjectContextData* current = contexts->getCurrentContextData(object, kAnnotationScales, false);
    if (!current)
        return Tarn::eKeyNotFound;
    std::unique_ptr<KoDbObjectContext> context(current->context());
    if (!context)
        return Tarn::eInvalidInput;
    return contexts->synchronizeContextData(object, *context);
}

Tarn::ErrorStatus KoDbAnnoEntityPE::annoScaleChanged(KoDbObject*, const KoDbAnnotationScale&) const
{
    return Tarn::eOk;
}

namespace kodb {

void repairAnnotationScaleContexts(KoDbObject* object)
{
    KoDbObjectContextPE* contexts = contextsOf(object);
    if (!contexts)
        return;
    bool wasNotify = false;
    bool wasWritable = false;
    int closedReaders = 0;
    if (accessKoDbObjectForWrite(object, wasNotify, wasWritable, closedReaders) != Tarn::eOk)
        return;
    const KoString scales(kAnnotationScales);
    if (contexts->numContexts(object, scales) > 0)
        (void)contexts->removeInvalidContexts(object, scales);
    if (contexts->numContexts(object, scales) == 0 && databaseOf(object)) {
        // An annotative block reference stays annotative: it takes the current scale of its database instead.
        const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(object);
        bool rescued = false;
        if (isOfClassNamed(object, gBlockReferenceClass, u"KoDbBlockReference") && annotative &&
            annotative->annotative(object))
            if (KoDbObjectContextManager* manager = databaseOf(object)->objectContextManager())
                if (KoDbObjectContextCollection* collection = manager->contextCollection(scales)) {
                    const std::unique_ptr<KoDbObjectContext> current(collection->currentContext(object));
                    rescued = current && contexts->addContext(object, *current) == Tarn::eOk;
                }
        if (!rescued && annotative)
            (void)annotative->setAnnotative(object, false);
    }
    (void)revertKoDbObjectFromWrite(object, Tarn::eOk, wasNotify, wasWritable, closedReaders);
}

} // namespace kodb
