# Run by `cmake --install` and cpack: installs one file that names installed
# paths, with the default prefix it is written for (/usr/local) replaced by
# the prefix of this install, so that `--prefix` and the package's /usr are
# named as they are. The file goes through file(INSTALL), so it is in the
# install manifest that uninstalling reads.
#
# In: parlix_source, parlix_destination (relative to the prefix), parlix_stage
# (a scratch folder in the build, removed again), parlix_gzip (the gzip
# program, to install the file compressed as NAME.gz; empty for plain).

string(REGEX REPLACE "/+$" "" parlix_prefix "${CMAKE_INSTALL_PREFIX}")
file(READ "${parlix_source}" parlix_text)
string(REPLACE "/usr/local/" "${parlix_prefix}/" parlix_text "${parlix_text}")
get_filename_component(parlix_name "${parlix_source}" NAME)
file(REMOVE_RECURSE "${parlix_stage}")
file(MAKE_DIRECTORY "${parlix_stage}")
file(WRITE "${parlix_stage}/${parlix_name}" "${parlix_text}")
if(parlix_gzip)
  # No name or time stamp in the gzip header: the same sources give the
  # same file.
  execute_process(COMMAND "${parlix_gzip}" -9nf "${parlix_stage}/${parlix_name}"
                  RESULT_VARIABLE parlix_gzip_result)
  if(parlix_gzip_result)
    message(FATAL_ERROR "gzip failed on ${parlix_name}")
  endif()
  set(parlix_name "${parlix_name}.gz")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${parlix_destination}" TYPE FILE
     FILES "${parlix_stage}/${parlix_name}")
file(REMOVE_RECURSE "${parlix_stage}")
