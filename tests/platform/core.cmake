velmora_test(platform_core_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_loop_test.cpp ${CMAKE_CURRENT_LIST_DIR}/log_test.cpp
    LIBS platform_base)
