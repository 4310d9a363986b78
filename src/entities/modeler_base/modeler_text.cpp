#include "entities/modeler_base/modeler_text.h"

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/platform/files/file.h>

#include "entities/modeler_base/messages.h"
#include "entities/modeler_base/modeler_calls.h"

#include <string>

namespace kodb {
namespace {

constexpr std::int16_t kGroupFormat = 70;
constexpr std::int16_t kGroupLine = 1;
constexpr std::int16_t kGroupContinued = 3;
constexpr std::int16_t kScrambled = 1;
constexpr std::size_t kPieceLength = 255;
// Text of this version of the modeler's form may write decimals with commas.
constexpr int kCommaVersion = 106;

constexpr char16_t kFirstPrintable = u'!';
constexpr char16_t kLastPrintable = u'~';

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The pieces of the text file, each at most 255 characters, with whether the piece ends a line.
template <typename Sink>
bool readPieces(const char16_t* path, Sink sink)
{
    platform::File file;
    if (file.open(path, platform::FileAccess::read, platform::FileShare::read,
                  platform::FileDisposition::openExisting) != platform::SystemError::success)
        return false;
    std::u16string piece;
    char buffer[4096];
    for (;;) {
        std::size_t got = 0;
        if (file.read(buffer, sizeof(buffer), got) != platform::SystemError::success)
            return false;
        if (got == 0)
            break;
        for (std::size_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\r')
                continue;
            if (c == '\n') {
                sink(piece, true);
                piece.clear();
                continue;
            }
            piece.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
            if (piece.size() == kPieceLength) {
                sink(piece, false);
                piece.clear();
            }
        }
    }
    if (!piece.empty())
        sink(piece, false);
    return true;
}

int leadingNumber(const std::u16string& text)
{
    int number = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool any = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        number = number * 10 + (text[i] - u'0');
        any = true;
        if (number > 1000000)
            break;
    }
    return any ? number : -1;
}

} // namespace

void scrambleModelerText(char16_t* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        if (*text >= kFirstPrintable && *text <= kLastPrintable)
            *text = static_cast<char16_t>(kFirstPrintable + kLastPrintable - *text);
}

void tabsToSpaces(char16_t* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        if (*text == u'\t')
            *text = u' ';
}

void decimalCommasToPoints(char16_t* text, std::int32_t length)
{
    if (!text)
        return;
    for (std::int32_t i = 1; i + 1 < length; ++i)
        if (text[i] == u',' && isDigit(text[i - 1]) && isDigit(text[i + 1]))
            text[i] = u'.';
}

Tarn::ErrorStatus ztxOutModelerText(KoDbZtxFiler* filer, ENTITY* body, KoDbDatabase* database)
{
    (void)filer->writeInt16(kGroupFormat, kScrambled);
    const char16_t* path = ensureModelerTemporaryFile();
    if (!path)
        return Tarn::eGeneralModelingFailure;
    Darray entities;
    (void)entities.add(body);
    if (const Tarn::ErrorStatus saved = modelerSaveEntitiesToFile(path, 1, entities, 0, database); saved != Tarn::eOk)
        return saved;
    Tarn::ErrorStatus status = Tarn::eOk;
    const bool read = readPieces(path, [&](std::u16string piece, bool endsLine) {
        scrambleModelerText(piece.data());
        tabsToSpaces(piece.data());
        const Tarn::ErrorStatus written = filer->writeString(endsLine ? kGroupLine : kGroupContinued, piece.c_str());
        if (status == Tarn::eOk)
            status = written;
    });
    if (!read)
        return Tarn::eGeneralModelingFailure;
    return status;
}

Tarn::ErrorStatus ztxInModelerText(KoDbZtxFiler* filer, ENTITY*& body)
{
    body = nullptr;
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kGroupFormat ||
        (item.resval.rint != 0 && item.resval.rint != kScrambled)) {
        if (item.restype != kGroupFormat)
            (void)filer->pushBackItem();
        return Tarn::eGeneralModelingFailure;
    }
    const bool scrambled = item.resval.rint == kScrambled;
    const char16_t* path = ensureModelerTemporaryFile();
    platform::File file;
    if (!path || file.open(path, platform::FileAccess::write, platform::FileShare::none,
                           platform::FileDisposition::createAlways) != platform::SystemError::success) {
        filer->setError(messageText(msg::modelerTextNoFile));
        return filer->filerStatus();
    }
    int firstNumber = -1;
    bool first = true;
    Tarn::ErrorStatus status = Tarn::eOk;
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        if (item.restype != kGroupLine && item.restype != kGroupContinued) {
            (void)filer->pushBackItem();
            break;
        }
        std::u16string text = item.resval.rstring ? item.resval.rstring : u"";
        if (scrambled)
            scrambleModelerText(text.data());
        if (first)
            firstNumber = leadingNumber(text);
        first = false;
        if (firstNumber == kCommaVersion && text.find(u',') != std::u16string::npos)
            decimalCommasToPoints(text.data(), static_cast<std::int32_t>(text.size()));
        std::string bytes(text.begin(), text.end());
        if (item.restype == kGroupLine)
            bytes.push_back('\n');
        std::size_t written = 0;
        if (file.write(bytes.data(), bytes.size(), written) != platform::SystemError::success ||
            written != bytes.size()) {
            (void)file.close();
            filer->setError(messageText(msg::modelerTextWriteFailed));
            return filer->filerStatus();
        }
    }
    (void)file.close();
    if (status != Tarn::eOk && status != Tarn::eEndOfFile)
        return Tarn::eGeneralModelingFailure;
    Darray restored;
    // Bodies that are not handed out go with the refusal: nobody else holds them.
    const auto discard = [&restored] {
        for (std::int32_t i = 0; i < restored.length(); ++i)
            (void)modelerDeleteEntity(static_cast<ENTITY*>(restored[i]));
        restored.init();
    };
    if (modelerRestoreEntitiesFromFile(path, 1, restored) != Tarn::eOk) {
        discard();
        (void)aprintf(u"\n");
        (void)aprintf(messageText(msg::modelerTextNotRestored));
        (void)aprintf(u"\n");
        return Tarn::eCannotRestoreFromAcisFile;
    }
    // The text of no body is what the writer gives an empty entity: it reads back empty, as the binary record of
    // no body does, so that a file holding an empty solid, region, body or surface reads whole.
    const std::int32_t count = restored.length();
    if (count == 0)
        return Tarn::eOk;
    if (count > 1) {
        discard();
        filer->setError(messageText(msg::modelerTextManyBodies), count);
        return filer->filerStatus();
    }
    ENTITY* one = static_cast<ENTITY*>(restored[0]);
    if (!modelerIsBody(one)) {
        discard();
        filer->setError(messageText(msg::modelerTextUnusable));
        return filer->filerStatus();
    }
    body = one;
    return Tarn::eOk;
}

} // namespace kodb
