# Helpers shared by every folder of the project.

# Warnings as errors on our own code (never on generated code).
# GCC 12 reports false -Wrestrict overlaps inside std::string concatenation at -O2 and above
# (a known compiler fault), so that one warning is off there.
function(patchwell_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()

# One GoogleTest executable per test folder: every *_test.cpp in the folder.
#   patchwell_test_folder(NAME xml_tests LIBS qxxml_objects ...)
function(patchwell_test_folder)
    cmake_parse_arguments(ARG "" "NAME" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    if(NOT sources)
        return()
    endif()
    file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_helpers.cpp")
    add_executable(${ARG_NAME} ${sources} ${helpers})
    patchwell_warnings(${ARG_NAME})
    target_include_directories(${ARG_NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${ARG_NAME} PRIVATE
        PATCHWELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        PATCHWELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
