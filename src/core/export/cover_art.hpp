#pragma once
// The cover the export embeds; the record itself is shared with the Discogs side.

#include "core/util/cover_art.hpp"
