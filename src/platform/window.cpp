#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "canvas/frame_recorder.h"
#include "canvas/strokes.h"
#include "platform/image.h"
#include "platform/stop_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

class SdlPainter final : public Painter {
public:
    SDL_Renderer* renderer = nullptr;
    Camera2D camera{{0, 0}, {0, 0}, 0, 1};

    void clear(Color c) override
    {
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderClear(renderer);
    }

    void setCamera(const Camera2D& cam) override { camera = cam; }

    void fillRect(Rect r, Color c) override
    {
        const Vec2 a = cameraWorldToScreen({r.x, r.y}, camera);
        const SDL_FRect px{a.x, a.y, r.width * camera.zoom, r.height * camera.zoom};
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer, &px);
    }

    void outlineRect(Rect r, Color c) override { outlineAsFills(*this, r, c); }

    void line(Vec2 from, Vec2 to, Color c) override
    {
        // A quad one canvas unit thick (at least one pixel) along the line.
        LineBand band;
        if (!lineBand(from, to, camera, &band)) return;
        const Vec2 a = band.a, b = band.b;
        const float nx = -(b.y - a.y) / band.len * band.half;
        const float ny = (b.x - a.x) / band.len * band.half;
        const SDL_Color col{c.r, c.g, c.b, c.a};
        const SDL_Vertex v[4] = {
            {{a.x + nx, a.y + ny}, col, {0, 0}},
            {{b.x + nx, b.y + ny}, col, {0, 0}},
            {{b.x - nx, b.y - ny}, col, {0, 0}},
            {{a.x - nx, a.y - ny}, col, {0, 0}},
        };
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(renderer, nullptr, v, 4, idx, 6);
    }

    void texture(Texture tex, Rect src, Rect dst, Vec2 origin, float rotation, Color tint) override
    {
        SDL_Texture* t = lookup(tex);
        if (!t) return;
        const SDL_Rect s{static_cast<int>(src.x), static_cast<int>(src.y), static_cast<int>(src.width),
                         static_cast<int>(src.height)};
        const Vec2 topLeft = cameraWorldToScreen({dst.x - origin.x, dst.y - origin.y}, camera);
        const SDL_FRect d{topLeft.x, topLeft.y, dst.width * camera.zoom, dst.height * camera.zoom};
        const SDL_FPoint centre{origin.x * camera.zoom, origin.y * camera.zoom};
        SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(t, tint.a);
        SDL_RenderCopyExF(renderer, t, &s, &d, rotation, &centre, SDL_FLIP_NONE);
    }

    Texture loadTexture(const unsigned char* png, unsigned int length) override
    {
        DecodedImage img;
        if (!renderer || !platformDecodePng(png, length, &img)) return Texture{0, 0, 0};
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img.width,
                                           img.height);
        if (!t) return Texture{0, 0, 0};
        SDL_UpdateTexture(t, nullptr, img.rgba.data(), img.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);  // pixel art stays hard-edged
        for (int i = 0; i < kMaxTextures; ++i) {
            if (!textures[i]) {
                textures[i] = t;
                return Texture{i + 1, img.width, img.height};
            }
        }
        SDL_DestroyTexture(t);
        return Texture{0, 0, 0};
    }

    void unloadTexture(Texture tex) override
    {
        if (SDL_Texture* t = lookup(tex)) {
            SDL_DestroyTexture(t);
            textures[tex.id - 1] = nullptr;
        }
    }

    void destroyAll()
    {
        for (SDL_Texture*& t : textures) {
            if (t) SDL_DestroyTexture(t);
            t = nullptr;
        }
    }

private:
    static constexpr int kMaxTextures = 16;
    SDL_Texture* textures[kMaxTextures] = {};

    SDL_Texture* lookup(Texture tex) const
    {
        return tex.id >= 1 && tex.id <= kMaxTextures ? textures[tex.id - 1] : nullptr;
    }
};

