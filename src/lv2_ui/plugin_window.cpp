#include "lv2_ui/plugin_window.h"

#include <cstdlib>
#include <string>

#include "patch/data_folder.h"
#include "patch/factory_bank.h"
#include "synth/synth.h"
#include "ui/palette.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"

namespace {

constexpr int kWindowWidth = kCanvasWidth + 2 * kCanvasMargin;    // 1036, as the program opens
constexpr int kWindowHeight = kCanvasHeight + 2 * kCanvasMargin;  // 726
// The shadow plays nothing; its rate only sets up its records.
constexpr float kShadowRate = 48000.0f;

Synth* newShadow()
{
    Synth* synth = new Synth{};
    synthInit(synth, kShadowRate);
    return synth;
}

// Where no patches folder can be: a listing of it finds nothing and a save
// into it fails (a path below a device, which no folder can be made in).
constexpr const char* kNoPatchesFolder = "/dev/null/patches";

std::string parentOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The folder the patch browser shows: patches/ of the user's data folder,
// the installed program's own, made when missing. An installed plugin
// (bundle <prefix>/lib/lv2/quavermill.lv2) first copies the installed factory
// bank into it, each file only where none of that name is, as the installed
// program does at its start.
std::string patchesFolder(const char* bundlePath)
{
    const std::string data = dataFolderPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (data.empty() || !prepareDataFolder(data).empty()) return kNoPatchesFolder;
    const std::string patches = data + "/patches";
    if (bundlePath && bundlePath[0] == '/') {
        const std::string bank = installedBankFolder(parentOf(parentOf(bundlePath)));
        if (!bank.empty()) patchCopyFactoryBank(bank.c_str(), patches.c_str());
    }
    return patches;
}

}  // namespace

PluginWindow::PluginWindow() : shadow_(newShadow()), bridge_(shadow_.get()) {}

PluginWindow::~PluginWindow()
{
    if (ui_) uiClose(ui_.get());
}

std::unique_ptr<PluginWindow> PluginWindow::open(unsigned long parent, const Lv2HostPorts& host, const char* bundlePath)
{
    std::unique_ptr<PluginWindow> w(new PluginWindow);
    if (!w->view_.open(parent, kWindowWidth, kWindowHeight)) return nullptr;
    w->host_ = host;
    w->picture_ = std::make_unique<SoftPainter>(w->view_.layout());
    w->picture_->resize(kWindowWidth, kWindowHeight);
    w->recorder_ = std::make_unique<FrameRecorder>(*w->picture_);
    w->ui_ = std::make_unique<UiContext>();
    w->watch_ = std::make_unique<FrameWatch>();
    uiInit(w->ui_.get(), nullptr, &w->camera_, w->recorder_.get());
    w->ui_->hostMapsControllers = 1;
    w->undo_ = std::make_unique<UndoHistory>();
    w->undoB_ = std::make_unique<UndoHistory>();
    undoClear(w->undo_.get());
    undoClear(w->undoB_.get());
    w->ui_->undo = w->undo_.get();
    w->ui_->otherUndo = w->undoB_.get();
    patchLibraryInit(&w->ui_->library, patchesFolder(bundlePath).c_str());
    recomputeViewPort(&w->camera_, kCanvasWidth, kCanvasHeight, kCanvasMargin, kWindowWidth, kWindowHeight);
    w->opened_ = std::chrono::steady_clock::now();
    if (host.resize) host.resize(host.resizeHandle, kWindowWidth, kWindowHeight);
    return w;
}

void PluginWindow::idle()
{
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_).count();
    view_.pump(&input_, now);
    if (input_.screenWidth != picture_->width() || input_.screenHeight != picture_->height()) {
        picture_->resize(input_.screenWidth, input_.screenHeight);
        recomputeViewPort(&camera_, kCanvasWidth, kCanvasHeight, kCanvasMargin, input_.screenWidth,
                          input_.screenHeight);
        recorder_->forceRedraw();
    }
    if (view_.needsShow()) recorder_->forceRedraw();

    UiContext* ui = ui_.get();
    ui->painter = recorder_.get();
    ui->input = &input_;
    if (!recorder_->redrawPending() && !uiFrameDue(watch_.get(), ui, shadow_.get(), nullptr)) return;
    recorder_->setCamera(camera_);
    recorder_->clear(palette::kWindowBackground);
    uiFrameWatched(watch_.get(), ui, shadow_.get(), nullptr);
    ui->quitRequested = 0;  // the host closes the window, not Escape
    if (recorder_->finishFrame()) view_.show(*picture_);
    X11View::forgetOnce(&input_);
    if (!host_.write) return;
    // A knob or slider held: the gesture goes on.
    const bool held = ui->knobActiveId >= 0 || ui->sliderActiveId >= 0;
    PortTouch touch = nullptr;
    if (host_.touch) {
        touch = [](void* host, std::uint32_t port, bool grabbed) {
            const auto* h = static_cast<const Lv2HostPorts*>(host);
            h->touch(h->touchHandle, port, grabbed);
        };
    }
    bridge_.flush(
        [](void* host, std::uint32_t port, float value) {
            const auto* h = static_cast<const Lv2HostPorts*>(host);
            h->write(h->controller, port, sizeof value, 0, &value);
        },
        touch, &host_, held);
}
