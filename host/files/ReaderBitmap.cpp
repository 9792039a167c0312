// The owned bitmap's allocation, why a file is not read and FreeImage's
// messages, kept per thread.
#include "host/files/ReaderBitmap.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "host/files/FileBytes.h"
#include "host/files/TiffMessages.h"

namespace QV::Host::Files {

namespace {

// Each thread keeps its own texts, so readers on different threads do not see each other's
// messages.
thread_local std::vector<std::string> messages;

// Texts after the 64th are dropped, so a long list keeps the oldest. A null text is ignored.
void StoreMessage(FREE_IMAGE_FORMAT, const char* message)
{
    // A damaged file can make a reader say the same thing for every row.
    if (message && messages.size() < 64)
        messages.emplace_back(message);
}

}  // namespace

void InstallMessageHandler()
{
    static std::once_flag once;
    // call_once sets the callback once even when threads race here. libtiff's handlers are
    // redirected on every call.
    std::call_once(once, [] { FreeImage_SetOutputMessage(&StoreMessage); });
    SendTiffMessagesToLog();
}

void SayWhyNotRead(FREE_IMAGE_FORMAT format, const std::string& why)
{
    // The reason goes through "%s", so a '%' in it is never read as a format. It lands in this
    // thread's list like FreeImage's own texts.
    FreeImage_OutputMessageProc(format, "%s", why.c_str());
}

bool JudgedWhole(FREE_IMAGE_FORMAT format, FileBytes& f, const std::function<std::string()>& problem)
{
    // `problem` runs only on an open file; its empty answer means whole.
    const std::string why = f.IsOpen() ? problem() : "it cannot be opened";
    if (!why.empty())
        SayWhyNotRead(format, why);
    return why.empty();
}

Bitmap AllocateForReader(FREE_IMAGE_FORMAT format, bool headerOnly, std::uint64_t width, std::uint64_t height,
                         int bpp)
{
    // Above 8 bits the masks give the channel layout; at 8 or fewer FreeImage gives a palette.
    const bool masks = bpp > 8;
    Bitmap dib(FreeImage_AllocateHeaderT(headerOnly ? TRUE : FALSE, FIT_BITMAP, int(width), int(height), bpp,
                                         masks ? FI_RGBA_RED_MASK : 0, masks ? FI_RGBA_GREEN_MASK : 0,
                                         masks ? FI_RGBA_BLUE_MASK : 0));
    if (!dib)
        SayWhyNotRead(format, "there is not enough memory for its picture");
    return dib;
}

void ClearFreeImageMessage()
{
    // Installing here makes sure texts are caught from the first read onward.
    InstallMessageHandler();
    messages.clear();
}

std::string TakeFreeImageMessage()
{
    std::vector<std::string> said = TakeFreeImageMessages();
    return said.empty() ? std::string() : said.back();
}

std::vector<std::string> TakeFreeImageMessages()
{
    std::vector<std::string> said;
    said.swap(messages);
    return said;
}

std::string WithFreeImageReason(const std::string& reason)
{
    const std::string said = TakeFreeImageMessage();
    return said.empty() ? reason : reason + " (" + said + ")";
}

bool MessageMeansIncomplete(const std::string& message)
{
    std::string text(message);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // This is checked first, so a message that also names corruption still counts as whole.
    if (text.find("extraneous bytes") != std::string::npos)
        return false;  // stray bytes between segments: the picture itself is whole
    for (const char* says : {"premature end", "incomplete", "corrupt jpeg data", "bad huffman code",
                             "invalid sos parameters", "read error", "image data corrupted"})
        if (text.find(says) != std::string::npos)
            return true;
    return false;
}

}  // namespace QV::Host::Files