// The longest platformWaitForFrame sleeps: a change that no wake announced
// is drawn within it, and the timed housekeeping of SDL's event pump (the
// screen saver's reset, focus changes it holds back) still gets its turn.
constexpr Clock::duration kLongestSleep = std::chrono::milliseconds(500);

struct WindowState {
    SDL_Window* window = nullptr;
    SdlPainter painter;
    // What the frame loop draws goes here first; it reaches the renderer
    // only when the frame differs from the one on screen.
    FrameRecorder recorder{painter};
    InputSnapshot input{};
    int closeRequested = 0;
    int resized = 0;
    int minWidth = 0;  // the smallest size the window takes (platformSetMinimumWindowSize)
    int minHeight = 0;
    int eventsSinceFrame = 0;  // events taken since the last frame was shown
    // The connection to the X server, whose socket becomes readable when an
    // event for the window arrives; -1 when the window is not an X11 one.
    int xConnection = -1;
    Clock::duration framePeriod{};
    Clock::time_point nextFrame{};  // platformEndFrame's schedule
    Clock::time_point polledAt{};   // when the input was last taken
    Clock::time_point lastFrame{};  // when the input of the last frame shown was taken
    bool frameShown = false;
    Clock::time_point opened{};
    char error[256] = {0};
};

WindowState g;

// The frame loop's wake: an eventfd, made with the first window and never
// closed, because the MIDI threads stop only after the window has closed and
// must never write into a descriptor number since reused for a file.
// gWakeSent is set by the first platformWakeFrameLoop after the loop last
// woke, so that a burst of calls writes once.
std::atomic<int> gWakeFd{-1};
std::atomic<bool> gWakeSent{false};

constexpr const char* kNoDisplayMessage =
    "Quavermill needs a display: no X11 or Wayland display could be opened (is DISPLAY or WAYLAND_DISPLAY set?)";

// Records why the window could not be opened, with SDL's reason when there
// is one, and leaves the program to close. Returns 0.
int failOpen(const char* what, const char* reason)
{
    if (reason && *reason) {
        std::snprintf(g.error, sizeof g.error, "%s: %s", what, reason);
    } else {
        std::snprintf(g.error, sizeof g.error, "%s", what);
    }
    g.closeRequested = 1;
    return 0;
}

int isDown(const Uint8* keys, SDL_Scancode sc) { return keys[sc] ? 1 : 0; }

