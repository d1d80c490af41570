# Writes build_id.h: the version, and the commit the sources are at where
# they are a git checkout of their own ("-modified" when tracked files differ
# from it).  Run at every build; the header changes only when the commit does.
#
#   cmake -DSOURCE=DIR -DOUTPUT=FILE -DVERSION=X.Y -P build_id.cmake

set(commit "")
find_program(git_program git)
if(git_program)
  execute_process(COMMAND ${git_program} -C ${SOURCE} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE top_status
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # A source tree unpacked inside some other repository is not that repository's commit.
  if(top_status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE}" source)
  endif()
  if(top_status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${git_program} -C ${SOURCE} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit RESULT_VARIABLE status
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(commit "")
    else()
      execute_process(COMMAND ${git_program} -C ${SOURCE} diff --quiet HEAD --
                      RESULT_VARIABLE changed ERROR_QUIET)
      if(changed EQUAL 1)
        string(APPEND commit "-modified")
      endif()
    endif()
  endif()
endif()

set(text "#define CF_VERSION \"${VERSION}\"\n")
if(commit)
  string(APPEND text "#define CF_COMMIT \"${commit}\"\n")
endif()
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
