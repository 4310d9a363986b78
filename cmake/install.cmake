# What `cmake --install` lays out: the public headers, the library with its soname, the modules it loads beside
# itself, a CMake package (find_package(KoDb), KoDb::kodb) and a pkg-config file. Every path is relative to the
# prefix, so that an installed copy still works after it has been moved.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KODB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KoDb)

target_include_directories(kodb PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(kodb PROPERTIES EXPORT_NAME kodb)

# The file faults that the tests arm serve no host: their header stays with the tree.
install(DIRECTORY include/kodb TYPE INCLUDE COMPONENT development FILES_MATCHING PATTERN "*.h" PATTERN "*.inc"
    PATTERN "file_faults.h" EXCLUDE)
install(TARGETS kodb EXPORT KoDbTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
# The library looks for its modules beside itself first.
install(TARGETS kodb_language LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
if(TARGET kodb_modeler)
    # One module under both of the names that hosts ask for.
    install(TARGETS kodb_modeler LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
    install(CODE "file(CREATE_LINK modlr17 \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/modlrrgn17 SYMBOLIC)"
        COMPONENT runtime)
endif()

install(EXPORT KoDbTargets NAMESPACE KoDb:: DESTINATION ${KODB_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/package/KoDbConfig.cmake.in ${PROJECT_BINARY_DIR}/KoDbConfig.cmake
    INSTALL_DESTINATION ${KODB_CMAKE_DIR} PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KoDbConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KoDbConfig.cmake ${PROJECT_BINARY_DIR}/KoDbConfigVersion.cmake
    DESTINATION ${KODB_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix from where it lies.
file(RELATIVE_PATH KODB_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KODB_PC_TO_PREFIX "${KODB_PC_TO_PREFIX}")
configure_file(cmake/package/kodb.pc.in ${PROJECT_BINARY_DIR}/kodb.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kodb.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
