# The hardening Debian asks of a packaged program, for every host target
# defined after this file is included.  cf.com is built by custom commands
# with flags of its own (platform/dos) and gets none of this.
#
# Every executable is linked with the relocations resolved at start and the
# tables they live in made read-only then (-z now, -z relro), so no GOT entry
# can be overwritten later.
add_link_options(LINKER:-z,relro LINKER:-z,now)

# Release-type builds check buffer sizes in the C library's string, memory
# and I/O calls (the __*_chk variants): level 3, which also knows sizes found
# only at run time, where the compiler and C library take it, else level 2.
# The checks need optimisation, so a build type whose flags have none is left
# out, as is a sanitizer build, whose own checks of those calls go deeper and
# which the fortified variants would step around.
#
# Only the program's targets get it, not those under tests/: a fortified C
# library declares calls such as system() warn_unused_result, and the tests
# leave some results unread on purpose (a clean-up's rm -rf), which
# CF_WERROR would make an error.  The tests run the fortified cf all the same.
#
# CF_FORTIFIED_BUILD_TYPES: the build types fortified, comma-separated, for
# $<CONFIG:...>; empty where none is.
set(CF_FORTIFIED_BUILD_TYPES "")
if(NOT CF_SANITIZE)
  include(CheckCXXSourceCompiles)
  include(CMakePushCheckState)
  set(cf_fortify_probe "
#include <cstring>
#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
#error the C library does not fortify at level 3
#endif
int main(int argc, char **argv) { char b[8]; std::strcpy(b, argc > 1 ? argv[1] : \"\"); return b[0]; }")
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_REQUIRED_FLAGS "-O2 -Werror -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
  check_cxx_source_compiles("${cf_fortify_probe}" CF_HAS_FORTIFY_3)
  cmake_pop_check_state()
  set(cf_fortify_level 2)
  if(CF_HAS_FORTIFY_3)
    set(cf_fortify_level 3)
  endif()

  set(cf_fortified_configs)
  foreach(config Release RelWithDebInfo MinSizeRel)
    string(TOUPPER ${config} upper)
    # The last -O given decides, as it does for the compiler.
    string(REGEX MATCHALL "(^| )-O[^ ]*" levels " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}")
    list(POP_BACK levels last)
    if(last AND NOT last MATCHES "-O0$")
      list(APPEND cf_fortified_configs ${config})
    endif()
  endforeach()

  # Every compiled target of a directory and those below it, tests/ left out.
  function(cf_fortify_directory dir)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${dir} in_project)
    cmake_path(IS_PREFIX cf_tests_dir ${dir} in_tests)
    if(NOT in_project OR in_tests)
      return()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_property(type TARGET ${target} PROPERTY TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        # -U first: a compiler that defines it by itself would warn of the redefinition.
        target_compile_options(${target} PRIVATE
          "$<$<CONFIG:${cf_fortified_configs}>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${cf_fortify_level}>")
      endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
      cf_fortify_directory(${subdirectory})
    endforeach()
  endfunction()

  if(cf_fortified_configs)
    string(REPLACE ";" "," cf_fortified_configs "${cf_fortified_configs}")
    set(CF_FORTIFIED_BUILD_TYPES ${cf_fortified_configs})
    set(cf_tests_dir ${PROJECT_SOURCE_DIR}/tests)
    # Once the whole tree is read, so that every target is there.
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL cf_fortify_directory ${PROJECT_SOURCE_DIR})
    message(STATUS "_FORTIFY_SOURCE=${cf_fortify_level} in the build types ${cf_fortified_configs}")
  endif()
endif()
