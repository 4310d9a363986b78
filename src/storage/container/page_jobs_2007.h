#pragma once

#include "storage/container/page_compression.h"
#include "storage/container/worker_queues.h"

#include <memory>
#include <vector>

namespace kodb::container {

/// The page worker's reusable buffers.
struct PageWorkspace
{
    std::unique_ptr<MatchTable> table;
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> coded;
    std::vector<std::uint8_t> plain;
};

/// What the page worker does with each kind of job. A failure stays with the page (decode) or goes to the
/// container's next commit (encode); the job's event is always set by the caller.
void runEncode(ZsfPageJob& job, PageWorkspace& workspace);
void runDecode(ZsfPageJob& job, PageWorkspace& workspace);
void runDiscard(ZsfPageJob& job);

/// The ticket of the next encode or discard job of a container; called under the container's lock, right before
/// the job is submitted. Waits while many changes are in flight, so that pages coded ahead of a slow file do not
/// pile up in memory.
std::uint64_t drawTicket(ZsfContainer2007& c);

} // namespace kodb::container
