#pragma once
// The song listing of `tarrow-midi list`: a table with a header row for people,
// and JSON for scripts (its shape is described in docs/json.md).
#include <string>
#include <vector>

#include "app/queries.h"

// The header row and one tab-separated row per song, each ending in "\n".
std::string ListingTable(const std::vector<SongListing>& songs);

// A JSON array with one object per song, in id order, and a final "\n".
std::string ListingJson(const std::vector<SongListing>& songs);
