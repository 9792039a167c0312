// EXIF, IPTC and XMP read and written with Exiv2, each block checked before
// it is kept.
#include "host/files/FileMetadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "host/files/FreeImageSaving.h"
#include "host/files/PngChunks.h"

namespace QV::Host::Files {

namespace {

std::mutex xmpLock;

void LockXmp(void*, bool lock)
{
    if (lock)
        xmpLock.lock();
    else
        xmpLock.unlock();
}

// Exiv2's XMP toolkit must be set up once before threads use it, and its
// warnings about odd files go nowhere: a file it cannot read simply keeps
// no metadata.
void InitExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(&LockXmp, nullptr);
    });
}

// Tags of a TIFF's first directory that describe its own pixels and
// storage, or that hold the profile, IPTC and XMP (written from their own
// data): none of them is carried into another file.
bool IsStorageTag(std::uint16_t tag)
{
    static const std::uint16_t tags[] = {
        0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x0111, 0x0115,
        0x0116, 0x0117, 0x0118, 0x0119, 0x011C, 0x0122, 0x0123, 0x0124, 0x0125, 0x012D, 0x013D, 0x0140, 0x0141,
        0x0142, 0x0143, 0x0144, 0x0145, 0x014A, 0x014C, 0x014D, 0x014E, 0x0150, 0x0151, 0x0152, 0x0153, 0x0154,
        0x0155, 0x0156, 0x015B, 0x0200, 0x0201, 0x0202, 0x0203, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0211,
        0x0212, 0x02BC, 0x83BB, 0x8649, 0x8773, 0x935C, 0xC612, 0xC613, 0xC614,
    };
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// The most bytes of EXIF (its TIFF structure) that Exiv2 encodes for a JPEG's
// APP1 segment, or for the formats that take the same block (PNG, WebP,
// Photoshop). Past it Exiv2 drops the thumbnail and every large tag, a
// maker note among them, without a word; a TIFF's EXIF has no such bound.
constexpr std::size_t kExifSegmentRoom = 65527;
// Exiv2 drops no tag of this size or under.
constexpr long kExifSmallTag = 4096;

bool ExifBounded(FREE_IMAGE_FORMAT format) { return format != FIF_TIFF; }

// Whether `exif`, encoded as Exiv2 encodes a bounded block, comes back
// whole: within the bound, with every tag Exiv2 could have dropped.
bool ExifFits(const Exiv2::ExifData& exif)
{
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    if (blob.size() > kExifSegmentRoom)
        return false;
    Exiv2::ExifData back;
    if (!blob.empty())
        Exiv2::ExifParser::decode(back, blob.data(), std::uint32_t(blob.size()));
    for (const Exiv2::Exifdatum& datum : exif)
        if (datum.size() > kExifSmallTag && back.findKey(Exiv2::ExifKey(datum.key())) == back.end())
            return false;
    return Exiv2::ExifThumbC(exif).copy().size_ == Exiv2::ExifThumbC(back).copy().size_;
}

// The file's own EXIF less what belongs to the file's storage and its
// thumbnail.
Exiv2::ExifData CarriedExif(const Exiv2::ExifData& original)
{
    Exiv2::ExifData exif;
    for (const Exiv2::Exifdatum& datum : original) {
        const std::string group = datum.groupName();
        if (group == "Image" && IsStorageTag(datum.tag()))
            continue;
        if (group != "Image" && group != "Photo" && group != "GPSInfo" && group != "Iop" && group != "Thumbnail")
            continue;  // maker notes and sub-images tie to offsets of the old file
        exif.add(datum);
    }
    Exiv2::ExifThumb(exif).erase();
    return exif;
}

// The thumbnails tried in turn, largest first, until the EXIF with one
// fits its bound: the picture's longer side in pixels, and the quality.
struct ThumbnailTry {
    int side, quality;
};
constexpr ThumbnailTry kThumbnailTries[] = {{160, 85}, {160, 60}, {120, 50}, {80, 40}, {48, 30}};

// `exif` (CarriedExif's) with a thumbnail made anew from `picture` when
// the original had one: the picture as written, at most 160 pixels wide,
// or smaller and coarser where the block is bounded and near its bound;
// none where even the smallest does not fit, or the thumbnail cannot be
// made.
void PutThumbnail(Exiv2::ExifData& exif, FIBITMAP* picture, bool bounded)
{
    Exiv2::ExifThumb thumb(exif);
    FIBITMAP* largest = FreeImage_MakeThumbnail(picture, kThumbnailTries[0].side, TRUE);
    if (!largest)
        return;
    for (const ThumbnailTry& attempt : kThumbnailTries) {
        FIBITMAP* small = attempt.side == kThumbnailTries[0].side
                              ? largest
                              : FreeImage_MakeThumbnail(largest, attempt.side, TRUE);
        bool placed = false;
        // Huffman tables made for the picture: a few hundred bytes less.
        const int flags = attempt.quality | JPEG_BASELINE | JPEG_OPTIMIZE;
        std::string bytes;
        if (small && SaveToBytes(FIF_JPEG, small, flags, bytes)) {
            thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.data()), long(bytes.size()));
            placed = !bounded || ExifFits(exif);
            if (!placed)
                thumb.erase();
        }
        if (small && small != largest)
            FreeImage_Unload(small);
        if (placed || !bounded)
            break;
    }
    FreeImage_Unload(largest);
}