// Gives the window its minimum size back when something made it smaller: a
// window manager keeps to the size hints, but a client may resize the window
// past them, and an X server without a window manager lets it.
void keepMinimumSize()
{
    if (!g.window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(g.window, &w, &h);
    if (w < g.minWidth || h < g.minHeight) {
        SDL_SetWindowSize(g.window, std::max(w, g.minWidth), std::max(h, g.minHeight));
    }
}

// Keeps a key's going down or up for the frame; past the frame's room the
// rest are dropped (a frame that long has lost its keys to a stall anyway).
void addKeyChange(InputSnapshot* in, SDL_Scancode code, int down)
{
    if (in->keyChangeCount < kMaxKeyChangesPerFrame) {
        in->keyChanges[in->keyChangeCount++] = KeyChange{static_cast<int>(code), down};
    }
}

// Forgets what happened once, after a frame has used it.
void forgetFrameInput()
{
    InputSnapshot& in = g.input;
    in.leftPressed = in.leftDoubleClicked = 0;
    in.wheelMove = 0;
    in.enterPressed = in.backspacePressed = in.upPressed = in.downPressed = in.escapePressed = 0;
    in.undoPressed = in.redoPressed = 0;
    in.typedCount = 0;
    in.keyChangeCount = 0;
    in.focusLost = 0;
    g.resized = 0;
    g.eventsSinceFrame = 0;
}

// Adds the events that came since the last look to the snapshot, and takes
// what is held as it stands.
void pollInput()
{
    InputSnapshot& in = g.input;
    if (stopSignalCaught()) g.closeRequested = 1;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        ++g.eventsSinceFrame;
        switch (ev.type) {
        case SDL_QUIT:
            g.closeRequested = 1;
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) g.closeRequested = 1;
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.focusLost = 1;
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                keepMinimumSize();
                g.resized = 1;
                g.recorder.forceRedraw();
            }
            // The window's contents were lost (uncovered, restored, shown).
            if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN ||
                ev.window.event == SDL_WINDOWEVENT_RESTORED) {
                g.recorder.forceRedraw();
            }
            break;
        case SDL_KEYUP:
            addKeyChange(&in, ev.key.keysym.scancode, 0);
            break;
        case SDL_KEYDOWN:
            if (ev.key.repeat) break;
            addKeyChange(&in, ev.key.keysym.scancode, 1);
            switch (ev.key.keysym.sym) {
            case SDLK_ESCAPE: in.escapePressed = 1; break;  // the frame decides: close a box, or end
            case SDLK_RETURN: in.enterPressed = 1; break;
            case SDLK_BACKSPACE: in.backspacePressed = 1; break;
            case SDLK_UP: in.upPressed = 1; break;
            case SDLK_DOWN: in.downPressed = 1; break;
            default: break;
            }
            if (ev.key.keysym.mod & KMOD_CTRL) {
                const bool shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
                if (ev.key.keysym.sym == SDLK_z) (shift ? in.redoPressed : in.undoPressed) = 1;
                if (ev.key.keysym.sym == SDLK_y) in.redoPressed = 1;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.button == SDL_BUTTON_LEFT) {
                in.leftPressed = 1;
                // SDL counts the presses of a series that come quickly and close together.
                if (ev.button.clicks >= 2) in.leftDoubleClicked = 1;
            }
            break;
        case SDL_MOUSEWHEEL: {
            float y = ev.wheel.preciseY;
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            in.wheelMove += y;
            break;
        }
        case SDL_TEXTINPUT: {
            // Decode the UTF-8 text into code points.
            const unsigned char* s = reinterpret_cast<const unsigned char*>(ev.text.text);
            while (*s && in.typedCount < kMaxTypedPerFrame) {
                int cp = *s++;
                int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
                if (extra) cp &= 0x3F >> extra;
                for (; extra > 0 && (*s & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*s++ & 0x3F);
                in.typed[in.typedCount++] = cp;
            }
            break;
        }
        default:
            break;
        }
    }

    int mx = 0, my = 0;
    const Uint32 buttons = SDL_GetMouseState(&mx, &my);
    in.mouseX = static_cast<float>(mx);
    in.mouseY = static_cast<float>(my);
    in.leftDown = (buttons & SDL_BUTTON_LMASK) ? 1 : 0;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    in.leftControlDown = isDown(keys, SDL_SCANCODE_LCTRL);
    in.shiftDown = isDown(keys, SDL_SCANCODE_LSHIFT) | isDown(keys, SDL_SCANCODE_RSHIFT);
    if (g.window) SDL_GetWindowSize(g.window, &in.screenWidth, &in.screenHeight);
    g.polledAt = Clock::now();
    in.time = std::chrono::duration<double>(g.polledAt - g.opened).count();
}

// Takes the wake: from here on a platformWakeFrameLoop writes again, and
// what a thread changed before a call that found the wake sent is seen by
// what the loop reads after this (the exchange orders the two).
void takeWake() { gWakeSent.exchange(false, std::memory_order_acq_rel); }

