velmora_test(app_score_rows_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/score_rows_test.cpp
    LIBS app)
