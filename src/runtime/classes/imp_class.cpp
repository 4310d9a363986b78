#include "runtime/classes/imp_class.h"

#include "runtime/classes/imp_dictionary.h"
#include "runtime/classes/runtime_state.h"
#include "runtime/host/fatal.h"

#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/abort.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace kodb {
namespace {

KoRxObject* constructNothing()
{
    return nullptr;
}

std::unique_ptr<std::u16string> copyOf(const char16_t* text)
{
    return text ? std::make_unique<std::u16string>(text) : nullptr;
}

// The polyline, mesh, block-boundary and vertex classes work only as the library builds them; their data would
// not survive a derived class. Only the library's own vertex classes derive from the vertex base.
bool parentIsSealed(std::u16string_view parent, std::u16string_view name)
{
    static constexpr std::array<std::u16string_view, 14> kSealed = {
        u"KoDb2dPolyline",         u"KoDb3dPolyline",       u"KoDbPolyFaceMesh", u"KoDbPolygonMesh",
        u"KoDbViewport",           u"KoDbBlockBegin",       u"KoDbBlockEnd",     u"KoDbSequenceEnd",
        u"KoDbMInsertBlock",       u"KoDbFaceRecord",       u"KoDb2dVertex",     u"KoDb3dPolylineVertex",
        u"KoDbPolyFaceMeshVertex", u"KoDbPolygonMeshVertex"};
    static constexpr std::array<std::u16string_view, 5> kVertices = {u"KoDbFaceRecord", u"KoDb2dVertex",
                                                                     u"KoDb3dPolylineVertex", u"KoDbPolyFaceMeshVertex",
                                                                     u"KoDbPolygonMeshVertex"};
    if (std::find(kSealed.begin(), kSealed.end(), parent) != kSealed.end())
        return true;
    return parent == u"KoDbVertex" && std::find(kVertices.begin(), kVertices.end(), name) == kVertices.end();
}

template <class F>
void forEachClass(F&& visit)
{
    KoRxImpDictionary* classes = runtimeState().classes;
    if (!classes)
        return;
    for (std::uint32_t id = 1; id <= classes->highestId(); ++id)
        if (KoRxObject* entry = classes->getAt(id))
            visit(*impOf(static_cast<KoRxClass*>(entry)));
}

// Guards the lists of slots of every class, which keptClass may grow on any thread (the Thread rule of class slots,
// in rx_registration.h).
std::mutex& slotLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

KoRxClass* findAndKeepClass(KoRxClass*& slot, const char16_t* name)
{
    // Two threads may meet at an empty slot: both find the same class, the class keeps the slot once, and both
    // store the same value.
    KoRxImpDictionary* classes = runtimeState().classes;
    if (!classes)
        return nullptr;
    std::atomic_ref<KoRxClass*> kept(slot);
    if (auto* found = static_cast<KoRxClass*>(classes->getAt(name))) {
        impOf(found)->keepIn(&slot);
        kept.store(found, std::memory_order_release);
    }
    return kept.load(std::memory_order_acquire);
}

void registerClass(KoRxClass*& slot, const char16_t* name, const char16_t* parentName,
                   KoRxPseudoConstructor constructor, const ClassTraits& traits)
{
    if (slot) {
        KoRxImpDictionary* classes = runtimeState().classes;
        KoRxObject* registered = classes ? classes->getAt(name) : nullptr;
        if (registered == slot)
            return;
        if (registered) {
            korx_abort(u"Class mismatch");
            return;
        }
    }
    slot = newKoRxClass(name, parentName, traits.drawingVersion, traits.maintenanceVersion, traits.proxyFlags,
                        constructor, traits.ztxName, traits.appName, traits.appNameCallback);
    if (slot)
        impOf(slot)->keepIn(&slot);
}

} // namespace kodb

using kodb::runtimeState;

