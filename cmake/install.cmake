# What `cmake --install` puts where (GNUInstallDirs), the CMake package and pkg-config file
# that let other projects use vorlex::support, and the .deb and .tar.gz that cpack makes.
include(CMakePackageConfigHelpers)

# Programs, and the module where modhost looks for it. A module file is also a program, so it
# keeps its execute permission even where the platform's default drops it from shared objects.
install(TARGETS vorlex inifile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET modhost)
  install(TARGETS modhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# A Windows DLL is a runtime file of its own; there the module folder takes it as such. Each
# kind of file takes the permissions that follow it, so both name them.
set(module_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
install(TARGETS tamvik
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vorlex/modules PERMISSIONS ${module_permissions}
  RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/vorlex/modules PERMISSIONS ${module_permissions})

# Manual pages, with the folders this build installs to filled in.
foreach(page vorlex/vorlex.1 inifile/inifile.1 modhost/modhost.1)
  get_filename_component(name ${page} NAME)
  configure_file(${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${name} @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${name} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# inifile's shell completions, where bash-completion and zsh look for them: zsh's own folder
# for the system's packages under /usr, its site folder under any other prefix.
if(NOT WIN32)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(zsh_completion_default ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  else()
    set(zsh_completion_default ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  endif()
  set(VORLEX_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    CACHE STRING "Where bash-completion finds inifile's completion")
  set(VORLEX_ZSH_COMPLETION_DIR ${zsh_completion_default}
    CACHE STRING "Where zsh finds inifile's completion")
  install(FILES ${PROJECT_SOURCE_DIR}/inifile/completion/inifile.bash
    DESTINATION ${VORLEX_BASH_COMPLETION_DIR} RENAME inifile)
  install(FILES ${PROJECT_SOURCE_DIR}/inifile/completion/_inifile
    DESTINATION ${VORLEX_ZSH_COMPLETION_DIR})
endif()

# The configuration of the installed vorlex: the system folder it reads, which for a /usr
# prefix lies outside the prefix (/etc/vorlex).
if(VORLEX_CONFIG_DIR STREQUAL "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}/vorlex")
  set(config_destination ${CMAKE_INSTALL_SYSCONFDIR}/vorlex)
else()
  set(config_destination ${VORLEX_CONFIG_DIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/vorlex.cfg DESTINATION ${config_destination})

# Documentation and the example distribution with its list file and configuration.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/dist DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/examples/dist.lst ${PROJECT_SOURCE_DIR}/examples/vorlex.cfg
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The library: vorlex::support with its headers under include/vorlex; the platform layer goes
# along only as the second library file that a static vorlex-support needs at link time.
install(TARGETS vorlex_support vorlex_platform EXPORT vorlexTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/support/include/vorlex
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_BINARY_DIR}/support/generated/vorlex/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorlex)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vorlex)
install(EXPORT vorlexTargets NAMESPACE vorlex:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vorlexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vorlexConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorlexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vorlexConfig.cmake
  ${PROJECT_BINARY_DIR}/vorlexConfigVersion.cmake DESTINATION ${package_dir})

# pkg-config: paths relative to the prefix where they lie under it, so that a staged copy
# can be used with PKG_CONFIG_SYSROOT_DIR or a moved one with --define-prefix.
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${kind}})
    set(pc_${kind} ${CMAKE_INSTALL_${kind}})
  else()
    set(pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vorlex-support.pc.in
  ${PROJECT_BINARY_DIR}/vorlex-support.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorlex-support.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Packages. Both install with DESTDIR, so that the configuration in the system folder lands in
# the package too; the .deb declares it a conffile, which an upgrade does not overwrite.
set(CPACK_PACKAGE_NAME vorlex)
set(CPACK_PACKAGE_VENDOR "the vorlex developers")
set(CPACK_PACKAGE_CONTACT "the vorlex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "distribution archives through external archivers, and an INI profile library")
set(CPACK_PACKAGE_DESCRIPTION
  "vorlex builds a distribution archive with Zip, Arj, Rar or Lha from a list file,
using command templates from its configuration. inifile reads and edits keys of
INI-style profiles; the static library vorlex-support (IniFile and path and string
routines) is included with its headers, CMake package and pkg-config file. modhost
runs BBS modules such as the bundled tamvik.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "arj, jlha-utils, unzip")
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "${VORLEX_CONFIG_DIR}/vorlex.cfg\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
include(CPack)