// The EXIF carried into a file of `format`, with its thumbnail made anew
// from `picture` (see PutThumbnail).
Exiv2::ExifData WrittenExif(const Exiv2::ExifData& original, FREE_IMAGE_FORMAT format, FIBITMAP* picture)
{
    Exiv2::ExifData exif = CarriedExif(original);
    if (picture && Exiv2::ExifThumbC(original).copy().size_ > 0)
        PutThumbnail(exif, picture, ExifBounded(format));
    return exif;
}

// Why the file's EXIF cannot come back whole in a file of `format`, even
// without a thumbnail; empty when it can.
std::string ExifProblem(const Exiv2::ExifData& original, FREE_IMAGE_FORMAT format)
{
    if (original.empty() || !ExifBounded(format))
        return {};
    const Exiv2::ExifData exif = CarriedExif(original);
    if (ExifFits(exif))
        return {};
    const bool note = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")) != exif.end();
    return "its EXIF block" + std::string(note ? " (with the camera maker's note)" : "") +
           " would not fit in the " + std::to_string(kExifSegmentRoom) +
           " bytes its format gives it, even without a thumbnail";
}

// Whether an XMP packet names a part of it stored apart (a JPEG's
// extended XMP, whose segments FileNotes carries as they were).
bool NamesExtendedXmp(const Exiv2::XmpData& xmp)
{
    // By its key's text: an XmpKey of a prefix no packet has registered
    // throws.
    return std::any_of(xmp.begin(), xmp.end(),
                       [](const Exiv2::Xmpdatum& datum) { return datum.key() == "Xmp.xmpNote.HasExtendedXMP"; });
}

// PNG keeps EXIF in its eXIf chunk (the TIFF structure, no "Exif" header),
// which Exiv2 reads but does not write: it goes in before the first IDAT.
bool PutPngExif(std::string& png, const Exiv2::ExifData& exif)
{
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
    if (blob.empty())
        return true;
    for (const PngChunk& chunk : ListPngChunks(png))
        if (chunk.type == "IDAT") {
            png.insert(chunk.at, MakePngChunk("eXIf", std::string_view(reinterpret_cast<const char*>(blob.data()),
                                                                       blob.size())));
            return true;
        }
    return false;
}

}  // namespace

struct FileMetadata::Data {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::string xmpPacket;  // the XMP packet as the file held it
    std::vector<unsigned char> profile;
    bool tiffCmyk = false;
};

FileMetadata::FileMetadata() : data_(std::make_unique<Data>()) {}
FileMetadata::~FileMetadata() = default;
FileMetadata::FileMetadata(FileMetadata&&) noexcept = default;
FileMetadata& FileMetadata::operator=(FileMetadata&&) noexcept = default;

FileMetadata FileMetadata::Read(const std::string& path)
{
    InitExiv2();
    FileMetadata metadata;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        if (!image.get())
            return metadata;
        image->readMetadata();
        Data& data = *metadata.data_;
        data.exif = image->exifData();
        data.iptc = image->iptcData();
        data.xmp = image->xmpData();
        // As the file holds it: else Exiv2 gives the parsed packet encoded
        // anew.
        image->writeXmpFromPacket(true);
        data.xmpPacket = image->xmpPacket();
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf* icc = image->iccProfile();
            data.profile.assign(icc->pData_, icc->pData_ + icc->size_);
        }
        if (image->imageType() == Exiv2::ImageType::tiff) {
            const auto photometric = data.exif.findKey(Exiv2::ExifKey("Exif.Image.PhotometricInterpretation"));
            data.tiffCmyk = photometric != data.exif.end() && photometric->count() > 0 && photometric->toLong() == 5;
        }
    } catch (const std::exception&) {
        return FileMetadata();
    }
    return metadata;
}

const std::vector<unsigned char>& FileMetadata::Profile() const { return data_->profile; }

int FileMetadata::Orientation() const
{
    const auto found = data_->exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (found == data_->exif.end() || found->count() == 0)
        return 1;
    const long value = found->toLong();
    return value >= 1 && value <= 8 ? int(value) : 1;
}

bool FileMetadata::TiffCmyk() const { return data_->tiffCmyk; }