KoRxClass* newKoRxClass(const char16_t* name, const char16_t* parentName, std::int32_t drawingVersion,
                        std::int32_t maintenanceVersion, std::int32_t proxyFlags, KoRxPseudoConstructor constructor,
                        const char16_t* ztxName, const char16_t* appName, KoRxAppNameCallback appNameCallback)
{
    const std::u16string_view parent = parentName ? parentName : u"";
    if (kodb::parentIsSealed(parent, name ? name : u"")) {
        kodb::hostFatalError({u"Deriving from class ", parent, u" is not allowed."});
        return nullptr;
    }
    kodb::RuntimeState& state = runtimeState();
    if (!state.classes) {
        kodb::hostFatalError({u"Class '", name ? name : u"", u"' registered before the class system started."});
        return nullptr;
    }
    // The class that holds the name stays: code that registered it may still use it.
    if (state.classes->has(name ? name : u"")) {
        kodb::hostFatalError({u"Attempt to register class '", name ? name : u"", u"' twice."});
        return nullptr;
    }
    auto* created = new KoRxImpClass(name, parentName, drawingVersion, maintenanceVersion, proxyFlags, constructor,
                                     ztxName, appName, appNameCallback);
    (void)state.classes->setAt(created->name(), created);
    if (state.busy || state.loadDepth < 1)
        return created;
    if (!state.modulesUnderLoad.empty())
        created->setDefiningModule(state.modulesUnderLoad.back());
    state.newClasses.push_back(created);
    return created;
}

KoRxClass* newKoRxClass(const char16_t* name, const char16_t* parentName, std::int32_t proxyFlags,
                        KoRxPseudoConstructor constructor, const char16_t* ztxName, const char16_t* appName)
{
    return newKoRxClass(name, parentName, 0, 0, proxyFlags, constructor, ztxName, appName, nullptr);
}

void korxConnectNewClasses(KoRxDictionary* classes)
{
    // Connection finds parents in the class dictionary, which is the only dictionary of classes.
    if (classes && classes == runtimeState().classes)
        kodb::forEachClass([](KoRxImpClass& aClass) { aClass.connectToParent(); });
}

void korxBuildClassHierarchy()
{
    korxConnectNewClasses(runtimeState().classes);
}

void korxBuildClassHierarchyImp()
{
    korxBuildClassHierarchy();
}

KoRxClass* newKoRxClassImp(const char16_t* name, const char16_t* parentName, std::int32_t drawingVersion,
                           std::int32_t maintenanceVersion, std::int32_t proxyFlags, KoRxPseudoConstructor constructor,
                           const char16_t* ztxName, const char16_t* appName, KoRxAppNameCallback appNameCallback)
{
    return newKoRxClass(name, parentName, drawingVersion, maintenanceVersion, proxyFlags, constructor, ztxName, appName,
                        appNameCallback);
}

void deleteKoRxClassImp(KoRxClass* aClass)
{
    deleteKoRxClass(aClass);
}

void clearNewClassesArray()
{
    runtimeState().newClasses.clear();
}

std::int32_t korxNumNewClasses()
{
    const kodb::RuntimeState& state = runtimeState();
    return state.loadDepth == 1 ? static_cast<std::int32_t>(state.newClasses.size()) : 0;
}

KoRxClass* korxNthNewClass(std::int32_t n)
{
    const kodb::RuntimeState& state = runtimeState();
    if (state.loadDepth != 1 || n < 0 || n >= static_cast<std::int32_t>(state.newClasses.size()))
        return nullptr;
    return state.newClasses[n];
}

std::int32_t korxNumDeletedClasses()
{
    const kodb::RuntimeState& state = runtimeState();
    return state.unloadDepth == 1 ? static_cast<std::int32_t>(state.deletedClasses.size()) : 0;
}

KoRxClass* korxNthDeletedClass(std::int32_t n)
{
    const kodb::RuntimeState& state = runtimeState();
    if (state.unloadDepth != 1 || n < 0 || n >= static_cast<std::int32_t>(state.deletedClasses.size()))
        return nullptr;
    return state.deletedClasses[n];
}

void deleteKoRxClass(KoRxClass* aClass)
{
    kodb::RuntimeState& state = runtimeState();
    if (!aClass || state.busy || state.unloadDepth <= 0 || kodb::impOf(aClass)->fixedObjectType() != 0)
        return;
    if (std::find(state.deletedClasses.begin(), state.deletedClasses.end(), aClass) == state.deletedClasses.end())
        state.deletedClasses.push_back(aClass);
}

