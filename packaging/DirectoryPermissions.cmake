# Run by CPack between staging the files and packing them: every directory
# of the staged tree becomes 0755. Directories that installation creates on
# the way get the build's umask (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
# is masked by it too), so under umask 077 the package would carry 0700
# directories and, once installed, keep users out of its own directories
# such as /usr/share/doc/velmirsk-weather.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(directories "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    list(APPEND directories "${path}")
  endif()
endforeach()
file(CHMOD ${directories} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
