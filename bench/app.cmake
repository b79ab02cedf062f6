# The app's location path: an event to refreshed readouts, beside its baselines.
velmora_bench(app_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp LIBS app platform_testing)