// Sleeps until an event arrives for the window, the loop is woken, or
// `until`. On X11 the socket of the X connection and the wake are waited on
// themselves; elsewhere the loop looks again one frame period on.
void waitForEvents(Clock::time_point until)
{
    const int wakeFd = gWakeFd.load(std::memory_order_acquire);
    if (g.xConnection < 0 || wakeFd < 0) {
        std::this_thread::sleep_until(std::min(until, Clock::now() + g.framePeriod));
        return;
    }
    // Pumping reads whatever the connection already holds, so that no event
    // waits in a queue in memory while the socket is quiet; what comes after
    // makes the socket readable.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    const Clock::duration left = until - Clock::now();
    if (left <= Clock::duration::zero()) return;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
    const timespec timeout{static_cast<std::time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    pollfd fds[2] = {{g.xConnection, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    ppoll(fds, 2, &timeout, nullptr);
    if (fds[1].revents & POLLIN) {
        // Emptied whenever it is readable, or every later wait would end at once.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(wakeFd, &count, sizeof count);
    }
}

// The window's X connection, when SDL draws it through X11.
int xConnectionOf(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
        return ConnectionNumber(info.info.x11.display);
    }
#else
    (void)window;
#endif
    return -1;
}

// True when the renderer draws through OpenGL that a CPU rasterises (no GPU):
// then SDL's own software renderer does the same job with far less memory
// and without the rasteriser's thread pool.
bool drawsWithSoftwareGl(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    if (!name) return false;
    const char* text = reinterpret_cast<const char*>(name);
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (std::strstr(text, soft)) return true;
    }
    return false;
}

// Whether the machine has a GPU render node at all. Without one, OpenGL
// could only be rasterised by the CPU, and merely creating such a context
// loads a compiler and starts a thread pool that stay for the whole run, so
// the accelerated renderer is not even tried.
bool mayHaveGpu()
{
#ifdef __linux__
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
#else
    return true;
#endif
}

// The window's renderer: the accelerated one where a GPU draws, else SDL's
// software renderer. A driver named in SDL_RENDER_DRIVER is taken as asked.
SDL_Renderer* createRenderer(SDL_Window* window)
{
    SDL_Renderer* renderer = nullptr;
    const char* asked = SDL_getenv("SDL_RENDER_DRIVER");
    if ((!asked || !*asked) && mayHaveGpu()) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer && drawsWithSoftwareGl(renderer)) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
    }
    // The software renderer draws into the window's own framebuffer; without
    // this hint SDL would put that framebuffer on an OpenGL texture again.
    if (!renderer && (!asked || !*asked)) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, asked && *asked ? 0 : SDL_RENDERER_SOFTWARE);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

}  // namespace

int platformOpenWindow(int width, int height, const char* title)
{
    g.opened = Clock::now();
    g.error[0] = '\0';
    // Read before SDL starts: whether the user chose the video driver.
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool driverChosen = chosen && *chosen;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return failOpen("Quavermill cannot open its window", SDL_GetError());

    // With no display SDL falls back to drivers that draw into memory, and
    // the program would run unseen for ever; only a user who asked for one
    // gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverChosen && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return failOpen(kNoDisplayMessage, nullptr);
    }

    // Made hidden and shown once it has its minimum size: set on a window
    // already shown, the size hints move and raise it again, and a click
    // that comes just then is lost.
    g.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!g.window) {
        failOpen("Quavermill cannot open its window", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    if (g.minWidth > 0 || g.minHeight > 0) SDL_SetWindowMinimumSize(g.window, g.minWidth, g.minHeight);
    SDL_ShowWindow(g.window);
    g.painter.renderer = createRenderer(g.window);
    if (!g.painter.renderer) {
        failOpen("Quavermill cannot draw into its window", SDL_GetError());
        SDL_DestroyWindow(g.window);
        g.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    SDL_SetRenderDrawBlendMode(g.painter.renderer, SDL_BLENDMODE_BLEND);
    SDL_StartTextInput();
    // SDL turns INT and TERM into a quit; HUP (the terminal hanging up) and
    // QUIT (Ctrl-\ at a terminal) end the program the same way, in order.
    stopSignalsCatch({SIGHUP, SIGQUIT});
    g.xConnection = xConnectionOf(g.window);
    if (gWakeFd.load(std::memory_order_acquire) < 0) {
        gWakeFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), std::memory_order_release);
    }
    g.nextFrame = Clock::now();
    g.frameShown = false;
    pollInput();
    return 1;
}

