// JPEG files decoded with libjpeg into FreeImage's bitmap, and the size a
// JPEG in memory claims.
#include "host/files/JpegReading.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "host/files/FileBytes.h"
#include "host/files/ReaderBitmap.h"

namespace QV::Host::Files {

namespace {

// A libjpeg error leaves through the jump; its text goes to FreeImage's
// message callback first.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void Say(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    FreeImage_OutputMessageProc(FIF_JPEG, "%s", text);
}

void Fail(j_common_ptr info)
{
    Say(info);
    // A marker libjpeg does not know is passed over, as FreeImage's reader
    // does: libjpeg goes on looking for the next marker.
    if (info->err->msg_code == JERR_UNKNOWN_MARKER)
        return;
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Every warning is said, not only the first (libjpeg's own habit): one
// about stray bytes between segments must not hide a later one saying that
// the data end early.
void Warn(j_common_ptr info, int level)
{
    if (level >= 0)
        return;  // tracing
    ++info->err->num_warnings;
    Say(info);
}

// What a decode holds that must be let go of when libjpeg jumps out: no
// object with a destructor lives in a frame the jump passes over.
struct Decode {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    FIBITMAP* dib = nullptr;
    JOCTET* profile = nullptr;
    unsigned profileLength = 0;
};

// The colour spaces whose samples make a picture here: libjpeg gives any
// other (two components, for one) as bytes of no known meaning, which taken
// as grey or colour make noise.
bool ColoursRead(J_COLOR_SPACE space)
{
    return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB || space == JCS_CMYK ||
           space == JCS_YCCK;
}

// Reads the header and sets the decoding up as FreeImage's reader does;
// false, said, when its colours are none the program reads.
bool Start(Decode& d, int flags)
{
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);  // the colour profile
    jpeg_read_header(&d.info, TRUE);
    if (!ColoursRead(d.info.jpeg_color_space)) {
        const int n = d.info.num_components;
        FreeImage_OutputMessageProc(FIF_JPEG,
                                    "its JPEG picture has %d component%s of no colour space this program reads "
                                    "(it reads grey, YCbCr or RGB, and CMYK or YCCK)",
                                    n, n == 1 ? "" : "s");
        return false;
    }
    // libjpeg reduces by 2, 4 or 8 as long as the longer side stays at
    // least the size asked for.
    const int requested = flags >> 16;
    unsigned denominator = 1;
    if (requested > 0) {
        const double longer = double(d.info.image_width > d.info.image_height ? d.info.image_width
                                                                              : d.info.image_height);
        const double scale = longer / double(requested);
        denominator = scale >= 8 ? 8 : scale >= 4 ? 4 : scale >= 2 ? 2 : 1;
    }
    d.info.scale_num = 1;
    d.info.scale_denom = denominator;
    if ((flags & JPEG_ACCURATE) != JPEG_ACCURATE) {
        d.info.dct_method = JDCT_IFAST;
        d.info.do_fancy_upsampling = FALSE;
    }
    if ((flags & JPEG_GREYSCALE) == JPEG_GREYSCALE)
        d.info.out_color_space = JCS_GRAYSCALE;
    // Colour straight into FreeImage's blue-green-red order.
    else if (d.info.out_color_space == JCS_RGB)
        d.info.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

// The bitmap for the output's size and colours, with the density and the
// profile; false when it cannot be had.
bool Allocate(Decode& d, int flags)
{
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;
    const bool cmyk = d.info.out_color_space == JCS_CMYK;
    const int bpp = cmyk ? ((flags & JPEG_CMYK) ? 32 : 24) : 8 * d.info.output_components;
    d.dib = FreeImage_AllocateHeaderT(headerOnly ? TRUE : FALSE, FIT_BITMAP, int(d.info.output_width),
                                      int(d.info.output_height), bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                      FI_RGBA_BLUE_MASK);
    if (!d.dib)
        return false;
    if (cmyk && (flags & JPEG_CMYK))
        FreeImage_GetICCProfile(d.dib)->flags |= FIICC_COLOR_IS_CMYK;
    if (bpp == 8) {
        RGBQUAD* colours = FreeImage_GetPalette(d.dib);
        for (int i = 0; i < 256; ++i) {
            colours[i].rgbRed = colours[i].rgbGreen = colours[i].rgbBlue = BYTE(i);
            colours[i].rgbReserved = 0;
        }
    }
    if (d.info.density_unit == 1) {  // dots an inch
        FreeImage_SetDotsPerMeterX(d.dib, unsigned(float(d.info.X_density) / 0.0254000 + 0.5));
        FreeImage_SetDotsPerMeterY(d.dib, unsigned(float(d.info.Y_density) / 0.0254000 + 0.5));
    } else if (d.info.density_unit == 2) {  // dots a centimetre
        FreeImage_SetDotsPerMeterX(d.dib, unsigned(d.info.X_density * 100));
        FreeImage_SetDotsPerMeterY(d.dib, unsigned(d.info.Y_density * 100));
    }
    if (jpeg_read_icc_profile(&d.info, &d.profile, &d.profileLength) && d.profileLength > 0)
        FreeImage_CreateICCProfile(d.dib, d.profile, long(d.profileLength));
    return true;
}

// Decodes every row into the bitmap, bottom row last as FreeImage keeps
// them.
bool ReadRows(Decode& d, int flags)
{
    jpeg_decompress_struct& info = d.info;
    jpeg_start_decompress(&info);
    const bool cmyk = info.out_color_space == JCS_CMYK;
    JSAMPARRAY buffer = nullptr;
    if (cmyk)
        buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                           info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height) {
        BYTE* out = FreeImage_GetScanLine(d.dib, int(info.output_height - info.output_scanline - 1));
        JSAMPROW row = cmyk ? buffer[0] : out;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        if (!cmyk)
            continue;
        const JSAMPLE* p = buffer[0];
        if (flags & JPEG_CMYK) {
            // Adobe's CMYK is stored inverted.
            for (JDIMENSION x = 0; x < info.output_width; ++x, p += 4, out += 4)
                for (int c = 0; c < 4; ++c)
                    out[c] = BYTE(~p[c]);
        } else {
            for (JDIMENSION x = 0; x < info.output_width; ++x, p += 4, out += 3) {
                const unsigned k = p[3];
                out[FI_RGBA_RED] = BYTE(k * p[0] / 255);
                out[FI_RGBA_GREEN] = BYTE(k * p[1] / 255);
                out[FI_RGBA_BLUE] = BYTE(k * p[2] / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

// The whole read from a source set up by `source`; null on failure.
template <typename Source>
FIBITMAP* Read(Decode& d, int flags, Source source)
{
    d.info.err = jpeg_std_error(&d.error.pub);
    d.error.pub.error_exit = &Fail;
    d.error.pub.emit_message = &Warn;
    if (setjmp(d.error.jump)) {
        jpeg_destroy_decompress(&d.info);
        std::free(d.profile);
        if (d.dib)
            FreeImage_Unload(d.dib);
        return nullptr;
    }
    jpeg_create_decompress(&d.info);
    source(d.info);
    bool done = Start(d, flags);
    if (done && !(done = Allocate(d, flags)))
        FreeImage_OutputMessageProc(FIF_JPEG, "there is not enough memory for its picture");
    else if (!(flags & FIF_LOAD_NOPIXELS))
        done = ReadRows(d, flags);
    jpeg_destroy_decompress(&d.info);
    std::free(d.profile);
    if (!done && d.dib) {
        FreeImage_Unload(d.dib);
        d.dib = nullptr;
    }
    return d.dib;
}

}  // namespace

FIBITMAP* LoadJpeg(const std::string& path, int flags)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        FreeImage_OutputMessageProc(FIF_JPEG, "it cannot be opened");
        return nullptr;
    }
    const std::unique_ptr<std::FILE, FileCloser> closer(file);
    Decode d;
    return Read(d, flags, [file](jpeg_decompress_struct& info) { jpeg_stdio_src(&info, file); });
}

bool JpegSize(const std::string& bytes, std::uint32_t& width, std::uint32_t& height)
{
    if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return false;
    Decode d;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned long size = static_cast<unsigned long>(bytes.size());
    const Bitmap header(Read(
        d, FIF_LOAD_NOPIXELS, [data, size](jpeg_decompress_struct& info) { jpeg_mem_src(&info, data, size); }));
    if (!header.get())
        return false;
    width = FreeImage_GetWidth(header.get());
    height = FreeImage_GetHeight(header.get());
    return true;
}

}  // namespace QV::Host::Files
