# embed_png(NAME FILE): turns FILE into NAME_png / NAME_png_len in a generated
# source, so that the program carries the image inside itself.
set(EMBEDDED_ASSET_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
set(EMBEDDED_ASSET_SOURCES "")

function(embed_png name file)
  set(out_cpp ${EMBEDDED_ASSET_INCLUDE_DIR}/${name}_data.cpp)
  add_custom_command(
    OUTPUT ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DINPUT=${file} -DOUTPUT=${out_cpp}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${name} image"
    VERBATIM)
  set(EMBEDDED_ASSET_SOURCES ${EMBEDDED_ASSET_SOURCES} ${out_cpp} PARENT_SCOPE)
endfunction()
