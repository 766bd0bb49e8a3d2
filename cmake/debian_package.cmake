# The POSIX install and the Debian package.
set(CPACK_PACKAGE_NAME kelvram)
set(CPACK_PACKAGE_CONTACT "KELVRAM maintainers <maintainers@users.noreply.c-seed-c461b667.example>")

# The manual and the changelog go out gzipped, without a timestamp, so that
# the same sources always give the same package.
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
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

