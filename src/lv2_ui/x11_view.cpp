/*
 * Runs a window over its own Xlib connection: open creates it, pump drains its events into an
 * input snapshot, and show copies a painted picture to it. State such as the pointer position and
 * held button stays in the snapshot between pumps, while presses, keys and wheel steps pile up
 * until forgetOnce clears them. Expose, map and resize events set a lost flag that needsShow
 * reports and a completed show clears. open has to succeed before pictures can be shown.
 */
#include "lv2_ui/x11_view.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>

struct X11ViewState {
    Display* display = nullptr;
    Window parent = 0;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    int width = 0;
    int height = 0;
    bool lost = true;  // what the window shows is gone (first map, expose, resize)
    // Seconds on the clock passed to pump; negative means no press yet, so the first one can't
    // count as the second of a pair.
    double lastPressTime = -1.0;
    int lastPressX = 0;
    int lastPressY = 0;
};

namespace {

// Two presses this close in time and place make a double-click, as the
// program's window library counts them.
constexpr double kDoubleClickSeconds = 0.5;
constexpr int kDoubleClickPixels = 4;

// Counts the zero bits below the mask's lowest set bit: 0xFF0000 gives 16, 0xFF gives 0. An empty
// mask gives 0 instead of looping forever.
int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

void typeText(InputSnapshot* in, const char* text, int length)
{
    // XLookupString gives Latin-1: each byte is its own code point.
    for (int i = 0; i < length && in->typedCount < kMaxTypedPerFrame; ++i) {
        // Through unsigned char, because a plain char may be signed and would turn the Latin-1
        // byte 0xE9 into a negative number instead of 233.
        const int c = static_cast<unsigned char>(text[i]);
        // Control codes below 32 and Delete (127) are not text and are left out.
        if (c >= 32 && c != 127) in->typed[in->typedCount++] = c;
    }
}

}  // namespace

X11View::X11View() : s_(new X11ViewState) {}

// The graphics context and the window are released through the connection, so it closes last. Each
// is checked because open may have stopped partway; it leaves what it had acquired for this
// destructor.
X11View::~X11View()
{
    if (s_->display) {
        if (s_->gc) XFreeGC(s_->display, s_->gc);
        if (s_->window) XDestroyWindow(s_->display, s_->window);
        XCloseDisplay(s_->display);
    }
    delete s_;
}

bool X11View::open(unsigned long parent, int width, int height)
{
    s_->display = XOpenDisplay(nullptr);
    if (!s_->display) return false;
    Display* d = s_->display;
    const int screen = DefaultScreen(d);
    s_->visual = DefaultVisual(d, screen);
    s_->depth = DefaultDepth(d, screen);
    // show hands over 32-bit pixels with the colours at fixed bit positions, which needs a
    // TrueColor visual; a palette visual would read the same bits as colour indices.
    if (s_->visual->c_class != TrueColor || (s_->depth != 24 && s_->depth != 32)) return false;
    // Parent 0 stands for the root window, which makes this a top-level window.
    s_->parent = parent ? parent : RootWindow(d, screen);
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | KeyPressMask | KeyReleaseMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask;
    // With no background the server doesn't clear exposed areas first, which would flicker before
    // the next picture arrives.
    attributes.background_pixmap = None;
    s_->window = XCreateWindow(d, s_->parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixmap, &attributes);
    if (!s_->window) return false;
    // What the host's embedding reads: the size the panels want, and that they
    // take any size from a quarter of it (they scale to fit).
    XSizeHints hints{};
    hints.flags = PMinSize | PBaseSize;
    // Whole-number division: a width of 1000 gives a minimum of 250.
    hints.min_width = width / 4;
    hints.min_height = height / 4;
    hints.base_width = width;
    hints.base_height = height;
    XSetWMNormalHints(d, s_->window, &hints);
    // A name for the tools that look at windows (the host shows its own title).
    XStoreName(d, s_->window, "Quavermill panels");
    s_->gc = XCreateGC(d, s_->window, 0, nullptr);
    s_->width = width;
    s_->height = height;
    XMapRaised(d, s_->window);
    // Xlib buffers requests; without the flush the window might not appear until a later call
    // sends them.
    XFlush(d);
    return true;
}

unsigned long X11View::window() const { return s_->window; }

PixelLayout X11View::layout() const
{
    PixelLayout layout;
    // Before open has found a visual, the layout keeps its default values.
    if (s_->visual) {
        layout.redShift = shiftOf(s_->visual->red_mask);
        layout.greenShift = shiftOf(s_->visual->green_mask);
        layout.blueShift = shiftOf(s_->visual->blue_mask);
    }
    return layout;
}

