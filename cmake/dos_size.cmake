# Prints the size of a DOS program and fails the build when it outgrows its
# budget. Run with -DFILE=<program> -DLIMIT=<bytes>.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
if(size GREATER_EQUAL LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes; it must stay under ${LIMIT}")
endif()
message(STATUS "${name}: ${size} bytes (limit ${LIMIT})")
