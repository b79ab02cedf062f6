/*
 * Shows the stage's pixels in an SDL2 window and turns the window's mouse, finger, key and close
 * events into callbacks and calls on the native UI. open loads SDL, creates the window and hooks
 * it to the stage's event loop; from then on work starts from the loop or from the stage. Events
 * run through pump, which is reached from the X11 descriptor, the hook before each wait, or a
 * timer. Frames run through present, which renders, makes the texture match the content size and
 * uploads the redrawn rectangles. Closing goes through one flag, whether it comes from SDL or a
 * signal, so onClose is called once. The destructor unhooks everything before it destroys SDL's
 * objects.
 */
#include "platform/window/window.h"

#include "platform/base/device_info.h"
#include "platform/base/dynamic_library.h"
#include "platform/base/event_loop.h"
#include "platform/base/log.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

// Without a descriptor to watch (not an X11 connection), the window looks for events this often.
constexpr std::int64_t POLL_INTERVAL_MS = 100;

// SDL is loaded when the first window opens, so that headless runs do not pay for loading it
// and the sound, X11 and Wayland libraries it links (a third of a headless start-up).
#define VELMORA_SDL_FUNCTIONS(X)                                                                   \
    X(SDL_CreateRenderer)                                                                          \
    X(SDL_CreateTexture)                                                                           \
    X(SDL_CreateWindow)                                                                            \
    X(SDL_DestroyRenderer)                                                                         \
    X(SDL_DestroyTexture)                                                                          \
    X(SDL_DestroyWindow)                                                                           \
    X(SDL_DisableScreenSaver)                                                                      \
    X(SDL_EnableScreenSaver)                                                                       \
    X(SDL_free)                                                                                    \
    X(SDL_GetClipboardText)                                                                        \
    X(SDL_GetCurrentVideoDriver)                                                                   \
    X(SDL_GetDisplayUsableBounds)                                                                  \
    X(SDL_GetError)                                                                                \
    X(SDL_GetWindowBordersSize)                                                                    \
    X(SDL_GetWindowDisplayIndex)                                                                   \
    X(SDL_GetWindowWMInfo)                                                                         \
    X(SDL_Init)                                                                                    \
    X(SDL_LockTexture)                                                                             \
    X(SDL_PollEvent)                                                                               \
    X(SDL_Quit)                                                                                    \
    X(SDL_RenderClear)                                                                             \
    X(SDL_RenderCopy)                                                                              \
    X(SDL_RenderPresent)                                                                           \
    X(SDL_RenderReadPixels)                                                                        \
    X(SDL_RenderSetLogicalSize)                                                                    \
    X(SDL_SetHint)                                                                                 \
    X(SDL_SetWindowPosition)                                                                       \
    X(SDL_SetWindowSize)                                                                           \
    X(SDL_StartTextInput)                                                                          \
    X(SDL_StopTextInput)                                                                           \
    X(SDL_UnlockTexture)

// One pointer for each name in the list above, with its type taken from SDL's own header. decltype
// does not evaluate its operand, so naming the functions here creates no link dependency on SDL.
struct SdlApi {
#define VELMORA_SDL_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_SDL_FUNCTIONS(VELMORA_SDL_POINTER)
#undef VELMORA_SDL_POINTER
};

// All pointers are null until loadSdl has succeeded, so nothing may go through sdl() before that.
SdlApi loadedSdl;

// Loads the library once; the reason when it or one of its functions is missing.
common::Result<void> loadSdl() {
    static bool loaded = false;
    if (loaded) return {};
    // The functions are bound into a local table that is copied to loadedSdl only when nothing was
    // missing. A failure therefore leaves the shared table untouched and the flag false, and the
    // next open tries again.
    DynamicLibrary library(VELMORA_SDL_SONAME, "SDL2");
    SdlApi api;
#define VELMORA_SDL_LOAD(name) library.bind(api.name, #name);
    VELMORA_SDL_FUNCTIONS(VELMORA_SDL_LOAD)
#undef VELMORA_SDL_LOAD
    if (!library.loaded()) return common::fail(library.error(), common::ErrorKind::NotFound);
    loadedSdl = api;
    loaded = true;
    return {};
}

