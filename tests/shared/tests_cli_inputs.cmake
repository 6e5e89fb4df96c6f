# Both command-line companions against hostile inputs and a hostile world around them (broken pipes, outputs
# that cannot be written), run as the separate programs they are.
tv_add_test(tests_cli_hostile_inputs LABELS cli SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_inputs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_world_test.cpp LIBS Qt6::Core)
target_compile_definitions(tests_cli_hostile_inputs PRIVATE
    TARVEL_CLI="$<TARGET_FILE:tarvel-cli>" ZAZOZID_CLI="$<TARGET_FILE:zazozid-cli>")
add_dependencies(tests_cli_hostile_inputs tarvel-cli zazozid-cli)
# The writer that the kill test kills at random moments.
add_executable(tv_pair_writer ${CMAKE_CURRENT_LIST_DIR}/pair_writer.cpp)
target_link_libraries(tv_pair_writer PRIVATE tv_cli tv_options)
target_compile_definitions(tests_cli_hostile_inputs PRIVATE PAIR_WRITER="$<TARGET_FILE:tv_pair_writer>")
add_dependencies(tests_cli_hostile_inputs tv_pair_writer)

# Every command that writes a file leaves no record of another file beside it.
tv_add_test(tests_cli_records LABELS cli SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_records_test.cpp LIBS Qt6::Core)
target_compile_definitions(tests_cli_records PRIVATE
    TARVEL_CLI="$<TARGET_FILE:tarvel-cli>" ZAZOZID_CLI="$<TARGET_FILE:zazozid-cli>")
add_dependencies(tests_cli_records tarvel-cli zazozid-cli tarvel-cli-render zazozid-cli-render)
