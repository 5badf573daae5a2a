# The installed layout (any prefix, DESTDIR-staged trees too):
#   <prefix>/bin/                        the programs
#   <prefix>/lib/libQXXML.so*            the XML document library
#   <prefix>/lib/libpatchwell-automation-atspi.so   the automation backend, loaded when a button is pressed
#   <prefix>/share/norvane-patchwell/    the machine profile
#   <prefix>/share/norvane-patchwell/Resource/   the language files and help pages, which
#                                        patchwell-firstrun copies into the product folder
# The product folder, the registry store and the runtime folder are made on the machine by
# patchwell-firstrun, not by the installation.
include(GNUInstallDirs)

set(patchwell_share_dir "${CMAKE_INSTALL_DATADIR}/norvane-patchwell")

install(TARGETS QXXML LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" NAMELINK_SKIP COMPONENT patchwell)

# Programs that load libQXXML.so find it through $ORIGIN/../lib, so a staged tree runs where it lies; the
# others carry the engine and the XML code in themselves.
foreach(program IN ITEMS patchwell pwreg tavdebug patchwell-demo-service patchwell-firstrun TAVBackGround
                         TavClientApp TAVNotifier TAVHelp)
    if(TARGET ${program})
        get_target_property(program_libraries ${program} LINK_LIBRARIES)
        if("QXXML" IN_LIST program_libraries)
            set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
        endif()
    endif()
endforeach()

install(FILES "${PROJECT_SOURCE_DIR}/resources/machine-profile.reg" DESTINATION "${patchwell_share_dir}" COMPONENT patchwell)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/" DESTINATION "${patchwell_share_dir}" COMPONENT patchwell
    FILES_MATCHING PATTERN "*.dat" PATTERN "*.htm" PATTERN "*.html" PATTERN "*.bmp" PATTERN "*.png"
    PATTERN "*.css" PATTERN "*.js" PATTERN "language" EXCLUDE PATTERN "help" EXCLUDE)
# The help pages sit beside the language files.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/help/" DESTINATION "${patchwell_share_dir}/Resource"
    COMPONENT patchwell FILES_MATCHING PATTERN "*.htm")
get_property(patchwell_language_files GLOBAL PROPERTY PATCHWELL_LANGUAGE_FILES)
install(FILES ${patchwell_language_files} DESTINATION "${patchwell_share_dir}/Resource" COMPONENT patchwell)
