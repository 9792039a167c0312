#pragma once
// A team of threads kept for a scope (one file's render, a viewer's renders)
// for the parallel runs made inside it. A full render makes some hundreds of
// parallel runs of a few milliseconds each; starting and ending a thread per
// slice each time costs the machine more than the slices' own work at that
// size (thread creation, stack mapping, the kernel's cross-processor calls
// when a stack is unmapped). A run hands its slices to the team's idle
// threads instead, and starts threads of its own (joined before it returns)
// only for slices no idle member can take.
//
// The team starts its threads when it is made and joins every one of them
// when it is destroyed; Use makes it the calling thread's team for a scope.
// Its members make it their own team too, so a run nested inside a slice
// also finds it.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QV::Host::System {

class ThreadTeam {
public:
    using Job = void (*)(void* argument) noexcept;

    // What one run waits for: the slices it handed to the team.
    class Handed {
    public:
        Handed() = default;
        Handed(const Handed&) = delete;
        Handed& operator=(const Handed&) = delete;

    private:
        friend class ThreadTeam;
        std::condition_variable ended;
        std::uint64_t pending = 0;
    };

    // Starts up to `threads` threads (fewer where the system gives none).
    explicit ThreadTeam(std::uint64_t threads);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    std::uint64_t Size() const noexcept { return members_.size(); }

    // Calls job(arguments[i]) for i < k on k idle members, k as many as are
    // idle (at most count), counts them in `handed` and returns k. The
    // members are woken once all are handed out and the lock is let go, so
    // none wakes only to wait for it.
    std::uint64_t Hand(Job job, void* const* arguments, std::uint64_t count, Handed& handed) noexcept;
    // Returns once every job counted in `handed` has ended.
    void Wait(Handed& handed) noexcept;

    // The calling thread's team, or null.
    static ThreadTeam* Current() noexcept;

    // Makes a team the calling thread's for the scope (the one it had before
    // comes back after).
    class Use {
    public:
        explicit Use(ThreadTeam& team) noexcept;
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        ThreadTeam* previous_;
    };

private:
    struct Member {
        std::condition_variable wake;
        Job job = nullptr;
        void* argument = nullptr;
        Handed* handed = nullptr;
        std::thread thread;
    };
    void Serve(Member& member) noexcept;

    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<Member*> idle_;  // capacity for every member: handing back never allocates
};

// A team of the host's thread count less one (the calling thread takes a
// slice of every run itself), made the calling thread's for the scope; none
// when the count is 1 or the thread has a team already.
class ThreadTeamScope {
public:
    explicit ThreadTeamScope(std::uint64_t threadCount);

private:
    std::unique_ptr<ThreadTeam> team_;
    std::unique_ptr<ThreadTeam::Use> use_;
};

}  // namespace QV::Host::System
