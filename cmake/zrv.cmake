# Helpers shared by the build files: one library per source folder.

# zrv_layer(<name> <dir> DEPS <targets...>)
# Builds zrv_<name> from <dir>/*.cpp, leaving out views (*_view.cpp) and the
# web-process half (webext_*.cpp); the views go into zrv_<name>_views, which
# links gtkmm. A folder without sources gives an interface library, so later
# work only has to drop files in.
#
# A layer sees its own headers and those of its DEPS (and theirs), nothing
# above it: its include root ${ZRV_INCLUDE_ROOT}/<name> holds a link to <dir>
# only, so "core/x.h" resolves for every layer over core and an upward include
# fails to compile. Headers generated at configure time go to
# ${ZRV_GENERATED_ROOT}/<name>/<dir>/ and are seen the same way.
set(ZRV_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/layers)
set(ZRV_GENERATED_ROOT ${PROJECT_BINARY_DIR}/generated)

function(zrv_layer name dir)
  cmake_parse_arguments(L "" "" "DEPS;VIEW_DEPS" ${ARGN})
  set(root ${ZRV_INCLUDE_ROOT}/${name})
  get_filename_component(parent ${root}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${dir} ${root}/${dir} SYMBOLIC)
  set(roots ${root})
  if(IS_DIRECTORY ${ZRV_GENERATED_ROOT}/${name})
    list(APPEND roots ${ZRV_GENERATED_ROOT}/${name})
  endif()
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(logic "")
  set(views "")
  foreach(f IN LISTS all)
    get_filename_component(n ${f} NAME)
    if(n MATCHES "_view\\.cpp$")
      list(APPEND views ${f})
    elseif(NOT n MATCHES "^webext_" AND NOT n STREQUAL "main.cpp")
      list(APPEND logic ${f})
    endif()
  endforeach()
  if(logic)
    add_library(zrv_${name} STATIC ${logic})
    target_include_directories(zrv_${name} PUBLIC ${roots})
    target_compile_options(zrv_${name} PRIVATE ${ZRV_WARNINGS})
    target_link_libraries(zrv_${name} PUBLIC ${L_DEPS})
  else()
    add_library(zrv_${name} INTERFACE)
    target_include_directories(zrv_${name} INTERFACE ${roots})
    target_link_libraries(zrv_${name} INTERFACE ${L_DEPS})
  endif()
  if(views)
    add_library(zrv_${name}_views STATIC ${views})
    target_compile_options(zrv_${name}_views PRIVATE ${ZRV_WARNINGS})
    target_link_libraries(zrv_${name}_views PUBLIC zrv_${name} PkgConfig::GTKMM ${L_VIEW_DEPS})
  else()
    add_library(zrv_${name}_views INTERFACE)
    target_link_libraries(zrv_${name}_views INTERFACE zrv_${name} PkgConfig::GTKMM ${L_VIEW_DEPS})
  endif()
endfunction()
