#pragma once

#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kodb::test {

/// Thrown by the test host's fatalError, so that a test can expect a fatal error with EXPECT_THROW.
class FatalError : public std::runtime_error
{
public:
    explicit FatalError(std::u16string message);
    const std::u16string& message() const { return mMessage; }

private:
    std::u16string mMessage;
};

/// What a progress meter of the test host saw.
struct ProgressRecord
{
    std::u16string title;
    std::int32_t limit = 0;
    std::int32_t steps = 0;
    bool started = false;
    bool stopped = false;
};

/// The host of the tests. It installs itself as the library's host for its lifetime (and restores the one before),
/// records every message and progress meter, finds files in the folders it is given, and throws FatalError from
/// fatalError.
class TestHost : public KoDbHostApplicationServices
{
public:
    TestHost();
    ~TestHost() override;

    /// Adds a folder in which findFile looks, after those added before.
    void addSearchFolder(const std::filesystem::path& folder);

    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName,
                               KoDbDatabase* database, KoDb::FindFileHint hint) override;
    void fatalError(const char16_t* message) override;
    void displayChar(char16_t c) override;
    void displayString(const char16_t* text, std::int32_t count) override;
    void alert(const char16_t* message) override;
    std::int32_t userBreak(bool updateDisplay) override;
    KoDbHostApplicationProgressMeter* newProgressMeter() override;
    std::int32_t prodcode() override { return mProductCode; }
    std::int32_t isURL(const char16_t* path) override;
    Tarn::ErrorStatus getRemoteFile(const char16_t* url, char16_t* localFile, bool ignoreCache) override;
    bool approveRemoteModule(const char16_t* url, const char16_t* localFile) override;
    TarnInternalServices* tarnInternalServices() override { return mInternal; }
    KoDbHostGraphicsServices* hostGraphicsServices() override { return mGraphics; }
    KoDbHostDocumentListener* hostDocumentListener() override { return mListener; }
    /// None: tests draw with the fonts that they write, never with the machine's.
    const char16_t* alternateFont() override { return nullptr; }

    /// Gives the host internal services or graphics services (null for none, as at first); the host does not own them.
    /// Internal services learn this host as their services object, as a real host tells them.
    void setInternalServices(TarnInternalServices* services)
    {
        mInternal = services;
        if (services)
            services->setHAS(this);
    }
    void setGraphicsServices(KoDbHostGraphicsServices* services) { mGraphics = services; }
    /// Gives the host a listener of its documents (null for none, as at first); the host does not own it.
    void setDocumentListener(KoDbHostDocumentListener* listener) { mListener = listener; }

    /// Everything shown through displayChar and displayString, and printed to the host's text output, in order.
    const std::u16string& output() const { return mOutput; }
    void clearOutput() { mOutput.clear(); }
    const std::vector<std::u16string>& alerts() const { return mAlerts; }
    const std::vector<std::u16string>& fatalErrors() const { return mFatalErrors; }
    /// One record for each progress meter made, in order; the records outlive the meters.
    const std::vector<ProgressRecord>& progress() const { return mProgress; }
    /// The product code that the host reports; the base's is 4.
    void setProductCode(std::int32_t code) { mProductCode = code; }
    /// Serves a remote location as a local file; remote modules load only when approved.
    void serveRemoteFile(std::u16string url, std::u16string localFile, bool approveModules)
    {
        mRemoteUrl = std::move(url);
        mRemoteLocal = std::move(localFile);
        mApproveRemote = approveModules;
    }
    /// Makes userBreak answer true from now on.
    void requestBreak(bool on = true) { mBreak = on; }
    /// Makes fatalError record and return instead of throwing.
    void returnFromFatalErrors(bool on = true) { mReturnFromFatal = on; }

private:
    friend class TestProgressMeter;

    KoDbHostApplicationServices* mPrevious;
    std::vector<std::filesystem::path> mFolders;
    std::u16string mOutput;
    std::vector<std::u16string> mAlerts;
    std::vector<std::u16string> mFatalErrors;
    std::vector<ProgressRecord> mProgress;
    std::u16string mRemoteUrl;
    std::u16string mRemoteLocal;
    bool mApproveRemote = false;
    std::int32_t mProductCode = 4;
    bool mBreak = false;
    bool mReturnFromFatal = false;
    TarnInternalServices* mInternal = nullptr;
    KoDbHostGraphicsServices* mGraphics = nullptr;
    KoDbHostDocumentListener* mListener = nullptr;
};

/// A text as UTF-8, for messages of failed expectations.
std::string narrow(std::u16string_view text);
/// A UTF-8 text as UTF-16.
std::u16string widen(std::string_view text);

} // namespace kodb::test
