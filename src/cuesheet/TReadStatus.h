#pragma once

#include <cstdint>

// Where the reader stands in a sheet: before the first TRACK line PERFORMER and TITLE
// describe the album, after it they describe the last track read.
enum TReadStatus : std::uint8_t { rsMainTitle, rsTracks };
