# Version information and application manifest of the Windows executables. The values come from
# the product metadata sources themselves, so the file properties that Windows shows can never
# drift from what the program reports about itself.
enable_language(RC)

set(_metadata_header "${PROJECT_SOURCE_DIR}/utils/app_metadata.h")
set(_metadata_source "${PROJECT_SOURCE_DIR}/utils/app_metadata.cpp")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${_metadata_header}" "${_metadata_source}")

# The first capture group of the one line of `file` that matches `regex`.
function(_larkvane_metadata_literal out file regex)
  file(STRINGS "${file}" lines REGEX "${regex}" ENCODING UTF-8)
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "Expected one line matching '${regex}' in ${file}, found ${count}")
  endif()
  string(REGEX MATCH "${regex}" matched "${lines}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

_larkvane_metadata_literal(LARKVANE_RC_APP_NAME "${_metadata_header}"
  "std::string_view APP_NAME = \"([^\"\\\\]+)\"")
_larkvane_metadata_literal(LARKVANE_RC_VERSION "${_metadata_header}"
  "std::string_view APP_VERSION = \"([0-9]+\\.[0-9]+\\.[0-9]+)\"")
_larkvane_metadata_literal(_build_number "${_metadata_header}"
  "int BUILD_NUMBER = ([0-9]+)")
_larkvane_metadata_literal(LARKVANE_RC_COMPANY "${_metadata_source}"
  "std::string_view COMPANY_NAME = \"([^\"\\\\]+)\"")
_larkvane_metadata_literal(_copyright_line "${_metadata_source}"
  "std::string_view COPYRIGHT_LINE = \"([^\"\\\\]+)\"")

# full_version: the version, a full stop and the build number; the same four numbers, comma
# separated, fill the fixed part of the version resource.
set(LARKVANE_RC_FULL_VERSION "${LARKVANE_RC_VERSION}.${_build_number}")
string(REPLACE "." "," LARKVANE_RC_VERSION_COMMAS "${LARKVANE_RC_FULL_VERSION}")

# The copyright line ends with the year the program is loaded in; a file can only hold the year
# it was configured in (local time, as the program uses).
string(TIMESTAMP _configure_year "%Y")
string(REPLACE "{company}" "${LARKVANE_RC_COMPANY}" LARKVANE_RC_COPYRIGHT "${_copyright_line}")
string(REPLACE "{year}" "${_configure_year}" LARKVANE_RC_COPYRIGHT "${LARKVANE_RC_COPYRIGHT}")
set(LARKVANE_RC_YEAR "${_configure_year}")

set(LARKVANE_MANIFEST "${PROJECT_SOURCE_DIR}/installer/uninstaller/uninstall.manifest")
set(LARKVANE_RC_ICON "${PROJECT_SOURCE_DIR}/installer/uninstaller/icons/uninstall_icon.ico")
if(MSVC)
  # The MSVC linker writes a manifest of its own; CMake merges a listed .manifest into it, where
  # a second manifest resource would clash.
  set(LARKVANE_RC_MANIFEST "// The manifest is merged by the linker.")
else()
  # 1 is the process's own manifest (CREATEPROCESS_MANIFEST_RESOURCE_ID), 24 is RT_MANIFEST.
  set(LARKVANE_RC_MANIFEST "1 24 \"${LARKVANE_MANIFEST}\"")
endif()

set(LARKVANE_VERSION_RC "${PROJECT_BINARY_DIR}/generated/uninstall.rc")
configure_file("${PROJECT_SOURCE_DIR}/installer/uninstaller/uninstall.rc.in"
  "${LARKVANE_VERSION_RC}" @ONLY)
# Gives `target` the version resource and the manifest.
function(larkvane_add_version_resource target)
  target_sources(${target} PRIVATE "${LARKVANE_VERSION_RC}")
  # The resource compiler does not report the manifest and the icon as dependencies of the script.
  set_source_files_properties("${LARKVANE_VERSION_RC}" TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS "${LARKVANE_MANIFEST};${LARKVANE_RC_ICON}")
  if(MSVC)
    target_sources(${target} PRIVATE "${LARKVANE_MANIFEST}")
  endif()
endfunction()