bool korx_PrintNullPtr(const KoRxObject* object)
{
    if (object)
        return false;
    kodb::hostPrint(u"(NULL)");
    return true;
}

KORX_NO_CONS_DEFINE_MEMBERS(KoRxClass, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxImpClass, KoRxClass)

KoRxClass::KoRxClass() = default;

bool KoRxClass::setUIContext(const KoRxObject* object, void* context)
{
    return kodb::impOf(this)->setUIContext(object, context);
}

bool KoRxClass::delUIContext(const KoRxObject* object)
{
    return kodb::impOf(this)->delUIContext(object);
}

const std::vector<KoRxClass::EditCMInfo>& KoRxClass::UIContext() const
{
    return kodb::impOf(this)->UIContext();
}

KoRxImpClass::KoRxImpClass(const char16_t* name, const char16_t* parentName, std::int32_t drawingVersion,
                           std::int32_t maintenanceVersion, std::int32_t proxyFlags, KoRxPseudoConstructor constructor,
                           const char16_t* ztxName, const char16_t* appName, KoRxAppNameCallback appNameCallback)
    : mName(name ? name : u""), mParentName(parentName ? parentName : u""),
      mConstructor(constructor ? constructor : kodb::constructNothing), mAppName(kodb::copyOf(appName)),
      mZtxName(kodb::copyOf(ztxName)), mProxyFlags(proxyFlags), mDrawingVersion(drawingVersion),
      mMaintenanceVersion(maintenanceVersion), mAppNameCallback(appNameCallback)
{
    mExtensions.reserve(21);
    mAncestors.push_back(this);
    noteNearAncestors();
}

KoRxImpClass::~KoRxImpClass()
{
    kodb::RuntimeState& state = runtimeState();
    ++state.classRemovals;
    ++kodb::gExtensionChanges;
    if (!state.deletingAllClasses) {
        if (!state.unloadingAllModules) {
            for (KoRxImpClass* child : mChildren) {
                child->mParent = nullptr;
                child->refreshAncestors();
            }
        }
        if (mParent)
            std::erase(mParent->mChildren, this);
        std::erase(state.newClasses, this);
    }
    mChildren.clear();
    if (mProtocolIndex != kNoProtocolIndex && !state.deletingAllClasses) {
        // Every class loses what it held at this index, so that the next protocol class to take the index does
        // not find extensions of this one.
        kodb::forEachClass([this](KoRxImpClass& aClass) {
            if (mProtocolIndex < aClass.mExtensions.size())
                aClass.mExtensions[mProtocolIndex] = nullptr;
        });
        if (mProtocolIndex < state.protocolTable.size())
            state.protocolTable[mProtocolIndex] = nullptr;
    }
    for (KoRxClass** slot : mSlots)
        if (*slot == this)
            *slot = nullptr;
}

void KoRxImpClass::keepIn(KoRxClass** slot)
{
    const std::lock_guard<std::mutex> hold(kodb::slotLock());
    if (std::find(mSlots.begin(), mSlots.end(), slot) == mSlots.end())
        mSlots.push_back(slot);
}

void KoRxImpClass::forgetSlots()
{
    for (KoRxClass** slot : mSlots)
        if (*slot == this)
            *slot = nullptr;
    mSlots.clear();
}

KoRxObject* KoRxImpClass::clone() const
{
    return new KoRxImpClass(mName.c_str(), mParentName.c_str(), mDrawingVersion, mMaintenanceVersion, mProxyFlags,
                            mConstructor, ztxName(), appName(), nullptr);
}

bool KoRxImpClass::isEqualTo(const KoRxObject* other) const
{
    const KoRxImpClass* that = KoRxImpClass::cast(other);
    return that && kodb::compareKeys(mName.c_str(), that->mName.c_str()) == 0;
}

KoRx::Ordering KoRxImpClass::comparedTo(const KoRxObject* other) const
{
    const KoRxImpClass* that = KoRxImpClass::cast(other);
    if (!that)
        return KoRx::kNotOrderable;
    const std::int32_t order = kodb::compareKeys(mName.c_str(), that->mName.c_str());
    return order == 0 ? KoRx::kEqual : (order > 0 ? KoRx::kGreaterThan : KoRx::kLessThan);
}

