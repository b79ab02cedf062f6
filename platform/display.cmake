# The display engine: display objects, rendering, fonts, pictures, touch, animations,
# native UI and the controls kit.
pkg_check_modules(VELMORA_GFX REQUIRED IMPORTED_TARGET cairo pangocairo pangofc fontconfig libpng)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
target_sources(platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/display.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fonts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/animation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_ui.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_files.cpp
)
target_link_libraries(platform PUBLIC PkgConfig::VELMORA_GFX JPEG::JPEG GIF::GIF)
