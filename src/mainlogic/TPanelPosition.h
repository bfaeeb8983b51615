#pragma once

#include <cstdint>

// The four panels of the main window's strip, left to right.
enum TPanelPosition : std::uint8_t { ppMovieList, ppMovieTitle, ppMoviePoster, ppMovieData1 };