KoRxObject* KoRxImpClass::entryAt(std::uint32_t index) const
{
    return index < mExtensions.size() ? mExtensions[index] : nullptr;
}

void KoRxImpClass::establishPEIndex()
{
    if (mProtocolIndex != kNoProtocolIndex)
        return;
    std::vector<KoRxImpClass*>& table = runtimeState().protocolTable;
    auto freeSlot = std::find(table.begin(), table.end(), nullptr);
    mProtocolIndex = static_cast<std::uint32_t>(freeSlot - table.begin());
    if (freeSlot == table.end())
        table.push_back(this);
    else
        *freeSlot = this;
}

void KoRxImpClass::setPEObject(std::uint32_t index, KoRxObject* extension, KoRxObject* old)
{
    if (mExtensions.size() <= index)
        mExtensions.resize(index + 1, nullptr);
    if (!mExtensions[index] || mExtensions[index] == old)
        mExtensions[index] = extension;
    for (KoRxImpClass* child : mChildren)
        child->setPEObject(index, extension, old);
}

KoRxObject* KoRxImpClass::addX(KoRxClass* protocolClass, KoRxObject* extension)
{
    if (!protocolClass)
        return nullptr;
    KoRxImpClass* protocol = kodb::impOf(protocolClass);
    protocol->establishPEIndex();
    const std::uint32_t index = protocol->mProtocolIndex;
    if (!extension)
        extension = mParent ? mParent->entryAt(index) : nullptr;
    KoRxObject* old = entryAt(index);
    ++kodb::gExtensionChanges;
    setPEObject(index, extension, old);
    return old;
}

KoRxObject* KoRxImpClass::delX(KoRxClass* protocolClass)
{
    return addX(protocolClass, nullptr);
}

KoRxObject* KoRxImpClass::queryX(const KoRxClass* protocolClass)
{
    if (!protocolClass)
        return nullptr;
    const std::uint32_t index = kodb::impOf(protocolClass)->mProtocolIndex;
    if (index == kNoProtocolIndex)
        return nullptr;
    return entryAt(index);
}

KoRxObject* KoRxImpClass::getX(const KoRxClass* protocolClass)
{
    KoRxObject* found = queryX(protocolClass);
    if (!found)
        kodb::hostFatalError({u"Protocol Extension '", protocolClass ? protocolClass->name() : u"", u"' not found."});
    return found;
}

KoRxObject* KoRxImpClass::create()
{
    return mConstructor();
}

const char16_t* KoRxImpClass::appName() const
{
    return mAppName ? mAppName->c_str() : nullptr;
}

const char16_t* KoRxImpClass::ztxName() const
{
    return mZtxName ? mZtxName->c_str() : nullptr;
}

const char16_t* KoRxImpClass::name() const
{
    return mName.c_str();
}

void KoRxImpClass::getClassVersion(std::int32_t& drawingVersion, std::int32_t& maintenanceVersion) const
{
    drawingVersion = mDrawingVersion;
    maintenanceVersion = mMaintenanceVersion;
}

std::int32_t KoRxImpClass::proxyFlags() const
{
    return mProxyFlags;
}

bool KoRxImpClass::isDerivedFrom(const KoRxClass* other) const
{
    return other && derivesFrom(*kodb::impOf(other));
}

bool KoRxImpClass::hasParentLinkTo(const KoRxImpClass& other) const
{
    for (const KoRxImpClass* walk = mParent; walk; walk = walk->mParent)
        if (walk == &other)
            return true;
    return false;
}

KoRxClass* KoRxImpClass::parentClass() const
{
    return mParent;
}

KoRxAppNameCallback KoRxImpClass::appNameCallbackPtr() const
{
    return mAppNameCallback;
}

void KoRxImpClass::refreshAncestors()
{
    mAncestors = mParent ? mParent->mAncestors : std::vector<const KoRxClass*>{};
    mAncestors.push_back(this);
    mRooted = mAncestors.front() == KoRxObject::desc();
    noteNearAncestors();
    for (KoRxImpClass* child : mChildren)
        child->refreshAncestors();
}