const SdlApi& sdl() {
    return loadedSdl;
}

// SIGINT and SIGTERM close the window. They may land on any thread (the GL driver has its
// own), so the handler only writes to a pipe that the loop watches.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed; no
// logging, locking or callbacks belong here. The pipe does not block, so a full one drops the
// byte, which does no harm because unread bytes already keep the loop's end readable.
void onCloseSignal(int) {
    const char c = 1;
    (void)!::write(signalPipe[1], &c, 1);
}

// The pipe must exist before the handlers are installed, since the handler writes to it at once.
// When no pipe can be made this gives false and leaves the signals as they were.
bool catchCloseSignals() {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = onCloseSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    return true;
}

// The default actions come back first: a signal landing after the close would otherwise make the
// handler write to a closed descriptor. Setting the ends to -1 lets a later window make a new
// pipe.
void releaseCloseSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (int& fd : signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

} // namespace

// Only stores its arguments; open does the rest. ui may be null, in which case text and editing
// keys are dropped while touches and function keys still work.
Window::Window(Stage& stage, NativeUi* ui) : _stage(stage), _ui(ui) {}

// Gives a window that is hooked up and has a first frame asked for, or the reason for the failure.
// The callbacks hold a raw pointer to the window, which stays valid when the unique_ptr is moved;
// the destructor takes them back. The stage must outlive the window.
common::Result<std::unique_ptr<Window>> Window::open(Stage& stage, NativeUi* ui,
                                                     const std::string& title) {
    if (common::Result<void> loaded = loadSdl(); !loaded) return loaded.failure();
    // Stops SDL from making mouse events out of touches and touches out of mouse events. Otherwise
    // one press could arrive twice, as id 0 and as a finger.
    sdl().SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    sdl().SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // ours below wake the loop
    if (sdl().SDL_Init(SDL_INIT_VIDEO) != 0) {
        return common::fail(sdl().SDL_GetError());
    }
    // With no display SDL falls back to its drivers that draw nowhere, and the run would go
    // on with no window to see or close; they serve only when asked for by name.
    const char* driver = sdl().SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // An SDL_VIDEODRIVER that is set but empty counts as not asked for.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && *asked)) {
        // No Window exists yet whose destructor would do this.
        sdl().SDL_Quit();
        return common::fail("no display: neither DISPLAY nor WAYLAND_DISPLAY is set",
                            common::ErrorKind::NotFound);
    }
    // From here on an early return destroys w, and its destructor frees what was created so far
    // and quits SDL. The error text is taken before that, as the return value is built first.
    std::unique_ptr<Window> w(new Window(stage, ui));
    w->_window =
        sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               stage.pixelWidth(), stage.pixelHeight(), SDL_WINDOW_SHOWN);
    if (!w->_window) {
        return common::fail(sdl().SDL_GetError());
    }
    auto* win = static_cast<SDL_Window*>(w->_window);
    // With no flags SDL picks the driver, an accelerated one by preference; the software renderer
    // is the second try.
    w->_renderer = sdl().SDL_CreateRenderer(win, -1, 0);
    if (!w->_renderer) w->_renderer = sdl().SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!w->_renderer) {
        return common::fail(sdl().SDL_GetError());
    }
    // Remembers the state that was applied, so that pump can tell when the app changes it.
    w->_idleTimer = device().idleTimerEnabled;
    if (w->_idleTimer)
        sdl().SDL_EnableScreenSaver();
    else
        sdl().SDL_DisableScreenSaver();
    // On desktops SDL2 starts with text input on; pump turns it on when a field wants it.
    sdl().SDL_StopTextInput();
    Window* self = w.get();
    SDL_SysWMinfo info;
    // SDL checks this version to know the layout of the struct, so it has to be filled in before
    // the call.
    SDL_VERSION(&info.version);
    if (sdl().SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_X11) {
        const int fd = ConnectionNumber(info.info.x11.display);
        self->_fdWatch =
            stage.loop().watchFd(fd, EventLoop::Readable, [self](int, int) { self->pump(); });
    }
    // Xlib reads events off the connection during other calls (presenting a frame, for
    // one) and queues them where the descriptor no longer announces them: they are handled
    // before every wait instead.
    stage.loop().setBeforeWaitHook([self] { self->pump(); });
    // Reached on Wayland and other non-X11 drivers, or when the descriptor could not be watched.
    if (!self->_fdWatch) self->schedulePoll();
    if (catchCloseSignals())
        self->_signalWatch =
            stage.loop().watchFd(signalPipe[0], EventLoop::Readable, [self](int fd, int) {
                char buf[16];
                // Empties the pipe so that the loop does not wake again for the same bytes. The
                // read end does not block, so the last read fails and ends the loop; several
                // signals in a row make one close.
                while (::read(fd, buf, sizeof buf) > 0) {
                }
                // pump sets the same flag on SDL_QUIT, so a signal after that does not call
                // onClose again.
                if (self->_closed) return;
                self->_closed = true;
                if (self->onClose) self->onClose();
            });
    // Set before invalidate, so that the first drawing already reaches the window.
    stage.onDrawn = [self] { self->present(); };
    stage.invalidate();
    return w;
}

