# Configures SOURCE_DIR afresh in BINARY_DIR as the README's run command
# does, with GoogleTest hidden so that any use of it outside the tests
# fails, builds everything that command builds and checks that the program
# is there.
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
    -DSTEREOTEST_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the run build does not configure without the test packages")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j 4 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the run build does not build without the test packages")
endif()
if(NOT EXISTS ${BINARY_DIR}/stereotest)
  message(FATAL_ERROR "the run build made no ${BINARY_DIR}/stereotest")
endif()
file(REMOVE_RECURSE ${BINARY_DIR})
