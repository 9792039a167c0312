// WebP files decoded with libwebp into FreeImage's bitmap, their container
// walked by its demux.
#include "host/files/WebpReading.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/files/FileBytes.h"
#include "host/files/ReaderBitmap.h"

namespace QV::Host::Files {

namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct FrameIterator {
    WebPIterator at{};
    ~FrameIterator() { WebPDemuxReleaseIterator(&at); }
};
struct ChunkIterator {
    WebPChunkIterator at{};
    ~ChunkIterator() { WebPDemuxReleaseChunkIterator(&at); }
};
struct DecoderConfig {
    WebPDecoderConfig config{};
    ~DecoderConfig() { WebPFreeDecBuffer(&config.output); }
};

void Say(const char* text) { FreeImage_OutputMessageProc(FIF_WEBP, "%s", text); }

// The file up to its RIFF container's end; empty when it cannot be read or
// is no RIFF file.
std::vector<std::uint8_t> ContainerBytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    const std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    unsigned char h[12];
    if (!f || std::fread(h, 1, sizeof h, f.get()) != sizeof h || std::memcmp(h, "RIFF", 4) != 0)
        return bytes;
    const std::uint64_t riff = 8 + (std::uint64_t(h[4]) | std::uint64_t(h[5]) << 8 | std::uint64_t(h[6]) << 16 |
                                    std::uint64_t(h[7]) << 24);
    if (std::fseek(f.get(), 0, SEEK_END) != 0)
        return bytes;
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0)
        return bytes;
    bytes.resize(std::size_t(std::min<std::uint64_t>(riff, std::uint64_t(size))));
    if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        bytes.clear();
    return bytes;
}

}  // namespace

FIBITMAP* LoadWebp(const std::string& path, int flags)
{
    const std::vector<std::uint8_t> bytes = ContainerBytes(path);
    if (bytes.empty()) {
        Say("it cannot be read as a WebP file");
        return nullptr;
    }
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    if (!demux) {
        Say("its WebP container is damaged or cut short");
        return nullptr;
    }
    FrameIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame.at)) {
        Say("its WebP container holds no picture");
        return nullptr;
    }
    const std::uint8_t* coded = frame.at.fragment.bytes;
    const std::size_t codedSize = frame.at.fragment.size;
    DecoderConfig d;
    if (!WebPInitDecoderConfig(&d.config) || WebPGetFeatures(coded, codedSize, &d.config.input) != VP8_STATUS_OK) {
        Say("its WebP picture's header is damaged");
        return nullptr;
    }
    const bool alpha = d.config.input.has_alpha != 0;
    const int width = d.config.input.width, height = d.config.input.height;
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;
    // Decoded before the bitmap is allocated: libwebp takes its output and
    // a lossless picture's pixels as the decode reaches them (their memory
    // is not cleared), so that data far short of the size claimed are
    // refused having taken little, where the bitmap, cleared, would take
    // all of it first.
    if (!headerOnly) {
        d.config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
        d.config.options.use_threads = 1;
        if (WebPDecode(coded, codedSize, &d.config) != VP8_STATUS_OK) {
            Say("its WebP picture data is damaged or cut short");
            return nullptr;
        }
    }
    Bitmap dib(FreeImage_AllocateHeaderT(
        headerOnly ? TRUE : FALSE, FIT_BITMAP, width, height, alpha ? 32 : 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
        FI_RGBA_BLUE_MASK));
    if (!dib) {
        Say("there is not enough memory for its picture");
        return nullptr;
    }
    if (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) {
        ChunkIterator profile;
        if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &profile.at) && profile.at.chunk.size > 0)
            FreeImage_CreateICCProfile(dib.get(), const_cast<std::uint8_t*>(profile.at.chunk.bytes),
                                       long(profile.at.chunk.size));
    }
    if (headerOnly)
        return dib.release();
    // libwebp's blue-green-red order is FreeImage's; its rows run top first.
    const std::size_t rowBytes = std::size_t(width) * (alpha ? 4 : 3);
    const std::uint8_t* rows = d.config.output.u.RGBA.rgba;
    const std::size_t stride = std::size_t(d.config.output.u.RGBA.stride);
    for (int y = 0; y < height; ++y)
        std::memcpy(FreeImage_GetScanLine(dib.get(), height - 1 - y), rows + std::size_t(y) * stride, rowBytes);
    return dib.release();
}

}  // namespace QV::Host::Files
