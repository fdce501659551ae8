# Tests of the reader program that need more than test_app's own sources: the weblog editor's
# round trip against the shared WordPress peer, whose starter lives with the weblog tests.
if(TARGET test_app)
  target_sources(test_app PRIVATE ${CMAKE_SOURCE_DIR}/tests/weblog/wordpress/WordPressPeer.cpp)
endif()
