# What `cmake --install` puts where (GNUInstallDirs), the CMake package and pkg-config files
# that let other projects use the library (vorlex::vorlex, pkg-config vorlex), and what cpack makes of it: the .deb packages
# laid out as Debian lays out a library's, and one .tar.gz of everything.
#
# Each file belongs to one component, and each component becomes one .deb:
#   programs     vorlex          the programs, the module, manual pages, the configuration
#   library      libvorlex1      the shared library (a shared build only)
#   development  libvorlex-dev   headers, the .so link, the archives, CMake and pkg-config files
include(CMakePackageConfigHelpers)

set(VORLEX_MAINTAINER "The vorlex developers <vorlex@example.org>" CACHE STRING
  "Maintainer of the .deb packages, with an e-mail address")
set(library_package libvorlex${PROJECT_VERSION_MAJOR})
set(packages vorlex libvorlex-dev)
if(BUILD_SHARED_LIBS)
  list(APPEND packages ${library_package})
endif()

# Programs, and the module where modhost looks for it. A module file is also a program, so it
# keeps its execute permission even where the platform's default drops it from shared objects.
install(TARGETS vorlex inifile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
if(TARGET modhost)
  install(TARGETS modhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()
# A Windows DLL is a runtime file of its own; there the module folder takes it as such. Each
# kind of file takes the permissions that follow it, so both name them.
set(module_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
install(TARGETS tamvik
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vorlex/modules PERMISSIONS ${module_permissions}
    COMPONENT programs
  RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/vorlex/modules PERMISSIONS ${module_permissions}
    COMPONENT programs)

# Shell completions, each file named after the command it completes, in the folders where
# bash-completion and zsh look for them. Add each new file to its list.
set(bash_completions
  # ${PROJECT_SOURCE_DIR}/completions/bash/vorlex
  ${PROJECT_SOURCE_DIR}/completions/bash/inifile
)
set(zsh_completions
  # ${PROJECT_SOURCE_DIR}/completions/zsh/_vorlex
  ${PROJECT_SOURCE_DIR}/completions/zsh/_inifile
)
if(bash_completions)
  install(FILES ${bash_completions}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT programs)
endif()
if(zsh_completions)
  install(FILES ${zsh_completions}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT programs)
endif()

# Manual pages, with the folders this build installs to filled in, and the Debian changelog of
# each package, all compressed as Debian keeps them: gzip -9n, with no name or time inside, so
# that the same sources give the same bytes.
find_program(VORLEX_GZIP gzip REQUIRED)
set(compressed)
foreach(page vorlex/vorlex.1 inifile/inifile.1 modhost/modhost.1)
  get_filename_component(name ${page} NAME)
  configure_file(${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${name} @ONLY)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/man/${name})
  install(FILES ${PROJECT_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT programs)
endforeach()
# The changelog's latest entry names the version that project() gives.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^vorlex \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog.in begins '${changelog_head}', not version "
    "${PROJECT_VERSION}: give the release an entry")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog
  @ONLY)
list(APPEND compressed ${PROJECT_BINARY_DIR}/debian/changelog)
set(compressed_outputs)
foreach(file IN LISTS compressed)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${VORLEX_GZIP} -9nkf ${file}
    DEPENDS ${file}
    VERBATIM)
  list(APPEND compressed_outputs ${file}.gz)
endforeach()
add_custom_target(vorlex_compressed_docs ALL DEPENDS ${compressed_outputs})

# The copyright file of each package, in Debian's machine-readable form, from LICENSE: its
# notice, and its text as the license's paragraphs.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c)' line followed by the license's text")
endif()
set(copyright_notice ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright
  @ONLY)

# Every package's documentation folder holds its copyright and changelog; vorlex's also the
# README with the pages of docs/, the changelog of the project and the example distribution with its list file and
# configuration.
foreach(package IN LISTS packages)
  if(package STREQUAL "vorlex")
    set(component programs)
  elseif(package STREQUAL "libvorlex-dev")
    set(component development)
  else()
    set(component library)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
# The pages the README links to, beside it.
file(GLOB doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT programs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/dist DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/dist.lst ${PROJECT_SOURCE_DIR}/examples/vorlex.cfg
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT programs)

# The configuration of the installed vorlex: the system folder it reads, which for a /usr
# prefix lies outside the prefix (/etc/vorlex).
if(VORLEX_CONFIG_DIR STREQUAL "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}/vorlex")
  set(config_destination ${CMAKE_INSTALL_SYSCONFDIR}/vorlex)
else()
  set(config_destination ${VORLEX_CONFIG_DIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/vorlex.cfg DESTINATION ${config_destination}
  COMPONENT programs)

# The library: vorlex::vorlex with its headers under include/vorlex. A shared one is the
# library package's, with its unversioned link for the linker in the development package; a
# static one, and the platform layer's archive that it needs at link time, are development
# files.
set(library_targets vorlex_support vorlex_platform)
if(TARGET vorlex_support_static)
  list(APPEND library_targets vorlex_support_static)
endif()
install(TARGETS ${library_targets} EXPORT vorlexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/support/include/vorlex
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/support/generated/vorlex/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorlex COMPONENT development)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vorlex)
install(EXPORT vorlexTargets NAMESPACE vorlex:: DESTINATION ${package_dir}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vorlexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vorlexConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorlexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vorlexConfig.cmake
  ${PROJECT_BINARY_DIR}/vorlexConfigVersion.cmake DESTINATION ${package_dir}
  COMPONENT development)

# pkg-config: vorlex.pc, and vorlex-support.pc, its older name, with the same content. The
# prefix is found from the file's own folder, so that an installed tree works wherever it is
# moved or staged; paths under the prefix follow it. A shared library holds the platform layer;
# a static one needs its archive named, and `pkg-config --static` names it for a static link
# beside a shared library.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${pc_dir})
  set(pc_prefix ${CMAKE_INSTALL_PREFIX})
else()
  # The way up from PREFIX/LIBDIR/pkgconfig to PREFIX: one ".." per folder of the path.
  file(RELATIVE_PATH pc_up /${pc_dir} /)
  string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
  set(pc_prefix "\${pcfiledir}/${pc_up}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${kind}})
    set(pc_${kind} ${CMAKE_INSTALL_${kind}})
  else()
    set(pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
if(BUILD_SHARED_LIBS)
  set(pc_cflags " -DVORLEX_SHARED")
  set(pc_libs "")
  set(pc_libs_private "Libs.private: -lvorlex-platform")
else()
  set(pc_cflags "")
  set(pc_libs " -lvorlex-platform")
  set(pc_libs_private "")
endif()
foreach(pc_name vorlex vorlex-support)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vorlex.pc.in ${PROJECT_BINARY_DIR}/${pc_name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc_name}.pc DESTINATION ${pc_dir} COMPONENT development)
endforeach()

# Packages. Both kinds install with DESTDIR, so that the configuration in the system folder
# lands in them too; the .deb declares it a conffile, which an upgrade does not overwrite.
set(CPACK_PACKAGE_NAME vorlex)
set(CPACK_PACKAGE_VENDOR "the vorlex developers")
set(CPACK_PACKAGE_CONTACT "${VORLEX_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

# One .deb per component, each named and described as Debian would; the .tar.gz holds all.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME vorlex)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
# Each description's first line is the package's summary.
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "distribution archives through external archivers, and INI profile editing
vorlex builds a distribution archive with Zip, Arj, Rar or Lha from a list
file, using command templates from its configuration. inifile reads and edits
keys of INI-style profiles. modhost runs BBS modules such as the bundled
tamvik.")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "zip")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS "arj, jlha-utils, unzip")
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "${VORLEX_CONFIG_DIR}/vorlex.cfg\n")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvorlex-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "INI profile and path routines for C++ - development files
The vorlex library: vorlex::Profile, which reads a whole INI-style profile
once, typed, with its problems, and edits it; IniFile, the classic class that
reads and rewrites profiles safely line by line; and path, file and string
routines. This package holds the headers, the static library, the CMake
package (vorlex::vorlex) and the pkg-config file (vorlex).")

if(BUILD_SHARED_LIBS)
  list(APPEND CPACK_COMPONENTS_ALL library)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${library_package})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "INI profile and path routines for C++ - shared library
The vorlex library: vorlex::Profile, which reads a whole INI-style profile
once, typed, with its problems, and edits it; IniFile, the classic class that
reads and rewrites profiles safely line by line; and path, file and string
routines. This package holds the shared library.")
  # Its shlibs file tells dpkg-shlibdeps which package gives libvorlex.so.1 from which
  # version on; the programs linked with it here depend on it through the same rule.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # dpkg runs ldconfig once after installing or removing libraries, on this trigger. (cpack
  # calls ldconfig from scripts of its own as well.)
  file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${library_package} (>= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${library_package} (= ${PROJECT_VERSION})")
  # The programs' own library is not installed where dpkg-shlibdeps looks; it is found here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/support)
endif()
# Each package depends on the system's libraries that its programs and libraries need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
