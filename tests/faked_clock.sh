#!/bin/sh
# faked_clock.sh SPEC COMMAND [ARGUMENT]...: runs COMMAND, with this script's
# pid, on libfaketime's clock SPEC (its FAKETIME forms: "@2024-03-05
# 12:00:10" starts the clock at that moment, "+0 x10" runs it ten times as
# fast), keeping any library already preloaded. The library is preloaded
# directly ($LIB is the dynamic linker's own library folder, not the
# shell's): the faketime command refuses to start when a run killed earlier
# left its semaphore in /dev/shm under the pid the command is given, which a
# busy machine soon reuses.
FAKETIME=$1
shift
# shellcheck disable=SC2016
LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1'"${LD_PRELOAD:+ $LD_PRELOAD}"
export FAKETIME LD_PRELOAD
exec "$@"
