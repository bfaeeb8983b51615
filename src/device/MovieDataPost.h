#pragma once

#include "device/TMovieInfo.h"
#include "platform/MultipartBody.h"

// The body of the metadata save (post_movie_data.php): eight text parts, in the order and
// with exactly the charsets and transfer encodings the device reads them with.
// movie_id, duration, year: text/plain, quoted-printable of the one-byte form;
// genre: text/plain, 8bit, the one-byte form (no charset, unlike the other free texts);
// film_name, director, cast, plot: text/plain; charset="utf-8", 8bit, UTF-8.
// Every part is always there; an empty value gives an empty part.
platform::MultipartBody buildMovieDataBody(const TMovieInfo &entry);
