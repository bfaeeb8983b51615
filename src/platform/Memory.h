#pragma once

namespace platform {

// Large blocks (a catalogue's texts, a download's body, a cover) go back to the system as
// soon as they are freed. Left to itself the C library raises the size from which a block
// gets a mapping of its own each time such a block is freed, up to 32 MB: after the first
// refresh the next catalogue's body would come from the heap, which keeps what it frees
// (with a 50,000-entry catalogue, 18 MB more stayed resident from the second load on).
// Called once, at the start of the program.
void keepLargeBlocksApart();

// A large fresh block is touched a page at a time, each first touch a page fault: asks for
// huge pages (a fault per 2 MiB) over the whole huge pages inside [begin, end), when that
// holds at least 16 MiB. A hint: where the system does not take it, nothing changes.
void preferHugePages(const void *begin, const void *end);

// Gives the whole pages inside [begin, end) back to the system: they read as zeros afterwards.
// Returns whether there was any such page.
bool givePagesBack(const void *begin, const void *end);

} // namespace platform