bool FileMetadata::ExifResolution(int& unit, double& x, double& y) const
{
    const Exiv2::ExifData& exif = data_->exif;
    const auto xs = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    const auto ys = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
    if (xs == exif.end() || ys == exif.end() || xs->count() == 0 || ys->count() == 0)
        return false;
    const auto units = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    unit = units == exif.end() || units->count() == 0 ? 2 : int(units->toLong());  // inches unless said
    x = double(xs->toFloat());
    y = double(ys->toFloat());
    return x > 0 && y > 0 && (unit == 1 || unit == 2 || unit == 3);
}

std::string FileMetadata::WriteProblem(FREE_IMAGE_FORMAT format) const
{
    if (!Keeps(format))
        return {};
    InitExiv2();
    try {
        return ExifProblem(data_->exif, format);
    } catch (const std::exception& error) {
        return std::string("its metadata could not be encoded (") + error.what() + ")";
    }
}

bool FileMetadata::Keeps(FREE_IMAGE_FORMAT format)
{
    return format == FIF_JPEG || format == FIF_PNG || format == FIF_TIFF || format == FIF_PSD ||
           format == FIF_WEBP;
}

void FileMetadata::AttachTo(FIBITMAP* target, FIBITMAP* picture) const
{
    auto attach = [&](FREE_IMAGE_MDMODEL model, const char* key, FREE_IMAGE_MDTYPE type, const void* bytes,
                      std::size_t size) {
        FITAG* tag = FreeImage_CreateTag();
        if (!tag)
            return;
        FreeImage_SetTagKey(tag, key);
        FreeImage_SetTagType(tag, type);
        FreeImage_SetTagCount(tag, DWORD(size));
        FreeImage_SetTagLength(tag, DWORD(size));
        FreeImage_SetTagValue(tag, bytes);
        FreeImage_SetMetadata(model, target, key, tag);
        FreeImage_DeleteTag(tag);
    };
    try {
        const Exiv2::ExifData exif = WrittenExif(data_->exif, FIF_WEBP, picture);
        if (!exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            if (!blob.empty())
                attach(FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE, blob.data(), blob.size());
        }
        std::string packet;
        if (!data_->xmp.empty() && Exiv2::XmpParser::encode(packet, data_->xmp, Exiv2::XmpParser::useCompactFormat) == 0)
            attach(FIMD_XMP, "XMLPacket", FIDT_ASCII, packet.c_str(), packet.size() + 1);
    } catch (const std::exception&) {
    }
}

std::string FileMetadata::WriteInto(FREE_IMAGE_FORMAT format, std::string& encoded, FIBITMAP* picture) const
{
    if (format != FIF_JPEG && format != FIF_PNG && format != FIF_TIFF && format != FIF_PSD)
        return {};
    const Data& data = *data_;
    if (data.exif.empty() && data.iptc.empty() && data.xmp.empty())
        return {};
    InitExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(encoded.data()), long(encoded.size()));
        if (!image.get())
            return "Exiv2 cannot write its metadata";
        // What the new file already holds (its profile, a TIFF's storage
        // tags) stays; the old file's tags come on top.
        image->readMetadata();
        if (const std::string problem = ExifProblem(data.exif, format); !problem.empty())
            return problem;
        Exiv2::ExifData exif = WrittenExif(data.exif, format, picture);
        if (format == FIF_TIFF) {
            for (const Exiv2::Exifdatum& own : image->exifData())
                if (own.groupName() == "Image" && IsStorageTag(own.tag()) && own.tag() != 0x83BB &&
                    own.tag() != 0x02BC)
                    exif.add(own);
        }
        if (format == FIF_PNG) {
            image->clearExifData();
        } else {
            image->setExifData(exif);
        }
        if (image->checkMode(Exiv2::mdIptc) & Exiv2::amWrite)
            image->setIptcData(data.iptc);
        // A packet that names its extended part goes as the file held it:
        // it names the part's GUID (the MD5 of that part, which is carried
        // unchanged), and it fitted its segment.
        if (format == FIF_JPEG && NamesExtendedXmp(data.xmp) && !data.xmpPacket.empty()) {
            image->setXmpPacket(data.xmpPacket);
            image->writeXmpFromPacket(true);
        } else {
            image->setXmpData(data.xmp);
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            return "Exiv2 could not give back the file";
        std::string written(std::size_t(io.size()), '\0');
        const long read = io.read(reinterpret_cast<Exiv2::byte*>(written.data()), long(written.size()));
        io.close();
        if (read != long(written.size()))
            return "Exiv2 could not give back the file";
        if (format == FIF_PNG && !exif.empty() && !PutPngExif(written, exif))
            return "its EXIF block could not be placed";
        encoded.swap(written);
    } catch (const std::exception& error) {
        return std::string("its metadata could not be written (") + error.what() + ")";
    }
    return {};
}

}  // namespace QV::Host::Files