// Callbacks go first, since they hold this window's pointer and would use the SDL objects freed
// below. Those go in reverse order of creation: texture, renderer, window, then SDL itself.
// Members may still be null here when open failed halfway.
Window::~Window() {
    _stage.onDrawn = nullptr;
    if (_fdWatch) _stage.loop().unwatchFd(_fdWatch);
    _stage.loop().setBeforeWaitHook(nullptr);
    if (_signalWatch) {
        _stage.loop().unwatchFd(_signalWatch);
        releaseCloseSignals();
    }
    if (_pollTimer) _stage.loop().cancelTimer(_pollTimer);
    if (_texture) sdl().SDL_DestroyTexture(static_cast<SDL_Texture*>(_texture));
    if (_renderer) sdl().SDL_DestroyRenderer(static_cast<SDL_Renderer*>(_renderer));
    if (_window) sdl().SDL_DestroyWindow(static_cast<SDL_Window*>(_window));
    sdl().SDL_Quit();
}

// Arms one timer at a time: each run pumps and then arms the next, until the window is closed. The
// id is cleared first because that timer has already fired and the destructor must not cancel it.
void Window::schedulePoll() {
    _pollTimer = _stage.loop().addRealTimer(POLL_INTERVAL_MS, [this] {
        _pollTimer = 0;
        pump();
        if (!_closed) schedulePoll();
    });
}

