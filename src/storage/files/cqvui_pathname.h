/*
 * Holds the state of one parsed path: its text, the prefix that completes it, its volume, root
 * kind and type. parse() fills it through parseRelative(), and fullPath() joins prefix and text on
 * demand.
 */
#pragma once

#include <kodb/storage/files/pathname.h>
#include <kodb/storage/files/volume_descriptor.h>

#include <string>

enum RootKind : std::int32_t {
    kRootDrive = 0,
    kRootUnc = 1,
    kRootSlash = 2,
    kRootRelative = 3,
};

class CQvUiPathname
{
public:
    virtual ~CQvUiPathname() = default;
    virtual PathErr parse(const std::u16string* text, bool allowWildcards);
    virtual void copyFrom(const CQvUiPathname& other) { *this = other; }

    PathErr parseRelative(const std::u16string* text, const CQvUiPathname* base, bool allowWildcards);
    std::u16string fullPath() const;
    /* A range test, so the order of the path_type values matters. */
    bool isPath() const { return mType >= kPathTypeAbsent && mType <= kPathTypeFolder; }
    void classify();
    void clear();
    std::u16string lastComponent() const;
    std::size_t lastSeparator() const { return mText.rfind(u'\\'); }
    bool accepts(const std::u16string& full) const;
    void recomputeRoot();

    path_type mType = kPathTypeEmpty;
    /* Not owned: copies share this pointer, and clear() just sets it to null. */
    CQvUiVolumeDescriptor* mVolume = nullptr;
    std::u16string mText;
    bool mHasText = false;
    std::u16string mPrefix;
    bool mHasPrefix = false;
    RootKind mRoot = kRootRelative;
    char16_t mSeparator = u'\\';
    bool mHadPrefix = false;
};
