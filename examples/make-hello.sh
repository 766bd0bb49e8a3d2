#!/bin/sh
# Makes hello.v64: a tiny image in Doctor V64 byte order, so the demo needs
# no real cartridge. It is the plain header word 80 37 12 40 and some text,
# with the two bytes of every word exchanged.
set -eu
cd "$(dirname "$0")"
{
  printf '\200\067\022\100'
  printf '\nHello from KELVRAM!\n\n'
  printf 'A Doctor V64 image keeps the two bytes of every 16-bit word\n'
  printf 'in the other order, so its text reads as a jumble, like the\n'
  printf 'bytes of this file do. Converted, the text reads plainly.\n\n'
} | dd conv=swab status=none > hello.v64
