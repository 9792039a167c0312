// libtiff's Deflate strips and tiles inflated through zlib instead of
// libdeflate.
#include "host/files/TiffDeflate.h"

#include <tiffio.h>

#include <cstdint>
#include <mutex>

namespace QV::Host::Files {

namespace {

// libtiff's own initialisers of the two Deflate schemes, found before ours
// are registered over them.
TIFFInitMethod builtIn[2] = {nullptr, nullptr};

template <int Which>
int InitThroughZlib(TIFF* t, int scheme)
{
    if (!builtIn[Which] || !builtIn[Which](t, scheme))
        return 0;
    // The pseudo-tag exists once the codec is initialised; its setter only
    // records the choice.
    TIFFSetField(t, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
    return 1;
}

}  // namespace

void InflateTiffThroughZlib()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const std::uint16_t schemes[2] = {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE};
        const TIFFInitMethod ours[2] = {&InitThroughZlib<0>, &InitThroughZlib<1>};
        for (int i = 0; i < 2; ++i) {
            const TIFFCodec* codec = TIFFFindCODEC(schemes[i]);
            if (!codec || !codec->init || !TIFFIsCODECConfigured(schemes[i]))
                continue;
            builtIn[i] = codec->init;
            TIFFRegisterCODEC(schemes[i], codec->name, ours[i]);
        }
    });
}

}  // namespace QV::Host::Files
