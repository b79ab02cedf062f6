# Per-operation cost of building a request through the client (debug log off), beside a
# baseline that only concatenates the same strings.
velmora_bench(client_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_benchmark.cpp
            ${PROJECT_SOURCE_DIR}/tests/client/operation_table.cpp
    LIBS client)
target_include_directories(client_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/client)
