#pragma once
// Moving samples between the host's interleaved images and the effect's
// separate planes. Pointers address the top-left pixel of their rectangle;
// b is bytes per sample, q bytes per pixel, r the row stride in bytes, n the
// channel count. One byte is moved per sample (the product works in 8 bits).
#include <cstdint>

#include "effect/core/PlanarImage.h"
#include "host/app/Rect.h"

namespace Zintra {

using Effect::PlanarImage;
using QV::Host::App::Rect;

// Copies the pixels of `rect` into the planes: channels 0, 1, 2 into red,
// green and blue (a channel whose plane is null, and channels 3 on, into the
// grey plane; skipped when that is null too); with one or two channels only
// channel 0, into the grey plane. Throws QV::Exception when the planes are
// not the rectangle's size.
void DeinterleaveToPlanes(const unsigned char* p, int b, std::int64_t q, std::int64_t r, int n, const Rect& rect,
                          const PlanarImage& planes);

// Writes the part of the planes (which cover `planesRect`) inside
// `targetRect` into the target. A colour result into a target of one or two
// channels gives channel 0 = (3R + 6G + B) / 10; otherwise every channel from
// its plane (grey for a missing colour plane and for channels 3 on), 255
// where there is no plane at all. Throws QV::Exception when the planes are
// not planesRect's size or targetRect is not inside planesRect: a result
// that does not fit is never silently dropped.
void WritePlanesToImage(const PlanarImage& planes, unsigned char* t, int b, std::int64_t q, std::int64_t r, int n,
                        const Rect& planesRect, const Rect& targetRect);

// The checks of WritePlanesToImage alone (it throws what that would), so a
// caller can split the writing afterwards.
void CheckPlanesForImage(const PlanarImage& planes, int n, const Rect& planesRect, const Rect& targetRect);

// The rows [first, end) of the planes as planes of their own.
PlanarImage PlaneRows(const PlanarImage& planes, std::int64_t first, std::int64_t end);

// The extra channels (1 of two; 3 on of four or more) of every target pixel
// from the source pixel at the same position; s addresses sourceRect's
// top-left pixel, which must contain targetRect.
void CopyExtraChannels(const unsigned char* s, int sb, std::int64_t sq, std::int64_t sr, unsigned char* t, int tb,
                       std::int64_t tq, std::int64_t tr, int n, const Rect& sourceRect, const Rect& targetRect);

// out = trunc(src * f + out * (1 - f)) in single precision on every channel;
// nothing for f not above 0 (NaN included).
void BlendWithOriginal(const unsigned char* s, int sb, std::int64_t sq, std::int64_t sr, unsigned char* t, int tb,
                       std::int64_t tq, std::int64_t tr, int n, const Rect& sourceRect, const Rect& targetRect,
                       float f);

}  // namespace Zintra
