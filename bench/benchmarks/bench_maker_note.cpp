// The final render of a 24-megapixel JPEG whose EXIF carries a 60 KB maker
// note and a thumbnail (the photograph of bench_file_reading.cpp's files),
// file to file with the default settings, as the batch renders it; and
// its write-back alone (loaded and saved with no render), where the time
// the EXIF and its new thumbnail take shows.
#include <benchmark/benchmark.h>

#include <exiv2/exiv2.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchPicture.h"
#include "app/ZintHost.h"
#include "host/app/Image.h"

namespace {

using QV::Host::Files::Bitmap;

constexpr long kNoteBytes = 60 * 1024;

// The JPEG, made once per run: quality 90, with a Make no reader knows, its
// maker note and a 160-pixel thumbnail; empty when it could not be made.
const std::filesystem::path& NotedJpeg()
{
    static const std::filesystem::path made = []() -> std::filesystem::path {
        const auto path = std::filesystem::temp_directory_path() / "zintra_bench_maker_note_24mp.jpg";
        const Bitmap tiled = Bench::TiledPhoto24();
        if (!tiled || !FreeImage_Save(FIF_JPEG, tiled.get(), path.c_str(), 90))
            return {};
        try {
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
            image->readMetadata();
            Exiv2::ExifData& exif = image->exifData();
            exif["Exif.Image.Make"] = "ZintraCam";
            std::string note;
            for (int i = 0; long(note.size()) < kNoteBytes; ++i)
                note += "note " + std::to_string(i) + ";";
            Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(note.data()), kNoteBytes,
                                   Exiv2::invalidByteOrder, Exiv2::undefined);
            exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
            Bitmap small(FreeImage_MakeThumbnail(tiled.get(), 160, TRUE));
            FIMEMORY* memory = FreeImage_OpenMemory();
            BYTE* bytes = nullptr;
            DWORD size = 0;
            if (FreeImage_SaveToMemory(FIF_JPEG, small.get(), memory, 85) &&
                FreeImage_AcquireMemory(memory, &bytes, &size))
                Exiv2::ExifThumb(exif).setJpegThumbnail(bytes, long(size));
            FreeImage_CloseMemory(memory);
            image->writeMetadata();
        } catch (const std::exception&) {
            return {};
        }
        return path;
    }();
    return made;
}

// A host whose one file is a fresh copy of the JPEG, to be written over;
// none, the benchmark skipped, when the JPEG could not be made.
std::unique_ptr<Zintra::ZintHost> HostOfACopy(benchmark::State& state)
{
    const auto& source = NotedJpeg();
    if (source.empty()) {
        state.SkipWithError("the 24-megapixel JPEG could not be made from " ZINTRA_BENCH_PHOTO);
        return nullptr;
    }
    const auto copy = std::filesystem::temp_directory_path() / "zintra_bench_maker_note_written.jpg";
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    auto host = std::make_unique<Zintra::ZintHost>();
    host->EnsureParameters(0);
    host->AddFile(wxString::FromUTF8(copy.string()));
    return host;
}

void BM_JpegWithMakerNoteRendered(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto host = HostOfACopy(state);
        if (!host)
            return;
        host->SetPreviewMode(false);
        host->SetCancel(false);
        state.ResumeTiming();
        host->OnFileSelected();
        host->RenderImage(*host->GetCurrentParameters());
    }
}
BENCHMARK(BM_JpegWithMakerNoteRendered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_JpegWithMakerNoteWrittenBack(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto host = HostOfACopy(state);
        if (!host)
            return;
        state.ResumeTiming();
        QV::Host::App::Image image(host.get());
        image.LoadFile(0, 1.0f, true);
        image.SaveFile();
    }
}
BENCHMARK(BM_JpegWithMakerNoteWrittenBack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
