#include "host/system/ThreadTeam.h"

namespace QV::Host::System {
namespace {

thread_local ThreadTeam* t_team = nullptr;

}  // namespace

ThreadTeam::ThreadTeam(std::uint64_t threads)
{
    members_.reserve(threads);
    idle_.reserve(threads);
    for (std::uint64_t i = 0; i < threads; ++i) {
        try {
            auto member = std::make_unique<Member>();
            Member& m = *member;
            members_.push_back(std::move(member));  // reserved: does not throw
            try {
                m.thread = std::thread(&ThreadTeam::Serve, this, std::ref(m));
            } catch (...) {
                members_.pop_back();
                break;
            }
        } catch (...) {
            break;  // no memory for a member: a smaller team
        }
    }
    // Members count as idle once started; they wait for their first job
    // under the lock, so handing one a job before it waits is safe.
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto& m : members_)
        idle_.push_back(m.get());
}

ThreadTeam::~ThreadTeam()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& m : members_)
            m->wake.notify_one();
    }
    for (auto& m : members_)
        m->thread.join();
}

void ThreadTeam::Serve(Member& member) noexcept
{
    t_team = this;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        member.wake.wait(lock, [&] { return member.job != nullptr || stopping_; });
        if (!member.job)
            return;  // stopping, with nothing handed
        const Job job = member.job;
        void* const argument = member.argument;
        Handed& handed = *member.handed;
        member.job = nullptr;
        lock.unlock();
        job(argument);
        lock.lock();
        // Idle again before the run hears of the end, so a run that follows
        // at once finds the member free.
        idle_.push_back(&member);
        if (--handed.pending == 0)
            handed.ended.notify_one();
    }
}

std::uint64_t ThreadTeam::Hand(Job job, void* const* arguments, std::uint64_t count, Handed& handed) noexcept
{
    Member* woken[64];
    std::uint64_t k = 0;
    while (k < count) {
        std::uint64_t batch = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                break;
            while (k + batch < count && batch < 64 && !idle_.empty()) {
                Member& member = *idle_.back();
                idle_.pop_back();
                member.job = job;
                member.argument = arguments[k + batch];
                member.handed = &handed;
                ++handed.pending;
                woken[batch++] = &member;
            }
        }
        // A member lives as long as the team: waking it after the lock is
        // let go is safe, and it finds its job whether it was waiting yet or not.
        for (std::uint64_t i = 0; i < batch; ++i)
            woken[i]->wake.notify_one();
        k += batch;
        if (batch < 64)
            break;  // no member left idle
    }
    return k;
}

void ThreadTeam::Wait(Handed& handed) noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    handed.ended.wait(lock, [&] { return handed.pending == 0; });
}

ThreadTeam* ThreadTeam::Current() noexcept
{
    return t_team;
}

ThreadTeam::Use::Use(ThreadTeam& team) noexcept : previous_(t_team)
{
    t_team = &team;
}

ThreadTeam::Use::~Use()
{
    t_team = previous_;
}

ThreadTeamScope::ThreadTeamScope(std::uint64_t threadCount)
{
    if (threadCount <= 1 || ThreadTeam::Current())
        return;  // nothing to share, or the enclosing scope's team serves
    team_ = std::make_unique<ThreadTeam>(threadCount - 1);
    use_ = std::make_unique<ThreadTeam::Use>(*team_);
}

}  // namespace QV::Host::System
