#The Facebook bridge over the Graph API, the advertising layer and the platform's font list.
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR} / facebook.cpp ${CMAKE_CURRENT_LIST_DIR} /
               ads.cpp ${CMAKE_CURRENT_LIST_DIR} / font_list.cpp)
