# Cairo is linked into the matte benchmark only, as the yardstick for the frame matte. Without
# Cairo (tools/setup.sh installs libcairo2-dev) that one benchmark is left out of the build.
if(TARGET bench_matte)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(ROTO_CAIRO QUIET IMPORTED_TARGET cairo)
  endif()
  if(ROTO_CAIRO_FOUND)
    target_link_libraries(bench_matte PRIVATE PkgConfig::ROTO_CAIRO)
  else()
    message(STATUS "cairo not found: bench_matte is not built")
    set_target_properties(bench_matte PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endif()
