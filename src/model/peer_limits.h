// What this station stores from other stations, and how much of it: every
// list a peer sends is bounded in records and in the length of each field
// as it is decoded, and every text a peer names a pick-up with is bounded
// before it is used. A list or text past a bound is refused whole, with a
// message that names the bound.
#pragma once

#include <cstddef>

#include "model/record_list_json.h"

namespace tf::limits {

// A pick-up record's texts (bib, names, ID numbers, phone, contest, the
// station's name) are short: a merge, a hand-out passed on by an extension
// and a claim take at most this many bytes in each.
inline constexpr size_t kPickUpText = 256;
// The pick-up records of one merge: every hand-out of a big race several
// times over.
inline constexpr ListLimits kMerge{
    .records = 1'000'000, .textBytes = kPickUpText, .byteFieldBytes = 0};

// Participants pulled from a host: the biggest races fit several times
// over (the list takes the place of the local one in one transaction, about
// 0.1 to 0.2 s of the request lock per 100,000 runners), and each text may
// be as long as a spreadsheet cell holds (32,767 characters of up to four
// bytes).
inline constexpr ListLimits kPulledParticipants{
    .records = 200'000, .textBytes = size_t{128} << 10, .byteFieldBytes = 0};

// Settings pulled from a host: the front-end keeps its contests and desk
// settings there, each value a JSON text.
inline constexpr ListLimits kPulledSettings{
    .records = 10'000, .textBytes = size_t{1} << 20, .byteFieldBytes = 0};

// File resources pulled from a host: ticket images and the like, each at
// most as large as an upload takes, with short names and paths.
inline constexpr ListLimits kPulledFiles{
    .records = 10'000, .textBytes = 4096, .byteFieldBytes = size_t{64} << 20};

}  // namespace tf::limits
