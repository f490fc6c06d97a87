# The start-up runs against tazu-devserver and the demo's entry module.
add_dependencies(bench_startup tazu-devserver demo_entry)
target_compile_definitions(bench_startup PRIVATE "DEVSERVER=\"$<TARGET_FILE:tazu-devserver>\""
  "DEMO_ENTRY_MODULE=\"$<TARGET_FILE:demo_entry>\"" "SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
set_target_properties(bench_startup PROPERTIES ENABLE_EXPORTS ON)
