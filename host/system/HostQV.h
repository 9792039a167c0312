#pragma once
// The effect's host interface realised over an application host. Whoever
// calls into the effect code builds one on its stack around the call.
//
// HostT provides the thread count and parallel run of
// QV::Host::System::Thread, and Tick(level, a, b) and Progress(level, done,
// total), which throw QV::Interrupted when the render is cancelled.
#include <atomic>
#include <cstdint>
#include <limits>
#include <new>

#include "effect/core/PluginHost.h"
#include "host/system/AlignedBuffer.h"
#include "host/system/Exception.h"

namespace Plugin {

template <class HostT>
class HostQV : public Host {
public:
    explicit HostQV(HostT* host) : host_(host) {}

    bool Query() override { return false; }

    // A block of size + 16 bytes whose first 8 bytes hold the AlignedBuffer
    // that owns it; the caller gets the address 16 bytes in, still aligned.
    void* Allocate(std::uint64_t size) override
    {
        if (size > std::numeric_limits<std::uint64_t>::max() - 16)
            throw std::bad_alloc();
        auto* buffer = new QV::AlignedBuffer;
        try {
            buffer->Allocate(size + 16);
        } catch (...) {
            delete buffer;
            throw;
        }
        auto* block = static_cast<unsigned char*>(buffer->Data());
        *reinterpret_cast<QV::AlignedBuffer**>(block) = buffer;
        return block + 16;
    }

    void Free(void* pointer) override
    {
        if (!pointer)
            return;
        auto* block = static_cast<unsigned char*>(pointer) - 16;
        delete *reinterpret_cast<QV::AlignedBuffer**>(block);
    }

    void* NewBuffer(std::uint64_t size) override { return new QV::AlignedBuffer(size); }
    void DeleteBuffer(void* handle) override { delete static_cast<QV::AlignedBuffer*>(handle); }
    void* BufferData(void* handle) override { return static_cast<QV::AlignedBuffer*>(handle)->Data(); }

    std::uint64_t GetThreadCount() override { return host_->GetThreadCount(); }
    void SetThreadCount(std::uint64_t count) override { host_->SetThreadCount(count); }

    int RunParallel(WorkerFunction worker, void* data, std::uint64_t count) override
    {
        Bundle bundle{this, worker, data};
        inParallel_.store(true);
        try {
            const int result = host_->thread(&HostQV::ParallelTrampoline, &bundle, count);
            inParallel_.store(false);
            return result;
        } catch (const QV::Interrupted&) {
            inParallel_.store(false);
            throw Interrupted();
        } catch (...) {
            inParallel_.store(false);
            throw;
        }
    }

    // Only the host's cancellation becomes Plugin::Interrupted; any other
    // failure passes through unchanged, so it is never mistaken for a cancel.
    void Tick(const int* level, std::uint64_t a, std::uint64_t b) override
    {
        try {
            host_->Tick(LevelOf(level), a, b);
        } catch (const QV::Interrupted&) {
            throw Interrupted();
        }
    }

    void Progress(const int* level, std::uint64_t done, std::uint64_t total) override
    {
        try {
            host_->Progress(LevelOf(level), done, total);
        } catch (const QV::Interrupted&) {
            throw Interrupted();
        }
    }

    bool InParallel() const noexcept { return inParallel_.load(); }
    HostT* AppHost() const noexcept { return host_; }

private:
    struct Bundle {
        HostQV* adapter;
        WorkerFunction worker;
        void* data;
    };

    int LevelOf(const int* level) const noexcept { return level ? *level : (defaultLevel_ ? *defaultLevel_ : 0); }

    static int ParallelTrampoline(std::uint64_t index, std::uint64_t count, void* data)
    {
        auto* bundle = static_cast<Bundle*>(data);
        std::uint64_t indexCopy = index;
        try {
            return bundle->worker(bundle->adapter, &indexCopy, index, count, bundle->data);
        } catch (const Interrupted&) {
            throw QV::Interrupted();
        }
    }

    HostT* host_;
    std::atomic<bool> inParallel_{false};
    const int* defaultLevel_ = nullptr;
};

}  // namespace Plugin
