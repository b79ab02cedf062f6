# The local service: score submissions and scores of a 100,000-score board over HTTPS, beside
# a request that only echoes, on the same kind of TLS server in the same run.
if(TARGET velmora_service)
    velmora_bench(service_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_bench.cpp
                  LIBS velmora_service)
endif()
