# Lays out the application folder in <build>/share/brontle-reader: a copy of data/, every folder
# under data/styles zipped into Styles/<Name>.srs (the style archives), the tour's pages and
# pictures zipped into Database/Tutorial.dat, and the help pages compiled with Qt Help into
# Docs/BrontleReader.qch with its collection Docs/BrontleReader.qhc.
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

# The tour: data/Tutorial holds one HTML text and one PNG picture per page, packed flat.
file(GLOB tutorial_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/Tutorial/*)
if(tutorial_files)
  set(tutorial ${BRONTLE_APP_DIR}/Database/Tutorial.dat)
  add_custom_command(OUTPUT ${tutorial}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRONTLE_APP_DIR}/Database
    COMMAND ${CMAKE_COMMAND} -E rm -f ${tutorial}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${tutorial} --format=zip -- .
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/data/Tutorial
    DEPENDS ${tutorial_files}
    COMMENT "Packing the introduction tour")
  list(APPEND outputs ${tutorial})
endif()

# The help: qhelpgenerator writes the .qch beside the project files, so it runs over a copy in
# the build tree (where the command list of `brontle help` goes into its page) and the two
# results are copied into Docs/.
find_program(BRONTLE_QHELPGENERATOR qhelpgenerator
  HINTS /usr/lib/qt6/libexec /usr/lib/x86_64-linux-gnu/qt6/libexec /usr/lib/qt6/bin)
file(GLOB help_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/Docs/*)
if(BRONTLE_QHELPGENERATOR AND help_files)
  set(help_stage ${CMAKE_BINARY_DIR}/help)
  set(help_qch ${BRONTLE_APP_DIR}/Docs/BrontleReader.qch)
  set(help_qhc ${BRONTLE_APP_DIR}/Docs/BrontleReader.qhc)
  file(MAKE_DIRECTORY ${help_stage})
  add_custom_command(OUTPUT ${help_qch} ${help_qhc}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/Docs ${help_stage}
    COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:brontle> -DPAGE=${help_stage}/command-line.html
            -P ${CMAKE_SOURCE_DIR}/cmake/HelpCommandList.cmake
    COMMAND ${BRONTLE_QHELPGENERATOR} -s BrontleReader.qhcp -o BrontleReader.qhc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRONTLE_APP_DIR}/Docs
    COMMAND ${CMAKE_COMMAND} -E copy BrontleReader.qch BrontleReader.qhc ${BRONTLE_APP_DIR}/Docs
    WORKING_DIRECTORY ${help_stage}
    DEPENDS ${help_files} brontle ${CMAKE_SOURCE_DIR}/cmake/HelpCommandList.cmake
    COMMENT "Compiling the help")
  # A target of its own: the command list needs the `brontle` program, which needs the rest of
  # the application folder.
  add_custom_target(brontle_help ALL DEPENDS ${help_qch} ${help_qhc})
elseif(BRONTLE_BUILD_GUI)
  message(FATAL_ERROR "qhelpgenerator (Debian: qt6-documentation-tools) is needed for the help")
endif()

# Everything else of data/ is copied as it is; the sources of the archives above are not.
set(stamp ${CMAKE_BINARY_DIR}/appdata.stamp)
file(GLOB data_entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
set(copy_commands)
foreach(entry ${data_entries})
  get_filename_component(name ${entry} NAME)
  if(name STREQUAL "Docs" OR name STREQUAL "Tutorial")
    continue()
  endif()
  if(IS_DIRECTORY ${entry})
    list(APPEND copy_commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${entry} ${BRONTLE_APP_DIR}/${name})
  else()
    list(APPEND copy_commands COMMAND ${CMAKE_COMMAND} -E copy ${entry} ${BRONTLE_APP_DIR}/${name})
  endif()
endforeach()
add_custom_command(OUTPUT ${stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BRONTLE_APP_DIR}
  ${copy_commands}
  COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
  DEPENDS ${data_files}
  COMMENT "Copying the application folder")
add_custom_target(brontle_appdata ALL DEPENDS ${stamp} ${outputs})
