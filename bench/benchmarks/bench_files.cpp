// Picture files written back with no render, each against its own load: a
// GIF of 200,000 comment blocks (about 1 MB), every one of which comes back
// in its order.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/ZintHost.h"
#include "host/app/Image.h"
#include "host/files/FreeImageFiles.h"

namespace {

using QV::Host::App::Image;

// Each comment block takes 5 bytes (introducer, label, length, the digit and the terminator), so
// 200,000 blocks add 1,000,000 bytes.
constexpr int kComments = 200000;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Truncates any earlier file, so each iteration starts from the same bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The sample's corner as a GIF with kComments one-byte comments, "0" to
// "9" in turn, between its colour table and its frame.
const std::string& CommentedGif()
{
    // Built once per run: the sample's top-left 64 x 48 corner is quantised to a palette and saved
    // as a GIF through a temporary file. The file is read back as bytes and then removed.
    static const std::string bytes = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "zintra_bench_comments.gif";
        QV::Host::Files::Bitmap sample(FreeImage_Load(FIF_JPEG, ZINTRA_SAMPLE, 0));
        QV::Host::Files::Bitmap corner(FreeImage_Copy(sample.get(), 0, 0, 64, 48));
        QV::Host::Files::Bitmap palette(FreeImage_ColorQuantize(corner.get(), FIQ_WUQUANT));
        FreeImage_Save(FIF_GIF, palette.get(), file.string().c_str(), 0);
        const std::string gif = ReadFile(file);
        std::filesystem::remove(file);
        const unsigned char flags = static_cast<unsigned char>(gif[10]);
        // In a GIF, the header and logical screen descriptor take 13 bytes, and byte 10 holds the
        // global colour table flag (0x80) and its size bits n. The table takes 3 x 2^(n+1) bytes,
        // so with n = 7 it is 768 bytes and the comments go in at offset 781.
        const std::size_t start = 13 + (flags & 0x80 ? 3u * (2u << (flags & 7)) : 0u);
        std::string out = gif.substr(0, start);
        for (int i = 0; i < kComments; ++i)
            out += std::string("\x21\xFE\x01", 3) + char('0' + i % 10) + '\0';
        return out + gif.substr(start);
    }();
    return bytes;
}

// Whether the file holds the comments in their order.
bool KeepsComments(const std::string& gif)
{
    std::size_t at = 0;
    for (int i = 0; i < kComments; ++i) {
        // Each search starts after the previous match, so the digits must come in order; only the
        // four leading bytes of each block are matched.
        at = gif.find(std::string("\x21\xFE\x01", 3) + char('0' + i % 10), at);
        if (at == std::string::npos)
            return false;
        at += 4;
    }
    return true;
}

// The write-back's time (load, encode, replace) against the load alone.
void BM_GifOfManyCommentsWrittenBack(benchmark::State& state)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "zintra_bench_written.gif";
    double loads = 0, writes = 0;
    for (auto _ : state) {
        WriteFile(file, CommentedGif());
        Zintra::ZintHost host;
        host.EnsureParameters(0);
        host.AddFile(wxString::FromUTF8(file.string()));
        // The first load, in its own scope so that its Image is gone before the second, times
        // loading alone; the second load plus SaveFile is the write-back.
        const auto start = std::chrono::steady_clock::now();
        {
            Image loaded(&host);
            loaded.LoadFile(0, 1.0f, true);
        }
        const auto loadedAt = std::chrono::steady_clock::now();
        Image image(&host);
        image.LoadFile(0, 1.0f, true);
        image.SaveFile();
        const auto end = std::chrono::steady_clock::now();
        const double load = std::chrono::duration<double>(loadedAt - start).count();
        const double write = std::chrono::duration<double>(end - loadedAt).count();
        // With manual timing, the reported time is the write-back only; the load time goes to the
        // counters.
        state.SetIterationTime(write);
        loads += load;
        writes += write;
    }
    // Checks the file left by the last iteration's save.
    if (!KeepsComments(ReadFile(file)))
        state.SkipWithError("the written file lost comments or their order");
    std::filesystem::remove(file);
    state.counters["load_s"] = loads / double(state.iterations());
    // The ratio of write-back time to load time: 0.3 s against 0.1 s gives 3. It is 0 when no load
    // time was measured.
    state.counters["times_load"] = loads > 0 ? writes / loads : 0.0;
}
BENCHMARK(BM_GifOfManyCommentsWrittenBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
