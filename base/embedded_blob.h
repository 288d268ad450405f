// The files the program carries inside itself (cmake/blob_table.cmake), by
// id: one accessor for all of them, whatever way the platform carries each.
#pragma once

#include <span>
#include <string_view>

#include "blob_ids.h"

// The blob's bytes; empty when the program does not carry it in a form that
// can be read as bytes (icon groups on Windows are icon resources).
std::span<const unsigned char> embeddedBlob(BlobId id);
// A text blob (a page script) as UTF-8.
std::string_view embeddedText(BlobId id);

// embeddedBlob looks the bytes up through one replaceable function, as the
// main loop is replaceable; programBlob is the program's own. Returns the
// lookup it replaced.
using BlobLookup = std::span<const unsigned char> (*)(BlobId id);
BlobLookup replaceBlobLookup(BlobLookup lookup);
std::span<const unsigned char> programBlob(BlobId id);

// The bytes linked into the program (generated from the table).
std::span<const unsigned char> linkedBlob(BlobId id);
