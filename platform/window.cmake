#The window of window runs(SDL2 on X11).
pkg_check_modules(VELMORA_SDL REQUIRED IMPORTED_TARGET sdl2 x11)
    target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR} / window.cpp)
        target_link_libraries(platform PUBLIC PkgConfig::VELMORA_SDL)
