# brontle-update-manifest: the publisher's tool that makes a key pair and signed update manifests
# (scripts/make-update-manifest.sh builds and runs it). test_update runs it end to end.
add_executable(brontle-update-manifest ${CMAKE_SOURCE_DIR}/scripts/update-manifest/UpdateManifestTool.cpp)
target_link_libraries(brontle-update-manifest PRIVATE brontle_update)
if(TARGET test_update)
  add_dependencies(test_update brontle-update-manifest)
endif()
