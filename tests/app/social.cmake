velmora_test(app_score_rows_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/score_rows_test.cpp
    LIBS app)
velmora_test(app_table_view_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/table_view_test.cpp
    LIBS app)
velmora_test(app_social_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/social_test.cpp
    LIBS app platform_testing)
