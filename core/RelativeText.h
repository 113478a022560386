#pragma once

#include "core/TextTable.h"
#include "engine/RelativeSearch.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What both front ends show of a relative search (--find-text and the
// window's Find text): the places' table, their json and the messages of a
// search that has no answer.

// The columns of the places' table, in their order: offset, width,
// Motorola, first, A, a, context.
inline constexpr size_t kPlaceColumns = 7;
extern const std::array<TTextColumn, kPlaceColumns> PlaceColumns;

// A place's cells in the columns' order, unpadded: the offset in 8 or more
// hexadecimal digits, the width, "-" (8-bit), "True" or "False", the units
// of the first letter, of A and of a ("$0132", "?" where unknown), and the
// neighbourhood that `file` holds around it as the drafted table reads it.
std::array<std::string, kPlaceColumns> PlaceCells(const TRelativeReport& report,
                                                  const TRelativePlace& place,
                                                  std::span<const uint8_t> file);

// The table of --find-text: a header line and one line per place.
std::string FormatPlacesTable(const TRelativeReport& report, std::span<const uint8_t> file);

// The json of --find-text: an array of objects with the keys offset,
// width, Motorola, first, A, a (null where unknown) and context.
std::string FormatPlacesJson(const TRelativeReport& report, std::span<const uint8_t> file);

// The place whose encoding a drafted table and text block take unless one
// is chosen: the first place of the best encoding. nullopt without places.
std::optional<size_t> DraftedPlace(const TRelativeReport& report);

// No encoding stores every word in the file at `path`.
std::string NoRelativeEncodingText(const std::string& path);

// A word had more places than a search keeps.
std::string TruncatedPlacesText();

// The text block around a place could not be found.
extern const char* const kNoTextBlockText;
