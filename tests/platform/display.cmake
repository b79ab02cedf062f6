velmora_test(platform_display_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_test.cpp ${CMAKE_CURRENT_LIST_DIR}/animation_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/native_ui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp
    LIBS platform)
