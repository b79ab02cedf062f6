# The world records screen, its scrolling list and the Facebook sign-in.
target_sources(app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/score_rows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/records_screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/facebook_sign_in.cpp
    ${CMAKE_CURRENT_LIST_DIR}/social_feature.cpp
)
target_link_libraries(app PUBLIC platform)
