# The checker inside a test process: the runtime started offscreen, the
# outside plug-ins loaded, and, in place of the process plug-in, a plug-in
# that records every assignment of FrontmostZQV.
add_library(ZQVFrontmostRecorder MODULE ${CMAKE_CURRENT_LIST_DIR}/frontmost_recorder.cpp)
target_link_libraries(ZQVFrontmostRecorder PRIVATE qx_plugin_abi quelba_warnings)
set_target_properties(ZQVFrontmostRecorder PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/recorder-plugin)

add_library(quelba_checker_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/checker_fixture.cpp)
target_include_directories(quelba_checker_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quelba_checker_fixture PUBLIC quelba_app Qt6::Widgets ${CMAKE_DL_LIBS}
                      PRIVATE quelba_warnings)
target_compile_definitions(quelba_checker_fixture PRIVATE
  QUELBA_PLUGIN_DIR="${QUELBA_PLUGIN_DIR}"
  QUELBA_RECORDER_PLUGIN="$<TARGET_FILE:ZQVFrontmostRecorder>")
add_dependencies(quelba_checker_fixture ZQVFrontmostRecorder quelba_plugins)
