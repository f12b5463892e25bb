# The descriptor fuzzer, where the compiler can build it (clang).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_subdirectory(${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()
