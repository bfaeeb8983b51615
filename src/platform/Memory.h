#pragma once

namespace platform {

// Large blocks (a catalogue's texts, a download's body, a cover) go back to the system as
// soon as they are freed. Left to itself the C library raises the size from which a block
// gets a mapping of its own each time such a block is freed, up to 32 MB: after the first
// refresh the next catalogue's body would come from the heap, which keeps what it frees
// (with a 50,000-entry catalogue, 18 MB more stayed resident from the second load on).
// Called once, at the start of the program.
void keepLargeBlocksApart();

} // namespace platform
