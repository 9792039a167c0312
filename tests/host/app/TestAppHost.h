#pragma once
// An application host for the tests: two parameters, a render that does
// nothing, message boxes recorded instead of shown, and switches for the
// hooks the framework asks.
#include <mutex>
#include <string>
#include <vector>

#include "host/app/Host.h"

namespace ZintraTest {

struct ShownBox {
    std::string text, title;
    unsigned flags;
};

class AppTestHost : public QV::Host::App::Host {
public:
    void DefineParameters(QV::Host::Param::Parameters& set) override;
    void RenderTile(QV::Host::Param::Parameters&, QV::Host::App::Image&, QV::Host::App::Image&,
                    QV::Host::App::Image&, QV::Host::App::Image**) override
    {
    }
    bool ParametersPerFile() override { return perFile; }
    bool ForceAlpha() override { return forceAlpha; }
    bool KeepHighBitDepth() override { return keepHighBitDepth; }
    bool UsePerceptualIntent() override { return perceptual; }
    void OnFileSelected() override { ++selections; }

    std::vector<ShownBox> Boxes()
    {
        std::lock_guard<std::mutex> hold(boxMutex);
        return boxes;
    }

    bool perFile = false;
    bool forceAlpha = false;
    bool keepHighBitDepth = true;
    bool perceptual = true;
    int selections = 0;
    int definitions = 0;
    int boxAnswer = 1;

protected:
    int DisplayMessageBox(wxWindow*, const std::string& text, const std::string& title, unsigned flags) override
    {
        std::lock_guard<std::mutex> hold(boxMutex);
        boxes.push_back({text, title, flags});
        return boxAnswer;
    }

private:
    std::mutex boxMutex;
    std::vector<ShownBox> boxes;
};

}  // namespace ZintraTest
