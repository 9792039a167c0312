#pragma once
// The host's raster: four interleaved channels (red, green, blue, alpha) of
// 8-bit, 16-bit or float samples in one 16-byte aligned block, placed in image
// coordinates by its rectangle, with the scale at which it shows its file.
//
// A view shares the samples of a parent image (writes through it change the
// parent) and is valid only while the parent keeps its storage.
#include <cstdint>

#include "host/app/Rect.h"
#include "host/system/AlignedBuffer.h"

class wxImage;

namespace QV::Host::App {

class Host;

class Image {
public:
    explicit Image(Host* host = nullptr) : host_(host) {}
    ~Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Frees the storage and clears origin, rect and bounds; the format stays.
    void Reset();
    // Packed storage of rect's size (samples not initialised); rect and bounds
    // both become `rect`, 4 channels, no alpha. Throws std::bad_alloc when
    // out of memory or when the size does not fit (the image is then reset).
    void Allocate(const Rect& rect, int bits);
    void Allocate(int width, int height, int bits);
    // Storage for `rect` in other's format (bounds, scale, bits, channels,
    // alpha); alpha also when the host forces it.
    void CopyFormat(const Image& other, const Rect& rect);
    void CopyFormat(const Image& other);
    // Exchanges everything but the hosts.
    void Swap(Image& other) noexcept;
    // Becomes a view of the part of parent's pixels inside `rect`.
    void View(const Image& parent, const Rect& rect);
    // Changes the pixel rectangle, keeping the samples of the shared part.
    void Crop(const Rect& rect);
    // Zeroes the samples of the pixels inside rect (clipped to this image).
    void ClearRect(const Rect& rect);
    // Copies other's pixels where both rectangles meet; both must have the
    // same bits and channels (else nothing is copied).
    void CopyPixels(const Image& other);

    double MaxSampleValue() const;
    // Channel indexes of red, green, blue and alpha.
    bool GetChannelOrder(int order[4]) const;

    // Into an 8-bit RGB wxImage of this image's size (recreated when it is
    // not valid or its size differs), with an alpha plane when alpha is set.
    void ToWxImage(wxImage& image) const;
    // From a wxImage of this image's size into this 8-bit, 4-channel buffer.
    // Throws QV::Exception when the sizes or the format do not match.
    void FromWxImage(const wxImage& image);
    // An 8-bit copy of the part of source covering rect once source's bounds
    // are stretched to `bounds`.
    void ResampleFrom(const Image& source, const Rect& rect, const Rect& bounds);
    void Resample(const Image& source, const Rect& rect, float scale);

    // Image files (ImageFiles.cpp). File argument: 0 or 1 the host's current
    // file, k + 2 file k of its list. Every failure throws QV::Exception
    // naming the file (std::bad_alloc when out of memory); the image is then
    // unchanged.
    void LoadFile(std::int64_t file, float scale, bool withPixels);
    void LoadFreeImage(std::int64_t file, bool withPixels) { LoadFreeImage(file, withPixels, 1.0f, nullptr); }
    // reduceTo below 1: a JPEG may be decoded smaller, its longer side at
    // least reduceTo times the picture's (the image's rect is then smaller
    // than the picture). `picture` receives the picture's own rectangle.
    // `wholeData`: without pixels, the picture data are decoded all the same
    // (and dropped), so that damage after the header is found.
    void LoadFreeImage(std::int64_t file, bool withPixels, float reduceTo, Rect* picture, bool wholeData = false);
    // LoadFile without pixels that also reads every byte of the picture data
    // (a JPEG decoded at an eighth of its size, which still decodes all its
    // coded data) and fails as the load with pixels would on damage or a
    // cut; no pixels are kept and nothing of the host changes (it may run on
    // a thread of its own beside the window).
    void CheckFile(std::int64_t file);
    // Writes this image over the host's current file in that file's format.
    void SaveFile();
    // The same for a caller done with the picture: its pixels are let go as
    // soon as the file's copy of them is made, before that copy is encoded
    // (which may take as much memory again). The image is empty afterwards,
    // whether the file was written or not.
    void SaveFileAndRelease();
    void SaveFreeImage();

    Host* GetHost() const { return host_; }
    const Rect& GetRect() const { return rect_; }
    const Rect& GetBounds() const { return bounds_; }
    void SetBounds(const Rect& bounds) { bounds_ = bounds; }
    float GetScale() const { return scale_; }
    void SetScale(float scale) { scale_ = scale; }
    std::int32_t GetStride() const { return stride_; }
    std::int32_t GetBits() const { return bits_; }
    std::int32_t GetChannels() const { return channels_; }
    bool HasAlpha() const { return alpha_; }
    void SetAlpha(bool alpha) { alpha_ = alpha; }
    std::int64_t Width() const { return rect_.Width(); }
    std::int64_t Height() const { return rect_.Height(); }
    bool IsView() const { return origin_ && !storage_.Data(); }

    unsigned char* Origin() const { return origin_; }
    // Row y (image coordinates) and the sample block of pixel (x, y); the
    // pixel must lie inside the rect.
    unsigned char* Row(std::int64_t y) const { return origin_ + (y - rect_.y0) * stride_; }
    unsigned char* Pixel(std::int64_t x, std::int64_t y) const
    {
        return Row(y) + (x - rect_.x0) * PixelBytes();
    }
    std::int64_t PixelBytes() const { return std::int64_t(channels_) * bits_ / 8; }

private:
    void AllocateStorage(const Rect& rect);
    // SaveFile; `release`: SaveFileAndRelease.
    void Save(bool release);
    // LoadFile with pixels made from the host's picture at hand for file k,
    // when that gives exactly the pixels a load would; false otherwise.
    bool LoadFromPictureAtHand(std::uint64_t k, float scale);

    Host* host_;
    System::AlignedBuffer storage_;
    unsigned char* origin_ = nullptr;
    Rect rect_;
    Rect bounds_;
    float scale_ = 1.0f;
    std::int32_t stride_ = 0;
    std::int32_t bits_ = 0;
    std::int32_t channels_ = 0;
    bool alpha_ = false;
};

}  // namespace QV::Host::App
