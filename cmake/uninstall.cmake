# `cmake --build BUILD --target uninstall`: removes every file the last
# `cmake --install` of this build laid down (BUILD/install_manifest.txt,
# with the same DESTDIR if one was given), then the folders that install
# made and the removed files leave empty. A folder that was there before the
# install, or holds anything else, stays.
#
# In: parlix_manifest, parlix_folders_record (cmake/install_folders.cmake).

if(NOT EXISTS "${parlix_manifest}")
  message(FATAL_ERROR "${parlix_manifest} is missing: nothing was installed from this build")
endif()
file(STRINGS "${parlix_manifest}" parlix_files)
set(parlix_failed 0)
foreach(parlix_file IN LISTS parlix_files)
  set(parlix_path "$ENV{DESTDIR}${parlix_file}")
  if(IS_SYMLINK "${parlix_path}" OR EXISTS "${parlix_path}")
    message(STATUS "Removing ${parlix_path}")
    file(REMOVE "${parlix_path}")
    if(IS_SYMLINK "${parlix_path}" OR EXISTS "${parlix_path}")
      message(WARNING "could not remove ${parlix_path}")
      set(parlix_failed 1)
    endif()
  endif()
endforeach()
# The folders the install made (the record install_folders.cmake keeps);
# without a record, the folders of the door's own (those named parlix, and
# those in them). Either way only a folder left empty is removed.
set(parlix_dirs "")
if(parlix_folders_record AND EXISTS "${parlix_folders_record}")
  file(STRINGS "${parlix_folders_record}" parlix_dirs)
else()
  foreach(parlix_file IN LISTS parlix_files)
    get_filename_component(parlix_dir "${parlix_file}" DIRECTORY)
    while(parlix_dir MATCHES "/parlix(/|$)")
      list(APPEND parlix_dirs "${parlix_dir}")
      get_filename_component(parlix_dir "${parlix_dir}" DIRECTORY)
    endwhile()
  endforeach()
endif()
list(REMOVE_DUPLICATES parlix_dirs)
# Deepest first: a longer path is never the parent of a shorter one.
list(SORT parlix_dirs ORDER DESCENDING)
foreach(parlix_dir IN LISTS parlix_dirs)
  set(parlix_path "$ENV{DESTDIR}${parlix_dir}")
  if(IS_DIRECTORY "${parlix_path}" AND NOT IS_SYMLINK "${parlix_path}")
    file(GLOB parlix_left LIST_DIRECTORIES true "${parlix_path}/*" "${parlix_path}/.*")
    if(NOT parlix_left)
      message(STATUS "Removing ${parlix_path}/")
      file(REMOVE_RECURSE "${parlix_path}")
    endif()
  endif()
endforeach()
if(parlix_failed)
  message(FATAL_ERROR "some files could not be removed (run as the user who installed them)")
endif()
