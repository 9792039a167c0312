// JPEG files encoded with libjpeg at the chroma sampling factors FreeImage's
// writer does not give.
#include "host/files/JpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace QV::Host::Files {

namespace {

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void JumpOut(j_common_ptr info)
{
    auto* failure = reinterpret_cast<Failure*>(info->err);
    (*info->err->format_message)(info, failure->text);
    std::longjmp(failure->jump, 1);
}

void Silent(j_common_ptr, int) {}

// The text comments FreeImage's reader kept, each written as its own marker.
std::vector<std::string> Comments(FIBITMAP* bitmap)
{
    std::vector<std::string> comments;
    FITAG* tag = nullptr;
    FIMETADATA* found = FreeImage_FindFirstMetadata(FIMD_COMMENTS, bitmap, &tag);
    if (!found)
        return comments;
    do {
        if (FreeImage_GetTagValue(tag) && FreeImage_GetTagLength(tag) > 0) {
            std::string text(static_cast<const char*>(FreeImage_GetTagValue(tag)), FreeImage_GetTagLength(tag));
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            comments.push_back(text);
        }
    } while (FreeImage_FindNextMetadata(found, &tag));
    FreeImage_FindCloseMetadata(found);
    return comments;
}

// Scans of one component each, for sampling factors whose blocks do not fit
// one interleaved scan: sequential, or progressive as libjpeg's simple
// progression is, with its DC scans split by component.
constexpr jpeg_scan_info kSeparateScans[] = {
    {1, {0}, 0, 63, 0, 0},
    {1, {1}, 0, 63, 0, 0},
    {1, {2}, 0, 63, 0, 0},
};
constexpr jpeg_scan_info kSeparateProgression[] = {
    {1, {0}, 0, 0, 0, 1},  {1, {1}, 0, 0, 0, 1},  {1, {2}, 0, 0, 0, 1}, {1, {0}, 1, 5, 0, 2},
    {1, {2}, 1, 63, 0, 1}, {1, {1}, 1, 63, 0, 1}, {1, {0}, 6, 63, 0, 2}, {1, {0}, 1, 63, 2, 1},
    {1, {0}, 0, 0, 1, 0},  {1, {1}, 0, 0, 1, 0},  {1, {2}, 0, 0, 1, 0}, {1, {2}, 1, 63, 1, 0},
    {1, {1}, 1, 63, 1, 0}, {1, {0}, 1, 63, 1, 0},
};

}  // namespace

bool BlocksFitOneScan(const JpegCoding& coding)
{
    int blocks = 0;
    for (int c = 0; c < 3; ++c)
        blocks += coding.horizontal[c] * coding.vertical[c];
    return blocks <= C_MAX_BLOCKS_IN_MCU;
}

bool FreeImageWritesSampling(const JpegCoding& coding)
{
    // Chroma is sampled once per block, luma 1 x 1, 2 x 1, 4 x 1 or 2 x 2.
    const int h = coding.horizontal[0], v = coding.vertical[0];
    if (!coding.known || h == 0)
        return true;
    for (int c = 1; c < 3; ++c)
        if (coding.horizontal[c] != 1 || coding.vertical[c] != 1)
            return false;
    return (v == 1 && (h == 1 || h == 2 || h == 4)) || (h == 2 && v == 2);
}

namespace {

// The libjpeg calls, behind setjmp: no object of this frame owns memory or
// lives across the jump (the output buffer is the caller's), so a jump out
// of libjpeg leaves nothing behind. False with failure.text on an error.
bool Compress(FIBITMAP* bitmap, const JpegCoding& coding, const std::vector<std::string>& comments,
              unsigned char** data, unsigned long* size, Failure& failure)
{
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap);
    jpeg_compress_struct writer{};
    writer.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JumpOut;
    failure.manager.emit_message = Silent;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&writer);
        return false;
    }
    jpeg_create_compress(&writer);
    jpeg_mem_dest(&writer, data, size);
    writer.image_width = FreeImage_GetWidth(bitmap);
    writer.image_height = FreeImage_GetHeight(bitmap);
    writer.input_components = 3;
    writer.in_color_space = FI_RGBA_RED == 2 ? JCS_EXT_BGR : JCS_RGB;
    jpeg_set_defaults(&writer);
    jpeg_set_quality(&writer, coding.known ? coding.quality : kUnknownQuality, TRUE);
    for (int c = 0; c < 3; ++c) {
        writer.comp_info[c].h_samp_factor = coding.horizontal[c];
        writer.comp_info[c].v_samp_factor = coding.vertical[c];
    }
    writer.optimize_coding = TRUE;
    if (!BlocksFitOneScan(coding)) {
        writer.scan_info = coding.progressive ? kSeparateProgression : kSeparateScans;
        writer.num_scans = coding.progressive ? int(std::size(kSeparateProgression)) : int(std::size(kSeparateScans));
    } else if (coding.progressive) {
        jpeg_simple_progression(&writer);
    }
    writer.density_unit = 1;  // dots per inch, as FreeImage writes them
    writer.X_density = UINT16(0.5 + 0.0254 * FreeImage_GetDotsPerMeterX(bitmap));
    writer.Y_density = UINT16(0.5 + 0.0254 * FreeImage_GetDotsPerMeterY(bitmap));
    jpeg_start_compress(&writer, TRUE);
    for (const std::string& comment : comments)
        jpeg_write_marker(&writer, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                          unsigned(std::min<std::size_t>(comment.size(), 65533)));
    if (profile && profile->size > 0 && profile->data)
        jpeg_write_icc_profile(&writer, static_cast<const JOCTET*>(profile->data), unsigned(profile->size));
    // Scanlines are stored bottom-up.
    while (writer.next_scanline < writer.image_height) {
        JSAMPROW row = FreeImage_GetScanLine(bitmap, int(writer.image_height - 1 - writer.next_scanline));
        jpeg_write_scanlines(&writer, &row, 1);
    }
    jpeg_finish_compress(&writer);
    jpeg_destroy_compress(&writer);
    return true;
}

}  // namespace

std::string EncodeJpeg(FIBITMAP* bitmap, const JpegCoding& coding, std::string& problem)
{
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 24) {
        problem = "only colour pictures are written with their own sampling factors";
        return {};
    }
    const std::vector<std::string> comments = Comments(bitmap);
    // libjpeg grows the buffer behind these.
    struct Output {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        ~Output() { std::free(data); }
    } output;
    Failure failure{};
    if (!Compress(bitmap, coding, comments, &output.data, &output.size, failure)) {
        problem = std::string("the JPEG could not be encoded (") + failure.text + ")";
        return {};
    }
    return std::string(reinterpret_cast<const char*>(output.data), output.size);
}

}  // namespace QV::Host::Files
