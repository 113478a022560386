#include "engine/PointerForms.h"

#include "common/AsciiText.h"

std::optional<TPtrForm> ParsePtrFormName(std::string_view name) {
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    for (size_t k = 0; k < kPtrFormNames.size(); ++k)
        if (SameText(name, kPtrFormNames[k]))
            return static_cast<TPtrForm>(k);
    return std::nullopt;
}

std::string_view PtrFormName(TPtrForm form) {
    return kPtrFormNames[static_cast<size_t>(form)];
}

bool PtrFormSearched(TPtrForm form) {
    return form == TPtrForm::Table;
}

bool PtrFormReadsFile(TPtrForm form) {
    return form != TPtrForm::Table && form != TPtrForm::Relative;
}

int32_t DefaultCodeWindow(TPtrForm form) {
    switch (form) {
    case TPtrForm::ImmediatePair:
        return 16;
    case TPtrForm::HiLo:
        return 8;
    default:
        return 0;
    }
}

size_t FindFormCandidates(const TSearchData& data, const TKeyWindow& window, int64_t first,
                          int64_t last, uint32_t* positions, uint32_t* keys) {
    (void)window;
    (void)first;
    (void)last;
    (void)positions;
    (void)keys;
    switch (data.PtrForm) {
    default:
        return 0;
    }
}
