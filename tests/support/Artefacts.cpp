#include "tests/support/Artefacts.h"

namespace ZintraTest {

std::filesystem::path ArtefactFolder()
{
    // Built in (an absolute path of this build), so that a test program
    // started by hand from the clone's root writes there too.
    const std::filesystem::path folder(ZINTRA_ARTEFACTS);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::filesystem::path ArtefactPath(const std::string& name)
{
    return ArtefactFolder() / name;
}

}  // namespace ZintraTest
