# The peer of bench/manifest is simdjson's DOM parser.
target_link_libraries(bench_manifest PRIVATE simdjson::simdjson)
