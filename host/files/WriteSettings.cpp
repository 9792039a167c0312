// A file's encoding read for its write-back: a JPEG's quality and sampling,
// a WebP's losslessness, and FreeImage's flags for each format.
#include "host/files/WriteSettings.h"

#include "host/files/BmpRunLength.h"
#include "host/files/FileBytes.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace QV::Host::Files {

namespace {

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

void Silent(j_common_ptr, int) {}

// How far the tables libjpeg makes for `quality` lie from the file's.
long TableDistance(j_compress_ptr maker, int quality, const JQUANT_TBL* const* tables)
{
    jpeg_set_quality(maker, quality, TRUE);
    long distance = 0;
    for (int t = 0; t < 2; ++t) {
        if (!tables[t] || !maker->quant_tbl_ptrs[t])
            continue;
        for (int i = 0; i < DCTSIZE2; ++i)
            distance += std::labs(long(tables[t]->quantval[i]) - long(maker->quant_tbl_ptrs[t]->quantval[i]));
    }
    return distance;
}

// The quality whose standard tables come nearest the file's.
int NearestQuality(const JQUANT_TBL* const* tables)
{
    JpegFailure failure{};
    jpeg_compress_struct maker{};
    maker.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JumpOut;
    failure.manager.emit_message = Silent;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&maker);
        return kUnknownQuality;
    }
    jpeg_create_compress(&maker);
    maker.in_color_space = JCS_RGB;
    maker.input_components = 3;
    jpeg_set_defaults(&maker);
    int best = kUnknownQuality;
    long bestDistance = -1;
    for (int quality = 1; quality <= 100; ++quality) {
        const long distance = TableDistance(&maker, quality, tables);
        if (bestDistance < 0 || distance <= bestDistance)
            best = quality, bestDistance = distance;
    }
    jpeg_destroy_compress(&maker);
    return best;
}

}  // namespace

JpegCoding ReadJpegCoding(const std::string& path)
{
    JpegCoding coding;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return coding;
    JpegFailure failure{};
    jpeg_decompress_struct reader{};
    reader.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JumpOut;
    failure.manager.emit_message = Silent;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&reader);
        return JpegCoding{};
    }
    jpeg_create_decompress(&reader);
    jpeg_stdio_src(&reader, file.get());
    if (jpeg_read_header(&reader, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&reader);
        return coding;
    }
    // The luminance table is the first component's, chrominance the second's.
    const JQUANT_TBL* tables[2] = {nullptr, nullptr};
    for (int c = 0; c < reader.num_components && c < 2; ++c) {
        const int slot = reader.comp_info[c].quant_tbl_no;
        if (slot >= 0 && slot < NUM_QUANT_TBLS)
            tables[c] = reader.quant_tbl_ptrs[slot];
    }
    if (tables[0]) {
        coding.known = true;
        coding.quality = NearestQuality(tables);
    }
    coding.progressive = reader.progressive_mode != 0;
    if (reader.saw_JFIF_marker) {
        coding.jfif = true;
        coding.densityUnit = reader.density_unit;
        coding.xDensity = reader.X_density;
        coding.yDensity = reader.Y_density;
    }
    const jpeg_component_info* c = reader.comp_info;
    if (reader.num_components == 3) {
        for (int i = 0; i < 3; ++i) {
            coding.horizontal[i] = c[i].h_samp_factor;
            coding.vertical[i] = c[i].v_samp_factor;
        }
    } else if (reader.num_components >= 1) {
        // Written as YCbCr, a picture of another colour space (grey, CMYK,
        // YCCK) keeps its chroma no coarser than its finest component, which
        // is at full resolution: its colour is made anew by the conversion
        // into RGB, where every plate's detail (and a YCCK picture's luma,
        // through its black and the profile) becomes colour. ImageMagick's
        // CMYK 2x2, stored as YCCK with only its luma at 2x2, is read up to
        // 61 levels away from itself once written back at 4:2:0.
        for (int i = 0; i < 3; ++i)
            coding.horizontal[i] = coding.vertical[i] = 1;
    }
    if (coding.horizontal[0] > 0) {
        const int h = coding.horizontal[1] ? coding.horizontal[0] / coding.horizontal[1] : 1;
        const int v = coding.vertical[1] ? coding.vertical[0] / coding.vertical[1] : 1;
        coding.subsampling = h == 1 && v == 1   ? JPEG_SUBSAMPLING_444
                             : h == 2 && v == 1 ? JPEG_SUBSAMPLING_422
                             : h == 4 && v == 1 ? JPEG_SUBSAMPLING_411
                                                : JPEG_SUBSAMPLING_420;
    }
    jpeg_destroy_decompress(&reader);
    return coding;
}

bool IsLosslessWebp(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    unsigned char header[12];
    if (!file || std::fread(header, 1, 12, file.get()) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WEBP", 4) != 0)
        return false;
    // The picture's chunk follows the extended header and any profile,
    // animation or metadata chunks.
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char head[8];
        if (std::fread(head, 1, 8, file.get()) != 8)
            return false;
        if (std::memcmp(head, "VP8L", 4) == 0)
            return true;
        if (std::memcmp(head, "VP8 ", 4) == 0)
            return false;
        const long size = long(head[4]) | long(head[5]) << 8 | long(head[6]) << 16 | long(head[7]) << 24;
        if (std::fseek(file.get(), size + (size & 1), SEEK_CUR) != 0)
            return false;
    }
    return false;
}

int WriteFlags(FREE_IMAGE_FORMAT format, const std::string& path)
{
    switch (format) {
    case FIF_TIFF:
        return TIFF_LZW;
    case FIF_JPEG: {
        const JpegCoding coding = ReadJpegCoding(path);
        int flags = coding.known ? coding.quality : kUnknownQuality;
        flags |= coding.subsampling ? coding.subsampling : JPEG_SUBSAMPLING_420;
        if (coding.progressive)
            flags |= JPEG_PROGRESSIVE;
        return flags | JPEG_OPTIMIZE;
    }
    case FIF_WEBP:
        return IsLosslessWebp(path) ? WEBP_LOSSLESS : kUnknownQuality;
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW: {
        // The plain (text) forms, P1 to P3, stay plain: FreeImage writes the
        // binary ones unless told, and names every form FIF_PBM.
        FileBytes file(path);
        unsigned char magic[2] = {0, 0};
        return file.ReadAt(0, magic, 2) && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '3' ? PNM_SAVE_ASCII
                                                                                                 : PNM_SAVE_RAW;
    }
    case FIF_BMP: {
        // FreeImage runs 8-bit bitmaps only; it writes 4 bits uncompressed.
        FileBytes file(path);
        return IsRunLengthBmp(file) ? BMP_SAVE_RLE : 0;
    }
    case FIF_TARGA: {
        // Image types 9 to 11 are run-length coded (colour-mapped, true
        // colour, grey); FreeImage writes runs only when told.
        FileBytes file(path);
        unsigned char type = 0;
        return file.ReadAt(2, &type, 1) && type >= 9 && type <= 11 ? TARGA_SAVE_RLE : 0;
    }
    default:
        return 0;
    }
}

}  // namespace QV::Host::Files
