# Lays out the application folder in <build>/share/brontle-reader: a copy of data/, and every
# folder under data/styles zipped into Styles/<Name>.srs (the style archives).
set(BRONTLE_APP_DIR ${CMAKE_BINARY_DIR}/share/brontle-reader)
file(GLOB_RECURSE data_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
file(GLOB style_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/styles/*)
set(outputs)
foreach(style_dir ${style_dirs})
  if(IS_DIRECTORY ${style_dir})
    get_filename_component(style ${style_dir} NAME)
    file(GLOB_RECURSE style_files CONFIGURE_DEPENDS ${style_dir}/*)
    set(archive ${BRONTLE_APP_DIR}/Styles/${style}.srs)
    add_custom_command(OUTPUT ${archive}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${BRONTLE_APP_DIR}/Styles
      COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
      COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip -- .
      WORKING_DIRECTORY ${style_dir}
      DEPENDS ${style_files}
      COMMENT "Packing style ${style}")
    list(APPEND outputs ${archive})
  endif()
endforeach()
set(stamp ${CMAKE_BINARY_DIR}/appdata.stamp)
add_custom_command(OUTPUT ${stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BRONTLE_APP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data ${BRONTLE_APP_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
  DEPENDS ${data_files}
  COMMENT "Copying the application folder")
add_custom_target(brontle_appdata ALL DEPENDS ${stamp} ${outputs})
