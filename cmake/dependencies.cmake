# The third-party libraries, as one target. scripts/packages.txt names the packages that hold them.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED)
pkg_check_modules(KODB_THIRD_PARTY REQUIRED IMPORTED_TARGET
    eigen3 fontconfig freetype2 harfbuzz icu-i18n icu-uc libcrypto lzo2 zlib)

add_library(kodb_dependencies INTERFACE)
# Only OpenMP's queries are called, so its runtime is linked without its compiler flag.
target_link_libraries(kodb_dependencies INTERFACE
    PkgConfig::KODB_THIRD_PARTY Threads::Threads ${OpenMP_CXX_LIBRARIES} ${CMAKE_DL_LIBS})
