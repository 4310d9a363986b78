// Recorded graphics come with drawings from anywhere: every block is taken or refused without reading outside
// it, a block taken packs back to the same bytes, and its records replay and file without fault. Reading filed
// buffers is left out: the copy filers at hand carry raw addresses and serve copies in memory only, while drawing
// files come through the binary filer, which resolves ids from handles.

#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/recorder.h>

#include "database/filers/in_process/copy_filer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    KoGiCommandBuffer buffer;
    if (buffer.setCommandBuffer(data, static_cast<std::uint32_t>(size), nullptr) == Tarn::eOk) {
        const std::uint8_t* packed = buffer.commandBuffer(nullptr);
        if (!packed || buffer.totalSize() > size || std::memcmp(packed, data, buffer.totalSize()) != 0)
            std::abort();
        KoDbZsfCopyFiler filer;
        (void)buffer.writeFields(&filer, nullptr);
        ProxyContextImp context;
        (void)buffer.drawIt(&context.worldDraw(), nullptr);
    }
    return 0;
}
