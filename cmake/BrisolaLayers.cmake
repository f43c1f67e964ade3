# The layers are kept by the build, not by discipline. Sources keep writing
# #include "platform/framework/CString.h", but no target has the source tree
# on its include path: each library exposes only its own folder, through a
# tree of its own under build/include/<target>/ that holds one link to that
# folder. A target sees a folder's headers only when it links (or is given)
# that library, so an include across an arrow the build does not draw fails
# with "No such file or directory".

# brisola_layer(TARGET FOLDER): TARGET's folder FOLDER (relative to the
# project) becomes visible to TARGET and to whatever links it.
function(brisola_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  set_property(TARGET ${target} PROPERTY BRISOLA_LAYER_ROOT ${root})
endfunction()

# brisola_layer_headers(TARGET LAYER...): TARGET sees the headers of each
# LAYER without linking it (the audio module implements interfaces the
# executable declares, but links nothing of the executable).
function(brisola_layer_headers target)
  foreach(layer ${ARGN})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${layer},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

# brisola_layer_probe(NAME TARGET HEADER [ALLOWED]): a test that compiles one
# line, #include "HEADER", with exactly the include path TARGET's own sources
# get. Without ALLOWED it passes only when the compiler cannot find the
# header; with ALLOWED only when it compiles (the control that the probe
# itself works).
function(brisola_layer_probe name target header)
  cmake_parse_arguments(P "ALLOWED" "" "" ${ARGN})
  set(source ${PROJECT_BINARY_DIR}/layer_probes/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  string(REPLACE "." "_" probe layer_probe_${name})
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  target_include_directories(${probe} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_link_libraries(${probe} PRIVATE $<TARGET_PROPERTY:${target},LINK_LIBRARIES>)
  add_test(NAME layer_probe.${name}
    COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${probe})
  if(P_ALLOWED)
    set_tests_properties(layer_probe.${name} PROPERTIES LABELS layers RESOURCE_LOCK layer_probe)
  else()
    get_filename_component(file ${header} NAME)
    set_tests_properties(layer_probe.${name} PROPERTIES LABELS layers RESOURCE_LOCK layer_probe
      PASS_REGULAR_EXPRESSION "${file}: No such file or directory")
  endif()
endfunction()

# brisola_layer_files(TARGET FOLDER): like brisola_layer, for a folder whose
# subfolders are layers of their own: only the headers directly in FOLDER
# become visible.
function(brisola_layer_files target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/${folder} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  foreach(header ${headers})
    if(NOT EXISTS ${root}/${folder}/${header})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
