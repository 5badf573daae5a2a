# The AT-SPI automation backend: a module of its own, loaded only when a command looks for a window to
# press a button in, so that no program loads the desktop libraries at its start. Built only when libatspi
# is found. The loader looks for it at PATCHWELL_MODULE_PATH from the program's folder.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(ATSPI QUIET IMPORTED_TARGET atspi-2 gobject-2.0)
endif()
target_compile_definitions(patchwell_platform PRIVATE PATCHWELL_MODULE_PATH="${PATCHWELL_MODULE_PATH}")
if(ATSPI_FOUND)
    add_library(patchwell-automation-atspi MODULE "${CMAKE_CURRENT_SOURCE_DIR}/automation_atspi.cpp")
    patchwell_warnings(patchwell-automation-atspi)
    target_include_directories(patchwell-automation-atspi PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(patchwell-automation-atspi PRIVATE PkgConfig::ATSPI)
    install(TARGETS patchwell-automation-atspi LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT patchwell)
    message(STATUS "AT-SPI automation backend: on (a module)")
else()
    message(STATUS "AT-SPI automation backend: off (libatspi2.0-dev not found)")
endif()

# A program of the build tree that may press buttons: the backend is built first and linked where the
# program looks for it.
function(patchwell_loads_automation_backend program)
    if(TARGET patchwell-automation-atspi)
        add_dependencies(${program} patchwell-automation-atspi)
        set(folder "$<TARGET_FILE_DIR:${program}>/${PATCHWELL_MODULE_PATH}")
        add_custom_command(TARGET ${program} POST_BUILD
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
            COMMAND "${CMAKE_COMMAND}" -E create_symlink "$<TARGET_FILE:patchwell-automation-atspi>"
                    "${folder}/$<TARGET_FILE_NAME:patchwell-automation-atspi>")
    endif()
endfunction()
