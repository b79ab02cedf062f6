// The window: shows the stage's pixel image through an SDL2 streaming texture (scaled down
// to fit a smaller display) and turns the mouse and finger events into touches, typed keys
// and pasted text into text-field input, and function keys into onFunctionKey. Only window
// runs create one; headless runs never load SDL. It wakes the event loop through the X
// connection's file descriptor and drains what is queued before the loop sleeps, so an
// idle window sleeps until its next event.
//
//   std::string error;
//   auto window = platform::Window::open(stage, &ui, "Velmora", error);
//   window->onTouch = [&](platform::TouchPhase phase, double x, double y, int id) { ... };
#pragma once

#include "platform/display/native_ui.h"
#include "platform/display/stage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Window {
public:
    // Null with a reason when no window can be opened (no display, for instance).
    static std::unique_ptr<Window> open(Stage& stage, NativeUi* ui, const std::string& title,
                                        std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Touches at content coordinates (the shell routes them to the alerts or the stage).
    std::function<void(TouchPhase phase, double x, double y, int id)> onTouch;
    // The window was closed (also by SIGINT or SIGTERM).
    std::function<void()> onClose;
    // A function key was pressed: 1 for F1 to 12 for F12 (the shell's developer keys).
    std::function<void(int number)> onFunctionKey;

    // Handles every pending window event.
    void pump();
    // Shows the stage's current image, uploading what was drawn since the last time.
    void present();
    bool isClosed() const { return _closed; }
    // What the window shows, as 0xAARRGGBB rows of shownWidth() x shownHeight(): the stage's
    // pixel size, or less where the window was scaled down to fit the display.
    std::vector<std::uint32_t> readBack();
    int shownWidth() const { return _shownW; }
    int shownHeight() const { return _shownH; }

private:
    Window(Stage& stage, NativeUi* ui);
    // True when the texture was made anew (it holds nothing yet).
    bool ensureTexture();
    // Sizes the window for w x h pixels, scaled down (and logged) where the display's usable
    // area is smaller; the renderer scales the picture.
    void fitToDisplay(int w, int h);
    // Ctrl+V, Shift+Insert: the clipboard's text into the field with the keyboard.
    void paste();

    Stage& _stage;
    NativeUi* _ui;
    void* _window = nullptr;   // SDL_Window
    void* _renderer = nullptr; // SDL_Renderer
    void* _texture = nullptr;  // SDL_Texture
    int _texW = 0, _texH = 0;
    int _shownW = 0, _shownH = 0;
    int _loggedW = 0, _loggedH = 0;
    bool _closed = false;
    bool _mouseDown = false;
    bool _textInput = false;
    bool _idleTimer = true;
    std::uint64_t _fdWatch = 0;
    std::uint64_t _signalWatch = 0;
    std::uint64_t _pollTimer = 0; // only without a connection descriptor to watch
    void schedulePoll();
};

} // namespace platform
