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

velmora_test(platform_location_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/location_test.cpp
    LIBS platform_base https_test_support)

# Fuzz entry points for the track readers and the preferences file. With VELMORA_FUZZ (clang)
# they are libFuzzer programs: one test replays the corpus, one fuzzes for 60 s (label
# fuzz-long). Otherwise each is a plain program that replays its corpus once, as a test.
set(services_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/fuzz)
if(VELMORA_FUZZ)
    find_package(EXPAT REQUIRED)
endif()
foreach(target nmea gpx preferences)
    if(VELMORA_FUZZ)
        file(GLOB corpus CONFIGURE_DEPENDS ${services_fuzz_dir}/corpus/${target}/*)
        set(exe fuzz_${target})
        add_executable(${exe} ${services_fuzz_dir}/${target}_fuzz.cpp
            ${PROJECT_SOURCE_DIR}/platform/location_track.cpp
            ${PROJECT_SOURCE_DIR}/platform/preferences.cpp
            ${PROJECT_SOURCE_DIR}/platform/atomic_file.cpp
            ${PROJECT_SOURCE_DIR}/platform/event_loop.cpp
            ${PROJECT_SOURCE_DIR}/platform/json.cpp
            ${PROJECT_SOURCE_DIR}/platform/log.cpp)
        target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${exe} PRIVATE nlohmann_json::nlohmann_json EXPAT::EXPAT)
        target_compile_options(${exe} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${exe} PRIVATE -fsanitize=fuzzer,address,undefined)
        add_test(NAME ${exe}_corpus COMMAND ${exe} ${corpus})
        file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${exe}_found)
        add_test(NAME ${exe}_60s COMMAND ${exe} -max_total_time=60 -timeout=10
            ${CMAKE_CURRENT_BINARY_DIR}/${exe}_found ${services_fuzz_dir}/corpus/${target})
        set_tests_properties(${exe}_60s PROPERTIES LABELS fuzz-long TIMEOUT 200)
    else()
        set(exe fuzz_${target}_replay)
        add_executable(${exe} ${services_fuzz_dir}/${target}_fuzz.cpp ${services_fuzz_dir}/replay_main.cpp)
        target_link_libraries(${exe} PRIVATE platform_base)
        add_test(NAME ${exe} COMMAND ${exe} ${services_fuzz_dir}/corpus/${target})
    endif()
endforeach()

velmora_test(platform_doubles_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/doubles_test.cpp
    LIBS platform_testing)
target_include_directories(platform_doubles_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

velmora_test(platform_services_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/services_test.cpp
    LIBS platform_base)
target_include_directories(platform_services_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
