# Run by cpack -G DEB on the staged files, before they are packed: what
# Debian asks of every package beyond the files cmake --install puts there.
# The manual page is compressed, beside the README go the copyright notice
# and the changelog, the program loses the compilers' notes (.comment), which
# stripping leaves, and lintian finds the override of the one tag cf keeps.

set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(docs ${root}/share/doc/${CPACK_PACKAGE_NAME})

execute_process(COMMAND gzip -9nf ${root}/share/man/man1/cf.1 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the manual page")
endif()

execute_process(COMMAND ${CPACK_OBJCOPY_EXECUTABLE} --remove-section .comment ${root}/bin/cf
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objcopy could not remove the .comment section of cf")
endif()

file(COPY ${CPACK_CF_DEBIAN_FILES}/lintian-overrides DESTINATION ${root}/share/lintian/overrides
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(RENAME ${root}/share/lintian/overrides/lintian-overrides ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME})

file(COPY ${CPACK_CF_DEBIAN_FILES}/copyright DESTINATION ${docs}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Dated by SOURCE_DATE_EPOCH where it is set, as for a reproducible build.
string(TIMESTAMP DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(VERSION ${CPACK_PACKAGE_VERSION})
set(MAINTAINER ${CPACK_DEBIAN_PACKAGE_MAINTAINER})
configure_file(${CPACK_CF_DEBIAN_FILES}/changelog.in ${docs}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${docs}/changelog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the changelog")
endif()
file(CHMOD ${docs}/changelog.gz PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
