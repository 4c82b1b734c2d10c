# Configures SOURCE_DIR afresh in BINARY_DIR as if MPI were not installed
# (CMake told not to look for it), builds the program, and checks that
# --wall says in one line that this build has no MPI, with status 64,
# while the program is otherwise the same.
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
    -DSTEREOTEST_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build without MPI does not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j 4 --target stereotest
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build without MPI does not build")
endif()
execute_process(COMMAND ${BINARY_DIR}/stereotest --wall --check
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(want "stereotest: --wall: this build has no MPI (it was built without libopenmpi-dev).\nTry 'stereotest --help'.\n")
if(NOT status EQUAL 64 OR NOT out STREQUAL "" OR NOT err STREQUAL want)
  message(FATAL_ERROR "--wall without MPI: status ${status}, stdout '${out}', stderr '${err}'; "
    "wanted status 64 and '${want}'")
endif()
execute_process(COMMAND ${BINARY_DIR}/stereotest --help
  RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "--wall")
  message(FATAL_ERROR "--help without MPI: status ${status}")
endif()
file(REMOVE_RECURSE ${BINARY_DIR})