// Makes the texture match the stage's pixel size. True means a new texture, whose contents are
// undefined until all of it is uploaded; false means the old one still holds the last frame.
bool Window::ensureTexture() {
    const int w = _stage.pixelWidth(), h = _stage.pixelHeight();
    if (_texture && w == _texW && h == _texH) return false;
    if (_texture) sdl().SDL_DestroyTexture(static_cast<SDL_Texture*>(_texture));
    _texture = sdl().SDL_CreateTexture(static_cast<SDL_Renderer*>(_renderer),
                                       SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    _texW = w;
    _texH = h;
    // The window follows the content size (landscape swaps it), scaled down to fit the display.
    fitToDisplay(w, h);
    // The renderer keeps working in content pixels however small the window is shown, so SDL
    // scales the frame and also maps mouse positions back to content pixels. pump relies on this
    // and divides by the pixel scale only.
    sdl().SDL_RenderSetLogicalSize(static_cast<SDL_Renderer*>(_renderer), w, h);
    return true;
}

// Sizes the window to the content, scaled down but never up. For 1536 x 2048 on a usable 1920 x
// 1040 with a 30 pixel title bar, the fit is the least of 1, 1.25 and 1010/2048 = 0.493, so the
// window becomes 757 x 1010 and the log says 49%.
void Window::fitToDisplay(int w, int h) {
    auto* win = static_cast<SDL_Window*>(_window);
    SDL_Rect usable{};
    int top = 0, left = 0, bottom = 0, right = 0;
    const int display = sdl().SDL_GetWindowDisplayIndex(win);
    double fit = 1;
    if (display >= 0 && sdl().SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 &&
        usable.h > 0) {
        // The frame around the window (title bar) takes room too, where the desktop says.
        if (sdl().SDL_GetWindowBordersSize(win, &top, &left, &bottom, &right) != 0)
            top = left = bottom = right = 0;
        fit = std::min(
            {1.0, double(usable.w - left - right) / w, double(usable.h - top - bottom) / h});
        // Keeps the factor positive even where the borders leave no usable room.
        fit = std::max(fit, 0.1);
    }
    // Also the size readBack uses; at least 1, as SDL refuses a window size of zero.
    _shownW = std::max(1, int(w * fit));
    _shownH = std::max(1, int(h * fit));
    if (fit < 1 && (w != _loggedW || h != _loggedH))
        log("Window: " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels are more than the display's usable " + std::to_string(usable.w) + " x " +
            std::to_string(usable.h) + "; shown at " + std::to_string(_shownW) + " x " +
            std::to_string(_shownH) + " (scaled by " + std::to_string(int(fit * 100 + 0.5)) + "%)");
    _loggedW = w;
    _loggedH = h;
    sdl().SDL_SetWindowSize(win, _shownW, _shownH);
    // Below 1 the display index is known to be valid, as the factor changes only in the branch
    // that checked it. Resizing leaves the corner where it was, so the window is centred again to
    // stay within the display.
    if (fit < 1)
        sdl().SDL_SetWindowPosition(win, int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                                    int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
}

// Renders first, so that the size and the drawn region read afterwards belong to the frame being
// shown. Runs when the stage has drawn and when the window is exposed.
void Window::present() {
    if (!_window) return;
    _stage.render();
    const bool fresh = ensureTexture();
    auto* tex = static_cast<SDL_Texture*>(_texture);
    // Only what the stage drew again since the last upload goes up; SDL2's renderer has no
    // way to present part of the window, so the whole texture is shown.
    DamageRegion drawn = _stage.takeDrawnRegion();
    if (fresh) drawn.setWhole();
    const auto* src = _stage.pixels();
    for (const PixelRect& r : drawn.rects()) {
        if (r.width <= 0 || r.height <= 0) continue;
        const SDL_Rect rect{r.x, r.y, r.width, r.height};
        void* dst = nullptr;
        int pitch = 0;
        if (sdl().SDL_LockTexture(tex, &rect, &dst, &pitch) != 0) continue;
        // dst already points at the rectangle's own corner, while src is the corner of the whole
        // frame. For a rectangle at 10, 20 of 30 x 5 and a stride of 2560, the first row is read
        // from byte 20 * 2560 + 10 * 4 = 51240 and is 120 bytes long. Rows go one by one because
        // pitch and stride may differ.
        for (int y = 0; y < r.height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(dst) + std::ptrdiff_t(y) * pitch,
                        src + std::ptrdiff_t(r.y + y) * _stage.stride() + std::ptrdiff_t(r.x) * 4,
                        std::size_t(r.width) * 4);
        sdl().SDL_UnlockTexture(tex);
    }
    auto* rr = static_cast<SDL_Renderer*>(_renderer);
    sdl().SDL_RenderClear(rr);
    sdl().SDL_RenderCopy(rr, tex, nullptr, nullptr);
    sdl().SDL_RenderPresent(rr);
}

// The window's picture at its shown size, as ARGB words in rows without padding; all zeros before
// the first texture exists. The frame is drawn again before reading because the back buffer is
// undefined after a present.
std::vector<std::uint32_t> Window::readBack() {
    std::vector<std::uint32_t> out(std::size_t(_shownW) * std::size_t(_shownH));
    if (!_texture) return out;
    auto* r = static_cast<SDL_Renderer*>(_renderer);
    sdl().SDL_RenderClear(r);
    sdl().SDL_RenderCopy(r, static_cast<SDL_Texture*>(_texture), nullptr, nullptr);
    sdl().SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), _shownW * 4);
    sdl().SDL_RenderPresent(r);
    return out;
}

