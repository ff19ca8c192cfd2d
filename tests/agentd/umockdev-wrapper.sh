#!/bin/sh
# Runs a test with umockdev's preload library, as umockdev-wrapper does, but
# after a sanitizer runtime the test links (ASan and TSan insist on being the
# first library loaded).
#   umockdev-wrapper.sh TEST [ARGS...]
runtimes=$(ldd "$1" | awk '/lib(asan|tsan|ubsan)\.so/ { printf "%s:", $3 }')
LD_PRELOAD="${runtimes}libumockdev-preload.so.0${LD_PRELOAD:+:$LD_PRELOAD}" exec "$@"
