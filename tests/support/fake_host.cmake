# The controllable plug-in host for tests: loads real plug-in libraries and
# answers every host entry in a small way of its own.
add_library(quelba_fake_host STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_host.cpp)
target_include_directories(quelba_fake_host PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quelba_fake_host
  PUBLIC qx_plugin_abi qxmacos
  PRIVATE ICU::uc ${CMAKE_DL_LIBS} quelba_warnings)
target_compile_definitions(quelba_fake_host PRIVATE QUELBA_BUNDLE_DIR="${QUELBA_BUNDLE_DIR}")
