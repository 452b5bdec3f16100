# The resources every Windows executable carries: a VERSIONINFO that
# Explorer's Properties and installers read, and a manifest.
#
#   weather_add_windows_resources(TARGET DESCRIPTION "..." [GUI] [ICON file.ico])
#
# The version is project(VERSION); the product name and the publisher are
# WEATHER_PRODUCT_NAME and WEATHER_PUBLISHER (the root CMakeLists.txt), the
# original file name the target's own. Every manifest declares Windows 10/11,
# long paths and UTF-8 as the process code page, so that argv, the narrow
# file functions and the console speak UTF-8 (Windows 10 1903 and later).
# GUI makes a GUI executable (no console window) whose manifest also asks
# for the common controls 6; ICON becomes the icon the shell shows for the
# file. Elsewhere than on Windows the function does nothing.
set(WEATHER_WINDOWS_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/windows)

function(weather_add_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "DESCRIPTION;ICON" "" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "weather_add_windows_resources(${target}): DESCRIPTION is required")
  endif()

  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(WEATHER_RC_ORIGINAL_NAME "${output_name}.exe")
  set(WEATHER_RC_INTERNAL_NAME "${output_name}")
  set(WEATHER_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(WEATHER_RC_VERSION "${PROJECT_VERSION}")
  set(tweak "${PROJECT_VERSION_TWEAK}")
  if(tweak STREQUAL "")
    set(tweak 0)
  endif()
  set(WEATHER_RC_VERSION_WORDS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}")
  set(WEATHER_RC_VERSION_DOTTED
      "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${tweak}")

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.resources)
  set(WEATHER_RC_MANIFEST ${dir}/${output_name}.exe.manifest)
  set(WEATHER_RC_DEPENDENCIES "")
  if(ARG_GUI)
    file(READ ${WEATHER_WINDOWS_TEMPLATES}/common-controls.xml WEATHER_RC_DEPENDENCIES)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  set(WEATHER_RC_ICON "")
  set(depends ${WEATHER_RC_MANIFEST})
  if(ARG_ICON)
    get_filename_component(icon "${ARG_ICON}" ABSOLUTE)
    set(WEATHER_RC_ICON "IDI_ICON1 ICON \"${icon}\"")
    list(APPEND depends ${icon})
  endif()

  configure_file(${WEATHER_WINDOWS_TEMPLATES}/executable.manifest.in ${WEATHER_RC_MANIFEST} @ONLY)
  configure_file(${WEATHER_WINDOWS_TEMPLATES}/executable.rc.in ${dir}/${target}.rc @ONLY)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()
