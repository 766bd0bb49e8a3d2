# The POSIX install and the Debian package.
set(CPACK_PACKAGE_NAME kelvram)
set(CPACK_PACKAGE_CONTACT "KELVRAM maintainers <maintainers@users.noreply.c-seed-c461b667.example>")

# The manual and the changelog go out gzipped, without a timestamp; with
# the commit's time on everything else (package_config.cmake.in), the same
# sources always give the same package.
configure_file(man/kelvram.1.in kelvram.1 @ONLY)
configure_file(packaging/changelog.in changelog @ONLY)
foreach(document kelvram.1 changelog)
  add_custom_command(OUTPUT ${document}.gz
                     COMMAND gzip -9n -c ${document} > ${document}.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${document}
                     COMMENT "Compressing ${document}")
endforeach()
add_custom_target(kelvram_documents ALL DEPENDS kelvram.1.gz changelog.gz)

include(GNUInstallDirs)
install(TARGETS kelvram RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the packages' one) also drops the compilers' notes, as
# Debian's own dh_strip does.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kelvram\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kelvram.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvram)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert N64 cartridge images between Doctor V64 and plain byte order")
set(CPACK_PACKAGE_DESCRIPTION "kelvram copies a Nintendo 64 cartridge image and exchanges the two bytes of
every 16-bit word, turning a Doctor V64 (.V64) image into plain byte order
(.BIN) and back. It copies in 8 KiB blocks with progress dots, asks before it
replaces a file, and ends every run with a fixed message and an exit status
that scripts can test.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(CMAKE_CROSSCOMPILING)
  # Debian's name for the processor; cpack asks dpkg only for this machine's.
  set(debian_architectures aarch64 arm64 arm armel s390x s390x)
  list(FIND debian_architectures ${CMAKE_SYSTEM_PROCESSOR} at)
  math(EXPR odd "${at} % 2")
  if(at LESS 0 OR odd)
    message(FATAL_ERROR "No Debian architecture is known for the processor '${CMAKE_SYSTEM_PROCESSOR}': "
                        "name it in cmake/debian_package.cmake")
  endif()
  math(EXPR at "${at} + 1")
  list(GET debian_architectures ${at} CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
endif()
if(KELVRAM_STATIC)
  # The static program needs no C library of the system, so the package
  # installs on every Debian and Ubuntu still supported, whatever their glibc.
  # lintian flags a static program; the override says it is meant.
  configure_file(packaging/lintian-overrides lintian-overrides COPYONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kelvram)
elseif(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps knows only this machine's C library: the dependency of a
  # cross-built program is worked out as it is packed (package_config.cmake.in).
  set(KELVRAM_DEPENDS_FROM_SYMBOLS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
configure_file(cmake/package_config.cmake.in package_config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package_config.cmake)
include(CPack)

