# Fixtures for tests that act on real processes and a real X server.
add_executable(quelba_test_child ${CMAKE_CURRENT_LIST_DIR}/child_main.cpp ${CMAKE_CURRENT_LIST_DIR}/x_relay.cpp)
target_link_libraries(quelba_test_child PRIVATE X11::X11 X11::xcb quelba_warnings)
set_target_properties(quelba_test_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_library(quelba_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_reservation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pid_namespace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pidfd_refusal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x_forwarder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xvfb_session.cpp)
target_include_directories(quelba_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(quelba_test_support PRIVATE
  QUELBA_TEST_CHILD_PATH="$<TARGET_FILE:quelba_test_child>")
target_link_libraries(quelba_test_support PUBLIC X11::X11 PRIVATE quelba_warnings)
add_dependencies(quelba_test_support quelba_test_child)
