#pragma once

// A host with project contexts of its own (its functions 54 and 55) and its own search of reference files (90),
// which finds every file by its name in one folder and notes the context each search runs in.

#include <kodb/database/core/database.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct KoProjectInfo
{
    KoDbDatabase* drawing;
};

namespace kodb::test::xrefs {

struct ProjectsSeen
{
    std::vector<KoProjectInfo*> begun;
    std::vector<KoProjectInfo*> ended;
    std::vector<KoProjectInfo*> searchedIn;
    std::vector<std::u16string> searchedFor;
    std::filesystem::path folder;

    ~ProjectsSeen()
    {
        for (KoProjectInfo* project : begun)
            delete project;
    }
};

inline ProjectsSeen* gProjects = nullptr;

inline KoProjectInfo* beginProject(KoDbDatabase* drawing)
{
    gProjects->begun.push_back(new KoProjectInfo{drawing});
    return gProjects->begun.back();
}

inline void endProject(KoProjectInfo* project)
{
    gProjects->ended.push_back(project);
}

inline bool searchInProject(KoDbDatabase*, const char16_t* path, const char16_t*, KoProjectInfo* project,
                            char16_t* fullPath, char16_t* foundFile, std::int32_t length)
{
    gProjects->searchedIn.push_back(project);
    gProjects->searchedFor.emplace_back(path);
    std::u16string name(path);
    name = name.substr(name.find_last_of(u"\\/") + 1);
    const std::filesystem::path file = gProjects->folder / std::filesystem::path(name);
    const std::u16string found = file.u16string();
    if (static_cast<std::int32_t>(found.size()) >= length || !std::filesystem::exists(file))
        return false;
    std::copy(found.begin(), found.end(), fullPath);
    fullPath[found.size()] = 0;
    std::copy(found.begin(), found.end(), foundFile);
    foundFile[found.size()] = 0;
    return true;
}

/// Notes into seen for as long as it lives.
class ProjectHost : public TarnInternalServices
{
public:
    explicit ProjectHost(ProjectsSeen& seen) { gProjects = &seen; }
    ~ProjectHost() override { gProjects = nullptr; }

    TarnHostFunction hostFunction(std::int32_t number) override
    {
        switch (number) {
        case 54: return reinterpret_cast<TarnHostFunction>(&beginProject);
        case 55: return reinterpret_cast<TarnHostFunction>(&endProject);
        case 90: return reinterpret_cast<TarnHostFunction>(&searchInProject);
        default: return nullptr;
        }
    }
};

} // namespace kodb::test::xrefs
