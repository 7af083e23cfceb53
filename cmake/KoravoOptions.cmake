# A test build links the project's own libraries as shared objects: copied into each of the fifty-odd test
# programs under the sanitizers, they took some 15 GB and filled a build machine's disk. The application as
# run and packaged (no tests) stays one self-contained program.
option(KORAVO_SHARED_LIBS "Build the project's own libraries as shared objects" ${KORAVO_BUILD_TESTS})
if(KORAVO_SHARED_LIBS AND NOT KORAVO_FUZZ)
  set(KORAVO_LIBRARY_TYPE SHARED)
else()
  set(KORAVO_LIBRARY_TYPE STATIC)
endif()

# Compiler flags shared by every target of the project.
add_library(koravo_options INTERFACE)
target_compile_options(koravo_options INTERFACE -Wall -Wextra)
if(KORAVO_WERROR)
  target_compile_options(koravo_options INTERFACE -Werror)
  # GCC 12's optimiser reports overlapping copies inside std::string itself where a string is built from
  # short pieces (GCC bug 105329); it stays a warning there, so an optimised build with -Werror still builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(koravo_options INTERFACE -Wno-error=restrict)
  endif()
endif()
target_compile_definitions(koravo_options INTERFACE KORAVO_VARIANT="${KORAVO_VARIANT}")
if(KORAVO_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

# Collects the sources of a library folder by glob, so adding a file needs no CMake edit.
function(koravo_glob_sources out_var)
  set(_all)
  foreach(_dir IN LISTS ARGN)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.h")
    list(APPEND _all ${_found})
  endforeach()
  set(${out_var} ${_all} PARENT_SCOPE)
endfunction()
if(KORAVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORAVO_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16")
  endif()
  set(_fuzz_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(-fsanitize=fuzzer-no-link ${_fuzz_san})
  add_link_options(${_fuzz_san})
endif()

# mold links the many sanitizer-instrumented test programs several times faster than the default linker.
find_program(KORAVO_MOLD mold)
if(KORAVO_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=mold)
endif()

