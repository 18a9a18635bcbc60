# The record-file benchmark; included from bench/CMakeLists.txt.
find_package(SQLite3 REQUIRED)
add_executable(logdb_bench ${CMAKE_CURRENT_LIST_DIR}/logdb_bench.cpp)
target_link_libraries(logdb_bench PRIVATE logdb SQLite::SQLite3)