void KoRxImpClass::noteNearAncestors()
{
    mDepth = static_cast<std::uint32_t>(mAncestors.size() - 1);
    for (std::uint32_t at = 0; at < kNearAncestors; ++at)
        mNearAncestors[at] = at < mAncestors.size() ? mAncestors[at] : nullptr;
}

void KoRxImpClass::inheritFrom(KoRxImpClass& parent)
{
    mParent = &parent;
    parent.mChildren.push_back(this);
    ++kodb::gExtensionChanges;
    // An extension attached to this class before it found its parent stays; the rest comes from the parent.
    if (mExtensions.size() < parent.mExtensions.size())
        mExtensions.resize(parent.mExtensions.size(), nullptr);
    for (std::size_t index = 0; index < parent.mExtensions.size(); ++index)
        if (!mExtensions[index])
            mExtensions[index] = parent.mExtensions[index];
    refreshAncestors();
    // Children that were connected before this class take what it has now.
    for (std::uint32_t index = 0; index < mExtensions.size(); ++index)
        if (KoRxObject* extension = mExtensions[index])
            for (KoRxImpClass* child : mChildren)
                child->setPEObject(index, extension, extension);
}

void KoRxImpClass::connectToParent()
{
    if (isConnected())
        return;
    KoRxImpDictionary* classes = runtimeState().classes;
    auto* parent = static_cast<KoRxImpClass*>(static_cast<KoRxClass*>(classes->getAt(mParentName.c_str())));
    if (parent && parent != this)
        inheritFrom(*parent);
    else if (this != KoRxObject::desc())
        kodb::hostFatalError({u"Class '", mName, u"' parent named '", mParentName, u"' not found."});
    mParentName.clear();
    mConnected = true;
    if (!mParent)
        refreshAncestors();
}

void KoRxImpClass::classHierarchyTree() const
{
    kodb::hostPrint(u"\nClass Hierarchy for:  '" + mName + u"'\n\n");
    runtimeState().hierarchyDepth = 0;
    printAncestors();
    printDescendants();
    kodb::hostPrint(u"\nEnd of List\n");
}

void KoRxImpClass::printAncestors() const
{
    if (mParent) {
        mParent->printAncestors();
        ++runtimeState().hierarchyDepth;
    }
    printHierarchyLine(runtimeState().hierarchyDepth);
}

void KoRxImpClass::printDescendants() const
{
    std::int32_t& depth = runtimeState().hierarchyDepth;
    ++depth;
    for (const KoRxImpClass* child : mChildren) {
        child->printHierarchyLine(depth);
        child->printDescendants();
    }
    --depth;
}

void KoRxImpClass::printHierarchyLine(std::int32_t depth) const
{
    kodb::hostPrint(std::u16string(4 * static_cast<std::size_t>(std::max(depth, 0)), u' ') + mName + u"\n");
}

bool KoRxImpClass::setUIContext(const KoRxObject* object, void* context)
{
    if (!object || !context)
        return false;
    for (const EditCMInfo& info : mUIContexts)
        if (info.object == object)
            return false;
    mUIContexts.push_back(EditCMInfo{object, context});
    return true;
}

bool KoRxImpClass::delUIContext(const KoRxObject* object)
{
    auto found = std::find_if(mUIContexts.begin(), mUIContexts.end(),
                              [object](const EditCMInfo& info) { return info.object == object; });
    if (found == mUIContexts.end())
        return false;
    mUIContexts.erase(found);
    return true;
}

void KoRxImpClass::initClassPETable()
{
    std::vector<KoRxImpClass*>& table = runtimeState().protocolTable;
    table.clear();
    table.reserve(14);
}

void KoRxImpClass::removeClassPETable()
{
    std::vector<KoRxImpClass*>().swap(runtimeState().protocolTable);
}

void KoRxImpClass::delClasses()
{
    kodb::RuntimeState& state = runtimeState();
    state.deletingAllClasses = true;
    delete state.classes;
    state.classes = nullptr;
    state.newClasses.clear();
    // A class waiting for the end of an unload is still in the dictionary, which has deleted it.
    state.deletedClasses.clear();
    state.deletingAllClasses = false;
}