// Needs a non-null _ui, which the key handling in pump has checked. SDL allocates the text, so it
// is copied and then given back with SDL_free. A "\r\n" becomes two spaces, and an empty clipboard
// sends nothing.
void Window::paste() {
    char* text = sdl().SDL_GetClipboardText();
    if (!text) return;
    // A field holds one line: line breaks and tabs of the clipboard become spaces.
    std::string line(text);
    sdl().SDL_free(text);
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (!line.empty()) _ui->handleTextInput(line);
}

// Handles all waiting events, then brings the screen saver and text input in line with the app.
// Does nothing once the window is closed, and stops at SDL_QUIT without looking at later events.
void Window::pump() {
    if (_closed) return;
    const double scale = _stage.pixelScale();
    auto touch = [this](TouchPhase phase, double x, double y, int id) {
        if (onTouch) onTouch(phase, x, y, id);
    };
    SDL_Event e;
    while (sdl().SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            _closed = true;
            if (onClose) onClose();
            return;
        case SDL_MOUSEBUTTONDOWN:
            // Mouse events that SDL derived from a touch are skipped, as the finger events report
            // it. Only the left button acts as a touch, with id 0.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            _mouseDown = true;
            touch(TouchPhase::Began, e.button.x / scale, e.button.y / scale, 0);
            break;
        case SDL_MOUSEMOTION:
            // Moving without the button held is hovering, which a touch screen does not have.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) break;
            touch(TouchPhase::Moved, e.motion.x / scale, e.motion.y / scale, 0);
            break;
        case SDL_MOUSEBUTTONUP:
            // A release whose press was not seen here is ignored, so each Ended with id 0 follows
            // a Began.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                !_mouseDown)
                break;
            _mouseDown = false;
            touch(TouchPhase::Ended, e.button.x / scale, e.button.y / scale, 0);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are 0..1 of the window.
            const double x = e.tfinger.x * _stage.contentWidth();
            const double y = e.tfinger.y * _stage.contentHeight();
            // Keeps fingers apart from the mouse's id 0: the low 16 bits plus one give 1 to 65536.
            // Finger 0 becomes 1, and 0x12345 becomes 0x2345 + 1 = 9030.
            const int id = 1 + int(e.tfinger.fingerId & 0xFFFF);
            touch(e.type == SDL_FINGERDOWN ? TouchPhase::Began
                  : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                           : TouchPhase::Moved,
                  x, y, id);
            break;
        }
        case SDL_TEXTINPUT:
            if (_ui) _ui->handleTextInput(e.text.text);
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = e.key.keysym.sym;
            // SDL numbers F1 to F12 in a row, so F5 gives 1 + 4 = 5. These keys work whether or
            // not a field has the focus.
            if (key >= SDLK_F1 && key <= SDLK_F12) {
                if (onFunctionKey) onFunctionKey(1 + int(key - SDLK_F1));
                break;
            }
            // Editing keys matter only while a field takes text; typed characters come separately
            // as SDL_TEXTINPUT.
            if (!_ui || !_ui->wantsTextInput()) break;
            const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
            const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            if ((ctrl && key == SDLK_v) || (shift && key == SDLK_INSERT)) paste();
            if (e.key.keysym.sym == SDLK_BACKSPACE) _ui->handleBackspace();
            if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                _ui->handleReturn();
            if (e.key.keysym.sym == SDLK_ESCAPE) _ui->setKeyboardFocus(nullptr);
            break;
        }
        case SDL_WINDOWEVENT:
            // The system may have lost the window's contents, so the frame is shown again even if
            // nothing changed.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) present();
            break;
        default:
            break;
        }
    }
    // The app may switch the idle timer at any time; the screen saver follows it.
    if (device().idleTimerEnabled != _idleTimer) {
        _idleTimer = device().idleTimerEnabled;
        if (_idleTimer)
            sdl().SDL_EnableScreenSaver();
        else
            sdl().SDL_DisableScreenSaver();
    }
    // Asked after the events, so a focus change made by one of them counts at once. SDL is told
    // only when the answer differs from the last one.
    const bool wants = _ui && _ui->wantsTextInput();
    if (wants != _textInput) {
        _textInput = wants;
        if (wants)
            sdl().SDL_StartTextInput();
        else
            sdl().SDL_StopTextInput();
    }
}

} // namespace platform
