// Files as the everyday writers make them, by default and with their common
// options: ImageMagick, GraphicsMagick, libvips's tools and Pillow, each run
// here on a small picture of gradients, saturated colours and partial
// transparency. Every row is read by the viewer and OK's check alike, as
// those programs read it (the pixels and alpha within rounding), or refused
// by both naming its layout; and written back with no render so that they
// read the written file as they read the original (pixels, alpha, gamma,
// JPEG sampling), or the check names what does not come back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileFixtures.h"
#include "HeapFillings.h"
#include "ImageThroughHost.h"
#include "host/app/BatchCheck.h"
#include "host/app/Image.h"
#include "host/system/Exception.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/system/TempFolder.h"
#include "tests/support/Sanitized.h"

extern char** environ;

using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

// ---------------------------------------------------------------------------
// Running the writers and readers.

struct Ran {
    int status = -1;  // the exit status; -1 when the program could not be run
    std::string out, err;
};

// Runs argv[0] (looked up on PATH) with its arguments, no shell between,
// its output and errors kept in files of `folder`.
Ran RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder)
{
    Ran ran;
    const std::string out = (folder / "program.out").string(), err = (folder / "program.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        ran.err = std::strerror(failed);
        return ran;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // A program that could not be started (exec failed) exits with 127.
    ran.out = ReadAll(out);
    ran.err = ReadAll(err);
    return ran;
}

std::string Quoted(const std::vector<std::string>& argv)
{
    std::string s;
    for (const std::string& a : argv)
        s += (s.empty() ? "" : " ") + (a.find_first_of(" ;()'\"") == std::string::npos ? a : "'" + a + "'");
    return s;
}

// Debian's Python, whose Pillow is python3-pil (not another installation's).
const char* const kPython = "/usr/bin/python3";

// The Debian package that brings each program the table runs.
std::string PackageOf(const std::string& program)
{
    return program == "convert" ? "imagemagick"
           : program == "gm"    ? "graphicsmagick"
           : program == "vips"  ? "libvips-tools"
           : program == "djpeg" ? "libjpeg-turbo-progs"
                                : "python3-pil";
}

// Fails the test, naming the program and its package, when it cannot be run
// or fails.
::testing::AssertionResult Ran0(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                                std::string* out = nullptr)
{
    const Ran ran = RunProgram(argv, folder);
    if (ran.status == -1 || ran.status == 127)
        return ::testing::AssertionFailure() << "could not run " << argv[0] << " (" << ran.err
                                             << "); the test command installs it with the package "
                                             << PackageOf(argv[0]);
    if (argv[0] == kPython && ran.err.find("No module named 'PIL'") != std::string::npos)
        return ::testing::AssertionFailure() << "could not run Pillow (" << kPython
                                             << " has no module PIL); the test command installs it with the package "
                                             << PackageOf("python3");
    if (ran.status != 0)
        return ::testing::AssertionFailure() << Quoted(argv) << " exited with " << ran.status << ": " << ran.err;
    if (out)
        *out = ran.out;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// The source picture.

// Gradients in 8 x 8 cells, every other cell a saturated colour; alpha of 0,
// 255 and levels between.
std::array<unsigned, 4> SourcePixel(int x, int y, int width, int height)
{
    static const unsigned saturated[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                                             {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {0, 0, 0}};
    const int cx = x / 8, cy = y / 8;
    std::array<unsigned, 4> p{};
    if ((cx + cy) % 2 == 1) {
        const unsigned* c = saturated[(cx + 3 * cy) % 8];
        p = {c[0], c[1], c[2], 0};
    } else {
        const unsigned r = unsigned(x * 255 / std::max(1, width - 1)), g = unsigned(y * 255 / std::max(1, height - 1));
        p = {r, g, 255u - (r + g) / 2, 0};
    }
    p[3] = (x + 2 * y) % 9 == 4 ? 0u : (x + y) % 3 == 0 ? 255u : 128u + unsigned(x * 29 + y * 17) % 128u;
    return p;
}

enum Source : unsigned { kRgb = 0, kAlpha = 1, kWide = 2 };

void WriteSource(const std::filesystem::path& path, int width, int height, unsigned source)
{
    PngPicture p;
    p.width = width;
    p.height = height;
    p.colourType = source & kAlpha ? 6 : 2;
    p.depth = source & kWide ? 16 : 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto px = SourcePixel(x, y, width, height);
            for (int c = 0; c < (source & kAlpha ? 4 : 3); ++c)
                p.samples.push_back(source & kWide ? std::min(65535u, px[std::size_t(c)] * 256u +
                                                                          unsigned(x * 37 + y * 11 + c * 5) % 256u)
                                                   : px[std::size_t(c)]);
        }
    WritePngPicture(path, p);
}

// ---------------------------------------------------------------------------
// Pictures as the readers read them: RGBA of 8 bits, top row first.

struct Rgba8 {
    int width = 0, height = 0;
    std::vector<int> v;
};

// A binary PNM as djpeg writes it (P5 grey, P6 RGB).
std::optional<Rgba8> FromPnm(const std::string& b)
{
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6'))
        return std::nullopt;
    std::size_t at = 2;
    int numbers[3] = {0, 0, 0};
    for (int& n : numbers) {
        while (at < b.size() && std::isspace(static_cast<unsigned char>(b[at])))
            ++at;
        while (at < b.size() && std::isdigit(static_cast<unsigned char>(b[at])))
            n = n * 10 + (b[at++] - '0');
    }
    ++at;
    const int channels = b[1] == '5' ? 1 : 3;
    Rgba8 r{numbers[0], numbers[1], {}};
    if (numbers[2] != 255 || b.size() < at + std::size_t(r.width) * std::size_t(r.height) * std::size_t(channels))
        return std::nullopt;
    for (int i = 0; i < r.width * r.height; ++i) {
        for (int c = 0; c < 3; ++c)
            r.v.push_back(static_cast<unsigned char>(b[at + std::size_t(i * channels + (channels == 3 ? c : 0))]));
        r.v.push_back(255);
    }
    return r;
}

enum class Reader { Magick, Pillow, Vips, Djpeg };

const char* ReaderName(Reader r)
{
    return r == Reader::Magick   ? "ImageMagick"
           : r == Reader::Pillow ? "Pillow"
           : r == Reader::Vips   ? "vips"
                                 : "djpeg -dct fast -nosmooth";
}

// The file's first picture as `reader` reads it, of the size given; a
// failure when it cannot.
::testing::AssertionResult ReadWith(Reader reader, const std::filesystem::path& file, int width, int height,
                                    const std::filesystem::path& folder, Rgba8& out)
{
    std::string bytes;
    ::testing::AssertionResult ran = ::testing::AssertionSuccess();
    switch (reader) {
    case Reader::Magick:
        ran = Ran0({"convert", file.string() + "[0]", "-depth", "8", "rgba:-"}, folder, &bytes);
        break;
    case Reader::Pillow:
        ran = Ran0({kPython, "-c",
                    "import sys\nfrom PIL import Image\n"
                    "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())",
                    file.string()},
                   folder, &bytes);
        break;
    case Reader::Vips: {
        // Turned into sRGB by vips, then read from a plain PNG.
        const std::string png = (folder / "vips.png").string();
        ran = Ran0({"vips", "colourspace", file.string(), png, "srgb"}, folder);
        if (!ran)
            return ran;
        ran = Ran0({"convert", png, "-depth", "8", "rgba:-"}, folder, &bytes);
        break;
    }
    case Reader::Djpeg: {
        ran = Ran0({"djpeg", "-dct", "fast", "-nosmooth", file.string()}, folder, &bytes);
        if (!ran)
            return ran;
        const auto pnm = FromPnm(bytes);
        if (!pnm || pnm->width != width || pnm->height != height)
            return ::testing::AssertionFailure() << "djpeg wrote no picture of " << width << " x " << height;
        out = *pnm;
        return ::testing::AssertionSuccess();
    }
    }
    if (!ran)
        return ran;
    if (bytes.size() != std::size_t(width) * std::size_t(height) * 4)
        return ::testing::AssertionFailure() << ReaderName(reader) << " read " << bytes.size() << " bytes, not "
                                             << width << " x " << height << " RGBA";
    out = Rgba8{width, height, {}};
    for (char c : bytes)
        out.v.push_back(static_cast<unsigned char>(c));
    return ::testing::AssertionSuccess();
}

// The viewer's picture at 8 bits a sample.
Rgba8 FromLoaded(const Loaded& l)
{
    Rgba8 r{int(l.width), int(l.height), {}};
    const std::size_t n = std::size_t(l.width * l.height * 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (l.bits == 8) {
            r.v.push_back(static_cast<unsigned char>(l.pixels[i]));
        } else if (l.bits == 16) {
            std::uint16_t s;
            std::memcpy(&s, l.pixels.data() + 2 * i, 2);
            r.v.push_back(int((unsigned(s) * 255u + 32767u) / 65535u));
        } else {
            float f;
            std::memcpy(&f, l.pixels.data() + 4 * i, 4);
            r.v.push_back(int(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f));
        }
    }
    return r;
}

struct Differences {
    int worst = 0;
    double mean = 0;
    std::string where;
};

// How far `got` is from `want`: the colours of pixels `want` has fully
// transparent do not count.
Differences Compare(const Rgba8& got, const Rgba8& want)
{
    Differences d;
    if (got.width != want.width || got.height != want.height || got.v.size() != want.v.size()) {
        d.worst = 256;
        d.where = std::to_string(got.width) + " x " + std::to_string(got.height) + " against " +
                  std::to_string(want.width) + " x " + std::to_string(want.height);
        return d;
    }
    long total = 0, counted = 0;
    for (std::size_t p = 0; p < want.v.size(); p += 4)
        for (std::size_t c = want.v[p + 3] == 0 ? 3 : 0; c < 4; ++c) {
            const int diff = std::abs(got.v[p + c] - want.v[p + c]);
            total += diff;
            ++counted;
            if (diff > d.worst) {
                d.worst = diff;
                const int i = int(p / 4);
                d.where = "(" + std::to_string(i % want.width) + ", " + std::to_string(i / want.width) + ") sample " +
                          std::to_string(c) + ": " + std::to_string(got.v[p + c]) + " against " +
                          std::to_string(want.v[p + c]);
            }
        }
    d.mean = counted ? double(total) / double(counted) : 0.0;
    return d;
}

// ---------------------------------------------------------------------------
// What a file says of its samples.

// The colour a GIF's background index names in its global table
// (0xRRGGBB); -1 when it names none.
long GifBackground(const std::string& b)
{
    if (b.size() < 13 || !(static_cast<unsigned char>(b[10]) & 0x80))
        return -1;
    const std::size_t index = static_cast<unsigned char>(b[11]), at = 13 + 3 * index;
    if (index >= (2u << (b[10] & 7)) || at + 3 > b.size())
        return -1;
    return long(static_cast<unsigned char>(b[at])) << 16 | long(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<unsigned char>(b[at + 2]);
}

// A PNG's gAMA, times 100000; -1 without one.
long PngGamma(const std::string& b)
{
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::size_t length = std::size_t(static_cast<unsigned char>(b[at])) << 24 |
                                   std::size_t(static_cast<unsigned char>(b[at + 1])) << 16 |
                                   std::size_t(static_cast<unsigned char>(b[at + 2])) << 8 |
                                   std::size_t(static_cast<unsigned char>(b[at + 3]));
        if (b.compare(at + 4, 4, "gAMA") == 0 && length == 4 && at + 12 <= b.size())
            return long(static_cast<unsigned char>(b[at + 8])) << 24 |
                   long(static_cast<unsigned char>(b[at + 9])) << 16 |
                   long(static_cast<unsigned char>(b[at + 10])) << 8 | long(static_cast<unsigned char>(b[at + 11]));
        if (b.compare(at + 4, 4, "IDAT") == 0)
            break;
        at += 12 + length;
    }
    return -1;
}

// A JPEG's sampling factors, horizontal and vertical, of each component.
std::vector<std::pair<int, int>> JpegSampling(const std::string& b)
{
    std::vector<std::pair<int, int>> factors;
    for (std::size_t at = 2; at + 4 <= b.size();) {
        if (static_cast<unsigned char>(b[at]) != 0xFF)
            break;
        const int marker = static_cast<unsigned char>(b[at + 1]);
        const std::size_t length =
            std::size_t(static_cast<unsigned char>(b[at + 2])) << 8 | static_cast<unsigned char>(b[at + 3]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const int count = at + 10 <= b.size() ? static_cast<unsigned char>(b[at + 9]) : 0;
            for (int c = 0; c < count && at + 12 + std::size_t(c) * 3 <= b.size(); ++c) {
                const int hv = static_cast<unsigned char>(b[at + 11 + std::size_t(c) * 3]);
                factors.emplace_back(hv >> 4, hv & 15);
            }
            break;
        }
        at += 2 + length;
    }
    return factors;
}

// How many times coarser than the finest component each component of the
// chroma (every component but the first of three; all of four) is sampled,
// across and down, at most.
std::pair<int, int> CoarsestChroma(const std::vector<std::pair<int, int>>& f)
{
    int h = 1, v = 1;
    if (f.size() < 3)
        return {1, 1};
    int hmax = 1, vmax = 1;
    for (const auto& c : f)
        hmax = std::max(hmax, c.first), vmax = std::max(vmax, c.second);
    for (std::size_t c = f.size() == 3 ? 1 : 0; c < f.size(); ++c)
        h = std::max(h, hmax / std::max(1, f[c].first)), v = std::max(v, vmax / std::max(1, f[c].second));
    return {h, v};
}

// The finest that any of those components is sampled.
std::pair<int, int> FinestChroma(const std::vector<std::pair<int, int>>& f)
{
    if (f.size() < 3)
        return {1, 1};
    int hmax = 1, vmax = 1;
    for (const auto& c : f)
        hmax = std::max(hmax, c.first), vmax = std::max(vmax, c.second);
    int h = 16, v = 16;
    for (std::size_t c = f.size() == 3 ? 1 : 0; c < f.size(); ++c)
        h = std::min(h, hmax / std::max(1, f[c].first)), v = std::min(v, vmax / std::max(1, f[c].second));
    return {h, v};
}

// ---------------------------------------------------------------------------
// The table.

enum class Writer { Magick, GraphicsMagick, Vips, Pillow };

struct Row {
    const char* name;  // of the test: writer, format, layout
    Writer writer;
    // The options: for ImageMagick and GraphicsMagick before the output,
    // whose name may take a format prefix ("BMP3:"); for vips the operation
    // and its arguments after the input, then the output's own options in
    // brackets (their first entry); for Pillow the Python that writes `im`
    // (the source, opened) to `o`.
    std::vector<std::string> options;
    std::string prefix;  // of the output's name, for ImageMagick and GraphicsMagick ("BMP3:")
    const char* extension;
    int width, height;
    unsigned source;
    // The reference reader (ImageMagick unless it reads the file otherwise
    // than most), and how far (in 8-bit levels) the viewer's picture may be
    // from its reading.
    Reader reference = Reader::Magick;
    int tolerance = 0;
    // What comes back: the levels the written file may be from the
    // original as the readers read both; for JPEG the mean difference too.
    int backTolerance = 0;
    double backMean = 0;
    // The refusal's key words, each in the message of both (empty: read).
    std::vector<std::string> refused = {};
    // The key words of what the check names before writing (empty:
    // nothing), a reason not to write it back or a change of colour mode;
    // the row is written back unless the check names a reason.
    std::vector<std::string> named = {};
    bool deep = false;  // more than 8 bits a sample, named and written as 8
    // Read within the tolerance, or refused naming these words (either
    // meets the program's rule for the layout).
    std::vector<std::string> orRefused = {};
    // ImageMagick 6.9 reads the merged picture of an RGB Photoshop document
    // with transparency, its own included, otherwise than the document's
    // layer and Pillow: such a written file is left to the others.
    bool magickMisreadsWritten = false;
    // The frame a crop keeps on its page, when smaller than the source: the
    // picture shown and read (Pillow, which reads the whole page, is left
    // out).
    int frameWidth = 0, frameHeight = 0;
};

// A row is named by its name in the test's messages.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

std::vector<std::string> WriterCommand(const Row& r, const std::filesystem::path& in, const std::filesystem::path& out)
{
    std::vector<std::string> argv;
    switch (r.writer) {
    case Writer::Magick:
    case Writer::GraphicsMagick:
        if (r.writer == Writer::GraphicsMagick)
            argv = {"gm", "convert", in.string()};
        else
            argv = {"convert", in.string()};
        argv.insert(argv.end(), r.options.begin(), r.options.end());
        argv.push_back(r.prefix + out.string());
        break;
    case Writer::Vips: {
        // vips OPERATION IN OUT[options] ARGS...
        argv = {"vips", r.options.empty() ? "copy" : r.options[0], in.string(),
                out.string() + (r.options.size() > 1 ? r.options[1] : "")};
        for (std::size_t i = 2; i < r.options.size(); ++i)
            argv.push_back(r.options[i]);
        break;
    }
    case Writer::Pillow:
        argv = {kPython, "-c",
                "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\no = sys.argv[2]\n" +
                    (r.options.empty() ? std::string("im.save(o)") : r.options[0]),
                in.string(), out.string()};
        break;
    }
    return argv;
}

const char* WriterName(Writer w)
{
    return w == Writer::Magick ? "ImageMagick" : w == Writer::GraphicsMagick ? "GraphicsMagick"
                                             : w == Writer::Vips             ? "vips"
                                                                             : "Pillow";
}

using V = std::vector<std::string>;
constexpr Writer IM = Writer::Magick, GM = Writer::GraphicsMagick, VIPS = Writer::Vips, PIL = Writer::Pillow;
constexpr unsigned RGB = kRgb, RGBA = kAlpha, RGB16 = kWide, RGBA16 = kAlpha | kWide;

// A lossless row of 8-bit samples, read exactly and coming back exactly.
Row Exact(const char* name, Writer w, V options, const char* ext, int width, int height, unsigned source,
          std::string prefix = "")
{
    return Row{name, w, std::move(options), std::move(prefix), ext, width, height, source};
}

// A row whose samples have more than 8 bits: read within a level at 8 and
// named before they come back as 8.
Row Deep(const char* name, Writer w, V options, const char* ext, int width, int height, unsigned source,
         std::string prefix = "")
{
    Row r = Exact(name, w, std::move(options), ext, width, height, source, std::move(prefix));
    r.tolerance = r.backTolerance = 1;
    r.deep = true;
    return r;
}

// A row converted on the way in (CMYK, Lab): within `levels`.
Row Converted(const char* name, Writer w, V options, const char* ext, int width, int height, unsigned source,
              int levels, std::string prefix = "")
{
    Row r = Exact(name, w, std::move(options), ext, width, height, source, std::move(prefix));
    r.tolerance = r.backTolerance = levels;
    return r;
}

// A JPEG, compared with djpeg's fast integer transform without smooth
// upsampling, as the loader decodes. It comes back coded anew at the
// quality its tables give: the saturated cells' edges move by up to about
// 25 levels at 4:2:0, a level or two on the whole.
Row Jpeg(const char* name, Writer w, V options, int width, int height, std::string prefix = "")
{
    Row r = Exact(name, w, std::move(options), "jpg", width, height, RGB, std::move(prefix));
    r.reference = Reader::Djpeg;
    r.tolerance = 1;
    r.backTolerance = 32;
    r.backMean = 4.0;
    return r;
}

// A Targa file, compared with Pillow's reading: ImageMagick 6.9 writes its
// rows top first though its header says bottom first, and reads every
// Targa so, upside down against GraphicsMagick and Pillow.
Row Targa(const char* name, Writer w, V options, const char* ext, int width, int height, unsigned source)
{
    Row r = Exact(name, w, std::move(options), ext, width, height, source);
    r.reference = Reader::Pillow;
    return r;
}

// A Lab TIFF: read within ImageMagick's and vips's own spread on the
// source (its saturated colours fall outside sRGB; they lie 31 levels
// apart), or refused naming Lab; samples of more than 8 bits named.
Row Lab(const char* name, Writer w, V options, int width, int height, unsigned source, bool deep)
{
    Row r = Converted(name, w, std::move(options), "tif", width, height, source, 32);
    r.orRefused = {"Lab"};
    r.deep = deep;
    return r;
}

Row Refused(const char* name, Writer w, V options, const char* ext, int width, int height, unsigned source,
            V words, std::string prefix = "")
{
    Row r = Exact(name, w, std::move(options), ext, width, height, source, std::move(prefix));
    r.refused = std::move(words);
    return r;
}

Row With(Row r, const std::function<void(Row&)>& change)
{
    change(r);
    return r;
}

std::vector<Row> AllRows()
{
    auto named = [](V words) { return [words](Row& r) { r.named = words; }; };
    auto reference = [](Reader reader) { return [reader](Row& r) { r.reference = reader; }; };
    const std::string T = "-define";
    return {
        // ImageMagick: bitmaps.
        Exact("Magick_Bmp_Default", IM, {}, "bmp", 99, 13, RGB),
        Exact("Magick_Bmp_Alpha", IM, {}, "bmp", 3, 7, RGBA),
        Exact("Magick_Bmp3_Rgb", IM, {}, "bmp", 2, 5, RGB, "BMP3:"),
        Exact("Magick_Bmp2_Rgb", IM, {}, "bmp", 7, 5, RGB, "BMP2:"),
        Exact("Magick_Bmp_PaletteRle8", IM, {"-type", "Palette"}, "bmp", 99, 13, RGB, "BMP3:"),
        Exact("Magick_Bmp_PaletteRle8_Width3", IM, {"-type", "Palette"}, "bmp", 3, 7, RGB, "BMP3:"),
        Exact("Magick_Bmp_PaletteRle8_Width2", IM, {"-type", "Palette"}, "bmp", 2, 5, RGB, "BMP3:"),
        Exact("Magick_Bmp_PaletteRle8_Width1", IM, {"-type", "Palette"}, "bmp", 1, 4, RGB, "BMP3:"),
        Exact("Magick_Bmp_Rle4", IM, {"-colors", "16", "-compress", "RLE"}, "bmp", 101, 9, RGB, "BMP3:"),
        Exact("Magick_Bmp_Rle4_Width3", IM, {"-colors", "16", "-compress", "RLE"}, "bmp", 3, 5, RGB, "BMP3:"),
        Exact("Magick_Bmp_PaletteUncompressed", IM, {"-type", "Palette", "-compress", "None"}, "bmp", 97, 11, RGB,
              "BMP3:"),
        Exact("Magick_Bmp_Palette4Uncompressed", IM, {"-colors", "16", "-compress", "None"}, "bmp", 5, 3, RGB,
              "BMP3:"),
        Exact("Magick_Bmp_Grey", IM, {"-colorspace", "Gray"}, "bmp", 5, 3, RGB),
        Exact("Magick_Bmp_Bilevel", IM, {"-monochrome"}, "bmp", 101, 7, RGB),
        // Five bits scaled to eight as Pillow scales them (ImageMagick
        // repeats their high bits, GraphicsMagick shifts them).
        With(Exact("Magick_Bmp_Rgb565", IM, {T, "bmp:subtype=RGB565"}, "bmp", 9, 4, RGB), reference(Reader::Pillow)),
        // ImageMagick: PNG.
        Exact("Magick_Png_Default", IM, {}, "png", 101, 9, RGB),
        Exact("Magick_Png_Rgba", IM, {}, "png", 99, 13, RGBA),
        Exact("Magick_Png_Palette", IM, {"-type", "Palette"}, "png", 3, 5, RGB, "PNG8:"),
        Exact("Magick_Png_PaletteAlpha", IM, {}, "png", 7, 5, RGBA, "PNG8:"),
        Exact("Magick_Png_Grey", IM, {"-colorspace", "Gray"}, "png", 2, 3, RGB),
        Exact("Magick_Png_GreyAlpha", IM, {"-colorspace", "Gray"}, "png", 97, 7, RGBA),
        Exact("Magick_Png_Bilevel", IM, {"-monochrome"}, "png", 99, 3, RGB),
        Exact("Magick_Png_Grey4", IM, {"-colorspace", "Gray", "-depth", "4"}, "png", 3, 3, RGB),
        Exact("Magick_Png_Interlaced", IM, {"-interlace", "PNG"}, "png", 99, 13, RGBA),
        Deep("Magick_Png_Rgb16", IM, {}, "png", 5, 4, RGB16, "PNG48:"),
        Deep("Magick_Png_Rgba16", IM, {}, "png", 3, 3, RGBA16, "PNG64:"),
        Deep("Magick_Png_Grey16", IM, {"-colorspace", "Gray"}, "png", 1, 6, RGB16),
        // A gamma other than sRGB's (linear renders, older Mac tools): in
        // true colour, and in a palette (ImageMagick's choice for few
        // colours). ImageMagick takes a gAMA of 1.0 for linear RGB and hands
        // its samples out turned into sRGB; Pillow, as the program, as
        // stored.
        With(Exact("Magick_Png_Gamma1", IM, {"-set", "gamma", "1.0"}, "png", 24, 16, RGB, "PNG24:"),
             reference(Reader::Pillow)),
        With(Exact("Magick_Png_Gamma1_Rgba", IM, {"-set", "gamma", "1.0"}, "png", 5, 3, RGBA, "PNG32:"),
             reference(Reader::Pillow)),
        Exact("Magick_Png_Gamma18", IM, {"-set", "gamma", "0.55556"}, "png", 97, 5, RGB, "PNG24:"),
        Exact("Magick_Png_Gamma18_Palette", IM, {"-set", "gamma", "0.55556"}, "png", 7, 3, RGB),
        // ImageMagick: TIFF.
        Exact("Magick_Tiff_Default", IM, {}, "tif", 99, 13, RGB),
        Exact("Magick_Tiff_OneRow", IM, {}, "tif", 101, 1, RGBA),
        Exact("Magick_Tiff_BigEndian", IM, {"-endian", "MSB"}, "tif", 99, 2, RGBA),
        Exact("Magick_Tiff_Rgba", IM, {}, "tif", 97, 5, RGBA),
        Exact("Magick_Tiff_Lzw", IM, {"-compress", "LZW"}, "tif", 3, 7, RGBA),
        Exact("Magick_Tiff_Zip", IM, {"-compress", "Zip"}, "tif", 2, 3, RGB),
        Exact("Magick_Tiff_PackBits", IM, {"-compress", "RLE"}, "tif", 101, 4, RGB),
        With(Jpeg("Magick_Tiff_Jpeg", IM, {"-compress", "JPEG"}, 24, 16), [](Row& r) {
            r.extension = "tif";
            r.reference = Reader::Magick;
            r.tolerance = 3;
        }),
        Exact("Magick_Tiff_Grey", IM, {"-colorspace", "Gray"}, "tif", 2, 7, RGB),
        Exact("Magick_Tiff_GreyAlpha", IM, {"-colorspace", "Gray"}, "tif", 3, 5, RGBA),
        Exact("Magick_Tiff_Grey2", IM, {"-colorspace", "Gray", "-depth", "2"}, "tif", 3, 7, RGB),
        Exact("Magick_Tiff_Grey4", IM, {"-colorspace", "Gray", "-depth", "4"}, "tif", 7, 3, RGB),
        Deep("Magick_Tiff_Grey16", IM, {"-colorspace", "Gray", "-depth", "16"}, "tif", 2, 3, RGB16),
        Exact("Magick_Tiff_Palette", IM, {"-type", "Palette"}, "tif", 101, 3, RGB),
        // Its colour map holds levels between two 8-bit ones (32638 for
        // 127): readers round them either way.
        Converted("Magick_Tiff_PaletteAlpha", IM, {"-type", "PaletteAlpha"}, "tif", 3, 5, RGBA, 1),
        Exact("Magick_Tiff_BilevelGroup4", IM, {"-monochrome", "-compress", "Group4"}, "tif", 99, 7, RGB),
        Exact("Magick_Tiff_Fax", IM, {"-compress", "Fax"}, "tif", 97, 5, RGB),
        Exact("Magick_Tiff_Lzma", IM, {"-compress", "LZMA"}, "tif", 3, 3, RGBA),
        Exact("Magick_Tiff_Zstd", IM, {"-compress", "Zstd"}, "tif", 101, 2, RGB),
        Exact("Magick_Tiff_WebP", IM, {"-compress", "WebP"}, "tif", 24, 16, RGB),
        Exact("Magick_Tiff_Tiles", IM, {T, "tiff:tile-geometry=16x16"}, "tif", 99, 13, RGBA),
        Exact("Magick_Tiff_SeparatePlanes", IM, {"-interlace", "Plane"}, "tif", 5, 3, RGBA),
        Deep("Magick_Tiff_Rgb16", IM, {"-depth", "16"}, "tif", 5, 5, RGB16),
        Deep("Magick_Tiff_Rgba16", IM, {"-depth", "16"}, "tif", 1, 3, RGBA16),
        Deep("Magick_Tiff_Float", IM, {T, "quantum:format=floating-point", "-depth", "32"}, "tif", 3, 4, RGB16),
        Converted("Magick_Tiff_Cmyk", IM, {"-colorspace", "CMYK"}, "tif", 24, 16, RGB, 2),
        Converted("Magick_Tiff_CmykAlpha", IM, {"-colorspace", "CMYK"}, "tif", 5, 3, RGBA, 2),
        With(Converted("Magick_Tiff_Cmyk16", IM, {"-colorspace", "CMYK", "-depth", "16"}, "tif", 3, 5, RGB16, 2),
             [](Row& r) { r.deep = true; }),
        Lab("Magick_Tiff_Lab8", IM, {"-colorspace", "Lab"}, 9, 5, RGB, false),
        Lab("Magick_Tiff_Lab16", IM, {"-colorspace", "Lab", "-depth", "16"}, 9, 5, RGB16, true),
        Lab("Magick_Tiff_LabAlpha", IM, {"-colorspace", "Lab"}, 3, 4, RGBA, false),
        Exact("Magick_Tiff_AlphaUnspecified", IM, {T, "tiff:alpha=unspecified"}, "tif", 97, 5, RGBA),
        Converted("Magick_Tiff_AlphaAssociated", IM, {T, "tiff:alpha=associated"}, "tif", 3, 7, RGBA, 1),
        With(Exact("Magick_Tiff_TwoPages", IM, {"{in}"}, "tif", 5, 4, RGB), named({"2 pages"})),
        Refused("Magick_Tiff_Integer32", IM, {"-depth", "32"}, "tif", 3, 2, RGB, {"32-bit", "integer"}),
        // ImageMagick: JPEG.
        Jpeg("Magick_Jpeg_Default", IM, {}, 99, 13),
        Jpeg("Magick_Jpeg_Sampling1x1", IM, {"-sampling-factor", "1x1"}, 1, 1),
        Jpeg("Magick_Jpeg_Sampling2x1", IM, {"-sampling-factor", "2x1"}, 97, 9),
        Jpeg("Magick_Jpeg_Sampling2x2", IM, {"-sampling-factor", "2x2"}, 3, 5),
        Jpeg("Magick_Jpeg_Grey", IM, {"-colorspace", "Gray"}, 2, 9),
        Jpeg("Magick_Jpeg_Progressive", IM, {"-interlace", "JPEG"}, 101, 7),
        Jpeg("Magick_Jpeg_Cmyk", IM, {"-colorspace", "CMYK"}, 24, 16),
        Jpeg("Magick_Jpeg_CmykSampling1x1", IM, {"-colorspace", "CMYK", "-sampling-factor", "1x1"}, 17, 9),
        // Nine pixels of saturated cells, each a block's edge: coded anew at
        // 4:4:4 they move by 4 to 5 levels on the whole, as they do when
        // ImageMagick codes its own reading of the file again (about 6).
        With(Jpeg("Magick_Jpeg_CmykSampling2x2", IM, {"-colorspace", "CMYK", "-sampling-factor", "2x2"}, 3, 3),
             [](Row& r) { r.backMean = 6.0; }),
        // ImageMagick: Photoshop.
        Exact("Magick_Psd_Rgb", IM, {}, "psd", 99, 13, RGB),
        With(Exact("Magick_Psd_Rgba", IM, {}, "psd", 3, 5, RGBA), reference(Reader::Pillow)),
        Exact("Magick_Psd_Grey", IM, {"-colorspace", "Gray"}, "psd", 2, 4, RGB),
        Exact("Magick_Psd_GreyAlpha", IM, {"-colorspace", "Gray"}, "psd", 5, 2, RGBA),
        Converted("Magick_Psd_Cmyk", IM, {"-colorspace", "CMYK"}, "psd", 24, 16, RGB, 2),
        With(Converted("Magick_Psd_CmykAlpha", IM, {"-colorspace", "CMYK"}, "psd", 3, 5, RGBA, 2),
             [](Row& r) { r.magickMisreadsWritten = true; }),
        Exact("Magick_Psd_Uncompressed", IM, {"-compress", "None"}, "psd", 97, 3, RGB),
        Deep("Magick_Psd_Rgb16", IM, {"-depth", "16"}, "psd", 5, 3, RGB16),
        // ImageMagick cannot read the indexed document it writes.
        With(With(Exact("Magick_Psd_Palette", IM, {"-type", "Palette"}, "psd", 7, 3, RGB), named({"indexed"})),
             reference(Reader::Pillow)),
        // ImageMagick: GIF, PNM, Targa.
        Exact("Magick_Gif", IM, {}, "gif", 99, 13, RGB),
        Exact("Magick_Gif_Transparency", IM, {}, "gif", 3, 5, RGBA),
        // Of near 256 colours and a transparent entry, which come back as they were.
        Exact("Magick_Gif_Transparency_ManyColours", IM, {}, "gif", 101, 37, RGBA),
        Exact("Magick_Gif_Interlaced", IM, {"-interlace", "GIF"}, "gif", 97, 7, RGB),
        // ImageMagick's crop keeps its page: a frame of 20 x 15 at (10, 5).
        With(Exact("Magick_Gif_Cropped", IM, {"-crop", "20x15+10+5"}, "gif", 61, 47, RGBA), [](Row& r) {
            r.frameWidth = 20;
            r.frameHeight = 15;
        }),
        // Interlaced pictures of fewer rows than the passes' steps.
        Exact("Magick_Gif_Interlaced_Height2", IM, {"-interlace", "GIF"}, "gif", 7, 2, RGB),
        Exact("Magick_Gif_Interlaced_Height3", IM, {"-interlace", "GIF"}, "gif", 5, 3, RGBA),
        Exact("Magick_Gif_Interlaced_Height4", IM, {"-interlace", "GIF"}, "gif", 97, 4, RGB),
        Exact("Magick_Ppm", IM, {}, "ppm", 101, 3, RGB),
        Exact("Magick_Ppm_Plain", IM, {"-compress", "None"}, "ppm", 7, 3, RGB),
        Exact("Magick_Pgm", IM, {}, "pgm", 2, 5, RGB),
        Exact("Magick_Pbm", IM, {}, "pbm", 99, 4, RGB),
        Deep("Magick_Ppm16", IM, {"-depth", "16"}, "ppm", 3, 3, RGB16),
        Refused("Magick_Pam", IM, {}, "pam", 5, 3, RGBA, {"not a picture in a format this program reads", "PNM"}),
        Targa("Magick_Tga", IM, {}, "tga", 99, 13, RGB),
        Targa("Magick_Tga_Alpha", IM, {}, "tga", 3, 5, RGBA),
        Targa("Magick_Tga_Rle", IM, {"-compress", "RLE"}, "tga", 97, 4, RGB),
        Targa("Magick_Tga_Palette", IM, {"-type", "Palette"}, "tga", 5, 3, RGB),
        Targa("Magick_Tga_Grey", IM, {"-colorspace", "Gray"}, "tga", 2, 3, RGB),
        // ImageMagick: PCX, read only (FreeImage writes none).
        With(Exact("Magick_Pcx", IM, {}, "pcx", 99, 13, RGB), named({"cannot write PCX"})),
        With(Exact("Magick_Pcx_Palette", IM, {"-type", "Palette"}, "pcx", 97, 5, RGB), named({"cannot write PCX"})),
        With(Exact("Magick_Pcx_Bilevel", IM, {"-monochrome"}, "pcx", 99, 3, RGB), named({"cannot write PCX"})),
        // Four 8-bit planes, the last alpha (FreeImage refused them).
        With(Exact("Magick_Pcx_Alpha", IM, {}, "pcx", 101, 5, RGBA), named({"cannot write PCX"})),
        With(Exact("Magick_Pcx_Alpha_Width1", IM, {}, "pcx", 1, 4, RGBA), named({"cannot write PCX"})),
        Targa("Magick_Tga_Width1", IM, {}, "tga", 1, 5, RGB),
        Targa("Magick_Tga_Alpha_Width101", IM, {}, "tga", 101, 3, RGBA),
        Targa("Magick_Tga_Rle_Width1", IM, {"-compress", "RLE"}, "tga", 1, 7, RGBA),
        Targa("Magick_Tga_Rle_Alpha", IM, {"-compress", "RLE"}, "tga", 101, 3, RGBA),
        Targa("Magick_Tga_Rle_Palette", IM, {"-type", "Palette", "-compress", "RLE"}, "tga", 97, 3, RGB),
        Targa("Magick_Tga_Rle_Grey", IM, {"-colorspace", "Gray", "-compress", "RLE"}, "tga", 101, 3, RGB),

        // GraphicsMagick.
        Exact("GraphicsMagick_Bmp_Default", GM, {}, "bmp", 99, 13, RGB),
        Exact("GraphicsMagick_Bmp_Alpha", GM, {}, "bmp", 3, 5, RGBA),
        Exact("GraphicsMagick_Bmp_PaletteRle8", GM, {"-type", "Palette"}, "bmp", 99, 7, RGB, "BMP3:"),
        Exact("GraphicsMagick_Bmp_PaletteRle8_Width3", GM, {"-type", "Palette"}, "bmp", 3, 4, RGB, "BMP3:"),
        Exact("GraphicsMagick_Bmp_Rle4_Width2", GM, {"-colors", "16", "-compress", "RLE"}, "bmp", 2, 5, RGB,
              "BMP3:"),
        Exact("GraphicsMagick_Png_Default", GM, {}, "png", 101, 5, RGB),
        Exact("GraphicsMagick_Png_Rgba", GM, {}, "png", 3, 7, RGBA),
        Exact("GraphicsMagick_Png_Palette", GM, {}, "png", 97, 3, RGB, "PNG8:"),
        Exact("GraphicsMagick_Png_Grey", GM, {"-colorspace", "Gray"}, "png", 2, 2, RGB),
        Deep("GraphicsMagick_Png_Rgb16", GM, {}, "png", 5, 3, RGB16, "PNG48:"),
        Exact("GraphicsMagick_Tiff_Default", GM, {}, "tif", 99, 13, RGB),
        Exact("GraphicsMagick_Tiff_Rgba", GM, {}, "tif", 97, 5, RGBA),
        Exact("GraphicsMagick_Tiff_AlphaUnassociated", GM, {T, "tiff:alpha=unassociated"}, "tif", 97, 3, RGBA),
        Converted("GraphicsMagick_Tiff_AlphaAssociated", GM, {T, "tiff:alpha=associated"}, "tif", 3, 7, RGBA, 1),
        Exact("GraphicsMagick_Tiff_GreyAlpha", GM, {"-colorspace", "Gray"}, "tif", 3, 5, RGBA),
        Exact("GraphicsMagick_Tiff_Grey", GM, {"-colorspace", "Gray"}, "tif", 1, 5, RGB),
        Exact("GraphicsMagick_Tiff_Lzw", GM, {"-compress", "LZW"}, "tif", 2, 9, RGBA),
        Exact("GraphicsMagick_Tiff_Zip", GM, {"-compress", "Zip"}, "tif", 101, 3, RGB),
        Exact("GraphicsMagick_Tiff_Lzma", GM, {"-compress", "LZMA"}, "tif", 5, 4, RGB),
        Exact("GraphicsMagick_Tiff_Palette", GM, {"-type", "Palette"}, "tif", 7, 5, RGB),
        Exact("GraphicsMagick_Tiff_Bilevel", GM, {"-monochrome"}, "tif", 99, 4, RGB),
        Exact("GraphicsMagick_Tiff_Group4", GM, {"-monochrome", "-compress", "Group4"}, "tif", 101, 3, RGB),
        Converted("GraphicsMagick_Tiff_Cmyk", GM, {"-colorspace", "CMYK"}, "tif", 24, 16, RGB, 2),
        Converted("GraphicsMagick_Tiff_CmykAlpha", GM, {"-colorspace", "CMYK"}, "tif", 5, 3, RGBA, 2),
        Deep("GraphicsMagick_Tiff_Rgba16", GM, {"-depth", "16"}, "tif", 3, 3, RGBA16),
        With(Jpeg("GraphicsMagick_Tiff_Jpeg", GM, {"-compress", "JPEG"}, 24, 16), [](Row& r) {
            r.extension = "tif";
            r.reference = Reader::Magick;
            r.tolerance = 3;
        }),
        Jpeg("GraphicsMagick_Jpeg_Default", GM, {}, 99, 13),
        Jpeg("GraphicsMagick_Jpeg_Sampling1x1", GM, {"-sampling-factor", "1x1"}, 3, 7),
        Jpeg("GraphicsMagick_Jpeg_Cmyk", GM, {"-colorspace", "CMYK"}, 17, 9),
        Jpeg("GraphicsMagick_Jpeg_Grey", GM, {"-colorspace", "Gray"}, 1, 3),
        Exact("GraphicsMagick_Psd_Rgb", GM, {}, "psd", 99, 13, RGB),
        Exact("GraphicsMagick_Psd_Rgba", GM, {}, "psd", 3, 5, RGBA),
        Exact("GraphicsMagick_Gif", GM, {}, "gif", 101, 9, RGB),
        Exact("GraphicsMagick_Gif_GreyAlpha", GM, {"-colorspace", "Gray"}, "gif", 99, 13, RGBA),
        Exact("GraphicsMagick_Gif_Interlaced_Height2", GM, {"-interlace", "Line"}, "gif", 5, 2, RGB),
        Exact("GraphicsMagick_Gif_Interlaced_Height3", GM, {"-interlace", "Line"}, "gif", 97, 3, RGB),
        Exact("GraphicsMagick_Gif_Interlaced_Height4", GM, {"-interlace", "Line"}, "gif", 3, 4, RGBA),
        Exact("GraphicsMagick_Ppm", GM, {}, "ppm", 3, 5, RGB),
        Exact("GraphicsMagick_Pgm", GM, {}, "pgm", 97, 3, RGB),
        Targa("GraphicsMagick_Tga", GM, {}, "tga", 99, 5, RGB),
        Targa("GraphicsMagick_Tga_Alpha", GM, {}, "tga", 2, 3, RGBA),
        Targa("GraphicsMagick_Tga_Rle", GM, {"-compress", "RLE"}, "tga", 97, 3, RGBA),
        With(Exact("GraphicsMagick_Pcx", GM, {}, "pcx", 101, 9, RGB), named({"cannot write PCX"})),
        With(With(Exact("GraphicsMagick_Pcx_Palette", GM, {"-type", "Palette"}, "pcx", 5, 3, RGB),
                  named({"cannot write PCX"})),
             reference(Reader::Pillow)),
        // Four 8-bit planes, the last alpha, uncompressed (FreeImage refused them).
        With(Exact("GraphicsMagick_Pcx_Alpha", GM, {}, "pcx", 97, 3, RGBA), named({"cannot write PCX"})),
        Targa("GraphicsMagick_Tga_Width1", GM, {}, "tga", 1, 4, RGB),
        Targa("GraphicsMagick_Tga_Rle_Width101", GM, {"-compress", "RLE"}, "tga", 101, 3, RGB),
        Targa("GraphicsMagick_Tga_Rle_Width1", GM, {"-compress", "RLE"}, "tga", 1, 6, RGBA),
        Targa("GraphicsMagick_Tga_Palette", GM, {"-type", "Palette"}, "tga", 97, 3, RGB),
        Targa("GraphicsMagick_Tga_Rle_Palette", GM, {"-type", "Palette", "-compress", "RLE"}, "tga", 5, 3, RGB),
        Targa("GraphicsMagick_Tga_Grey", GM, {"-colorspace", "Gray"}, "tga", 3, 3, RGB),
        Targa("GraphicsMagick_Tga_Rle_Grey", GM, {"-colorspace", "Gray", "-compress", "RLE"}, "tga", 1, 5, RGB),

        // vips.
        Exact("Vips_Png_Default", VIPS, {}, "png", 99, 13, RGB),
        Exact("Vips_Png_Rgba", VIPS, {}, "png", 3, 5, RGBA),
        Exact("Vips_Png_Palette", VIPS, {"copy", "[palette]"}, "png", 101, 7, RGB),
        Exact("Vips_Png_Grey", VIPS, {"colourspace", "", "b-w"}, "png", 2, 5, RGB),
        Exact("Vips_Png_GreyAlpha", VIPS, {"colourspace", "", "b-w"}, "png", 5, 3, RGBA),
        Exact("Vips_Png_Interlaced", VIPS, {"copy", "[interlace]"}, "png", 5, 7, RGBA),
        Deep("Vips_Png_Rgb16", VIPS, {}, "png", 3, 3, RGB16),
        Jpeg("Vips_Jpeg_Default", VIPS, {}, 99, 13),
        Jpeg("Vips_Jpeg_NoSubsample", VIPS, {"copy", "[no_subsample]"}, 97, 5),
        Jpeg("Vips_Jpeg_Grey", VIPS, {"colourspace", "", "b-w"}, 3, 3),
        Jpeg("Vips_Jpeg_Progressive", VIPS, {"copy", "[interlace]"}, 99, 5),
        Exact("Vips_Tiff_Default", VIPS, {}, "tif", 99, 13, RGB),
        Exact("Vips_Tiff_Rgba", VIPS, {}, "tif", 3, 7, RGBA),
        Exact("Vips_Tiff_Lzw", VIPS, {"copy", "[compression=lzw]"}, "tif", 101, 5, RGB),
        Exact("Vips_Tiff_PackBits", VIPS, {"copy", "[compression=packbits]"}, "tif", 3, 2, RGBA),
        Exact("Vips_Tiff_Zstd", VIPS, {"copy", "[compression=zstd]"}, "tif", 97, 3, RGB),
        Exact("Vips_Tiff_WebP", VIPS, {"copy", "[compression=webp]"}, "tif", 24, 16, RGBA),
        Exact("Vips_Tiff_Fax4", VIPS, {"colourspace", "[compression=ccittfax4,bitdepth=1]", "b-w"}, "tif", 99, 5, RGB),
        Exact("Vips_Tiff_DeflatePredictor", VIPS, {"copy", "[compression=deflate,predictor=horizontal]"}, "tif", 2,
              7, RGBA),
        With(Jpeg("Vips_Tiff_Jpeg", VIPS, {"copy", "[compression=jpeg]"}, 24, 16), [](Row& r) {
            r.extension = "tif";
            r.reference = Reader::Magick;
            r.tolerance = 3;
        }),
        Exact("Vips_Tiff_Tiles", VIPS, {"copy", "[tile,tile_width=16,tile_height=16]"}, "tif", 97, 13, RGBA),
        Exact("Vips_Tiff_Grey", VIPS, {"colourspace", "", "b-w"}, "tif", 1, 5, RGB),
        Exact("Vips_Tiff_GreyAlpha", VIPS, {"colourspace", "", "b-w"}, "tif", 5, 3, RGBA),
        Exact("Vips_Tiff_Bilevel", VIPS, {"colourspace", "[bitdepth=1]", "b-w"}, "tif", 99, 3, RGB),
        Deep("Vips_Tiff_Rgb16", VIPS, {"colourspace", "", "rgb16"}, "tif", 3, 4, RGB16),
        // ImageMagick and GraphicsMagick read vips's float Lab as noise.
        With(Lab("Vips_Tiff_LabFloat", VIPS, {"colourspace", "", "lab"}, 9, 5, RGB, true), reference(Reader::Vips)),
        Lab("Vips_Tiff_LabSigned16", VIPS, {"colourspace", "", "labs"}, 9, 5, RGB, true),
        With(Exact("Vips_Tiff_Pyramid", VIPS, {"copy", "[tile,pyramid,tile_width=16,tile_height=16]"}, "tif", 40,
                   24, RGB),
             named({"3 pages"})),
        Exact("Vips_Gif", VIPS, {}, "gif", 99, 13, RGB),
        Exact("Vips_Gif_Alpha", VIPS, {}, "gif", 5, 3, RGBA),
        Exact("Vips_Ppm", VIPS, {}, "ppm", 3, 5, RGB),
        Exact("Vips_Pgm", VIPS, {"colourspace", "", "b-w"}, "pgm", 101, 2, RGB),

        // Pillow.
        Exact("Pillow_Bmp_Default", PIL, {}, "bmp", 99, 13, RGB),
        Exact("Pillow_Bmp_Rgba", PIL, {}, "bmp", 3, 5, RGBA),
        Exact("Pillow_Bmp_Palette", PIL, {"im.convert('P').save(o)"}, "bmp", 97, 7, RGB),
        Exact("Pillow_Bmp_Grey", PIL, {"im.convert('L').save(o)"}, "bmp", 2, 3, RGB),
        Exact("Pillow_Bmp_Bilevel", PIL, {"im.convert('1').save(o)"}, "bmp", 101, 3, RGB),
        Exact("Pillow_Png_Default", PIL, {}, "png", 99, 13, RGB),
        Exact("Pillow_Png_Rgba", PIL, {}, "png", 3, 7, RGBA),
        Exact("Pillow_Png_Palette", PIL, {"im.convert('P').save(o)"}, "png", 5, 3, RGB),
        Exact("Pillow_Png_Grey", PIL, {"im.convert('L').save(o)"}, "png", 2, 5, RGB),
        Exact("Pillow_Png_GreyAlpha", PIL, {"im.convert('LA').save(o)"}, "png", 97, 3, RGBA),
        Deep("Pillow_Png_Grey16", PIL, {"im.convert('L').convert('I').point(lambda v: v * 257).save(o)"}, "png", 1,
             4, RGB),
        Exact("Pillow_Tiff_Default", PIL, {}, "tif", 99, 13, RGB),
        Exact("Pillow_Tiff_Rgba", PIL, {}, "tif", 3, 5, RGBA),
        Exact("Pillow_Tiff_Lzw", PIL, {"im.save(o, compression='tiff_lzw')"}, "tif", 101, 3, RGBA),
        Exact("Pillow_Tiff_Deflate", PIL, {"im.save(o, compression='tiff_adobe_deflate')"}, "tif", 2, 7, RGB),
        Exact("Pillow_Tiff_PackBits", PIL, {"im.save(o, compression='packbits')"}, "tif", 7, 3, RGB),
        Exact("Pillow_Tiff_Zstd", PIL, {"im.save(o, compression='zstd')"}, "tif", 3, 4, RGB),
        Exact("Pillow_Tiff_WebP", PIL, {"im.save(o, compression='webp')"}, "tif", 24, 16, RGBA),
        With(Jpeg("Pillow_Tiff_Jpeg", PIL, {"im.save(o, compression='jpeg')"}, 24, 16), [](Row& r) {
            r.extension = "tif";
            r.reference = Reader::Magick;
            r.tolerance = 3;
        }),
        Exact("Pillow_Tiff_Grey", PIL, {"im.convert('L').save(o)"}, "tif", 5, 3, RGB),
        Exact("Pillow_Tiff_GreyAlpha", PIL, {"im.convert('LA').save(o)"}, "tif", 3, 3, RGBA),
        Exact("Pillow_Tiff_Palette", PIL, {"im.convert('P').save(o)"}, "tif", 99, 5, RGB),
        Exact("Pillow_Tiff_BilevelGroup4", PIL, {"im.convert('1').save(o, compression='group4')"}, "tif", 97, 4,
              RGB),
        Converted("Pillow_Tiff_Cmyk", PIL, {"im.convert('CMYK').save(o)"}, "tif", 24, 16, RGB, 2),
        Deep("Pillow_Tiff_Grey16", PIL,
             {"im.convert('L').convert('I').point(lambda v: v * 257).convert('I;16').save(o)"}, "tif", 3, 2, RGB),
        With(Deep("Pillow_Tiff_GreyFloat", PIL, {"im.convert('L').convert('F').point(lambda v: v / 255).save(o)"},
                  "tif", 5, 2, RGB),
             reference(Reader::Magick)),
        Jpeg("Pillow_Jpeg_Default", PIL, {}, 99, 13),
        Jpeg("Pillow_Jpeg_Subsampling444", PIL, {"im.save(o, subsampling=0)"}, 3, 5),
        Jpeg("Pillow_Jpeg_Subsampling422", PIL, {"im.save(o, subsampling=1)"}, 101, 9),
        Jpeg("Pillow_Jpeg_Grey", PIL, {"im.convert('L').save(o)"}, 2, 2),
        Jpeg("Pillow_Jpeg_Cmyk", PIL, {"im.convert('CMYK').save(o)"}, 17, 9),
        Jpeg("Pillow_Jpeg_Progressive", PIL, {"im.save(o, progressive=True)"}, 97, 3),
        Exact("Pillow_Gif", PIL, {}, "gif", 99, 13, RGB),
        Exact("Pillow_Gif_Rgba", PIL, {}, "gif", 3, 5, RGBA),
        Exact("Pillow_Gif_Rgba_ManyColours", PIL, {}, "gif", 99, 13, RGBA),
        Exact("Pillow_Gif_GreyTransparency", PIL, {"im.convert('L').save(o, transparency=0)"}, "gif", 99, 13, RGB),
        // As GIMP's default export writes a grey picture with alpha: the grey
        // ramp for a palette, an unused level its transparent entry.
        Exact("Pillow_Gif_GimpLikeGreyAlpha", PIL,
              {"g = im.convert('L')\na = im.convert('RGBA').getchannel('A')\np = Image.new('P', im.size)\n"
               "p.putpalette([v for i in range(256) for v in (i, i, i)])\n"
               "t = max(set(range(256)) - set(g.getdata()))\n"
               "p.putdata([t if al < 128 else v for v, al in zip(g.getdata(), a.getdata())])\n"
               "p.save(o, transparency=t, optimize=False)"},
              "gif", 97, 11, RGBA),
        Exact("Pillow_Ppm", PIL, {}, "ppm", 3, 3, RGB),
        Exact("Pillow_Pgm", PIL, {"im.convert('L').save(o)"}, "pgm", 1, 2, RGB),
        Exact("Pillow_Pbm", PIL, {"im.convert('1').save(o)"}, "pbm", 99, 3, RGB),
        Targa("Pillow_Tga", PIL, {}, "tga", 99, 13, RGB),
        Targa("Pillow_Tga_Rgba", PIL, {}, "tga", 3, 5, RGBA),
        Targa("Pillow_Tga_Rle", PIL, {"im.save(o, compression='tga_rle')"}, "tga", 101, 4, RGBA),
        Targa("Pillow_Tga_Palette", PIL, {"im.convert('P').save(o)"}, "tga", 2, 3, RGB),
        With(Exact("Pillow_Pcx", PIL, {}, "pcx", 99, 13, RGB), named({"cannot write PCX"})),
        With(Exact("Pillow_Pcx_Palette", PIL, {"im.convert('P').save(o)"}, "pcx", 97, 3, RGB),
             named({"cannot write PCX"})),
        With(Exact("Pillow_Pcx_Grey", PIL, {"im.convert('L').save(o)"}, "pcx", 3, 5, RGB),
             named({"cannot write PCX"})),
        // ImageMagick takes the colours of a bilevel PCX from its header's
        // table, which Pillow leaves black: Pillow's own reading is the one.
        With(With(Exact("Pillow_Pcx_Bilevel", PIL, {"im.convert('1').save(o)"}, "pcx", 101, 2, RGB),
                  named({"cannot write PCX"})),
             reference(Reader::Pillow)),
        // Sixteen colours in four 1-bit planes, as older paint programs write
        // them (Pillow writes no such file: its 16-colour picture is packed
        // here), of a width no multiple of 8, whose last column FreeImage
        // left out.
        With(Exact("Pillow_Pcx_Sixteen_FourPlanes_Width13", PIL, {R"(import struct
p = im.convert('RGB').quantize(16)
w, h = p.size
pal = (p.getpalette() + [0] * 48)[:48]
bpl = ((w + 7) // 8 + 1) // 2 * 2
head = bytes([10, 5, 1, 1]) + struct.pack('<6H', 0, 0, w - 1, h - 1, 72, 72) + bytes(pal) + bytes([0, 4])
head += struct.pack('<2H', bpl, 1) + bytes(58)
px = p.load()
data = bytearray()
for y in range(h):
    for plane in range(4):
        line = bytearray(bpl)
        for x in range(w):
            if px[x, y] >> plane & 1:
                line[x // 8] |= 0x80 >> (x % 8)
        for b in line:
            data += bytes([0xC1, b]) if b >= 0xC0 else bytes([b])
open(o, 'wb').write(head + data))"}, "pcx", 13, 5, RGB),
             named({"cannot write PCX"})),
        Targa("Pillow_Tga_Width1", PIL, {}, "tga", 1, 3, RGB),
        Targa("Pillow_Tga_Rgba_Width97", PIL, {}, "tga", 97, 3, RGBA),
        Targa("Pillow_Tga_Grey", PIL, {"im.convert('L').save(o)"}, "tga", 3, 4, RGB),
        Targa("Pillow_Tga_GreyAlpha", PIL, {"im.convert('LA').save(o)"}, "tga", 5, 3, RGBA),
        Targa("Pillow_Tga_Rle_Width1", PIL, {"im.save(o, compression='tga_rle')"}, "tga", 1, 6, RGB),
        Targa("Pillow_Tga_Rle_Palette", PIL, {"im.convert('P').save(o, compression='tga_rle')"}, "tga", 97, 3, RGB),
        Targa("Pillow_Tga_Rle_Grey", PIL, {"im.convert('L').save(o, compression='tga_rle')"}, "tga", 101, 2, RGB),
        Targa("Pillow_Tga_Rle_GreyAlpha", PIL, {"im.convert('LA').save(o, compression='tga_rle')"}, "tga", 2, 3,
               RGBA),
    };
}

// Every row; under the sanitizers every seventh.
std::vector<Row> TableRows()
{
    const std::vector<Row> all = AllRows();
    std::vector<Row> rows;
    for (std::size_t i = 0; i < all.size(); i += kSanitized ? 7 : 1)
        rows.push_back(all[i]);
    return rows;
}

bool HasAll(const std::string& text, const std::vector<std::string>& words)
{
    for (const std::string& w : words)
        if (text.find(w) == std::string::npos)
            return false;
    return !words.empty();
}

// OK's check as the product makes it, which writes 16 bits as 8.
QV::Host::App::BatchFileCheck Check(const std::filesystem::path& path)
{
    AppTestHost host;
    host.keepHighBitDepth = false;
    host.AddFile(path.string());
    const auto checks = QV::Host::App::CheckBatchFiles(host);
    QV::Host::App::BatchFileCheck none;
    none.problem = "no check";
    return checks.size() == 1 ? checks[0] : none;
}

class WritersTable : public ::testing::TestWithParam<Row> {};

TEST_P(WritersTable, ReadAsTheReadersReadItAndComesBackSo)
{
    const Row& row = GetParam();
    TempFolder folder;
    const auto source = folder / "source.png";
    const auto file = folder / (std::string("file.") + row.extension);
    WriteSource(source, row.width, row.height, row.source);
    std::vector<std::string> argv = WriterCommand(row, source, file);
    for (std::string& a : argv)
        if (a == "{in}")
            a = source.string();
    ASSERT_TRUE(Ran0(argv, folder.Path())) << WriterName(row.writer);
    ASSERT_TRUE(std::filesystem::exists(file)) << Quoted(argv) << " wrote nothing";
    SCOPED_TRACE("made with: " + Quoted(argv));

    // The viewer and OK's check alike.
    std::string failure;
    Loaded loaded;
    try {
        loaded = Load(file);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    const QV::Host::App::BatchFileCheck check = Check(file);
    if (!row.refused.empty() || (!failure.empty() && !row.orRefused.empty())) {
        EXPECT_NE(failure, "") << "read, not refused";
        EXPECT_EQ(check.problem, failure) << "the check and the viewer differ";
        const auto& words = row.refused.empty() ? row.orRefused : row.refused;
        EXPECT_TRUE(HasAll(failure, words)) << failure;
        EXPECT_EQ(failure.find("damaged"), std::string::npos) << failure;
        return;
    }
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(SamePictureUnderTwoHeapFillings(file));
    if (row.named.empty()) {
        EXPECT_EQ(check.problem, "");
    } else {
        EXPECT_TRUE(HasAll(check.problem + check.modeChange, row.named)) << check.problem << check.modeChange;
    }
    EXPECT_EQ(check.reducedDepth, row.deep) << "a loss of depth named otherwise";

    // The pixels as its reader reads them.
    Rgba8 reference;
    const int width = row.frameWidth ? row.frameWidth : row.width;
    const int height = row.frameHeight ? row.frameHeight : row.height;
    ASSERT_TRUE(ReadWith(row.reference, file, width, height, folder.Path(), reference));
    const Rgba8 shown = FromLoaded(loaded);
    const Differences read = Compare(shown, reference);
    EXPECT_LE(read.worst, row.tolerance) << "read otherwise than " << ReaderName(row.reference) << " reads it: "
                                         << read.where;

    // Written back with no render, where the check lets it.
    if (!check.problem.empty())
        return;
    const auto copy = folder / (std::string("back.") + row.extension);
    std::filesystem::copy_file(file, copy);
    const auto writeBack = [](const std::filesystem::path& path) {
        AppTestHost host;
        host.keepHighBitDepth = false;
        host.AddFile(path.string());
        Image image(&host);
        image.LoadFile(1, 1.0f, true);
        image.SaveFile();
    };
    ASSERT_NO_THROW(writeBack(copy));
    // No byte of the written file is left as the heap held it.
    EXPECT_TRUE(SameFileWrittenUnderTwoHeapFillings(file, writeBack));
    // ImageMagick, Pillow and the reference read the written file as they
    // read the original, each that reads the original as the reference
    // does (a lossy file each in its own way); one that cannot read the
    // original, as the reference reads it.
    std::vector<Reader> readers;
    for (Reader r : {row.reference, Reader::Magick, Reader::Pillow})
        if (std::find(readers.begin(), readers.end(), r) == readers.end() &&
            !(r == Reader::Magick && row.magickMisreadsWritten))
            readers.push_back(r);
    int compared = 0;
    for (Reader reader : readers) {
        Rgba8 before = reference, after;
        const bool readsOriginal =
            reader == row.reference || ReadWith(reader, file, width, height, folder.Path(), before);
        if (readsOriginal && row.backMean == 0 && Compare(before, reference).worst > row.tolerance)
            continue;  // its own reading
        const ::testing::AssertionResult readsWritten =
            ReadWith(reader, copy, width, height, folder.Path(), after);
        if (!readsOriginal && !readsWritten)
            continue;
        ASSERT_TRUE(readsWritten) << ReaderName(reader) << " read the original, not the written file";
        ++compared;
        const Differences back = Compare(after, before);
        EXPECT_LE(back.worst, row.backTolerance)
            << ReaderName(reader) << " reads the written file otherwise: " << back.where;
        if (row.backMean > 0) {
            EXPECT_LE(back.mean, row.backMean)
                << ReaderName(reader) << " reads the written file otherwise on the whole";
        }
    }
    EXPECT_GT(compared, 0) << "no reader read the written file";
    const std::string original = ReadAll(file), written = ReadAll(copy);
    if (std::string(row.extension) == "png") {
        EXPECT_EQ(PngGamma(written), PngGamma(original)) << "gAMA";
    }
    if (std::string(row.extension) == "gif") {
        // The logical screen, which a frame is placed on.
        EXPECT_EQ(written.substr(6, 4), original.substr(6, 4)) << "the GIF's screen";
        // The colour it is painted in around the frame.
        if (GifBackground(original) >= 0) {
            EXPECT_EQ(GifBackground(written), GifBackground(original)) << "the GIF's background";
        }
    }
    if (std::string(row.extension) == "jpg") {
        const auto was = JpegSampling(original), is = JpegSampling(written);
        ASSERT_FALSE(is.empty());
        const auto coarsest = CoarsestChroma(is), finest = FinestChroma(was);
        EXPECT_LE(coarsest.first, finest.first) << "chroma written coarser across";
        EXPECT_LE(coarsest.second, finest.second) << "chroma written coarser down";
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, WritersTable, ::testing::ValuesIn(TableRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
