# Platform services: preferences, credentials, files, HTTP (libcurl multi), location
# (gpsd, NMEA/GPX replay, scripted), and the doubles other layers' tests use.
pkg_check_modules(VELMORA_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(VELMORA_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(VELMORA_GPS REQUIRED IMPORTED_TARGET libgps)
pkg_check_modules(VELMORA_SSL REQUIRED IMPORTED_TARGET openssl)
find_package(EXPAT REQUIRED)

target_sources(platform_base PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preferences.cpp
    ${CMAKE_CURRENT_LIST_DIR}/credentials.cpp
    ${CMAKE_CURRENT_LIST_DIR}/secret_service.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/location_track.cpp
    ${CMAKE_CURRENT_LIST_DIR}/curl_http.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gpsd_location.cpp
    ${CMAKE_CURRENT_LIST_DIR}/services.cpp
)
target_compile_definitions(platform_base PRIVATE
    VELMORA_INSTALL_DATADIR="${CMAKE_INSTALL_PREFIX}/share/velmora")
target_link_libraries(platform_base PRIVATE
    PkgConfig::VELMORA_CURL PkgConfig::VELMORA_SECRET PkgConfig::VELMORA_GPS PkgConfig::VELMORA_SSL
    EXPAT::EXPAT)

# Doubles of the services for the tests of every layer.
add_library(platform_testing STATIC
    ${CMAKE_CURRENT_LIST_DIR}/testing/memory_stores.cpp
    ${CMAKE_CURRENT_LIST_DIR}/testing/fake_http_client.cpp
)
target_link_libraries(platform_testing PUBLIC platform_base)
