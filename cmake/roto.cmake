# How our libraries are declared. Each folder's library shows other targets its face only: the
# headers listed as FACE are linked into a folder of the build tree that is the library's public
# include path, so an internal header (`*_int.h` and the like) cannot be included from another
# folder. The library's own sources and its tests see the whole folder.
#
#   roto_library(<name> FACE <headers...> SOURCES <sources...>
#                [LINKS <libraries of ours and others, public>] [PRIVATE <libraries>])
#   roto_internals(<target> <library>): lets a test of <library> include its internal headers.
#   roto_check_layers(): at the end of the configure step, fails if our libraries link in a cycle,
#   or if one of ROTO_BELOW_PANELS links the panels or the display (even through another).
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# The libraries that programs and modules without a display link: none of them may reach the
# panel toolkit or the display.
set(ROTO_BELOW_PANELS msg multipath libsys frameopts raster document frames matte render)

function(roto_library name)
  cmake_parse_arguments(A "" "" "FACE;SOURCES;LINKS;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set(face ${PROJECT_BINARY_DIR}/faces/${name})
  file(REMOVE_RECURSE ${face})
  file(MAKE_DIRECTORY ${face})
  foreach(h IN LISTS A_FACE)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${h} ${face}/${h} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC ${face} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINKS} PRIVATE ${A_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY ROTO_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY ROTO_LINKS_${name} ${A_LINKS} ${A_PRIVATE})
endfunction()

function(roto_internals target library)
  get_target_property(dir ${library} SOURCE_DIR)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

function(roto_check_layers)
  get_property(libs GLOBAL PROPERTY ROTO_LIBRARIES)
  foreach(lib IN LISTS libs)
    get_property(links GLOBAL PROPERTY ROTO_LINKS_${lib})
    set(L_${lib} "")
    foreach(l IN LISTS links)
      if(l IN_LIST libs)
        list(APPEND L_${lib} ${l})
      endif()
    endforeach()
  endforeach()
  roto_find_cycle(cycle "${libs}" L_)
  if(cycle)
    message(FATAL_ERROR "Our libraries link in a cycle (${cycle}): every library links only "
                        "libraries below it (ARCHITECTURE.md).")
  endif()
  # Below generation nothing reaches the panels or the windows (ARCHITECTURE.md).
  roto_find_forbidden(chain "${libs}" L_ "${ROTO_BELOW_PANELS}" "panel;display")
  if(chain)
    message(FATAL_ERROR "A library below the panels links them (${chain}): the document, the "
                        "frame files and the renderer know no window (ARCHITECTURE.md).")
  endif()
endfunction()
