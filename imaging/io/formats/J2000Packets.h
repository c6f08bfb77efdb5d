// Which rows of a JPEG-2000 tile the packets its data hold whole decide.
// A tile whose data end early, or lose a tile-part, decodes from the packets
// before the loss; the packets after it are gone, and so is every sample
// their code blocks reach through the inverse wavelet transform. In an
// order by position the first packets cover the top of the tile at every
// resolution, and the rows above the first that a lost packet reaches are
// the file's own.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace formats {

// A tile of the reference grid and what the decoder reads of it.
struct TJ2000TileData {
  // The tile's rectangle on the reference grid (within the picture).
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Each component's sampling steps.
  std::vector<std::pair<int64_t, int64_t>> steps;
  // The marker segments of the main header after its size marker's, and
  // of the tile's tile-part headers, each from its first marker to the
  // start of its data; the tile's packets as the decoder reads them, its
  // parts' data one after the other.
  std::vector<uint8_t> main_header;
  std::vector<uint8_t> tile_headers;
  std::vector<uint8_t> packets;
  // Where each part's data end among the packets: no packet crosses them.
  std::vector<int64_t> part_ends;
};

// The first row of the reference grid that a packet not held whole reaches
// (the tile's y1 when every packet is held); -1 when the coding is not one
// this follows (packed packet headers, progression changes, coding passes of
// the high-throughput kind, sizes past its limits), or the headers are
// malformed. EveryPacketHeld, where given, tells whether no packet was lost.
int64_t J2000FirstRowOfLostPackets(const TJ2000TileData& Tile, bool* EveryPacketHeld = nullptr);

}  // namespace formats
