#include "demo_rig.h"

#include <filesystem>

#include "display/png_writer.h"

DemoRig::DemoRig() {
    accretor::startModel(state);
    accretor::startDemoScreen(screen, state);
}

void DemoRig::drawOneFrame() {
    accretor::beginFrame(screen, state);
    accretor::drawFrame(screen, state);
}

int DemoRig::pixel(int x, int y) const {
    return screen.getPixel(x, y);
}

int DemoRig::countColour(int colour) const {
    const auto& page = screen.page(screen.drawnPage());
    int count = 0;
    for (int y = 0; y < 350; ++y) {
        for (int x = 140; x < 640; ++x) {
            count += page[static_cast<std::size_t>(y * 640 + x)] == colour ? 1 : 0;
        }
    }
    return count;
}

std::string DemoRig::snapshot(const std::string& name) const {
    const auto folder = std::filesystem::temp_directory_path() / "accretor-snapshots";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + ".png")).string();
    display::writePng(path, screen, screen.drawnPage());
    return path;
}
