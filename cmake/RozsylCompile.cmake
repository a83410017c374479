# Warnings and sanitizers shared by every target of the project.
add_library(rozsyl_options INTERFACE)
target_compile_options(rozsyl_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  $<$<BOOL:${ROZSYL_WERROR}>:-Werror>)
target_compile_definitions(rozsyl_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

if(ROZSYL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# rozsyl_library(NAME folder-name DEPS ... [PRIVATE_DEPS ...]): one library
# from every source in the calling folder. DEPS are what its headers need
# too; PRIVATE_DEPS only its sources use, and its users do not see them.
function(rozsyl_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC rozsyl_options ${ARG_DEPS})
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()
