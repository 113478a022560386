/*
 * Fills the engine's search record from the text values of the parameter rows, then judges whether
 * that record can be searched. The two steps are separate because the check works on the finished
 * record: the step it tests may come from a default that depends on other fields. Block ranges are
 * judged by a function that returns its message instead of throwing, so the check can put both
 * blocks through it and throw the first message that is not empty.
 */
#include "core/SearchParams.h"

#include "core/AddressMapRows.h"
#include "core/Errors.h"
#include "core/MinRunRow.h"
#include "core/NumberText.h"
#include "core/PointerFormRows.h"
#include "engine/PointerForms.h"

#include <string>

void ReadSearchParams(const TParamRows& rows, TSearchData& data) {
    data.TextBlockOffset = ReadNumber64(rows.Value("TextBlockOffset"));
    data.TextBlockSize = ReadNumber32(rows.Value("TextBlockSize"));
    data.TextMultiply = ReadNumber32(rows.Value("TextMultiply"));
    data.PtrSize = ReadNumber32(rows.Value("PtrSize"));
    // Read as 64 bits and cut to the low 32, so a value of -1 becomes 0xFFFFFFFF.
    data.PtrReference = static_cast<uint32_t>(ReadNumber64(rows.Value("PtrReference")));
    data.PtrStep = ReadNumber32(rows.Value("PtrStep"));
    data.PtrInterval = ReadNumber32(rows.Value("PtrInterval"));
    data.PtrBlockOffset = ReadNumber64(rows.Value("PtrBlockOffset"));
    data.PtrBlockSize = ReadNumber64(rows.Value("PtrBlockSize"));
    data.StopData = ReadStopData(rows.Value("StopData"));
    data.Motorola = ReadMotorola(rows.Value("Motorola"));
    data.AddressMapping = ReadAddressMapping(rows);
    ReadPointerFormRows(rows, data);
    ReadMinRunRow(rows, data);
}

std::string BlockRangeProblem(const std::string& name, int64_t offset, int64_t size) {
    if (offset < 0)
        return name + "Offset must be 0 or more, not " + std::to_string(offset) + ".";
    if (size < 0)
        return name + "Size must be 0 or more, not " + std::to_string(size) + ".";
    if (!WithinBlockSizeLimit(size))
        return name + "Size must be below " + kBlockSizeLimitText + ", not " +
               std::to_string(size) + ".";
    return {};
}

void CheckSearchable(const TSearchData& data) {
    if (data.PtrSize < 1 || data.PtrSize > 4)
        throw EParamError("PtrSize must be 1 to 4, not " + std::to_string(data.PtrSize) + ".");
    // Split tables step over their low bytes alone, code over every byte.
    const bool byByte = data.PtrForm != TPtrForm::Table && data.PtrForm != TPtrForm::Relative;
    // The sum is made in 64 bits, so two large 32-bit values cannot overflow it. PtrStep 4 with
    // PtrInterval -3 advances by 1 and passes; with -4 the advance is 0 and is refused.
    const int64_t step = data.PtrStep > 0 ? data.PtrStep : DefaultPtrStep(data);
    const int64_t advance = step + data.PtrInterval;
    if (advance < 1)
        throw EParamError(
            "PtrStep plus PtrInterval must be at least 1, not " + std::to_string(advance) +
            " (PtrStep " + std::to_string(data.PtrStep) +
            (data.PtrStep <= 0
                 ? (byByte ? ", taken as 1 for PtrForm " + std::string(PtrFormName(data.PtrForm))
                           : ", taken as PtrSize " + std::to_string(step))
                 : "") +
            ", PtrInterval " + std::to_string(data.PtrInterval) + ").");
    // Both messages are built before the loop starts; where both blocks are wrong, the text block
    // is the one reported.
    for (const std::string& problem :
         {BlockRangeProblem("TextBlock", data.TextBlockOffset, data.TextBlockSize),
          BlockRangeProblem("PtrBlock", data.PtrBlockOffset, data.PtrBlockSize)})
        if (!problem.empty())
            throw EParamError(problem);
    CheckPointerForm(data);
}
