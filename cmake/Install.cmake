# Installation: cmake --install BUILD [--prefix DIR] installs the program, the
# simulator, the library with its header, pkg-config file and CMake package,
# the desktop entry, icons, AppStream metainfo and manual pages. The Debian
# packages (debian/) are built from the same rules.
include(CMakePackageConfigHelpers)

set(KEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KEL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kelpanel)
set(KEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/brenlo)
# The desktop ID: names the desktop entry, the metainfo and the theme icon.
set(KEL_DESKTOP_ID org.orvanta.brenlo)

# The library: shared object with its links, the public header, and the
# exported target for find_package(kelpanel).
install(TARGETS kelpanel EXPORT kelpanelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/kelpanel/include/kelpanel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT kelpanelTargets NAMESPACE kelpanel:: DESTINATION ${KEL_CMAKE_PACKAGE_DIR})
configure_package_config_file(${KEL_PACKAGING_DIR}/kelpanelConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/packaging/kelpanelConfig.cmake
                              INSTALL_DESTINATION ${KEL_CMAKE_PACKAGE_DIR})
# The interface is kept within a major version (the shared object's SOVERSION).
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/packaging/kelpanelConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/kelpanelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/packaging/kelpanelConfigVersion.cmake
        DESTINATION ${KEL_CMAKE_PACKAGE_DIR})

# pkg-config: the prefix is the one installed to (--prefix, or /usr in the
# Debian package), so it is written at install time.
set(KEL_PC_PREFIX "@KEL_PC_PREFIX@")  # kept for the second pass
configure_file(${KEL_PACKAGING_DIR}/kelpanel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/kelpanel.pc.in @ONLY)
install(CODE "
  set(KEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/packaging/kelpanel.pc.in\"
                 \"${CMAKE_CURRENT_BINARY_DIR}/packaging/installed/kelpanel.pc\" @ONLY)")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/installed/kelpanel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Programs. Installed in a private prefix, a program finds the library beside
# it through its run path; under /usr the library is in the system's search
# path and the programs carry no run path.
set(KEL_MAN_PAGES "")
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  foreach(program brenlo unitsim)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    endif()
  endforeach()
endif()
if(TARGET brenlo)
  install(TARGETS brenlo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${KEL_PACKAGING_DIR}/${KEL_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${KEL_PACKAGING_DIR}/${KEL_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${KEL_PACKAGING_DIR}/icons/brenlo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${KEL_DESKTOP_ID}.svg)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${KEL_PACKAGING_DIR}/icons/brenlo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${KEL_DESKTOP_ID}.png)
  endforeach()
  if(EXISTS ${PROJECT_SOURCE_DIR}/demo/brenlo-demo.ini)
    install(FILES ${PROJECT_SOURCE_DIR}/demo/brenlo-demo.ini DESTINATION ${KEL_DOC_DIR}/examples)
  endif()
  list(APPEND KEL_MAN_PAGES brenlo)
endif()
if(TARGET unitsim)
  install(TARGETS unitsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/unitsim/scenarios/demo.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/unitsim)
  list(APPEND KEL_MAN_PAGES unitsim)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${KEL_DOC_DIR})

# Manual pages, compressed as Debian keeps them (plain when gzip is missing).
find_program(KEL_GZIP gzip)
set(KEL_MAN_OUT "")
foreach(page ${KEL_MAN_PAGES})
  set(src ${KEL_PACKAGING_DIR}/${page}.1)
  if(KEL_GZIP)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
                       COMMAND ${KEL_GZIP} -9nc ${src} > ${out}
                       DEPENDS ${src} VERBATIM)
    list(APPEND KEL_MAN_OUT ${out})
  else()
    list(APPEND KEL_MAN_OUT ${src})
  endif()
endforeach()
if(KEL_MAN_OUT)
  add_custom_target(kel_man_pages ALL DEPENDS ${KEL_MAN_OUT})
  install(FILES ${KEL_MAN_OUT} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Check: an installation into a temporary prefix holds what it should, and a
# small project finds the library through find_package and pkg-config.
add_test(NAME install_layout
         COMMAND bash ${KEL_PACKAGING_DIR}/check_install.sh ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_LIBDIR}
                 $<IF:$<TARGET_EXISTS:brenlo>,app,library> ${CMAKE_GENERATOR} ${CMAKE_C_COMPILER}
                 ${CMAKE_INSTALL_PREFIX})
set_tests_properties(install_layout PROPERTIES LABELS install SKIP_RETURN_CODE 77 TIMEOUT 180)
if(KEL_SANITIZE)
  # The library carries the sanitizer runtimes' references: its users link them too.
  set_tests_properties(install_layout PROPERTIES
                       ENVIRONMENT "KEL_CONSUMER_FLAGS=-fsanitize=address,undefined")
endif()
