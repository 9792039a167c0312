#pragma once
// The host's own pixel loops (copies and changes of sample layout) spread
// over the host's threads with the effect's band driver: fn(first, end) runs
// on disjoint row ranges that cover [0, rows). Each row is done exactly as a
// single pass would, so the bytes never depend on the split. Jobs below a
// couple of megabytes run on the calling thread, where starting threads would
// cost more than it saves. fn must not throw.
#include <cstdint>
#include <functional>

namespace QV::Host::App {

class Host;

void ForRowRanges(Host* host, std::int64_t rows, std::int64_t bytesPerRow,
                  const std::function<void(std::int64_t first, std::int64_t end)>& fn);

}  // namespace QV::Host::App
