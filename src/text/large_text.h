#pragma once

#include <cstddef>
#include <string>

// Room for texts of megabytes (a listing's reply, a document's plaintext).
// Each page of memory is mapped in on its first write, and mapping 4 KiB
// pages one at a time is most of what a fresh multi-megabyte buffer costs;
// large pages (2 MiB) are mapped 512 times fewer.
namespace velloran::text {

// Reserves at least `capacity` bytes in the empty `text`, and for a capacity
// of a large page or more asks the system to back the room with large pages
// where it can. Room that is never written to still costs nothing; the last
// large page written to is backed whole.
void reserve_large(std::string& text, std::size_t capacity);

}  // namespace velloran::text
