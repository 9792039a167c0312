#pragma once
// Screenshots of real windows as test artefacts: looked at, not compared.
#include <string>

class wxWindow;

namespace ZintraTest {

// Copies the window's area of the screen into "<name>.png" in the build's
// artefact folder (see Artefacts.h).
// The caller lets the window paint first. Only a process's first capture
// reads the screen afresh (later ones under Xvfb showed earlier contents),
// so a test that wants a picture runs in a process of its own.
bool CaptureWindow(wxWindow* window, const std::string& name);

}  // namespace ZintraTest
