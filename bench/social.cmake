# The list view's momentum frames by list length, and building the world records list.
velmora_bench(social_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/social_benchmark.cpp
    LIBS app)
