#pragma once

#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

/// The one implementation of KoRxClass.
///
/// Beside what the class registered, it keeps the chain of its ancestors from the root, so that a derivation test
/// is one comparison, and its table of protocol extensions, indexed by the protocol classes' indices and kept
/// complete by attachment and inheritance, so that a look-up is one array access.
///
/// A class object starts on a cache line, and what the derivation test reads of it (its depth, whether it is rooted,
/// its nearest ancestors) lie in that line beside the pointer to its virtual table, which the call reads anyway: a
/// test of an object's class reads two lines, the object's class's and the other's.
class KODB_API KoRxImpClass : public KoRxClass
{
    KORX_DECLARE_MEMBERS(KoRxImpClass);

    static constexpr std::align_val_t kLine{64};

    static constexpr std::uint32_t kNoProtocolIndex = 0xFFFFFFFF;

    KoRxImpClass(const char16_t* name, const char16_t* parentName, std::int32_t drawingVersion,
                 std::int32_t maintenanceVersion, std::int32_t proxyFlags, KoRxPseudoConstructor constructor,
                 const char16_t* ztxName, const char16_t* appName, KoRxAppNameCallback appNameCallback);
    ~KoRxImpClass() override;

    static void* operator new(std::size_t bytes) { return ::operator new(bytes, kLine); }
    static void operator delete(void* memory) { ::operator delete(memory, kLine); }

    /// A new, unregistered class with the same description and no callback.
    KoRxObject* clone() const override;
    /// Same name, compared without case.
    bool isEqualTo(const KoRxObject* other) const override;
    KoRx::Ordering comparedTo(const KoRxObject* other) const override;

    KoRxObject* addX(KoRxClass* protocolClass, KoRxObject* extension) override;
    KoRxObject* getX(const KoRxClass* protocolClass) override;
    KoRxObject* delX(KoRxClass* protocolClass) override;
    KoRxObject* queryX(const KoRxClass* protocolClass) override;
    KoRxObject* create() override;
    const char16_t* appName() const override;
    const char16_t* ztxName() const override;
    const char16_t* name() const override;
    void getClassVersion(std::int32_t& drawingVersion, std::int32_t& maintenanceVersion) const override;
    std::int32_t proxyFlags() const override;
    bool isDerivedFrom(const KoRxClass* other) const override;
    /// isDerivedFrom without the virtual call, for a class that is not null.
    bool derivesFrom(const KoRxImpClass& other) const
    {
        const std::uint32_t depth = other.mDepth;
        if (depth < kNearAncestors ? mNearAncestors[depth] == &other
                                   : depth < mAncestors.size() && mAncestors[depth] == &other)
            return true;
        return !(mRooted && other.mRooted) && hasParentLinkTo(other);
    }
    KoRxClass* parentClass() const override;
    KoRxAppNameCallback appNameCallbackPtr() const override;
    void classHierarchyTree() const override;
    void printAncestors() const override;
    void printDescendants() const override;
    void printHierarchyLine(std::int32_t depth) const override;

    /// Gives the class a protocol index when it has none: the lowest free one.
    void establishPEIndex();
    std::uint32_t protocolIndex() const { return mProtocolIndex; }
    /// Puts an extension at an index of this class and of every descendant whose entry is empty or holds the
    /// extension being replaced.
    void setPEObject(std::uint32_t index, KoRxObject* extension, KoRxObject* old);

    /// Connects the class to its parent in the class dictionary, if it has not been; see korxBuildClassHierarchy.
    void connectToParent();
    bool isConnected() const { return mConnected; }

    /// The object type number of a built-in class in binary drawings, 0 for every other class.
    std::uint16_t fixedObjectType() const { return mFixedObjectType; }
    void setFixedObjectType(std::uint16_t type) { mFixedObjectType = type; }
    /// The module record of the module that registered the class, or null.
    KoRxObject* definingModule() const { return mDefiningModule; }
    void setDefiningModule(KoRxObject* module) { mDefiningModule = module; }
    const std::vector<KoRxImpClass*>& children() const { return mChildren; }

    /// Remembers a slot that holds this class, to be cleared when the class goes.
    void keepIn(KoRxClass** slot);
    /// Clears and forgets the slots, before the module that holds them goes.
    void forgetSlots();

    const std::vector<EditCMInfo>& UIContext() const { return mUIContexts; }
    bool setUIContext(const KoRxObject* object, void* context);
    bool delUIContext(const KoRxObject* object);

    /// Deletes every class at shut-down.
    static void delClasses();
    /// Make and remove the table of protocol classes, by protocol index.
    static void initClassPETable();
    static void removeClassPETable();

private:
    /// How many of the ancestors, from the root, are kept beside the depth: enough for every built-in class.
    static constexpr std::uint32_t kNearAncestors = 6;

    void inheritFrom(KoRxImpClass& parent);
    void refreshAncestors();
    /// Sets the depth and the near ancestors from mAncestors.
    void noteNearAncestors();
    KoRxObject* entryAt(std::uint32_t index) const;
    /// Whether the other is reached through the parent links: a chain that does not reach the root yet says nothing.
    bool hasParentLinkTo(const KoRxImpClass& other) const;

    // Read by every derivation test: first, in the object's first cache line. The depth is this class's place in
    // mAncestors, and the near ancestors are the first of mAncestors, the rest null.
    std::uint32_t mDepth = 0;
    bool mRooted = false; // the chain of ancestors reaches KoRxObject
    const KoRxClass* mNearAncestors[kNearAncestors] = {};

    std::u16string mName;
    std::u16string mParentName;
    bool mConnected = false;
    KoRxImpClass* mParent = nullptr;
    std::vector<KoRxImpClass*> mChildren;
    KoRxPseudoConstructor mConstructor;
    std::unique_ptr<std::u16string> mAppName;
    std::unique_ptr<std::u16string> mZtxName;
    KoRxObject* mDefiningModule = nullptr;
    std::int32_t mProxyFlags;
    std::int32_t mDrawingVersion;
    std::int32_t mMaintenanceVersion;
    std::uint32_t mProtocolIndex = kNoProtocolIndex;
    std::vector<KoRxObject*> mExtensions;
    std::vector<EditCMInfo> mUIContexts;
    std::uint16_t mFixedObjectType = 0;
    KoRxAppNameCallback mAppNameCallback;
    /// The classes from the root down to this one: a class derives from another exactly when the other stands in
    /// this chain at its own depth.
    std::vector<const KoRxClass*> mAncestors;
    std::vector<KoRxClass**> mSlots;
};

namespace kodb {

/// The implementation of a class object; KoRxImpClass is the only implementation of KoRxClass.
inline KoRxImpClass* impOf(const KoRxClass* aClass)
{
    return static_cast<KoRxImpClass*>(const_cast<KoRxClass*>(aClass));
}

} // namespace kodb
