#pragma once
// A chain of row passes on the host's threads with no wait between passes.
// Pass k fills rows of its own result from the result of pass k - 1 (pass 0
// from the chain's input), reading only within reach[k] rows of each row it
// fills. Run pass after pass, every thread waits at the end of each pass for
// the slowest chunk of it; here a chunk of pass k starts as soon as pass
// k - 1 has finished every row its windows read, so threads that run out of
// work in one pass go on with the next. Each chunk computes the same rows
// from the same input as any other split, so the bytes are those of the
// passes run one after the other.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/CurrentHost.h"

namespace Effect {

namespace ChainDetail {

// Rows a pass has finished: a prefix, and the chunks past it that ended
// before the ones in front of them.
struct Finished {
    int prefix = 0;
    std::vector<std::pair<int, int>> ahead;

    void Add(int y0, int y1)
    {
        ahead.emplace_back(y0, y1);
        for (bool grown = true; grown;) {
            grown = false;
            for (std::size_t i = 0; i < ahead.size(); ++i)
                if (ahead[i].first == prefix) {
                    prefix = ahead[i].second;
                    ahead.erase(ahead.begin() + std::ptrdiff_t(i));
                    grown = true;
                    break;
                }
        }
    }
};

}  // namespace ChainDetail

// Runs passes 0 .. reach.size() - 1 over `rows` rows on the plan's threads.
// - start(k): on the thread that takes pass k's first chunk, before any chunk
//   of pass k runs (to make its result plane, say); no other start runs at the
//   same time, though chunks of earlier passes may.
// - fill(k, y0, y1): rows [y0, y1) of pass k, in parallel with other chunks;
//   it writes only those rows of its result.
// - passEnded(k): on the thread of the run's first slice (the calling thread
//   on the application's host) or after the run, for k = 0, 1, ... in order, once
//   pass k has finished (while later passes may still run): to check for a
//   cancel, or free what only pass k + 1 read. Called exactly once per pass
//   unless something threw first.
// A throw from any of them ends the chain: no further chunk starts, every
// thread returns, and the first failure is passed on as the host's parallel
// run passes it.
template <class Start, class Fill, class Ended>
void RunChainedRowPasses(const BandPlan& plan, int rows, const std::vector<int>& reach, Start&& start, Fill&& fill,
                         Ended&& passEnded)
{
    const int passes = int(reach.size());
    if (passes == 0)
        return;
    if (rows <= 0) {
        for (int k = 0; k < passes; ++k) {
            start(k);
            passEnded(k);
        }
        return;
    }
    if (plan.count <= 1) {
        for (int k = 0; k < passes; ++k) {
            start(k);
            fill(k, 0, rows);
            passEnded(k);
        }
        return;
    }

    struct Job {
        int rows, passes;
        const std::vector<int>& reach;
        std::vector<ChunkPlan> chunks;
        std::remove_reference_t<Start>& start;
        std::remove_reference_t<Fill>& fill;
        std::remove_reference_t<Ended>& passEnded;
        std::mutex m;
        std::condition_variable changed;
        std::vector<int> next;  // first unclaimed row of each pass
        std::vector<ChainDetail::Finished> finished;
        int reported = 0;       // passes the calling thread has reported
        bool failed = false;

        int ChunkEndOf(int k, int y0) const
        {
            return chunks[std::size_t(k)].chunked ? ChunkEnd(chunks[std::size_t(k)], y0, rows) : rows;
        }

        // The lowest pass whose next chunk may start, or -1; `left` tells
        // whether any chunk is left to claim at all.
        int Ready(int& y0, int& y1, bool& left) const
        {
            left = false;
            for (int k = 0; k < passes; ++k) {
                const int begin = next[std::size_t(k)];
                if (begin >= rows)
                    continue;
                left = true;
                const int end = ChunkEndOf(k, begin);
                const int needed = std::min(rows, end + std::max(reach[std::size_t(k)], 0));
                if (k == 0 || finished[std::size_t(k) - 1].prefix >= needed) {
                    y0 = begin;
                    y1 = end;
                    return k;
                }
            }
            return -1;
        }

        void Fail(std::unique_lock<std::mutex>& lock)
        {
            if (!lock.owns_lock())
                lock.lock();
            failed = true;
            changed.notify_all();
        }

        void Serve(bool caller)
        {
            std::unique_lock<std::mutex> lock(m);
            for (;;) {
                if (failed)
                    return;
                if (caller)
                    while (reported < passes && finished[std::size_t(reported)].prefix >= rows) {
                        const int k = reported++;
                        lock.unlock();
                        try {
                            passEnded(k);
                        } catch (...) {
                            Fail(lock);
                            throw;
                        }
                        lock.lock();
                        if (failed)
                            return;
                    }
                int y0 = 0, y1 = 0;
                bool left = false;
                const int k = Ready(y0, y1, left);
                if (k < 0) {
                    if (!left)
                        return;  // every chunk is taken
                    changed.wait(lock);
                    continue;
                }
                if (y0 == 0) {
                    try {
                        start(k);
                    } catch (...) {
                        Fail(lock);
                        throw;
                    }
                }
                next[std::size_t(k)] = y1;
                lock.unlock();
                try {
                    fill(k, y0, y1);
                } catch (...) {
                    Fail(lock);
                    throw;
                }
                lock.lock();
                finished[std::size_t(k)].Add(y0, y1);
                changed.notify_all();
            }
        }

        static int Worker(Plugin::Host* host, const void*, std::uint64_t index, std::uint64_t, void* data)
        {
            HostScope scope(host);
            static_cast<Job*>(data)->Serve(index == 0);
            return 0;
        }
    };

    Job job{rows, passes, reach, {}, start, fill, passEnded, {}, {}, {}, {}, 0, false};
    for (int k = 0; k < passes; ++k)
        job.chunks.push_back(PlanRowChunks(plan, rows, std::max(reach[std::size_t(k)], 0)));
    job.next.assign(std::size_t(passes), 0);
    job.finished.resize(std::size_t(passes));
    RequireHost().RunParallel(&Job::Worker, &job, std::uint64_t(plan.count));
    // Passes that ended after the calling thread's last look.
    while (job.reported < passes)
        passEnded(job.reported++);
}

}  // namespace Effect
