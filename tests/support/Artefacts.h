#pragma once
// Pictures the tests write for a person to review (screenshots, rendered
// looks) all go to one folder of the build, "<build>/artefacts", whatever
// folder the test program runs in: never into the clone's work tree.
#include <filesystem>
#include <string>

namespace ZintraTest {

// The artefact folder, made when missing.
std::filesystem::path ArtefactFolder();

// ArtefactFolder() / name.
std::filesystem::path ArtefactPath(const std::string& name);

}  // namespace ZintraTest
