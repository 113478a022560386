#include "core/SharedPointers.h"

#include "engine/TextWalk.h"

namespace {

// Whether the values of the text block's string starts are all different:
// the addresses of a map rise with the file offset up to its run end, so
// they are while the block stays inside one run and its addresses span
// less than the pointer's range. Only for the maps known to rise strictly.
bool ValuesAllDiffer(const TSearchData& data) {
    const TAddressMapping& mapping = data.AddressMapping;
    const TAddressMap map = mapping.Map;
    if (map != TAddressMap::Linear && map != TAddressMap::LoROM && map != TAddressMap::HiROM &&
        map != TAddressMap::GameBoy)
        return false;
    const auto first = static_cast<uint64_t>(data.TextBlockOffset);
    const uint64_t last = first + static_cast<uint64_t>(data.TextBlockSize);
    const std::optional<uint32_t> low = MapAddress(mapping, first);
    const std::optional<uint32_t> high = MapAddress(mapping, last);
    if (!low || !high || AddressRunEnd(mapping, first) <= last || *high < *low)
        return false;
    return uint64_t{*high} - *low < (uint64_t{1} << (8 * data.PtrSize));
}

} // namespace

// The first walk: every pointer seen twice is shared; one seen under the
// string of its own bank has its home there.
class TSharedPointerFinder final : public THitSink {
public:
    TSharedPointerFinder(TSharedPointers& pointers, const TRunControl* run)
        : pointers_(pointers), run_(run) {}

    TSinkAnswer Begin(int32_t, uint64_t stringOffset) override {
        stringBank_ = pointers_.Bank(stringOffset);
        return run_ && run_->StopRequested() ? TSinkAnswer::StopAfterThis : TSinkAnswer::GoOn;
    }
    void Hit(uint64_t pointerOffset, uint32_t, uint32_t) override {
        const uint64_t at = pointerOffset - pointers_.ptrBlockOffset_;
        if (!pointers_.unwritten_[at]) {
            pointers_.unwritten_[at] = true;
        } else if (!pointers_.shared_[at]) {
            pointers_.shared_[at] = true;
            ++pointers_.count_;
        }
        if (stringBank_ && stringBank_ == pointers_.Bank(pointerOffset))
            pointers_.ownBank_[at] = true;
    }
    void End(bool) override {}

private:
    TSharedPointers& pointers_;
    const TRunControl* run_;
    std::optional<uint32_t> stringBank_;
};

TSharedPointers::TSharedPointers(const TSearchData& data, const TRunControl* run)
    : mapping_(data.AddressMapping), ptrBlockOffset_(static_cast<uint64_t>(data.PtrBlockOffset)) {
    if (data.PtrBlockSize <= 0 || ValuesAllDiffer(data))
        return;
    const auto size = static_cast<size_t>(data.PtrBlockSize);
    shared_.assign(size, false);
    ownBank_.assign(size, false);
    unwritten_.assign(size, false);
    TSharedPointerFinder finder(*this, run);
    TRunControl first;
    if (run)
        first.SetBlockCheck([run] { return run->BlocksIntact(); });
    WalkText(data, finder, first);
}

std::optional<uint32_t> TSharedPointers::Bank(uint64_t offset) const {
    if (mapping_.Map == TAddressMap::Linear)
        return std::nullopt;
    const std::optional<uint32_t> address = MapAddress(mapping_, offset);
    if (!address)
        return std::nullopt;
    return *address >> 16;
}

TPointerHome TSharedPointers::Home(uint64_t pointerOffset, uint64_t stringOffset) {
    if (shared_.empty())
        return TPointerHome::Here;
    const uint64_t at = pointerOffset - ptrBlockOffset_;
    if (at >= shared_.size() || !shared_[at])
        return TPointerHome::Here;
    if (ownBank_[at]) {
        const std::optional<uint32_t> bank = Bank(stringOffset);
        if (!bank || bank != Bank(pointerOffset) || !unwritten_[at])
            return TPointerHome::OwnBank;
    } else if (!unwritten_[at]) {
        return TPointerHome::First;
    }
    unwritten_[at] = false;
    return TPointerHome::Here;
}
