/*
 * Inspects and steers another program's window over an X connection of its own. waitForWindow
 * walks the window tree for a title and yields the id that the other methods take; it returns 0
 * without a connection, while the others need connected() to hold. Failed reads show in return
 * values, because X errors are swallowed. requestClose and resize only send their request, so a
 * caller has to poll for the outcome.
 */
#include "x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// A failed request (a window that went away, a pixel outside it) is an
// answer for the test, not a reason to end the test process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XWindowProbe::XWindowProbe(const std::string& display)
{
    // The handler is shared by the whole process and is set before the first request. Xlib's
    // default one would print the error and exit.
    XSetErrorHandler(ignoreXError);
    dpy_ = XOpenDisplay(display.c_str());
}

XWindowProbe::~XWindowProbe()
{
    if (dpy_) XCloseDisplay(dpy_);
}

std::string XWindowProbe::title(unsigned long window)
{
    std::string result;
    const Atom netName = XInternAtom(dpy_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Success alone does not prove that the property exists: for a missing one data stays null and
    // the older WM_NAME is tried below. The length 1024 counts 32-bit units, so up to 4096 bytes
    // are read.
    if (XGetWindowProperty(dpy_, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        result.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return result;
    }
    char* name = nullptr;
    if (XFetchName(dpy_, window, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

namespace {

// The title itself, or followed by what the program adds to it: the sound's
// name (" - Warm Pad") or its changed mark (" *").
bool titled(const std::string& title, const std::string& wanted)
{
    // With "Synth" wanted, "Synth *" and "Synth - Warm Pad" pass, while "Synthesizer" fails on its
    // rest, "esizer".
    if (title.compare(0, wanted.size(), wanted) != 0) return false;
    const std::string rest = title.substr(wanted.size());
    return rest.empty() || rest.rfind(" - ", 0) == 0 || rest == " *";
}

}  // namespace

unsigned long XWindowProbe::waitForWindow(const std::string& wanted, int timeoutMs)
{
    if (!dpy_) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The clock is checked before the search, so a timeout of 0 returns 0 without looking.
    while (std::chrono::steady_clock::now() < deadline) {
        unsigned long found = 0;
        // Depth first from the root, since a window manager may have put the program's window
        // inside a frame of its own. A window that vanishes during the walk just fails its calls
        // and is passed over.
        std::function<void(Window)> walk = [&](Window w) {
            if (found) return;
            XWindowAttributes attr;
            if (XGetWindowAttributes(dpy_, w, &attr) && attr.map_state == IsViewable && titled(title(w), wanted)) {
                found = w;
                return;
            }
            Window root, parent, *children = nullptr;
            unsigned int n = 0;
            if (XQueryTree(dpy_, w, &root, &parent, &children, &n)) {
                for (unsigned int i = 0; i < n; ++i) walk(children[i]);
                if (children) XFree(children);
            }
        };
        walk(DefaultRootWindow(dpy_));
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

bool XWindowProbe::size(unsigned long window, int* width, int* height)
{
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy_, window, &attr)) return false;
    *width = attr.width;
    *height = attr.height;
    return true;
}

std::vector<std::uint32_t> XWindowProbe::icon(unsigned long window)
{
    std::vector<std::uint32_t> out;
    const Atom prop = XInternAtom(dpy_, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, window, prop, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        // 32-bit properties come back as longs.
        const long* values = reinterpret_cast<const long*>(data);
        // On 64-bit Linux a long has 64 bits and may arrive sign-extended when alpha is 0x80 or
        // more; the cast keeps the low 32 bits, the ARGB value.
        for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(values[i]));
        XFree(data);
    }
    return out;
}

long XWindowProbe::pixel(unsigned long window, int x, int y)
{
    XImage* img = XGetImage(dpy_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return -1;
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    // The mask drops whatever lies above the 24 colour bits, so a colour is never negative and
    // cannot be taken for the -1 of a failure.
    return static_cast<long>(p & 0xFFFFFF);
}

std::vector<std::uint32_t> XWindowProbe::capture(unsigned long window, int x, int y, int width, int height)
{
    std::vector<std::uint32_t> out;
    XImage* img = XGetImage(dpy_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
    // All or nothing: a block that reaches even partly outside the window makes the request fail,
    // and the result is empty.
    if (!img) return out;
    out.reserve(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            out.push_back(static_cast<std::uint32_t>(XGetPixel(img, col, row) & 0xFFFFFF));
        }
    }
    XDestroyImage(img);
    return out;
}

void XWindowProbe::requestClose(unsigned long window)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, window, False, NoEventMask, &ev);
    // Without the flush the event could wait in Xlib's output buffer, as nothing here reads a
    // reply that would push it out.
    XFlush(dpy_);
}

void XWindowProbe::resize(unsigned long window, int width, int height)
{
    XMoveResizeWindow(dpy_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(dpy_);
}
