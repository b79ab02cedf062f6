velmora_test(platform_facebook_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/facebook_test.cpp
    LIBS platform platform_testing)
velmora_test(platform_ads_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ads_test.cpp
    LIBS platform)
