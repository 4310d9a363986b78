/*
 * Keeps the registry of custom object snap modes behind one shared manager. Modes are registered
 * by pointer in one list, and a second list holds those that are switched on. A mode has to be
 * added before a keyword can activate it, and removing it drops it from both lists, so the active
 * list stays a subset of the registered one. Keyword calls reject null or empty text first, then
 * share one search.
 */
#include <kodb/database/entities/custom_osnap.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_preferences.h>

#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <string_view>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbCustomOsnapInfo, KoRxObject)

KoDbCustomOsnapInfo::~KoDbCustomOsnapInfo() = default;

namespace {

bool sameWord(std::u16string_view a, std::u16string_view b)
{
    return kodb::equalsAsciiNoCase(a, b);
}

class KoDbImpCustomOsnapManager final : public KoDbCustomOsnapManager
{
public:
    Tarn::ErrorStatus addMode(KoDbCustomOsnapMode* mode) override
    {
        if (!mode || !mode->localKeyword() || !mode->globalKeyword())
            return Tarn::eInvalidKey;
        if (!mode->osnapInfoClass())
            return Tarn::eInvalidInput;
        // Local names are compared only with local ones and global with global, ignoring ASCII
        // case. Adding the same mode twice also ends here, since it matches itself.
        for (KoDbCustomOsnapMode* other : mModes)
            if (sameWord(other->localKeyword(), mode->localKeyword()) ||
                sameWord(other->globalKeyword(), mode->globalKeyword()))
                return Tarn::eDuplicateKey;
        mModes.push_back(mode);
        return Tarn::eOk;
    }

    Tarn::ErrorStatus removeMode(KoDbCustomOsnapMode* mode) override
    {
        const auto at = std::find(mModes.begin(), mModes.end(), mode);
        if (at == mModes.end())
            return Tarn::eKeyNotFound;
        mModes.erase(at);
        // An inactive mode leaves this list unchanged. Without this step, isModeActive would go on
        // calling a mode that its owner may have destroyed, as the manager holds plain pointers
        // and deletes none.
        mActive.erase(std::remove(mActive.begin(), mActive.end(), mode), mActive.end());
        return Tarn::eOk;
    }

    Tarn::ErrorStatus activateMode(const char16_t* keyword) override
    {
        if (!keyword || !*keyword)
            return Tarn::eInvalidKey;
        // The search covers all registered modes, so an unknown keyword and a mode that is already
        // on give different errors.
        KoDbCustomOsnapMode* mode = find(mModes, keyword);
        if (!mode)
            return Tarn::eKeyNotFound;
        if (std::find(mActive.begin(), mActive.end(), mode) != mActive.end())
            return Tarn::eAlreadyActive;
        mActive.push_back(mode);
        return Tarn::eOk;
    }

    Tarn::ErrorStatus deactivateMode(const char16_t* keyword) override
    {
        if (!keyword || !*keyword)
            return Tarn::eInvalidKey;
        KoDbCustomOsnapMode* mode = find(mModes, keyword);
        if (!mode)
            return Tarn::eKeyNotFound;
        const auto at = std::find(mActive.begin(), mActive.end(), mode);
        if (at == mActive.end())
            return Tarn::eAlreadyInactive;
        mActive.erase(at);
        return Tarn::eOk;
    }

    bool isModeActive(const char16_t* keyword) override { return keyword && *keyword && find(mActive, keyword); }

    // A host without a preferences record gets the marker size of the library's own record.
    std::int32_t glyphSize() override
    {
        const KoDbHostPreferences* prefs = getPrefsVariable();
        if (!prefs)
            prefs = getStaticPrefs();
        // The preference holds half the marker's size, so a stored 5 is returned as 10.
        return prefs ? 2 * static_cast<std::int32_t>(prefs->osnapGlyphHalfSize)
                     : 2 * KoDbHostPreferences{}.osnapGlyphHalfSize;
    }

    KoDbCustomOsnapMode* findOsnapMode(const char16_t* keyword) override
    {
        return keyword && *keyword ? find(mModes, keyword) : nullptr;
    }

private:
    // The keyword must be non-null and non-empty, because its first character is read at once. A
    // leading underscore selects global names, anything else local ones. The first match in list
    // order wins: the earliest added in mModes, the earliest activated in mActive.
    static KoDbCustomOsnapMode* find(const std::vector<KoDbCustomOsnapMode*>& modes, const char16_t* keyword)
    {
        const bool global = keyword[0] == u'_';
        for (KoDbCustomOsnapMode* mode : modes) {
            const char16_t* own = global ? mode->globalKeyword() : mode->localKeyword();
            if (own && matchKeyword(own, keyword))
                return mode;
        }
        return nullptr;
    }

    std::vector<KoDbCustomOsnapMode*> mModes;
    std::vector<KoDbCustomOsnapMode*> mActive;
};

} // namespace

// Thread rule: made once on first use; modes are added, activated and removed by the host and by modules as they
// load, one thread at a time, and read by the thread that snaps.
KoDbCustomOsnapManager* kodbCustomOsnapManager()
{
    static KoDbImpCustomOsnapManager manager;
    return &manager;
}
