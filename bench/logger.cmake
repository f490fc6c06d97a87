# The file logger is compared with spdlog's asynchronous file logger (benchmark only).
find_package(spdlog REQUIRED)
target_link_libraries(bench_logger PRIVATE spdlog::spdlog)
