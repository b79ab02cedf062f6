velmora_bench(preferences_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/preferences_benchmark.cpp
    LIBS platform_base)

# The loopback HTTPS server comes from the tests' support library.
if(TARGET https_test_support)
    velmora_bench(http_benchmark
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_benchmark.cpp
        LIBS platform_base https_test_support)
endif()
