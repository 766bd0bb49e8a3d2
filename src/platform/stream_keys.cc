/*
 * Maps bytes to keys, with one remembered flag joining CR LF across calls.
 */
#include "platform/stream_keys.h"

#include "platform/platform.h"

namespace kelvram {

int StreamKeys::next_key(const NextByte& next_byte) {
  int byte = next_byte();
  // Dropping the LF here lets a CR answer without reading ahead.
  if (after_carriage_return_ && byte == '\n') byte = next_byte();
  after_carriage_return_ = byte == '\r';
  switch (byte) {
    case -1: return end_of_input;
    case '\n':
    case '\r': return enter_key;
    case '\0': return nul_byte_key;
    default: return byte;
  }
}

}  // namespace kelvram
