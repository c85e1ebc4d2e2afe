# Version information (from the project's one version number) and the application manifest.

# Links the application manifest (resources/mailvane.manifest) into an executable.
function(mailvane_manifest target)
  set(MANIFEST_FILE ${CMAKE_SOURCE_DIR}/resources/mailvane.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/manifest.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${MANIFEST_FILE})
endfunction()

# Gives a binary its version information and, when it is an executable, the manifest.
#   mailvane_version_info(TARGET FILE-NAME LANGUAGE-ID DESCRIPTION)
# LANGUAGE-ID is four hex digits (0409 English, 0407 German, 040C French).
function(mailvane_version_info target file language description)
  get_target_property(type ${target} TYPE)
  set(VERSION_FILE "${file}")
  get_filename_component(VERSION_INTERNAL_NAME "${file}" NAME_WE)
  set(VERSION_LANGUAGE_HEX "${language}")
  set(VERSION_DESCRIPTION "${description}")
  if(type STREQUAL "EXECUTABLE")
    set(VERSION_FILE_TYPE VFT_APP)
    mailvane_manifest(${target})
  else()
    set(VERSION_FILE_TYPE VFT_DLL)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${VERSION_INTERNAL_NAME}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version_info.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
