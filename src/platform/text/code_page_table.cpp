#include <kodb/platform/text/code_page_table.h>

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

namespace kodb {

namespace {

constexpr std::uint32_t kKnownCodePages[] = {874,  932,  936,  949,  950,  1250, 1251, 1252, 1253,
                                             1254, 1255, 1256, 1257, 1258, 1361, 437,  850,  852,
                                             855,  857,  860,  861,  863,  864,  865,  866,  869};
constexpr std::size_t kKnownCount = sizeof(kKnownCodePages) / sizeof(kKnownCodePages[0]);

int slotOf(std::uint32_t codePage)
{
    for (std::size_t i = 0; i < kKnownCount; ++i)
        if (kKnownCodePages[i] == codePage)
            return static_cast<int>(i);
    return -1;
}

/// One converter from a code page to UTF-16, reset before every question so that no state carries over.
class Decoder
{
public:
    explicit Decoder(std::uint32_t codePage)
    {
        const std::string name = "CP" + std::to_string(codePage);
        mHandle = iconv_open("UTF-16LE", name.c_str());
    }
    ~Decoder()
    {
        if (ok())
            iconv_close(mHandle);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool ok() const { return mHandle != reinterpret_cast<iconv_t>(-1); }

    enum class Result { Character, Incomplete, Invalid };

    /// Decodes exactly the given bytes. Character only when they make one UTF-16 unit and nothing is left over.
    Result decode(const char* bytes, std::size_t count, char16_t& out)
    {
        iconv(mHandle, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char* in = const_cast<char*>(bytes);
        std::size_t inLeft = count;
        char* dest = buffer;
        std::size_t destLeft = sizeof(buffer);
        if (iconv(mHandle, &in, &inLeft, &dest, &destLeft) == static_cast<std::size_t>(-1))
            return errno == EINVAL ? Result::Incomplete : Result::Invalid;
        // Code pages with combining marks hold the last character back until the end of the input.
        if (iconv(mHandle, nullptr, nullptr, &dest, &destLeft) == static_cast<std::size_t>(-1))
            return Result::Invalid;
        if (inLeft != 0 || dest - buffer != 2)
            return Result::Invalid;
        out =
            static_cast<char16_t>(static_cast<unsigned char>(buffer[0]) | (static_cast<unsigned char>(buffer[1]) << 8));
        return Result::Character;
    }

private:
    iconv_t mHandle;
};

} // namespace

struct CodePageTableBuilder
{
    struct Storage
    {
        CodePageTable table;
        std::unique_ptr<char16_t[]> doubles;
        std::unique_ptr<std::uint16_t[]> encode;
    };

    static std::unique_ptr<Storage> build(std::uint32_t codePage)
    {
        Decoder decoder(codePage);
        if (!decoder.ok())
            return nullptr;
        auto storage = std::make_unique<Storage>();
        CodePageTable& table = storage->table;
        table.mCodePage = codePage;
        storage->encode = std::make_unique<std::uint16_t[]>(0x10000);
        std::uint16_t* encode = storage->encode.get();

        // The first code that reads as a character is the one that character writes as.
        auto learn = [&](char16_t c, std::uint16_t code) {
            if (c != 0 && encode[c] == 0)
                encode[c] = code;
        };

        for (unsigned byte = 0; byte < 0x80; ++byte) {
            table.mSingle[byte] = static_cast<char16_t>(byte);
            learn(static_cast<char16_t>(byte), static_cast<std::uint16_t>(byte));
        }
        bool anyLead = false;
        for (unsigned byte = 0x80; byte < 0x100; ++byte) {
            const char in = static_cast<char>(byte);
            char16_t c = 0;
            switch (decoder.decode(&in, 1, c)) {
            case Decoder::Result::Character:
                table.mSingle[byte] = c;
                learn(c, static_cast<std::uint16_t>(byte));
                break;
            case Decoder::Result::Incomplete:
                table.mLeadBits[byte >> 6] |= std::uint64_t{1} << (byte & 63);
                anyLead = true;
                break;
            case Decoder::Result::Invalid: break;
            }
        }
        if (anyLead) {
            storage->doubles = std::make_unique<char16_t[]>(0x10000);
            char16_t* doubles = storage->doubles.get();
            for (unsigned lead = 0x80; lead < 0x100; ++lead) {
                if (!table.isLeadByte(static_cast<std::uint8_t>(lead)))
                    continue;
                for (unsigned trail = 1; trail < 0x100; ++trail) {
                    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    char16_t c = 0;
                    if (decoder.decode(in, 2, c) != Decoder::Result::Character)
                        continue;
                    const auto code = static_cast<std::uint16_t>((lead << 8) | trail);
                    doubles[code] = c;
                    learn(c, code);
                }
            }
            table.mDouble = doubles;
        }
        table.mEncode = encode;
        return storage;
    }
};

namespace {

struct Slot
{
    std::once_flag once;
    std::unique_ptr<CodePageTableBuilder::Storage> storage;
};

// Thread rule: each slot's table is built once, by the first thread that asks, under its once flag, and never
// changes after; the system code page is atomic, set by the host and read by any thread.
Slot gSlots[kKnownCount];
std::atomic<std::uint32_t> gSystemCodePage{1252};

} // namespace

const CodePageTable* codePageTable(std::uint32_t codePage)
{
    const int index = slotOf(codePage);
    if (index < 0)
        return nullptr;
    Slot& slot = gSlots[index];
    std::call_once(slot.once, [&] { slot.storage = CodePageTableBuilder::build(codePage); });
    return slot.storage ? &slot.storage->table : nullptr;
}

bool isSupportedCodePage(std::uint32_t codePage)
{
    return codePageTable(codePage) != nullptr;
}

std::uint32_t systemCodePage()
{
    return gSystemCodePage.load(std::memory_order_relaxed);
}

bool setSystemCodePage(std::uint32_t codePage)
{
    if (!isSupportedCodePage(codePage))
        return false;
    gSystemCodePage.store(codePage, std::memory_order_relaxed);
    return true;
}

std::uint32_t oemCodePage()
{
    switch (systemCodePage()) {
    case 1250: return 852;
    case 1251: return 866;
    case 1254: return 857;
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 1258: return systemCodePage();
    default: return 437;
    }
}

} // namespace kodb
