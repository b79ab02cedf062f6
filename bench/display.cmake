velmora_bench(display_benchmark SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_benchmark.cpp LIBS platform)
