# Checks of the build's own files and options (label build), in every tree
# with tests but the musl trees.

# The presets are JSON and cannot read cmake/processors.table.
add_test(NAME presets_match_the_processor_table
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_presets.cmake)
set_tests_properties(presets_match_the_processor_table PROPERTIES LABELS build TIMEOUT 60)

# README.md's tables of boards and boots are made from cmake/processors.table
# and tests/kernel/boots (tools/readme-tables); the check of it must refuse
# a README left behind.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME readme_matches_the_tables COMMAND ${PROJECT_SOURCE_DIR}/tools/readme-tables --check)
  add_test(NAME readme_tables_refuse_a_stale_readme
    COMMAND ${PROJECT_SOURCE_DIR}/tests/readme_tables_refusals.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(readme_matches_the_tables readme_tables_refuse_a_stale_readme PROPERTIES LABELS build TIMEOUT 60)
endif()

# tools/check-release's checks of a release, given a tarball, files, a log
# and a clone they must refuse; it needs the git checkout a release is made
# from, which a source package's build has not.
if(NOT CMAKE_CROSSCOMPILING AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  add_test(NAME release_check_refuses_what_it_must COMMAND ${PROJECT_SOURCE_DIR}/tools/check-release --refusals)
  set_tests_properties(release_check_refuses_what_it_must PROPERTIES LABELS build TIMEOUT 60)
endif()

# The static tree ships rastersnap static, and the same bytes as its twin
# rastersnap-static, the binary the real-kernel boots run (tools/run-tests
# compares it with the gcc tree's, whose boots ran it).
if(RASTERSNAP_STATIC)
  set_target_properties(rastersnap_static PROPERTIES EXCLUDE_FROM_ALL OFF)
  include(${PROJECT_SOURCE_DIR}/cmake/readelf.cmake)
  add_test(NAME static_tree_ships_what_it_boots
    COMMAND ${CMAKE_COMMAND} -DREADELF=${readelf} -DBINARY=$<TARGET_FILE:rastersnap>
      -DSAME_AS=$<TARGET_FILE:rastersnap_static> "-DSAME_AS_NOTE=, the same bytes as rastersnap-static"
      -P ${PROJECT_SOURCE_DIR}/cmake/check_static.cmake)
  set_tests_properties(static_tree_ships_what_it_boots PROPERTIES LABELS build TIMEOUT 60)
endif()

# The configuration's own refusals, each a table of new trees configured on
# this machine: a build directory keeps its toolchain file, a toolchain file
# lacking packages names all of them at once, and a path with a colon is
# refused where it would break the build.
add_test(NAME build_directory_keeps_its_toolchain
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/tree-toolchain-check
    "-DGENERATOR=${CMAKE_GENERATOR}" -P ${PROJECT_SOURCE_DIR}/cmake/check_tree_toolchain.cmake)
set_tests_properties(build_directory_keeps_its_toolchain PROPERTIES LABELS build TIMEOUT 300)
add_test(NAME toolchain_files_name_every_missing_package
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/toolchain-stop-check
    -P ${PROJECT_SOURCE_DIR}/cmake/check_toolchain_stops.cmake)
set_tests_properties(toolchain_files_name_every_missing_package PROPERTIES LABELS build TIMEOUT 120)
add_test(NAME a_path_with_a_colon_is_refused_where_it_breaks_the_build
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/tree-path-check
    -P ${PROJECT_SOURCE_DIR}/cmake/check_tree_path.cmake)
set_tests_properties(a_path_with_a_colon_is_refused_where_it_breaks_the_build PROPERTIES LABELS build TIMEOUT 300)
