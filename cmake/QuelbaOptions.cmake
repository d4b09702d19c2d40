# Warnings on our own code; as errors only where asked (CI asks), so that a
# new warning of another compiler never breaks a user's or a packager's build.
option(QUELBA_WERROR "Treat warnings on our own code as errors" OFF)
add_library(quelba_warnings INTERFACE)
target_compile_options(quelba_warnings INTERFACE -Wall -Wextra
  $<$<BOOL:${QUELBA_WERROR}>:-Werror>
  # GCC 12 at -O3 warns falsely about std::string concatenation (its bug 105651).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

if(QUELBA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A plug-in library: built into bin/Plugins, finds the platform library in bin/.
function(quelba_add_plugin target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${QUELBA_PLUGIN_DIR}
    PREFIX "lib"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN/..")
  target_link_libraries(${target} PRIVATE quelba_warnings)
endfunction()

# A shared library that every start of the checker loads: it shows other
# modules only what `exports_map` (a linker version script) names, its inline
# functions stay inside, and its calls to its own functions are bound when it
# is linked rather than looked up by name at every start.
function(quelba_limit_exports target exports_map)
  set_target_properties(${target} PROPERTIES
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports_map})
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${exports_map}"
    "LINKER:-Bsymbolic-functions")
endfunction()

# The fuzz build: every library gets coverage instrumentation and ASan; only
# the fuzz targets link libFuzzer's main.
if(QUELBA_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()
