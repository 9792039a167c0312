#include "host/files/FileMetadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>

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

// The file's own EXIF less what belongs to the file's storage, with the
// thumbnail made anew from `picture` (or dropped when that fails).
Exiv2::ExifData CarriedExif(const Exiv2::ExifData& original, FIBITMAP* picture)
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
    Exiv2::ExifThumb thumb(exif);
    const bool hadThumbnail = thumb.copy().size_ > 0;
    thumb.erase();
    if (!hadThumbnail || !picture)
        return exif;
    // The thumbnail shows the picture as written, at most 160 pixels wide.
    FIBITMAP* small = FreeImage_MakeThumbnail(picture, 160, TRUE);
    FIMEMORY* memory = small ? FreeImage_OpenMemory() : nullptr;
    if (memory && FreeImage_SaveToMemory(FIF_JPEG, small, memory, 85 | JPEG_BASELINE)) {
        BYTE* bytes = nullptr;
        DWORD size = 0;
        if (FreeImage_AcquireMemory(memory, &bytes, &size) && bytes && size > 0)
            thumb.setJpegThumbnail(bytes, long(size));
    }
    if (memory)
        FreeImage_CloseMemory(memory);
    if (small)
        FreeImage_Unload(small);
    return exif;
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
        const Exiv2::ExifData exif = CarriedExif(data_->exif, picture);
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
        Exiv2::ExifData exif = CarriedExif(data.exif, picture);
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
        image->setXmpData(data.xmp);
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
