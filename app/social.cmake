# The world records screen, its scrolling list and the Facebook sign-in.
target_sources(app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/score_rows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_view.cpp
)
target_link_libraries(app PUBLIC platform)
