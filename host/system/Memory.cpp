/*
 * Sums the kernel's MemAvailable and SwapFree from /proc/meminfo, in bytes. Without a MemAvailable
 * line it falls back to sysconf's available physical pages, and without those to half the 64-bit
 * range.
 */
#include "host/system/Memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace QV::Host::System {

std::uint64_t AvailableMemoryBytes()
{
    std::uint64_t available = 0, swap = 0;
    bool estimated = false;
    if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, info)) {
            unsigned long long kib = 0;
            // The values are in KiB, so 2048 kB becomes 2097152 bytes.
            if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
                available = std::uint64_t(kib) * 1024;
                estimated = true;
            } else if (std::sscanf(line, "SwapFree: %llu kB", &kib) == 1) {
                swap = std::uint64_t(kib) * 1024;
            }
        }
        std::fclose(info);
    }
    if (!estimated) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
        available = pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : ~std::uint64_t(0) / 2;
    }
    return available + swap;
}

}  // namespace QV::Host::System
