target_sources(platform_base PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/event_loop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json.cpp
)
