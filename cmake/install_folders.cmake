# Part of an install (cmake/install.cmake): notes, in parlix_record, the
# folders this install is about to make: those in parlix_folders (relative
# to the prefix) and those between them and the prefix that are not there
# yet. Folders an earlier install from this build made stay in the record
# while they are there.
#
# In: parlix_folders, parlix_record; CMAKE_INSTALL_PREFIX and DESTDIR as the
# install has them.

set(parlix_made "")
if(EXISTS "${parlix_record}")
  file(STRINGS "${parlix_record}" parlix_old)
  foreach(parlix_dir IN LISTS parlix_old)
    if(IS_DIRECTORY "$ENV{DESTDIR}${parlix_dir}")
      list(APPEND parlix_made "${parlix_dir}")
    endif()
  endforeach()
endif()
string(REGEX REPLACE "/+$" "" parlix_prefix "${CMAKE_INSTALL_PREFIX}")
foreach(parlix_folder IN LISTS parlix_folders)
  set(parlix_dir "${parlix_prefix}/${parlix_folder}")
  while(NOT parlix_dir STREQUAL parlix_prefix AND NOT IS_DIRECTORY "$ENV{DESTDIR}${parlix_dir}")
    list(APPEND parlix_made "${parlix_dir}")
    get_filename_component(parlix_dir "${parlix_dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES parlix_made)
string(REPLACE ";" "\n" parlix_text "${parlix_made}")
file(WRITE "${parlix_record}" "${parlix_text}\n")
