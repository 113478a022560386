/*
 * Reads one optional row into the search data and refuses a value outside its range.
 */
#include "core/MinRunRow.h"

#include "core/AddressMapRows.h"
#include "core/Errors.h"

#include <cstdint>
#include <optional>
#include <string>

void ReadMinRunRow(const TParamRows& rows, TSearchData& data) {
    // Set before the row is looked up, so a missing row leaves the default and not an earlier
    // value.
    data.MinRun = 1;
    const std::optional<std::string> text = ExtraRowValue(rows, kMinRunKey);
    if (!text)
        return;
    // The range is checked in 64 bits, so 2147483648 is refused and not wrapped by the cast.
    const std::optional<int64_t> value = ReadWholeNumber(*text);
    if (!value || *value < 1 || *value > INT32_MAX)
        throw EParamError(std::string(kMinRunKey) +
                          " must be a number from 1 to 2147483647 (the shortest run of "
                          "pointers whose hits are kept), not \"" +
                          *text + "\".");
    data.MinRun = static_cast<int32_t>(*value);
}
