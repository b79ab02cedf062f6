pkg_check_modules(VELMORA_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Loopback HTTPS servers with certificates made at run time (tests and benchmarks).
add_library(https_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/https_test_server.cpp)
target_include_directories(https_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
target_link_libraries(https_test_support PUBLIC PkgConfig::VELMORA_HTTPLIB Threads::Threads)

velmora_test(platform_http_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_test.cpp
    LIBS platform_base https_test_support)

velmora_test(platform_storage_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_test.cpp
    LIBS platform_base)
target_include_directories(platform_storage_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
