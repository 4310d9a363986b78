/*
 * Stands in for the application around the library: it installs itself on construction, and its
 * callbacks either record what they are told or answer from what the test has set. Progress meters
 * hold no data of their own but write into the host's list, which a test can read after they are
 * gone. The meters refer back to the host, so it has to outlive their use.
 */
#include "support/test_host.h"

#include <kodb/platform/interop/utf8.h>

#include <algorithm>

namespace kodb::test {

std::string narrow(std::u16string_view text)
{
    return platform::utf8FromUtf16(text);
}

std::u16string widen(std::string_view text)
{
    return platform::utf16FromUtf8(text);
}

// The base is initialised first, so narrow() still reads the whole message before it is moved into
// the member.
FatalError::FatalError(std::u16string message) : std::runtime_error(narrow(message)), mMessage(std::move(message)) {}

class TestProgressMeter : public KoDbHostApplicationProgressMeter
{
public:
    TestProgressMeter(TestHost& host, std::size_t index) : mHost(host), mIndex(index) {}
    void start(const char16_t* title) override
    {
        record().started = true;
        record().title = title ? title : u"";
    }
    void stop() override { record().stopped = true; }
    void meterProgress() override { ++record().steps; }
    void setLimit(std::int32_t max) override { record().limit = max; }

private:
    // Looked up by index at each call, because a later meter can make the vector reallocate and
    // would leave a stored pointer or reference dangling.
    ProgressRecord& record() { return mHost.mProgress[mIndex]; }
    TestHost& mHost;
    std::size_t mIndex;
};

TestHost::TestHost() : mPrevious(kodbHostApplicationServices())
{
    (void)kodbSetHostApplicationServices(this);
}

TestHost::~TestHost()
{
    // If another host has been installed since, it stays in place; restoring here would push it
    // out.
    if (kodbHostApplicationServices() == this)
        (void)kodbSetHostApplicationServices(mPrevious);
}

void TestHost::addSearchFolder(const std::filesystem::path& folder)
{
    mFolders.push_back(folder);
}

Tarn::ErrorStatus TestHost::findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName,
                                     KoDbDatabase*, KoDb::FindFileHint)
{
    if (!fullPath || bufferLength <= 0 || !fileName || !*fileName)
        return Tarn::eInvalidInput;
    // The names are joined as plain text: the standard library's own join of paths frees a block that is not its
    // own when an allocation in it fails, and a host must let a shortage out or answer it.
    const std::string name = narrow(fileName);
    std::vector<std::string> candidates;
    // An absolute name is tried as it stands before the search folders.
    if (name.front() == '/')
        candidates.push_back(name);
    for (const auto& folder : mFolders) {
        std::string joined = folder.native();
        if (!joined.empty() && joined.back() != '/')
            joined += '/';
        candidates.push_back(joined + name);
    }
    for (const std::string& candidate : candidates) {
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(candidate, ignored))
            continue;
        const std::u16string found = widen(candidate);
        // One unit is kept for the terminating 0: a path of 10 units needs a bufferLength of 11.
        // The first file found decides, so a path that is too long ends the search without trying
        // later folders.
        if (found.size() >= static_cast<std::size_t>(bufferLength))
            return Tarn::eBufferTooSmall;
        std::copy(found.begin(), found.end(), fullPath);
        fullPath[found.size()] = 0;
        return Tarn::eOk;
    }
    fullPath[0] = 0;
    return Tarn::eFileNotFound;
}

void TestHost::fatalError(const char16_t* message)
{
    // Recorded before the throw, so fatalErrors() holds the message in both modes.
    mFatalErrors.emplace_back(message ? message : u"");
    if (!mReturnFromFatal)
        throw FatalError(mFatalErrors.back());
}

void TestHost::displayChar(char16_t c)
{
    mOutput += c;
}

void TestHost::displayString(const char16_t* text, std::int32_t count)
{
    if (text)
        mOutput.append(text, count < 0 ? std::char_traits<char16_t>::length(text) : static_cast<std::size_t>(count));
}

void TestHost::alert(const char16_t* message)
{
    mAlerts.emplace_back(message ? message : u"");
}

std::int32_t TestHost::userBreak(bool)
{
    return mBreak ? 1 : 0;
}

std::int32_t TestHost::isURL(const char16_t* path)
{
    return path && std::u16string_view(path).find(u"://") != std::u16string_view::npos ? 1 : 0;
}

Tarn::ErrorStatus TestHost::getRemoteFile(const char16_t* url, char16_t* localFile, bool)
{
    if (!url || mRemoteUrl != url || !localFile)
        return Tarn::eInetFileNotFound;
    // The + 1 copies the terminating 0 as well. No length is passed in, so the caller's buffer
    // must have room for the whole path.
    std::copy(mRemoteLocal.c_str(), mRemoteLocal.c_str() + mRemoteLocal.size() + 1, localFile);
    return Tarn::eInetOk;
}

bool TestHost::approveRemoteModule(const char16_t*, const char16_t*)
{
    return mApproveRemote;
}

KoDbHostApplicationProgressMeter* TestHost::newProgressMeter()
{
    mProgress.emplace_back();
    return new TestProgressMeter(*this, mProgress.size() - 1);
}

} // namespace kodb::test