const char* platformWindowError() { return g.error; }

int platformSetWindowIcon(const unsigned char* png, unsigned int length)
{
    DecodedImage img;
    if (!g.window || !platformDecodePng(png, length, &img)) return 0;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.rgba.data(), img.width, img.height, 32, img.width * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) return 0;
    SDL_SetWindowIcon(g.window, s);
    SDL_FreeSurface(s);
    return 1;
}

void platformSetMinimumWindowSize(int width, int height)
{
    g.minWidth = width;
    g.minHeight = height;
    if (!g.window) return;
    SDL_SetWindowMinimumSize(g.window, width, height);
    keepMinimumSize();
}

void platformSetWindowTitle(const char* title)
{
    if (g.window && title) SDL_SetWindowTitle(g.window, title);
}

void platformSetTargetFps(int fps)
{
    g.framePeriod = fps > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps))
                            : Clock::duration::zero();
    g.nextFrame = Clock::now() + g.framePeriod;
}

int platformWindowShouldClose() { return g.closeRequested; }

int platformWindowResized() { return g.resized; }

const InputSnapshot& platformInput() { return g.input; }

Painter& platformPainter() { return g.recorder; }

void platformPresentFrame()
{
    // An unchanged frame is neither drawn nor presented: the window goes on
    // showing the same picture.
    if (g.recorder.finishFrame() && g.painter.renderer) SDL_RenderPresent(g.painter.renderer);
    g.lastFrame = g.polledAt;
    g.frameShown = true;
    forgetFrameInput();
}

int platformFrameHasInput() { return g.eventsSinceFrame > 0 || g.resized || g.recorder.redrawPending() ? 1 : 0; }

void platformWaitForFrame(double clockUntil)
{
    const Clock::time_point now = Clock::now();
    Clock::time_point until = now + kLongestSleep;
    const double nowSeconds = std::chrono::duration<double>(now - g.opened).count();
    const double longest = std::chrono::duration<double>(kLongestSleep).count();
    if (clockUntil < nowSeconds + longest) {
        // Rounded up: woken at that time, the input's time has reached it.
        until = g.opened + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(std::max(clockUntil, 0.0)));
    }
    const Clock::time_point earliest = g.frameShown ? g.lastFrame + g.framePeriod : now;
    if (!platformFrameHasInput()) waitForEvents(std::max(until, earliest));
    // Whatever came early waits for its frame, one period after the last.
    if (Clock::now() < earliest) std::this_thread::sleep_until(earliest);
    takeWake();
    pollInput();
}

void platformWakeFrameLoop()
{
    const int fd = gWakeFd.load(std::memory_order_acquire);
    if (fd < 0 || gWakeSent.exchange(true, std::memory_order_acq_rel)) return;
    const std::uint64_t one = 1;
    // Fails only with a counter near 2^64 - 1, which holds a wake anyway.
    [[maybe_unused]] const ssize_t put = write(fd, &one, sizeof one);
}

void platformEndFrame()
{
    platformPresentFrame();
    if (g.framePeriod > Clock::duration::zero()) {
        const Clock::time_point now = Clock::now();
        if (g.nextFrame > now) {
            std::this_thread::sleep_until(g.nextFrame);
            g.nextFrame += g.framePeriod;
        } else if (now - g.nextFrame < g.framePeriod) {
            g.nextFrame += g.framePeriod;  // a little late: keep the schedule
        } else {
            // Far behind (a stall, a suspended machine): start afresh rather
            // than rushing frames to catch up.
            g.nextFrame = now + g.framePeriod;
        }
    }
    pollInput();
}

void platformCloseWindow()
{
    g.xConnection = -1;
    g.painter.destroyAll();
    if (g.painter.renderer) SDL_DestroyRenderer(g.painter.renderer);
    g.painter.renderer = nullptr;
    if (g.window) SDL_DestroyWindow(g.window);
    g.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    stopSignalsRelease();
}
