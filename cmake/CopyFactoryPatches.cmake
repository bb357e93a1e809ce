# Copies the factory bank into the program's patches folder, patch by patch,
# only where no file of that name exists: a rebuild never overwrites a sound
# the user has changed, and a factory patch the user deleted comes back.
#
# Run as: cmake -DSOURCE=<bank folder> -DDESTINATION=<patches folder> -P CopyFactoryPatches.cmake
if(NOT SOURCE OR NOT DESTINATION)
  message(FATAL_ERROR "CopyFactoryPatches.cmake needs SOURCE and DESTINATION")
endif()
file(GLOB_RECURSE patches LIST_DIRECTORIES false RELATIVE "${SOURCE}" "${SOURCE}/*.json")
foreach(patch IN LISTS patches)
  set(target "${DESTINATION}/${patch}")
  # A symbolic link counts as a file of that name, even when it leads nowhere.
  if(NOT EXISTS "${target}" AND NOT IS_SYMLINK "${target}")
    get_filename_component(folder "${target}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${SOURCE}/${patch}" "${target}" ONLY_IF_DIFFERENT)
  endif()
endforeach()