int X11View::pump(InputSnapshot* in, double now)
{
    Display* d = s_->display;
    int count = 0;
    // XPending sends buffered requests and doesn't wait for input, and XNextEvent is called only
    // when an event is queued, so a frame is never held up here.
    while (d && XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.xany.window != s_->window) continue;
        ++count;
        switch (ev.type) {
        case Expose:
            s_->lost = true;
            break;
        case ConfigureNotify:
            // This event also reports moves, which leave the size alone and need no new picture.
            if (ev.xconfigure.width != s_->width || ev.xconfigure.height != s_->height) {
                s_->width = ev.xconfigure.width;
                s_->height = ev.xconfigure.height;
                s_->lost = true;
            }
            break;
        case MapNotify:
            s_->lost = true;
            break;
        case MotionNotify:
            // Several motions in one pump leave just the last position.
            in->mouseX = static_cast<float>(ev.xmotion.x);
            in->mouseY = static_cast<float>(ev.xmotion.y);
            in->shiftDown = (ev.xmotion.state & ShiftMask) ? 1 : 0;
            break;
        case LeaveNotify:
            // Off the window the pointer rests on nothing (no value readout),
            // unless a drag goes on outside it.
            if (!in->leftDown) in->mouseX = in->mouseY = -1.0f;
            break;
        case ButtonPress:
            // The press carries its own position, so a click lands correctly even with no motion
            // event before it.
            in->mouseX = static_cast<float>(ev.xbutton.x);
            in->mouseY = static_cast<float>(ev.xbutton.y);
            in->shiftDown = (ev.xbutton.state & ShiftMask) ? 1 : 0;
            if (ev.xbutton.button == Button1) {
                in->leftPressed = 1;
                in->leftDown = 1;
                // Presses at 1.0 and 1.4 seconds, 3 pixels apart on each axis, make a
                // double-click. Times are those of the pump, so two presses taken in the same call
                // are 0 seconds apart.
                const bool quick = s_->lastPressTime >= 0 && now - s_->lastPressTime <= kDoubleClickSeconds;
                const bool near = std::abs(ev.xbutton.x - s_->lastPressX) <= kDoubleClickPixels &&
                                  std::abs(ev.xbutton.y - s_->lastPressY) <= kDoubleClickPixels;
                if (quick && near) in->leftDoubleClicked = 1;
                // Recorded after a double-click too, so a quick third press pairs with the second
                // and counts as another.
                s_->lastPressTime = now;
                s_->lastPressX = ev.xbutton.x;
                s_->lastPressY = ev.xbutton.y;
                // Typing goes to the window that was clicked (the browser's name field).
                XSetInputFocus(d, s_->window, RevertToParent, ev.xbutton.time);
            } else if (ev.xbutton.button == Button4) {
                // X reports wheel steps as presses of buttons 4 and 5. They add up: three up and
                // one down in a frame give 2.
                in->wheelMove += 1.0f;
            } else if (ev.xbutton.button == Button5) {
                in->wheelMove -= 1.0f;
            }
            break;
        case ButtonRelease:
            // leftPressed stays set, so a click pressed and released within one pump is still
            // seen.
            if (ev.xbutton.button == Button1) in->leftDown = 0;
            break;
        case KeyPress:
        case KeyRelease: {
            char text[16];
            KeySym key = NoSymbol;
            const int length = XLookupString(&ev.xkey, text, sizeof text, &key, nullptr);
            const int down = ev.type == KeyPress ? 1 : 0;
            in->shiftDown = (ev.xkey.state & ShiftMask) ? 1 : 0;
            if (key == XK_Control_L) in->leftControlDown = down;
            // The state field holds the modifiers from before this event, so for Shift's own key
            // the event type has to override it.
            if (key == XK_Shift_L || key == XK_Shift_R) in->shiftDown = down;
            // Releases matter only for the modifiers above; everything below acts on the press.
            if (!down) break;
            // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, as in the program.
            if (ev.xkey.state & ControlMask) {
                // Both cases of the key are accepted and Shift is read from the state, since Caps
                // Lock alone also yields the capital letter.
                if (key == XK_z || key == XK_Z) ((ev.xkey.state & ShiftMask) ? in->redoPressed : in->undoPressed) = 1;
                if (key == XK_y || key == XK_Y) in->redoPressed = 1;
                // Keeps Ctrl combinations from reaching the typed text or the editing keys.
                break;
            }
            switch (key) {
            case XK_Escape: in->escapePressed = 1; break;
            case XK_Return:
            case XK_KP_Enter: in->enterPressed = 1; break;
            case XK_BackSpace: in->backspacePressed = 1; break;
            case XK_Up: in->upPressed = 1; break;
            case XK_Down: in->downPressed = 1; break;
            default: typeText(in, text, length); break;
            }
            break;
        }
        default:
            break;
        }
    }
    // Filled in even when no event came, so the snapshot has a current size and time each frame.
    in->screenWidth = s_->width;
    in->screenHeight = s_->height;
    in->time = now;
    return count;
}

void X11View::forgetOnce(InputSnapshot* in)
{
    // leftDown, the pointer position and the modifiers are left alone: they describe a state that
    // lasts beyond the frame.
    in->leftPressed = in->leftDoubleClicked = 0;
    in->wheelMove = 0;
    in->enterPressed = in->backspacePressed = in->upPressed = in->downPressed = in->escapePressed = 0;
    in->undoPressed = in->redoPressed = 0;
    in->typedCount = 0;
}

bool X11View::needsShow() const { return s_->lost; }

void X11View::show(const SoftPainter& picture)
{
    if (!s_->display || picture.width() <= 0 || picture.height() <= 0) return;
    // The image wraps the picture's pixels without copying them. Rows follow each other with no
    // padding, so a width of 800 makes 3200 bytes a row.
    XImage* image = XCreateImage(s_->display, s_->visual, static_cast<unsigned>(s_->depth), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(picture.pixels())),
                                 static_cast<unsigned>(picture.width()), static_cast<unsigned>(picture.height()), 32,
                                 picture.width() * 4);
    if (!image) return;
    XPutImage(s_->display, s_->window, s_->gc, image, 0, 0, 0, 0, static_cast<unsigned>(picture.width()),
              static_cast<unsigned>(picture.height()));
    image->data = nullptr;  // the picture's own pixels: not freed with the image
    XDestroyImage(image);
    XFlush(s_->display);
    // Cleared only here, so a show that returned early leaves the window still marked as needing
    // one.
    s_->lost = false;
}
