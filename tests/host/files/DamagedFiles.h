#pragma once
// Damaged picture files made from small whole ones, for the loader's
// refusal tests and its fuzz run, and a watchdog that turns a load that never
// ends into a failure naming its input.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ZintraTest {

// `v`'s low `n` bytes, most significant first (Be) or least significant
// first (Le), as file headers store their numbers.
std::string Be(std::uint64_t v, int n);
std::string Le(std::uint64_t v, int n);
// A PNG chunk: length, `typeAndData` (the four-letter type, then the data),
// CRC.
std::string PngChunk(const std::string& typeAndData);

// Whole pictures in the formats FreeImage cannot write, built byte by byte.
std::string MakeIff(int width, int height, bool byteRun);
std::string MakePcx(int width, int height, bool runLength);
// An 8-bit grey TIFF whose directory comes before its strips (as cameras and
// most editors write them; FreeImage writes its directory last).
std::string MakeTiffDirectoryFirst(int width, int height);
// A Photoshop file with run-length rows, from FreeImage's writer.
std::string MakePsd(const std::filesystem::path& scratch);

// Runs `body`; when it has not returned after `limit`, prints what was
// running and aborts the test program: a load that never ends would
// otherwise hold the whole run.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit);
    ~Watchdog();
    void Run(const std::string& what, const std::function<void()>& body);

private:
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string running_;
    std::uint64_t generation_ = 0;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

}  // namespace ZintraTest
